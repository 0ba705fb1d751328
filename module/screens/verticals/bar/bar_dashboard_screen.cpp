/*
 * Builds the bar's home page from two separate reads: barSummaryProvider supplies the figures, the
 * takings chart and the best sellers, while openTabsProvider supplies the list of tabs open
 * longest, which is a view of its own. The page picks between skeleton, error and content by the
 * summary alone, so a failed read of the tabs stays inside its own card. refresh() invalidates
 * both reads. Opening a tab is left to openBarTab(), which works with the write key this screen
 * holds.
 */
#include "screens/verticals/bar/bar_dashboard_screen.hpp"

#include <cmath>
#include <memory>

#include "core/utils/pack_units.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/trend_charts.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/bar/bar_tabs_screen.hpp"
#include "screens/verticals/restaurant/front_pages.hpp"
#include "screens/verticals/restaurant/front_rules.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using namespace ui;

// The tabs open longest: at most six, oldest first.
class BarLongestOpen final : public ConsumerStatefulView {
 public:
  Node build(BuildContext&) override {
    const auto& tabs = watch(openTabsProvider);
    std::vector<ServiceCheck> oldest;
    // One clock reading serves both the sorting and the ages, so the rows agree with each other.
    const Timestamp now = wallClockNow();
    // An error wins over a value that is still held: the list then stays empty and the error row
    // stands alone.
    if (tabs.hasValue() && !tabs.hasError()) oldest = tabsOldestFirst(tabs.value(), now);
    // The cut comes after the sort, so nine tabs leave the six oldest. The size check matters
    // because resize(6) on four tabs would add two default-made ones.
    if (oldest.size() > 6) oldest.resize(6);
    Nodes rows;
    // Tabs that could not be read are said as such, not as no open tab.
    if (tabs.hasError()) {
      // The retry invalidates the tabs only; the summary around this card keeps what it has.
      rows.push_back(ErrorRetry{.key = "bar-longest-failed", .what = "the open tabs", .failure = tabs.error(),
                                .onRetry = [this] { container().invalidate(openTabsProvider); }});
    } else if (oldest.empty()) {
      rows.push_back(Text{.key = "bar-longest-none", .text = "No open tabs."});
    }
    for (const ServiceCheck& tab : oldest) {
      const std::string id = std::to_string(tab.id);
      // The fixed width of the age lines up the titles from row to row. The title takes the space
      // left and stays on one line, so a long name can't push out the total.
      Nodes line{Box{.width = 64, .child = Text{.text = tabAge(tab.createdAt, now), .style = {.weight = 700}}},
                 Expanded{.child = Text{.text = barTabTitle(tab), .maxLines = 1}}};
      if (tab.isBilled()) line.push_back(Icon{.key = Key("bar-longest-billed-" + id), .name = "receipt", .size = 16, .color = front_colors::amber});
      line.push_back(Text{.text = PriceFormatter::format(tab.totals.total), .style = {.weight = 700}});
      // The id is captured by value because tab refers into a local vector that is gone once build
      // returns, long before a tap.
      rows.push_back(Tappable{.key = Key("bar-longest-" + id), .onTap = [this, checkId = tab.id] { pushFromPage(context(), barTabRoute(checkId)); },
                              .label = barTabTitle(tab),
                              .child = Box{.padding = EdgeInsets::symmetric(4, 6), .child = Row{.gap = 8, .children = std::move(line)}}});
    }
    return TavrinSectionCard{.key = "bar-longest",
                             .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(rows)},
                             .title = "Open longest", .trailing = Button{.label = "All tabs", .variant = ButtonVariant::text,
                                                    .onPressed = [this] { goFromPage(this->context(), "/verticals/bar/tabs"); }},
                             .look = CardLook::module};
  }
};

Node takingsCard(const BarSummary& summary) {
  DailyValues takings;
  for (const BarDailyRevenue& day : summary.daily) takings.add(localDateOf(day.date), day.revenue);
  // Read before takings is moved into the chart below: the fields are initialised in order, so the
  // subtitle is worked out after the move. With no days the subtitle is empty rather than a zero
  // amount.
  const double total = takings.total;
  return TavrinSectionCard{.key = "bar-takings",
                           .child = dailyBarChart(std::move(takings), "Takings", [](double value) { return PriceFormatter::format(value); },
                                                  chartAxisMoney, 200),
                           .title = "Takings, last 14 days",
                           .subtitle = summary.daily.empty() ? std::string() : PriceFormatter::formatCompact(total) + " from tabs",
                           .look = CardLook::module};
}

// Order and period are those of summary.topDrinks; nothing is sorted or filtered by date here.
Node bestSellersCard(const BarSummary& summary) {
  std::vector<::RankedItem> items;
  for (const BarTopDrink& drink : summary.topDrinks) items.push_back({.label = drink.name, .value = drink.quantity});
  return TavrinSectionCard{.key = "bar-best-sellers",
                           .child = ::RankedBars{.items = std::move(items), .formatValue = barSoldText},
                           .title = "Best sellers this week", .look = CardLook::module};
}

}  // namespace

std::string barSoldText(double quantity) {
  // Rounds to one decimal before formatting: 2.46 becomes 24.6, then 25, then 2.5, while 12.04
  // becomes 120.4, then 120, then 12.
  return formatQuantity(std::round(quantity * 10) / 10) + " sold";
}

// The count of open tabs and the list of the oldest come from different providers, so dropping
// just one would leave the other on its earlier read.
void BarDashboardScreen::refresh() {
  container().invalidate(barSummaryProvider);
  container().invalidate(openTabsProvider);
}

