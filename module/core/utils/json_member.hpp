#pragma once
// The value under a key of a JSON object, in either JSON form (`json` or `ordered_json`): a null for a
// missing key or for a value that is not an object.

#include <optional>
#include <string>
#include <string_view>

template <typename Json>
const Json& jsonMember(const Json& object, std::string_view key) {
  static const Json none;
  if (!object.is_object()) return none;
  const auto found = object.find(key);
  return found == object.end() ? none : *found;
}

// The value under `key`, or under `second` when the first is missing or null.
template <typename Json>
const Json& jsonMemberOr(const Json& object, std::string_view key, std::string_view second) {
  const Json& first = jsonMember(object, key);
  return first.is_null() ? jsonMember(object, second) : first;
}

// The value under `key` as text: a text as it stands, any other value in its JSON form ("12", "true",
// "[1,2]"); none for a missing key, a null, or a value that is not an object.
template <typename Json>
std::optional<std::string> jsonMemberText(const Json& object, std::string_view key) {
  const Json& found = jsonMember(object, key);
  if (found.is_null()) return std::nullopt;
  return found.is_string() ? found.template get<std::string>() : found.dump();
}
