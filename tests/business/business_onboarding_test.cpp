// The onboarding wizard on the headless tester with the real session over a scripted server, inside a
// small router whose other pages only show their path.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "providers/auth_provider.hpp"
#include "screens/auth/session_screens.hpp"
#include "screens/business/business_onboarding_screen.hpp"
#include "services/services_fixture.hpp"
#include "support/session_fixtures.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/router_view.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
namespace find = ui::testing::find;

json businessJson(std::int64_t id, const std::string& name, const std::string& schema) {
  return {{"id", id}, {"name", name}, {"business_name", name}, {"email", schema + "@example.com"},
          {"schema_name", schema}, {"is_owner", true}};
}

// A handler has to return a whole answer, so the body and its content type are put together here,
// where a plain reply() takes a status and JSON.
net::FakeAnswer listAnswer(const json& list) {
  net::FakeAnswer answer;
  answer.body = list.dump();
  answer.headers.set("Content-Type", "application/json");
  return answer;
}

// Each test scripts the server's answers on `http`, calls start() to sign in and show the wizard,
// and then works it through keys on the widgets. What happened is read from three places: the
// texts on the screen, the requests the transport recorded, and the router's location. Answers for
// a launch must be scripted before the launch button is pressed, because the requests go out while
// the frames are pumped.
class OnboardingTest : public ::testing::Test {
 protected:
  // The services get the address of networkAvailable and work with the keyring and folder, which
  // are declared further down but are already constructed when this body runs.
  OnboardingTest() { http = startScreenServices(tester.loop(), keyring, folder, &networkAvailable); }
  ~OnboardingTest() override {
    // An empty view takes the wizard down first, while the services and the container it uses are
    // still there.
    tester.pumpView(ui::Box{});
    endScreenServices(tester.loop(), folder);
  }

  // A signed-in user with `businesses`, on the wizard pushed over a page (or alone).
  void start(const json& businesses, bool pushed = false) {
    // The session is put into the keyring as an earlier sign-in would have left it, and
    // loadStoredAuth() below restores it from there.
    keyring.entries["auth_token"] = "access-1";
    keyring.entries["refresh_token"] = "refresh-1";
    keyring.entries["user_data"] = testsupport::signInUserJson().dump();
    keyring.entries["user_tenants"] = businesses.dump();
    tenants = businesses;
    // The handler reads `tenants` anew for each request, so a test can change what the server
    // lists later on by assigning to that member.
    http->on(Method::get, "/api/tenants/my_tenants/").handle([this](const net::Request&) {
      return listAnswer(tenants);
    });
    // The session is restored before the view is built, so the wizard can fill in the user's
    // e-mail from its first frame.
    tester.loop().await(container.read(authProvider.notifier()).loadStoredAuth());

    using Route = router::Route<ui::Node>;
    // The wizard is the one real route. Any other path falls to the error builder, which shows it
    // as text, for example "page /home", so leaving the wizard needs no other screen.
    router::RouterConfig<ui::Node> config{
        .routes = {Route{.path = "/business/create",
                         .builder = [](const router::RouteState&) {
                           return buildSessionScreen({.module = ScreenModule::session, .screen = "BusinessOnboardingScreen"});
                         }}},
        .initialLocation = pushed ? "/home" : "/business/create",
        .errorBuilder = [](const router::RouteState& state) -> ui::Node { return ui::Text{.text = "page " + state.path}; }};
    // A second start() in the same test destroys the earlier router here, so the view that uses it
    // has to be replaced beforehand.
    appRouter = std::make_unique<ui::AppRouter>(std::move(config));
    appRouter->start(pushed ? "/home" : "/business/create");
    tester.pumpView(ui::view<ui::ProviderScope>({.container = &container, .child = ui::routerView(*appRouter)}));
    tester.pumpAndSettle();
    if (pushed) {
      // The push is spawned and not awaited, so that this function can go on to pump the frames
      // that bring the wizard up.
      async::spawn(appRouter->push("/business/create"), "push");
      tester.pumpAndSettle();
    }
  }

  // The switch into the business `id` the creation made, answered with the hotel's record.
  void answerSwitch(const json& business) {
    http->on(Method::post, "/api/auth/switch-tenant/").reply(200, {
        {"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", business},
        {"permissions", {{"is_staff", true}, {"is_superuser", true}, {"permissions", json::array()}}}});
  }

