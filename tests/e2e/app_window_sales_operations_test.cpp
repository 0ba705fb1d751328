// The sales operations desk, the historical sales import and the online shop, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

TEST_F(AppWindowTest, TheSalesOperationsDeskInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "view_salesquotation", "view_customerdeposit", "view_salesexchange", "view_lostsale"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/orders/quotations/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 7}, {"quotation_number", "QUO-7"}, {"status", "draft"},
                                             {"customer_name", "Ann Banda"}, {"total_amount", 12500}}})}});
    server.answer("/api/orders/customer-deposits/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 55}, {"deposit_number", "DEP-55"}, {"status", "partially_allocated"},
                                             {"customer_name", "Chisomo"}, {"amount", 50000}, {"amount_allocated", 20000},
                                             {"balance", 30000}}})}});
    server.answer("/api/orders/exchanges/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    // As a user gets there: the sidebar's sales group, then its item.
    app.click(find::text("SALES & CRM"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales Operations"); }, 10s)) << "the sales group has no Sales Operations";
    app.click(find::text("Sales Operations"));
    app.screenshot("opened");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales Operations") && app.shows("QUO-7"); })) << "the desk never showed";
    app.screenshot("quotations_1280");

    app.click(find::text("Deposits"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("DEP-55"); }, 10s)) << "the deposits tab never showed its deposit";
    app.screenshot("deposits_1280");
    app.screenshot("deposits_" + app.appearance(true));
    app.resize(480, 900);
    app.screenshot("deposits_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // Keyboard only: Tab reaches the tab strip and moves on through the desk without getting stuck.
    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("Sales Operations")) << "tabbing through the desk left it";
    app.screenshot("keyboard");

    // Offline, a refresh keeps the pages kept on the device.
    server.stop();
    app.click(find::key("sales-ops-refresh").first());
    // The refused refresh shows placeholders that draw no frames until it ends; its button takes presses again then.
    EXPECT_TRUE(app.spinUntil([&] { return app.takesTaps(find::key("sales-ops-refresh").first()) && app.shows("DEP-55"); }, 20s))
        << "offline, the desk lost its deposits";
    app.screenshot("offline");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Sales Operations"); }, 10s)) << "leaving the desk did not leave it";
  });
}

// The rights of a user of the desk's tabs, and `also`.
std::vector<std::string> deskRights(const char* also) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "view_salesquotation", "view_customerdeposit", "view_salesexchange", "view_lostsale", also}) {
    rights.push_back(right);
  }
  return rights;
}

// The desk at 1280x720 on its tab `tab`, once the workspace shows.
void openTheDeskOn(AppWindow& app, const std::string& tab) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/sales/operations");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(tab); }, 10s)) << "the desk never showed";
  app.click(find::text(tab));
}

// A desk with nothing in its tabs.
void serveAnEmptyDesk(AccountServer& server) {
  for (const char* path : {"/api/orders/quotations/", "/api/orders/customer-deposits/", "/api/orders/exchanges/", "/api/orders/lost-sales/",
                           "/api/orders/invoices/"}) {
    server.answer(path, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  }
  server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
}

// A lost sale recorded from the desk's form: Escape leaves the form with nothing sent; a refusal is said
// inside the form (the desk's messages lie under it), keyboard only; answered with a 5xx, the form keeps
// what was typed and says it may have been recorded, the desk reads its lists again, and pressed again it
// goes under the first key: the server holds one.
TEST_F(AppWindowTest, ALostSaleAnsweredWithA5xxIsRecordedOnceAndSaidInItsForm) {
  run(testsupport::storedBusinessSession(deskRights("orders.add_lostsale")), [](AppWindow& app, AccountServer& server) {
    serveAnEmptyDesk(server);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    async::spawn(appRouterOf(app).push("/sales/operations"), "the desk");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Lost Sales"); }, 10s)) << "the desk never showed";
    app.click(find::text("Lost Sales"));
    auto open = [&] {
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record lost sale"); }, 10s));
      app.click(find::text("Record lost sale").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("lost-product")); }, 10s)) << "the form never opened";
    };
    const std::string path = "/api/orders/lost-sales/";
    auto creates = [&] { return server.requestsTo("POST", path).size(); };

    open();
    typeInto(app, "lost-product", "Green tea");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("lost-product")); }, 5s)) << "Escape left the form open";
    app.settle(server);
    EXPECT_EQ(creates(), 0u) << "Escape sent a lost sale";

    open();
    typeInto(app, "lost-product", "Green tea");
    server.route("POST", path, [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"requested_quantity", json::array({"Ask for at least one."})}}};
    });
    for (int step = 0; step < 30 && !focusInside(app, "lost-save"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "lost-save")) << "Tab never reached Save";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Ask for at least one").inside(find::key("form-error"))); }, 10s))
        << "the refusal is not said in the form";
    app.settle(server);
    app.screenshot("lost_sale_refused");
    expectSaidInView(app, "form-error", "lost_sale_form");

    // A 5xx after the server recorded it (a lost answer is queued under its key and shown as waiting).
    auto records = std::make_shared<KeyedRecords>();
    server.route("POST", path, [records](const httplib::Request& request) {
      const bool first = records->take(request) && records->count() == 1;
      if (first) return std::pair<int, json>{503, {{"detail", "Try again shortly."}}};
      return std::pair<int, json>{201, {{"id", 9}, {"product_name", "Green tea"}, {"requested_quantity", 1}}};
    });
    const std::size_t sentBefore = creates();
    const std::size_t readsBefore = server.requestsTo("GET", path).size();
    app.click(find::key("lost-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded").inside(find::key("form-error"))); }, 10s))
        << "the form does not say the lost sale may have been recorded";
    EXPECT_TRUE(app.spinUntil([&] { return server.requestsTo("GET", path).size() > readsBefore; }, 10s)) << "the desk did not read again";
    app.settle(server);
    app.screenshot("lost_sale_5xx");
    EXPECT_EQ(keyedFieldText(app, "lost-product"), "Green tea");
    expectSaidInView(app, "form-error", "lost_sale_5xx_form");
    app.click(find::key("lost-save"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("lost-product")); }, 10s)) << "the form never closed";
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), sentBefore + 2);
    EXPECT_EQ(sent.back().header("X-Idempotency-Key"), sent[sentBefore].header("X-Idempotency-Key"));
    EXPECT_EQ(records->count(), 1u) << "the server holds more than one lost sale";
    EXPECT_EQ(json::parse(server.requestsTo("POST", path).back().body, nullptr, false).value("product_name", ""), "Green tea");
  });
}

// Keyboard only: Enter in the lost sale form's product field sends it as Save does. Left blank, Enter says
// what is missing and sends nothing; typed, recorded but answered with a 5xx, the form stays and Enter again
// goes under the first key: the server holds one lost sale.
TEST_F(AppWindowTest, ALostSaleSentByEnterAnsweredWithA5xxIsRecordedOnceByEnterAgain) {
  run(testsupport::storedBusinessSession(deskRights("orders.add_lostsale")), [](AppWindow& app, AccountServer& server) {
    serveAnEmptyDesk(server);
    ASSERT_NO_FATAL_FAILURE(openTheDeskOn(app, "Lost Sales"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record lost sale"); }, 10s));
    app.click(find::text("Record lost sale").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("lost-product")); }, 10s)) << "the form never opened";
    const std::string path = "/api/orders/lost-sales/";

    tabToAndEnter(app, "lost-product", 30);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Required").inside(find::key("lost-product"))); }, 5s))
        << "Enter in a blank product did not say what is missing";
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", path).empty()) << "Enter sent a lost sale without its product";

    app.type("Green tea", kPersonTyping);
    // The server records it and answers 503 (the desk keeps such a write on the form, said as perhaps recorded).
    auto records = std::make_shared<KeyedRecords>();
    server.route("POST", path, [records](const httplib::Request& request) {
      const bool first = records->take(request) && records->count() == 1;
      if (first) return std::pair<int, json>{503, {{"detail", "Try again shortly."}}};
      return std::pair<int, json>{201, {{"id", 9}, {"product_name", "Green tea"}, {"requested_quantity", 1}}};
    });
    tabToAndEnter(app, "lost-product", 30);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded").inside(find::key("form-error"))); }, 10s))
        << "the form does not say the lost sale may have been recorded";
    app.settle(server);
    app.screenshot("lost_sale_by_enter_5xx");
    EXPECT_EQ(keyedFieldText(app, "lost-product"), "Green tea");
    tabToAndEnter(app, "lost-product", 30);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("lost-product")); }, 10s)) << "Enter again did not save the lost sale";
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u) << "an Enter sent the lost sale other than once";
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
    EXPECT_EQ(records->count(), 1u) << "the server holds more than one lost sale";
    EXPECT_EQ(json::parse(server.requestsTo("POST", path).back().body, nullptr, false).value("product_name", ""), "Green tea");
  });
}

// A quotation's acceptance answered 503 on the desk, then accepted on the quotation's page: both presses go
// under one key, the desk's and the page's alike.
TEST_F(AppWindowTest, AnAcceptanceAnswered503OnTheDeskGoesUnderItsKeyOnTheQuotationsPage) {
  run(testsupport::storedBusinessSession(deskRights("change_salesquotation")), [](AppWindow& app, AccountServer& server) {
    serveAnEmptyDesk(server);
    auto status = std::make_shared<std::atomic<bool>>(false);  // accepted
    auto quote = [status] {
      return json{{"id", 7}, {"quotation_number", "QUO-7"}, {"status", status->load() ? "accepted" : "sent"}, {"customer_name", "Ann Banda"},
                  {"items_data", json::array({{{"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 40}, {"total_price", 80}}})},
                  {"subtotal", 80}, {"discount", 0}, {"tax", 0}, {"total", 80}};
    };
    server.route("GET", "/api/orders/quotations/", [quote](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"count", 1}, {"next", nullptr}, {"results", json::array({quote()})}}};
    });
    server.route("GET", "/api/orders/quotations/7/", [quote](const httplib::Request&) { return std::pair<int, json>{200, quote()}; });
    const std::string path = "/api/orders/quotations/7/accept/";
    auto presses = std::make_shared<std::atomic<int>>(0);
    server.route("POST", path, [presses, status, quote](const httplib::Request&) {
      if (++*presses == 1) return std::pair<int, json>{503, {{"detail", "Try again shortly."}}};
      status->store(true);
      return std::pair<int, json>{200, quote()};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("Quotations-7-Accept")); }, 10s)) << "the desk offers no acceptance";
    app.reveal(find::key("Quotations-7-Accept").first());  // below the fold at 720
    app.click(find::key("Quotations-7-Accept").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 10s))
        << "the desk did not say the acceptance may have been recorded";

    app.reveal(find::text("QUO-7").first());
    app.click(find::text("QUO-7").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("quotation-accept")); }, 10s)) << "the quotation page offers no acceptance";
    app.click(find::key("quotation-accept"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Accept quotation"); }, 5s)) << "no accept dialog";
    app.click(find::text("Accept").last());
    ASSERT_TRUE(app.spinUntil([&] { return status->load() && !app.shows("Accept quotation"); }, 10s)) << "the page's acceptance did not go through";
    app.screenshot("accepted_on_the_page");
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"))
        << "the page's acceptance after the desk's 503 went under another key";
  });
}

