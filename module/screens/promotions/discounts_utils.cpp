/*
 * Reads loosely typed JSON fields into numbers, flags, dates and labels for the promotions
 * screens, and builds two small pieces of their interface. The readers share one path:
 * discountText gives the text form, a helper cleans it, and a strict parser takes the whole text
 * or nothing. What does not parse becomes a fallback, zero or none, so drawing code needs no
 * checks of its own. The labels are built on top of these readers.
 */
#include "screens/promotions/discounts_utils.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/utils/model_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/failure_text.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

// The text form with every "," removed, trimmed.
std::string withoutSeparators(const json& value) {
  // "1,500.00" becomes "1500.00". The comma is taken purely as a grouping mark, so "2,5" would
  // read as 25.
  std::string text = discountText(value);
  std::erase(text, ',');
  return trimText(text);
}

// The whole text as a double (decimal or exponent notation, optional sign).
std::optional<double> parseDouble(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  // strtod also takes hexadecimal, "inf" and "nan": only plain decimal notation is a number here.
  for (const char c : text) {
    // Blanks are refused here too, although strtod would skip leading ones, so callers trim the
    // text first.
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') {
      return std::nullopt;
    }
  }
  char* end = nullptr;
  const double parsed = std::strtod(begin, &end);
  // strtod stops at the first character it cannot use, so the end must be the end of the text:
  // "1.2.3" stops after "1.2" and is refused. "1e999" overflows to infinity and is refused as
  // well.
  if (end != begin + text.size() || !std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

std::optional<long long> parseWhole(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars does not accept a leading "+", so it is stepped over. A text of "+" alone then
  // leaves nothing to parse and gives none.
  if (begin != end && *begin == '+') ++begin;
  long long parsed = 0;
  const auto result = std::from_chars(begin, end, parsed);
  if (result.ec != std::errc() || result.ptr != end || begin == end) return std::nullopt;
  return parsed;
}

long long truncated(double value) {
  // Casting a double outside the range of long long is undefined. 9.2e18 lies just below the limit
  // of about 9.22e18, so whatever passes this test can be cast.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
  return static_cast<long long>(std::trunc(value));
}

// "20240302T101500" and "20240302" as the extended forms the date reader takes.
std::string extendedDateForm(std::string text) {
  // Eight leading digits mark the compact form. "2024-03-02" has a "-" in fifth place and is
  // returned unchanged.
  const bool compactDate = text.size() >= 8 && std::all_of(text.begin(), text.begin() + 8, [](char c) {
                             return std::isdigit(static_cast<unsigned char>(c));
                           });
  if (!compactDate) return text;
  std::string out = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
  std::string rest = text.substr(8);
  if (rest.empty()) return out;
  // Eight digits followed by something else are not a compact date-time, so the text goes back
  // unaltered for the date reader to judge.
  if (rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ') return text;
  out += 'T';
  rest = rest.substr(1);
  std::size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  // Hours, hours and minutes, or hours, minutes and seconds; another count cannot be split into
  // pairs of this kind.
  if (digits != 2 && digits != 4 && digits != 6) return text;
  // A colon goes before each pair but the first: "101500" adds "10", ":15" and ":00", so
  // "20240302T101500" ends as "2024-03-02T10:15:00".
  for (std::size_t i = 0; i < digits; i += 2) out += (i ? ":" : "") + rest.substr(i, 2);
  std::string tail = rest.substr(digits);
  // A compact offset "+0200" is read as it stands; the fraction goes with the time.
  return out + tail;
}

}  // namespace

std::string discountText(const json& value) { return jsonDumpText(value); }

double discountNumber(const json& value, double fallback) {
  if (value.is_null()) return fallback;
  if (value.is_number()) return value.get<double>();
  // "1,500.50" gives 1500.5. A boolean, list or object goes the same way, does not parse as text
  // and gives the fallback.
  return parseDouble(withoutSeparators(value)).value_or(fallback);
}

long long discountInt(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number()) return truncated(value.get<double>());
  const std::string text = withoutSeparators(value);
  if (text.empty()) return 0;
  // Tried before the decimal form because a double cannot hold each whole number above 2^53:
  // "9007199254740993" stays exact here. "12.5" fails this step and becomes 12 in the next; a
  // number too long for long long also moves on and ends as 0 in truncated.
  if (const auto whole = parseWhole(text)) return *whole;
  if (const auto decimal = parseDouble(text)) return truncated(*decimal);
  return 0;
}

