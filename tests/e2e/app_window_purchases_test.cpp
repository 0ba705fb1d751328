// Suppliers, purchase orders, goods receipts, bills, payments and requests for quotation, in a real window (app_window_fixture.hpp).

#include <deque>

#include "e2e/app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace {

using namespace app_window;

// The workspace's rights and those of a clerk who records supplier bills and pays them.
std::vector<std::string> billingRights() {
  // The workspace's rights are copied into a list of this function's own, so the four purchase
  // rights added below reach only the tests that ask for them. Pushing onto the shared list
  // instead would widen the session of other tests, which hand the same list to the stored
  // session.
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"purchases.view_supplierinvoice", "purchases.add_supplierinvoice", "purchases.change_supplierinvoice",
                            "purchases.add_purchasepayment"}) {
    rights.push_back(right);
  }
  return rights;
}

// Once the workspace shows, the window focused at 1280x720 and its `router`.
void openWorkspace(AppWindow& app, ui::AppRouter*& router) {
  // The router comes back through a reference because ASSERT macros return from the function they
  // stand in and so need one that returns void. A failure here ends this helper only, which is why
  // callers wrap it in ASSERT_NO_FATAL_FAILURE. When the shell does not show, the caller's pointer
  // keeps the null it was given and must not be used.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  router = &appRouterOf(app);
  ASSERT_NE(router, nullptr);
}

// The catalogue's products: product 61 once a POST to "/api/products/" made it (one per idempotency key,
// counted in the records returned), the POST's answers lost until `keepAnswers`.
std::shared_ptr<KeyedRecords> serveProduct61MadeWithItsAnswersLost(AccountServer& server) {
  // The handlers below run on the server's threads, several of them possibly at once, so the
  // product is read and written under the lock. The struct lives in a shared_ptr that every
  // handler captures, and so it outlasts this function for as long as the routes do.
  struct Made {
    std::mutex lock;
    std::optional<json> product;
  };
  auto made = std::make_shared<Made>();
  auto records = std::make_shared<KeyedRecords>();
  // The catalogue is empty until a POST has made the product, then holds that one row. The count
  // is taken from the rows themselves, so it cannot disagree with them: 0 before, 1 after.
  server.route("GET", "/api/products/", [made](const httplib::Request&) {
    std::lock_guard guard(made->lock);
    const json rows = made->product ? json::array({*made->product}) : json::array();
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
  // The same function serves the ordinary route and the one whose answer is lost, so the server's
  // state changes alike whether or not the client hears of it. The name and cost are taken from
  // the request, which lets a test compare what was typed with what the catalogue shows
  // afterwards. The first request under a key makes the product; a repeat leaves it as it is.
  const auto makeProduct = [made, records](const httplib::Request& req) {
    const json body = json::parse(req.body, nullptr, false);
    std::lock_guard guard(made->lock);
    if (records->take(req)) {
      made->product = json{{"id", 61}, {"name", body.value("name", "")}, {"sku", "SKU-61"}, {"cost_price", body.value("cost_price", 0.0)},
                           {"is_active", true}, {"track_inventory", true}, {"stock_quantity", 0}};
    }
    // Reading the optional here relies on the order above: either this request has just made the
    // product, or an earlier one under the same key did. A repeat is therefore answered with the
    // very record the first request made, id 61 included.
    return std::pair<int, json>{201, *made->product};
  };
  server.route("POST", "/api/products/", makeProduct);
  // A lost answer still has its effect on the server. The handler given here runs makeProduct for
  // that effect and drops the reply, and the route set one line above answers again once the test
  // calls keepAnswers for the same method and path.
  server.loseAnswers("POST", "/api/products/", [makeProduct](const httplib::Request& req) { makeProduct(req); });
  return records;
}

// The supplier list of supplier 2, Acme Wholesale, and the one warehouse, Central Store.
void serveAcmeWholesaleAndCentralStore(AccountServer& server) {
  // Lists are answered in one form throughout: a count, the address of the next page, and the
  // results. A null next says that no page follows, so these rows are all there is.
  server.answer("/api/purchases/suppliers/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 2}, {"name", "Acme Wholesale"}, {"supplier_code", "AC-1"}, {"status", "active"}}})}});
  server.answer("/api/warehouse/warehouses/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}}})}});
}

// What the purchase order editor reads for supplier 2: the supplier, one warehouse, tea (last bought from
// it at 3.5) and sugar, and no orders yet; an order sent is made as draft 31 once `held` lets it go, and
// its submission is taken.
void serveTheOrderEditor(AccountServer& server, std::shared_ptr<testsupport::HeldAnswers> held) {
  serveAcmeWholesaleAndCentralStore(server);
  // Tea has 3 in stock against a reorder point of 5, with 24 as its reorder quantity, while sugar
  // has 80 and needs no order. The editor test counts on this: the line it sends for tea holds 24
  // pieces, the reorder quantity, and not the supplier's minimum of 6 given further down.
  server.answer("/api/products/",
                {{"count", 2}, {"next", nullptr},
                 {"results", json::array({{{"id", 7}, {"name", "Tea 500g"}, {"sku", "TEA"}, {"cost_price", "4.00"}, {"selling_price", "6.00"},
                                           {"is_active", true}, {"stock_quantity", 3}, {"reorder_point", 5}, {"reorder_quantity", 24}},
                                          {{"id", 8}, {"name", "Sugar 1kg"}, {"sku", "SUG"}, {"cost_price", "2.00"}, {"is_active", true},
                                           {"stock_quantity", 80}, {"reorder_point", 5}, {"low_stock_threshold", 2}}})}});
  // Every source of a cost for tea has a figure of its own, so a test can tell which one the line
  // took: 4.00 in the catalogue, 3.80 in the supplier's own listing here, 3.5 as last paid to this
  // supplier and 3.2 as last paid to another. The line is expected to go out at 3.5.
  server.answer("/api/purchases/supplier-products/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"supplier", 2}, {"product", 7}, {"cost_price", "3.80"}, {"supplier_sku", "ACME-TEA"},
                                           {"minimum_order_quantity", 6}, {"is_active", true}}})}});
  server.answer("/api/purchases/suppliers/2/last-costs/",
                {{"7", {{"this_supplier", {{"cost", 3.5}, {"date", "2026-11-02"}, {"reference", "GRN-0001"}, {"supplier_id", 2},
                                           {"supplier_name", "Acme Wholesale"}}},
                        {"any_supplier", {{"cost", 3.2}, {"date", "2026-11-20"}, {"supplier_id", 5}, {"supplier_name", "Lilongwe Traders"}}}}}});
  // route answers with a function called for each request of one method, where answer gives a
  // fixed reply. The method matters here, since the same path is also posted to. This list stays
  // empty even after an order has been made, so a page that shows the order has it from the POST's
  // answer or from the device.
  server.route("GET", "/api/purchases/purchase-orders/", [](const httplib::Request&) {
    return std::pair<int, json>{200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}}};
  });
  // The handler waits before it reads anything, so while the answers are held the order does not
  // exist yet and the client's save stays on its way. With nothing held it goes straight on.
  // Capturing the shared_ptr keeps what it waits on alive for as long as the route.
  server.route("POST", "/api/purchases/purchase-orders/", [held](const httplib::Request& req) {
    held->waitWhileHeld();
    // Parsing with exceptions switched off turns a broken body into a discarded value, which is no
    // object and gets a 400. A good body is sent back as it came with the id, number and draft
    // status added. The supplier is copied from supplier_id because the two sides name that field
    // differently.
    json order = json::parse(req.body, nullptr, false);
    if (!order.is_object()) return std::pair<int, json>{400, {{"detail", "Bad body."}}};
    order["id"] = 31;
    order["po_number"] = "PO-2026-0031";
    order["supplier"] = order.value("supplier_id", json());
    order["status"] = "draft";
    return std::pair<int, json>{201, order};
  });
  server.route("POST", "/api/purchases/purchase-orders/31/submit/", [](const httplib::Request&) {
    return std::pair<int, json>{200, {{"id", 31}, {"status", "pending"}}};
  });
}

// With the first line's product options open, Tab to "Tea 500g" and Enter picks it.
void tabToTeaAndEnter(AppWindow& app) {
  // The option is recognised by the label of the focus node. The focus can be nowhere between two
  // presses, hence the null check before the label is read.
  const auto onTea = [&] {
    const ui::FocusNode* node = app.engine().focus().primaryFocus();
    return node && node->debugLabel() == "Tea 500g";
  };
  // The focus is looked at before each press, so no key is sent when the option already has it,
  // and six presses at most are tried. The assertion must come before Enter: pressed with the
  // focus elsewhere, Enter would work some other control and the failure would show up far from
  // its cause.
  for (int step = 0; step < 6 && !onTea(); ++step) app.press(GDK_KEY_Tab);
  ASSERT_TRUE(onTea()) << "Tab never reached the product option";
  app.press(GDK_KEY_Return);
}

// Once the workspace shows, the goods receipt form of order 9 at 1280x720, through `router`.
void openReceiptFormOfOrder9(AppWindow& app, ui::AppRouter*& router) {
  // Without this wrapper a shell that never showed would end openWorkspace but not this function,
  // and the next line would go through a null router.
  ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
  router->go("/purchases/receipts/create?po_id=9");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Goods Receipt") && app.shows("Soda 330ml"); }, 10s)) << "no receipt form";
}

// Acme Wholesale's bill 905 of 3 402 on the loopback server, with what has been paid of it: the bill, the
// bills' list and the payments' list as the payments leave them. POST "/api/purchases/payments/" (`pay`) waits
// while `held` holds, answers each of `refusals` in turn, then takes one payment per key.
struct Bill905 {
  // The lock covers what the handlers share: the sum paid, the payments and the refusals still to
  // give. A test that reads those figures itself takes it too. The wait in held stands outside it,
  // so the bill and the lists can still be read while a payment is being held.
  std::mutex lock;
  double paid = 0;
  std::vector<json> payments;
  std::deque<std::pair<int, std::string>> refusals;
  testsupport::HeldAnswers held;
  KeyedRecords records;
  std::function<std::pair<int, json>(const httplib::Request&)> pay;

  // The bill is worked out anew from what has been paid, so no second figure has to be kept in
  // step. The caller holds the lock. Having paid 0 gives approved; 1250.5 leaves 2151.5 and gives
  // partial; a further 2151.5 leaves 0 and gives paid. The margin of 0.005 is half a cent, so a
  // remainder from adding doubles does not keep a settled bill open.
  json bill() const {
    const double due = 3402 - paid;
    return json{{"id", 905}, {"invoice_number", "INV-905"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
                {"purchase_order_number", "PO-2026-0009"}, {"invoice_date", "2026-12-03"}, {"due_date", "2027-01-31"},
                {"subtotal", 2932.76}, {"tax_amount", 469.24}, {"total_amount", 3402}, {"amount_paid", paid},
                {"amount_due", due}, {"status", paid == 0 ? "approved" : due <= 0.005 ? "paid" : "partial"},
                {"matching", {{"state", "matched"}, {"received_total", 3402}, {"invoiced_total", 3402}, {"variance", 0}}}};
  }
};

std::shared_ptr<Bill905> serveBill905(AccountServer& server, std::deque<std::pair<int, std::string>> refusals) {
  auto ledger = std::make_shared<Bill905>();
  ledger->refusals = std::move(refusals);
  // The payment function is stored inside the ledger itself. If it captured the shared_ptr, the
  // ledger would hold a reference to itself and would never be freed, so it captures a weak one.
  // The routes below hold the strong references and keep the ledger alive while the server can be
  // asked.
  std::weak_ptr<Bill905> weak = ledger;
  server.route("GET", "/api/purchases/invoices/905/", [ledger](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    return std::pair<int, json>{200, ledger->bill()};
  });
  server.route("GET", "/api/purchases/invoices/", [ledger](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({ledger->bill()})}}};
  });
  server.route("GET", "/api/purchases/payments/", [ledger](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    return std::pair<int, json>{200, {{"count", ledger->payments.size()}, {"next", nullptr}, {"results", ledger->payments}}};
  });
  // The function is kept apart from the route because two callers need it: the POST route, and a
  // test's handler for lost answers, which wants the payment recorded without its reply. If the
  // ledger is already gone, the weak pointer gives null and the request is answered with a 500.
  ledger->pay = [weak](const httplib::Request& req) {
    const auto ledger = weak.lock();
    if (!ledger) return std::pair<int, json>{500, json::object()};
    // Waiting must come before the lock is taken. Done the other way round, a held payment would
    // keep the lock and the page's reads of the bill would hang along with it.
    ledger->held.waitWhileHeld();
    std::lock_guard guard(ledger->lock);
    // Refusals are given in the order they were listed, one per request, before the key is looked
    // at. A refused request therefore leaves its key unused: with a 422 and a 503 listed, the
    // third POST may come under the second one's key and still be taken as the first payment under
    // it.
    if (!ledger->refusals.empty()) {
      const auto [status, detail] = ledger->refusals.front();
      ledger->refusals.pop_front();
      return std::pair<int, json>{status, {{"detail", detail}}};
    }
    const json body = json::parse(req.body, nullptr, false);
    // Only the first request under a key adds to the sum and the list, so a payment sent again
    // does not pay twice. Ids follow from the length of the list: the first payment is 40, the
    // next 41. A body without an amount counts as 0.
    if (ledger->records.take(req)) {
      ledger->paid += body.value("amount", 0.0);
      const int id = 40 + static_cast<int>(ledger->payments.size());
      ledger->payments.push_back({{"id", id}, {"payment_number", "PAY-" + std::to_string(id)}, {"invoice", 905},
                                  {"amount", body.value("amount", 0.0)}, {"payment_date", "2026-12-06"},
                                  {"payment_method", body.value("payment_method", "cash")}});
    }
    // After a repeat nothing was added, so the last payment in the list is the one the earlier
    // request made, and the client gets the same record as if its first answer had arrived.
    return std::pair<int, json>{201, ledger->payments.back()};
  };
  server.route("POST", "/api/purchases/payments/", [ledger](const httplib::Request& req) { return ledger->pay(req); });
  server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  return ledger;
}

// The rest of bill 905 after three attempts at its first payment (2 151,50), paid on its payment page with
// the answer lost: the bill shows the payment that waits on the device, which, synced, goes once more under
// its first key; the server then holds two payments.
void payTheRestOfBill905WithItsAnswerLost(AppWindow& app, AccountServer& server, Bill905& ledger) {
  // This helper relies on where the test stands: exactly three payments have been posted, and
  // 1250.5 of the 3402 is paid. The requests are fetched from the server on each call, so the same
  // lambda gives the state before and after each step.
  const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/payments/"); };
  // The page has to offer 3402 less 1250.5, which is 2151.5, written with a comma and two
  // decimals. Waiting for that very text also makes sure the form has read the bill before it is
  // saved.
  appRouterOf(app).go("/purchases/payments/create?invoice_id=905");
  ASSERT_TRUE(app.spinUntil([&] { return keyedFieldText(app, "payment-amount") == "2151,50"; }, 10s))
      << "the rest offered is " << keyedFieldText(app, "payment-amount");
  // From here on a payment is recorded by the ledger while the client gets no answer to it. The
  // ledger is captured by reference, so the caller has to keep it alive until the answers are kept
  // again; both tests that call this hold its shared_ptr to their end.
  server.loseAnswers("POST", "/api/purchases/payments/", [&ledger](const httplib::Request& req) { ledger.pay(req); });
  app.settle(server);
  app.click(find::key("payment-save").first());
  const std::string kept = "Saved on this device. It will sync when you are back online.";
  bool saidKept = false;
  // The notice may come and go while the page is still changing, so it is looked for on every turn
  // of the wait and remembered. Looking for it once the bill shows could miss it. The fourth POST
  // is this payment, after the three that came before.
  app.waitUntil([&] {
    saidKept = saidKept || app.shows(kept);
    return posts().size() == 4 && app.shows("INV-905") && !app.shows(find::key("payment-save"));
  }, "the bill to show the payment that waits on the device");
  // If the notice was not seen during the wait it gets ten more seconds, since it may also come
  // after the bill has opened. The short-circuit skips that second wait when it has been seen
  // already.
  EXPECT_TRUE(saidKept || app.spinUntil([&] { return app.shows(kept); }, 10s)) << "the payment kept on the device was not said as kept";
  EXPECT_FALSE(app.shows("Payment recorded successfully")) << "the payment kept on the device was said as recorded";
  app.settle(server);
  darkAndCompact(app, "rest_waiting");
  // The order matters: answers are restored first and the sync is started afterwards. Started
  // earlier, the payment sent again would lose its answer as well and stay pending.
  server.keepAnswers("POST", "/api/purchases/payments/");
  syncNow(app, "1 pending", [&] { return posts().size() >= 5; });
  app.settle(server);
  // The size is asserted before the entries are read, because the next line indexes the fifth
  // request. More than five are allowed, since the sync may have tried once more; what counts is
  // that the key stays the same and the server's count stays at two.
  ASSERT_GE(posts().size(), 5u);
  EXPECT_EQ(posts()[4].header("X-Idempotency-Key"), posts()[3].header("X-Idempotency-Key")) << "the rest went again under a new key";
  EXPECT_EQ(ledger.records.count(), 2u) << "the server holds a payment twice";
}

// The supplier list from the purchases navigation over the loopback server's suppliers: the table,
// sorted by name, a row's menu left with Escape, a status filter and its chip, the cards and the
// floating button at compact widths in dark, the keyboard, and a row opening the supplier's address.
TEST_F(AppWindowTest, TheSupplierListInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_supplier", "purchases.add_supplier", "purchases.change_supplier", "purchases.delete_supplier"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json results = json::array();
    const std::vector<std::string> types{"manufacturer", "distributor", "wholesaler", "importer", "local"};
    // The rows are spread so that each check has its own supplier. Numbers 5, 10, 15 and 20 are
    // inactive and 7 is blacklisted. The letter is 'A' plus n, so supplier 1 is "Supplier B
    // Trading", 2 is "Supplier C Trading" and 23 ends at X. Number 4 breaks the pattern with a
    // lower-case name for the sort, and number 3 gets a long one to test the column's width.
    for (int n = 1; n <= 23; ++n) {
      const std::string status = n % 5 == 0 ? "inactive" : n == 7 ? "blacklisted" : "active";
      results.push_back({{"id", n}, {"supplier_code", "SUP-" + std::to_string(1000 + n)},
                         {"name", (n == 4 ? std::string("zeta Foods") : "Supplier " + std::string(1, static_cast<char>('A' + n)) + " Trading") +
                                      (n == 3 ? " and Sons International Holdings" : "")},
                         {"contact_person", "Ann Banda"}, {"email", "orders" + std::to_string(n) + "@example.mw"}, {"phone", "0999 100 2" + std::to_string(n)},
                         {"supplier_type", types[n % 5]}, {"status", status}, {"is_preferred", n % 4 == 0},
                         {"outstanding_balance", n % 3 == 0 ? 125000.5 * n : 0}});
    }
    server.answer("/api/purchases/suppliers/", {{"count", results.size()}, {"next", nullptr}, {"results", results}});

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    ASSERT_NE(router, nullptr);
    // The address at the start is kept so that the test can leave the supplier pages at the end
    // and see the list go.
    const std::string before = router->location();
    app.click(find::text("PURCHASES"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Suppliers"); }, 10s)) << "the purchases group has no Suppliers";
    // The word can stand on the screen more than once, and the entry wanted is the last match. It
    // is scrolled into view first, because opening the group may leave it below the edge of the
    // sidebar, where a click would not land.
    ui::ensureVisible(*app.all(find::text("Suppliers")).back());
    app.click(find::text("Suppliers").last());
    // The table's key alone would be satisfied by an empty table. Supplier 1 comes first by name,
    // so its row also shows that the server's suppliers have arrived.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-table")) && app.shows("Supplier B Trading"); }, 10s))
        << "the list never showed the server's suppliers";
    EXPECT_EQ(router->location(), "/purchases/suppliers");
    app.screenshot("suppliers_1280");

    // Upper case before lower case: "zeta Foods" is last by name, first when reversed.
    app.click(find::text("Supplier").first());
    app.settle();
    EXPECT_TRUE(app.shows("zeta Foods")) << "reversed by name, the lower-case name leads";
    app.screenshot("suppliers_by_name_descending");
    // A second click on the header turns the order back to ascending, so that the steps after this
    // one find the early names among the rows shown.
    app.click(find::text("Supplier").first());
    app.settle();

    // Supplier 5 is inactive, as every fifth one is, so its menu has to offer "Activate" and must
    // not offer "Deactivate". For an active supplier the two would be the other way round.
    ui::ensureVisible(*app.all(find::key("sup-row-menu-5")).front());
    app.click(find::key("sup-row-menu-5").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Activate") && app.shows("Delete permanently"); }, 5s)) << "no row menu";
    EXPECT_FALSE(app.shows("Deactivate"));
    app.screenshot("suppliers_row_menu");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Delete permanently"); }, 5s)) << "Escape left the menu open";

    app.click(find::key("sup-list-status").first());
    // "Inactive" may already stand in the table as a row's status, so the choice in the opened
    // filter is taken as the last match.
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Inactive")).size() > 0; }, 10s));
    app.click(find::text("Inactive").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Status: INACTIVE") && app.shows("Clear all"); }, 10s)) << "no status chip";
    app.screenshot("suppliers_inactive");
    app.click(find::key("sup-clear-all").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Status: INACTIVE"); }, 10s));

    app.appearance(true);
    app.resize(700, 860);
    // The two widths check two different changes: at 700 the table has given way to cards while
    // the "New" button is still there, and at 480 the floating button appears. Each is waited for,
    // since the layout follows the resize some frames later.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-cards")); }, 10s)) << "no cards at 700";
    app.settle();
    EXPECT_TRUE(app.shows(find::key("sup-list-new")));
    app.screenshot("suppliers_700_dark");
    app.resize(480, 860);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-fab")); }, 10s)) << "no floating button at 480";
    app.screenshot("suppliers_480_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();

    // Keyboard only: Tab moves through the filters and the table without leaving the page.
    for (int step = 0; step < 25; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows(find::key("sup-list-table"))) << "tabbing through the list left it";
    app.screenshot("suppliers_keyboard");

    // Back at 1280 the table has to be drawn again before a row can be clicked. "Supplier C
    // Trading" is number 2, which gives the address ending in 2 that the next lines wait for.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier C Trading"); }, 10s));
    app.click(find::text("Supplier C Trading").first());
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/purchases/suppliers/2"; }, 10s)) << router->location();
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("sup-list-table")); }, 10s));
  });
}

// A supplier created while Escape and the back action are pressed as its answer is on its way: the form
// stays until the server answers, says the supplier was made and opens its page.
TEST_F(AppWindowTest, ASupplierBeingCreatedIsNotLeftByEscapeBeforeItIsSaid) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_supplier", "purchases.add_supplier", "purchases.change_supplier"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The test and the POST handler share this object: the test decides when the answer may go,
    // and the handler waits for it on the server's thread.
    auto held = std::make_shared<testsupport::HeldAnswers>();
    // This guard is declared right after the answers it releases. An ASSERT that fails further
    // down leaves the lambda at once, and without the guard the handler would go on waiting while
    // the server is being shut down.
    testsupport::ReleasedAtTheEnd release{*held};
    const json made{{"id", 900}, {"supplier_code", "SUP-0900"}, {"name", "Lilongwe Grain Traders"}, {"status", "active"}};
    server.answer("/api/purchases/suppliers/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    // Only the POST is held. The list before it and the supplier's page after it are fixed
    // answers, so any waiting seen in the window comes from the save.
    server.route("POST", "/api/purchases/suppliers/", [made, held](const httplib::Request&) {
      held->waitWhileHeld();
      return std::pair<int, json>{201, made};
    });
    // The page that opens after the save asks for supplier 900 by its id, so the made record must
    // be served there too and not just as the answer to the POST.
    server.answer("/api/purchases/suppliers/900/", made);
    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    ASSERT_NE(router, nullptr);
    router->go("/purchases/suppliers");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-new")); }, 10s)) << "no New Supplier on the list";
    app.click(find::key("sup-list-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-step-card-0")); }, 10s)) << "the form never opened";
    // These four fields let the first step pass. They are typed in the form in which they are to
    // be sent, because this test is about leaving the form; the next one covers how entries are
    // tidied.
    typeInto(app, "supplier-field-name", "Lilongwe Grain Traders");
    typeInto(app, "supplier-field-contact_person", "Ann Banda");
    typeInto(app, "supplier-field-email", "orders@grain.mw");
    typeInto(app, "supplier-field-phone", "0999123456");
    // The same primary button first moves from step to step and on the last step saves. Three
    // presses lead to the fourth card, each waited for, since a press that came too early would
    // land on the step before. The press that saves is left to the helper below.
    for (const char* card : {"supplier-step-card-1", "supplier-step-card-2", "supplier-step-card-3"}) {
      app.click(find::key("supplier-form-primary").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(card)); }, 5s)) << card << " never showed";
    }

    // The helper gets the key of the button that saves, the path the save goes to, the address the
    // form has to stay at, and the key of the back button. It presses Escape and back while the
    // answer is held, then lets it go.
    tryToLeaveWhileSaving(app, server, *held, "supplier-form-primary", "/api/purchases/suppliers/", "/purchases/suppliers/create",
                          "supplier-form-page-back");
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/purchases/suppliers/900"; }, 10s))
        << "the made supplier's page never opened: " << router->location();
    // The keys pressed during the save must neither have stopped it nor started another, so
    // exactly one POST is counted.
    EXPECT_EQ(server.requestsTo("POST", "/api/purchases/suppliers/").size(), 1u);
  });
}

// A supplier made in four steps from the supplier list's "New Supplier": each step at 1280, a step that
// does not validate staying put, the one POST with the normalised fields, then the supplier's page with
// its four tabs, in dark at a compact width, by keyboard, and back; then the list's import page.
TEST_F(AppWindowTest, TheSupplierFormDetailAndImportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_supplier", "purchases.add_supplier", "purchases.change_supplier", "purchases.delete_supplier"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The answer to the POST is this fixed record whatever the form sends, so the supplier's page
    // cannot prove that the entries were right. That is why the sent body is checked by itself
    // further down. Amounts are strings, as in "1500", and have to come out on the page as money.
    const json made{{"id", 900}, {"supplier_code", "SUP-0900"}, {"name", "Lilongwe Grain Traders"}, {"contact_person", "Ann Banda"},
                    {"email", "orders@grain.mw"}, {"phone", "0999123456"}, {"city", "Lilongwe"}, {"country", "MW"},
                    {"supplier_type", "wholesaler"}, {"status", "active"}, {"is_preferred", true}, {"payment_terms", "net_30"},
                    {"credit_limit", "1500"}, {"outstanding_balance", "250.5"}, {"currency", "MWK"}, {"avg_lead_time_days", 7},
                    {"on_time_delivery_rate", 89.9}, {"quality_rating", 4.2}, {"bank_name", "National Bank"}};
    server.answer("/api/purchases/suppliers/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.route("POST", "/api/purchases/suppliers/", [made](const httplib::Request&) { return std::pair<int, json>{201, made}; });
    server.answer("/api/purchases/suppliers/900/", made);
    server.answer("/api/purchases/supplier-products/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"supplier", 900}, {"product", 3}, {"product_name", "Maize flour 10 kg"},
                                             {"supplier_product_name", ""}, {"cost_price", "12500"}, {"is_preferred", true}}})}});

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    router->go("/purchases/suppliers");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-new")); }, 10s)) << "no New Supplier on the list";
    app.click(find::key("sup-list-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-step-card-0")); }, 10s)) << "the form never opened";
    EXPECT_EQ(router->location(), "/purchases/suppliers/create");
    app.screenshot("supplier_form_essentials_1280");
    // The two fields are compared at a wide and at a narrow window, within the card that holds
    // them. The helper can assert, so a fatal failure in it has to end this test as well.
    ASSERT_NO_FATAL_FAILURE(
        expectPairedAtBothWidths(app, "supplier-field-name", "supplier-field-contact_person", "supplier-step-card-0", "supplier_form_pair"));

    // Continue with nothing typed stays on Essentials and shows the field messages.
    app.click(find::key("supplier-form-primary").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier name is required"); }, 5s)) << "no field message";
    EXPECT_TRUE(app.shows(find::key("supplier-step-card-0")));
    app.screenshot("supplier_form_messages");

    typeInto(app, "supplier-field-name", "Lilongwe Grain Traders ");
    typeInto(app, "supplier-field-contact_person", "Ann Banda");
    typeInto(app, "supplier-field-email", "Orders@Grain.MW");
    typeInto(app, "supplier-field-phone", "(0999) 123-456");
    app.click(find::key("supplier-form-primary").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-step-card-1")); }, 5s)) << "Essentials did not pass";
    app.screenshot("supplier_form_address");
    app.click(find::key("supplier-form-primary").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-step-card-2")); }, 5s));
    app.screenshot("supplier_form_terms");
    app.click(find::key("supplier-form-primary").first());
    // On the last step the primary button changes its words from moving on to "Create supplier".
    // Waiting for both the card and those words makes sure that the next press saves.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-step-card-3")) && app.shows("Create supplier"); }, 5s));
    app.screenshot("supplier_form_banking");

    // Theme and width are changed in the middle of the form, with entries typed and the last step
    // open. The body checked afterwards shows that the layout's change has not lost any of them.
    app.appearance(true);
    app.resize(400, 800);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Save"); }, 5s)) << "the compact bar says Save";
    app.screenshot("supplier_form_400_dark");
    app.appearance(false);
    app.resize(1280, 720);

    app.click(find::key("supplier-form-primary").first());
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/purchases/suppliers/900"; }, 10s)) << router->location();
    // Asked by path alone, the server also returns the list's GET requests, so the loop below
    // keeps the POSTs. Their number is asserted before the first one is read.
    const auto posts = server.requestsTo("/api/purchases/suppliers/");
    std::vector<json> bodies;
    for (const auto& request : posts) {
      if (request.method == "POST") bodies.push_back(json::parse(request.body));
    }
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["name"], "Lilongwe Grain Traders");
    EXPECT_EQ(bodies[0]["email"], "orders@grain.mw");
    EXPECT_EQ(bodies[0]["phone"], "0999123456");
    // Nobody typed a country. The form has to send "MW" of its own accord.
    EXPECT_EQ(bodies[0]["country"], "MW");

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-detail-header")) && app.shows("SUP-0900"); }, 10s))
        << "the supplier's page never showed";
    app.settle();
    // These two texts show how figures are written for people: the credit limit "1500" becomes "MK
    // 1,500.00" and an on-time rate of 89.9 is rounded to "90%".
    EXPECT_TRUE(app.shows("MK 1,500.00"));
    EXPECT_TRUE(app.shows("90%"));
    app.screenshot("supplier_detail_1280");
    // "Performance", "Products" and the other names may also stand in the page's body, so each tab
    // is looked for inside the tab bar.
    app.click(find::text("Performance").inside(find::key("sup-detail-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Lead Time Performance"); }, 5s));
    app.screenshot("supplier_detail_performance");
    app.click(find::text("Products").inside(find::key("sup-detail-tabs")).first());
    // Either sign is enough: the supplier's seven days of lead time on the product's card, or the
    // product's name shown at least twice.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("7 day lead time") || app.all(find::text("Maize flour 10 kg")).size() >= 2; }, 10s))
        << "no product card";
    app.screenshot("supplier_detail_products");
    app.click(find::text("Orders").inside(find::key("sup-detail-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-orders-tab-900")); }, 5s));
    app.screenshot("supplier_detail_orders");

    app.appearance(true);
    app.resize(480, 860);
    app.click(find::text("Details").inside(find::key("sup-detail-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Contact Information"); }, 5s));
    app.screenshot("supplier_detail_480_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();

    // Eight presses move the focus about the page without choosing anything, and the page's header
    // must still be there afterwards. A Tab that worked a link or the back button would have taken
    // it away.
    for (int step = 0; step < 8; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows(find::key("sup-detail-header"))) << "tabbing left the supplier's page";
    app.screenshot("supplier_detail_keyboard");

    app.click(find::key("sup-detail-back").first());
    EXPECT_TRUE(app.spinUntil([&] { return router->location() != "/purchases/suppliers/900"; }, 10s)) << router->location();

    // The import from the list's "Import": its upload step, at a compact width in dark, and back.
    router->go("/purchases/suppliers");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-import")); }, 10s)) << "no Import on the list";
    app.click(find::key("sup-list-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Suppliers from File"); }, 10s)) << "the import never opened";
    EXPECT_EQ(router->location(), "/purchases/suppliers/import");
    // Two column names, one from each end of the list of fields as it were, stand for the upload
    // step's help on what a file may hold.
    EXPECT_TRUE(app.shows("Supplier Name") && app.shows("Preferred Supplier"));
    app.screenshot("supplier_import_1280");
    app.appearance(true);
    app.resize(480, 860);
    app.screenshot("supplier_import_480_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.click(find::key("sup-import-back").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Import Suppliers from File"); }, 10s)) << "back left the import open";
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("sup-detail-header")); }, 10s));
  });
}

