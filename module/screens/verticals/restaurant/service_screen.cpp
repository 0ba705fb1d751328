/*
 * Draws the dining tables and the open orders without a table from watched providers, and turns
 * taps into navigation or a new check. The repeating timer and `_refresh` only invalidate the two
 * list providers; fresh lists come back through `build`, which picks a skeleton, an error or
 * `content`. Beside the drawing, two subscriptions note which business each list was loaded for,
 * and the one for checks also sounds the front alert. Those notes let `build` hold back the lists
 * of the business shown before a switch. Seating and takeaways share one `opener_`, so while it is
 * opening a check the table tiles and the takeaway button are disabled.
 */
#include "screens/verticals/restaurant/service_screen.hpp"

#include <memory>

#include "core/components/filtered_list.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/restaurant/front_pages.hpp"
#include "screens/verticals/restaurant/front_rules.hpp"
#include "screens/verticals/restaurant/guest_dialog.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "ui/engine.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

// Used both as the spacing of the grid and in the tile width worked out in `content`; the two must
// agree, or a full row of tiles no longer fits its width.
constexpr double kServiceGap = 12;

// One table's tile. It holds its own copies of the table and the check, so it doesn't depend on
// the lists it was made from. No `check` means nobody is seated, which changes the lines, the
// colour strength and the border.
struct ServiceTableTile {
  DiningTable table;
  std::optional<ServiceCheck> check;
  double width = 160;
  bool enabled = true;
  std::function<void()> onTap;

  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    // Points into this tile's own `check`, so it is good only while the tile is; null stands for a
    // table without a check.
    const ServiceCheck* seated = check ? &*check : nullptr;
    // The clock is read at build time, so whatever the look derives from it moves on only when the
    // tile is built again.
    const TableTileLook look = tableTileLook(table, seated, context.metrics().use24HourClock, wallClockNow());
    const std::string id = std::to_string(table.id);
    Nodes lines{Row{.gap = 6,
                    .children = {Expanded{.child = Text{.text = table.displayName(), .style = {.size = 15, .weight = 700}, .maxLines = 1}},
                                 Icon{.name = "chair", .size = 16, .color = theme.colors.onSurfaceVariant},
                                 Text{.key = Key("service-guests-" + id), .text = look.guests, .style = {.size = 13, .weight = 600}}}}};
    if (seated) {
      // `total` is dereferenced without a test: `tableTileLook` has to fill it whenever it is
      // given a check.
      lines.push_back(Text{.key = Key("service-total-" + id), .text = *look.total, .style = {.size = 14, .weight = 700}, .maxLines = 1});
      lines.push_back(Text{.key = Key("service-line-" + id), .text = look.statusLine,
                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
      if (!look.badges.empty()) {
        Nodes badges;
        for (const FrontBadge& badge : look.badges) badges.push_back(FrontBadgePill{.badge = badge});
        lines.push_back(Wrap{.spacing = 4, .runSpacing = 4, .children = std::move(badges)});
      }
      if (!look.prepUpdate.empty()) {
        lines.push_back(Text{.text = look.prepUpdate, .style = {.size = 11, .italic = true}, .maxLines = 2});
      }
    } else {
      // Same key as the seated status line. Only one of the two branches runs, so the key stays
      // unique and the line is found the same way in both states.
      lines.push_back(Text{.key = Key("service-line-" + id), .text = look.statusLine,
                           .style = {.size = 13, .weight = 600, .color = look.color}, .maxLines = 1});
    }
    // A seated table gets the stronger fill (0.12 against 0.06) and the thicker border. The
    // minimum height keeps short tiles from shrinking below 108, while badges and a preparation
    // update can make one taller.
    return Tappable{.key = Key("service-table-" + id), .onTap = onTap, .label = table.displayName(),
                    .radius = BorderRadius::all(12), .enabled = enabled,
                    .child = Box{.padding = EdgeInsets::all(12), .width = width, .minHeight = 108,
                                 .color = look.color.withOpacity(seated ? 0.12 : 0.06),
                                 .border = {look.color.withOpacity(0.6), seated ? 1.6 : 1.0},
                                 .radius = BorderRadius::all(12),
                                 .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}};
  }
};

}  // namespace

void ServiceScreen::initState() {
  // The handle is kept in a member because the timer has to run as long as the screen does and be
  // dropped in `dispose`.
  reload_ = async::Loop::current().startTimer(
      kReloadEvery,
      [this, alive = lifetime()] {
        // The callback holds `this`, so a tick that comes after the view has gone must stop before
        // it reaches `container()`.
        if (!alive.alive()) return;
        // Nothing is awaited here: `build` watches both providers, so the reloaded lists redraw
        // the screen on their own.
        container().invalidate(openChecksProvider);
        container().invalidate(restaurantTablesProvider);
      },
      true);
}

