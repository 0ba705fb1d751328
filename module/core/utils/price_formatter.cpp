#include "core/utils/price_formatter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/text.hpp"

namespace {

struct Format {
  std::string code = "MWK";
  std::string symbol = "MK";
  std::string symbolPosition = "before";
  int decimalPlaces = 2;
  std::string thousandsSeparator = ",";
  std::string decimalSeparator = ".";
};

Format& current() {
  static Format format;
  return format;
}

std::string orDefault(const std::optional<std::string>& value, std::string fallback) {
  if (!value) return fallback;
  std::string trimmed = trimText(*value);
  return trimmed.empty() ? fallback : trimmed;
}

// The thousands separator as the business writes it: a space ("1 250,50") is kept as one space, where
// other blank settings take their default.
std::string groupingOr(const std::optional<std::string>& value, std::string fallback) {
  if (value && !value->empty() && value->find_first_not_of(' ') == std::string::npos) return " ";
  return orDefault(value, std::move(fallback));
}

// Fixed-point text of `value` with `decimals` places, the last one rounded half away from zero on the
// stored double ("." as point, no grouping).
std::string fixed(double value, int decimals) {
  return fmt::format("{:.{}f}", roundHalfAwayFromZero(value, decimals), decimals);
}

std::string withSymbol(const std::string& number, std::string_view symbol) {
  return current().symbolPosition == "after" ? fmt::format("{} {}", number, symbol)
                                             : fmt::format("{} {}", symbol, number);
}

// Trillions, billions, millions and thousands with one decimal ("2.5B", "1.5M", "2.5K"; "1,5M" where the
// business writes decimals with a comma), smaller values whole, so that a large figure stays short enough for
// its card. Not promoted to the next unit after rounding (999,999 gives "1000.0K"), and values below zero
// are never scaled.
std::string scaled(double value) {
  const auto point = [](std::string text) { return replaceAll(text, ".", current().decimalSeparator); };
  if (value >= 1'000'000'000'000) return point(fixed(value / 1'000'000'000'000, 1)) + "T";
  if (value >= 1'000'000'000) return point(fixed(value / 1'000'000'000, 1)) + "B";
  if (value >= 1'000'000) return point(fixed(value / 1'000'000, 1)) + "M";
  if (value >= 1'000) return point(fixed(value / 1'000, 1)) + "K";
  return fixed(value, 0);
}

}  // namespace

void PriceFormatter::configure(const Settings& settings) {
  Format next;
  next.code = upperAscii(orDefault(settings.code, "MWK"));
  next.symbol = orDefault(settings.symbol, "MK");
  next.symbolPosition = orDefault(settings.symbolPosition, "before");
  next.decimalPlaces = std::clamp(settings.decimalPlaces.value_or(2), 0, 8);
  next.decimalSeparator = orDefault(settings.decimalSeparator, ".");
  next.thousandsSeparator = groupingOr(settings.thousandsSeparator, ",");
  // Grouping with the decimal mark would make 1250.5 read "1,250,50": such amounts are written ungrouped.
  if (next.thousandsSeparator == next.decimalSeparator) next.thousandsSeparator.clear();
  current() = std::move(next);
}

void PriceFormatter::configure() { configure(Settings{}); }

const std::string& PriceFormatter::currencyCode() { return current().code; }
const std::string& PriceFormatter::currencySymbol() { return current().symbol; }
int PriceFormatter::decimalPlaces() { return current().decimalPlaces; }
const std::string& PriceFormatter::thousandsSeparator() { return current().thousandsSeparator; }
const std::string& PriceFormatter::decimalSeparator() { return current().decimalSeparator; }

std::string PriceFormatter::formatWithoutSymbol(double amount, int decimals) {
  decimals = std::clamp(decimals, 0, 15);
  if (!std::isfinite(amount)) amount = 0;
  const std::string plain = fixed(amount, decimals);
  // Group the integer digits in threes: "#,##0.00" with US symbols.
  std::string_view digits = plain;
  std::string sign;
  if (!digits.empty() && digits.front() == '-') {
    sign = "-";
    digits.remove_prefix(1);
  }
  const auto point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);

  const Format& f = current();
  const bool standard = f.thousandsSeparator == "," && f.decimalSeparator == ".";
  std::string out = sign + groupThousands(whole, standard ? std::string_view(",") : std::string_view(f.thousandsSeparator));
  if (!fraction.empty()) {
    out += standard ? "." : f.decimalSeparator;
    out += fraction;
  }
  return out;
}

std::string PriceFormatter::format(double amount, std::optional<std::string_view> symbol) {
  const bool negative = amount < 0;
  const std::string number = formatWithoutSymbol(std::fabs(amount), current().decimalPlaces);
  const std::string text = withSymbol(number, symbol ? *symbol : std::string_view(current().symbol));
  return negative ? "-" + text : text;
}

std::string PriceFormatter::formatIn(double amount, std::string_view currencyCode) {
  const std::string code = upperAscii(trimView(currencyCode));
  if (code.empty() || code == current().code) return format(amount);
  return format(amount, code);
}

std::string PriceFormatter::withCurrency(std::string_view heading) {
  return std::string(heading) + " (" + current().symbol + ")";
}

std::string PriceFormatter::formatCompact(double amount) { return withSymbol(scaled(amount), current().symbol); }

std::string PriceFormatter::formatAxisCompact(double value) {
  const std::string number = scaled(std::fabs(value) + 0.0);  // -0 reads as 0
  return value < 0 ? "-" + number : number;
}

std::string PriceFormatter::inputPrefix() {
  return current().symbolPosition == "after" ? std::string() : current().symbol + " ";
}

std::string PriceFormatter::inputSuffix() {
  return current().symbolPosition == "after" ? " " + current().symbol : std::string();
}