  void pumpFor(async::Duration duration) {
    for (async::Duration passed{}; passed < duration; passed += std::chrono::milliseconds(16)) {
      tester.pump(std::chrono::milliseconds(16));
    }
  }
  // Waits until no animation is left, so it suits buttons that only change the step or a choice.
  // For a launch, use press().
  void tap(const std::string& key) {
    tester.tap(find::key(key));
    tester.pumpAndSettle();
  }
  // A tap that starts work with a spinner (which never settles while it runs).
  void press(const std::string& key) {
    tester.tap(find::key(key));
    tester.pump(std::chrono::milliseconds(50));
  }
  // Takes the number of presses, not the step to arrive at: from step 2, continueTo(3) ends on
  // step 5.
  void continueTo(int steps) {
    for (int i = 0; i < steps; ++i) tap("onboarding-continue");
  }
  // Chooses the hotel, fills the details and goes on to the review.
  void fillHotel(const std::string& name, std::vector<std::string> methods) {
    tap("vertical-hospitality");
    tap("onboarding-continue");
    tester.enterText(find::key("onboarding-name"), name);
    tester.enterText(find::key("onboarding-phone"), "+265 999 000 111");
    tester.pumpAndSettle();
    // The single press above led from step 1 to 2. These two go from the details over step 3 to
    // the payment methods on step 4, and the press after the cards opens the review on step 5.
    continueTo(2);
    // The cards are added to the methods the wizard has already chosen: one tap here makes the
    // review count three.
    for (const auto& method : methods) tap("payment-card-" + method);
    tap("onboarding-continue");
  }
  // The module key is what stands between the prefix and "/enable/", whose 8 characters are cut
  // off the end: ".../business-modules/people/enable/" gives "people". The keys are sorted, so
  // tests do not depend on the order of sending. Requests dropped by clearRequests() are no longer
  // counted.
  std::vector<std::string> switchedOn() {
    std::vector<std::string> keys;
    for (const auto& request : http->requests()) {
      const std::string prefix = "/api/tenant-config/business-modules/";
      if (request.path.starts_with(prefix) && request.path.ends_with("/enable/")) {
        keys.push_back(request.path.substr(prefix.size(), request.path.size() - prefix.size() - 8));
      }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  const AuthState& session() { return container.read(authProvider); }
  std::string location() const { return appRouter->location(); }

  // Declared first and so destroyed last: the router, the container and the transport go while the
  // tester and its loop still exist.
  ui::testing::Tester tester{{1280, 2000}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
  state::Container container;
  std::unique_ptr<ui::AppRouter> appRouter;
  json tenants = json::array();
};

TEST_F(OnboardingTest, FreshWizardStartsOnTheGeneralChoiceWithTheUsersEmail) {
  start(json::array());
  EXPECT_TRUE(tester.exists(find::text("Step 1 of 5")));
  EXPECT_TRUE(tester.exists(find::text("Retail & Wholesale")));
  // With no business to go back to, the wizard offers Logout. Pushed over a page by a user who has
  // a business, it shows Cancel in its place.
  EXPECT_TRUE(tester.exists(find::tooltip("Logout")));
  EXPECT_FALSE(tester.exists(find::key("onboarding-back")));
  tap("onboarding-continue");
  EXPECT_TRUE(tester.exists(find::text("Step 2 of 5")));
  // The key sits on the whole field, so the search goes on to the editable text inside it, whose
  // content is the typed value alone.
  auto& email = tester.one(find::type<ui::EditableText>().inside(find::key("onboarding-email")));
  EXPECT_EQ(email.textContent(), "ana@example.com");

  // Validation on Continue: the name is required, the e-mail needs an at sign; phone and address may stay empty.
  tester.enterText(find::key("onboarding-email"), "ana.example.com");
  // The name is still empty and the e-mail has lost its at sign, so both messages must appear at
  // once and the step must not change.
  tap("onboarding-continue");
  EXPECT_TRUE(tester.exists(find::text("Required")));
  EXPECT_TRUE(tester.exists(find::text("Enter a valid email")));
  EXPECT_TRUE(tester.exists(find::text("Step 2 of 5")));
  tester.enterText(find::key("onboarding-name"), "Corner Shop");
  tester.enterText(find::key("onboarding-email"), "shop@example.com");
  tap("onboarding-continue");
  EXPECT_TRUE(tester.exists(find::text("Step 3 of 5")));
  // Back keeps what was entered.
  tap("onboarding-back");
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("onboarding-name"))).textContent(), "Corner Shop");