void ServiceScreen::dispose() {
  // Drops the running timer first, then the two listeners, since all three callbacks capture
  // `this`.
  reload_ = {};
  checksHeard_.cancel();
  tablesHeard_.cancel();
}

// Takes a completely loaded list of checks from the listener in `build`. This is the one place
// where the front alert is sounded.
void ServiceScreen::heard(const std::vector<ServiceCheck>& checks) {
  const auto& tenant = read(currentTenantProvider);
  // Noted before the early return, so that a list loaded without a business counts as belonging to
  // 0, the value `build` compares with in that case.
  checksOf_ = tenant ? tenant->id : 0;
  if (!tenant) return;
  // The batch is told the business along with the alert keys, so keys are observed under the
  // business they came from. A true answer means there is something to sound.
  if (alerts_.observe(std::to_string(tenant->id), serviceAlertKeys(checks))) {
    async::spawn(playRestaurantAlert(tenant->id, RestaurantAlertChannel::front), "sounding the food ready alert");
  }
}

// Invalidates both lists and takes both futures before the first wait, so neither load has to wait
// for the other to finish. After that only the two local futures are used, no member of the view.
async::Task<void> ServiceScreen::_refresh() {
  state::Container& providers = container();
  providers.invalidate(openChecksProvider);
  providers.invalidate(restaurantTablesProvider);
  auto checks = providers.read(openChecksProvider.future());
  auto tables = providers.read(restaurantTablesProvider.future());
  try {
    co_await std::move(checks);
  } catch (const std::exception&) {
    // Shown by the body.
  }
  // Has its own `try`, so a failed load of the checks doesn't end the refresh before the tables
  // are in.
  try {
    co_await std::move(tables);
  } catch (const std::exception&) {
    // Shown by the body.
  }
}

async::Task<void> ServiceScreen::_newTakeaway() {
  // A press while another check is being opened is dropped without a message.
  if (opener_.opening()) co_return;
  // The opener hands its save function to this callback, which wraps it with `guestOpening` and
  // gives it to the dialog. The opening therefore runs from inside the dialog, and the returned
  // bool goes back to the opener.
  CheckOpener::Ask ask = [this](SaveOf<CheckOpener::Options> open) -> async::Task<bool> {
    co_return co_await askGuest(context(), "Open", "Name (optional)", "New takeaway", guestDialog, guestOpening(std::move(open)));
  };
  co_await opener_._openFrom(*this, container(), "takeaway", std::move(ask));
}

