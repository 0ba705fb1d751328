/*
 * Converts amounts between floating-point currency units and whole cents, and sorts a cent
 * difference into a cash variance. Typed text passes through parseCashCountCents, whose cents
 * readCashAmount only scales back; computed amounts go through moneyCents or, for a ready-made
 * difference, varianceCents.
 */
#include "core/utils/cash_count.hpp"

#include <cmath>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"

std::int64_t moneyCents(double amount) {
  if (!std::isfinite(amount)) return 0;
  return static_cast<std::int64_t>(std::llround(roundMoney(amount) * 100.0));
}

std::optional<std::int64_t> parseCashCountCents(std::string_view text, const NumberConvention& convention) {
  const std::string_view trimmed = trimView(text);
  if (!trimmed.empty() && (trimmed.front() == '-' || trimmed.front() == '+')) return std::nullopt;
  const auto number = parseTypedNumber(trimmed, convention);
  // The value is bounded here, before llround, so the conversion to cents can't leave the 64-bit
  // range.
  if (!number || number->decimals > 2 || number->value >= 1e8) return std::nullopt;
  const auto cents = static_cast<std::int64_t>(std::llround(number->value * 100.0));
  constexpr std::int64_t kLimitCents = 9'999'999'999;
  if (cents > kLimitCents) return std::nullopt;
  return cents;
}

std::optional<double> readCashAmount(std::string_view text, const NumberConvention& convention) {
  const auto cents = parseCashCountCents(text, convention);
  if (!cents) return std::nullopt;
  return static_cast<double>(*cents) / 100.0;
}

std::int64_t varianceCents(double variance) {
  if (!std::isfinite(variance)) return 0;
  const double scaled = variance * 100.0;
  const double nearest = std::round(scaled);
  // For 0.29 the product is 28.999999999999996, which plain truncation would turn into 28; being
  // within a millionth of 29, it counts as 29.
  return static_cast<std::int64_t>(std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled));
}

// Each side is rounded to cents first, so floating-point noise in a subtraction can't appear:
// 100.10 against 100.00 gives 10010 - 10000 = 10.
std::int64_t cashVarianceCents(double counted, double expected) { return moneyCents(counted) - moneyCents(expected); }

CashVariance classifyCashVariance(std::int64_t varianceCents) {
  if (varianceCents > 1) return CashVariance::overage;
  if (varianceCents < -1) return CashVariance::shortage;
  return CashVariance::balanced;
}