// A deposit's cancel refused with a 409 (used meanwhile on another device): the desk says why and reads its
// deposits again, so the card shows the deposit as the server holds it and offers no cancel.
TEST_F(AppWindowTest, ADepositCancelRefusedAsMovedOnReadsTheDepositsAgain) {
  run(testsupport::storedBusinessSession(deskRights("change_customerdeposit")), [](AppWindow& app, AccountServer& server) {
    serveAnEmptyDesk(server);
    auto used = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/orders/customer-deposits/", [used](const httplib::Request&) {
      const json deposit{{"id", 55}, {"deposit_number", "DEP-55"}, {"status", used->load() ? "partially_allocated" : "active"},
                         {"customer_name", "Chisomo"}, {"amount", 50000}, {"amount_allocated", used->load() ? 20000 : 0},
                         {"balance", used->load() ? 30000 : 50000}};
      return std::pair<int, json>{200, json{{"count", 1}, {"next", nullptr}, {"results", json::array({deposit})}}};
    });
    server.route("POST", "/api/orders/customer-deposits/55/cancel/", [used](const httplib::Request&) {
      used->store(true);
      return std::pair<int, json>{409, {{"detail", "This deposit was used on another device."}}};
    });

    ASSERT_NO_FATAL_FAILURE(openTheDeskOn(app, "Deposits"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("Deposits-55-Cancel")); }, 10s)) << "the deposit offers no cancel";
    const std::size_t reads = server.requestsTo("GET", "/api/orders/customer-deposits/").size();
    app.reveal(find::key("Deposits-55-Cancel").first());  // below the fold at 720
    app.click(find::key("Deposits-55-Cancel").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("deposit-cancel-confirm")); }, 5s)) << "no cancel question";
    app.click(find::key("deposit-cancel-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("This deposit was used on another device."); }, 10s)) << "the refusal was not said";
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("Deposits-55-Cancel")); }, 10s))
        << "after the 409 the desk still offers a cancel the server no longer allows";
    EXPECT_GT(server.requestsTo("GET", "/api/orders/customer-deposits/").size(), reads) << "the deposits were not read again";
    app.screenshot("deposit_cancel_409");
    EXPECT_EQ(server.requestsTo("POST", "/api/orders/customer-deposits/55/cancel/").size(), 1u);
  });
}

// The product offer page covers the whole window: its word on a save it cannot make shows on the page, not
// on the desk under it.
TEST_F(AppWindowTest, TheProductOfferPageSaysWhyItCannotSaveInView) {
  run(testsupport::storedBusinessSession(deskRights("orders.add_salesquotation")), [](AppWindow& app, AccountServer& server) {
    serveAnEmptyDesk(server);
    server.route("GET", "/api/products/", [](const httplib::Request&) {
      const json water{{"id", 4}, {"name", "Water 500ml"}, {"selling_price", 500}, {"is_active", true}, {"is_sellable", true}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({water})}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    async::spawn(appRouterOf(app).push("/sales/operations"), "the desk");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-ops-create")); }, 10s)) << "the desk offers no new offer";
    app.click(find::key("sales-ops-create"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New product offer") && app.shows(find::key("offer-tick-4")); }, 20s))
        << "the offer page never listed the catalogue";
    app.click(find::key("offer-tick-4"));
    app.click(find::key("offer-main"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose a customer for this offer."); }, 10s)) << "the page never said why";
    app.settle(server);
    app.screenshot("offer_without_customer");
    const auto said = app.all(find::text("Choose a customer for this offer."));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(app.reaches(*said.front(), said.front()->globalRect().center())) << "the word is covered by the page";
    EXPECT_TRUE(server.requestsTo("POST", "/api/orders/quotations/").empty());
  });
}

// A switch of business from inside the desk: the other business's deposits only, read under its schema;
// signed out from inside the desk, the sign-in screen shows none of them.
TEST_F(AppWindowTest, TheSalesOperationsDeskAfterASwitchOfBusinessShowsTheOtherBusiness) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_invoice", "view_salesquotation", "view_customerdeposit", "view_salesexchange", "view_lostsale"});
    for (const char* path : {"/api/orders/quotations/", "/api/orders/exchanges/", "/api/orders/lost-sales/", "/api/orders/invoices/"}) {
      server.answer(path, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    }
    server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
    server.route("GET", "/api/orders/customer-deposits/", [](const httplib::Request& req) {
      const bool acme = req.get_header_value("X-Tenant-Schema") == "acme";
      const json deposit{{"id", acme ? 55 : 66}, {"deposit_number", acme ? "DEP-ACME-55" : "DEP-SHOP-66"}, {"status", "active"},
                         {"customer_name", acme ? "Chisomo" : "Ann Banda"}, {"amount", 5000}, {"amount_allocated", 0}, {"balance", 5000}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({deposit})}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Deposits"); }, 10s)) << "the desk never showed";
    app.click(find::text("Deposits"));
    ASSERT_TRUE(app.waitFor("DEP-ACME-55")) << "the deposits tab never showed acme's deposit";

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    app.settle(server);
    EXPECT_FALSE(app.shows("DEP-ACME-55")) << "the business left's deposit still shows";
    appRouterOf(app).go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Deposits"); }, 10s));
    app.click(find::text("Deposits"));
    ASSERT_TRUE(app.waitFor("DEP-SHOP-66")) << "the shop's deposit never showed";
    EXPECT_FALSE(app.shows("DEP-ACME-55"));
    app.screenshot("shop_deposits");

    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the desk never reached the sign-in screen";
    EXPECT_FALSE(app.shows("DEP-SHOP-66"));
  });
}

// The past-sales import from the sales operations desk's Import button: the product step, the upload step,
// a CSV chosen through the file dialog (answered here) read into the editable preview, light and dark at
// 1280x720 and a compact width, keyboard only, the import against the server and Escape back to the desk.
TEST_F(AppWindowTest, TheHistoricalSalesImportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "add_invoice", "view_salesquotation", "view_customerdeposit"}) rights.push_back(right);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tavrin_e2e_sales_" + std::to_string(getpid()) + ".csv");
  std::ofstream(file, std::ios::binary) << "Sale date,Product,Quantity,Unit price,Customer name\n"
                                           "04/05/2025,\"Tea, large\",2,\"1,500\",Ann Banda\n"
                                           "13/05/2025,TV 15\",1,250000,\n"
                                           ",Bread,3,900,Chisomo\n";
  run(testsupport::storedBusinessSession(rights, true, true), [file](AppWindow& app, AccountServer& server) {
    // The file dialog answers the file written above.
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [file](const std::string&, const json&) -> async::Task<json> { co_return json(file.string()); });
    server.answer("/api/orders/quotations/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/customer-deposits/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/exchanges/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/products/", {{"count", 2}, {"next", nullptr},
                                     {"results", json::array({{{"id", 1}, {"name", "Tea, large"}, {"selling_price", 1500}, {"is_active", true}},
                                                              {{"id", 2}, {"name", "Bread"}, {"selling_price", 900}, {"is_active", true}}})}});
    server.route("POST", "/api/orders/invoices/import-historical/", [](const httplib::Request& req) {
      const json body = json::parse(req.body);
      json results = json::array();
      for (const auto& row : body["rows"]) {
        results.push_back({{"row", row["row"]}, {"status", "imported"}, {"invoice_number", "INV-" + row["row"].dump()}});
      }
      return std::pair<int, json>{200, {{"results", results}, {"summary", {{"ready", results.size()}}}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-ops-import")); }, 10s)) << "the desk has no Import";
    app.click(find::key("sales-ops-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Which products did you sell?") && app.shows("Bread"); }, 10s))
        << "the import did not open on its product step";
    app.screenshot("products_1280");
    app.click(find::text("Bread"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Generate Template (1)"); }, 5s)) << "a product could not be chosen";

    app.click(find::text("I already have a file"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Click to select a file"); }, 5s)) << "the upload step never showed";
    app.screenshot("upload_1280");
    app.click(find::text("Click to select a file"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("3 sales detected"); }, 10s)) << "the chosen file never reached the preview";
    EXPECT_TRUE(app.shows("4 May 2025")) << "the day-first file's date read the wrong way";
    EXPECT_TRUE(app.shows("No date"));
    app.screenshot("preview_1280");
    app.screenshot("preview_1280_" + app.appearance(true));
    app.resize(480, 900);
    app.screenshot("preview_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();

    // Keyboard only: Tab moves through the preview without leaving it.
    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("3 sales detected")) << "tabbing through the preview left it";
    app.screenshot("keyboard");

    app.click(find::text("Import 3 sales"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 row was not imported"); }, 15s)) << "the import never finished";
    EXPECT_TRUE(app.shows("Sale date is missing."));
    app.screenshot("done_1280");
    // Escape asks first while the failed row is not saved; "Leave anyway" goes back to the desk.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Leave without saving failed rows?"); }, 5s)) << "Escape did not ask first";
    app.screenshot("leave");
    app.click(find::text("Leave anyway"));
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Import Historical Sales") && app.shows("Sales Operations"); }, 10s))
        << "leaving did not go back to the desk";
  });
  std::filesystem::remove(file);
}

// The online shop in a real window: a restaurant's online orders (a new order appears within one poll and
// is moved to done, the server recording each stage), the shop's settings from its button and back, the
// website requests and their banner on the customer list; 1280x720 and a compact width, dark, keyboard
// only, and leaving the orders stops their reads.
TEST_F(AppWindowTest, TheOnlineShopInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_order", "view_invoice"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json modules = json::array();
    int moduleId = 0;
    for (const char* key : {"pos", "sales", "customers", "inventory", "restaurant"}) {
      modules.push_back({{"id", ++moduleId}, {"key", key}, {"name", key}, {"is_active", true}});
    }
    server.answer("/api/tenant-config/business-modules/active/", modules);
    server.answer("/api/tenant-config/business-modules/", modules);
    server.answer("/api/tenant-config/online-store/",
                  {{"is_enabled", true}, {"title", ""}, {"display_title", "Acme Ltd"}, {"allow_pickup", true}, {"allow_delivery", true},
                   {"delivery_fee", "1500.00"}, {"minimum_order", "0.00"}, {"allow_pay_later", true}, {"website_bookings", true},
                   {"website_enquiries", true}, {"url", "https://acme.example/shop"}});
    server.answer("/api/tenant-config/website-enquiries/",
                  {{"results", json::array({{{"id", 4}, {"name", "Chisomo Phiri"}, {"phone", "+265 999 111"}, {"title", "Wedding cake"},
                                             {"message", "Three tiers, vanilla"}, {"status", "new"}, {"status_display", "New"},
                                             {"created_at", "2026-12-27T09:30:00Z"}},
                                            {{"id", 5}, {"name", "Ann Banda"}, {"title", "Catering quote"}, {"status", "contacted"},
                                             {"status_display", "Contacted"}, {"created_at", "2026-12-26T15:00:00Z"}}})}});
    // One website order whose stage the server keeps; it arrives once `arrived` is set.
    struct Shop {
      std::mutex mutex;
      bool arrived = false;
      std::string stage = "received";
      std::vector<std::string> stages;
    };
    auto shop = std::make_shared<Shop>();
    const auto orderJson = [](const std::string& stage) {
      return json{{"id", 21}, {"order_number", "WEB-21"}, {"customer_name", "Mercy Tembo"}, {"customer_phone", "+265 888 222"},
                  {"fulfilment", "pickup"}, {"stage", stage}, {"stage_label", "Stage: " + stage}, {"payment_status", "paid"},
                  {"total", 12500}, {"paid_amount", 12500}, {"created_at", "2026-12-28T08:15:00Z"}, {"notes", "No onions"},
                  {"items", json::array({{{"name", "Chicken burger"}, {"quantity", 2}}, {{"name", "Chips"}, {"quantity", 1}}})}};
    };
    server.route("GET", "/api/orders/online-orders/", [shop, orderJson](const httplib::Request& req) {
      std::lock_guard lock(shop->mutex);
      const bool open = req.get_param_value("show") == "open";
      const bool done = shop->stage == "done" || shop->stage == "cancelled";
      json list = json::array();
      if (shop->arrived && open != done) list.push_back(orderJson(shop->stage));
      return std::pair<int, json>{200, list};
    });
    server.route("POST", "/api/orders/online-orders/21/stage/", [shop](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(shop->mutex);
      shop->stage = body.value("stage", std::string());
      shop->stages.push_back(shop->stage);
      return std::pair<int, json>{200, {{"id", 21}, {"stage", shop->stage}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    router->go("/sales/online-orders");
    app.screenshot("opened");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No orders to fulfil"); }, 15s)) << "the online orders never showed";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Alert sounds")); }, 10s)) << "a restaurant has its sound button";
    app.screenshot("empty_1280");

    // A new order appears within one poll.
    {
      std::lock_guard lock(shop->mutex);
      shop->arrived = true;
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mercy Tembo"); }, 13s)) << "the new order did not come with the next poll";
    app.screenshot("order_1280");
    // The front channel's sound settings, closed with Escape.
    app.click(find::tooltip("Alert sounds"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enable alert sounds") && app.shows("On"); }, 10s)) << "the sound settings never showed";
    app.screenshot("alert_sounds");
    app.click(find::text("Done"));
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Enable alert sounds"); }, 5s)) << "Done did not close the sound settings";
    for (const char* step : {"Start preparing", "Ready to collect", "Collected"}) {
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(step); }, 10s)) << "no " << step;
      app.click(find::text(step));
      app.settle();
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No orders to fulfil"); }, 10s)) << "the done order stayed open";
    {
      std::lock_guard lock(shop->mutex);
      EXPECT_EQ(shop->stages, (std::vector<std::string>{"preparing", "ready", "done"}));
    }
    app.click(find::text("Completed"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mercy Tembo"); }, 10s)) << "the completed tab lacks the order";
    app.screenshot("completed_" + app.appearance(true));
    app.resize(480, 900);
    app.screenshot("completed_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // Keyboard only: Tab moves through the page without leaving it.
    for (int step = 0; step < 20; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("Completed")) << "tabbing left the online orders";
    app.screenshot("keyboard");

    // The shop's settings from their button, and Escape back.
    app.click(find::tooltip("Online shop settings"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Share this link with your customers"); }, 10s)) << "the settings never loaded";
    app.screenshot("settings_1280");
    app.resize(480, 900);
    app.screenshot("settings_compact");
    app.resize(1280, 720);
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Completed") && !app.shows("Share this link with your customers"); }, 10s))
        << "Escape did not lead back to the orders";

    // Leaving the orders stops their reads.
    router->go(before);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Completed"); }, 10s));
    app.settle(server);  // the reads under way when the page went have landed
    const std::size_t reads = server.requestsTo("/api/orders/online-orders/").size();
    // A read still scheduled would go out within the list's refresh period: waits that long for one, no longer.
    app.spinUntil([&] { return server.requestsTo("/api/orders/online-orders/").size() != reads; }, 12s);
    EXPECT_EQ(server.requestsTo("/api/orders/online-orders/").size(), reads) << "the orders were still read after leaving";

    // The website requests, and their banner over the customer list.
    router->go("/sales/website-requests");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Chisomo Phiri"); }, 10s)) << "the website requests never showed";
    app.screenshot("requests_1280");
    app.click(find::text("Chisomo Phiri"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("We contacted them"); }, 10s)) << "the request did not open";
    app.screenshot("request_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("We contacted them"); }, 5s)) << "Escape did not close the request";
    router->go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 new from your website · 2 open"); }, 10s)) << "the customer list has no banner";
    app.screenshot("customers_banner");
    app.click(find::text("View"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("From your website") && app.shows("Chisomo Phiri"); }, 10s))
        << "the banner did not open the module's requests";
    app.screenshot("module_sheet");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("From your website"); }, 5s)) << "Escape did not close the sheet";
  });
}

}  // namespace

namespace {

// The online orders of a server that keeps each order's stage and records a stage move once a key: order 31
// (to pay on collection) and, in the shop, order 41.
struct OnlineShop {
  std::mutex mutex;
  std::map<std::int64_t, std::string> stages{{31, "received"}, {41, "received"}};
  std::vector<json> moves;  // the bodies recorded, one a key
  KeyedRecords records;

  json order(std::int64_t id) {
    const bool acme = id == 31;
    return json{{"id", id}, {"order_number", acme ? "WEB-31" : "WEB-41"}, {"customer_name", acme ? "Mercy Tembo" : "Grace Phiri"},
                {"fulfilment", "pickup"}, {"stage", stages[id]}, {"stage_label", "Stage: " + stages[id]}, {"payment_status", "unpaid"},
                {"total", 8000}, {"paid_amount", 0}, {"created_at", "2026-12-28T08:15:00Z"},
                {"items", json::array({{{"name", "Chicken burger"}, {"quantity", 2}}})}};
  }
  void serve(AccountServer& server) {
    server.route("GET", "/api/orders/online-orders/", [this](const httplib::Request& req) {
      const std::int64_t id = req.get_header_value("X-Tenant-Schema") == "shop" ? 41 : 31;
      std::lock_guard lock(mutex);
      const bool open = req.get_param_value("show") == "open";
      const bool closed = stages[id] == "done" || stages[id] == "cancelled";
      json list = json::array();
      if (open != closed) list.push_back(order(id));
      return std::pair<int, json>{200, list};
    });
  }
  // Takes the move of order `id` the request carries, once a key.
  void take(const httplib::Request& req, std::int64_t id = 31) {
    const json body = json::parse(req.body, nullptr, false);
    if (!records.take(req) || !body.is_object()) return;
    std::lock_guard lock(mutex);
    stages[id] = body.value("stage", std::string());
    moves.push_back(body);
  }
};

}  // namespace

// The online orders, moved by keyboard and pointer while answers go astray: a move whose answer is lost is
// recorded once, said as maybe recorded and the orders read again; a refusal says the server's reason and
// moves nothing; a cancel answered 503 and pressed again goes under its first key; Escape in the questions
// sends nothing. Then, switched to the shop, nothing of acme's orders shows there; the shop's order is taken to
// collected with its payment question answered by keyboard; signed out, none of its orders shows.
TEST_F(AppWindowTest, OnlineOrdersMovedWhileAnswersGoAstrayAreRecordedOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_order", "view_invoice"});
    auto shop = std::make_shared<OnlineShop>();
    shop->serve(server);
    const std::string path = "/api/orders/online-orders/31/stage/";
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/online-orders");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mercy Tembo") && app.shows("Start preparing"); }, 15s)) << "the order never showed";
    app.settle(server);

    // Accepted: the server records it and the answer is lost.
    server.loseAnswers("POST", path, [shop](const httplib::Request& req) { shop->take(req); });
    app.click(find::text("Start preparing"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 15s))
        << "the lost answer was not said";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Ready to collect"); }, 10s)) << "the orders were not read again after the lost answer";
    app.screenshot("accept_lost");
    server.keepAnswers("POST", path);

    // Refused: the server's reason, and the order stays where it is.
    server.route("POST", path, [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "The kitchen has not finished this order."}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("It may have been recorded - check the list before trying again"); }, 15s));
    app.click(find::text("Ready to collect"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("The kitchen has not finished this order."); }, 10s)) << "the refusal was not said";
    EXPECT_TRUE(app.shows("Ready to collect"));
    app.screenshot("ready_refused");

    // Cancel: Escape in the question sends nothing; answered 503 it says so, pressed again it goes under its key.
    const std::size_t sentBefore = server.requestsTo("POST", path).size();
    app.click(find::key("online-cancel-31").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cancel order WEB-31?"); }, 5s)) << "no question before cancelling";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Cancel order WEB-31?"); }, 5s)) << "Escape left the question open";
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", path).size(), sentBefore) << "Escape sent the cancel";
    auto failOnce = std::make_shared<std::atomic<bool>>(true);
    server.route("POST", path, [shop, failOnce](const httplib::Request& req) {
      if (failOnce->exchange(false)) return std::pair<int, json>{503, {{"detail", "Try again shortly."}}};
      shop->take(req);
      return std::pair<int, json>{200, {{"id", 31}, {"stage", "cancelled"}}};
    });
    for (int press = 0; press < 2; ++press) {
      ASSERT_TRUE(app.spinUntil([&] { return app.takesTaps(find::key("online-cancel-31").first()); }, 15s)) << "no cancel to press";
      app.click(find::key("online-cancel-31").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cancel order"); }, 5s));
      app.click(find::text("Cancel order"));
      if (press == 0) {
        ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 15s))
            << "the 503 was not said as maybe recorded";
        app.screenshot("cancel_503");
      }
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No orders to fulfil"); }, 15s)) << "the cancelled order stayed open";
    const auto cancels = server.requestsTo("POST", path);
    ASSERT_EQ(cancels.size(), sentBefore + 2);
    EXPECT_EQ(cancels[sentBefore].header("X-Idempotency-Key"), cancels[sentBefore + 1].header("X-Idempotency-Key"))
        << "the cancel pressed again went under another key";
    {
      std::lock_guard lock(shop->mutex);
      EXPECT_EQ(shop->moves, (std::vector<json>{{{"stage", "preparing"}}, {{"stage", "cancelled"}}})) << "a move was recorded twice";
    }
    app.screenshot("cancelled");

    // Another business: none of acme's orders in the shop, and no read of acme's after the switch.
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    appRouterOf(app).go("/sales/online-orders");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Grace Phiri"); }, 15s)) << "the shop's order never showed";
    const std::size_t reads = server.requests().size();
    app.spinUntil([&] { return false; }, 11s);  // one poll of the list
    EXPECT_FALSE(app.shows("Mercy Tembo"));
    const auto all = server.requests();
    for (std::size_t at = reads; at < all.size(); ++at) {
      if (all[at].path.rfind("/api/orders/online-orders/", 0) == 0) {
        EXPECT_EQ(all[at].header("X-Tenant-Schema"), "shop") << "a read of the online orders went under the business left";
      }
    }
    app.screenshot("shop");

    // The shop's order taken to collected by keyboard: the payment question answered with Tab and Enter.
    server.route("POST", "/api/orders/online-orders/41/stage/", [shop](const httplib::Request& req) {
      shop->take(req, 41);
      return std::pair<int, json>{200, {{"id", 41}}};
    });
    for (const char* step : {"Start preparing", "Ready to collect", "Collected"}) {
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(step); }, 15s)) << "no " << step;
      app.click(find::text(step));
      app.settle(server);
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("How did they pay")); }, 5s)) << "no payment question";
    for (int press = 0; press < 12 && focusedLabel(app) != "Mobile money"; ++press) app.press(GDK_KEY_Tab);
    ASSERT_EQ(focusedLabel(app), "Mobile money") << "Tab never reaches a way to pay";
    app.screenshot("pay_by_keyboard");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No orders to fulfil"); }, 15s)) << "the collected order stayed open";
    {
      std::lock_guard lock(shop->mutex);
      EXPECT_EQ(shop->moves.back(), (json{{"stage", "done"}, {"payment_method", "mobile_money"}}));
    }
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    EXPECT_FALSE(app.shows("Grace Phiri"));
  });
}

