/*
 * Checks charts in two ways: the bar rectangles from barRects are compared with shares of the plot
 * area, and pumped charts are examined through their tooltips, keys and recorded paint operations.
 * The two colours tell the series and slices apart, so a fill can be traced to its series by
 * colour alone. Donut slices are measured from the arcs in the recorded strokes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/charts.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

constexpr Color food = Color::rgb(0x2563EB), drinks = Color::rgb(0x10B981);

// Gives the angle in radians of the first arc in the path, or 0 if there is none, so a stroke
// without an arc fails the comparison of angles.
double sweepOf(const ui::testing::RecordedOp& op) {
  for (const auto& cmd : op.path.commands()) {
    if (cmd.verb == Path::Verb::arc) return cmd.end - cmd.start;
  }
  return 0;
}

TEST(BarChart, StackedSegmentsStandOnEachOtherInSeriesOrderAndListTheWholeBar) {
  const BarChart chart{.categories = {"Mon", "Tue", "Wed"},
                       .series = {{.label = "Food", .color = food, .values = {30, 0, -5}},
                                  {.label = "Drinks", .color = drinks, .values = {10, 40, 20}}},
                       .stacked = true,
                       .maxValue = 100};
  const Size size{400, 220};
  const Rect plot = plotArea(size);
  const auto rects = barRects(chart, size);
  struct Case {
    int series, category;
    double height;  // in axis units
    double base;
  };
  // Each base is the sum of the series below: Monday's Drinks start at 30 and end at 40 of 100.
  // Food's 0 and -5 both give no height, so Drinks stand on the axis there.
  for (const Case& c : {Case{0, 0, 30, 0}, Case{1, 0, 10, 30}, Case{0, 1, 0, 0}, Case{1, 1, 40, 0}, Case{0, 2, 0, 0},
                        Case{1, 2, 20, 0}}) {
    const Rect& r = rects[c.series][c.category];
    EXPECT_NEAR(r.height, plot.height * c.height / 100, 1e-9) << c.series << "/" << c.category;
    EXPECT_NEAR(r.bottom(), plot.bottom() - plot.height * c.base / 100, 1e-9) << c.series << "/" << c.category;
  }

  Tester t({400, 300});
  t.pumpView(Column{.children = {chart}});
  EXPECT_TRUE(t.exists(find::tooltip("Mon\nFood: 30\nDrinks: 10\nTotal: 40")));
  EXPECT_TRUE(t.exists(find::key("bar-1-1")));
  EXPECT_FALSE(t.exists(find::key("bar-0-1"))) << "nothing of a series in a category is no segment";
  EXPECT_FALSE(t.exists(find::key("bar-0-2")));
  EXPECT_EQ(ui::testing::recordCanvas(t, find::type<Canvas>()).fills(food).size(), 1u);
}

TEST(DonutChart, AGapIsLeftBetweenSlices) {
  Tester t;
  t.pumpView(Center{.child = DonutChart{.slices = {{.label = "Insurer", .value = 1, .color = food},
                                                   {.label = "Patient", .value = 1, .color = drinks}},
                                        .size = 100, .thickness = 40, .gap = 2}});
  const auto arcs = ui::testing::recordCanvas(t, find::type<Canvas>()).strokes();
  ASSERT_EQ(arcs.size(), 2u);
  const double radius = 50 - 20;
  // Strokes follow the middle of the ring, at 50 less half the thickness, so 30. Equal values take
  // pi each, and the gap of 2 costs 2/30, or about 0.067 radians, leaving about 3.075.
  for (const auto& arc : arcs) EXPECT_NEAR(sweepOf(arc), std::numbers::pi - 2.0 / radius, 1e-9);
}

}  // namespace