// A purchase order submitted from the pushed editor while Escape and the back action are pressed as its
// save is on its way: the editor stays until the order is made, then submits it once and says so.
TEST_F(AppWindowTest, APurchaseOrderBeingSavedIsNotLeftByEscapeBeforeItIsSubmitted) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.add_purchaseorder", "purchases.change_purchaseorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The same object goes to the routes of the order editor, whose POST waits on it, and to the
    // helper below, which holds it and lets it go.
    auto held = std::make_shared<testsupport::HeldAnswers>();
    testsupport::ReleasedAtTheEnd release{*held};
    serveTheOrderEditor(server, held);
    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    // The editor is pushed on top of the current page, so the back action has a page to return to
    // and Escape has something to leave. Opening it with go, as the next test does, would not put
    // the pushed case to the test. The push is spawned because the test must go on while the
    // editor is open.
    async::spawn(router->push("/purchases/orders/create?supplier_id=2"), "open the order editor");
    // Three texts are waited for because they arrive apart: the page itself, the supplier's
    // catalogue with its prices, and the supplier taken from the address. Choosing a product
    // before the catalogue is there could leave the line without its price.
    app.waitUntil([&] { return app.shows("New Purchase Order") && app.shows("Use Supplier Prices") && app.shows("Acme Wholesale"); },
                  "the editor with the supplier's catalogue");
    app.reveal(find::key("po-line-product-1").first());
    app.click(find::key("po-line-product-1").first());
    app.type("tea");
    app.waitUntil([&] { return app.shows(find::key("po-line-product-1-option-7")); }, "the product options");
    ASSERT_NO_FATAL_FAILURE(tabToTeaAndEnter(app));
    // The line has to carry its price before the order is saved, because the last costs come from
    // a read of their own.
    app.waitUntil([&] { return app.shows(find::textContaining("Last from this supplier: ")); }, "the line priced");

    tryToLeaveWhileSaving(app, server, *held, "po-submit", "/api/purchases/purchase-orders/", "/purchases/orders/create?supplier_id=2",
                          "po-back");
    // The notice belongs to the second of two requests: the order is made first, and the
    // submission goes to the id its answer brought. If the editor had been left early, the order
    // would exist as a draft with nobody to submit it, which the last check below would show.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase order submitted for approval."); }, 10s)) << "the submission was never said";
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", "/api/purchases/purchase-orders/").size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", "/api/purchases/purchase-orders/31/submit/").size(), 1u) << "the order made was never submitted";
  });
}

// A purchase order raised at "/purchases/orders/create?supplier_id=2" in a real window: the searched
// product picked with the keyboard and priced from the last cost, the options list closed by Escape, light
// and dark, 1280 wide and compact (icon-only buttons), submitted once; then the editor left by its back
// arrow.
TEST_F(AppWindowTest, ThePurchaseOrderEditorInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.add_purchaseorder", "purchases.change_purchaseorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Nothing is ever held on this object, so the orders' POST answers at once; the test needs it
    // because the shared routes ask for one.
    serveTheOrderEditor(server, std::make_shared<testsupport::HeldAnswers>());

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    ASSERT_NE(router, nullptr);
    router->go("/purchases/orders/create?supplier_id=2");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Purchase Order") && app.shows("Purchase Lines"); }, 10s)) << "no editor";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Use Supplier Prices") && app.shows("Acme Wholesale"); }, 10s))
        << "the supplier's catalogue never loaded";
    app.screenshot("new_order_1280");
    // Scrolls the form to what is clicked next.
    const auto reveal = [&](const std::string& key) {
      // An ASSERT inside the lambda ends the lambda alone and the test goes on. It still records
      // the missing key before the scrolling would look for it.
      ASSERT_TRUE(app.shows(find::key(key))) << key;
      app.reveal(find::key(key).first());
    };

    reveal("po-line-product-1");
    app.click(find::key("po-line-product-1").first());
    app.type("tea");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-line-product-1-option-7")); }, 10s)) << "no product options";
    app.screenshot("product_options_1280");
    ASSERT_NO_FATAL_FAILURE(tabToTeaAndEnter(app));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Last from this supplier: ")); }, 10s)) << "no last cost";
    EXPECT_TRUE(app.shows(find::textContaining("Latest from any supplier: ")));
    EXPECT_TRUE(app.shows("Same price"));
    // Picking a product has to close its list. A list left open would lie over the line's other
    // fields and take the next clicks.
    EXPECT_FALSE(app.shows(find::key("po-line-product-1-option-7"))) << "the options list stayed open";
    app.screenshot("line_priced_1280");

    // Escape closes the options list and leaves the editor.
    reveal("po-add-line");
    // The second line is there for the Escape check and is removed at the end of it. The order
    // sent later must hold one item, so a line left behind would be caught by that count.
    app.click(find::key("po-add-line").first());
    reveal("po-line-product-2");
    app.click(find::key("po-line-product-2").first());
    app.type("s");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-line-product-2-option-8")); }, 10s));
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("po-line-product-2-option-8")); }, 10s)) << "Escape kept the list";
    EXPECT_TRUE(app.shows("New Purchase Order"));
    reveal("po-line-remove-2");
    app.click(find::key("po-line-remove-2").first());
    app.settle();

    app.appearance(true);
    app.screenshot("new_order_dark");
    app.resize(520, 860);
    app.settle();
    // At this width the buttons show icons alone. For this reason the button is pressed by its key
    // from here on and not by its words.
    EXPECT_FALSE(app.shows("Submit for Approval")) << "the compact bar shows words";
    app.screenshot("new_order_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    app.click(find::key("po-submit").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase order submitted for approval."); }, 10s)) << "not submitted";
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("New Purchase Order"); }, 10s)) << "the editor stayed after the save";
    std::vector<testsupport::RecordedRequest> posts;
    // The path is also read with GET for the list, so the POSTs are picked out before they are
    // counted.
    for (auto& request : server.requestsTo("/api/purchases/purchase-orders/")) {
      if (request.method == "POST") posts.push_back(request);
    }
    ASSERT_EQ(posts.size(), 1u);
    const json body = json::parse(posts[0].body);
    ASSERT_EQ(body["items"].size(), 1u);
    // 3.5 is what was last paid to this supplier, against 4.00 in the catalogue and 3.80 in the
    // supplier's listing. The quantity of 24 is the product's reorder quantity. Nobody typed
    // either, so both show what the editor fills in by itself.
    EXPECT_EQ(body["items"][0]["unit_cost"], 3.5);
    EXPECT_EQ(body["items"][0]["quantity"], 24.0);
    EXPECT_EQ(server.requestsTo("/api/purchases/purchase-orders/31/submit/").size(), 1u);
    app.screenshot("submitted_1280");

    // The back arrow needs a page to go back to, so the editor is pushed over the dashboard this
    // time. With no entries made, it has to close without a question.
    router->go("/purchases/dashboard");
    app.settle();
    async::spawn(router->push("/purchases/orders/create"), "open the editor again");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Purchase Order"); }, 10s));
    app.click(find::key("po-back").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New Purchase Order"); }, 10s)) << "the back arrow kept the editor";

    // An order the server records and whose answer is lost is kept on the device under its key, with its
    // submission behind it; the sync sends it again under that key and the server holds one order.
    auto records = std::make_shared<KeyedRecords>();
    // The handler notes the key of each order that reaches the server during this stretch, while
    // the client gets no answer and has to treat the order as unsent.
    server.loseAnswers("POST", "/api/purchases/purchase-orders/", [records](const httplib::Request& request) { records->take(request); });
    router->go("/purchases/orders/create?supplier_id=2");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Purchase Order") && app.shows("Use Supplier Prices"); }, 10s));
    reveal("po-line-product-1");
    app.click(find::key("po-line-product-1").first());
    app.type("tea");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-line-product-1-option-7")); }, 10s)) << "no product options";
    ASSERT_NO_FATAL_FAILURE(tabToTeaAndEnter(app));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Last from this supplier: ")); }, 10s)) << "no last cost";
    app.click(find::key("po-submit").first());
    // An order kept on the device has no number from the server, so it gets one that starts with
    // "PO-OFF-". Seeing it tells that the page is showing the device's copy. The wait is longer
    // than elsewhere because the client first has to give up on the answer.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("PO-OFF-")); }, 15s)) << "the lost order was not kept on the device";
    // Kept on the device, the order and its submission are said as kept there, never as submitted.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); }, 10s))
        << "the order kept on the device was not said as kept";
    EXPECT_FALSE(app.shows("Purchase order submitted for approval.")) << "the order kept on the device was said as submitted";
    app.settle(server);
    app.screenshot("order_answer_lost");
    server.keepAnswers("POST", "/api/purchases/purchase-orders/");
    // Two things are pending: the order and the submission that follows it. Three POSTs are waited
    // for: the order submitted earlier in this test, the one whose answer was lost, and the one
    // the sync sends.
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "2 pending", [&] { return server.requestsTo("POST", "/api/purchases/purchase-orders/").size() >= 3; }));
    std::vector<std::string> keys;
    for (auto& request : server.requestsTo("POST", "/api/purchases/purchase-orders/")) keys.push_back(request.header("X-Idempotency-Key"));
    // The keys come in the order of sending. keys[0] belongs to the first order and is not
    // compared; keys[1] is the lost one, and whatever came later has to repeat it. Checking that
    // it is not empty matters, since two missing headers would be equal as well.
    ASSERT_GE(keys.size(), 3u) << "the lost order was not sent again";
    EXPECT_FALSE(keys[1].empty());
    for (std::size_t i = 2; i < keys.size(); ++i) EXPECT_EQ(keys[i], keys[1]) << "the sync sent the lost order under another key";
    EXPECT_EQ(records->count(), 1u) << "the server holds the lost order twice";
    // One submission came from the first order and one from the queue. The queued one can go only
    // after its order has an id from the server, since the path holds that id.
    EXPECT_EQ(server.requestsTo("/api/purchases/purchase-orders/31/submit/").size(), 2u) << "the queued submission never went";
    // The order's page, opened on the device's copy, follows it to the server's.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("PO-2026-0031"); }, 15s)) << "the page kept the device's copy of the order";
    EXPECT_FALSE(app.shows(find::textContaining("PO-OFF-")));
    app.screenshot("order_synced");
  });
}

// The goods receipt form at "/purchases/receipts/create?po_id=9" in a real window: the order's line in
// crates with its cost compared per crate, light and dark, 1280 wide and compact; a changed quantity puts
// up the draft banner, which pushes the line out of sight without taking the keyboard from its field: "12"
// typed next reads 12; the back arrow asks before leaving, which "Keep draft & leave" answers.
TEST_F(AppWindowTest, TheGoodsReceiptFormInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.add_goodsreceipt"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Five crates were ordered and one has come, so four are left to receive. A crate holds 12
    // pieces and costs 120.00. The last cost served below is 11 a piece, or 132 a crate, so this
    // crate is about 9% less. Compared without the factor of 12, 120 against 11 would be far more
    // and the text waited for would not appear.
    const json order{{"id", 9}, {"po_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"status", "ordered"},
                     {"warehouse", 1}, {"order_date", "2026-12-01"}, {"expected_delivery_date", "2026-12-20"},
                     {"items", json::array({{{"id", 91}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity", 5},
                                             {"quantity_received", 1}, {"unit_cost", "120.00"}, {"unit_label", "Crate"}, {"units_per_item", 12}}})}};
    serveOrderToReceive(server, order);
    server.answer("/api/purchases/suppliers/4/last-costs/", {{"12", {{"this_supplier", {{"cost", 11}, {"date", "2026-11-02"}, {"reference", "GRN-0001"}}}}}});

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openReceiptFormOfOrder9(app, router));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("% less")); }, 10s)) << "no cost comparison";
    EXPECT_TRUE(app.shows("Ordered 5"));
    app.screenshot("goods_receipt_1280");

    app.reveal(find::key("gr-line-received-1").first());
    app.click(find::key("gr-line-received-1").first());
    // Any change to a line puts up the draft banner, and the banner moves the lines down. The key
    // is pressed to cause just that while the field has the focus.
    app.press(GDK_KEY_BackSpace);
    app.screenshot("goods_receipt_after_backspace");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Draft protected"); }, 10s)) << "no draft banner";
    // The text is typed without clicking the field again, because the point is that the focus has
    // stayed there through the banner's appearance. 12 is also more than the 4 that are left,
    // which brings up "Exceeds remaining".
    app.type("12");
    app.screenshot("goods_receipt_after_type");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Exceeds remaining"); }, 5s)) << app.focusedFieldState();
    // The text is read from the editable part inside the keyed field. There has to be exactly one,
    // or the check of its content would say nothing about the field meant. It reads "12" only if
    // the old digit went and both new ones arrived.
    const auto received = app.all(find::kind(typeid(ui::EditableText)).inside(find::key("gr-line-received-1")));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front()->textContent(), "12") << app.focusedFieldState();
    app.press(GDK_KEY_Tab);
    app.screenshot("goods_receipt_draft_1280");

    app.appearance(true);
    app.screenshot("goods_receipt_dark");
    app.resize(520, 860);
    app.settle();
    EXPECT_TRUE(app.shows("Create Receipt"));
    app.screenshot("goods_receipt_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // The form holds a changed quantity, so leaving has to ask first. The answer given here keeps
    // the draft, and the form closes without a receipt being sent.
    app.click(find::key("gr-back").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Save this receipt draft?"); }, 10s)) << "left without asking";
    app.screenshot("goods_receipt_leave_dialog");
    app.click(find::text("Keep draft & leave").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New Goods Receipt"); }, 10s)) << "the form stayed";
  });
}

// A goods receipt saved while working offline: its page says it waits to sync and shows what was typed
// (order, supplier, warehouse, the line's product and cost), with no payment, bill or PDF; back online, the
// replay sends it once and the same page shows the server's receipt.
TEST_F(AppWindowTest, AnOfflineGoodsReceiptWaitsToSyncAndBecomesTheServersInARealWindow) {
  run(testsupport::storedBusinessSession(receivingRights()), [](AppWindow& app, AccountServer& server) {
    // One of five crates has already come, so the form offers the four that are left. The receipt
    // the server will make holds the same four, and the test can save without typing anything.
    const json order{{"id", 9}, {"po_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"status", "ordered"},
                     {"warehouse", 1}, {"order_date", "2026-12-01"},
                     {"items", json::array({{{"id", 91}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity", 5},
                                             {"quantity_received", 1}, {"unit_cost", "120.00"}, {"unit_label", "Crate"}, {"units_per_item", 12}}})}};
    const json made{{"id", 77}, {"receipt_number", "GRN-0077"}, {"purchase_order", 9}, {"purchase_order_number", "PO-2026-0009"},
                    {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"warehouse", 1}, {"warehouse_name", "Central Store"},
                    {"status", "completed"}, {"receipt_date", "2026-12-02T09:00:00"},
                    {"items", json::array({{{"id", 1}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity_received", 4},
                                            {"quantity_accepted", 4}, {"unit_cost", "120.00"}}})}};
    serveOrderToReceive(server, order);
    server.route("POST", "/api/purchases/goods-receipts/", [made](const httplib::Request&) { return std::pair<int, json>{201, made}; });
    server.answer("/api/purchases/goods-receipts/77/", made);

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openReceiptFormOfOrder9(app, router));
    // The second argument is the text the sync chip shows at this moment. The same helper is
    // called with "Offline (Manual)" further down to go back online, so it works as a switch that
    // is found by its present label.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    // The page opens from the device's copy, with no answer from the server behind it. The names
    // of supplier, warehouse and product must therefore have been kept along with the receipt,
    // since the save itself deals in ids.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("WAITING TO SYNC"); }, 15s)) << "the offline receipt's page never showed";
    EXPECT_TRUE(app.shows("Not sent yet"));
    EXPECT_TRUE(app.shows("Acme Wholesale"));
    EXPECT_TRUE(app.shows("Central Store"));
    EXPECT_TRUE(app.shows("PO: PO-2026-0009"));
    EXPECT_TRUE(app.shows(find::textContaining("Soda 330ml")));
    EXPECT_FALSE(app.shows("COMPLETED"));
    // Paying, billing and printing need a receipt the server knows by its id, so none of the three
    // may be offered yet. "grd-pay" is looked for again after the sync and has to be there then.
    for (const char* key : {"grd-pay", "grd-invoice", "grd-pdf"}) EXPECT_FALSE(app.shows(find::key(key))) << key;
    // The path is also read as a list, so only the POSTs are counted. The count is taken anew on
    // each call: 0 while offline and 1 after the replay.
    const auto posts = [&server] {
      std::size_t sent = 0;
      for (const auto& request : server.requestsTo("/api/purchases/goods-receipts/")) sent += request.method == "POST" ? 1 : 0;
      return sent;
    };
    EXPECT_EQ(posts(), 0u);
    app.screenshot("waiting_1280");

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    // The page stays open throughout, so it has to change by itself from the device's receipt to
    // GRN-0077. The wait is long because going online, replaying and reading the receipt back all
    // lie within it.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("GRN-0077"); }, 30s)) << "the page kept the offline receipt";
    EXPECT_FALSE(app.shows("WAITING TO SYNC"));
    EXPECT_FALSE(app.shows(find::key("grd-error")));
    EXPECT_TRUE(app.shows(find::key("grd-pay")));
    EXPECT_EQ(posts(), 1u);
    app.screenshot("synced_1280");
  });
}

