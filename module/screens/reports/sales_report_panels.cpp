/*
 * Builds the panels of the sales report as widget trees. Small rule functions first turn orders,
 * trend points or the server's profit answer into plain values such as shares, heights, captions
 * and figures, and the `build` methods lay those values out inside a `_Panel`. The report panels
 * read the shared, read-only `report`, while the profit and loss panel reads a raw answer through
 * `readProfitLoss`. Lists are taken in the order in which they arrive: nothing here sorts, so
 * ranking and newest-first order must be settled before the data gets here. Nothing is kept
 * between builds, and a panel without data shows an `_EmptyBlock` or, for the report details,
 * takes no space.
 */
#include "screens/reports/sales_report_panels.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "ui/animation.hpp"
#include "ui/overlay.hpp"

namespace sales_report {

namespace {

using namespace ui;

// The default colour: panel icons and trend bars use it, and so do statuses and product bands that
// match no known word or key.
constexpr Color kAccent = Color::rgb(0x2564EB);
using tones::kGreen;
using tones::kRed;
using tones::kAmber;
using tones::kBlue;
constexpr Color kPurple = Color::rgb(0x7C3AED);
constexpr double kOrdersTableMinWidth = 560;

// Case-sensitive substring search, so callers lower-case the text first and pass lower-case words.
// A word matches inside a longer one: "card" is found in "mastercard". An empty word list matches
// nothing.
bool containsAny(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* word) { return text.find(word) != std::string::npos; });
}

Node mutedText(const KitTones& tones, std::string text, double size = 12, int maxLines = 1) {
  return Text{.text = std::move(text), .style = {.size = size, .color = tones.muted}, .maxLines = maxLines};
}

// Children fill the width, but the column takes no more height than they need, so stacks can be
// nested in panels whose height is not fixed.
Node stack(double gap, Nodes children) {
  return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// A small square tile tinted with `color` holding `child`.
Node tintedTile(Color color, Node child, double side = 32) {
  return Box{.width = side, .height = side, .alignment = alignment::center, .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(8), .child = std::move(child)};
}

// Bold text in `color` on a light tint of it, with semicircular ends.
Node pill(const std::string& text, Color color, const std::string& key = {}) {
  // An empty key text becomes a default `Key()` instead of a key made from an empty string, so
  // pills without a name, such as status chips, do not all carry the same one.
  return Box{.key = key.empty() ? Key() : Key(key), .padding = EdgeInsets::symmetric(10, 4), .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(999),
             .child = Text{.text = text, .style = {.size = 12, .weight = 700, .color = color}, .maxLines = 1}};
}

// The label sits in the `Expanded` and the value does not: when space is short the label gives way
// and the figure keeps its width.
Node labelValueLine(const KitTones& tones, const std::string& label, const std::string& value, const std::string& key) {
  return Row{.key = Key(key), .gap = 12,
             .children = {Expanded{.child = Text{.text = label, .style = {.color = tones.muted}, .maxLines = 1}},
                          Text{.text = value, .style = {.weight = 700}, .maxLines = 1}}};
}

// `total` is what the shares are measured against and comes from the caller, which must sum the
// same rows it passes if the shares are to add up. `color` is called once per item while the rows
// are built. An empty `formatter` is passed on as it is and makes `_BreakdownRow` fall back to a
// compact price.
Node salesReportPanelsBreakdownRows(const std::vector<BreakdownItem>& items, double total, const std::function<Color(const BreakdownItem&)>& color,
                   const std::string& keyPrefix, std::function<std::string(double)> formatter = {}) {
  Nodes rows;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The key is the prefix plus the position, so two lists on one screen need different prefixes,
    // and a row's key follows its place in the list, not its label.
    rows.push_back(_BreakdownRow{.key = Key(keyPrefix + std::to_string(i)), .item = items[i], .total = total,
                                 .color = color(items[i]), .valueFormatter = formatter});
  }
  return stack(14, std::move(rows));
}

// One column of the trend chart: order count on top, bar in the middle, short label below. `scale`
// is the largest amount among the bars shown and must be the same for all of them, or their
// heights cannot be compared. `index` counts from the first bar shown, not from the start of the
// report's trend.
struct TrendBar {
  TrendPoint point;
  double scale = 0;
  std::size_t index = 0;
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    // The tooltip carries what the narrow column has no room for: the full label and the amount,
    // which is otherwise visible only as bar height.
    const std::string tip = point.label + "\n" + PriceFormatter::formatCompact(point.amount) + "\n" +
                            countText(point.orders, "order");
    return Column{
        .gap = 6, .mainAxisAlignment = MainAxisAlignment::end, .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {Text{.text = std::to_string(point.orders), .style = {.size = 11, .color = tones.muted}, .maxLines = 1,
                          .align = TextAlign::center},
                     Tooltip{.message = tip,
                             .child = AnimatedBox{.key = Key("trend-bar-" + std::to_string(index)),
                                                  .duration = std::chrono::milliseconds(180),
                                                  .height = trendBarHeight(point.amount, scale), .color = kAccent,
                                                  .radius = BorderRadius::all(6)}},
                     Text{.text = point.shortLabel, .style = {.size = 11}, .maxLines = 1, .align = TextAlign::center}}};
  }
};

