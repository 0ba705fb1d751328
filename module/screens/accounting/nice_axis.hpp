#pragma once
// The value axis of the accounting charts: bounds and a tidy tick step (1, 2, 2.5 or 5 times a power of
// ten) for the amounts a chart plots, which axis values carry a tick, and the short tick labels ("1.5K",
// "2M"); and the date labels under the cash position line.
//
//   const NiceAxis axis = NiceAxis::of(balances, true);      // -300, 500 → -400 .. 600, step 200
//   axis.label(-1500);                                        // "-1.5K" with a step of 500

#include <cstddef>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"

class NiceAxis {
 public:
  // About four steps across the finite values; `includeZero` pulls 0 into the range. An empty list gives
  // 0 .. 2 with `includeZero`, -1 .. 1 without.
  static NiceAxis of(const std::vector<double>& values, bool includeZero);
  // The first of 1, 2, 2.5, 5 and 10 times a power of ten that is not below `x`; 1 for a step that is not
  // a positive finite number.
  static double niceStep(double x);

  double min() const { return min_; }
  double max() const { return max_; }
  double step() const { return step_; }

  // `x` lies on a tick, give or take floating-point noise (a millionth of a step).
  bool isTick(double x) const;
  // The tick's text in the unit of its own size (K, M, B), with just enough decimals (at most 3) to write
  // the step in that unit; zero, and values within a millionth of a step of it, read "0".
  std::string label(double x) const;

 private:
  NiceAxis(double min, double max, double step) : min_(min), max_(max), step_(step) {}

  double min_;
  double max_;
  double step_;
};

// The points of a cash position line of `count` points that carry a date label: every ceil(count / 4)-th
// point and the last one, leaving out a stride point that lies closer to the last than half a stride.
std::vector<std::size_t> cashPositionLabelledPoints(std::size_t count);
// "5 Mar" under the axis, "5 Mar 2025" in the tooltip (local calendar date).
std::string cashPositionAxisDate(Timestamp date);
std::string cashPositionTooltipDate(Timestamp date);
