/*
 * Turns orders, figures, registers and products that the caller has already loaded into the
 * bordered panels of the dashboard. A panel over a list picks one body from the state of its data,
 * such as a progress bar, a notice or a few rows, and places it under a header with panelColumn
 * inside a DashboardPanel. The payment mix, the sales trend and the pending work first go through
 * plain functions that shape the data without building nodes, and the panel then draws the result.
 * No state is kept between builds, and taps leave through callbacks that the closures hold as
 * copies.
 */
#include "screens/pos/pos_dashboard_panels.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "data/services/local_time.hpp"
#include "ui/canvas.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;
namespace palette = dashboard_palette;

// The faint fill behind notices and pills: 18% of the accent on a dark theme and 10% on a light
// one, so the text in the full accent colour keeps its contrast with the fill.
Color posDashboardPanelsTint(Color color, bool dark) { return color.withOpacity(dark ? 0.18 : 0.10); }

std::string quantityText(double value) {
  return std::floor(value) == value ? fmt::format("{:.0f}", value) : PriceFormatter::formatWithoutSymbol(value, 1);
}

// Small text in the theme's muted tone.
struct MutedText {
  ui::Key key = {};
  std::string text = {};
  double size = 12;
  int weight = 400;
  TextAlign align = TextAlign::start;
  // Reads the tone from the theme of the build context, so the same text follows a change between
  // light and dark. The text is held to one line, which suits the narrow rows it is used in.
  Node build(BuildContext& context) const {
    return Text{.text = text, .style = {.size = size, .weight = weight, .color = kitTones(context.theme()).muted},
                .maxLines = 1, .align = align};
  }
};

// The body column shared by the panels: children stretch to the full width and the height is no
// more than they need. The payment mix and the pending work pass a gap of 12, the others keep 10.
Node panelColumn(Nodes children, double gap = 10) {
  return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

}  // namespace

// Works in whole minutes that duration_cast cuts towards zero, so 59 seconds still counts as 0. As
// an example, 125 minutes is 2 hours with 125 - 120 = 5 left, giving "2h 5m ago", and exactly 60
// gives "1h 0m ago". From 24 hours on only whole days remain, so 47 hours gives "1d ago".
std::string dashboardTimeAgo(Timestamp then, Timestamp now) {
  // A time at or after `now` can come from a clock that runs ahead, and without this test it would
  // reach the arithmetic below as a negative span.
  if (then >= now) return "Just now";
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - then).count();
  if (minutes < 1) return "Just now";
  if (minutes < 60) return fmt::format("{}m ago", minutes);
  const auto hours = minutes / 60;
  if (hours >= 24) return fmt::format("{}d ago", hours / 24);
  return fmt::format("{}h {}m ago", hours, minutes - hours * 60);
}

// Shared by the heading and the rows of sessionOrdersPanel, so the orders left out of the total
// are the same ones that are struck through.
bool isLiveDashboardOrder(const Order& order) {
  return order.status != OrderStatus::cancelled && order.status != OrderStatus::refunded;
}

ui::Color dashboardMuted(ui::BuildContext& context) { return kitTones(context.theme()).muted; }

// The full width comes from the infinite width here, so a panel fills the space its parent gives
// it. Colours are read from the theme on each build.
ui::Node DashboardPanel::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  return Box{.padding = padding, .width = infinity, .color = tones.surface,
             .border = {.color = tones.border, .width = 1}, .radius = BorderRadius::all(8), .child = child};
}

// The title sits in an Expanded, which takes the free width and so pushes the action to the far
// right and cuts a long title to one line instead of letting it run into the button.
ui::Node DashboardPanelHeader::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  Nodes children{Icon{.name = icon, .size = 20, .color = palette::blue},
                 Expanded{.child = Text{.text = title, .style = {.size = 16, .weight = 800, .color = tones.strong},
                                        .maxLines = 1}}};
  // Panels without an action, such as the payment mix, leave both fields at their empty defaults
  // and get no button.
  if (!actionLabel.empty() && onAction) {
    children.push_back(Button{.label = actionLabel, .variant = ButtonVariant::text, .onPressed = onAction,
                              .padding = EdgeInsets::symmetric(8, 4), .minHeight = 28});
  }
  return Row{.gap = 8, .children = std::move(children)};
}

