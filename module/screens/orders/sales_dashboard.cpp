#include "screens/orders/sales_dashboard.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/charts.hpp"
#include "ui/controls.hpp"
#include "ui/focus.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

using namespace ui;

namespace {

const ScreenRegistration<SalesScreen> kSalesScreen{ScreenModule::orders,
                                                   [](const ScreenRequest&) -> Node { return ui::view<SalesScreen>(); }};

using tones::kGreen;
using tones::kRed;
using tones::kAmber;
using tones::kDeepBlue;
constexpr double kGap = 14;

// The hub's links replace the current location: none of them adds a history entry.
// The router is looked up while building: a tap runs after the build's context is gone.
std::function<void()> replaceWith(BuildContext& context, std::string location) {
  auto* page = context.find<RoutePageInfo>();
  AppRouter* router = page ? page->router : nullptr;
  return [router, location = std::move(location)] {
    if (router) router->replace(location);
  };
}

struct _Card {
  Key key = {};
  Node child = {};
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    return Box{.key = key, .padding = EdgeInsets::all(16), .width = infinity, .color = tones.surface,
               .border = {.color = tones.border, .width = 1}, .radius = BorderRadius::all(14), .child = child};
  }
};

struct _CardTitle {
  std::string icon;
  std::string title;
  std::string subtitle;
  Node trailing = {};
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    Nodes row{Icon{.name = icon, .size = 20, .color = tones.accent},
              Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                       .children = {Text{.text = title, .style = {.size = 15, .weight = 700, .color = tones.strong}, .maxLines = 1},
                                                    Text{.text = subtitle, .style = {.size = 12, .color = tones.muted}, .maxLines = 2}}}}};
    if (trailing) row.push_back(trailing);
    return Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(row)};
  }
};

struct _EmptyState {
  Key key = {};
  std::string icon;
  std::string message;
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    return Box{.key = key, .padding = EdgeInsets::symmetric(0, 24), .width = infinity,
               .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                               .children = {Icon{.name = icon, .size = 32, .color = tones.muted},
                                            Text{.text = message, .style = {.size = 13, .color = tones.muted}, .align = TextAlign::center}}}};
  }
};

struct _ChangeBadge {
  double current = 0;
  std::optional<double> previous;
  bool offline = false;
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    if (offline) {
      return Text{.text = "Comparison unavailable offline", .style = {.size = 11, .color = tones.muted}, .maxLines = 1};
    }
    const ChangeFace face = changeFace(current, previous);
    const Color color = face.tone == ChangeTone::up ? kGreen : face.tone == ChangeTone::down ? kRed : tones.muted;
    Nodes row;
    if (face.tone != ChangeTone::muted) {
      row.push_back(Icon{.name = face.tone == ChangeTone::up ? "arrow_upward" : "arrow_downward", .size = 14, .color = color});
    }
    row.push_back(Flexible{.child = Text{.text = face.text, .style = {.size = 11, .weight = 600, .color = color}, .maxLines = 1}});
    return Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(row)};
  }
};

int kpiColumns(double width) {
  if (width >= 1100) return 5;
  if (width >= 640) return 3;
  return 2;
}

struct _KpiGrid {
  _DashboardData data;
  double width = 0;
  Node build(BuildContext&) const {
    const std::optional<_Summary>& before = data.previous;
    auto was = [&before](auto member) -> std::optional<double> {
      if (!before) return std::nullopt;
      return static_cast<double>((*before).*member);
    };
    struct Tile {
      const char* key;
      const char* icon;
      const char* label;
      std::string value;
      double current;
      std::optional<double> previous;
      Color accent;
    };
    const _Summary& now = data.summary;
    const Tile tiles[] = {
        {"sales-kpi-revenue", "payments", "Revenue", PriceFormatter::format(now.revenue), now.revenue, was(&_Summary::revenue), kGreen},
        {"sales-kpi-orders", "receipt_long", "Orders", std::to_string(now.orders), static_cast<double>(now.orders), was(&_Summary::orders), kDeepBlue},
        {"sales-kpi-average", "trending_up", "Average sale", PriceFormatter::format(now.averageOrderValue), now.averageOrderValue,
         was(&_Summary::averageOrderValue), Color::rgb(0x8B5CF6)},
        {"sales-kpi-items", "inventory_2", "Items sold", _formatQty(now.itemsSold), now.itemsSold, was(&_Summary::itemsSold), kAmber},
        {"sales-kpi-customers", "people", "Customers", std::to_string(now.customers), static_cast<double>(now.customers),
         was(&_Summary::customers), Color::rgb(0x0EA5E9)}};
    const int columns = kpiColumns(width);
    const double each = (width - (columns - 1) * 12) / columns;
    Nodes cells;
    for (const Tile& tile : tiles) {
      const bool whole = columns == 2 && std::string(tile.label) == "Revenue";
      cells.push_back(SizedBox{.width = std::max(0.0, whole ? width : each),
                               .child = TavrinStatCard{.key = tile.key, .label = tile.label, .value = tile.value, .icon = tile.icon,
                                                       .color = tile.accent,
                                                       .badge = _ChangeBadge{.current = tile.current, .previous = tile.previous,
                                                                             .offline = data.offline}}});
    }
    return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cells)};
  }
};

