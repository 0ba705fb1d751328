// Registration, e-mail verification with its resend countdown, the password reset pages (with the link's
// route), the profile (edit with a photo, password change, sign-out, account deletion) on the headless
// tester, talking HTTP to the loopback server with the real session over a fake keyring.
#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app_window.hpp"
#include "app/routes/module_screens.hpp"
#include "app/routes/router.hpp"
#include "app/tavrin_app.hpp"
#include "docs/image.hpp"
#include "net/curl_transport.hpp"
#include "providers/auth_provider.hpp"
#include "screens/auth/profile_screen.hpp"
#include "screens/auth/register_screen.hpp"
#include "screens/auth/session_screens.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"
#include "support/session_fixtures.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/router_view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
namespace fs = std::filesystem;

// Drives the account pages from registration to account deletion through their real routes, with
// the app's services talking HTTP to a server in the same process. A test sets up handlers, opens
// a location, types and taps, then looks at the page, the route, the session and the recorded
// bodies. The profile tests build on the same fixture but fill the keyring first, so that the page
// opens on a restored session. Handlers answer on server threads, so values they share with a test
// are atomic or locked. This helper writes the JSON answers for those handlers.
void answer(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

// Owns the tester, the fake platform parts and the server, and puts the services back at the end.
// Members are destroyed in reverse order of declaration, so their order below is part of the
// teardown.
class AccountScreensTest : public ::testing::Test {
 protected:
  AccountScreensTest() {
    startScreenServices(tester.loop(), keyring, folder, &networkAvailable);
    transport = std::make_shared<net::CurlTransport>();
    // One transport is shared by the API calls and the connection checks, so both reach the
    // loopback server.
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    // Called after the reset, so it acts on the service that was given this transport and the fake
    // network monitor.
    ConnectivityService::instance().init();
  }
  ~AccountScreensTest() override {
    // Replaces the page by an empty box, so the views are gone before the services they use are
    // ended.
    tester.pumpView(ui::Box{});
    // The services let go of the HTTP transport, whose thread posts to the tester's loop, before this
    // fixture's member does.
    endScreenServices(tester.loop(), folder);
    transport.reset();
    // Runs what was already posted to the loop while the fixture's members still exist.
    tester.loop().runUntilIdle();
  }

  // The public account routes of the program, the profile, and pages that only show their path.
  void show(const std::string& location, bool restoreSession = false) {
    using Route = router::Route<ui::Node>;
    std::vector<Route> routes = AuthRoutes::routes(ModuleScreenBuilders());
    routes.push_back(Route{.path = "/shared/profile", .builder = [](const router::RouteState&) {
                             return buildSessionScreen({.module = ScreenModule::session, .screen = "ProfileScreen"});
                           }});
    routes.push_back(Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "page /home"}; }});
    router::RouterConfig<ui::Node> config{.routes = std::move(routes),
                                          .initialLocation = location,
                                          .errorBuilder = [](const router::RouteState& state) {
                                            // A path without a route shows its name, so a test can
                                            // follow where a page leads without setting up that
                                            // page.
                                            return ui::Text{.text = "page " + state.path};
                                          }};
    appRouter = std::make_unique<ui::AppRouter>(std::move(config));
    // A restored session starts on /home, because the wanted page must not open before the stored
    // user has been read. It is pushed further down, once the restore is finished.
    appRouter->start(restoreSession ? "/home" : location);
    // The key grows with each call, so a second show() in the same test builds new views and the
    // text typed into the earlier form does not carry over.
    tester.pumpView(ui::Box{.key = ++shown, .child = ui::providerScope(ui::routerView(*appRouter))});
    if (restoreSession) {
      // The provider container is reached through the router view, which therefore has to be on
      // the page already.
      auto& container = ui::containerOf(tester.one(find::type<ui::RouterView>()));
      auto restore = container.read(authProvider.notifier()).loadStoredAuth();
      tester.pumpUntil([&] { return restore.ready(); });
      std::move(restore).take();
      // The push is started and not waited for; the frames pumped below give the page time to
      // open.
      async::spawn(appRouter->push(location), "push");
    }
    pumpFor(std::chrono::milliseconds(200));
  }

  // Goes in frames of 16 ms and rounds up to whole ones: 100 ms takes 7 frames, 112 ms in all, and
  // 200 ms takes 13.
  void pumpFor(async::Duration duration) {
    for (async::Duration passed{}; passed < duration; passed += std::chrono::milliseconds(16)) {
      tester.pump(std::chrono::milliseconds(16));
    }
  }
  // Gives false when the text has not come by the time the pumping gives up.
  bool waitFor(const std::string& text) { return tester.pumpUntil([&] { return tester.exists(find::text(text)); }); }
  // Runs connection checks until one finds the loopback server (a loaded machine's first may time out).
  bool connectToServer(int checks = 5) {
    // Ends at the first success and does nothing when the service is connected already.
    for (int check = 0; check < checks && !ConnectivityService::instance().isConnected(); ++check) {
      // Each check gets its own flag. A check that timed out may still finish later, and then it
      // sets its own flag, not that of the check now running; shared ownership keeps the flag
      // alive until then.
      auto answered = std::make_shared<std::atomic<bool>>(false);
      async::spawn(checkConnectionInto(answered), "connection check");
      tester.pumpUntil([&] { return answered->load(); });
    }
    return ConnectivityService::instance().isConnected();
  }
  // Takes the pointer by value, so the coroutine keeps its own share of the flag, and it holds no
  // reference to the fixture.
  static async::Task<void> checkConnectionInto(std::shared_ptr<std::atomic<bool>> answered) {
    co_await ConnectivityService::instance().checkConnection();
    answered->store(true);
  }
  // Every text shown, for the message of a failed check.
  std::string shownTexts() {
    std::string texts;
    for (const ui::Element* element : tester.findAll(find::type<ui::Text>())) texts += "[" + element->textContent() + "] ";
    return texts;
  }
  // A condition that never comes true is reported with the key, but the test goes on, so later
  // checks may fail as a consequence.
  void tapAndWait(const std::string& key, const std::function<bool()>& done) {
    tester.tap(find::key(key));
    EXPECT_TRUE(tester.pumpUntil(done)) << "after tapping " << key;
  }
  // The reference belongs to the node shown at this moment. Ask again after pumping instead of
  // keeping it, as a rebuild may bring another node.
  const ui::Button& button(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Button>(); }
  AuthState session() { return ui::containerOf(tester.one(find::type<ui::RouterView>())).read(authProvider); }
  std::string location() const { return appRouter->location(); }
  // Gives the body of the request at `index`, counted from 0 in the order received, so 1 is the
  // body after a first, refused attempt. A request that never came gives null and a body that is
  // not JSON gives a discarded value; neither throws, so the comparison in the test fails instead.
  json bodyOf(const std::string& path, std::size_t index = 0) {
    const auto requests = server.requestsTo(path);
    return index < requests.size() ? json::parse(requests[index].body, nullptr, false) : json();
  }

  // Before the tester: a pop-up still open when a case fails closes on the router as the tester goes.
  std::unique_ptr<ui::AppRouter> appRouter;
  ui::testing::Tester tester{{1280, 900}};
  TempFolder folder;
  FakeKeyring keyring;
  // The fake monitor holds a pointer to this flag, so it must outlive the connectivity service.
  bool networkAvailable = true;
  // Declared after the tester, so it is destroyed before it.
  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
  int shown = 0;
};