  // The review of the general choice: Cash and Card, and five modules.
  continueTo(3);
  // Back had returned the wizard to step 2, so three presses were needed to reach step 5.
  EXPECT_TRUE(tester.exists(find::text("PAYMENT METHODS (2)")));
  EXPECT_TRUE(tester.exists(find::text("MODULES (5 ENABLED)")));
  EXPECT_TRUE(tester.exists(find::text("-")));  // no phone
}

TEST_F(OnboardingTest, AgribusinessNeedsAFocusAreaAndHotelOffersItsAddOns) {
  start(json::array());
  tap("vertical-agribusiness");
  tap("onboarding-continue");
  tester.enterText(find::key("onboarding-name"), "Green Farm");
  tap("onboarding-continue");
  EXPECT_TRUE(tester.exists(find::text("AGRIBUSINESS FOCUS AREAS")));
  EXPECT_FALSE(tester.exists(find::text("DOES IT ALSO RUN...")));
  // Pumped for a moment only: settling would last until the snack bar with the message has gone
  // again.
  press("onboarding-continue");
  EXPECT_TRUE(tester.exists(find::text("Select at least one agribusiness focus area.")));
  EXPECT_TRUE(tester.exists(find::text("Step 3 of 5")));
  tester.pumpAndSettle();  // the snack bar goes

  // Two steps back, from 3 to 1, to change the kind of business. The name typed for the farm is
  // kept, which lets the two presses below pass the check on step 2.
  tap("onboarding-back");
  tap("onboarding-back");
  tap("vertical-hospitality");
  continueTo(2);
  EXPECT_TRUE(tester.exists(find::text("WHAT ELSE DOES THE PROPERTY RUN?")));
  EXPECT_TRUE(tester.exists(find::text(
      "They run inside this business - one stock, one till, one set of books, and guests can charge them to their room.")));
  EXPECT_TRUE(tester.exists(find::key("module-restaurant")));
  EXPECT_TRUE(tester.exists(find::key("module-bar")));
}