// A website request marked by keyboard while answers go astray: Escape sends nothing; a refusal says the
// server's reason where the user looks, over the dialog, which keeps the notes; a lost answer says it may
// have been recorded, and marked again the change goes under its first key, recorded once.
TEST_F(AppWindowTest, AWebsiteRequestMarkedWhileAnswersGoAstrayIsRecordedOnceAndSaysWhy) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_order", "view_invoice"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/website-enquiries/",
                  {{"results", json::array({{{"id", 4}, {"name", "Chisomo Phiri"}, {"phone", "+265 999 111"}, {"title", "Wedding cake"},
                                             {"message", "Three tiers, vanilla"}, {"status", "new"}, {"status_display", "New"},
                                             {"created_at", "2026-12-27T09:30:00Z"}}})}});
    const std::string path = "/api/tenant-config/website-enquiries/4/";
    auto records = std::make_shared<KeyedRecords>();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/website-requests");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Chisomo Phiri"); }, 10s)) << "the website requests never showed";
    auto open = [&] {
      app.click(find::text("Chisomo Phiri"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("We contacted them"); }, 10s)) << "the request did not open";
    };
    auto markByKeyboard = [&] {
      tabUntil(app, "website-request-contacted", 12);
      ASSERT_TRUE(focusInside(app, "website-request-contacted")) << "Tab never reaches We contacted them";
      app.press(GDK_KEY_Return);
    };

    open();
    typeInto(app, "website-request-notes", "Called back");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("We contacted them"); }, 5s)) << "Escape left the request open";
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("PATCH", path).empty()) << "Escape sent the change";

    // Refused: the reason shows, covered by nothing; the notes stay.
    server.route("PATCH", path, [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "This request was closed on the website."}}};
    });
    open();
    typeInto(app, "website-request-notes", "Called back");
    markByKeyboard();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("This request was closed on the website."); }, 10s)) << "the refusal was not said";
    {
      const auto said = app.all(find::text("This request was closed on the website."));
      ASSERT_EQ(said.size(), 1u);
      EXPECT_TRUE(app.reaches(*said.front(), said.front()->globalRect().center())) << "the refusal is covered";
    }
    EXPECT_TRUE(app.shows("We contacted them")) << "the refused change closed the request";
    EXPECT_EQ(keyedFieldText(app, "website-request-notes"), "Called back");
    app.screenshot("refused");

    // The answer lost: said so; marked again, under the same key; recorded once.
    server.route("PATCH", path, [records](const httplib::Request& req) {
      records->take(req);
      return std::pair<int, json>{200, {{"id", 4}, {"status", "contacted"}}};
    });
    server.loseAnswers("PATCH", path, [records](const httplib::Request& req) { records->take(req); });
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("This request was closed on the website."); }, 15s));
    markByKeyboard();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 15s))
        << "the lost answer was not said";
    app.screenshot("lost");
    server.keepAnswers("PATCH", path);
    if (!app.shows("We contacted them")) open();
    markByKeyboard();
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("We contacted them"); }, 10s)) << "the change pressed again did not close the request";
    const auto sent = server.requestsTo("PATCH", path);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(json::parse(sent[2].body), (json{{"status", "contacted"}, {"staff_notes", "Called back"}}));
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "marked again, it went under another key";
    EXPECT_EQ(records->count(), 1u);
  });
}

