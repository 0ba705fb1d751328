/*
 * Runs the services workspace: a header, four tabs and a floating button, drawn from the providers
 * that `build` and its helpers watch. Writes and server pulls go through the repository;
 * afterwards the affected providers are invalidated or loaded again, and the tabs watching them
 * redraw. The screen can be disposed while a coroutine waits, so each one takes `lifetime()`
 * before its first await and checks it before touching the screen again. `_tabIndex` decides the
 * body, its key and what the floating button does, and is clamped wherever it is set.
 */
#include "screens/services/services_workspace_screen.hpp"

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "async/log.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/services_providers.hpp"
#include "screens/services/services_screen.hpp"
#include "screens/services/services_workspace_rules.hpp"
#include "screens/shared/page_sections.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/animation.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using namespace services_ui;
namespace rules = services_workspace;

// Registers the screen as a side effect of constructing this static object, so nothing else here
// refers to it. The request's "tab" id becomes the view's props, a bare index; a request without
// one opens tab 0, the dashboard.
const ScreenRegistration<ServicesScreen> kServicesScreen{ScreenModule::services, [](const ScreenRequest& r) {
  return ui::view<ServicesScreen>(static_cast<int>(r.id("tab").value_or(0)));
}};

std::string count(std::int64_t value) { return std::to_string(value); }
std::string money(double amount) { return PriceFormatter::format(amount); }
// Sections with closely related lines pass a gap of 8 instead of the default 12.
Node column(Nodes children, double gap = 12) {
  return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// The icon stays at 22 whatever the tile's size, so the 36 tile in `miniRow` and the 44 one on a
// card carry the same icon.
Node iconTile(std::string icon, Color color, double size = 44) {
  return Box{.width = size, .height = size, .alignment = alignment::center, .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(12), .child = Icon{.name = std::move(icon), .size = 22, .color = color}};
}

// One colour at three strengths: 10% for the fill, 30% for the border, full for icon and text.
Node statusChip(std::string key, std::string icon, std::string label, Color color) {
  return Box{.key = std::move(key), .padding = EdgeInsets::symmetric(10, 6), .color = color.withOpacity(0.1),
             .border = {.color = color.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(999),
             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = std::move(icon), .size = 16, .color = color},
                                       Text{.text = std::move(label), .style = {.size = 12, .weight = 700, .color = color},
                                            .maxLines = 1}}}};
}

Node sectionCard(bool dark, std::string key, std::string title, std::string subtitle, Node content) {
  const Neutrals colours = neutrals(dark);
  return _Panel(dark, column({Text{.text = std::move(title), .style = {.size = 16, .weight = 800, .color = colours.strongText}},
                              Text{.text = std::move(subtitle), .style = {.size = 12, .color = colours.mutedText}},
                              std::move(content)}, 8),
                EdgeInsets::all(16), std::move(key));
}

// The subtitles with and without rows, and the empty state shown without any.
struct SectionTexts {
  // `dashboardTab` fills these by position. All five are strings, so a changed order compiles and
  // shows the texts in the wrong places.
  std::string subtitle, emptySubtitle, emptyIcon, emptyTitle, emptyMessage;
};

// Both branches pass the same key and title to `sectionCard`, so the section keeps its identity
// when its first row arrives and only the subtitle and content change.
Node listSection(bool dark, std::string key, std::string title, Nodes rows, SectionTexts texts) {
  if (rows.empty()) {
    return sectionCard(dark, std::move(key), std::move(title), std::move(texts.emptySubtitle),
                       _EmptyState(dark, std::move(texts.emptyIcon), std::move(texts.emptyTitle), std::move(texts.emptyMessage)));
  }
  return sectionCard(dark, std::move(key), std::move(title), std::move(texts.subtitle), column(std::move(rows), 8));
}

// An empty subtitle reads "General", which covers a service without a category.
Node miniRow(bool dark, std::string icon, Color color, std::string title, std::string subtitle, std::string amount) {
  const Neutrals colours = neutrals(dark);
  return Box{.padding = EdgeInsets::all(10), .color = colours.inputFill, .border = {.color = colours.cardBorder, .width = 1},
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 10,
                          .children = {iconTile(std::move(icon), color, 36),
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = std::move(title), .style = {.weight = 700}, .maxLines = 1},
                                                                             Text{.text = subtitle.empty() ? "General" : std::move(subtitle),
                                                                                  .style = {.size = 12, .color = colours.mutedText}, .maxLines = 1}}}},
                                       Text{.text = std::move(amount), .style = {.weight = 800}}}}};
}

}  // namespace

// ---- state ----

void ServicesScreen::initState() {
  // The index comes from a request and may be anything: 9 opens the schedule, -1 the dashboard.
  // `build` uses `_tabIndex` to index an array, so it has to be in range from here on.
  _tabIndex = rules::clampTab(props());
  // Back online, or the writes that waited on the device sent (from either queue): the lists read what the
  // server holds now, so a record sent no longer shows as waiting ("Pending sync", a temporary id).
  serverReturn_.start(lifetime(), [this] { ui::spawnFor(*this, refreshThen([this] { _reloadLocal(); }), "the services after a sync"); });
}

void ServicesScreen::didUpdateProps(const int& old) {
  // Only a changed index moves the tab. A parent that rebuilds with the same props must not undo a
  // tab picked since through `selectTab`.
  if (props() != old) _tabIndex = rules::clampTab(props());
}