// The whole launch of a hotel with one mobile-money method: create, poll, switch, the method, the modules,
// and the hotel's home.
TEST_F(OnboardingTest, HotelLaunchCreatesEntersAndSwitchesOnItsModules) {
  start(json::array({businessJson(1, "Old Shop", "oldshop")}), true);
  EXPECT_TRUE(tester.exists(find::tooltip("Cancel")));
  fillHotel("Blue Lodge", {"airtel_money"});
  EXPECT_TRUE(tester.exists(find::text("PAYMENT METHODS (3)")));
  EXPECT_TRUE(tester.exists(find::text("MODULES (7 ENABLED)")));

  json hotel = businessJson(5, "Blue Lodge", "bluelodge");
  hotel["primary_vertical_key"] = "hospitality";
  http->on(Method::post, "/api/auth/create-tenant/").reply(202, {{"success", true}, {"task_id", "t-1"}});
  // The answers are given in turn: the first poll finds the task pending, the second finds it
  // ready with id 5. The count of two polls further down rests on this.
  http->on(Method::get, "/api/auth/tenant-status/t-1/")
      .reply(200, {{"status", "pending"}})
      .reply(200, {{"status", "ready"}, {"data", {{"tenant_id", 5}, {"schema_name", "bluelodge"}}}});
  // Set after start(), which had to see the old shop alone. From here on the list also holds the
  // hotel, without a change to `tenants`.
  http->on(Method::get, "/api/tenants/my_tenants/").handle([this, hotel](const net::Request&) {
    json list = tenants;
    list.push_back(hotel);
    return listAnswer(list);
  });
  answerSwitch(hotel);
  http->on(Method::post, "/api/tenant-config/payment-methods/").reply(201, {{"id", 11}, {"name", "Airtel Money"}});
  // The review counts seven modules, but the launch sends a switch-on for just these four, as the
  // comparison with switchedOn() below confirms.
  for (const char* key : {"people", "purchases", "accounting", "hospitality"}) {
    http->on(Method::post, std::string("/api/tenant-config/business-modules/") + key + "/enable/")
        .reply(200, {{"key", key}, {"is_enabled", true}});
  }
  // Tapped without press() and pumped once, to catch the busy label in the first frame after the
  // tap.
  tester.tap(find::key("onboarding-launch"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Creating...")));
  tester.pumpUntil([&] { return location().starts_with("/verticals/hospitality"); });

  EXPECT_TRUE(location().starts_with("/verticals/hospitality")) << location();
  const auto created = http->requestsTo("/api/auth/create-tenant/");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(json::parse(created[0].body)["primary_vertical_key"], "hospitality");
  EXPECT_EQ(http->requestsTo("/api/auth/tenant-status/t-1/").size(), 2u);
  // The id to enter comes from the answer of the status poll, not from the old shop, whose id is
  // 1.
  EXPECT_EQ(json::parse(http->requestsTo("/api/auth/switch-tenant/").at(0).body), (json{{"tenant_id", 5}}));
  const auto methods = http->requestsTo("/api/tenant-config/payment-methods/");
  ASSERT_EQ(methods.size(), 1u);
  EXPECT_EQ(json::parse(methods[0].body)["method_type"], "mobile_money");
  // The schema header shows that the method was posted after the switch: sent earlier, it would
  // have gone to the old shop.
  EXPECT_EQ(methods[0].request.headers.get("X-Tenant-Schema"), "bluelodge");
  EXPECT_EQ(switchedOn(), (std::vector<std::string>{"accounting", "hospitality", "people", "purchases"}));
  EXPECT_EQ(session().currentTenant->id, 5);
}

// The namesake that existed before is never entered when the server names no id.
TEST_F(OnboardingTest, AnExistingNamesakeIsNotTakenForTheNewBusiness) {
  // The existing business and the typed name differ in capitals only, which makes them as easy to
  // confuse as possible. The old one has id 1.
  start(json::array({businessJson(1, "Blue Lodge", "oldlodge")}));
  fillHotel("blue lodge", {"cheque"});
  // Success without a task or a business gives the wizard no id to go by, and the list still holds
  // nothing but the namesake. It must therefore leave the choice to the user on the selection
  // page.
  http->on(Method::post, "/api/auth/create-tenant/").reply(201, {{"success", true}});
  press("onboarding-launch");
  tester.pumpUntil([&] { return location() != "/business/create"; });
  EXPECT_EQ(location(), "/auth/tenant-selection");
  EXPECT_TRUE(http->requestsTo("/api/auth/switch-tenant/").empty());
  // The chosen cheque method would have been posted if the wizard had entered a business, so its
  // absence is a second sign that it did not.
  EXPECT_TRUE(http->requestsTo("/api/tenant-config/payment-methods/").empty());
}

// After a set-up that outlasted the polling, a second launch looks for the business that was made and
// never creates another.
TEST_F(OnboardingTest, LaunchAfterASetUpTimeOutContinuesWithTheBusinessMade) {
  start(json::array());
  fillHotel("Blue Lodge", {});
  http->on(Method::post, "/api/auth/create-tenant/").reply(202, {{"success", true}, {"task_id", "t-2"}});
  // This one answer serves each poll, so the task never becomes ready and the wizard gives up
  // waiting by itself.
  http->on(Method::get, "/api/auth/tenant-status/t-2/").reply(200, {{"status", "pending"}});
  press("onboarding-launch");
  tester.pumpUntil([&] { return tester.exists(find::key("onboarding-error")) && !tester.exists(find::text("Creating...")); },
            std::chrono::milliseconds(500));
  EXPECT_TRUE(tester.exists(find::text(
      "Setting up your business is taking longer than expected. Please check back in a moment.")));

  // Still not listed: the wizard says so and sends nothing new.
  press("onboarding-launch");
  tester.pumpUntil([&] { return !tester.exists(find::text("Creating...")); });
  EXPECT_TRUE(tester.exists(find::text(BusinessOnboardingScreen::kStillSettingUp)));

  json hotel = businessJson(8, "Blue Lodge", "bluelodge8");
  hotel["primary_vertical_key"] = "hospitality";
  // The handler set in start() reads this member, so the third launch finds the business in the
  // list and enters it by its id, 8.
  tenants = json::array({hotel});
  answerSwitch(hotel);
  http->on(Method::post, "/api/tenant-config/business-modules/people/enable/").reply(200, json::object());
  press("onboarding-launch");
  tester.pumpUntil([&] { return location() != "/business/create"; });
  // Three launches were pressed, and the first alone sent a creation.
  EXPECT_EQ(http->requestsTo("/api/auth/create-tenant/").size(), 1u);
  EXPECT_EQ(json::parse(http->requestsTo("/api/auth/switch-tenant/").at(0).body), (json{{"tenant_id", 8}}));
}

// A launch whose answer was lost keeps the form, reads the businesses again and goes again under its key.
TEST_F(OnboardingTest, ALaunchWhoseAnswerWasLostGoesAgainUnderItsKey) {
  start(json::array());
  fillHotel("Blue Lodge", {});
  json hotel = businessJson(5, "Blue Lodge", "bluelodge");
  hotel["primary_vertical_key"] = "hospitality";
  // The first launch gets a 503, which leaves open whether the business was made. The second gets
  // the finished business in the answer, so no polling follows.
  http->on(Method::post, "/api/auth/create-tenant/")
      .reply(503, {{"detail", "busy"}})
      .reply(201, {{"success", true}, {"tenant", hotel}});
  answerSwitch(hotel);
  for (const char* key : {"people", "purchases", "accounting", "hospitality"}) {
    http->on(Method::post, std::string("/api/tenant-config/business-modules/") + key + "/enable/").reply(200, json::object());
  }
  const auto launchAndWait = [&] {
    press("onboarding-launch");
    tester.pumpUntil([&] { return !tester.exists(find::text("Creating...")); });
  };
  // The list may have been read before the launch, so the check below asks for more reads than now
  // and not for a fixed number.
  const std::size_t listsBefore = http->requestsTo("/api/tenants/my_tenants/").size();
  launchAndWait();
  EXPECT_EQ(tester.one(find::key("onboarding-error")).textContent(), "Your business may have been created. Press Launch Business again to finish: it will not be created twice.");
  EXPECT_GT(http->requestsTo("/api/tenants/my_tenants/").size(), listsBefore);
  EXPECT_EQ(location(), "/business/create");

  press("onboarding-launch");
  tester.pumpUntil([&] { return location() != "/business/create"; });
  const auto created = http->requestsTo("/api/auth/create-tenant/");
  ASSERT_EQ(created.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& request : created) keys.push_back(request.request.headers.get("X-Idempotency-Key").value_or(""));
  // Two missing headers would both turn into the same fallback text and compare equal, so the
  // first key is checked on its own before the comparison.
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]);
  // Compared as parsed JSON, since the order of the fields in the text does not matter. A repeated
  // key must go with the same content.
  EXPECT_EQ(json::parse(created[1].body), json::parse(created[0].body));
  EXPECT_EQ(session().currentTenant->id, 5);
}

