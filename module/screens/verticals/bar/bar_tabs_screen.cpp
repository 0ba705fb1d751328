/*
 * Shows the open tabs as a searchable grid of tiles and opens new ones through a dialog. The grid
 * has one source, openTabsProvider: the timer, the refresh controls and a newly opened tab
 * invalidate it, and build() works from what it then holds. openBarTab() is a free coroutine
 * because the bar's dashboard uses it too, so the caller lends it the screen, the container and
 * the write key. It checks the screen's lifetime before it sends and again before it changes page.
 */
#include "screens/verticals/bar/bar_tabs_screen.hpp"

#include <memory>

#include "core/components/filtered_list.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/restaurant/front_pages.hpp"
#include "screens/verticals/restaurant/front_rules.hpp"
#include "screens/verticals/restaurant/guest_dialog.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"

namespace {

using namespace ui;

Node noTabsPanel(std::function<void()> open) {
  return Box{.key = "bar-no-tabs", .padding = EdgeInsets::all(32),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = "local_bar", .size = 48},
                                          Text{.text = "No open tabs", .style = {.size = 18, .weight = 700}},
                                          Text{.text = "Open a tab when a guest wants to pay at the end."},
                                          Button{.key = "bar-no-tabs-open", .label = "Open a tab", .icon = "add", .onPressed = std::move(open)}}}};
}

}  // namespace

// The sending happens inside the dialog, through the open callback; this function goes on only
// when the dialog has closed. It holds its three references across those waits, so they must stay
// valid as long as the screen lives.
async::Task<void> openBarTab(const StatefulView& screen, state::Container& providers, WriteKey& key) {
  // Taken before the first wait, because a screen that has gone can't be asked for it afterwards.
  const auto alive = screen.lifetime();
  // The callback writes the opened tab here and this coroutine reads it after the dialog. Shared
  // ownership keeps the slot valid for whichever of the two ends last.
  auto opened = std::make_shared<std::optional<ServiceCheck>>();
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the name.
  SaveOf<RestaurantServiceRepository::OpenCheckOptions> open =
      [&screen, &providers, &key, alive, opened](RestaurantServiceRepository::OpenCheckOptions options) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the screen has gone: the dialog goes with it
    // A new tab changes both the list of tabs and the dashboard's figures, so both reads are
    // dropped.
    std::function<void()> changed = [&providers] {
      providers.invalidate(openTabsProvider);
      providers.invalidate(barSummaryProvider);
    };
    // What the lambda captured lives in the lambda object, not in the coroutine's frame, and
    // opened is used after this wait. The object holding the callback must therefore outlive the
    // send.
    CheckOpening opening = co_await openCheckSaying(screen, providers, key, "tab", std::move(options), std::move(changed));
    *opened = std::move(opening.check);
    // An empty result means there is nothing to report; a text is the failure the dialog shows.
    co_return opening.failure;
  };
  co_await askGuest(screen.context(), "Open tab", "Tab name", "Open a tab", guestDialog, guestOpening(std::move(open)),
                    "How the bartender finds it, e.g. \u201cSam, red shirt\u201d", true);
  // The slot is still empty if the dialog was closed without opening a tab, and then the page
  // stays. The lifetime is checked because screen.context() needs a living screen.
  if (*opened && alive) pushFromPage(screen.context(), barTabRoute((*opened)->id));
}

Node BarTabTile::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // One colour tells the state of the whole tile: amber once the bill is given, blue before. The
  // border, the strip on the left, the faint background and the customer icon take it.
  const Color tone = tab.isBilled() ? front_colors::amber : front_colors::brandBlue;
  const std::string id = std::to_string(tab.id);
  Nodes title;
  if (tab.customerId) title.push_back(Icon{.key = Key("bar-tab-customer-" + id), .name = "verified_user", .size = 16, .color = tone});
  title.push_back(Expanded{.child = Text{.key = Key("bar-tab-title-" + id), .text = barTabTitle(tab), .style = {.size = 15, .weight = 700},
                                         .maxLines = 1}});
  title.push_back(Text{.text = PriceFormatter::format(tab.totals.total), .style = {.size = 15, .weight = 700}});
  Nodes badges;
  for (const FrontBadge& badge : barTabBadges(tab)) badges.push_back(FrontBadgePill{.badge = badge});
  // The fixed height keeps the rows of the grid even whatever a tab holds; badges that wrap past
  // it are clipped.
  return Tappable{.key = key, .onTap = onTap, .label = barTabTitle(tab), .radius = BorderRadius::all(12),
                  .child = Box{.height = 112, .color = tone.withOpacity(0.06), .border = {tone.withOpacity(0.35), 1},
                               .radius = BorderRadius::all(12), .clip = true,
                               .child = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .children = {Box{.width = 4, .color = tone},
                                                         Expanded{.child = Box{
                                                                      .padding = EdgeInsets::all(12),
                                                                      .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                      .children = {Row{.gap = 6, .children = std::move(title)},
                                                                                                   Text{.key = Key("bar-tab-line-" + id),
                                                                                                        .text = barTabLine(tab, wallClockNow()),
                                                                                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                                        .maxLines = 1},
                                                                                                   Wrap{.spacing = 4, .runSpacing = 4,
                                                                                                        .children = std::move(badges)}}}}}}}}};
}

// The handle is kept in reload_ so that dispose() can let go of the timer.
void BarTabsScreen::initState() {
  reload_ = async::Loop::current().startTimer(
      kReloadEvery,
      [this, alive = lifetime()] {
        // A tick that comes after the screen has gone must not reach its container.
        if (alive.alive()) _refresh();
      },
      true);
}

