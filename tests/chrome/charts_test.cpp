#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/charts.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

constexpr Color food = Color::rgb(0x2563EB), drinks = Color::rgb(0x10B981);

double sweepOf(const ui::testing::RecordedOp& op) {
  for (const auto& cmd : op.path.commands()) {
    if (cmd.verb == Path::Verb::arc) return cmd.end - cmd.start;
  }
  return 0;
}

TEST(StackedBarChart, SegmentsStandOnEachOtherInSeriesOrder) {
  const StackedBarChart chart{.categories = {"Mon", "Tue", "Wed"},
                              .series = {{.label = "Food", .color = food, .values = {30, 0, -5}},
                                         {.label = "Drinks", .color = drinks, .values = {10, 40, 20}}},
                              .maxValue = 100};
  const Size size{400, 220};
  const Rect plot = plotArea(size);
  const auto rects = barRects(chart.bars(), size);
  struct Case {
    int series, category;
    double height;  // in axis units
    double base;
  };
  for (const Case& c : {Case{0, 0, 30, 0}, Case{1, 0, 10, 30}, Case{0, 1, 0, 0}, Case{1, 1, 40, 0}, Case{0, 2, 0, 0},
                        Case{1, 2, 20, 0}}) {
    const Rect& r = rects[c.series][c.category];
    EXPECT_NEAR(r.height, plot.height * c.height / 100, 1e-9) << c.series << "/" << c.category;
    EXPECT_NEAR(r.bottom(), plot.bottom() - plot.height * c.base / 100, 1e-9) << c.series << "/" << c.category;
  }

  Tester t({400, 300});
  t.pumpView(Column{.children = {chart}});
  EXPECT_TRUE(t.exists(find::text("Food")));
  EXPECT_TRUE(t.exists(find::text("Drinks")));
  EXPECT_TRUE(t.exists(find::tooltip("Mon\nFood: 30\nDrinks: 10\nTotal: 40")));
  EXPECT_TRUE(t.exists(find::key("bar-1-1")));
  EXPECT_FALSE(t.exists(find::key("bar-0-1"))) << "nothing of a series in a category is no segment";
  EXPECT_FALSE(t.exists(find::key("bar-0-2")));
  EXPECT_EQ(ui::testing::recordCanvas(t, find::type<Canvas>()).fills(food).size(), 1u);
}

TEST(RingChart, FillsItsShareOfTheRingWithinNothingAndAll) {
  struct Case {
    double value, max, share;
    const char* label;
  };
  for (const Case& c : {Case{0, 100, 0, "0%"}, Case{50, 100, 0.5, "50%"}, Case{100, 100, 1, "100%"},
                        Case{150, 100, 1, "100%"}, Case{-20, 100, 0, "0%"}, Case{3, 4, 0.75, "75%"},
                        Case{5, 0, 0, "0%"}, Case{std::numeric_limits<double>::quiet_NaN(), 100, 0, "0%"}}) {
    Tester t;
    t.pumpView(Center{.child = RingChart{.value = c.value, .max = c.max, .color = food}});
    const auto drawing = ui::testing::recordCanvas(t, find::type<Canvas>());
    const auto arcs = drawing.strokes();
    ASSERT_EQ(arcs.size(), c.share > 0 ? 2u : 1u) << c.value;
    EXPECT_NEAR(sweepOf(arcs.front()), 2 * std::numbers::pi, 1e-9) << "the track";
    if (c.share > 0) {
      EXPECT_EQ(arcs.back().paint.color, food);
      EXPECT_NEAR(sweepOf(arcs.back()), 2 * std::numbers::pi * c.share, 1e-9) << c.value;
    }
    EXPECT_NE(t.one(find::type<Canvas>()).describe().find(std::string("\"") + c.label + "\""), std::string::npos) << c.value;
  }
}

TEST(DonutChart, AGapIsLeftBetweenSlices) {
  Tester t;
  t.pumpView(Center{.child = DonutChart{.slices = {{.label = "Insurer", .value = 1, .color = food},
                                                   {.label = "Patient", .value = 1, .color = drinks}},
                                        .size = 100, .thickness = 40, .gap = 2}});
  const auto arcs = ui::testing::recordCanvas(t, find::type<Canvas>()).strokes();
  ASSERT_EQ(arcs.size(), 2u);
  const double radius = 50 - 20;
  for (const auto& arc : arcs) EXPECT_NEAR(sweepOf(arc), std::numbers::pi - 2.0 / radius, 1e-9);
}

TEST(PercentLineChart, RunsFromNoughtToAHundredWhateverTheValues) {
  Tester t({400, 300});
  t.pumpView(Column{.children = {PercentLineChart{.categories = {"1", "2", "3"},
                                                  .series = {{.label = "Occupancy", .color = food, .values = {0, 50, 120}}},
                                                  .tooltipTitles = {"Mon 1 Jan", "Tue 2 Jan", "Wed 3 Jan"}}}});
  const Rect canvas = t.rectOf(find::type<Canvas>());
  EXPECT_DOUBLE_EQ(canvas.height, 180);
  const Rect plot = plotArea(canvas.size());
  const double expected[] = {plot.bottom(), plot.y + plot.height / 2, plot.y};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(t.rectOf(find::key("point-0-" + std::to_string(i))).center().y - canvas.y, expected[i], 1e-9) << i;
  }
  EXPECT_TRUE(t.exists(find::tooltip("Wed 3 Jan · Occupancy: 120%"))) << "the value as it is, drawn at the top";
  EXPECT_EQ(ui::testing::recordCanvas(t, find::type<Canvas>()).texts().size(), 5u + 3u)
      << "axis labels at 0, 25, 50, 75 and 100, and one per category";
  EXPECT_EQ(percentText(62.5), "62.5%");
  EXPECT_EQ(percentText(100), "100%");
}

}  // namespace
