// The discount pages and the rule editor, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace {

using namespace app_window;

// In the open rule editor: "Soap week", coupon code soap10, 10 percent off.
void typeTheSoapWeekCoupon(AppWindow& app) {
  app.click(find::key("promotion-name"));
  app.type("Soap week");
  app.click(find::key("promotion-code"));
  app.type("soap10");
  app.reveal(find::key("promotion-value").first());
  app.click(find::key("promotion-value").first());
  app.press(GDK_KEY_End);
  app.press(GDK_KEY_BackSpace);
  app.type("10");
}

// In the open rule editor: applies to the products, the soap bar chosen in the products dialog.
void applyToTheSoap(AppWindow& app) {
  app.reveal(find::key("promotion-apply-to").first());
  app.click(find::key("promotion-apply-to").first());
  ASSERT_TRUE(app.waitFor("Order total")) << "the applies-to list never opened";
  app.click(find::text("Products").last());
  ASSERT_TRUE(app.waitFor("Products (0)"));
  app.reveal(find::text("Products (0)").first());
  app.click(find::text("Products (0)"));
  ASSERT_TRUE(app.waitFor("Select Products")) << "the product choice never opened";
  ASSERT_TRUE(app.waitFor("Soap bar"));
  app.click(find::text("Soap bar").inside(find::key("multi-select-list")));
  ASSERT_TRUE(app.waitFor("1 selected"));
  app.click(find::text("Apply"));
  ASSERT_TRUE(app.waitFor("1 product selected"));
}

}  // namespace

namespace {

using namespace app_window;

// The discount rule editor in the window: a product rule typed in, its products chosen in the dialog
// (search, a check, "Apply"), light, dark and compact; a save sends the rule and its target lists and
// leaves the page; Escape and the window's back action leave it too.
// The discounts pages in a real window against the loopback server: the dashboard, its way to the rules,
// a rule's page and back with Escape, the loyalty tiers and their dialog, dark and compact; then with the
// server gone the rules list shows the device's copy under the offline banner.
TEST_F(AppWindowTest, TheDiscountPagesOpenFromTheDashboardAndTheRulesShowOffline) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"discounts.add_promotion", "discounts.change_promotion", "discounts.delete_promotion",
                      "discounts.add_loyaltytier", "discounts.change_loyaltytier", "discounts.delete_loyaltytier",
                      "view_promotion", "view_loyaltytier", "add_promotion", "change_promotion"});
    const json summer{{"id", 1}, {"name", "Summer week"}, {"code", "SUN5"}, {"promotion_type", "coupon"},
                      {"discount_type", "percentage"}, {"discount_value", 10}, {"is_active", true}, {"used_count", 3},
                      {"usage_limit_total", 50}, {"start_date", "2024-01-01T00:00:00"}, {"end_date", nullptr},
                      {"description", "Ten percent off for the summer."}};
    const json staff{{"id", 2}, {"name", "Staff lunch"}, {"promotion_type", "auto"}, {"discount_type", "fixed"},
                     {"discount_value", 5}, {"is_active", true}, {"used_count", 0}, {"usage_limit_total", nullptr}};
    server.answer("/api/discounts/promotions/", {{"count", 2}, {"next", nullptr}, {"results", json::array({summer, staff})}});
    server.answer("/api/discounts/promotions/1/", summer);
    server.answer("/api/discounts/dashboard/", {{"active_promotions", 2}, {"scheduled_promotions", 1},
                                               {"total_promotion_uses_today", 4}, {"total_discount_given_this_month", "1250.5"}});
    server.answer("/api/discounts/loyalty-tiers/",
                  json::array({{{"id", 1}, {"name", "Bronze"}, {"minimum_points", 0}, {"customer_count", 40}},
                               {{"id", 2}, {"name", "Silver"}, {"minimum_points", 1000}, {"discount_percentage", 5},
                                {"points_multiplier", 1.5}, {"customer_count", 12}},
                               {{"id", 3}, {"name", "Gold"}, {"minimum_points", 5000}, {"discount_percentage", 10},
                                {"points_multiplier", 2}, {"customer_count", 3}}}));
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/discounts/dashboard");
    ASSERT_TRUE(app.waitFor("Discount performance")) << "the dashboard never showed";
    ASSERT_TRUE(app.waitFor("Summer week"));
    app.screenshot("dashboard_1280");

    app.click(find::key("quick-rules").first());
    ASSERT_TRUE(app.waitFor("Code: SUN5")) << "the rules list never showed";
    app.screenshot("rules_1280");
    app.appearance(true);
    app.screenshot("rules_dark");
    app.appearance(false);

    app.click(find::text("Summer week").first());
    ASSERT_TRUE(app.waitFor("Validity Period")) << "the rule's page never opened";
    EXPECT_TRUE(app.shows("Ten percent off for the summer."));
    app.screenshot("rule_detail");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Validity Period"); })) << "Escape did not leave the rule's page";

    appRouterOf(app).go("/discounts/loyalty-tiers");
    ASSERT_TRUE(app.waitFor("5,000 pts+")) << "the tiers never showed";
    app.screenshot("tiers_1280");
    app.click(find::key("tiers-add").first());
    ASSERT_TRUE(app.waitFor("Add Tier")) << "the tier dialog never opened";
    app.screenshot("tier_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("tier-save")); })) << "Escape did not close the dialog";
    app.resize(420, 800);
    app.screenshot("tiers_compact");
    app.resize(1280, 720);
    app.settle();

    // The server goes away: the list is the device's copy, under the banner.
    server.stop();
    appRouterOf(app).go("/discounts/promotions");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("offline-data-banner")); }, 20s))
        << "no offline banner over the device's copy";
    EXPECT_TRUE(app.shows("Summer week"));
    app.screenshot("rules_offline");
  });
}

