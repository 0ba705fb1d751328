// The till, its session gate, the point-of-sale dashboard, the shop set-up and the registers, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// The till from the sidebar: the session gate with the device's register and its float proposed, then,
// once the session is open, the product grid and the cart, at 1280 by 720 and 1920 by 1080, light and dark.
TEST_F(AppWindowTest, TheTillOpensASessionAndShowsTheProductsAndCart) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.screenshot("till_gate_1280");
    app.resize(1920, 1080);
    app.screenshot("till_gate_1920");
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";
    EXPECT_EQ(server.requestsTo("/api/pos-sessions/sessions/open/").size(), 1u);
    app.click(find::text("Fanta 500ml"));
    app.click(find::text("Bread loaf"));
    app.screenshot("till_selling_1920");
    app.resize(1280, 720);
    app.screenshot("till_selling_1280");
    app.appearance(true);
    app.screenshot("till_selling_1280_dark");
    app.appearance(false);
    app.resize(420, 800);
    app.screenshot("till_selling_compact");
  });
}

// A cashier sells by keyboard alone: Enter opens the session, the search finds a product and Enter adds
// it, Down reaches the cards and the arrows move among them, Enter adds the focused card, Enter in the
// empty search charges, typed digits tender, Enter completes and Escape leaves the payment. The payment
// is looked at at 1280 by 720 in light and dark and at 1024 by 600.
TEST_F(AppWindowTest, TheTillSellsByKeyboardAlone) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.screenshot("keys_gate");  // the keyboard starts in the opening cash
    app.press(GDK_KEY_Tab);
    app.press(GDK_KEY_Tab);
    app.screenshot("keys_gate_button");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the keyboard did not open the session";

    app.press(GDK_KEY_F2);
    app.type("Bread", kPersonTyping);
    app.waitUntil([&] { return !app.shows("Fanta 500ml"); }, "the search to narrow the cards");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(find::key("till-cart"))); }))
        << "Enter in the search did not add the first card";
    app.screenshot("keys_search_enter");

    app.press(GDK_KEY_F2);
    app.press(GDK_KEY_Down);
    app.press(GDK_KEY_Right);
    app.screenshot("keys_card_focus");
    app.press(GDK_KEY_Return);
    app.settle();
    app.press(GDK_KEY_F2);
    app.press(GDK_KEY_Return);  // the empty search: charge
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-complete")); })) << "Enter did not open the payment";
    app.screenshot("keys_payment_1280");
    app.appearance(true);
    app.screenshot("keys_payment_1280_dark");
    app.resize(1024, 600);
    app.screenshot("keys_payment_1024x600_dark");
    app.appearance(false);
    app.screenshot("keys_payment_1024x600");
    app.resize(1280, 720);
    app.type("5000", kPersonTyping);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("payment-complete")); })) << "Enter did not complete the sale";
    app.screenshot("keys_sold");
    EXPECT_FALSE(app.shows(find::textContaining("Add at least one item")));
    EXPECT_TRUE(app.shows(find::textContaining(" completed")));
    (void)server;
  });
}

// The session gate used with the keyboard alone: Tab reaches the register field, Enter opens its
// picker, Tab and the arrows move through the registers and Enter picks one (its float comes in); typing
// in the picker's search and Enter picks the first match; Tab moves to the float with its text selected,
// so typing replaces it; Enter opens the session with what was chosen.
TEST_F(AppWindowTest, TheSessionGateWorksByKeyboardAlone) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    auto focused = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      return node ? node->debugLabel() : std::string();
    };
    auto openingCash = [&] {
      const auto fields = app.all(find::kind(typeid(ui::EditableText)).inside(find::key("gate-opening-cash")));
      return fields.size() == 1 ? fields.front()->textContent() : std::string("(no single field)");
    };
    for (int step = 0; step < 40 && !focusInside(app, "gate-register"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "gate-register")) << "Tab never reached the register field";
    EXPECT_TRUE(app.engine().focus().primaryFocus()->element()->showsRing());
    app.screenshot("register_focus");

    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Search registers")); }, 5s)) << "Enter did not open the picker";
    app.press(GDK_KEY_Tab);
    EXPECT_EQ(focused(), "Back (R1)");
    app.press(GDK_KEY_Down);
    EXPECT_EQ(focused(), "Front (R2)");
    app.press(GDK_KEY_Up);
    EXPECT_EQ(focused(), "Back (R1)");
    app.screenshot("picker_by_keys");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::hint("Search registers")); }, 5s)) << "Enter did not pick";
    EXPECT_TRUE(app.spinUntil([&] { return openingCash() == "5000"; }, 5s)) << openingCash();

    // The picker again: the search and Enter take the first register that matches.
    for (int step = 0; step < 40 && !focusInside(app, "gate-register"); ++step) app.press(GDK_KEY_Tab);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Search registers")); }, 5s));
    app.type("front", kPersonTyping);
    app.screenshot("picker_search");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::hint("Search registers")); }, 5s));
    EXPECT_TRUE(app.spinUntil([&] { return openingCash() == "1250.50"; }, 5s)) << openingCash();
    // The picked register's float reaches the native field in a frame of its own, and the field selects its
    // text when it takes the focus: a person moves on and types after each has shown. The window has the
    // keyboard back once the picker is gone, as the window manager gives it back.
    app.settle();
    app.focusWindow();

    app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "gate-opening-cash")) << focused();
    ASSERT_TRUE(app.spinUntil([&] { return app.focusedFieldSelectsAll(); }, 5s))
        << "the float field took the focus without its text selected: " << app.focusedFieldState();
    app.type("300", kPersonTyping);
    EXPECT_EQ(openingCash(), "300");
    app.screenshot("float_typed");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "Enter did not open the session";
    const auto opens = server.requestsTo("/api/pos-sessions/sessions/open/");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(json::parse(opens.front().body, nullptr, false),
              (json{{"register_id", 2}, {"opening_cash", 300}, {"notes", ""}}));
    app.screenshot("selling");
  });
}

// From a till with an open session and a cart, switching to another business shows that business's
// gate, and its till an empty cart (not the first business's session or lines); back in the first
// business its session and cart are there again; signing out from the till reaches the sign-in screen.
TEST_F(AppWindowTest, SwitchingBusinessAndSigningOutFromTheTill) {
  run({}, [](AppWindow& app, AccountServer& server) {
    signInTo(app, "acme Ltd");
    app.resize(1280, 720);
    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("gate-submit")); })) << "the session gate never showed";
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";
    app.click(find::text("Fanta 500ml"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Charge")); }));
    app.screenshot("acme_till");

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    app.screenshot("in_shop");
    if (!app.shows(find::key("gate-submit"))) app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("gate-submit")); }))
        << "the other business's till did not ask for a session";
    EXPECT_FALSE(app.shows(find::key("till-session-bar")));
    EXPECT_FALSE(app.shows("S-2024-000040"));
    app.screenshot("shop_gate");
    // Opening one there starts with an empty cart.
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the shop's products never showed";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Cart is empty"); }, 5s)) << "the first business's cart showed";
    app.screenshot("shop_till");

    // Back in the first business: its session and its cart's line.
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 1, "acme Ltd", 2);
    if (!app.shows(find::key("till-session-bar"))) app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); }))
        << "the first business's session did not come back";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Charge MK 500.00")); }, 5s))
        << "the first business's cart did not come back";
    app.screenshot("back_in_acme");

    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the till never reached the sign-in screen";
    app.settle();
    EXPECT_FALSE(app.shows(find::key("till-session-bar")));
    app.screenshot("signed_out");
  });
}

// Elements whose key starts with `prefix` (the cart's lines and their quantities carry the line's id).
Finder keyStartingWith(const std::string& prefix) {
  return find::where([prefix](const ui::Element& element) { return element.node().key().describe().find(prefix) != std::string::npos; },
                     "a key starting with " + prefix);
}

