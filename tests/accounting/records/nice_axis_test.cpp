// The value axis of the accounting charts: bounds, steps and labels of worked examples, the step's bounds,
// ticks off by floating-point noise, the titles and grid lines drawn on it, and the cash position's date
// labels.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/services/local_time.hpp"
#include "screens/accounting/accounting_chart_style.hpp"
#include "screens/accounting/nice_axis.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Rebuilds every tick from the axis itself. The division can land a hair off a whole number, so
// lround fixes the step count: -400 to 600 by 200 is 5 steps, and the inclusive loop yields 6
// labels, the maximum's among them. Multiplying the index instead of adding the step repeatedly
// keeps rounding errors from piling up.
std::vector<std::string> labelsOf(const NiceAxis& axis) {
  std::vector<std::string> labels;
  const int steps = int(std::lround((axis.max() - axis.min()) / axis.step()));
  for (int i = 0; i <= steps; ++i) labels.push_back(axis.label(axis.min() + i * axis.step()));
  return labels;
}

TEST(NiceAxisTest, WorkedExamples) {
  struct Case {
    std::vector<double> values;
    bool includeZero;
    double min, max, step;
    std::vector<std::string> labels;
  };
  // Columns are values, includeZero, min, max, step and labels. NaN and the infinities count as no
  // data, so that row equals the empty one. In each row the bounds are whole multiples of the
  // step: -250 alone gets step 20 and runs from -14 * 20 to -11 * 20.
  const std::vector<Case> cases{
      {{}, true, 0, 2, 0.5, {"0", "0.5", "1", "1.5", "2"}},
      {{}, false, -1, 1, 0.5, {"-1", "-0.5", "0", "0.5", "1"}},
      {{0, 0}, true, 0, 2, 0.5, {"0", "0.5", "1", "1.5", "2"}},
      {{kNaN, kInfinity, -kInfinity}, true, 0, 2, 0.5, {"0", "0.5", "1", "1.5", "2"}},
      {{0}, false, -1, 1, 0.5, {"-1", "-0.5", "0", "0.5", "1"}},
      {{1000}, false, 900, 1100, 50, {"900", "950", "1K", "1.05K", "1.1K"}},
      {{1000}, true, 0, 1000, 250, {"0", "250", "500", "750", "1K"}},
      {{-300, 500}, true, -400, 600, 200, {"-400", "-200", "0", "200", "400", "600"}},
      {{-500, -100}, true, -600, 0, 200, {"-600", "-400", "-200", "0"}},
      {{-250}, false, -280, -220, 20, {"-280", "-260", "-240", "-220"}},
      {{950000, 1200000}, true, 0, 1500000, 500000, {"0", "500K", "1M", "1.5M"}},
      {{1234567, 2345678, 3456789}, true, 0, 4000000, 1000000, {"0", "1M", "2M", "3M", "4M"}},
  };
  for (const auto& c : cases) {
    const NiceAxis axis = NiceAxis::of(c.values, c.includeZero);
    const std::string name = ::testing::PrintToString(c.values) + (c.includeZero ? " with zero" : "");
    EXPECT_DOUBLE_EQ(axis.min(), c.min) << name;
    EXPECT_DOUBLE_EQ(axis.max(), c.max) << name;
    EXPECT_DOUBLE_EQ(axis.step(), c.step) << name;
    // EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as equal, so the sign bit of a zero bound needs its own
    // check on both ends.
    EXPECT_FALSE(std::signbit(axis.min()) && axis.min() == 0) << name;
    EXPECT_FALSE(std::signbit(axis.max()) && axis.max() == 0) << name;
    EXPECT_EQ(labelsOf(axis), c.labels) << name;
  }
}