// A goods receipt saved while the server holds its answer past the client's time-out: the server records it
// at once (stock 50 -> 54 and 40 -> 52) and the stock list, opened while the save waits, shows the server's
// figures; the client gives up on the answer and keeps the receipt under its key, and its replay is
// answered with the first receipt. The warehouse's stock list ends as the server's, each receipt counted
// once, online and in the device's own copy read while working offline.
TEST_F(AppWindowTest, AReceiptWhoseAnswerWasHeldPastTheTimeOutCountsOnceInTheStockListInARealWindow) {
  run(testsupport::storedBusinessSession(receivingRights()), [](AppWindow& app, AccountServer& server) {
    // Soda has 4 still to come, 5 less 1, and juice 12, 20 less 8. Added once to the stock of 50
    // and 40, they give 54 and 52. Counted twice, they would give 58 and 64, the two figures the
    // end of the test makes sure are not shown.
    const json order{{"id", 9}, {"po_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"status", "ordered"},
                     {"warehouse", 1}, {"order_date", "2026-12-01"},
                     {"items", json::array({{{"id", 91}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity", 5},
                                             {"quantity_received", 1}, {"unit_cost", "120.00"}, {"units_per_item", 1}},
                                            {{"id", 92}, {"product", 14}, {"product_name", "Juice 1L"}, {"quantity", 20},
                                             {"quantity_received", 8}, {"unit_cost", "300.00"}, {"units_per_item", 1}}})}};
    serveOrderToReceive(server, order);
    // The server's stock of the two products in Central Store, and the receipts it recorded by key.
    struct Ledger {
      // The lock covers the stock and the keys. The two flags are atomics instead, because the
      // test's thread looks at them in its waits while a handler may be in the middle of its work.
      std::mutex lock;
      std::map<int, double> onHand{{12, 50}, {14, 40}};
      std::set<std::string> keys;
      std::atomic<bool> recorded{false};
      std::atomic<bool> answered{false};
    };
    auto ledger = std::make_shared<Ledger>();
    // This takes no lock of its own, so the caller must hold it. The line's id is 500 plus the
    // product's, 512 and 514, and the lookup of the cards further down is built on the same sum.
    const auto lineOf = [ledger](int product) {
      const double quantity = ledger->onHand[product];
      return json{{"id", 500 + product}, {"warehouse", 1}, {"warehouse_name", "Central Store"}, {"product", product},
                  {"product_name", product == 12 ? "Soda 330ml" : "Juice 1L"}, {"product_sku", product == 12 ? "SODA-330" : "JUICE-1"},
                  {"quantity_on_hand", quantity}, {"quantity_reserved", 0}, {"quantity_available", quantity}};
    };
    // The list can be asked for one product or for all of them, and both forms must give the same
    // stock. A product parameter that matches neither 12 nor 14 leaves the results empty.
    server.route("GET", "/api/warehouse/stock-items/", [ledger, lineOf](const httplib::Request& req) {
      std::lock_guard guard(ledger->lock);
      json results = json::array();
      for (const int product : {12, 14}) {
        if (req.has_param("product") && req.get_param_value("product") != std::to_string(product)) continue;
        results.push_back(lineOf(product));
      }
      return std::pair<int, json>{200, {{"count", results.size()}, {"next", nullptr}, {"results", results}}};
    });
    // The product's own record has to agree with the stock lines. It reads the same ledger, so
    // whichever of the two a page uses, the receipt is in it from the moment the server records
    // it.
    for (const int product : {12, 14}) {
      server.route("GET", "/api/products/" + std::to_string(product) + "/", [ledger, product](const httplib::Request&) {
        std::lock_guard guard(ledger->lock);
        return std::pair<int, json>{200, {{"id", product}, {"name", product == 12 ? "Soda 330ml" : "Juice 1L"}, {"is_active", true},
                                          {"stock_quantity", ledger->onHand[product]}}};
      });
    }
    const json made{{"id", 77}, {"receipt_number", "GRN-0077"}, {"purchase_order", 9}, {"purchase_order_number", "PO-2026-0009"},
                    {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"warehouse", 1}, {"warehouse_name", "Central Store"},
                    {"status", "completed"}, {"receipt_date", "2026-12-02T09:00:00"},
                    {"items", json::array({{{"id", 1}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity_received", 4},
                                            {"quantity_accepted", 4}, {"unit_cost", "120.00"}},
                                           {{"id", 2}, {"product", 14}, {"product_name", "Juice 1L"}, {"quantity_received", 12},
                                            {"quantity_accepted", 12}, {"unit_cost", "300.00"}}})}};
    // The first save under a key is recorded at once and answered only after the client's time-out (20 s);
    // a repeat under the key is answered with the first receipt at once.
    server.route("POST", "/api/purchases/goods-receipts/", [ledger, made](const httplib::Request& req) {
      const std::string key = req.get_header_value("X-Idempotency-Key");
      bool first = false;
      {
        std::lock_guard guard(ledger->lock);
        // insert says whether the key was new. Stock rises only then, in the same locked step, so
        // two requests under one key cannot both add to it.
        first = ledger->keys.insert(key).second;
        if (first) {
          ledger->onHand[12] += 4;
          ledger->onHand[14] += 12;
        }
      }
      // The lock was given back at the end of the block above, before this sleep. Otherwise the
      // stock list read in the meantime would wait 22 seconds as well and the middle part of the
      // test could not happen. recorded is set before the sleep and answered after it, which lets
      // the test place its steps between the two.
      if (first) {
        ledger->recorded = true;
        std::this_thread::sleep_for(22s);
        ledger->answered = true;
      }
      return std::pair<int, json>{201, made};
    });
    server.answer("/api/purchases/goods-receipts/77/", made);
    const auto posts = [&server] {
      std::size_t sent = 0;
      for (const auto& request : server.requestsTo("/api/purchases/goods-receipts/")) sent += request.method == "POST" ? 1 : 0;
      return sent;
    };

    // The stock list's card of a product's line shows `onHand`.
    const auto shows = [&app](int product, const char* onHand) {
      // The figure is looked for inside the card of one product, because "50" or "54" might also
      // stand in another card or in a total.
      return app.shows(find::text(onHand).inside(find::key("stock-line-" + std::to_string(500 + product))));
    };

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    ASSERT_NE(router, nullptr);
    router->go("/warehouse/stock-levels");
    ASSERT_TRUE(app.spinUntil([&] { return shows(12, "50") && shows(14, "40"); }, 15s)) << "no stock list";
    app.screenshot("stock_before");

    router->go("/purchases/receipts/create?po_id=9");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Goods Receipt") && app.shows("Juice 1L"); }, 10s)) << "no receipt form";
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    // The test waits until the server has recorded the receipt, not until the page says something.
    // From here the stock on the server is already 54 and 52 while the client still waits for its
    // answer.
    ASSERT_TRUE(app.spinUntil([&] { return ledger->recorded.load(); }, 10s)) << "the receipt never reached the server";
    app.screenshot("saving_held");

    // While the answer is held, the stock list is read again from the server, whose figures count the receipt.
    router->go("/warehouse/stock-levels");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-refresh")); }, 15s)) << "no stock list while the answer was held";
    app.click(find::key("stock-refresh").last());
    ASSERT_TRUE(app.spinUntil([&] { return shows(12, "54") && shows(14, "52"); }, 15s)) << "the list never read the server's figures";
    // This proves the timing of the step before it: the figures were read while the save was still
    // unanswered. Had the answer gone already, the check would have said nothing about a held one.
    EXPECT_FALSE(ledger->answered.load()) << "the answer went before the list was read";
    app.screenshot("stock_while_held");

    // The client gives up on the answer and keeps the receipt; its replay is answered with the first
    // receipt. Meanwhile the receipts list is shown, which reads no stock.
    router->go("/purchases/receipts");
    // The held answer goes after 22 seconds, so 40 are allowed for it. The replay comes after that
    // and is given up to 60, and it counts as done when there are two POSTs and the chip says
    // "Synced".
    ASSERT_TRUE(app.spinUntil([&] { return ledger->answered.load(); }, 40s)) << "the held answer never went";
    ASSERT_TRUE(app.spinUntil([&] { return posts() == 2 && app.shows("Synced"); }, 60s)) << "the receipt was never replayed";
    {
      // Two requests have arrived but the set must hold one key. A replay under a new key would be
      // a second receipt to the server, and the stock would rise again. The block frees the lock
      // before the window goes on, so that later reads are not blocked.
      std::lock_guard guard(ledger->lock);
      EXPECT_EQ(ledger->keys.size(), 1u) << "the replay came under another key";
    }
    app.settle(server);
    app.screenshot("after_replay");

    // Working offline, the stock list shows the device's own copy of the lines: the server's figures.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    router->go("/warehouse/stock-levels");
    EXPECT_TRUE(app.spinUntil([&] { return shows(12, "54") && shows(14, "52"); }, 15s)) << "the device's lines are not the server's";
    app.settle();
    // 58 is 54 with the soda counted again and 64 is 52 with the juice counted again. The device
    // could arrive at them by adding its own waiting receipt to figures that hold it already.
    for (const char* doubled : {"58", "64"}) EXPECT_FALSE(app.shows(doubled)) << doubled;
    app.screenshot("device_lines_offline");

    // Online again, the list read from the server shows the same.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    // The list is on screen from the offline step, so it has to be asked to read again. "Synced"
    // is waited for together with the figures, to tell the server's answer from the device's
    // lines, which show the same numbers.
    app.click(find::key("stock-refresh").last());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Synced") && shows(12, "54") && shows(14, "52"); }, 30s))
        << "the stock list is not the server's";
    app.screenshot("server_lines_online");
  });
}

// An order of 1 250,5 received in two parts in a business that writes "1 250,5": the form offers what is
// left in the business's decimals, "600,5" with "2,5" damaged goes as 600.5 and 2.5, a 503 keeps the form
// and its key, and the second receipt offers the "650" still to come; refused (409) because another device
// received 400 meanwhile, it follows the order and offers 250. The server records each receipt once.
TEST_F(AppWindowTest, AnOrderReceivedInTwoPartsInABusinessThatWritesDecimalsWithAComma) {
  run(testsupport::storedBusinessSession(receivingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // received is what the order has had so far, from this form or from the other device. made
    // counts the receipts recorded and gives the next id. The two flags each spoil one request,
    // the first from the start and the second once the test sets it.
    struct Ledger {
      std::mutex lock;
      double received = 0;
      int made = 0;
      bool failNext = true;
      bool conflictNext = false;
    };
    auto ledger = std::make_shared<Ledger>();
    auto records = std::make_shared<KeyedRecords>();
    // The order is built from the ledger at each request, so it turns from ordered to partial by
    // itself once something has been received. The caller holds the lock.
    const auto orderNow = [ledger] {
      return json{{"id", 9}, {"po_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
                  {"status", ledger->received > 0 ? "partial" : "ordered"}, {"warehouse", 1}, {"order_date", "2026-12-01"},
                  {"items", json::array({{{"id", 91}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity", 1250.5},
                                          {"quantity_received", ledger->received}, {"unit_cost", "4.00"}, {"units_per_item", 1}}})}};
    };
    // As serveOrderToReceive serves it, with the order as the receipts so far leave it.
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}}})}});
    server.answer("/api/purchases/suppliers/",
                  {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 4}, {"name", "Acme Wholesale"}, {"status", "active"}}})}});
    server.answer("/api/products/", {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 12}, {"name", "Soda 330ml"}, {"is_active", true}}})}});
    server.route("GET", "/api/purchases/purchase-orders/", [ledger, orderNow](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({orderNow()})}}};
    });
    server.route("GET", "/api/purchases/purchase-orders/9/", [ledger, orderNow](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      return std::pair<int, json>{200, orderNow()};
    });
    server.route("POST", "/api/purchases/goods-receipts/", [ledger, records](const httplib::Request& req) {
      std::lock_guard guard(ledger->lock);
      // exchange reads the flag and clears it in one go, so exactly one request gets the 503. It
      // is given before the key is taken, and the same receipt sent again under the same key is
      // then the first one recorded.
      if (std::exchange(ledger->failNext, false)) return std::pair<int, json>{503, {{"detail", "Service unavailable"}}};
      if (std::exchange(ledger->conflictNext, false)) return std::pair<int, json>{409, {{"detail", "The order was received meanwhile"}}};
      const json body = json::parse(req.body, nullptr, false);
      const double received = body["items"][0].value("quantity_received", 0.0);
      // A receipt sent again under a known key adds nothing. Otherwise 600.5 sent twice would
      // leave the order at 1201 instead of 600.5, and the next form would offer the wrong rest.
      if (records->take(req)) {
        ledger->received += received;
        ++ledger->made;
      }
      // The first receipt gets id 71 and the number GRN-0071, the second 72 and GRN-0072. A repeat
      // does not raise the count, so it is answered with the id of the receipt made last.
      const int id = 70 + ledger->made;
      const json made{{"id", id}, {"receipt_number", "GRN-00" + std::to_string(id)}, {"purchase_order", 9},
                      {"purchase_order_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"warehouse", 1},
                      {"warehouse_name", "Central Store"}, {"status", "completed"}, {"receipt_date", "2026-12-02T09:00:00"},
                      {"items", json::array({{{"id", id}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity_received", received},
                                              {"quantity_accepted", received}, {"unit_cost", "4.00"}}})}};
      return std::pair<int, json>{201, made};
    });
    const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/goods-receipts/"); };

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openReceiptFormOfOrder9(app, router));
    app.settle();
    // Nothing has come yet, so the whole 1250.5 is offered. In the field it stands with a decimal
    // comma and no space between the thousands.
    EXPECT_EQ(keyedFieldText(app, "gr-line-received-1"), "1250,5") << "the quantity left is not offered as the business writes it";
    app.screenshot("first_offered");

    app.reveal(find::key("gr-line-received-1").first());
    // The damaged pieces are entered in a field of their own beside the received ones. Both have a
    // decimal comma, and the body checked later must hold them as the numbers 600.5 and 2.5.
    replaceIn(app, "gr-line-received-1", "600,5");
    replaceIn(app, "gr-line-damaged-1", "2,5");
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return posts().size() == 1; }, 10s)) << "the receipt was not sent";
    app.settle(server);
    darkAndCompact(app, "first_503");
    // A 503 does not tell whether the server did its work. The form therefore has to stay open
    // with its entries and say so; closing it, or calling the save failed, could both mislead the
    // user into a second receipt.
    ASSERT_TRUE(app.shows("New Goods Receipt")) << "the form left after a 503";
    EXPECT_TRUE(app.shows("It may have been recorded - check the list before trying again")) << "the 503 was not said as maybe recorded";
    EXPECT_EQ(keyedFieldText(app, "gr-line-received-1"), "600,5") << "the form lost what was typed";
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("GRN-0071"); }, 15s)) << "the receipt saved again was not recorded";
    ASSERT_EQ(posts().size(), 2u);
    // The entries have not changed since the 503, so it is the same receipt and goes under the
    // same key. If the server had recorded the first one after all, the key would stop a second
    // from being made.
    EXPECT_EQ(posts()[1].header("X-Idempotency-Key"), posts()[0].header("X-Idempotency-Key")) << "saved again under another key";
    const json first = json::parse(posts()[1].body);
    EXPECT_EQ(first["items"][0]["quantity_received"], 600.5);
    EXPECT_EQ(first["items"][0]["quantity_damaged"], 2.5);
    app.screenshot("first_recorded");

    router->go("/purchases/receipts/create?po_id=9");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Goods Receipt") && app.shows("Soda 330ml"); }, 10s)) << "no second form";
    // 1250.5 less 600.5 leaves 650. The damaged pieces do not count in this sum: the ledger adds
    // the received quantity alone.
    ASSERT_TRUE(app.spinUntil([&] { return keyedFieldText(app, "gr-line-received-1") == "650"; }, 10s))
        << "the second receipt offers " << keyedFieldText(app, "gr-line-received-1");
    // Meanwhile another device receives 400: the save is refused, and the form follows the order, offering
    // the 250 still to come; saved so, it goes under a key of its own.
    {
      // The other device's 400 is written straight into the ledger: 600.5 plus 400 makes 1000.5,
      // which leaves 250 of the 1250.5. The block ends before the save is pressed, because the
      // handler needs the same lock.
      std::lock_guard guard(ledger->lock);
      ledger->received += 400;
      ledger->conflictNext = true;
    }
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("The order was received meanwhile"); }, 10s)) << "the refusal was not said";
    // The line's fields are made anew for the order as it is now.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Accepting: 250 units"); }, 10s)) << "the form did not follow the order";
    // The field is now found as number 2, although the order has one line. The numbering runs on
    // when the lines are made anew, so the old key of number 1 would no longer find it.
    EXPECT_EQ(keyedFieldText(app, "gr-line-received-2"), "250");
    darkAndCompact(app, "second_refused");
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("GRN-0072"); }, 15s)) << "the second receipt was not recorded";
    // The four requests are the one answered with 503, its repeat that was recorded, the one
    // refused with 409, and the one for 250. The key stays the same between the first two and
    // changes each time after that, because the third and the fourth are different receipts.
    ASSERT_EQ(posts().size(), 4u);
    EXPECT_EQ(json::parse(posts()[2].body)["items"][0]["quantity_received"], 650.0);
    EXPECT_EQ(json::parse(posts()[3].body)["items"][0]["quantity_received"], 250.0);
    EXPECT_NE(posts()[2].header("X-Idempotency-Key"), posts()[1].header("X-Idempotency-Key"));
    EXPECT_NE(posts()[3].header("X-Idempotency-Key"), posts()[2].header("X-Idempotency-Key"));
    EXPECT_EQ(records->count(), 2u) << "the server holds a receipt twice";
    app.screenshot("second_recorded");
  });
}

// A goods receipt's page at "/purchases/receipts/12" in a real window: the receipt from the server with its
// line in boxes of 12 (24 pieces added to stock); the reversal's reason dialog left with Escape (nothing
// sent), then the receipt reversed with a reason: one POST with it, the red banner, and the order read
// again; the "Goods Received Note" opened in the document viewer; light and dark, 1280 wide and compact.
TEST_F(AppWindowTest, TheGoodsReceiptPageInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.view_goodsreceipt", "purchases.add_purchasepayment",
                               "purchases.add_supplierinvoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The receipt is one piece of JSON that the reversal changes in place, so the page read again
    // afterwards shows the new state. Its figures fit together: 2 boxes of 12 make 24 pieces, and
    // 16% of 2 times 120.00 is the tax of 38.40.
    struct Receipt {
      std::mutex lock;
      json body{{"id", 12}, {"receipt_number", "GRN-0012"}, {"purchase_order", 9}, {"purchase_order_number", "PO-2026-0009"},
                {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"warehouse", 1}, {"warehouse_name", "Central Store"},
                {"receipt_date", "2026-12-01T10:30:00"}, {"status", "completed"}, {"reversal_blocker", ""},
                {"delivery_note_number", "DN-88"}, {"carrier_name", "Blue Vans"}, {"quality_rating", 4.5}, {"notes", "Two boxes dented"},
                {"items", json::array({{{"id", 1}, {"product", 12}, {"product_name", "Soda 330ml"}, {"product_sku", "SD-330"},
                                        {"received_unit", "Box"}, {"units_per_item", 12}, {"product_unit_name", "piece"},
                                        {"quantity_received", 2}, {"quantity_accepted", 2}, {"unit_cost", "120.00"},
                                        {"tax_rate", 16}, {"tax_amount", "38.40"}, {"batch_number", "B-7"},
                                        {"expiry_date", "2027-06-30"}}})}};
    };
    auto receipt = std::make_shared<Receipt>();
    server.route("GET", "/api/purchases/goods-receipts/12/", [receipt](const httplib::Request&) {
      std::lock_guard guard(receipt->lock);
      return std::pair<int, json>{200, receipt->body};
    });
    // The reason in the request is written into the receipt, and the same lock covers the change
    // and the copy that is sent back. A read that comes in between sees the receipt either before
    // or after the reversal, not half of each.
    server.route("POST", "/api/purchases/goods-receipts/12/reverse/", [receipt](const httplib::Request& req) {
      std::lock_guard guard(receipt->lock);
      receipt->body["status"] = "reversed";
      receipt->body["reversed_by_name"] = "Ann Banda";
      receipt->body["reversal_reason"] = json::parse(req.body).value("reason", "");
      receipt->body["reversal_blocker"] = nullptr;
      return std::pair<int, json>{200, receipt->body};
    });
    server.answer("/api/purchases/purchase-orders/9/", {{"id", 9}, {"po_number", "PO-2026-0009"}, {"status", "received"}, {"items", json::array()}});
    server.answer("/api/purchases/goods-receipts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/products/12/", {{"id", 12}, {"name", "Soda 330ml"}, {"is_active", true}});
    server.answer("/api/warehouse/stock-items/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    ASSERT_NE(router, nullptr);
    router->go("/purchases/receipts/12");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Goods Receipt Details") && app.shows("GRN-0012"); }, 10s)) << "no receipt page";
    // The page has to show both counts: what came, in the unit received, and what went into stock,
    // in the product's own unit. The plurals are made from "Box" and "piece".
    EXPECT_TRUE(app.shows("24 pieces"));
    EXPECT_TRUE(app.shows("2 boxes"));
    EXPECT_TRUE(app.shows(find::key("grd-pay")));
    app.screenshot("receipt_1280");
    app.reveal(find::key("grd-reverse").first());
    app.screenshot("receipt_actions_1280");

    // The reason dialog, left with Escape: nothing is sent.
    app.click(find::key("grd-reverse").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Reverse GRN-0012?"); }, 10s)) << "no reason dialog";
    app.screenshot("reverse_dialog");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Reverse GRN-0012?"); }, 10s)) << "Escape kept the dialog";
    EXPECT_TRUE(server.requestsTo("/api/purchases/goods-receipts/12/reverse/").empty());

    // The reads of the order and of the stock are counted just before the reversal. The page has
    // read them before, so only a rise above these counts shows that the reversal made it read
    // them again.
    const std::size_t orderReads = server.requestsTo("/api/purchases/purchase-orders/9/").size();
    const std::size_t stockReads = server.requestsTo("/api/warehouse/stock-items/").size();
    app.click(find::key("grd-reverse").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Reverse GRN-0012?"); }, 10s));
    // Nothing is clicked before typing, so the dialog has to give its reason field the focus when
    // it opens. The body checked below would lack the reason otherwise.
    app.type("Counted twice");
    // The button in the dialog is the last text with these words; the first match could be the one
    // on the page behind it.
    app.click(find::text("Reverse receipt").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Receipt reversed - stock and books corrected"); }, 10s)) << "not reversed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("grd-banner")) && !app.shows(find::key("grd-reverse")); }, 10s));
    const auto sent = server.requestsTo("/api/purchases/goods-receipts/12/reverse/");
    // The first visit to the dialog was left with Escape, so one request in all shows that it sent
    // nothing and that the second sent once. The body is compared as a whole, which also rules out
    // extra fields.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body), json({{"reason", "Counted twice"}}));
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
    EXPECT_TRUE(app.spinUntil([&] { return server.requestsTo("/api/purchases/purchase-orders/9/").size() > orderReads; }, 10s))
        << "the order was not read again";
    EXPECT_GT(server.requestsTo("/api/warehouse/stock-items/").size(), stockReads) << "the stock lines were not read again";
    EXPECT_FALSE(app.shows(find::key("grd-pay")));
    app.screenshot("reversed_1280");
    app.appearance(true);
    app.screenshot("reversed_dark");
    app.resize(520, 860);
    app.screenshot("reversed_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    app.click(find::key("grd-pdf").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Goods Received Note"); }, 10s)) << "no document viewer";
    // The viewer opens at once, while the note itself is fetched from the server. Here it is
    // enough that the request goes to the path of this receipt, number 12.
    EXPECT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/tenant-config/documents/goods_receipt/12/pdf/").empty(); }, 10s));
    app.screenshot("note_viewer");
  });
}

// Order 31 as `orderJson` gives it, by its id and in the list, with no receipts, bills or workflow.
void serveOrder31(AccountServer& server, std::function<json()> orderJson) {
  // The function is called for each request and not once here, so the page and the list follow the
  // order through its states. It is copied into both routes and runs on the server's threads, and
  // therefore has to do its own locking where its state needs it.
  server.route("GET", "/api/purchases/purchase-orders/31/", [orderJson](const httplib::Request&) {
    return std::pair<int, json>{200, orderJson()};
  });
  server.route("GET", "/api/purchases/purchase-orders/", [orderJson](const httplib::Request&) {
    return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({orderJson()})}}};
  });
  server.answer("/api/purchases/goods-receipts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.answer("/api/purchases/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
}

// A purchase order's page at "/purchases/orders/31" in a real window: taken from draft through submitted,
// approved, ordered and confirmed (each step sent once), the reject dialog reached and left with the
// keyboard, the Receipts and Invoices tabs (the hint instead of "Record supplier invoice" while nothing
// arrived), light and dark, 1280 wide and compact.
TEST_F(AppWindowTest, ThePurchaseOrderPageInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.change_purchaseorder", "purchases.add_supplierinvoice",
                                 "purchases.add_goodsreceipt"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The order's status is its only moving part, so that is all the struct holds besides its
    // lock.
    struct Order {
      std::mutex lock;
      std::string status = "draft";
    };
    auto order = std::make_shared<Order>();
    // This takes the lock itself, so a caller must not be holding it: a std::mutex cannot be
    // locked twice by one thread. The amounts are consistent: 2 at 50 less 10% is 90.00, 16% of
    // that is 14.40, and with 5.00 for shipping the total is 109.40.
    const auto orderJson = [order] {
      std::lock_guard guard(order->lock);
      return json{{"id", 31}, {"po_number", "PO-2026-0031"}, {"supplier", 2}, {"supplier_name", "Acme Wholesale"}, {"status", order->status},
                  {"urgency", "urgent"}, {"order_date", "2026-12-01"}, {"expected_delivery_date", "2026-12-20"}, {"warehouse", 1},
                  {"warehouse_name", "Central Store"}, {"shipping_method", "Courier"}, {"shipping_cost", "5.00"}, {"subtotal", "90.00"},
                  {"tax_amount", "14.40"}, {"total_amount", "109.40"}, {"notes", "Deliver to the back door"},
                  {"items", json::array({{{"id", 70}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "2"}, {"unit_cost", "50"},
                                          {"discount_percent", "10"}, {"tax_rate", "16"}}})}};
    };
    serveOrder31(server, orderJson);
    // Each step on the server is paired with the status it leads to, which gives four routes from
    // one loop. The action and the status are copied into the handlers, since the map's loop
    // variables are gone when a request arrives.
    const std::map<std::string, std::string> next{{"submit", "pending"}, {"approve", "approved"}, {"send_order", "ordered"}, {"confirm", "confirmed"}};
    for (const auto& [action, status] : next) {
      server.route("POST", "/api/purchases/purchase-orders/31/" + action + "/", [order, orderJson, status](const httplib::Request&) {
        {
          std::lock_guard guard(order->lock);
          order->status = status;
        }
        return std::pair<int, json>{200, orderJson()};
      });
    }

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    ASSERT_NE(router, nullptr);
    router->go("/purchases/orders/31");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase Order Details") && app.shows("PO-2026-0031"); }, 10s)) << "no order page";
    app.screenshot("draft_1280");
    // The page's name for the third step is "send" while the server's path is "send_order". The
    // buttons are therefore found by this list and the requests are counted with another one at
    // the end.
    const std::vector<std::pair<std::string, std::string>> steps{
        {"submit", "Order submitted for approval"}, {"approve", "Order approved"}, {"send", "Order marked as sent to supplier - email delivered"}};
    for (const auto& [action, message] : steps) {
      // Each button shows up only after the step before it has come back from the server, so it is
      // waited for. A click on a button from the old state would send a step the order is no
      // longer ready for.
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-action-" + action)); }, 10s)) << "no " << action;
      app.click(find::key("po-action-" + action).first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(message); }, 10s)) << message;
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-action-reject")); }, 10s));
    app.screenshot("ordered_1280");

    // The reject dialog, left by keyboard: Tab to "Cancel" and Enter; nothing is sent.
    app.click(find::key("po-action-reject").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Reject purchase order"); }, 10s));
    app.screenshot("reject_dialog_1280");
    // The focused element may be an inner part of the keyed button and not the button itself, so
    // the two are compared by their place on the screen. The button's list is checked for being
    // empty first, because front on an empty list is not allowed.
    const auto onCancel = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      return node && node->element() && !app.all(find::key("po-reject-cancel")).empty() &&
             node->element()->globalRect() == app.all(find::key("po-reject-cancel")).front()->globalRect();
    };
    // Up to eight presses are tried. If the focus does not get to "Cancel" in that many, the
    // button is clicked instead, so either way the check that follows is about leaving the dialog
    // without sending anything.
    for (int step = 0; step < 8 && !onCancel(); ++step) app.press(GDK_KEY_Tab);
    if (onCancel()) {
      app.press(GDK_KEY_Return);
    } else {
      app.click(find::key("po-reject-cancel").first());
    }
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Reject purchase order"); }, 10s)) << "the dialog stayed";
    EXPECT_TRUE(server.requestsTo("/api/purchases/purchase-orders/31/reject/").empty());

    app.click(find::key("po-action-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Confirm purchase order"); }, 10s));
    // The notes field is clicked before typing, which the dialog of the receipt's reversal does
    // not need. The notes are optional here, as nothing checks them on the way out.
    app.click(find::key("po-confirm-notes").first());
    app.type("By phone");
    app.click(find::key("po-confirm-submit").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase order confirmed"); }, 10s)) << "not confirmed";
    // Once confirmed, an order can be received but no longer rejected. Both changes are waited for
    // together, because the page redraws from the order the server sent back.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-action-receive")) && !app.shows(find::key("po-action-reject")); }, 10s));
    for (const char* action : {"submit", "approve", "send_order", "confirm"}) {
      EXPECT_EQ(server.requestsTo(std::string("/api/purchases/purchase-orders/31/") + action + "/").size(), 1u) << action;
    }

    app.click(find::text("Invoices").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No invoices"); }, 10s));
    EXPECT_TRUE(app.shows(find::key("po-record-hint"))) << "nothing arrived, yet the invoice can be recorded";
    EXPECT_FALSE(app.shows(find::key("po-record-invoice")));
    app.screenshot("invoices_1280");
    app.click(find::text("Details").last());
    app.appearance(true);
    app.screenshot("confirmed_dark");
    app.resize(520, 860);
    app.screenshot("confirmed_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.click(find::key("po-detail-back").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Purchase Order Details"); }, 10s)) << "the back arrow kept the page";
  });
}

// The purchase orders list from the sidebar in a real window: 25 orders (the newest overdue), the table at 1280 wide paged
// past the 20 held, sorted by total with a header click, a status filter chip cleared, a draft row's
// "Submit for Approval" left by Escape and then confirmed, cards at 790, cards and the floating button at a
// compact width in dark mode, and a row opened to its page.
TEST_F(AppWindowTest, ThePurchaseOrdersListInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.change_purchaseorder", "purchases.add_purchaseorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Order 206 is a draft until it is submitted.
    auto submitted = std::make_shared<std::atomic<bool>>(false);
    // The status goes by the remainder of n by 3: 0 is a draft, 1 is pending, 2 is approved. So
    // order 206 is a draft until the flag is set, and 216 is pending. Totals rise by 7 from 107.00
    // to 275.00, which gives a clear order when sorted. Number 25 was expected on 2 December,
    // before its own order date, while the others are due in January.
    const auto orderJson = [submitted](int n) {
      const bool sent = n == 6 && submitted->load();
      return json{{"id", 200 + n}, {"po_number", "PO-2026-0" + std::to_string(200 + n)}, {"supplier", 2},
                  {"supplier_name", n % 2 ? "Acme Wholesale" : "Lilongwe Traders"},
                  {"status", sent ? "pending" : n % 3 == 0 ? "draft" : n % 3 == 1 ? "pending" : "approved"},
                  {"urgency", n % 4 == 0 ? "critical" : "normal"}, {"order_date", "2026-12-" + std::string(n < 10 ? "0" : "") + std::to_string(n)},
                  {"expected_delivery_date", n == 25 ? "2026-12-02" : "2027-01-15"}, {"total_amount", std::to_string(100 + 7 * n) + ".00"},
                  {"item_preview", json::array({"Tea 500g", "Sugar 1kg"})}, {"item_preview_count", 2}};
    };
    server.route("GET", "/api/purchases/purchase-orders/", [orderJson](const httplib::Request&) {
      json results = json::array();
      for (int n = 1; n <= 25; ++n) results.push_back(orderJson(n));
      return std::pair<int, json>{200, {{"count", 25}, {"next", nullptr}, {"results", results}}};
    });
    // The list's rows carry a preview of their items and no lines, so the page of 216 needs the
    // full order. It is made from the same function, and the row and the page cannot differ in
    // what they share.
    server.route("GET", "/api/purchases/purchase-orders/216/", [orderJson](const httplib::Request&) {
      json order = orderJson(16);
      order["items"] = json::array({{{"id", 1}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "2"}, {"unit_cost", "50"}}});
      return std::pair<int, json>{200, order};
    });
    server.route("POST", "/api/purchases/purchase-orders/206/submit/", [orderJson, submitted](const httplib::Request&) {
      submitted->store(true);
      return std::pair<int, json>{200, orderJson(6)};
    });
    server.answer("/api/purchases/suppliers/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/goods-receipts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("PURCHASES"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase Orders"); }, 10s));
    app.reveal(find::text("Purchase Orders").last());
    app.click(find::text("Purchase Orders").last());
    // A page holds 15 rows. The list holds 20 orders at first and knows that there are more, which
    // the plus sign says.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1-15 of 20+"); }, 10s)) << "the list never showed its first page";
    EXPECT_TRUE(app.shows(find::key("po-list-table")));
    EXPECT_FALSE(app.shows(find::key("po-list-cards")));
    app.screenshot("list_1280");
    app.click(find::tooltip("Next page").first());
    // The second page shows the five that are left of the 20. Going on from there makes the list
    // fetch the rest: the same page then grows to 16-25, and the plus goes because the total is
    // known.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("16-20 of 20+"); }, 10s));
    app.click(find::tooltip("Next page").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("16-25 of 25"); }, 10s)) << "the next page past the held orders did not load";
    app.click(find::text("Total").first());
    app.screenshot("list_by_total_1280");

    app.click(find::key("po-list-status").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Draft")).size() > 0; }, 10s));
    app.click(find::text("Draft").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Status: DRAFT") && app.shows("Clear all"); }, 10s)) << "no status chip";
    app.screenshot("list_draft_1280");
    app.click(find::key("po-clear-all").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Status: DRAFT"); }, 10s));

    // The draft row's "Submit for Approval": Escape leaves the question unanswered and sends nothing;
    // confirmed, the change is sent once and the row offers the next step.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-row-step-206")); }, 10s)) << "no step on the draft row";
    app.click(find::key("po-row-step-206").first());
    // The question names the order, so a press on the wrong row would be noticed here and not only
    // in the path of the request.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Do you want to submit order PO-2026-0206 for approval?"); }, 10s));
    app.screenshot("submit_question_1280");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Do you want to submit order PO-2026-0206 for approval?"); }, 10s));
    EXPECT_TRUE(server.requestsTo("/api/purchases/purchase-orders/206/submit/").empty());
    app.click(find::key("po-row-step-206").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 10s));
    app.click(find::key("confirm-ok").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase order action completed"); }, 10s)) << "the step did not complete";
    EXPECT_EQ(server.requestsTo("/api/purchases/purchase-orders/206/submit/").size(), 1u);
    // The row's button keeps its key and changes its meaning with the status: once 206 is pending,
    // it offers "Approve". The tooltip is looked for inside that button, since other pending rows
    // offer the same.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Approve").inside(find::key("po-row-step-206"))); }, 10s))
        << "the row kept its draft step";

    // Narrower than 800 px: cards, no table.
    app.resize(790, 720);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-list-cards")); }, 10s)) << "no cards at 790";
    EXPECT_FALSE(app.shows(find::key("po-list-table")));
    app.screenshot("list_790");

    app.appearance(true);
    app.resize(520, 860);
    // Either sign ends the wait, as the card of 216 may lie below what is drawn. The floating
    // button itself is checked after the window has settled.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-card-216")) || app.shows(find::key("po-list-fab")); }, 10s));
    app.settle();
    EXPECT_TRUE(app.shows(find::key("po-list-fab")));
    EXPECT_FALSE(app.shows(find::key("po-list-table")));
    app.screenshot("list_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("PO-2026-0216"); }, 10s));
    app.reveal(find::text("PO-2026-0216").first());
    app.click(find::text("PO-2026-0216").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase Order Details"); }, 10s)) << "the row did not open its page";
    app.screenshot("opened_1280");
  });
}

// An ordered purchase order's Receipts and Invoices tabs in a real window: the receipt cards (a reversed one
// grey), the bill with its amount due and progress, and, since nothing was received, the hint instead of
// "Record supplier invoice"; tabs changed by keyboard, dark and compact, and a receipt card leading to its page.
TEST_F(AppWindowTest, ThePurchaseOrderTabsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.change_purchaseorder", "purchases.add_supplierinvoice",
                                 "purchases.add_goodsreceipt"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The order's lines say that nothing has been received, and this is what the hint on the
    // Invoices tab goes by, even though the receipts' list below is not empty.
    server.answer("/api/purchases/purchase-orders/7/",
                  {{"id", 7}, {"po_number", "PO-2026-0007"}, {"supplier", 2}, {"supplier_name", "Acme Wholesale"}, {"status", "ordered"},
                   {"urgency", "critical"}, {"order_date", "2026-12-01"}, {"expected_delivery_date", "2026-12-03"}, {"subtotal", "240.00"},
                   {"tax_amount", "0"}, {"total_amount", "240.00"},
                   {"items", json::array({{{"id", 71}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "5"}, {"unit_cost", "48"},
                                           {"unit_label", "Carton"}, {"units_per_item", "24"}, {"quantity_received", "0"}}})}});
    server.answer("/api/purchases/purchase-orders/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    // The first receipt has two items and the second one, so "2 items" can belong to GRN-0041
    // alone. One is completed and one is reversed, which puts both badges on the same screen.
    server.answer("/api/purchases/goods-receipts/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 41}, {"receipt_number", "GRN-0041"}, {"purchase_order", 7}, {"warehouse", 1},
                                             {"warehouse_name", "Central Store"}, {"status", "completed"}, {"receipt_date", "2026-12-12"},
                                             {"items", json::array({{{"id", 1}, {"product", 7}}, {{"id", 2}, {"product", 8}}})}},
                                            {{"id", 40}, {"receipt_number", "GRN-0040"}, {"purchase_order", 7}, {"warehouse", 1},
                                             {"warehouse_name", "Central Store"}, {"status", "reversed"}, {"receipt_date", "2026-12-10"},
                                             {"items", json::array({{{"id", 3}, {"product", 7}}})}}})}});
    server.answer("/api/purchases/invoices/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 77}, {"invoice_number", "INV-0077"}, {"purchase_order", 7}, {"supplier", 2},
                                             {"status", "partial"}, {"invoice_date", "2026-12-12"}, {"due_date", "2027-01-11"},
                                             {"total_amount", "240.00"}, {"amount_paid", "60.00"}, {"amount_due", "180.00"}}})}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    ASSERT_NE(router, nullptr);
    router->go("/purchases/orders/7");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase Order Details") && app.shows("PO-2026-0007"); }, 10s)) << "no order page";
    EXPECT_TRUE(app.shows("Quantity (Carton of 24)"));
    app.screenshot("details_1280");

    app.click(find::text("Receipts").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("GRN-0041") && app.shows("GRN-0040"); }, 10s)) << "no receipts";
    EXPECT_TRUE(app.shows("REVERSED"));
    EXPECT_TRUE(app.shows("COMPLETED"));
    EXPECT_TRUE(app.shows("2 items"));
    app.screenshot("receipts_1280");

    // The next tab by keyboard: Tab until the "Invoices" tab holds the focus, then Enter.
    const auto onInvoices = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      if (!node || !node->element()) return false;
      const ui::Rect focused = node->element()->globalRect(), label = app.all(find::text("Invoices")).back()->globalRect();
      return focused.x <= label.x && focused.y <= label.y && focused.x + focused.width >= label.x + label.width &&
             focused.y + focused.height >= label.y + label.height && focused.width < 400;
    };
    // The way to the tab leads past the page's other controls, so 30 presses are allowed. The
    // assertion stands before Enter so that the key is not sent to something else.
    for (int step = 0; step < 30 && !onInvoices(); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(onInvoices()) << "Tab never reached the Invoices tab";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("INV-0077"); }, 10s)) << "no bill";
    EXPECT_TRUE(app.shows("PARTIALLY PAID"));
    EXPECT_TRUE(app.shows(find::key("po-record-hint"))) << "nothing arrived, yet the invoice can be recorded";
    EXPECT_FALSE(app.shows(find::key("po-record-invoice")));
    app.screenshot("invoices_1280");
    app.appearance(true);
    app.screenshot("invoices_dark");
    app.resize(520, 860);
    app.screenshot("invoices_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    app.click(find::text("Receipts").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-receipt-41")); }, 10s));
    // The card of GRN-0041 has to lead to the receipt's address with the receipt's id, 41. It is
    // checked by the router's location, which does not depend on what that page manages to load.
    app.click(find::key("po-receipt-41").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Purchase Order Details"); }, 10s)) << "the receipt card did not lead on";
    EXPECT_EQ(router->location(), "/purchases/receipts/41");
  });
}

