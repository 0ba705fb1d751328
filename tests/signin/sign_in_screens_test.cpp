// The sign-in and business selection screens on the headless tester, with the real session over a
// scripted server and a fake keyring, inside a small router whose other pages only show their path.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "data/models/navigation/business_home.hpp"
#include "core/widgets/app_logo.hpp"
#include "providers/auth_provider.hpp"
#include "screens/auth/login_screen.hpp"
#include "screens/auth/session_screens.hpp"
#include "screens/auth/tenant_selection_screen.hpp"
#include "services/services_fixture.hpp"
#include "support/session_fixtures.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/router_view.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
namespace find = ui::testing::find;

using testsupport::businessJson;

json userJson(bool superuser = false) { return testsupport::signInUserJson(superuser); }
json tenantJson(std::int64_t id, const std::string& name, bool owner) { return businessJson(id, name, owner); }

// Holds what a screen test needs: the tester, the fake server and keyring, and a router. A test
// scripts the server's answers first, then calls show() to open a page, acts on it, and reads the
// result from location(), session() or the recorded requests.
class SignInScreensTest : public ::testing::Test {
 protected:
  SignInScreensTest() {
    // The services run on the tester's own loop, so pumping frames also moves requests forward.
    // The network flag is passed by address, which lets its value change after the start.
    http = startScreenServices(tester.loop(), keyring, folder, &networkAvailable);
  }
  ~SignInScreensTest() override {
    // An empty view takes the pages down first, so that they do not outlive the services they use.
    tester.pumpView(ui::Box{});
    endScreenServices(tester.loop(), folder);
  }

  // Stands in for the pages outside this test, so a landing can be checked by its path without
  // building the real page.
  static ui::Node pathPage(const router::RouteState& state) { return ui::Text{.text = "page " + state.path}; }

  void show(const std::string& location) {
    using Route = router::Route<ui::Node>;
    // Only the two session pages have routes. Other paths, such as /business/create, go to the
    // error builder, which shows them through pathPage.
    router::RouterConfig<ui::Node> config{
        .routes = {
            Route{.path = "/auth/login",
                  .builder = [](const router::RouteState&) {
                    return buildSessionScreen({.module = ScreenModule::session, .screen = "LoginScreen"});
                  }},
            Route{.path = "/auth/tenant-selection",
                  .builder = [](const router::RouteState&) {
                    return buildSessionScreen({.module = ScreenModule::session, .screen = "TenantSelectionScreen"});
                  }},
        },
        .initialLocation = location,
        .errorBuilder = pathPage};
    appRouter = std::make_unique<ui::AppRouter>(std::move(config));
    appRouter->start(location);
    // A new key each time: every page set-up starts with a new provider container.
    tester.pumpView(ui::Box{.key = ++shown, .child = ui::providerScope(ui::routerView(*appRouter))});
    // Settling lets start-up redirects finish, so location() afterwards may differ from the path
    // that was asked for.
    tester.pumpAndSettle();
  }

  // Fills the form and presses "Sign In"; pumps a second, so snack bars are still shown.
  void signIn(const std::string& email, const std::string& password) {
    tester.enterText(find::key("login-email"), email);
    tester.enterText(find::key("login-password"), password);
    tester.tap(find::key("login-submit"));
    pumpFor(std::chrono::seconds(1));
  }

  // Pumps frames for `duration`; for flows that start timers that keep running (sync after a switch).
  void pumpFor(async::Duration duration) {
    // Steps of 16 ms run until the duration is reached or just passed: one second takes 63 frames,
    // or 1008 ms.
    for (async::Duration passed{}; passed < duration; passed += std::chrono::milliseconds(16)) {
      tester.pump(std::chrono::milliseconds(16));
    }
  }
  // Pumps until `done` holds, giving work on other threads (the local database) real time to finish.
  std::string typed(const std::string& field) {
    // The key sits on the whole field, so the search goes on inside it to the editable element
    // that holds the text.
    auto& entry = tester.one(find::type<ui::EditableText>().inside(find::key(field)));
    return static_cast<ui::EditableElement&>(entry).controller().text();
  }
  // Reads from the provider container around the current router view, so it needs a page opened by
  // show(). The result is a copy and does not follow later changes.
  AuthState session() { return ui::containerOf(tester.one(find::type<ui::RouterView>())).read(authProvider); }
  std::string location() const { return appRouter->location(); }

