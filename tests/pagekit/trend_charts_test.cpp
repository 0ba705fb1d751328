/*
 * Checks the chart components both as plain values, by calling their scale, label, segment and
 * tooltip functions directly, and as drawn output, by mounting a chart in the headless tester and
 * reading its recorded fills back by colour. The value checks vary the series on copies of one
 * chart and compare exact scales. The drawn checks pump after a hover or a data change and then
 * record the canvas again, since a recording holds a single moment.
 */
#include "core/components/trend_charts.hpp"

#include <gtest/gtest.h>

#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"

namespace find = ui::testing::find;
using namespace std::chrono;
using namespace std::chrono_literals;

// The top of the scale is a multiple of the step that reaches the value: 130 gives 3 steps of 50,
// so 150, and 7 gives 4 steps of 2, so 8. Zero and negative values fall back to 0 to 4 in ones.
TEST(ChartAxisTest, NiceScaleAndMoneyLabels) {
  struct Scale {
    double value, max, step;
  };
  for (const Scale& s : {Scale{0, 4, 1}, Scale{-5, 4, 1}, Scale{100, 100, 25}, Scale{130, 150, 50}, Scale{7, 8, 2}}) {
    EXPECT_EQ(ui::niceScale(s.value), (ui::NiceScale{s.max, s.step})) << s.value;
  }
  // A step of 0.1 has no exact binary form, so this one is compared with a tolerance instead of
  // through the equality used above.
  EXPECT_NEAR(ui::niceScale(0.3).step, 0.1, 1e-12);
  // From 1000 up the text is shortened to one decimal, which is dropped for whole amounts such as
  // 20k but stays when rounding made the number look whole: 1,999,999 is "2.0M". Negative amounts
  // are not shortened.
  const std::vector<std::pair<double, std::string>> money{
      {999, "999"}, {999.5, "999.5"}, {1000, "1k"}, {1234, "1.2k"}, {20000, "20k"}, {1'000'000, "1M"},
      {2'500'000, "2.5M"}, {1'999'999, "2.0M"}, {0, "0"}, {-1500, "-1500"}};
  for (const auto& [v, text] : money) EXPECT_EQ(chartAxisMoney(v), text) << v;
}

TEST(ChartAxisTest, DayLabelsMarkTheLastDayEverySecondDayAndToday) {
  const year_month_day today = 2026y / March / 14d;
  std::vector<year_month_day> fortnight;
  // A year_month_day has no day arithmetic, so the date goes through sys_days. Index i ends up
  // holding day i + 1, from 1 to 14 March.
  for (int i = 13; i >= 0; --i) fortnight.push_back(year_month_day{sys_days{today} - days{i}});
  DayLabels d = dayLabels(fortnight, today);
  ASSERT_EQ(d.labels.size(), 14u);
  // The labels count back from the last day: 14, 12, 10 and so on down to 2, which are the odd
  // indexes.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(d.labels[i].empty(), i % 2 == 0) << i;
  EXPECT_EQ(d.labels[13], "14");
  EXPECT_EQ(d.today, 13);
  EXPECT_EQ(d.tooltips[13], "Sat 14 Mar");
  // A run that does not end today still labels today, and a run without today has none.
  d = dayLabels(fortnight, 2026y / March / 13d);
  // Index 12 would be blank by the every-second-day rule and is labelled because it is today; its
  // neighbour at index 10 stays blank.
  EXPECT_EQ(d.labels[12], "13");
  EXPECT_EQ(d.labels[10], "");
  EXPECT_EQ(d.today, 12);
  EXPECT_FALSE(dayLabels(fortnight, 2026y / April / 1d).today);
}

