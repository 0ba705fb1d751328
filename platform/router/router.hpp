#pragma once
// The URL router: a route table of path patterns, a top-level redirect, and page stacks.
//
//   router::Router<ui::Node> appRouter({
//       .routes = {
//           {.path = "/auth/login", .name = "login", .builder = [](const router::RouteState&) { return login(); }},
//           {.shell = [](const router::RouteState&, ui::Node page) { return frame(std::move(page)); },
//            .routes = {{.path = "/products/:id", .name = "product-detail", .builder = productPage}}},
//           {.path = "/orders", .redirect = [](const router::RouteState&) { return "/sales/orders"; }},
//       },
//       .initialLocation = "/auth/login",
//       .redirect = guard,              // runs on every navigation, and again when `refresh` fires
//       .refresh = &authChanges,
//   });
//   appRouter.start();
//   appRouter.go("/products/12");
//   auto picked = co_await appRouter.push("/customers/pick");   // the result given to pop()
//
// The first route (depth first, in list order) whose pattern matches the whole path wins. A shell route
// frames its child routes' pages, and each shell keeps its own page stack: a page pushed while its
// shell is on top stacks inside that shell; a page of another shell (or of none) stacks above it.
// Pop-ups (dialogs, sheets, menus) stack on the same navigator so back handling can see and close them.
//
// A route may give its children lazily, as a function (`lazyRoutes`) the router calls the first time it
// has to look inside that route: matching a location the routes before it did not take, looking up a name
// not among the routes made so far, or `expandAll()`. The routes made are checked then (as the constructor
// checks the others) and from then on behave exactly as if they had been given in `routes`. A route with
// neither path nor shell, page nor redirect only groups its children: they match in its place.
//
//   {.shell = frame, .lazyRoutes = [] { return workspaceRoutes(); }},   // made on the first location past it

#include <algorithm>
#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "router/back_dispatcher.hpp"
#include "router/change_notifier.hpp"
#include "router/location.hpp"
#include "router/path_pattern.hpp"
#include "router/route_state.hpp"

namespace router {

using Redirect = std::function<std::optional<std::string>(const RouteState&)>;

template <typename Page>
struct Route {
  std::string path = {};  // empty for a shell route or a group
  std::string name = {};  // kebab-case, unique over the router; optional
  std::function<Page(const RouteState&)> builder = {};
  Redirect redirect = {};  // a route-level redirect: answers another location, or none
  // A shell route: the frame around the page of its matched child route.
  std::function<Page(const RouteState&, Page)> shell = {};
  std::vector<Route> routes = {};  // child routes; a relative child path continues its parent's
  // The child routes made when they are first needed, in place of `routes` (not both).
  std::function<std::vector<Route>()> lazyRoutes = {};
};

template <typename Page>
struct RouterConfig {
  // Completes Route<Page> before a braced list of routes is read: GCC 12 stops with an internal error on
  // `.routes = {{.path = ...}}` otherwise. (A list of routes built outside a RouterConfig, before any
  // RouterConfig<Page> exists, names its elements: `Route<Page>{.path = ...}`.)
  static_assert(std::is_default_constructible_v<Route<Page>>);
  std::vector<Route<Page>> routes;
  // Used when the start location is empty or "/".
  std::string initialLocation = "/";
  Redirect redirect = {};
  // When it notifies, the top-level redirect runs again for the current location.
  ChangeNotifier* refresh = nullptr;
  int redirectLimit = 5;
  // The page of an unmatched location or a failed redirect chain (state.error says which).
  std::function<Page(const RouteState&)> errorBuilder = {};
};

enum class PopupKind { dialog, sheet, menu };

template <typename Page>
class Router {
 public:
  struct PageEntry {
    std::uint64_t id = 0;
    int route = -1;  // index into the compiled table; -1 for the error page and pop-ups
    RouteState state;
    std::optional<PopupKind> popup;
    std::shared_ptr<async::Completer<std::any>> completion;  // of a push, completed when it leaves
    std::function<bool()> held;  // of a pop-up: true while its content keeps it open against a back request
  };
  // One navigator's worth of pages: inside the shells `shells` (outermost first), or at the root.
  struct Layer {
    std::vector<int> shells;
    std::vector<PageEntry> pages;
    bool popup = false;
  };
  struct Popup {
    std::uint64_t id;
    async::Task<std::any> result;  // what the pop-up was closed with
  };

