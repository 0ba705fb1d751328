/*
 * Builds the workspace frame from the session, the switched-on module keys, the path and the
 * window width, and runs the tasks its buttons start. build() reads the session, notices a
 * business switch, leaves portal paths to PortalShell, filters the navigation groups, settles the
 * selection against them and lays out a sidebar or a strip. The event handlers use indexes into
 * that last filtered list. Refresh, switch, sign-out and the drawer are spawned coroutines; the
 * shell may be gone when they resume, so they carry a lifetime token and test it or hand it on.
 */
#include "app/shell/business_shell.hpp"

#include "data/models/navigation/business_home.hpp"
#include "async/log.hpp"
#include "app/shell/navigation_badges.hpp"
#include "app/shell/navigation_components.hpp"
#include "app/shell/navigation_drawer.hpp"
#include "app/shell/no_workspace_access_page.hpp"
#include "app/shell/workspace_top_bar.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/text.hpp"
#include "screens/shared/landing_route.hpp"
#include "screens/shared/shell_sign_out.hpp"
#include "screens/shared/widgets/offline_data_banner.hpp"
#include "data/services/offline_prefetch.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/cart_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/notification_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "providers/theme_provider.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/platform/platform_shell.hpp"
#include "screens/portals/portal_shell.hpp"
#include "screens/pos/widgets/business_switcher_screen.hpp"
#include "ui/animation.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"

namespace {

bool isPlatformPath(std::string_view path) { return path.starts_with("/system/platform"); }

// The profile and the switch page count as portal pages only for a business the user reaches
// through a portal alone. With no business, the two path prefixes decide.
bool isPortalPath(std::string_view path, const Tenant* tenant) {
  if (path.starts_with("/customer-portal") || path.starts_with("/supplier-portal")) return true;
  return tenant != nullptr && tenant->isPortalOnlyAccess() && (path == "/shared/profile" || path == "/business/switch");
}

}  // namespace

// Sets the selection before the route changes. The build for the new path syncs it again, so the
// choice made here lasts where no group is active for that path or the path has not changed.
void BusinessShell::navigateTo(const std::string& path, int groupIndex) {
  setState([&] { selection_.select(groups_, groupIndex); });
  router().go(path);
}

void BusinessShell::toggleDesktopGroup(int index) {
  setState([&] { selection_.toggleDesktop(groups_, index); });
  // A click on the open group has just closed it, which leaves desktopIndex at -1 and nothing to
  // scroll to. The range test guards the read of groups_[index] below.
  if (selection_.desktopIndex != index || index < 0 || index >= static_cast<int>(groups_.size())) return;
  // The group above may have folded away: once laid out, the sidebar scrolls the opened header into view.
  const ui::Key header = shell::groupHeaderKey(groups_[index].id);
  // Positions are known once the rebuilt sidebar is laid out, hence the wait for the frame. The
  // walk keeps the first element with the header's key; if the group has gone by then, found stays
  // null and nothing scrolls.
  afterFrame([this, header] {
    ui::Element* found = nullptr;
    ui::visitTree(context().element(), [&](ui::Element& e) {
      if (!found && e.node().key() == header) found = &e;
    });
    if (found) ui::ensureVisible(*found);
  });
}

void BusinessShell::onQuickAction(const shell::QuickActionItem& action) {
  if (action.enabled) {
    navigateTo(std::string(action.route), shell::groupIndexForRoute(groups_, action.route));
    return;
  }
  ui::hideSnackBar(context());
  ui::showSnackBar(context(), {.message = shell::noPermissionMessage(action), .kind = ui::SnackBarKind::warning});
}

async::Task<void> BusinessShell::signOut() {
  // Signing out tears this shell down: after the await only the token and the copy of the router's access.
  const RouterAccess router = props().router;
  std::function<ui::AppRouter*()> routerOfShell;
  // Wrapped only when there is an access to wrap. A lambda around an empty std::function would
  // look usable to the callee and throw std::bad_function_call when called; an empty routerOfShell
  // can be tested.
  if (router) routerOfShell = [router] { return &router(); };
  co_await signOutToSignIn(read(authProvider.notifier()), context(), lifetime(), std::move(routerOfShell));
}