void BarTabsScreen::dispose() { reload_ = {}; }

// Drops the tabs alone, since this page shows nothing from the bar summary.
void BarTabsScreen::_refresh() { container().invalidate(openTabsProvider); }

Node BarTabsScreen::build(BuildContext& context) {
  const auto& tabs = watch(openTabsProvider);
  // The header button, the floating button and the panel for an empty list run this same handler
  // with the one tabKey_ of the screen.
  auto open = [this] { spawnFor(*this, openBarTab(*this, container(), tabKey_), "opening a tab"); };
  Node body;
  if (!tabs.hasValue() && !tabs.hasError()) {
    body = ModuleSkeletonList{.count = 6};
  } else if (tabs.hasError() && !tabs.isLoading()) {
    // Shown only when no load is running. A reload on the timer that still has the earlier value
    // goes to the last branch, so the grid isn't swapped for a skeleton at each tick.
    body = ErrorRetry{.what = "the tabs", .failure = tabs.error(), .onRetry = [this] { _refresh(); }};
  } else if (!tabs.hasValue()) {
    body = ModuleSkeletonList{.count = 6};
  } else {
    // The filters aren't exclusive: a tab with one pending and two ready items passes both "Not
    // sent" and "Ready".
    std::vector<ListFilter<ServiceCheck>> filters{
        {.label = "Not sent", .test = [](const ServiceCheck& t) { return t.counts.pending > 0; }},
        {.label = "Ready", .test = [](const ServiceCheck& t) { return t.counts.ready > 0; }},
        {.label = "Being made", .test = [](const ServiceCheck& t) { return t.counts.inKitchen > 0; }},
        {.label = "Bill given", .test = [](const ServiceCheck& t) { return t.isBilled(); }}};
    auto builder = [this, open](BuildContext&, const std::vector<ServiceCheck>& shown) -> Node {
      Node content;
      if (shown.empty()) {
        content = noTabsPanel(open);
      } else {
        // shown is a reference good for this call, while the layout builder runs later, once the
        // width is known, so it gets a shared copy.
        auto list = std::make_shared<const std::vector<ServiceCheck>>(shown);
        content = LayoutBuilder{.builder = [this, list](BuildContext&, const Constraints& constraints) -> Node {
          const double width = constraints.maxWidth;
          const int columns = barTabColumns(width);
          // Takes the gaps off before dividing: 620 in three columns gives (620 - 20) / 3 = 200.
          // The floor of 0 covers a width smaller than its gaps, such as 5 in two columns, which
          // would give -2.5.
          const double tile = std::max(0.0, (width - 10 * (columns - 1)) / columns);
          Nodes tiles;
          for (const ServiceCheck& tab : *list) {
            // The key follows the tab's id and not its position, so a tile stays tied to its tab
            // when older ones close and the order shifts.
            tiles.push_back(Box{.key = Key("bar-tab-" + std::to_string(tab.id)), .width = tile,
                                .child = BarTabTile{.tab = tab, .onTap = [this, id = tab.id] {
                                                      pushFromPage(this->context(), barTabRoute(id));
                                                    }}});
          }
          return Wrap{.key = "bar-tab-grid", .spacing = 10, .runSpacing = 10, .children = std::move(tiles)};
        }};
      }
      // Wraps the empty panel as well as the grid, so the page can be pulled to refresh when it
      // has no tiles.
      return WorkspaceRefreshIndicator{.onRefresh = [this] { _refresh(); },
                                       .child = Scroll{.padding = EdgeInsets::only(0, 4, 0, 24), .child = std::move(content)}};
    };
    // The side padding is set on this box, hence the list's own horizontalPadding of 0; otherwise
    // it could be added twice. The tabs are sorted by age before the list gets them.
    body = Box{.padding = EdgeInsets::symmetric(modulePageSidePadding(context), 0),
               .child = FilteredList<ServiceCheck>{.key = "bar-tabs-list",
                                                   .items = tabsOldestFirst(tabs.value(), wallClockNow()),
                                                   .searchTexts = [](const ServiceCheck& t) {
                                                     return ListSearchValues{t.label, t.number, t.customerName, t.serverName};
                                                   },
                                                   .builder = std::move(builder),
                                                   .searchHint = "Find a tab by name, number or bartender",
                                                   .filters = std::move(filters),
                                                   .horizontalPadding = 0}};
  }
  // Built whatever the state of the tabs, so a tab can be opened even while the list loads or has
  // failed.
  return ModulePageScaffold{
      .selectedIndex = 1,
      .navItems = barNavItems(),
      .title = "Tabs",
      .subtitle = "Open tabs, oldest first. Tap one to add drinks or close it.",
      .body = std::move(body),
      .actions = {Button{.key = "bar-open-tab", .label = "Open a tab", .icon = "add", .onPressed = open},
                  IconButton{.key = "bar-configuration", .icon = "tune",
                             .onPressed = [this] { pushFromPage(this->context(), "/verticals/bar/configuration"); },
                             .tooltip = "Bar stations, mixers and service charge"}},
      .compactActions = {},
      .floatingButton = AdaptiveFloatingActionButton{.key = "bar-open-tab-floating", .onPressed = open, .label = "Open a tab",
                                                     .heroTag = "open-bar-tab"},
      .onRefresh = [this] { _refresh(); }};
}
