/*
 * Turns typed text into numbers and numbers back into editable text under a given pair of decimal
 * and grouping separators. An amount first loses its currency mark, then takes the same path as a
 * plain number: blanks are trimmed, and a single left-to-right pass checks the grouping and
 * collects the digits. These are rebuilt with a "." and converted, so the result does not depend
 * on the locale. Text that does not fit gives no value instead of a partial one. Blanks and
 * separators may be several bytes long, so the helpers return lengths, with 0 meaning no match.
 */
#include "core/utils/typed_number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"

namespace {

constexpr std::string_view kNoBreakSpace = "\u00a0";
constexpr std::string_view kNarrowNoBreakSpace = "\u202f";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The length of the blank (ASCII or a no-break space) that starts at `at`, 0 when none does.
std::size_t blankAt(std::string_view text, std::size_t at) {
  // Keeps both the index and `substr` below within the text; callers may ask at its very end.
  if (at >= text.size()) return 0;
  if (isAsciiBlank(text[at])) return 1;
  for (const std::string_view space : {kNoBreakSpace, kNarrowNoBreakSpace}) {
    if (text.substr(at, space.size()) == space) return space.size();
  }
  return 0;
}

// The length of the blank that ends just before `end`, 0 when none does.
std::size_t blankBefore(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  if (isAsciiBlank(text[end - 1])) return 1;
  for (const std::string_view space : {kNoBreakSpace, kNarrowNoBreakSpace}) {
    if (end >= space.size() && text.substr(end - space.size(), space.size()) == space) return space.size();
  }
  return 0;
}

// Each step removes a whole blank, so a no-break space of two or three bytes is never cut in half.
std::string_view trimBlanks(std::string_view text) {
  while (const std::size_t n = blankAt(text, 0)) text.remove_prefix(n);
  while (const std::size_t n = blankBefore(text, text.size())) text.remove_suffix(n);
  return text;
}

bool isBlankSeparator(std::string_view separator) {
  return separator == " " || separator == kNoBreakSpace || separator == kNarrowNoBreakSpace;
}

std::size_t digitsAt(std::string_view text, std::size_t at) {
  std::size_t count = 0;
  while (at + count < text.size() && isDigit(text[at + count])) ++count;
  return count;
}

// The length of a grouping separator of `convention` that starts at `at`, 0 when none does. A blank
// grouping takes a space or either no-break space; not a tab or a line break.
std::size_t groupingAt(std::string_view text, std::size_t at, const NumberConvention& convention) {
  const std::string& grouping = convention.grouping;
  // When both separators are the same, the character is read as the decimal one and grouping is
  // off.
  if (grouping.empty() || grouping == convention.decimal) return 0;
  if (isBlankSeparator(grouping)) {
    const std::size_t blank = blankAt(text, at);
    // `blankAt` also accepts tabs and line breaks; this lets through only the space and the two
    // no-break spaces. Testing `blank` first ensures that `text[at]` exists.
    return blank > 0 && (text[at] == ' ' || !isAsciiBlank(text[at])) ? blank : 0;
  }
  return text.substr(at, grouping.size()) == grouping ? grouping.size() : 0;
}

// A cursor over one trimmed text. It holds a view and a reference, so text and convention must
// outlive it, and `read` is for one call, since `at_` is not set back.
class Reading {
 public:
  Reading(std::string_view text, const NumberConvention& convention) : text_(text), convention_(convention) {}

  // With "," grouping and "." decimals, "1,234.5" gives the digits "1", then "1234", the fraction
  // "5", and so the value 1234.5 with 1 decimal.
  std::optional<TypedNumber> read() {
    bool negative = false;
    if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+')) negative = text_[at_++] == '-';
    const std::size_t lead = digitsAt(text_, at_);
    std::string digits(text_.substr(at_, lead));
    at_ += lead;
    if (lead > 0 && groupingAt(at_) > 0) {
      // Only a grouped number is limited to three leading digits: "1234,567" is refused, while
      // "1234567" reads.
      if (lead > 3) return std::nullopt;
      while (const std::size_t separator = groupingAt(at_)) {
        // Counts the whole run of digits after the separator, so "1,2345" is refused as well as
        // "12,5".
        if (digitsAt(text_, at_ + separator) != 3) return std::nullopt;
        digits += text_.substr(at_ + separator, 3);
        at_ += separator + 3;
      }
    }
    std::string fraction;
    if (const std::size_t point = decimalAt(at_)) {
      at_ += point;
      const std::size_t places = digitsAt(text_, at_);
      if (places == 0) return std::nullopt;
      fraction = std::string(text_.substr(at_, places));
      at_ += places;
    }
    // Anything left over refuses the whole text, and so does a sign standing alone; ".5" passes,
    // having a fraction without digits before it.
    if (at_ != text_.size() || (digits.empty() && fraction.empty())) return std::nullopt;
    // `from_chars` expects "." whatever the convention, and the grouping is already gone; ".5"
    // becomes "0.5".
    const std::string plain = (digits.empty() ? std::string("0") : digits) + (fraction.empty() ? "" : "." + fraction);
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
    // "-0" is 0: adding zero turns a negative zero positive.
    return TypedNumber{.value = (negative ? -value : value) + 0.0, .decimals = static_cast<int>(fraction.size())};
  }

 private:
  std::size_t decimalAt(std::size_t at) const {
    const std::string& decimal = convention_.decimal;
    return !decimal.empty() && text_.substr(at, decimal.size()) == decimal ? decimal.size() : 0;
  }

