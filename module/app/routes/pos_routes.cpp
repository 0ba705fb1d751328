#include "app/routes/pos_routes.hpp"

#include <algorithm>
#include <stdexcept>

#include "app/routes/pos_route_table.hpp"
#include "ui/layout.hpp"

namespace pos_routes {

namespace {

ui::Node framed(const ShellFrame& frame, const State& state, ui::Node page) {
  return frame ? frame(state, std::move(page)) : page;
}

}  // namespace

void RouteTable::page(int no, std::string path, std::string name, Describe describe) {
  auto title = name.empty() ? path : name;
  add(no, Route{.path = std::move(path), .name = std::move(name), .builder = builderFor(std::move(title), std::move(describe))});
}

void RouteTable::page(int no, std::string path, std::string name, ScreenRequest request) {
  request.route = name.empty() ? path : name;
  add(no, Route{.path = std::move(path), .name = std::move(name),
                .builder = [builders = builders_, request = std::move(request)](const State&) {
                  return buildScreen(*builders, request);
                }});
}

void RouteTable::redirect(int no, std::string path, std::string name, std::string target) {
  add(no, Route{.path = std::move(path), .name = std::move(name),
                .redirect = [target = std::move(target)](const State&) { return std::optional(target); }});
}

void RouteTable::add(int no, Route route) { routes_.emplace_back(no, std::move(route)); }

ui::Node buildScreen(const PosRouteBuilders& builders, const ScreenRequest& request) {
  ui::Node page = builders.screens.build(request);
  if (request.websiteRequests && builders.withWebsiteRequests) {
    page = builders.withWebsiteRequests(*request.websiteRequests, std::move(page));
  }
  return page;
}

std::function<ui::Node(const State&)> RouteTable::builderFor(std::string title, Describe describe) const {
  return [builders = builders_, title = std::move(title), describe = std::move(describe)](const State& state) {
    ScreenRequest request = describe(state);
    request.route = title;
    return buildScreen(*builders, request);
  };
}

std::vector<Route> RouteTable::take() {
  std::ranges::stable_sort(routes_, {}, &std::pair<int, Route>::first);
  std::vector<Route> routes;
  routes.reserve(routes_.size());
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    if (i > 0 && routes_[i].first == routes_[i - 1].first) {
      throw std::logic_error("route number " + std::to_string(routes_[i].first) + " used twice");
    }
    routes.push_back(std::move(routes_[i].second));
  }
  routes_.clear();
  return routes;
}

}  // namespace pos_routes

using namespace pos_routes;

std::vector<router::Route<ui::Node>> PosRoutes::routes(PosRouteBuilders builders) {
  auto shared = std::make_shared<const PosRouteBuilders>(std::move(builders));
  std::vector<Route> routes;
  routes.push_back(Route{.shell = [shared](const State& state, ui::Node page) {
                           return framed(shared->platformShell, state, std::move(page));
                         },
                         .lazyRoutes = [shared] {
                           RouteTable platform(shared);
                           addPlatformRoutes(platform);
                           return platform.take();
                         }});
  routes.push_back(Route{.shell = [shared](const State& state, ui::Node page) {
                           return framed(shared->businessShell, state, std::move(page));
                         },
                         .lazyRoutes = [shared] {
                           RouteTable business(shared);
                           addWorkspaceRoutes(business);
                           addBackOfficeRoutes(business);
                           addIndustryRoutes(business);
                           addPortalRoutes(business);
                           return business.take();
                         }});
  return routes;
}

std::string PosRoutes::sessionOrdersPath(Id sessionId) {
  return "/pos/session/history/" + std::to_string(sessionId) + "/orders";
}

std::optional<PosRoutes::Id> PosRoutes::customerPortalId(const router::RouteState& state) {
  return route_params::firstQueryNumber(state, {"customer_id", "id"});
}

std::optional<PosRoutes::Id> PosRoutes::supplierPortalId(const router::RouteState& state) {
  return route_params::firstQueryNumber(state, {"supplier_id", "id"});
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
  async::spawn(router.push("/products/variants/create?product_id=" + std::to_string(productId)), "variant form");
}

void PosRoutesExtension::pushToEditVariant(ui::AppRouter& router, Id variantId, Id productId) {
  async::spawn(router.push("/products/variants/" + std::to_string(variantId) + "/edit?product_id=" +
                           std::to_string(productId)),
               "variant form");
}

void PosRoutesExtension::goToCreateSupplier(ui::AppRouter& router) { router.go("/purchases/suppliers/create"); }