// Takes only the width it needs, so that several entries can stand next to each other in one row.
Node legendDot(const KitTones& tones, Color color, const std::string& label) {
  return Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
             .children = {Box{.width = 10, .height = 10, .color = color, .circle = true}, mutedText(tones, label)}};
}

// `rank` is printed as given; the caller works it out across bands. The name takes the free width
// and is cut to one line, so a long product name does not push the revenue out of the row.
Node rankRow(const KitTones& tones, int rank, const ProductRank& product, Color color) {
  return Row{.gap = 10,
             .children = {tintedTile(color, Text{.text = std::to_string(rank), .style = {.size = 12, .weight = 700, .color = color}}, 28),
                          Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = product.name, .style = {.weight = 700}, .maxLines = 1},
                                                                mutedText(tones, quantityText(product.quantity) + " sold")}}},
                          Text{.text = PriceFormatter::formatCompact(product.revenue), .style = {.weight = 700}, .maxLines = 1}}};
}

// One band of products with its heading. Colour and icon follow from `band.key`, and the same
// colour is handed to the rows' rank tiles so that a band reads as one group.
Node bandColumn(const KitTones& tones, const ProductBandData& band) {
  const Color color = productBandColor(band.key);
  Nodes children{Row{.gap = 10,
                     .children = {tintedTile(color, Icon{.name = productBandIcon(band.key), .size = 18, .color = color}),
                                  Expanded{.child = Text{.text = band.title, .style = {.weight = 700}, .maxLines = 1}}}},
                 mutedText(tones, band.subtitle, 12, 2)};
  // Shows at most `kBandRowLimit` products; further ones are left out without a note. An empty
  // band still shows its title and subtitle.
  for (std::size_t i = 0; i < band.products.size() && i < kBandRowLimit; ++i) {
    // Ranks run on from the band's own start, not from 1: in a band with `startRank` 4 the first
    // row shows 4 and the third shows 6.
    children.push_back(rankRow(tones, band.startRank + static_cast<int>(i), band.products[i], color));
  }
  return Column{.key = Key("band-" + band.key), .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

// The key is made from the label, so labels must differ between the tiles of one panel. Tint and
// border are stronger in the dark theme, where a faint tint would hardly stand out from the
// surface.
Node profitMetric(const KitTones& tones, double width, const std::string& label, const std::string& value, Color color) {
  return SizedBox{.width = width,
                  .child = Box{.key = Key("profit-" + label), .padding = EdgeInsets::all(12),
                               .color = color.withOpacity(tones.dark ? 0.16 : 0.08),
                               .border = {.color = color.withOpacity(tones.dark ? 0.4 : 0.3), .width = 1},
                               .radius = BorderRadius::all(8),
                               .child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                               .children = {Text{.text = label, .style = {.size = 12, .color = tones.muted}, .maxLines = 1},
                                                            Text{.text = value, .style = {.size = 20, .weight = 900, .color = color},
                                                                 .maxLines = 1}}}}};
}

// One product line of the profit answer. `line` is a raw server object, so its fields go through
// the readers, which give a fallback instead of failing.
Node profitProductRow(const KitTones& tones, const json& line) {
  // A missing or unreadable profit reads as 0, and 0 counts as a gain: the row then gets the green
  // upward arrow. Only a negative figure turns it red.
  const double profit = firstDouble({&at(line, "gross_profit")});
  const Color color = profit >= 0 ? kGreen : kRed;
  const json& name = at(line, "product_name");
  return Row{.gap = 10,
             .children = {tintedTile(color, Icon{.name = profit >= 0 ? "arrow_upward" : "arrow_downward", .size = 18, .color = color}),
                          Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = firstString({&name}, "Product"),
                                                                     .style = {.weight = 700}, .maxLines = 1},
                                                                mutedText(tones, profitProductCaption(line))}}},
                          Text{.text = PriceFormatter::formatCompact(profit), .style = {.weight = 700, .color = color}, .maxLines = 1}}};
}

std::string orderDate(const ReportOrder& order) { return formatDate(order.date); }