// The caller's colour carries the meaning: red for a failed load, slate for nothing yet, amber for
// something to set up and green for good news. The same colour gives the icon, the border at 35%
// and the tinted fill.
ui::Node DashboardInlineNotice::build(ui::BuildContext& context) const {
  const bool dark = context.theme().isDark();
  return Box{.padding = EdgeInsets::all(14), .width = infinity, .color = posDashboardPanelsTint(color, dark),
             .border = {.color = color.withOpacity(0.35), .width = 1}, .radius = BorderRadius::all(8),
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = icon, .size = 22, .color = color},
                                          Text{.text = message, .style = {.size = 13, .weight = 600},
                                               .align = TextAlign::center}}}};
}

// A radius of 999 is far more than half the pill's height, which is how the ends come out fully
// round whatever the text size.
ui::Node DashboardPill::build(ui::BuildContext& context) const {
  return Box{.padding = EdgeInsets::symmetric(8, 3), .color = posDashboardPanelsTint(color, context.theme().isDark()),
             .radius = BorderRadius::all(999),
             .child = Text{.text = label, .style = {.size = 11, .weight = 800, .color = color}, .maxLines = 1}};
}

// The value is held to one line while the label may wrap, so a long cashier name cannot push the
// panel taller.
ui::Node DashboardMiniFact::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  return Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = label, .style = {.size = 12, .color = tones.muted}, .align = TextAlign::center},
                             Text{.text = value, .style = {.size = 14, .weight = 800, .color = tones.strong},
                                  .maxLines = 1, .align = TextAlign::center}}};
}

// Gives no value to the bar, unlike the payment mix bars, because the panels know that something
// is loading but not how far it has come.
ui::Node dashboardProgressBar() {
  return SizedBox{.width = infinity, .height = 2, .child = LinearProgress{.height = 2, .color = palette::blue}};
}

// ---- my orders this session ----