  // The `::` is needed: inside the class this member hides the free function of the same name.
  std::size_t groupingAt(std::size_t at) const { return ::groupingAt(text_, at, convention_); }

  std::string_view text_;
  const NumberConvention& convention_;
  std::size_t at_ = 0;
};

// Characters a currency symbol or code may be made of: anything but digits, signs, blanks and the
// characters separators are written with.
bool isMarkCharacter(char c) {
  // Judged byte by byte, so each byte of "€" counts as part of a mark, and so do the bytes of a
  // no-break space beside it.
  return !isDigit(c) && c != '-' && c != '+' && c != '.' && c != ',' && c != '\'' && !isAsciiBlank(c);
}

}  // namespace

NumberConvention NumberConvention::current() {
  return NumberConvention{.decimal = PriceFormatter::decimalSeparator(), .grouping = PriceFormatter::thousandsSeparator()};
}

std::optional<TypedNumber> parseTypedNumber(std::string_view text, const NumberConvention& convention) {
  const std::string_view trimmed = trimBlanks(text);
  if (trimmed.empty()) return std::nullopt;
  return Reading(trimmed, convention).read();
}

std::optional<double> readTypedNumber(std::string_view text, const NumberConvention& convention) {
  const auto number = parseTypedNumber(text, convention);
  if (!number) return std::nullopt;
  return number->value;
}

// Finds only where the run ends and does not check that it reads: "1 25 kg" with blank grouping
// gives the length of "1 25", which the reader then refuses.
std::size_t typedNumberLength(std::string_view text, const NumberConvention& convention) {
  std::size_t end = 0;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  const std::string& decimal = convention.decimal;
  while (end < text.size()) {
    const char c = text[end];
    // Both characters are taken under any convention, so "1.5" typed where "," is the decimal
    // separator is refused whole, not cut to "1".
    if (isDigit(c) || c == '.' || c == ',') {
      ++end;
    } else if (!decimal.empty() && text.substr(end, decimal.size()) == decimal) {
      end += decimal.size();
    } else if (const std::size_t grouping = groupingAt(text, end, convention);
               grouping > 0 && end > 0 && isDigit(text[end - 1]) && end + grouping < text.size() && isDigit(text[end + grouping])) {
      end += grouping;
    } else {
      break;
    }
  }
  return end;
}

std::optional<std::int64_t> readTypedWholeNumber(std::string_view text, const NumberConvention& convention) {
  const auto number = parseTypedNumber(text, convention);
  constexpr double kExact = 9007199254740992.0;  // 2^53
  // Tests the count of typed decimals, not the value, and the bound also keeps the cast below
  // within range.
  if (!number || number->decimals > 0 || std::fabs(number->value) >= kExact) return std::nullopt;
  return static_cast<std::int64_t>(number->value);
}

std::string typedNumberText(double value, std::optional<int> decimals, const NumberConvention& convention) {
  // NaN and the infinities are written as 0.
  if (!std::isfinite(value)) value = 0;
  std::string text;
  if (decimals) {
    const int places = std::clamp(*decimals, 0, 15);
    text = fmt::format("{:.{}f}", roundHalfAwayFromZero(value, places) + 0.0, places);
  } else if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    // Going through an integer writes no point or exponent; the limit of 1e15 keeps the cast
    // within range.
    text = fmt::format("{}", static_cast<long long>(value));
  } else {
    text = fmt::format("{}", value);
  }
  // Drops the sign only when nothing but zeros and a point follow it; "-0.01" keeps its own.
  if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);  // no "-0.00"
  return inTypedForm(std::move(text), convention);
}

std::string inTypedForm(std::string plain, const NumberConvention& convention) {
  // An empty decimal separator leaves the "." in place, since replacing it with nothing would turn
  // "2.5" into "25".
  if (const std::size_t point = plain.find('.'); point != std::string::npos && !convention.decimal.empty()) {
    plain.replace(point, 1, convention.decimal);
  }
  return plain;
}

std::optional<TypedNumber> parseTypedAmount(std::string_view text, const NumberConvention& convention) {
  std::string_view rest = trimBlanks(text);
  // A sign may stand before the symbol ("-MK 25.00"), as amounts are written.
  std::string sign;
  // The sign is lifted off only when a mark follows it: "-MK 25.00" leaves "MK 25.00", then
  // "25.00", and is read as "-25.00". In "-25" the sign stays for the number reader.
  if (rest.size() > 1 && (rest.front() == '-' || rest.front() == '+') && isMarkCharacter(rest[1])) {
    sign = std::string(1, rest.front());
    rest.remove_prefix(1);
  }
  std::size_t start = 0;
  while (start < rest.size() && isMarkCharacter(rest[start])) ++start;
  std::size_t end = rest.size();
  while (end > start && isMarkCharacter(rest[end - 1])) --end;
  const std::string_view number = trimBlanks(rest.substr(start, end - start));
  // A text of marks alone leaves no number, and a second sign after the symbol, as in "-MK -25",
  // is refused.
  if (number.empty() || (!sign.empty() && (number.front() == '-' || number.front() == '+'))) return std::nullopt;
  return parseTypedNumber(sign + std::string(number), convention);
}

std::optional<double> readTypedAmount(std::string_view text, const NumberConvention& convention) {
  const auto amount = parseTypedAmount(text, convention);
  if (!amount) return std::nullopt;
  return amount->value;
}