  ui::testing::Tester tester{{1280, 900}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  // A test may replace this transport, but must then hand the new one to ApiService as well.
  std::shared_ptr<net::FakeTransport> http;
  std::unique_ptr<ui::AppRouter> appRouter;
  // Counts the calls of show() and serves as the key of each new page tree.
  int shown = 0;
};

TEST_F(SignInScreensTest, FormShowsItsValidatorsMessagesAndSendsNothing) {
  show("/auth/login");
  EXPECT_TRUE(tester.exists(find::text("Welcome Back")));
  // Pressing the button on an untouched form brings up the messages of both fields at once.
  tester.tap(find::key("login-submit"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("This field is required")));
  EXPECT_TRUE(tester.exists(find::text("Password is required")));

  // "short" has 5 characters, under the minimum of 8, while the filled address clears its own
  // message.
  signIn("ana@example.com", "short");
  EXPECT_FALSE(tester.exists(find::text("This field is required")));
  EXPECT_TRUE(tester.exists(find::text("Password must be at least 8 characters")));
  // Covers both attempts above: the form stops a refused entry before a request is made.
  EXPECT_TRUE(http->requests().empty());
}

TEST_F(SignInScreensTest, RefusedPasswordShowsTheServersMessageAndKeepsTheFields) {
  http->on(Method::post, "/api/auth/login/").reply(401, {{"detail", "Invalid email or password."}});
  show("/auth/login");
  // The address is typed with spaces around it and must reach the server trimmed; the password
  // goes out as typed.
  signIn("  ana@example.com ", "wrong-password");
  EXPECT_TRUE(tester.exists(find::text("Invalid email or password.")));
  // The button for a new code belongs to errors about verification, and a wrong password is not
  // one.
  EXPECT_FALSE(tester.exists(find::key("login-send-code")));
  EXPECT_EQ(location(), "/auth/login");
  const auto sent = json::parse(http->requestsTo("/api/auth/login/").at(0).body);
  EXPECT_EQ(sent["email"], "ana@example.com");
  EXPECT_EQ(sent["password"], "wrong-password");
  // The form keeps its text after a refusal, so the user can correct it instead of typing it
  // again.
  EXPECT_EQ(typed("login-password"), "wrong-password");
}

TEST_F(SignInScreensTest, UnverifiedAddressOpensTheVerificationOrExplainsTheAddress) {
  http->on(Method::post, "/api/auth/login/").reply(403, {{"detail", "Please verify your email address."}});
  show("/auth/login");
  signIn("Ana@Example.com", "password-1");
  EXPECT_TRUE(tester.exists(find::text("A verification code has been sent to your email.")));
  // The address is put in lower case and its @ is encoded as %40, because it travels in the query.
  EXPECT_EQ(location(), "/auth/verify-email?email=ana%40example.com");

  // An address the e-mail validator refuses opens nothing.
  show("/auth/login");
  // The sign-in form only requires some text here, so this address reaches the server and gets the
  // same 403; the e-mail check comes after that answer, before the verification opens.
  signIn("ana-at-example", "password-1");
  EXPECT_TRUE(tester.exists(find::text("Enter a valid email address")));
  EXPECT_EQ(location(), "/auth/login");

  // The error box's button sends a code and opens the verification.
  http->on(Method::post, "/api/auth/resend-verification/").reply(200, {{"detail", "sent"}});
  // The button uses what the field holds when it is pressed, so correcting the address is enough
  // and no new sign-in is needed.
  tester.enterText(find::key("login-email"), "ana@example.com");
  tester.tap(find::key("login-send-code"));
  pumpFor(std::chrono::seconds(1));
  EXPECT_TRUE(tester.exists(find::text("A verification code has been sent to your email.")));
  // The transport has recorded the whole test, and the only request for a code is the one made by
  // the button.
  EXPECT_EQ(http->requestsTo("/api/auth/resend-verification/").size(), 1u);
  EXPECT_EQ(location(), "/auth/verify-email?email=ana%40example.com");
}

TEST(LoginScreen, OffersVerificationOnlyForErrorsThatAskForIt) {
  const std::pair<const char*, bool> cases[] = {
      {"Please VERIFY your email", true},
      {"Email verification pending", true},
      {"Account unverified", true},
      {"Invalid email or password.", false},
  };
  // The check works on the wording of the error, in any case: "VERIFY", "verification" and
  // "unverified" all count.
  for (const auto& [error, offered] : cases) EXPECT_EQ(LoginScreen::asksForVerification(error), offered) << error;
}

TEST_F(SignInScreensTest, SignedInUsersLandWhereTheirSessionSays) {
  struct Case {
    const char* name;
    json answer;
    std::string landing;
  };
  // The landing depends on the account first: a platform administrator goes to the platform page
  // even without businesses. For other users an empty list leads to creating a business and a
  // filled one to choosing from it.
  const Case cases[] = {
      {"platform administrator", {{"user", userJson(true)}, {"tenants", json::array()}}, "/system/platform"},
      {"with businesses", {{"user", userJson()}, {"tenants", {tenantJson(1, "acme", true)}}}, "/auth/tenant-selection"},
      {"without businesses", {{"user", userJson()}, {"tenants", json::array()}}, "/business/create"},
  };
  for (const Case& c : cases) {
    json answer = c.answer;
    answer["access"] = "access-1";
    answer["refresh"] = "refresh-1";
    // A new transport for each row keeps the answers of the row before from being used again.
    // ApiService must receive it before the page is shown, or the sign-in would go to the old one.
    http = std::make_shared<net::FakeTransport>();
    ApiService::reset(http);
    http->on(Method::post, "/api/auth/login/").reply(200, answer);
    // The separate list request gives the same businesses as the sign-in answer, so the landing
    // does not depend on which of them the session reads last.
    http->on(Method::get, "/api/tenants/my_tenants/").reply(200, answer["tenants"]);
    show("/auth/login");
    signIn("ana@example.com", "password-1");
    // rfind with position 0 tests for a prefix, so a query after the landing path is allowed.
    EXPECT_TRUE(location().rfind(c.landing, 0) == 0) << c.name << ": " << location();
  }
}

TEST_F(SignInScreensTest, CallbackLinkWithoutBothTokensSaysSoAndReturnsToSignIn) {
  // The link has an access token but no refresh token, and one alone makes no session. The page
  // drops the query and keeps the reason in the session's error.
  show("/auth/login?access=abc");
  EXPECT_EQ(location(), "/auth/login");
  EXPECT_EQ(session().error, "Social sign-in did not return a valid session. Please try again.");
  EXPECT_TRUE(tester.exists(find::text("Social sign-in did not return a valid session. Please try again.")));

  // The error text from the link is decoded and trimmed, so "%20Access%20denied%20" becomes
  // "Access denied".
  show("/auth/login?error=%20Access%20denied%20");
  EXPECT_EQ(location(), "/auth/login");
  EXPECT_EQ(session().error, "Access denied");
}

TEST_F(SignInScreensTest, LayoutIsCompactBelow390) {
  // The two widths lie on either side of the limit: 389 gives the compact logo of 54, and 390
  // already gives the full one of 64.
  for (const auto& [width, compact] : {std::pair{389.0, true}, std::pair{390.0, false}}) {
    // The size is set before the page is built, so the first layout already uses it.
    tester.setWindowSize({width, 800});
    show("/auth/login");
    const double logoHeight = tester.rectOf(find::type<AppLogo>()).height;
    EXPECT_EQ(logoHeight, compact ? 54 : 64) << width;
  }
}

// Signs in with three businesses (one owned, one where the user has only the customer portal, one where
// the user is staff) and lands on business selection.
class TenantSelectionTest : public SignInScreensTest {
 protected:
  void SetUp() override {
    // shop and office both have the customer portal; office also lists "staff" among its access
    // kinds, which is what the list of businesses must tell apart.
    json shop = tenantJson(2, "shop", false);
    shop["has_customer_portal"] = true;
    shop["access_metadata_available"] = true;
    json office = tenantJson(3, "office", false);
    office["has_customer_portal"] = true;
    office["access_kinds"] = {"staff"};
    office["access_metadata_available"] = true;
    tenants = {tenantJson(1, "acme", true), shop, office};
    http->on(Method::post, "/api/auth/login/")
        .reply(200, {{"access", "access-1"}, {"refresh", "refresh-1"}, {"user", userJson()}, {"tenants", tenants}});
    // The list request returns the same three businesses, so a reload after signing in does not
    // change what the tests see.
    http->on(Method::get, "/api/tenants/my_tenants/").reply(200, tenants);
    show("/auth/login");
    signIn("ana@example.com", "password-1");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on from the
    // wrong page.
    ASSERT_EQ(location(), "/auth/tenant-selection");
  }

