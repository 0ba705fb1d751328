// The wizard that creates a business, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace {

using namespace app_window;

// ---- creating a business ----

// From business selection, the wizard creates a hotel with one mobile-money method: the server sees the
// creation, the set-up checks, the switch into it, the method and the four switch-ons, and the hotel's
// home opens; the switcher then opens the user's first business.
TEST_F(AppWindowTest, TheWizardCreatesAHotelAndTheSwitcherLeavesIt) {
  run({}, [](AppWindow& app, AccountServer& server) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    enterCredentials(app);
    app.click(find::text("Sign In"));
    ASSERT_TRUE(app.waitFor("Select a business to continue")) << "business selection never showed";
    app.click(find::key("create-business"));
    ASSERT_TRUE(app.waitFor("What kind of business are you setting up?")) << "the wizard never showed";
    app.click(find::key("vertical-hospitality"));
    app.screenshot("wizard_type");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 2 of 5"));
    app.click(find::hint("e.g. Bluestone Grocery"));
    app.type("Blue Lodge");
    app.screenshot("wizard_details");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 3 of 5")) << "the details were refused";
    app.screenshot("wizard_modules");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 4 of 5"));
    app.click(find::key("payment-card-airtel_money"));
    app.screenshot("wizard_payments");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("PAYMENT METHODS (3)") && app.shows("MODULES (7 ENABLED)"); }, 10s))
        << "the review never listed the three methods and seven modules";
    app.screenshot("wizard_review");
    app.click(find::key("onboarding-launch"));

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }, 40s))
        << "the new business's workspace never showed";
    const auto created = server.requestsTo("/api/auth/create-tenant/");
    ASSERT_EQ(created.size(), 1u);
    const json payload = json::parse(created[0].body, nullptr, false);
    EXPECT_EQ(payload["business_name"], "Blue Lodge");
    EXPECT_EQ(payload["primary_vertical_key"], "hospitality");
    EXPECT_EQ(server.requestsTo("/api/auth/tenant-status/setup-1/").size(), 2u);
    const auto switches = server.requestsTo("/api/auth/switch-tenant/");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(json::parse(switches[0].body, nullptr, false), (json{{"tenant_id", 3}}));
    const auto methods = server.requestsTo("/api/tenant-config/payment-methods/");
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(json::parse(methods[0].body, nullptr, false)["method_type"], "mobile_money");
    EXPECT_EQ(methods[0].header("X-Tenant-Schema"), "bluelodge");
    std::vector<std::string> enabled;
    for (const auto& request : server.requests()) {
      const std::string prefix = "/api/tenant-config/business-modules/";
      if (request.method == "POST" && request.path.rfind(prefix, 0) == 0 && request.path.size() > prefix.size() + 8 &&
          request.path.compare(request.path.size() - 8, 8, "/enable/") == 0) {
        enabled.push_back(request.path.substr(prefix.size(), request.path.size() - prefix.size() - 8));
      }
    }
    std::sort(enabled.begin(), enabled.end());
    EXPECT_EQ(enabled, (std::vector<std::string>{"accounting", "hospitality", "people", "purchases"}));
    // The hotel's home page, with its work areas.
    ASSERT_TRUE(app.waitFor("Hotel & lodge")) << "the hotel's home never showed";
    EXPECT_TRUE(app.waitFor("Work areas"));
    EXPECT_TRUE(app.shows("Front Desk"));
    app.screenshot("hotel_home");

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 1, "acme Ltd", 1);
    app.screenshot("back_in_acme");
  });
}