// The selling flow in a real window: a search and a tap, a barcode typed as fast as a scanner types it,
// a quantity typed on the line, the quantity and customer sheets and the payment panel each left with
// Escape, then a cash sale by keyboard alone with its change, and the success notice; the selling view
// is drawn light and dark at 1280x720 and at a compact width.
TEST_F(AppWindowTest, TheTillSellsBySearchScanAndKeyboardAndTakesCashWithChange) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/customers/customers/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 9}, {"full_name", "Grace Phiri"}, {"is_active", true},
                                             {"phone", "0999 123 456"}, {"email", "grace@example.com"}}})}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }));
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("gate-submit")); })) << "the session gate never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Opening Cash (MK)"); }));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";
    const auto lines = [&] { return app.all(keyStartingWith("cart-line-")).size(); };
    const Finder inCart = find::key("till-cart");

    // Search narrows the grid; a tap adds the product.
    app.click(find::key("browser-search"));
    app.type("milk");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Fanta 500ml") && app.shows("Milk 1L"); })) << "the search did not narrow the grid";
    app.screenshot("search");
    app.click(find::text("Milk 1L").inside(find::key("till-products")));
    ASSERT_TRUE(app.spinUntil([&] { return lines() == 1; })) << "the tapped product was not added";
    app.click(find::key("browser-search-clear"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); }));

    // A barcode typed as fast as a scanner adds its product once, and nothing reaches the search field.
    app.scan("6009000000108");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Soap bar").inside(inCart)); })) << "the scan added no line";
    EXPECT_EQ(lines(), 2u);
    EXPECT_EQ(fieldText(app, "Search name, SKU or barcode"), "");
    app.screenshot("scanned");

    // The search field kept the focus through the scan; a tap on the line hands the keys to the till, and a
    // digit typed by hand sets the line's quantity.
    app.click(find::text("Soap bar").inside(keyStartingWith("cart-line-")));
    app.settle();
    app.type("3");
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows(find::text("3").inside(keyStartingWith("qty-value-")));
    })) << "the typed quantity was not applied";
    app.screenshot("typed_quantity");

    // The quantity sheet, the customer sheet and the payment panel each close with Escape.
    app.press(GDK_KEY_Escape);
    app.click(keyStartingWith("qty-value-").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Update quantity"); })) << "the quantity sheet never opened";
    app.screenshot("quantity_sheet");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Update quantity"); })) << "Escape left the quantity sheet open";
    app.click(find::key("cart-customer"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Select Customer"); })) << "the customer sheet never opened";
    const bool listed = app.spinUntil([&] { return app.shows("Grace Phiri"); });
    app.screenshot("customer_sheet");
    ASSERT_TRUE(listed) << "the customer sheet never showed the customers";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Select Customer"); })) << "Escape left the customer sheet open";
    app.press(GDK_KEY_F9);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-complete")); })) << "F9 opened no payment panel";
    app.screenshot("payment");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("payment-complete")); })) << "Escape left the payment panel open";
    EXPECT_EQ(lines(), 2u);

    // Keyboard only: F9, the amount tendered, Enter. 800 + 3 x 1,700 = 5,900; 10,000 tendered gives 4,100 change.
    app.press(GDK_KEY_F9);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-complete")); }));
    app.settle();
    app.type("10000");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("4,100")); })) << "no change shown";
    app.screenshot("payment_cash_change");
    app.appearance(true);
    app.screenshot("payment_cash_change_dark");
    app.appearance(false);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(" completed")); })) << "no success notice";
    app.screenshot("success");
    EXPECT_EQ(lines(), 0u);
    EXPECT_FALSE(app.shows(find::key("payment-complete")));

    // The sale reaches the server once, under its key.
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/orders/orders/").empty(); })) << "the sale was never sent";
    app.settle(server);  // a second send of the sale would have reached the server
    const auto sent = server.requestsTo("/api/orders/orders/");
    ASSERT_EQ(sent.size(), 1u);
    const json body = json::parse(sent[0].body);
    EXPECT_EQ(sent[0].header("X-Idempotency-Key"), body.value("client_key", ""));
    EXPECT_EQ(body.value("change_amount", 0.0), 4100);

    // The receipt's preview, shown after the sale, closes with Escape; the till sells on, drawn light and
    // dark at 1280x720 and at a compact width.
    if (app.shows("Receipt Preview")) {
      app.press(GDK_KEY_Escape);
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Receipt Preview"); })) << "Escape left the receipt preview open";
    }
    app.click(find::text("Bread loaf").inside(find::key("till-products")));
    ASSERT_TRUE(app.spinUntil([&] { return lines() == 1; })) << "the till took no product after the sale";
    app.screenshot("after_sale_1280");
    app.appearance(true);
    app.screenshot("after_sale_1280_dark");
    app.resize(420, 800);
    app.screenshot("after_sale_compact_dark");
    app.appearance(false);
    app.screenshot("after_sale_compact");
  });
}

// Charges the till's cart by keyboard: Enter in the empty search opens the payment, the tender is typed and
// Enter completes. Returns once the payment panel took the tender (it may stay over a failed sale).
void chargeByKeyboard(AppWindow& app, const std::string& tendered) {
  app.press(GDK_KEY_F2);
  app.press(GDK_KEY_Return);  // the empty search: charge
  app.waitUntil([&] { return app.shows(find::key("payment-complete")); }, "the payment panel");
  app.type(tendered, kPersonTyping);
  app.press(GDK_KEY_Return);
}

// Opens a session at the till and puts a bread loaf on the sale.
void openTheTillWithABreadLoaf(AppWindow& app) {
  ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
  app.click(find::key("gate-submit"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the session did not open";
  app.click(find::text("Bread loaf").inside(find::key("till-products")));
  app.waitUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(find::key("till-cart"))); }, "the sale's line");
}

// Closes the receipt preview a completed sale shows, when it shows.
void closeTheReceiptPreview(AppWindow& app) {
  if (!app.spinUntil([&] { return app.shows("Receipt Preview"); }, 5s)) return;
  app.press(GDK_KEY_Escape);
  app.waitUntil([&] { return !app.shows("Receipt Preview"); }, "the receipt preview to close");
}

// A sale whose answer is lost on its way back: the server recorded it, the till cannot know. The till keeps
// the sale on the device under its key, says nothing failed, and sells on; the next sale's sync sends the
// first again under the same key, so the server holds two sales, not three.
TEST_F(AppWindowTest, ASaleWhoseAnswerIsLostIsRecordedOnceUnderItsKey) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    auto records = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", "/api/orders/orders/", [records](const httplib::Request& req) { records->take(req); });
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the session did not open";
    const Finder inCart = find::key("till-cart");
    auto sell = [&](const std::string& product, const std::string& stage) {
      app.press(GDK_KEY_F2);
      app.type(product, kPersonTyping);
      app.waitUntil([&] { return !app.shows("Fanta 500ml"); }, "the search to narrow the cards");
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return app.shows(find::textContaining(product).inside(inCart)); }, "the sale's line");
      chargeByKeyboard(app, "5000");
      app.waitUntil([&] { return !app.shows(find::key("payment-complete")); }, "the sale to be completed");
      app.screenshot(stage);
      closeTheReceiptPreview(app);
    };

    sell("Bread", "sale_answer_lost");
    app.waitUntil([&] { return records->count() == 1; }, "the server to record the sale");
    EXPECT_FALSE(app.shows(find::textContaining("failed"))) << "a sale the server may hold is called failed";
    EXPECT_FALSE(app.shows(find::textContaining("Bread loaf").inside(inCart))) << "the sold line stayed in the cart";
    const std::string key = server.requestsTo("POST", "/api/orders/orders/").front().header("X-Idempotency-Key");
    ASSERT_FALSE(key.empty()) << "the sale carries no idempotency key";

    // Answered again, the server records a sale once per key, as a server that knows its keys does.
    server.keepAnswers("POST", "/api/orders/orders/");
    server.route("POST", "/api/orders/orders/", [records](const httplib::Request& req) {
      records->take(req);
      const json body = json::parse(req.body, nullptr, false);
      return std::pair<int, json>{201, {{"id", 78}, {"order_number", "ORD-0078"}, {"status", "completed"},
                                        {"total", body.is_object() ? body.value("total", json(0)) : json(0)},
                                        {"items", json::array()}, {"created_at", "2024-05-01T09:00:00Z"}}};
    });
    sell("Milk", "second_sale");
    const auto sentUnder = [&](const std::string& wanted) {
      std::size_t count = 0;
      for (const auto& sent : server.requestsTo("POST", "/api/orders/orders/")) count += sent.header("X-Idempotency-Key") == wanted;
      return count;
    };
    app.waitUntil([&] { return sentUnder(key) >= 2; }, "the first sale to be sent again under its key", 60s);
    app.waitUntil([&] { return records->count() == 2; }, "the server to record the second sale");
    app.settle(server);
    app.screenshot("sales_synced");
    EXPECT_EQ(records->count(), 2u) << "a sale went under a key of its own twice";
    for (const auto& sent : server.requestsTo("POST", "/api/orders/orders/")) {
      EXPECT_EQ(json::parse(sent.body).value("client_key", ""), sent.header("X-Idempotency-Key"));
    }
  });
}

// ---- the point-of-sale dashboard ----