// The purchases dashboard at its address: its refresh brings
// the purchasing records from the server and the figures, pipeline, risk tiles, suppliers and payments
// show them; dark and compact; a lane leads on, and once the server is gone the figures stay.
TEST_F(AppWindowTest, ThePurchasesDashboardRefreshesFromTheServer) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_purchaseorder", "view_supplier", "view_goodsreceipt", "view_supplierinvoice",
                            "purchases.change_purchaseorder"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto page = [](json rows) { return json{{"results", std::move(rows)}, {"count", rows.size()}, {"next", nullptr}}; };
    server.answer("/api/purchases/suppliers/",
                  page(json::array({{{"id", 1}, {"name", "Lilongwe Mills"}, {"status", "active"}, {"quality_rating", 4.2},
                                     {"avg_lead_time_days", 3}, {"on_time_delivery_rate", 95}},
                                    {{"id", 2}, {"name", "Blantyre Packaging"}, {"status", "inactive"}}})));
    // PO-10 waits for approval until it is approved from its page.
    auto approved = std::make_shared<std::atomic<bool>>(false);
    // The order is put together at each request from the flag, so the list, the order's own page
    // and the answer to the approval agree on its status at all times.
    const auto order10 = [approved] {
      return json{{"id", 10}, {"po_number", "PO-10"}, {"supplier", 1}, {"supplier_name", "Lilongwe Mills"},
                  {"status", approved->load() ? "approved" : "pending"}, {"total_amount", 1500000},
                  {"order_date", "2026-01-05"}, {"expected_delivery_date", "2026-01-10"}, {"items", json::array()}};
    };
    server.route("GET", "/api/purchases/purchase-orders/", [page, order10](const httplib::Request&) {
      return std::pair<int, json>{200, page(json::array({order10(),
                                                         {{"id", 11}, {"po_number", "PO-11"}, {"supplier", 2}, {"status", "ordered"},
                                                          {"total_amount", 250000}, {"order_date", "2026-01-06"}}}))};
    });
    server.route("GET", "/api/purchases/purchase-orders/10/", [order10](const httplib::Request&) {
      return std::pair<int, json>{200, order10()};
    });
    server.route("POST", "/api/purchases/purchase-orders/10/approve/", [approved, order10](const httplib::Request&) {
      *approved = true;
      return std::pair<int, json>{200, order10()};
    });
    server.answer("/api/purchases/invoices/",
                  page(json::array({{{"id", 20}, {"invoice_number", "BILL-20"}, {"supplier", 1}, {"status", "pending"},
                                     {"total_amount", 900000}, {"amount_due", 900000}, {"due_date", "2026-01-20"}}})));
    server.answer("/api/purchases/payments/",
                  page(json::array({{{"id", 30}, {"payment_number", "PAY-30"}, {"supplier", 1}, {"supplier_name", "Lilongwe Mills"},
                                     {"amount", 125000}, {"payment_date", "2026-01-08"}, {"payment_method", "cash"}}})));

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchases dashboard") && app.shows("Refresh"); }, 10s))
        << "the dashboard never showed";
    app.screenshot("purchases_dashboard_before_refresh");

    app.click(find::key("purchases-refresh").first());
    // The four texts come from different records: the suppliers, the orders and the bills. Waiting
    // for them together makes sure that the whole refresh has landed. Of the two suppliers one is
    // inactive, which gives "1 active".
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows("Lilongwe Mills") && app.shows("1 active") && app.shows("2 overdue") && app.shows("1 invoice unpaid");
    }, 15s)) << "the refresh never showed the downloaded records";
    // A lead time of 3 days and a rate of 95 from the supplier's record are joined by a bullet,
    // written here as its code point so that it does not depend on the file's encoding.
    EXPECT_TRUE(app.shows("Lead 3d \u2022 On-time 95%"));
    // The recent payments come with a later read of the refresh.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("8 Jan 2026"); }, 10s));
    app.screenshot("purchases_dashboard_1280");

    // Switching the appearance returns a text that goes into the screenshot's name, so the picture
    // says which look was in force. The call has its effect before the picture is taken, because
    // the argument is worked out first.
    app.screenshot("purchases_dashboard_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(420, 900);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Purchases dashboard"); }, 5s));
    app.screenshot("purchases_dashboard_420");
    app.resize(1280, 720);

    // The "Orders" lane leads to the orders.
    app.click(find::key("purchases-lane-orders").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Purchases dashboard"); }, 10s)) << "the lane did not open the orders";

    // PO-10 approved from its page: shown again, the dashboard counts it approved without a press of Refresh.
    router->go("/purchases/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("0 approved").inside(find::key("purchases-card-pending"))); }, 10s))
        << "the dashboard does not count PO-10 waiting for approval";
    // The order is approved on another page than the one that counts it. The dashboard must notice
    // by itself when it is shown again: the card goes from "0 approved" to "1 approved" with no
    // press of the refresh button in between.
    router->go("/purchases/orders/10");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-action-approve")); }, 10s)) << "no approve on the pending order";
    app.click(find::key("po-action-approve").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Order approved"); }, 10s)) << "the order was not approved";
    router->go("/purchases/dashboard");
    // The text is looked for inside the card for pending orders, since "1 approved" might be said
    // elsewhere on the dashboard.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("1 approved").inside(find::key("purchases-card-pending"))); }, 10s))
        << "shown again, the dashboard still counts PO-10 waiting for approval";
    app.screenshot("purchases_dashboard_after_approval");
    EXPECT_EQ(server.requestsTo("POST", "/api/purchases/purchase-orders/10/approve/").size(), 1u);

    // Offline the snapshot outlives the page and a refresh recomputes from the device's copies.
    server.stop();
    router->go("/purchases/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Lilongwe Mills"); }, 10s)) << "the snapshot did not stay";
    // A refresh with no server must not empty the page. The figures stay, and the button has to
    // say "Refresh" again, which shows that the attempt has come to an end.
    app.click(find::key("purchases-refresh").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Lilongwe Mills") && app.shows("Refresh"); }, 10s));
    app.screenshot("purchases_dashboard_offline");
  });
}

// The supplier bill form for a purchase order, a bill's page and the payment screen for that bill in a
// real window: light and dark at 1280x720 and a compact width, the keyboard reaching the bill number, a payment
// whose answer is lost (it waits on the device and reaches the server once, under its first key), and offline,
// where the form's draft cannot be loaded and says so with "Try again".
TEST_F(AppWindowTest, TheSupplierBillFormPageAndPaymentInARealWindow) {
  run(testsupport::storedBusinessSession(billingRights()), [](AppWindow& app, AccountServer& server) {
    // The bill is partly paid: 40 of 100, so 60 is due. The same object is served by its id and in
    // the list, which keeps the two views alike.
    const json bill{{"id", 900}, {"invoice_number", "INV-900"}, {"supplier", 3}, {"supplier_name", "Acme Wholesale"},
                    {"purchase_order_number", "PO-0007"}, {"invoice_date", "2026-12-01"}, {"due_date", "2027-01-31"},
                    {"subtotal", 86.21}, {"tax_amount", 13.79}, {"total_amount", 100}, {"amount_paid", 40}, {"amount_due", 60},
                    {"status", "partial"}, {"matching", {{"state", "matched"}, {"received_total", 100}, {"invoiced_total", 100}, {"variance", 0}}}};
    // The draft is what the server proposes for the order: 431.03 and 68.97 of tax make 500.00,
    // the value of the 10 pieces received at 50. As the two agree, the form has to say that it
    // matches the goods.
    server.answer("/api/purchases/invoices/draft/",
                  {{"supplier", 3}, {"supplier_name", "Acme Wholesale"}, {"payment_terms", "Net 30"}, {"purchase_order", 7},
                   {"purchase_order_number", "PO-0007"}, {"invoice_date", "2026-12-01T00:00:00"}, {"due_date", "2026-12-31T00:00:00"},
                   {"subtotal", "431.03"}, {"tax_amount", "68.97"}, {"total_amount", "500.00"}, {"received_total", "500.00"},
                   {"lines", json::array({{{"product_name", "Soda 330ml"}, {"ordered", 10}, {"received", 10}, {"unit_cost", 50}, {"value", 500}}})}});
    server.answer("/api/purchases/invoices/900/", bill);
    server.answer("/api/purchases/invoices/", {{"count", 1}, {"next", nullptr}, {"results", json::array({bill})}});
    server.answer("/api/purchases/payments/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 30}, {"payment_number", "PAY-30"}, {"invoice", 900}, {"amount", 40},
                                             {"payment_date", "2026-12-05"}, {"payment_method", "bank_transfer"}, {"reference_number", "TT-1"}}})}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/invoices/create?purchase_order_id=7");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record Supplier Invoice") && app.shows("Still to bill"); }, 10s)) << "no bill form";
    EXPECT_TRUE(app.shows("Matches the goods received."));
    app.reveal(find::key("bill-number").first());
    app.click(find::key("bill-number").first());
    app.type("INV-77");
    // Tab leaves the number's field, so that the form takes the entry as finished before the
    // pictures are made.
    app.press(GDK_KEY_Tab);
    app.screenshot("supplier_bill_form_1280");
    app.screenshot("supplier_bill_form_dark_" + app.appearance(true));
    app.resize(520, 860);
    app.settle();
    EXPECT_TRUE(app.shows("Record invoice"));
    app.screenshot("supplier_bill_form_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    router->go("/purchases/invoices/900");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Invoice Details") && app.shows("INV-900") && app.shows("Matches the goods received"); }, 10s))
        << "no bill page";
    // The button's label goes on with the amount due, so only its beginning is compared.
    EXPECT_TRUE(app.shows(find::textContaining("Record Payment (")));
    app.screenshot("supplier_bill_page_1280");
    app.click(find::text("Payments").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("PAY-30"); }, 10s)) << "no payments tab";
    app.screenshot("supplier_bill_payments_dark_" + app.appearance(true));
    app.appearance(false);

    router->go("/purchases/payments/create?invoice_id=900");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Payment Details") && app.shows(find::textContaining("Amount due: ")); }, 10s))
        << "no payment screen";
    app.screenshot("supplier_payment_1280");
    app.resize(520, 860);
    app.screenshot("supplier_payment_compact");
    app.resize(1280, 720);

    // The payment whose answer is lost waits on the device, and the bill shows it paid; the sync sends it again
    // under the first press's key, so the server that recorded it makes no second payment.
    auto paid = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", "/api/purchases/payments/", [paid](const httplib::Request& req) { paid->take(req); });
    // Requests from opening the page are let run out first, so that the save is not mixed up with
    // them.
    app.settle(server);
    app.click(find::key("payment-save"));
    // Three things have to hold: the server has taken the payment, the bill is on screen and the
    // form is gone. Nothing was edited on the form, so the payment goes with what it offered.
    app.waitUntil([&] { return paid->count() == 1 && app.shows("INV-900") && !app.shows(find::key("payment-save")); },
                  "the bill to show the payment that waits on the device");
    app.settle(server);
    app.screenshot("supplier_payment_answer_lost");
    server.keepAnswers("POST", "/api/purchases/payments/");
    // The route now answers, and notes its requests in the same records as before. Had the sync
    // sent the payment under a new key, the count would go from 1 to 2, which is what the check
    // below rules out.
    server.route("POST", "/api/purchases/payments/", [paid](const httplib::Request& req) {
      paid->take(req);
      return std::pair<int, json>{201, {{"id", 31}, {"payment_number", "PAY-31"}, {"invoice", 900}, {"amount", 60}}};
    });
    syncNow(app, "1 pending", [&] { return server.requestsTo("POST", "/api/purchases/payments/").size() >= 2; });
    app.settle(server);
    const auto payments = server.requestsTo("POST", "/api/purchases/payments/");
    ASSERT_GE(payments.size(), 2u);
    // All the payments have to share the first one's key, however often the sync has tried. The
    // next line makes sure the key is there, since empty headers would pass the comparison too.
    for (const auto& payment : payments) {
      EXPECT_EQ(payment.header("X-Idempotency-Key"), payments.front().header("X-Idempotency-Key")) << "the payment went again under a new key";
    }
    EXPECT_FALSE(payments.front().header("X-Idempotency-Key").empty());
    EXPECT_EQ(paid->count(), 1u) << "the bill was paid twice";
    EXPECT_EQ(json::parse(payments.front().body, nullptr, false).value("invoice_id", 0), 900) << payments.front().body;

    server.stop();
    // Order 8 is asked for and not 7, whose draft was loaded earlier in this test. A bill form
    // without its draft has nothing to offer, so it has to show the failure and a way to try
    // again.
    router->go("/purchases/invoices/create?purchase_order_id=8");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Try again"); }, 15s)) << "offline, the draft's failure never showed";
    app.screenshot("supplier_bill_form_offline");
  });
}

// The purchasing lists of receipts, bills and payments in a real window. Goods receipts from the sidebar:
// narrowed by supplier and by two days picked in the calendar, then exported through the save dialog as
// goods_received_all.xlsx once the range is removed; cards and the floating button at a compact width in
// dark mode. Supplier bills: a disputed bill offers only its reopening; a dispute left with Escape sends
// nothing, confirmed it is sent once; "Pay multiple" pays two bills of one supplier in one payment. Payments:
// filtered by method, cards at 790, a row opening the bill it paid.
TEST_F(AppWindowTest, TheReceiptsBillsAndPaymentsListsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"purchases.view_purchaseorder", "purchases.view_goodsreceipt", "purchases.add_goodsreceipt",
                               "purchases.view_supplierinvoice", "purchases.change_supplierinvoice", "purchases.view_purchasepayment",
                               "purchases.add_purchasepayment"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The first eight characters of a date such as 2026-12-06 are the year and month with their
    // dashes, and "01" makes the first of the month from them. The receipts are placed by today's
    // date because the calendar opens at the current month.
    const std::string firstDay = isoDay(0).substr(0, 8) + "01";
    // Receipt 1 goes when the supplier is chosen, and receipt 3, from 70 days ago, goes when the
    // days are picked. Receipt 2 stays through both. Its time of 23:59 matters on the first of a
    // month, when the range is a single day and its end must take in the whole of that day.
    const auto receipt = [](int id, int supplier, const std::string& date) {
      return json{{"id", id}, {"receipt_number", "GRN-2026-00" + std::to_string(id)}, {"purchase_order", 9}, {"purchase_order_number", "PO-2026-0009"},
                  {"supplier", supplier}, {"supplier_name", supplier == 1 ? "Acme Wholesale" : "Lilongwe Traders"}, {"warehouse", 4},
                  {"warehouse_name", "Central Store"}, {"receipt_date", date}, {"status", id == 3 ? "completed" : "received"},
                  {"items", json::array({{{"id", id * 10}, {"product_name", "Tea 500g"}, {"quantity_received", 2}}})}};
    };
    server.answer("/api/purchases/goods-receipts/",
                  {{"count", 3}, {"next", nullptr},
                   {"results", json::array({receipt(1, 1, firstDay + "T10:00:00"), receipt(2, 2, firstDay + "T23:59:00"),
                                            receipt(3, 2, isoDay(70) + "T09:00:00")})}});
    server.answer("/api/purchases/suppliers/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Acme Wholesale"}, {"supplier_code", "ACM"}},
                                            {{"id", 2}, {"name", "Lilongwe Traders"}, {"supplier_code", "LLT"}}})}});
    server.answer("/api/purchases/purchase-orders/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/warehouse/warehouses/", {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 4}, {"name", "Central Store"}}})}});
    server.answerFile("/api/purchases/goods-receipts/export/", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                      std::string("PK\x03\x04 goods received", 20));
    auto disputed = std::make_shared<std::atomic<bool>>(false);
    // Bill 11 changes to disputed once the status has been posted, while 12 is disputed from the
    // start. Bill 13 was due two days ago and is the overdue one; the others are due in 2099 so
    // that they do not become so.
    server.route("GET", "/api/purchases/invoices/", [disputed](const httplib::Request&) {
      const auto bill = [&](int id, int supplier, const char* status, const char* paid) {
        return json{{"id", id}, {"invoice_number", "BILL-" + std::to_string(id)}, {"purchase_order_number", "PO-2026-0009"},
                    {"supplier", supplier}, {"supplier_name", supplier == 1 ? "Acme Wholesale" : "Lilongwe Traders"},
                    {"invoice_date", isoDay(5)}, {"due_date", id == 13 ? isoDay(2) : "2099-01-31"}, {"total_amount", "250.00"},
                    {"amount_paid", paid}, {"status", id == 11 && disputed->load() ? "disputed" : status}};
      };
      return std::pair<int, json>{200, {{"count", 3}, {"next", nullptr},
                                        {"results", json::array({bill(11, 1, "pending", "100.00"), bill(12, 1, "disputed", "0"),
                                                                 bill(13, 2, "matched", "0")})}}};
    });
    server.route("POST", "/api/purchases/invoices/11/update_status/", [disputed](const httplib::Request&) {
      disputed->store(true);
      return std::pair<int, json>{200, {{"id", 11}, {"invoice_number", "BILL-11"}, {"status", "disputed"}}};
    });
    // The dialog can ask for several kinds of document, and only the question for invoices gets
    // rows. Bills 11 and 14 belong to one supplier and 13 to another. The 150.00 for bill 11 is
    // its 250.00 less the 100.00 already paid.
    server.route("GET", "/api/purchases/payments/bulk/", [](const httplib::Request& req) {
      const auto row = [](int id, int supplier, const char* balance) {
        return json{{"id", id}, {"number", "BILL-" + std::to_string(id)}, {"balance", balance},
                    {"supplier", supplier == 1 ? "Acme Wholesale" : "Lilongwe Traders"}, {"supplier_id", supplier}};
      };
      json rows = req.get_param_value("kind") == "invoice" ? json::array({row(11, 1, "150.00"), row(13, 2, "250.00"), row(14, 1, "80.25")})
                                                           : json::array();
      return std::pair<int, json>{200, {{"results", rows}, {"has_more", false}}};
    });
    server.route("POST", "/api/purchases/payments/bulk/", [](const httplib::Request&) {
      return std::pair<int, json>{201, {{"payment_number", "PAY-BULK-1"}}};
    });
    server.route("GET", "/api/purchases/payments/", [](const httplib::Request&) {
      const auto payment = [](int id, int bill, const char* method, const char* reference) {
        return json{{"id", id}, {"payment_number", "PAY-00" + std::to_string(id)}, {"invoice", bill}, {"invoice_number", "BILL-" + std::to_string(bill)},
                    {"supplier", 1}, {"supplier_name", "Acme Wholesale"}, {"payment_date", isoDay(3)}, {"amount", "50.00"},
                    {"payment_method", method}, {"reference_number", reference}};
      };
      return std::pair<int, json>{200, {{"count", 3}, {"next", nullptr},
                                        {"results", json::array({payment(31, 11, "cash", ""), payment(32, 13, "credit_card", "CARD-77"),
                                                                 payment(33, 12, "bank_transfer", "TRX-1")})}}};
    });
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("PURCHASES"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Goods Receipts"); }, 10s));
    app.reveal(find::text("Goods Receipts").last());
    app.click(find::text("Goods Receipts").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("receipt-row-3")); }, 10s)) << "the receipts never showed";
    EXPECT_TRUE(app.shows(find::key("receipt-list-table")));
    EXPECT_TRUE(app.shows(find::key("receipt-list-new")));
    app.screenshot("receipts_1280");

    app.click(find::key("receipt-list-supplier").first());
    // The name is in the table twice already, for receipts 2 and 3, so a third one means that the
    // picker is open. Its entry is the last match, which is the one clicked.
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Lilongwe Traders")).size() > 2; }, 10s)) << "no supplier picker";
    app.click(find::text("Lilongwe Traders").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier: Lilongwe Traders") && !app.shows(find::key("receipt-row-1")); }, 10s))
        << "the supplier did not narrow the receipts";
    app.click(find::tooltip("Date range").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Select dates"); }, 5s)) << "no date picker";
    app.click(find::text("1").last());
    // The day is cut out of today's date and turned into a number to lose its leading zero: "06"
    // becomes 6, as the calendar writes it. The first of the month was clicked just before, so the
    // range runs from there to today.
    app.click(find::text(std::to_string(std::stoi(isoDay(0).substr(8, 2)))).last());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Select dates") && !app.shows(find::key("receipt-row-3")); }, 10s))
        << "the picked days did not narrow the receipts";
    app.settle(server);  // the narrowed list's read has landed: between the two lists it shows no rows
    EXPECT_TRUE(app.shows(find::key("receipt-row-2")));
    app.screenshot("receipts_narrowed_1280");
    // Removing the days leaves the supplier chosen. Receipt 3 comes back, receipt 1 stays out, and
    // the export that follows has to carry the supplier as its one filter of the two.
    app.click(find::tooltip("Remove").inside(find::key("receipt-chip-dates")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("receipt-row-3")); }, 10s));

    const fs::path folder = testDir() / "e2e_purchasing_lists_exports";
    // A file left by an earlier run would satisfy the check for its existence, so the folder is
    // emptied first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      // The acceptor answers the save dialog, and its block ends when the file is written, so it
      // does not touch dialogs opened later. What it saved is compared as a set, which also shows
      // that there was one file and not two.
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("export-menu").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Excel")); }, 5s));
      app.click(find::textContaining("Excel").last());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Exported"); }, 20s)) << "the receipts were never exported";
      EXPECT_EQ(acceptor.saved(), (std::set<std::string>{"goods_received_all.xlsx"}));
    }
    EXPECT_TRUE(fs::exists(folder / "goods_received_all.xlsx"));
    const auto exported = server.requestsTo("/api/purchases/goods-receipts/export/");
    ASSERT_EQ(exported.size(), 1u);
    // The picked supplier has id 2, and the export has to pass it on so that the file holds the
    // same rows as the list.
    EXPECT_EQ(exported[0].param("supplier"), "2");

    app.appearance(true);
    app.resize(520, 860);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("receipt-list-fab")); }, 10s)) << "no floating button at 520";
    EXPECT_FALSE(app.shows(find::key("receipt-list-new")));
    app.screenshot("receipts_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    ui::AppRouter* router = &appRouterOf(app);
    router->go("/purchases/invoices");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoice-status-11")); }, 10s)) << "the bills never showed";
    // A disputed bill cannot be paid, so bill 12 has no pay button; the third bill carries the
    // overdue mark.
    EXPECT_FALSE(app.shows(find::key("invoice-pay-12")));
    EXPECT_TRUE(app.shows(find::key("invoice-overdue-13")));
    app.screenshot("bills_1280");
    app.reveal(find::key("invoice-status-11").first());
    app.click(find::key("invoice-status-11").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mark as disputed"); }, 5s));
    app.click(find::key("invoice-status-choice").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Do you want to mark invoice BILL-11 as disputed?"); }, 5s));
    app.screenshot("bill_dispute_question");
    // The change of status is asked about before it is sent. Escape counts as a no: the bill keeps
    // its status and the server hears nothing, which the next lines check before the same way is
    // gone again with a yes.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Do you want to mark invoice BILL-11 as disputed?"); }, 5s));
    EXPECT_TRUE(server.requestsTo("/api/purchases/invoices/11/update_status/").empty());
    app.reveal(find::key("invoice-status-11").first());
    app.click(find::key("invoice-status-11").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoice-status-choice")); }, 5s));
    app.click(find::key("invoice-status-choice").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 5s));
    app.click(find::key("confirm-ok").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Invoice status updated"); }, 10s)) << "the dispute was not recorded";
    // The row offers the way back once the server's list says disputed. It is looked for inside
    // the button of bill 11, because bill 12 offers the same from the start.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Reopen Invoice").inside(find::key("invoice-status-11"))); }, 10s));
    EXPECT_EQ(server.requestsTo("/api/purchases/invoices/11/update_status/").size(), 1u);

    // The payment dialog, which a tap outside does not close, is left with Escape as soon as it opens;
    // nothing is sent.
    app.click(find::key("invoice-list-pay-multiple").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("bulk-row-14")); }, 10s)) << "no payable bills";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("bulk-payment")); }, 10s)) << "Escape did not leave the payment dialog";
    EXPECT_TRUE(server.requestsTo("POST", "/api/purchases/payments/bulk/").empty()) << "Escape sent a payment";
    app.click(find::key("invoice-list-pay-multiple").first());
    // The dialog is opened a second time, so the bills have to be read again. The rows chosen next
    // are the two of one supplier: 150.00 and 80.25, together 230.25.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("bulk-row-14")); }, 10s)) << "no payable bills the second time";
    app.click(find::key("bulk-row-11").first());
    app.click(find::key("bulk-row-14").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 selected - MK 230.25"); }, 5s));
    app.screenshot("bulk_payment_dialog");
    app.click(find::key("bulk-pay").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier payment recorded."); }, 10s)) << "the payment was not recorded";
    const auto paid = server.requestsTo("/api/purchases/payments/bulk/");
    std::vector<testsupport::RecordedRequest> posts;
    for (const auto& request : paid) {
      if (request.method == "POST") posts.push_back(request);
    }
    ASSERT_EQ(posts.size(), 1u);
    // Each item carries the balance it was shown with, as the same string the server gave. The
    // server can then tell when a balance has changed since the dialog was opened.
    EXPECT_EQ(json::parse(posts[0].body)["items"], (json::array({{{"id", 11}, {"balance", "150.00"}}, {{"id", 14}, {"balance", "80.25"}}})));
    EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());

    router->go("/purchases/payments");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-row-33")); }, 10s)) << "the payments never showed";
    // The server's word is credit_card, and the list has to write it as "Card".
    EXPECT_TRUE(app.shows("Card"));
    app.click(find::key("payment-list-method").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Bank Transfer")); }, 5s));
    app.click(find::text("Bank Transfer").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Method: BANK TRANSFER") && !app.shows(find::key("payment-row-31")); }, 10s))
        << "the method did not narrow the payments";
    app.screenshot("payments_bank_1280");
    app.resize(790, 720);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-card-33")); }, 10s)) << "no cards at 790";
    app.screenshot("payments_790");
    // Payment 33 was made for bill 12, and a press on its card leads to the bill and not to a page
    // of the payment. The list's title going away shows that the press led on.
    app.click(find::key("payment-card-33").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Purchase Payments"); }, 10s)) << "the payment did not open its bill";
    app.resize(1280, 720);
    app.screenshot("payment_opened_bill");

    // The server goes away: the bills held on the device stay listed; the bulk payment, which needs the
    // server, offers to read its balances again.
    server.stop();
    router->go("/purchases/invoices");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoice-row-13")); }, 20s)) << "the device's bills were not listed";
    app.click(find::key("invoice-list-pay-multiple").first());
    // The bills can be listed from the device, but balances to be paid have to be fresh, so the
    // dialog shows a way to try again and no sign of a payment under way. The long wait lets the
    // client give up on a server that is gone.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Could not load balances. Retry"); }, 30s)) << "no retry offline";
    EXPECT_FALSE(app.shows("Recording payment..."));
    app.screenshot("bulk_payment_offline");
    app.click(find::key("bulk-cancel").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("bulk-payment")); }, 5s));
    app.screenshot("bills_offline");
  });
}

