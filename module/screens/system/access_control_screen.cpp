/*
 * Draws the access page and runs its writes. Each tab shown here watches its provider and draws
 * data, an error with a retry, or a loading skeleton; pulling, retrying and the refresh button all
 * lead to refreshAccess, which makes the providers read again. Writes go through attemptWrite,
 * which turns an exception into text, and then through tryWrite or writeFromDialog, which differ
 * in where a failure is shown. Coroutines take a lifetime token before their first await and check
 * it before touching the page again. The selected tab, search queries and opened modules are page
 * state, changed through setState once the page is running.
 */
#include "screens/system/access_control_screen.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/staff_provider.hpp"
#include "providers/rbac_providers.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/system/access_control_parts.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/offstage.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;
using namespace access_control;

// The request's "tab" value picks the starting tab, and a request without one opens tab 0. The
// number is passed on unchecked here because initState brings it into range.
const ScreenRegistration<AccessControlScreen> kAccessControlScreen{
    ScreenModule::accessControl, [](const ScreenRequest& request) {
      return view<AccessControlScreen>(
          AccessControlScreenProps{.initialTab = static_cast<int>(request.id("tab").value_or(0))});
    }};

Node accessMetricTile(BuildContext& context, const Key& key, const std::string& label, std::int64_t value,
                      const std::string& icon) {
  const Theme& theme = context.theme();
  return Box{.key = key, .padding = EdgeInsets::all(14), .width = 180, .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(14),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {iconBubble(context, icon, 20, 40),
                                          Text{.text = std::to_string(value), .style = {.size = 24, .weight = 800}, .maxLines = 1},
                                          Text{.text = label, .style = {.color = theme.colors.onSurfaceVariant}, .maxLines = 2,
                                               .align = TextAlign::center}}}};
}

// One line of a list: leading, title and subtitle, and what stands at the right.
Node accessListRow(BuildContext& context, Node leading, const std::string& title, const std::string& subtitle, Node trailing) {
  Nodes texts{Text{.text = title, .style = {.weight = 600}, .maxLines = 1}};
  if (!subtitle.empty()) {
    texts.push_back(Text{.text = subtitle, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}});
  }
  Nodes row{std::move(leading), Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}};
  // An empty Node tests as false, so a caller with nothing to show at the right passes {} and the
  // row gets no third child, as the audit entries do.
  if (trailing) row.push_back(std::move(trailing));
  return Row{.gap = 12, .children = std::move(row)};
}

std::string accessFailureText(std::exception_ptr error) { return failureText(error); }

}  // namespace

// Brings any number into 0 to 3: -1 becomes 0 and 9 becomes 3. Both props and tab changes pass
// through it, so selectedTab_ always names one of the four bodies that build makes.
int AccessControlScreen::normalizedTabIndex(int index) { return std::clamp(index, 0, 3); }

void AccessControlScreen::initState() { selectedTab_ = normalizedTabIndex(props().initialTab); }

void AccessControlScreen::didUpdateProps(const AccessControlScreenProps& old) {
  // Compares with the old props so that a parent rebuilding with the same initialTab does not
  // throw away the tab the user has since chosen.
  if (old.initialTab != props().initialTab) selectedTab_ = normalizedTabIndex(props().initialTab);
}

// Invalidates the providers together, since one change shows in several places: a new group alters
// the dashboard's counts as well as the group list. Both the successful writes and those with an
// unknown outcome end here.
void AccessControlScreen::refreshAccess() {
  invalidate(rbacDashboardProvider);
  invalidate(rbacPermissionsProvider);
  invalidate(rbacGroupsProvider);
  invalidate(rbacUsersProvider);
  // A user made, changed or removed here is a staff member of the staff pages too.
  invalidate(staffProvider);
  invalidate(staffDashboardProvider);
}

void AccessControlScreen::showSnack(const std::string& message, bool isError) {
  if (isError) {
    AppSnackBar::showError(context(), message);
  } else {
    AppSnackBar::showSuccess(context(), message);
  }
}

