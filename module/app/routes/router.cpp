/*
 * Builds the program's router and decides, on each redirect check, whether a location may be
 * shown. AuthChangeNotifier watches the session and the active module keys and tells the router to
 * check again when a value that matters to routing changes. AppRouter::redirect then runs link
 * handling, the session guard and the action guard in that order, reading the current state each
 * time. createProgramRouter ties the parts together in a RouterHandle: the notifier must exist
 * before the router, and the router must be stored in the handle before it starts, because page
 * callbacks reach it through the handle.
 */
#include "app/routes/router.hpp"

#include "providers/active_business_modules_provider.hpp"

#include <iterator>
#include <tuple>

#include "app/app_window.hpp"
#include "data/models/navigation/business_home.hpp"
#include "app/routes/guards/action_route_guard.hpp"
#include "app/routes/guards/auth_guard.hpp"
#include "app/shell/business_page.hpp"
#include "app/shell/business_shell.hpp"
#include "providers/auth_provider.hpp"
#include "screens/auth/email_verification_screen.hpp"
#include "screens/auth/login_screen.hpp"
#include "screens/auth/password_reset_screens.hpp"
#include "screens/auth/register_screen.hpp"
#include "screens/auth/tenant_selection_screen.hpp"
#include "screens/business/business_onboarding_screen.hpp"
#include "screens/sales_operations/website_requests_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/ui.hpp"

namespace {

using Route = router::Route<ui::Node>;

}  // namespace

// The session values whose change re-runs the redirect.
struct AuthChangeNotifier::RouteInputs {
  bool isLoggedIn = false;
  bool isLoading = false;
  bool isSigningOut = false;
  // Only the id is kept: switching business counts as a change, while an edit to the current
  // business's other details does not.
  std::optional<std::int64_t> tenantId;
  std::optional<TenantPermissions> rights;
  // Compares every field, so a field added here also triggers the redirect when it changes,
  // provided routeInputsOf fills it.
  bool operator==(const RouteInputs&) const = default;
};

namespace {

AuthChangeNotifier::RouteInputs routeInputsOf(const AuthState& s) {
  // The values are matched by position. The first three are all bool, so swapping them or
  // reordering the struct would still compile and mix them up.
  return {s.isLoggedIn, s.isLoading, s.isSigningOut, s.currentTenant ? std::optional(s.currentTenant->id) : std::nullopt,
          s.user ? s.user->tenantPermissions : std::nullopt};
}

// The result points into the session passed in and must not outlive it. A missing user, tenant
// list or current tenant becomes a null pointer.
GuardSession guardSessionOf(const AuthState& s, const ModuleKeys& moduleKeys) {
  return {.isSigningOut = s.isSigningOut, .isLoading = s.isLoading, .isLoggedIn = s.isLoggedIn,
          .user = s.user ? &*s.user : nullptr, .tenants = s.tenants ? &*s.tenants : nullptr,
          .currentTenant = s.currentTenant ? &*s.currentTenant : nullptr, .activeModuleKeys = moduleKeys};
}

// The route of built screen S of the session module. The routes share one copy of the builders.
template <typename S>
Route authRoute(const std::shared_ptr<const ModuleScreenBuilders>& screens, std::string path, std::string name,
                std::function<std::vector<ScreenArg>(const router::RouteState&)> args = {}) {
  // Copied before name is moved into the Route, because the builder needs the name as well.
  const std::string routeName = name;
  return Route{.path = std::move(path), .name = std::move(name),
               .builder = [screens, routeName, args](const router::RouteState& state) {
                 // The arguments are read from the state on each build, so a new query reaches the
                 // screen. Routes given no args function pass an empty list.
                 return screens->build(ScreenRequest{.module = ScreenModule::session, .screen = screenName<S>(),
                                                     .args = args ? args(state) : std::vector<ScreenArg>{},
                                                     .route = routeName});
               }};
}

// Separates a missing value from an empty one. For /auth/verify-email without a query, email
// becomes an empty string while code stays without a value.
std::optional<ScreenValue> textOr(const router::RouteState& state, const std::string& key, bool emptyWhenAbsent) {
  if (auto value = state.query(key)) return ScreenValue(*value);
  if (emptyWhenAbsent) return ScreenValue(std::string());
  return std::nullopt;
}

}  // namespace

// Both callbacks run once during construction, so the session and the keys are filled in before a
// router uses them. They capture this, so the object must stay at its address while the
// subscriptions last.
AuthChangeNotifier::AuthChangeNotifier(state::Container& container) {
  session_ = container.listen(authProvider, [this](const AuthState*, const AuthState& next) { setSession(next); },
                              /*fireImmediately=*/true);
  modules_ = container.listen(
      activeBusinessModuleKeysProvider, [this](const ModuleKeys*, const ModuleKeys& next) { setModuleKeys(next); },
      /*fireImmediately=*/true);
}