ui::Node sessionOrdersPanel(const state::AsyncValue<std::vector<Order>>& orders, std::function<void()> onViewAll,
                            std::function<void(std::int64_t)> onOpenOrder) {
  // The body is collected apart from the header, since the header takes over `onViewAll` at the
  // end and every state of the data shares it.
  Nodes body;
  const auto* list = orders.valueOrNull();
  // The error is tested before the list, so a failed load shows the notice even if an older list
  // were still held. With neither an error nor a list, the orders are taken to be loading.
  if (orders.hasError()) {
    body.push_back(DashboardInlineNotice{.icon = "error_outline", .color = palette::red,
                                         .message = "Orders could not be loaded"});
  } else if (!list) {
    body.push_back(dashboardProgressBar());
  } else if (list->empty()) {
    body.push_back(DashboardInlineNotice{.icon = "receipt_long", .color = palette::slate,
                                         .message = "No orders in this session yet"});
  } else {
    // The heading runs over the whole list, not just the six rows below, and leaves out cancelled
    // and refunded orders. Orders of 10 and 20 with a refunded one of 5 give 2 orders and a total
    // of 30.
    std::int64_t live = 0;
    double total = 0;
    for (const Order& order : *list) {
      if (!isLiveDashboardOrder(order)) continue;
      ++live;
      total += order.total;
    }
    body.push_back(MutedText{.text = fmt::format("{} {} • {}", live, live == 1 ? "order" : "orders",
                                                 PriceFormatter::formatCompact(total)),
                             .size = 13, .weight = 700});
    // Read once before the loop, so the ages of the rows are measured against the same moment.
    const Timestamp now = wallClockNow();
    // Shows the first six in the order received. There is no sorting here, so the caller decides
    // which orders come first.
    for (std::size_t i = 0; i < list->size() && i < 6; ++i) {
      const Order& order = (*list)[i];
      const bool liveOrder = isLiveDashboardOrder(order);
      // A negative id marks an order that still waits to be synced. It gets the "Pending sync"
      // pill and stays without a tap action, as there is no server id to open it by.
      const bool pending = order.id < 0;
      std::string line = dashboardTimeAgo(order.createdAt, now);
      const std::string payment = PaymentMethodUtils::display(order.paymentMethodName, order.paymentMethod);
      // The separator is added together with the payment text, so an order without a payment name
      // shows its age alone and no trailing dot.
      if (!payment.empty()) line += " • " + payment;
      Nodes row{Icon{.name = "receipt", .size = 20, .color = liveOrder ? palette::green : palette::red},
                Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                         .children = {Text{.text = order.orderNumber,
                                                           .style = {.weight = 700, .strikethrough = !liveOrder},
                                                           .maxLines = 1},
                                                      MutedText{.text = line}}}}};
      if (pending) row.push_back(DashboardPill{.label = "Pending sync", .color = palette::amber});
      row.push_back(Text{.text = PriceFormatter::formatCompact(order.total), .style = {.weight = 800}});
      Node tile = Box{.padding = EdgeInsets::symmetric(4, 6), .child = Row{.gap = 10, .children = std::move(row)}};
      if (!pending) {
        // The id is copied into the closure because the tap comes after this function has
        // returned, when the reference to the order may no longer be valid.
        const std::int64_t id = order.id;
        tile = Tappable{.onTap = [onOpenOrder, id] { onOpenOrder(id); }, .label = order.orderNumber, .child = tile};
      }
      body.push_back(std::move(tile));
    }
    // The subtraction is on unsigned sizes and needs the test before it. Nine orders give "+3
    // more".
    if (list->size() > 6) body.push_back(MutedText{.text = fmt::format("+{} more", list->size() - 6)});
  }
  Nodes children{DashboardPanelHeader{.icon = "receipt_long", .title = "My orders this session",
                                      .actionLabel = "View all", .onAction = std::move(onViewAll)}};
  for (Node& node : body) children.push_back(std::move(node));
  return DashboardPanel{.key = "dashboard-session-orders", .child = panelColumn(std::move(children))};
}

// ---- payment mix ----

std::vector<PaymentRowSpec> paymentMixRows(const DashboardStats& stats) {
  // Built once and then only read. The colours go by position in the list, so a method may change
  // colour when the order of the totals changes.
  static const std::vector<Color> cycle{palette::teal, palette::green, palette::violet, palette::amber,
                                        palette::violet, palette::pink, palette::sky};
  std::vector<PaymentRowSpec> rows;
  // Without totals per method the four fixed buckets are returned, including those at zero, so the
  // panel has rows even before the first sale of the day.
  if (stats.methodTotals.empty()) {
    rows.push_back({"Cash", stats.cashSales, palette::teal, "payments"});
    rows.push_back({"Card", stats.cardSales, palette::violet, "credit_card"});
    rows.push_back({"Mobile money", stats.mobileSales, palette::green, "smartphone"});
    rows.push_back({"Other", stats.otherSales, palette::amber, "more_horiz"});
    return rows;
  }
  for (std::size_t i = 0; i < stats.methodTotals.size(); ++i) {
    const auto& method = stats.methodTotals[i];
    // The remainder starts the colours over: with seven in the cycle, the eighth method (i = 7)
    // gets 7 % 7 = 0, the first colour again.
    rows.push_back({method.label, method.amount, cycle[i % cycle.size()], PaymentMethodUtils::icon(method.paymentType)});
  }
  return rows;
}

