#pragma once
// How many rows an answer of the server holds, to tell the large ones that are read and copied off the UI
// thread.

#include <algorithm>
#include <cstddef>

#include "core/utils/json.hpp"

// A list's length, else the length of an object's longest list member (a page's "results"); 0 for
// anything else.
inline std::size_t answerRowCount(const nlohmann::ordered_json& data) {
  if (data.is_array()) return data.size();
  if (!data.is_object()) return 0;
  std::size_t largest = 0;
  for (const auto& [key, value] : data.items()) {
    if (value.is_array()) largest = std::max(largest, value.size());
  }
  return largest;
}