  // Fails with std::invalid_argument on a badly formed table (pattern, name, shell without children). The
  // routes given lazily are checked when they are made: a navigation that needs a badly formed group ends
  // on the error page with the reason, and the calls below that look inside the table throw it.
  explicit Router(RouterConfig<Page> config) : config_(std::move(config)), back_(BackDispatcher::createRoot()) {
    std::set<std::string_view> names;
    roots_ = compile(config_.routes, "", names);
    if (config_.refresh) refreshListening_ = config_.refresh->addListener([this] { refresh(); });
    popCallback_ = back_->addCallback([this]() { return popRoute(); });
  }
  ~Router() {
    back_->removeCallback(popCallback_);
    for (auto& layer : layers_) finish(layer.pages);
  }
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Opens the start location: the platform's, or the initial location for "" and "/".
  void start(const std::string& platformLocation = {}) {
    go(platformLocation.empty() || platformLocation == "/" ? config_.initialLocation : platformLocation);
  }

  // Replaces the whole stack with `location`.
  void go(const std::string& location, std::any extra = {}) { apply(layersFor(resolve(location, std::move(extra)))); }
  void goNamed(const std::string& name, const PathParameters& params = {}, const QueryParameters& query = {},
               std::any extra = {}) {
    go(namedLocation(name, params, query), std::move(extra));
  }
  // The location of a named route; fails with std::invalid_argument for an unknown name or a missing parameter.
  std::string namedLocation(const std::string& name, const PathParameters& params = {},
                            const QueryParameters& query = {}) const {
    const Compiled* compiled = named(name);
    if (!compiled) throw std::invalid_argument("no route named '" + name + "'");
    auto path = compiled->pattern.fill(params);
    if (!path) throw std::invalid_argument("route '" + name + "' needs its path parameters");
    return withQuery(std::move(*path), query);
  }

  // Makes and checks every route given lazily now (a check of the whole table, or before walking it).
  void expandAll() const {
    while (!deferred_.empty()) expand(deferred_.front().index);
  }
  // The routes in the table so far: a lazily given group counts once it is made.
  std::size_t routeCount() const { return compiled_.size(); }

  // Stacks `location`'s page; completes with the result it is popped with (empty when it leaves otherwise).
  // A push that a redirect sends to the page already on top (a page asked for while the session ends,
  // sent back to the sign-in shown) leaves the stack as it is and completes at once: stacked, it would put
  // a second copy of that page over the first.
  async::Task<std::any> push(const std::string& location, std::any extra = {}) {
    auto resolution = resolve(location, std::move(extra));
    if (const PageEntry* top = topPage(); top && top->route >= 0 && resolution.ok &&
                                          resolution.state.location != location &&
                                          resolution.state.location == top->state.location) {
      return async::ready(std::any{});
    }
    auto completion = std::make_shared<async::Completer<std::any>>();
    stack(std::move(resolution), completion);
    changes_.notifyListeners();
    return completion->task();
  }
  // Replaces the top page; whoever awaits its push gets the new page's result.
  void replace(const std::string& location, std::any extra = {}) {
    auto resolution = resolve(location, std::move(extra));
    std::shared_ptr<async::Completer<std::any>> completion;
    if (!layers_.empty()) completion = std::move(removeTopPage().completion);
    stack(std::move(resolution), std::move(completion));
    changes_.notifyListeners();
  }

  bool canPop() const { return pageCount() > 1; }
  // Removes the top page or pop-up; false when there is nothing below it.
  bool pop(std::any result = {}) {
    if (!canPop()) return false;
    PageEntry entry = removeTopPage();
    const bool wasPopup = entry.popup.has_value();
    complete(entry, std::move(result));
    if (!wasPopup) changes_.notifyListeners();
    return true;
  }
  // A back request (the back button, Escape outside a pop-up's focus): a pop-up held open by its content
  // stays, and the request counts as handled so nothing under it goes back either.
  async::Task<bool> popRoute() {
    if (!layers_.empty() && layers_.back().popup) {
      const PageEntry& top = layers_.back().pages.back();
      if (top.held && top.held()) return async::ready(true);
    }
    return async::ready(pop());
  }
  // Takes the page `id` out of its stack wherever it lies: a page that finished its work (a save that took
  // a while) leaves even when another page was pushed over it meanwhile, and that page stays on top.
  // False when the page is not there or is the only one.
  bool remove(std::uint64_t id, std::any result = {}) {
    if (!canPop()) return false;
    for (auto layer = layers_.begin(); layer != layers_.end(); ++layer) {
      if (layer->popup) continue;
      const auto page = std::find_if(layer->pages.begin(), layer->pages.end(), [id](const PageEntry& p) { return p.id == id; });
      if (page == layer->pages.end()) continue;
      PageEntry entry = std::move(*page);
      layer->pages.erase(page);
      if (layer->pages.empty()) layers_.erase(layer);
      complete(entry, std::move(result));
      changes_.notifyListeners();
      return true;
    }
    return false;
  }