// A manager's dashboard, the business's landing page, drawn with the day's figures, the week's bars and
// the registers from the server, at the common window sizes, a compact width and in dark mode.
TEST_F(AppWindowTest, PosDashboardShowsTheDaysFiguresAndTheWeekAtEveryWidth) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("approve_session");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/pos-sessions/dashboard/",
                  {{"today_sales", 184500}, {"today_orders", 42}, {"active_sessions", 2}, {"open_registers", 2},
                   {"pending_closing_sessions", 1}, {"pending_approvals", 1}, {"held_orders_count", 3},
                   {"top_cashier", {{"name", "Ann Banda"}, {"sales", 96400}}}});
    json week = json::array();
    const std::vector<std::pair<const char*, int>> days{{"Thu", 121000}, {"Fri", 164500}, {"Sat", 210250}, {"Sun", 98000},
                                                        {"Mon", 143800}, {"Tue", 151200}, {"Wed", 184500}};
    for (const auto& [day, revenue] : days) week.push_back({{"day_name", day}, {"revenue", revenue}});
    server.answer("/api/orders/sales-dashboard/",
                  {{"weekly_revenue", week},
                   {"payment_methods_breakdown", json::array({{{"payment_method", "cash"}, {"total_amount", 98500}},
                                                              {{"payment_method", "card"}, {"total_amount", 52000}},
                                                              {{"payment_method", "airtel_money"}, {"total_amount", 34000}}})},
                   {"top_products", json::array({{{"product_name", "Sugar 1kg"}, {"total_sold", 48}, {"total_revenue", 62400}},
                                                 {{"product_name", "Cooking oil 2L"}, {"total_sold", 21}, {"total_revenue", 58800}},
                                                 {{"product_name", "Rice 5kg"}, {"total_sold", 9.5}, {"total_revenue", 41000}}})}});
    server.answer("/api/pos-sessions/registers/",
                  {{"results", json::array({{{"id", 3}, {"name", "Front till"}, {"location", "Main shop"}, {"is_active", true},
                                             {"current_session_id", 41}, {"current_session_status", "open"},
                                             {"current_cashier", "Ann Banda"}},
                                            {{"id", 4}, {"name", "Back till"}, {"location", "Warehouse door"}, {"is_active", true}}})}});
    const json session{{"id", 41}, {"session_number", "S-0041"}, {"register", 3}, {"register_name", "Front till"},
                       {"opened_by", 7}, {"opened_by_name", "Ann Banda"}, {"status", "open"},
                       {"opened_at", "2026-12-19T07:30:00Z"}, {"opening_cash", 50000}, {"net_sales", 61250},
                       {"order_count", 17}, {"total_cash_sales", 40250}, {"total_discounts", 1200}};
    server.answer("/api/pos-sessions/registers/3/current_session/", session);
    server.answer("/api/pos-sessions/sessions/41/", session);
    server.answer("/api/pos-sessions/sessions/current/", session);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POS dashboard"); })) << "the dashboard never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sugar 1kg") && app.shows("Front till"); }))
        << "the dashboard's figures never arrived";
    EXPECT_TRUE(app.shows("Today's sales"));
    // The current session is read on its own, and may come after the figures.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Session open") && app.shows("Open Terminal"); }))
        << "the current session never showed";
    EXPECT_TRUE(app.shows(find::key("sales-trend-chart")));
    const std::vector<std::tuple<int, int, std::string>> sizes{{1280, 720, "1280x720"}, {1920, 1080, "1920x1080"},
                                                               {700, 900, "compact"}};
    for (const auto& [width, height, name] : sizes) {
      app.resize(width, height);
      app.screenshot(name);
    }
    app.resize(1280, 720);
    app.screenshot("dark_" + app.appearance(true));
  });
}

// The business's superuser with set-up steps left sees the set-up banner on the dashboard at both widths
// and in both appearances; "Continue" opens the checklist over the dashboard.
TEST_F(AppWindowTest, TheSetUpBannerLeadsTheSuperuserFromTheDashboardToTheChecklist) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/pos-sessions/dashboard/", {{"today_sales", 0}, {"today_orders", 0}});
    server.answer("/api/tenant-config/retail-setup/",
                  {{"done", 3}, {"total", 10}, {"ready_to_sell", false},
                   {"steps", json::array({{{"key", "business"}, {"done", true}},
                                          {{"key", "taxes"}, {"done", true}, {"count", 1}},
                                          {{"key", "payments"}, {"done", true}, {"count", 2}},
                                          {{"key", "warehouse"}, {"skipped", true}},
                                          {{"key", "categories"}}, {{"key", "products"}}, {{"key", "stock"}},
                                          {{"key", "register"}}, {{"key", "staff"}}, {{"key", "first_sale"}}})}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POS dashboard"); })) << "the dashboard never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Finish setting up your shop"); })) << "no set-up banner";
    EXPECT_TRUE(app.shows("4/10"));
    app.screenshot("banner_1280x720_" + app.appearance(false));
    app.resize(700, 900);
    app.screenshot("banner_compact_" + app.appearance(false));
    app.screenshot("banner_compact_" + app.appearance(true));
    app.resize(1280, 720);
    app.screenshot("banner_1280x720_" + app.appearance(true));
    app.click(find::text("Continue"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Get your shop ready to sell"); })) << "the checklist never opened";
    app.screenshot("checklist_" + app.appearance(true));
  });
}

// The registers at their address in a real window: the list, a register's details and back, the form of
// a new register opened with the keyboard and left with Escape, in light and dark, at the desktop width
// and a compact one.
TEST_F(AppWindowTest, TheRegistersListOpensItsDetailsAndTheFormByKeyboard) {
  // The registers page is for the business's administrators.
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/pos-sessions/registers/2/", {{"id", 2}, {"name", "Front"}, {"code", "R2"}, {"is_active", true},
                                                     {"device_id", "TILL-2"}, {"opening_float", 1250.5}, {"location", "Door"}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/settings/registers");
    const bool listed = app.spinUntil([&] { return app.shows(find::key("registers-new")) && app.shows("R2") && app.shows("R1"); });
    if (!listed) app.screenshot("not_listed");
    ASSERT_TRUE(listed) << "the registers never showed";
    app.screenshot("list_" + app.appearance(false));

    app.click(find::text("Front"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Register Details"); })) << "the details never showed";
    app.screenshot("details");
    // The details show the list's copy at once; the register is read from the server after the device's copy.
    EXPECT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/pos-sessions/registers/2/").empty(); }, 10s))
        << "the register was not read from the server";
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("registers-new")); }, 5s)) << "Escape did not lead back to the list";

    // Keyboard only: Tab reaches "New Register", Enter opens the form, Escape leaves it.
    for (int step = 0; step < 40 && !focusInside(app, "registers-new"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "registers-new")) << "Tab never reached New Register";
    app.screenshot("new_focus");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("register-name")); }, 5s))
        << "Enter did not open the form";
    EXPECT_TRUE(app.spinUntil([&] { return focusInside(app, "register-name"); }, 5s)) << "a new register's form starts at its name";
    app.screenshot("form");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("register-name")); }, 5s)) << "Escape did not close the form";

    app.screenshot("list_" + app.appearance(true));
    app.resize(420, 800);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Front"); }, 5s));
    app.screenshot("list_compact_dark");
    app.click(find::text("Front"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Register Details"); })) << "the details never showed at the compact width";
    app.screenshot("details_compact_dark");
  });
}

}  // namespace

namespace {

using namespace app_window;

// Waits for the sale kept on the device to have been sent `sends` times in all (the sync sends it again by
// itself), then checks that every send went under `key` and that the server recorded one sale.
void expectTheKeptSaleRecordedOnce(AppWindow& app, AccountServer& server, const KeyedRecords& records,
                                   const std::string& key, std::size_t sends) {
  const auto posts = [&] { return server.requestsTo("POST", "/api/orders/orders/"); };
  app.waitUntil([&] { return posts().size() >= sends; }, "the kept sale to be sent again", 60s);
  app.settle(server);
  app.screenshot("synced");
  for (const auto& sent : posts()) EXPECT_EQ(sent.header("X-Idempotency-Key"), key);
  EXPECT_EQ(records.count(), 1u);
}

// The device's register, linked to the e-invoicing authority: its sales go to the server first.
void serveAFiscalRegister(AccountServer& server) {
  server.answer("/api/pos-sessions/registers/",
                json::array({{{"id", 2}, {"name", "Front"}, {"code", "R2"}, {"is_active", true}, {"device_id", "TILL-2"},
                              {"opening_float", 1250.5}, {"mra_eis_enabled", true}}}));
}

// A fiscal sale (the till's register is linked to the e-invoicing authority) goes to the server first. The
// authority's refusal, a 502 and an answer lost on its way back each keep the sale to one key: the refusal
// and the 502 leave the cart as it was and say why, the lost answer keeps the sale on the device, and the
// sync sends it again under that key, so the server records one sale.
TEST_F(AppWindowTest, AFiscalSaleRefusedFailedAndLostGoesUnderOneKey) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    serveAFiscalRegister(server);
    auto records = std::make_shared<KeyedRecords>();
    auto presses = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/orders/orders/", [records, presses](const httplib::Request& req) {
      const int press = presses->fetch_add(1);
      if (press == 0) return std::pair<int, json>{400, {{"detail", "MRA EIS rejected the invoice: the buyer's TPIN is not valid."}}};
      if (press == 1) return std::pair<int, json>{502, {{"detail", "Bad gateway"}}};
      records->take(req);
      const json body = json::parse(req.body, nullptr, false);
      return std::pair<int, json>{201, {{"id", 78}, {"order_number", "ORD-0078"}, {"status", "completed"},
                                        {"total", body.is_object() ? body.value("total", json(0)) : json(0)},
                                        {"items", {{{"id", 901}, {"product", 101}, {"quantity", 1}}}},
                                        {"mra_eis_status", "submitted"}, {"mra_eis_invoice_number", "INV-9"},
                                        {"created_at", "2024-05-01T09:00:00Z"}}};
    });
    ASSERT_NO_FATAL_FAILURE(openTheTillWithABreadLoaf(app));
    const Finder inCart = find::key("till-cart");
    const auto posts = [&] { return server.requestsTo("POST", "/api/orders/orders/"); };
    chargeByKeyboard(app, "5000");
    app.waitUntil([&] { return posts().size() == 1; }, "the sale to be sent");
    app.waitUntil([&] { return app.shows(find::textContaining("TPIN is not valid")); }, "the refusal to be said");
    app.screenshot("refused");
    EXPECT_TRUE(app.shows(find::textContaining("Bread loaf").inside(inCart))) << "the refused sale's cart was lost";
    const std::string key = posts().front().header("X-Idempotency-Key");
    ASSERT_FALSE(key.empty());

    if (app.shows(find::key("payment-complete"))) app.press(GDK_KEY_Escape);
    chargeByKeyboard(app, "5000");
    app.waitUntil([&] { return posts().size() == 2; }, "the sale to be sent again");
    app.settle();
    app.screenshot("failed");
    EXPECT_TRUE(app.shows(find::textContaining("Bread loaf").inside(inCart))) << "the cart of a failed sale was lost";
    EXPECT_EQ(posts()[1].header("X-Idempotency-Key"), key) << "a failed fiscal sale went again under a new key";

    if (app.shows(find::key("payment-complete"))) app.press(GDK_KEY_Escape);
    server.loseAnswers("POST", "/api/orders/orders/", [records](const httplib::Request& req) { records->take(req); });
    chargeByKeyboard(app, "5000");
    app.waitUntil([&] { return posts().size() == 3; }, "the sale to be sent a third time");
    app.waitUntil([&] { return records->count() == 1; }, "the server to record the sale");
    app.settle();
    app.screenshot("lost");
    EXPECT_EQ(posts()[2].header("X-Idempotency-Key"), key);
    closeTheReceiptPreview(app);

    server.keepAnswers("POST", "/api/orders/orders/");
    expectTheKeptSaleRecordedOnce(app, server, *records, key, 4);
  });
}