async::Task<void> BusinessShell::landAfterSwitch() {
  if (!mounted()) co_return;
  const auto alive = lifetime();
  const RouterAccess router = props().router;
  BusinessLanding landing = businessModulesLanding(container(), "Could not preload business modules after tenant switch: ");
  // A copy, since the session can change during the await. The route and the business name in the
  // message below then come from the same session.
  const AuthState session = read(authProvider);
  const std::string route = co_await businessLandingRoute(session, std::move(landing));
  // Someone may have gone on meanwhile (the switcher's sheet leads to the same route itself).
  if (!alive || !router || router().location() != "/business/switch") co_return;
  router().go(route);
  // The page that made the switch went with the business it was shown in: the shell, which stays, says
  // where the user now is, as the switcher's sheet does; a business without workspace access says so itself.
  if (route != "/workspace/no-access" && session.currentTenant) {
    showSwitchedSnackBar(context(), switchedMessage(session.currentTenant->displayName()));
  }
}

async::Task<void> BusinessShell::loadBusinessExtras(std::int64_t businessId) {
  const auto& session = read(authProvider);
  // This runs after the frame that scheduled it. If the business has changed by then, these extras
  // are no longer wanted; a workspace build for the new business schedules its own load.
  if (!mounted() || !session.currentTenant || session.currentTenant->id != businessId) co_return;
  // The shared pointer keeps the notifier alive through the awaits, even if its provider drops it
  // meanwhile.
  auto config = read(tenantConfigProvider.notifier()).shared_from_this();
  auto& notifier = static_cast<TenantConfigNotifier&>(*config);
  const bool needsBranding = !read(tenantConfigProvider).branding.has_value();
  try {
    auto integrations = notifier.ensureIntegrationsLoaded();
    if (needsBranding) co_await notifier.getTenantBranding();
    co_await std::move(integrations);
  } catch (...) {
    // Reported nowhere: the top bar keeps the product logo while no branding is known.
  }
}

async::Task<void> BusinessShell::refreshBusinessContext() {
  // A second call while one runs returns at once. The flag is cleared after success and failure
  // alike, because exceptions from the refresh are caught before that point; one that got past
  // would leave refreshing blocked for the life of the shell.
  if (!mounted() || refreshing_) co_return;
  const auto alive = lifetime();
  const auto controller = controller_;
  const std::string location = router().location();
  const auto& before = read(authProvider);
  // The id is taken out as a value before the await, because the reload can replace what `before`
  // refers to.
  const std::optional<std::int64_t> businessId =
      before.currentTenant ? std::optional<std::int64_t>(before.currentTenant->id) : std::nullopt;
  setState([&] { refreshing_ = true; });

  bool refreshed = false;
  bool pageFailed = false;
  try {
    refreshed = co_await read(authProvider.notifier()).refreshCurrentBusinessContext();
    if (refreshed && alive) {
      invalidate(activeBusinessModulesProvider);
      const auto& now = read(authProvider);
      const std::optional<std::int64_t> currentId =
          now.currentTenant ? std::optional<std::int64_t>(now.currentTenant->id) : std::nullopt;
      // The visible page is refreshed only if the user is still at the same location in the same
      // business. After a move elsewhere during the reload the new page is left alone, and the
      // success message still appears, since pageFailed stays false.
      if (currentId == businessId && router().location() == location) {
        try {
          co_await controller->refreshVisiblePage();
        } catch (...) {
          async::logDebug("Page refresh failed: {}", async::describe(std::current_exception()));
          pageFailed = true;
        }
      }
    }
  } catch (...) {
    async::logDebug("Business refresh failed: {}", async::describe(std::current_exception()));
  }
  if (!alive) co_return;
  setState([&] { refreshing_ = false; });

  // The refresh may have brought the user access to the business, in which case the no-access page
  // is left for the business's home. The path is read from props() again, as the shell can show
  // another page by now.
  if (refreshed && props().path == "/workspace/no-access") {
    const auto& session = read(authProvider);
    const Tenant* tenant = session.currentTenant ? &*session.currentTenant : nullptr;
    const User* user = session.user ? &*session.user : nullptr;
    if (BusinessHome::hasTenantWorkspaceAccess(tenant, user)) {
      // Remembers the business the module keys are asked for. If it is 5 here and the session
      // holds 8 after the await, the keys do not fit, and the method ends without navigating or
      // showing a message.
      const std::optional<std::int64_t> startId = tenant ? std::optional<std::int64_t>(tenant->id) : std::nullopt;
      std::set<std::string> keys;
      try {
        const auto modules = co_await read(activeBusinessModulesProvider.future());
        for (const auto& module : modules) {
          if (module.isEnabled) keys.insert(module.key);
        }
      } catch (...) {
        // After a failed load the home is chosen from the business and the user alone, with no
        // module counted as on.
        keys.clear();
      }
      // Checked again after the await: navigating now would pull the user away from a page opened
      // in the meantime.
      if (!alive || props().path != "/workspace/no-access") co_return;
      const auto& after = read(authProvider);
      const std::optional<std::int64_t> afterId =
          after.currentTenant ? std::optional<std::int64_t>(after.currentTenant->id) : std::nullopt;
      if (afterId != startId) co_return;
      const Tenant* afterTenant = after.currentTenant ? &*after.currentTenant : nullptr;
      const User* afterUser = after.user ? &*after.user : nullptr;
      router().go(BusinessHome::routeForTenantAccess(afterTenant, afterUser, keys));
    }
  }

  // pageFailed is tested first because refreshed is true in that case too; the other order would
  // report success for a page that failed.
  if (pageFailed) {
    ui::showSnackBar(context(), {.message = "Could not refresh this page. Please try again.", .kind = ui::SnackBarKind::warning});
  } else if (refreshed) {
    ui::showSnackBar(context(), {.message = "Business refresh started. Pages will update as data syncs.",
                                 .kind = ui::SnackBarKind::success});
  } else {
    ui::showSnackBar(context(), {.message = "Could not refresh business data. Please try again.",
                                 .kind = ui::SnackBarKind::warning});
  }
}