void ServicesScreen::dispose() {
  // Both hold callbacks that use this screen, so they are ended before it goes.
  serverReturn_.stop();
  searchTimer_.cancel();
}

void ServicesScreen::go(const std::string& path) {
  // There may be no router around the screen; then the path is left alone.
  if (AppRouter* router = routerOf(context())) router->go(path);
}

void ServicesScreen::selectTab(int index) {
  // Tapping the open tab neither navigates nor rebuilds.
  if (index == _tabIndex) return;
  go(rules::tabPath(index));
  // Sets the tab here as well as through the path, so the change does not depend on a router being
  // present or on new props coming back.
  setState([&] { _tabIndex = rules::clampTab(index); });
}

void ServicesScreen::searchRecords(const std::string& text) {
  // The field's text changes at once, while the filter goes through `searchTimer_`. That callback
  // can run later, so it carries its own copy of the text and checks `alive` before reading a
  // provider.
  setState([&] { recordsSearch_ = text; });
  searchTimer_.call([this, alive = lifetime(), text] {
    if (alive.alive()) read(serviceRecordsProvider.notifier()).setFilters(text, std::nullopt);
  });
}

void ServicesScreen::chooseStatus(const std::string& status) {
  setState([&] { status_ = status; });
  // Passes the status alone, as `searchRecords` passes the text alone; each leaves the other
  // argument empty.
  read(serviceRecordsProvider.notifier()).setFilters(std::nullopt, status);
}

// Makes the providers read again without asking the repository for a server refresh: callers that
// need the server's state await `refreshFromServer` first. The two record lists are started and
// not awaited, so this returns before they are filled. The pending changes are included because
// the "waiting" pills on the cards are drawn from them.
void ServicesScreen::_reloadLocal() {
  invalidate(servicesDashboardProvider);
  invalidate(businessServicesProvider);
  invalidate(allBusinessServicesProvider);
  invalidate(pendingServiceChangesProvider);
  ui::spawnFor(*this, read(serviceRecordsProvider.notifier()).load(true), "reloading the service records");
  ui::spawnFor(*this, read(scheduledServiceRecordsProvider.notifier()).load(true), "reloading the schedule");
}