struct _AttentionCard {
  _DashboardData data;
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    auto row = [&context, &tones](const char* key, const char* icon, const char* label, std::string value, Color color,
                                  const char* target) -> Node {
      return Tappable{.key = key, .onTap = replaceWith(context, target), .label = label,
                      .child = Box{.padding = EdgeInsets::symmetric(4, 10),
                                   .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                                .children = {Icon{.name = icon, .size = 20, .color = color},
                                                             Expanded{.child = Text{.text = label, .style = {.size = 14, .color = tones.strong}, .maxLines = 1}},
                                                             Text{.text = std::move(value), .style = {.size = 14, .weight = 700, .color = color}},
                                                             Icon{.name = "chevron_right", .size = 18, .color = tones.muted}}}}};
    };
    return _Card{.key = "sales-attention",
                 .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = {_CardTitle{.icon = "notification_important", .title = "Needs attention",
                                                         .subtitle = "Right now, whatever period is selected"},
                                              row("sales-attention-open", "pending_actions", "Open orders", std::to_string(data.openOrders),
                                                  data.openOrders <= 0 ? kGreen : kAmber, "/sales/orders"),
                                              row("sales-attention-overdue", "event_busy", "Overdue invoices", std::to_string(data.overdueInvoices),
                                                  data.overdueInvoices <= 0 ? kGreen : kRed, "/sales/invoices"),
                                              row("sales-attention-owed", "account_balance_wallet", "Owed to you", PriceFormatter::format(data.amountOwed),
                                                  data.amountOwed > 0 ? kAmber : kGreen, "/sales/customer-credit")}}};
  }
};

struct _RankedCard {
  Key key = {};
  std::string icon;
  std::string title;
  std::string subtitle;
  std::vector<_RankRow> rows;
  std::string emptyMessage;
  Color barColor = {};
  bool shareMode = false;
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    Nodes column{_CardTitle{.icon = icon, .title = title, .subtitle = subtitle}};
    if (rows.empty()) {
      column.push_back(_EmptyState{.icon = icon, .message = emptyMessage});
    } else {
      double total = 0;
      for (const auto& row : rows) total += row.amount;
      const double first = rows.front().amount;
      const std::size_t shown = std::min<std::size_t>(rows.size(), 6);
      for (std::size_t i = 0; i < shown; ++i) {
        const _RankRow& row = rows[i];
        double bar = 0;
        std::string text = row.detail;
        if (shareMode) {
          if (total > 0) {
            bar = row.amount / total;
            text = std::to_string(static_cast<long long>(std::lround(row.amount / total * 100))) + "% · " + row.detail;
          }
        } else if (first > 0) {
          bar = row.amount / first;
        }
        column.push_back(Column{
            .gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
            .children = {Row{.gap = 8, .children = {Text{.text = std::to_string(i + 1), .style = {.size = 12, .weight = 700, .color = tones.muted}},
                                                    Expanded{.child = Text{.text = row.name, .style = {.size = 14, .color = tones.strong}, .maxLines = 1}},
                                                    Text{.text = PriceFormatter::format(row.amount), .style = {.size = 14, .weight = 700, .color = tones.strong}}}},
                         Box{.radius = BorderRadius::all(3), .clip = true,
                             .child = LinearProgress{.value = std::clamp(bar, 0.0, 1.0), .height = 6, .color = barColor, .background = tones.border}},
                         Text{.text = text, .style = {.size = 11, .color = tones.muted}, .maxLines = 1}}});
      }
    }
    return _Card{.key = key, .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(column)}};
  }
};

