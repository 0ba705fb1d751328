/*
 * Turns the program's screen builders into two top-level shell routes and offers helpers that push
 * or go to fixed paths. The builders move into one shared constant object, which the frame and
 * page callbacks all hold. When a shell's `lazyRoutes` runs, the registered routes are collected
 * in a fresh table and taken out in number order. A resolved page goes through `buildScreen` first
 * and is then framed by its shell.
 */
#include "app/routes/pos_routes.hpp"

#include <memory>

#include "screens/shared/route_table.hpp"

using namespace pos_routes;

namespace {

// An empty frame is allowed and leaves the page bare; calling an empty `std::function` would
// throw.
ui::Node framed(const ShellFrame& frame, const State& state, ui::Node page) {
  return frame ? frame(state, std::move(page)) : page;
}

// The page of a screen request as its module builds it, inside the website requests when it asks for them.
ui::Node buildScreen(const PosRouteBuilders& builders, const ScreenRequest& request) {
  // Wrapping runs from the inside out: the module's page, then the website requests, then the
  // business page around both.
  ui::Node page = builders.screens.build(request);
  if (request.websiteRequests && builders.withWebsiteRequests) {
    page = builders.withWebsiteRequests(*request.websiteRequests, std::move(page));
  }
  if (request.module != ScreenModule::session && builders.businessPage) page = builders.businessPage(std::move(page));
  return page;
}

// The routes every area registered for `shell` (screens/<area>/routes.cpp), in the order of their numbers.
std::vector<Route> shellRoutes(const std::shared_ptr<const RoutePages>& pages, RouteShell shell) {
  RouteTable table(pages);
  addRegisteredRoutes(shell, table);
  return table.take();
}

}  // namespace

std::vector<router::Route<ui::Node>> PosRoutes::routes(PosRouteBuilders builders) {
  // Shared, because the callbacks below run long after this call has returned.
  auto shared = std::make_shared<const PosRouteBuilders>(std::move(builders));
  auto pages = std::make_shared<const RoutePages>(RoutePages{
      .build = [shared](const ScreenRequest& request) { return buildScreen(*shared, request); },
      .router = shared->router,
  });
  std::vector<Route> routes;
  routes.push_back(Route{.shell = [shared](const State& state, ui::Node page) {
                           return framed(shared->platformShell, state, std::move(page));
                         },
                         .lazyRoutes = [pages] { return shellRoutes(pages, RouteShell::platform); }});
  routes.push_back(Route{.shell = [shared](const State& state, ui::Node page) {
                           return framed(shared->businessShell, state, std::move(page));
                         },
                         .lazyRoutes = [pages] { return shellRoutes(pages, RouteShell::business); }});
  return routes;
}

std::string PosRoutes::sessionOrdersPath(Id sessionId) {
  return "/pos/session/history/" + std::to_string(sessionId) + "/orders";
}

async::Task<std::any> PosRoutesExtension::pushToHistoricalExpensesImport(ui::AppRouter& router) {
  return router.push("/expenses/import-history");
}

async::Task<std::any> PosRoutesExtension::pushToQuotationDetail(ui::AppRouter& router, Id quotationId) {
  return router.push("/sales/quotations/" + std::to_string(quotationId));
}

async::Task<std::any> PosRoutesExtension::pushToHistoricalSalesImport(ui::AppRouter& router) {
  return router.push("/sales/operations/import-history");
}

void PosRoutesExtension::pushToCreateVariant(ui::AppRouter& router, Id productId) {
  // The task is spawned, so the caller gets no result from the form.
  async::spawn(router.push("/products/variants/create?product_id=" + std::to_string(productId)), "variant form");
}

// Variant 7 of product 3 opens "/products/variants/7/edit?product_id=3".
void PosRoutesExtension::pushToEditVariant(ui::AppRouter& router, Id variantId, Id productId) {
  async::spawn(router.push("/products/variants/" + std::to_string(variantId) + "/edit?product_id=" +
                           std::to_string(productId)),
               "variant form");
}

void PosRoutesExtension::goToCreateSupplier(ui::AppRouter& router) { router.go("/purchases/suppliers/create"); }
