/*
 * Exercises the application router without a window, apart from the last test, which draws its
 * error page. Navigation goes through a guard that sends visitors to sign-in, then through
 * redirects for old paths. The router reads the session through a callback at each decision, while
 * AuthChangeNotifier tells it when to decide again. A test that only navigates can therefore just
 * assign the fixture's session, but one that expects the open page to change by itself must also
 * pass the session to the notifier.
 */
#include "app/routes/router.hpp"

#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "data/models/navigation/business_home.hpp"
#include "testing/tester.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

Tenant business(std::int64_t id, std::string schema) {
  Tenant tenant;
  tenant.id = id;
  tenant.schemaName = std::move(schema);
  tenant.isOwner = true;
  return tenant;
}

// Signed in to the first of two owned businesses, with one plain permission; the flag decides only
// whether the user is a superuser there.
AuthState signedIn(bool businessSuperuser) {
  AuthState s;
  s.isLoggedIn = true;
  User user;
  user.id = 7;
  user.tenantPermissions = TenantPermissions{.isSuperuser = businessSuperuser, .groups = {}, .permissions = {"view_inventory"}};
  s.user = user;
  s.tenants = std::vector<Tenant>{business(1, "shop_one"), business(2, "shop_two")};
  s.currentTenant = business(1, "shop_one");
  return s;
}

// The members' order matters: the router uses the session and the notifier, so it is built after
// them and destroyed before them. Its callback holds the fixture's address, so a fixture must stay
// where it was made.
struct RouterFixture {
  AuthState session;
  AuthChangeNotifier changes;
  std::unique_ptr<ui::AppRouter> router =
      AppRouter::createRouter([this]() -> const AuthState& { return session; }, changes);
};

TEST(AppRouterTest, LinksOfTheProgramsSchemeOpenSignInPages) {
  struct Case {
    const char* link;
    std::optional<std::string> route;
  };
  // The link's host becomes the page under /auth and any path after it is dropped. Query values
  // are decoded and encoded anew, so "a+b" comes out as "a%20b", and of a repeated key the last
  // value stays. A login link without a query gives no route, though register needs none.
  for (const Case& c : {
           Case{"tavrin://verify-email?email=ann%40example.com&code=12", "/auth/verify-email?email=ann%40example.com&code=12"},
           Case{"tavrin://reset-password/ignored/path?uid=a+b&token=t%2F1", "/auth/reset-password?uid=a%20b&token=t%2F1"},
           Case{"tavrin://login?access=x&refresh=y", "/auth/login?access=x&refresh=y"},
           Case{"tavrin://login?error=denied&error=late", "/auth/login?error=late"},
           Case{"tavrin://register", "/auth/register"},
           Case{"tavrin://login", std::nullopt},
           Case{"tavrin://", std::nullopt},
           Case{"https://login?x=1", std::nullopt},
           Case{"/auth/login", std::nullopt},
       }) {
    EXPECT_EQ(AppWindow::routeOf(c.link), c.route) << c.link;
  }

  RouterFixture f;
  f.router->start();
  EXPECT_EQ(f.router->location(), "/auth/login");
  f.router->go("tavrin://login");
  EXPECT_EQ(f.router->location(), "/auth/login");
  f.router->go("tavrin://verify-email?email=ann%40example.com");
  EXPECT_EQ(f.router->location(), "/auth/verify-email?email=ann%40example.com");
  // The location keeps the encoded form; query() gives the decoded value.
  EXPECT_EQ(f.router->currentState().query("email"), "ann@example.com");
  f.router->go("tavrin://nowhere");  // no such sign-in page: a visitor is sent to sign-in first
  EXPECT_EQ(f.router->location(), "/auth/login?redirect=%2Fauth%2Fnowhere");
}

TEST(AppRouterTest, TheSignInPageLeavesTheWorkspaceRoutesUnmade) {
  RouterFixture f;
  f.router->start();
  // A loading session is not redirected by the guard, so the later move to /pos/terminal really
  // reaches the workspace instead of ending at sign-in.
  f.session.isLoading = true;
  f.changes.notifyListeners();  // the redirect runs again at sign-in
  f.router->go("tavrin://register");
  f.router->go("/auth/login");
  EXPECT_EQ(f.router->currentState().name, "login");
  // The count is taken after redirects and several sign-in pages, none of which may cause the
  // workspace routes to be built; the first workspace path then adds more than 250.
  const std::size_t atSignIn = f.router->routeCount();
  EXPECT_LT(atSignIn, 20u);
  f.router->go("/pos/terminal");
  EXPECT_GT(f.router->routeCount(), atSignIn + 250);
}