// Asks first, then runs the write with initializing_ set. The flag is what stops a second run and
// what drives the loading sign on the wide header's button.
async::Task<void> AccessControlScreen::initializeDefaults() {
  if (initializing_) co_return;
  // The token tells after an await whether this view still exists; without the check, the code
  // below could touch members of a page that has been closed.
  const auto alive = lifetime();
  const bool confirmed = co_await askToConfirm(
      context(), "access-defaults", "Set up standard groups?",
      "Creates the standard groups (Cashiers, Managers, ...) with their permissions in this business.", "Cancel",
      "Set up", false);
  // The flag is tested again because it is set only after the confirmation: two dialogs could be
  // opened before either is answered, and the second answer must not start another write.
  if (!alive || !confirmed || initializing_) co_return;
  setState([&] { initializing_ = true; });
  // The closure holds the repository itself, so sending the request does not have to go back
  // through the page.
  std::function<async::Task<nlohmann::json>()> write = [repository = read(rbacRepositoryProvider)] {
    return repository->initializeDefaults();
  };
  co_await runWrite(std::move(write), "Standard groups are ready");
  // Reached after a failed write too, because attemptWrite has already turned a std::exception
  // into a result; otherwise the flag would stay set and block later attempts.
  if (alive) setState([&] { initializing_ = false; });
}

async::Task<void> AccessControlScreen::runWrite(std::function<async::Task<nlohmann::json>()> write, std::string done) {
  const auto alive = lifetime();
  const std::optional<nlohmann::json> answer = co_await tryWrite(std::move(write));
  // No answer means that the page is gone or that tryWrite has already shown the failure, so there
  // is nothing more to report.
  if (!alive || !answer) co_return;
  refreshAccess();
  showSnack(answerMessage(*answer, done));
}

// The common base of the write helpers: it shows no message itself, so the caller can put the
// failure in a snack bar or in a dialog. Success is told by answer holding a value; failure is
// filled only in the catch block.
async::Task<AccessControlScreen::WriteResult> AccessControlScreen::attemptWrite(
    std::function<async::Task<nlohmann::json>()> write) {
  const auto alive = lifetime();
  WriteResult result;
  bool unknown = false;
  try {
    result.answer = co_await write();
  } catch (const std::exception& error) {
    // current_exception has to be read inside the handler, while the exception is still being
    // handled. Only the resulting flag is kept for use after it.
    unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    result.failure = writeFailureText(error);
  }
  // Perhaps done (no answer came): the lists show what the server holds.
  if (alive && unknown) refreshAccess();
  co_return result;
}

async::Task<std::optional<nlohmann::json>> AccessControlScreen::tryWrite(std::function<async::Task<nlohmann::json>()> write) {
  const auto alive = lifetime();
  WriteResult result = co_await attemptWrite(std::move(write));
  if (!alive) co_return std::nullopt;
  // Shown after attemptWrite has finished, so any reload for an unknown outcome has been started
  // before the message appears.
  if (!result.answer) showSnack(result.failure, true);
  co_return std::move(result.answer);
}

// The result reads the opposite way from tryWrite: here an empty optional means success and a text
// means failure, so the dialog closes on nullopt and stays open with the text otherwise.
async::Task<std::optional<std::string>> AccessControlScreen::writeFromDialog(std::function<async::Task<nlohmann::json>()> write,
                                                                            std::string done, bool rereadOwnRights) {
  const auto alive = lifetime();
  WriteResult result = co_await attemptWrite(std::move(write));
  // Needs no lifetime check, since the text is local to this coroutine and the dialog is still
  // waiting for it even if the page has gone.
  if (!result.answer) co_return result.failure;
  // The signed-in user's rights are awaited before the lists are invalidated, so the reload starts
  // after that call has finished. The page may close during this await, which is why alive is
  // tested once more below.
  if (alive && rereadOwnRights) co_await read(authProvider.notifier()).refreshUserPermissions();
  if (alive) {
    refreshAccess();
    showSnack(answerMessage(*result.answer, done));
  }
  co_return std::nullopt;
}

// Retry reloads everything through refreshAccess, not just the provider that failed. The button's
// key is built from the tab's own key, because several tabs may show a failure at the same time
// and all of them are in the tree.
Node AccessControlScreen::failure(BuildContext& context, const Key& key, std::exception_ptr error) {
  const Theme& theme = context.theme();
  return Center{.child = Column{.key = key, .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "error_outline", .size = 44, .color = theme.colors.error},
                                             Text{.text = accessFailureText(error), .align = TextAlign::center},
                                             Button{.key = key.describe() + "-retry", .label = "Retry", .icon = "refresh",
                                                    .onPressed = [this] { refreshAccess(); }}}}};
}