// The narrow-screen counterpart of a table row. It leaves out the payment method, which the table
// shows, and gives the total in full rather than in compact form, as the table does.
Node orderTile(const KitTones& tones, const ReportOrder& order, std::size_t index) {
  return Box{.key = Key("order-tile-" + std::to_string(index)), .padding = EdgeInsets::all(12),
             .border = {.color = tones.border, .width = 1}, .radius = BorderRadius::all(8),
             .child = Row{.gap = 12,
                          .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = order.number, .style = {.weight = 700}, .maxLines = 1},
                                                                             mutedText(tones, orderDate(order) + " - " + order.customer)}}},
                                       Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                              .children = {Text{.text = PriceFormatter::format(order.total), .style = {.weight = 700}},
                                                           _StatusChip{.status = order.status}}}}}};
}

// Shared by the cashier and customer panels. `grouped` must arrive ranked, because `firstRanked`
// cuts from the end without sorting. `rowKey` is the prefix for the row keys and has to differ
// between the two panels.
Node rankedPanel(Key key, const std::string& title, const std::string& icon, std::vector<BreakdownItem> grouped, Color color,
                 const std::string& emptyTitle, const std::string& emptyMessage, const std::string& emptyIcon,
                 const std::string& rowKey) {
  if (grouped.empty()) {
    return _Panel{.key = key, .child = _EmptyBlock{.icon = emptyIcon, .title = emptyTitle, .message = emptyMessage}, .title = title,
                  .icon = icon};
  }
  // Rows and total are taken from the same cut list, so the bars show each entry's share of the
  // rows on display, not of the whole report.
  const RankedRows ranked = firstRanked(std::move(grouped));
  return _Panel{.key = key, .child = salesReportPanelsBreakdownRows(ranked.rows, ranked.total, [color](const BreakdownItem&) { return color; }, rowKey),
                .title = title, .icon = icon};
}

}  // namespace

// ---- colours and icons

Color paymentColor(std::string_view label) {
  // The first group that matches decides, so the order of the tests is part of the rule: "Mobile
  // Money Transfer" meets "mobile" before "transfer" and is purple, not blue. Labels that match no
  // group are amber.
  const std::string text = lowerText(label);
  if (containsAny(text, {"cash"})) return kGreen;
  if (containsAny(text, {"card", "visa", "master"})) return kAccent;
  if (containsAny(text, {"mobile", "money", "momo"})) return kPurple;
  if (containsAny(text, {"bank", "transfer"})) return kBlue;
  return kAmber;
}

// Like `paymentColor`, tests groups of words in a fixed order and takes the first hit. Matching
// parts of words lets one entry cover several spellings: "refund" also finds "partially_refunded",
// and "cancel" finds both "canceled" and "cancelled".
Color statusColor(std::string_view status) {
  const std::string text = lowerText(status);
  if (containsAny(text, {"complete", "paid"})) return kGreen;
  if (containsAny(text, {"pending", "draft"})) return kAmber;
  if (containsAny(text, {"cancel", "refund", "void"})) return kRed;
  return kAccent;
}

// The keys are those of `ProductBandData::key` and are compared exactly, without lower-casing. A
// new band needs an entry here and in `productBandIcon`, or it gets the default colour and icon.
Color productBandColor(std::string_view key) {
  if (key == "top") return kGreen;
  if (key == "moderate") return kBlue;
  if (key == "least") return kAmber;
  return kAccent;
}

std::string productBandIcon(std::string_view key) {
  if (key == "top") return "trending_up";
  if (key == "moderate") return "trending_flat";
  if (key == "least") return "trending_down";
  return "inventory_2";
}

// ---- rules

double breakdownShare(double amount, double total) { return total > 0 ? std::clamp(amount / total, 0.0, 1.0) : 0.0; }

// Goes through `double`, which holds whole numbers exactly up to 2^53, far above a count of orders
// or items.
std::string groupedCount(long long value) { return countNumber(static_cast<double>(value)); }

// The percentage uses the clamped share, so it stays between 0 and 100 even for a negative amount,
// and is 0 when the total is not positive. An amount of 250 in a total of 1000 gives 0.25 and is
// written as 25 percent, with one decimal asked for. Without a positive count the order part is
// dropped, and the percentage stands alone.
std::string breakdownCaption(const BreakdownItem& item, double total) {
  const std::string percent = PriceFormatter::formatWithoutSymbol(breakdownShare(item.amount, total) * 100, 1) + "%";
  if (item.count <= 0) return percent;
  return countText(static_cast<double>(item.count), "order") + " - " + percent;
}