// Refreshes from the server for the app bar's button. A failure does not skip the local reload: it
// is held, the providers are read again, and only then is it thrown on to the button. If the
// screen has gone meanwhile, the failure is dropped with it.
async::Task<void> ServicesScreen::_refresh() {
  auto alive = lifetime();
  std::exception_ptr failure;
  try {
    co_await read(servicesRepositoryProvider)->refreshFromServer();
  } catch (...) {
    // Keeps the exception alive past the end of the catch block, so that it can be thrown after
    // the reload.
    failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  _reloadLocal();
  if (failure) std::rethrow_exception(failure);
}

// Unlike `_refresh`, this logs a failed server refresh and runs `after` all the same, so a retry
// still reads what the device holds. `after` runs only while the screen is alive, which is why the
// callers' lambdas may use `this` without a check of their own.
async::Task<void> ServicesScreen::refreshThen(std::function<void()> after) {
  auto alive = lifetime();
  try {
    co_await read(servicesRepositoryProvider)->refreshFromServer();
  } catch (...) {
    async::logWarning("The services were not refreshed from the server: {}", async::describe(std::current_exception()));
  }
  if (alive.alive()) after();
}

async::Task<void> ServicesScreen::_billRecord(ServiceRecord record) {
  // Lets one billing per record through: `insert` reports false for an id already in the set, so a
  // second tap ends here before anything is sent. The id is taken out again only when the billing
  // fails. After a success it stays, so "Bill" does not come back even if the list still holds the
  // old record for a moment.
  if (!billing_.insert(record.id).second) co_return;
  // The set has changed already; the empty call asks only for the rebuild in which `recordCard`
  // leaves the button out.
  setState([] {});
  auto alive = lifetime();
  // Names what is being decided, "bill:42" for record 42, so each record has an attempt key of its
  // own. The key is used twice: to send the billing, and afterwards to ask whether that write
  // still waits on the device.
  const std::string decision = "bill:" + std::to_string(record.id);
  const std::string key = billKeys_.attempt(decision);
  std::exception_ptr failure;
  try {
    const std::vector<std::int64_t> ids{record.id};
    co_await read(servicesRepositoryProvider)->billServiceRecords(ids, key);
  } catch (...) {
    failure = std::current_exception();
  }
  // With the screen gone, the outcome is neither settled nor shown.
  if (!alive.alive()) co_return;
  // No exception counts as recorded; otherwise the exception decides the outcome.
  const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
  // Settled before the branches below, since success and failure both have to tell `billKeys_` how
  // the attempt ended before the record can be billed again.
  billKeys_.settle(decision, outcome);
  if (failure) {
    // The record stays as it was and may be billed again: after an outcome that is not known, under the
    // same key, and the records read again show whether it was.
    setState([&] { billing_.erase(record.id); });
    if (outcome == WriteOutcome::unknown) {
      // The device's copy cannot say whether the server billed it: the records are read from the server.
      ui::spawnFor(*this, refreshThen([this] { _reloadLocal(); }), "the services after a billing");
      AppSnackBar::showError(context(), kMayHaveBeenRecorded);
    } else {
      // Here the outcome is known, so the failure's own text is shown and the lists are not read
      // again.
      AppSnackBar::showError(context(), failureText(failure));
    }
    co_return;
  }
  // Taken while the server was out of reach (offline, or its answer lost): the billing waits on the device.
  const bool waits = co_await writeWaitsOnDevice(key);
  // Checked a second time, because the await just above is one more point at which the screen may
  // go.
  if (!alive.alive()) co_return;
  // Reads the pending changes too, so a billing that waits on the device shows its pill on the
  // card.
  _reloadLocal();
  showSavedOrKept(context(), waits, "Service sent to billing");
}

// Awaits a dialog opened by the caller and reloads only after a save.
async::Task<void> ServicesScreen::openDialog(async::Task<std::optional<bool>> dialog) {
  auto alive = lifetime();
  const std::optional<bool> result = co_await std::move(dialog);
  // Compares with an engaged `true` because there are three results: true for a save, false for
  // "Cancel", none when dismissed. Testing only whether a value is present would reload after
  // "Cancel" as well.
  if (!alive.alive() || result != std::optional<bool>(true)) co_return;
  _reloadLocal();
}

void ServicesScreen::_showCreateServiceDialog() {
  ui::spawnFor(*this, openDialog(showServiceFormDialog(*this)), "adding a service");
}

// Takes the service by value and moves it on, so the dialog does not depend on the catalogue list,
// which may be rebuilt while it is open.
void ServicesScreen::_showEditServiceDialog(BusinessService service) {
  ui::spawnFor(*this, openDialog(showServiceFormDialog(*this, std::move(service))),
               "editing a service");
}

void ServicesScreen::_showRecordServiceDialog() {
  ui::spawnFor(*this, openDialog(showServiceRecordDialog(*this)), "recording a service");
}

// Has to split the tabs as `rules::fabFor` does, or the floating button's label and its action
// would disagree.
void ServicesScreen::_primaryAction() {
  if (_tabIndex == rules::kCatalogueTab) _showCreateServiceDialog();
  else _showRecordServiceDialog();
}

// Maps the `schedule` flag to one of two separate notifiers, so that paging, pulling and retrying
// are written once for both lists.
ServiceRecordsNotifier& ServicesScreen::recordsNotifier(bool schedule) {
  return schedule ? read(scheduledServiceRecordsProvider.notifier()) : read(serviceRecordsProvider.notifier());
}

void ServicesScreen::maybeLoadMore(bool schedule) {
  ServiceRecordsNotifier& notifier = recordsNotifier(schedule);
  const ServiceRecordsState& state = notifier.state();
  // Does nothing on the last page or while a page is loading, so repeated calls during a load do
  // not ask for the same page again.
  if (state.hasMore && !state.isLoading) ui::spawnFor(*this, notifier.load(false), "loading more service records");
}

// ---- header ----

Node ServicesScreen::header(BuildContext& context) {
  // The header appears above all four tabs and watches the same summary as the dashboard, so its
  // figures follow each invalidation whichever tab is open.
  const bool dark = context.theme().isDark();
  const Neutrals colours = neutrals(dark);
  const auto& summary = watch(servicesDashboardProvider);
  // Stays empty until the summary has either an error or a value, so during the first load the
  // header shows its title and text alone.
  Nodes chips;
  // Tested before the value, so an error is shown in place of any figures.
  if (summary.hasError()) {
    // Figures that could not be read are said as such, never as none active and all billed.
    chips = {statusChip("services-chip-unread", "error_outline", "The figures could not be read: " + failureText(summary.error()), kRed),
             Button{.key = "services-header-retry", .label = "Try again", .icon = "refresh", .variant = ButtonVariant::text,
                    .onPressed = [this] {
                      ui::spawnFor(*this, refreshThen([this] { invalidate(servicesDashboardProvider); }), "retrying the services figures");
                    }}};
  } else if (summary.hasValue()) {
    const ServicesDashboardSummary& figures = summary.value();
    // The last chip changes with the count: 0 gives a green "All billed", 3 an amber "3 ready to
    // bill".
    chips = {statusChip("services-chip-active", "room_service", count(figures.activeServices) + " active", kBlue),
             statusChip("services-chip-today", "task_alt", countText(static_cast<double>(figures.recordsToday), "record") + " today", kGreen),
             figures.unbilledRecords == 0
                 ? statusChip("services-chip-billing", "verified", "All billed", kGreen)
                 : statusChip("services-chip-billing", "receipt_long", count(figures.unbilledRecords) + " ready to bill", kAmber)};
  }
  // Goes by the window's width and not by a layout builder. From 720 the text takes the space the
  // chips leave beside it; below that everything is centred and stacked.
  const bool wide = context.metrics().size.width >= 720;
  Node copy = Column{.gap = 6,
                     .crossAxisAlignment = wide ? CrossAxisAlignment::start : CrossAxisAlignment::center,
                     .mainAxisSize = MainAxisSize::min,
                     .children = {Text{.text = "Business services", .style = {.size = 22, .weight = 800, .color = colours.strongText}},
                                  Text{.text = "Manage non-stock services once, then use them across POS, sales, customer records, and accounting.",
                                       .style = {.size = 13, .color = colours.mutedText},
                                       .align = wide ? TextAlign::start : TextAlign::center}}};
  Node rail = Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)};
  Node inner = wide ? Node(Row{.gap = 16, .children = {Expanded{.child = copy}, rail}})
                    : Node(Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {copy, rail}});
  return _Panel(dark, std::move(inner), EdgeInsets::all(16), "services-header");
}

