#pragma once
// Reading identifiers, numbers, texts and flags from a location.
//
// Identifiers and numbers are signed whole numbers in decimal digits, so the negative temporary
// identifiers of records created offline read like any other.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "router/route_state.hpp"

namespace route_params {

// An optional sign and decimal digits that fit 64 bits; none for anything else (blanks included).
std::optional<std::int64_t> wholeNumber(std::string_view text);

// The path parameter `name` as a whole number.
std::optional<std::int64_t> pathNumber(const router::RouteState& state, const std::string& name);
// The query value of `key` as a whole number; none when the key is missing or its text does not parse.
std::optional<std::int64_t> queryNumber(const router::RouteState& state, const std::string& key);
// The first of `keys` present in the query decides, even when its text does not parse.
std::optional<std::int64_t> firstQueryNumber(const router::RouteState& state, std::initializer_list<std::string> keys);
// The query text of `key` unchanged; none when missing.
std::optional<std::string> queryText(const router::RouteState& state, const std::string& key);
// The query value of `key` is exactly `value`.
bool queryIs(const router::RouteState& state, const std::string& key, std::string_view value);

}  // namespace route_params