TEST(NiceAxisTest, StepsTicksAndLabels) {
  // A raw step goes up to the next of 1, 2, 2.5, 5 or 10 times a power of ten and stays put when
  // it is already one: 2.5 stays, 2.6 becomes 5, 7 becomes 10 and 0.26 becomes 0.5. Zero, negative
  // and non-finite input all give 1, so the result can be used as a divisor.
  for (const auto& [raw, step] : std::vector<std::pair<double, double>>{
           {1, 1}, {2, 2}, {2.5, 2.5}, {2.6, 5}, {5, 5}, {7, 10}, {0.26, 0.5}, {1000, 1000}, {0, 1}, {-3, 1},
           {kNaN, 1}, {kInfinity, 1}}) {
    EXPECT_DOUBLE_EQ(NiceAxis::niceStep(raw), step) << raw;
  }

  // 12.4 + 0.2 * 4 is 13.200000000000001.
  const NiceAxis fine = NiceAxis::of({12.4, 13.2}, false);
  // The tick checks below are worked out for a step of 0.2, so the test stops here if the step
  // differs.
  ASSERT_DOUBLE_EQ(fine.step(), 0.2);
  EXPECT_TRUE(fine.isTick(12.4 + 0.2 * 4));
  EXPECT_EQ(fine.label(12.4 + 0.2 * 4), "13.2");
  // 12.5 lies halfway between the ticks 12.4 and 12.6, far outside any rounding noise.
  EXPECT_FALSE(fine.isTick(12.5));

  const NiceAxis wide = NiceAxis::of({-1500, 1500}, true);  // step 1000; labels follow each value's own size
  EXPECT_EQ(wide.label(999), "999");
  EXPECT_EQ(wide.label(1000), "1K");
  EXPECT_EQ(wide.label(2000000000), "2B");
  EXPECT_EQ(wide.label(-0.0), "0");
  EXPECT_EQ(wide.label(0.0004), "0");  // within a millionth of a step
  const NiceAxis halves = NiceAxis::of({-1500, 0, 500}, false);  // step 500
  ASSERT_DOUBLE_EQ(halves.step(), 500);
  EXPECT_EQ(halves.label(1500), "1.5K");
  EXPECT_EQ(halves.label(-1500), "-1.5K");
  // Too small for the step's decimals, but not within a millionth of a step: still no "-0".
  const NiceAxis tenths = NiceAxis::of({}, false);  // step 0.5
  EXPECT_EQ(tenths.label(-0.01), "0");
}

TEST(NiceAxisTest, TitlesAndGridLinesDrawnOnTheAxis) {
  // Gives the axis -400 to 600 by 200, which is where the interval of 200 and the ticks used below
  // come from.
  const NiceAxis axis = NiceAxis::of({-300, 500}, true);
  for (const bool dark : {false, true}) {
    const ui::Theme theme = dark ? ui::Theme::dark() : ui::Theme::light();
    const ui::Color muted = ui::Color::argb(dark ? 0xFF94A3B8 : 0xFF64748B);
    const ui::Color border = ui::Color::argb(dark ? 0xFF334155 : 0xFFE2E8F0);

    const auto titles = accounting_charts::_moneyTicks(theme, axis);
    EXPECT_EQ(titles.reservedSize, 44);
    EXPECT_EQ(titles.interval, 200);
    EXPECT_TRUE(titles.minIncluded && titles.maxIncluded);
    // -300 is a data value but falls between the ticks -400 and -200, so it gets no title.
    EXPECT_FALSE(titles.title(-300));
    const auto title = titles.title(-200);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, "-200");
    EXPECT_EQ(title->style.size, 9);
    EXPECT_EQ(title->style.color, muted);

    const auto grid = accounting_charts::_moneyGrid(theme, axis);
    EXPECT_TRUE(grid.horizontalLines);
    EXPECT_FALSE(grid.verticalLines);
    EXPECT_EQ(grid.interval, 200);
    // The zero line is set apart from the others by the muted colour at 0.6 opacity and a slightly
    // larger width.
    const auto zero = grid.line(0);
    EXPECT_EQ(zero.color, muted.withOpacity(0.6));
    EXPECT_EQ(zero.width, 1);
    const auto other = grid.line(-200);
    EXPECT_EQ(other.color, border);
    EXPECT_EQ(other.width, 0.8);
    EXPECT_FALSE(zero.dashed || other.dashed);
  }
}

TEST(NiceAxisTest, CashPositionDateLabels) {
  struct Case {
    std::size_t points;
    std::vector<std::size_t> labelled;
  };
  // The first and last points are always labelled, with an even stride between: 2 for 8 points, 3
  // for 9 and 11. With 11 points index 9 is left out beside the last, 10, whereas 8 points keep
  // both 6 and 7.
  for (const auto& c : std::vector<Case>{{0, {}}, {1, {0}}, {2, {0, 1}}, {8, {0, 2, 4, 6, 7}}, {9, {0, 3, 6, 8}},
                                         {11, {0, 3, 6, 10}}}) {
    EXPECT_EQ(cashPositionLabelledPoints(c.points), c.labelled) << c.points << " points";
  }
  // One in the afternoon rather than midnight, so the texts are shown to depend on the day alone.
  // The day carries no leading zero.
  const Timestamp day = localMidnight(std::chrono::year{2025} / std::chrono::March / std::chrono::day{5}) +
                        std::chrono::hours(13);
  EXPECT_EQ(cashPositionAxisDate(day), "5 Mar");
  EXPECT_EQ(cashPositionTooltipDate(day), "5 Mar 2025");
}

}  // namespace