ui::Node paymentMixPanel(const DashboardStats& stats) {
  const double total = stats.paymentTotal();
  Nodes children{DashboardPanelHeader{.icon = "account_balance_wallet", .title = "Payment mix"},
                 Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                        .children = {Text{.key = "payment-mix-total", .text = PriceFormatter::formatCompact(total),
                                          .style = {.size = 24, .weight = 800}},
                                     MutedText{.text = "sales total today"}}}};
  for (const PaymentRowSpec& row : paymentMixRows(stats)) {
    // The share is of the whole total, so 30 out of 120 fills 0.25 of the bar. A zero or negative
    // amount gives an empty bar, and a total that is not above zero is replaced by 1 to avoid
    // dividing by zero. The clamp below then holds the result within the bar.
    const double share = row.amount > 0 ? row.amount / (total > 0 ? total : 1) : 0;
    children.push_back(Column{
        .gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {Row{.gap = 8, .children = {Icon{.name = row.icon, .size = 18, .color = row.color},
                                                Expanded{.child = Text{.text = row.label, .style = {.weight = 700}, .maxLines = 1}},
                                                MutedText{.text = PriceFormatter::formatCompact(row.amount), .size = 13,
                                                          .weight = 700}}},
                     LinearProgress{.value = std::clamp(share, 0.0, 1.0), .height = 6, .color = row.color,
                                    .background = row.color.withOpacity(0.15)}}});
  }
  return DashboardPanel{.key = "dashboard-payment-mix", .child = panelColumn(std::move(children), 12)};
}

// ---- seven-day sales ----

std::vector<SalesTrendEntry> salesTrendEntries(const json* salesStats, double todaySales) {
  using namespace pos_dashboard;
  // value() of the json library throws on anything but an object, hence the is_object test. A null
  // pointer gives an empty list directly, and a missing member is passed to _asList as a null
  // json.
  std::vector<json> entries = salesStats ? _asList(salesStats->is_object() ? salesStats->value("weekly_revenue", json())
                                                                           : json())
                                         : std::vector<json>{};
  // The result is never empty, which the chart relies on to have at least one bar to draw.
  if (entries.empty()) return {{"Today", todaySales}};
  // Drops from the front, so ten entries lose their first three. The ones kept are the latest days
  // as long as the list runs from oldest to newest.
  if (entries.size() > 7) entries.erase(entries.begin(), entries.end() - 7);
  std::vector<SalesTrendEntry> shown;
  for (const json& entry : entries) {
    std::string label;
    // The day name is preferred and the date is the second choice. An entry with neither keeps an
    // empty label but still gets its bar, so the days stay in step.
    for (const char* key : {"day_name", "date"}) {
      if (auto text = jsonMemberText(entry, key)) {
        label = std::move(*text);
        break;
      }
    }
    shown.push_back({std::move(label), _asDouble(entry.value("revenue", json()))});
  }
  return shown;
}

// The floor of 0.05 keeps a stub visible for a day without sales: 20 of 100 gives 0.2, while 2 of
// 100 gives 0.02 and is raised to 0.05. A negative revenue ends at the floor too.
double salesTrendBarFraction(double revenue, double maximum) {
  // Written as a negation so that a maximum that is not a number also takes this exit, as well as
  // zero.
  if (!(maximum > 0)) return 0.05;
  return std::clamp(revenue / maximum, 0.05, 1.0);
}

