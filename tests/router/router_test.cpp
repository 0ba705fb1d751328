/*
 * Drives the router without a user interface: pages are plain strings, so a whole stack of pages
 * compares as a list of texts. Small helpers build route tables, and screen() turns the router's
 * layers into the framed text of each page. The tests navigate with calls such as go, push and
 * pop, then compare the location, the screen and the results that pushes deliver. Those results
 * are asynchronous, so a test that awaits one declares its ManualLoop before the router.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "async/manual_loop.hpp"
#include "router/router.hpp"

namespace {

using Page = std::string;
using router::RouteState;
using Routes = std::vector<router::Route<Page>>;

// The page's text is its route name, so an expected screen tells which route matched; an unnamed
// route shows the matched location instead.
router::Route<Page> page(std::string path, std::string name = {}) {
  return {.path = std::move(path), .name = std::move(name), .builder = [](const RouteState& s) {
            return s.name.empty() ? s.matchedLocation : s.name;
          }};
}
router::Route<Page> redirectRoute(std::string path, std::string target) {
  // The target is captured by value because the lambda lives on in the route table after this
  // function returns.
  return {.path = std::move(path), .redirect = [target](const RouteState&) { return std::optional(target); }};
}
// A shell has no path of its own: it adds a frame around its children, which therefore carry full
// paths starting with a slash.
router::Route<Page> shell(std::string frame, Routes routes) {
  return {.shell = [frame](const RouteState&, Page child) { return frame + "[" + child + "]"; },
          .routes = std::move(routes)};
}

// The children come from a function that the router calls when it needs them, which lets a test
// count the calls or make them fail.
router::Route<Page> lazyShell(std::string frame, std::function<Routes()> make) {
  return {.shell = [frame](const RouteState&, Page child) { return frame + "[" + child + "]"; },
          .lazyRoutes = std::move(make)};
}

// The pages on screen, bottom to top, each inside its shells' frames.
template <typename R>
std::vector<std::string> screen(const R& r) {
  std::vector<std::string> out;
  for (const auto& layer : r.layers()) {
    for (const auto& entry : layer.pages) {
      // A popup has no route page to build, so a fixed word marks its place in the stack.
      if (entry.popup) {
        out.push_back("popup");
        continue;
      }
      Page built = r.buildPage(entry);
      // Shells are listed from the outermost in, so the wrapping runs backwards: for shells A and
      // B around page p it makes B[p] first and then A[B[p]].
      for (auto it = layer.shells.rbegin(); it != layer.shells.rend(); ++it) built = r.buildShell(*it, entry.state, built);
      out.push_back(built);
    }
  }
  return out;
}

// The order of this table matters, because the first whole match wins: "/products/create" must
// stand before "/products/:id", or it would open the detail page with the id "create". The child
// ":id" has no leading slash and so extends its parent's path to "/notifications/all/:id".
router::RouterConfig<Page> appConfig() {
  return {
      .routes =
          {
              page("/auth/login", "login"),
              shell("console", {page("/system/platform", "platform-overview")}),
              shell("business",
                    {
                        page("/products/list", "pos-products"),
                        page("/products/create", "product-create"),
                        page("/products/:id/edit", "product-edit"),
                        page("/products/:id", "product-detail"),
                        redirectRoute("/orders", "/sales/orders"),
                        page("/sales/orders", "sales-orders"),
                        page("/sales/orders/:id", "sales-order-detail"),
                        {.path = "/notifications/all",
                         .name = "notifications",
                         .builder = [](const RouteState&) { return Page("all notifications"); },
                         .routes = {page(":id", "notification-detail")}},
                    }),
              redirectRoute("/admin/users", "/system/users"),
          },
      .initialLocation = "/auth/login",
      .errorBuilder = [](const RouteState& s) { return "error: " + s.error; },
  };
}

TEST(Router, MatchesTheFirstWholeRouteInListOrder) {
  router::Router<Page> r(appConfig());
  struct Case {
    std::string location;
    std::vector<std::string> screen;
  };
  // One router walks through all rows, so each go() also has to clear what the row before left
  // behind. A nested match shows the parent's page beneath the child's, which gives two entries
  // for "/notifications/all/5". "/admin/users" is redirected to a path that no route has, and the
  // error names that target, while "/admin/users/5" is not redirected because a route must match
  // the whole path. The link with a scheme has an empty path, so its message ends after the colon.
  const std::vector<Case> cases = {
      {"/products/create", {"business[product-create]"}},
      {"/products/12", {"business[product-detail]"}},
      {"/products/12/edit/", {"business[product-edit]"}},
      {"/orders", {"business[sales-orders]"}},
      {"/system/platform", {"console[platform-overview]"}},
      {"/notifications/all", {"business[all notifications]"}},
      {"/notifications/all/5", {"business[all notifications]", "business[notification-detail]"}},
      {"/products/12/edit/extra", {"error: Page not found: /products/12/edit/extra"}},
      {"/admin/users/5", {"error: Page not found: /admin/users/5"}},
      {"/admin/users", {"error: Page not found: /system/users"}},
      {"tavrin://login", {"error: Page not found: "}},
  };
  for (const auto& c : cases) {
    r.go(c.location);
    EXPECT_EQ(screen(r), c.screen) << c.location;
  }
}

TEST(Router, GivesParametersQueryAndTypedExtra) {
  struct Order {
    int id;
  };
  // The states are copied out of the builder so that they can be examined after the page is built.
  std::vector<RouteState> seen;
  router::Router<Page> r({.routes = {{.path = "/sales/orders/:id",
                                      .name = "sales-order-detail",
                                      .builder = [&](const RouteState& s) {
                                        seen.push_back(s);
                                        return Page();
                                      }}}});
  r.go("/sales/orders/42?status=paid&flag&note=a%20b", Order{42});
  // Navigating does not run the builder; the page is built here, once, which is why exactly one
  // state is recorded.
  screen(r);  // builds the pages
  ASSERT_EQ(seen.size(), 1u);
  auto& state = seen.back();
  EXPECT_EQ(state.param("id"), "42");
  EXPECT_EQ(state.query("status"), "paid");
  // A key without a value reads as an empty string and an absent key as nullopt, so callers can
  // tell the two apart.
  EXPECT_EQ(state.query("flag"), "");
  EXPECT_EQ(state.query("missing"), std::nullopt);
  EXPECT_EQ(state.query("note"), "a b");
  EXPECT_EQ(state.path, "/sales/orders/42");
  EXPECT_EQ(state.location, "/sales/orders/42?status=paid&flag&note=a%20b");
  ASSERT_NE(state.extraAs<Order>(), nullptr);
  EXPECT_EQ(state.extraAs<Order>()->id, 42);
  EXPECT_EQ(state.extraAs<std::string>(), nullptr) << "an extra of another type is not used";
}

TEST(Router, StartsAtTheInitialLocationForEmptyOrRoot) {
  // The table has no route for "/", so without this rule a start at the root would end on the
  // error page.
  for (std::string start : {"", "/"}) {
    router::Router<Page> r(appConfig());
    r.start(start);
    EXPECT_EQ(r.location(), "/auth/login");
  }
  router::Router<Page> r(appConfig());
  r.start("/products/list");
  EXPECT_EQ(r.location(), "/products/list");
}

TEST(Router, TopLevelRedirectRunsOnEveryNavigationAndOnRefresh) {
  bool signedIn = false;
  router::ChangeNotifier authChanges;
  auto config = appConfig();
  config.refresh = &authChanges;
  std::vector<std::string> judged;
  config.redirect = [&](const RouteState& s) -> std::optional<std::string> {
    // Matching comes before the redirect, so the route's name and id are already filled in.
    // matchedLocation leaves out the query: "/products/12?tab=stock" is recorded as
    // "/products/12".
    judged.push_back(s.matchedLocation + " " + s.name + " " + s.param("id"));
    // A link with the custom scheme is turned into an ordinary path: host "login" with next and x
    // becomes "/auth/login?next=a%20b&x=1". That result is judged again, and for a signed-in user
    // it moves on to "/products/list".
    if (s.uri.scheme == "tavrin") return router::withQuery("/auth/" + s.uri.host, s.uri.queryParameters());
    if (!signedIn && s.path != "/auth/login") return "/auth/login?redirect=" + router::encodeComponent(s.path);
    if (signedIn && s.path == "/auth/login") return "/products/list";
    return std::nullopt;
  };
  router::Router<Page> r(std::move(config));
  std::vector<std::string> locations;
  auto listening = r.changes().addListener([&] { locations.push_back(r.location()); });
  r.start();
  r.go("/products/12?tab=stock");
  EXPECT_EQ(judged.at(1), "/products/12 product-detail 12") << "the redirect sees the matched route";
  EXPECT_EQ(r.location(), "/auth/login?redirect=%2Fproducts%2F12");
  signedIn = true;
  // The refresh judges the current location, "/auth/login?redirect=%2Fproducts%2F12", under the
  // new sign-in state. The redirect parameter is ignored by this rule, so the answer is
  // "/products/list".
  authChanges.notifyListeners();
  EXPECT_EQ(r.location(), "/products/list");
  authChanges.notifyListeners();  // same answer: nothing happens
  r.go("tavrin://login?next=a%20b&x=1");
  EXPECT_EQ(r.location(), "/products/list");
  // Four entries for five events: start, the first go, the first refresh and the final go each
  // notify. The second refresh leaves the page as it is and adds nothing, whereas a go() notifies
  // even when it ends at the location already shown.
  EXPECT_EQ(locations, (std::vector<std::string>{"/auth/login", "/auth/login?redirect=%2Fproducts%2F12",
                                                 "/products/list", "/products/list"}));
}

TEST(Router, APushSentBackToThePageOnTopStacksNoSecondCopy) {
  async::ManualLoop loop;
  bool signingOut = true;
  auto config = appConfig();
  config.redirect = [&](const RouteState& s) -> std::optional<std::string> {
    if (signingOut && s.path != "/auth/login") return "/auth/login";
    return std::nullopt;
  };
  router::Router<Page> r(std::move(config));
  r.go("/auth/login");
  // Listening starts after the first go(), so an empty list later proves that the push sent back
  // notified nobody.
  std::vector<std::string> locations;
  auto listening = r.changes().addListener([&] { locations.push_back(r.location()); });
  // While the session ends every page is sent back to the sign-in on top: nothing is stacked.
  auto sentBack = r.push("/products/list");
  // The push still completes, without a value, so that a caller awaiting it is not left waiting
  // for a page that was never stacked.
  EXPECT_FALSE(loop.await(sentBack).has_value());
  EXPECT_FALSE(r.canPop());
  EXPECT_EQ(screen(r), (std::vector<std::string>{"login"}));
  EXPECT_TRUE(locations.empty());
  // The page on top asked for itself is stacked, and so is a page once it is no longer sent back.
  auto again = r.push("/auth/login");
  EXPECT_TRUE(r.canPop());
  r.pop();
  EXPECT_FALSE(loop.await(again).has_value());
  signingOut = false;
  auto products = r.push("/products/list");
  EXPECT_EQ(r.location(), "/products/list");
  EXPECT_TRUE(r.canPop());
  r.pop();
  EXPECT_FALSE(loop.await(products).has_value());
}

TEST(Router, StopsAChainOfMoreThanFiveRedirects) {
  // Builds length redirects followed by one page: chainOf(5) leads from /r0 through /r4 to the
  // page at /r5. That is five hops, the most allowed, and chainOf(6) needs one more.
  auto chainOf = [](int length) {
    Routes routes;
    for (int i = 0; i < length; ++i) routes.push_back(redirectRoute("/r" + std::to_string(i), "/r" + std::to_string(i + 1)));
    routes.push_back(page("/r" + std::to_string(length), "end"));
    return routes;
  };
  router::Router<Page> five({.routes = chainOf(5), .errorBuilder = [](const RouteState& s) { return s.error; }});
  five.go("/r0");
  EXPECT_EQ(screen(five), std::vector<std::string>{"end"});
  router::Router<Page> six({.routes = chainOf(6), .errorBuilder = [](const RouteState& s) { return s.error; }});
  six.go("/r0");
  ASSERT_EQ(screen(six).size(), 1u);
  EXPECT_TRUE(screen(six)[0].starts_with("Too many redirects: /r0 => /r1")) << screen(six)[0];

  // The redirect of the whole router falls under the same limit. Here it sends /a to /b and /b
  // back to /a, which would never end by itself.
  router::Router<Page> loop({.routes = {page("/a", "a"), page("/b", "b")},
                             .redirect = [](const RouteState& s) { return std::optional<std::string>(s.path == "/a" ? "/b" : "/a"); },
                             .errorBuilder = [](const RouteState& s) { return s.error; }});
  loop.go("/a");
  EXPECT_TRUE(screen(loop)[0].starts_with("Too many redirects"));
}

TEST(Router, AFailingRedirectShowsTheErrorPage) {
  // An exception thrown by a redirect does not leave go(): its message becomes the error of the
  // page shown, and the next navigation works as usual.
  router::Router<Page> r({.routes = {page("/a", "a"), {.path = "/b", .redirect = [](const RouteState&) -> std::optional<std::string> {
                                                         throw std::runtime_error("Session could not be read");
                                                       }}},
                          .errorBuilder = [](const RouteState& s) { return "error: " + s.error; }});
  r.go("/b");
  EXPECT_EQ(screen(r), std::vector<std::string>{"error: Session could not be read"});
  r.go("/a");
  EXPECT_EQ(screen(r), std::vector<std::string>{"a"});
}

TEST(Router, PushCompletesWithThePoppedResult) {
  async::ManualLoop loop;
  router::Router<Page> r(appConfig());
  r.go("/products/list");
  EXPECT_FALSE(r.canPop());
  auto picked = r.push("/products/12");
  EXPECT_EQ(r.location(), "/products/12");
  EXPECT_TRUE(r.canPop());
  EXPECT_EQ(screen(r), (std::vector<std::string>{"business[pos-products]", "business[product-detail]"}));
  // The result travels as std::any, which is read back by its exact type. A bare literal would be
  // stored as const char* and the cast to std::string below would throw.
  EXPECT_TRUE(r.pop(std::string("saved")));
  EXPECT_EQ(std::any_cast<std::string>(loop.await(picked)), "saved");
  EXPECT_EQ(r.location(), "/products/list");
  // The last page cannot be popped, so pop() reports false and the location stays.
  EXPECT_FALSE(r.pop());

  auto dropped = r.push("/products/13");
  r.go("/sales/orders");  // going elsewhere ends the pushed page without a result
  EXPECT_FALSE(loop.await(dropped).has_value());

  auto replaced = r.push("/products/14");
  // The new page takes over the pending push of the page it replaces. The push of "/products/14"
  // therefore stays open and is completed with 7 when "/products/15/edit" is popped.
  r.replace("/products/15/edit");
  EXPECT_EQ(r.location(), "/products/15/edit");
  r.pop(7);
  EXPECT_EQ(std::any_cast<int>(loop.await(replaced)), 7);
}

TEST(Router, EachShellKeepsItsOwnPageStack) {
  async::ManualLoop loop;
  router::Router<Page> r(appConfig());
  r.go("/products/list");
  auto inside = r.push("/products/12");           // same shell: stacks inside the business frame
  auto console = r.push("/system/platform");      // another shell: its own stack above
  auto alsoConsole = r.push("/system/platform");  // stacks inside the console frame
  auto outside = r.push("/auth/login");            // no shell: at the root
  // A layer is a run of neighbouring pages in the same shells: two in business, two in console,
  // and one at the root with no shell.
  ASSERT_EQ(r.layers().size(), 3u);
  EXPECT_EQ(r.layers()[0].pages.size(), 2u);
  EXPECT_EQ(r.layers()[1].pages.size(), 2u);
  EXPECT_EQ(r.layers()[2].shells.size(), 0u);
  EXPECT_EQ(screen(r), (std::vector<std::string>{"business[pos-products]", "business[product-detail]",
                                                 "console[platform-overview]", "console[platform-overview]",
                                                 "login"}));
  // Four pushed pages give four successful pops; the fifth call finds only the first page and ends
  // the loop.
  while (r.pop()) {
  }
  EXPECT_EQ(r.location(), "/products/list");
  loop.runUntilIdle();
  EXPECT_TRUE(inside.ready() && console.ready() && alsoConsole.ready() && outside.ready());
}

TEST(Router, NamedRoutesBuildTheirLocation) {
  router::Router<Page> r(appConfig());
  // The first map fills the path pattern and the second becomes the query, encoded on the way, so
  // the space turns into %20.
  r.goNamed("product-edit", {{"id", "9"}}, {{"tab", "stock levels"}});
  EXPECT_EQ(r.location(), "/products/9/edit?tab=stock%20levels");
  // A missing path parameter and an unknown name both throw to the caller; neither ends on the
  // error page as an unmatched location does.
  EXPECT_THROW(r.goNamed("product-edit"), std::invalid_argument);
  EXPECT_THROW(r.goNamed("nowhere"), std::invalid_argument);
  EXPECT_EQ(r.namedLocation("notification-detail", {{"id", "3"}}), "/notifications/all/3");
}

TEST(Router, RejectsABadlyFormedTable) {
  // The constructor checks the table, so a mistake shows before any navigation. The rows cover a
  // name that is not kebab-case, a repeated name, a top-level path without a slash and a shell
  // without children.
  EXPECT_THROW(router::Router<Page>({.routes = {page("/a", "Not-Kebab")}}), std::invalid_argument);
  EXPECT_THROW(router::Router<Page>({.routes = {page("/a", "same"), page("/b", "same")}}), std::invalid_argument);
  EXPECT_THROW(router::Router<Page>({.routes = {page("relative", "x")}}), std::invalid_argument);
  EXPECT_THROW(router::Router<Page>({.routes = {shell("empty", {})}}), std::invalid_argument);
  // Child routes may be given as a list or as a function, but not both at once.
  EXPECT_THROW(router::Router<Page>({.routes = {{.shell = [](const RouteState&, Page child) { return child; },
                                                  .routes = {page("/a")},
                                                  .lazyRoutes = [] { return Routes{page("/b")}; }}}}),
               std::invalid_argument);
}

// appConfig() with every list of child routes given lazily, the sign-in route in a group and the last
// route in a lazy group; `made` counts the lists made.
router::RouterConfig<Page> lazyAppConfig(int& made) {
  auto config = appConfig();
  // The lambda receives itself as a parameter because it cannot call itself by name. Children are
  // converted before their parent, so lists nested deeper become lazy as well.
  auto defer = [&made](auto& self, Routes routes) -> Routes {
    for (auto& route : routes) {
      if (route.routes.empty()) continue;
      // std::exchange empties the eager list while handing it over, since a route with both kinds
      // of children is rejected. The counter is captured by reference and must outlive every
      // router built from this table.
      route.lazyRoutes = [children = self(self, std::exchange(route.routes, {})), &made] {
        ++made;
        return children;
      };
    }
    return routes;
  };
  Routes routes = defer(defer, std::move(config.routes));
  // A route with only children is a plain group: it adds neither a path nor a frame, so the
  // sign-in page must resolve as before.
  routes.front() = {.routes = {routes.front()}};
  // The last route is copied into the capture before the assignment overwrites it.
  routes.back() = {.lazyRoutes = [last = routes.back(), &made] {
    ++made;
    return Routes{last};
  }};
  config.routes = std::move(routes);
  return config;
}

TEST(Router, LazyChildRoutesResolveAsEagerOnes) {
  int made = 0;
  router::Router<Page> eager(appConfig());
  router::Router<Page> lazy(lazyAppConfig(made));
  // Puts everything a navigation settles into one text, so that a difference in any field or page
  // shows up in a single comparison.
  auto resolved = [](router::Router<Page>& r, const std::string& location) {
    r.go(location);
    const RouteState& s = r.currentState();
    std::string out = s.location + " | " + s.matchedLocation + " | " + s.fullPath + " | " + s.name + " |";
    for (const auto& [key, value] : s.pathParameters) out += " " + key + "=" + value;
    for (const auto& page : screen(r)) out += " " + page;
    return out;
  };
  // The list mixes plain matches, redirects, nested pages and failures, because a lazy table has
  // to give the same error pages too.
  for (const std::string location :
       {"/auth/login", "/products/create", "/products/12?tab=stock", "/products/12/edit/", "/orders", "/system/platform",
        "/notifications/all", "/notifications/all/5", "/notifications/all/5/x", "/notifications", "/products/12/edit/extra",
        "/admin/users", "/admin/users/5", "/nowhere", "/", "tavrin://login"}) {
    EXPECT_EQ(resolved(lazy, location), resolved(eager, location)) << location;
  }
  for (const std::string name : {"login", "platform-overview", "product-edit", "notification-detail"}) {
    EXPECT_EQ(lazy.namedLocation(name, {{"id", "3"}}), eager.namedLocation(name, {{"id", "3"}})) << name;
  }
  // The four are the console children, the business children, the notification children and the
  // last group. The sign-in group was given eagerly and is not counted.
  EXPECT_EQ(made, 4) << "each list is made once";

  router::Router<Page> fresh(lazyAppConfig(made));
  // A name can be called unknown only after every group has been made and searched.
  EXPECT_THROW(fresh.namedLocation("nowhere"), std::invalid_argument);
  EXPECT_EQ(fresh.routeCount(), lazy.routeCount()) << "an unknown name makes every group";
}

TEST(Router, MakesALazyGroupOnlyWhenALocationGetsPastTheRoutesBeforeIt) {
  int console = 0, business = 0, nested = 0;
  auto notifications = router::Route<Page>{.path = "/notifications/all", .name = "notifications",
                                           .builder = [](const RouteState&) { return Page("all notifications"); },
                                           .lazyRoutes = [&] {
                                             ++nested;
                                             return Routes{page(":id", "notification-detail")};
                                           }};
  router::Router<Page> r({.routes = {page("/auth/login", "login"),
                                     lazyShell("console", [&] {
                                       ++console;
                                       return Routes{page("/system/platform", "platform-overview")};
                                     }),
                                     lazyShell("business", [&] {
                                       ++business;
                                       return Routes{page("/products/:id", "product-detail"), notifications};
                                     })}});
  // Reads all three counters at once, so each check also proves that the other groups were left
  // alone.
  auto made = [&] { return std::vector<int>{console, business, nested}; };
  r.start("/auth/login");
  r.go("/auth/login?redirect=%2F");
  EXPECT_EQ(made(), (std::vector<int>{0, 0, 0})) << "the first route matched";
  r.go("/system/platform");
  EXPECT_EQ(made(), (std::vector<int>{1, 0, 0}));
  // The console group was made earlier and does not match, so the search goes on into business and
  // makes that list. The nested list stays unmade until a path reaches below "/notifications/all".
  r.go("/notifications/all");
  EXPECT_EQ(made(), (std::vector<int>{1, 1, 0})) << "the parent's own path does not look inside it";
  r.go("/products/3");
  EXPECT_EQ(made(), (std::vector<int>{1, 1, 0})) << "nor does a path outside its prefix";
  r.go("/notifications/all/4");
  EXPECT_EQ(screen(r), (std::vector<std::string>{"business[all notifications]", "business[notification-detail]"}));
  // This path gets past every route without a match, and the next one searches the console again;
  // neither makes a list a second time.
  r.go("/nowhere");
  r.go("/system/platform");
  EXPECT_EQ(made(), (std::vector<int>{1, 1, 1}));
}

TEST(Router, ChecksALazyGroupWhenItIsMade) {
  struct Case {
    std::function<Routes()> make;
    std::string error;
  };
  // The name "same" is already held by the eager page "/a", so a lazy list is checked against the
  // routes known before it. The last row shows that an exception from the function itself keeps
  // its own message.
  const std::vector<Case> cases = {
      {[] { return Routes{page("/b", "b"), page("/c", "same")}; }, "route name 'same' is used twice"},
      {[] { return Routes{page("/b", "Not-Kebab")}; }, "route name 'Not-Kebab' is not kebab-case"},
      {[] { return Routes{page("b")}; }, "route path 'b' must start with /"},
      {[] { return Routes{}; }, "a shell route needs child routes"},
      {[]() -> Routes { throw std::logic_error("route number 3 used twice"); }, "route number 3 used twice"},
  };
  for (const auto& c : cases) {
    int made = 0;
    router::Router<Page> r({.routes = {page("/a", "same"),
                                       lazyShell("s",
                                                 [&] {
                                                   ++made;
                                                   return c.make();
                                                 }),
                                       page("/d", "d")},
                            .errorBuilder = [](const RouteState& s) { return "error: " + s.error; }});
    // The page "/d" stands after the group, so the group has to be made first to learn whether it
    // holds an earlier match.
    r.go("/d");
    EXPECT_EQ(screen(r), std::vector<std::string>{"error: " + c.error}) << "a navigation ends on the error page";
    try {
      // Outside a navigation there is no error page to show, so the same failure reaches the
      // caller as an exception.
      r.expandAll();
      ADD_FAILURE() << c.error << ": made";
    } catch (const std::exception& error) {
      EXPECT_EQ(error.what(), c.error);
    }
    EXPECT_THROW(r.namedLocation("b"), std::exception);
    // The three attempts are the navigation to "/d", expandAll() and the name lookup.
    EXPECT_EQ(made, 3) << c.error << ": a failed group is made again the next time";
    // "/a" stands before the group, so this navigation matches without touching it.
    r.go("/a");
    EXPECT_EQ(screen(r), std::vector<std::string>{"same"}) << "the routes made before stay as they were";
    // Counted are the two pages and the shell itself; nothing of the failed list was kept.
    EXPECT_EQ(r.routeCount(), 3u);
  }
}

TEST(Router, PopupsStackOnTheSameNavigator) {
  async::ManualLoop loop;
  router::Router<Page> r(appConfig());
  r.go("/products/list");
  int notified = 0;
  auto listening = r.changes().addListener([&] { ++notified; });
  // Pages and popups are addressed by id, so one can be checked or closed wherever it lies in the
  // stack.
  const auto pageId = r.layers().back().pages.back().id;
  EXPECT_TRUE(r.isCurrent(pageId));
  auto dialog = r.pushPopup(router::PopupKind::dialog);
  EXPECT_FALSE(r.isCurrent(pageId)) << "a page under a dialog is not current";
  EXPECT_EQ(r.topPopup(), router::PopupKind::dialog);
  EXPECT_EQ(r.location(), "/products/list");
  EXPECT_TRUE(r.canPop());
  auto sheet = r.pushPopup(router::PopupKind::sheet);
  // Closing by id completes only this dialog's result and leaves the sheet above it open.
  EXPECT_TRUE(r.closePopup(dialog.id, true));  // closed from below the sheet
  EXPECT_TRUE(std::any_cast<bool>(loop.await(dialog.result)));
  EXPECT_EQ(r.topPopup(), router::PopupKind::sheet);
  EXPECT_TRUE(loop.await(r.backDispatcher().dispatch()));  // back closes the top pop-up
  EXPECT_FALSE(r.topPopup().has_value());
  EXPECT_FALSE(loop.await(sheet.result).has_value());
  // The back press already closed the sheet, so a second close finds nothing and reports false.
  EXPECT_FALSE(r.closePopup(sheet.id));
  // Opening and closing popups leaves the location alone, so listeners for navigation changes are
  // not called.
  EXPECT_EQ(notified, 0);
}

TEST(BackDispatcher, ChildThatTookPriorityIsAskedFirst) {
  async::ManualLoop loop;
  auto root = router::BackDispatcher::createRoot();
  std::vector<std::string> asked;
  // Makes a callback that notes who was asked and gives a fixed answer. The coroutine reads who
  // and handled from the lambda object, which therefore has to stay alive while the task runs.
  auto answer = [&](std::string who, bool handled) {
    return [&asked, who, handled]() -> async::Task<bool> {
      asked.push_back(who);
      co_return handled;
    };
  };
  root->addCallback(answer("root", true));
  auto first = root->createChild();
  auto second = root->createChild();
  first->addCallback(answer("first", false));
  second->addCallback(answer("second", true));
  // Children are asked before the root's own callback, here in the order they were created.
  // "first" declines, "second" accepts, and the accepted press never reaches the root.
  EXPECT_TRUE(loop.await(root->dispatch()));
  EXPECT_EQ(asked, (std::vector<std::string>{"first", "second"}));

  asked.clear();
  // Taking priority moves this child ahead of its older sibling; since it accepts, "first" is no
  // longer asked.
  second->takePriority();
  EXPECT_TRUE(loop.await(root->dispatch()));
  EXPECT_EQ(asked, std::vector<std::string>{"second"});

  asked.clear();
  // With both children forgotten, only the root's own callback is left to answer.
  root->forget(second);
  root->forget(first);
  EXPECT_TRUE(loop.await(root->dispatch()));
  EXPECT_EQ(asked, std::vector<std::string>{"root"});
}

}  // namespace