// An owner's first business by keyboard and mouse: Escape on a later step goes one step back with what was
// typed kept; the creation's answer is lost (the server made it), then answered 201 with nothing of the
// business, and each time the wizard says it may have been made and keeps the form; pressed again it goes
// under the same key while Escape is pressed as it is made, and the wizard stays until the hotel opens.
// The server holds one business, entered once, with its method and modules.
TEST_F(AppWindowTest, AFirstBusinessMadeOnceThroughLostAndEmptyAnswersAndEscapeWhileItIsMade) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto records = std::make_shared<KeyedRecords>();
    auto held = std::make_shared<testsupport::HeldAnswers>();
    testsupport::ReleasedAtTheEnd release{*held};
    server.loseAnswers("POST", "/api/auth/create-tenant/", [records](const httplib::Request& req) { records->take(req); });
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    app.resize(1280, 720);
    enterCredentials(app);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Select a business to continue")) << "business selection never showed";
    app.click(find::key("create-business"));
    ASSERT_TRUE(app.waitFor("What kind of business are you setting up?")) << "the wizard never showed";
    app.click(find::key("vertical-hospitality"));
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 2 of 5"));
    app.click(find::hint("e.g. Bluestone Grocery"));
    app.type("Blue Lodge");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 3 of 5")) << "the details were refused";

    // Escape on the modules goes back to the details, the name kept.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.waitFor("Step 2 of 5")) << "Escape did not go one step back";
    EXPECT_EQ(appRouterOf(app).location(), "/business/create") << "Escape left the wizard and what was typed";
    EXPECT_EQ(fieldText(app, "e.g. Bluestone Grocery"), "Blue Lodge");
    app.screenshot("escape_one_step_back");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 3 of 5"));
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 4 of 5"));
    app.click(find::key("payment-card-airtel_money"));
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5"));

    // The creation's answer is lost: the wizard says it may have been made and keeps the form.
    app.click(find::key("onboarding-launch"));
    ASSERT_TRUE(app.waitFor("Your business may have been created. Press Launch Business again to finish: it will not be created twice."))
        << "the lost answer was not said";
    EXPECT_EQ(records->count(), 1u);
    EXPECT_TRUE(app.shows("Blue Lodge")) << "the review lost the name";
    EXPECT_TRUE(app.shows("Step 5 of 5"));
    expectSaidInView(app, "onboarding-error", "creation_answer_lost");

    // Pressed again, it is answered 201 with nothing of the business: that too may have made it.
    const std::string sayMayBeMade = "Your business may have been created. Press Launch Business again to finish: it will not be created twice.";
    server.keepAnswers("POST", "/api/auth/create-tenant/");
    auto answered = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/auth/create-tenant/", [records, held, answered](const httplib::Request& req) {
      if ((*answered)++ > 0) held->waitWhileHeld();
      records->take(req);
      if (*answered == 1) return std::pair<int, json>{201, json::object()};
      return std::pair<int, json>{202, {{"success", true}, {"task_id", "setup-1"}}};
    });
    app.click(find::key("onboarding-launch"));
    app.waitUntil([&] {
      return server.requestsTo("POST", "/api/auth/create-tenant/").size() == 2 && app.shows(sayMayBeMade) &&
             app.takesTaps(find::key("onboarding-launch"));
    }, "the answer without the business said as one that may have made it");
    EXPECT_FALSE(app.shows("Failed to create business"));

    // Pressed again: the same key, and Escape while it is on its way leaves nothing half made.
    held->hold(true);
    app.click(find::key("onboarding-launch"));
    app.waitUntil([&] { return server.requestsTo("POST", "/api/auth/create-tenant/").size() == 3; }, "the third creation");
    app.press(GDK_KEY_Escape);
    app.dispatched();
    EXPECT_EQ(appRouterOf(app).location(), "/business/create") << "Escape left the wizard while the business was being made";
    held->hold(false);
    ASSERT_TRUE(app.waitFor("Hotel & lodge")) << "the hotel's home never showed";

    app.settle(server);
    EXPECT_EQ(records->count(), 1u) << "the server made a second business";
    const auto created = server.requestsTo("POST", "/api/auth/create-tenant/");
    ASSERT_EQ(created.size(), 3u);
    EXPECT_FALSE(created[0].header("X-Idempotency-Key").empty());
    for (const auto& again : created) {
      EXPECT_EQ(again.header("X-Idempotency-Key"), created[0].header("X-Idempotency-Key"));
      EXPECT_EQ(again.body, created[0].body);
    }
    const auto switches = server.requestsTo("/api/auth/switch-tenant/");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(json::parse(switches[0].body, nullptr, false), (json{{"tenant_id", 3}}));
    const auto methods = server.requestsTo("POST", "/api/tenant-config/payment-methods/");
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(methods[0].header("X-Tenant-Schema"), "bluelodge");
    std::size_t enabled = 0;
    for (const auto& request : server.requests()) {
      if (request.method == "POST" && request.path.rfind("/api/tenant-config/business-modules/", 0) == 0) ++enabled;
    }
    EXPECT_EQ(enabled, 4u) << "the hotel's modules were not all switched on";
    app.screenshot("hotel_made_once");
  });
}