// A supplier quotation's page at "/purchases/quotations/5" in a real window: the quote with its lines and
// totals, the decline dialog reached and left with Escape (nothing sent), the menu of a quote the business
// recorded, light and dark, 1280 wide and compact.
TEST_F(AppWindowTest, TheSupplierQuotationPageInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_requestforquotation", "view_purchaseorder", "purchases.change_supplierquotation"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The lines make 5 times 8.00 and 2 times 10.00, so 40.00 and 20.00, and 5.00 of shipping
    // brings 60.00 to 65.00. The source is the business itself, which is what gives the page its
    // menu for editing the prices and removing the quote.
    server.answer("/api/purchases/quotations/5/",
                  {{"id", 5}, {"quotation_number", "SQ-0005"}, {"source", "business"}, {"rfq", 9}, {"rfq_number", "RFQ-0009"},
                   {"rfq_title", "Clinic restock"}, {"supplier", 3}, {"supplier_name", "Acme Medical"}, {"status", "received"},
                   {"lead_time_days", 10}, {"subtotal", "60.00"}, {"shipping_cost", "5.00"}, {"total_amount", "65.00"},
                   {"lines", json::array({{{"id", 11}, {"rfq_item", 101}, {"product_name", "Paracetamol 500mg tablets"}, {"quantity", "5"},
                                           {"unit_cost", "8.00"}, {"line_total", "40.00"}, {"availability", "in_stock"}},
                                          {{"id", 12}, {"rfq_item", 102}, {"product_name", "Nitrile gloves"}, {"quantity", "2"},
                                           {"unit_cost", "10.00"}, {"line_total", "20.00"}, {"availability", "backorder"}}})}});
    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/quotations/5");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SQ-0005") && app.shows("Nitrile gloves"); }, 10s)) << "no quotation page";
    EXPECT_TRUE(app.shows("Create purchase order"));
    app.screenshot("quotation_1280");

    app.click(find::key("quotation-decline").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Decline this quote?"); }, 10s));
    app.screenshot("quotation_decline_dialog");
    app.press(GDK_KEY_Escape);
    // A second Escape is sent only if the dialog is still on screen after the first one. What the
    // test asks for is that Escape gets out of it and that no refusal is sent.
    if (app.shows("Decline this quote?")) app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Decline this quote?"); }, 10s)) << "the dialog stayed";
    EXPECT_TRUE(server.requestsTo("/api/purchases/quotations/5/reject/").empty());

    app.click(find::tooltip("More").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit prices") && app.shows("Remove quote"); }, 10s)) << "no menu";
    app.screenshot("quotation_menu");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Edit prices"); }, 10s));

    app.appearance(true);
    app.screenshot("quotation_dark");
    app.resize(420, 860);
    app.screenshot("quotation_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();
  });
}

// A request for quotation followed in a real window: its page at its address with the next step "Send to
// suppliers", sent once; then with two quotes the comparison's badges and matrix, one accepted (the
// server's statuses read again), and the supplier conversation over the page; dark, compact and by
// keyboard; back to the list.
TEST_F(AppWindowTest, TheRequestForQuotationPagesInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_requestforquotation", "purchases.add_requestforquotation", "purchases.change_requestforquotation",
                               "view_supplier", "view_purchaseorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Three things move: whether the request has been sent, what became of the first quote, and
    // whether it was ordered. The handlers build all their answers from these, so a page read
    // again shows the server's state and not its own guess.
    struct Ledger {
      std::mutex lock;
      std::string status = "draft";
      std::string firstQuote = "received";
      bool ordered = false;
    };
    auto ledger = std::make_shared<Ledger>();
    const json invites = json::array({{{"id", 1}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"}, {"supplier_code", "ACM"}, {"status", "acknowledged"}},
                                      {{"id", 2}, {"supplier", 11}, {"supplier_name", "Blantyre Paper"}, {"status", "invited"}}});
    const json items = json::array({{{"id", 1}, {"product", 7}, {"product_name", "Nitrile gloves"}, {"quantity", 10}, {"target_unit_cost", 8}},
                                    {{"id", 2}, {"product", 0}, {"product_name", "Face masks"}, {"quantity", 2.5}}});
    // The function takes the lock for itself and its callers must not hold it. Once the request is
    // out it counts at once as having two quotes, so the test needs no separate step in which the
    // suppliers reply.
    const auto rfqJson = [ledger, invites, items] {
      std::lock_guard guard(ledger->lock);
      const bool out = ledger->status != "draft";
      return json{{"id", 5}, {"rfq_number", "RFQ-2026-0005"}, {"title", "Clinic restock"}, {"status", out ? "quotes_received" : "draft"},
                  {"status_display", out ? "Quotes Received" : "Draft"}, {"issue_date", "2026-12-20"}, {"due_date", "2027-01-10"},
                  {"quote_count", out ? 2 : 0}, {"terms", "Delivery to the clinic"}, {"items", items}, {"supplier_invites", invites}};
    };
    // Quote 41 covers both items, 80 and 15, for 95. Quote 42 costs 10 times 8.2, so 82, but
    // cannot supply the second item. It has the lowest total without covering everything, which is
    // exactly the case the comparison warns about. Accepting 41 turns 42 into a rejected one.
    const auto quotes = [ledger] {
      std::lock_guard guard(ledger->lock);
      if (ledger->status == "draft") return json::array();
      const json order = ledger->ordered ? json(77) : json(nullptr);
      return json::array({{{"id", 41}, {"rfq", 5}, {"quotation_number", "SQ-41"}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"}, {"source", "supplier"},
                           {"status", ledger->ordered ? "converted_to_po" : ledger->firstQuote}, {"purchase_order_id", order},
                           {"purchase_order_number", ledger->ordered ? "PO-77" : ""}, {"total_amount", 95}, {"subtotal", 95}, {"lead_time_days", 1}, {"line_count", 2},
                           {"lines", {{{"rfq_item", 1}, {"quantity", 10}, {"unit_cost", 8}, {"line_total", 80}, {"availability", "in_stock"}},
                                      {{"rfq_item", 2}, {"quantity", 3}, {"unit_cost", 5}, {"line_total", 15}, {"availability", "partial"}}}}},
                          {{"id", 42}, {"rfq", 5}, {"quotation_number", "SQ-42"}, {"supplier", 11}, {"supplier_name", "Blantyre Paper"}, {"source", "business"},
                           {"status", ledger->firstQuote == "selected" ? "rejected" : "received"}, {"total_amount", 82}, {"subtotal", 82},
                           {"lead_time_days", 4}, {"line_count", 1},
                           {"lines", {{{"rfq_item", 1}, {"quantity", 10}, {"unit_cost", 8.2}, {"line_total", 82}, {"availability", "in_stock"}},
                                      {{"rfq_item", 2}, {"quantity", 2.5}, {"availability", "unavailable"}}}}}});
    };
    server.route("GET", "/api/purchases/rfqs/5/", [rfqJson](const httplib::Request&) { return std::pair<int, json>{200, rfqJson()}; });
    server.route("GET", "/api/purchases/rfqs/5/quotations/", [quotes](const httplib::Request&) { return std::pair<int, json>{200, quotes()}; });
    // The two functions are called one after the other and each locks for itself. Taking the lock
    // around them here would make the thread wait for itself.
    server.route("GET", "/api/purchases/rfqs/5/comparison/", [rfqJson, quotes](const httplib::Request&) {
      return std::pair<int, json>{200, {{"rfq", rfqJson()}, {"quotations", quotes()}}};
    });
    server.route("POST", "/api/purchases/rfqs/5/send/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      ledger->status = "sent";
      return std::pair<int, json>{200, {{"email_failures", json::array()}}};
    });
    // The answer holds a message and no quote, so the page has to read the quotes again to learn
    // the new statuses. That reading is what the test waits for after the acceptance.
    server.route("POST", "/api/purchases/quotations/41/select/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      ledger->firstQuote = "selected";
      return std::pair<int, json>{200, {{"detail", "Selected."}}};
    });
    server.route("POST", "/api/purchases/quotations/41/convert_to_po/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      ledger->ordered = true;
      return std::pair<int, json>{201, {{"id", 77}, {"po_number", "PO-77"}, {"supplier", 10}, {"status", "draft"}, {"total_amount", 95}}};
    });
    server.route("GET", "/api/purchases/purchase-orders/77/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"id", 77}, {"po_number", "PO-77"}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"}, {"status", "draft"},
                                        {"total_amount", 95}, {"items", json::array()}}};
    });
    server.answer("/api/purchases/goods-receipts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/rfqs/5/messages/",
                  json::array({{{"id", 1}, {"sender", "supplier"}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"},
                                {"body", "Is a 100-pack fine?"}, {"created_at", "2026-12-21T09:30:00Z"}},
                               {{"id", 2}, {"sender", "business"}, {"author_name", "Ann"}, {"shared_with_all", true},
                                {"body", "Yes, any pack of 100."}, {"created_at", "2026-12-21T10:00:00Z"}},
                               {{"id", 3}, {"sender", "system"}, {"body", "Deadline extended"}}}));
    server.answer("/api/purchases/rfqs/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    ASSERT_NE(router, nullptr);
    router->go("/purchases/rfqs/5");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("RFQ Details") && app.shows("Send to suppliers") && app.shows("RFQ-2026-0005"); }, 10s))
        << "no request page";
    app.screenshot("rfq_draft_1280");
    app.click(find::key("rfq-next-send").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("RFQ sent to suppliers."); }, 10s)) << "not sent";
    // The page was open as a draft with no quotes. It has to read the request again after sending,
    // and both texts come from that reading.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 quotes received") && app.shows("SQ-42"); }, 10s)) << "the page did not follow the send";
    EXPECT_EQ(server.requestsTo("/api/purchases/rfqs/5/send/").size(), 1u);
    app.screenshot("rfq_quotes_1280");

    app.click(find::key("rfq-next-compare").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Compare quotes") && app.shows("Lowest total") && app.shows("Item by item"); }, 10s))
        << "no comparison";
    EXPECT_EQ(router->location(), "/purchases/rfqs/5/compare");
    EXPECT_TRUE(app.shows("Note: the lowest total does not cover every item - compare item by item below."));
    app.screenshot("rfq_compare_1280");
    ui::ensureVisible(*app.all(find::key("rfq-compare-accept-41")).front());
    app.screenshot("rfq_compare_actions");
    app.click(find::key("rfq-compare-accept-41").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Accept this quote?"); }, 10s));
    app.screenshot("rfq_accept_dialog");
    app.click(find::key("rfq-accept-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Quote accepted."); }, 10s)) << "not accepted";
    // After the acceptance the declined quote is put behind a button that shows it, and the
    // accepted one can no longer be accepted. Both are waited for, since they come with the
    // statuses read back from the server.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("rfq-show-declined")) && !app.shows(find::key("rfq-compare-accept-41")); }, 10s))
        << "the comparison did not show the server's statuses";
    EXPECT_EQ(server.requestsTo("/api/purchases/quotations/41/select/").size(), 1u);
    app.screenshot("rfq_compare_accepted");
    app.appearance(true);
    app.resize(700, 860);
    app.screenshot("rfq_compare_700_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // Ordered from the table: the delivery day asked, one conversion, the order's page.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("rfq-compare-order-41")); }, 10s));
    ui::ensureVisible(*app.all(find::key("rfq-compare-order-41")).front());
    app.click(find::key("rfq-compare-order-41").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("rfq-delivery-create")); }, 10s)) << "no delivery day dialog";
    app.screenshot("rfq_order_dialog");
    app.click(find::key("rfq-delivery-create").first());
    // The conversion's answer brings the id 77, and the page of that order opens. On a failure the
    // message says which address was reached instead.
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/purchases/orders/77"; }, 15s)) << router->location();
    EXPECT_EQ(server.requestsTo("/api/purchases/quotations/41/convert_to_po/").size(), 1u);
    router->go("/purchases/rfqs/5");
    // The request's page has to know of the order as well. It learns the number from the quote,
    // which the server now gives as converted, with PO-77 beside it.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("RFQ Details") && app.shows("Open PO-77"); }, 10s)) << "the page did not show the order";
    EXPECT_TRUE(app.shows("Purchase order PO-77 was created from Acme Wholesale's quote."));
    app.screenshot("rfq_ordered_1280");

    app.click(find::key("rfq-detail-messages").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier messages") && app.shows("Is a 100-pack fine?"); }, 10s)) << "no conversation";
    // With no supplier chosen, a message goes to all who were invited, and the input's hint says
    // so. Choosing one supplier changes the hint to that supplier's name, so the writer can see
    // who will read it.
    EXPECT_TRUE(app.shows(find::hint("Clarification for every invited supplier")));
    app.screenshot("rfq_messages_1280");
    app.click(find::key("rfq-chat-supplier-11").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Message to Blantyre Paper")); }, 10s));
    app.screenshot("rfq_messages_one_supplier");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Supplier messages"); }, 10s)) << "Escape kept the conversation";

    app.appearance(true);
    app.resize(520, 860);
    app.screenshot("rfq_detail_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();
    for (int step = 0; step < 12; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("RFQ Details")) << "tabbing left the page";
    app.screenshot("rfq_detail_keyboard");
    app.click(find::key("rfq-detail-back").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("RFQ Details"); }, 10s)) << "the back arrow kept the page";
  });
}

// An order's confirmation recorded by the server and its answer lost (see `loseACreate`): the dialog stays
// with the notes typed and says the answer may have been recorded, the order is read again from the server,
// and "Confirm order" pressed again goes under the first press's key and closes the dialog; the server holds
// one confirmation.
TEST_F(AppWindowTest, AnOrderConfirmationWhoseAnswerIsLostGoesAgainUnderItsKey) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.change_purchaseorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The atomic is written by the server's thread when the confirmation arrives and read by both
    // threads, so no lock is needed around it.
    auto confirmed = std::make_shared<std::atomic<bool>>(false);
    const auto orderJson = [confirmed] {
      return json{{"id", 31}, {"po_number", "PO-2026-0031"}, {"supplier", 2}, {"supplier_name", "Acme Wholesale"},
                  {"status", confirmed->load() ? "confirmed" : "ordered"}, {"order_date", "2026-12-01"}, {"warehouse", 1},
                  {"total_amount", "100.00"},
                  {"items", json::array({{{"id", 70}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "2"}, {"unit_cost", "50"}}})}};
    };
    serveOrder31(server, orderJson);

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/purchases/orders/31");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-action-confirm")); }, 10s)) << "no confirm on the ordered order";
    app.click(find::key("po-action-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Confirm purchase order"); }, 10s));
    app.click(find::key("po-confirm-notes").first());
    app.type("By phone");
    // The answer is prepared before anything has been confirmed, so the order still reads as
    // ordered and the status has to be set by hand. The flag itself changes only when the request
    // reaches the server.
    json answered = orderJson();
    answered["status"] = "confirmed";
    // The helper is told everything particular to this dialog: the path posted to and its answer,
    // how the server records it, which read shows that the page asked again, how to press the
    // button, which entries must survive and how to see that the dialog has closed. The edit is
    // left empty, so the second press sends the same confirmation as the first.
    loseACreate(app, server,
                {.stage = "po_confirm",
                 .path = "/api/purchases/purchase-orders/31/confirm/",
                 .answer = {200, answered},
                 .recorded = [confirmed] { *confirmed = true; },
                 .reloaded = "/api/purchases/purchase-orders/31/",
                 .press = [&] { app.click(find::key("po-confirm-submit").first()); },
                 .entries = [&] { return keyedFieldText(app, "po-confirm-notes"); },
                 .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
                 .edit = {},
                 .closed = [&] { return !app.shows("Confirm purchase order"); }},
                false);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Purchase order confirmed"); }, 10s));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::text("Confirmed")) && !app.shows(find::key("po-action-confirm")); }, 10s))
        << "the page does not show the order the server holds";
  });
}

// A supplier's permanent deletion made by the server and its answer lost: the supplier read again from the
// server is gone, so the deletion is done — the row goes, nothing says it may have been recorded, and the
// server deleted once.
TEST_F(AppWindowTest, ASupplierDeletionWhoseAnswerIsLostIsDoneOnceTheSupplierReadAgainIsGone) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_supplier", "purchases.change_supplier", "purchases.delete_supplier"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    const json kept{{"id", 8}, {"supplier_code", "SUP-1008"}, {"name", "Blantyre Paper"}, {"status", "active"}};
    const json gone{{"id", 9}, {"supplier_code", "SUP-1009"}, {"name", "Acme Wholesale"}, {"status", "inactive"}};
    // The supplier leaves the list as soon as the deletion has been recorded, and its own address
    // turns into a 404 at the same moment. The client may find out either way, and both give the
    // same story.
    server.route("GET", "/api/purchases/suppliers/", [deleted, kept, gone](const httplib::Request&) {
      json rows = json::array({kept});
      if (!deleted->load()) rows.push_back(gone);
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server.route("GET", "/api/purchases/suppliers/9/", [deleted, gone](const httplib::Request&) {
      return deleted->load() ? std::pair<int, json>{404, {{"detail", "Not found."}}} : std::pair<int, json>{200, gone};
    });
    // The supplier is gone on the server while the client hears nothing. A deletion is different
    // from a payment here: reading the supplier again settles the question, as a 404 can only mean
    // that it is done.
    server.loseAnswers("DELETE", "/api/purchases/suppliers/9/permanent-delete/", [deleted](const httplib::Request&) { *deleted = true; });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/purchases/suppliers");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-row-menu-9")) && app.shows("Acme Wholesale"); }, 10s))
        << "the list never showed the server's suppliers";
    // Supplier 9 is inactive and offers the permanent deletion in its menu. The second supplier
    // stays to the end, to show that one row went and not the list.
    app.click(find::key("sup-row-menu-9").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delete permanently"); }, 5s)) << "no row menu";
    app.click(find::text("Delete permanently").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Permanently delete supplier?"); }, 5s)) << "no question";
    // The words are the same as in the menu entry pressed before, and the button of the question
    // is the last match.
    app.click(find::text("Delete permanently").last());
    // The row must go because of what was read back, so the test waits until the server has
    // deleted and the row has left, and afterwards makes sure that the user was not told of any
    // doubt.
    app.waitUntil([&] { return deleted->load() && !app.shows(find::key("sup-row-menu-9")); },
                  "the deletion whose answer was lost to take the row away");
    app.screenshot("supplier_deleted_answer_lost");
    EXPECT_FALSE(app.shows("It may have been recorded - check the list before trying again"));
    EXPECT_TRUE(app.shows("Blantyre Paper"));
    EXPECT_EQ(server.requestsTo("DELETE", "/api/purchases/suppliers/9/permanent-delete/").size(), 1u) << "deleted more than once";
  });
}

}  // namespace

// The purchase orders of one business (kept on the device), switched away from and signed out of inside the
// list: each business lists its own orders only, never the device's copy of the other's.
TEST_F(AppWindowTest, ThePurchaseOrdersSwitchedAwayFromOrSignedOutOfShowNoOrderOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    // The test starts without a stored session and signs in through the window, so the rights
    // cannot be handed over with one. They are added on the server's side, for whoever signs in.
    server.grantAlso({"view_purchaseorder", "purchases.change_purchaseorder", "purchases.add_purchaseorder"});
    server.route("GET", "/api/purchases/purchase-orders/", [](const httplib::Request& request) {
      // The request names its business in a header, and the answer depends on that alone. Each
      // business has one order with a number that names it, so an order shown in the wrong place
      // can be told at a glance.
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json one{{"id", acme ? 301 : 302}, {"po_number", acme ? "PO-ACME-0301" : "PO-SHOP-0302"}, {"supplier", 2},
                     {"supplier_name", acme ? "Acme Wholesale" : "Shop Traders"}, {"status", "draft"}, {"urgency", "normal"},
                     {"order_date", "2026-12-01"}, {"expected_delivery_date", "2027-01-15"}, {"total_amount", "150.00"},
                     {"item_preview", json::array({"Tea 500g"})}, {"item_preview_count", 1}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({one})}}};
    });
    // The helper gets the page to open, a name for its pictures, the text that belongs to acme and
    // the one that belongs to shop. While one business is open, the other's text must not show.
    switchAwayAndSignOut(app, server, "/purchases/orders", "purchase_orders", "PO-ACME-0301", "PO-SHOP-0302");
  });
}

// The bill of an order received in two parts, paid in two parts in a business that writes "1 250,5": the
// bill's page shows what is due in the business's decimals; the payment screen takes "1 250,5" typed, a
// 422 keeps it with the server's own text, corrected it goes under a new key, a 503 says it may have been
// recorded, keeps it and its key and reads the bill again, and the payment goes once; the bill's actions
// stay whole at 420 wide; the rest, whose answer is lost, waits on the device and reaches the server once
// under its first key. The bill ends paid, once per payment.
TEST_F(AppWindowTest, ABillPaidInTwoPartsInABusinessThatWritesDecimalsWithAComma) {
  run(testsupport::storedBusinessSession(billingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // The first attempt is refused (422), the next fails on the server (503).
    const auto ledger = serveBill905(server, {{422, "The payment date is before the bill's date."}, {503, "Service unavailable"}});
    const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/payments/"); };

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/invoices/905");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Invoice Details") && app.shows("INV-905"); }, 10s)) << "no bill page";
    // On the page the amount has a space between the thousands and a decimal comma. In the field
    // of the payment form the same amount stands without the space, as "3402,00".
    EXPECT_TRUE(app.shows(find::textContaining("3 402,00"))) << "the bill's total is not in the business's decimals";
    darkAndCompact(app, "bill_before");

    router->go("/purchases/payments/create?invoice_id=905");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Payment Details") && keyedFieldText(app, "payment-amount") == "3402,00"; }, 10s))
        << "the payment offers " << keyedFieldText(app, "payment-amount");
    // The amount is typed with the space a person would write, so the form has to read "1 250,5"
    // as 1250.5. It also has to keep the text as typed through the failures that follow.
    replaceIn(app, "payment-amount", "1 250,5");
    app.press(GDK_KEY_Tab);
    darkAndCompact(app, "payment_typed");
    app.reveal(find::key("payment-save").first());
    app.click(find::key("payment-save").first());
    // A 422 means the server refused the payment for a reason, and that reason is shown in its own
    // words. Nothing was recorded, so the next attempt may be a different payment.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("The payment date is before the bill's date."); }, 10s)) << "the 422's own text never showed";
    EXPECT_EQ(keyedFieldText(app, "payment-amount"), "1 250,5") << "the 422 lost what was typed";
    darkAndCompact(app, "payment_422");
    // Corrected, it is a payment of its own; the server fails on it.
    app.reveal(find::key("payment-notes").first());
    // Adding a note changes what is sent, and a changed payment needs a new key. Under the old
    // one, a server that had taken the first would answer with that and drop the change.
    typeInto(app, "payment-notes", "First part");
    app.settle(server);
    // The bill has been read before, so the reads are counted now, after the window has come to
    // rest. A higher count after the 503 shows that the form asked the server what it holds.
    const std::size_t billReads = server.requestsTo("GET", "/api/purchases/invoices/905/").size();
    app.reveal(find::key("payment-save").first());
    app.click(find::key("payment-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return posts().size() == 2; }, 10s));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 10s))
        << "the 503 was not said as maybe recorded";
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "payment-amount"), "1 250,5") << "the 503 lost what was typed";
    EXPECT_GT(server.requestsTo("GET", "/api/purchases/invoices/905/").size(), billReads) << "the bill was not read again";
    darkAndCompact(app, "payment_503");
    // Pressed with nothing changed, the payment goes under the key of the attempt that may have
    // been recorded. This is the third request and the first the ledger takes: 3402 less 1250.5
    // leaves the 2151.5 waited for here.
    app.click(find::key("payment-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Invoice Details") && app.shows(find::textContaining("2 151,50")); }, 15s))
        << "the bill does not show what is left after the first payment";
    ASSERT_EQ(posts().size(), 3u);
    EXPECT_EQ(json::parse(posts()[2].body)["amount"], 1250.5);
    // The keys of the three requests tell the rule: a correction gets a new one, a repeat after an
    // unclear answer keeps its own.
    EXPECT_NE(posts()[1].header("X-Idempotency-Key"), posts()[0].header("X-Idempotency-Key")) << "the corrected payment went under the refused one's key";
    EXPECT_EQ(posts()[2].header("X-Idempotency-Key"), posts()[1].header("X-Idempotency-Key")) << "a 503's payment went under a new key";
    darkAndCompact(app, "bill_partial");
    // At 420 wide the bill's two actions and the amount due in the payment's label stay whole.
    app.resize(420, 820);
    app.settle();
    EXPECT_TRUE(cutShortTexts(app, "bill-actions").empty());
    for (const char* key : {"bill-dispute", "bill-pay"}) {
      const auto buttons = app.all(find::key(key));
      ASSERT_EQ(buttons.size(), 1u) << key;
      // A label may be drawn past the edge of its button without being shortened, which the check
      // for cut texts would not find. So the right edge of each text inside the button is compared
      // with the button's own.
      for (ui::Element* label : app.all(find::kind(typeid(ui::Text)).inside(find::key(key)))) {
        EXPECT_LE(label->globalRect().right(), buttons.front()->globalRect().right()) << label->textContent() << " runs out of its button";
      }
    }
    app.resize(1280, 720);
    app.settle();

    // The helper counts on three payments having been posted before it, which the assertion above
    // has made sure of.
    ASSERT_NO_FATAL_FAILURE(payTheRestOfBill905WithItsAnswerLost(app, server, *ledger));
    {
      std::lock_guard guard(ledger->lock);
      // 1250.5 and 2151.5 have to add up to the whole 3402. Read under the lock, since handlers
      // may still be at work on the ledger.
      EXPECT_DOUBLE_EQ(ledger->paid, 3402);
    }
    router->go("/purchases/invoices/905");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("INV-905") && app.shows("PAID"); }, 10s)) << "the bill does not end paid";
    darkAndCompact(app, "bill_paid");
  });
}

// The payment of bill 905, open while the business is switched and signed out of: each business's page
// shows its own bill, never the one of the business left.
TEST_F(AppWindowTest, APaymentPageSwitchedAwayFromOrSignedOutOfShowsNoBillOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"purchases.view_supplierinvoice", "purchases.add_purchasepayment"});
    // Both businesses have a bill with the same id, 905, so the address of the page is right in
    // either of them. A copy kept on the device and looked up by its id alone would show the wrong
    // bill, and the numbers of the two differ so that this can be seen.
    const auto billOf = [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return json{{"id", 905}, {"invoice_number", acme ? "INV-ACME-905" : "INV-SHOP-905"}, {"supplier", 4},
                  {"supplier_name", acme ? "Acme Wholesale" : "Shop Traders"}, {"invoice_date", "2026-12-03"},
                  {"due_date", "2027-01-31"}, {"subtotal", 100}, {"tax_amount", 0}, {"total_amount", 100}, {"amount_paid", 0},
                  {"amount_due", 100}, {"status", "approved"}};
    };
    server.route("GET", "/api/purchases/invoices/905/", [billOf](const httplib::Request& request) {
      return std::pair<int, json>{200, billOf(request)};
    });
    server.route("GET", "/api/purchases/invoices/", [billOf](const httplib::Request& request) {
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({billOf(request)})}}};
    });
    switchAwayAndSignOut(app, server, "/purchases/payments/create?invoice_id=905", "bill_payment", "INV-ACME-905", "INV-SHOP-905");
  });
}