// The shape of a successful sign-in: two tokens, the user and the businesses. The verification
// tests vary the administrator flag and the list, as those decide where the session lands.
json signedInAnswer(bool superuser, json tenants) {
  return {{"access", "access-1"}, {"refresh", "refresh-1"}, {"user", testsupport::signInUserJson(superuser)},
          {"tenants", std::move(tenants)}};
}

// ---- registration and verification ----

TEST_F(AccountScreensTest, RegistrationSendsTheCleanedFormAndLeadsToVerification) {
  server.post("/api/auth/register/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 201, {{"success", true}, {"message", "Account created."}, {"debug_code", "123456"}});
  });
  show("/auth/register");
  ASSERT_TRUE(tester.exists(find::text("Create Account")));

  // Nothing is sent while a field fails; the messages stand under the fields.
  tester.enterText(find::key("register-phone"), "+265 991 234 567");
  tester.tap(find::key("register-submit"));
  pumpFor(std::chrono::milliseconds(100));
  // Email, phone and password have words of their own, so the general message must appear exactly
  // twice.
  EXPECT_EQ(tester.count(find::text("This field is required")), 2u);
  EXPECT_TRUE(tester.exists(find::text("Email is required")));
  EXPECT_TRUE(tester.exists(find::text("Enter a valid phone number")));
  EXPECT_TRUE(tester.exists(find::text("Password is required")));
  EXPECT_TRUE(server.requests().empty());

  // The space at the end and the double space inside test different rules: the ends are trimmed,
  // the inside is kept, which gives "Ana  Maria Banda".
  tester.enterText(find::key("register-first-name"), "Ana  Maria ");
  tester.enterText(find::key("register-last-name"), " Banda");
  tester.enterText(find::key("register-email"), " Ana@Example.COM");
  tester.enterText(find::key("register-phone"), "");
  tester.enterText(find::key("register-password"), "secret-pass");
  // The added space has to count as a difference: the two passwords are compared as typed, not
  // trimmed.
  tester.enterText(find::key("register-confirmation"), "secret-pass ");
  tester.tap(find::key("register-submit"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(tester.exists(find::text("Passwords do not match")));
  EXPECT_TRUE(server.requests().empty());

  tester.enterText(find::key("register-confirmation"), "secret-pass");
  // Compares just the start of the location, as the address follows it in the query.
  tapAndWait("register-submit", [&] { return location().rfind("/auth/verify-email", 0) == 0; });
  // The country depends on the locale of the machine that runs the test, so it is worked out by
  // the same functions the page offers, not written down.
  EXPECT_EQ(bodyOf("/api/auth/register/"),
            (json{{"email", "ana@example.com"}, {"password", "secret-pass"}, {"confirm_password", "secret-pass"},
                  {"name", "Ana  Maria Banda"}, {"phone", ""}, {"country", RegisterScreen::initialCountry(RegisterScreen::deviceLocaleName())}}));
  // The address in the link is the lower-case, trimmed one, with "@" encoded as %40.
  EXPECT_EQ(location(), "/auth/verify-email?email=ana%40example.com");
  EXPECT_TRUE(waitFor("Account created. Development code: 123456"));
  EXPECT_TRUE(tester.exists(find::text("Verify your email")));
}

// A refusal says why; an answer that never came, or a server error, says the account may be there: never
// that it failed. Either way the form keeps what was typed and can be sent again.
TEST_F(AccountScreensTest, ARefusedOrUnansweredRegistrationKeepsTheForm) {
  // One outcome of the registration call: how the server answers and what the page has to say
  // about it.
  struct Case {
    const char* name;
    std::function<void(httplib::Response&)> answerWith;
    std::string said;
  };
  const std::string mayExist =
      "Your account may have been created - try signing in, or check your email for the code, before trying again";
  const Case cases[] = {
      {"refused", [](httplib::Response& res) { answer(res, 400, {{"email", {"A user with this email already exists."}}}); },
       "Registration failed: Email: A user with this email already exists."},
      {"answer lost", [](httplib::Response& res) { testsupport::loseAnswer(res); }, mayExist},
      {"server error", [](httplib::Response& res) { answer(res, 502, {{"detail", "Bad gateway"}}); }, mayExist},
  };
  // The handler picks its answer by this index on a server thread while the test moves it on,
  // hence atomic. One handler serves all three cases.
  std::atomic<std::size_t> at{0};
  server.post("/api/auth/register/", [&](const httplib::Request&, httplib::Response& res) { cases[at.load()].answerWith(res); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show("/auth/register");
    tester.enterText(find::key("register-first-name"), "Ana");
    tester.enterText(find::key("register-last-name"), "Banda");
    tester.enterText(find::key("register-email"), "ana@example.com");
    tester.enterText(find::key("register-password"), "secret-pass");
    tester.enterText(find::key("register-confirmation"), "secret-pass");
    tester.tap(find::key("register-submit"));
    EXPECT_TRUE(waitFor(c.said)) << shownTexts();
    // For the two unclear outcomes the words of a plain failure must not stand anywhere on the
    // page, next to other text included.
    if (c.said == mayExist) {
      EXPECT_EQ(shownTexts().find("Registration failed"), std::string::npos) << shownTexts();
    }
    EXPECT_EQ(location(), "/auth/register");
    // The button comes back once the page has taken the outcome, which may be a frame after its words.
    EXPECT_TRUE(tester.pumpUntil([&] { return button("register-submit").enabled; }));
    // Read from the editable part, so it is the typed address itself and not a label.
    EXPECT_EQ(std::string(tester.one(find::type<ui::EditableText>().inside(find::key("register-email"))).textContent()),
              "ana@example.com");
    // Moved on after the outcome has been shown; any earlier, the running request could get the
    // next case's answer.
    ++at;
  }
  // One request for each case, so a lost answer does not make the app send the registration again
  // by itself.
  EXPECT_EQ(server.requestsTo("/api/auth/register/").size(), 3u);
}

TEST(RegisterScreen, StartsWithTheLocalesCountryOrMalawi) {
  // The region after "_" or "-" counts, in either letter case, without an encoding or "@" part:
  // "pt-br" gives BR and "de_DE@euro" gives DE. No region, an unknown one such as QQ, or no locale
  // at all falls back to MW.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"en_ZA.UTF-8", "ZA"}, {"pt-br", "BR"}, {"de_DE@euro", "DE"}, {"en", "MW"}, {"C", "MW"},
      {"xx_QQ.UTF-8", "MW"}, {std::nullopt, "MW"},
  };
  for (const auto& [locale, country] : cases) EXPECT_EQ(RegisterScreen::initialCountry(locale), country) << locale.value_or("none");
}

TEST_F(AccountScreensTest, TheCodeSignsInAndLandsWhereTheSessionSays) {
  // Switched in the middle of the test so that one handler can sign in an ordinary user first and
  // an administrator later.
  std::atomic<bool> superuser{false};
  server.post("/api/auth/verify-email/", [&superuser](const httplib::Request& req, httplib::Response& res) {
    if (json::parse(req.body).value("code", "") != "123456") return answer(res, 400, {{"detail", "Invalid or expired code."}});
    answer(res, 200, signedInAnswer(superuser, superuser ? json{testsupport::businessJson(1, "acme", true)} : json::array()));
  });
  // The user has no business here either, which fits the landing on /business/create below.
  server.get("/api/tenants/my_tenants/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });

  show("/auth/verify-email?email=ana%40example.com");
  // Five digits are stopped by the page, so the request log is still empty after the press.
  tester.enterText(find::key("verify-code"), "12345");
  tester.tap(find::key("verify-submit"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(tester.exists(find::text("Enter the six-digit code")));
  EXPECT_TRUE(server.requests().empty());

  // Six digits pass the page's own check, so this refusal comes from the server and the location
  // stays.
  tester.enterText(find::key("verify-code"), "654321");
  tester.tap(find::key("verify-submit"));
  EXPECT_TRUE(waitFor("Invalid or expired code."));
  EXPECT_EQ(location(), "/auth/verify-email?email=ana%40example.com");

  tester.enterText(find::key("verify-code"), "123456");
  tapAndWait("verify-submit", [&] { return location() == "/business/create"; });
  // Index 1, because the refused code was the first request.
  EXPECT_EQ(bodyOf("/api/auth/verify-email/", 1), (json{{"email", "ana@example.com"}, {"code", "123456"}}));
  EXPECT_TRUE(session().isLoggedIn);

  // A platform administrator lands on the console even with businesses listed; a link with the address and
  // the code verifies without a press.
  superuser = true;
  // The link's capitals in the address are no obstacle. Nothing is tapped from here on.
  show("/auth/verify-email?email=Ana%40example.com&code=123456");
  EXPECT_TRUE(tester.pumpUntil([&] { return location() == "/system/platform"; })) << location();
}

TEST_F(AccountScreensTest, ALinkWithoutTheAddressOrWithAShortCodeOnlyFillsTheForm) {
  show("/auth/verify-email?code=123456");
  // Extra frames, so a verification started by the link alone would have had time to reach the
  // request log.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::text("Verify and continue")));
  // With the address present but a digit short, the page shows its message without a press and
  // still sends nothing.
  show("/auth/verify-email?email=ana%40example.com&code=12345");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::text("Enter the six-digit code")));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(AccountScreensTest, ResendWaitsThirtySecondsBeforeTheNextCode) {
  // The old value decides: the first request sees 1 and is refused, the second sees 0 and is
  // accepted, as are those after it.
  std::atomic<int> refusals{1};
  server.post("/api/auth/resend-verification/", [&refusals](const httplib::Request&, httplib::Response& res) {
    if (refusals.fetch_sub(1) > 0) return answer(res, 429, {{"detail", "Too many requests."}});
    answer(res, 200, {{"detail", "sent"}});
  });
  show("/auth/verify-email");
  tester.tap(find::key("verify-resend"));
  // The link carried no address, so the page refuses the press before anything is sent.
  EXPECT_TRUE(waitFor("Email is required"));
  EXPECT_TRUE(server.requests().empty());

  tester.enterText(find::key("verify-email"), " Ana@Example.com ");
  tester.tap(find::key("verify-resend"));
  EXPECT_TRUE(waitFor("Too many requests."));
  EXPECT_EQ(button("verify-resend").label, "Resend code");  // a refusal starts no countdown

  tester.tap(find::key("verify-resend"));
  ASSERT_TRUE(waitFor("A new verification code was sent."));
  // The refused request has index 0, so this is the accepted one; the address goes out trimmed and
  // in lower case.
  EXPECT_EQ(bodyOf("/api/auth/resend-verification/", 1), (json{{"email", "ana@example.com"}}));
  EXPECT_EQ(button("verify-resend").label, "Resend in 30s");
  EXPECT_FALSE(button("verify-resend").enabled);
  // Goes second by second from 29 down to 1, so a label that skips or repeats a number fails at
  // that step. The thirtieth second comes after the loop and brings the button back.
  for (int second = 29; second >= 1; --second) {
    tester.pump(std::chrono::seconds(1));
    ASSERT_EQ(button("verify-resend").label, "Resend in " + std::to_string(second) + "s");
    // Pressed in all 29 seconds, and the total of two requests checked afterwards shows that none
    // of these presses was sent.
    tester.tap(find::key("verify-resend"));  // ignored while counting
  }
  tester.pump(std::chrono::seconds(1));
  EXPECT_EQ(button("verify-resend").label, "Resend code");
  EXPECT_TRUE(button("verify-resend").enabled);
  EXPECT_EQ(server.requestsTo("/api/auth/resend-verification/").size(), 2u);

  tester.tap(find::key("verify-resend"));
  ASSERT_TRUE(tester.pumpUntil([&] { return server.requestsTo("/api/auth/resend-verification/").size() == 3; }));
  // An accepted resend starts the countdown again at 30, not just the first time.
  EXPECT_TRUE(tester.pumpUntil([&] { return button("verify-resend").label == "Resend in 30s"; }));
}

// ---- password reset ----

TEST_F(AccountScreensTest, TheResetLinkOpensItsPageAndSetsTheNewPassword) {
  server.post("/api/auth/password-reset/confirm/", [](const httplib::Request& req, httplib::Response& res) {
    if (json::parse(req.body).value("token", "") != "abc-123") return answer(res, 400, {{"detail", "This link has expired."}});
    answer(res, 200, {{"detail", "ok"}});
  });
  // The program started with the link from the e-mail.
  const auto link = TavrinApp::launchLinkOf({"--verbose", "tavrin://reset-password?uid=MQ&token=abc-123"});
  // The link is found among the other arguments, here after a flag.
  ASSERT_TRUE(link);
  // The app's own link scheme becomes a route inside the program: the host turns into
  // /auth/reset-password and the query with uid and token stays as it was.
  const auto route = AppWindow::routeOf(*link);
  ASSERT_EQ(route, "/auth/reset-password?uid=MQ&token=abc-123");
  show(*route);
  ASSERT_TRUE(tester.exists(find::text("Create new password")));

  // Seven characters, one below the least length of eight.
  tester.enterText(find::key("reset-password"), "seven77");
  tester.enterText(find::key("reset-confirmation"), "seven77");
  tester.tap(find::key("reset-submit"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(tester.exists(find::text("Password must be at least 8 characters")));
  EXPECT_TRUE(server.requests().empty());

  // The leading space is part of the password and has to arrive in both fields of the body;
  // passwords are not trimmed on this page.
  tester.enterText(find::key("reset-password"), " new-pass-1");
  tester.enterText(find::key("reset-confirmation"), " new-pass-1");
  tester.tap(find::key("reset-submit"));
  ASSERT_TRUE(waitFor("Password Reset Successful"));
  EXPECT_EQ(bodyOf("/api/auth/password-reset/confirm/"),
            (json{{"uid", "MQ"}, {"token", "abc-123"}, {"password", " new-pass-1"}, {"confirm_password", " new-pass-1"}}));
  tester.tap(find::text("Go to Login"));
  EXPECT_TRUE(tester.pumpUntil([&] { return location() == "/auth/login"; }));

  // A used link: the server's reason, and the form keeps both passwords.
  show("/auth/reset-password?uid=MQ&token=used");
  tester.enterText(find::key("reset-password"), "new-pass-1");
  tester.enterText(find::key("reset-confirmation"), "new-pass-1");
  tester.tap(find::key("reset-submit"));
  EXPECT_TRUE(waitFor("This link has expired."));
  EXPECT_TRUE(tester.exists(find::text("Create new password")));
}

TEST_F(AccountScreensTest, AnIncompleteResetLinkOffersNothingToSend) {
  // Each link lacks one of the two values the server needs, so the page shows its notice and
  // leaves out the submit button altogether.
  for (const char* location : {"/auth/reset-password?uid=MQ", "/auth/reset-password?uid=&token=abc"}) {
    show(location);
    EXPECT_TRUE(tester.exists(find::key("reset-invalid-link"))) << location;
    EXPECT_FALSE(tester.exists(find::key("reset-submit"))) << location;
  }
}

TEST_F(AccountScreensTest, ForgottenPasswordAsksForTheLinkAndReturnsToSignIn) {
  server.post("/api/auth/password-reset/request/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"detail", "sent"}});
  });
  show("/auth/login");
  tester.tap(find::text("Forgot Password?"));
  pumpFor(std::chrono::milliseconds(300));
  ASSERT_TRUE(tester.exists(find::text("Reset your password")));
  tester.enterText(find::key("forgot-email"), " Ana@Example.com ");
  tester.tap(find::key("forgot-submit"));
  ASSERT_TRUE(waitFor("Check your email"));
  // The address is trimmed but keeps its capitals, unlike in registration and resending, where it
  // is sent in lower case.
  EXPECT_EQ(bodyOf("/api/auth/password-reset/request/"), (json{{"email", "Ana@Example.com"}}));
  // The page repeats the address as it was typed, spaces included.
  EXPECT_TRUE(tester.exists(find::text("We've sent a password reset link to  Ana@Example.com ")));
  tester.tap(find::key("done-button"));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::text("Welcome Back")));
  EXPECT_EQ(location(), "/auth/login");
}

// ---- the profile ----

// A picture of `width` x `height` as PNG bytes in a file.
fs::path pictureFile(const fs::path& folder, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // The paint is partly transparent, which JPEG cannot store, so the photo test also covers a
  // picture with an alpha channel.
  cairo_set_source_rgba(cr, 0.2, 0.5, 0.9, 0.6);
  cairo_paint(cr);
  // The context is released before the file is written; the surface holds the pixels and has to
  // stay until the writing is done.
  cairo_destroy(cr);
  const fs::path file = folder / "picked.png";
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  return file;
}

// Opens the profile page for a stored business session, with a server that remembers changes to
// the profile, so that a save and a later read agree.
class ProfileScreenTest : public AccountScreensTest {
 protected:
  void SetUp() override {
    // The keyring is filled before show() restores the session from it. The three rights listed
    // here are the ones counted in the access chip.
    for (const auto& [key, value] : testsupport::storedBusinessSession({"view_posdashboard", "open_session", "view_inventory"})) {
      keyring.entries[key] = value;
    }
    server.get("/api/auth/profile/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      answer(res, 200, profile);
    });
    server.patch("/api/auth/profile/", [this](const httplib::Request& req, httplib::Response& res) {
      // The wait comes before the lock, so a read of the profile is not held up while a save is
      // pending.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // long enough to see the save running
      std::lock_guard lock(mutex);
      // A save with a photo comes as form parts, and here the name and a new avatar path are taken
      // over. A save without one is JSON, whose members are merged into the profile.
      if (req.is_multipart_form_data()) {
        profile["name"] = req.get_file_value("name").content;
        profile["avatar"] = "/media/avatars/ana.jpg";
      } else {
        for (const auto& [key, value] : json::parse(req.body).items()) profile[key] = value;
      }
      answer(res, 200, profile);
    });
    // The first deletion is refused for its password.
    server.post("/api/auth/delete-account/", [this](const httplib::Request&, httplib::Response& res) {
      // The count goes up with each request, so the first sees 0 and is refused and the second is
      // accepted.
      if (deletions++ == 0) return answer(res, 400, {{"detail", "Incorrect password."}});
      answer(res, 200, {{"detail", "deleted"}});
    });
    // The patterns match any path and are registered last, because the first handler that matches
    // is used. Placed earlier they would take the profile routes; a GET or POST route added by a
    // test after this point would not be reached.
    server.get(".*", [](const httplib::Request&, httplib::Response& res) { answer(res, 404, {{"detail", "Not found."}}); });
    server.post(".*", [](const httplib::Request&, httplib::Response& res) { answer(res, 404, {{"detail", "Not found."}}); });
    tester.setWindowSize({1280, 1600});
    // The page is pushed over /home after the session is restored, so the stored user is known
    // when it opens.
    show("/shared/profile", /*restoreSession=*/true);
    ASSERT_TRUE(waitFor("My Profile"));
  }
  // The handlers use this class's members, which go before the base class's server.
  void TearDown() override { server.stop(); }

  std::atomic<int> deletions{0};
  // Guards profile, which the read and save handlers use on server threads.
  std::mutex mutex;
  json profile{{"id", 7}, {"email", "ann@example.com"}, {"name", "Ann Banda"}, {"phone", "+265991234567"},
               {"country", "MW"}, {"is_active", true}, {"theme_preference", "dark"}, {"language", "en"},
               {"notifications_enabled", false}};
};

TEST_F(ProfileScreenTest, ShowsTheStoredUserThenTheServersProfile) {
  EXPECT_TRUE(tester.pumpUntil([&] { return !server.requestsTo("/api/auth/profile/").empty(); }));
  // This number stands in the server's profile above, so its appearance shows that the answer has
  // been taken in.
  EXPECT_TRUE(waitFor("+265991234567"));
  EXPECT_TRUE(tester.exists(find::text("Ann Banda")));
  EXPECT_TRUE(tester.exists(find::text("Malawi")));
  // The session holds three rights and no group name is shown for it, so the chip counts the
  // rights.
  EXPECT_TRUE(tester.exists(find::text("3 direct permissions").inside(find::key("profile-access-chip"))));
  EXPECT_TRUE(tester.exists(find::text("Active")));
  // One letter, although the name has two words.
  EXPECT_EQ(tester.one(find::key("profile-initials")).textContent(), "A");
}

TEST_F(ProfileScreenTest, EditingWithAPhotoSavesAScaledJpegAndCancellingDropsThePhoto) {
  // Twice as wide as high and larger than the saved photo may be, so both the scaling and the kept
  // proportions can be checked at the end.
  const fs::path picture = pictureFile(folder.path(), 1600, 800);
  // Stands in for the system's file dialog and answers at once with the picture's path. The path
  // is captured by value, so the handler does not depend on this test's local variable.
  engine::ChannelRegistry::instance().registerHandler(
      "tavrin/file_selector", [picture](const std::string&, const json&) -> async::Task<json> { co_return picture.string(); });
  // The server's profile has to be in before editing starts, so that its arrival cannot fall into
  // the middle of the typing.
  ASSERT_TRUE(waitFor("+265991234567"));

  // A picked photo and an edited name, then "Cancel editing": the stored values come back.
  tester.tap(find::key("profile-edit-toggle"));
  pumpFor(std::chrono::milliseconds(100));
  tester.enterText(find::key("profile-full-name"), "Someone Else");
  tester.tap(find::tooltip("Choose profile image"));
  ASSERT_TRUE(tester.pumpUntil([&] { return tester.exists(find::key("profile-photo")); }));
  tester.tap(find::key("profile-edit-toggle"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(tester.exists(find::key("profile-photo")));
  // Editing is opened again just to read the name field, which must hold the stored name and not
  // the cancelled one.
  tester.tap(find::key("profile-edit-toggle"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("profile-full-name"))).textContent(), "Ann Banda");

  // A blank name is refused before anything is sent.
  tester.enterText(find::key("profile-full-name"), "   ");
  tester.tap(find::key("profile-save"));
  EXPECT_TRUE(waitFor("Name is required"));
  // The one request allowed here is the page's own first read of the profile; a save would be a
  // second.
  EXPECT_TRUE(server.requestsTo("/api/auth/profile/").size() <= 1);

  tester.enterText(find::key("profile-full-name"), "  Ann B. Banda ");
  // The photo is picked again, because cancelling dropped the first one.
  tester.tap(find::tooltip("Choose profile image"));
  ASSERT_TRUE(tester.pumpUntil([&] { return tester.exists(find::key("profile-photo")); }));
  tester.tap(find::key("profile-save"));
  // Looked at straight after the press, while the handler is still in its 300 ms wait.
  EXPECT_FALSE(button("profile-save").enabled);  // a second press while it runs does nothing
  EXPECT_FALSE(button("profile-edit-toggle").enabled);
  ASSERT_TRUE(waitFor("Profile updated"));
  // Reads and saves share this path, so the saves are filtered out by method before they are
  // counted.
  const auto patches = [&] {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requestsTo("/api/auth/profile/")) if (request.method == "PATCH") found.push_back(request);
    return found;
  }();
  ASSERT_EQ(patches.size(), 1u);
  const auto& sent = patches.front();
  std::string photoBytes, name;
  for (const auto& part : sent.files) {
    if (part.name == "avatar") photoBytes = part.content;
    if (part.name == "name") name = part.content;
  }
  EXPECT_EQ(name, "Ann B. Banda");
  ASSERT_FALSE(photoBytes.empty());
  // The cast is needed where char is signed: there the byte 0xFF would compare as -1 and not as
  // 255.
  EXPECT_EQ(static_cast<unsigned char>(photoBytes[0]), 0xFF);  // a JPEG
  const auto image = docs::ImageData::decode(photoBytes);
  // The longer side comes down from 1600 to 1200, a factor of 0.75, and the height follows from
  // 800 to 600.
  EXPECT_EQ(image.width(), 1200);
  EXPECT_EQ(image.height(), 600);
  EXPECT_TRUE(tester.exists(find::text("Edit profile")));
  // The new name must reach the session as well, not just the page, since other pages read it from
  // there.
  EXPECT_EQ(session().user->name, "Ann B. Banda");
}

TEST_F(ProfileScreenTest, PasswordChangeIsCheckedBeforeItIsSent) {
  tester.tap(find::key("profile-change-password"));
  pumpFor(std::chrono::milliseconds(100));
  struct Case {
    const char* current;
    const char* next;
    const char* confirmation;
    const char* message;
  };
  // Each row breaks one rule and meets those of the other rows: the last one, for example, is long
  // enough and confirmed correctly, but equals the current password.
  const Case cases[] = {
      {"", "new-pass-1", "new-pass-1", "Enter your current password"},
      {"old-pass-1", "new-pass-1", "new-pass-2", "New passwords do not match"},
      {"old-pass-1", "seven77", "seven77", "Password must be at least 8 characters"},
      {"old-pass-1", "old-pass-1", "old-pass-1", "Choose a password different from the current one"},
  };
  // All three fields are typed anew in every pass, so nothing is left over from the row before.
  // The four messages differ, so an old one cannot pass for the new.
  for (const Case& c : cases) {
    tester.enterText(find::key("profile-current-password"), c.current);
    tester.enterText(find::key("profile-new-password"), c.next);
    tester.enterText(find::key("profile-confirm-password"), c.confirmation);
    tester.tap(find::key("profile-password-update"));
    EXPECT_TRUE(waitFor(c.message)) << c.message;
  }
  EXPECT_TRUE(server.requestsTo("/api/auth/change-password/").empty());
}

TEST_F(ProfileScreenTest, DeletingTheAccountAsksForThePasswordAndEndsOnSignIn) {
  // Deleting needs the server: a connection check has found it before the dialog opens.
  ASSERT_TRUE(connectToServer());
  tester.tap(find::key("profile-delete"));
  ASSERT_TRUE(waitFor("Delete your account?"));
  // Confirmed without a password first; the dialog has to refuse this itself, which the empty
  // request list below shows.
  tester.tap(find::key("delete-confirm"));
  EXPECT_TRUE(waitFor("Enter your password to confirm."));
  EXPECT_TRUE(server.requestsTo("/api/auth/delete-account/").empty());

  tester.enterText(find::key("delete-password"), "wrong-one");
  tester.tap(find::key("delete-confirm"));
  EXPECT_TRUE(waitFor("Incorrect password.")) << shownTexts();
  // After a refused password the dialog stays, so another one can be tried without starting over.
  EXPECT_TRUE(tester.exists(find::text("Delete your account?")));

  tester.enterText(find::key("delete-password"), " secret-1 ");
  tester.tap(find::key("delete-confirm"));
  ASSERT_TRUE(tester.pumpUntil([&] { return location() == "/auth/login"; })) << location();
  // The second request is the accepted one. The password is trimmed here, whereas the reset page
  // sends it as typed.
  EXPECT_EQ(bodyOf("/api/auth/delete-account/", 1).value("password", ""), "secret-1");
  EXPECT_FALSE(session().isLoggedIn);
  // The dialog has to go together with the page beneath it and not stay open over the sign-in
  // page.
  EXPECT_FALSE(tester.exists(find::text("Delete your account?")));
}

TEST_F(ProfileScreenTest, SignOutReturnsToSignIn) {
  tester.tap(find::key("profile-sign-out"));
  // The catch-all handler answers unknown POSTs with 404, so the sign-out has to finish whether or
  // not the server takes part.
  ASSERT_TRUE(tester.pumpUntil([&] { return location() == "/auth/login"; })) << location();
  EXPECT_FALSE(session().isLoggedIn);
}

TEST(ProfileScreen, HeaderTextsFollowTheUserAndTheRights) {
  User noName;
  noName.email = "zed@example.com";
  // Without a name, the part of the address before "@" is shown, and its first letter gives the
  // initial.
  EXPECT_EQ(ProfileScreen::displayNameOf(&noName), "zed");
  EXPECT_EQ(ProfileScreen::initialsOf(&noName), "Z");
  // With no user at all there are fixed texts, so the header can be built before anyone is known.
  EXPECT_EQ(ProfileScreen::displayNameOf(nullptr), "User");
  EXPECT_EQ(ProfileScreen::initialsOf(nullptr), "?");
  EXPECT_EQ(ProfileScreen::accessSummaryOf(nullptr), "-");

  // Wraps the rights in a user, as the summary is worked out from a user; an empty optional stands
  // for a user without any rights record.
  const auto summary = [](std::optional<TenantPermissions> rights) {
    User user;
    user.tenantPermissions = std::move(rights);
    return ProfileScreen::accessSummaryOf(&user);
  };
  // Takes the names by value and moves them into the record, so the calls below can pass plain
  // lists.
  const auto rights = [](std::vector<std::string> groups, std::vector<std::string> codenames, bool owner = false) {
    TenantPermissions permissions;
    permissions.isSuperuser = owner;
    for (auto& name : groups) {
      Group group;
      group.name = std::move(name);
      permissions.groups.push_back(std::move(group));
    }
    permissions.permissions = std::move(codenames);
    return permissions;
  };
  // A group name comes before direct permissions and is trimmed of its spaces.
  EXPECT_EQ(summary(rights({"  Cashiers ", ""}, {"a"})), "Cashiers");
  // Ownership comes before everything else, even when the user is also in a group.
  EXPECT_EQ(summary(rights({"Cashiers"}, {}, true)), "Business owner");
  // Direct permissions are counted when there is no group to name; a single one takes the singular
  // form, as the next line checks.
  EXPECT_EQ(summary(rights({}, {"a", "b", "c"})), "3 direct permissions");
  EXPECT_EQ(summary(rights({}, {"a"})), "1 direct permission");
  EXPECT_EQ(summary(rights({""}, {})), "No access assigned");
  EXPECT_EQ(summary(std::nullopt), "No access assigned");
}

}  // namespace
