/*
 * Draws the restaurant's landing page: a row of figures, today's sales split, the next bookings
 * and two charts. The screen watches the dashboard and sign-in providers, decides who may see
 * sales figures, and lays the cards out for the width it is given. The bookings card watches its
 * own provider, so it loads and fails apart from the rest. The chart helpers are plain functions
 * that turn a loaded dashboard into a card and keep no state. A refresh invalidates the providers,
 * and the watching views then rebuild from the new values.
 */
#include "screens/verticals/restaurant/restaurant_dashboard_screen.hpp"

#include <memory>

#include "core/components/trend_charts.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_reservations_provider.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/restaurant/front_pages.hpp"
#include "screens/verticals/restaurant/front_rules.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "ui/consumer_view.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using namespace ui;

// A plain aggregate used directly as a child node: its build turns the fields into a tinted row
// with an icon, two lines of text and a button. The one colour serves the icon at full strength
// and the background at 0.08 opacity.
struct DashboardServiceRow {
  std::string icon;
  Color color;
  std::string title;
  std::string text;
  std::string buttonLabel;
  std::function<void()> onPressed;

  Node build(BuildContext& context) const {
    return Box{.padding = EdgeInsets::all(12), .color = color.withOpacity(0.08), .radius = BorderRadius::all(12),
               .child = Row{.gap = 12,
                            .children = {Icon{.name = icon, .color = color},
                                         Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                  .children = {Text{.text = title, .style = {.weight = 700}},
                                                                               Text{.text = text, .style = {.size = 12,
                                                                                                           .color = context.theme().colors.onSurfaceVariant}}}}},
                                         Button{.label = buttonLabel, .variant = ButtonVariant::text, .onPressed = onPressed}}}};
  }
};

// The next bookings: pending or confirmed, from half an hour ago.
class DashboardComingUp final : public ConsumerStatefulView {
 public:
  // Watches the bookings itself, so a change in them rebuilds this card without the dashboard
  // figures being loaded again.
  Node build(BuildContext& context) override {
    const auto& bookings = watch(restaurantReservationsProvider);
    std::vector<TableReservation> coming;
    // The list stays empty when the provider reports an error, even if it still holds older
    // bookings. The error row then stands alone instead of above entries that may be out of date.
    if (bookings.hasValue() && !bookings.hasError()) coming = bookingsComingUp(bookings.value(), wallClockNow());
    const Color muted = context.theme().colors.onSurfaceVariant;
    Nodes rows;
    // Bookings that could not be read are said as such: "none coming up" would tell the floor there are none.
    if (bookings.hasError()) {
      rows.push_back(ErrorRetry{.key = "dashboard-bookings-failed", .what = "the bookings", .failure = bookings.error(),
                                .onRetry = [this] { container().invalidate(restaurantReservationsProvider); }});
    } else if (coming.empty()) {
      rows.push_back(Text{.key = "dashboard-no-bookings", .text = "No bookings coming up.", .style = {.color = muted}});
    }
    for (const TableReservation& booking : coming) {
      const TimeOfDay at = localTimeOfDay(booking.reservedFor);
      // The time sits in a box of fixed width so that the guest names line up from row to row.
      Nodes line{Box{.width = 64, .child = Text{.text = formatTimeOfDay(at, true), .style = {.weight = 700}}},
                 Expanded{.child = Text{.text = booking.guestName + " · " + countText(booking.partySize, "guest"), .maxLines = 1}}};
      // A booking may have no table number, in which case the label is dropped instead of reading
      // \"Table\" with nothing after it.
      if (!booking.tableNumber.empty()) line.push_back(Text{.text = "Table " + booking.tableNumber, .style = {.size = 12, .color = muted}});
      rows.push_back(Row{.key = Key("dashboard-booking-" + std::to_string(booking.id)), .gap = 8, .children = std::move(line)});
    }
    return TavrinSectionCard{.key = "dashboard-coming-up",
                             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(rows)},
                             .title = "Coming up",
                             .trailing = Button{.label = "Bookings", .variant = ButtonVariant::text, .onPressed = [this] {
                                                      // this->context() is read when the button is
                                                      // pressed, so the callback does not hold on to the
                                                      // build parameter.
                                                      goFromPage(this->context(), "/verticals/restaurant/reservations");
                                                    }},
                             .look = CardLook::module};
  }
};

