/*
 * Turns path parameters and query values into optional numbers, texts or a yes/no match. The
 * number readers all pass their text to wholeNumber, which takes the whole text or nothing. A
 * caller therefore gets the same empty result for a missing query key and for text that does not
 * parse.
 */
#include "screens/shared/route_params.hpp"

#include <charconv>

namespace route_params {

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars takes a "-" but no "+", and nothing may follow the sign but digits.
  const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "12a" parses as 12 without an error but stops before the a, while
  // 9223372036854775808 is read to its end and reports out of range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> pathNumber(const router::RouteState& state, const std::string& name) {
  return wholeNumber(state.param(name));
}

std::optional<std::int64_t> queryNumber(const router::RouteState& state, const std::string& key) {
  const auto text = state.query(key);
  return text ? wholeNumber(*text) : std::nullopt;
}

std::optional<std::int64_t> firstQueryNumber(const router::RouteState& state, std::initializer_list<std::string> keys) {
  for (const auto& key : keys) {
    if (const auto text = state.query(key)) return wholeNumber(*text);
  }
  return std::nullopt;
}

std::optional<std::string> queryText(const router::RouteState& state, const std::string& key) {
  return state.query(key);
}

bool queryIs(const router::RouteState& state, const std::string& key, std::string_view value) {
  const auto text = state.query(key);
  // A missing key matches nothing, not even an empty `value`.
  return text && *text == value;
}

}  // namespace route_params