namespace {

// The bars of the seven-day chart, drawn as plain boxes: value above, bar, day label below.
struct SalesTrendChart {
  ui::Key key = {};
  std::vector<SalesTrendEntry> entries = {};
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    // Starts at 0, so a week of zero or negative revenues leaves it there and
    // salesTrendBarFraction gives each bar its smallest height.
    double maximum = 0;
    for (const auto& entry : entries) maximum = std::max(maximum, entry.revenue);
    std::vector<std::string> values;
    for (const auto& entry : entries) values.push_back(PriceFormatter::formatAxisCompact(entry.revenue));
    // The painter captures copies because painting can happen after this short-lived struct is
    // gone. The value texts are formatted above for the same reason: the painter then needs
    // nothing but its captures.
    const auto shown = entries;
    return Canvas{
        .key = "sales-trend-chart",
        .height = 150,
        .paint = [shown, values, maximum, muted = tones.muted](CanvasContext& canvas, Size size) {
          if (shown.empty()) return;
          const double column = size.width / static_cast<double>(shown.size());
          const double labelHeight = 16;
          // Room for a value line above and a label line below, with 4 of space at each end. At a
          // height of 150 this leaves 150 - 32 - 8 = 110 for the bars, and the max keeps it from
          // going negative on a very low canvas.
          const double barArea = std::max(0.0, size.height - 2 * labelHeight - 8);
          for (std::size_t i = 0; i < shown.size(); ++i) {
            const double x = column * static_cast<double>(i);
            const double barHeight = barArea * salesTrendBarFraction(shown[i].revenue, maximum);
            // Bars grow upwards from a common base. At a height of 150 a full bar starts at 20 and
            // a half bar at 20 + 55 = 75, and both end at 130, which is 4 above the day label.
            const double barTop = labelHeight + 4 + (barArea - barHeight);
            // The side gap shrinks with the column: 6 for a column of 50, since 7.5 is capped, and
            // 3 for a column of 20, so narrow bars do not vanish.
            const double inset = std::min(6.0, column * 0.15);
            canvas.drawRoundedRect({x + inset, barTop, column - 2 * inset, barHeight}, BorderRadius::top(4),
                                   {.color = palette::blue.withOpacity(0.85)});
            canvas.drawText({.text = values[i], .style = {.size = 11, .weight = 700, .color = muted},
                             .maxWidth = column, .maxLines = 1, .align = TextAlign::center},
                            {x, barTop - labelHeight - 2});
            canvas.drawText({.text = shown[i].label, .style = {.size = 11, .color = muted}, .maxWidth = column,
                             .maxLines = 1, .align = TextAlign::center},
                            {x, size.height - labelHeight});
          }
        },
        .semanticLabel = "7 day sales"};
  }
};

}  // namespace

// The total is summed from the same entries the chart draws, so the figure agrees with the bars
// even when the server sent more than seven days.
ui::Node salesTrendPanel(const json* salesStats, double todaySales) {
  const std::vector<SalesTrendEntry> entries = salesTrendEntries(salesStats, todaySales);
  double total = 0;
  for (const auto& entry : entries) total += entry.revenue;
  return DashboardPanel{
      .key = "dashboard-sales-trend",
      .child = panelColumn({DashboardPanelHeader{.icon = "bar_chart",
                                                 .title = "7 day sales (" + PriceFormatter::currencySymbol() + ")"},
                            Text{.text = PriceFormatter::formatCompact(total), .style = {.size = 20, .weight = 800}},
                            SalesTrendChart{.entries = entries}})};
}

// ---- pending work ----

std::vector<PendingItem> pendingWorkItems(const DashboardStats& stats) {
  // The held carts route asks for the carts of every scope, and the two session counts both lead
  // to the session history.
  return {{"Held carts", stats.heldOrdersCount, "pause_circle", palette::blue, "/pos/session/held-orders?scope=all"},
          {"Closings", stats.pendingClosingSessions, "lock_clock", palette::amber, "/pos/session/history"},
          {"Approvals", stats.pendingApprovals, "verified", palette::violet, "/pos/session/history"}};
}