  // A pop-up on top of everything; its task completes when it is popped or closed.
  // `held` tells whether its content keeps the pop-up open against a back request for now.
  Popup pushPopup(PopupKind kind, std::function<bool()> held = {}) {
    auto completion = std::make_shared<async::Completer<std::any>>();
    PageEntry entry{nextId_++, -1, currentState(), kind, completion, std::move(held)};
    const auto id = entry.id;
    layers_.push_back(Layer{{}, {std::move(entry)}, true});
    return Popup{id, completion->task()};
  }
  // Closes a pop-up wherever it is; false when it is no longer open.
  bool closePopup(std::uint64_t id, std::any result = {}) {
    for (auto it = layers_.begin(); it != layers_.end(); ++it) {
      if (it->popup && it->pages.front().id == id) {
        PageEntry entry = std::move(it->pages.front());
        layers_.erase(it);
        complete(entry, std::move(result));
        return true;
      }
    }
    return false;
  }
  // Whether the page `id` is the top page with no pop-up over it (a page under a pushed page or a dialog
  // is not current).
  bool isCurrent(std::uint64_t id) const {
    if (layers_.empty() || layers_.back().popup) return false;
    const PageEntry* top = topPage();
    return top && top->id == id;
  }
  // Whether the page `id` is the top page of the stacks, whatever pop-ups are open over it (a page under a
  // pushed page is not).
  bool isTopPage(std::uint64_t id) const {
    const PageEntry* top = topPage();
    return top && top->id == id;
  }
  // The kind of the pop-up on top, if the top is one.
  std::optional<PopupKind> topPopup() const {
    if (layers_.empty() || !layers_.back().popup) return std::nullopt;
    return layers_.back().pages.back().popup;
  }

  // Runs the redirects again for the current location; a different answer replaces the stack.
  void refresh() {
    const PageEntry* top = topPage();
    if (!top) return;
    auto resolution = resolve(top->state.location, top->state.extra);
    const bool wasError = top->route < 0;
    if (resolution.state.location == top->state.location && resolution.ok != wasError) return;
    apply(layersFor(std::move(resolution)));
  }

  // The page on top (pop-ups aside): its location and extra object.
  const RouteState& currentState() const {
    static const RouteState none;
    const PageEntry* top = topPage();
    return top ? top->state : none;
  }
  const std::string& location() const { return currentState().location; }
  const std::any& extra() const { return currentState().extra; }

  // Told after every change of location or stack (not for pop-ups).
  ChangeNotifier& changes() { return changes_; }
  BackDispatcher& backDispatcher() { return *back_; }
  const std::shared_ptr<BackDispatcher>& backDispatcherPointer() const { return back_; }

  // For the view that shows the router.
  const std::vector<Layer>& layers() const { return layers_; }
  Page buildPage(const PageEntry& entry) const {
    if (entry.route < 0) return config_.errorBuilder ? config_.errorBuilder(entry.state) : Page{};
    return compiled_[entry.route].route->builder(entry.state);
  }
  Page buildShell(int shell, const RouteState& state, Page child) const {
    return compiled_[shell].route->shell(state, std::move(child));
  }

  // The route matching `path` (no redirects), filling `params`; nullptr when none does.
  // Throws std::invalid_argument for a badly formed group it had to make.
  const Route<Page>* match(std::string_view path, PathParameters& params) const {
    std::vector<int> chain;
    if (!matchIn(roots_, pathSegments(path), params, chain)) return nullptr;
    return compiled_[chain.back()].route;
  }