// ---- dashboard ----

Node ServicesScreen::dashboardTab(BuildContext& context, double padding, double gap) {
  const bool dark = context.theme().isDark();
  const bool desktop = ResponsiveBreakpoints::isDesktop(context);
  const auto& summary = watch(servicesDashboardProvider);
  // Asks the server first and then invalidates only the summary; the other providers keep what
  // they have.
  auto retry = [this] {
    ui::spawnFor(*this, refreshThen([this] { invalidate(servicesDashboardProvider); }), "retrying the services dashboard");
  };
  // The checks run in the order error, no value yet, figures. The first two return a pane for the
  // whole tab, so everything below can rely on a value.
  if (summary.hasError()) {
    return _ErrorPane(EdgeInsets::all(padding), "Services could not load", withoutExceptionPrefix(summary.errorMessage()), retry,
                      "services-dashboard-error");
  }
  if (!summary.hasValue()) {
    return Scroll{.padding = EdgeInsets::all(padding),
                  .child = column({LinearProgress{}, _SkeletonBlock(120), _SkeletonBlock(110), _SkeletonBlock(260)}, gap)};
  }
  const ServicesDashboardSummary& figures = summary.value();
  // Makes a tap handler for a path. The inner lambda copies the path because it runs long after
  // this build. It calls `go` alone and leaves `_tabIndex` as it is, so the tab changes only when
  // the router brings back a new index.
  auto to = [this](std::string path) { return [this, path] { go(path); }; };
  // Filled by position in the list below: key, icon, label, value, caption, colour, path.
  struct Metric {
    std::string key, icon, label, value, caption;
    Color color;
    std::string path;
  };
  const std::vector<Metric> metrics{
      {"services-metric-active", "room_service", "Active services", count(figures.activeServices),
       count(figures.billableServices) + " billable", kBlue, "/services/catalog"},
      {"services-metric-today", "task_alt", "Today\u2019s records", count(figures.recordsToday),
       count(figures.scheduledToday) + " scheduled today", kGreen, "/services/records"},
      {"services-metric-revenue", "trending_up", "Service revenue", PriceFormatter::formatCompact(figures.revenueToday),
       money(figures.revenueThisMonth) + " this month", kTeal, "/services/records"},
      {"services-metric-unbilled", "receipt_long", "Ready to bill", count(figures.unbilledRecords), money(figures.unbilledTotal),
       kAmber, "/services/records"}};
  Nodes cards;
  for (const Metric& metric : metrics) {
    cards.push_back(TavrinStatCard{.key = metric.key, .label = metric.label, .value = metric.value, .icon = metric.icon,
                                   .color = metric.color, .caption = metric.caption, .onTap = to(metric.path)});
  }
  // Four tiles fit one row on a desktop; elsewhere they make two rows of two.
  const int columns = desktop ? 4 : 2;
  // The builder runs at layout time, so it takes copies of the cards, the column count and the gap
  // instead of references to locals of this function.
  Node grid = LayoutBuilder{.key = "services-metrics", .builder = [cards, columns, gap](BuildContext&, const Constraints& c) -> Node {
    // An unbounded width would make the cells infinitely wide, so 800 is assumed instead.
    const double width = std::isfinite(c.maxWidth) ? c.maxWidth : 800;
    // Takes the gaps off before dividing, so a row fills the width exactly: 1000 wide with four
    // columns and a gap of 16 gives (1000 - 48) / 4 = 238. Without this the last tile would wrap
    // to the next row.
    const double cell = (width - (columns - 1) * gap) / columns;
    Nodes tiles;
    for (const Node& card : cards) tiles.push_back(SizedBox{.width = cell, .child = card});
    return Wrap{.spacing = gap, .runSpacing = gap, .children = std::move(tiles)};
  }};

  struct Action {
    std::string icon, label;
    Color color;
    std::function<void()> run;
  };
  // The first two open a dialog over this screen; the other three go to a tab's path.
  const std::vector<Action> actions{{"add_business", "Add service", kBlue, [this] { _showCreateServiceDialog(); }},
                                    {"assignment_add", "Record service", kGreen, [this] { _showRecordServiceDialog(); }},
                                    {"room_service", "Catalogue", kTeal, to("/services/catalog")},
                                    {"assignment_turned_in", "Records", kViolet, to("/services/records")},
                                    {"event_available", "Schedule", kViolet, to("/services/schedule")}};
  Nodes tiles;
  for (const Action& action : actions) {
    // The key is built from the label, as in "services-action-Catalogue", so a renamed or
    // translated label changes the key too.
    tiles.push_back(Tappable{.key = "services-action-" + action.label, .onTap = action.run, .label = action.label,
                             .child = Box{.padding = EdgeInsets::all(12), .width = 128, .color = action.color.withOpacity(0.08),
                                          .border = {.color = action.color.withOpacity(0.25), .width = 1},
                                          .radius = BorderRadius::all(14),
                                          .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::center,
                                                          .mainAxisSize = MainAxisSize::min,
                                                          .children = {Icon{.name = action.icon, .color = action.color},
                                                                       Text{.text = action.label, .style = {.weight = 700},
                                                                            .maxLines = 1, .align = TextAlign::center}}}}});
  }
  const Neutrals colours = neutrals(dark);
  Node quick = _Panel(dark,
                      column({Text{.text = "Quick actions", .style = {.size = 16, .weight = 800, .color = colours.strongText}},
                              Text{.text = "Services connect operational work to money \u2014 create once, record, then bill.",
                                   .style = {.size = 12, .color = colours.mutedText}, .align = TextAlign::center},
                              SidewaysScroll{.child = Row{.gap = 10, .children = std::move(tiles)}}}),
                      EdgeInsets::all(16), "services-quick-actions");

  Nodes serviceRows;
  for (const BusinessService& service : figures.topServices) {
    serviceRows.push_back(miniRow(dark, "room_service", kBlue, service.name, service.category, money(service.price)));
  }
  Node frequent = listSection(dark, "services-frequent", "Frequently used services", std::move(serviceRows),
                              {"Your most active catalogue items.", "No services yet.", "room_service", "No services yet",
                               "Create a service catalogue item before recording service work."});
  Nodes recordRows;
  for (const ServiceRecord& record : figures.recentRecords) {
    // A record without a customer shows its status on the second line instead, "in_progress" as
    // "In Progress".
    recordRows.push_back(miniRow(dark, "assignment_turned_in", kGreen, record.serviceName,
                                 record.customerName.empty() ? _titleCase(record.status) : record.customerName,
                                 money(record.totalAmount)));
  }
  Node recent = listSection(dark, "services-recent", "Recent service records", std::move(recordRows),
                            {"Latest activity across all services.", "No service records yet.", "assignment_turned_in",
                             "No service records", "Record completed services so they can feed billing and reporting."});
  // On a desktop the two lists share the width equally side by side, aligned at the top as their
  // lengths differ; elsewhere they are stacked.
  Node panels = desktop ? Node(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start,
                                   .children = {Expanded{.child = frequent}, Expanded{.child = recent}}})
                        : column({frequent, recent}, gap);
  return WorkspaceRefreshIndicator{
      .onRefresh = [this]() -> async::Task<void> {
        auto alive = lifetime();
        // Nothing is caught here: when the server refresh fails, the exception goes to the
        // indicator and the lines below do not run, so the figures already shown stay.
        co_await read(servicesRepositoryProvider)->refreshFromServer();
        if (!alive.alive()) co_return;
        invalidate(servicesDashboardProvider);
        ui::spawnFor(*this, read(serviceRecordsProvider.notifier()).load(true), "reloading the service records");
      },
      .color = kBlue,
      .child = Scroll{.padding = EdgeInsets::all(padding), .child = column({grid, quick, panels}, gap)}};
}