TEST_F(AppWindowTest, TheDiscountRuleEditorSavesAProductRule) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"discounts.add_promotion", "discounts.change_promotion", "add_promotion", "change_promotion"});
    server.answer("/api/discounts/promotions/", {{"id", 31}, {"name", "Soap week"}});
    for (const char* action : {"set_products/", "set_categories/", "set_customers/"}) {
      server.answer(std::string("/api/discounts/promotions/31/") + action, json::object());
    }
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    auto openEditor = [&] {
      async::spawn(appRouterOf(app).push("/discounts/promotions/create"), "open the discount rule editor");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("New discount rule"); })) << "the editor never showed";
    };
    openEditor();
    app.screenshot("promotion_editor_1280");
    // Saving an empty form marks its fields and sends nothing.
    app.click(find::key("promotion-save"));
    ASSERT_TRUE(app.waitFor("Name is required"));
    EXPECT_TRUE(app.shows("Coupon rules need a code"));
    app.screenshot("promotion_editor_errors");
    typeTheSoapWeekCoupon(app);
    app.reveal(find::key("promotion-apply-to").first());
    app.click(find::key("promotion-apply-to").first());
    ASSERT_TRUE(app.waitFor("Order total")) << "the applies-to list never opened";
    app.click(find::text("Products").last());
    ASSERT_TRUE(app.waitFor("Products (0)"));
    app.reveal(find::text("Products (0)").first());  // below the fold at 720
    app.screenshot("promotion_targets");
    app.click(find::text("Products (0)"));
    const bool opened = app.waitFor("Select Products");
    if (!opened) app.screenshot("promotion_products_not_opened");
    ASSERT_TRUE(opened) << "the product choice never opened";
    ASSERT_TRUE(app.waitFor("Soap bar"));
    app.screenshot("promotion_products_dialog_open");
    app.click(find::key("multi-select-search").first());
    app.type("soap");
    const bool narrowed =
        app.spinUntil([&] { return !app.shows(find::text("Bread loaf").inside(find::key("multi-select-list"))); }, 3s);
    app.screenshot("promotion_products_search");
    ASSERT_TRUE(narrowed) << "the search did not narrow the list";
    app.click(find::text("Soap bar").inside(find::key("multi-select-list")));
    ASSERT_TRUE(app.waitFor("1 selected"));
    app.screenshot("promotion_products_dialog");
    app.appearance(true);
    app.screenshot("promotion_products_dialog_dark");
    app.appearance(false);
    app.click(find::text("Apply"));
    ASSERT_TRUE(app.waitFor("1 product selected"));
    app.appearance(true);
    app.screenshot("promotion_editor_dark");
    app.appearance(false);
    app.resize(420, 800);
    app.screenshot("promotion_editor_compact");
    app.resize(1280, 720);

    app.click(find::key("promotion-save"));
    const bool left = app.spinUntil([&] { return app.shows("Discount rule created") && !app.shows("New discount rule"); });
    if (!left) app.screenshot("promotion_editor_not_saved");
    ASSERT_TRUE(left) << "the save did not leave the editor";
    // The rule's three target lists go one after the other; on a busy machine the last may still be on its way.
    EXPECT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/discounts/promotions/31/set_customers/").empty(); }, 10s));
    std::vector<testsupport::RecordedRequest> creates;
    for (const auto& request : server.requestsTo("/api/discounts/promotions/")) {
      if (request.method == "POST") creates.push_back(request);
    }
    ASSERT_EQ(creates.size(), 1u);
    const json created = json::parse(creates.front().body, nullptr, false);
    EXPECT_EQ(created["name"], "Soap week");
    EXPECT_EQ(created["code"], "SOAP10");
    EXPECT_EQ(created["apply_to"], "products");
    EXPECT_EQ(created["discount_value"], 10.0);
    EXPECT_FALSE(creates.front().header("X-Idempotency-Key").empty());
    const auto products = server.requestsTo("/api/discounts/promotions/31/set_products/");
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(json::parse(products.front().body, nullptr, false), (json{{"product_ids", {108}}}));
    EXPECT_EQ(server.requestsTo("/api/discounts/promotions/31/set_categories/").size(), 1u);
    EXPECT_EQ(server.requestsTo("/api/discounts/promotions/31/set_customers/").size(), 1u);

    // Escape and the window's back action leave the editor.
    openEditor();
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New discount rule"); })) << "Escape did not leave the editor";
    openEditor();
    async::spawn(appRouterOf(app).backDispatcher().dispatch(), "back");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New discount rule"); })) << "back did not leave the editor";
  });
}

// A coupon rule created while Escape and the back action are pressed as its answer is on its way: the
// editor stays until the rule is made, sends its three target lists for it and says so.
TEST_F(AppWindowTest, ADiscountRuleBeingCreatedIsNotLeftByEscapeBeforeItsTargetsAreSent) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"discounts.add_promotion", "discounts.change_promotion", "add_promotion", "change_promotion"});
    auto held = std::make_shared<testsupport::HeldAnswers>();
    testsupport::ReleasedAtTheEnd release{*held};
    server.route("POST", "/api/discounts/promotions/", [held](const httplib::Request&) {
      held->waitWhileHeld();
      return std::pair<int, json>{201, {{"id", 31}, {"name", "Soap week"}}};
    });
    for (const char* action : {"set_products/", "set_categories/", "set_customers/"}) {
      server.answer(std::string("/api/discounts/promotions/31/") + action, json::object());
    }
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    async::spawn(appRouterOf(app).push("/discounts/promotions/create"), "open the discount rule editor");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New discount rule"); })) << "the editor never showed";
    typeTheSoapWeekCoupon(app);
    ASSERT_NO_FATAL_FAILURE(applyToTheSoap(app));

    tryToLeaveWhileSaving(app, server, *held, "promotion-save", "/api/discounts/promotions/", "/discounts/promotions/create",
                          "promotion-back");
    ASSERT_TRUE(app.waitFor("Discount rule created")) << "the creation was never said";
    app.waitUntil([&] { return !server.requestsTo("/api/discounts/promotions/31/set_customers/").empty(); }, "the rule's last target list");
    const auto products = server.requestsTo("/api/discounts/promotions/31/set_products/");
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(json::parse(products.front().body, nullptr, false), (json{{"product_ids", {108}}}));
    EXPECT_EQ(server.requestsTo("POST", "/api/discounts/promotions/").size(), 1u);
  });
}

