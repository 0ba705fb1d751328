#pragma once
// The records of a list answer read strictly: its "results" when it is an object, the answer itself when
// it is a list; anything else, or one record that does not read, fails the whole list with `JsonReadError`.
//
//   std::vector<Visit> visits = readStrictList<Visit>(answer);  // Visit::fromJson throws for a bad record

#include <vector>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"

template <typename T>
std::vector<T> readStrictList(const nlohmann::json& answer) {
  const nlohmann::json* items = &answer;
  if (answer.is_object()) {
    const auto results = answer.find("results");
    items = results != answer.end() ? &*results : nullptr;
  }
  if (!items || !items->is_array()) throw JsonReadError("The list answer holds no list");
  std::vector<T> records;
  records.reserve(items->size());
  for (const nlohmann::json& item : *items) records.push_back(T::fromJson(item));
  return records;
}