// Builds the searchable table list and, below it, the other open orders. The lambdas made here run
// after this call has returned, so what they need is captured by value or held through shared
// pointers, never by reference to the arguments.
Node ServiceScreen::content(BuildContext&, const std::vector<DiningTable>& tables, const std::vector<ServiceCheck>& checks) {
  auto byTable = std::make_shared<const std::map<std::int64_t, ServiceCheck>>(checksByTable(checks));
  auto others = std::make_shared<const std::vector<ServiceCheck>>(otherOpenOrders(checks, barModuleOn(watch(activeBusinessModuleKeysProvider))));
  // A snapshot for this build. `opener_` calls `setState` through the callback it was given, and
  // the rebuild takes a new one.
  const bool busy = opener_.opening();
  // Returns a pointer into the shared map, or null for a table without a check. Each copy of the
  // lambda holds the map, which keeps the pointer good.
  auto checkAt = [byTable](const DiningTable& table) -> const ServiceCheck* {
    const auto found = byTable->find(table.id);
    return found == byTable->end() ? nullptr : &found->second;
  };
  // The filters are not opposites. An available table with a check counts as seated, and a table
  // that is neither available nor has a check matches neither filter.
  std::vector<ListFilter<DiningTable>> filters{
      {.label = "Free", .test = [checkAt](const DiningTable& t) { return t.isAvailable() && !checkAt(t); }},
      {.label = "Seated", .test = [checkAt](const DiningTable& t) { return checkAt(t) != nullptr; }}};
  // A seated table is also found by its check's title, number and server name, a free one by its
  // own name alone.
  auto searchTexts = [checkAt](const DiningTable& table) {
    ListSearchValues values{table.displayName()};
    if (const ServiceCheck* check = checkAt(table)) {
      values.push_back(check->title());
      values.push_back(check->number);
      values.push_back(check->serverName);
    }
    return values;
  };
  // `noTables` is taken from the full list, not from `shown`: a search that matches nothing leaves
  // an empty grid instead of the advice to add tables.
  auto builder = [this, byTable, others, checkAt, busy, noTables = tables.empty()](BuildContext&, const std::vector<DiningTable>& shown) -> Node {
    // Copied because the layout builder below runs once the width is known, when the reference
    // `shown` may no longer be good.
    auto shownTables = std::make_shared<const std::vector<DiningTable>>(shown);
    Nodes column;
    if (noTables) {
      column.push_back(Box{.padding = EdgeInsets::symmetric(0, 8),
                           .child = Text{.key = "service-no-tables", .text = "Add tables in Floor plan to start seating guests."}});
    } else {
      column.push_back(LayoutBuilder{.builder = [this, shownTables, checkAt, busy](BuildContext&, const Constraints& constraints) -> Node {
        const double width = constraints.maxWidth;
        const int columns = serviceGridColumns(width);
        // A row of n tiles has n - 1 gaps. With 504 of width and 3 columns, two gaps take 24 and
        // each tile gets (504 - 24) / 3 = 160. The floor of 0 covers a width smaller than the gaps
        // alone.
        const double tile = std::max(0.0, (width - kServiceGap * (columns - 1)) / columns);
        Nodes tiles;
        for (const DiningTable& table : *shownTables) {
          const ServiceCheck* check = checkAt(table);
          std::function<void()> tap;
          // A seated table leads to its check and needs only the id. A free one starts a seating,
          // with a copy of the table kept in the callback.
          if (check) {
            tap = [this, id = check->id] { pushFromPage(context(), checkRoute(id)); };
          } else {
            tap = [this, table] { spawnFor(*this, opener_._seat(*this, container(), table), "seating a table"); };
          }
          tiles.push_back(ServiceTableTile{.table = table,
                                           .check = check ? std::optional<ServiceCheck>(*check) : std::nullopt,
                                           .width = tile,
                                           .enabled = !busy,
                                           .onTap = std::move(tap)});
        }
        return Wrap{.key = "service-grid", .spacing = kServiceGap, .runSpacing = kServiceGap, .children = std::move(tiles)};
      }});
    }
    // These orders come from `others`, not from the filtered tables, so a search or a filter on
    // the list doesn't hide them.
    if (!others->empty()) {
      column.push_back(Box{.padding = EdgeInsets::only(0, 12, 0, 0),
                           .child = Text{.key = "service-others-heading", .text = otherOrdersHeading(*others),
                                         .style = {.size = 16, .weight = 700}}});
      // Read once, so that every order line is worked out against the same moment.
      const Timestamp now = wallClockNow();
      for (const ServiceCheck& order : *others) {
        const std::string id = std::to_string(order.id);
        // Unlike the table tiles, these rows take no `enabled` from `busy`: they only open an
        // existing check, which doesn't involve the opener.
        column.push_back(Tappable{
            .key = Key("service-order-" + id), .onTap = [this, checkId = order.id] { pushFromPage(context(), checkRoute(checkId)); },
            .label = order.title(),
            .child = Box{.padding = EdgeInsets::symmetric(8, 10),
                         .child = Row{.gap = 12,
                                      .children = {Icon{.name = order.checkType == "takeaway" ? "takeout_dining" : "receipt_long"},
                                                   Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                            .children = {Text{.text = order.title(), .style = {.weight = 600}, .maxLines = 1},
                                                                                         Text{.text = otherOrderLine(order, now),
                                                                                              .style = {.size = 12}, .maxLines = 1}}}},
                                                   Text{.text = PriceFormatter::format(order.totals.total), .style = {.weight = 700}}}}}});
      }
    }
    return WorkspaceRefreshIndicator{
        .onRefresh = [this]() -> async::Task<void> { co_await _refresh(); },
        .child = Scroll{.padding = EdgeInsets::only(0, 4, 0, 24),
                        .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}}};
  };
  // Gets the full list and calls the builder with the tables left after search and filters. It
  // adds no side padding because `build` already puts the body in a padded box.
  return FilteredList<DiningTable>{.key = "service-list",
                                   .items = tables,
                                   .searchTexts = std::move(searchTexts),
                                   .builder = std::move(builder),
                                   .searchHint = "Find a table or a guest",
                                   .filters = std::move(filters),
                                   .horizontalPadding = 0};
}

