#include "core/utils/money.hpp"

#include <cmath>

#include <fmt/format.h>

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Beyond this every double is a whole number: nothing is left to round.
constexpr double kWholeFrom = 4503599627370496.0;  // 2^52

}  // namespace

double roundHalfAwayFromZero(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  if (!std::isfinite(value)) return value;
  const double scale = kPowersOfTen[decimals];
  const double scaled = value * scale;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kWholeFrom) return value;
  // value * scale == scaled + error exactly: the product is rounded once, and the fused multiply-add
  // recovers what that rounding lost.
  const double error = std::fma(value, scale, -scaled);
  const double whole = std::trunc(scaled);
  double rounded = std::round(scaled);
  if (std::fabs(scaled - whole) == 0.5 && error != 0 && std::signbit(error) != std::signbit(scaled)) {
    // The product was rounded onto a half although the exact value lies nearer to zero.
    rounded = whole;
  }
  return rounded / scale + 0.0;  // + 0.0 turns a rounded -0 into 0
}

double roundMoney(double amount) { return roundHalfAwayFromZero(amount, 2); }

double roundMoneyNudged(double amount) {
  if (!std::isfinite(amount)) return amount;
  double scaled = amount * 100;
  scaled += scaled < 0 ? -0.000001 : 0.000001;
  return std::round(scaled) / 100 + 0.0;
}

std::string twoDecimalText(double amount) { return fmt::format("{:.2f}", roundMoney(amount) + 0.0); }