void AuthChangeNotifier::setSession(const AuthState& session) {
  auto next = std::make_shared<const RouteInputs>(routeInputsOf(session));
  // The first session has nothing to be compared with and only sets the baseline. After that, a
  // session equal in all RouteInputs fields is stored without a notification, so unrelated session
  // updates do not re-run the redirect.
  const bool changed = last_ && !(*last_ == *next);
  last_ = std::move(next);
  if (changed) notifyListeners();
}

void AuthChangeNotifier::setModuleKeys(ModuleKeys keys) {
  if (keys == moduleKeys_) return;  // std::set compares members, whatever their order of arrival
  // Stored before listeners are told, because the redirect they set off reads the keys back
  // through moduleKeys().
  moduleKeys_ = std::move(keys);
  notifyListeners();
}

std::vector<Route> AuthRoutes::routes(const ModuleScreenBuilders& builders) {
  // A copy owned jointly by the routes' builders, so the caller's object may go away once the
  // routes exist.
  const auto screens = std::make_shared<const ModuleScreenBuilders>(builders);
  std::vector<Route> routes;
  routes.push_back(authRoute<LoginScreen>(screens, "/auth/login", "login"));
  routes.push_back(authRoute<RegisterScreen>(screens, "/auth/register", "register"));
  routes.push_back(authRoute<EmailVerificationScreen>(screens, "/auth/verify-email", "verify-email",
                                                      [](const router::RouteState& s) {
                                                        return std::vector<ScreenArg>{{"email", textOr(s, "email", true)},
                                                                                      {"code", textOr(s, "code", false)}};
                                                      }));
  routes.push_back(authRoute<ForgotPasswordScreen>(screens, "/auth/forgot-password", "forgot-password"));
  routes.push_back(authRoute<ResetPasswordScreen>(screens, "/auth/reset-password", "reset-password",
                                                  [](const router::RouteState& s) {
                                                    return std::vector<ScreenArg>{{"uid", textOr(s, "uid", true)},
                                                                                  {"token", textOr(s, "token", true)}};
                                                  }));
  routes.push_back(authRoute<TenantSelectionScreen>(screens, "/auth/tenant-selection", "tenant-selection"));
  routes.push_back(authRoute<BusinessOnboardingScreen>(screens, "/business/create", "business-create"));
  return routes;
}

// These paths have no page of their own; each sends the visitor on, as /admin/staff does to
// /staff/list.
std::vector<Route> AdminRoutes::routes() {
  std::vector<Route> routes;
  for (auto [path, target] : {std::pair{"/admin", "/system/overview"}, std::pair{"/admin/dashboard", "/system/overview"},
                              std::pair{"/admin/staff", "/staff/list"},
                              std::pair{"/admin/access-control", "/system/access-control"},
                              std::pair{"/admin/users", "/system/users"}, std::pair{"/admin/groups", "/system/groups"},
                              std::pair{"/admin/permissions", "/system/permissions"},
                              std::pair{"/admin/settings", "/settings/general"},
                              std::pair{"/admin/workflows", "/settings/workflows"}}) {
    // The redirect runs long after the loop, so it captures its own string.
    const std::string to = target;
    routes.push_back(Route{.path = path, .redirect = [to](const router::RouteState&) { return to; }});
  }
  return routes;
}

std::optional<std::string> AppRouter::redirect(const AuthState& auth, const ModuleKeys& moduleKeys,
                                               const router::RouteState& state) {
  if (state.uri.scheme == "tavrin") {
    // A link in the app's own scheme that names no auth route falls through to the ordinary checks
    // below.
    if (auto route = authRouteOfLink(state.uri)) return route;
  }
  const std::string& path = state.matchedLocation;
  // The session guard comes first, and its answer ends the check, so the action rules see only
  // locations it lets through.
  if (auto guarded = AuthGuard::redirect(path, guardSessionOf(auth, moduleKeys), state.queryParameters)) return guarded;
  // The user's rights may still be on their way, so the action check waits. isLoading is one of
  // the RouteInputs, so the end of loading runs the redirect again.
  if (auth.isLoading) return std::nullopt;
  return actionRouteRedirect(path, auth.user ? &*auth.user : nullptr);
}

