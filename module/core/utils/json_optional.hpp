#pragma once
// Writing records: a key written only when its optional field holds a value (time stamps as ISO 8601).

#include <optional>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

template <typename Json, typename T>
void putIfSet(Json& out, const char* key, const std::optional<T>& value) {
  if (!value) return;
  if constexpr (std::is_same_v<T, Timestamp>) {
    out[key] = formatIsoTimestamp(*value);
  } else {
    out[key] = *value;
  }
}