// A loyalty tier and a discount rule deleted while the connection drops before each answer: the server
// made each delete and the record read again is gone, so the list drops it with no word that the delete may
// not have been made, once on the server.
TEST_F(AppWindowTest, ALoyaltyTierAndADiscountRuleDeletedWithTheirAnswersLostAreGone) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"discounts.change_promotion", "discounts.delete_promotion", "discounts.change_loyaltytier",
                      "discounts.delete_loyaltytier", "view_promotion", "view_loyaltytier", "change_promotion"});
    const json bronze{{"id", 1}, {"name", "Bronze"}, {"minimum_points", 0}};
    const json gold{{"id", 3}, {"name", "Gold"}, {"minimum_points", 5000}};
    auto tierGone = serveLostDelete(server, "/api/discounts/loyalty-tiers/3/", gold);
    server.route("GET", "/api/discounts/loyalty-tiers/", [tierGone, bronze, gold](const httplib::Request&) {
      return std::pair<int, json>{200, tierGone->load() ? json::array({bronze}) : json::array({bronze, gold})};
    });
    const json summer{{"id", 1}, {"name", "Summer week"}, {"promotion_type", "auto"}, {"discount_type", "percentage"},
                      {"discount_value", 10}, {"is_active", true}, {"used_count", 0}};
    const json lunch{{"id", 2}, {"name", "Staff lunch"}, {"promotion_type", "auto"}, {"discount_type", "fixed"},
                     {"discount_value", 5}, {"is_active", true}, {"used_count", 0}};
    auto ruleGone = serveLostDelete(server, "/api/discounts/promotions/2/", lunch);
    server.route("GET", "/api/discounts/promotions/", [ruleGone, summer, lunch](const httplib::Request&) {
      const json rows = ruleGone->load() ? json::array({summer}) : json::array({summer, lunch});
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    // The Delete of the row menu keyed `menu`, and its confirmation.
    auto deleteFromMenu = [&app](const std::string& menu) {
      return [&app, menu] {
        app.click(find::key(menu));
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Delete").last()); }, 10s));
        app.click(find::text("Delete").last());
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-delete")); }, 5s)) << "no delete confirmation";
        app.click(find::key("confirm-delete"));
      };
    };

    appRouterOf(app).go("/discounts/loyalty-tiers");
    ASSERT_TRUE(app.waitFor("Gold")) << "the tiers never showed";
    expectDeletedThoughAnswerLost(app, server, "/api/discounts/loyalty-tiers/3/", deleteFromMenu("tier-menu-1"), "",
                                  find::text("Gold"), "tier_deleted_answer_lost");
    EXPECT_TRUE(app.shows("Bronze"));

    appRouterOf(app).go("/discounts/promotions");
    ASSERT_TRUE(app.waitFor("Staff lunch")) << "the rules never showed";
    expectDeletedThoughAnswerLost(app, server, "/api/discounts/promotions/2/", deleteFromMenu("promotion-menu-2"), "",
                                  find::text("Staff lunch"), "rule_deleted_answer_lost");
    EXPECT_TRUE(app.shows("Summer week"));
  });
}

// The loyalty tiers (Bronze) of acme at 1280x720, signed in as a user who adds and changes them.
void openTheTiers(AppWindow& app, AccountServer& server) {
  server.grantAlso({"discounts.add_loyaltytier", "discounts.change_loyaltytier", "view_loyaltytier"});
  server.answer("/api/discounts/loyalty-tiers/", json::array({{{"id", 1}, {"name", "Bronze"}, {"minimum_points", 0}}}));
  signInTo(app, "acme Ltd");
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/discounts/loyalty-tiers");
  ASSERT_TRUE(app.waitFor("Bronze")) << "the tiers never showed";
}

// The tier "Platinum" (9000 points) typed in the tier dialog, whose answer `loseACreate` loses, sent by
// `press`: the dialog keeps its name and points and goes once answered.
LostCreate lostPlatinumTier(AppWindow& app, const std::string& stage, std::function<void()> press) {
  return {.stage = stage,
          .path = "/api/discounts/loyalty-tiers/",
          .answer = {201, {{"id", 2}, {"name", "Platinum"}, {"minimum_points", 9000}}},
          .reloaded = "/api/discounts/loyalty-tiers/",
          .press = std::move(press),
          .entries = [&app] { return keyedFieldText(app, "tier-name") + "|" + keyedFieldText(app, "tier-points"); },
          .mayHaveBeenRecorded = "may have been recorded",
          .edit = {},
          .closed = [&app] { return !app.shows(find::key("tier-save")); },
          .saysItInView = true};
}

// A loyalty tier added in its dialog, keyboard only from the name to Save: a refusal is said inside the
// dialog, where it is not covered, and keeps what was typed; light, dark and compact; Escape leaves it with
// nothing sent; an add whose answer is lost keeps the dialog and its entries, says it may have been recorded
// and reads the tiers again; the same tier pressed again goes under the first key, and the server holds one.
TEST_F(AppWindowTest, ALoyaltyTierWhoseAnswerIsLostIsAddedOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(openTheTiers(app, server));
    const auto adds = [&] { return server.requestsTo("POST", "/api/discounts/loyalty-tiers/").size(); };
    const auto open = [&] {
      app.click(find::key("tiers-add").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("tier-save")); }, 10s)) << "the tier dialog never opened";
    };

    open();
    typeInto(app, "tier-name", "Platinum");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("tier-save")); }, 5s)) << "Escape left the dialog open";
    app.settle(server);
    EXPECT_EQ(adds(), 0u) << "Escape sent a tier";

    open();
    typeInto(app, "tier-name", "Platinum");
    app.press(GDK_KEY_Tab);
    app.type("9000");
    app.press(GDK_KEY_Tab);
    app.type("5");
    server.route("POST", "/api/discounts/loyalty-tiers/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"name", json::array({"A tier with this name already exists."})}}};
    });
    for (int step = 0; step < 20 && !focusInside(app, "tier-save"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "tier-save")) << "Tab never reached Save";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("tier-error")); }, 10s)) << "the dialog does not say the add failed";
    app.settle(server);
    app.screenshot("tier_refused");
    const auto errors = app.all(find::key("tier-error"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(app.reaches(*errors.front(), errors.front()->globalRect().center())) << "the failure is covered";
    EXPECT_TRUE(app.shows(find::textContaining("already exists").inside(find::key("tier-error"))));
    EXPECT_EQ(keyedFieldText(app, "tier-name"), "Platinum");
    EXPECT_EQ(keyedFieldText(app, "tier-points"), "9000");
    darkAndCompact(app, "tier_dialog");
    EXPECT_TRUE(cutShortTexts(app, "tier-error").empty()) << "the failure is cut short";

    loseACreate(app, server, lostPlatinumTier(app, "tier", [&] { app.click(find::key("tier-save")); }), false);
    const json sent = json::parse(server.requestsTo("POST", "/api/discounts/loyalty-tiers/").back().body, nullptr, false);
    EXPECT_EQ(sent.value("name", ""), "Platinum");
    EXPECT_EQ(sent.value("minimum_points", json()), 9000);
    EXPECT_EQ(sent.value("discount_percentage", json()), 5.0);
  });
}

// Keyboard only: Enter in a field of the tier dialog adds the tier as Save does. Without a name Enter says
// why in the dialog and sends nothing; typed, its answer lost, the dialog stays and Enter again goes under
// the first key: the server holds one tier.
TEST_F(AppWindowTest, ALoyaltyTierAddedByEnterIsAddedOnceThroughALostAnswer) {
  run({}, [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(openTheTiers(app, server));
    const std::string path = "/api/discounts/loyalty-tiers/";
    app.click(find::key("tiers-add").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("tier-save")); }, 10s)) << "the tier dialog never opened";

    tabToAndEnter(app, "tier-name", 20);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("tier-error")); }, 5s)) << "Enter without a name did not say why";
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", path).size(), 0u) << "Enter sent a tier without its name";
    tabUntil(app, "tier-name", 20);
    app.type("Platinum");
    app.press(GDK_KEY_Tab);
    app.type("9000");
    app.press(GDK_KEY_Tab);
    app.type("5");
    loseACreate(app, server, lostPlatinumTier(app, "tier_by_enter", [&] { tabToAndEnter(app, "tier-discount", 20); }), false);
  });
}