// Keeps the last `kTrendBarLimit` points in their order, since more bars would be too thin to
// read. With five points over the limit `from` is 5 and the first five are dropped.
std::vector<TrendPoint> shownTrend(const std::vector<TrendPoint>& trend) {
  // The sizes are unsigned, so the subtraction may run only when the trend is longer than the
  // limit; otherwise it would wrap to a huge offset.
  const std::size_t from = trend.size() > kTrendBarLimit ? trend.size() - kTrendBarLimit : 0;
  return {trend.begin() + static_cast<std::ptrdiff_t>(from), trend.end()};
}

// Maps an amount to 8 to 160 units. With a scale of 200, an amount of 50 gives 0.25 * 160 = 40,
// while 5 would give 4 and is raised to 8, so that a weak period still shows a bar to hover over.
// Negative amounts, and a scale of 0, also end at 8.
double trendBarHeight(double amount, double scale) {
  const double share = scale > 0 ? std::clamp(amount / scale, 0.0, 1.0) : 0.0;
  return std::max(8.0, share * 160);
}

// Whole quantities are written without decimals, so 3 gives "3" and not "3.00". Others are rounded
// to two decimals before `inTypedForm` puts them in their final form.
std::string quantityText(double quantity) {
  if (quantity == std::floor(quantity)) return fmt::format("{:.0f}", quantity);
  return inTypedForm(fmt::format("{:.2f}", quantity));
}

// Expects a value that is already a percentage: 12.5 means 12.5 percent. A share between 0 and 1
// must be multiplied by 100 first.
std::string percentText(double value) { return PriceFormatter::formatWithoutSymbol(value, 2) + "%"; }

// The total is summed after the cut, so the shares of the rows kept add up to 100 percent when no
// amount is negative. With amounts 50, 30, 20 and a limit of 2, the total is 80 and the shares are
// 62.5 and 37.5 percent. `items` is taken by value because it is cut and then moved into the
// result.
RankedRows firstRanked(std::vector<BreakdownItem> items, std::size_t limit) {
  if (items.size() > limit) items.resize(limit);
  RankedRows ranked;
  for (const auto& item : items) ranked.total += item.amount;
  ranked.rows = std::move(items);
  return ranked;
}

// Keeps the report's order, so with orders newest first the limit leaves the newest completed
// ones. The result shares the orders with the report and keeps them alive on its own.
std::vector<std::shared_ptr<const ReportOrder>> completedOrders(const SalesReport& report, std::size_t limit) {
  std::vector<std::shared_ptr<const ReportOrder>> kept;
  for (const auto& order : report.orders) {
    // Tested before adding, so a limit of 0 gives an empty list, and the walk ends as soon as
    // enough orders are found.
    if (kept.size() >= limit) break;
    const std::string status = lowerText(trimText(order->status));
    // Whole-word comparison after trimming and lower-casing, stricter than the substring match in
    // `statusColor`: " Paid " is kept, "partially_paid" is not.
    if (status == "completed" || status == "complete" || status == "paid") kept.push_back(order);
  }
  return kept;
}

// Turns the raw profit answer into figures and never needs the answer to be well formed: a missing
// section reads as an empty object and its figures become 0 or are computed from others. The order
// matters towards the end, because net profit and net margin fall back on fields set just before
// them.
ProfitLossFigures readProfitLoss(const json& answer) {
  ProfitLossFigures f;
  // References into `answer`, not copies; they are used only inside this function, while `answer`
  // is alive.
  const json& system = asMap(at(answer, "system"));
  const json& products = asMap(at(answer, "collective_products"));
  const json& expenses = asMap(at(answer, "expenses"));
  // Copies the first usable objects out of a list. Entries that are not objects, or are empty
  // ones, are skipped and do not count towards the limit, so they cannot push out real lines.
  const auto firstObjects = [](const json& list) {
    std::vector<json> kept;
    for (const auto& entry : asList(list)) {
      if (kept.size() >= kProfitLineLimit) break;
      if (const json& object = asMap(entry); !object.empty()) kept.push_back(object);
    }
    return kept;
  };
  f.expenseLines = firstObjects(at(expenses, "by_category"));
  f.productLines = firstObjects(at(answer, "products"));
  // Counts the whole list, not just the lines shown, and does not look at what the entries are. A
  // missing list gives 0.
  f.batches = static_cast<long long>(asList(at(answer, "batches")).size());
  f.revenue = firstDouble({&at(system, "revenue")});
  f.cost = firstDouble({&at(system, "cost")});
  f.grossProfit = firstDouble({&at(system, "gross_profit")});
  f.grossMargin = firstDouble({&at(system, "gross_margin_percent")});
  // The system figure wins; the total of the expenses section is used when that one is missing or
  // not a number. A 0 that was sent is a number and is kept.
  f.operatingExpenses = firstDouble({&at(system, "operating_expenses"), &at(expenses, "total_operating_expenses")});
  // Computed only when the answer has no readable net profit. With a gross profit of 400 and
  // operating expenses of 150 it becomes 250, so both fields must have been read by now.
  f.netProfit = firstDouble({&at(system, "net_profit")}, f.grossProfit - f.operatingExpenses);
  // Uses the net profit just settled, whether sent or computed: 250 on a revenue of 1000 gives 25
  // percent. The test for zero revenue avoids a division by zero, and the margin is then 0.
  f.netMargin = firstDouble({&at(system, "net_margin_percent")}, f.revenue != 0 ? f.netProfit / f.revenue * 100 : 0);
  f.profitable = firstInt({&at(products, "profitable_products")});
  f.lossMaking = firstInt({&at(products, "loss_making_products")});
  f.expenseRecords = firstInt({&at(expenses, "record_count")});
  return f;
}