ui::Node AppRouter::errorPage(SessionReader session, const ModuleKeys& moduleKeys, ui::AppRouter& router,
                              const router::RouteState& state) {
  const std::string message = state.error.empty() ? "Page not found: " + state.path : state.error;
  // The session is read when the button is pressed, so a login since then counts, but the module
  // keys are those from when the page was built. The router is held by reference and must outlive
  // the page.
  auto goHome = [session, &router, moduleKeys] {
    const AuthState& auth = session();
    // A superuser goes to the platform console whatever business is current.
    if (auth.user && auth.user->isSuperuser) {
      router.go("/system/platform");
      return;
    }
    router.go(BusinessHome::routeForTenantAccess(auth.currentTenant ? &*auth.currentTenant : nullptr,
                                                 auth.user ? &*auth.user : nullptr, moduleKeys));
  };
  return ui::Center{.child = ui::Column{
                        .gap = 16,
                        .crossAxisAlignment = ui::CrossAxisAlignment::center,
                        .mainAxisSize = ui::MainAxisSize::min,
                        .children = {ui::Icon{.name = "error_outline", .size = 64, .color = ui::Color::rgb(0xEF4444)},
                                     ui::Text{.text = message, .align = ui::TextAlign::center},
                                     ui::Button{.label = "Go to Dashboard", .onPressed = goHome}},
                    }};
}

std::unique_ptr<ui::AppRouter> AppRouter::createRouter(state::Container& container, AuthChangeNotifier& changes,
                                                       RouterParts parts) {
  // The container is captured by reference and read on every check, so it must outlive the router.
  return createRouter([&container]() -> const AuthState& { return container.read(authProvider); }, changes,
                      std::move(parts));
}

std::unique_ptr<ui::AppRouter> AppRouter::createRouter(SessionReader session, AuthChangeNotifier& changes,
                                                       RouterParts parts) {
  // The callbacks below need the router before it exists. They share this cell, which is filled
  // once the router is made; using it earlier would dereference a null pointer.
  auto holder = std::make_shared<ui::AppRouter*>(nullptr);
  // An accessor supplied by the caller, as in createProgramRouter, is kept.
  if (!parts.pos.router) parts.pos.router = [holder]() -> ui::AppRouter& { return **holder; };
  std::vector<Route> routes = AuthRoutes::routes(parts.authScreens);
  std::ranges::move(PosRoutes::routes(std::move(parts.pos)), std::back_inserter(routes));
  routes.push_back(Route{.lazyRoutes = &AdminRoutes::routes});  // a group, made when a location gets past the shells
  AuthChangeNotifier* notifier = &changes;
  // The configuration keeps plain pointers to the notifier, so the caller must keep that object
  // alive as long as the router.
  auto router = std::make_unique<ui::AppRouter>(router::RouterConfig<ui::Node>{
      .routes = std::move(routes),
      .initialLocation = "/auth/login",
      .redirect = [session, notifier](const router::RouteState& state) {
        return redirect(session(), notifier->moduleKeys(), state);
      },
      .refresh = &changes,
      .redirectLimit = 5,
      .errorBuilder = [session, notifier, holder](const router::RouteState& state) {
        return errorPage(session, notifier->moduleKeys(), **holder, state);
      },
  });
  *holder = router.get();
  // Ownership moves to the caller but the router keeps its address, so the pointer in the cell
  // stays valid until the router is destroyed.
  return router;
}

std::shared_ptr<RouterHandle> createProgramRouter(state::Container& container) {
  auto handle = std::make_shared<RouterHandle>();
  handle->changes = std::make_unique<AuthChangeNotifier>(container);
  // A plain pointer, because the handle owns the router whose callbacks hold this accessor. A
  // shared pointer there would form a cycle and keep both alive forever.
  RouterHandle* raw = handle.get();
  RouterAccess access = [raw]() -> ui::AppRouter& { return *raw->router; };
  RouterParts parts;
  parts.pos.router = access;
  // The shells receive the accessor while handle->router is still empty, so they may keep it now
  // but call it only later.
  parts.pos.businessShell = businessShellFrame(access);
  parts.pos.platformShell = platformShellFrame(access);
  parts.pos.withWebsiteRequests = [](std::string_view moduleKey, ui::Node page) -> ui::Node {
    // The key arrives as a view, so the node takes its own copy of the text.
    return WithWebsiteRequests{.moduleKey = std::string(moduleKey), .child = std::move(page)};
  };
  parts.pos.businessPage = [](ui::Node page) { return businessPage(std::move(page)); };
  handle->router = AppRouter::createRouter(container, *handle->changes, std::move(parts));
  // Started only after the assignment above, since pages built from here on may call the accessor,
  // which dereferences handle->router.
  handle->router->start();
  return handle;
}