namespace {

using namespace app_window;

// The server's deposits of a desk: each create recorded once a key, the refunds and cancels taken into the
// deposit they name. Shared between the server's threads and the case.
struct DepositBooks {
  std::mutex mutex;
  KeyedRecords records;
  std::vector<json> deposits;  // as the server lists them
  std::vector<json> created;   // the bodies recorded, one a key
  KeyedRecords refunds, payments;
  double paid = 0;  // paid toward invoice 9 from the deposits
  int next = 101;

  json list() {
    std::lock_guard lock(mutex);
    return json{{"count", deposits.size()}, {"next", nullptr}, {"results", deposits}};
  }
  // Records the create the request carries, once a key, and answers its record.
  json take(const httplib::Request& req) {
    const json body = json::parse(req.body, nullptr, false);
    const bool fresh = records.take(req);
    std::lock_guard lock(mutex);
    if (!fresh) {
      for (const json& deposit : deposits) {
        if (deposit.value("key", "") == req.get_header_value("X-Idempotency-Key")) return deposit;
      }
    }
    const int id = next++;
    const double amount = body.value("amount", 0.0);
    json deposit{{"id", id}, {"deposit_number", "DEP-" + std::to_string(id)}, {"status", "active"}, {"customer_id", body.value("customer_id", 0)},
                 {"customer_name", "Ann Banda"}, {"amount", amount}, {"amount_allocated", 0}, {"amount_refunded", 0}, {"balance", amount},
                 {"payment_method", body.value("payment_method", "")}, {"key", req.get_header_value("X-Idempotency-Key")}};
    deposits.insert(deposits.begin(), deposit);
    created.push_back(body);
    return deposit;
  }
  void refund(std::int64_t id, const httplib::Request& req) {
    const json body = json::parse(req.body, nullptr, false);
    if (!refunds.take(req)) return;
    std::lock_guard lock(mutex);
    for (json& deposit : deposits) {
      if (deposit["id"] != id) continue;
      deposit["amount_refunded"] = deposit["amount_refunded"].get<double>() + body.value("amount", 0.0);
      deposit["balance"] = deposit["balance"].get<double>() - body.value("amount", 0.0);
      if (deposit["balance"].get<double>() <= 0.005) deposit["status"] = "refunded";
    }
  }
  void cancel(std::int64_t id) {
    std::lock_guard lock(mutex);
    for (json& deposit : deposits) {
      if (deposit["id"] == id) deposit["status"] = "cancelled";
    }
  }
  // What deposit `id` pays toward an invoice, taken once a key.
  void pay(std::int64_t id, const httplib::Request& req) {
    const json body = json::parse(req.body, nullptr, false);
    if (!payments.take(req)) return;
    std::lock_guard lock(mutex);
    paid += body.value("amount", 0.0);
    for (json& deposit : deposits) {
      if (deposit["id"] != id) continue;
      deposit["amount_allocated"] = deposit["amount_allocated"].get<double>() + body.value("amount", 0.0);
      deposit["balance"] = deposit["balance"].get<double>() - body.value("amount", 0.0);
    }
  }
  double balanceOf(std::int64_t customer) {
    std::lock_guard lock(mutex);
    double balance = 0;
    for (const json& deposit : deposits) {
      if (deposit["customer_id"] == customer && deposit["status"] != "cancelled") balance += deposit["balance"].get<double>();
    }
    return balance;
  }
  json at(std::size_t index) {
    std::lock_guard lock(mutex);
    return index < deposits.size() ? deposits[index] : json();
  }
};

// In an open picker sheet searching `path`: `first` typed, then, once its search went out, `rest`. The row
// `wanted` of the last search shows, and the first search's late answer (counted by `slowServed`) never
// replaces it with its row `stale`.
void typeFasterThanTheServer(AppWindow& app, AccountServer& server, const std::string& path, const std::string& first, const std::string& rest,
                             const std::string& wanted, const std::string& stale, const std::atomic<int>& slowServed) {
  const auto searched = [&](const std::string& text) {
    for (const auto& request : server.requestsTo("GET", path)) {
      if (request.param("search") == text) return true;
    }
    return false;
  };
  app.type(first);
  ASSERT_TRUE(app.spinUntil([&] { return searched(first); }, 10s)) << "the sheet never searched what was typed";
  app.type(rest);
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(wanted)); }, 10s)) << "the last search's row never showed";
  ASSERT_TRUE(app.spinUntil([&] { return slowServed.load() > 0; }, 10s)) << "the earlier search never answered";
  app.settle(server);
  EXPECT_FALSE(app.shows(find::key(stale))) << "an earlier search's late answer replaced the last one";
}

// Ann Banda, found by typing; any other search answers Andrew Phiri, slowly.
void serveCustomerSearch(AccountServer& server, std::shared_ptr<std::atomic<int>> slowServed) {
  server.route("GET", "/api/customers/customers/", [slowServed](const httplib::Request& req) {
    const std::string search = req.has_param("search") ? req.get_param_value("search") : "";
    const auto page = [](json rows) { return std::pair<int, json>{200, json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}}; };
    if (search.empty()) return page(json::array());
    if (search == "Ann") {
      return page(json::array({{{"id", 12}, {"full_name", "Ann Banda"}, {"phone", "0999111222"}, {"is_active", true}}}));
    }
    std::this_thread::sleep_for(1500ms);
    ++*slowServed;
    return page(json::array({{{"id", 13}, {"full_name", "Andrew Phiri"}, {"phone", "0888000111"}, {"is_active", true}}}));
  });
}

}  // namespace

// A shop assistant's day at the desk, in a business writing "1 250,50", keyboard first: a deposit taken
// toward an item for a customer found by typing (the slower answer of an earlier search shows nothing),
// saved with two quick presses; topped up through a refusal in the server's words, a 500, a lost answer and
// an answer that holds no record; part of it refunded, the top-up cancelled; offline a refund is refused
// plainly with its amount kept. The server holds each deposit and each refund once.
TEST_F(AppWindowTest, AShopAssistantsDayAtTheDeskRecordsEachWriteOnce) {
  run(testsupport::storedBusinessSession(deskRights("orders.add_customerdeposit")), [](AppWindow& app, AccountServer& server) {
    serveAnEmptyDesk(server);
    writeDecimalsWithAComma(server);
    auto books = std::make_shared<DepositBooks>();
    auto slowServed = std::make_shared<std::atomic<int>>(0);
    serveCustomerSearch(server, slowServed);
    server.route("GET", "/api/orders/customer-deposits/", [books](const httplib::Request&) { return std::pair<int, json>{200, books->list()}; });
    const std::string create = "/api/orders/customer-deposits/";
    server.route("POST", create, [books](const httplib::Request& req) { return std::pair<int, json>{201, books->take(req)}; });

    ASSERT_NO_FATAL_FAILURE(openTheDeskOn(app, "Deposits"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-ops-create")); }, 10s)) << "the desk offers no new deposit";
    app.click(find::key("sales-ops-create"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("deposit-customer")); }, 10s)) << "the deposit form never opened";
    app.screenshot("deposit_form");

    // The customer found by typing: "An" asked first answers last, and shows nothing over "Ann".
    app.click(find::text("Search customer"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose customer") && app.shows("No customers found"); }, 10s)) << "no customer sheet";
    ASSERT_NO_FATAL_FAILURE(typeFasterThanTheServer(app, server, "/api/customers/customers/", "An", "n", "customer-12", "customer-13", *slowServed));
    app.screenshot("customer_sheet");
    // Keyboard: Tab from the search onto the row, Enter chooses it.
    tabToAndEnter(app, "customer-12", 10);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Choose customer") && app.shows(find::textContaining("Ann Banda")); }, 10s))
        << "Enter on the row did not choose Ann";

    typeInto(app, "deposit-amount", "1 250,50");
    app.settle();
    app.screenshot("deposit_typed");
    tabToAndEnter(app, "deposit-save", 20);
    app.press(GDK_KEY_Return);  // pressed again at once
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("deposit-amount")) && app.shows("DEP-101"); }, 10s))
        << "the deposit never showed on the desk";
    app.settle(server);
    EXPECT_EQ(books->records.count(), 1u) << "two quick presses recorded two deposits";
    ASSERT_FALSE(books->created.empty());
    EXPECT_EQ(books->created.front().value("amount", 0.0), 1250.5);
    EXPECT_EQ(books->created.front().value("customer_id", 0), 12);
    app.screenshot("deposit_recorded");

    // The top-up: a second deposit for Ann. Its answers go astray one after another; the form keeps what
    // was typed and says what the server said, or that it may have been recorded.
    app.click(find::key("sales-ops-create"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Search customer"); }, 10s)) << "the deposit form never opened again";
    app.click(find::text("Search customer"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose customer"); }, 10s));
    app.type("Ann");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customer-12")); }, 10s));
    tabToAndEnter(app, "customer-12", 10);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Choose customer"); }, 10s));
    typeInto(app, "deposit-amount", "90 000,00");
    server.route("POST", create, [](const httplib::Request&) {
      return std::pair<int, json>{422, {{"amount", json::array({"The deposit is more than the item's price."})}}};
    });
    const auto said = [&](const std::string& text) {
      return app.spinUntil([&] { return app.shows(find::textContaining(text).inside(find::key("form-error"))); }, 10s);
    };
    app.click(find::key("deposit-save"));
    ASSERT_TRUE(said("more than the item's price")) << "the refusal is not said in the server's words";
    EXPECT_EQ(keyedFieldText(app, "deposit-amount"), "90000,00");
    app.screenshot("top_up_refused");
    replaceIn(app, "deposit-amount", "500,00");
    // A 500: the server may have recorded it.
    server.route("POST", create, [](const httplib::Request&) { return std::pair<int, json>{500, {{"detail", "Server error"}}}; });
    app.click(find::key("deposit-save"));
    ASSERT_TRUE(said("may have been recorded")) << "the 500 is not said as maybe recorded";
    app.screenshot("top_up_500");
    // Pressed again: recorded, but answered 200 with something that holds no deposit, which tells nothing of it.
    server.route("POST", create, [books](const httplib::Request& req) {
      books->take(req);
      return std::pair<int, json>{200, {{"detail", "Saved."}}};
    });
    const std::size_t readsBefore = server.requestsTo("GET", create).size();
    app.click(find::key("deposit-save"));
    ASSERT_TRUE(app.spinUntil([&] { return books->records.count() == 2; }, 10s)) << "the top-up never reached the server";
    app.settle(server);
    ASSERT_TRUE(said("may have been recorded")) << "an answer without the deposit was taken as its record";
    EXPECT_TRUE(app.shows(find::key("deposit-amount"))) << "the form closed on an answer without the deposit";
    EXPECT_TRUE(app.spinUntil([&] { return server.requestsTo("GET", create).size() > readsBefore; }, 10s))
        << "the desk did not read its deposits again";
    app.screenshot("top_up_no_record");
    // Pressed again, the answer lost: it waits on the device under its key, shown once, and goes once.
    server.route("POST", create, [books](const httplib::Request& req) { return std::pair<int, json>{201, books->take(req)}; });
    server.loseAnswers("POST", create, [books](const httplib::Request& req) { books->take(req); });
    const std::size_t beforeLost = server.requestsTo("POST", create).size();
    app.click(find::key("deposit-save"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("deposit-amount")) && app.shows("Pending Sync"); }, 10s))
        << "the lost top-up does not wait on the desk";
    EXPECT_EQ(app.all(find::text("Pending Sync")).size(), 1u) << "the waiting top-up shows more than once";
    app.screenshot("top_up_waiting");
    server.keepAnswers("POST", create);
    syncNow(app, "1 pending", [&] { return server.requestsTo("POST", create).size() > beforeLost + 1; });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("DEP-102") && !app.shows("Pending Sync"); }, 15s)) << "the synced top-up never showed";
    EXPECT_EQ(books->records.count(), 2u) << "the top-up was recorded more than once";
    const auto sent = server.requestsTo("POST", create);
    ASSERT_GE(sent.size(), 4u);
    for (std::size_t at = sent.size() - 3; at < sent.size(); ++at) {
      EXPECT_EQ(sent[at].header("X-Idempotency-Key"), sent[sent.size() - 4].header("X-Idempotency-Key")) << "a retry went under another key";
    }

    // Part of the first deposit refunded, by keyboard; the answer lost, the deposit read again shows it went.
    const std::string refund = "/api/orders/customer-deposits/101/refund/";
    server.loseAnswers("POST", refund, [books](const httplib::Request& req) { books->refund(101, req); });
    app.reveal(find::key("Deposits-101-Refund").first());
    app.click(find::key("Deposits-101-Refund").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("refund-amount")); }, 10s)) << "the refund form never opened";
    EXPECT_EQ(keyedFieldText(app, "refund-amount"), "1250,50") << "the refund does not start at the balance in the business's form";
    replaceIn(app, "refund-amount", "250,50");
    tabToAndEnter(app, "refund-save", 20);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("refund-amount")) && app.shows("Deposit refunded"); }, 15s))
        << "the refund whose answer was lost was not found on the deposit read again";
    server.keepAnswers("POST", refund);
    EXPECT_EQ(books->refunds.count(), 1u);
    EXPECT_EQ(books->at(1).value("balance", 0.0), 1000.0) << "the refund did not take what was typed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Balance MK 1 000")); }, 10s)) << "the desk shows the old balance";

    // The top-up cancelled, confirmed by keyboard.
    server.route("POST", "/api/orders/customer-deposits/102/cancel/", [books](const httplib::Request&) {
      books->cancel(102);
      return std::pair<int, json>{200, {{"id", 102}, {"status", "cancelled"}}};
    });
    app.reveal(find::key("Deposits-102-Cancel").first());
    app.click(find::key("Deposits-102-Cancel").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("deposit-cancel-confirm")); }, 5s)) << "no cancel question";
    tabToAndEnter(app, "deposit-cancel-confirm", 6);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Deposit cancelled") && !app.shows(find::key("Deposits-102-Cancel")); }, 10s))
        << "the cancelled top-up still offers its cancel";
    EXPECT_EQ(server.requestsTo("POST", "/api/orders/customer-deposits/102/cancel/").size(), 1u);
    app.screenshot("deposits_after_cancel");

    // The deposit turned into the sale: invoice 9 paid from it, pressed twice at once, paid once.
    server.route("GET", "/api/orders/invoices/", [books](const httplib::Request& req) {
      json rows = json::array();
      if (req.get_param_value("receivables_only") == "true" && req.get_param_value("customer") == "12") {
        std::lock_guard lock(books->mutex);
        if (books->paid < 800) rows.push_back({{"id", 9}, {"invoice_number", "INV-9"}, {"amount_due", 800 - books->paid}});
      }
      return std::pair<int, json>{200, json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server.route("GET", "/api/orders/customer-deposits/balance/", [books](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"balance", books->balanceOf(12)}}};
    });
    const std::string payPath = "/api/orders/invoices/9/pay-from-deposit/";
    server.route("POST", payPath, [books](const httplib::Request& req) {
      books->pay(101, req);
      return std::pair<int, json>{200, {{"id", 9}, {"amount_due", 0}}};
    });
    app.reveal(find::key("Deposits-101-Pay an invoice").first());
    app.click(find::key("Deposits-101-Pay an invoice").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("pay-amount")); }, 10s)) << "the payment form never opened";
    EXPECT_EQ(keyedFieldText(app, "pay-amount"), "800,00") << "the payment does not start at what the invoice owes";
    app.screenshot("pay_invoice");
    tabToAndEnter(app, "pay-save", 20);
    app.press(GDK_KEY_Return);  // pressed again at once
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("pay-amount")) && app.shows("Invoice paid from the deposit"); }, 10s))
        << "the payment never closed its form";
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", payPath).size(), 1u) << "two quick presses paid twice";
    EXPECT_EQ(books->payments.count(), 1u);
    EXPECT_EQ(books->at(1).value("balance", 0.0), 200.0);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Balance MK 200")); }, 10s)) << "the desk shows the old balance";
    darkAndCompact(app, "deposits");

    // The server lost: once the desk's refresh has found it out of reach, a refund is refused plainly, its
    // amount kept.
    server.setReachable(false);
    app.click(find::key("sales-ops-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Offline"); }, 20s)) << "the refresh never found the server out of reach";
    app.reveal(find::key("Deposits-101-Refund").first());
    app.click(find::key("Deposits-101-Refund").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("refund-amount")); }, 10s)) << "the refund form never opened";
    replaceIn(app, "refund-amount", "100,00");
    app.click(find::key("refund-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("form-error")); }, 15s)) << "the offline refund said nothing";
    app.screenshot("refund_offline");
    EXPECT_TRUE(app.shows(find::text("Connect to the internet to use a customer deposit.").inside(find::key("form-error"))))
        << "the offline refund is not refused plainly";
    EXPECT_EQ(keyedFieldText(app, "refund-amount"), "100,00");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("refund-amount")); }, 5s)) << "Escape left the refund open";
    server.setReachable(true);
    EXPECT_EQ(books->refunds.count(), 1u) << "the offline refund reached the server";
    ASSERT_EQ(books->created.size(), 2u);
    EXPECT_EQ(books->created.back().value("amount", 0.0), 500.0);
  });
}

