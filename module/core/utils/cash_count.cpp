#include "core/utils/cash_count.hpp"

#include <cmath>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at `at`; gives how many.
std::size_t digitsAt(std::string_view text, std::size_t at) {
  std::size_t count = 0;
  while (at + count < text.size() && isDigit(text[at + count])) ++count;
  return count;
}

bool startsWithAt(std::string_view text, std::size_t at, std::string_view part) {
  return !part.empty() && text.substr(at, part.size()) == part;
}

}  // namespace

std::int64_t moneyCents(double amount) {
  if (!std::isfinite(amount)) return 0;
  return static_cast<std::int64_t>(std::llround(roundMoney(amount) * 100.0));
}

std::optional<std::int64_t> parseCashCountCents(std::string_view raw, std::string_view thousandsSeparator,
                                                std::string_view decimalSeparator) {
  const std::string_view text = trimView(raw);
  const std::string thousands = trimText(thousandsSeparator).empty() ? std::string(",") : std::string(thousandsSeparator);
  const std::string decimal = trimText(decimalSeparator).empty() ? std::string(".") : std::string(decimalSeparator);
  if (thousands == decimal) return std::nullopt;
  constexpr std::int64_t kLimitCents = 9'999'999'999;

  std::size_t at = 0;
  const std::size_t lead = digitsAt(text, at);
  if (lead == 0) return std::nullopt;
  std::int64_t whole = 0;
  const auto addDigits = [&whole](std::string_view digits) {
    for (char c : digits) {
      whole = whole * 10 + (c - '0');
      if (whole > kLimitCents) return false;
    }
    return true;
  };
  if (!addDigits(text.substr(at, lead))) return std::nullopt;
  at += lead;
  if (startsWithAt(text, at, thousands)) {
    if (lead > 3) return std::nullopt;
    while (startsWithAt(text, at, thousands)) {
      at += thousands.size();
      if (digitsAt(text, at) != 3) return std::nullopt;
      if (!addDigits(text.substr(at, 3))) return std::nullopt;
      at += 3;
    }
  }
  std::int64_t cents = whole * 100;
  if (startsWithAt(text, at, decimal)) {
    at += decimal.size();
    const std::size_t places = digitsAt(text, at);
    if (places < 1 || places > 2) return std::nullopt;
    const int first = text[at] - '0';
    const int second = places == 2 ? text[at + 1] - '0' : 0;
    cents += first * 10 + second;
    at += places;
  }
  if (at != text.size() || cents > kLimitCents) return std::nullopt;
  return cents;
}

std::int64_t varianceCents(double variance) {
  if (!std::isfinite(variance)) return 0;
  const double scaled = variance * 100.0;
  const double nearest = std::round(scaled);
  return static_cast<std::int64_t>(std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled));
}

std::int64_t cashVarianceCents(double counted, double expected) { return moneyCents(counted) - moneyCents(expected); }

CashVariance classifyCashVariance(std::int64_t varianceCents) {
  if (varianceCents > 1) return CashVariance::overage;
  if (varianceCents < -1) return CashVariance::shortage;
  return CashVariance::balanced;
}
