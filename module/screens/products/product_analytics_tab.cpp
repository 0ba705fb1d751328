/*
 * Lays out a product's analytics, held as one JSON document, as a column of cards, and draws the
 * error view with its retry button. ProductAnalyticsContent::build picks the sales, stock and
 * batch sections out of the document and formats their values, while the trend and movement cards
 * each receive their own JSON value and turn it into rows when they are built. Fields are looked
 * up through the small helpers at the top, so an absent key reaches the formatting code as a null
 * pointer or a fallback text instead of an exception. Nothing here loads data or keeps state
 * between builds.
 */
#include "screens/products/product_analytics_tab.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/widgets/tones.hpp"
#include "screens/products/product_detail_rules.hpp"
#include "screens/products/product_detail_tabs.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

using tones::kPrimaryBlue;
using tones::kGreen;
using tones::kRed;
using tones::kAmber;

// Gives a pointer into `map`, not a copy, so it must not outlive the object it was taken from. A
// missing key gives nullptr, and so does a `map` that is not a JSON object, since find then
// returns end(). A key that is present with a JSON null gives a non-null pointer, which callers
// have to test separately.
const json* member(const json& map, const char* key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &*found;
}
// A missing key is passed on as nullptr, so analyticsNumber alone decides what an absent value
// counts as.
double number(const json& map, const char* key) { return analyticsNumber(member(map, key)); }
// Falls back to `otherwise` for a missing key or a JSON null, but an empty string counts as a
// value and is kept.
std::string text(const json& map, const char* key, const std::string& otherwise) {
  const json* value = member(map, key);
  if (!value || value->is_null()) return otherwise;
  // Strings are taken with get because dump would put quotes around them; any other type is shown
  // as its JSON text, so a batch number sent as 42 reads "42".
  return value->is_string() ? value->get<std::string>() : value->dump();
}

// One tile of the sales summary. It is filled by position, so the order of its fields must match
// the initialisers in ProductAnalyticsContent::build: swapping label, value or icon would still
// compile, as all three are strings.
struct AnalyticsMetric {
  std::string label;
  std::string value;
  std::string icon;
  Color colour;
  double width = 0;
  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    return Box{.padding = EdgeInsets::all(14), .width = width, .color = colors.surface,
               .border = Border{.color = colors.outline, .width = 1}, .radius = BorderRadius::all(12),
               .child = Row{.gap = 12,
                            .children = {Box{.width = 40, .height = 40, .color = colour.withOpacity(0.12), .radius = BorderRadius::all(10),
                                             .child = Center{.child = Icon{.name = icon, .size = 20, .color = colour}}},
                                         Expanded{.child = Column{
                                                      .gap = 2, .mainAxisSize = MainAxisSize::min,
                                                      .children = {Text{.text = label, .style = {.size = 12, .color = colors.onSurfaceVariant}, .maxLines = 1},
                                                                   Text{.text = value, .style = {.size = 17, .weight = 700}, .maxLines = 1}}}}}}};
  }
};

// Owns its copy of the trend value, so the pointer handed to analyticsTrendRows stays valid for
// the whole build.
struct AnalyticsTrendCard {
  json trend;
  Node build(BuildContext& context) const {
    const auto rows = analyticsTrendRows(&trend);
    Nodes children;
    // The message stands in for the rows; the loop below then adds nothing and the card still
    // appears with its title.
    if (rows.empty()) {
      children.push_back(Text{.text = "No completed sales in this period.", .style = {.color = context.theme().colors.onSurfaceVariant}});
    }
    // The date and revenue columns have fixed widths, so the bars between them start and end at
    // the same place in each row and their lengths can be compared.
    for (const auto& row : rows) {
      children.push_back(Row{.gap = 10,
                             .children = {SizedBox{.width = 82, .child = Text{.text = row.date, .style = {.size = 12}, .maxLines = 1}},
                                          Expanded{.child = LinearProgress{.value = row.share, .height = 8, .color = kPrimaryBlue}},
                                          SizedBox{.width = 92, .child = Text{.text = PriceFormatter::format(row.revenue),
                                                                              .style = {.size = 12, .weight = 700}, .maxLines = 1,
                                                                              .align = TextAlign::end}}}});
    }
    return InfoCard{.key = "analytics-trend", .title = "Sales trend", .rows = std::move(children)};
  }
};

// Shows the movements in the order analyticsList gives them, without sorting or limiting them
// here.
struct AnalyticsMovementsCard {
  json movements;
  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    Nodes children;
    const auto list = analyticsList(&movements);
    if (list.empty()) children.push_back(Text{.text = "No stock movements recorded.", .style = {.color = colors.onSurfaceVariant}});
    for (const auto& movement : list) {
      // This one decision drives the icon, the colour and the sign in front of the quantity, so
      // the three cannot disagree.
      const bool inbound = analyticsMovementInbound(movement);
      const Color colour = inbound ? kGreen : kAmber;
      // Each half has its own fallback: a movement with neither field reads "Warehouse - Stock
      // movement".
      const std::string subtitle = text(movement, "warehouse", "Warehouse") + " - " + text(movement, "reason", "Stock movement");
      children.push_back(Row{.gap = 12,
                             .children = {Icon{.name = inbound ? "south_west" : "north_east", .size = 20, .color = colour},
                                          Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                   .children = {Text{.text = analyticsLabel(member(movement, "movement_type")),
                                                                                     .style = {.weight = 600}},
                                                                                Text{.text = subtitle, .style = {.size = 12, .color = colors.onSurfaceVariant},
                                                                                     .maxLines = 2}}}},
                                          Text{.text = (inbound ? "+" : "-") + fixedDecimals(number(movement, "quantity"), 3),
                                               .style = {.weight = 800, .color = colour}}}});
    }
    return InfoCard{.key = "analytics-movements", .title = "Recent stock movements", .rows = std::move(children)};
  }
};

}  // namespace