// A coupon rule typed into the editor opened from the rules list: a 5xx and a lost answer each keep the editor
// and what was typed and say the rule may have been recorded, never that it failed; saved again it goes
// under the first key and the server holds one rule. Deactivated from the list's row menu with its answer
// lost, the list says it may have been recorded and reads the rules again, which show it inactive.
TEST_F(AppWindowTest, ACouponRuleWhoseAnswerIsLostIsCreatedOnceAndDeactivatedFromTheList) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"discounts.add_promotion", "discounts.change_promotion", "view_promotion", "add_promotion", "change_promotion"});
    auto records = std::make_shared<KeyedRecords>();
    auto active = std::make_shared<std::atomic<bool>>(true);
    const auto rule = [active] {
      return json{{"id", 31}, {"name", "New year"}, {"code", "NY10"}, {"promotion_type", "coupon"}, {"discount_type", "percentage"},
                  {"discount_value", 10}, {"is_active", active->load()}, {"used_count", 0}};
    };
    server.route("GET", "/api/discounts/promotions/", [records, rule](const httplib::Request&) {
      const json rows = records->count() > 0 ? json::array({rule()}) : json::array();
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    for (const char* action : {"set_products/", "set_categories/", "set_customers/"}) {
      server.answer(std::string("/api/discounts/promotions/31/") + action, json::object());
    }
    const std::string path = "/api/discounts/promotions/";
    server.route("POST", path, [](const httplib::Request&) { return std::pair<int, json>{500, {{"detail", "Server error."}}}; });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/discounts/promotions");
    ASSERT_TRUE(app.waitFor("Create a product, category, coupon, or customer discount rule to get started")) << "no rules list";
    async::spawn(appRouterOf(app).push("/discounts/promotions/create"), "open the discount rule editor");
    ASSERT_TRUE(app.waitFor("New discount rule")) << "the editor never showed";
    app.click(find::key("promotion-name"));
    app.type("New year");
    app.click(find::key("promotion-code"));
    app.type("ny10");
    app.reveal(find::key("promotion-value").first());
    app.click(find::key("promotion-value").first());
    app.press(GDK_KEY_End);
    app.press(GDK_KEY_BackSpace);
    app.type("10");
    const auto entries = [&] { return keyedFieldText(app, "promotion-name") + "|" + keyedFieldText(app, "promotion-code"); };
    const std::string typed = entries();
    const auto creates = [&] { return server.requestsTo("POST", path); };
    const auto save = [&] {
      app.reveal(find::key("promotion-save"));
      app.click(find::key("promotion-save"));
    };

    save();
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the editor to say the rule may have been recorded after a 5xx");
    app.settle(server);
    app.screenshot("coupon_server_error");
    EXPECT_FALSE(app.shows(find::textContaining("Failed"))) << "a rule that may exist is called failed";

    server.loseAnswers("POST", path, [records](const httplib::Request& request) { records->take(request); });
    save();
    app.waitUntil([&] { return creates().size() == 2; }, "the rule to be sent again");
    app.settle(server);
    app.screenshot("coupon_answer_lost");
    EXPECT_FALSE(app.shows(find::textContaining("Failed"))) << "a rule that may exist is called failed";
    EXPECT_TRUE(app.shows(find::key("promotion-save"))) << "the editor went over a rule that may have been recorded";
    EXPECT_EQ(entries(), typed);

    // Made now, with the answer of its product list lost: the list may be set, and the editor says so and
    // keeps what was typed.
    const std::string productsPath = "/api/discounts/promotions/31/set_products/";
    server.keepAnswers("POST", path);
    server.route("POST", path, [records, rule](const httplib::Request& request) {
      records->take(request);
      return std::pair<int, json>{201, rule()};
    });
    server.route("PATCH", "/api/discounts/promotions/31/", [rule](const httplib::Request&) { return std::pair<int, json>{200, rule()}; });
    server.loseAnswers("POST", productsPath, [](const httplib::Request&) {});
    save();
    app.waitUntil([&] { return server.requestsTo(productsPath).size() == 1; }, "the product list to be sent");
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the editor to say the product list may have been recorded");
    app.settle(server);
    EXPECT_FALSE(app.shows(find::textContaining("Failed"))) << "a list that may be set is called failed";
    EXPECT_EQ(entries(), typed);
    // Saved again, the rule the server made is brought up to date and its list goes under the same key.
    server.keepAnswers("POST", productsPath);
    save();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Discount rule updated") && !app.shows(find::key("promotion-save")); }))
        << "the save did not leave the editor";
    const auto lists = server.requestsTo(productsPath);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_FALSE(lists[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(lists[1].header("X-Idempotency-Key"), lists[0].header("X-Idempotency-Key")) << "the list went again under a new key";
    const auto sent = creates();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& request : sent) EXPECT_EQ(request.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key"));
    EXPECT_EQ(records->count(), 1u) << "the server holds the rule twice";
    EXPECT_EQ(json::parse(sent.back().body)["code"], "NY10");
    appRouterOf(app).go("/discounts/dashboard");
    ASSERT_TRUE(app.waitFor("Discounts & Loyalty")) << "the dashboard never showed";
    appRouterOf(app).go("/discounts/promotions");
    ASSERT_TRUE(app.waitFor("New year")) << "the list does not show the rule";

    // Deactivated with its answer lost: the server took it, and the list read again shows it.
    const std::size_t editPatches = server.requestsTo("PATCH", "/api/discounts/promotions/31/").size();
    server.loseAnswers("PATCH", "/api/discounts/promotions/31/", [active](const httplib::Request&) { active->store(false); });
    const std::size_t reads = server.requestsTo("GET", path).size();
    app.click(find::key("promotion-menu-31"));
    ASSERT_TRUE(app.waitFor("Deactivate"));
    app.click(find::text("Deactivate").last());
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the list to say the switch may have been recorded");
    app.waitUntil([&] { return server.requestsTo("GET", path).size() > reads; }, "the rules to be read again");
    app.settle(server);
    app.screenshot("coupon_deactivated_answer_lost");
    auto patches = server.requestsTo("PATCH", "/api/discounts/promotions/31/");
    ASSERT_EQ(patches.size(), editPatches + 1);
    patches.erase(patches.begin(), patches.begin() + static_cast<std::ptrdiff_t>(editPatches));
    EXPECT_EQ(json::parse(patches.front().body), (json{{"is_active", false}}));
    app.click(find::key("promotion-menu-31"));
    EXPECT_TRUE(app.waitFor("Activate")) << "the list still offers to deactivate the rule the server holds inactive";
    app.press(GDK_KEY_Escape);
    darkAndCompact(app, "coupon_list");
  });
}

// The discount rules (kept on the device per business for the till) of acme, switched away from to shop from
// inside the list and signed out of inside shop: each business lists its own rules only.
TEST_F(AppWindowTest, TheDiscountRulesOfABusinessLeftOrSignedOutOfNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_promotion", "discounts.change_promotion", "change_promotion"});
    server.route("GET", "/api/discounts/promotions/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json rule{{"id", acme ? 1 : 2}, {"name", acme ? "Acme coupon" : "Shop coupon"}, {"code", acme ? "ACME5" : "SHOP5"},
                      {"promotion_type", "coupon"}, {"discount_type", "percentage"}, {"discount_value", 5}, {"is_active", true}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({rule})}}};
    });
    switchAwayAndSignOut(app, server, "/discounts/promotions", "discount_rules", "Acme coupon", "Shop coupon");
  });
}

}  // namespace