// A fiscal sale made while the till works offline is signed on the device with the terminal's offline
// set-up: the server's last serial 63 makes it serial 64 (invoice number ending "-BA"), taxpayer 12345 and
// position 1 begin it "DA5-B-". Back online the sale goes once, under one key, with the signed receipt in its
// fiscal metadata and never the terminal's secret key.
TEST_F(AppWindowTest, AFiscalSaleSignedOfflineReachesTheServerOnceWithItsSignature) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    serveAFiscalRegister(server);
    server.answer("/api/pos-sessions/registers/2/mra-eis-offline-signing/",
                  {{"taxpayer_id", 12345}, {"terminal_position", 1}, {"secret_key", "terminal-secret-0042"},
                   {"validation_base_url", "https://verify.example/check/"}, {"last_serial", 63}});
    auto records = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/orders/orders/", [records](const httplib::Request& req) {
      records->take(req);
      const json body = json::parse(req.body, nullptr, false);
      const json receipt = body.is_object() ? body.value("fiscal_metadata", json::object()).value("device_offline_receipt", json::object())
                                            : json::object();
      return std::pair<int, json>{201, {{"id", 79}, {"order_number", "ORD-0079"}, {"status", "completed"},
                                        {"total", body.is_object() ? body.value("total", json(0)) : json(0)},
                                        {"items", {{{"id", 902}, {"product", 101}, {"quantity", 1}}}},
                                        {"mra_eis_status", "pending"},
                                        {"mra_eis_invoice_number", receipt.value("invoice_number", "")},
                                        {"created_at", "2024-05-01T09:00:00Z"}}};
    });
    // A product whose name runs long, mixes scripts and emoji and carries control characters.
    const std::string name = "Mkate wa ngano \xF0\x9F\x8D\x9E \xD8\xAE\xD8\xA8\xD8\xB2 wholemeal seeded sandwich loaf family size\x1b@\x07";
    server.route("GET", "/api/products/", [name](const httplib::Request&) {
      const json product{{"id", 101}, {"name", name}, {"sku", "SKU-1"}, {"barcode", "6009000000101"}, {"price", 650},
                         {"selling_price", 650}, {"stock_quantity", 7}, {"is_active", true}, {"track_inventory", true}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({product})}}};
    });
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Mkate wa ngano")); })) << "the session did not open";
    app.waitUntil([&] { return !server.requestsTo("/api/pos-sessions/registers/2/mra-eis-offline-signing/").empty(); },
                  "the till to fetch the register's offline signing set-up");
    app.settle(server);
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::textContaining("Mkate wa ngano").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Mkate wa ngano").inside(find::key("till-cart"))); }, "the sale's line");
    app.screenshot("unusual_name_in_cart");
    chargeByKeyboard(app, "5000");
    app.waitUntil([&] { return !app.shows(find::key("payment-complete")); }, "the sale to be completed");
    EXPECT_FALSE(app.shows(find::textContaining("Offline fiscal signing is not ready"))) << "the sale was not signed";
    if (app.spinUntil([&] { return app.shows("Receipt Preview"); }, 5s)) {
      app.settle();
      app.screenshot("signed_receipt");
      app.press(GDK_KEY_Escape);
      app.waitUntil([&] { return !app.shows("Receipt Preview"); }, "the receipt preview to close");
    }
    EXPECT_TRUE(server.requestsTo("POST", "/api/orders/orders/").empty()) << "a sale was sent while offline";

    app.click(find::textContaining("Offline"));
    app.waitUntil([&] { return app.shows(find::key("work-offline")); }, "the sync sheet");
    app.click(find::key("work-offline"));
    app.press(GDK_KEY_Escape);
    const auto posts = [&] { return server.requestsTo("POST", "/api/orders/orders/"); };
    app.waitUntil([&] { return !posts().empty(); }, "the signed sale to reach the server", 60s);
    app.settle(server);
    app.screenshot("replayed");
    ASSERT_EQ(records->count(), 1u);
    const std::string key = posts().front().header("X-Idempotency-Key");
    for (const auto& sent : posts()) EXPECT_EQ(sent.header("X-Idempotency-Key"), key);
    const json sent = json::parse(posts().front().body, nullptr, false);
    ASSERT_TRUE(sent.is_object());
    const json fiscal = sent.value("fiscal_metadata", json::object());
    EXPECT_EQ(fiscal.value("issued_offline", json()), true) << fiscal.dump();
    const json receipt = fiscal.value("device_offline_receipt", json::object());
    const std::string number = receipt.value("invoice_number", "");
    EXPECT_TRUE(number.starts_with("DA5-B-") && number.ends_with("-BA")) << receipt.dump();
    EXPECT_EQ(receipt.value("offline_signature", "").size(), 43u) << receipt.dump();
    EXPECT_TRUE(receipt.value("validation_url", "").starts_with("https://verify.example/check/?TI=")) << receipt.dump();
    EXPECT_EQ(posts().front().body.find("terminal-secret-0042"), std::string::npos) << "the terminal's secret key went with the sale";
  });
}