  // The server lets the user into the business at `index` of the list, after 300 ms: with the rights
  // of the till's dashboard in the business of their own, with no staff rights in the other.
  void switchAnswers(std::size_t index) {
    // The index counts from 0 while the ids start at 1: index 0 is business-1 and index 1 is
    // business-2. A test must tap the business whose index it passed here.
    const json rights = index == 0 ? json{"view_posdashboard"} : json::array();
    // The delay keeps the switch running for several frames, which gives a test time to look at
    // the page in between.
    http->on(Method::post, "/api/auth/switch-tenant/")
        .reply(200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", tenants.at(index)},
                     {"permissions", {{"permissions", rights}, {"groups", json::array()}}}})
        .after(std::chrono::milliseconds(300));
  }

  // Kept as sent by the server, so that a switch answer repeats the same record the list was built
  // from.
  json tenants;
};

TEST_F(TenantSelectionTest, ListsTheBusinessesAndMarksStaffMemberships) {
  EXPECT_TRUE(tester.exists(find::text("Select a business to continue")));
  EXPECT_TRUE(tester.exists(find::text("acme Ltd")));
  EXPECT_TRUE(tester.exists(find::text("shop Ltd")));
  // Staff are marked so; a login that only has the customer portal is the business's customer.
  EXPECT_EQ(tester.count(find::text("Staff Member")), 1u);
  // The label is looked for inside the row's key, so it must belong to office and not merely be
  // somewhere on the page.
  EXPECT_TRUE(tester.exists(find::text("Staff Member").inside(find::key("business-3"))));
  EXPECT_TRUE(tester.exists(find::text("Customer account").inside(find::key("business-2"))));
  EXPECT_TRUE(tester.exists(find::text("Create New Business")));
}