// A direct invoice drafted from the pickers in a business writing "1 250,50": Ann found by typing, the
// cement found by typing while an earlier search answers late (it shows nothing), each chosen by keyboard;
// the quantity typed with the business's comma. Pressed twice at once it goes once; answered 200 without the
// invoice it says it may have been recorded; saved again under the same
// key, the invoice opens. The server holds one invoice with the line as typed.
TEST_F(AppWindowTest, ADirectInvoiceDraftedFromThePickersIsRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "orders.add_invoice"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    auto slowServed = std::make_shared<std::atomic<int>>(0);
    serveCustomerSearch(server, slowServed);
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.route("GET", "/api/products/", [slowServed](const httplib::Request& req) {
      const std::string search = req.has_param("search") ? req.get_param_value("search") : "";
      const auto page = [](json rows) { return std::pair<int, json>{200, json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}}; };
      const auto product = [](int id, const char* name, double price) {
        return json{{"id", id}, {"name", name}, {"selling_price", price}, {"stock_quantity", 40}, {"is_active", true}, {"is_sellable", true}};
      };
      if (search.empty()) return page(json::array());
      if (search == "Cem") return page(json::array({product(4, "Cement 50kg", 9500)}));
      std::this_thread::sleep_for(1500ms);
      ++*slowServed;
      return page(json::array({product(5, "Ceiling board", 12000)}));
    });
    auto records = std::make_shared<KeyedRecords>();
    auto noRecord = std::make_shared<std::atomic<bool>>(true);
    const std::string create = "/api/orders/invoices/create-direct/";
    server.route("POST", create, [records, noRecord](const httplib::Request& req) {
      records->take(req);
      if (noRecord->exchange(false)) return std::pair<int, json>{200, {{"detail", "Created."}}};
      return std::pair<int, json>{201, {{"id", 77}, {"invoice_number", "INV-77"}, {"status", "draft"}}};
    });
    server.answer("/api/orders/invoices/77/", {{"id", 77}, {"invoice_number", "INV-77"}, {"status", "draft"}, {"total_amount", 14250},
                                               {"amount_due", 14250}, {"customer_name", "Ann Banda"}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/invoices");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoices-new")); }, 10s)) << "the invoices offer no new invoice";
    app.click(find::key("invoices-new"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create invoice") && app.shows("Search product"); }, 10s)) << "the invoice never opened";

    // Escape leaves the customer sheet, and only it.
    app.click(find::text("Search customer"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose customer"); }, 10s)) << "no customer sheet";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Choose customer"); }, 5s)) << "Escape left the sheet open";
    app.settle();
    EXPECT_TRUE(app.shows("Create invoice")) << "Escape in the sheet closed the invoice too";
    EXPECT_TRUE(app.shows("Search customer")) << "the sheet left with Escape chose a customer";
    app.click(find::text("Search customer"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose customer"); }, 10s)) << "no customer sheet";
    app.type("Ann");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customer-12")); }, 10s)) << "the search never listed Ann";
    tabToAndEnter(app, "customer-12", 10);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Choose customer"); }, 10s)) << "Enter did not choose Ann";

    app.click(find::text("Search product"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose product") && app.shows("No products found"); }, 10s)) << "no product sheet";
    ASSERT_NO_FATAL_FAILURE(typeFasterThanTheServer(app, server, "/api/products/", "Ce", "m", "product-4", "product-5", *slowServed));
    app.screenshot("product_sheet");
    tabToAndEnter(app, "product-4", 10);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Choose product") && app.shows(find::textContaining("Cement 50kg")); }, 10s))
        << "Enter did not choose the cement";
    EXPECT_EQ(keyedFieldText(app, "line-price"), "9500,00") << "the price is not written as the business writes it";
    replaceIn(app, "line-quantity", "1,5");
    app.settle();
    app.screenshot("invoice_drafted");
    darkAndCompact(app, "invoice_drafted");

    // Pressed twice at once: one request. Answered without the invoice: it may have been recorded.
    app.click(find::key("invoice-save"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 10s))
        << "an answer without the invoice was taken as its record";
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", create).size(), 1u) << "two quick presses sent two invoices";
    EXPECT_TRUE(app.shows("Create invoice")) << "the invoice closed on an answer without the invoice";
    app.screenshot("invoice_no_record");
    app.click(find::key("invoice-save"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Create invoice") && app.shows("INV-77"); }, 15s)) << "the invoice never opened";
    const auto sent = server.requestsTo("POST", create);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "saved again, it went under another key";
    EXPECT_EQ(records->count(), 1u);
    const json body = json::parse(sent[1].body, nullptr, false);
    EXPECT_EQ(body.value("customer_id", 0), 12);
    EXPECT_EQ(body.value("client_key", ""), sent[1].header("X-Idempotency-Key"));
    EXPECT_EQ(body["items"], (json::array({{{"line_type", "product"}, {"product_id", 4}, {"quantity", 1.5}, {"unit_price", 9500.0}}})));
  });
}

// An exchange, a lost sale and a quote request at the desk, keyboard first: shoes from a past sale
// exchanged for dearer ones (the difference collected), first refused as already returned in the server's
// words with the form kept, then completed; with the server lost, a lost sale is kept on the device, shown
// waiting once and sent once under its key when the server is back; a quote request reviewed, its answer
// lost and saved again under the same key. The server holds one of each.
TEST_F(AppWindowTest, AnExchangeALostSaleAndAReviewedQuoteAreEachRecordedOnce) {
  std::vector<std::string> rights = deskRights("orders.add_salesexchange");
  for (const char* right : {"orders.add_lostsale", "change_salesquotation", "view_order"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    serveAnEmptyDesk(server);
    writeDecimalsWithAComma(server);
    const json sale{{"id", 31}, {"order_number", "ORD-31"}, {"receipt_number", "R-31"}, {"total", 15000}, {"paid_amount", 15000},
                    {"status", "completed"},
                    {"items", json::array({{{"id", 311}, {"product_name", "Shoes size 40"}, {"quantity", 1}, {"unit_price", 15000}}})}};
    server.answer("/api/orders/orders/", {{"count", 1}, {"next", nullptr}, {"results", json::array({sale})}});
    server.answer("/api/orders/orders/31/", sale);
    server.answer("/api/products/", {{"count", 1}, {"next", nullptr},
                                     {"results", json::array({{{"id", 6}, {"name", "Shoes size 42"}, {"selling_price", 18000}, {"stock_quantity", 3},
                                                               {"is_active", true}, {"is_sellable", true}}})}});
    auto exchanges = std::make_shared<KeyedRecords>();
    auto returnedAlready = std::make_shared<std::atomic<bool>>(true);
    const std::string exchangePath = "/api/orders/exchanges/";
    server.route("POST", exchangePath, [exchanges, returnedAlready](const httplib::Request& req) {
      if (returnedAlready->exchange(false)) return std::pair<int, json>{409, {{"detail", "This item was already returned on EXC-12."}}};
      exchanges->take(req);
      return std::pair<int, json>{201, {{"id", 61}, {"exchange_number", "EXC-61"}, {"status", "completed"}, {"balance_due", 3000}}};
    });

    ASSERT_NO_FATAL_FAILURE(openTheDeskOn(app, "Exchanges"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-ops-create")); }, 10s)) << "the desk offers no new exchange";
    app.click(find::key("sales-ops-create"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Search sale"); }, 10s)) << "the exchange form never opened";
    app.click(find::text("Search sale"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sale-31")); }, 10s)) << "the sale sheet never listed the sale";
    tabToAndEnter(app, "sale-31", 10);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Choose sale") && app.shows(find::textContaining("Shoes size 40")); }, 10s))
        << "Enter did not choose the sale";
    typeInto(app, "exchange-reason", "Too small");
    app.reveal(find::text("Search product"));  // below the fold of the form
    app.click(find::text("Search product"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose product"); }, 10s)) << "no product sheet";
    app.type("Shoes");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("product-6")); }, 10s)) << "the product sheet never listed the shoes";
    tabToAndEnter(app, "product-6", 10);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("exchange-balance")); }, 10s)) << "no balance to collect for dearer shoes";
    EXPECT_EQ(keyedFieldText(app, "exchange-balance"), "3000,00") << "the balance is not prefilled as the business writes it";
    app.screenshot("exchange_form");
    darkAndCompact(app, "exchange_form");
    app.reveal(find::key("exchange-save"));
    app.click(find::key("exchange-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("This item was already returned on EXC-12.").inside(find::key("form-error"))); }, 10s))
        << "the refusal is not said in the server's words";
    EXPECT_EQ(keyedFieldText(app, "exchange-reason"), "Too small");
    app.screenshot("exchange_refused");
    app.click(find::key("exchange-save"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("exchange-reason")) && app.shows("Exchange completed"); }, 10s))
        << "the exchange never completed";
    EXPECT_EQ(exchanges->count(), 1u);
    const json body = json::parse(server.requestsTo("POST", exchangePath).back().body, nullptr, false);
    EXPECT_EQ(body.value("balance_paid_amount", 0.0), 3000.0);
    EXPECT_EQ(body.value("original_order_id", 0), 31);
    ASSERT_EQ(body["items"].size(), 2u);
    EXPECT_EQ(body["items"][0].value("original_order_item_id", 0), 311);
    EXPECT_EQ(body["items"][1].value("product_id", 0), 6);

    // The server lost: the lost sale waits on the device, shown once, and goes once when it is back.
    auto lost = std::make_shared<KeyedRecords>();
    const std::string lostPath = "/api/orders/lost-sales/";
    server.route("POST", lostPath, [lost](const httplib::Request& req) {
      lost->take(req);
      return std::pair<int, json>{201, {{"id", 9}, {"reference", "LOST-9"}, {"product_name", "Green tea"}, {"status", "open"}}};
    });
    server.route("GET", lostPath, [lost](const httplib::Request&) {
      json rows = json::array();
      if (lost->count() > 0) rows.push_back({{"id", 9}, {"reference", "LOST-9"}, {"product_name", "Green tea"}, {"status", "open"}});
      return std::pair<int, json>{200, json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server.setReachable(false);
    app.click(find::key("sales-ops-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Offline"); }, 20s)) << "the refresh never found the server out of reach";
    app.click(find::text("Lost Sales"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-ops-create")); }, 10s));
    app.click(find::key("sales-ops-create"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("lost-product")); }, 10s)) << "the lost sale form never opened";
    typeInto(app, "lost-product", "Green tea");
    tabToAndEnter(app, "lost-save", 30);
    app.press(GDK_KEY_Return);  // pressed again at once
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("lost-product")) && app.shows("Pending Sync"); }, 10s))
        << "the lost sale does not wait on the desk";
    app.settle();
    EXPECT_EQ(app.all(find::text("Pending Sync")).size(), 1u) << "the waiting lost sale shows more than once";
    app.screenshot("lost_sale_waiting");
    server.setReachable(true);
    syncNow(app, "1 pending", [&] { return lost->count() == 1; });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Green tea") && app.shows("Open") && !app.shows("Pending Sync"); }, 15s)) << "the synced lost sale never showed";
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", lostPath).size(), 1u) << "the lost sale was sent more than once";
    EXPECT_EQ(lost->count(), 1u);

    // A quote request from the website reviewed: its discount typed with the comma, the save's answer lost;
    // saved again it goes under the same key, and the server holds the change once.
    auto reviews = std::make_shared<KeyedRecords>();
    const json request{{"id", 8}, {"quotation_number", "QUO-8"}, {"status", "draft"}, {"requested_online", true},
                       {"customer_name", "Mercy Tembo"}, {"customer_phone", "0888222333"}, {"discount", 0},
                       {"items_data", json::array({{{"product", 6}, {"product_name", "Shoes size 42"}, {"quantity", 2}, {"unit_price", 18000}}})}};
    server.route("GET", "/api/orders/quotations/", [request](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"count", 1}, {"next", nullptr}, {"results", json::array({request})}}};
    });
    const std::string quotePath = "/api/orders/quotations/8/";
    server.route("PATCH", quotePath, [reviews, request](const httplib::Request& req) {
      reviews->take(req);
      return std::pair<int, json>{200, request};
    });
    server.loseAnswers("PATCH", quotePath, [reviews](const httplib::Request& req) { reviews->take(req); });
    app.click(find::text("Quotations"));
    app.click(find::key("sales-ops-refresh").first());  // the request came in meanwhile
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("Quotations-8-Review draft")); }, 10s)) << "the request offers no review";
    app.reveal(find::key("Quotations-8-Review draft").first());
    app.click(find::key("Quotations-8-Review draft").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Review quote request") && app.shows(find::key("quote-save")); }, 10s))
        << "the review never opened";
    replaceIn(app, "quote-discount", "1 000,50");
    app.screenshot("quote_review");
    darkAndCompact(app, "quote_review");
    app.reveal(find::key("quote-save"));
    app.click(find::key("quote-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 15s))
        << "the lost answer is not said as maybe recorded";
    EXPECT_TRUE(app.shows("Review quote request")) << "the review closed on a lost answer";
    server.keepAnswers("PATCH", quotePath);
    app.click(find::key("quote-save"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Review quote request") && app.shows("Quotation updated"); }, 10s))
        << "saved again, the review never closed";
    const auto patches = server.requestsTo("PATCH", quotePath);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[1].header("X-Idempotency-Key"), patches[0].header("X-Idempotency-Key")) << "saved again, it went under another key";
    EXPECT_EQ(reviews->count(), 1u);
    const json review = json::parse(patches[1].body, nullptr, false);
    EXPECT_EQ(review.value("discount", 0.0), 1000.5);
    EXPECT_EQ(review["items"], (json::array({{{"line_type", "product"}, {"product_id", 6}, {"quantity", 2.0}, {"unit_price", 18000.0}}})));
  });
}

// The desk's reads as the day goes: an answer that holds no list says so with its retry and leaves the
// deposits kept for offline use as they were; an empty list shows as none; a slow read still on its way
// when the user switches to another business shows nothing of the business left, and every read after
// the switch goes under the other business; signed out, none of its deposits shows.
TEST_F(AppWindowTest, TheDesksReadsAcrossAMalformedAnswerAnEmptyListAndASwitchOfBusiness) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_invoice", "view_salesquotation", "view_customerdeposit", "view_salesexchange", "view_lostsale", "orders.add_lostsale"});
    for (const char* path : {"/api/orders/quotations/", "/api/orders/exchanges/", "/api/orders/lost-sales/", "/api/orders/invoices/"}) {
      server.answer(path, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    }
    server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
    enum Mode { listed, malformed, empty, slow };
    auto mode = std::make_shared<std::atomic<int>>(listed);
    auto slowServed = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/api/orders/customer-deposits/", [mode, slowServed](const httplib::Request& req) {
      const bool acme = req.get_header_value("X-Tenant-Schema") == "acme";
      const json deposit{{"id", acme ? 55 : 66}, {"deposit_number", acme ? "DEP-ACME-55" : "DEP-SHOP-66"}, {"status", "active"},
                         {"customer_name", acme ? "Chisomo" : "Ann Banda"}, {"amount", 5000}, {"amount_allocated", 0}, {"balance", 5000}};
      const json page{{"count", 1}, {"next", nullptr}, {"results", json::array({deposit})}};
      if (!acme) return std::pair<int, json>{200, page};
      if (req.get_param_value("search") == "Ch") {  // typed on: this search's answer comes last
        std::this_thread::sleep_for(2500ms);
        ++*slowServed;
        const json stale{{"id", 54}, {"deposit_number", "DEP-ACME-54"}, {"status", "active"}, {"customer_name", "Chikondi"},
                         {"amount", 100}, {"amount_allocated", 0}, {"balance", 100}};
        return std::pair<int, json>{200, json{{"count", 1}, {"next", nullptr}, {"results", json::array({stale})}}};
      }
      switch (mode->load()) {
        case malformed:
          return std::pair<int, json>{200, json{{"detail", "Upstream answered late."}}};
        case empty:
          return std::pair<int, json>{200, json{{"count", 0}, {"next", nullptr}, {"results", json::array()}}};
        case slow:
          std::this_thread::sleep_for(6s);
          ++*slowServed;
          return std::pair<int, json>{200, page};
        default:
          return std::pair<int, json>{200, page};
      }
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Deposits"); }, 10s)) << "the desk never showed";
    app.click(find::text("Deposits"));
    ASSERT_TRUE(app.waitFor("DEP-ACME-55")) << "the deposits tab never showed acme's deposit";

    // A search typed on before the earlier one answered: the last search's deposits show.
    const auto searched = [&](const std::string& text) {
      for (const auto& request : server.requestsTo("GET", "/api/orders/customer-deposits/")) {
        if (request.param("search") == text) return true;
      }
      return false;
    };
    typeInto(app, "search-1-0", "Ch");
    ASSERT_TRUE(app.spinUntil([&] { return searched("Ch"); }, 10s)) << "the desk never searched what was typed";
    app.type("i");
    ASSERT_TRUE(app.spinUntil([&] { return searched("Chi") && slowServed->load() > 0; }, 10s)) << "the searches never answered";
    app.settle(server);
    EXPECT_TRUE(app.shows("DEP-ACME-55")) << "the last search's deposit does not show";
    EXPECT_FALSE(app.shows("DEP-ACME-54")) << "an earlier search's late answer replaced the last one";
    replaceIn(app, "search-1-0", "");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("DEP-ACME-55"); }, 10s));
    slowServed->store(0);

    // An answer that holds no list: said, with its retry; not a list of none.
    mode->store(malformed);
    app.click(find::key("sales-ops-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Try again") && !app.shows("DEP-ACME-55"); }, 10s))
        << "an answer without a list did not say so";
    EXPECT_FALSE(app.shows("No customer deposits")) << "an answer without a list showed as no deposits";
    app.screenshot("malformed");
    // Offline, the deposits kept from the last list answered are still there.
    server.setReachable(false);
    app.click(find::key("sales-ops-refresh").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Offline") && app.shows("DEP-ACME-55"); }, 20s))
        << "the answer without a list replaced the deposits kept for offline use";
    server.setReachable(true);
    mode->store(empty);
    app.click(find::key("sales-ops-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No customer deposits"); }, 20s)) << "an empty list did not show as none";
    app.screenshot("empty");

    // A lost sale kept on the device while the server is out of reach, still waiting (its sends answered 503)
    // when the user switches to the shop: nothing of it shows there, and it never goes under the shop.
    auto sends = std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
    server.route("POST", "/api/orders/lost-sales/", [sends](const httplib::Request& req) {
      std::lock_guard lock(sends->first);
      sends->second.push_back(req.get_header_value("X-Tenant-Schema"));
      return std::pair<int, json>{503, {{"detail", "Try again shortly."}}};
    });
    server.setReachable(false);
    app.click(find::key("sales-ops-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Offline"); }, 20s)) << "the refresh never found the server out of reach";
    app.click(find::text("Lost Sales"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-ops-create")); }, 10s));
    app.click(find::key("sales-ops-create"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("lost-product")); }, 10s)) << "the lost sale form never opened";
    typeInto(app, "lost-product", "Green tea");
    app.click(find::key("lost-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Pending Sync") && app.shows("Green tea"); }, 10s)) << "the lost sale does not wait";
    server.setReachable(true);
    app.click(find::text("Deposits"));

    // A slow read on its way when the user switches to the shop.
    mode->store(slow);
    const std::size_t reads = server.requestsTo("GET", "/api/orders/customer-deposits/").size();
    app.click(find::key("sales-ops-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return server.requestsTo("GET", "/api/orders/customer-deposits/").size() > reads; }, 5s))
        << "the refresh read nothing";
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    const std::size_t afterSwitch = server.requests().size();
    appRouterOf(app).go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Deposits"); }, 10s));
    app.click(find::text("Deposits"));
    ASSERT_TRUE(app.waitFor("DEP-SHOP-66")) << "the shop's deposit never showed";
    ASSERT_TRUE(app.spinUntil([&] { return slowServed->load() > 0; }, 15s)) << "the slow read never answered";
    app.settle(server);
    EXPECT_FALSE(app.shows("DEP-ACME-55")) << "the business left's slow answer showed in the shop";
    app.screenshot("shop_after_slow_answer");
    app.click(find::text("Lost Sales"));
    app.settle(server);
    EXPECT_FALSE(app.shows("Green tea")) << "acme's waiting lost sale shows in the shop";
    EXPECT_FALSE(app.shows("Pending Sync"));
    EXPECT_FALSE(app.shows("1 pending")) << "the shop counts acme's waiting write as its own";
    app.screenshot("shop_lost_sales");
    const auto all = server.requests();
    for (std::size_t at = afterSwitch; at < all.size(); ++at) {
      if (all[at].path.rfind("/api/orders/", 0) == 0) {
        EXPECT_EQ(all[at].header("X-Tenant-Schema"), "shop") << all[at].path << " went under the business left";
      }
    }
    {
      std::lock_guard lock(sends->first);
      for (const std::string& schema : sends->second) EXPECT_EQ(schema, "acme") << "acme's lost sale went under another business";
    }
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the desk never reached the sign-in screen";
    EXPECT_FALSE(app.shows("DEP-SHOP-66"));
  });
}