struct _QuickActions {
  Node build(BuildContext& context) const {
    struct Link {
      const char* key;
      const char* label;
      const char* icon;
      const char* target;
    };
    static constexpr Link kLinks[] = {{"sales-quick-new-sale", "New sale", "point_of_sale", "/pos/terminal"},
                                      {"sales-quick-orders", "Orders", "receipt_long", "/sales/orders"},
                                      {"sales-quick-invoices", "Invoices", "description", "/sales/invoices"},
                                      {"sales-quick-customers", "Customers", "people", "/customers/list"},
                                      {"sales-quick-operations", "Operations", "work", "/sales/operations"},
                                      {"sales-quick-reports", "Sales reports", "analytics", "/reports/sales"}};
    Nodes buttons;
    for (const Link& link : kLinks) {
      buttons.push_back(Button{.key = link.key, .label = link.label, .icon = link.icon, .variant = ButtonVariant::outlined,
                               .onPressed = replaceWith(context, link.target)});
    }
    return _Card{.key = "sales-quick-actions",
                 .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = {_CardTitle{.icon = "bolt", .title = "Quick actions", .subtitle = "Jump to common sales tasks"},
                                              Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}}}};
  }
};

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Two cards side by side (`left` : `right` wide) on a wide body, else one above the other.
Node pair(bool wide, Node left, Node right, int leftFlex = 1) {
  if (!wide) {
    return Column{.gap = kGap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {std::move(left), std::move(right)}};
  }
  return Row{.gap = kGap, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Expanded{.flex = leftFlex, .child = std::move(left)}, Expanded{.flex = 1, .child = std::move(right)}}};
}

struct _DashboardBody {
  _DashboardData data;
  bool reloading = false;
  Node build(BuildContext&) const {
    const _DashboardData d = data;
    const bool busy = reloading;
    return LayoutBuilder{.key = "sales-dashboard-body", .builder = [d, busy](BuildContext&, const Constraints& constraints) -> Node {
      const double width = constraints.maxWidth;
      const bool wide = width >= 1000;
      Nodes children;
      Node figures = _KpiGrid{.data = d, .width = width};
      if (busy) {
        figures = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                         .children = {LinearProgress{.key = "sales-dashboard-reloading", .height = 2}, std::move(figures)}};
      }
      children.push_back(std::move(figures));
      children.push_back(pair(wide, ui::view<_TrendCardState>(_TrendCard{.data = d}), _AttentionCard{.data = d}, 2));
      children.push_back(pair(wide,
                              _RankedCard{.key = "sales-top-products", .icon = "inventory_2", .title = "Top products",
                                          .subtitle = "By revenue in " + lowered(d.periodLabel), .rows = d.topProducts,
                                          .emptyMessage = "No products sold in this period.", .barColor = kGreen},
                              _RankedCard{.key = "sales-payment-mix", .icon = "credit_card", .title = "How customers paid",
                                          .subtitle = "Share of revenue by payment method", .rows = d.paymentMethods,
                                          .emptyMessage = "No payments recorded in this period.", .barColor = kDeepBlue, .shareMode = true}));
      children.push_back(pair(wide,
                              _RankedCard{.key = "sales-top-customers", .icon = "person", .title = "Top customers",
                                          .subtitle = "Named customers only; walk-in sales are excluded", .rows = d.topCustomers,
                                          .emptyMessage = "No named customers bought in this period.", .barColor = kAmber},
                              _QuickActions{}));
      return Column{.gap = kGap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = std::move(children)};
    }};
  }
};

struct _ErrorPanel {
  std::string message;
  std::function<void()> onRetry;
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    const std::string text = withoutExceptionPrefix(message);
    return _Card{.key = "sales-dashboard-error",
                 .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                 .children = {Icon{.name = "error_outline", .size = 40, .color = kRed},
                                              Text{.text = "Could not load sales figures", .style = {.size = 16, .weight = 700, .color = tones.strong}},
                                              Text{.text = text, .style = {.size = 13, .color = tones.muted}, .align = TextAlign::center},
                                              Button{.key = "sales-dashboard-retry", .label = "Try again", .icon = "refresh",
                                                     .variant = ButtonVariant::outlined, .onPressed = onRetry}}}};
  }
};

struct _DashboardSkeleton {
  Node build(BuildContext&) const { return SkeletonList{.key = "sales-dashboard-loading", .count = 6}; }
};

}  // namespace

// ---- trend ----