// ---- catalogue ----

Node ServicesScreen::catalogueTab(BuildContext& context, double padding, double gap) {
  const bool dark = context.theme().isDark();
  // Watches the full list of services, inactive ones included, which is why a card may carry an
  // "Inactive" pill.
  const auto& services = watch(allBusinessServicesProvider);
  if (services.hasError()) {
    return _ErrorPane(EdgeInsets::all(padding), "Service catalogue could not load", withoutExceptionPrefix(services.errorMessage()),
                      [this] { ui::spawnFor(*this, refreshThen([this] { invalidate(allBusinessServicesProvider); }), "retrying the catalogue"); }, "services-catalog-error");
  }
  if (!services.hasValue()) return _ListSkeleton(EdgeInsets::all(padding));
  // Filters the loaded list on every build. A keystroke only changes `catalogueSearch_` and
  // rebuilds, so searching here needs no timer and no new load, unlike the records' search.
  const std::vector<BusinessService> shown = rules::filterCatalogue(services.value(), catalogueSearch_);
  Node search = _SearchPanel{.key = "services-catalog-search", .dark = dark, .hint = "Search by name, code, category, or description",
                             .text = catalogueSearch_,
                             .onChanged = [this](const std::string& text) { setState([&] { catalogueSearch_ = text; }); }};
  Node content;
  // Covers a search without matches as well as a business without services, hence a message that
  // speaks of both.
  if (shown.empty()) {
    content = _EmptyState(dark, "room_service", "No matching services",
                          "Try a different search term or add the first service for this business.", "services-catalog-empty");
  } else {
    const Neutrals colours = neutrals(dark);
    Nodes cards;
    for (const BusinessService& service : shown) {
      // The category is shown on every card; the pills after it appear only where they apply.
      Nodes pills{_StatusPill(dark, service.category)};
      if (!service.isActive) pills.push_back(_StatusPill(dark, "Inactive", kRed));
      if (service.isTaxExempt) pills.push_back(_StatusPill(dark, "Tax free"));
      if (service.requiresAppointment) pills.push_back(_StatusPill(dark, "Appointment"));
      // Made or changed on the device: its write waits to be sent.
      if (waitsToSync(service.id, false)) pills.push_back(PendingSyncPill{.key = "services-pending-" + std::to_string(service.id)});
      // The edit button's handler holds its own copy of the service, as `shown` and the loop
      // variable are gone by the time it is pressed.
      cards.push_back(_Panel(
          dark,
          column({Row{.children = {iconTile("room_service", kBlue), Spacer{},
                                   IconButton{.key = "services-edit-" + std::to_string(service.id), .icon = "edit",
                                              .onPressed = [this, service] { _showEditServiceDialog(service); },
                                              .tooltip = "Edit service"}}},
                  Text{.text = service.name, .style = {.size = 15, .weight = 800, .color = colours.strongText}, .maxLines = 2},
                  Text{.text = service.description.empty() ? service.category : service.description,
                       .style = {.size = 12, .color = colours.mutedText}, .maxLines = 2},
                  Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(pills)},
                  Row{.gap = 8,
                      .children = {Expanded{.child = Text{.text = service.code.empty() ? "No code" : service.code,
                                                          .style = {.size = 12, .color = colours.mutedText}, .maxLines = 1}},
                                   Text{.text = money(service.price), .style = {.weight = 800}}}}}, 8),
          EdgeInsets::all(16), "services-card-" + std::to_string(service.id)));
    }
    // Columns follow the grid's own width and not the window's. With a gap of 16, a width of 1232
    // gives three columns of (1232 - 32) / 3 = 400.
    content = LayoutBuilder{.key = "services-catalog-grid", .builder = [cards, gap](BuildContext&, const Constraints& c) -> Node {
      const double width = std::isfinite(c.maxWidth) ? c.maxWidth : 800;
      const int columns = rules::catalogueColumns(width);
      const double cell = (width - (columns - 1) * gap) / columns;
      Nodes tiles;
      for (const Node& card : cards) tiles.push_back(SizedBox{.width = cell, .child = card});
      return Wrap{.spacing = gap, .runSpacing = gap, .children = std::move(tiles)};
    }};
  }
  return WorkspaceRefreshIndicator{
      .onRefresh = [this]() -> async::Task<void> {
        auto alive = lifetime();
        co_await read(servicesRepositoryProvider)->refreshFromServer();
        // Only the catalogue's provider is invalidated; the summary and the record lists are not
        // read again by this pull.
        if (alive.alive()) invalidate(allBusinessServicesProvider);
      },
      .color = kBlue,
      .child = Scroll{.padding = EdgeInsets::all(padding), .child = column({search, content}, gap)}};
}