namespace {

using namespace app_window;

// An automatic rule made in the editor of a business that writes "1 234,5" (12,5 % off the soap, from an order
// of 1 234,5): the server gets the figures as numbers, and the till applies the rule to a cart as it says —
// nothing while the bread alone stays under the minimum, then 12,5 % of the soap's line only.
TEST_F(AppWindowTest, AnAutomaticRuleMadeInTheEditorIsAppliedByTheTillAsItSays) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"discounts.add_promotion", "discounts.change_promotion", "add_promotion", "change_promotion",
                            "view_promotion"}) {
    rights.emplace_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/currencies/get-default/",
                  {{"id", 1}, {"iso_code", "MWK"}, {"name", "Kwacha"}, {"symbol", "MK"}, {"decimal_places", 2},
                   {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
    // The server keeps the rule as created and its products as set.
    auto made = std::make_shared<std::mutex>();
    auto rule = std::make_shared<json>();
    server.route("POST", "/api/discounts/promotions/", [made, rule](const httplib::Request& request) {
      std::lock_guard lock(*made);
      *rule = json::parse(request.body, nullptr, false);
      (*rule)["id"] = 41;
      (*rule)["used_count"] = 0;
      return std::pair<int, json>{201, *rule};
    });
    server.route("POST", "/api/discounts/promotions/41/set_products/", [made, rule](const httplib::Request& request) {
      std::lock_guard lock(*made);
      (*rule)["product_ids"] = json::parse(request.body, nullptr, false).value("product_ids", json::array());
      return std::pair<int, json>{200, *rule};
    });
    for (const char* action : {"set_categories/", "set_customers/"}) {
      server.answer(std::string("/api/discounts/promotions/41/") + action, json::object());
    }
    // The active tab and the till's catalogue hold the active rules only, as the server keeps them.
    const auto rules = [made, rule](const httplib::Request&) {
      std::lock_guard lock(*made);
      const bool listed = rule->is_object() && rule->value("is_active", true);
      const json rows = listed ? json::array({*rule}) : json::array();
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    };
    server.route("GET", "/api/discounts/promotions/", rules);
    server.route("GET", "/api/discounts/promotions/offline-catalog/", rules);
    server.route("PATCH", "/api/discounts/promotions/41/", [made, rule](const httplib::Request& request) {
      std::lock_guard lock(*made);
      rule->update(json::parse(request.body, nullptr, false));
      return std::pair<int, json>{200, *rule};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);

    async::spawn(appRouterOf(app).push("/discounts/promotions/create"), "open the discount rule editor");
    ASSERT_TRUE(app.waitFor("New discount rule")) << "the editor never showed";
    typeInto(app, "promotion-name", "Soap week");
    app.click(find::key("promotion-type").first());
    ASSERT_TRUE(app.waitFor("Automatic discount")) << "the rule types never opened";
    app.click(find::text("Automatic discount").last());
    app.reveal(find::key("promotion-value").first());
    replaceIn(app, "promotion-value", "12,5");
    app.reveal(find::key("promotion-minimum-order").first());
    replaceIn(app, "promotion-minimum-order", "1 234,5");
    ASSERT_NO_FATAL_FAILURE(applyToTheSoap(app));
    app.screenshot("auto_rule_typed");
    app.click(find::key("promotion-save"));
    app.waitUntil([&] { return !app.shows("New discount rule"); }, "the save to leave the editor");
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/discounts/promotions/41/set_customers/").empty(); },
                  "the rule's target lists");
    const auto creates = server.requestsTo("POST", "/api/discounts/promotions/");
    ASSERT_EQ(creates.size(), 1u);
    const json sent = json::parse(creates.front().body, nullptr, false);
    EXPECT_EQ(sent.value("promotion_type", ""), "auto");
    EXPECT_EQ(sent.value("discount_type", ""), "percentage");
    EXPECT_EQ(sent.value("discount_value", json()), 12.5) << sent.dump();
    EXPECT_EQ(sent.value("minimum_order_amount", json()), 1234.5) << sent.dump();
    EXPECT_EQ(sent.value("apply_to", ""), "products");

    app.click(find::text("Terminal").last());
    app.waitUntil([&] { return app.shows(find::key("gate-submit")); }, "the session gate");
    app.click(find::key("gate-submit"));
    app.waitUntil([&] { return app.shows(find::text("Soap bar").inside(find::key("till-products"))); }, "the till's products");
    const auto inCart = find::key("till-cart");
    app.click(find::text("Bread loaf").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(inCart)); }, "the bread's line");
    app.settle(server);
    app.screenshot("till_under_minimum");
    EXPECT_FALSE(app.shows(find::key("cart-discount"))) << "the rule applies under its minimum order";
    app.click(find::text("Soap bar").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Soap bar").inside(inCart)); }, "the soap's line");
    app.waitUntil([&] { return app.shows(find::textContaining("212,50").inside(inCart)); },
                  "12,5 % of the soap's 1 700,00 taken off");
    app.settle(server);
    app.screenshot("till_rule_applied");
    EXPECT_TRUE(app.shows(find::textContaining("2 137,50").inside(inCart))) << "the total does not take the rule's discount off";

    // Switched off from the rules list, the rule is no longer given: the next line leaves the cart undiscounted.
    appRouterOf(app).go("/discounts/promotions");
    app.waitUntil([&] { return app.shows(find::key("promotion-menu-41")); }, "the rule in the list");
    app.click(find::key("promotion-menu-41"));
    ASSERT_TRUE(app.waitFor("Deactivate"));
    app.click(find::text("Deactivate").last());
    app.waitUntil([&] { return !server.requestsTo("PATCH", "/api/discounts/promotions/41/").empty(); }, "the rule switched off");
    app.settle(server);
    app.click(find::text("Terminal").last());
    app.waitUntil([&] { return app.shows(find::text("Fanta 500ml").inside(find::key("till-products"))); }, "the till's products");
    app.click(find::text("Fanta 500ml").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Fanta 500ml").inside(inCart)); }, "the fanta's line");
    app.settle(server);
    app.screenshot("till_rule_switched_off");
    EXPECT_FALSE(app.shows(find::key("cart-discount"))) << "the till still gives a rule switched off";
    EXPECT_FALSE(app.shows(find::textContaining("212,50").inside(inCart))) << "the till still gives a rule switched off";
    EXPECT_TRUE(app.shows(find::textContaining("2 850,00").inside(inCart)));
  });
}

}  // namespace

