#pragma once
// The route table's parts: each area of the program registers the routes of its screens from a file of its
// own folder (screens/<area>/routes.cpp), numbered, and the shell's list is put in the order of the numbers:
//
//   namespace pos_routes {
//   namespace {
//   void addSupplierRoutes(RouteTable& table) {
//     table.page(86, "/purchases/suppliers", "purchases-suppliers", screen<SuppliersListScreen>(M::suppliers));
//   }
//   const RouteRegistration kSupplierRoutes{RouteShell::business, addSupplierRoutes};
//   }  // namespace
//   }  // namespace pos_routes
//
// A page's request names a built screen by its class (`screen<UnitsScreen>(M::productEditing)`, see
// screen_registry.hpp) and a screen not built yet by the class name it will have; the module's builder
// turns the request into the page (app/routes/module_screens.hpp). The registrations are read when a
// shell's routes are first made (app/routes/pos_routes.hpp), long after the module has loaded.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "router/route_state.hpp"
#include "router/router.hpp"
#include "screens/shared/route_params.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/screen_request.hpp"
#include "ui/node.hpp"
#include "ui/router_view.hpp"

namespace pos_routes {

using Id = std::int64_t;
using Route = router::Route<ui::Node>;
using State = router::RouteState;
using Describe = std::function<ScreenRequest(const State&)>;
// The names the areas' routes files write their rows with: `M::orders` for `ScreenModule::orders`, and the
// readers of the location's path and query.
using M = ScreenModule;
using route_params::firstQueryNumber;
using route_params::pathNumber;
using route_params::queryNumber;
using route_params::queryText;

inline ScreenArg arg(std::string_view name, std::optional<Id> value) {
  return {name, value ? std::optional<ScreenValue>(*value) : std::nullopt};
}
inline ScreenArg arg(std::string_view name, Id value) { return {name, ScreenValue(value)}; }
inline ScreenArg arg(std::string_view name, int value) { return {name, ScreenValue(Id{value})}; }
inline ScreenArg arg(std::string_view name, bool value) { return {name, ScreenValue(value)}; }
inline ScreenArg arg(std::string_view name, const char* value) { return {name, ScreenValue(std::string(value))}; }
inline ScreenArg arg(std::string_view name, std::string value) { return {name, ScreenValue(std::move(value))}; }
template <typename T>
ScreenArg arg(std::string_view name, std::optional<T> value) {
  return {name, value ? std::optional<ScreenValue>(std::move(*value)) : std::nullopt};
}
// The extra object when it has the expected type.
template <typename T>
std::optional<T> extraRecord(const State& state) {
  const T* record = state.extraAs<T>();
  return record ? std::optional<T>(*record) : std::nullopt;
}

// A built screen, by its class: `screen<UnitsScreen>(M::productEditing)`.
template <typename S>
ScreenRequest screen(ScreenModule module, std::vector<ScreenArg> args = {}) {
  return ScreenRequest{.module = module, .screen = screenName<S>(), .args = std::move(args)};
}
// A screen not built yet, by the class name it will have; its module's placeholder page until then.
inline ScreenRequest screen(ScreenModule module, std::string_view name, std::vector<ScreenArg> args = {}) {
  return ScreenRequest{.module = module, .screen = name, .args = std::move(args)};
}
inline ScreenRequest withWebsiteRequests(std::string_view moduleKey, ScreenRequest request) {
  request.websiteRequests = moduleKey;
  return request;
}
inline Describe withWebsiteRequests(std::string_view moduleKey, Describe describe) {
  return [moduleKey, describe = std::move(describe)](const State& s) { return withWebsiteRequests(moduleKey, describe(s)); };
}
// The pages of a screen that differ in one fixed argument, each request made when its route is resolved:
//   auto tab = byArgument<int>(M::services, "ServicesScreen", "tab");
//   table.page(56, "/services/records", "services-records", tab(2));
template <typename V>
auto byArgument(ScreenModule module, std::string_view name, std::string_view argName) {
  return [=](V value) -> Describe {
    return [=](const State&) { return screen(module, name, {arg(argName, value)}); };
  };
}
// The form for a new record: the screen with its record's identifier `idName` none.
inline Describe newRecordForm(ScreenModule module, std::string_view name, std::string_view idName) {
  return byArgument<std::optional<Id>>(module, name, idName)(std::nullopt);
}
// A detail route that never falls back to a list: an identifier that does not read passes 0, also to an
// edit form, which then finds no record.
inline Describe recordOrZero(ScreenModule module, std::string_view name, std::string_view idName) {
  return [=](const State& s) { return screen(module, name, {arg(idName, route_params::pathNumber(s, "id").value_or(0))}); };
}
// The request of a page: a fixed request as it stands, a described one as read from the location.
inline const ScreenRequest& resolve(const ScreenRequest& request, const State&) { return request; }
inline ScreenRequest resolve(const Describe& describe, const State& s) { return describe(s); }
// A detail route: the screen for the record `id` of the path (then the arguments `rest`), else the page
// `otherwise` (a request, or a `Describe`).
template <typename Otherwise>
Describe detail(ScreenModule module, std::string_view name, std::string_view idName, Otherwise otherwise,
                std::vector<ScreenArg> rest = {}) {
  return [=](const State& s) {
    const auto id = route_params::pathNumber(s, "id");
    if (!id) return ScreenRequest(resolve(otherwise, s));
    std::vector<ScreenArg> args{arg(idName, *id)};
    args.insert(args.end(), rest.begin(), rest.end());
    return screen(module, name, std::move(args));
  };
}

// What the table's pages are made with: the page of a screen request as its module builds it, and the
// router the table ends up in, for the pages the table draws itself (their buttons navigate).
struct RoutePages {
  std::function<ui::Node(const ScreenRequest&)> build;
  std::function<ui::AppRouter&()> router;
};

// The page of a screen request, as its module builds it.
inline ui::Node buildScreen(const RoutePages& pages, const ScreenRequest& request) { return pages.build(request); }

class RouteTable {
 public:
  explicit RouteTable(std::shared_ptr<const RoutePages> pages) : pages_(std::move(pages)) {}

