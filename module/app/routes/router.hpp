#pragma once
// The program's one URL router: the sign-in routes, the two shells of the route table, the legacy
// "/admin" redirects, and the top-level redirect every navigation passes — a "tavrin" link becomes its
// sign-in route, then the route guard decides, then (unless the session is loading) the action routes
// may send the user to a fallback page. The redirect runs again for the location on screen whenever the
// sign-in, loading or sign-out flags, the business, the user's rights there or the business's
// switched-on modules change.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/routes/module_screens.hpp"
#include "app/routes/pos_routes.hpp"
#include "providers/auth_provider.hpp"
#include "router/change_notifier.hpp"
#include "state/provider.hpp"
#include "ui/router_view.hpp"

using ModuleKeys = std::optional<std::set<std::string>>;

// Tells the router when the session values it decides on change.
class AuthChangeNotifier : public router::ChangeNotifier {
 public:
  // Told of changes by whoever owns it (tests).
  AuthChangeNotifier() = default;
  // Follows the session of `container`.
  explicit AuthChangeNotifier(state::Container& container);

  // The session as it now is; notifies when the sign-in flag, the loading and sign-out flags, the
  // business's identifier or the user's rights there differ from the last session seen.
  void setSession(const AuthState& session);
  // The business's switched-on module keys as they now are; notifies when they differ as a set (none and
  // an empty set differ).
  void setModuleKeys(ModuleKeys keys);
  const ModuleKeys& moduleKeys() const { return moduleKeys_; }

  struct RouteInputs;  // the selected session values

 private:
  state::ProviderSubscription session_;
  state::ProviderSubscription modules_;
  std::shared_ptr<const RouteInputs> last_;
  ModuleKeys moduleKeys_;
};

// The sign-in routes and business creation.
struct AuthRoutes {
  static std::vector<router::Route<ui::Node>> routes(const ModuleScreenBuilders& screens);
};

// The legacy "/admin" paths, each redirected to its page (exact paths only).
struct AdminRoutes {
  static std::vector<router::Route<ui::Node>> routes();
};

struct RouterParts {
  PosRouteBuilders pos = {};
  ModuleScreenBuilders authScreens = ModuleScreenBuilders::program();
};

class AppRouter {
 public:
  // The session as it is at the moment of the call.
  using SessionReader = std::function<const AuthState&()>;

  // A router on `container`'s session, refreshed by `changes`; both must outlive it. Not started.
  static std::unique_ptr<ui::AppRouter> createRouter(state::Container& container, AuthChangeNotifier& changes,
                                                     RouterParts parts = {});
  static std::unique_ptr<ui::AppRouter> createRouter(SessionReader session, AuthChangeNotifier& changes,
                                                     RouterParts parts = {});

  // The top-level redirect for a wanted location.
  static std::optional<std::string> redirect(const AuthState& session, const ModuleKeys& moduleKeys,
                                             const router::RouteState& state);
  // The page of a location no route matches (or of a failed redirect chain).
  static ui::Node errorPage(SessionReader session, const ModuleKeys& moduleKeys, ui::AppRouter& router,
                            const router::RouteState& state);
};

// The router with its refresh signal, kept for the life of the container.
struct RouterHandle {
  std::unique_ptr<AuthChangeNotifier> changes;
  std::unique_ptr<ui::AppRouter> router;
};

// The program's router: the route table framed by the workspace and console shells, started at its
// initial location.
std::shared_ptr<RouterHandle> createProgramRouter(state::Container& container);

inline const state::Provider routerProvider{[](state::Ref& ref) { return createProgramRouter(ref.container()); },
                                            {.name = "router"}};