// Tries "category" before "name"; a blank text counts as missing, so the line is never shown
// without a label.
std::string expenseLineName(const json& line) { return firstString({&at(line, "category"), &at(line, "name")}, "Expense"); }

double expenseLineAmount(const json& line) { return firstDouble({&at(line, "total_amount"), &at(line, "amount")}); }

// A "sales_band" of "slow_moving" with a margin of 20 reads as "slow moving", then 20 percent with
// two decimals asked for, then "margin". A line without a band says "product", and a missing
// margin reads as 0.
std::string profitProductCaption(const json& line) {
  std::string band = firstString({&at(line, "sales_band")});
  std::replace(band.begin(), band.end(), '_', ' ');
  if (band.empty()) band = "product";
  return band + " - " + percentText(firstDouble({&at(line, "gross_margin_percent")})) + " margin";
}

// Splits the width into three, two or one column, less the 12-unit gaps between them. At 900 a
// tile gets (900 - 24) / 3 = 292, and 3 * 292 + 24 fills the row exactly; at 520 it gets 254. The
// 24 and 12 must match the `spacing` of the `Wrap` in `_ProfitLossPanel`: with wider gaps the last
// tile would drop to the next row.
double profitTileWidth(double width) {
  if (width >= 900) return (width - 24) / 3;
  if (width >= 520) return (width - 12) / 2;
  return width;
}

std::string failureText(std::string message) {
  return withoutExceptionPrefix(std::move(message));
}

// ---- views

Node _Panel::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  Node content = child;
  // The icon belongs to the heading, so a panel without a title shows neither, and its child
  // stands alone inside the frame.
  if (!title.empty()) {
    Nodes heading;
    if (!icon.empty()) heading.push_back(Icon{.name = icon, .size = 20, .color = kAccent});
    heading.push_back(Expanded{.child = Text{.text = title, .style = {.size = 15, .weight = 700}, .maxLines = 1}});
    content = stack(14, {Row{.gap = 8, .children = std::move(heading)}, child});
  }
  return Box{.key = key, .padding = padding, .width = infinity, .color = background.value_or(tones.surface),
             .border = {.color = tones.border, .width = 1}, .radius = BorderRadius::all(8), .child = std::move(content)};
}

Node _EmptyBlock::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // The tint is made from the muted text colour, so it follows the theme, and it is doubled in the
  // dark one to stay visible.
  return Box{.key = key, .padding = EdgeInsets::all(20), .width = infinity, .color = tones.muted.withOpacity(tones.dark ? 0.12 : 0.06),
             .radius = BorderRadius::all(8),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = icon, .size = 40, .color = tones.muted},
                                          Text{.text = title, .style = {.weight = 700}, .align = TextAlign::center},
                                          Text{.text = message, .style = {.size = 12, .color = tones.muted}, .align = TextAlign::center}}}};
}

Node _MetricCard::build(BuildContext&) const {
  return TavrinStatCard{.key = key, .label = metric.label, .value = metric.value, .icon = metric.icon, .color = metric.color,
                        .caption = metric.caption};
}

Node _BreakdownRow::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // The formatter replaces the printed figure only; bar and caption still work from the raw
  // amount. An empty `std::function` throws when called, hence the test.
  const std::string value = valueFormatter ? valueFormatter(item.amount) : PriceFormatter::formatCompact(item.amount);
  return Column{.key = key, .gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Row{.gap = 12,
                                 .children = {Expanded{.child = Text{.text = item.label, .style = {.weight = 700}, .maxLines = 1}},
                                              Text{.text = value, .style = {.weight = 700}, .maxLines = 1}}},
                             LinearProgress{.value = breakdownShare(item.amount, total), .height = 8, .color = color,
                                            .background = tones.border},
                             mutedText(tones, breakdownCaption(item, total))}};
}