TEST_F(TenantSelectionTest, PickingABusinessSwitchesOnceAndLandsOnItsHomeRoute) {
  switchAnswers(0);
  tester.tap(find::key("business-1"));
  // One frame of 16 ms is far less than the 300 ms of the answer, so the switch is still under way
  // here.
  tester.pump(std::chrono::milliseconds(16));
  // While the switch runs the list is a placeholder: no second business can be tapped.
  EXPECT_FALSE(tester.exists(find::key("business-2")));
  // Waits for the page to change instead of settling, because the sync started by a switch keeps
  // timers running.
  tester.pumpUntil([&] { return location() != "/auth/tenant-selection"; });
  EXPECT_EQ(http->requestsTo("/api/auth/switch-tenant/").size(), 1u);
  // A copy of the session, so the pointers passed to routeForTenantAccess below stay valid while
  // the route is worked out.
  const AuthState now = session();
  ASSERT_TRUE(now.currentTenant);
  EXPECT_EQ(now.currentTenant->id, 1);
  EXPECT_EQ(location(), BusinessHome::routeForTenantAccess(&*now.currentTenant, &*now.user));
  // Without this the comparison above would also hold if both sides agreed that the user has no
  // access.
  EXPECT_NE(location(), "/workspace/no-access");
}

TEST_F(TenantSelectionTest, ABusinessWithOnlyTheCustomerPortalLandsOnThePortal) {
  // This answer grants no staff permissions, which leaves the customer portal as the only way into
  // the business.
  switchAnswers(1);
  tester.tap(find::key("business-2"));
  tester.pumpUntil([&] { return location() != "/auth/tenant-selection"; });
  EXPECT_EQ(location(), "/customer-portal");
}

TEST_F(TenantSelectionTest, AFailedSwitchShowsTheListAgain) {
  http->on(Method::post, "/api/auth/switch-tenant/").reply(403, {{"detail", "No access to this business."}});
  tester.tap(find::key("business-1"));
  tester.pumpAndSettle();
  EXPECT_EQ(location(), "/auth/tenant-selection");
  // The row is back after the placeholder, so the user can try again or choose another business.
  EXPECT_TRUE(tester.exists(find::key("business-1")));
  // The server's own text is kept in the session's error.
  EXPECT_EQ(session().error, "No access to this business.");
}

TEST_F(TenantSelectionTest, LogoutAsksFirstAndSignsOutOnlyOnYes) {
  // Scripted before the first tap, so that the sign-out at the end finds its answer.
  http->on(Method::post, "/api/auth/logout/").reply(200, json::object());
  tester.tap(find::tooltip("Logout"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("Are you sure you want to logout?")));
  tester.tap(find::text("Cancel"));
  tester.pumpAndSettle();
  // Cancel must leave both the page and the session as they were.
  EXPECT_EQ(location(), "/auth/tenant-selection");
  EXPECT_TRUE(session().isLoggedIn);

  // The first dialog is closed, so the question has to be opened again before it can be confirmed.
  tester.tap(find::tooltip("Logout"));
  tester.pumpAndSettle();
  tester.tap(find::key("confirm-logout"));
  // Signing out takes a request and then a redirect, so the test pumps until the sign-in page is
  // reached.
  tester.pumpUntil([&] { return location() == "/auth/login"; });
  EXPECT_EQ(location(), "/auth/login");
  EXPECT_FALSE(session().isLoggedIn);
}

}  // namespace