Node AccessControlScreen::refreshable(const Key& key, Node list) {
  return WorkspaceRefreshIndicator{.key = key, .onRefresh = [this] { refreshAccess(); }, .child = std::move(list)};
}

Node AccessControlScreen::header(BuildContext&) {
  return LayoutBuilder{.key = "access-header", .builder = [this](BuildContext& inner, const Constraints& c) -> Node {
    const Theme& theme = inner.theme();
    // Only a known width under 560 gives the compact form: 559 shows icon buttons, while 560 or an
    // unbounded width shows the labelled ones.
    const bool compact = c.hasBoundedWidth() && c.maxWidth < 560;
    Nodes actions;
    if (compact) {
      actions.push_back(WorkspaceRefreshButton{.key = "access-refresh", .icon = "refresh", .tooltip = "Refresh",
                                               .onPressed = [this] { refreshAccess(); }, .variant = RefreshButtonVariant::tonal});
      // This icon has no loading sign; presses during a running write are ignored by the guard at
      // the start of initializeDefaults.
      actions.push_back(IconButton{.key = "access-defaults", .icon = "checklist",
                                   .onPressed = [this] { spawnFor(*this, initializeDefaults(), "standard groups"); },
                                   .tooltip = "Set up standard groups (Cashiers, Managers, ...)",
                                   .color = theme.colors.onPrimary, .background = theme.colors.primary});
    } else {
      actions.push_back(Button{.key = "access-refresh", .label = "Refresh", .icon = "refresh", .variant = ButtonVariant::outlined,
                               .onPressed = [this] { refreshAccess(); }});
      actions.push_back(Button{.key = "access-defaults", .label = "Set up standard groups", .icon = "checklist",
                               .onPressed = [this] { spawnFor(*this, initializeDefaults(), "standard groups"); },
                               .loading = initializing_});
    }
    Node titles = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                         .children = {Text{.text = "Access Control", .style = {.size = 22, .weight = 800}, .maxLines = 1},
                                      Text{.text = "Manage your team, roles, permissions and activity history in one place.",
                                           .style = {.color = theme.colors.onSurfaceVariant}, .maxLines = 4}}};
    return Row{.gap = 12,
               .children = {iconBubble(inner, "admin_panel_settings", 26, 52), Expanded{.child = std::move(titles)},
                            Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(actions)}}};
  }};
}

Node AccessControlScreen::overviewTab(BuildContext& context) {
  // Watching makes the page rebuild when the dashboard changes. The three functions given to when
  // below draw the data, the error and the loading state, in that order.
  const auto& dashboard = watch(rbacDashboardProvider);
  return dashboard.when(
      [&](const RbacDashboard& data) -> Node {
        const Theme& theme = context.theme();
        Nodes column{Wrap{.key = "access-metrics", .spacing = 12, .runSpacing = 12,
                          .children = {accessMetricTile(context, "access-metric-permissions", "Permissions", data.totalPermissions, "key"),
                                       accessMetricTile(context, "access-metric-groups", "Groups", data.totalGroups, "groups"),
                                       accessMetricTile(context, "access-metric-users", "Assigned Users",
                                                        data.totalUsersWithPermissions, "people")}},
                     sectionTitle("Permission Categories")};
        if (data.permissionsByCategory.empty()) {
          column.push_back(emptyLine(context, "access-no-categories", "No permission categories loaded"));
        } else {
          Nodes chips;
          for (const auto& [category, count] : data.permissionsByCategory) {
            chips.push_back(Chip{.label = category + ": " + std::to_string(count), .icon = "key"});
          }
          column.push_back(Wrap{.key = "access-categories", .spacing = 8, .runSpacing = 8, .children = std::move(chips)});
        }
        column.push_back(sectionTitle("Groups By User Count"));
        if (data.groupsByUserCount.empty()) {
          column.push_back(emptyLine(context, "access-no-group-counts", "No group membership data"));
        } else {
          for (const nlohmann::json& row : data.groupsByUserCount) {
            // The rows are raw JSON. find gives end() for a missing key, which is passed on as a
            // null pointer, so a row lacking a name or a count still gets its line instead of an
            // invalid iterator being read.
            const auto name = row.find("name");
            const auto users = row.find("user_count");
            const std::string count = countText(static_cast<double>(rbac_json::intValue(users == row.end() ? nullptr : &*users)), "user");
            column.push_back(accessListRow(context, iconBubble(context, "group", 18, 34),
                                           rbac_json::stringValue(name == row.end() ? nullptr : &*name), "",
                                           Chip{.label = count}));
          }
        }
        column.push_back(Row{.gap = 8,
                             .children = {Expanded{.child = sectionTitle("Recent Audit")},
                                          Button{.key = "access-full-audit", .label = "View full audit log", .icon = "open_in_new",
                                                 .variant = ButtonVariant::text, .onPressed = [this] {
                                                   // The callback runs after build has returned, so it
                                                   // takes the view's own context, not the build
                                                   // parameter of the same name. Without a routed page
                                                   // or a router, the press does nothing.
                                                   auto* page = this->context().find<RoutePageInfo>();
                                                   if (page && page->router) page->router->go("/system/audit");
                                                 }}}});
        if (data.recentAuditLogs.empty()) {
          column.push_back(emptyLine(context, "access-no-audit", "No recent access-control events"));
        } else {
          int index = 0;
          for (const RbacAuditLog& entry : data.recentAuditLogs) {
            // Falls back to the raw action when the entry carries no display label.
            const std::string title = entry.actionDisplay.empty() ? entry.action : entry.actionDisplay;
            // The running index gives each card its own key, starting at access-audit-0. The key
            // follows the position in the list, not the entry, so a new event at the top shifts
            // them all.
            column.push_back(accessCard(context, "access-audit-" + std::to_string(index++),
                                        accessListRow(context, Icon{.name = "history", .size = 20, .color = theme.colors.primary},
                                                      title, auditEntrySubtitle(entry), {})));
          }
        }
        return refreshable("access-overview-pull",
                           Scroll{.key = "access-overview", .padding = EdgeInsets::all(16),
                                  .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min, .children = std::move(column)}});
      },
      [&](std::exception_ptr error, const std::string&) -> Node { return failure(context, "access-overview-error", error); },
      []() -> Node { return SkeletonList{.key = "access-overview-loading", .count = 6, .leadingSize = 40}; });
}