Node _TrendCardState::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const _DashboardData& d = props().data;
  const bool orders = showOrders_;
  const std::string per = d.trendGranularity == "hour" ? "hour" : d.trendGranularity == "month" ? "month" : "day";
  Node modes = SegmentedButtons{.key = "sales-trend-mode",
                                .segments = {{.value = "revenue", .label = "Revenue"}, {.value = "orders", .label = "Orders"}},
                                .selected = orders ? "orders" : "revenue",
                                .onChanged = [this](const std::string& value) {
                                  setState([&] {
                                    showOrders_ = value == "orders";
                                    tapped_.reset();
                                  });
                                }};
  Nodes column{_CardTitle{.icon = "bar_chart", .title = orders ? "Orders over time" : "Revenue over time",
                          .subtitle = "Per " + per + " · tap a bar for its value", .trailing = std::move(modes)}};
  std::vector<double> values;
  double peak = 0;
  for (const auto& point : d.trend) {
    values.push_back(orders ? static_cast<double>(point.orders) : point.revenue);
    peak = std::max(peak, values.back());
  }
  if (peak > 0) {
    const int step = trendLabelStep(d.trend.size());
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < d.trend.size(); ++i) labels.push_back(i % static_cast<std::size_t>(step) == 0 ? d.trend[i].label : "");
    ValueFormat axis = orders ? ValueFormat([](double v) { return std::to_string(static_cast<long long>(std::llround(v))); })
                              : ValueFormat([](double v) { return PriceFormatter::formatAxisCompact(v); });
    column.push_back(BarChart{.key = "sales-trend-chart",
                              .categories = std::move(labels),
                              .series = {{.label = orders ? "Orders" : "Revenue", .color = orders ? kDeepBlue : kGreen, .values = std::move(values)}},
                              .height = 230,
                              .maxValue = peak * 1.15,
                              .formatValue = std::move(axis),
                              .onBarTap = [this](int category, int) { setState([&] { tapped_ = category; }); }});
    if (tapped_ && *tapped_ >= 0 && static_cast<std::size_t>(*tapped_) < d.trend.size()) {
      const _TrendPoint& point = d.trend[static_cast<std::size_t>(*tapped_)];
      column.push_back(Box{.key = "sales-trend-tip", .padding = EdgeInsets::symmetric(12, 8), .color = tones.canvas, .radius = BorderRadius::all(8),
                           .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                           .children = {Text{.text = point.label, .style = {.size = 12, .weight = 700, .color = tones.strong}},
                                                        Text{.text = PriceFormatter::format(point.revenue), .style = {.size = 12, .color = tones.strong}},
                                                        Text{.text = std::to_string(point.orders) + (point.orders == 1 ? " order" : " orders"),
                                                             .style = {.size = 12, .color = tones.muted}}}}});
    }
  } else {
    column.push_back(_EmptyState{.key = "sales-trend-empty", .icon = "bar_chart", .message = "No sales in this period yet."});
  }
  return _Card{.key = "sales-trend", .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(column)}};
}

// ---- dashboard ----

void SalesDashboard::_reload() { invalidate(salesDashboardRangeProvider(props().query)); }

void SalesDashboard::_pickCustom() {
  auto pick = [](SalesDashboard* self) -> async::Task<void> {
    const auto alive = self->lifetime();
    const Timestamp now = wallClockNow();
    const Date today = localDateOf(now);
    const SalesDashboardQuery asked = self->props().query;
    const Date initial = asked.startDate && asked.endDate ? localDateOf(*asked.startDate)
                                                          : localDateOf(now - std::chrono::seconds(1123200));
    DatePickerOptions options{.initial = initial,
                              .first = Date{today.year() - std::chrono::years(5), std::chrono::January, std::chrono::day{1}},
                              .last = today,
                              .title = "Choose the dates to show"};
    const std::optional<DateRange> chosen = co_await showDateRangePicker(self->context(), options);
    if (!alive.alive() || !chosen) co_return;
    const Date first = std::min(chosen->start, chosen->end);
    const Date last = std::max(chosen->start, chosen->end);
    if (self->props().onQueryChanged) {
      self->props().onQueryChanged(SalesDashboardQuery{.period = "custom", .startDate = localMidnight(first), .endDate = localMidnight(last)});
    }
  };
  ui::spawnFor(*this, pick(this), "sales dashboard dates");
}