namespace {

using namespace app_window;

// The loyalty tiers of acme, switched away from to shop from inside the page and signed out of inside shop:
// each business shows its own tiers only.
TEST_F(AppWindowTest, TheLoyaltyTiersOfABusinessLeftOrSignedOutOfNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_loyaltytier", "discounts.view_loyaltytier"});
    server.route("GET", "/api/discounts/loyalty-tiers/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json tier{{"id", acme ? 1 : 2}, {"name", acme ? "Acme gold" : "Shop silver"}, {"minimum_points", acme ? 500 : 800}};
      return std::pair<int, json>{200, json::array({tier})};
    });
    switchAwayAndSignOut(app, server, "/discounts/loyalty-tiers", "loyalty_tiers", "Acme gold", "Shop silver");
  });
}

}  // namespace

namespace {

using namespace app_window;

// A product rule saved in acme whose first target list is still on its way when the owner switches to shop:
// the rest of the save goes to acme or nowhere, never to shop's rule of the same number, and shop's
// workspace says nothing of acme's rule.
TEST_F(AppWindowTest, ADiscountRuleSavedWhileTheBusinessIsSwitchedSetsItsListsInTheBusinessItBeganIn) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"discounts.add_promotion", "discounts.change_promotion", "add_promotion", "change_promotion",
                      "view_promotion"});
    server.route("POST", "/api/discounts/promotions/", [](const httplib::Request&) {
      return std::pair<int, json>{201, {{"id", 41}, {"name", "Soap week"}, {"code", "SOAP10"}}};
    });
    auto held = std::make_shared<testsupport::HeldAnswers>();
    server.route("POST", "/api/discounts/promotions/41/set_products/", [held](const httplib::Request&) {
      held->waitWhileHeld();
      return std::pair<int, json>{200, json::object()};
    });
    for (const char* action : {"set_categories/", "set_customers/"}) {
      server.answer(std::string("/api/discounts/promotions/41/") + action, json::object());
    }
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    async::spawn(appRouterOf(app).push("/discounts/promotions/create"), "open the discount rule editor");
    ASSERT_TRUE(app.waitFor("New discount rule")) << "the editor never showed";
    typeInto(app, "promotion-name", "Soap week");
    typeInto(app, "promotion-code", "soap10");
    app.reveal(find::key("promotion-value").first());
    replaceIn(app, "promotion-value", "10");
    ASSERT_NO_FATAL_FAILURE(applyToTheSoap(app));

    held->hold(true);
    app.click(find::key("promotion-save"));
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/discounts/promotions/41/set_products/").empty(); },
                  "the rule's product list to be sent");
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    held->hold(false);
    app.settle(server);
    app.screenshot("rule_save_switched");
    EXPECT_FALSE(app.shows("Discount rule created")) << "acme's rule is reported in shop";
    for (const auto& request : server.requests()) {
      if (!request.path.starts_with("/api/discounts/promotions/41/")) continue;
      EXPECT_EQ(request.header("X-Tenant-Schema"), "acme") << request.path << " reached the business switched to";
    }
  });
}

}  // namespace