namespace {

using namespace app_window;

// The online shop's settings as the server keeps them: a save takes the keys it sends, once a key.
struct ShopSettings {
  std::mutex mutex;
  json stored{{"is_enabled", true}, {"title", ""}, {"display_title", "Acme Ltd"}, {"allow_pickup", true}, {"allow_delivery", true},
              {"delivery_fee", "1500.00"}, {"delivery_areas", "Area 47"}, {"minimum_order", "0.00"}, {"allow_pay_later", true},
              {"website_enquiries", true}, {"url", "https://acme.example/shop"}};
  KeyedRecords records;

  json read() {
    std::lock_guard lock(mutex);
    return stored;
  }
  json take(const httplib::Request& req) {
    const json body = json::parse(req.body, nullptr, false);
    const bool fresh = records.take(req);
    std::lock_guard lock(mutex);
    if (fresh && body.is_object()) stored.update(body);
    return stored;
  }
};

}  // namespace

// A web-shop manager sets up the shop by keyboard in a business writing "1 250,50": a refusal says the
// server's words and keeps the form; a 500 and a lost answer say it may have been recorded, and saved again
// go under the first key; two quick presses save once; an answer that holds no settings blanks nothing.
// The server holds the settings typed, taken once.
TEST_F(AppWindowTest, AWebShopManagerSetsUpTheShopWhileAnswersGoAstray) {
  run(testsupport::storedBusinessSession(deskRights("view_order")), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    auto shop = std::make_shared<ShopSettings>();
    const std::string path = "/api/tenant-config/online-store/";
    server.route("GET", path, [shop](const httplib::Request&) { return std::pair<int, json>{200, shop->read()}; });
    server.route("PATCH", path, [shop](const httplib::Request& req) { return std::pair<int, json>{200, shop->take(req)}; });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/online-store");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("online-delivery-fee")); }, 10s)) << "the settings never loaded";
    app.screenshot("settings_loaded");
    const std::string fee = keyedFieldText(app, "online-delivery-fee");
    EXPECT_NE(fee.find(",00"), std::string::npos) << "the stored fee is not written as the business writes amounts: " << fee;

    const auto retype = [&](const std::string& key, const std::string& text) {
      app.reveal(find::key(key));
      replaceIn(app, key, text);
    };
    retype("online-title", "  Acme Shop  ");
    retype("online-delivery-fee", "2 500,50");
    retype("online-minimum-order", "10 000");
    app.screenshot("settings_typed");
    const auto save = [&] { tabToAndEnter(app, "online-store-save", 60); };
    const auto saves = [&] { return server.requestsTo("PATCH", path).size(); };

    // Refused in the server's words: said, and the form keeps what was typed.
    server.route("PATCH", path, [](const httplib::Request&) {
      return std::pair<int, json>{422, {{"minimum_order", json::array({"The minimum order is more than any product costs."})}}};
    });
    save();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("more than any product costs")); }, 10s))
        << "the refusal is not said in the server's words";
    app.screenshot("settings_refused");
    EXPECT_EQ(keyedFieldText(app, "online-delivery-fee"), "2 500,50");
    EXPECT_EQ(keyedFieldText(app, "online-minimum-order"), "10 000");

    // A 500: it may have been recorded; saved again it goes under the same key.
    server.route("PATCH", path, [](const httplib::Request&) { return std::pair<int, json>{500, {{"detail", "Server Error"}}}; });
    save();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 10s)) << "the 500 was not said as maybe recorded";
    app.screenshot("settings_500");
    // Lost: the server takes it, the answer never comes.
    server.route("PATCH", path, [shop](const httplib::Request& req) { return std::pair<int, json>{200, shop->take(req)}; });
    server.loseAnswers("PATCH", path, [shop](const httplib::Request& req) { shop->take(req); });
    ASSERT_TRUE(app.spinUntil([&] { return app.takesTaps(find::key("online-store-save")); }, 15s));
    save();
    ASSERT_TRUE(app.spinUntil([&] { return saves() == 3; }, 10s));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")) && app.takesTaps(find::key("online-store-save")); }, 20s))
        << "the lost answer was not said as maybe recorded";
    app.screenshot("settings_lost");
    server.keepAnswers("PATCH", path);
    // Changed now, the save is held back once: the page has read the settings again since, so the next
    // press goes.
    app.reveal(find::key("online-out-of-stock"));
    app.click(find::key("online-out-of-stock"));
    save();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("The last one may have been recorded")); }, 10s))
        << "a changed form went out while the last save may have been recorded";
    app.settle(server);
    EXPECT_EQ(saves(), 3u);
    app.screenshot("settings_held");
    ASSERT_TRUE(app.spinUntil([&] { return server.requestsTo("GET", path).size() >= 2; }, 10s)) << "the settings were never read again";
    // Pressed twice while the answer is on its way: one save goes.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    server.route("PATCH", path, [shop, gate](const httplib::Request& req) {
      for (int wait = 0; wait < 1000 && !gate->load(); ++wait) std::this_thread::sleep_for(10ms);
      return std::pair<int, json>{200, shop->take(req)};
    });
    save();
    ASSERT_TRUE(app.spinUntil([&] { return saves() == 4; }, 10s)) << "the changed form was held back for good";
    app.press(GDK_KEY_Return);
    app.settle();
    gate->store(true);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Online shop saved"); }, 10s)) << "the changed form was not saved";
    app.settle(server);
    const auto sent = server.requestsTo("PATCH", path);
    ASSERT_EQ(sent.size(), 4u) << "two quick presses sent two saves";
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "saved again after a 500, it went under another key";
    EXPECT_NE(sent[2].header("X-Idempotency-Key"), sent[3].header("X-Idempotency-Key")) << "changed settings went under the last save's key";
    EXPECT_EQ(shop->records.count(), 2u);
    const json body = json::parse(sent[3].body);
    EXPECT_EQ(body.value("delivery_fee", ""), "2500.50");
    EXPECT_EQ(body.value("minimum_order", ""), "10000.00");
    EXPECT_EQ(body.value("title", ""), "Acme Shop");
    EXPECT_EQ(body.value("delivery_areas", ""), "Area 47");

    // A success whose answer holds no settings: the form shows them as the server holds them, not blanks.
    server.route("PATCH", path, [shop](const httplib::Request& req) {
      shop->take(req);
      return std::pair<int, json>{200, {{"detail", "Saved."}}};
    });
    app.reveal(find::key("online-pay-later"));
    app.click(find::key("online-pay-later"));
    save();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Online shop saved"); }, 10s));
    app.settle(server);
    app.screenshot("settings_no_record");
    EXPECT_TRUE(app.shows(find::key("online-delivery-fee"))) << "an answer without the settings switched delivery off";
    EXPECT_EQ(keyedFieldText(app, "online-delivery-fee"), "2 500,50") << "an answer without the settings blanked the form";
    EXPECT_EQ(keyedFieldText(app, "online-title"), "Acme Shop");
    const json held = shop->read();
    EXPECT_EQ(held.value("delivery_fee", ""), "2500.50");
    EXPECT_EQ(held.value("minimum_order", ""), "10000.00");
    EXPECT_EQ(held.value("allow_pay_later", true), false);
    EXPECT_EQ(held.value("show_out_of_stock", false), true);
    EXPECT_EQ(held.value("title", ""), "Acme Shop");
    EXPECT_EQ(held.value("is_enabled", false), true);
    darkAndCompact(app, "settings");
  });
}