// Flattens the module tree into one list of rows, so that LazyList can build a row from its index
// alone. The flattening is done again on each build from the current query and the opened modules.
Node AccessControlScreen::permissionsTab(BuildContext& context) {
  const auto& permissions = watch(rbacPermissionsProvider);
  return permissions.when(
      [&](const std::vector<RbacPermission>& all) -> Node {
        // The rows of the list: the search field, then each module's card head and, while it is open, its rows.
        struct Item {
          // Points into the grouping's map, so an Item is valid only while that map exists and is
          // not changed.
          const std::vector<RbacPermission>* members = nullptr;
          std::string module;
          int row = -1;  // -1: the module's head
        };
        // Shared because the item builder can run after this function has returned. The builder
        // captures grouping without reading it, purely to keep alive the vectors that the items
        // point to; dropping that capture would leave their pointers dangling.
        auto grouping = std::make_shared<ModuleGrouping>(groupPermissions(filterPermissions(all, permissionsQuery_)));
        auto items = std::make_shared<std::vector<Item>>();
        // Counted after filtering, so a search that narrows twelve modules to two opens both and
        // shows the matches at once, while four or more modules start closed.
        const bool startOpen = grouping->size() <= 3;
        for (const auto& [module, members] : *grouping) {
          items->push_back({&members, module, -1});
          const auto chosen = moduleOpened_.find(module);
          // A choice the user has made for this module wins over the starting state, also after
          // the query changes. Modules never tapped have no entry and follow startOpen.
          if (chosen == moduleOpened_.end() ? startOpen : chosen->second) {
            for (int i = 0; i < static_cast<int>(members.size()); ++i) items->push_back({&members, module, i});
          }
        }
        const bool empty = grouping->empty();
        // Rows that do not come from items: the search field, and the "no match" line when nothing
        // is left. With one module open on 3 permissions and another closed, the count is 1 + (1 +
        // 3) + 1 = 6; with no match it is 2.
        const int fixed = empty ? 2 : 1;
        Node list = LazyList{
            .key = "access-permissions", .itemCount = fixed + static_cast<int>(items->size()),
            .itemBuilder = [this, grouping, items, empty, startOpen](BuildContext& inner, int index) -> Node {
              // The search field is part of the list and stays there when nothing matches, so the
              // query can still be changed. Typing updates permissionsQuery_, and the rebuild that
              // follows filters again.
              if (index == 0) {
                return Box{.padding = EdgeInsets::only(0, 0, 0, 8),
                           .child = searchField("access-permissions-search", permissionsSearch_,
                                                "Search permissions by module, action or codename",
                                                [this](const std::string& text) { setState([&] { permissionsQuery_ = text; }); })};
              }
              // Must come before the lookup below: with no modules items is empty, and row 1 would
              // read past its end.
              if (empty) return emptyLine(inner, "access-permissions-none", "No permissions match this search");
              // Row 0 is the search field, so list row 1 is items[0].
              const Item& item = (*items)[static_cast<std::size_t>(index - 1)];
              const Theme& theme = inner.theme();
              if (item.row < 0) {
                // The same rule as in the flattening loop above. The two must agree, or the arrow
                // would show a state different from the rows beneath it.
                const auto chosen = moduleOpened_.find(item.module);
                const bool open = chosen == moduleOpened_.end() ? startOpen : chosen->second;
                // Copied for the tap callback, which runs later and must not depend on the
                // reference into items. The tap stores the opposite of the state shown, so the
                // first tap on a module that started open closes it.
                const std::string module = item.module;
                return Box{.padding = EdgeInsets::only(0, 6, 0, 2),
                           .child = Tappable{.key = "access-module-" + module,
                                             .onTap = [this, module, open] { setState([&] { moduleOpened_[module] = !open; }); },
                                             .child = accessCard(inner, {},
                                                                 accessListRow(inner, iconBubble(inner, "key", 18, 34), module,
                                                                               countText(static_cast<double>(item.members->size()), "permission"),
                                                                               Icon{.name = open ? "expand_less" : "expand_more"}))}};
              }
              // Here row is 0 or more and was counted from this same vector, so it is within
              // range.
              const RbacPermission& p = (*item.members)[static_cast<std::size_t>(item.row)];
              const std::string subtitle = p.description.empty() ? p.codename : p.codename + " - " + p.description;
              return Box{.key = "access-permission-" + std::to_string(p.id), .padding = EdgeInsets::symmetric(18, 6),
                         .child = accessListRow(inner, Icon{.name = "vpn_key", .size = 16, .color = theme.colors.onSurfaceVariant},
                                                p.name, subtitle, Chip{.label = permissionAction(p)})};
            },
            .estimatedExtent = 56, .padding = EdgeInsets::all(16)};
        return refreshable("access-permissions-pull", std::move(list));
      },
      [&](std::exception_ptr error, const std::string&) -> Node { return failure(context, "access-permissions-error", error); },
      []() -> Node { return SkeletonList{.key = "access-permissions-loading", .count = 6, .leadingSize = 40}; });
}