TEST(AppRouterTest, GuardThenLegacyRedirects) {
  RouterFixture f;
  f.router->start();
  f.router->go("/pos/terminal");
  // The wanted path travels along as an encoded query value.
  EXPECT_EQ(f.router->location(), "/auth/login?redirect=%2Fpos%2Fterminal");

  // No notification is needed, since the next go() reads the new session through the callback.
  f.session = signedIn(/*businessSuperuser=*/true);
  f.router->go("/admin/users");
  EXPECT_EQ(f.router->location(), "/system/users");
  // The old path is redirected only as a whole: /admin/users has a new home, but a path below it
  // ends on the error page.
  f.router->go("/admin/users/5");
  EXPECT_EQ(f.router->currentState().error, "Page not found: /admin/users/5");

  // While the session loads, neither the guard nor the action routes redirect.
  f.session.isLoading = true;
  f.router->go("/settings/general");
  EXPECT_EQ(f.router->location(), "/settings/general");
}

// The notifier compares each session with the last one it saw and calls its listeners only for
// differences that can alter a redirect. The running count shows which step caused a refresh.
TEST(AppRouterTest, RefreshesOnlyWhenWhatItDecidesOnChanges) {
  RouterFixture f;
  int refreshes = 0;
  auto listening = f.changes.addListener([&] { ++refreshes; });
  f.session = signedIn(false);
  f.changes.setSession(f.session);
  EXPECT_EQ(refreshes, 0);  // the first session seen

  // Neither an error text nor a shorter list of businesses counts, as long as the current business
  // stays the same.
  AuthState same = f.session;
  same.error = "an unrelated change";
  same.tenants->pop_back();
  f.changes.setSession(same);
  EXPECT_EQ(refreshes, 0);

  AuthState switched = f.session;
  switched.currentTenant = business(2, "shop_two");
  f.changes.setSession(switched);
  EXPECT_EQ(refreshes, 1);

  // One added permission is enough, even with the same user and business.
  AuthState rights = switched;
  rights.user->tenantPermissions->permissions.push_back("add_order");
  f.changes.setSession(rights);
  EXPECT_EQ(refreshes, 2);

  f.changes.setModuleKeys(std::set<std::string>{"pos", "inventory"});
  EXPECT_EQ(refreshes, 3);
  // The same keys in another order make an equal set, so the count stays at 3.
  f.changes.setModuleKeys(std::set<std::string>{"inventory", "pos"});
  EXPECT_EQ(refreshes, 3);
  // An empty set and no set at all are different states: emptying the set is the fourth refresh,
  // and dropping it is the fifth.
  f.changes.setModuleKeys(std::set<std::string>{});
  EXPECT_EQ(refreshes, 4);
  f.changes.setModuleKeys(std::nullopt);
  EXPECT_EQ(refreshes, 5);
}

TEST(AppRouterTest, SignOutLeavesTheOpenPageAtOnce) {
  RouterFixture f;
  f.session = signedIn(true);
  // Gives the notifier its starting point. The first session it sees causes no refresh, so without
  // this call the sign-out below would be taken as the first and the page would stay open.
  f.changes.setSession(f.session);
  f.router->start();
  f.router->go("/settings/general");
  EXPECT_EQ(f.router->location(), "/settings/general");
  f.session = AuthState::signingOut();
  f.changes.setSession(f.session);
  // There is no go() after the sign-out; the notifier alone moves the router, and the page left
  // behind is not kept as a redirect.
  EXPECT_EQ(f.router->location(), "/auth/login");
}

TEST(AppRouterTest, ErrorPageLeadsToTheDashboard) {
  RouterFixture f;
  f.session = signedIn(true);
  f.router->start();
  ui::testing::Tester t;
  t.pumpView(ui::routerView(*f.router));
  f.router->go("/no/such/page");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Page not found: /no/such/page")));
  t.tap(find::text("Go to Dashboard"));
  t.pumpAndSettle();
  // The button leads to the home page worked out for this user and business, so the expected path
  // is computed from the same session instead of being written out.
  EXPECT_EQ(f.router->location(),
            BusinessHome::routeForTenantAccess(&*f.session.currentTenant, &*f.session.user, std::nullopt));
}

}  // namespace