namespace {

// The server's past-sales import: a row whose import key it has taken is a duplicate, a product it does not
// sell fails with a suggestion, any other row becomes one paid invoice. Shared between the server's threads
// and the case.
struct PastSales {
  std::mutex mutex;
  std::vector<json> invoices;  // the rows imported, once an import key
  std::set<std::string> keys;

  json take(const httplib::Request& req) {
    const json body = json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex);
    json results = json::array();
    for (const json& row : body.value("rows", json::array())) {
      const std::string key = row.value("import_key", "");
      const std::string product = row.value("product_name", "");
      if (product != "Bread" && product != "Tea, large") {
        results.push_back({{"row", row["row"]}, {"status", "failed"}, {"message", "No product \"" + product + "\". Did you mean \"Tea, large\"?"}});
      } else if (keys.contains(key)) {
        results.push_back({{"row", row["row"]}, {"status", "duplicate"}, {"message", "Imported before."}});
      } else if (body.value("dry_run", false)) {
        results.push_back({{"row", row["row"]}, {"status", "ready"}});
      } else {
        keys.insert(key);
        invoices.push_back(row);
        results.push_back({{"row", row["row"]}, {"status", "imported"}, {"invoice_number", "INV-" + std::to_string(invoices.size())}});
      }
    }
    json summary{{"ready", 0}, {"duplicate", 0}, {"failed", 0}};
    for (const json& result : results) {
      const std::string status = result["status"];
      summary[status == "ready" || status == "duplicate" ? status : "failed"] = summary[status == "ready" || status == "duplicate" ? status : "failed"].get<int>() + 1;
    }
    return {{"results", results}, {"summary", summary}};
  }
  std::vector<json> imported() {
    std::lock_guard lock(mutex);
    return invoices;
  }
};

}  // namespace