// The manager links the register to its fiscal terminal from the register's page, by keyboard: the
// activation code is typed masked, and its answer is lost on the way back (the server linked it), so the
// page says it may have been recorded and Enter on "Activate Terminal" goes again under the same key. Then a
// fiscal receipt is cancelled: a 409 in the server's words leaves the dialog with what was typed, a lost
// answer says it may have been recorded, and the next submit goes under the same key; the server holds one
// activation and one cancellation. At 420 wide in dark mode the dialog shows whole.
TEST_F(AppWindowTest, AManagerLinksTheTerminalAndCancelsAReceiptOnceThroughLostAnswers) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    const json front{{"id", 2}, {"name", "Front"}, {"code", "R2"}, {"is_active", true}, {"device_id", "TILL-2"}, {"opening_float", 1250.5}};
    json linked = front;
    linked.update({{"mra_eis_enabled", true}, {"mra_eis_has_credentials", true}, {"mra_eis_terminal_id", "T-77"},
                   {"mra_eis_terminal_position", "1"}, {"mra_eis_config_versions", {{"taxpayer_id", "12345"}}}});
    server.answer("/api/tenant-config/integrations/",
                  json::array({{{"id", 1}, {"name", "MRA EIS"}, {"integration_type", "tax_authority"}, {"provider_key", "mra_eis"},
                                {"is_enabled", true}}}));
    server.answer("/api/pos-sessions/registers/", json::array({front}));
    server.answer("/api/pos-sessions/registers/2/", front);
    const std::string activate = "/api/pos-sessions/registers/2/activate-mra-eis-terminal/";
    const std::string cancel = "/api/pos-sessions/registers/2/mra-eis-cancel-receipt/";
    auto activations = std::make_shared<KeyedRecords>();
    auto cancellations = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", activate, [&server, activations, linked](const httplib::Request& req) {
      activations->take(req);
      server.answer("/api/pos-sessions/registers/", json::array({linked}));
      server.answer("/api/pos-sessions/registers/2/", linked);
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/settings/registers");
    app.waitUntil([&] { return app.shows("Front"); }, "the registers");
    app.click(find::text("Front"));
    app.waitUntil([&] { return app.shows(find::key("mra-code-field")); }, "the register's fiscal link");
    for (int step = 0; step < 60 && !focusInside(app, "mra-code-field"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "mra-code-field")) << "Tab never reached the activation code";
    app.type("TAC-9F3K-77QP", kPersonTyping);
    app.settle();
    app.screenshot("code_typed");
    for (int step = 0; step < 10 && !focusInside(app, "mra-activate"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "mra-activate")) << "Tab never reached the activation";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return activations->count() == 1; }, "the server to link the terminal");
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the unknown outcome to be said");
    app.screenshot("activation_lost");

    server.keepAnswers("POST", activate);
    server.route("POST", activate, [activations, linked](const httplib::Request& req) {
      activations->take(req);
      return std::pair<int, json>{200, {{"register", linked}, {"message", "Terminal T-77 activated."}}};
    });
    if (!app.shows(find::key("mra-tool-cancel-receipt"))) {
      // The page read the register again and may show it linked already; otherwise the code is still there.
      for (int step = 0; step < 10 && !focusInside(app, "mra-activate"); ++step) app.press(GDK_KEY_Tab);
      if (focusInside(app, "mra-activate") && app.takesTaps(find::key("mra-activate"))) app.press(GDK_KEY_Return);
    }
    app.waitUntil([&] { return app.shows(find::key("mra-tool-cancel-receipt")); }, "the linked terminal's tools");
    app.settle(server);
    const auto activationPosts = server.requestsTo("POST", activate);
    ASSERT_FALSE(activationPosts.empty());
    for (const auto& sent : activationPosts) {
      EXPECT_EQ(sent.header("X-Idempotency-Key"), activationPosts.front().header("X-Idempotency-Key"));
      EXPECT_EQ(json::parse(sent.body, nullptr, false).value("activation_code", ""), "TAC-9F3K-77QP");
    }
    EXPECT_EQ(activations->count(), 1u);
    app.screenshot("linked");

    auto presses = std::make_shared<std::atomic<int>>(0);
    server.route("POST", cancel, [presses, cancellations](const httplib::Request& req) {
      if (presses->fetch_add(1) == 0) return std::pair<int, json>{409, {{"detail", "Receipt DA5-B-JYrT-BA has a cancellation request pending."}}};
      cancellations->take(req);
      return std::pair<int, json>{200, {{"response", {{"data", {{"approvalStatus", 1}}}}}}};
    });
    // Opens the cancellation dialog and types the receipt number and, after Tab, the reason.
    const auto typeACancellation = [&](const std::string& receipt, const std::string& reason) {
      app.reveal(find::key("mra-tool-cancel-receipt"));
      app.click(find::key("mra-tool-cancel-receipt"));
      app.waitUntil([&] { return focusInside(app, "mra-cancel-receipt"); }, "the cancellation dialog at its receipt number");
      app.type(receipt, kPersonTyping);
      app.press(GDK_KEY_Tab);
      app.type(reason, kPersonTyping);
    };
    typeACancellation("DA5-B-JYrT-BA", "Wrong buyer on the receipt");
    for (int step = 0; step < 10 && !focusInside(app, "mra-cancel-submit"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "mra-cancel-submit")) << "Tab never reached Submit request";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("cancellation request pending")); }, "the refusal in the server's words");
    EXPECT_TRUE(app.shows(find::key("mra-cancel-submit"))) << "the refused cancellation closed its dialog";
    EXPECT_EQ(keyedFieldText(app, "mra-cancel-reason"), "Wrong buyer on the receipt");
    app.screenshot("cancellation_refused");

    server.loseAnswers("POST", cancel, [cancellations](const httplib::Request& req) { cancellations->take(req); });
    app.click(find::key("mra-cancel-submit"));
    app.waitUntil([&] { return cancellations->count() == 1; }, "the server to take the cancellation");
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the unknown outcome to be said");
    EXPECT_TRUE(app.shows(find::key("mra-cancel-submit"))) << "a cancellation of unknown outcome closed its dialog";
    app.appearance(true);
    app.resize(420, 800);
    app.settle();
    app.screenshot("cancellation_lost_compact_dark");

    server.keepAnswers("POST", cancel);
    app.click(find::key("mra-cancel-submit"));
    app.waitUntil([&] { return !app.shows(find::key("mra-cancel-submit")); }, "the cancellation to be answered");
    app.waitUntil([&] { return app.shows(find::textContaining("cancellation submitted")); }, "the cancellation to be confirmed");
    app.screenshot("cancelled");
    const auto cancelPosts = server.requestsTo("POST", cancel);
    ASSERT_EQ(cancelPosts.size(), 3u);
    const std::string key = cancelPosts[0].header("X-Idempotency-Key");
    for (const auto& sent : cancelPosts) {
      EXPECT_EQ(sent.header("X-Idempotency-Key"), key);
      EXPECT_EQ(json::parse(sent.body, nullptr, false),
                (json{{"receipt_number", "DA5-B-JYrT-BA"}, {"reason", "Wrong buyer on the receipt"}}));
    }
    EXPECT_EQ(cancellations->count(), 1u);

    // Escape leaves a cancellation begun by keyboard: nothing is sent.
    typeACancellation("DA5-B-JYrT-BB", "Duplicate sale");
    app.settle();
    app.screenshot("cancellation_typed_compact_dark");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("mra-cancel-submit")); }, "Escape to close the cancellation dialog");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", cancel).size(), 3u) << "a cancellation left by Escape was sent";
  });
}

}  // namespace

namespace {

using namespace app_window;

// A sale made offline waits on the device; from the sales list its page prints its receipt again: the
// preview shows, and Escape closes it back to the sale. Nothing of it is sent while offline.
TEST_F(AppWindowTest, AQueuedSalesReceiptIsPrintedAgainFromItsPage) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_order", "orders.change_order", "view_invoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the session did not open";
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::text("Bread loaf").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(find::key("till-cart"))); }, "the sale's line");
    chargeByKeyboard(app, "1000");
    app.waitUntil([&] { return !app.shows(find::key("payment-complete")); }, "the sale to be completed");
    closeTheReceiptPreview(app);

    appRouterOf(app).go("/sales/orders");
    app.waitUntil([&] { return app.shows(find::key("sales-orders-filters")); }, "the sales list");
    app.waitUntil([&] { return app.shows(find::textContaining("OFF-")); }, "the sale waiting on the device in the list");
    app.screenshot("sales_list_offline");
    // Waiting on the device, the sale reads so in the list and on its page, beside its status.
    EXPECT_TRUE(app.shows(find::text("Pending sync"))) << "the list shows the sale waiting on the device as done";
    app.click(find::textContaining("OFF-").first());
    app.waitUntil([&] { return app.shows("Receipt"); }, "the sale's page with its receipt action");
    app.screenshot("queued_sale");
    EXPECT_TRUE(app.shows(find::text("Pending sync").inside(find::key("order-header"))))
        << "the page of the sale waiting on the device shows it as done";
    app.click(find::text("Receipt").inside(find::kind(typeid(ui::Button))));
    app.waitUntil([&] { return app.shows(find::key("receipt-print")); }, "the receipt preview");
    app.settle();
    app.screenshot("queued_receipt");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("receipt-print")); }, "Escape to close the preview");
    EXPECT_TRUE(app.shows(find::textContaining("OFF-"))) << "the sale's page left with its preview";

    // Its invoice, made on the device with it, waits too.
    appRouterOf(app).go("/sales/invoices");
    app.waitUntil([&] { return app.shows(find::textContaining("OFF-INV-")); }, "the sale's invoice waiting on the device in the list");
    EXPECT_TRUE(app.shows(find::text("Pending sync"))) << "the list shows the invoice waiting on the device as done";
    app.click(find::textContaining("OFF-INV-").first());
    app.waitUntil([&] { return app.shows(find::key("invoice-header")); }, "the invoice's page");
    app.screenshot("queued_invoice");
    EXPECT_TRUE(app.shows(find::text("Pending sync").inside(find::key("invoice-header"))))
        << "the page of the invoice waiting on the device shows it as done";
    EXPECT_TRUE(server.requestsTo("POST", "/api/orders/orders/").empty()) << "a sale was sent while offline";
  });
}

}  // namespace

namespace {

using namespace app_window;

// A customer on a sale: picked from the sheet, taken off and picked again; sold while working offline, the
// sale waits on the device (its record there names no customer: the customer goes in the queued body) and
// reaches the server with the customer once the till is back online; the next sale starts with the walk-in
// customer.
TEST_F(AppWindowTest, ACustomerOnASaleMadeOfflineGoesWithIt) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_order", "orders.change_order", "view_invoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/customers/customers/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 9}, {"full_name", "Grace Phiri"}, {"is_active", true},
                                             {"phone", "0999 123 456"}, {"email", "grace@example.com"}}})}});
    ASSERT_NO_FATAL_FAILURE(openTheTillWithABreadLoaf(app));
    const Finder inCart = find::key("till-cart");
    const auto pickGrace = [&] { pickCustomerAtTheTill(app, "Grace Phiri"); };
    pickGrace();
    app.screenshot("customer_picked");
    app.click(find::key("cart-customer-remove"));
    app.waitUntil([&] { return app.shows(find::text("Walk-in customer").inside(inCart)); }, "the customer to come off the sale");
    pickGrace();

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    chargeByKeyboard(app, "1000");
    app.waitUntil([&] { return !app.shows(find::key("payment-complete")); }, "the sale to be completed");
    closeTheReceiptPreview(app);
    app.waitUntil([&] { return app.shows(find::text("Cart is empty")); }, "the sold cart to empty");
    app.click(find::text("Fanta 500ml").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Fanta 500ml").inside(inCart)); }, "the next sale's line");
    EXPECT_TRUE(app.shows(find::text("Walk-in customer").inside(inCart))) << "the next sale starts with the last sale's customer";

    appRouterOf(app).go("/sales/orders");
    app.waitUntil([&] { return app.shows(find::textContaining("OFF-")); }, "the sale waiting on the device in the list");
    app.screenshot("queued_with_customer");
    EXPECT_TRUE(server.requestsTo("POST", "/api/orders/orders/").empty()) << "a sale was sent while offline";

    app.click(find::textContaining("Offline"));
    app.waitUntil([&] { return app.shows(find::key("work-offline")); }, "the sync sheet");
    app.click(find::key("work-offline"));
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/orders/orders/").empty(); }, "the queued sale to reach the server", 60s);
    const json sent = json::parse(server.requestsTo("POST", "/api/orders/orders/").front().body, nullptr, false);
    EXPECT_EQ(sent.value("customer_id", json()), 9) << sent.dump();
  });
}