  // A route whose page is the module screen `describe` reads from the location. A page with arguments is
  // described even when it reads nothing, so the table holds no argument lists: they are made when the
  // route is resolved.
  void page(int no, std::string path, std::string name, Describe describe);
  // A page whose screen takes nothing from the location, kept as it stands.
  void page(int no, std::string path, std::string name, ScreenRequest request);
  // A route that answers its location with the fixed `target`.
  void redirect(int no, std::string path, std::string name, std::string target);
  void add(int no, Route route);

  // A page builder for `describe`, titled `title`.
  std::function<ui::Node(const State&)> builderFor(std::string title, Describe describe) const;
  const std::shared_ptr<const RoutePages>& pages() const { return pages_; }

  // The routes in the order of their numbers; fails when a number is used twice.
  std::vector<Route> take();

 private:
  std::shared_ptr<const RoutePages> pages_;
  std::vector<std::pair<int, Route>> routes_;
};

// The two shells a route is in: the platform console (every path beginning "/system/platform") and the
// business workspace (every other route, portals included). Each numbers its routes on its own.
enum class RouteShell { platform, business };

// Adds an area's routes to its shell's table each time the table is made. An object at namespace scope
// of the area's routes file; the areas' order does not matter, the route numbers give the order.
class RouteRegistration {
 public:
  using AddRoutes = std::function<void(RouteTable& table)>;
  RouteRegistration(RouteShell shell, AddRoutes add);
  ~RouteRegistration();
  RouteRegistration(const RouteRegistration&) = delete;
  RouteRegistration& operator=(const RouteRegistration&) = delete;

 private:
  const void* entry_;
};

// The routes of an area that has one page (an industry module's dashboard):
//   const RouteRegistration kSalonRoutes{RouteShell::business, onePage(187, "/verticals/salon/dashboard", ...)};
RouteRegistration::AddRoutes onePage(int no, std::string path, std::string name, ScreenRequest request);

// Every registered area's routes of `shell`, added to `table`.
void addRegisteredRoutes(RouteShell shell, RouteTable& table);

}  // namespace pos_routes