// The text is made readable while the colour is picked from the raw status: "partially_refunded"
// shows as "Partially Refunded" in red, through "refund".
Node _StatusChip::build(BuildContext&) const { return pill(titleize(status), statusColor(status)); }

// Shows one of three faces depending on the phase of the request: a spinner, the failure, or the
// figures. Title and icon are the same in all three, so the panel keeps its heading while its
// content changes.
Node _ProfitLossPanel::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const std::string title = "Profit & loss";
  const std::string icon = "trending_up";
  if (state.phase == ProfitLossState::Phase::running) {
    return _Panel{.key = key, .child = SizedBox{.height = 96, .child = Center{.child = CircularProgress{.size = 28}}}, .title = title,
                  .icon = icon};
  }
  if (state.phase == ProfitLossState::Phase::failed) {
    return _Panel{.key = key,
                  .child = _EmptyBlock{.icon = "error_outline", .title = "Profit report unavailable", .message = failureText(state.failure)},
                  .title = title, .icon = icon};
  }
  // Reached in any phase other than running or failed. An answer that is still empty gives zeros
  // and the "No profit lines yet" block rather than an error.
  const ProfitLossFigures f = readProfitLoss(state.answer);
  // The sign of the profit also colours the matching margin tile, so the two cannot disagree.
  // Exactly 0 counts as a gain.
  const Color gross = f.grossProfit >= 0 ? kGreen : kRed;
  const Color net = f.netProfit >= 0 ? kGreen : kRed;
  struct Tile {
    std::string label, value;
    Color color;
  };
  const std::vector<Tile> tiles{{"Revenue", PriceFormatter::formatCompact(f.revenue), kAccent},
                                {"COGS", PriceFormatter::formatCompact(f.cost), kAmber},
                                {"Gross profit", PriceFormatter::formatCompact(f.grossProfit), gross},
                                {"Gross margin", percentText(f.grossMargin), gross},
                                {"Operating expenses", PriceFormatter::formatCompact(f.operatingExpenses), kAmber},
                                {"Net profit", PriceFormatter::formatCompact(f.netProfit), net},
                                {"Net margin", percentText(f.netMargin), net}};
  // The tile width depends on the panel's own width, which is known only at layout time. `tiles`
  // and `tones` are captured by copy because the builder can run after this method has returned.
  Nodes children{LayoutBuilder{.builder = [tiles, tones](BuildContext&, const Constraints& constraints) -> Node {
    // Without a bounded width there is nothing to divide, so 960 is assumed, which gives three
    // columns of 312.
    const double width = profitTileWidth(constraints.hasBoundedWidth() ? constraints.maxWidth : 960);
    Nodes shown;
    for (const Tile& tile : tiles) shown.push_back(profitMetric(tones, width, tile.label, tile.value, tile.color));
    return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(shown)};
  }}};
  children.push_back(Wrap{.spacing = 8, .runSpacing = 8,
                          .children = {pill(std::to_string(f.profitable) + " profitable", kGreen, "pill-profitable"),
                                       pill(std::to_string(f.lossMaking) + " loss making", kRed, "pill-loss"),
                                       pill(countText(static_cast<double>(f.batches), "batch", "batches") + " traced", kBlue, "pill-batches"),
                                       pill(countText(static_cast<double>(f.expenseRecords), "expense record"), kAmber, "pill-expenses")}});
  // The heading is added together with its lines, so an answer without expense categories leaves
  // no empty section behind.
  if (!f.expenseLines.empty()) {
    Nodes lines{Text{.text = "Operating expense breakdown", .style = {.weight = 700}}};
    for (std::size_t i = 0; i < f.expenseLines.size(); ++i) {
      lines.push_back(labelValueLine(tones, expenseLineName(f.expenseLines[i]),
                                     PriceFormatter::formatCompact(expenseLineAmount(f.expenseLines[i])), "expense-" + std::to_string(i)));
    }
    children.push_back(stack(8, std::move(lines)));
  }
  if (f.productLines.empty()) {
    children.push_back(_EmptyBlock{.icon = "inventory_2", .title = "No profit lines yet",
                                   .message = "Completed orders with products will appear here."});
  } else {
    Nodes lines;
    for (std::size_t i = 0; i < f.productLines.size(); ++i) {
      // Dividers go between lines only, so the list neither starts nor ends with one.
      if (i > 0) lines.push_back(Divider{});
      lines.push_back(profitProductRow(tones, f.productLines[i]));
    }
    children.push_back(stack(8, std::move(lines)));
  }
  return _Panel{.key = key, .child = stack(16, std::move(children)), .title = title, .icon = icon};
}