// The bill of order 9's two receipts in a business that writes "1 250,5": offered what was received in the
// business's decimals; a subtotal typed as "3 000,5" is more than was received, which the form says in red
// and asks about before it goes. Escape and "Go back" send nothing; "Record anyway" sends it once, in the
// server's decimals. Light and dark, 1280 and 420 wide.
TEST_F(AppWindowTest, ABillOverWhatWasReceivedInABusinessThatWritesDecimalsWithAComma) {
  run(testsupport::storedBusinessSession(billingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // 850.5 pieces at 4 make the 3402.00 received, of which 469.24 is tax and 2932.76 the
    // subtotal. Nothing has been billed yet, so the whole of it is still to bill and the draft
    // matches the goods.
    server.answer("/api/purchases/invoices/draft/",
                  {{"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"payment_terms", "Net 30"}, {"purchase_order", 9},
                   {"purchase_order_number", "PO-2026-0009"}, {"invoice_date", "2026-12-03T00:00:00"}, {"due_date", "2027-01-02T00:00:00"},
                   {"subtotal", "2932.76"}, {"tax_amount", "469.24"}, {"total_amount", "3402.00"}, {"received_total", "3402.00"},
                   {"invoiced_total", 0},
                   {"lines", json::array({{{"product_name", "Soda 330ml"}, {"ordered", 1250.5}, {"received", 850.5}, {"unit_cost", 4},
                                           {"value", 3402}}})}});
    auto records = std::make_shared<KeyedRecords>();
    // The answer already shows the raised total: 3000.5 with 469.24 of tax makes 3469.74. The keys
    // are noted so that a bill sent twice could be told from one sent once.
    server.route("POST", "/api/purchases/invoices/", [records](const httplib::Request& req) {
      records->take(req);
      return std::pair<int, json>{201, {{"id", 906}, {"invoice_number", "INV-906"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
                                        {"total_amount", 3469.74}, {"amount_due", 3469.74}, {"amount_paid", 0}, {"status", "pending"}}};
    });
    server.answer("/api/purchases/invoices/906/",
                  {{"id", 906}, {"invoice_number", "INV-906"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
                   {"purchase_order_number", "PO-2026-0009"}, {"invoice_date", "2026-12-03"}, {"due_date", "2027-01-02"},
                   {"subtotal", 3000.5}, {"tax_amount", 469.24}, {"total_amount", 3469.74}, {"amount_paid", 0}, {"amount_due", 3469.74},
                   {"status", "pending"}});
    server.answer("/api/purchases/payments/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/invoices/"); };

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/invoices/create?purchase_order_id=9");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record Supplier Invoice") && app.shows("Still to bill"); }, 10s)) << "no bill form";
    EXPECT_EQ(keyedFieldText(app, "bill-subtotal"), "2932,76") << "the subtotal is not offered as the business writes it";
    EXPECT_TRUE(app.shows("Matches the goods received."));
    typeInto(app, "bill-number", "INV-906");
    replaceIn(app, "bill-subtotal", "3 000,5");
    app.press(GDK_KEY_Tab);
    app.settle();
    // The bill comes to 3469.74 against 3402.00 received, so it is 67.74 over. Only the subtotal
    // was changed and the tax stays at what the draft gave.
    ASSERT_TRUE(app.shows(find::textContaining("MK 67,74 more than the goods received and not yet billed (MK 3 402,00)")))
        << "the difference is not said in the business's decimals";
    darkAndCompact(app, "bill_over");

    app.reveal(find::key("bill-record").first());
    app.click(find::key("bill-record").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Bill is more than what was received"); }, 10s)) << "no question before an over bill";
    darkAndCompact(app, "bill_over_asked");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Bill is more than what was received"); }, 10s)) << "Escape left the question open";
    // A request sent by Escape would need a moment to arrive, so the window and the server are
    // given time before the list is found empty. The subtotal must still be there as it was typed.
    app.settle(server);
    EXPECT_TRUE(posts().empty()) << "Escape sent the bill";
    EXPECT_EQ(keyedFieldText(app, "bill-subtotal"), "3 000,5");

    app.click(find::key("bill-record").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("bill-over-record")); }, 10s));
    app.click(find::key("bill-over-record").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Invoice Details") && app.shows("INV-906"); }, 15s)) << "the bill was not recorded";
    ASSERT_EQ(posts().size(), 1u);
    const json sent = json::parse(posts()[0].body, nullptr, false);
    // On its way to the server the amount is a string with a point and two decimals, whatever the
    // business writes: "3 000,5" becomes "3000.50". The untouched tax has to keep its cents.
    EXPECT_EQ(sent.value("subtotal", json()), "3000.50") << posts()[0].body;
    EXPECT_EQ(sent.value("tax_amount", json()), "469.24") << posts()[0].body;
    EXPECT_EQ(records->count(), 1u);
  });
}

// Acme's bill of 3 402 paid by keyboard alone on the payment page, in a business that writes "1 250,5": the
// bill and the method chosen from their menus, "1 250,5" typed, Enter pressed twice while the payment is on
// its way (one payment), a 409 (its own text, the bill read again, the input kept), a 503 (said as maybe
// recorded, sent again under its key); then the rest, whose answer is lost and which goes once. After each step the supplier's page shows the balance the server
// holds for Acme: 3 402,00, then 2 151,50, then 0,00.
TEST_F(AppWindowTest, ASupplierPaidByKeyboardShowsTheBalanceEachPaymentLeaves) {
  run(testsupport::storedBusinessSession(billingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // The first payment is refused as a conflict and the next fails on the server, so the third is
    // the first one taken. That again leaves three requests behind before the helper for the rest
    // is called.
    const auto ledger = serveBill905(server, {{409, "The bill was changed meanwhile."}, {503, "Service unavailable"}});
    // The supplier's balance is worked out from the same ledger as the bill, so it falls with each
    // payment recorded. If the page showed an old copy, it would still name the amount before the
    // payment.
    server.route("GET", "/api/purchases/suppliers/4/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      return std::pair<int, json>{200, {{"id", 4}, {"supplier_code", "SUP-004"}, {"name", "Acme Wholesale"}, {"status", "active"},
                                        {"currency", "MWK"}, {"credit_limit", 10000}, {"outstanding_balance", 3402 - ledger->paid}}};
    });
    const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/payments/"); };

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    // Each call goes to the supplier's page and leaves whatever was open, so it may only stand
    // between two finished steps. The amount is looked for inside the details tab, because the
    // same figure could be on the page elsewhere.
    const auto supplierShows = [&](const std::string& balance, const std::string& stage) {
      router->go("/purchases/suppliers/4");
      EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(balance).inside(find::key("sup-details-tab"))); }, 10s))
          << "the supplier's page does not show the balance " << balance << " at " << stage;
      darkAndCompact(app, "supplier_" + stage);
    };
    supplierShows("3 402,00", "billed");

    // The payment page by keyboard alone.
    router->go("/purchases/payments/create");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Payment Details") && app.shows(find::key("payment-invoice")); }, 10s)) << "no payment page";
    app.settle(server);
    // The controls that Tab passed on its way come back from the helper and go into the message of
    // a failure. They show where the focus went when it did not get to the bill.
    const std::vector<std::string> passed = tabUntil(app, "payment-invoice", 80);
    ASSERT_TRUE(focusInside(app, "payment-invoice")) << "Tab never reached the bill; it passed " << testing::PrintToString(passed);
    app.screenshot("keys_bill_focus");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Search invoices")); }, 5s)) << "Enter did not open the bills";
    app.screenshot("keys_bill_menu");
    // The open menu starts in its search field. One Tab leads from there to the first bill and
    // Enter takes it, after which the form has to offer the bill's full 3402,00.
    app.press(GDK_KEY_Tab);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::hint("Search invoices")) && keyedFieldText(app, "payment-amount") == "3402,00"; }, 5s))
        << "Enter did not choose the bill; the amount is " << keyedFieldText(app, "payment-amount");
    tabUntil(app, "payment-amount", 10);
    ASSERT_TRUE(focusInside(app, "payment-amount")) << "Tab never reached the amount";
    // The field is reached by Tab and nothing is selected by hand. The checks further down read "1
    // 250,5" from it, so typing must have replaced the amount offered and not added to it.
    app.type("1 250,5", kPersonTyping);
    tabUntil(app, "payment-method", 10);
    ASSERT_TRUE(focusInside(app, "payment-method")) << "Tab never reached the method";
    app.press(GDK_KEY_Return);
    app.settle();
    app.screenshot("keys_method_menu");
    // Two presses of the Down key lead to the bank transfer. The field for its transaction number
    // appears for that method, and this is how the choice is recognised; the method itself is
    // checked in the body later.
    app.press(GDK_KEY_Down);
    app.press(GDK_KEY_Down);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-transaction")); }, 5s)) << "the arrows and Enter did not choose Bank Transfer";
    app.settle();
    darkAndCompact(app, "keys_typed");
    const std::vector<std::string> toSave = tabUntil(app, "payment-save", 20);
    ASSERT_TRUE(focusInside(app, "payment-save")) << "Tab never reached Record Payment; it passed " << testing::PrintToString(toSave);
    // Pressed twice while it is on its way: one payment, refused as a conflict; the bill is read again.
    ledger->held.hold(true);
    const std::size_t billReads = server.requestsTo("GET", "/api/purchases/invoices/905/").size();
    app.press(GDK_KEY_Return);
    // The second Enter must come while the first payment is on its way, so the test waits until
    // the server has the request and then presses again. The answer is let go only after the
    // window has had time to act on that second press.
    ASSERT_TRUE(app.spinUntil([&] { return posts().size() == 1; }, 10s)) << "Enter did not record the payment";
    app.press(GDK_KEY_Return);
    app.settle();
    ledger->held.hold(false);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("The bill was changed meanwhile."); }, 10s)) << "the 409's own text never showed";
    app.settle(server);
    // One request in all: the button took no notice of the second Enter. Had it gone through, it
    // would also have used up the next refusal in the list.
    EXPECT_EQ(posts().size(), 1u) << "a second Enter while the payment ran sent it again";
    EXPECT_GT(server.requestsTo("GET", "/api/purchases/invoices/905/").size(), billReads) << "the bill was not read again after the 409";
    EXPECT_EQ(keyedFieldText(app, "payment-amount"), "1 250,5") << "the 409 lost what was typed";
    darkAndCompact(app, "keys_409");
    // An answer may move the focus off the button, for instance while the form was busy. The
    // helper goes back to it with Tab only if it has been lost, then presses Enter.
    const auto enterOnSave = [&] {
      if (!focusInside(app, "payment-save")) tabUntil(app, "payment-save", 20);
      ASSERT_TRUE(focusInside(app, "payment-save")) << "the focus is not on Record Payment";
      app.press(GDK_KEY_Return);
    };
    // Again: the server fails on it, and it may have been recorded.
    ASSERT_NO_FATAL_FAILURE(enterOnSave());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 10s))
        << "the 503 was not said as maybe recorded";
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "payment-amount"), "1 250,5") << "the 503 lost what was typed";
    ASSERT_NO_FATAL_FAILURE(enterOnSave());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Invoice Details") && app.shows(find::textContaining("2 151,50")); }, 15s))
        << "the bill does not show what is left after the first payment";
    ASSERT_EQ(posts().size(), 3u);
    EXPECT_EQ(json::parse(posts()[2].body)["amount"], 1250.5);
    // The method chosen with the arrows arrives under the server's name for it, which shows that
    // two steps down led to the right entry.
    EXPECT_EQ(json::parse(posts()[2].body)["payment_method"], "bank_transfer");
    EXPECT_EQ(posts()[2].header("X-Idempotency-Key"), posts()[1].header("X-Idempotency-Key")) << "a 503's payment went under a new key";
    supplierShows("2 151,50", "part_paid");

    ASSERT_NO_FATAL_FAILURE(payTheRestOfBill905WithItsAnswerLost(app, server, *ledger));
    supplierShows("0,00", "paid");
  });
}

// A buyer's request for quotation in a business that writes decimals with a comma, from its items imported
// from a file to the order made from the chosen quote. At a compact width by keyboard the form takes a CSV
// whose bad line is named and left out while the good lines, quantities typed "1 234,5", become items;
// created and sent to two suppliers, its quotes are compared at 1280x720 in dark. The order from the chosen
// quote: Escape in its dialog sends nothing; an answer that holds no order says so and reads the quotes
// again, and pressed again the conversion goes under the first key; the server holds one order, which the
// comparison then links. A quote converted meanwhile by someone else is refused with 409: the refusal shows
// and the page reads what the server holds.
TEST_F(AppWindowTest, ARequestForQuotationFromAnImportedFileToTheOrderOfTheChosenQuote) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_requestforquotation", "purchases.add_requestforquotation", "purchases.change_requestforquotation",
                               "view_supplier", "view_purchaseorder", "view_product"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // created keeps the request as the form sent it, for the checks on its contents. The set holds
    // the quotes that have become orders, and the flag makes the next conversion answer with
    // something that is no order.
    struct Ledger {
      std::mutex lock;
      json created;
      bool sent = false;
      std::set<std::int64_t> ordered;  // the quotes converted to an order
      bool garbled = true;             // the next conversion's answer holds no order
    };
    auto ledger = std::make_shared<Ledger>();
    auto orders = std::make_shared<KeyedRecords>();
    server.answer("/api/purchases/suppliers/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 10}, {"name", "Acme Wholesale"}, {"status", "active"}},
                                            {{"id", 11}, {"name", "Blantyre Paper"}, {"status", "active"}}})}});
    server.answer("/api/products/", {{"count", 2}, {"next", nullptr},
                                     {"results", json::array({{{"id", 7}, {"name", "Nitrile gloves"}, {"is_active", true}, {"cost_price", "8"}},
                                                              {{"id", 8}, {"name", "Face masks"}, {"is_active", true}}})}});
    // This function reads the ledger without locking, so whoever calls it has to hold the lock.
    // The quotes function below is the other way round: it locks for itself.
    const auto rfqJson = [ledger] {
      const json items = json::array({{{"id", 1}, {"product", 7}, {"product_name", "Nitrile gloves"}, {"quantity", 10}},
                                      {{"id", 2}, {"product", 8}, {"product_name", "Face masks"}, {"quantity", 1234.5}}});
      const json invites = json::array({{{"id", 1}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"}, {"status", "acknowledged"}},
                                        {{"id", 2}, {"supplier", 11}, {"supplier_name", "Blantyre Paper"}, {"status", "acknowledged"}}});
      return json{{"id", 5}, {"rfq_number", "RFQ-0005"}, {"title", "Clinic restock"}, {"status", ledger->sent ? "quotes_received" : "draft"},
                  {"issue_date", isoDay(1)}, {"due_date", isoDay(-10)}, {"quote_count", ledger->sent ? 2 : 0}, {"items", items},
                  {"supplier_invites", invites}};
    };
    // A quote that was ordered names its order: 70 plus its own id, so 41 gives 111 and 42 gives
    // 112. It is called from within quotes, where the lock is already held.
    const auto quote = [ledger](std::int64_t id, std::int64_t supplier, const std::string& name, double price) {
      const bool ordered = ledger->ordered.contains(id);
      return json{{"id", id}, {"rfq", 5}, {"quotation_number", "SQ-" + std::to_string(id)}, {"supplier", supplier}, {"supplier_name", name},
                  {"source", "supplier"}, {"status", ordered ? "converted_to_po" : "received"},
                  {"purchase_order_id", ordered ? json(70 + id) : json(nullptr)},
                  {"purchase_order_number", ordered ? "PO-" + std::to_string(70 + id) : ""},
                  {"total_amount", 10 * 8 + 1234.5 * price}, {"subtotal", 10 * 8 + 1234.5 * price}, {"lead_time_days", 2},
                  {"lines", {{{"rfq_item", 1}, {"quantity", 10}, {"unit_cost", 8}, {"line_total", 80}, {"availability", "in_stock"}},
                             {{"rfq_item", 2}, {"quantity", 1234.5}, {"unit_cost", price}, {"line_total", 1234.5 * price},
                              {"availability", "in_stock"}}}}};
    };
    const auto quotes = [ledger, quote] {
      std::lock_guard guard(ledger->lock);
      if (!ledger->sent) return json::array();
      return json::array({quote(41, 10, "Acme Wholesale", 1234.5), quote(42, 11, "Blantyre Paper", 1300)});
    };
    server.route("POST", "/api/purchases/rfqs/", [ledger, rfqJson](const httplib::Request& req) {
      std::lock_guard guard(ledger->lock);
      // The body is stored as it came, while the answer is the fixed request number 5. The pages
      // can go on from there even if an entry is wrong, and the checks on what was sent find it.
      ledger->created = json::parse(req.body, nullptr, false);
      return std::pair<int, json>{201, rfqJson()};
    });
    server.route("GET", "/api/purchases/rfqs/5/", [ledger, rfqJson](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      return std::pair<int, json>{200, rfqJson()};
    });
    server.route("GET", "/api/purchases/rfqs/5/quotations/", [quotes](const httplib::Request&) { return std::pair<int, json>{200, quotes()}; });
    server.route("GET", "/api/purchases/rfqs/5/comparison/", [ledger, rfqJson, quotes](const httplib::Request&) {
      // The quotes are fetched before the lock is taken here, because that function takes it too.
      // The request itself is built after it, since it relies on the caller's lock.
      const json listed = quotes();
      std::lock_guard guard(ledger->lock);
      return std::pair<int, json>{200, {{"rfq", rfqJson()}, {"quotations", listed}}};
    });
    for (const std::int64_t id : {41, 42}) {
      const std::string path = "/api/purchases/quotations/" + std::to_string(id) + "/";
      // A single quote is looked up in the same list the comparison uses, so the two cannot
      // disagree on whether it has been ordered. Before the request is sent the list is empty and
      // the answer is a 404.
      server.route("GET", path, [quotes, id](const httplib::Request&) {
        for (const auto& listed : quotes()) {
          if (listed["id"] == id) return std::pair<int, json>{200, listed};
        }
        return std::pair<int, json>{404, {{"detail", "Not found."}}};
      });
    }
    server.route("POST", "/api/purchases/rfqs/5/send/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      ledger->sent = true;
      return std::pair<int, json>{200, {{"email_failures", json::array()}}};
    });
    // The first conversion of quote 41 answers without an order (and makes none); the next makes one per key.
    server.route("POST", "/api/purchases/quotations/41/convert_to_po/", [ledger, orders](const httplib::Request& req) {
      std::lock_guard guard(ledger->lock);
      // The answer has status 200 but its body is a string and not an order. It is given before
      // the key is taken and before the quote is marked, so the server holds nothing and the same
      // conversion can be made later under the same key.
      if (std::exchange(ledger->garbled, false)) return std::pair<int, json>{200, json("<html>Bad gateway</html>")};
      orders->take(req);
      ledger->ordered.insert(41);
      return std::pair<int, json>{201, {{"id", 111}, {"po_number", "PO-111"}, {"supplier", 10}, {"status", "draft"}, {"total_amount", 1523723.25}}};
    });
    // Quote 42 was converted meanwhile from another device.
    server.route("POST", "/api/purchases/quotations/42/convert_to_po/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      // The quote is marked as converted in the same step that refuses the conversion. When the
      // page reads the quotes again after the 409, it finds the order that someone else made.
      ledger->ordered.insert(42);
      return std::pair<int, json>{409, {{"detail", "This quote has already been converted to a purchase order."}}};
    });
    server.route("GET", "/api/purchases/purchase-orders/111/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"id", 111}, {"po_number", "PO-111"}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"},
                                        {"status", "draft"}, {"total_amount", 1523723.25}, {"items", json::array()}}};
    });
    for (const char* empty : {"/api/purchases/goods-receipts/", "/api/purchases/invoices/", "/api/workflows/instances/"}) {
      server.answer(empty, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    }
    server.answer("/api/purchases/rfqs/5/messages/", json::array());
    // The purchase orders the server holds: the one made from quote 41 once it is converted.
    server.route("GET", "/api/purchases/purchase-orders/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      json rows = json::array();
      if (ledger->ordered.contains(41)) {
        rows.push_back({{"id", 111}, {"po_number", "PO-111"}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"},
                        {"status", "draft"}, {"total_amount", 1523723.25}, {"order_date", isoDay(0)}});
      }
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    // The form is gone through at a narrow width, and the window is made wide again for the
    // comparison, which needs the room for its table.
    app.resize(420, 860);
    router->go("/purchases/rfqs/create");
    app.waitUntil([&] { return app.shows(find::key("rfq-title")); }, "the request form");
    app.settle(server);
    app.screenshot("rfq_create_compact");
    EXPECT_TRUE(cutShortTexts(app, "rfq-summary").empty());
    typeInto(app, "rfq-title", "Clinic restock");
    const std::vector<std::string> passed = tabUntil(app, "rfq-import", 40);
    ASSERT_TRUE(focusInside(app, "rfq-import")) << "Tab never reaches Import";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("Import Items from File"); }, "the item import");
    app.screenshot("rfq_import_compact");

    const fs::path folder = testDir() / "e2e_rfq_import";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "items.csv";
    // The first line holds the titles, so the products stand in rows 2 to 4. Row 3 has "a dozen"
    // for its quantity and is the bad one. Numbers with a decimal comma are put in quotes, because
    // the comma also separates the columns.
    writeFile(file, "Product,Quantity,Target cost\nNitrile gloves,10,\"8,00\"\nFace masks,a dozen,\nFace masks,\"1 234,5\",\n");
    {
      // The acceptor answers the file dialog with the prepared file and is gone when the block
      // ends, by which time the name of the file is on screen.
      OpenDialogAcceptor acceptor(file);
      app.click(find::key("import-drop-zone").first());
      app.waitUntil([&] { return app.shows("items.csv"); }, "the file to be read");
    }
    app.settle(server);
    app.screenshot("rfq_import_preview_compact");
    EXPECT_TRUE(app.shows(find::textContaining("Row 3: quantity must be a number."))) << "the bad line is not named";
    // The good lines keep the numbers they have in the file, 2 and 4. The button therefore speaks
    // of two items, and the bad line is named by a number the user can find in the file.
    EXPECT_TRUE(app.shows(find::key("rfq-import-row-2")) && app.shows(find::key("rfq-import-row-4"))) << "a good line was dropped";
    app.click(find::text("Add 2 items").first());
    app.waitUntil([&] { return !app.shows("Import Items from File"); }, "the items to be added");
    app.settle(server);

    app.click(find::key("rfq-select-suppliers").first());
    app.waitUntil([&] { return app.shows(find::key("rfq-supplier-11")); }, "the supplier picker");
    app.click(find::key("rfq-supplier-10").first());
    app.click(find::key("rfq-supplier-11").first());
    app.screenshot("rfq_suppliers_compact");
    app.click(find::key("rfq-suppliers-done").first());
    app.settle(server);
    app.screenshot("rfq_create_filled_compact");
    app.reveal(find::key("rfq-create").first());
    app.click(find::key("rfq-create").first());
    app.waitUntil([&] { return app.shows("Send to suppliers"); }, "the request's page");
    {
      // The lock is taken to read what the handler stored, and given back before the window goes
      // on. The items have to be numbers by now: "8,00" is 8 and "1 234,5" is 1234.5. The products
      // were given by name in the file and have been matched to their ids, 7 and 8.
      std::lock_guard guard(ledger->lock);
      ASSERT_TRUE(ledger->created.is_object());
      EXPECT_EQ(ledger->created["title"], "Clinic restock");
      EXPECT_EQ(ledger->created["supplier_ids"], json::array({10, 11}));
      ASSERT_EQ(ledger->created["items"].size(), 2u) << ledger->created.dump();
      EXPECT_EQ(ledger->created["items"][0]["product_id"], 7);
      EXPECT_DOUBLE_EQ(ledger->created["items"][0]["quantity"].get<double>(), 10);
      EXPECT_DOUBLE_EQ(ledger->created["items"][0]["target_unit_cost"].get<double>(), 8);
      EXPECT_EQ(ledger->created["items"][1]["product_id"], 8);
      EXPECT_DOUBLE_EQ(ledger->created["items"][1]["quantity"].get<double>(), 1234.5);
    }
    app.click(find::key("rfq-next-send").first());
    app.waitUntil([&] { return app.shows("2 quotes received"); }, "the page to follow the send");
    // The purchase orders list and the purchases dashboard, read before any order is made; back to the request.
    router->go("/purchases/orders");
    // The list and the dashboard are opened now so that the device has already read them once
    // without the order. Later both must show it, which a page that relied on its first reading
    // would not do.
    app.settle(server);
    EXPECT_FALSE(app.shows(find::text("PO-111")));
    router->go("/purchases/dashboard");
    app.waitUntil([&] { return app.shows(find::text("Month MK 0")); }, "the dashboard to count no order of this month");
    app.screenshot("rfq_purchases_dashboard_before");
    router->go("/purchases/rfqs/5");
    app.waitUntil([&] { return app.shows(find::key("rfq-next-compare")); }, "the request's page again");

    app.resize(1280, 720);
    // The text returned for the appearance is kept and goes into the names of the pictures taken
    // from here on.
    const std::string dark = app.appearance(true);
    app.click(find::key("rfq-next-compare").first());
    app.waitUntil([&] { return app.shows("Compare quotes") && app.shows(find::key("rfq-compare-order-41")); }, "the comparison");
    app.settle(server);
    app.screenshot("rfq_compare_" + dark);
    const auto conversions = [&server] { return server.requestsTo("POST", "/api/purchases/quotations/41/convert_to_po/"); };

    ui::ensureVisible(*app.all(find::key("rfq-compare-order-41")).front());
    app.click(find::key("rfq-compare-order-41").first());
    app.waitUntil([&] { return app.shows(find::key("rfq-delivery-create")); }, "the delivery day dialog");
    app.screenshot("rfq_order_dialog_" + dark);
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("rfq-delivery-create")); }, "Escape to close the dialog");
    // The window and the server come to rest before the check, so that a request set off by Escape
    // would have arrived and be counted.
    app.settle(server);
    EXPECT_TRUE(conversions().empty()) << "Escape sent the conversion";

    app.click(find::key("rfq-compare-order-41").first());
    app.waitUntil([&] { return app.shows(find::key("rfq-delivery-create")); }, "the delivery day dialog");
    app.click(find::key("rfq-delivery-create").first());
    app.waitUntil([&] { return conversions().size() == 1u; }, "the conversion");
    // The answer has to be worked through before the page is judged. Since it holds no order, the
    // page may not say that one was made and has to say that one may exist. It stays at the
    // comparison, and as the quotes read again show 41 unconverted, it can still be ordered.
    app.settle(server);
    app.screenshot("rfq_order_garbled_" + dark);
    EXPECT_FALSE(app.shows(find::textContaining(" created."))) << "an answer without an order was said to have made one";
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded"))) << "the answer without an order said nothing";
    EXPECT_EQ(router->location(), "/purchases/rfqs/5/compare");
    ASSERT_TRUE(app.shows(find::key("rfq-compare-order-41"))) << "the quote the server did not convert cannot be ordered";

    app.click(find::key("rfq-compare-order-41").first());
    app.waitUntil([&] { return app.shows(find::key("rfq-delivery-create")); }, "the delivery day dialog");
    app.click(find::key("rfq-delivery-create").first());
    app.waitUntil([&] { return router->location() == "/purchases/orders/111"; }, "the order's page");
    ASSERT_EQ(conversions().size(), 2u);
    EXPECT_FALSE(conversions()[0].header("X-Idempotency-Key").empty());
    // The second press repeats the conversion whose outcome was unclear, so it goes under the
    // first one's key. Had the server made the order the first time, it would have recognised the
    // key and not made another.
    EXPECT_EQ(conversions()[1].header("X-Idempotency-Key"), conversions()[0].header("X-Idempotency-Key"))
        << "the conversion went again under a new key";
    EXPECT_EQ(orders->count(), 1u);
    app.settle(server);
    app.screenshot("rfq_ordered_" + dark);
    // The list read before the conversion shows the order made, once.
    router->go("/purchases/orders");
    app.waitUntil([&] { return app.shows(find::text("PO-111")); }, "the purchase orders list to show the order made");
    app.settle(server);
    // The order could come into the list from two sides, from the conversion's answer kept on the
    // device and from the server's list. It has to appear once.
    EXPECT_EQ(app.all(find::text("PO-111")).size(), 1u);
    app.screenshot("rfq_orders_list_" + dark);
    // The dashboard read before the conversion counts the order made in this month's value.
    router->go("/purchases/dashboard");
    app.waitUntil([&] { return app.shows(find::key("purchases-card-value")); }, "the purchases dashboard");
    app.settle(server);
    app.screenshot("rfq_purchases_dashboard_" + dark);
    EXPECT_FALSE(app.shows(find::text("Month MK 0"))) << "the dashboard still counts no order made this month";

    router->go("/purchases/rfqs/5/compare");
    app.waitUntil([&] { return app.shows(find::key("rfq-compare-po-41")) && app.shows(find::key("rfq-compare-order-42")); },
                  "the comparison with the order made");
    ui::ensureVisible(*app.all(find::key("rfq-compare-order-42")).front());
    app.click(find::key("rfq-compare-order-42").first());
    app.waitUntil([&] { return app.shows(find::key("rfq-delivery-create")); }, "the delivery day dialog");
    app.click(find::key("rfq-delivery-create").first());
    // The refusal is shown in the server's words, and the table follows: in the row of quote 42
    // the button to order gives way to a link to the order. The page must not send the conversion
    // again by itself, so one request is counted.
    app.waitUntil([&] { return app.shows(find::textContaining("already been converted")); }, "the refusal");
    app.waitUntil([&] { return app.shows(find::key("rfq-compare-po-42")) && !app.shows(find::key("rfq-compare-order-42")); },
                  "the comparison to show the order made meanwhile");
    app.screenshot("rfq_converted_meanwhile_" + dark);
    EXPECT_EQ(server.requestsTo("POST", "/api/purchases/quotations/42/convert_to_po/").size(), 1u);
    app.appearance(false);
  });
}

namespace {

// Order 9 of Acme Wholesale for 10 Soda 330ml at 4 and 20 Juice 1L at 2,50, received into Central Store
// on the loopback server: the order as its receipts leave it (its lines' received figures and the stock of
// each product), and the receipts recorded once per key.
struct Order9Received {
  // The lock covers all that follows it, and the test takes it as well when it reads the figures
  // at the end. Received quantities and stock are kept per product: 12 is the soda and 14 the
  // juice.
  std::mutex lock;
  std::map<int, double> received{{12, 0}, {14, 0}};
  std::map<int, double> onHand{{12, 50}, {14, 40}};
  std::vector<json> receipts;
  KeyedRecords records;