ui::Node pendingWorkPanel(const DashboardStats& stats, std::function<void(const std::string&)> go) {
  const std::vector<PendingItem> items = pendingWorkItems(stats);
  // The tile width depends on the space given at layout, so the tiles are built in a
  // LayoutBuilder. It captures the items and `go` by value because the builder runs after this
  // function has returned.
  Node tiles = LayoutBuilder{.builder = [items, go](BuildContext& context, const Constraints& constraints) -> Node {
    const KitTones tones = kitTones(context.theme());
    // An unbounded width cannot be divided into tiles, so 320 stands in. The 16 below is the two
    // gaps of 8 between three tiles: 320 gives (320 - 16) / 3, about 101 each. At 250 the share of
    // 78 is raised to 90, and the Wrap moves the third tile to a second line.
    const double available = constraints.hasBoundedWidth() ? constraints.maxWidth : 320;
    // Below 90 the tile takes the whole width rather than overflow.
    const double width = std::min(std::max((available - 16) / 3, 90.0), available);
    Nodes children;
    for (const PendingItem& item : items) {
      const std::string route = item.route;
      children.push_back(Tappable{
          .onTap = [go, route] { go(route); },
          .label = item.label,
          .child = Box{.key = "pending-" + item.label, .padding = EdgeInsets::symmetric(8, 12), .width = width,
                       .border = {.color = tones.border, .width = 1}, .radius = BorderRadius::all(8),
                       .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center,
                                       .mainAxisSize = MainAxisSize::min,
                                       .children = {Icon{.name = item.icon, .size = 22, .color = item.color},
                                                    Text{.text = std::to_string(item.count),
                                                         .style = {.size = 20, .weight = 800}},
                                                    MutedText{.text = item.label, .align = TextAlign::center}}}}});
    }
    return Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::center, .children = std::move(children)};
  }};
  Nodes children{DashboardPanelHeader{.icon = "task_alt", .title = "Pending work"}, tiles};
  // A name of "-" stands for no cashier, and a cashier with no sales is not worth naming, so the
  // divider and the fact appear together or not at all.
  if (stats.topCashierName != "-" && stats.topCashierSales > 0) {
    children.push_back(Divider{});
    children.push_back(DashboardMiniFact{
        .label = "Top cashier today",
        .value = stats.topCashierName + " — " + PriceFormatter::formatCompact(stats.topCashierSales)});
  }
  return DashboardPanel{.key = "dashboard-pending-work", .child = panelColumn(std::move(children), 12)};
}

// ---- registers ----

ui::Node registerPanel(const RegistersState& registers, std::function<void()> onManage) {
  Nodes children{DashboardPanelHeader{.icon = "storefront", .title = "Registers", .actionLabel = "Manage",
                                      .onAction = std::move(onManage)}};
  // Loading is tested first, so the bar takes the place of the rows on a reload too, even when
  // registers are already known.
  if (registers.isLoading) {
    children.push_back(dashboardProgressBar());
  } else if (registers.registers.empty()) {
    children.push_back(DashboardInlineNotice{.icon = "storefront", .color = palette::amber,
                                             .message = "No active registers configured"});
  } else {
    const auto selectedId = registers.selectedRegister ? registers.selectedRegister->id : std::nullopt;
    for (std::size_t i = 0; i < registers.registers.size() && i < 5; ++i) {
      const Register& value = registers.registers[i];
      // The first test matters: with no selection `selectedId` is empty, and an empty id compares
      // equal to the empty id of a register that has none, which would then show as selected.
      const bool selected = selectedId && value.id == selectedId;
      // Either sign is enough, a status of "open" or the presence of a session id, so a register
      // that carries just one of them still shows as open.
      const bool open = value.currentSessionStatus.value_or("") == "open" || value.currentSessionId.has_value();
      // The cashier's name takes the second line when there is one, else the location. The
      // dereference is reached only with a non-empty name.
      const std::string detail = value.currentCashier.value_or("").empty() ? value.location : *value.currentCashier;
      // "Selected" wins over "Open" in the pill. A register that is both still shows that it is
      // open through its green icon.
      DashboardPill pill = selected ? DashboardPill{"Selected", palette::blue}
                                    : open ? DashboardPill{"Open", palette::green} : DashboardPill{"Ready", palette::slate};
      children.push_back(Row{
          .key = "register-row-" + std::to_string(value.id.value_or(0)),
          .gap = 10,
          .children = {Icon{.name = "point_of_sale", .size = 20, .color = open ? palette::green : palette::slate},
                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                .children = {Text{.text = value.name, .style = {.weight = 700}, .maxLines = 1},
                                                             MutedText{.text = detail}}}},
                       pill}});
    }
  }
  return DashboardPanel{.key = "dashboard-registers", .child = panelColumn(std::move(children))};
}

// ---- stock alerts ----