// Builds the cards from top to bottom: sales tiles, stock position, trend, batches when tracked,
// then movements. The section objects are locals that outlive the pointers taken from them with
// member, which is what keeps `status`, `tracked`, `count` and `list` valid below.
Node ProductAnalyticsContent::build(BuildContext&) const {
  const json sales = analyticsMap(member(analytics, "sales"));
  const json stock = analyticsMap(member(analytics, "stock"));
  const json batches = analyticsMap(member(analytics, "batch_summary"));
  const double profit = number(sales, "gross_profit");
  // A profit of exactly 0 is green. The margin tile reuses this colour, so it follows the sign of
  // the profit and not that of the percentage.
  const Color profitColour = profit >= 0 ? kGreen : kRed;
  // The tile width depends on the space available, which is known only when the builder gets its
  // constraints. The lambda captures by value so that it does not refer to locals of this call.
  Node tiles = LayoutBuilder{.builder = [sales, profit, profitColour](BuildContext&, const Constraints& constraints) -> Node {
    const double width = analyticsTileWidth(constraints.maxWidth);
    return Wrap{.spacing = 12, .runSpacing = 12,
                .children = {AnalyticsMetric{"Revenue", PriceFormatter::format(number(sales, "revenue")), "payments", kPrimaryBlue, width},
                             AnalyticsMetric{"Units sold", fixedDecimals(number(sales, "units_sold"), 0), "shopping_cart", kPrimaryBlue, width},
                             AnalyticsMetric{"Gross profit", PriceFormatter::format(profit), "trending_up", profitColour, width},
                             AnalyticsMetric{"Gross margin", fixedDecimals(number(sales, "gross_margin_percent"), 2) + "%", "percent",
                                             profitColour, width}}};
  }};
  const json* status = member(stock, "status");
  // Only a string status can select a colour; a missing or differently typed one gives an empty
  // key, while the label is still made from the raw value.
  const std::string statusKey = status && status->is_string() ? status->get<std::string>() : std::string();
  Nodes position{InfoRow{.label = "Status", .value = analyticsLabel(status), .valueColour = stockAnalyticsColour(statusKey)},
                 InfoRow{.label = "On hand", .value = fixedDecimals(number(stock, "quantity_on_hand"), 3)},
                 InfoRow{.label = "Reorder at", .value = fixedDecimals(number(stock, "reorder_point"), 3)},
                 InfoRow{.label = "Reorder quantity", .value = fixedDecimals(number(stock, "reorder_quantity"), 3)},
                 InfoRow{.label = "Cost value", .value = PriceFormatter::format(number(stock, "inventory_cost_value"))},
                 InfoRow{.label = "Retail value", .value = PriceFormatter::format(number(stock, "inventory_retail_value"))}};
  // The contains test is needed because operator[] on a const JSON object must not be used with an
  // absent key. Without the key the card gets a JSON null.
  Nodes column{std::move(tiles), InfoCard{.key = "analytics-stock", .title = "Stock position", .rows = std::move(position)},
               AnalyticsTrendCard{analytics.contains("sales_trend") ? analytics["sales_trend"] : json()}};
  // The card appears only for a real boolean true; a 1 or the text "true" leaves it out. The type
  // is tested first because get<bool> throws on any other type.
  if (const json* tracked = member(batches, "tracked"); tracked && tracked->is_boolean() && tracked->get<bool>()) {
    const json* count = member(batches, "batch_count");
    // The count comes from its own field, not from the length of the list below, so it can be
    // larger than the number of batches shown.
    Nodes rows{InfoRow{.label = "Batches", .value = count && !count->is_null() ? (count->is_string() ? count->get<std::string>() : count->dump()) : "0"},
               InfoRow{.label = "Batch stock", .value = fixedDecimals(number(batches, "quantity_on_hand"), 3)}};
    const json* list = member(batches, "batches");
    if (list && list->is_array()) {
      // At most the first three batches are listed, in the order received: with five in the array,
      // indexes 0 to 2 get a row. An empty array adds none and leaves the two summary rows.
      for (std::size_t i = 0; i < list->size() && i < 3; ++i) {
        const json batch = analyticsMap(&(*list)[i]);
        rows.push_back(InfoRow{.label = text(batch, "batch_number", "Batch"),
                               .value = fixedDecimals(number(batch, "quantity_on_hand"), 3) + " on hand - expires " +
                                        text(batch, "expiry_date", "No expiry"),
                               .multiLine = true});
      }
    }
    column.push_back(InfoCard{.key = "analytics-batches", .title = "Pharmacy batches", .rows = std::move(rows)});
  }
  // Added whether or not there are movements, since the card has its own text for an empty list.
  column.push_back(AnalyticsMovementsCard{analytics.contains("recent_movements") ? analytics["recent_movements"] : json()});
  return Box{.padding = EdgeInsets::all(16),
             .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

// Shows `message` as it was given, and leaves the retry entirely to the `onRetry` callback;
// nothing here changes when the button is pressed.
Node AnalyticsError::build(BuildContext&) const {
  return Box{.padding = EdgeInsets::all(32),
             .child = Center{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 40, .color = kRed},
                                                          Text{.text = message, .align = TextAlign::center},
                                                          Button{.key = "analytics-retry", .label = "Retry", .variant = ButtonVariant::outlined,
                                                                 .onPressed = onRetry}}}}};
}