Node SalesDashboard::periodBar(BuildContext& context, const _DashboardData* shown) {
  const KitTones tones = kitTones(context.theme());
  const SalesDashboardQuery& query = props().query;
  Nodes chips;
  for (const SalesDashboardPeriod& period : salesDashboardPeriods()) {
    const std::string key = period.key;
    const bool custom = key == "custom";
    std::string label = period.label;
    if (custom && query.period == "custom") {
      const std::string range = _rangeText(query.startDate, query.endDate);
      if (!range.empty()) label = range;
    }
    chips.push_back(Chip{.key = "sales-period-" + key, .label = std::move(label), .icon = custom ? "date_range" : "",
                         .selected = query.period == key, .onPressed = [this, key, custom] {
                           if (custom) {
                             _pickCustom();
                             return;
                           }
                           if (props().onQueryChanged) props().onQueryChanged(SalesDashboardQuery{.period = key});
                         }});
  }
  Nodes column{TavrinHorizontalScroller{.key = "sales-periods", .children = std::move(chips), .spacing = 8}};
  if (shown && shown->offline) {
    column.push_back(Row{.key = "sales-range-line", .gap = 6,
                         .children = {Icon{.name = "cloud_off", .size = 14, .color = kAmber},
                                      Flexible{.child = Text{.text = "Offline: today and the last 7 days only",
                                                             .style = {.size = 12, .weight = 700, .color = kAmber}, .maxLines = 1}}}});
  } else if (shown && shown->startDate) {
    std::vector<TextSpan> spans{TextSpan{.text = shown->rangeText(), .style = {.weight = 700, .color = tones.strong}}};
    if (shown->previousStartDate) {
      spans.push_back(TextSpan{.text = "  \u00b7  compared with " + shown->previousRangeText(), .style = {.color = tones.muted}});
    }
    column.push_back(Text{.key = "sales-range-line", .spans = std::move(spans), .style = {.size = 12}, .maxLines = 2});
  }
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
}

Node SalesDashboard::build(BuildContext& context) {
  const auto& answer = watch(salesDashboardRangeProvider(props().query));
  std::optional<_DashboardData> shown;
  if (const nlohmann::json* value = answer.valueOrNull()) shown = _DashboardData::from(*value);
  Node content;
  if (answer.hasError() && !answer.isLoading()) {
    content = _ErrorPanel{.message = answer.errorMessage(), .onRetry = [this] { _reload(); }};
  } else if (shown) {
    content = _DashboardBody{.data = *shown, .reloading = answer.isLoading()};
  } else if (answer.hasError()) {
    content = _ErrorPanel{.message = answer.errorMessage(), .onRetry = [this] { _reload(); }};
  } else {
    content = _DashboardSkeleton{};
  }
  Node bar = periodBar(context, shown ? &*shown : nullptr);
  return LayoutBuilder{.key = "sales-dashboard", .builder = [this, bar, content](BuildContext& c, const Constraints& constraints) -> Node {
    const double width = constraints.maxWidth;
    const double side = width >= 1200 ? 24 : width >= 600 ? 20 : 14;
    return Box{.color = kitTones(c.theme()).canvas,
               .child = WorkspaceRefreshIndicator{
                   .onRefresh = [this] { _reload(); },
                   .child = Scroll{.padding = EdgeInsets::only(side, 14, side, 28),
                                   .child = Column{.gap = kGap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                   .children = {bar, content}}}}};
  }};
}

// ---- screen ----

void SalesScreen::_loadData() {
  invalidate(salesDashboardRangeProvider(query_));
  invalidate(salesDashboardStatsProvider);
}

Node SalesScreen::build(BuildContext&) {
  return LayoutBuilder{.key = "sales-screen", .builder = [this](BuildContext& c, const Constraints& constraints) -> Node {
    const bool wide = constraints.maxWidth >= 720;
    Nodes actions;
    if (wide) {
      actions.push_back(Button{.key = "sales-reports", .label = "Sales reports", .icon = "analytics", .variant = ButtonVariant::outlined,
                               .onPressed = replaceWith(c, "/reports/sales"), .minHeight = 36.0});
    } else {
      actions.push_back(PageActionButton{.key = "sales-reports", .icon = "analytics", .label = "Reports", .tooltip = "Sales reports",
                                         .onPressed = replaceWith(c, "/reports/sales")});
    }
    actions.push_back(SizedBox{.width = 8.0});
    actions.push_back(PageActionButton{.key = "sales-new-sale", .icon = "point_of_sale", .label = "New sale", .tooltip = "New Sale",
                                       .onPressed = replaceWith(c, "/pos/terminal")});
    actions.push_back(SizedBox{.width = 8.0});
    actions.push_back(WorkspaceRefreshButton{.key = "sales-refresh", .tooltip = "Refresh", .onPressed = [this] { _loadData(); }});
    actions.push_back(SizedBox{.width = 8.0});
    SalesDashboardProps dashboard{.query = query_, .onQueryChanged = [this](SalesDashboardQuery next) {
                                    setState([&] { query_ = std::move(next); });
                                  }};
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {AppBar{.title = wide ? "Sales & CRM Dashboard" : "Sales & CRM", .actions = std::move(actions)},
                               Expanded{.child = ui::view<SalesDashboard>(std::move(dashboard))}}};
  }};
}