// A year of past sales brought in from a spreadsheet in a business writing "1 500,50": a broken date and a
// quantity of 0 are refused on the device, an unknown product in the server's words; the first batch's
// answer is lost, and retried it goes under its first key; the same file imported again is skipped row by
// row. The server holds each sale once, with the amounts as the file writes them.
TEST_F(AppWindowTest, AYearOfPastSalesImportedTwiceThroughALostAnswerIsRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "add_invoice", "view_salesquotation", "view_customerdeposit"}) rights.push_back(right);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tavrin_e2e_year_" + std::to_string(getpid()) + ".csv");
  std::ofstream(file, std::ios::binary) << "Sale date,Product,Quantity,Unit price,Customer name\n"
                                           "2025-03-15,Bread,2,\"1 500,50\",Ann Banda\n"
                                           "2025-03-16,\"Tea, large\",\"1,5\",900,Chisomo\n"
                                           "2025-03-17,Teh,1,700,\n"
                                           "not a date,Bread,1,900,\n"
                                           "2025-03-18,Bread,0,900,\n";
  run(testsupport::storedBusinessSession(rights, true, true), [file](AppWindow& app, AccountServer& server) {
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [file](const std::string&, const json&) -> async::Task<json> { co_return json(file.string()); });
    serveAnEmptyDesk(server);
    writeDecimalsWithAComma(server);
    server.answer("/api/products/", {{"count", 2}, {"next", nullptr},
                                     {"results", json::array({{{"id", 1}, {"name", "Tea, large"}, {"selling_price", 900}, {"is_active", true}},
                                                              {{"id", 2}, {"name", "Bread"}, {"selling_price", 1500.5}, {"is_active", true}}})}});
    auto sales = std::make_shared<PastSales>();
    const std::string path = "/api/orders/invoices/import-historical/";
    server.route("POST", path, [sales](const httplib::Request& req) { return std::pair<int, json>{200, sales->take(req)}; });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-ops-import")); }, 10s)) << "the desk has no Import";
    app.click(find::key("sales-ops-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("I already have a file"); }, 10s));
    tabToAndEnter(app, "products-skip");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Click to select a file"); }, 5s)) << "the upload step never showed";
    app.click(find::text("Click to select a file"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("5 sales detected"); }, 10s)) << "the chosen file never reached the preview";
    EXPECT_TRUE(app.shows("1 500,50")) << "the preview does not show the file's price";
    EXPECT_TRUE(app.shows(find::textContaining("Cannot read")));
    app.screenshot("year_preview");

    // The broken date corrected by keyboard: Escape first changes nothing, then Save row.
    const auto editRow5 = [&] {
      tabToAndEnter(app, "sales-preview-row-3");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Row 5 of the file"); }, 5s)) << "Enter on the row did not open its editor";
    };
    ASSERT_NO_FATAL_FAILURE(editRow5());
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Row 5 of the file"); }, 5s)) << "Escape did not close the editor";
    EXPECT_TRUE(app.shows(find::textContaining("Cannot read"))) << "Escape changed the row";
    ASSERT_NO_FATAL_FAILURE(editRow5());
    replaceIn(app, "edit-date", "19/03/2025");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Wed 19 Mar 2025")); }, 5s)) << "the editor does not read the date";
    app.screenshot("year_edit");
    tabToAndEnter(app, "edit-save");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Row 5 of the file") && app.shows("19 Mar 2025"); }, 5s)) << "the corrected row was not kept";
    EXPECT_FALSE(app.shows(find::textContaining("Cannot read")));

    // The dry run: nothing recorded.
    tabToAndEnter(app, "preview-check");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("File check"); }, 10s)) << "the check never answered";
    EXPECT_TRUE(app.shows(find::textContaining("3 sales will be imported"))) << "the check did not count the file's sales";
    app.screenshot("year_check");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("File check"); }, 5s)) << "Escape did not close the check";
    EXPECT_TRUE(sales->imported().empty()) << "the check imported sales";

    // The import, its answer lost: the rows it sent may have been recorded.
    server.loseAnswers("POST", path, [sales](const httplib::Request& req) { sales->take(req); });
    tabToAndEnter(app, "preview-import");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("done-retry")); }, 20s)) << "the import never finished";
    app.screenshot("year_lost");
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded"))) << "the lost answer was not said as maybe recorded";
    EXPECT_TRUE(app.shows(find::textContaining("Quantity must be a number greater than zero.")));
    server.keepAnswers("POST", path);
    tabToAndEnter(app, "done-retry");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Did you mean")); }, 20s)) << "the retry never answered";
    app.screenshot("year_retried");
    darkAndCompact(app, "year_retried");
    {
      const auto sent = server.requestsTo("POST", path);
      ASSERT_GE(sent.size(), 3u);
      EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "the retried batch went under another key";
    }

    // The same file again: every sale is skipped.
    tabToAndEnter(app, "done-another");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Click to select a file"); }, 5s));
    app.click(find::text("Click to select a file"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("5 sales detected"); }, 10s));
    tabToAndEnter(app, "preview-import");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("done-retry")); }, 20s)) << "the second import never finished";
    app.click(find::text("All (5)"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Already imported (2)"); }, 5s)) << "the file imported again was not skipped";
    EXPECT_TRUE(app.shows(find::textContaining("Could not read the sale date"))) << "the second file's broken date was not refused";
    app.screenshot("year_again");

    const auto imported = sales->imported();
    ASSERT_EQ(imported.size(), 3u) << "a sale was recorded twice or not at all";
    EXPECT_EQ(imported[2].value("transaction_date", ""), "2025-03-19");
    EXPECT_EQ(imported[0].value("unit_price", ""), "1500.5");
    EXPECT_EQ(imported[0].value("transaction_date", ""), "2025-03-15");
    EXPECT_EQ(imported[1].value("quantity", ""), "1.5");
    EXPECT_EQ(imported[1].value("product_name", ""), "Tea, large");
  });
  std::filesystem::remove(file);
}

// The shop's settings and its website requests, switched away from inside them and signed out: each
// business shows its own, never the other's.
TEST_F(AppWindowTest, TheShopSettingsAndWebsiteRequestsShowOnlyTheirBusiness) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_order", "view_invoice"});
    server.route("GET", "/api/tenant-config/online-store/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return std::pair<int, json>{200, {{"is_enabled", true}, {"allow_pickup", true}, {"display_title", acme ? "Acme Ltd" : "Shop Ltd"},
                                        {"url", acme ? "https://acme.example/shop" : "https://corner.example/shop"}}};
    });
    switchAwayAndSignOut(app, server, "/sales/online-store", "shop_settings", "https://acme.example/shop", "https://corner.example/shop");
  });
}

// A save of acme's shop whose answer comes once the user has switched to shop: shop's page shows shop's
// settings, and nothing of acme's save lands in either of shop's form or settings.
TEST_F(AppWindowTest, AShopSaveAnsweredAfterASwitchOfBusinessStaysWithItsBusiness) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_order", "view_invoice"});
    struct Books {
      std::mutex mutex;
      std::map<std::string, json> settings;
      std::atomic<bool> release{false};
    };
    auto books = std::make_shared<Books>();
    for (const char* schema : {"acme", "shop"}) {
      books->settings[schema] = {{"is_enabled", true}, {"allow_pickup", true}, {"title", std::string(schema) + " title"},
                                 {"url", "https://" + std::string(schema) + ".example/shop"}};
    }
    const std::string path = "/api/tenant-config/online-store/";
    server.route("GET", path, [books](const httplib::Request& req) {
      std::lock_guard lock(books->mutex);
      return std::pair<int, json>{200, books->settings[req.get_header_value("X-Tenant-Schema")]};
    });
    server.route("PATCH", path, [books](const httplib::Request& req) {
      for (int wait = 0; wait < 1500 && !books->release.load(); ++wait) std::this_thread::sleep_for(10ms);
      std::lock_guard lock(books->mutex);
      json& held = books->settings[req.get_header_value("X-Tenant-Schema")];
      held.update(json::parse(req.body));
      return std::pair<int, json>{200, held};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/online-store");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("https://acme.example/shop"); }, 15s)) << "acme's settings never showed";
    app.reveal(find::key("online-title"));
    replaceIn(app, "online-title", "Acme Corner");
    tabToAndEnter(app, "online-store-save", 60);
    ASSERT_TRUE(app.spinUntil([&] { return server.requestsTo("PATCH", path).size() == 1; }, 10s)) << "the save never went";

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    appRouterOf(app).go("/sales/online-store");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("https://shop.example/shop"); }, 15s)) << "shop's settings never showed";
    books->release.store(true);
    app.settle(server);
    app.screenshot("after_switch");
    EXPECT_FALSE(app.shows("https://acme.example/shop")) << "acme's answer filled shop's page";
    EXPECT_EQ(keyedFieldText(app, "online-title"), "shop title") << "acme's answer filled shop's form";
    const auto sent = server.requestsTo("PATCH", path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("X-Tenant-Schema"), "acme");
    std::lock_guard lock(books->mutex);
    EXPECT_EQ(books->settings["acme"].value("title", ""), "Acme Corner");
    EXPECT_EQ(books->settings["shop"].value("title", ""), "shop title");
  });
}

namespace {

using namespace app_window;

// A draft quotation sent to the customer from its page while the answer goes astray: the server took it, the
// page says the change waits on the device ("— pending sync", never the plain success), and once synced
// the one change reached the server under one key. Accepted on the desk afterwards, online, the desk says
// it plainly, with no word of a pending sync.
TEST_F(AppWindowTest, AQuotationSentWhileItsAnswerIsLostSaysItWaitsAndGoesOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "view_salesquotation", "change_salesquotation", "view_customerdeposit", "view_salesexchange",
                            "view_lostsale"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    for (const char* path : {"/api/orders/customer-deposits/", "/api/orders/exchanges/", "/api/orders/lost-sales/", "/api/orders/invoices/"}) {
      server.answer(path, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    }
    server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
    auto status = std::make_shared<std::string>("draft");
    auto mutex = std::make_shared<std::mutex>();
    auto quote = [status, mutex] {
      std::lock_guard lock(*mutex);
      return json{{"id", 7}, {"quotation_number", "QUO-7"}, {"status", *status}, {"customer_name", "Ann Banda"},
                  {"items_data", json::array({{{"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 40}, {"total_price", 80}}})},
                  {"subtotal", 80}, {"discount", 0}, {"tax", 0}, {"total", 80}};
    };
    server.route("GET", "/api/orders/quotations/", [quote](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"count", 1}, {"next", nullptr}, {"results", json::array({quote()})}}};
    });
    server.route("GET", "/api/orders/quotations/7/", [quote](const httplib::Request&) { return std::pair<int, json>{200, quote()}; });
    auto sends = std::make_shared<KeyedRecords>();
    const std::string sendPath = "/api/orders/quotations/7/mark-sent/";
    const auto markSent = [sends, status, mutex](const httplib::Request& request) {
      sends->take(request);
      std::lock_guard lock(*mutex);
      *status = "sent";
    };
    server.route("POST", sendPath, [markSent, quote](const httplib::Request& request) {
      markSent(request);
      return std::pair<int, json>{200, quote()};
    });
    server.loseAnswers("POST", sendPath, markSent);

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    async::spawn(appRouterOf(app).push("/sales/quotations/7"), "quotation");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("quotation-send")); }, 10s)) << "the draft offers no send";
    app.click(find::key("quotation-send"));
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("POST", sendPath).empty(); }, 10s)) << "the send never left";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("pending sync")); }, 15s))
        << "the send whose answer was lost does not say it waits on the device";
    EXPECT_FALSE(app.shows("Quotation marked as sent")) << "a send waiting on the device is said as done";
    app.settle(server);
    app.screenshot("sent_answer_lost");
    server.keepAnswers("POST", sendPath);
    syncNow(app, "1 pending", [&] { return server.requestsTo("POST", sendPath).size() >= 2; });
    app.settle(server);
    const auto sent = server.requestsTo("POST", sendPath);
    ASSERT_EQ(sent.size(), 2u) << "the send was replayed more than once";
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the replay went under another key";
    EXPECT_EQ(sends->count(), 1u);

    // Accepted on the desk with the server reachable: said plainly.
    const std::string acceptPath = "/api/orders/quotations/7/accept/";
    server.route("POST", acceptPath, [status, mutex, quote](const httplib::Request&) {
      {
        std::lock_guard lock(*mutex);
        *status = "accepted";
      }
      return std::pair<int, json>{200, quote()};
    });
    appRouterOf(app).go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("Quotations-7-Accept")); }, 15s)) << "the desk offers no acceptance";
    app.reveal(find::key("Quotations-7-Accept").first());
    app.click(find::key("Quotations-7-Accept").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Quotation accepted"); }, 10s)) << "the acceptance was not said";
    EXPECT_FALSE(app.shows(find::textContaining("pending sync"))) << "an acceptance the server took is said as waiting";
    EXPECT_EQ(server.requestsTo("POST", acceptPath).size(), 1u);
  });
}

}  // namespace
