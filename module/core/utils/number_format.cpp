/*
 * Rounds first, then trims zeros and groups digits. The grouped form builds its text here with a
 * fixed comma and point, while the other two take theirs from `PriceFormatter` and its separators.
 */
#include "core/utils/number_format.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"

std::string groupThousands(std::string_view digits, std::string_view separator) {
  std::string out;
  if (!digits.empty() && digits.front() == '-') {
    out = "-";
    digits.remove_prefix(1);
  }
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where the digits left are a multiple of three: for "1234567" at i = 1
    // and i = 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string formatGroupedNumber(double value, int maxDecimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  maxDecimals = std::clamp(maxDecimals, 0, 15);
  std::string text = fmt::format("{:.{}f}", roundHalfAwayFromZero(value, maxDecimals), maxDecimals);
  const auto point = text.find('.');
  // Without a point the zeros belong to the integer part, and trimming would turn "100" into "1".
  if (point != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  const auto end = std::min(text.find('.'), text.size());
  return groupThousands(std::string_view(text).substr(0, end)) + text.substr(end);
}

std::string formatShownNumber(double value, int maxDecimals) {
  std::string text = PriceFormatter::formatWithoutSymbol(value, maxDecimals);
  const std::string& point = PriceFormatter::decimalSeparator();
  if (const std::size_t at = text.rfind(point); maxDecimals > 0 && !point.empty() && at != std::string::npos) {
    const std::size_t last = text.find_last_not_of('0');
    // "12,50" is cut after the 5; in "12,00" the last non-zero character is the separator itself,
    // so it goes too, leaving "12".
    text.erase(last < at + point.size() ? at : last + 1);
  }
  if (text == "-0") text = "0";
  return text;
}

std::string formatWholeOrTwoDecimals(double value) {
  return PriceFormatter::formatWithoutSymbol(value, std::floor(value) == value ? 0 : 2);
}