// Turns the daily figures into parallel lists, where one index means the same day in the labels,
// both series and the tooltips. Each pass of the loop must add exactly one entry to each list.
Node salesTrendCard(const RestaurantDashboard& dashboard) {
  double total = 0;
  std::vector<double> dineIn;
  std::vector<double> takeaway;
  std::vector<Date> dates;
  for (const RestaurantDashboardDay& day : dashboard.daily) {
    // The total covers both series, so the subtitle speaks of all sales while the bars keep
    // dine-in and takeaway apart.
    total += day.dineIn + day.takeaway;
    dineIn.push_back(day.dineIn);
    takeaway.push_back(day.takeaway);
    dates.push_back(localDateOf(day.date));
  }
  std::string subtitle;
  // Guards the division below. With no days the subtitle stays empty and the chart gets empty
  // series.
  if (!dashboard.daily.empty()) {
    // The average divides by the number of days received, not by a fixed 14: a total of 700 over 7
    // entries gives 100 a day.
    subtitle = PriceFormatter::formatCompact(total) + " · " + PriceFormatter::formatCompact(total / static_cast<double>(dashboard.daily.size())) +
               " a day";
  }
  // The labels and the index of today's bar come from the same date list, so the highlight matches
  // the order of the bars.
  const DayLabels days = dayLabels(dates);
  return TavrinSectionCard{.key = "dashboard-sales-trend",
                           .child = PeriodBarChart{.labels = days.labels, .tooltipTitles = days.tooltips, .series = {dineIn, takeaway},
                              .seriesNames = {"Dine-in", "Takeaway"},
                              .formatValue = [](double value) { return PriceFormatter::format(value); },
                              .formatAxis = chartAxisMoney, .height = 200, .highlightIndex = days.today, .grouped = false},
                           .title = "Sales, last 14 days", .subtitle = std::move(subtitle), .look = CardLook::module};
}

// Plots today's order counts for the range of hours that hoursChart chooses, with the current hour
// highlighted if it lies in that range.
Node hoursCard(const RestaurantDashboard& dashboard) {
  const HoursChart chart = hoursChart(dashboard.hourly);
  const int nowHour = localTimeOfDay(wallClockNow()).hour;
  std::vector<std::string> labels;
  std::vector<std::string> titles;
  std::vector<double> counts;
  // Stays empty when the current hour is outside the plotted range, so no bar is highlighted.
  std::optional<int> highlight;
  // Both ends are included: a range from 8 to 14 gives seven bars.
  for (int hour = chart.first; hour <= chart.last; ++hour) {
    // Only hours divisible by three get a printed label, to keep the axis readable. The others
    // push an empty string, since skipping them would shift the later labels against their bars.
    labels.push_back(hour % 3 == 0 ? std::to_string(hour) : std::string());
    titles.push_back(hourTooltipTitle(hour));
    // counts is indexed by the hour of the day, not by the bar's position. With a first hour of 8,
    // the value for 10 is read from index 10 and becomes the third bar.
    counts.push_back(static_cast<double>(chart.counts[static_cast<std::size_t>(hour)]));
    // The highlight is a bar position, so the first hour is subtracted: 11 in a range starting at
    // 8 gives index 3.
    if (hour == nowHour) highlight = hour - chart.first;
  }
  return TavrinSectionCard{.key = "dashboard-hours",
                           .child = PeriodBarChart{.labels = std::move(labels), .tooltipTitles = std::move(titles), .series = {std::move(counts)},
                              .seriesNames = {"Orders"}, .formatValue = [](double value) { return ordersCount(value); },
                              .formatAxis = [](double value) {
                                // Orders are whole numbers, so fractional axis steps stay blank:
                                // 2.5 rounds to 3, differs and gives no label, while 2.0 gives
                                // \"2\".
                                const double whole = std::round(value);
                                return whole == value ? std::to_string(static_cast<std::int64_t>(whole)) : std::string();
                              },
                              .height = 200, .highlightIndex = highlight},
                           .title = "Orders today by hour", .subtitle = hoursSubtitle(chart), .look = CardLook::module};
}

}  // namespace

// Invalidates the dashboard figures together with the tables, kitchen orders and bookings, so that
// pages sharing those providers also see fresh data. It waits only for the dashboard; the bookings
// card follows its own provider.
async::Task<void> RestaurantDashboardScreen::refresh() {
  state::Container& providers = container();
  providers.invalidate(restaurantDashboardProvider);
  providers.invalidate(restaurantTablesProvider);
  providers.invalidate(restaurantKitchenOrdersProvider);
  providers.invalidate(restaurantReservationsProvider);
  // Shown by the screen.
  co_await nextValueOf(providers, restaurantDashboardProvider);
}