async::Task<void> BusinessShell::switchBusiness() {
  // A switch rebuilds the workspace and may tear this shell down before the sheet's answer arrives.
  const auto alive = lifetime();
  const auto switched = co_await openBusinessSwitcherSheet(context(), &router());
  if (switched && alive) showSwitchedSnackBar(context(), *switched);
}

async::Task<void> BusinessShell::openDrawer(ui::BuildContext& context, std::vector<shell::QuickActionItem> actions) {
  const auto& session = read(authProvider);
  const User* user = session.user ? &*session.user : nullptr;
  shell::AppNavigationDrawerProps drawer{
      .groups = groups_,
      .path = props().path,
      .user = user,
      .businessName = session.currentTenant ? std::optional<std::string>(trimText(session.currentTenant->displayName()))
                                            : std::nullopt,
      .counts = counts_,
      .quickActions = std::move(actions),
      .offersSettings = shell::isBusinessSuperuser(user),
  };
  // Named, not braced inside the co_await (see async/task.hpp).
  ui::DrawerOptions options{.width = context.metrics().size.width * 0.86};
  // The drawer's brand watches the business's branding: it takes the shell's provider container along.
  ui::OverlayBuilder content = withOpenerScopes(
      context, [drawer](ui::BuildContext&) -> ui::Node { return ui::view<shell::AppNavigationDrawer>(drawer); }, &router());
  const auto alive = lifetime();
  auto choice = co_await ui::typedResult<shell::DrawerChoice>(ui::openDrawer(context, options, std::move(content)));
  // The choice is acted on here, in the shell, once the drawer has returned it. Closing the drawer
  // without one gives an empty result and changes nothing.
  if (!choice || !alive) co_return;
  using Kind = shell::DrawerChoice::Kind;
  switch (choice->kind) {
    case Kind::quickAction:
      if (choice->action) onQuickAction(*choice->action);
      break;
    case Kind::navigate:
      navigateTo(choice->route, choice->groupIndex);
      break;
    case Kind::profile:
      async::spawn(router().push("/shared/profile"), "profile");
      break;
    case Kind::settings:
      async::spawn(router().push("/system/overview"), "settings");
      break;
    case Kind::switchBusiness:
      co_await switchBusiness();
      break;
    case Kind::logOut:
      co_await signOut();
      break;
  }
}