// `template <>` marks an explicit specialization: `_TrendPanel` names one instance of a class
// template, and this is the `build` of that instance alone. The language requires it to be
// declared before any use that would instantiate the general one; the same holds for the panels
// below.
template <>
Node _TrendPanel::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const std::vector<TrendPoint> points = shownTrend(report->trend);
  const std::string title = "Revenue trend";
  const std::string icon = "stacked_bar_chart";
  if (points.empty()) {
    return _Panel{.key = key,
                  .child = _EmptyBlock{.icon = "show_chart", .title = "No trend data",
                                       .message = "Completed orders will appear here for the selected period."},
                  .title = title, .icon = icon};
  }
  // Starts at 0, so a trend without any positive amount keeps a scale of 0, and `trendBarHeight`
  // gives all its bars the minimum height. Taken from the points shown, so a peak that was cut off
  // does not flatten the rest.
  double scale = 0;
  for (const auto& point : points) scale = std::max(scale, point.amount);
  Nodes bars;
  for (std::size_t i = 0; i < points.size(); ++i) {
    bars.push_back(Expanded{.child = TrendBar{.point = points[i], .scale = scale, .index = i}});
  }
  // The fixed height gives the `Expanded` around the bars a bounded space to fill. It has to hold
  // the tallest bar of 160 units with the two texts of its column, plus the legend; a higher
  // maximum in `trendBarHeight` needs more height here.
  return _Panel{.key = key,
                .child = SizedBox{.height = 260,
                                  .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .children = {Expanded{.child = Row{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::end,
                                                                                     .children = std::move(bars)}},
                                                               Row{.gap = 16, .children = {legendDot(tones, kAccent, "Revenue"),
                                                                                           legendDot(tones, kGreen, "Orders")}}}}},
                .title = title, .icon = icon};
}

// Shows all payment methods without a cut, so the total is that of the whole mix and a share is a
// share of all payments. Row colours come from the label.
template <>
Node _PaymentPanel::build(BuildContext&) const {
  const std::string title = "Payment mix";
  const std::string icon = "account_balance_wallet";
  if (report->paymentMix.empty()) {
    return _Panel{.key = key,
                  .child = _EmptyBlock{.icon = "credit_card_off", .title = "No payment data",
                                       .message = "Payments are grouped from completed orders."},
                  .title = title, .icon = icon};
  }
  double total = 0;
  for (const auto& item : report->paymentMix) total += item.amount;
  return _Panel{.key = key,
                .child = salesReportPanelsBreakdownRows(report->paymentMix, total, [](const BreakdownItem& item) { return paymentColor(item.label); },
                                       "payment-row-"),
                .title = title, .icon = icon};
}

template <>
Node _ProductPerformancePanel::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const std::vector<ProductBandData> bands = report->productPerformanceBands();
  const std::string title = "Product performance";
  const std::string icon = "inventory_2";
  if (bands.empty()) {
    return _Panel{.key = key,
                  .child = _EmptyBlock{.icon = "inventory_2", .title = "No product sales",
                                       .message = "Product movement bands will appear after orders include items."},
                  .title = title, .icon = icon};
  }
  return _Panel{.key = key,
                .child = LayoutBuilder{.builder = [bands, tones](BuildContext&, const Constraints& constraints) -> Node {
                  // Measured on the panel's own width, not the screen's, so a narrow panel on a
                  // wide screen still stacks its bands. An unbounded width also stacks them,
                  // because `Expanded` columns need a known width to share.
                  const bool sideBySide = constraints.hasBoundedWidth() && constraints.maxWidth >= 720;
                  Nodes columns;
                  for (std::size_t i = 0; i < bands.size(); ++i) {
                    if (sideBySide) {
                      columns.push_back(Expanded{.child = bandColumn(tones, bands[i])});
                    } else {
                      // Dividers are for the stacked layout; side by side, the wider gap separates
                      // the bands.
                      if (i > 0) columns.push_back(Divider{});
                      columns.push_back(bandColumn(tones, bands[i]));
                    }
                  }
                  if (sideBySide) return Row{.gap = 18, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(columns)};
                  return stack(12, std::move(columns));
                }},
                .title = title, .icon = icon};
}