namespace {

using namespace app_window;

// A marketer's month in a business that writes "1 234,5": a customer rule for members with 500 points made
// in the editor (7,5 % off, Save pressed twice), read back into the editor from its page as it was typed
// and raised to 12,5 %; the till gives it to Grace (800 points) and not to a walk-in customer, online and
// offline, and the server ends with one rule, its figures as typed, and each sale once with the discount
// the rule gives.
TEST_F(AppWindowTest, AMarketersCustomerRuleIsMadeEditedAndGivenAtTheTillOnlineAndOffline) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"discounts.add_promotion", "discounts.change_promotion", "add_promotion", "change_promotion",
                            "view_promotion", "view_order", "view_customer"}) {
    rights.emplace_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    server.answer("/api/customers/customers/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 9}, {"full_name", "Grace Phiri"}, {"is_active", true},
                                             {"phone", "0999 123 456"}, {"customer_type", "regular"},
                                             {"loyalty_points", 800}}})}});
    // The server keeps the rules it is sent, one per key.
    struct Rules {
      std::mutex mutex;
      std::map<std::int64_t, json> byId;
      std::set<std::string> keys;
      bool answerWithoutRule = true;  // the first create is taken and answered with no rule in it
      bool refuseEdit = true;         // the first edit is refused
    };
    auto kept = std::make_shared<Rules>();
    auto held = std::make_shared<testsupport::HeldAnswers>();
    server.route("POST", "/api/discounts/promotions/", [kept, held](const httplib::Request& request) {
      held->waitWhileHeld();
      std::lock_guard lock(kept->mutex);
      json rule = json::parse(request.body, nullptr, false);
      rule["id"] = 51;
      rule["used_count"] = 0;
      if (kept->keys.insert(request.get_header_value("X-Idempotency-Key")).second) kept->byId[51 + 100 * (static_cast<int>(kept->keys.size()) - 1)] = rule;
      if (std::exchange(kept->answerWithoutRule, false)) return std::pair<int, json>{200, {{"status", "ok"}}};
      return std::pair<int, json>{201, rule};
    });
    const auto one = [kept](const httplib::Request&) {
      std::lock_guard lock(kept->mutex);
      const auto found = kept->byId.find(51);
      return found == kept->byId.end() ? std::pair<int, json>{404, {{"detail", "Not found."}}} : std::pair<int, json>{200, found->second};
    };
    server.route("GET", "/api/discounts/promotions/51/", one);
    server.route("PATCH", "/api/discounts/promotions/51/", [kept](const httplib::Request& request) {
      std::lock_guard lock(kept->mutex);
      if (std::exchange(kept->refuseEdit, false)) {
        return std::pair<int, json>{422, {{"discount_value", json::array({"Members may not be given more than 12% off."})}}};
      }
      kept->byId[51].update(json::parse(request.body, nullptr, false));
      return std::pair<int, json>{200, kept->byId[51]};
    });
    for (const char* action : {"set_products/", "set_categories/", "set_customers/"}) {
      server.answer(std::string("/api/discounts/promotions/51/") + action, json::object());
    }
    const auto active = [kept](const httplib::Request&) {
      std::lock_guard lock(kept->mutex);
      json rows = json::array();
      for (const auto& [id, rule] : kept->byId) {
        if (rule.value("is_active", true)) rows.push_back(rule);
      }
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    };
    server.route("GET", "/api/discounts/promotions/", active);
    server.route("GET", "/api/discounts/promotions/offline-catalog/", active);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);

    // Made in the editor: taken by a server whose answer holds no rule, the editor says it may have been
    // recorded and keeps what was typed; saved again, with Save pressed again while it is on its way.
    async::spawn(appRouterOf(app).push("/discounts/promotions/create"), "open the discount rule editor");
    ASSERT_TRUE(app.waitFor("New discount rule")) << "the editor never showed";
    typeInto(app, "promotion-name", "Loyal friends");
    app.click(find::key("promotion-type").first());
    ASSERT_TRUE(app.waitFor("Customer discount")) << "the rule types never opened";
    app.click(find::text("Customer discount").last());
    app.reveal(find::key("promotion-value").first());
    replaceIn(app, "promotion-value", "7,5");
    app.reveal(find::key("promotion-loyalty").first());
    replaceIn(app, "promotion-loyalty", "500");
    app.screenshot("loyal_rule_typed");
    app.reveal(find::key("promotion-save"));
    app.click(find::key("promotion-save"));
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the editor to say the rule may have been recorded");
    app.settle(server);
    app.screenshot("loyal_rule_answered_without_rule");
    EXPECT_FALSE(app.shows(find::textContaining("Failed"))) << "a rule the server took is called failed";
    EXPECT_EQ(keyedFieldText(app, "promotion-value"), "7,5");
    EXPECT_EQ(keyedFieldText(app, "promotion-loyalty"), "500");
    held->hold(true);
    app.click(find::key("promotion-save"));
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/discounts/promotions/").empty(); }, "the rule to be sent");
    app.click(find::key("promotion-save"));
    app.press(GDK_KEY_Return);
    held->hold(false);
    app.waitUntil([&] { return !app.shows("New discount rule"); }, "the save to leave the editor");
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/discounts/promotions/51/set_customers/").empty(); },
                  "the rule's target lists");
    app.settle(server);
    const auto creates = server.requestsTo("POST", "/api/discounts/promotions/");
    ASSERT_EQ(creates.size(), 2u) << "Save pressed twice sent the rule twice";
    EXPECT_EQ(creates[1].header("X-Idempotency-Key"), creates[0].header("X-Idempotency-Key")) << "the rule went again under a new key";
    const json made = json::parse(creates.back().body, nullptr, false);
    EXPECT_EQ(made.value("promotion_type", ""), "customer");
    EXPECT_EQ(made.value("apply_to", ""), "customers");
    EXPECT_EQ(made.value("discount_value", json()), 7.5) << made.dump();
    EXPECT_EQ(made.value("min_customer_loyalty_points", json()), 500) << made.dump();

    // Its page, then the editor from there: the figures as the business writes them; raised to 12,5 %.
    appRouterOf(app).go("/discounts/promotions/51");
    ASSERT_TRUE(app.waitFor("Validity Period")) << "the rule's page never opened";
    app.screenshot("loyal_rule_page");
    app.click(find::key("promotion-edit"));
    app.waitUntil([&] { return app.shows(find::key("promotion-value")) && keyedFieldText(app, "promotion-value") == "7,50"; },
                  "the editor to show the rule's 7,50 %");
    EXPECT_EQ(keyedFieldText(app, "promotion-loyalty"), "500");
    app.reveal(find::key("promotion-value").first());
    replaceIn(app, "promotion-value", "12,5");
    app.screenshot("loyal_rule_edit");
    // Refused in the server's words: the editor says them and keeps what was typed; Update again.
    app.reveal(find::key("promotion-save"));
    app.click(find::key("promotion-save"));
    app.waitUntil([&] { return app.shows(find::textContaining("Members may not be given more than 12% off.")); },
                  "the editor to say the server's refusal");
    app.settle(server);
    darkAndCompact(app, "loyal_rule_refused");
    EXPECT_EQ(keyedFieldText(app, "promotion-value"), "12,5") << "the refusal lost what was typed";
    EXPECT_EQ(keyedFieldText(app, "promotion-name"), "Loyal friends");
    // Updated again by keyboard alone: Tab from the figure to Update, then Enter.
    app.click(find::key("promotion-value").first());
    const auto passed = tabUntil(app, "promotion-save", 60);
    ASSERT_TRUE(focusInside(app, "promotion-save")) << "Tab never reached Update, past " << ::testing::PrintToString(passed);
    app.screenshot("loyal_rule_update_focused");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return server.requestsTo("PATCH", "/api/discounts/promotions/51/").size() == 2; }, "the rule's update");
    app.waitUntil([&] { return app.shows("Validity Period") && !app.shows(find::key("promotion-save")); },
                  "the update to go back to the rule's page");
    app.settle(server);
    app.screenshot("loyal_rule_updated");
    const json edited = json::parse(server.requestsTo("PATCH", "/api/discounts/promotions/51/").back().body, nullptr, false);
    EXPECT_EQ(edited.value("discount_value", json()), 12.5) << edited.dump();
    EXPECT_EQ(edited.value("min_customer_loyalty_points", json()), 500) << edited.dump();
    EXPECT_EQ(edited.value("minimum_order_amount", json()), 0.0) << edited.dump();

    // At the till: nothing for a walk-in customer; 12,5 % of the bread's 650,00 for Grace.
    app.click(find::text("Terminal").last());
    app.waitUntil([&] { return app.shows(find::key("gate-submit")); }, "the session gate");
    app.click(find::key("gate-submit"));
    app.waitUntil([&] { return app.shows(find::text("Bread loaf").inside(find::key("till-products"))); }, "the till's products");
    const Finder inCart = find::key("till-cart");
    app.click(find::text("Bread loaf").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(inCart)); }, "the bread's line");
    app.settle(server);
    EXPECT_FALSE(app.shows(find::key("cart-discount"))) << "a walk-in customer is given the members' rule";
    const auto pickGrace = [&] { pickCustomerAtTheTill(app, "Grace Phiri"); };
    pickGrace();
    app.waitUntil([&] { return app.shows(find::textContaining("81,25").inside(inCart)); }, "12,5 % of 650,00 taken off for Grace");
    app.settle(server);
    darkAndCompact(app, "till_loyal_rule");
    EXPECT_TRUE(app.shows(find::textContaining("568,75").inside(inCart))) << "the total does not take the rule's discount off";
    const auto pay = [&] {
      app.press(GDK_KEY_F9);
      app.waitUntil([&] { return app.shows(find::key("payment-complete")); }, "the payment panel");
      app.settle();
      for (const char* digit : {"1", "0", "0", "0"}) app.click(find::text(digit).inside(find::key("payment-pad")));
      app.waitUntil([&] { return app.shows(find::textContaining("431,25")); }, "the change of 1 000,00");
      // A code scanned while paying is refused with a notice over the panel; what was tendered stays, and
      // Enter completes the sale.
      app.scan("SKU-XYZ");
      app.waitUntil([&] { return app.shows(find::textContaining("Payment in progress")); }, "the scan's notice");
      app.settle();
      EXPECT_TRUE(app.shows(find::textContaining("431,25"))) << "the notice over the payment dropped what was tendered";
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return app.shows(find::textContaining(" completed")); }, "the sale's notice");
      if (app.spinUntil([&] { return app.shows("Receipt Preview"); }, 5s)) {
        app.press(GDK_KEY_Escape);
        app.waitUntil([&] { return !app.shows("Receipt Preview"); }, "the receipt preview to close");
      }
    };
    pay();
    app.waitUntil([&] { return server.requestsTo("POST", "/api/orders/orders/").size() == 1; }, "the sale to be sent");

    // Offline, from the device's copy of the rule: the same for Grace, and the sale waits to be sent.
    app.settle(server);
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::text("Bread loaf").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(inCart)); }, "the bread's line");
    pickGrace();
    app.waitUntil([&] { return app.shows(find::textContaining("81,25").inside(inCart)); }, "the rule given offline");
    app.screenshot("till_loyal_rule_offline");
    pay();
    EXPECT_EQ(server.requestsTo("POST", "/api/orders/orders/").size(), 1u) << "a sale made offline was sent";
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    syncNow(app, "1 pending", [&] { return server.requestsTo("POST", "/api/orders/orders/").size() >= 2; });
    app.settle(server);  // a second send of the sale would have reached the server

    // Ended from the rules list: the till gives it no more, to Grace either.
    appRouterOf(app).go("/discounts/promotions");
    app.waitUntil([&] { return app.shows(find::key("promotion-menu-51")); }, "the rule in the list");
    app.click(find::key("promotion-menu-51"));
    ASSERT_TRUE(app.waitFor("Deactivate"));
    app.click(find::text("Deactivate").last());
    app.waitUntil([&] { return server.requestsTo("PATCH", "/api/discounts/promotions/51/").size() == 3; }, "the rule switched off");
    app.settle(server);
    app.click(find::text("Terminal").last());
    app.waitUntil([&] { return app.shows(find::text("Bread loaf").inside(find::key("till-products"))); }, "the till's products");
    app.click(find::text("Bread loaf").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(inCart)); }, "the bread's line");
    pickGrace();
    app.settle(server);
    app.screenshot("till_loyal_rule_ended");
    EXPECT_FALSE(app.shows(find::key("cart-discount"))) << "the till still gives a rule that was ended";
    EXPECT_TRUE(app.shows(find::textContaining("650,00").inside(inCart)));

    // What the server holds: one rule as last saved, and each sale once with the rule's discount.
    {
      std::lock_guard lock(kept->mutex);
      ASSERT_EQ(kept->byId.size(), 1u) << "the server holds the rule twice";
      EXPECT_EQ(kept->byId[51].value("discount_value", json()), 12.5);
      EXPECT_EQ(kept->byId[51].value("is_active", json()), false);
    }
    const auto sales = server.requestsTo("POST", "/api/orders/orders/");
    ASSERT_EQ(sales.size(), 2u) << "a sale went twice";
    EXPECT_NE(sales[0].header("X-Idempotency-Key"), sales[1].header("X-Idempotency-Key"));
    for (const auto& sale : sales) {
      const json body = json::parse(sale.body, nullptr, false);
      EXPECT_EQ(body.value("customer_id", json()), 9) << body.dump();
      EXPECT_EQ(body.value("discount", json()), 81.25) << body.dump();
      EXPECT_EQ(body.value("total", json()), 568.75) << body.dump();
    }
  });
}

}  // namespace

