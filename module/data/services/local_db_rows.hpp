#pragma once
// The JSON value of one column of a raw row, as the local database service's readers build their maps.

#include <nlohmann/json.hpp>

#include "sql/value.hpp"

inline nlohmann::json columnJson(const sql::SqlValue& value) {
  if (value.isNull()) return nullptr;
  if (value.isInteger()) return value.asInteger();
  if (value.isReal()) return value.asReal();
  return value.asText();
}