// Numbers and texts follow different rules: the number 2 is true because it is not 0, while the
// text "2" is in neither list and gives the fallback.
bool discountBool(const json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_null()) return fallback;
  std::string text = trimText(discountText(value));
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  if (text.empty()) return fallback;
  for (const char* yes : {"true", "1", "yes", "y", "active"}) {
    if (text == yes) return true;
  }
  for (const char* no : {"false", "0", "no", "n", "inactive"}) {
    if (text == no) return false;
  }
  return fallback;
}

std::optional<Timestamp> discountDate(const json& value) {
  if (value.is_null()) return std::nullopt;
  const std::string text = trimText(discountText(value));
  if (text.empty()) return std::nullopt;
  // Going through the text form means that a date sent as the bare number 20240302 is read like
  // the same digits in quotes.
  return parseIsoTimestamp(extendedDateForm(text));
}

std::vector<json> discountRows(const json& value) { return answerRows(value); }

std::string discountRuleTypeLabel(const json& value) {
  if (value.is_null()) return "-";
  const std::string text = discountText(value);
  static const std::pair<const char*, const char*> kLabels[] = {
      {"coupon", "Coupon code"},         {"auto", "Automatic discount"}, {"customer", "Customer discount"},
      {"volume", "Quantity discount"},   {"seasonal", "Seasonal discount"}, {"flash_sale", "Flash sale"}};
  for (const auto& [wire, label] : kLabels) {
    if (text == wire) return label;
  }
  return underscoresAsBlanks(text);
}

std::string discountDisplayLabel(const json& rule) {
  // Gives a copy, or null both for a missing key and for a rule that is not an object, so the code
  // below has one case to handle.
  auto entry = [&rule](const char* key) -> json {
    if (!rule.is_object()) return nullptr;
    const auto found = rule.find(key);
    return found == rule.end() ? json() : *found;
  };
  json kind = entry("discount_type");
  // discount_type wins when present. The rule's promotion_type stands in otherwise, so the
  // comparisons below may be looking at either field.
  if (kind.is_null()) kind = entry("promotion_type");
  const std::string type = discountText(kind);
  const double amount = discountNumber(entry("discount_value"), 0);
  if (type == "percentage") {
    // A whole percentage is written without decimals and another with two: 10 asks for 0 decimals,
    // 12.5 for 2.
    const bool whole = std::isfinite(amount) && amount == std::floor(amount);
    return PriceFormatter::formatWithoutSymbol(amount, whole ? 0 : 2) + "% off";
  }
  if (type == "fixed") return PriceFormatter::format(amount) + " off";
  if (type == "bogo") return "Buy X Get Y";
  if (type == "free_shipping") return "Free delivery";
  const std::string spoken = underscoresAsBlanks(type);
  // With both type fields missing the text is empty, and the general label takes its place.
  return trimText(spoken).empty() ? "Discount rule" : spoken;
}

std::string backendErrorMessage(std::string_view text) {
  const std::string message = trimText(withoutExceptionPrefix(std::string(text)));
  return message.empty() ? "Something went wrong. Please try again." : message;
}

std::string backendErrorMessage(const std::exception& error) { return backendErrorMessage(failureText(error)); }

// The outermost node is an Expanded, so the card has to be a direct child of a row, where it takes
// its share of the width.
ui::Node DiscountStatCard::build(ui::BuildContext& context) const {
  using namespace ui;
  const Theme& theme = context.theme();
  return Expanded{
      .child = Box{.key = key,
                   .padding = EdgeInsets::all(14),
                   .color = background,
                   .border = Border{.color = border, .width = 1},
                   .radius = BorderRadius::all(12),
                   .child = Column{.gap = 6,
                                   .crossAxisAlignment = CrossAxisAlignment::center,
                                   .mainAxisSize = MainAxisSize::min,
                                   .children = {Icon{.name = icon, .size = 22, .color = accent},
                                                Text{.text = value, .style = {.size = 20, .weight = 700, .color = accent}},
                                                Text{.text = label,
                                                     .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}};
}

// keyPrefix sets the keys of the message and the button apart from page to page: "rules" gives
// "rules-error" and "rules-retry". The context is not used, as the icon's red is fixed and not
// taken from the theme.
ui::Node discountLoadError(ui::BuildContext&, const std::string& keyPrefix, const std::string& message,
                           std::function<void()> onRetry) {
  using namespace ui;
  return Center{.child = Column{.gap = 12,
                                .crossAxisAlignment = CrossAxisAlignment::center,
                                .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "error_outline", .size = 40, .color = Color::rgb(0xEF4444)},
                                             Text{.key = keyPrefix + "-error", .text = message, .align = TextAlign::center},
                                             Button{.key = keyPrefix + "-retry", .label = "Retry", .onPressed = std::move(onRetry)}}}};
}

std::string underscoresAsBlanks(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}