// Modules whose switch-on failed are named, with a retry that sends only them.
TEST_F(OnboardingTest, FailedSwitchOnsAreToldAndCanBeRetried) {
  start(json::array());
  fillHotel("Blue Lodge", {});
  json hotel = businessJson(5, "Blue Lodge", "bluelodge");
  hotel["primary_vertical_key"] = "hospitality";
  http->on(Method::post, "/api/auth/create-tenant/").reply(201, {{"success", true}, {"tenant", hotel}});
  answerSwitch(hotel);
  for (const char* key : {"people", "purchases", "hospitality"}) {
    http->on(Method::post, std::string("/api/tenant-config/business-modules/") + key + "/enable/").reply(200, json::object());
  }
  // Fails once and then succeeds, so the retry has something to repair. The other three modules
  // succeed at the first attempt.
  http->on(Method::post, "/api/tenant-config/business-modules/accounting/enable/")
      .reply(500, {{"detail", "down"}})
      .reply(200, json::object());
  press("onboarding-launch");
  tester.pumpUntil([&] { return tester.exists(find::key("onboarding-retry-modules")); });
  ASSERT_TRUE(tester.exists(find::key("onboarding-retry-modules")));
  // The business exists and has been entered by now, but the wizard stays open so that the failed
  // module can still be switched on.
  EXPECT_EQ(location(), "/business/create");
  EXPECT_NE(tester.one(find::key("onboarding-error")).textContent().find("Accounting"), std::string::npos);

  // Forgets the four switch-ons and the creation of the launch, so that the checks below see what
  // the retry alone sends.
  http->clearRequests();
  press("onboarding-retry-modules");
  tester.pumpUntil([&] { return location() != "/business/create"; });
  EXPECT_EQ(switchedOn(), (std::vector<std::string>{"accounting"}));
  EXPECT_TRUE(location().starts_with("/verticals/hospitality")) << location();
  EXPECT_EQ(http->requestsTo("/api/auth/create-tenant/").size(), 0u);
}