// ---- records and schedule ----

bool ServicesScreen::waitsToSync(std::int64_t id, bool record) {
  if (id < 0) return true;  // a temporary id: its create waits
  // Watched and not just read, so the cards are drawn again when the waiting changes do. Until
  // those are known the answer is false, and a card simply lacks the pill.
  const auto& pending = watch(pendingServiceChangesProvider);
  if (!pending.hasValue()) return false;
  // Services and records are numbered separately, so the flag has to pick the right set: a waiting
  // service 5 says nothing about record 5.
  return (record ? pending.value().records : pending.value().services).contains(id);
}

Node ServicesScreen::recordCard(bool dark, const ServiceRecord& record, bool billable) {
  const Neutrals colours = neutrals(dark);
  // The two statuses and the total come first; the pill for a waiting write is then put in front
  // of them and the "Bill" button at the end.
  Nodes group{_StatusPill(dark, _titleCase(record.status)), _StatusPill(dark, _titleCase(record.paymentStatus)),
              Text{.text = money(record.totalAmount), .style = {.weight = 800}}};
  // Made or changed on the device: its write waits to be sent.
  if (waitsToSync(record.id, true)) group.insert(group.begin(), PendingSyncPill{.key = "services-pending-" + std::to_string(record.id)});
  // Three conditions meet here: the tab allows billing (records does, schedule does not), the
  // record itself can be billed, and no billing for it has been started from this screen. The last
  // one hides the button between the tap and the answer.
  if (billable && record.canBill() && !billing_.contains(record.id)) {
    group.push_back(Button{.key = "services-bill-" + std::to_string(record.id), .label = "Bill", .icon = "receipt_long",
                           .onPressed = [this, record] { ui::spawnFor(*this, _billRecord(record), "billing a service record"); }});
  }
  // Both halves are built once, outside the layout builder, which then only chooses between
  // setting them side by side and stacking them.
  Node texts = Row{.gap = 12,
                   .children = {iconTile("assignment_turned_in", kGreen),
                                Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = record.serviceName,
                                                                           .style = {.weight = 700, .color = colours.strongText}, .maxLines = 1},
                                                                      Text{.text = rules::recordMetaLine(record),
                                                                           .style = {.size = 12, .color = colours.mutedText}, .maxLines = 2}}}}}};
  Node wrap = Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(group)};
  return _Panel(dark, LayoutBuilder{.builder = [texts, wrap](BuildContext&, const Constraints& c) -> Node {
                  // From 680 the texts take the space the pills leave on one row; below that the
                  // pills go under the texts.
                  if (!std::isfinite(c.maxWidth) || c.maxWidth >= 680) {
                    return Row{.gap = 12, .children = {Expanded{.child = texts}, wrap}};
                  }
                  return column({texts, wrap}, 10);
                }},
                EdgeInsets::all(14), "services-record-" + std::to_string(record.id));
}

namespace {

// Gives an empty node when nothing follows the last card. Callers test the result in an `if` and
// add it only when it is set, so no empty child costs an extra gap at the end of the list.
Node footer(const ServiceRecordsState& state, std::function<void()> more) {
  switch (rules::listFooter(state)) {
    case rules::ListFooter::progress:
      return Center{.child = CircularProgress{}};
    case rules::ListFooter::loadMore:
      return Center{.child = Button{.key = "services-load-more", .label = "Load more", .variant = ButtonVariant::text,
                                    .onPressed = std::move(more)}};
    case rules::ListFooter::none:
      break;
  }
  return {};
}

}  // namespace