  // The caller holds the lock. The figures are read with at, since operator[] would add missing
  // entries and cannot be used on a const map. With 7.5 and 22.5 received the order is partial;
  // once the soda has its 10, it is received, and the juice above its 20 does no harm.
  json order() const {
    const bool any = received.at(12) > 0 || received.at(14) > 0;
    const bool all = received.at(12) >= 10 && received.at(14) >= 20;
    return json{{"id", 9}, {"po_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
                {"status", all ? "received" : any ? "partial" : "ordered"}, {"warehouse", 1}, {"order_date", "2026-12-01"},
                {"items", json::array({{{"id", 91}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity", 10},
                                        {"quantity_received", received.at(12)}, {"unit_cost", "4.00"}, {"units_per_item", 1}},
                                       {{"id", 92}, {"product", 14}, {"product_name", "Juice 1L"}, {"quantity", 20},
                                        {"quantity_received", received.at(14)}, {"unit_cost", "2.50"}, {"units_per_item", 1}}})}};
  }
};

std::shared_ptr<Order9Received> serveOrder9ToReceive(AccountServer& server) {
  auto ledger = std::make_shared<Order9Received>();
  server.answer("/api/warehouse/warehouses/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}}})}});
  server.answer("/api/purchases/suppliers/",
                {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 4}, {"name", "Acme Wholesale"}, {"status", "active"}}})}});
  server.answer("/api/products/", {{"count", 2}, {"next", nullptr},
                                   {"results", json::array({{{"id", 12}, {"name", "Soda 330ml"}, {"is_active", true}},
                                                            {{"id", 14}, {"name", "Juice 1L"}, {"is_active", true}}})}});
  server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.route("GET", "/api/purchases/purchase-orders/", [ledger](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({ledger->order()})}}};
  });
  server.route("GET", "/api/purchases/purchase-orders/9/", [ledger](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    return std::pair<int, json>{200, ledger->order()};
  });
  server.route("GET", "/api/purchases/goods-receipts/", [ledger](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    return std::pair<int, json>{200, {{"count", ledger->receipts.size()}, {"next", nullptr}, {"results", ledger->receipts}}};
  });
  server.route("POST", "/api/purchases/goods-receipts/", [ledger](const httplib::Request& req) {
    std::lock_guard guard(ledger->lock);
    const json body = json::parse(req.body, nullptr, false);
    // A body that is broken or has no items is refused before the key is taken, so it leaves no
    // trace in the ledger.
    if (!body.is_object() || !body.contains("items")) return std::pair<int, json>{400, {{"detail", "Bad body."}}};
    if (ledger->records.take(req)) {
      const int id = 71 + static_cast<int>(ledger->receipts.size());
      json items = json::array();
      for (const auto& line : body["items"]) {
        // The lines of the receipt name the lines of the order, 91 for the soda and 92 for the
        // juice, and the stock goes by product. Received and on hand rise by the same quantity in
        // one locked step, so the order and the stock list tell the same story.
        const int product = line.value("po_item_id", 0) == 91 ? 12 : 14;
        const double quantity = line.value("quantity_received", 0.0);
        ledger->received[product] += quantity;
        ledger->onHand[product] += quantity;
        items.push_back({{"id", id * 10 + static_cast<int>(items.size())}, {"product", product},
                         {"product_name", product == 12 ? "Soda 330ml" : "Juice 1L"}, {"quantity_received", quantity},
                         {"quantity_accepted", quantity}, {"unit_cost", product == 12 ? "4.00" : "2.50"}});
      }
      // The newest receipt goes to the front, which puts it first in the list and makes it the one
      // sent back at the end. A repeat under the key of the latest receipt adds nothing and is
      // given that same record.
      ledger->receipts.insert(ledger->receipts.begin(),
                              json{{"id", id}, {"receipt_number", "GRN-00" + std::to_string(id)}, {"purchase_order", 9},
                                   {"purchase_order_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
                                   {"warehouse", 1}, {"warehouse_name", "Central Store"}, {"status", "completed"},
                                   {"receipt_date", "2026-12-02T09:00:00"}, {"items", items}});
    }
    return std::pair<int, json>{201, ledger->receipts.front()};
  });
  for (const int product : {12, 14}) {
    server.route("GET", "/api/products/" + std::to_string(product) + "/", [ledger, product](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      return std::pair<int, json>{200, {{"id", product}, {"name", product == 12 ? "Soda 330ml" : "Juice 1L"}, {"is_active", true},
                                        {"stock_quantity", ledger->onHand[product]}}};
    });
  }
  // The stock list can be asked for a single product or for both. The figures come from the ledger
  // at each request and hold whatever has been received until then.
  server.route("GET", "/api/warehouse/stock-items/", [ledger](const httplib::Request& req) {
    std::lock_guard guard(ledger->lock);
    json results = json::array();
    for (const int product : {12, 14}) {
      if (req.has_param("product") && req.get_param_value("product") != std::to_string(product)) continue;
      const double quantity = ledger->onHand[product];
      results.push_back({{"id", 500 + product}, {"warehouse", 1}, {"warehouse_name", "Central Store"}, {"product", product},
                         {"product_name", product == 12 ? "Soda 330ml" : "Juice 1L"}, {"product_sku", product == 12 ? "SODA-330" : "JUICE-1"},
                         {"quantity_on_hand", quantity}, {"quantity_reserved", 0}, {"quantity_available", quantity}});
    }
    return std::pair<int, json>{200, {{"count", results.size()}, {"next", nullptr}, {"results", results}}};
  });
  return ledger;
}

// The texts of the receipt form's "Received" fields, line by line (the fields' keys change when the lines
// are made anew).
std::vector<std::string> receivedTexts(AppWindow& app) {
  // The number at the end of the key is not known in advance, so the field is found by the part
  // before it. The description of the key is searched, not compared, because it may have more
  // around the name.
  const Finder fields = find::where([](const ui::Element& element) {
    return element.node().key().describe().find("gr-line-received-") != std::string::npos;
  }, "a line's received field");
  std::vector<std::string> texts;
  // The texts come in the order in which the fields stand in the form, one per line. A caller can
  // compare the whole list and so checks the number of lines along with their contents.
  for (const auto* field : app.all(find::kind(typeid(ui::EditableText)).inside(fields))) texts.push_back(field->textContent());
  return texts;
}

}  // namespace

// A clerk of a business that writes "7,5" receives order 9 in two parts. The first receipt, Soda short
// ("7,5" of 10) and Juice over ("22,5" of 20), is kept as a draft on leaving, and the program quits.
// Started again, the form of the order restores the draft as typed and saves it once. The second
// receipt, the rest of the Soda, is saved while the server is out of reach: it waits on the device, once,
// and goes once under its key when the server is back. The order's page and the stock list then show the
// server's figures.
TEST_F(AppWindowTest, AnOrderReceivedInTwoPartsTheFirstADraftResumedAfterARestartTheSecondWhileTheServerWasAway) {
  // The program is started twice, with a server and a ledger of its own each time. That the new
  // ledger starts from nothing fits the story: the first run leaves a draft on the device and
  // sends nothing. What connects the two runs is the device's storage.
  run(testsupport::storedBusinessSession(receivingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    auto ledger = serveOrder9ToReceive(server);
    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/receipts/create?po_id=9");
    app.waitUntil([&] { return app.shows("New Goods Receipt") && app.shows("Juice 1L"); }, "the receipt form of order 9");
    // The form has to offer the full 10 and 20 before anything is replaced. If the order arrived
    // after the typing, it could fill the fields again.
    app.waitUntil([&] { return keyedFieldText(app, "gr-line-received-1") == "10" && keyedFieldText(app, "gr-line-received-2") == "20"; },
                  "the quantities still to come offered");
    app.reveal(find::key("gr-line-received-1").first());
    replaceIn(app, "gr-line-received-1", "7,5");
    app.reveal(find::key("gr-line-received-2").first());
    replaceIn(app, "gr-line-received-2", "22,5");
    app.press(GDK_KEY_Tab);
    app.waitUntil([&] { return app.shows("Exceeds remaining"); }, "the over-receipt to be said");
    darkAndCompact(app, "draft_typed");
    app.click(find::key("gr-back").first());
    app.waitUntil([&] { return app.shows("Save this receipt draft?"); }, "the question before leaving");
    // Leaving with the draft kept is answered by its key. The form goes, and after everything has
    // come to rest there must be no receipt on the server, as a draft belongs to the device.
    app.click(find::key("gr-exit-keep").first());
    app.waitUntil([&] { return !app.shows("New Goods Receipt"); }, "the form to go with its draft kept");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", "/api/purchases/goods-receipts/").empty()) << "a draft went to the server";
  });

  run(testsupport::storedBusinessSession(receivingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    auto ledger = serveOrder9ToReceive(server);
    const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/goods-receipts/"); };
    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/receipts/create?po_id=9");
    app.waitUntil([&] { return app.shows("Receipt draft restored") && app.shows("Juice 1L"); }, "the draft restored after the restart");
    // The quantities are compared as texts, "7,5" and "22,5", so the draft has to bring back what
    // was typed and not the 10 and 20 the order would offer. They are found without their numbers,
    // since the lines were made anew.
    app.waitUntil([&] { return receivedTexts(app) == std::vector<std::string>{"7,5", "22,5"}; }, "the draft's quantities as they were typed");
    darkAndCompact(app, "draft_restored");
    app.resize(420, 820);
    app.settle();
    EXPECT_EQ(cutShortTexts(app, "gr-draft-banner"), std::vector<std::string>{}) << "the draft banner is cut short at 420";
    app.resize(1280, 720);
    app.settle();
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    app.waitUntil([&] { return app.shows("GRN-0071"); }, "the restored receipt recorded");
    // The draft was saved by one press and goes as one receipt. In the body the quantities are
    // numbers, in the order of the order's lines.
    ASSERT_EQ(posts().size(), 1u);
    const json first = json::parse(posts()[0].body);
    ASSERT_EQ(first["items"].size(), 2u);
    EXPECT_EQ(first["items"][0]["quantity_received"], 7.5);
    EXPECT_EQ(first["items"][1]["quantity_received"], 22.5);
    app.screenshot("first_recorded");

    // The second receipt: the rest of the Soda, while the server is out of reach.
    router->go("/purchases/receipts/create?po_id=9");
    // The draft has done its work once its receipt is recorded, so the next form of the same order
    // must start without it.
    app.waitUntil([&] { return app.shows("New Goods Receipt") && app.shows("Soda 330ml") && !app.shows("Receipt draft restored"); },
                  "a new receipt form of order 9");
    // Of the 10 soda 7.5 have come, so 2.5 are offered. The juice has had 22.5 of 20 and nothing
    // is left of it, so its line is missing altogether and the list has one entry.
    app.waitUntil([&] { return receivedTexts(app) == std::vector<std::string>{"2,5"}; }, "the rest of the Soda offered");
    EXPECT_FALSE(app.shows("Juice 1L")) << "the Juice received over its order is offered again";
    // The form was loaded while the server could be reached, and it goes out of reach just before
    // the save. Unlike stopping it, this can be undone, which the sync needs later.
    server.setReachable(false);
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    app.waitUntil([&] { return app.shows("WAITING TO SYNC"); }, "the receipt kept on the device", 30s);
    // The chip has to count one. An attempt that failed and the copy that waits on the device are
    // the same receipt, and counting both would promise a second one.
    app.waitUntil([&] { return app.shows("1 pending"); }, "the chip to count the receipt once", 30s);
    darkAndCompact(app, "second_waiting");
    server.setReachable(true);
    syncNow(app, "1 pending", [&] { return posts().size() >= 2; });
    app.settle(server);
    ASSERT_GE(posts().size(), 2u);
    EXPECT_EQ(json::parse(posts()[1].body)["items"][0]["quantity_received"], 2.5);
    EXPECT_NE(posts()[1].header("X-Idempotency-Key"), posts()[0].header("X-Idempotency-Key"));
    // The second receipt may have been tried more than once, and each try has to carry the same
    // key. It differs from the first receipt's key, so the server ends with two receipts.
    for (std::size_t i = 2; i < posts().size(); ++i) EXPECT_EQ(posts()[i].header("X-Idempotency-Key"), posts()[1].header("X-Idempotency-Key"));
    EXPECT_EQ(ledger->records.count(), 2u) << "the server holds a receipt twice";
    app.waitUntil([&] { return app.shows("GRN-0072"); }, "the waiting receipt's page to become the server's", 30s);

    router->go("/purchases/orders/9");
    app.waitUntil([&] { return app.shows("Purchase Order Details") && app.shows("PO-2026-0009"); }, "the order's page");
    // The soda came in two parts, 7.5 and 2.5, and is complete at 10 of 10. The juice stands at
    // 22,5 of 20, and the page has to show the excess and not cut it off at the quantity ordered.
    app.waitUntil([&] { return app.shows(find::textContaining("10 / 10")) && app.shows(find::textContaining("22,5 / 20")); },
                  "the order's received figures as the server holds them");
    darkAndCompact(app, "order_received");
    // The warehouse's stock as the server holds it: each receipt counted once.
    router->go("/warehouse/stock-levels");
    const auto onHand = [&app](int product, const char* quantity) {
      return app.shows(find::text(quantity).inside(find::key("stock-line-" + std::to_string(500 + product))));
    };
    // Soda: 50 in stock with 7.5 and 2.5 makes 60. Juice: 40 with 22.5 makes 62.5. If the receipt
    // that waited were counted once from the device and once from the server, the soda would stand
    // at 62.5.
    app.waitUntil([&] { return onHand(12, "60") && onHand(14, "62,5"); }, "the stock list to show the server's stock");
    app.screenshot("stock_after");
    std::lock_guard guard(ledger->lock);
    EXPECT_EQ(ledger->received[12], 10);
    EXPECT_EQ(ledger->received[14], 22.5);
  });
}

// A buyer of a business that writes "12,5" orders a product the catalogue does not have yet: made from
// the line's "Add product" with cost "12,5", its answer lost (kept on the device and made again under its
// first key: the server holds one product), the line filled with it, "2,5" of it at "12,75" submitted.
// The order waits on the device behind the product and goes, with the product's server id, once the
// product is made; then it is approved on the order's page once.
TEST_F(AppWindowTest, AnOrderOfAProductMadeFromItsLineInABusinessThatWritesDecimalsWithAComma) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.add_purchaseorder", "purchases.change_purchaseorder",
                               "purchases.approve_purchaseorder", "add_product", "view_product"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // The order is empty until a POST makes it, and the routes that read it answer with a 404
    // until then. Approvals are counted by the handler, since a second one would leave the status
    // as it is and could not be seen there.
    struct Ledger {
      std::mutex lock;
      std::optional<json> order;
      int approvals = 0;
    };
    auto ledger = std::make_shared<Ledger>();
    const auto products = serveProduct61MadeWithItsAnswersLost(server);
    serveAcmeWholesaleAndCentralStore(server);
    // The supplier has no listing of this product and no last costs, so there is one source left
    // for the line's price: the cost typed when the product is made.
    server.answer("/api/purchases/supplier-products/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/suppliers/2/last-costs/", json::object());
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.route("GET", "/api/purchases/purchase-orders/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      const json rows = ledger->order ? json::array({*ledger->order}) : json::array();
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server.route("GET", "/api/purchases/purchase-orders/31/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      return ledger->order ? std::pair<int, json>{200, *ledger->order} : std::pair<int, json>{404, {{"detail", "Not found."}}};
    });
    server.route("POST", "/api/purchases/purchase-orders/", [ledger](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard guard(ledger->lock);
      json items = json::array();
      // The lines are built from what the order sent, the product's id included. An order that
      // went out with the id the device had given its own copy of the product would show it here
      // and in the body checked later.
      for (const auto& line : body.value("items", json::array())) {
        items.push_back({{"id", 311}, {"product", line.value("product", json())}, {"product_name", "Baobab juice 1L"},
                         {"quantity", line.value("quantity", 0.0)}, {"unit_cost", line.value("unit_cost", 0.0)}, {"quantity_received", 0}});
      }
      ledger->order = json{{"id", 31}, {"po_number", "PO-2026-0031"}, {"supplier", 2}, {"supplier_name", "Acme Wholesale"},
                           {"status", "draft"}, {"warehouse", 1}, {"order_date", "2026-12-01"}, {"items", items}};
      return std::pair<int, json>{201, *ledger->order};
    });
    server.route("POST", "/api/purchases/purchase-orders/31/submit/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      (*ledger->order)["status"] = "pending";
      return std::pair<int, json>{200, *ledger->order};
    });
    server.route("POST", "/api/purchases/purchase-orders/31/approve/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      ++ledger->approvals;
      (*ledger->order)["status"] = "approved";
      return std::pair<int, json>{200, *ledger->order};
    });
    const auto productPosts = [&server] { return server.requestsTo("POST", "/api/products/"); };

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/orders/create?supplier_id=2");
    app.waitUntil([&] { return app.shows("New Purchase Order") && app.shows("Acme Wholesale") && app.shows(find::key("po-line-product-1-add")); },
                  "the order editor");
    app.reveal(find::key("po-line-product-1-add").first());
    app.click(find::key("po-line-product-1-add").first());
    app.waitUntil([&] { return app.shows(find::key("quick-create-name")); }, "the add-product dialog");
    // The name is typed with spaces around it, and the line as well as the request must have it
    // without them. Enter in the last field takes the place of the dialog's button.
    typeInto(app, "quick-create-name", "  Baobab juice 1L ");
    typeInto(app, "quick-create-cost_price", "12,5");
    app.press(GDK_KEY_Return);
    // The answer lost, the product is kept on the device under its key and fills the line.
    app.waitUntil([&] { return !app.shows(find::key("quick-create-name")) && keyedFieldText(app, "po-line-product-1") == "Baobab juice 1L"; },
                  "the line filled with the product kept on the device");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); }, 10s))
        << "the product kept on the device was not said as kept";
    EXPECT_FALSE(app.shows("Product added to purchase order")) << "the product kept on the device was said as added";
    app.settle(server);
    darkAndCompact(app, "product_answer_lost");
    // The line took its price from the new product: 12,5 as typed, written with two decimals.
    EXPECT_EQ(keyedFieldText(app, "po-line-cost-1"), "12,50");

    replaceIn(app, "po-line-quantity-1", "2,5");
    replaceIn(app, "po-line-cost-1", "12,75");
    app.press(GDK_KEY_Tab);
    app.settle();
    darkAndCompact(app, "order_typed");
    app.reveal(find::key("po-submit").first());
    app.click(find::key("po-submit").first());
    // The product's replays lose their answers too, so it is not known on the server yet: the order waits
    // behind it on the device, with its submission.
    app.waitUntil([&] { return app.shows(find::textContaining("PO-OFF-")); }, "the order kept on the device behind its product");
    // The order names a product whose id on the server is not known yet, so it may not be sent
    // before the product. That the number starts with "PO-OFF-" shows it is waiting on the device.
    EXPECT_TRUE(server.requestsTo("POST", "/api/purchases/purchase-orders/").empty()) << "the order went before its product";
    app.settle(server);
    darkAndCompact(app, "order_waiting");
    server.keepAnswers("POST", "/api/products/");
    // Three things wait: the product, the order and the submission. They have to go in this order,
    // as each needs an id from the one before it. The submission's arrival therefore means that
    // all three are through.
    syncNow(app, "3 pending", [&] { return server.requestsTo("POST", "/api/purchases/purchase-orders/31/submit/").size() == 1; });
    app.waitUntil([&] { return app.shows("PO-2026-0031"); }, "the order's page to follow it to the server's");
    const auto orders = server.requestsTo("POST", "/api/purchases/purchase-orders/");
    ASSERT_EQ(orders.size(), 1u);
    json sent = json::parse(orders[0].body);
    ASSERT_EQ(sent["items"].size(), 1u) << orders[0].body;
    // By the time the order was sent, the device's own id for the product had been replaced by 61,
    // the one the server gave in answer to the repeated product.
    EXPECT_EQ(sent["items"][0]["product"], 61) << orders[0].body;
    EXPECT_EQ(sent["items"][0]["quantity"], 2.5);
    EXPECT_EQ(sent["items"][0]["unit_cost"], 12.75);
    EXPECT_EQ(server.requestsTo("POST", "/api/purchases/purchase-orders/31/submit/").size(), 1u);
    ASSERT_GE(productPosts().size(), 2u);
    // The product was sent at least twice, first with its answer lost and then by the sync. Each
    // time it had the same key, which is why the server holds it once.
    for (const auto& post : productPosts()) EXPECT_EQ(post.header("X-Idempotency-Key"), productPosts()[0].header("X-Idempotency-Key"));
    EXPECT_EQ(products->count(), 1u) << "the server holds the product twice";
    json made = json::parse(productPosts()[0].body);
    EXPECT_EQ(made["name"], "Baobab juice 1L");
    EXPECT_EQ(made["cost_price"], 12.5);

    router->go("/purchases/orders/31");
    app.waitUntil([&] { return app.shows("PO-2026-0031") && app.shows(find::key("po-action-approve")); }, "the order's page with its approval");
    app.click(find::key("po-action-approve").first());
    app.waitUntil([&] { return app.shows("Order approved"); }, "the approval");
    app.settle(server);
    darkAndCompact(app, "order_approved");
    // The ledger is read under its lock. The counter tells one approval from two, where the status
    // alone would be the same.
    std::lock_guard guard(ledger->lock);
    EXPECT_EQ(ledger->approvals, 1) << "the approval went twice";
    EXPECT_EQ((*ledger->order)["status"], "approved");
  });
}

// A buyer asks two suppliers to quote for a product the catalogue does not have yet: made from the line's
// "Add a new product", its answer lost, the product is kept on the device and said so; the request made of
// it waits behind it on the device and says so too, never "created". Back with the server the product goes
// under its first key (the server holds one) and the request once, with the product's server id; sent to
// the two suppliers from its page, it goes once.
TEST_F(AppWindowTest, ARequestForQuotationOfAProductMadeFromItsLineWhoseAnswerWasLost) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_requestforquotation", "purchases.add_requestforquotation", "purchases.change_requestforquotation",
                               "view_supplier", "view_product", "add_product"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Ledger {
      std::mutex lock;
      std::optional<json> rfq;
      bool sent = false;
    };
    auto ledger = std::make_shared<Ledger>();
    const auto products = serveProduct61MadeWithItsAnswersLost(server);
    auto rfqs = std::make_shared<KeyedRecords>();
    server.answer("/api/purchases/suppliers/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 10}, {"name", "Acme Wholesale"}, {"status", "active"}},
                                            {{"id", 11}, {"name", "Blantyre Paper"}, {"status", "active"}}})}});
    // The request must exist when this is called, and the caller holds the lock; the routes see to
    // both. The status is added at the end, so a request that has been sent reads as sent wherever
    // it is shown.
    const auto rfqJson = [ledger] {
      json made = *ledger->rfq;
      made["status"] = ledger->sent ? "sent" : "draft";
      return made;
    };
    server.route("POST", "/api/purchases/rfqs/", [ledger, rfqs, rfqJson](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard guard(ledger->lock);
      // The request is built on the first arrival of a key and kept. A repeat is answered with the
      // same record, and its items keep the product they were first sent with.
      if (rfqs->take(req)) {
        json items = json::array();
        for (const auto& line : body.value("items", json::array())) {
          items.push_back({{"id", 51}, {"product", line.value("product_id", json())}, {"product_name", "Baobab juice 1L"},
                           {"quantity", line.value("quantity", 0.0)}});
        }
        const json invites = json::array({{{"id", 1}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"}, {"status", "pending"}},
                                          {{"id", 2}, {"supplier", 11}, {"supplier_name", "Blantyre Paper"}, {"status", "pending"}}});
        ledger->rfq = json{{"id", 5}, {"rfq_number", "RFQ-0005"}, {"title", body.value("title", "")}, {"issue_date", isoDay(0)},
                           {"due_date", isoDay(-7)}, {"quote_count", 0}, {"items", items}, {"supplier_invites", invites}};
      }
      return std::pair<int, json>{201, rfqJson()};
    });
    server.route("GET", "/api/purchases/rfqs/5/", [ledger, rfqJson](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      return ledger->rfq ? std::pair<int, json>{200, rfqJson()} : std::pair<int, json>{404, {{"detail", "Not found."}}};
    });
    server.route("GET", "/api/purchases/rfqs/", [ledger, rfqJson](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      const json rows = ledger->rfq ? json::array({rfqJson()}) : json::array();
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server.answer("/api/purchases/rfqs/5/quotations/", json::array());
    server.answer("/api/purchases/rfqs/5/messages/", json::array());
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.route("POST", "/api/purchases/rfqs/5/send/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      ledger->sent = true;
      return std::pair<int, json>{200, {{"email_failures", json::array()}}};
    });
    const auto productPosts = [&server] { return server.requestsTo("POST", "/api/products/"); };
    const std::string kept = "Saved on this device. It will sync when you are back online.";

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/rfqs/create");
    app.waitUntil([&] { return app.shows(find::key("rfq-title")) && app.shows(find::key("rfq-line-add-product-1")); }, "the request form");
    typeInto(app, "rfq-title", "Juice restock");
    app.reveal(find::key("rfq-line-add-product-1").first());
    app.click(find::key("rfq-line-add-product-1").first());
    app.waitUntil([&] { return app.shows(find::key("quick-create-name")); }, "the add-product dialog");
    typeInto(app, "quick-create-name", "Baobab juice 1L");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::key("quick-create-name")) && app.shows("Baobab juice 1L"); },
                  "the line filled with the product kept on the device");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(kept); }, 10s)) << "the product kept on the device was not said as kept";
    EXPECT_FALSE(app.shows(find::textContaining("added to your products"))) << "the product kept on the device was said as added";
    app.settle(server);
    app.screenshot("rfq_product_kept");

    app.click(find::key("rfq-select-suppliers").first());
    app.waitUntil([&] { return app.shows(find::key("rfq-supplier-11")); }, "the supplier picker");
    app.click(find::key("rfq-supplier-10").first());
    app.click(find::key("rfq-supplier-11").first());
    app.click(find::key("rfq-suppliers-done").first());
    app.settle(server);
    app.reveal(find::key("rfq-create").first());
    app.click(find::key("rfq-create").first());
    // The request names a product the server does not know yet: it waits on the device behind it.
    bool saidCreated = false;
    // The notice that the request was created would be wrong here, and it could come and go before
    // the page has opened. So every turn of the wait looks for it and remembers it, and the check
    // comes after both waits.
    app.waitUntil([&] {
      saidCreated = saidCreated || app.shows("Request for quotation created.");
      return !app.shows(find::key("rfq-create")) && app.shows("Juice restock");
    }, "the request's page");
    EXPECT_TRUE(app.spinUntil([&] {
      saidCreated = saidCreated || app.shows("Request for quotation created.");
      return app.shows(kept) && !app.shows(find::key("quick-create-name"));
    }, 10s)) << "the request kept on the device was not said as kept";
    EXPECT_FALSE(saidCreated) << "the request kept on the device was said as created";
    // The device's copy of the request has to show its item by name. "Product #" would be the sign
    // that it kept the id alone and could not find the product it made itself.
    EXPECT_TRUE(app.shows("Baobab juice 1L") && !app.shows(find::textContaining("Product #")))
        << "the request kept on the device lost its item's product";
    EXPECT_TRUE(server.requestsTo("POST", "/api/purchases/rfqs/").empty()) << "the request went before its product";
    app.settle(server);
    app.screenshot("rfq_kept");

    server.keepAnswers("POST", "/api/products/");
    // The product and the request are the two that wait. The sync is through when the request has
    // arrived, since it cannot go before its product.
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "2 pending", [&] { return !server.requestsTo("POST", "/api/purchases/rfqs/").empty(); }));
    ASSERT_GE(productPosts().size(), 2u);
    for (const auto& post : productPosts()) EXPECT_EQ(post.header("X-Idempotency-Key"), productPosts()[0].header("X-Idempotency-Key"));
    EXPECT_EQ(products->count(), 1u) << "the server holds the product twice";
    const auto requests = server.requestsTo("POST", "/api/purchases/rfqs/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(rfqs->count(), 1u);
    const json sent = json::parse(requests[0].body);
    EXPECT_EQ(sent["title"], "Juice restock");
    EXPECT_EQ(sent["supplier_ids"], json::array({10, 11}));
    ASSERT_EQ(sent["items"].size(), 1u) << requests[0].body;
    // The line was made with a product the server did not know, and the request goes out with 61,
    // the id the server gave it. With the device's own id, the server could not have told which
    // product was meant.
    EXPECT_EQ(sent["items"][0]["product_id"], 61) << requests[0].body;

    router->go("/purchases/rfqs/5");
    app.waitUntil([&] { return app.shows("RFQ-0005") && app.shows(find::key("rfq-next-send")); }, "the request's page with its send");
    app.click(find::key("rfq-next-send").first());
    app.waitUntil([&] { return app.shows("RFQ sent to suppliers."); }, "the send");
    app.settle(server);
    darkAndCompact(app, "rfq_sent");
    EXPECT_EQ(server.requestsTo("POST", "/api/purchases/rfqs/5/send/").size(), 1u);
  });
}