// ---- switching business ----

// A switch made while the workspace still waits for its slow answers, once from the account menu's sheet
// and once on the "Switch business" page: each lands on the new business's home and says so, nothing of
// the business left shows, and no request goes out under it afterwards, a refresh of the new one included.
TEST_F(AppWindowTest, ASwitchMadeWhileTheWorkspaceLoadsSendsNothingMoreUnderTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    server.answerSlowly(1500ms);
    const struct {
      const char* way;
      std::int64_t id;
      const char* to;
      const char* left;
    } switches[]{{"sheet", 2, "shop Ltd", "acme"}, {"page", 1, "acme Ltd", "shop"}};
    std::size_t made = 1;  // the switch into acme from business selection
    for (const auto& s : switches) {
      SCOPED_TRACE(s.way);
      // The left business's loads are under way.
      appRouterOf(app).go("/customers");
      app.spinFor(200ms);
      if (std::string(s.way) == "sheet") {
        chooseFromAccountMenu(app, "Switch Business");
      } else {
        appRouterOf(app).go("/business/switch");
        ASSERT_TRUE(app.waitFor("Switch Business")) << "the switcher page never showed";
      }
      app.screenshot(std::string(s.way) + "_switcher");
      ASSERT_NO_FATAL_FAILURE(switchTo(app, server, s.id, s.to, made));
      EXPECT_EQ(app.all(find::text(std::string("Switched to ") + s.to)).size(), 1u) << "the switch was said more than once";
      app.screenshot(std::string(s.way) + "_switched");
      app.spinFor(300ms);
      const std::size_t after = server.requestCount();
      EXPECT_NE(appRouterOf(app).location(), "/business/switch");
      EXPECT_TRUE(app.shows(s.to)) << "the workspace does not name " << s.to;
      EXPECT_FALSE(app.shows(std::string(s.left) + " Ltd")) << "the business left still shows";
      app.click(find::tooltip("Refresh business data"));
      app.waitUntil([&] { return server.requestsTo("/api/auth/switch-tenant/").size() > made + 1; }, "the refresh to enter the business again");
      app.waitUntil([&] { return !server.answeringSlowly(); }, "the slow answers");
      app.settle(server);
      const auto sent = server.requests();
      for (std::size_t i = after; i < sent.size(); ++i) {
        EXPECT_NE(sent[i].header("X-Tenant-Schema"), s.left)
            << s.left << "'s " << sent[i].method << " " << sent[i].path << " went out after the switch";
      }
      // The refresh reads the business again through a switch into it.
      const auto entered = server.requestsTo("/api/auth/switch-tenant/");
      ASSERT_EQ(entered.size(), made + 2);
      EXPECT_EQ(json::parse(entered.back().body, nullptr, false), (json{{"tenant_id", s.id}}));
      made = entered.size();
    }
  });
}