ui::Node BusinessShell::desktopLayout(ui::BuildContext& context, const std::vector<shell::QuickActionItem>& actions,
                                      ui::Node content) {
  const ui::Color ground = sidebarBackgroundColor(context, watch(sidebarBackgroundStyleProvider), context.theme().isDark());
  // The sidebar's pieces follow its own ground, not the theme.
  const bool dark = AppTheme::estimatedDark(ground);
  const auto& session = read(authProvider);
  const User* user = session.user ? &*session.user : nullptr;
  // With four actions min() gives 4 and the range stops at end(); a fixed 6 would run past the
  // vector. Actions beyond the sixth are left out of the sidebar, while the drawer gets the full
  // list.
  const std::vector<shell::QuickActionItem> firstSix(actions.begin(), actions.begin() + std::min<std::size_t>(6, actions.size()));

  ui::Nodes sections;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    if (i > 0) sections.push_back(ui::Divider{.space = 9});
    // Captured by value in both callbacks, so each section reports its own place in groups_. At
    // most one section is open, the one whose index equals desktopIndex; at -1 all are folded.
    const int index = static_cast<int>(i);
    sections.push_back(shell::GroupSection{
        .key = std::string(groups_[i].id),
        .group = groups_[i],
        .expanded = index == selection_.desktopIndex,
        .path = props().path,
        .counts = counts_,
        .dark = dark,
        .ground = ground,
        .onToggle = [this, index] { toggleDesktopGroup(index); },
        .onNavigate = [this, index](std::string_view route) { navigateTo(std::string(route), index); }});
  }
  ui::Nodes sidebar;
  if (!firstSix.empty()) {
    sidebar.push_back(ui::Box{.padding = ui::EdgeInsets::all(14),
                              .child = shell::QuickActionsPanel{
                                  .actions = firstSix, .columns = 3, .dark = dark,
                                  .onSelect = [this](const shell::QuickActionItem& action) { onQuickAction(action); }}});
    sidebar.push_back(ui::Divider{});
  }
  sidebar.push_back(ui::Expanded{.child = ui::Scroll{.key = "workspace-sidebar-groups",
                                                     .padding = {0, 6, 0, 6},
                                                     .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                         .children = std::move(sections)}}});
  sidebar.push_back(shell::SidebarFooter{.user = user, .dark = dark});
  return ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                 .children = {
                     ui::Box{.key = "workspace-sidebar", .width = 240, .color = ground,
                             .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                 .children = std::move(sidebar)}},
                     ui::Divider{.key = "workspace-sidebar-edge", .axis = ui::Axis::vertical, .thickness = 1, .space = 1},
                     pageArea({}, std::move(content)),
                 }};
}

// The page's place in both layouts: the same keyed row and column above it, so the page keeps its state
// (typed text, scroll) when the window crosses the desktop width.
ui::Node BusinessShell::pageArea(ui::Node above, ui::Node content, ShellPageStrip strip) {
  ui::Nodes column;
  // At desktop width nothing stands above, and the page is the column's first child instead of its
  // second. The key on its Expanded is what still matches it when that place changes.
  if (above) column.push_back(std::move(above));
  column.push_back(ui::Expanded{.key = "workspace-page",
                                .child = ui::Inherited<ShellPageStrip>{.value = std::move(strip), .child = std::move(content)}});
  return ui::Expanded{.key = "workspace-main",
                      .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(column)}};
}