Node BarDashboardScreen::build(BuildContext& context) {
  const auto& loaded = watch(barSummaryProvider);
  Node body;
  if (!loaded.hasValue() && !loaded.hasError()) {
    body = ModuleDashboardSkeleton{};
  } else if (loaded.hasError() && !loaded.isLoading()) {
    // An error shows only when no load is running, and it then hides even a value read earlier.
    // During a reload a value still held falls through to the content, which stays on screen.
    body = ErrorRetry{.what = "the bar dashboard", .failure = loaded.error(), .onRetry = [this] { refresh(); }};
  } else if (!loaded.hasValue()) {
    // Reached when a load runs after an error and there is no value to show meanwhile.
    body = ModuleDashboardSkeleton{};
  } else {
    // The layout builder runs after this function has returned, so it shares ownership of the
    // summary instead of referring to a local.
    const auto summary = std::make_shared<const BarSummary>(loaded.value());
    const double window = context.metrics().size.width;
    const bool desktop = ResponsiveBreakpoints::isDesktop(window);
    const double side = modulePageSidePadding(window);
    body = WorkspaceRefreshIndicator{
        .onRefresh = [this] { refresh(); },
        .child = Scroll{
            .padding = EdgeInsets::only(side, 16, side, 28),
            .child = LayoutBuilder{.builder = [this, summary, desktop](BuildContext&, const Constraints& constraints) -> Node {
              const BarSummary& s = *summary;
              const double width = constraints.maxWidth;
              // The window decides the number of columns, but the card width comes from the space
              // inside the side padding. On desktop 1000 gives (1000 - 48) / 4 = 238, and four
              // cards with three gaps of 16 fill it exactly; otherwise 360 gives (360 - 12) / 2 =
              // 174.
              const int columns = desktop ? 4 : 2;
              const double gap = desktop ? 16 : 12;
              const double cardWidth = (width - gap * (columns - 1)) / columns;
              // Makes a tap handler that owns a copy of the route; calling go() here doesn't
              // navigate yet.
              auto go = [this](std::string route) { return [this, route] { goFromPage(this->context(), route); }; };
              // The oldest tab's age is counted from its opening time at each layout, and "-"
              // stands in when the summary has no such time.
              Nodes cards{
                  TavrinStatCard{.key = "bar-open-tabs", .label = "Open tabs", .value = std::to_string(s.openTabs),
                                 .icon = "receipt_long", .color = front_colors::brandBlue,
                                 .caption = PriceFormatter::formatCompact(s.openTabsValue), .onTap = go("/verticals/bar/tabs")},
                  TavrinStatCard{.key = "bar-drinks-waiting", .label = "Drinks waiting",
                                 .value = std::to_string(s.drinksWaiting), .icon = "local_bar", .color = front_colors::amber,
                                 .caption = "At the bar", .onTap = go("/verticals/bar/orders")},
                  TavrinStatCard{.key = "bar-oldest-tab", .label = "Oldest tab",
                                 .value = s.oldestTabOpenedAt ? tabAge(s.oldestTabOpenedAt, wallClockNow()) : std::string("-"),
                                 .icon = "schedule", .color = front_colors::blue, .caption = "Open",
                                 .onTap = go("/verticals/bar/tabs")},
                  TavrinStatCard{.key = "bar-takings-today", .label = "Takings today",
                                 .value = PriceFormatter::formatCompact(s.todayRevenue), .icon = "payments",
                                 .color = front_colors::green, .caption = countText(s.tabsClosedToday, "tab") + " closed",
                                 .onTap = [this] { pushFromPage(this->context(), "/reports"); }}};
              Nodes sized;
              for (Node& card : cards) sized.push_back(Box{.width = cardWidth, .child = std::move(card)});
              Nodes column{Wrap{.key = "bar-figures", .spacing = gap, .runSpacing = gap, .children = std::move(sized)}};
              if (desktop) {
                // The chart gets three parts and the best sellers two: of 1000, less the gap of
                // 16, about 590 and 394.
                column.push_back(Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                                     .children = {Expanded{.flex = 3, .child = takingsCard(s)}, Expanded{.flex = 2, .child = bestSellersCard(s)}}});
              } else {
                column.push_back(takingsCard(s));
                column.push_back(bestSellersCard(s));
              }
              column.push_back(view<BarLongestOpen>());
              return Column{.gap = desktop ? 16.0 : 12.0, .crossAxisAlignment = CrossAxisAlignment::stretch,
                            .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
            }}}};
  }
  // Both buttons share this handler and so the same tabKey_. openBarTab takes the key by
  // reference, which is why it is a member and not a local.
  auto open = [this] { spawnFor(*this, openBarTab(*this, container(), tabKey_), "opening a tab"); };
  // The scaffold is built outside the branches above, so the navigation and the buttons stay
  // usable while the summary loads or has failed.
  return ModulePageScaffold{
      .selectedIndex = 0,
      .navItems = barNavItems(),
      .title = "Bar",
      .subtitle = "Open tabs, drinks waiting and today's takings.",
      .body = std::move(body),
      .actions = {Button{.key = "bar-dashboard-open-tab", .label = "Open a tab", .icon = "add", .onPressed = open}},
      .compactActions = {},
      .floatingButton = AdaptiveFloatingActionButton{.key = "bar-dashboard-open-tab-floating", .onPressed = open, .label = "Open a tab",
                                                     .heroTag = "bar-dashboard-open-tab"},
      .onRefresh = [this] { refresh(); }};
}