// Lists the completed orders as tiles on a phone and as a table elsewhere. Both work from the same
// filtered and limited list, so they show the same orders.
template <>
Node _OrdersPanel::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const auto orders = completedOrders(*report);
  const std::string title = "Completed orders";
  const std::string icon = "receipt";
  if (orders.empty()) {
    return _Panel{.key = key,
                  .child = _EmptyBlock{.icon = "receipt_long", .title = "No completed orders",
                                       .message = "Try a wider date range or check whether orders were completed."},
                  .title = title, .icon = icon};
  }
  if (ResponsiveBreakpoints::isMobile(context)) {
    Nodes tiles;
    for (std::size_t i = 0; i < orders.size(); ++i) tiles.push_back(orderTile(tones, *orders[i], i));
    return _Panel{.key = key, .child = stack(8, std::move(tiles)), .title = title, .icon = icon};
  }
  // The column order here and the `case` numbers in `cells` belong together: a column added or
  // moved in one must be changed in the other, and Total is the `default`.
  DataTable table{.columns = {{.label = "Order"}, {.label = "Date"}, {.label = "Customer"}, {.label = "Payment"},
                              {.label = "Status"}, {.label = "Total", .numeric = true}},
                  .rowCount = static_cast<int>(orders.size()),
                  .cells = [orders](int row, int column) -> Node {
                    const ReportOrder& order = *orders[static_cast<std::size_t>(row)];
                    switch (column) {
                      case 0: return Text{.text = order.number, .style = {.weight = 700}, .maxLines = 1};
                      case 1: return Text{.text = orderDate(order), .maxLines = 1};
                      case 2: return Text{.text = order.customer, .maxLines = 1};
                      case 3: return Text{.text = order.paymentMethodLabel(), .maxLines = 1};
                      case 4: return Align{.alignment = alignment::centerLeft, .child = _StatusChip{.status = order.status}};
                      default: return Text{.text = PriceFormatter::format(order.total), .style = {.weight = 700}, .maxLines = 1};
                    }
                  }};
  // Header, all rows and 16 units to spare, so the box is tall enough for the whole list. Computed
  // before the table is moved into the scroll view below, since it reads the table's own sizes.
  const double height = table.headerHeight + table.rowHeight * static_cast<double>(orders.size()) + 16;
  // Six columns read well from this width; a narrower panel scrolls the table sideways.
  return _Panel{.key = key,
                .child = SizedBox{.height = height, .child = AppDataTableScroll{.key = "sales-orders-table", .table = std::move(table),
                                                                               .minTableWidth = kOrdersTableMinWidth}},
                .title = title, .icon = icon};
}

// Groups the orders of the report on each build; `rankedPanel` then cuts the ranking and measures
// the shares against the rows left.
template <>
Node _CashierPanel::build(BuildContext&) const {
  return rankedPanel(key, "Cashier performance", "badge", rankOrdersByCashier(report->orders), kBlue, "No cashier activity",
                     "Completed orders will be grouped by cashier here.", "person_search", "cashier-row-");
}

// Same path as the cashier panel, but grouped by customer; orders without a customer come together
// under one walk-in entry.
template <>
Node _CustomerPanel::build(BuildContext&) const {
  return rankedPanel(key, "Customer spend", "groups", rankOrdersByCustomer(report->orders), kPurple, "No customer spend",
                     "Customer sales will appear once orders are completed.", "group_off", "customer-row-");
}

// Puts the tax, discount and net sales lines next to the status mix. The three lines are shown
// even when the mix is empty, as long as there is tax to report.
template <>
Node _StatusPanel::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const ReportSummary& s = report->summary;
  // With no statuses and no positive tax the panel becomes an empty box without a frame. Discounts
  // or net sales alone do not bring it back.
  if (report->statusMix.empty() && !(s.tax > 0)) return SizedBox{.width = 0, .height = 0};
  Node summary = stack(10, {labelValueLine(tones, "Tax collected", PriceFormatter::formatCompact(s.tax), "details-tax"),
                            labelValueLine(tones, "Discounts", PriceFormatter::formatCompact(s.discounts), "details-discounts"),
                            labelValueLine(tones, "Net sales", PriceFormatter::formatCompact(s.netSales), "details-net")});
  Node content = summary;
  if (!report->statusMix.empty()) {
    double total = 0;
    for (const auto& item : report->statusMix) total += item.amount;
    // The amounts of the status mix are printed as plain whole numbers, not as prices: amounts of
    // 8 and 2 show "8" and "2", with bars at 80 and 20 percent.
    Node statuses = salesReportPanelsBreakdownRows(report->statusMix, total, [](const BreakdownItem& item) { return statusColor(item.label); },
                                  "status-row-", [](double amount) { return fmt::format("{:.0f}", amount); });
    // Two equal columns on a desktop, one below the other on smaller screens. `content` already
    // holds the summary alone, which remains when there are no statuses.
    if (ResponsiveBreakpoints::isDesktop(context)) {
      content = Row{.gap = 18, .crossAxisAlignment = CrossAxisAlignment::start,
                    .children = {Expanded{.child = summary}, Expanded{.child = statuses}}};
    } else {
      content = stack(16, {summary, statuses});
    }
  }
  return _Panel{.key = key, .child = std::move(content), .title = "Report details", .icon = "fact_check"};
}

}  // namespace sales_report