// A split payment by keyboard alone: Tab reaches "Split payment" in the payment panel and Enter opens the
// split dialog, which Escape leaves with nothing sent; opened again, the cash part is typed, Tab leads on to
// "Confirm payments" and Enter sends the sale to the split checkout with both tenders, a code scanned
// before the confirm losing nothing.
TEST_F(AppWindowTest, ASplitPaymentIsMadeByKeyboardAlone) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    const auto method = [](int id, const char* name, const char* type, bool isDefault) {
      return json{{"id", id}, {"name", name}, {"method_type", type}, {"display_order", id}, {"is_default", isDefault},
                  {"is_active", true}, {"use_at_till", true}};
    };
    server.answer("/api/tenant-config/payment-methods/", json::array({method(1, "Cash", "cash", true), method(2, "Card", "card", false)}));
    server.route("POST", "/api/orders/orders/split-checkout/", [](const httplib::Request&) {
      return std::pair<int, json>{201, {{"id", 79}, {"order_number", "ORD-0079"}, {"status", "completed"}, {"total", 650},
                                        {"items", json::array()}, {"created_at", "2024-05-01T09:00:00Z"}}};
    });
    ASSERT_NO_FATAL_FAILURE(openTheTillWithABreadLoaf(app));
    app.press(GDK_KEY_F2);
    app.press(GDK_KEY_Return);  // the empty search: charge
    app.waitUntil([&] { return app.shows(find::key("payment-split")); }, "the payment panel with its split payment");
    const auto toSplit = tabUntil(app, "payment-split", 30);
    ASSERT_TRUE(focusInside(app, "payment-split")) << "Tab never reached Split payment: " << ::testing::PrintToString(toSplit);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("Confirm payments"); }, "Enter to open the split dialog");
    app.screenshot("split_dialog");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Confirm payments"); }, "Escape to leave the split dialog");
    EXPECT_TRUE(app.shows(find::key("payment-complete"))) << "Escape out of the split dialog closed the payment panel too";

    tabUntil(app, "payment-split", 30);  // none when the focus came back to it
    ASSERT_TRUE(focusInside(app, "payment-split")) << "Tab never reached Split payment again";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("Confirm payments"); }, "Enter to open the split dialog again");
    const auto toAmount = tabUntil(app, "split-amount-1", 8);
    ASSERT_TRUE(focusInside(app, "split-amount-1")) << "Tab never reached the cash amount: " << ::testing::PrintToString(toAmount);
    app.type("300", kPersonTyping);
    for (int step = 0; step < 8 && focusedLabel(app) != "Confirm payments"; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("split_by_keyboard");
    ASSERT_EQ(focusedLabel(app), "Confirm payments") << "Tab never reached Confirm payments";
    // A code scanned meanwhile is refused with a notice over the till; the split is not lost to it.
    app.scan("SKU-XYZ");
    app.waitUntil([&] { return app.shows(find::textContaining("Payment in progress")); }, "the scan's notice");
    app.settle();
    ASSERT_EQ(focusedLabel(app), "Confirm payments") << "the scan moved the keys off Confirm payments";
    EXPECT_TRUE(server.requestsTo("POST", "/api/orders/orders/split-checkout/").empty()) << "the split was sent before it was confirmed";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/orders/orders/split-checkout/").empty(); }, "the split sale to reach the server");
    app.settle(server);
    const auto sent = server.requestsTo("POST", "/api/orders/orders/split-checkout/");
    ASSERT_EQ(sent.size(), 1u);
    const json body = json::parse(sent.front().body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body.contains("payment_tenders")) << sent.front().body;
    const json& tenders = body["payment_tenders"];
    ASSERT_EQ(tenders.size(), 2u) << tenders.dump();
    EXPECT_EQ(tenders[0].value("payment_method_config_id", json()), 1);
    EXPECT_EQ(tenders[0].value("amount", ""), "300.00");
    EXPECT_EQ(tenders[1].value("payment_method_config_id", json()), 2);
    EXPECT_EQ(tenders[1].value("amount", ""), "350.00");
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
    EXPECT_TRUE(server.requestsTo("POST", "/api/orders/orders/").empty()) << "the split sale also went as a plain sale";
  });
}

// The till of the business entered, through the sidebar when another page shows, with its session open
// (opened at the gate when it asks for one).
void openTheTillOfTheBusiness(AppWindow& app) {
  if (!app.shows(find::key("gate-submit")) && !app.shows(find::key("till-session-bar"))) app.click(find::text("Terminal").last());
  app.waitUntil([&] { return app.shows(find::key("gate-submit")) || app.shows(find::key("till-session-bar")); }, "the till");
  if (app.shows(find::key("gate-submit"))) app.click(find::key("gate-submit"));
  app.waitUntil([&] { return app.shows("Fanta 500ml"); }, "the till's products");
}

// A cart held in one business never shows in another: held at acme's till, it is listed there; in shop,
// whose server list fails so that the page falls back to the device's copy, it is not; back in acme it is
// listed again, and signing out from the held carts leaves nothing of them.
TEST_F(AppWindowTest, ACartHeldInOneBusinessNeverShowsInAnother) {
  run({}, [](AppWindow& app, AccountServer& server) {
    struct Held {
      std::mutex mutex;
      json acme = json::array();
    };
    auto held = std::make_shared<Held>();
    server.route("POST", "/api/pos-sessions/held-orders/", [held](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      json order{{"id", 8}, {"label", body.value("label", "")}, {"session", body.value("session", json(40))}, {"status", "held"},
                 {"cart_total", body.value("cart_total", json(500))}, {"held_at", "2024-05-01T09:15:00Z"},
                 {"cart_data", body.value("cart_data", json::object())}};
      std::lock_guard lock(held->mutex);
      if (req.get_header_value("X-Tenant-Schema") == "acme") held->acme.push_back(order);
      return std::pair<int, json>{201, order};
    });
    server.route("GET", "/api/pos-sessions/held-orders/", [held](const httplib::Request& req) {
      if (req.get_header_value("X-Tenant-Schema") != "acme") return std::pair<int, json>{500, {{"detail", "Internal server error"}}};
      std::lock_guard lock(held->mutex);
      return std::pair<int, json>{200, {{"results", held->acme}}};
    });
    signInTo(app, "acme Ltd");
    app.resize(1280, 720);
    openTheTillOfTheBusiness(app);
    app.click(find::text("Fanta 500ml").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Charge")); }, "the sale's line");
    app.click(find::text("Hold").first());
    app.waitUntil([&] { return app.shows(find::textContaining("Order held")); }, "the cart to be held");
    app.click(find::text("Held Orders").first());
    app.waitUntil([&] { return app.shows(find::key("resume-8")); }, "acme's held cart in its list");
    app.screenshot("held_in_acme");

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    openTheTillOfTheBusiness(app);
    app.click(find::text("Held Orders").first());
    app.waitUntil(
        [&] {
          for (const auto& read : server.requestsTo("GET", "/api/pos-sessions/held-orders/")) {
            if (read.header("X-Tenant-Schema") == "shop") return true;
          }
          return false;
        },
        "shop's held carts to be read");
    app.settle(server);
    app.screenshot("held_in_shop");
    EXPECT_FALSE(app.shows(find::key("resume-8"))) << "acme's held cart shows in shop";

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 1, "acme Ltd", 2);
    if (!app.shows(find::key("resume-8"))) app.click(find::text("Held Orders").first());
    app.waitUntil([&] { return app.shows(find::key("resume-8")); }, "acme's held cart back in its list");
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the held carts never reached the sign-in screen";
    app.settle();
    EXPECT_FALSE(app.shows(find::key("resume-8")));
    app.screenshot("held_signed_out");
  });
}

