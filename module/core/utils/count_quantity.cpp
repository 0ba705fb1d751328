/*
 * Turns typed count text into an outcome and a value. readCountQuantity trims, sets the sign
 * aside, splits at the first mark and rebuilds the number with a point for conversion;
 * ambiguousCountReadings splits the text the same way to word the message for a refused one.
 */
#include "core/utils/count_quantity.hpp"

#include <cctype>
#include <charconv>

#include "core/utils/text.hpp"

namespace {

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string_view unsignedPart(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return text;
}

}  // namespace

CountQuantityReading readCountQuantity(std::string_view text, std::string_view decimalSeparator) {
  CountQuantityReading reading;
  const std::string_view trimmed = trimView(text);
  if (trimmed.empty()) return reading;
  // From here each early return means "not a number"; only blank text keeps the default kind,
  // empty.
  reading.kind = CountQuantityReading::Kind::notNumber;
  const bool negative = trimmed.front() == '-';
  const std::string_view body = unsignedPart(trimmed);
  const std::size_t mark = body.find_first_of(",.");
  std::string plain;
  if (mark == std::string_view::npos) {
    if (!allDigits(body)) return reading;
    plain = std::string(body);
  } else {
    const std::string_view whole = body.substr(0, mark);
    const std::string_view decimals = body.substr(mark + 1);
    // A second mark of either sort is refused, so "1,250.5" is not a number.
    if (decimals.find_first_of(",.") != std::string_view::npos) return reading;
    if (!(whole.empty() || allDigits(whole)) || !allDigits(decimals)) return reading;
    const char used = body[mark];
    const bool businessMark = decimalSeparator.size() == 1 && decimalSeparator.front() == used;
    // A whole part that is missing or all zeros cannot be a thousands group, so "0,125" reads as
    // 0.125 while "1,125" is ambiguous.
    const bool grouped = whole.find_first_not_of('0') != std::string_view::npos;
    if ((used == ',' || !businessMark) && decimals.size() == 3 && grouped) {
      reading.kind = CountQuantityReading::Kind::ambiguous;
      return reading;
    }
    plain = std::string(whole.empty() ? "0" : whole) + "." + std::string(decimals);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // Digits too large for a double end here as not a number.
  if (error != std::errc() || end != plain.data() + plain.size()) return reading;
  reading.kind = CountQuantityReading::Kind::number;
  reading.value = negative ? -value : value;
  return reading;
}

std::string ambiguousCountReadings(std::string_view text) {
  // The sign is dropped, so "-1,250" gives the same words as "1,250".
  const std::string_view body = unsignedPart(trimView(text));
  const std::size_t mark = body.find_first_of(",.");
  if (mark == std::string_view::npos) return std::string(body);
  const std::string whole(body.substr(0, mark));
  const std::string decimals(body.substr(mark + 1));
  return whole + decimals + " or " + whole + "." + decimals;
}
