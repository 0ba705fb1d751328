#pragma once
// The route table of the business workspace and the platform console, and the navigation helpers that
// module screens call.
//
// The router's top-level list is the sign-in routes, then `PosRoutes::routes(builders)`, then the legacy
// redirects. The table holds two shell routes, each with its own page stack: the platform console
// (every path beginning "/system/platform", framed by `builders.platformShell`) and the business workspace
// (every other route, portals included, framed by `builders.businessShell`). Each shell's routes are made
// lazily, the first time the router looks past the routes before it, so the sign-in page never makes them.
//
//   PosRouteBuilders builders{.platformShell = platformFrame, .businessShell = businessFrame,
//                             .router = [this]() -> ui::AppRouter& { return *router_; }};
//   auto routes = AuthRoutes::routes();
//   std::ranges::move(PosRoutes::routes(std::move(builders)), std::back_inserter(routes));
//
// Each area registers its routes from its own folder (screens/<area>/routes.cpp, see
// screens/shared/route_table.hpp); a shell's list is every registered route of the shell, in the order of
// the routes' numbers. Each route reads its location (path parameters, query, extra object) into a
// `ScreenRequest` and hands it to its module's builder (module_screens.hpp). Records handed over as the extra object go by value
// (`router.push(PosRoutes::sessionOrdersPath(*session.id), session)`) and are used only when they have the
// expected type.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/routes/module_screens.hpp"
#include "async/task.hpp"
#include "router/route_state.hpp"
#include "router/router.hpp"
#include "ui/router_view.hpp"

// The frame of a shell around the page of its matched route.
using ShellFrame = std::function<ui::Node(const router::RouteState& state, ui::Node page)>;

struct PosRouteBuilders {
  ModuleScreenBuilders screens = ModuleScreenBuilders::program();
  // `WithWebsiteRequests` around a module's page (module key, page); the page alone when empty.
  std::function<ui::Node(std::string_view moduleKey, ui::Node page)> withWebsiteRequests = {};
  // Around every page of a business (all but the session's own pages: the switcher, the profile), so that
  // it is never built under another business or session; the page alone when empty.
  std::function<ui::Node(ui::Node page)> businessPage = {};
  // `PlatformShell` and `BusinessShell`; the page alone when empty.
  ShellFrame platformShell = {};
  ShellFrame businessShell = {};
  // The router the table ends up in, for the pages the table builds itself (their buttons navigate).
  std::function<ui::AppRouter&()> router = {};
};

class PosRoutes {
 public:
  using Id = std::int64_t;

  // The two shell routes: the platform console's 14 routes, then the business workspace's 255, each list
  // made by the shell's `lazyRoutes` (the router calls it once).
  static std::vector<router::Route<ui::Node>> routes(PosRouteBuilders builders = {});

  // "/pos/session/history/<sessionId>/orders".
  static std::string sessionOrdersPath(Id sessionId);
};

// Navigation helpers for module screens. To push stacks the page over the current one (back returns);
// to go replaces the whole location.
class PosRoutesExtension {
 public:
  using Id = std::int64_t;

  // Complete when the pushed page is closed.
  static async::Task<std::any> pushToHistoricalExpensesImport(ui::AppRouter& router);
  static async::Task<std::any> pushToQuotationDetail(ui::AppRouter& router, Id quotationId);
  static async::Task<std::any> pushToHistoricalSalesImport(ui::AppRouter& router);
  // Do not wait for the pushed page.
  static void pushToCreateVariant(ui::AppRouter& router, Id productId);
  static void pushToEditVariant(ui::AppRouter& router, Id variantId, Id productId);
  static void goToCreateSupplier(ui::AppRouter& router);
};