ui::Node lowStockPanel(const state::AsyncValue<std::vector<Product>>& products, std::function<void()> onViewAll,
                       std::function<void(std::int64_t)> onOpenProduct) {
  Nodes children{DashboardPanelHeader{.icon = "inventory_2", .title = "Stock alerts", .actionLabel = "View all",
                                      .onAction = std::move(onViewAll)}};
  // The bar is for a first load. During a refresh the rows already shown stay in place, so the
  // panel does not flicker.
  if (products.isLoading() && !products.isRefreshing()) {
    children.push_back(dashboardProgressBar());
  } else if (products.hasError()) {
    children.push_back(DashboardInlineNotice{.icon = "error_outline", .color = palette::red,
                                             .message = "Stock alerts could not be loaded"});
  } else if (const auto* list = products.valueOrNull(); !list || list->empty()) {
    children.push_back(DashboardInlineNotice{.icon = "check_circle", .color = palette::green,
                                             .message = "All stock levels are healthy"});
  } else {
    for (std::size_t i = 0; i < list->size() && i < 5; ++i) {
      const Product& product = (*list)[i];
      const double quantity = product.stockQuantity;
      // Anything left is amber and shows its quantity. Zero and negative stock are both red and
      // read "Out", so a count of -2 is not shown as a number.
      const Color color = quantity > 0 ? palette::amber : palette::red;
      Node row = Row{.gap = 10,
                     .children = {Icon{.name = "inventory_2", .size = 20, .color = color},
                                  Expanded{.child = Text{.text = product.name, .style = {.weight = 700}, .maxLines = 1}},
                                  DashboardPill{.label = quantity > 0 ? quantityText(quantity) : "Out", .color = color}}};
      // Stays empty for a product without an id, as there is no page to open for it. Its row is
      // still listed.
      std::function<void()> onTap;
      if (product.id) {
        const std::int64_t id = *product.id;
        onTap = [onOpenProduct, id] { onOpenProduct(id); };
      }
      children.push_back(Tappable{.onTap = onTap, .label = product.name,
                                  .child = Box{.padding = EdgeInsets::symmetric(4, 4), .child = row}});
    }
  }
  return DashboardPanel{.key = "dashboard-stock-alerts", .child = panelColumn(std::move(children))};
}

// ---- top products ----

ui::Node topProductsPanel(const state::AsyncValue<json>& salesStats, const json* loaded, std::function<void()> onSales) {
  using namespace pos_dashboard;
  // Rows come from `loaded`, which may be null, while `salesStats` is used just for its loading
  // state. The object test is needed because value() throws on other json types.
  const std::vector<json> entries =
      loaded && loaded->is_object() ? _asList(loaded->value("top_products", json())) : std::vector<json>{};
  Nodes children{DashboardPanelHeader{.icon = "leaderboard", .title = "Top products", .actionLabel = "Sales",
                                      .onAction = std::move(onSales)}};
  // With entries at hand a reload keeps showing them, so the bar appears only while there is
  // nothing to list.
  if (salesStats.isLoading() && entries.empty()) {
    children.push_back(dashboardProgressBar());
  } else if (entries.empty()) {
    children.push_back(DashboardInlineNotice{.icon = "receipt_long", .color = palette::slate,
                                             .message = "No completed sales yet"});
  } else {
    for (std::size_t i = 0; i < entries.size() && i < 5; ++i) {
      const json& entry = entries[i];
      // The generic name remains when the entry has neither member, so a row with sales is not
      // left without a title.
      std::string name = "Product";
      for (const char* key : {"product_name", "name"}) {
        if (auto text = jsonMemberText(entry, key)) {
          name = std::move(*text);
          break;
        }
      }
      children.push_back(Row{
          .gap = 10,
          .children = {Icon{.name = "sell", .size = 20, .color = palette::blue},
                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                .children = {Text{.text = name, .style = {.weight = 700}, .maxLines = 1},
                                                             MutedText{.text = quantityText(_asDouble(entry.value("total_sold", json()))) + " sold"}}}},
                       Text{.text = PriceFormatter::formatCompact(_asDouble(entry.value("total_revenue", json()))),
                            .style = {.weight = 800}}}});
    }
  }
  return DashboardPanel{.key = "dashboard-top-products", .child = panelColumn(std::move(children))};
}