async::Task<void> ServicesScreen::pullRecords(bool schedule) {
  // Used by the pull gesture of both lists. A failed server refresh leaves through the first
  // await, so the list is then not loaded again and keeps its records.
  auto alive = lifetime();
  co_await read(servicesRepositoryProvider)->refreshFromServer();
  if (!alive.alive()) co_return;
  // Looked up only after the check, since it reads through the screen.
  ServiceRecordsNotifier& notifier = recordsNotifier(schedule);
  // Awaited, unlike the loads in `_reloadLocal`, so the pull does not end before the list has been
  // read.
  co_await notifier.load(true);
}

Node ServicesScreen::recordsList(bool schedule, Nodes children, double padding, double gap) {
  // The key and the scroll controller are chosen by the same flag, which keeps the two lists'
  // scroll positions apart.
  return WorkspaceRefreshIndicator{
      .onRefresh = [this, schedule] { return pullRecords(schedule); },
      .color = kBlue,
      .child = Scroll{.key = schedule ? "services-schedule-list" : "services-records-list",
                      .controller = schedule ? &scheduleScroll_ : &recordsScroll_, .padding = EdgeInsets::all(padding),
                      .child = column(std::move(children), gap)}};
}

// Gives the pane that replaces the whole tab, or an empty node when the list itself is to be
// drawn; both tabs return at once when they get a pane.
Node ServicesScreen::recordsStatePane(const ServiceRecordsState& state, bool schedule, double padding) {
  switch (rules::recordsView(state)) {
    case rules::RecordsView::error:
      // The error may be dereferenced because `recordsView` answers `error` only when one is set.
      return _ErrorPane(EdgeInsets::all(padding), schedule ? "Schedule could not load" : "Service records could not load", *state.error,
                        [this, schedule] {
                          // Loads the list again directly, without a server refresh before it,
                          // unlike the retries of the dashboard and the catalogue.
                          ui::spawnFor(*this, recordsNotifier(schedule).load(true), "retrying the service records");
                        },
                        schedule ? "services-schedule-error" : "services-records-error");
    case rules::RecordsView::skeleton:
      return _ListSkeleton(EdgeInsets::all(padding), schedule ? "services-schedule-loading" : "services-records-loading");
    case rules::RecordsView::list:
      break;
  }
  return {};
}

Node ServicesScreen::recordsTab(BuildContext& context, double padding, double gap) {
  const bool dark = context.theme().isDark();
  const ServiceRecordsState& state = watch(serviceRecordsProvider);
  if (Node pane = recordsStatePane(state, false, padding)) return pane;
  // The first of each pair is the value handed to the notifier as the filter, the second is what
  // the user reads. Static, so the table is built once and not on each build.
  static const std::vector<std::pair<const char*, const char*>> kStatuses{
      {"all", "All records"}, {"scheduled", "Scheduled"}, {"in_progress", "In progress"}, {"completed", "Completed"},
      {"cancelled", "Cancelled"}};
  std::vector<DropdownOption> options;
  for (const auto& [value, label] : kStatuses) options.push_back({.value = value, .label = label});
  // A cleared choice arrives as no value and counts as "all", so `status_` stays one of the listed
  // values.
  Node dropdown = Dropdown{.key = "services-records-status", .value = status_, .options = std::move(options),
                           .onChanged = [this](const std::optional<std::string>& value) { chooseStatus(value.value_or("all")); },
                           .label = "Status"};
  Node filter = LayoutBuilder{.builder = [dropdown](BuildContext&, const Constraints& c) -> Node {
    // On a wide card the dropdown is held to 220; on a narrow one, or where the width is
    // unbounded, it is passed on unsized.
    if (std::isfinite(c.maxWidth) && c.maxWidth >= 760) return SizedBox{.width = 220, .child = dropdown};
    return dropdown;
  }};
  // The filter card is the first child whether or not there are records, so a search that finds
  // nothing can still be changed.
  Nodes children{TavrinFilterCard{.key = "services-records-filters",
                                  .search = _SearchPanel{.key = "services-records-search", .dark = dark,
                                                         .hint = "Search service, customer, staff, source, reference",
                                                         .text = recordsSearch_,
                                                         .onChanged = [this](const std::string& text) { searchRecords(text); }},
                                  .filters = {filter}}};
  // Empty here means a finished load without an error, since `recordsStatePane` has already taken
  // the other cases without records.
  if (state.records.empty()) {
    children.push_back(_EmptyState(dark, "assignment_turned_in", "No service records",
                                   "Record a service when work is scheduled, completed, or ready for billing.",
                                   "services-records-empty"));
  } else {
    for (const ServiceRecord& record : state.records) children.push_back(recordCard(dark, record, true));
    if (Node end = footer(state, [this] { ui::spawnFor(*this, read(serviceRecordsProvider.notifier()).load(false), "loading more records"); })) {
      children.push_back(std::move(end));
    }
  }
  return recordsList(false, std::move(children), padding, gap);
}