// A coupon on the sale by keyboard alone: Tab reaches "Coupon code", Enter opens its entry, which takes
// what is typed, and Tab and Enter on Apply put the server's discount on the cart's total.
TEST_F(AppWindowTest, ACouponIsAppliedByKeyboardAlone) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/discounts/apply-promotion/", {{"applied", true}, {"discount_amount", 150}, {"message", "Promotion applied"}});
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the session did not open";
    app.press(GDK_KEY_F2);
    app.type("Bread", kPersonTyping);
    app.waitUntil([&] { return !app.shows("Fanta 500ml"); }, "the search to narrow the cards");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(find::key("till-cart"))); }, "the sale's line");
    const auto tabTo = [&](const std::string& key) {
      for (int step = 0; step < 80 && !focusInside(app, key); ++step) app.press(GDK_KEY_Tab);
      return focusInside(app, key);
    };
    // From the emptied search, past all the product cards (one stop, the arrows move among them).
    app.press(GDK_KEY_F2);
    app.press(GDK_KEY_BackSpace);
    app.waitUntil([&] { return app.shows("Fanta 500ml"); }, "the emptied search to show every card");
    const std::vector<std::string> toCoupon = tabUntil(app, "cart-coupon", 10);
    ASSERT_TRUE(focusInside(app, "cart-coupon")) << "Tab does not reach the coupon in a few presses: " << ::testing::PrintToString(toCoupon);
    app.screenshot("coupon_focus");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("cart-coupon-field")); }, "the coupon entry");
    EXPECT_TRUE(focusInside(app, "cart-coupon-field")) << "the opened entry did not take the keyboard";
    app.type("SAVE150", kPersonTyping);
    app.screenshot("coupon_typed");
    ASSERT_EQ(keyedFieldText(app, "cart-coupon-field"), "SAVE150") << "what was typed into the opened entry went nowhere";
    // Enter anywhere on the till charges; Tab leads on to Apply, which Enter presses.
    ASSERT_TRUE(tabTo("cart-coupon-apply")) << "Tab never reached Apply";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("cart-discount")); }, "the coupon's discount in the cart");
    app.screenshot("coupon_applied");
    const auto applies = server.requestsTo("POST", "/api/discounts/apply-promotion/");
    ASSERT_EQ(applies.size(), 1u);
    EXPECT_EQ(json::parse(applies.front().body).value("promotion_code", ""), "SAVE150");
    EXPECT_TRUE(app.shows("MK 500.00")) << "the total does not take the discount off";
    darkAndCompact(app, "coupon_applied");

    // Taken off again by keyboard after the resizes: Tab reaches "Coupon code" (past the product cards,
    // one stop), Enter opens it, and Tab and Enter on its close button take the discount off.
    const std::vector<std::string> passed = tabUntil(app, "cart-coupon", 80);
    ASSERT_TRUE(focusInside(app, "cart-coupon")) << "Tab never reached the coupon after the resizes: " << ::testing::PrintToString(passed);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("cart-coupon-close")); }, "the coupon entry with its close button");
    ASSERT_TRUE(tabTo("cart-coupon-close")) << "Tab never reached the coupon's close button";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::key("cart-discount")); }, "the coupon's discount to come off");
    app.screenshot("coupon_removed");
    EXPECT_TRUE(app.shows("MK 650.00")) << "the total still takes the discount off";
    EXPECT_EQ(server.requestsTo("POST", "/api/discounts/apply-promotion/").size(), 1u) << "taking the coupon off sent it again";
  });
}

}  // namespace

namespace {

using namespace app_window;

// The till's device sheet, as a cashier sets up a network receipt printer that is not there: an empty
// address and a port out of range are refused, the test print to a printer nobody answers says it failed,
// Escape closes the sheet without saving, and Save keeps the printer for the next opening.
TEST_F(AppWindowTest, TheDeviceSheetTestsAnAbsentNetworkPrinterAndKeepsWhatIsSaved) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); })) << "the session never opened";
    const auto openSheet = [&] {
      app.click(find::key("session-bar-devices"));
      app.waitUntil([&] { return app.shows("Save Settings"); }, "the device sheet");
    };
    const Finder address = find::kind(typeid(ui::EditableText)).inside(find::hint("e.g. 192.168.1.100"));
    const Finder port = find::kind(typeid(ui::EditableText)).inside(find::hint("9100"));
    const auto retype = [&](const Finder& field, const std::string& text) {
      app.reveal(field);  // below the printer types, as a person scrolls to it
      app.click(field);
      app.press(GDK_KEY_End);
      for (int i = 0; i < 24; ++i) app.press(GDK_KEY_BackSpace);
      app.type(text, kPersonTyping);
    };
    openSheet();
    app.screenshot("sheet");
    app.click(find::text("Network Thermal"));
    app.waitUntil([&] { return app.shows("Printer IP Address"); }, "the network printer's fields");
    app.click(find::text("Test Print"));
    app.waitUntil([&] { return app.shows("Enter the network printer IP address."); }, "an empty address to be refused");
    retype(address, " 127.0.0.1 ");
    retype(port, "70000");
    app.screenshot("port_typed");
    app.click(find::text("Save Settings"));
    app.waitUntil([&] { return app.shows("Printer port must be between 1 and 65535."); }, "the port to be refused");
    EXPECT_TRUE(app.shows("Save Settings")) << "a refused save closed the sheet";

    retype(port, "1");  // nothing listens there
    app.click(find::text("Test Print"));
    app.waitUntil([&] { return app.shows(find::textContaining("Test print failed")); }, "the absent printer to be said");
    app.settle();
    app.screenshot("absent_printer");
    EXPECT_TRUE(app.shows("Test Print")) << "the test print never ended";
    darkAndCompact(app, "absent_printer");

    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Save Settings"); }, "Escape to close the sheet");
    openSheet();
    EXPECT_FALSE(app.shows("Printer IP Address")) << "the sheet closed with Escape saved the network printer";

    app.click(find::text("Network Thermal"));
    app.waitUntil([&] { return app.shows("Printer IP Address"); }, "the network printer's fields");
    retype(address, " 127.0.0.1 ");
    retype(port, "9101");
    app.click(find::text("Save Settings"));
    app.waitUntil([&] { return app.shows("Device settings saved"); }, "the settings to be saved");
    openSheet();
    app.waitUntil([&] { return app.shows("Printer IP Address"); }, "the saved network printer");
    const auto textOf = [&](const Finder& field) {
      const auto fields = app.all(field);
      return fields.size() == 1 ? fields.front()->textContent() : std::string("(no single field)");
    };
    EXPECT_EQ(textOf(address), "127.0.0.1");
    EXPECT_EQ(textOf(port), "9101");
    app.screenshot("saved_printer");
  });
}

}  // namespace

namespace {

using namespace app_window;

// A sale sent to the server first (its register is linked to the e-invoicing authority), which takes it and,
// after a pause in which Pay is pressed again, answers with an object that names no order (no id, total or
// lines): one sale is sent; the till keeps it on the device under its key, as a sale whose answer was lost,
// empties the cart and sells on, and the sync sends it again under that key, so the server holds one sale.
// A line scanned and taken off again goes nowhere; the tender is typed as the business writes it ("1,000")
// and its change goes with the sale.
TEST_F(AppWindowTest, ASaleAnsweredWithNoOrderIsKeptUnderItsKeyAndRecordedOnce) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    serveAFiscalRegister(server);
    auto records = std::make_shared<KeyedRecords>();
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto running = std::make_shared<std::atomic<bool>>(false);
    auto sentWhileRunning = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/orders/orders/", [records, answered, running, sentWhileRunning](const httplib::Request& req) {
      records->take(req);
      if (*running) ++*sentWhileRunning;
      if (answered->fetch_add(1) == 0) {
        *running = true;
        std::this_thread::sleep_for(1500ms);  // the sale runs while the cashier presses again
        *running = false;
        return std::pair<int, json>{201, {{"detail", "Created"}}};
      }
      const json body = json::parse(req.body, nullptr, false);
      return std::pair<int, json>{201, {{"id", 78}, {"order_number", "ORD-0078"}, {"status", "completed"},
                                        {"total", body.is_object() ? body.value("total", json(0)) : json(0)},
                                        {"items", {{{"id", 901}, {"product", 101}, {"quantity", 1}}}},
                                        {"mra_eis_status", "submitted"}, {"created_at", "2024-05-01T09:00:00Z"}}};
    });
    ASSERT_NO_FATAL_FAILURE(openTheTillWithABreadLoaf(app));
    const Finder inCart = find::key("till-cart");
    app.scan("6009000000100");
    app.waitUntil([&] { return app.shows(find::text("Fanta 500ml").inside(inCart)); }, "the scanned line");
    app.click(find::text("Fanta 500ml").inside(keyStartingWith("cart-line-")).first());
    app.settle();
    app.press(GDK_KEY_Delete);
    app.waitUntil([&] { return !app.shows(find::text("Fanta 500ml").inside(inCart)); }, "Delete to take the line off");
    app.screenshot("line_taken_off");

    const auto posts = [&] { return server.requestsTo("POST", "/api/orders/orders/"); };
    app.press(GDK_KEY_F2);
    app.press(GDK_KEY_Return);  // the empty search: charge
    app.waitUntil([&] { return app.shows(find::key("payment-complete")); }, "the payment panel");
    darkAndCompact(app, "payment");
    app.resize(420, 820);
    app.settle();
    app.screenshot("payment_compact");
    const auto complete = app.all(find::key("payment-complete"));
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_TRUE(app.reaches(*complete.front(), complete.front()->globalRect().center())) << "Complete is out of reach at 420";
    app.resize(1280, 720);
    app.settle();
    app.settle();
    app.type("1,000", kPersonTyping);
    app.waitUntil([&] { return app.shows(find::text("MK 350.00").inside(find::key("payment-panel"))); }, "the change of the typed tender");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return answered->load() == 1; }, "the sale to reach the server");
    app.press(GDK_KEY_Return);  // again, while the sale runs
    if (app.shows(find::key("payment-complete"))) app.click(find::key("payment-complete"));
    app.screenshot("pressed_again");
    app.waitUntil([&] { return !app.shows(find::textContaining("Processing sale")); }, "the server to answer the sale");
    app.settle();
    app.screenshot("answer_without_order");
    EXPECT_FALSE(app.shows(find::textContaining("already recorded"))) << "the till took the answer for another sale's order";
    EXPECT_FALSE(app.shows(find::textContaining("Bread loaf").inside(inCart))) << "the sold line stayed in the cart";
    EXPECT_EQ(sentWhileRunning->load(), 0) << "a second press sent the sale again";
    const std::string key = posts().front().header("X-Idempotency-Key");
    ASSERT_FALSE(key.empty());
    const json sent = json::parse(posts().front().body, nullptr, false);
    EXPECT_EQ(sent.value("change_amount", json()), 350) << sent.dump();
    EXPECT_EQ(sent.value("items", json()).size(), 1u) << "the line taken off was sold";
    closeTheReceiptPreview(app);

    expectTheKeptSaleRecordedOnce(app, server, *records, key, 2);
  });
}

}  // namespace