// Chooses between skeleton, error and content for the body. The scaffold around it is the same in
// each case, so navigation and the seating button work before the figures arrive.
Node RestaurantDashboardScreen::build(BuildContext& context) {
  const auto& loaded = watch(restaurantDashboardProvider);
  const AuthState& auth = watch(authProvider);
  // Holding any one of these permissions is enough. With nobody signed in the result is false,
  // which hides the sales figures unless the dashboard itself is scoped to a cashier.
  const bool manager = auth.user && auth.user->hasAnyPermission({"manage_settings", "approve_session", "view_cashreconciliation"});
  Node body;
  if (!loaded.hasValue() && !loaded.hasError()) {
    // The skeleton covers the first load here and, further down, a retry after an error with no
    // figures held. If older figures are held, they stay on screen during a reload.
    body = ModuleDashboardSkeleton{};
  } else if (loaded.hasError() && !loaded.isLoading()) {
    // A settled error takes the place of older figures, so numbers from before a failed reload are
    // not taken for current ones.
    body = ErrorRetry{.what = "the restaurant dashboard", .failure = loaded.error(), .onRetry = [this] { spawnFor(*this, refresh(), "reloading the dashboard"); }};
  } else if (!loaded.hasValue()) {
    body = ModuleDashboardSkeleton{};
  } else {
    // The layout builder runs after this function has returned, so it shares ownership of a copy.
    // A reference into the provider's value could dangle after a reload.
    const auto dashboard = std::make_shared<const RestaurantDashboard>(loaded.value());
    const bool cashier = dashboard->salesScope == std::optional<std::string>("cashier");
    // A cashier sees sales because the figures are then limited to that scope; a wider scope needs
    // one of the manager permissions.
    const bool showSales = cashier || manager;
    const double window = context.metrics().size.width;
    const double side = modulePageSidePadding(window);
    // The gap follows the window's width, while the column choices below follow the width left for
    // the content. The two can therefore switch at different window sizes.
    const double gap = ResponsiveBreakpoints::isDesktop(window) ? 16 : 12;
    body = WorkspaceRefreshIndicator{
        .onRefresh = [this]() -> async::Task<void> { co_await refresh(); },
        .child = Scroll{
            .padding = EdgeInsets::only(side, 16, side, 28),
            .child = LayoutBuilder{.builder = [this, dashboard, cashier, showSales, gap](BuildContext&, const Constraints& constraints) -> Node {
              const RestaurantDashboard& d = *dashboard;
              const double width = constraints.maxWidth;
              const bool wide = width >= 900;
              Nodes column;
              // No tables in any of the three states is read as a floor that is not set up yet.
              // The hint comes first in the column, and the usual cards still follow it.
              if (d.tablesAvailable + d.tablesOccupied + d.tablesReserved == 0) {
                column.push_back(Box{.key = "dashboard-setup", .padding = EdgeInsets::all(12), .color = front_colors::amber.withOpacity(0.12),
                                     .radius = BorderRadius::all(12),
                                     .child = Row{.gap = 10,
                                                  .children = {Icon{.name = "info", .color = front_colors::amber},
                                                               Expanded{.child = Text{.text = "Add your dining tables before seating guests. Takeaway sales can still run from POS."}},
                                                               Button{.label = "Set up floor", .variant = ButtonVariant::text, .onPressed = [this] {
                                                                        goFromPage(this->context(), "/verticals/restaurant/floor-plan");
                                                                      }}}}});
              }
              // Four cards to a row from 900, two from 350 and one below that.
              const int columns = wide ? 4 : width >= 350 ? 2 : 1;
              // The gaps between the columns are taken off before dividing. A width of 1000 with
              // gaps of 16 gives (1000 - 48) / 4 = 238, so four cards fit exactly on one line.
              const double cardWidth = (width - (columns - 1) * gap) / columns;
              // Returns a callback for a route. The route is captured by value because the
              // parameter is gone by the time the card is tapped.
              auto go = [this](std::string route) { return [this, route] { goFromPage(this->context(), route); }; };
              Nodes cards{
                  TavrinStatCard{.key = "dashboard-occupied", .label = "Tables occupied",
                                 .value = std::to_string(d.tablesOccupied), .icon = "table_restaurant",
                                 .color = front_colors::red, .caption = std::to_string(d.tablesAvailable) + " available",
                                 .onTap = go("/verticals/restaurant/floor-plan")},
                  TavrinStatCard{.key = "dashboard-kitchen", .label = "Kitchen tickets",
                                 .value = std::to_string(d.activeKitchenTickets), .icon = "soup_kitchen",
                                 .color = front_colors::amber, .caption = "Active now",
                                 .onTap = go("/verticals/restaurant/kitchen")},
                  TavrinStatCard{.key = "dashboard-bookings", .label = "Bookings",
                                 .value = std::to_string(d.pendingReservations), .icon = "event_seat",
                                 .color = front_colors::blue, .caption = "Need attention",
                                 .onTap = go("/verticals/restaurant/reservations")}};
              if (showSales) {
                // Left empty for a cashier, so the card does not lead to the reports page. A
                // manager with unscoped figures gets the link.
                std::function<void()> tap;
                if (!cashier) tap = [this] { pushFromPage(this->context(), "/reports"); };
                // The value and the caption both add dine-in and takeaway, so they agree with the
                // two rows of the service card below.
                cards.push_back(TavrinStatCard{.key = "dashboard-sales", .label = cashier ? "My sales today" : "Today's sales",
                                               .value = PriceFormatter::formatCompact(d.todayDineInRevenue + d.todayTakeawayRevenue),
                                               .icon = "payments", .color = front_colors::green,
                                               .caption = countText(d.todayDineInOrders + d.todayTakeawayOrders, "order"),
                                               .onTap = std::move(tap)});
              }
              Nodes sized;
              // The cards are moved into boxes of equal width, so the cards list must not be used
              // after this loop.
              for (Node& card : cards) sized.push_back(Box{.width = cardWidth, .child = std::move(card)});
              column.push_back(Wrap{.key = "dashboard-metrics", .spacing = gap, .runSpacing = gap, .children = std::move(sized)});

              // Stays an empty node when sales are hidden. The layout below tests it before adding
              // it, so no blank slot appears.
              Node serviceCard;
              if (showSales) {
                serviceCard = TavrinSectionCard{.key = "dashboard-service",
                                                .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = {DashboardServiceRow{.icon = "restaurant", .color = front_colors::blue, .title = "Dine-in",
                                                                     .text = countText(d.todayDineInOrders, "order") + " · " +
                                                                             PriceFormatter::format(d.todayDineInRevenue),
                                                                     .buttonLabel = "Floor", .onPressed = go("/verticals/restaurant/floor-plan")},
                                                 DashboardServiceRow{.icon = "takeout_dining", .color = front_colors::green, .title = "Takeaway",
                                                                     .text = countText(d.todayTakeawayOrders, "order") + " · " +
                                                                             PriceFormatter::format(d.todayTakeawayRevenue),
                                                                     .buttonLabel = "POS", .onPressed = go("/pos/terminal")}}},
                                                .title = "Today's sales", .look = CardLook::module};
              }
              Node comingUp = view<DashboardComingUp>();
              // Side by side, the service card comes first. In a single column the bookings lead,
              // so they are reached without scrolling past the sales.
              if (wide) {
                Nodes row;
                if (serviceCard) row.push_back(Expanded{.child = serviceCard});
                // When the service card is absent, this is the only expanded child and takes the
                // whole row.
                row.push_back(Expanded{.child = comingUp});
                column.push_back(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)});
              } else {
                column.push_back(comingUp);
                if (serviceCard) column.push_back(serviceCard);
              }
              // The charts show revenue and order counts, so they follow the same rule as the
              // sales cards.
              if (showSales) {
                if (wide) {
                  // The trend has more bars to fit and gets three fifths of the width left after
                  // the gap: of 900, that is 540 against 360 for the hours.
                  column.push_back(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start,
                                       .children = {Expanded{.flex = 3, .child = salesTrendCard(d)}, Expanded{.flex = 2, .child = hoursCard(d)}}});
                } else {
                  column.push_back(salesTrendCard(d));
                  column.push_back(hoursCard(d));
                }
              }
              return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                            .children = std::move(column)};
            }}}};
  }
  return ModulePageScaffold{.selectedIndex = 0,
                            .navItems = restaurantNavItems(),
                            .title = "Restaurant",
                            .subtitle = "Today\u2019s service and sales",
                            .body = std::move(body),
                            .actions = {Button{.key = "dashboard-seat", .label = "Seat guests", .icon = "restaurant",
                                               .variant = ButtonVariant::tonal,
                                               .onPressed = [this] { goFromPage(this->context(), "/verticals/restaurant/service"); }}},
                            .onRefresh = [this]() -> async::Task<void> { co_await refresh(); }};
}
