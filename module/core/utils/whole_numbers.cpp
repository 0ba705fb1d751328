/*
 * Reads a whole number in two steps: a check of the characters, then a conversion that catches
 * overflow.
 */
#include "core/utils/whole_numbers.hpp"

#include <algorithm>
#include <charconv>

#include "core/utils/text.hpp"

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
  std::string_view number = trimView(text);
  // std::from_chars accepts a leading "-" but not a "+", so the plus is dropped here.
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  const std::string_view digits = !number.empty() && number.front() == '-' ? number.substr(1) : number;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Digits beyond the 64-bit range, such as 9223372036854775808, end here as none.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}
