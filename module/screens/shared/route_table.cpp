/*
 * Gathers routes from registrations and hands them out sorted by number. Each RouteRegistration
 * keeps an entry in one shared list while it lives; addRegisteredRoutes runs the entries of one
 * shell against a RouteTable, and take then empties that table into the final list. The page
 * builders share ownership of the RoutePages, so they go on working after the table is gone.
 */
#include "screens/shared/route_table.hpp"

#include <algorithm>
#include <list>
#include <stdexcept>

namespace pos_routes {

namespace {

struct Registered {
  RouteShell shell;
  RouteRegistration::AddRoutes add;
};

// Filled while the module loads; a list, so that an entry stays where it is while others come and go.
std::list<Registered>& registrations() {
  // Created on first use, inside the first registration's constructor, so it is ready whichever
  // file initialises first, and at exit it is destroyed after the registrations that still reach
  // into it.
  static std::list<Registered> registered;
  return registered;
}

}  // namespace

void RouteTable::page(int no, std::string path, std::string name, Describe describe) {
  // Copied before the next statement moves `path` and `name` away.
  auto title = name.empty() ? path : name;
  add(no, Route{.path = std::move(path), .name = std::move(name), .builder = builderFor(std::move(title), std::move(describe))});
}

void RouteTable::page(int no, std::string path, std::string name, ScreenRequest request) {
  request.route = name.empty() ? path : name;
  add(no, Route{.path = std::move(path), .name = std::move(name),
                .builder = [pages = pages_, request = std::move(request)](const State&) {
                  return buildScreen(*pages, request);
                }});
}

void RouteTable::redirect(int no, std::string path, std::string name, std::string target) {
  add(no, Route{.path = std::move(path), .name = std::move(name),
                .redirect = [target = std::move(target)](const State&) { return std::optional(target); }});
}

void RouteTable::add(int no, Route route) { routes_.emplace_back(no, std::move(route)); }

std::function<ui::Node(const State&)> RouteTable::builderFor(std::string title, Describe describe) const {
  return [pages = pages_, title = std::move(title), describe = std::move(describe)](const State& state) {
    ScreenRequest request = describe(state);
    // Set after `describe` has run, so the route's title replaces whatever route text the
    // description carried.
    request.route = title;
    return buildScreen(*pages, request);
  };
}

std::vector<Route> RouteTable::take() {
  // Sorting puts equal numbers side by side, so comparing neighbours is enough: 5, 2, 5 becomes 2,
  // 5, 5 and the third entry throws.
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

RouteRegistration::RouteRegistration(RouteShell shell, AddRoutes add) {
  entry_ = &registrations().emplace_back(Registered{shell, add});
}

RouteRegistration::~RouteRegistration() {
  // Matched by address, since two areas may register the same shell and a std::function cannot be
  // compared with another.
  registrations().remove_if([this](const Registered& entry) { return &entry == entry_; });
}

RouteRegistration::AddRoutes onePage(int no, std::string path, std::string name, ScreenRequest request) {
  return [no, path = std::move(path), name = std::move(name), request = std::move(request)](RouteTable& table) {
    // Passes copies, so the same function can fill a table again the next time the shell's routes
    // are made.
    table.page(no, path, name, request);
  };
}

void addRegisteredRoutes(RouteShell shell, RouteTable& table) {
  for (const auto& registered : registrations()) {
    if (registered.shell == shell) registered.add(table);
  }
}

}  // namespace pos_routes