Node ServicesScreen::scheduleTab(BuildContext& context, double padding, double gap) {
  const bool dark = context.theme().isDark();
  // The schedule has its own provider, so the search text and status chosen on the records tab do
  // not narrow it.
  const ServiceRecordsState& state = watch(scheduledServiceRecordsProvider);
  if (Node pane = recordsStatePane(state, true, padding)) return pane;
  const Neutrals colours = neutrals(dark);
  Node icon = Icon{.name = "event_available", .color = kViolet};
  Node text = Text{.text = "Schedule upcoming services and convert them into completed records when work is done.",
                   .style = {.weight = 600, .color = colours.strongText}};
  auto record = [this] { _showRecordServiceDialog(); };
  Node intro = Box{.key = "services-schedule-intro", .padding = EdgeInsets::all(16), .width = infinity,
                   .color = kViolet.withOpacity(0.08), .border = {.color = kViolet.withOpacity(0.25), .width = 1},
                   .radius = BorderRadius::all(16),
                   .child = LayoutBuilder{.builder = [icon, text, record](BuildContext&, const Constraints& c) -> Node {
                     // Decides two things together: the row or the column, and whether the button
                     // stretches, which it does only on a line of its own.
                     const bool oneRow = !std::isfinite(c.maxWidth) || c.maxWidth >= 620;
                     Node button = Button{.key = "services-schedule-add", .label = "Schedule", .icon = "add", .onPressed = record,
                                          .background = kViolet, .expand = !oneRow};
                     if (oneRow) return Row{.gap = 12, .children = {icon, Expanded{.child = text}, button}};
                     return column({Row{.gap = 12, .children = {icon, Expanded{.child = text}}}, button});
                   }}};
  Nodes children{intro};
  // Keeps only planned records even if the state holds others, so the empty message below goes by
  // this list and not by `state.records`.
  const std::vector<ServiceRecord> planned = rules::scheduledInOrder(state.records);
  if (planned.empty()) {
    children.push_back(_EmptyState(dark, "event_available", "No scheduled services",
                                   "Use Record service and choose a scheduled date to plan upcoming work.", "services-schedule-empty"));
  } else {
    Nodes cards;
    // `false` leaves out the "Bill" button: a planned record is billed from the records tab.
    for (const ServiceRecord& entry : planned) cards.push_back(recordCard(dark, entry, false));
    // The cards form an inner column with a fixed gap of 12, while the intro and the footer are
    // spaced by the page's gap, 16 on a desktop.
    children.push_back(column(std::move(cards), 12));
    if (Node end = footer(state, [this] { ui::spawnFor(*this, read(scheduledServiceRecordsProvider.notifier()).load(false), "loading more of the schedule"); })) {
      children.push_back(std::move(end));
    }
  }
  return recordsList(true, std::move(children), padding, gap);
}

// ---- the page ----

Node ServicesScreen::tabBody(BuildContext& context, double padding, double gap) {
  switch (_tabIndex) {
    case rules::kCatalogueTab:
      return catalogueTab(context, padding, gap);
    case rules::kRecordsTab:
      return recordsTab(context, padding, gap);
    case rules::kScheduleTab:
      return scheduleTab(context, padding, gap);
    // Index 0 lands here; the clamping leaves no other value without a case.
    default:
      return dashboardTab(context, padding, gap);
  }
}

Node ServicesScreen::build(BuildContext& context) {
  const bool desktop = ResponsiveBreakpoints::isDesktop(context);
  const double padding = desktop ? 24 : 16;
  const double gap = desktop ? 16 : 12;
  // Indexed by `_tabIndex`, which `initState`, `didUpdateProps` and `selectTab` each clamp to
  // 0..3. A key for each tab gives its body an identity of its own inside the cross-fade.
  static const char* const kKeys[rules::kTabCount] = {"services-dashboard", "services-catalog", "services-records",
                                                      "services-schedule"};
  // The order has to match the tab constants, because the tab strip reports a position and
  // `selectTab` takes it as the index.
  const std::vector<TavrinTabItem> items{{.label = "Dashboard", .icon = "dashboard"},
                                         {.label = "Catalogue", .icon = "room_service"},
                                         {.label = "Records", .icon = "assignment_turned_in"},
                                         {.label = "Schedule", .icon = "event_available"}};
  // Icon and label are worked out on each build, so they change along with the tab.
  const rules::FabSpec fab = rules::fabFor(_tabIndex);
  // The header box has no bottom padding since the sized box after it makes that space. The tab
  // body is expanded to take the remaining height and scrolls within it, so the header and the
  // tabs stay in place.
  Node page = Column{
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {AppBar{.title = "Services",
                          .actions = {WorkspaceRefreshButton{.key = "services-refresh", .icon = "refresh", .tooltip = "Refresh services",
                                                             .onPressed = [this] { return _refresh(); }}}},
                   Box{.padding = EdgeInsets::only(padding, padding, padding, 0),
                       .child = column({header(context),
                                        TavrinTabs{.key = "services-tabs", .selectedIndex = _tabIndex,
                                                   .onChanged = [this](int index) { selectTab(index); }, .items = items,
                                                   .showDescriptions = false}},
                                       gap)},
                   SizedBox{.height = gap},
                   Expanded{.child = CrossFade{.key = "services-tab-content", .duration = std::chrono::milliseconds(180),
                                               .child = Box{.key = kKeys[_tabIndex], .child = tabBody(context, padding, gap)}}}}};
  // The page comes first in the stack and the button second, so the button lies over the content.
  // Its handler reads `_tabIndex` when pressed and so acts for the tab open at that moment.
  return Box{.color = context.theme().colors.background,
             .child = Stack{.fit = StackFit::expand,
                            .children = {std::move(page),
                                         Positioned{.right = 16.0, .bottom = 16.0,
                                                    .child = AdaptiveFloatingActionButton{.key = "services-fab",
                                                                                          .onPressed = [this] { _primaryAction(); },
                                                                                          .icon = fab.icon, .label = fab.label,
                                                                                          .heroTag = "services-fab"}}}}};
}