 private:
  struct Compiled {
    const Route<Page>* route;
    PathPattern pattern;
    std::vector<int> children;
    bool shell = false;
    bool group = false;
    bool deferred = false;  // its children are given lazily and not made yet
  };
  // The compiled routes by index. Each stays where it is while more are added (a lazy group is made in the
  // middle of a match that holds references to the routes around it).
  class Table {
   public:
    Compiled& operator[](std::size_t index) const { return *entries_[index]; }
    std::size_t size() const { return entries_.size(); }
    void push_back(Compiled compiled) { entries_.push_back(std::make_unique<Compiled>(std::move(compiled))); }
    void truncate(std::size_t size) { entries_.resize(size); }

   private:
    std::vector<std::unique_ptr<Compiled>> entries_;
  };
  // A route whose lazy children are not made yet, with the path they continue.
  struct Deferred {
    int index;
    std::string path;
  };
  struct Resolution {
    RouteState state;
    std::vector<int> chain;  // shells and page routes, outermost first
    bool ok = false;
  };

  static bool isGroupRoute(const Route<Page>& route) {
    return route.path.empty() && !route.shell && !route.builder && !route.redirect &&
           (!route.routes.empty() || route.lazyRoutes);
  }

  // Adds `routes` and their eager descendants to the table, checking them; `names` holds the names so far.
  std::vector<int> compile(const std::vector<Route<Page>>& routes, const std::string& parentPath,
                           std::set<std::string_view>& names) const {
    std::vector<int> indices;
    for (const auto& route : routes) {
      const bool isShell = static_cast<bool>(route.shell);
      const bool framesOrGroups = isShell || isGroupRoute(route);
      const bool lazy = static_cast<bool>(route.lazyRoutes);
      if (!route.name.empty()) {
        if (!isKebabCase(route.name)) throw std::invalid_argument("route name '" + route.name + "' is not kebab-case");
        if (!names.insert(route.name).second) throw std::invalid_argument("route name '" + route.name + "' is used twice");
      }
      std::string full = framesOrGroups ? parentPath : joinPatterns(parentPath, route.path);
      if (lazy && !route.routes.empty()) {
        throw std::invalid_argument("route '" + full + "' gives its child routes both at once and lazily");
      }
      if (isShell && route.routes.empty() && !lazy) throw std::invalid_argument("a shell route needs child routes");
      if (!framesOrGroups && !full.starts_with('/')) {
        throw std::invalid_argument("route path '" + route.path + "' must start with /");
      }
      if (!framesOrGroups && !route.builder && !route.redirect && route.routes.empty() && !lazy) {
        throw std::invalid_argument("route '" + full + "' has neither a builder nor a redirect");
      }
      const int index = static_cast<int>(compiled_.size());
      compiled_.push_back(Compiled{&route, framesOrGroups ? PathPattern() : PathPattern(full), {}, isShell,
                                   framesOrGroups && !isShell, lazy});
      if (lazy) {
        deferred_.push_back(Deferred{index, std::move(full)});
      } else {
        auto children = compile(route.routes, full, names);
        compiled_[index].children = std::move(children);
      }
      indices.push_back(index);
    }
    return indices;
  }

  // Makes the lazy children of route `index` if they are not made yet. They are checked against the whole
  // table so far; a failure leaves the table as it was (the group is made again the next time it is
  // needed) and throws.
  void expand(int index) const {
    if (!compiled_[index].deferred) return;
    const auto at = std::ranges::find(deferred_, index, &Deferred::index) - deferred_.begin();
    const std::string path = deferred_[at].path;
    const Route<Page>& route = *compiled_[index].route;
    auto& made = built_.emplace_back();
    const auto compiledBefore = compiled_.size();
    const auto deferredBefore = deferred_.size();
    try {
      made = route.lazyRoutes();
      if (made.empty()) {
        if (route.shell) throw std::invalid_argument("a shell route needs child routes");
        if (isGroupRoute(route)) throw std::invalid_argument("a group of routes needs child routes");
        if (!route.builder && !route.redirect) {
          throw std::invalid_argument("route '" + path + "' has neither a builder nor a redirect");
        }
      }
      std::set<std::string_view> names;
      for (std::size_t i = 0; i < compiledBefore; ++i) {
        if (!compiled_[i].route->name.empty()) names.insert(compiled_[i].route->name);
      }
      auto children = compile(made, path, names);
      compiled_[index].children = std::move(children);
    } catch (...) {
      compiled_.truncate(compiledBefore);
      deferred_.erase(deferred_.begin() + static_cast<std::ptrdiff_t>(deferredBefore), deferred_.end());
      built_.pop_back();
      throw;
    }
    compiled_[index].deferred = false;
    deferred_.erase(deferred_.begin() + at);
  }