TEST(PeriodBarChartTest, ModesScalesAndTooltips) {
  auto money = [](double v) { return "MK " + chartAxisMoney(v); };
  PeriodBarChart single{.labels = {"1", "2"}, .tooltipTitles = {"Mon", "Tue"}, .series = {{10, 30}}, .seriesNames = {"Sales"},
                        .formatValue = money};
  EXPECT_EQ(single.mode(), PeriodBarMode::single);
  EXPECT_EQ(single.tooltipLines(1), (std::vector<std::string>{"Tue", "MK 30"}));
  PeriodBarChart stacked = single;
  stacked.series = {{10, 0}, {5, 20}};
  stacked.seriesNames = {"Cash", "Card"};
  EXPECT_EQ(stacked.tooltipLines(0), (std::vector<std::string>{"Mon", "Cash  MK 10", "Card  MK 5", "Total  MK 15"}));
  // A stacked scale follows the period totals, 10 + 5 and 0 + 20, so 20 is the top.
  EXPECT_EQ(stacked.scale(), (ChartScale{0, 20, 5}));
  const auto pieces = stacked.pieces({400, 200});
  ASSERT_EQ(pieces[1].size(), 1u);  // the zero series adds no segment
  EXPECT_EQ(pieces[1][0].series, 1);
  PeriodBarChart grouped = stacked;
  grouped.grouped = true;
  // Grouped bars stand side by side, so the tooltip has no Total line: the title and two series
  // make three.
  EXPECT_EQ(grouped.tooltipLines(0).size(), 3u);
  EXPECT_EQ(grouped.scale(), (ChartScale{0, 20, 5}));
  // Losses extend the axis below 0 and a negative stacked segment grows down from it.
  PeriodBarChart losses = stacked;
  losses.series = {{40, 10}, {-15, 0}};
  // The axis covers -15 and 40 in whole steps of 10, so it runs from -20 to 40, a span of 60.
  EXPECT_EQ(losses.scale(), (ChartScale{-20, 40, 10}));
  // A month of counts ticks on whole numbers; amounts with fractions keep the fine step.
  PeriodBarChart counts = single;
  counts.series = {{1, 2, 0}};
  EXPECT_EQ(counts.scale(), (ChartScale{0, 2, 1}));
  counts.series = {{1, 1.5, 0}};
  EXPECT_EQ(counts.scale(), (ChartScale{0, 1.5, 0.5}));
  counts.series = {{-1, 3}, {0, 0}};
  EXPECT_EQ(counts.scale(), (ChartScale{-1, 3, 1}));
  const auto loss = losses.pieces({400, 200});
  const ui::Rect plot = losses.plot({400, 200});
  // Zero lies 20 units above the bottom of a 60 unit axis, so a third of the plot height up.
  const double zeroY = plot.bottom() - plot.height * 20 / 60;
  EXPECT_NEAR(loss[0][1].rect.y, zeroY, 1e-9);
  EXPECT_NEAR(loss[0][0].rect.bottom(), zeroY, 1e-9);
  // An index outside the two colours is held to the nearest one, so a third series shares the
  // second colour.
  EXPECT_EQ(chartSeriesColor(false, 2), chartSeriesColor(false, 1));
  EXPECT_EQ(chartSeriesColor(true, -1), chartSeriesColor(true, 0));
}

TEST(PeriodBarChartTest, HoverShowsOneTooltipInsideTheChartAndDataGlidesIn) {
  const ui::Color tooltipFill = ui::Color::argb(0xF0111827);
  std::vector<double> cash(90, 100), card(90, 50), cheque(90, 25);
  std::vector<std::string> labels(90, "");
  PeriodBarChart chart{.labels = labels, .tooltipTitles = labels, .series = {cash, card, cheque},
                       .seriesNames = {"Cash", "Card", "Cheque"}, .height = 220};
  ui::testing::Tester t({900, 600});
  t.pumpView(ui::Box{.width = 800, .child = chart});
  auto drawing = ui::testing::recordCanvas(t, find::type<ui::Canvas>());
  EXPECT_TRUE(drawing.fills(tooltipFill).empty());
  // Ninety periods times the two series that share this colour.
  EXPECT_EQ(drawing.fills(chartSeriesColor(false, 1)).size(), 90u * 2);  // the third series takes the second colour
  t.hover(find::key("period-89"));  // the last group: the tooltip is pushed back inside
  t.pump();
  drawing = ui::testing::recordCanvas(t, find::type<ui::Canvas>());
  const auto tips = drawing.fills(tooltipFill);
  ASSERT_EQ(tips.size(), 1u);
  const ui::Rect canvas = t.rectOf(find::type<ui::Canvas>());
  EXPECT_LE(tips[0].bounds().right(), canvas.width + 0.01);
  EXPECT_GE(tips[0].bounds().y, -0.01);

  // New data moves there linearly over 150 ms.
  PeriodBarChart two{.labels = {"a", "b"}, .tooltipTitles = {"a", "b"}, .series = {{100, 100}}, .seriesNames = {"x"}, .height = 200};
  t.pumpView(two);
  const ui::Size size = t.rectOf(find::type<ui::Canvas>()).size();
  const double full = two.plot(size).height;
  // The second bar's height as a share of the plot. Any count of bars other than two gives -1,
  // which fails the checks below rather than reading a missing bar.
  auto secondShare = [&] {
    const auto bars = ui::testing::recordCanvas(t, find::type<ui::Canvas>()).fills(chartSeriesColor(false, 0));
    return bars.size() == 2 ? bars[1].bounds().height / full : -1.0;
  };
  EXPECT_NEAR(secondShare(), 1.0, 0.01);
  two.series = {{100, 50}};
  t.pumpView(two);
  t.pump(80ms);
  // After 80 of 150 ms the bar is about 53% of the way from 1.0 to 0.5, near 0.73. The first bar
  // stays at 100, so the axis does not move meanwhile.
  const double mid = secondShare();
  EXPECT_GT(mid, 0.6);
  EXPECT_LT(mid, 0.9);
  t.pumpAndSettle();
  EXPECT_NEAR(secondShare(), 0.5, 0.01);
}