Node ServiceScreen::build(BuildContext& context) {
  const auto& tables = watch(restaurantTablesProvider);
  const auto& checks = watch(openChecksProvider);
  const auto& tenant = watch(currentTenantProvider);
  const AuthState& auth = watch(authProvider);
  // Subscribes on the first build; the `active()` test keeps later rebuilds from adding more
  // listeners.
  if (!checksHeard_.active()) {
    checksHeard_ = listen(
        openChecksProvider,
        [this](const auto*, const auto& next) {
          // A reload can still carry the previous value. Taking it here would credit the last
          // business's list to the new one, so only a finished load without an error counts.
          if (next.isLoading() || next.hasError() || !next.hasValue()) return;
          heard(next.value());
        },
        true);
  }
  // The counterpart for the tables: it notes their business and has nothing to sound.
  if (!tablesHeard_.active()) {
    tablesHeard_ = listen(
        restaurantTablesProvider,
        [this](const auto*, const auto& next) {
          if (next.isLoading() || next.hasError() || !next.hasValue()) return;
          const auto& current = read(currentTenantProvider);
          tablesOf_ = current ? current->id : 0;
        },
        true);
  }
  // 0 stands for no business, as in the listeners. If the checks last loaded for business 3 and
  // the user moves to 7, the loading list has `checksOf_` 3, so `current` is false and a skeleton
  // shows. On a plain reload the ids match and the old list stays on screen.
  const std::int64_t business = tenant ? tenant->id : 0;
  // After a business switch the last business's lists stay readable while the new ones load: not shown.
  const bool current = !(checks.isLoading() && checksOf_ && *checksOf_ != business) &&
                       !(tables.isLoading() && tablesOf_ && *tablesOf_ != business);
  const bool checksLoaded = !checks.isLoading() && !checks.hasError() && checks.hasValue();
  // Primes the alert with what is shown.
  if (tenant && checksLoaded) alerts_.observe(std::to_string(tenant->id), serviceAlertKeys(checks.value()));

  auto retry = [this] { spawnFor(*this, _refresh(), "reloading the service screen"); };
  Node body;
  // The order of the cases matters. An error counts only while its list isn't loading, so a retry
  // replaces the message with a skeleton, or with the old lists if they are still held. When both
  // lists have failed, the tables' error is the one shown.
  if (!tables.hasValue() && !tables.hasError()) {
    body = ModuleSkeletonList{.count = 6};
  } else if (tables.hasError() && !tables.isLoading()) {
    body = ErrorRetry{.what = "the tables", .failure = tables.error(), .onRetry = retry};
  } else if (checks.hasError() && !checks.isLoading()) {
    body = ErrorRetry{.what = "the open checks", .failure = checks.error(), .onRetry = retry};
  } else if (!checks.hasValue() || !tables.hasValue() || !current) {
    // Reached by the first load of the checks, by the retry of a failed list that holds no value,
    // and by lists of another business.
    body = ModuleSkeletonList{.count = 6};
  } else {
    const double side = modulePageSidePadding(context);
    body = Box{.padding = EdgeInsets::symmetric(side, 0), .child = content(context, tables.value(), checks.value())};
  }

  const bool busy = opener_.opening();
  Nodes actions;
  // The sound setting belongs to a business, so there is no button without one.
  if (tenant) actions.push_back(RestaurantSoundButton{.businessId = tenant->id, .channel = RestaurantAlertChannel::front});
  actions.push_back(Button{.key = "service-takeaway", .label = "Takeaway", .icon = "takeout_dining", .variant = ButtonVariant::tonal,
                           .onPressed = [this] { spawnFor(*this, _newTakeaway(), "opening a takeaway"); }, .enabled = !busy});
  // Needs a signed-in user who may view orders; otherwise the button is left out, not disabled.
  if (auth.user && auth.user->canViewOrders()) {
    actions.push_back(Button{.key = "service-online-orders", .label = "Online orders", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { pushFromPage(this->context(), "/sales/online-orders"); }});
  }
  actions.push_back(IconButton{.key = "service-configuration", .icon = "tune",
                               .onPressed = [this] { pushFromPage(this->context(), "/verticals/restaurant/configuration"); },
                               .tooltip = "Kitchen stations, modifiers and service charge"});
  return ModulePageScaffold{.selectedIndex = 1,
                            .navItems = restaurantNavItems(),
                            .title = "Service",
                            .subtitle = "Tables and open checks",
                            .body = std::move(body),
                            .actions = std::move(actions),
                            .onRefresh = [this]() -> async::Task<void> { co_await _refresh(); }};
}