// A payment of acme's bill 905 saved while the server is out of reach waits on the device, counted once.
// The clerk switches to shop, and the server comes back: nothing of acme's goes under shop. Back in acme it
// goes once, under its key and acme's schema, and the bill shows what the server holds.
TEST_F(AppWindowTest, APaymentWaitingWhileTheServerWasAwayGoesOnlyInItsOwnBusiness) {
  run({}, [](AppWindow& app, AccountServer& server) {
    // The session is not stored beforehand in this test, so the rights are granted on the server
    // and come with the sign-in.
    server.grantAlso({"purchases.view_supplierinvoice", "purchases.add_supplierinvoice", "purchases.change_supplierinvoice",
                      "purchases.add_purchasepayment"});
    const auto ledger = serveBill905(server, {});
    const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/payments/"); };
    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    appRouterOf(app).go("/purchases/payments/create?invoice_id=905");
    // This business has no decimal comma set, so the amount is offered as "3402.00". The form must
    // be complete before the server goes out of reach, or it would have no bill to pay.
    app.waitUntil([&] { return app.shows("Payment Details") && keyedFieldText(app, "payment-amount") == "3402.00"; }, "the bill's payment form");
    replaceIn(app, "payment-amount", "1000");
    server.setReachable(false);
    app.reveal(find::key("payment-save").first());
    app.click(find::key("payment-save").first());
    // The payment must be counted once, although the attempt to send it and its copy on the device
    // both exist for a while. The form closing shows that it was accepted for later.
    app.waitUntil([&] { return app.shows("1 pending") && !app.shows(find::key("payment-save")); }, "the payment kept on the device, once", 30s);
    app.settle();
    darkAndCompact(app, "payment_waiting");

    chooseFromAccountMenu(app, "Switch Business");
    // Changing the business needs the server, so it comes back just before. The payment could now
    // be sent, and this is the moment at which it might wrongly go along under shop.
    server.setReachable(true);
    // The last argument is the number of switches so far, so the helper can tell the one it starts
    // from those before it.
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    app.waitUntil([&] { return app.shows("Synced"); }, "shop's chip to count nothing of acme's");
    app.settle(server);
    // The window and the server have come to rest, and shop's chip says there is nothing to send.
    // A payment sent now would have carried shop's name into acme's bill.
    EXPECT_TRUE(posts().empty()) << "acme's payment went while in shop";

    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 1, "acme Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    syncNow(app, "1 pending", [&] { return !posts().empty(); });
    app.settle(server);
    ASSERT_FALSE(posts().empty());
    // However often the payment was tried after the return, each request has to name acme and
    // carry one key. The first makes it land in the right business, the second keeps it single.
    for (const auto& post : posts()) {
      EXPECT_EQ(post.header("X-Tenant-Schema"), "acme");
      EXPECT_EQ(post.header("X-Idempotency-Key"), posts()[0].header("X-Idempotency-Key"));
    }
    EXPECT_EQ(json::parse(posts()[0].body).value("amount", 0.0), 1000.0);
    EXPECT_EQ(ledger->records.count(), 1u) << "the server holds the payment twice";
    appRouterOf(app).go("/purchases/invoices/905");
    // 3402 less the 1000 paid leaves 2402, written here with a point for the decimals and a comma
    // for the thousands.
    app.waitUntil([&] { return app.shows("INV-905") && app.shows(find::textContaining("2,402.00")); }, "the bill with what the server holds");
    darkAndCompact(app, "bill_after");
  });
}

// Two suppliers paid in bulk from the payments list, in a business that writes "1 250,5": the dialog left
// with Escape sends nothing; Acme's two bills are paid in one payment while Beta's bill cannot join it; the
// dialog opened again pays Beta's bill, under a key of its own. The server holds one payment of each.
TEST_F(AppWindowTest, TwoSuppliersPaidInBulkFromThePaymentsList) {
  run(testsupport::storedBusinessSession(billingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // The payments are kept by their keys, with the body each one came with. The number of entries
    // is the number of payments the server holds, whatever the number of requests.
    struct Ledger {
      std::mutex lock;
      std::map<std::string, json> paymentsByKey;
    };
    auto ledger = std::make_shared<Ledger>();
    server.answer("/api/purchases/payments/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.route("GET", "/api/purchases/payments/bulk/", [ledger](const httplib::Request&) {
      const auto row = [](int id, int supplier, const char* balance) {
        return json{{"id", id}, {"number", "INV-" + std::to_string(id)}, {"balance", balance},
                    {"supplier", supplier == 4 ? "Acme Wholesale" : "Beta Traders"}, {"supplier_id", supplier}};
      };
      std::lock_guard guard(ledger->lock);
      json rows = json::array();
      // A bill is offered as long as no recorded payment holds it. After Acme's two are paid, bill
      // 23 is the one that is left, and the dialog opened again has to show just that one.
      for (json bill : {row(21, 4, "1250.50"), row(22, 4, "60.00"), row(23, 5, "75.25")}) {
        bool paid = false;
        for (const auto& [key, payment] : ledger->paymentsByKey) {
          for (const auto& item : payment["items"]) paid = paid || item["id"] == bill["id"];
        }
        if (!paid) rows.push_back(bill);
      }
      return std::pair<int, json>{200, {{"results", rows}, {"has_more", false}}};
    });
    server.route("POST", "/api/purchases/payments/bulk/", [ledger](const httplib::Request& req) {
      std::lock_guard guard(ledger->lock);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      // The first body under a key stays. A repeat changes nothing and gets the same answer, so a
      // payment sent twice would still be one entry.
      if (!ledger->paymentsByKey.contains(key)) ledger->paymentsByKey[key] = json::parse(req.body);
      return std::pair<int, json>{201, {{"payment_number", "PAY-BULK"}}};
    });
    const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/payments/bulk/"); };

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/payments");
    app.waitUntil([&] { return app.shows(find::key("payment-list-pay-multiple")); }, "the payments list");
    app.click(find::key("payment-list-pay-multiple").first());
    app.waitUntil([&] { return app.shows("Pay multiple documents") && app.shows(find::key("bulk-row-21")); }, "the bulk dialog with the bills");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Pay multiple documents"); }, "Escape to close the dialog");

    app.click(find::key("payment-list-pay-multiple").first());
    app.waitUntil([&] { return app.shows(find::key("bulk-row-21")) && app.shows(find::key("bulk-row-23")); }, "the bills again");
    app.click(find::key("bulk-row-21").first());
    app.click(find::key("bulk-row-22").first());
    app.waitUntil([&] { return app.shows(find::textContaining("2 selected")); }, "Acme's two bills selected");
    // Bill 23 belongs to the other supplier. A payment goes to one supplier, so the press must
    // change nothing: still two selected, and the total remains 1250.50 with 60.00, so 1 310,50.
    app.click(find::key("bulk-row-23").first());
    app.settle();
    EXPECT_TRUE(app.shows(find::textContaining("2 selected"))) << "another supplier's bill joined the payment";
    EXPECT_TRUE(app.shows(find::textContaining("1 310,50"))) << "the total is not in the business's decimals";
    darkAndCompact(app, "acme_selected");
    app.click(find::key("bulk-pay").first());
    app.waitUntil([&] { return !app.shows("Pay multiple documents"); }, "the dialog to close once Acme is paid");
    ASSERT_EQ(posts().size(), 1u);

    app.click(find::key("payment-list-pay-multiple").first());
    // The dialog must have read the bills anew, since 21 was on the list when it was last open.
    // Its absence is waited for together with the presence of 23.
    app.waitUntil([&] { return app.shows(find::key("bulk-row-23")) && !app.shows(find::key("bulk-row-21")); }, "Beta's bill left to pay");
    app.click(find::key("bulk-row-23").first());
    app.click(find::key("bulk-pay").first());
    app.waitUntil([&] { return !app.shows("Pay multiple documents"); }, "the dialog to close once Beta is paid");
    ASSERT_EQ(posts().size(), 2u);
    EXPECT_NE(posts()[1].header("X-Idempotency-Key"), posts()[0].header("X-Idempotency-Key"));
    json first = json::parse(posts()[0].body);
    json second = json::parse(posts()[1].body);
    EXPECT_EQ(first["kind"], "invoice");
    // The balances go back as the strings the server gave, with a point, although the dialog
    // showed them with a comma. The items keep the order of the bills.
    EXPECT_EQ(first["items"], json::parse(R"([{"id":21,"balance":"1250.50"},{"id":22,"balance":"60.00"}])"));
    EXPECT_EQ(second["items"], json::parse(R"([{"id":23,"balance":"75.25"}])"));
    std::lock_guard guard(ledger->lock);
    EXPECT_EQ(ledger->paymentsByKey.size(), 2u);
  });
}

// A storekeeper receives order 9 in a business that writes "12,5": 12,5 soda where 10 were ordered, in two
// batches, each with its expiry and shelf (7,5 on Shelf A, 5 on Shelf B), and 18 of the 20 juice. Pressed
// twice, one receipt goes; the server refuses it (422) because batch LOT-A is taken, in its own words,
// and the form keeps every batch, shelf and quantity typed; the batch renamed, it is recorded under a key
// of its own but answered without the receipt, which the form says may have been recorded, keeping the
// form; pressed again it goes under that key and opens. The receipt's page shows each batch on its shelf;
// the server holds one receipt with both batches as they were typed.
TEST_F(AppWindowTest, AnOrderReceivedInBatchesOnTwoShelvesOneLineOverOneShort) {
  run(testsupport::storedBusinessSession(receivingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // The policy belongs to the soda's line and asks for a batch number and an expiry for what is
    // accepted, allows several batches and leaves the place on the shelf open. The juice has no
    // policy, so its line has no batches to fill in.
    const json traceable{{"mode", "traceable_lot"}, {"requires_allocation", true}, {"allocation_type", "lot"},
                         {"quantity_basis", "accepted"}, {"allows_multiple_allocations", true}, {"requires_lot_number", true},
                         {"requires_expiry_date", true}, {"requires_storage_location", false}};
    const json order{{"id", 9}, {"po_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"status", "ordered"},
                     {"warehouse", 1}, {"order_date", "2026-12-01"},
                     {"items", json::array({{{"id", 91}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity", 10},
                                             {"quantity_received", 0}, {"unit_cost", "4.00"}, {"units_per_item", 1},
                                             {"receiving_policy", traceable}},
                                            {{"id", 92}, {"product", 14}, {"product_name", "Juice 1L"}, {"quantity", 20},
                                             {"quantity_received", 0}, {"unit_cost", "3.00"}, {"units_per_item", 1}}})}};
    serveOrderToReceive(server, order);
    // Shelves are given for warehouse 1 alone. A request without the warehouse, or for another
    // one, gets an empty list, and the test would then find no shelf to choose.
    server.route("GET", "/api/warehouse/locations/", [](const httplib::Request& req) {
      const bool central = req.has_param("warehouse_id") && req.get_param_value("warehouse_id") == "1";
      json rows = json::array();
      if (central) {
        rows.push_back({{"id", 301}, {"warehouse", 1}, {"name", "Shelf A"}, {"code", "A1"}, {"location_type", "shelf"}, {"is_active", true}});
        rows.push_back({{"id", 302}, {"warehouse", 1}, {"name", "Shelf B"}, {"code", "B1"}, {"location_type", "shelf"}, {"is_active", true}});
      }
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    auto records = std::make_shared<KeyedRecords>();
    // The bodies that were recorded are kept apart from the keys, so the end of the test can look
    // at the one receipt the server holds. They share the lock made next to them.
    auto recorded = std::make_shared<std::vector<json>>();
    auto lock = std::make_shared<std::mutex>();
    auto held = std::make_shared<testsupport::HeldAnswers>();
    const json made{{"id", 71}, {"receipt_number", "GRN-0071"}, {"purchase_order", 9}, {"purchase_order_number", "PO-2026-0009"},
                    {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"warehouse", 1}, {"warehouse_name", "Central Store"},
                    {"status", "completed"}, {"receipt_date", "2026-12-02T09:00:00"},
                    {"items", json::array({{{"id", 1}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity_received", 7.5},
                                            {"quantity_accepted", 7.5}, {"unit_cost", "4.00"}, {"batch_number", "LOT-A2"},
                                            {"expiry_date", "2027-06-30"}, {"stock_location_name", "Shelf A"}},
                                           {{"id", 2}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity_received", 5},
                                            {"quantity_accepted", 5}, {"unit_cost", "4.00"}, {"batch_number", "LOT-B"},
                                            {"expiry_date", "2027-06-30"}, {"stock_location_name", "Shelf B"}},
                                           {{"id", 3}, {"product", 14}, {"product_name", "Juice 1L"}, {"quantity_received", 18},
                                            {"quantity_accepted", 18}, {"unit_cost", "3.00"}}})}};
    // The first receipt recorded is answered without its record; its repeat under the key, with it.
    auto withoutRecord = std::make_shared<std::atomic<bool>>(true);
    // The steps in the handler decide the story. It waits first, outside the lock. Then a batch
    // called LOT-A is refused before its key is taken. What passes is recorded once per key, and
    // the first such request is answered without the receipt, so the client cannot know that it
    // was made.
    server.route("POST", "/api/purchases/goods-receipts/", [records, recorded, lock, held, made, withoutRecord](const httplib::Request& req) {
      held->waitWhileHeld();
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard guard(*lock);
      for (const auto& item : body.value("items", json::array())) {
        for (const auto& split : item.value("batch_allocations", json::array())) {
          if (split.value("batch_number", "") == "LOT-A") {
            return std::pair<int, json>{422, {{"batch_number", json::array({"Batch LOT-A is already used for Juice 1L."})}}};
          }
        }
      }
      if (records->take(req)) recorded->push_back(body);
      if (withoutRecord->exchange(false)) return std::pair<int, json>{201, {{"detail", "Created."}}};
      return std::pair<int, json>{201, made};
    });
    server.answer("/api/purchases/goods-receipts/71/", made);
    // If an assertion ends the test while the receipt is held, this lets the handler go, so that
    // the server can shut down.
    const testsupport::ReleasedAtTheEnd released{*held};
    const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/goods-receipts/"); };
    const auto fill = [&app](const std::string& key, const std::string& text) {
      app.reveal(find::key(key).first());
      replaceIn(app, key, text);
    };

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/receipts/create?po_id=9");
    app.waitUntil([&] { return app.shows("New Goods Receipt") && app.shows("Juice 1L") && app.shows(find::key("gr-split-qty-1-0")); },
                  "the receipt form with the soda's batch split");
    app.screenshot("form_opened");

    // 12,5 soda in two batches; 18 juice.
    fill("gr-line-received-1", "12,5");
    // As long as there is a single batch, its quantity follows the line's. Once 7,5 is typed into
    // it, it stands for itself and the form names the 5 that are left of the 12,5.
    app.waitUntil([&] { return keyedFieldText(app, "gr-split-qty-1-0") == "12,5"; }, "the one batch to follow what was received");
    fill("gr-split-batch-1-0", "LOT-A");
    fill("gr-split-qty-1-0", "7,5");
    app.waitUntil([&] { return app.shows("Remaining: 5"); }, "the 5 left to put in a batch");
    app.reveal(find::key("gr-split-add-1").first());
    app.click(find::key("gr-split-add-1").first());
    // The new batch comes with the 5 that are not yet in one, so its quantity does not have to be
    // typed. The field's key has the number of the line and of the batch, here 1 and 1.
    app.waitUntil([&] { return keyedFieldText(app, "gr-split-qty-1-1") == "5"; }, "a second batch offering the 5 left");
    fill("gr-split-batch-1-1", "LOT-B");
    // Both batches get a shelf and an expiry in the same way. The pair holds the end of the
    // fields' keys and the label of the shelf, which is its code and its name.
    for (const auto& [split, shelf] : {std::pair<const char*, const char*>{"1-0", "A1 - Shelf A"}, {"1-1", "B1 - Shelf B"}}) {
      app.reveal(find::key(std::string("gr-split-location-") + split).first());
      app.click(find::key(std::string("gr-split-location-") + split).first());
      app.waitUntil([&] { return app.shows(find::text(shelf)); }, "the shelves to choose from");
      app.click(find::text(shelf).last());
      app.waitUntil([&] { return app.shows(find::text(shelf).inside(find::key(std::string("gr-split-location-") + split))); }, shelf);
      // The expiry a week from today, by keyboard in the calendar.
      const std::string expiry = std::string("gr-split-expiry-") + split;
      // "Cancel" may be on the screen before the calendar opens, so the number of them is taken
      // first and one more is waited for.
      const std::size_t cancels = app.all(find::text("Cancel")).size();
      app.reveal(find::key(expiry).first());
      app.click(find::key(expiry).first());
      app.waitUntil([&] { return app.all(find::text("Cancel")).size() > cancels; }, "the expiry's calendar");
      // The calendar starts at today, and the Down key goes down one row, which is one week. Both
      // batches therefore expire seven days from now, and the body is checked against that date at
      // the end.
      app.press(GDK_KEY_Down);
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return !app.shows(find::text("Select date").inside(find::key(expiry))); }, "the expiry chosen");
    }
    app.waitUntil([&] { return app.shows("Balanced \u2713"); }, "the soda's batches to cover what was accepted");
    fill("gr-line-received-2", "18");
    app.waitUntil([&] { return app.shows(find::textContaining("Short: 2")); }, "the juice two short");
    darkAndCompact(app, "batches_typed");

    // Pressed twice: one receipt goes, refused in the server's words; nothing typed is lost.
    held->hold(true);
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    // The second press comes after the server has the first request and before it has answered.
    // The form is still saving then and must not send again.
    app.waitUntil([&] { return posts().size() == 1; }, "the receipt on its way");
    app.click(find::key("gr-save").first());
    app.settle();
    held->hold(false);
    app.waitUntil([&] { return app.shows(find::textContaining("Batch LOT-A is already used for Juice 1L.")); }, "the server's refusal");
    app.settle(server);
    // The refusal has arrived and all is quiet, so a second receipt would have been seen by now.
    // After it, each entry is read back, since typing two batches again would be the price of
    // losing them.
    EXPECT_EQ(posts().size(), 1u) << "a second press sent the receipt again";
    EXPECT_TRUE(app.shows("New Goods Receipt"));
    EXPECT_EQ(keyedFieldText(app, "gr-split-batch-1-0"), "LOT-A");
    EXPECT_EQ(keyedFieldText(app, "gr-split-qty-1-0"), "7,5");
    EXPECT_EQ(keyedFieldText(app, "gr-split-batch-1-1"), "LOT-B");
    EXPECT_EQ(keyedFieldText(app, "gr-split-qty-1-1"), "5");
    EXPECT_EQ(keyedFieldText(app, "gr-line-received-1"), "12,5");
    EXPECT_EQ(keyedFieldText(app, "gr-line-received-2"), "18");
    EXPECT_TRUE(app.shows(find::text("A1 - Shelf A").inside(find::key("gr-split-location-1-0")))) << "the first batch lost its shelf";
    EXPECT_TRUE(app.shows(find::text("B1 - Shelf B").inside(find::key("gr-split-location-1-1")))) << "the second batch lost its shelf";
    darkAndCompact(app, "refused");

    // Renamed, the batch goes under a key of its own and is recorded, answered without the receipt: the
    // form says it may have been recorded and keeps everything; pressed again, it goes under the same key.
    fill("gr-split-batch-1-0", "LOT-A2");
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    // The server said 201 and yet sent no receipt, so the form cannot open it. It must not take
    // that for a failure either: the receipt may exist, and the form has to say so and keep its
    // entries.
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the receipt said to be maybe recorded");
    app.settle(server);
    EXPECT_TRUE(app.shows("New Goods Receipt")) << "the form left for a receipt it was not sent";
    EXPECT_EQ(keyedFieldText(app, "gr-split-batch-1-0"), "LOT-A2");
    EXPECT_EQ(keyedFieldText(app, "gr-split-qty-1-1"), "5");
    darkAndCompact(app, "answered_without_receipt");
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    app.waitUntil([&] { return app.shows("GRN-0071"); }, "the receipt's page");
    app.settle(server);
    ASSERT_EQ(posts().size(), 3u);
    // The first request was refused and the second has another batch number, so it is a different
    // receipt with a key of its own. The third repeats the second unchanged and keeps its key,
    // which is how the server knows it again.
    EXPECT_NE(posts()[1].header("X-Idempotency-Key"), posts()[0].header("X-Idempotency-Key")) << "a changed receipt went under the refused key";
    EXPECT_EQ(posts()[2].header("X-Idempotency-Key"), posts()[1].header("X-Idempotency-Key")) << "the receipt went again under another key";
    for (const char* seen : {"LOT-A2", "LOT-B"}) EXPECT_TRUE(app.shows(seen)) << seen;
    EXPECT_TRUE(app.shows(find::textContaining("shelf Shelf A")));
    EXPECT_TRUE(app.shows(find::textContaining("shelf Shelf B")));
    darkAndCompact(app, "receipt_page");

    ASSERT_EQ(records->count(), 1u) << "the server holds the receipt twice";
    // The one receipt recorded is looked at as the server got it. The soda is one line of 12.5
    // with two allocations, 7.5 on shelf 301 and 5 on shelf 302, so the batches add up to the
    // line.
    const json& body = recorded->front();
    ASSERT_EQ(body["items"].size(), 2u);
    const json soda = body["items"][0];
    EXPECT_EQ(soda["po_item_id"], 91);
    EXPECT_EQ(soda["quantity_received"], 12.5);
    ASSERT_EQ(soda["batch_allocations"].size(), 2u);
    EXPECT_EQ(soda["batch_allocations"][0]["batch_number"], "LOT-A2");
    EXPECT_EQ(soda["batch_allocations"][0]["quantity_received"], 7.5);
    EXPECT_EQ(soda["batch_allocations"][0]["stock_location_id"], 301);
    EXPECT_EQ(soda["batch_allocations"][1]["batch_number"], "LOT-B");
    EXPECT_EQ(soda["batch_allocations"][1]["quantity_received"], 5.0);
    EXPECT_EQ(soda["batch_allocations"][1]["stock_location_id"], 302);
    // A week was added in the calendar, and a negative number of days here means days ahead. The
    // date is sent without a time.
    for (const auto& split : soda["batch_allocations"]) EXPECT_EQ(split.value("expiry_date", ""), isoDay(-7)) << split.dump();
    EXPECT_EQ(body["items"][1]["po_item_id"], 92);
    EXPECT_EQ(body["items"][1]["quantity_received"], 18.0);
  });
}

// The clerk bills receipt GRN-0071 (104,00 received) from the supplier's invoice, which charges 4,20 for
// the soda ordered at 4,00 and two juice that never came: 112,50, more than was received, asked about
// first. The number is refused (409) in the server's words with the form kept; under a new number the
// server records it but answers without the bill, which the form says may have been recorded; pressed again, the bill is read back by
// its number and opens showing what it bills over the delivery. The server holds one bill, sent twice.
TEST_F(AppWindowTest, AReceiptBilledOverWhatCameRefusedOnceAndAnsweredWithoutItsBill) {
  run(testsupport::storedBusinessSession(billingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // What came is worth 50 for 12.5 soda at 4 and 54 for 18 juice at 3, so 104. The invoice
    // charges 12.5 at 4.20 and all 20 juice, 52.50 and 60.00, which makes the 112,50 typed below
    // and is 8.50 more.
    server.answer("/api/purchases/invoices/draft/",
                  {{"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"payment_terms", "Net 30"}, {"goods_receipt", 71},
                   {"goods_receipt_number", "GRN-0071"}, {"invoice_date", "2026-12-03T00:00:00"}, {"due_date", "2027-01-02T00:00:00"},
                   {"subtotal", "104.00"}, {"tax_amount", "0.00"}, {"total_amount", "104.00"}, {"received_total", "104.00"},
                   {"invoiced_total", 0},
                   {"lines", json::array({{{"product_name", "Soda 330ml"}, {"ordered", 10}, {"received", 12.5}, {"unit_cost", 4}, {"value", 50}},
                                          {{"product_name", "Juice 1L"}, {"ordered", 20}, {"received", 18}, {"unit_cost", 3}, {"value", 54}}})}});
    struct Ledger {
      std::mutex lock;
      std::map<std::string, json> billsByKey;
    };
    auto ledger = std::make_shared<Ledger>();
    // The bill is made from the number that was sent, so the page shows INV-78 only if that is
    // what the form sent. The match says that 112.5 was billed against 104 and names the
    // difference of 8.5.
    const auto billOf = [](const json& sent) {
      return json{{"id", 907}, {"invoice_number", sent.value("invoice_number", "")}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
                  {"goods_receipt_number", "GRN-0071"}, {"invoice_date", "2026-12-03"}, {"due_date", "2027-01-02"},
                  {"subtotal", 112.5}, {"tax_amount", 0}, {"total_amount", 112.5}, {"amount_paid", 0}, {"amount_due", 112.5},
                  {"status", "pending"},
                  {"matching", {{"state", "over"}, {"received_total", 104}, {"invoiced_total", 112.5}, {"variance", 8.5}}}};
    };
    server.route("POST", "/api/purchases/invoices/", [ledger](const httplib::Request& req) {
      const json sent = json::parse(req.body, nullptr, false);
      // The refusal depends on the number and comes before anything is stored, so no key is used
      // up by it. Any other number is recorded under its key, and the answer leaves out the bill
      // itself.
      if (sent.value("invoice_number", "") == "INV-77") {
        return std::pair<int, json>{409, {{"detail", "Invoice INV-77 is already entered for Acme Wholesale."}}};
      }
      std::lock_guard guard(ledger->lock);
      ledger->billsByKey.emplace(req.get_header_value("X-Idempotency-Key"), sent);
      return std::pair<int, json>{201, {{"detail", "Created."}}};
    });
    // The list can be narrowed by a bill's number, which is how the form finds out whether its
    // bill was recorded. Before anything is recorded the list is empty, and so is a search for
    // another number.
    server.route("GET", "/api/purchases/invoices/", [ledger, billOf](const httplib::Request& req) {
      std::lock_guard guard(ledger->lock);
      json rows = json::array();
      for (const auto& [key, sent] : ledger->billsByKey) {
        if (!req.has_param("search") || req.get_param_value("search") == sent.value("invoice_number", "")) rows.push_back(billOf(sent));
      }
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server.route("GET", "/api/purchases/invoices/907/", [ledger, billOf](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      if (ledger->billsByKey.empty()) return std::pair<int, json>{404, {{"detail", "Not found."}}};
      return std::pair<int, json>{200, billOf(ledger->billsByKey.begin()->second)};
    });
    server.answer("/api/purchases/payments/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    const auto posts = [&server] { return server.requestsTo("POST", "/api/purchases/invoices/"); };
    // "Record invoice", and "Record anyway" to the question a bill over the delivery asks.
    const auto record = [&app] {
      // Each attempt goes through the question again, because the bill is over the delivery every
      // time. A yes given once does not carry over to the next press.
      app.reveal(find::key("bill-record").first());
      app.click(find::key("bill-record").first());
      app.waitUntil([&] { return app.shows(find::key("bill-over-record")); }, "the question about a bill over the delivery");
      app.click(find::key("bill-over-record").first());
    };
    // After each failed attempt the form must still be there with its number and subtotal. The
    // number is an argument because it changes between the two.
    const auto kept = [&app](const char* number) {
      EXPECT_TRUE(app.shows("Record Supplier Invoice")) << "the form left";
      EXPECT_EQ(keyedFieldText(app, "bill-number"), number);
      EXPECT_EQ(keyedFieldText(app, "bill-subtotal"), "112,50");
    };

    ui::AppRouter* router = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWorkspace(app, router));
    router->go("/purchases/invoices/create?goods_receipt_id=71");
    app.waitUntil([&] { return app.shows("Record Supplier Invoice") && app.shows("Still to bill"); }, "the bill form of GRN-0071");
    EXPECT_EQ(keyedFieldText(app, "bill-subtotal"), "104,00");
    typeInto(app, "bill-number", "INV-77");
    replaceIn(app, "bill-subtotal", "112,50");
    app.press(GDK_KEY_Tab);
    app.waitUntil([&] { return app.shows(find::textContaining("MK 8,50 more than the goods received")); }, "the bill said to be over");

    record();
    app.waitUntil([&] { return app.shows(find::textContaining("Invoice INV-77 is already entered for Acme Wholesale.")); },
                  "the refusal in the server's words");
    kept("INV-77");
    darkAndCompact(app, "number_refused");

    // The new number makes it a different bill, which the server accepts. Its subtotal stays at
    // 112,50, so the question about the excess comes up again.
    replaceIn(app, "bill-number", "INV-78");

    record();
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the bill said to be maybe recorded");
    app.settle(server);
    kept("INV-78");
    darkAndCompact(app, "answered_without_bill");
    // The requests so far are the refused one and the recorded one. The count is fixed here so
    // that the check after the next press can show that no third was sent.
    ASSERT_EQ(posts().size(), 2u);

    // This press sends nothing. The form looks for its bill by number, finds INV-78 in the
    // server's list and opens it, so the count of requests stays at two.
    record();
    app.waitUntil([&] { return app.shows("Invoice Details") && app.shows("INV-78"); }, "the bill read back by its number");
    app.waitUntil([&] { return app.shows("Billed more than was received"); }, "the bill's match against the delivery");
    darkAndCompact(app, "bill_page");
    EXPECT_EQ(posts().size(), 2u) << "the bill went again";
    std::lock_guard guard(ledger->lock);
    ASSERT_EQ(ledger->billsByKey.size(), 1u) << "the server holds the bill twice";
    const json& sent = ledger->billsByKey.begin()->second;
    // The bill refers to the receipt, 71, and its amounts are strings with two decimals. The tax
    // is nothing, so the total equals the subtotal.
    EXPECT_EQ(sent.value("goods_receipt", json()), 71);
    EXPECT_EQ(sent.value("invoice_number", json()), "INV-78");
    EXPECT_EQ(sent.value("subtotal", json()), "112.50");
    EXPECT_EQ(sent.value("total_amount", json()), "112.50");
  });
}