  // The route named `name`, making the lazy groups one after another while it is not among those made.
  const Compiled* named(const std::string& name) const {
    std::size_t from = 0;
    while (true) {
      for (; from < compiled_.size(); ++from) {
        if (compiled_[from].route->name == name) return &compiled_[from];
      }
      if (deferred_.empty()) return nullptr;
      expand(deferred_.front().index);
    }
  }

  static bool isKebabCase(const std::string& name) {
    if (name.empty() || name.front() == '-' || name.back() == '-') return false;
    char previous = 0;
    for (char c : name) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok || (c == '-' && previous == '-')) return false;
      previous = c;
    }
    return true;
  }

  bool isShell(int index) const { return compiled_[index].shell; }

  bool matchIn(const std::vector<int>& candidates, const std::vector<std::string_view>& segments,
               PathParameters& params, std::vector<int>& chain) const {
    for (int index : candidates) {
      const auto& compiled = compiled_[index];
      if (compiled.shell) {
        expand(index);
        chain.push_back(index);
        if (matchIn(compiled.children, segments, params, chain)) return true;
        chain.pop_back();
        continue;
      }
      if (compiled.group) {  // its children in its place, outside the chain
        expand(index);
        if (matchIn(compiled.children, segments, params, chain)) return true;
        continue;
      }
      if (compiled.pattern.matches(segments, params)) {
        chain.push_back(index);
        return true;
      }
      if ((compiled.deferred || !compiled.children.empty()) && compiled.pattern.matchesPrefix(segments)) {
        expand(index);
        chain.push_back(index);
        if (matchIn(compiled.children, segments, params, chain)) return true;
        chain.pop_back();
      }
    }
    return false;
  }

  static RouteState stateFor(const std::string& location, std::any extra) {
    RouteState state;
    state.location = location;
    state.uri = parseUri(location);
    state.path = state.uri.path.empty() && state.uri.scheme.empty() && state.uri.host.empty() ? "/" : state.uri.path;
    state.queryParametersAll = state.uri.queryParameters();
    for (const auto& [key, value] : state.queryParametersAll) state.queryParameters[key] = value;
    state.extra = std::move(extra);
    return state;
  }

  Resolution resolve(std::string location, std::any extra) const {
    std::vector<std::string> chainOfLocations{location};
    std::string failure;
    // A redirect that throws ends the navigation on the error page with its message.
    auto ask = [&](const Redirect& redirect, const RouteState& state) -> std::optional<std::string> {
      try {
        return redirect(state);
      } catch (const std::exception& error) {
        failure = error.what();
      } catch (...) {
        failure = "redirect failed";
      }
      return std::nullopt;
    };
    auto follow = [&](const std::optional<std::string>& next) {
      if (!next || *next == location) return false;
      location = *next;
      chainOfLocations.push_back(location);
      return true;
    };
    while (true) {
      if (static_cast<int>(chainOfLocations.size()) - 1 > config_.redirectLimit) {
        Resolution failed{stateFor(location, extra), {}, false};
        std::string text = "Too many redirects:";
        for (const auto& step : chainOfLocations) text += (&step == &chainOfLocations.front() ? " " : " => ") + step;
        failed.state.error = text;
        return failed;
      }
      RouteState state = stateFor(location, extra);
      auto failed = [&] {
        state.error = failure;
        return Resolution{std::move(state), {}, false};
      };
      // Matched first, so the top-level redirect sees the matched location and parameters.
      std::vector<int> chain;
      const bool plainPath = state.uri.scheme.empty() && state.uri.host.empty();
      bool matched = false;
      try {
        matched = plainPath && matchIn(roots_, pathSegments(state.path), state.pathParameters, chain);
      } catch (const std::exception& error) {  // a lazily given group that fails its checks
        state.pathParameters.clear();
        state.matchedLocation = state.path;
        state.error = error.what();
        return Resolution{std::move(state), {}, false};
      }
      if (matched) {
        const auto& leaf = compiled_[chain.back()];
        state.fullPath = leaf.pattern.text();
        state.name = leaf.route->name;
        state.matchedLocation = leaf.pattern.fill(state.pathParameters).value_or(state.path);
      } else {
        state.pathParameters.clear();
        state.matchedLocation = state.path;
      }
      if (config_.redirect && follow(ask(config_.redirect, state))) continue;
      if (!failure.empty()) return failed();
      if (!matched) {
        state.error = "Page not found: " + state.path;
        return Resolution{std::move(state), {}, false};
      }
      bool redirected = false;
      for (int index : chain) {
        const auto& redirect = compiled_[index].route->redirect;
        if (redirect && follow(ask(redirect, state))) {
          redirected = true;
          break;
        }
        if (!failure.empty()) return failed();
      }
      if (redirected) continue;
      return Resolution{std::move(state), std::move(chain), true};
    }
  }

  // The pages of a resolution: every page route of the chain, a parent below its nested child.
  std::vector<PageEntry> pagesFor(const Resolution& resolution) {
    std::vector<PageEntry> pages;
    if (!resolution.ok) {
      pages.push_back(PageEntry{nextId_++, -1, resolution.state, std::nullopt, nullptr, {}});
      return pages;
    }
    for (int index : resolution.chain) {
      if (isShell(index) || !compiled_[index].route->builder) continue;
      RouteState state = resolution.state;
      if (index != resolution.chain.back()) {
        const auto& compiled = compiled_[index];
        state.matchedLocation = compiled.pattern.fill(state.pathParameters).value_or(state.path);
        state.location = state.matchedLocation;
        state.fullPath = compiled.pattern.text();
        state.name = compiled.route->name;
      }
      pages.push_back(PageEntry{nextId_++, index, std::move(state), std::nullopt, nullptr, {}});
    }
    return pages;
  }

  std::vector<int> shellsOf(const Resolution& resolution) const {
    std::vector<int> shells;
    for (int index : resolution.chain) {
      if (isShell(index)) shells.push_back(index);
    }
    return shells;
  }

  std::vector<Layer> layersFor(Resolution resolution) {
    std::vector<Layer> layers;
    layers.push_back(Layer{shellsOf(resolution), pagesFor(resolution), false});
    return layers;
  }

  void stack(Resolution resolution, std::shared_ptr<async::Completer<std::any>> completion) {
    auto pages = pagesFor(resolution);
    PageEntry leaf = std::move(pages.back());
    leaf.completion = std::move(completion);
    auto shells = shellsOf(resolution);
    Layer* top = layers_.empty() ? nullptr : &layers_.back();
    if (top && !top->popup && top->shells == shells) {
      top->pages.push_back(std::move(leaf));
    } else {
      layers_.push_back(Layer{std::move(shells), {}, false});
      layers_.back().pages.push_back(std::move(leaf));
    }
  }

  void apply(std::vector<Layer> layers) {
    auto old = std::exchange(layers_, std::move(layers));
    for (auto& layer : old) finish(layer.pages);
    changes_.notifyListeners();
  }

  const PageEntry* topPage() const {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
      if (!it->popup && !it->pages.empty()) return &it->pages.back();
    }
    return nullptr;
  }

  std::size_t pageCount() const {
    std::size_t count = 0;
    for (const auto& layer : layers_) count += layer.pages.size();
    return count;
  }

  PageEntry removeTopPage() {
    auto& top = layers_.back();
    PageEntry entry = std::move(top.pages.back());
    top.pages.pop_back();
    if (top.pages.empty()) layers_.pop_back();
    return entry;
  }

  static void complete(PageEntry& entry, std::any result) {
    if (entry.completion && !entry.completion->isCompleted()) entry.completion->complete(std::move(result));
  }
  static void finish(std::vector<PageEntry>& pages) {
    for (auto& page : pages) complete(page, {});
  }

  RouterConfig<Page> config_;
  // The table grows when a lazy group is made, from lookups that are otherwise const. A router is used
  // from one thread (the UI thread), so nothing is locked. Entries never move once added: the page
  // stacks and the route lists hold their indices and addresses.
  mutable Table compiled_;
  mutable std::vector<Deferred> deferred_;
  mutable std::deque<std::vector<Route<Page>>> built_;  // the routes made lazily
  std::vector<int> roots_;
  std::vector<Layer> layers_;
  std::uint64_t nextId_ = 1;
  ChangeNotifier changes_;
  ChangeNotifier::Listening refreshListening_;
  std::shared_ptr<BackDispatcher> back_;
  BackDispatcher::CallbackId popCallback_ = 0;
};

}  // namespace router
