// The report library's drawing kit and chart panel: category colours and icons, the choice of metric and
// label column, the chart points and statistics, the drawing geometry, and the panel on the headless tester
// (columns, trend and donut drawn for a fixture document, the empty blocks, the reset on a new run).

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/utils/price_formatter.hpp"
#include "support/typed_amounts.hpp"
#include "screens/reports/report_chart.hpp"
#include "screens/reports/report_kit.hpp"
#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"

namespace {

using namespace reports;
using ordered_json = nlohmann::ordered_json;
namespace find = ui::testing::find;

// Checks the report chart from its pure functions up to the live panel. Small documents are turned
// into chart points along one path: pick the metric, pick the label column, read the rows. Those
// points then feed the statistics and the geometry of the columns and the donut. The panel tests
// pump the same kind of document through a headless tester and read back the texts and recorded
// canvas operations. Bars, points and legend entries are recognised by palette colour, and the
// sales colour is the first of the palette.
const ui::Color kSales = ui::Color::rgb(0x0E8F5C);

// The id and the period are the same for every document made here, so a test that wants the panel
// to see a new run has to change one of them itself.
ReportDocument documentOf(std::vector<ReportColumn> columns, std::vector<ordered_json> rows, std::string category = "sales") {
  ReportDocument document;
  document.id = "sales.daily";
  document.title = "Daily sales";
  document.category = std::move(category);
  document.period = {.startDate = "2024-06-01", .endDate = "2024-06-10"};
  document.columns = std::move(columns);
  document.rows = std::move(rows);
  return document;
}

// The values stay raw JSON, so a test can pass texts, null or numbers alike. Labels count from 1:
// the value at index 2 belongs to "Day 3".
std::vector<ordered_json> valueRows(const std::vector<ordered_json>& values) {
  std::vector<ordered_json> rows;
  for (std::size_t i = 0; i < values.size(); ++i) rows.push_back({{"day", "Day " + std::to_string(i + 1)}, {"revenue", values[i]}});
  return rows;
}

const std::vector<ReportColumn> kDayRevenue{{.key = "day", .label = "Day"}, {.key = "revenue", .label = "Revenue", .type = "number"}};

// Needs at least one column of type "number" or "money": the search result is dereferenced without
// a check, relying on the chosen key being one of the numeric columns.
std::vector<_ReportChartDatum> pointsOf(const ReportDocument& document) {
  std::vector<ReportColumn> numeric;
  for (const ReportColumn& column : document.columns) {
    if (column.type == "number" || column.type == "money") numeric.push_back(column);
  }
  const std::string key = _validMetricKey(numeric, std::nullopt);
  const ReportColumn metric = *std::find_if(numeric.begin(), numeric.end(), [&](const ReportColumn& c) { return c.key == key; });
  return _chartDataFor(kSales, document, _labelColumnFor(document, metric), metric);
}

std::vector<std::string> labelsOf(const std::vector<_ReportChartDatum>& points) {
  std::vector<std::string> labels;
  for (const auto& point : points) labels.push_back(point.label);
  return labels;
}

TEST(ReportKitTest, CategoryColoursAndIconsMatchExactly) {
  const ui::Theme theme = ui::Theme::light();
  struct Case {
    const char* key;
    ui::Color color;
  } colours[] = {{"sales", kSales}, {"pharmacy", ui::Color::rgb(0xC5157B)}, {"agribusiness", ui::Color::rgb(0x1E7A3C)},
                 {"Sales", theme.colors.primary}, {"industry", theme.colors.primary}, {"", theme.colors.primary}};
  // Keys are compared with their case, so "Sales" gets the theme's primary colour just like an
  // unknown or empty key.
  for (const Case& c : colours) EXPECT_EQ(_categoryColor(theme, c.key), c.color) << c.key;

  const std::pair<const char*, const char*> icons[] = {{"vaccines", "medication"},   {"stacked_line_chart", "trending_up"},
                                                       {"inventory_2", "warehouse"}, {"description", "receipt_long"},
                                                       {"grass", "agriculture"},     {"report_problem", "report_problem"},
                                                       {"Vaccines", "analytics"},    {"rocket", "analytics"},
                                                       {"", "analytics"}};
  // Several names share one icon, and a name that is not known, including one that differs only in
  // case, gets "analytics".
  for (const auto& [name, icon] : icons) EXPECT_EQ(_iconFor(name), icon) << name;

  // The dark theme darkens the canvas from the surface; the light one has its own.
  EXPECT_EQ(_Tokens::of(theme).canvas, ui::Color::rgb(0xEEF1F6));
  const ui::Theme dark = ui::Theme::dark();
  EXPECT_EQ(_Tokens::of(dark).canvas, _overlay(dark.colors.surface, ui::black, 0.22));
  EXPECT_NE(_Tokens::of(dark).canvas, dark.colors.surface);
}

TEST(ReportChartTest, MetricAndLabelColumnChoice) {
  const ReportColumn orders{.key = "orders", .label = "Orders", .type = "number"};
  const ReportColumn revenue{.key = "net_revenue", .label = "Revenue", .type = "number"};
  const ReportColumn units{.key = "units", .label = "Units", .type = "number"};
  // Words rank before columns: "revenue" comes before "orders" in the preferred words.
  EXPECT_EQ(_validMetricKey({orders, revenue}, std::nullopt), "net_revenue");
  // A choice that still exists among the columns wins over the preferred words.
  EXPECT_EQ(_validMetricKey({orders, revenue}, std::string("orders")), "orders");
  EXPECT_EQ(_validMetricKey({orders, revenue}, std::string("gone")), "net_revenue");  // ignored, not an error
  EXPECT_EQ(_validMetricKey({units}, std::nullopt), "units");

  const ReportColumn name{.key = "name", .label = "Name"};
  // The text column is chosen although the numeric "orders" stands before it; without a text
  // column, the next line falls back to a numeric column other than the metric.
  EXPECT_EQ(_labelColumnFor(documentOf({orders, name, revenue}, {}), revenue).key, "name");
  EXPECT_EQ(_labelColumnFor(documentOf({orders, revenue}, {}), revenue).key, "orders");
  // A report whose only column is numeric labels its points with the values.
  const ReportDocument alone = documentOf({revenue}, {{{"net_revenue", 12}}, {{"net_revenue", 7}}});
  EXPECT_EQ(_labelColumnFor(alone, revenue).key, "net_revenue");
  EXPECT_EQ(labelsOf(pointsOf(alone)), (std::vector<std::string>{"12", "7"}));
}

TEST(ReportChartTest, PointsFollowRowPositions) {
  // Commas are removed from texts; an unreadable or missing value skips its row but keeps its position.
  std::vector<ordered_json> rows = valueRows({"1,250.50", "n/a", 3, nullptr});
  rows[1]["day"] = "";
  rows[2]["day"] = "   ";
  rows.push_back({{"day", "No value"}});
  rows.push_back({{"day", std::string(39, 'x')}, {"revenue", 1}});
  rows.push_back({{"day", std::string(38, 'y')}, {"revenue", 2}});
  const auto points = pointsOf(documentOf(kDayRevenue, rows));
  ASSERT_EQ(points.size(), 4u);
  EXPECT_DOUBLE_EQ(points[0].value, 1250.5);
  EXPECT_EQ(points[1].label, "Row 3");  // the blank label of row 3, after the skipped row 2
  EXPECT_EQ(points[1].color, _chartPaletteColor(kSales, 2));
  EXPECT_EQ(points[0].color, kSales);
  // Labels of up to 38 characters stay whole. One of 39 is cut to 35 plus three dots, which is 38
  // again.
  EXPECT_EQ(points[2].label, std::string(35, 'x') + "...");
  EXPECT_EQ(points[3].label, std::string(38, 'y'));
  EXPECT_EQ(points[2].color, ui::Color::rgb(0xC2410C));  // row position 5
}

TEST(ReportChartTest, OnlyTheFirstEighteenRowsAndStatistics) {
  std::vector<ordered_json> values;
  for (int i = 0; i < 30; ++i) values.push_back(i);
  const auto many = pointsOf(documentOf(kDayRevenue, valueRows(values)));
  // Thirty rows go in and the points stop at the eighteenth.
  ASSERT_EQ(many.size(), 18u);
  EXPECT_EQ(many.back().label, "Day 18");
  // Index 8 is the ninth point, so it takes the first colour again.
  EXPECT_EQ(many[8].color, kSales);  // the palette repeats after eight

  const auto pair = pointsOf(documentOf(kDayRevenue, valueRows({5, -5})));
  const _ReportChartStats stats = _chartStats(pair);
  // The statistics add signed values, so 5 and -5 cancel out, while the donut below adds their
  // sizes and gets 10. Sharing one total between them would leave the donut with nothing to divide
  // by.
  EXPECT_DOUBLE_EQ(stats.total, 0);
  EXPECT_DOUBLE_EQ(stats.average, 0);
  const _DonutGeometry donut = _donutGeometry(pair, {400, 300});
  EXPECT_DOUBLE_EQ(donut.total, 10);
  ASSERT_EQ(donut.arcs.size(), 2u);
  // The first arc starts a quarter turn before angle zero, and each value takes half the circle,
  // so the second starts at -pi/2 + pi = pi/2.
  EXPECT_NEAR(donut.arcs[0].start, -std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(donut.arcs[1].start, std::numbers::pi / 2, 1e-12);  // two equal halves
  // The sweep is 0.018 radians shorter than its share, which leaves a gap between neighbouring
  // arcs. The starts are not shifted by it.
  EXPECT_NEAR(donut.arcs[0].sweep, std::numbers::pi - 0.018, 1e-12);

  const auto ties = pointsOf(documentOf(kDayRevenue, valueRows({1, 9, 9, 1, 4})));
  const _ReportChartStats tied = _chartStats(ties);
  // On a tie the first point wins: 9 stands at index 1 and 2, and 1 at index 0 and 3. The results
  // are positions among the points, not values.
  EXPECT_EQ(tied.highest, 1u);
  EXPECT_EQ(tied.lowest, 0u);
}

TEST(ReportChartTest, CartesianGeometryAlwaysHoldsZero) {
  struct Case {
    std::vector<ordered_json> values;
    // The bounds are widened to whole steps, so -5 and 5 with a step of 2 become -6 and 6. Zero is
    // always inside, and a row of zeros still gets a range of 0 to 4, which avoids an empty scale.
    double lo, hi, step;
  } cases[] = {{{-4, -10, -2}, -10, 0, 5}, {{0, 0}, 0, 4, 1}, {{3, 8}, 0, 8, 2}, {{-5, 5}, -6, 6, 2},
               // counts tick on whole numbers, never "0.25" or "0.75"; amounts with fractions keep fine steps
               {{1, 3}, 0, 3, 1}, {{2, 1}, 0, 2, 1}, {{0.5, 1.5}, 0, 1.5, 0.5}};
  for (const Case& c : cases) {
    const auto g = _cartesianGeometry(pointsOf(documentOf(kDayRevenue, valueRows(c.values))), {600, 420});
    EXPECT_DOUBLE_EQ(g.lo, c.lo);
    EXPECT_DOUBLE_EQ(g.hi, c.hi);
    EXPECT_DOUBLE_EQ(g.step, c.step);
    // The rectangle is left, top, width and height. In a 600 by 420 canvas it leaves 28 on the
    // right and 64 at the bottom, and it stays the same for all these values.
    EXPECT_EQ(g.plot, (ui::Rect{58, 26, 514, 330}));
  }
  // All negative: every bar hangs from the top grid line down to its value.
  const auto negative = _cartesianGeometry(pointsOf(documentOf(kDayRevenue, valueRows({-4, -10}))), {600, 420});
  // The upper bound is 0 here, so the zero line coincides with the plot's top edge at 26. The
  // value -10 is the lower bound, and its bar reaches 26 + 330 = 356.
  EXPECT_DOUBLE_EQ(negative.zeroY, 26);
  for (const ui::Rect& bar : negative.bars) EXPECT_DOUBLE_EQ(bar.top(), 26);
  EXPECT_DOUBLE_EQ(negative.bars[1].bottom(), 356);
  // One point: its slot spans the plot; bars keep to 10..44 wide.
  const auto one = _cartesianGeometry(pointsOf(documentOf(kDayRevenue, valueRows({7}))), {600, 420});
  EXPECT_DOUBLE_EQ(one.slot, 514);
  // The slot of 514 would allow a far wider bar, so the upper limit of 44 applies. The point sits
  // in the middle of the slot, 257 from the left edge.
  EXPECT_DOUBLE_EQ(one.barWidth, 44);
  EXPECT_DOUBLE_EQ(one.points[0].x, 58 + 257);
  // Parentheses make fourteen copies of 1; braces would make a list of the two values 14 and 1.
  std::vector<ordered_json> fourteen(14, 1);
  EXPECT_EQ(_cartesianGeometry(pointsOf(documentOf(kDayRevenue, valueRows(fourteen))), {600, 420}).labelStep, 3u);
}

TEST(ReportChartTest, CompactTexts) {
  // The lower-case code is enough to get the "MK" symbol expected below.
  PriceFormatter::configure({.code = "mwk"});
  // One decimal is kept and a trailing zero dropped, so 34000 is "34K". 999999 would round to
  // 1000K and therefore moves up to "1M".
  const std::pair<double, const char*> numbers[] = {{950, "950"}, {12.5, "12.5"}, {1234, "1.2K"}, {34000, "34K"},
                                                    {999999, "1M"}, {5'600'000, "5.6M"}, {-1500, "-1.5K"}, {0, "0"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(_compactNumber(value), text) << value;
  EXPECT_EQ(_formatCompactMetric("money", 2500), "MK 2.5K");
  EXPECT_EQ(_formatCompactMetric("currency", 10), "MK 10");
  EXPECT_EQ(_formatCompactMetric("percent", 12.345), "12.3%");
  {
    // The convention is limited to this block, since the grouped "1,234" expected further down
    // relies on the usual one.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(_formatCompactMetric("percent", 12.345), "12,3%") << "as the business writes decimals";
  }
  // Cell values may arrive as text: "2500" is read as a number, and unreadable text counts as 0. A
  // missing cell, passed as a null pointer, gives an empty text and not a zero amount.
  const ordered_json money = "2500", bad = "abc";
  EXPECT_EQ(_formatValueCompact(&money, "money"), PriceFormatter::formatCompact(2500));
  EXPECT_EQ(_formatValueCompact(&bad, "money"), PriceFormatter::formatCompact(0));
  EXPECT_EQ(_formatValueCompact(nullptr, "money"), "");
  const ordered_json count = 1234;
  EXPECT_EQ(_formatValueCompact(&count, "number"), "1,234");
  // The formatter's settings are shared by the whole program, so they are put back for the tests
  // that follow.
  PriceFormatter::configure();
}

class ReportChartPanelTest : public ::testing::Test {
 protected:
  ReportChartPanelTest() : tester({1280, 900}) {}

  // The key is the same on each call, so a second call in one test updates the panel already on
  // screen and does not start with a new one. The tests for the reset on a new run depend on this.
  void show(std::shared_ptr<const ReportDocument> document) {
    tester.pumpView(ui::Scroll{.child = ui::Box{.width = 1100, .child = reportChartPanel(std::move(document), "panel")}});
    tester.pumpAndSettle();
  }
  // Records the canvas as it is at the time of the call, so it has to be called again after each
  // tap or new document.
  ui::testing::RecordingPainter drawing() { return ui::testing::recordCanvas(tester, find::type<ui::Canvas>()); }
  _ReportChartPanel& panel() { return tester.view<_ReportChartPanel>(find::key("panel")); }

  ui::testing::Tester tester;
};

TEST_F(ReportChartPanelTest, DrawsColumnsTrendAndDonutForADocument) {
  // The values add up to 100, so each one is also its share in percent: Day 3 with 40 shows as
  // "40.0%".
  auto document = std::make_shared<const ReportDocument>(documentOf(kDayRevenue, valueRows({10, 20, 40, 30})));
  show(document);
  EXPECT_TRUE(tester.exists(find::text("Revenue by Day")));
  EXPECT_TRUE(tester.exists(find::text("Graphing 4 rows from the current report result.")));
  EXPECT_TRUE(tester.exists(find::text("Day 3 · 40")));  // highest
  EXPECT_TRUE(tester.exists(find::text("Day 1 · 10")));  // lowest
  EXPECT_TRUE(tester.exists(find::text("100")));         // total
  EXPECT_TRUE(tester.exists(find::text("40.0%")));       // the legend's share of Day 3
  auto columns = drawing();
  EXPECT_EQ(columns.fills(kSales).size(), 2u);  // the first bar and its dot
  EXPECT_EQ(columns.fills(ui::Color::rgb(0x2457D9)).size(), 2u);
  EXPECT_TRUE(columns.balanced());

  tester.tap(find::text("Trend"));
  tester.pumpAndSettle();
  EXPECT_EQ(panel().chartType(), _ReportChartType::line);
  bool strokedLine = false;
  // The sales colour alone would not prove a trend line; the stroke width of 3.2 is what
  // identifies it.
  for (const auto& op : drawing().strokes()) strokedLine = strokedLine || (op.paint.color == kSales && op.paint.strokeWidth == 3.2);
  EXPECT_TRUE(strokedLine);

  tester.tap(find::text("Share"));
  tester.pumpAndSettle();
  std::size_t arcs = 0;
  // Arcs are recognised by their round caps, one for each of the four values, which leaves the
  // donut's track out of the count.
  for (const auto& op : drawing().strokes()) arcs += op.paint.cap == ui::StrokeCap::round ? 1 : 0;
  EXPECT_EQ(arcs, 4u);

  // Another period of the same report starts again with the column chart.
  ReportDocument later = *document;
  later.period.startDate = "2024-05-01";
  // Selects the metric explicitly, although it is the default anyway, so that the check below can
  // prove that the selection was cleared and not merely never made.
  panel().selectMetric("revenue");
  show(std::make_shared<const ReportDocument>(later));
  EXPECT_EQ(panel().chartType(), _ReportChartType::column);
  EXPECT_FALSE(panel().selectedMetricKey());
}

TEST_F(ReportChartPanelTest, AllNegativeAndAllZeroValues) {
  show(std::make_shared<const ReportDocument>(documentOf(kDayRevenue, valueRows({-4, -10}))));
  const auto bars = drawing().fills(kSales);
  ASSERT_FALSE(bars.empty());
  // The first value, -4, carries the first palette colour. Its bar starts at the zero line, which
  // lies at the top when no value is positive.
  EXPECT_DOUBLE_EQ(bars[0].path.bounds().top(), 26);  // hangs from the top grid line
  EXPECT_TRUE(tester.exists(find::text("Graphing 2 rows from the current report result.")));

  // A single row also checks the singular "1 row" in the sentence.
  show(std::make_shared<const ReportDocument>(documentOf(kDayRevenue, valueRows({0}))));
  EXPECT_TRUE(tester.exists(find::text("Graphing 1 row from the current report result.")));
  tester.tap(find::text("Share"));
  tester.pumpAndSettle();
  // Only the track and "No positive values": no arcs, one text.
  const auto donut = drawing();
  std::size_t arcs = 0;
  for (const auto& op : donut.strokes()) arcs += op.paint.cap == ui::StrokeCap::round ? 1 : 0;
  EXPECT_EQ(arcs, 0u);
  EXPECT_EQ(donut.texts().size(), 1u);
  // With a total of 0 there is no share to work out. The search is limited to the legend because
  // other parts of the panel can show a "0" too.
  EXPECT_TRUE(tester.exists(find::text("0").inside(find::key("report-chart-legend"))));  // the value, not a share
}

TEST_F(ReportChartPanelTest, TheMetricSelectorGraphsAnotherColumn) {
  const std::vector<ReportColumn> columns{{.key = "day", .label = "Day"},
                                          {.key = "orders", .label = "Orders", .type = "number"},
                                          {.key = "revenue", .label = "Revenue", .type = "number"}};
  show(std::make_shared<const ReportDocument>(
      documentOf(columns, {{{"day", "Mon"}, {"orders", 3}, {"revenue", 120}}, {{"day", "Tue"}, {"orders", 5}, {"revenue", 80}}})));
  // Revenue is graphed first although "orders" is the earlier column, so the later title can only
  // come from the selection.
  EXPECT_TRUE(tester.exists(find::text("Revenue by Day")));
  tester.tap(find::key("report-chart-metric").first());
  tester.pumpAndSettle();
  // The name can be on screen more than once while the selector is open, so the last match is
  // tapped.
  tester.tap(find::text("Orders").last());
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Orders by Day")));
  // The highest point is worked out again for the new metric: Tuesday leads with 5 orders, while
  // Monday led with 120 in revenue.
  EXPECT_TRUE(tester.exists(find::text("Tue · 5")));
  EXPECT_EQ(panel().selectedMetricKey(), "orders");
}

TEST(ReportKitLayoutTest, DocumentSkeletonFiguresSitSideBySideFrom720) {
  // The window stays 1280 wide in both runs, so the width given to the skeleton decides the layout
  // and not the size of the screen. The Align keeps the box at its own width.
  for (const auto& [width, sideBySide] : {std::pair{720.0, true}, std::pair{719.0, false}}) {
    ui::testing::Tester tester({1280, 900});
    tester.pumpView(ui::Scroll{.child = ui::Align{.alignment = ui::alignment::topLeft,
                                                  .child = ui::Box{.width = width, .child = _DocumentSkeleton{}}}});
    tester.pumpAndSettle();
    const ui::Rect first = tester.rectOf(find::key("document-skeleton-figure-0"));
    const ui::Rect second = tester.rectOf(find::key("document-skeleton-figure-1"));
    // Equal tops mean that both figures are in one row; at 719 the second one moves to another
    // line.
    EXPECT_EQ(first.top() == second.top(), sideBySide) << width;
    EXPECT_TRUE(tester.exists(find::key("report-table-skeleton")));
  }
}

TEST_F(ReportChartPanelTest, EmptyBlocksAndLegendLimit) {
  // Without a numeric column there is no metric to choose. In the next document the metric exists
  // but none of its cells can be read, which gets a different message.
  show(std::make_shared<const ReportDocument>(documentOf({{.key = "day", .label = "Day"}}, {{{"day", "Mon"}}})));
  EXPECT_TRUE(tester.exists(find::text("No chart data yet")));
  show(std::make_shared<const ReportDocument>(documentOf(kDayRevenue, valueRows({"", "n/a"}))));
  EXPECT_TRUE(tester.exists(find::text("No graph values")));
  EXPECT_TRUE(tester.exists(find::text("Choose another metric or date range.")));

  std::vector<ordered_json> fourteen(14, 2);
  show(std::make_shared<const ReportDocument>(documentOf(kDayRevenue, valueRows(fourteen))));
  // Each of the fourteen equal values has a share of 2 / 28, or 7.1%, and only twelve of them are
  // found: the legend stops there although all fourteen count towards the total.
  EXPECT_EQ(tester.count(find::text("7.1%")), 12u);
}

}  // namespace