namespace {

using namespace app_window;

// A sale of acme's that the server takes slowly while the cashier switches to shop: shop's till shows none
// of it and no request goes under acme once shop is entered. Back in acme the till cannot know the sale's
// outcome: its cart comes back with its key, and charged again it goes under that key, so the server holds
// the sale once.
TEST_F(AppWindowTest, ASaleStillRunningWhenTheBusinessIsLeftStaysOneSaleOfItsBusiness) {
  run({}, [](AppWindow& app, AccountServer& server) {
    serveAFiscalRegister(server);
    auto records = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/orders/orders/", [records](const httplib::Request& req) {
      const bool first = records->take(req);
      if (first) std::this_thread::sleep_for(5s);  // still running while the business is left
      const json body = json::parse(req.body, nullptr, false);
      return std::pair<int, json>{201, {{"id", 78}, {"order_number", "ORD-0078"}, {"status", "completed"},
                                        {"total", body.is_object() ? body.value("total", json(0)) : json(0)},
                                        {"items", {{{"id", 901}, {"product", 101}, {"quantity", 1}}}},
                                        {"mra_eis_status", "submitted"}, {"created_at", "2024-05-01T09:00:00Z"}}};
    });
    signInTo(app, "acme Ltd");
    app.resize(1280, 720);
    openTheTillOfTheBusiness(app);
    const Finder inCart = find::key("till-cart");
    app.click(find::text("Bread loaf").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(inCart)); }, "the sale's line");
    chargeByKeyboard(app, "1000");
    app.waitUntil([&] { return records->count() == 1; }, "the sale to reach the server");

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    const std::size_t enteredShop = server.requests().size();
    openTheTillOfTheBusiness(app);
    app.settle(server);
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/orders/orders/").empty(); }, "the sale's answer");
    app.spinUntil([] { return false; }, 6s);  // the answer comes back while shop is open
    app.settle(server);
    app.screenshot("shop_after_the_answer");
    EXPECT_TRUE(app.shows("Cart is empty")) << "shop's till shows acme's cart";
    EXPECT_FALSE(app.shows(find::textContaining("ORD-0078"))) << "acme's sale is told in shop";
    const auto requests = server.requests();
    for (std::size_t i = enteredShop; i < requests.size(); ++i) {
      EXPECT_NE(requests[i].header("X-Tenant-Schema"), "acme") << requests[i].method << " " << requests[i].path;
    }

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 1, "acme Ltd", 2);
    openTheTillOfTheBusiness(app);
    app.settle(server);
    app.screenshot("back_in_acme");
    const auto posts = [&] { return server.requestsTo("POST", "/api/orders/orders/"); };
    ASSERT_EQ(posts().size(), 1u);
    if (app.shows(find::textContaining("Bread loaf").inside(inCart))) {
      chargeByKeyboard(app, "1000");
      app.waitUntil([&] { return posts().size() == 2; }, "the cart to be charged again");
      app.waitUntil([&] { return app.shows("Cart is empty"); }, "the sale to be completed");
      app.settle(server);
      app.screenshot("charged_again");
      EXPECT_EQ(posts()[1].header("X-Idempotency-Key"), posts()[0].header("X-Idempotency-Key"));
    }
    EXPECT_EQ(records->count(), 1u);
  });
}

}  // namespace

namespace {

using namespace app_window;

// The full-page checkout of the till's cart in a business that writes "1 234,5": drawn light and dark, wide
// and at 420 wide, it takes the cash typed there ("1 000,5"), shows its change, and Complete sells the cart
// once, with that tender and change.
TEST_F(AppWindowTest, TheCheckoutPageSellsTheCartWithTheBusinesssSeparators) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/currencies/get-default/",
                  {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2},
                   {"thousands_separator", " "}, {"decimal_separator", ","}});
    ASSERT_NO_FATAL_FAILURE(openTheTillWithABreadLoaf(app));
    appRouterOf(app).go("/pos/checkout");
    app.waitUntil([&] { return app.shows(find::key("checkout-complete")); }, "the checkout page");
    app.settle();
    // The actions' labels lie within their buttons, wide and at 420.
    const auto labelsFit = [&](const char* where) {
      for (const auto& [key, label] : {std::pair{"checkout-complete", "Complete Order"}, std::pair{"checkout-back-to-cart", "Back to Cart"}}) {
        const auto buttons = app.all(find::key(key));
        const auto texts = app.all(find::text(label).inside(find::key(key)));
        ASSERT_TRUE(buttons.size() == 1 && texts.size() == 1) << key << " " << where;
        const ui::Rect button = buttons.front()->globalRect();
        const ui::Rect text = texts.front()->globalRect();
        EXPECT_LE(text.x + text.width, button.x + button.width) << label << " runs past its button " << where;
        EXPECT_GE(text.x, button.x) << label << " runs past its button " << where;
      }
    };
    labelsFit("at 1280");
    darkAndCompact(app, "checkout");
    app.resize(420, 820);
    app.settle();
    app.screenshot("checkout_compact");
    app.reveal(find::key("checkout-complete"));
    app.settle();
    labelsFit("at 420");
    app.screenshot("checkout_compact_actions");
    app.resize(1280, 720);
    app.settle();
    typeInto(app, "checkout-amount", "1 000,5");
    app.waitUntil([&] { return app.shows(find::key("checkout-change")); }, "the change of the typed cash");
    app.screenshot("cash_typed");
    EXPECT_TRUE(app.shows(find::text("Change Due: MK 350,50"))) << keyedFieldText(app, "checkout-amount");
    app.click(find::key("checkout-complete"));
    if (app.shows(find::key("checkout-complete"))) app.click(find::key("checkout-complete"));  // again, while the sale is written
    app.waitUntil([&] { return !app.shows(find::key("checkout-complete")); }, "the sale to be completed");
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/orders/orders/").empty(); }, "the sale to reach the server", 60s);
    app.settle(server);
    app.screenshot("sold");
    const auto posts = server.requestsTo("POST", "/api/orders/orders/");
    ASSERT_EQ(posts.size(), 1u);
    const json body = json::parse(posts.front().body, nullptr, false);
    EXPECT_EQ(body.value("change_amount", json()), 350.5) << body.dump();
    EXPECT_EQ(body.value("fiscal_metadata", json::object()).value("amount_tendered", json()), 1000.5) << body.dump();
  });
}

}  // namespace

namespace {

using namespace app_window;

// The till at 420 by 720, light and dark: the payment panel shows every key of its pad whole above its
// actions, where a press reaches it; the notice of the order held leaves the Pay bar of the next sale free.
TEST_F(AppWindowTest, AtACompactWidthTheTillsPadShowsWholeAndItsNoticeLeavesThePayBarFree) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    server.route("POST", "/api/pos-sessions/held-orders/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      return std::pair<int, json>{201, {{"id", 8}, {"label", body.value("label", "")}, {"session", body.value("session", json(40))},
                                        {"status", "held"}, {"cart_total", body.value("cart_total", json(650))},
                                        {"held_at", "2024-05-01T09:15:00Z"}, {"cart_data", body.value("cart_data", json::object())}}};
    });
    ASSERT_NO_FATAL_FAILURE(openTheTillWithABreadLoaf(app));
    app.resize(420, 720);
    app.settle();
    app.screenshot("till_420");
    app.click(find::key("till-cart-pay"));
    app.waitUntil([&] { return app.shows(find::key("payment-complete")); }, "the payment panel");
    app.settle();
    app.screenshot("payment_420");
    app.appearance(true);
    app.screenshot("payment_420_dark");
    app.appearance(false);
    const auto completes = app.all(find::key("payment-complete"));
    ASSERT_EQ(completes.size(), 1u);
    const ui::Rect complete = completes.front()->globalRect();
    for (const char* key : {"pad-7", "pad-9", "pad-C", "pad-0", "pad-backspace"}) {
      const auto found = app.all(find::key(key));
      ASSERT_EQ(found.size(), 1u) << key;
      const ui::Rect at = found.front()->globalRect();
      EXPECT_LE(at.bottom(), complete.y) << key << " lies below the fold of the panel";
      EXPECT_TRUE(app.reaches(*found.front(), {at.center().x, at.bottom() - 2})) << key << " is cut or covered";
    }
    for (const char* key : {"pad-1", "pad-0", "pad-0", "pad-0"}) app.click(find::key(key));
    app.waitUntil([&] { return app.shows(find::text("MK 350.00").inside(find::key("payment-panel"))); }, "the change of the keys' tender");
    // Held, the till says so for two seconds while the cashier starts the next sale.
    app.click(find::key("payment-hold"));
    app.waitUntil([&] { return app.shows(find::textContaining("Order held")); }, "the hold's notice");
    app.click(find::text("Bread loaf").inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::key("till-cart-pay")) && app.shows(find::textContaining("Order held")); },
                  "the next sale's Pay bar under the notice");
    app.screenshot("notice_420");
    const auto pay = app.all(find::key("till-cart-pay"));
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_TRUE(app.reaches(*pay.front(), pay.front()->globalRect().center())) << "the notice covers the Pay bar";
  });
}

}  // namespace