Node AccessControlScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Narrow windows get 12 around the header and tabs, and those 640 wide or more get 20.
  const double gap = context.metrics().size.width < 640 ? 12 : 20;
  Node tabs = TavrinTabs{.key = "access-tabs", .selectedIndex = selectedTab_,
                         .onChanged = [this](int index) { setState([&] { selectedTab_ = normalizedTabIndex(index); }); },
                         .items = {{.label = "Overview", .icon = "dashboard"},
                                   {.label = "Users", .icon = "people"},
                                   {.label = "Groups", .icon = "group"},
                                   {.label = "Permissions", .icon = "key"}},
                         .showDescriptions = false};
  // Every tab stays built and watched: all four lists load together and keep their place.
  Nodes bodies;
  // The order must match the tab labels above, since the selected index is used for both. A fifth
  // tab would need a label, an entry here, a larger loop bound and a wider range in
  // normalizedTabIndex.
  Node built[] = {overviewTab(context), usersTab(context), groupsTab(context), permissionsTab(context)};
  for (int i = 0; i < 4; ++i) {
    // Hides the bodies whose index is not selected without taking them out of the tree. The fixed
    // key for each index ties a body to its state across rebuilds.
    bodies.push_back(Offstage{.key = "access-tab-" + std::to_string(i), .offstage = selectedTab_ != i, .child = std::move(built[i])});
  }
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {Box{.padding = EdgeInsets::only(gap, gap, gap, 8), .child = header(context)},
                                          Box{.padding = EdgeInsets::symmetric(gap, 4), .child = std::move(tabs)},
                                          Expanded{.child = Stack{.fit = StackFit::expand, .children = std::move(bodies)}}}}};
}
