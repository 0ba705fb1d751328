/*
 * Covers the charts from their arithmetic up to their painting. The scale, range and money helpers
 * are called directly, barRects gives the bars' geometry without a tree, and recorded canvases
 * show what was drawn. Bars are checked both ways, so the computed rectangles and the painted ones
 * have to agree.
 */
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/charts.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

TEST(Charts, NiceScaleAndCompactMoney) {
  EXPECT_EQ(niceScale(87), (NiceScale{100, 25}));
  // The top is the next multiple of the step at or above the value: three steps of 500 for 1234,
  // four of 25 for 87.
  EXPECT_EQ(niceScale(1234), (NiceScale{1500, 500}));
  EXPECT_EQ(niceScale(4), (NiceScale{4, 1}));
  EXPECT_EQ(niceScale(0), (NiceScale{4, 1}));
  EXPECT_EQ(compactMoney(950), "950");
  EXPECT_EQ(compactMoney(1200), "1.2k");
  EXPECT_EQ(compactMoney(-3'400'000), "-3.4M");
  EXPECT_EQ(compactMoney(2'000'000'000), "2B");
}

// An empty axis, and one of counts (every value whole), ticks on whole numbers only; amounts keep their
// fine steps.
TEST(Charts, AnEmptyOrCountAxisTicksOnWholeNumbers) {
  struct Scale {
    double value;
    bool whole;
    NiceScale scale;
  } scales[] = {{0, false, {4, 1}}, {0, true, {4, 1}},     {-3, false, {4, 1}},  {1, true, {1, 1}},   {2, true, {2, 1}},
                {3, true, {3, 1}},  {10, true, {10, 5}},   {87, true, {100, 25}}, {2, false, {2, 0.5}}, {10, false, {10, 2.5}}};
  // The flag shows in the pairs: 2 ticks by 0.5 as an amount but by 1 as a count, and 10 by 2.5 or
  // by 5.
  for (const Scale& s : scales) EXPECT_EQ(niceScale(s.value, 4, s.whole), s.scale) << s.value << (s.whole ? " whole" : "");
  struct Range {
    double lowest, highest;
    bool whole;
    NiceRange range;
  } ranges[] = {{0, 0, true, {0, 4, 1}}, {-10, 0, true, {-10, 0, 5}}, {-5, 5, true, {-6, 6, 2}}, {-1, 0.5, false, {-1, 0.5, 0.25}},
                {0, 3, true, {0, 3, 1}}};
  // Zero stays on a tick, so an end may widen: -5 to 5 by 2 becomes -6 to 6.
  for (const Range& r : ranges) EXPECT_EQ(niceRange(r.lowest, r.highest, 4, r.whole), r.range) << r.lowest << " .. " << r.highest;
  EXPECT_TRUE(wholeValues({0, 3, -2}));
  EXPECT_TRUE(wholeValues({}));
  EXPECT_FALSE(wholeValues({1, 2.5}));
  EXPECT_FALSE(wholeValues({1, std::nan("")}));

  // Drawn: a bar chart of two orders and a line chart of nothing label their grid "0", "1", "2" and "0" .. "4".
  const auto gridLabels = [](auto chart) {
    // Declared before the tester, so it outlives the tree that holds the callback writing to it.
    // The chart itself is a copy, and the caller's keeps its own formatter.
    std::vector<std::string> labels;
    chart.formatValue = [&labels](double v) {
      labels.push_back(fmt::format("{}", v));
      return labels.back();
    };
    Tester t({400, 300});
    t.pumpView(chart);
    labels.clear();  // the tooltips' texts; the grid's come with the painting
    ui::testing::recordCanvas(t, find::type<Canvas>());
    return labels;
  };
  const Color blue = Color::rgb(0x2563EB);
  EXPECT_EQ(gridLabels(BarChart{.categories = {"Jan", "Feb"}, .series = {{.label = "Orders", .color = blue, .values = {2, 1}}}}),
            (std::vector<std::string>{"0", "1", "2"}));
  // Both values are zero, so the axis falls back to 0 to 4 in steps of 1.
  EXPECT_EQ(gridLabels(LineChart{.categories = {"Jan", "Feb"}, .series = {{.label = "Orders", .color = blue, .values = {0, 0}}}}),
            (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

TEST(Charts, StackedBarsSitOnEachOtherAndGroupedBarsSideBySide) {
  const Color a = Color::rgb(0x2563EB), b = Color::rgb(0x10B981);
  BarChart chart{.categories = {"Mon", "Tue"},
                 .series = {{.label = "Food", .color = a, .values = {30, 60}}, {.label = "Drinks", .color = b, .values = {10, 40}}}};
  const Size size{400, 220};
  const Rect plot = plotArea(size);
  chart.stacked = true;
  auto stacked = barRects(chart, size);  // scale: 100 over the plot's height
  // Rectangles are indexed by series and then category: [1][1] is Tuesday's Drinks, standing on
  // [0][1], Tuesday's Food.
  EXPECT_DOUBLE_EQ(stacked[0][1].bottom(), plot.bottom());
  EXPECT_DOUBLE_EQ(stacked[1][1].bottom(), stacked[0][1].y);
  EXPECT_NEAR(stacked[1][1].y, plot.y, 1e-9) << "60 + 40 reaches the top of the scale";
  chart.stacked = false;
  auto grouped = barRects(chart, size);
  EXPECT_DOUBLE_EQ(grouped[1][0].x, grouped[0][0].right());
  // Side by side, the scale follows the largest single value, 60, and that bar fills the plot;
  // stacked, the same bar was 60 of 100.
  EXPECT_DOUBLE_EQ(grouped[0][1].height, plot.height * 60 / 60);

  Tester t({400, 300});
  std::pair<int, int> tapped{-1, -1};
  chart.onBarTap = [&](int category, int series) { tapped = {category, series}; };
  t.pumpView(Column{.children = {chart}});
  auto drawing = ui::testing::recordCanvas(t, find::type<Canvas>());
  ASSERT_EQ(drawing.fills(b).size(), 1u);
  // Both Drinks bars are one fill. They stand on the same base line, so the bounds are as high as
  // the taller one, Tuesday's 40.
  EXPECT_NEAR(drawing.fills(b)[0].bounds().height, grouped[1][1].height, 1e-6);
  t.tap(find::key("bar-1-1"));
  EXPECT_EQ(tapped, (std::pair<int, int>{1, 1}));
  EXPECT_TRUE(t.exists(find::tooltip("Tue · Drinks: 40")));
}

TEST(Charts, DonutSlicesShareTheCircleByValue) {
  Tester t;
  t.pumpView(Center{.child = DonutChart{.slices = {{.label = "Cash", .value = 1, .color = Color::rgb(0x111111)},
                                                   {.label = "Card", .value = 3, .color = Color::rgb(0x222222)}},
                                        .centerLabel = "4"}});
  auto drawing = ui::testing::recordCanvas(t, find::type<Canvas>());
  const auto arcs = drawing.strokes();
  ASSERT_EQ(arcs.size(), 2u);
  auto sweep = [](const ui::testing::RecordedOp& op) {
    for (const auto& cmd : op.path.commands()) {
      if (cmd.verb == Path::Verb::arc) return cmd.end - cmd.start;
    }
    return 0.0;
  };
  // The values are 1 and 3, so the second arc sweeps three times the first, whatever gap or start
  // angle both share.
  EXPECT_NEAR(sweep(arcs[1]), 3 * sweep(arcs[0]), 1e-9);
  // The centre label is the one text painted; the slices' labels are not drawn on the canvas.
  EXPECT_EQ(drawing.texts().size(), 1u);
}

}  // namespace
