#pragma once
// The JSON value of one column of a raw row, as the local database service's readers build their maps.

#include "core/utils/json.hpp"
#include "core/utils/json_member.hpp"
#include "data/services/local_db_service.hpp"
#include "sql/value.hpp"

inline nlohmann::json columnJson(const sql::SqlValue& value) {
  if (value.isNull()) return nullptr;
  if (value.isInteger()) return value.asInteger();
  if (value.isReal()) return value.asReal();
  return value.asText();
}

// Tolerant reading of a stored number: a number, numeric text, anything else 0.
inline double storedNumber(const sql::SqlValue& value) {
  if (value.isInteger() || value.isReal()) return value.asReal();
  if (value.isText()) return LocalDbService::toDouble(nlohmann::json(value.asText()));
  return 0.0;
}