namespace {

using namespace app_window;

// A rule's page whose answer is no rule (a list, a text): the page says it could not be read and offers to
// try again, never a rule made of fallbacks; the device keeps no such rule; read again, the rule shows.
TEST_F(AppWindowTest, ADiscountRulePageWhoseAnswerIsNoRuleSaysSoAndStoresNothing) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_promotion"});
    const json rule{{"id", 7}, {"name", "Market day"}, {"code", "MKT5"}, {"promotion_type", "coupon"},
                    {"discount_type", "percentage"}, {"discount_value", 5}, {"is_active", true}};
    auto answer = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/api/discounts/promotions/7/", [answer, rule](const httplib::Request&) {
      const json malformed[] = {json::array({rule}), json("ok")};
      const int asked = answer->fetch_add(1);
      return std::pair<int, json>{200, asked < 2 ? malformed[asked] : rule};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/discounts/promotions/7");
    for (int asked = 1; asked <= 2; ++asked) {
      app.waitUntil([&] { return answer->load() == asked && app.shows("Retry"); }, "the page to offer to read the rule again");
      app.settle(server);
      if (asked == 1) app.screenshot("rule_page_malformed");
      EXPECT_FALSE(app.shows("Promotion")) << "an answer that is no rule shows as one";
      EXPECT_FALSE(app.shows("Validity Period")) << "an answer that is no rule shows as one";
      app.click(find::text("Retry"));
    }
    app.waitUntil([&] { return app.shows("Market day") && app.shows("Validity Period"); }, "the rule read again");

    // The device holds the rule read, and no rule made of fallbacks.
    server.stop();
    appRouterOf(app).go("/discounts/promotions");
    app.waitUntil([&] { return app.shows(find::key("offline-data-banner")) && app.shows("Market day"); }, "the device's copy of the rules");
    EXPECT_FALSE(app.shows("Promotion")) << "the device keeps a rule made of a malformed answer";
  });
}

}  // namespace