// A payment method that fails stops the methods after it and every switch-on, and opens the settings tab,
// which says why: the server's refusal, or, when the answer was lost, that the method may have been added.
// Each method goes under a key of its own.
class FailedPaymentMethodTest : public OnboardingTest {
 protected:
  // Launches a hotel with three methods: the first is added, the second answered by `second`.
  void launchWithTheSecondMethod(const std::function<void(net::FakeRoute&)>& second) {
    start(json::array());
    fillHotel("Blue Lodge", {"airtel_money", "bank_transfer", "cheque"});
    json hotel = businessJson(5, "Blue Lodge", "bluelodge");
    http->on(Method::post, "/api/auth/create-tenant/").reply(201, {{"success", true}, {"tenant", hotel}});
    answerSwitch(hotel);
    // The first answer is queued here and `second` adds its own to the same route, so the first
    // method succeeds and the next one meets the refusal or the lost answer.
    second(http->on(Method::post, "/api/tenant-config/payment-methods/").reply(201, {{"id", 1}, {"name", "Airtel Money"}}));
    press("onboarding-launch");
    tester.pumpUntil([&] { return location() != "/business/create"; });
    EXPECT_EQ(location(), "/settings/general?tab=4");
    const auto sent = http->requestsTo("/api/tenant-config/payment-methods/");
    // Three methods were chosen, but the cheque, coming after the failed transfer, is not sent.
    ASSERT_EQ(sent.size(), 2u);
    const std::string first = sent[0].request.headers.get("X-Idempotency-Key").value_or("");
    const std::string next = sent[1].request.headers.get("X-Idempotency-Key").value_or("");
    EXPECT_TRUE(first.starts_with("payment-method-")) << first;
    EXPECT_TRUE(next.starts_with("payment-method-")) << next;
    // A shared key could make the server take the second method for a repeat of the first.
    EXPECT_NE(first, next);
    EXPECT_TRUE(switchedOn().empty());
  }
};

TEST_F(FailedPaymentMethodTest, ARefusalSaysWhy) {
  launchWithTheSecondMethod([](net::FakeRoute& route) { route.reply(400, {{"detail", "Bank transfer is not available."}}); });
  EXPECT_TRUE(tester.exists(find::text(
      "Business created, but payment-method setup was incomplete: Bank transfer is not available.")));
}

TEST_F(FailedPaymentMethodTest, ALostAnswerSaysItMayHaveBeenAdded) {
  // With a timeout while receiving, the request may well have reached the server, so the message
  // must not claim that nothing was added.
  launchWithTheSecondMethod([](net::FakeRoute& route) { route.fail(net::FailureKind::receiveTimeout); });
  EXPECT_TRUE(tester.exists(find::text("Business created, but payment-method setup was incomplete: "
                                       "It may have been recorded - check the list before trying again")));
}

TEST_F(OnboardingTest, CancelGoesBackAndLogoutAsksFirst) {
  start(json::array({businessJson(1, "Old Shop", "oldshop")}), true);
  tap("onboarding-cancel");
  EXPECT_EQ(location(), "/home");

  // Takes down the view that uses the first router before start() replaces that router with a new
  // one.
  tester.pumpView(ui::Box{});
  start(json::array());
  tester.tap(find::tooltip("Logout"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Cancel setup?")));
  // Staying closes the question and leaves the session as it was, so the same button can be
  // pressed again below.
  tap("confirm-logout-stay");
  EXPECT_TRUE(session().isLoggedIn);
  tester.tap(find::tooltip("Logout"));
  tester.pumpAndSettle();
  http->on(Method::post, "/api/auth/logout/").reply(200, json::object());
  tap("confirm-logout");
  tester.pumpUntil([&] { return location() == "/auth/login"; });
  EXPECT_EQ(location(), "/auth/login");
  EXPECT_FALSE(session().isLoggedIn);
}

}  // namespace
