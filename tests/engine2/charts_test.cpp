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
  EXPECT_EQ(niceScale(1234), (NiceScale{1500, 500}));
  EXPECT_EQ(niceScale(4), (NiceScale{4, 1}));
  EXPECT_EQ(niceScale(0), (NiceScale{1, 0.25}));
  EXPECT_EQ(compactMoney(950), "950");
  EXPECT_EQ(compactMoney(1200), "1.2k");
  EXPECT_EQ(compactMoney(-3'400'000), "-3.4M");
  EXPECT_EQ(compactMoney(2'000'000'000), "2B");
}

TEST(Charts, StackedBarsSitOnEachOtherAndGroupedBarsSideBySide) {
  const Color a = Color::rgb(0x2563EB), b = Color::rgb(0x10B981);
  BarChart chart{.categories = {"Mon", "Tue"},
                 .series = {{.label = "Food", .color = a, .values = {30, 60}}, {.label = "Drinks", .color = b, .values = {10, 40}}}};
  const Size size{400, 220};
  const Rect plot = plotArea(size);
  chart.stacked = true;
  auto stacked = barRects(chart, size);  // scale: 100 over the plot's height
  EXPECT_DOUBLE_EQ(stacked[0][1].bottom(), plot.bottom());
  EXPECT_DOUBLE_EQ(stacked[1][1].bottom(), stacked[0][1].y);
  EXPECT_NEAR(stacked[1][1].y, plot.y, 1e-9) << "60 + 40 reaches the top of the scale";
  chart.stacked = false;
  auto grouped = barRects(chart, size);
  EXPECT_DOUBLE_EQ(grouped[1][0].x, grouped[0][0].right());
  EXPECT_DOUBLE_EQ(grouped[0][1].height, plot.height * 60 / 60);

  Tester t({400, 300});
  std::pair<int, int> tapped{-1, -1};
  chart.onBarTap = [&](int category, int series) { tapped = {category, series}; };
  t.pumpView(Column{.children = {chart}});
  auto drawing = ui::testing::recordCanvas(t, find::type<Canvas>());
  ASSERT_EQ(drawing.fills(b).size(), 1u);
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
  EXPECT_NEAR(sweep(arcs[1]), 3 * sweep(arcs[0]), 1e-9);
  EXPECT_EQ(drawing.texts().size(), 1u);
}

}  // namespace