TEST(PeriodBarChartTest, AllZeroOrNoPeriodsSaysSoOverAnEmptyFrame) {
  for (const auto& labels : {std::vector<std::string>{}, std::vector<std::string>{"1", "2"}}) {
    PeriodBarChart chart{.labels = labels, .series = {{0, 0}}, .seriesNames = {"x"}};
    EXPECT_EQ(chart.scale(), (ChartScale{0, 4, 1}));  // whole ticks, never "0.25"
    ui::testing::Tester t;
    t.pumpView(chart);
    EXPECT_TRUE(t.exists(find::text("Nothing yet for this period")));
    EXPECT_FALSE(t.exists(find::type<ChartLegend>()));
  }
}

TEST(RateLineChartTest, PointsNearestHitAndOnePointAtTheLeft) {
  RateLineChart one{.labels = {"Mon"}, .tooltipTitles = {"Mon"}, .values = {40}};
  const ui::Size size{400, 180};
  EXPECT_DOUBLE_EQ(one.points(size)[0].x, one.plot(size).x);
  std::vector<double> year(365);
  for (int i = 0; i < 365; ++i) year[i] = (i * 37) % 101;
  RateLineChart chart{.labels = std::vector<std::string>(365, ""), .tooltipTitles = std::vector<std::string>(365, "d"), .values = year,
                      .formatValue = [](double v) { return chartAxisMoney(std::round(v)) + "%"; }};
  const auto points = chart.points({800, 180});
  // 365 points across at most 800 pixels lie about 2 pixels apart, so an offset of 0.4 is still
  // nearest to point 100.
  EXPECT_EQ(chart.nearestPoint({800, 180}, points[100].x + 0.4), 100);
  EXPECT_FALSE(one.nearestPoint(size, one.plot(size).right()));  // too far from the only point
  // Value 3 is 3 * 37 = 111, modulo 101, which leaves 10.
  EXPECT_EQ(chart.tooltipLines(3), (std::vector<std::string>{"d", "10%"}));
  ui::testing::Tester t({900, 400});
  t.pumpView(ui::Box{.width = 800, .child = chart});
  t.hover(find::key("point-200"));
  t.pump();
  const auto drawing = ui::testing::recordCanvas(t, find::type<ui::Canvas>());
  EXPECT_EQ(drawing.fills(ui::Color::argb(0xF0111827)).size(), 1u);
}

TEST(RankedBarsTest, EmptyAndZeroValues) {
  ui::testing::Tester t;
  t.pumpView(RankedBars{});
  EXPECT_TRUE(t.exists(find::text("Nothing sold yet.")));
  t.pumpView(RankedBars{.items = {{"Tea", 0}, {"Bread", 0}}, .formatValue = [](double v) { return chartAxisMoney(v); }});
  EXPECT_TRUE(t.exists(find::text("Tea")));
  // Rows whose largest value is zero are still listed, each with its formatted amount; only an
  // empty list gives the sentence above.
  EXPECT_EQ(t.count(find::text("0")), 2u);
}