ui::Node BusinessShell::mobileLayout(ui::BuildContext&, ui::Node content) {
  if (groups_.empty()) return content;
  const int selected = selection_.mobileIndex;
  // An index outside the list, such as -1 when nothing is selected, falls back to the first group,
  // since the strip needs a group to show.
  const int index = selected < 0 || selected >= static_cast<int>(groups_.size()) ? 0 : selected;
  // The strip grows in and folds away as the selected group gains or loses its second page.
  const bool strip = groups_[index].items.size() >= 2;
  ShellPageStrip shown;
  if (strip) {
    for (const shell::NavItem& item : groups_[index].items) shown.routes.emplace_back(item.route);
  }
  // A folded strip stays in the tree, clipped to height 0, which lets the height animate both
  // ways: a group with two items gives 44, one with a single item gives 0.
  return ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                 .children = {pageArea(
                        ui::AnimatedBox{.key = "workspace-strip-reveal",
                                        .duration = std::chrono::milliseconds(180),
                                        .curve = ui::Curve::easeInOut,
                                        .height = strip ? 44.0 : 0.0,
                                        .clip = true,
                                        .child = shell::GroupStrip{.key = "workspace-strip",
                                          .group = groups_[index],
                                          .path = props().path,
                                          .counts = counts_,
                                          .onNavigate = [this, index](std::string_view route) {
                                            navigateTo(std::string(route), index);
                                          }}},
                        std::move(content), std::move(shown))}};
}