// A member without any rights in acme gets the no-access page (light, dark, compact); from it the keyboard
// alone reaches "Switch business", and the switch made on that page lands on shop's home and says so.
TEST_F(AppWindowTest, TheNoAccessPageLeadsByKeyboardToASwitchThatSaysWhereItLanded) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.route("POST", "/api/auth/switch-tenant/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      const bool shop = body.is_object() && body.value("tenant_id", 0) == 2;
      json tenant = testsupport::businessJson(shop ? 2 : 1, shop ? "shop" : "acme", false);
      tenant["primary_vertical_key"] = "retail";
      const json rights = shop ? json(AccountServer::kRights) : json::array();
      return std::pair<int, json>{200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", tenant},
                                        {"permissions", {{"is_staff", shop}, {"is_superuser", false}, {"permissions", rights},
                                                         {"groups", json::array()}}}}};
    });
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_TRUE(app.waitFor(kSignIn));
    enterCredentials(app);
    app.click(find::text("Sign In"));
    ASSERT_TRUE(app.waitFor("acme Ltd")) << "business selection never showed";
    app.click(find::text("acme Ltd"));
    ASSERT_TRUE(app.waitFor("No access assigned")) << "a member without rights did not get the no-access page";
    app.screenshot("no_access_light");
    darkAndCompact(app, "no_access");

    for (int step = 0; step < 20 && focusedLabel(app) != "Switch business"; ++step) app.press(GDK_KEY_Tab);
    ASSERT_EQ(focusedLabel(app), "Switch business") << "Tab never reached Switch business";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Switch Business")) << "Enter did not open the switcher page";
    EXPECT_EQ(appRouterOf(app).location(), "/business/switch");
    app.screenshot("switcher_page");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", 1));
    EXPECT_EQ(app.all(find::text("Switched to shop Ltd")).size(), 1u) << "the switch was said more than once";
    app.screenshot("in_shop");
    EXPECT_FALSE(app.shows("No access assigned"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "shop's workspace never showed";
    EXPECT_NE(appRouterOf(app).location(), "/business/switch");
  });
}

// The wizard's pages in light and dark at 1280 x 720 and at a compact width, with the keyboard alone
// (Tab to a card, Enter chooses it), and Escape leaving the wizard for the page it was opened from.
TEST_F(AppWindowTest, WizardPagesInLightDarkCompactAndByKeyboard) {
  run({}, [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    enterCredentials(app);
    app.click(find::text("Sign In"));
    ASSERT_TRUE(app.waitFor("Select a business to continue"));
    app.resize(1280, 720);
    app.click(find::key("create-business"));
    ASSERT_TRUE(app.waitFor("What kind of business are you setting up?"));
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.screenshot("type_" + mode);
    }
    // Keyboard only: Tab reaches a card and Enter chooses it.
    // Tab until the focus is on `label`, then Enter.
    const auto enterOn = [&](const std::string& label) {
      for (int step = 0; step < 40 && focusedLabel(app) != label; ++step) app.press(GDK_KEY_Tab);
      ASSERT_EQ(focusedLabel(app), label) << "Tab never reached " << label;
      app.press(GDK_KEY_Return);
    };
    ASSERT_NO_FATAL_FAILURE(enterOn("Bar & Lounge"));
    app.screenshot("type_keyboard_dark");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 2 of 5"));
    app.screenshot("details_dark");
    app.click(find::hint("e.g. Bluestone Grocery"));
    app.type("Night Owl");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 3 of 5"));
    app.screenshot("modules_dark");
    app.appearance(false);
    app.resize(420, 760);
    app.screenshot("modules_compact_light");
    // The payment methods at the compact width, light and dark, nothing cut short; the keyboard alone
    // reaches a method, and Enter chooses it.
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 4 of 5"));
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.screenshot("payments_compact_" + mode);
    }
    app.appearance(false);
    for (const char* method : {"payment-card-airtel_money", "payment-card-cheque"}) {
      app.reveal(find::key(method));
      EXPECT_EQ(cutShortTexts(app, method), std::vector<std::string>{}) << method << " is cut at the compact width";
    }
    ASSERT_NO_FATAL_FAILURE(enterOn("Airtel Money"));
    app.screenshot("payments_keyboard_chosen");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("PAYMENT METHODS (3)"); }, 5s)) << "Enter did not choose the method";
    app.click(find::key("onboarding-back"));
    ASSERT_TRUE(app.waitFor("Step 4 of 5"));
    app.click(find::key("onboarding-back"));
    ASSERT_TRUE(app.waitFor("Step 3 of 5"));
    app.click(find::key("onboarding-back"));
    ASSERT_TRUE(app.waitFor("Step 2 of 5"));
    app.screenshot("details_compact_light");
    app.click(find::key("onboarding-back"));
    ASSERT_TRUE(app.waitFor("Step 1 of 5"));
    app.screenshot("type_compact_light");
    // Escape leaves the wizard for business selection, which opened it.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.waitFor("Select a business to continue")) << "Escape did not leave the wizard";
    app.screenshot("after_escape");
  });
}

}  // namespace
