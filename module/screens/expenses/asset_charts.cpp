/*
 * Turns the summary's three lists into chart cards once the row's width is known. Each list first
 * goes through a helper that gives series or counts, and when it gives none the card holds a short
 * text in place of the chart. The bar charts take labels, values and axis top from one series
 * object, so these match by position. Nothing is kept between builds: the cards are made afresh
 * from a copy of the summary.
 */
#include "screens/expenses/asset_charts.hpp"

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/expenses/asset_register_rules.hpp"
#include "screens/expenses/expense_dashboard.hpp"
#include "ui/charts.hpp"

using namespace ui;

namespace {

constexpr Color kCost = Color::rgb(0x2564EB);
// Also the donut's colour for a status without one of its own, so in the donut this green does not
// mean book value.
constexpr Color kBook = Color::rgb(0x10B981);
constexpr Color kYear = Color::rgb(0x3B82F6);
constexpr double kChartHeight = 240;

// A status not listed here takes the default green, so a new one draws without a change here but
// can't be told by colour from the others in that group.
Color statusColor(AssetStatus status) {
  switch (status.member) {
    case AssetStatus::underMaintenance: return Color::rgb(0xF59E0B);
    case AssetStatus::disposed: return Color::rgb(0x64748B);
    default: return kBook;
  }
}

// The caller passes the key because several of these can stand on the page at once.
Node emptyChart(const KitTones& tones, const std::string& key) {
  return Center{.key = key, .child = Text{.text = "No assets yet", .style = {.size = 12, .color = tones.muted}}};
}

Node legend(const KitTones& tones, Color color, const std::string& label) {
  return Row{.gap = 6,
             .mainAxisSize = MainAxisSize::min,
             .children = {Box{.width = 10.0, .height = 10.0, .color = color, .radius = BorderRadius::all(2)},
                          Text{.text = label, .style = {.size = 12, .color = tones.strong}, .maxLines = 1}}};
}

// Shortens the text only: the result has the length and order of the input, which the bars need
// since values are matched to labels by index.
std::vector<std::string> cutLabels(const std::vector<std::string>& labels) {
  std::vector<std::string> cut;
  for (const auto& label : labels) cut.push_back(assetChartLabel(label));
  return cut;
}

// The series helper puts cost in values[0] and book value in values[1]; swapping them here would
// draw each in the other's colour. The bars get 26 less than the card's chart height, 240 - 26 =
// 214: of those 26, 8 is the column's gap and 18 is left for the legend row.
Node costVsBook(const KitTones& tones, const std::vector<nlohmann::json>& byCategory) {
  const auto series = costVsBookSeries(byCategory);
  if (!series) return emptyChart(tones, "asset-cost-chart-empty");
  return Column{.gap = 8,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = BarChart{.key = "asset-cost-chart",
                                                        .categories = cutLabels(series->labels),
                                                        .series = {{.label = "Cost", .color = kCost, .values = series->values[0]},
                                                                   {.label = "Book value", .color = kBook,
                                                                    .values = series->values[1]}},
                                                        .height = kChartHeight - 26,
                                                        .maxValue = series->top,
                                                        .formatValue = [](double v) { return PriceFormatter::formatAxisCompact(v); }}},
                             Center{.child = Row{.gap = 16,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = {legend(tones, kCost, "Cost"), legend(tones, kBook, "Book value")}}}}};
}

// One pass over the counts builds both the slices and the lines beside them, so the two share
// order, label and colour.
Node statusDonut(const KitTones& tones, const std::vector<nlohmann::json>& byStatus) {
  const auto counts = statusCounts(byStatus);
  if (counts.empty()) return emptyChart(tones, "asset-status-chart-empty");
  std::vector<DonutSlice> slices;
  Nodes lines;
  for (const auto& entry : counts) {
    const std::string label(entry.status.label());
    slices.push_back({.label = label, .value = entry.count, .color = statusColor(entry.status)});
    lines.push_back(Row{.gap = 8,
                        .children = {Expanded{.child = legend(tones, statusColor(entry.status), label)},
                                     Text{.text = std::to_string(static_cast<long long>(entry.count)),
                                          .style = {.weight = 800, .color = tones.strong}}}});
  }
  return Row{.key = "asset-status-chart",
             .gap = 12,
             .children = {Expanded{.child = Center{.child = DonutChart{.slices = std::move(slices),
                                                                       .size = 200,
                                                                       .thickness = 56,
                                                                       .formatValue = [](double v) {
                                                                         // std::to_string on a double would print 3 as
                                                                         // "3.000000"; the cast to a whole number gives "3".
                                                                         return std::to_string(static_cast<long long>(v));
                                                                       }}}},
                          Expanded{.child = Column{.gap = 8,
                                                   .mainAxisAlignment = MainAxisAlignment::center,
                                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .children = std::move(lines)}}}};
}

// A single series needs no legend, so this chart takes the full 240 and not the 214 of the cost
// chart.
Node valueByYear(const KitTones& tones, const std::vector<nlohmann::json>& byYear) {
  const auto series = valueByYearSeries(byYear);
  if (!series) return emptyChart(tones, "asset-year-chart-empty");
  return BarChart{.key = "asset-year-chart",
                  .categories = cutLabels(series->labels),
                  .series = {{.label = "Purchase cost", .color = kYear, .values = series->values[0]}},
                  .height = kChartHeight,
                  .maxValue = series->top,
                  .formatValue = [](double v) { return PriceFormatter::formatAxisCompact(v); }};
}

}  // namespace

Node AssetChartRow::build(BuildContext&) const {
  // The builder runs later, at layout, so it captures its own copy of the summary and does not
  // depend on this object still being there.
  const AssetSummary s = summary;
  return LayoutBuilder{.key = key, .builder = [s](BuildContext& context, const Constraints& constraints) -> Node {
    const KitTones tones = kitTones(context.theme());
    const double each = assetChartWidth(constraints.maxWidth);
    Nodes cards{_ExpenseChartCard{.key = "asset-cost-card", .title = "Cost vs Book Value",
                                  .subtitle = "By category: what was paid and what is left", .icon = "bar_chart",
                                  .chart = costVsBook(tones, s.byCategory), .chartHeight = kChartHeight},
                _ExpenseChartCard{.key = "asset-status-card", .title = "Asset Status",
                                  .subtitle = "How many are in use, in repair or gone", .icon = "donut_large",
                                  .chart = statusDonut(tones, s.byStatus), .chartHeight = kChartHeight},
                _ExpenseChartCard{.key = "asset-year-card", .title = "Investment by Year",
                                  .subtitle = "Cost of assets bought each year", .icon = "calendar_today",
                                  .chart = valueByYear(tones, s.byYear), .chartHeight = kChartHeight}};
    Nodes sized;
    // The wrap starts a new line once the cards and their gaps of 12 exceed the width: three
    // across in 1200 need cards of at most (1200 - 24) / 3 = 392. The cards are moved out here, so
    // the first list is spent afterwards.
    for (auto& card : cards) sized.push_back(SizedBox{.width = each, .child = std::move(card)});
    return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(sized)};
  }};
}
