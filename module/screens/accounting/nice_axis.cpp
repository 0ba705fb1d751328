/*
 * Turns plotted amounts into axis bounds and tick text, and thins and formats the dates under a
 * line chart. `of` finds the range of the values, asks `niceStep` for the spacing and rounds both
 * bounds outward to multiples of it; `isTick` and `label` then work from those stored numbers. The
 * date functions keep no state and do not use the axis.
 */
#include "screens/accounting/nice_axis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"

namespace {

// A fraction of one step, so the allowance grows and shrinks with the axis.
constexpr double kTickTolerance = 0.000001;
constexpr double kDecimalTolerance = 0.000000001;
constexpr double kLn10 = 2.302585092994046;
constexpr std::size_t kMostLabelStride = 1048576;

// No bound or label shows a minus sign on zero.
double positiveZero(double value) { return value == 0 ? 0.0 : value; }

bool nearWhole(double value, double tolerance) { return std::fabs(value - std::round(value)) <= tolerance; }

}  // namespace

NiceAxis NiceAxis::of(const std::vector<double>& values, bool includeZero) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    lo = std::min(lo, value);
    hi = std::max(hi, value);
  }
  // Still inverted means no finite value was seen; the range collapses to zero and the
  // equal-bounds case below widens it.
  if (lo > hi) lo = hi = 0;
  if (includeZero) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  // A flat range has no height to divide into steps. A lone 500 without zero becomes 450 to 550
  // with step 25.
  if (lo == hi) {
    const double pad = hi == 0 ? 1 : std::fabs(hi) / 10;
    if (includeZero && lo >= 0) {
      hi += 2 * pad;
    } else {
      lo -= pad;
      hi += pad;
    }
  }
  const double step = niceStep((hi - lo) / 4);
  const double min = std::floor(lo / step) * step;
  double max = std::ceil(hi / step) * step;
  if (max == min) max = min + step;
  return NiceAxis(positiveZero(min), positiveZero(max), step);
}

double NiceAxis::niceStep(double x) {
  if (!std::isfinite(x) || x <= 0) return 1;
  const double exponent = std::floor(std::log(x) / kLn10);
  const double magnitude = std::pow(10.0, exponent);
  const double r = x / magnitude;
  // Stays 10 when no candidate fits, which also covers a logarithm that rounds a hair low: 1000
  // seen as 10 times 100 still gives 1000.
  double multiplier = 10;
  for (const double candidate : {1.0, 2.0, 2.5, 5.0}) {
    if (r <= candidate) {
      multiplier = candidate;
      break;
    }
  }
  return multiplier * magnitude;
}

bool NiceAxis::isTick(double x) const { return nearWhole((x - min_) / step_, kTickTolerance); }

std::string NiceAxis::label(double x) const {
  if (std::fabs(x) < kTickTolerance * step_) return "0";
  const double size = std::fabs(x);
  double divisor = 1;
  const char* suffix = "";
  if (size >= 1e9) {
    divisor = 1e9, suffix = "B";
  } else if (size >= 1e6) {
    divisor = 1e6, suffix = "M";
  } else if (size >= 1e3) {
    divisor = 1e3, suffix = "K";
  }
  const double unitStep = step_ / divisor;
  int decimals = 0;
  // For 1250 on a step of 250 the unit step is 0.25, so two decimals are kept and the text is
  // "1.25K".
  for (double scale = 1; decimals < 3 && !nearWhole(unitStep * scale, kDecimalTolerance); scale *= 10) ++decimals;
  std::string text = fmt::format("{:.{}f}", x / divisor, decimals);
  if (text.find('.') != std::string::npos) {
    // Zeros are cut only after a point: "2.0" becomes "2" while "100" stays whole.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // A value that rounds to zero at these decimals ("-0.0") reads "0".
  if (text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return inTypedForm(text) + suffix;
}

std::vector<std::size_t> cashPositionLabelledPoints(std::size_t count) {
  std::vector<std::size_t> labelled;
  if (count == 0) return labelled;
  // For 14 points the stride is 4: points 0, 4 and 8 are labelled, 12 is dropped because it lies
  // one point from the end, and 13 closes the line.
  const std::size_t stride = std::clamp<std::size_t>((count + 3) / 4, 1, kMostLabelStride);
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    if (last) {
      labelled.push_back(i);
    } else if (i % stride == 0 && static_cast<double>(count - i - 1) >= static_cast<double>(stride) / 2) {
      labelled.push_back(i);
    }
  }
  return labelled;
}

std::string cashPositionAxisDate(Timestamp date) {
  const Date day = localDateOf(date);
  return fmt::format("{} {}", unsigned(day.day()), monthAbbreviation(int(unsigned(day.month())) - 1));
}

std::string cashPositionTooltipDate(Timestamp date) {
  const Date day = localDateOf(date);
  return fmt::format("{} {}", cashPositionAxisDate(date), int(day.year()));
}