ui::Node BusinessShell::build(ui::BuildContext& context) {
  const std::string& path = props().path;
  const AuthState& session = watch(authProvider);
  const Tenant* tenant = session.currentTenant ? &*session.currentTenant : nullptr;
  const User* user = session.user ? &*session.user : nullptr;
  const bool platform = isPlatformPath(path);
  const bool portal = isPortalPath(path, tenant);
  shell::ModuleKeys moduleKeys;
  // The badge counts; a source without a value counts 0.
  shell::NavCounts counts;
  // Platform and portal pages watch none of these sources here, so their changes cause no rebuild
  // through this block. The counts stay 0 and moduleKeys stays empty, which also skips the
  // prefetch.
  if (!platform && !portal) {
    counts.cart = watch(cartProvider.select([](const CartState& cart) { return cart.itemCount(); }));
    if (const auto* low = watch(lowStockSummaryProvider).valueOrNull()) counts.lowStock = static_cast<int>(low->lines);
    if (const auto* summary = watch(workflowSummaryProvider).valueOrNull()) counts.workflows = shell::workflowOpenCount(nlohmann::json(*summary));
    moduleKeys = watch(activeBusinessModuleKeysProvider);
  }
  // The prefetch decides itself whether a run is due and never runs two at once.
  if (moduleKeys) async::spawn(OfflinePrefetch::instance().runIfDue(*moduleKeys), "offline prefetch");

  // A change of business starts the page afresh.
  ui::Node content = ui::Box{
      .key = tenant ? ui::Key(tenant->id) : ui::Key("no-business"),
      .child = WorkspaceRefreshScope{.controller = controller_,
                                     .child = ui::view<OfflineDataBanner>({.child = props().page})}};

  const shell::ShellLayout layout = shell::shellLayoutFor(context.metrics().size.width);
  const bool desktop = layout.desktop;
  const bool compact = layout.compactTopBar;

  // A switch made on the "Switch business" page takes that page's view with the old business's page (the
  // page is keyed by its business), so the shell, which stays, opens the new business's home.
  if (path == "/business/switch" && tenant) {
    if (switcherBusinessId_ && *switcherBusinessId_ != tenant->id) {
      afterFrame([this] { async::spawn(landAfterSwitch(), "business landing after a switch"); });
    }
    switcherBusinessId_ = tenant->id;
  } else {
    switcherBusinessId_.reset();
  }

  if (portal) return ui::view<PortalShell>({.path = path, .child = std::move(content)});

  // A new business: its integrations and, when none is known yet, its branding are loaded once, after
  // the build.
  if (tenant && tenant->id != lastBusinessId_) {
    const std::int64_t id = tenant->id;
    lastBusinessId_ = id;
    afterFrame([this, id] { async::spawn(loadBusinessExtras(id), "business integrations and branding"); });
  }

  const bool eis = watch(isMraEisIntegrationEnabledProvider);
  // From here on, indexes refer to this list. One kept from an earlier build can point to a
  // different group until settle() below has matched it again, so no layout may run in between.
  groups_ = shell::filterGroups(user, moduleKeys, tenant, eis,
                                tenant && tenant->primaryVerticalKey ? std::optional<std::string_view>(*tenant->primaryVerticalKey)
                                                                     : std::nullopt);
  const auto actions = shell::resolveQuickActions(user, moduleKeys);

  if (groups_.empty()) {
    // The no-access page's own buttons lead to these two paths. Without this exception they would
    // open the no-access page again, and the user could not reach the switcher from it.
    if (path == "/business/switch" || path == "/shared/profile") {
      return ui::SnackBarHost{.child = ui::Center{.child = ui::Box{.width = ui::infinity, .maxWidth = 720, .child = content}}};
    }
    return ui::SnackBarHost{.child = NoWorkspaceAccessPage{
                                .dark = context.theme().isDark(),
                                .businessName = NoWorkspaceAccessPage::businessNameOf(tenant),
                                .email = user ? std::optional<std::string>(user->email) : std::nullopt,
                                .refreshing = refreshing_,
                                .onRefresh = [this] { async::spawn(refreshBusinessContext(), "business refresh"); },
                                .onSwitchBusiness = [this] { router().go("/business/switch"); },
                                .onProfile = [this] { router().go("/shared/profile"); },
                                .onSignOut = [this] { async::spawn(signOut(), "sign-out"); }}};
  }

  selection_.settle(groups_, path);

  // The layouts and the drawer read counts_, so it is filled before them. While the unread count
  // has no value, notifications keeps what the fresh counts hold.
  counts_ = counts;
  if (!platform) {
    if (const int* unread = watch(notificationUnreadCountProvider).valueOrNull()) counts_.notifications = *unread;
  }

  shell::WorkspaceTopBar bar{
      .key = "workspace-top-bar",
      .compact = compact,
      .path = path,
      .user = user,
      .tenant = tenant,
      .refreshing = refreshing_,
      .onSignOut = [this] { async::spawn(signOut(), "sign-out"); },
      .onProfile = [this] { async::spawn(router().push("/shared/profile"), "profile"); },
      .onNewBusiness = [this] { async::spawn(router().push("/business/create"), "new business"); },
      .onSwitchBusiness = [this] { async::spawn(switchBusiness(), "business switcher"); },
      .onNotifications = [this] { async::spawn(router().push("/notifications/all"), "notifications"); },
      .onMode = [this](std::string_view location) { router().go(std::string(location)); },
  };
  if (tenant) bar.onRefresh = [this] { async::spawn(refreshBusinessContext(), "business refresh"); };
  if (!desktop) {
    // The actions are captured by copy because the tap comes after this build's locals are gone;
    // for the same reason the callback asks for the view's context instead of using the parameter.
    bar.onOpenMenu = [this, actions] { async::spawn(openDrawer(this->context(), actions), "navigation drawer"); };
  }
  if (shell::isBusinessSuperuser(user)) {
    bar.onSettings = [this] { async::spawn(router().push("/system/overview"), "settings"); };
  }

  return ui::SnackBarHost{
      .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .children = {
                              bar,
                              ui::Divider{.thickness = 1, .space = 1},
                              ui::Expanded{.child = desktop ? desktopLayout(context, actions, std::move(content))
                                                            : mobileLayout(context, std::move(content))},
                          }}};
}

// The access is stored here and first called when a page is framed, so the frame can be made
// before the router exists.
ShellFrame businessShellFrame(RouterAccess router) {
  return [router](const router::RouteState& state, ui::Node page) -> ui::Node {
    // The top bar's pieces navigate on the shell's router.
    return ui::Inherited<FrameRouter>{
        .value = {&router()},
        .child = ui::view<BusinessShell>({.path = state.path, .location = state.location, .page = std::move(page), .router = router})};
  };
}

// PlatformShell gets just the path and the page as props; the router is offered to it through the
// inherited FrameRouter.
ShellFrame platformShellFrame(RouterAccess router) {
  return [router](const router::RouteState& state, ui::Node page) -> ui::Node {
    // The frame's snack bars (the count's failure) show in the host around it.
    return ui::Inherited<FrameRouter>{
        .value = {&router()},
        .child = ui::SnackBarHost{.child = ui::view<PlatformShell>({.path = state.path, .child = std::move(page)})}};
  };
}
