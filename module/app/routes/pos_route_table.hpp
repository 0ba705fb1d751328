#pragma once
// The parts the route table is assembled from: each area of the table adds its numbered routes, and the
// shell's list is put in the order of their numbers. Private to app/routes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/routes/pos_routes.hpp"
#include "app/routes/route_params.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/screen_request.hpp"

namespace pos_routes {

using Id = std::int64_t;
using Route = router::Route<ui::Node>;
using State = router::RouteState;
using Describe = std::function<ScreenRequest(const State&)>;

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
// The request of a page: a fixed request as it stands, a described one as read from the location.
inline const ScreenRequest& resolve(const ScreenRequest& request, const State&) { return request; }
inline ScreenRequest resolve(const Describe& describe, const State& s) { return describe(s); }

// The page of a screen request, as its module builds it.
ui::Node buildScreen(const PosRouteBuilders& builders, const ScreenRequest& request);

class RouteTable {
 public:
  explicit RouteTable(std::shared_ptr<const PosRouteBuilders> builders) : builders_(std::move(builders)) {}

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
  const std::shared_ptr<const PosRouteBuilders>& builders() const { return builders_; }

  // The routes in the order of their numbers; fails when a number is used twice.
  std::vector<Route> take();

 private:
  std::shared_ptr<const PosRouteBuilders> builders_;
  std::vector<std::pair<int, Route>> routes_;
};

// The areas of the business shell.
void addWorkspaceRoutes(RouteTable& table);    // shared pages, point of sale, catalogue, customers, sales
void addBackOfficeRoutes(RouteTable& table);   // reports to approval workflows
void addIndustryRoutes(RouteTable& table);     // /verticals/
void addPortalRoutes(RouteTable& table);       // customer and supplier portals
// The platform console shell's routes.
void addPlatformRoutes(RouteTable& table);
// The report library opened on a category ("sales" ... "verticals"); in its own file, whose records would
// clash with the point-of-sale reports of the back office's.
Describe reportLibrary(const char* category);

}  // namespace pos_routes
