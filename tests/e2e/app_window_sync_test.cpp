// The sync issues page, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// The sync issues page opened from the sync chip's sheet (the loopback server leaves datasets out, so the
// sheet offers the way there), at full and compact width, light and dark; Escape goes back.
TEST_F(AppWindowTest, SyncIssuesPageFromTheSyncSheet) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }))
        << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("offline-sync-status")); })) << "no sync chip";
    app.click(find::key("offline-sync-status"));
    ASSERT_TRUE(app.waitFor("Sync & connection")) << "the sheet never opened";
    app.screenshot("sync_sheet");
    const bool failed = app.shows("See what failed and how to fix it");
    if (!failed && !app.shows("See what is waiting to sync")) GTEST_SKIP() << "nothing for the sheet to show";
    app.click(find::text(failed ? "See what failed and how to fix it" : "See what is waiting to sync"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sync issues"); })) << "the page never opened";
    app.settle();
    for (const bool dark : {false, true}) app.screenshot("sync_issues_" + app.appearance(dark));
    app.click(find::text("Waiting (0)"));
    app.screenshot("sync_issues_waiting_dark");
    app.resize(380, 720);
    app.screenshot("sync_issues_compact_dark");
    app.appearance(false);
    app.screenshot("sync_issues_compact_light");
    app.resize(1280, 720);
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_FALSE(app.shows(find::text("Sync issues")));
    app.screenshot("sync_issues_after_escape");
    // Again, and back with the page's own back button.
    app.click(find::key("offline-sync-status"));
    ASSERT_TRUE(app.waitFor("Sync & connection"));
    app.click(find::text(failed ? "See what failed and how to fix it" : "See what is waiting to sync"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sync issues"); }));
    app.click(find::key("sync-issues-back"));
    app.settle();
    EXPECT_FALSE(app.shows(find::text("Sync issues")));
  });
}

// From the status chip reading "1 failed", the failed item discarded on the sync issues page: the chip
// stops counting it, there and on the page the user goes back to.
void discardTheFailedItem(AppWindow& app, AccountServer& server) {
  app.click(find::text("1 failed"));
  ASSERT_TRUE(app.waitFor("See what failed and how to fix it")) << "the sheet offers no way to the failure";
  app.click(find::text("See what failed and how to fix it"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sync issues"); })) << "the page never opened";
  const auto discard = find::text("Discard");
  ASSERT_TRUE(app.spinUntil([&] { return app.all(discard).size() == 1; })) << "no failed item to discard";
  app.reveal(discard);
  app.screenshot("failed_item");
  app.click(discard);
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("discard-confirm")); }, 5s)) << "no question before discarding";
  app.click(find::key("discard-confirm"));
  ASSERT_TRUE(app.waitFor("Discarded.")) << "the item was not discarded";
  app.waitUntil([&] { return !app.shows("1 failed"); }, "the chip to stop counting the discarded item");
  app.settle(server);
  app.screenshot("discarded");
  app.press(GDK_KEY_Escape);
  app.settle(server);
  EXPECT_FALSE(app.shows(find::textContaining("failed"))) << "a page the user goes back to still counts the item";
  EXPECT_TRUE(app.shows("Synced"));
  app.screenshot("back_after_discard");
}

// The rights of a user who accepts a quotation from the sales desk.
std::vector<std::string> quotationRights() {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "view_salesquotation", "change_salesquotation", "view_customerdeposit", "view_salesexchange",
                            "view_lostsale", "view_order"}) {
    rights.push_back(right);
  }
  return rights;
}

// Quotation 7 accepted while the user works offline, and refused by the server ("This quotation has
// expired.") once back online: the status chip reads "1 failed".
void refuseAnAcceptanceMadeOffline(AppWindow& app, AccountServer& server) {
  const json quote{{"id", 7}, {"quotation_number", "QUO-7"}, {"status", "sent"}, {"customer_name", "Ann Banda"},
                   {"valid_until", "2027-01-31"}, {"share_url", "https://shop.example.com/q/7"},
                   {"items_data", json::array({{{"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 40}, {"total_price", 80}}})},
                   {"subtotal", 80}, {"discount", 0}, {"tax", 0}, {"total", 80}};
  server.answer("/api/orders/quotations/7/", quote);
  server.route("POST", "/api/orders/quotations/7/accept/", [](const httplib::Request&) {
    return std::pair<int, json>{400, {{"detail", "This quotation has expired."}}};
  });
  server.answer("/api/orders/quotations/", {{"count", 1}, {"next", nullptr}, {"results", json::array({quote})}});
  for (const char* path : {"/api/orders/customer-deposits/", "/api/orders/exchanges/", "/api/orders/lost-sales/", "/api/orders/invoices/"}) {
    server.answer(path, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  }
  server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  ui::AppRouter* router = &appRouterOf(app);
  router->go("/sales/operations");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("QUO-7"); })) << "the desk never showed the quotation";
  async::spawn(router->push("/sales/quotations/7"), "quotation");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Line items"); })) << "the quotation page never showed";

  ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
  app.click(find::key("quotation-accept"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Accept quotation"); }, 5s)) << "no accept dialog offline";
  app.click(find::text("Accept").last());
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Quotation accepted — pending sync"); }, 10s)) << "the acceptance was not queued";
  ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
  app.waitUntil([&] { return app.shows("1 failed"); }, "the refused acceptance to count as failed", 30s);
  app.screenshot("failed_count");
}

// A write queued offline that the server refuses once back online: the status chip reads "1 failed" on
// every page; discarded from the sync issues page, the chip no longer counts it, there and on the page the
// user goes back to.
TEST_F(AppWindowTest, AFailedWriteDiscardedLeavesNoFailedCount) {
  run(testsupport::storedBusinessSession(quotationRights()), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(refuseAnAcceptanceMadeOffline(app, server));
    ASSERT_NO_FATAL_FAILURE(discardTheFailedItem(app, server));
  });
}

// The sync issues page's card whose text contains `part`.
ui::testing::Finder issueCardShowing(const std::string& part) {
  return find::where([](const ui::Element& e) { return e.node().key().describe().starts_with("'issue-"); }, "an issue card")
      .containing(find::textContaining(part));
}

// Whether the focused control is the button showing `label` inside the element found by `within`.
bool focusOn(AppWindow& app, const std::string& label, const ui::testing::Finder& within) {
  const ui::FocusNode* node = app.engine().focus().primaryFocus();
  if (!node || !node->element()) return false;
  const auto holds = [](const ui::Element* outer, const ui::Element* inner) {
    for (const ui::Element* at = inner; at; at = at->parent()) {
      if (at == outer) return true;
    }
    return false;
  };
  // The focused control shows the label and lies within: not a scope around both.
  bool inside = false;
  for (const ui::Element* outer : app.all(within)) inside = inside || holds(outer, node->element());
  if (!inside) return false;
  for (const ui::Element* shown : app.all(find::text(label).inside(within))) {
    if (holds(node->element(), shown)) return true;
  }
  return false;
}

// Tab until the button showing `label` inside `within` has the focus.
void tabTo(AppWindow& app, const std::string& label, const ui::testing::Finder& within) {
  for (int i = 0; i < 60 && !focusOn(app, label, within); ++i) app.press(GDK_KEY_Tab);
  ASSERT_TRUE(focusOn(app, label, within)) << "Tab never reaches " << label;
}

// A refused write stays with the business it was made in: switched to shop, neither the chip nor the sync
// issues page count it; back in acme it needs attention again, a retry by keyboard that the server refuses
// again goes under the write's key and leaves it to the user, and it is discarded.
TEST_F(AppWindowTest, ARefusedWriteStaysWithItsBusinessAcrossASwitchAndARetry) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso(quotationRights());
    signInTo(app, "acme Ltd");
    ASSERT_NO_FATAL_FAILURE(refuseAnAcceptanceMadeOffline(app, server));
    auto accepts = [&] { return server.requestsTo("POST", "/api/orders/quotations/7/accept/"); };
    ASSERT_FALSE(accepts().empty());
    const std::string key = accepts().front().header("X-Idempotency-Key");
    EXPECT_FALSE(key.empty());

    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    app.waitUntil([&] { return app.shows("Synced"); }, "shop's chip to count nothing of acme's");
    appRouterOf(app).go("/sync-issues");
    app.waitUntil([&] { return app.shows("Needs attention (0)"); }, "shop's sync issues to list nothing of acme's");
    EXPECT_FALSE(app.shows(find::textContaining("This quotation has expired."))) << "acme's refusal shows in shop";
    app.settle(server);
    app.screenshot("shop_sync_issues");

    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 1, "acme Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    app.waitUntil([&] { return app.shows("1 failed"); }, "acme's refused write to be counted again");
    appRouterOf(app).go("/sync-issues");
    app.waitUntil([&] { return app.shows("Needs attention (1)") && app.shows(find::textContaining("This quotation has expired.")); },
                  "acme's refused write on its sync issues page");
    app.settle(server);
    darkAndCompact(app, "acme_sync_issues");

    // The retry by keyboard: Tab reaches it, Enter sends it again under its key.
    const std::size_t before = accepts().size();
    ASSERT_NO_FATAL_FAILURE(tabTo(app, "Retry", issueCardShowing("This quotation has expired.")));
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return accepts().size() > before; }, "the retry to reach the server");
    app.settle(server);
    app.waitUntil([&] { return app.shows("Needs attention (1)") && app.shows("1 failed"); },
                  "the write the server refused again to wait for the user");
    for (const auto& request : accepts()) EXPECT_EQ(request.header("X-Idempotency-Key"), key) << "the retry went under a new key";
    app.screenshot("retried_refused_again");

    // Discard asked and left with Escape keeps the write; confirmed, it goes.
    app.reveal(find::text("Discard"));
    app.click(find::text("Discard"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("discard-confirm")); }, 5s)) << "no question before discarding";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("discard-confirm")); }, "Escape to close the question");
    app.settle(server);
    EXPECT_TRUE(app.shows("Needs attention (1)")) << "Escape discarded the write";
    app.click(find::text("Discard"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("discard-confirm")); }, 5s));
    app.click(find::key("discard-confirm"));
    app.waitUntil([&] { return app.shows("Discarded.") && app.shows("Needs attention (0)") && !app.shows("1 failed"); },
                  "the discarded write to leave the page and the chip");
    app.screenshot("discarded");
  });
}

// From the workspace of a stored session: the till's session opened, "Work offline" switched on and a loaf of
// bread sold for cash; the sale waits on the device.
void sellBreadOffline(AppWindow& app) {
  ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
  app.click(find::key("gate-submit"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the session did not open";
  ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
  ASSERT_NO_FATAL_FAILURE(sellALoaf(app));
}

// A sale made at the till while the user works offline, refused by the server once back online: the chip
// reads "1 failed" until the sale is discarded.
TEST_F(AppWindowTest, AFailedSaleDiscardedLeavesNoFailedCount) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    server.route("POST", "/api/orders/orders/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "The register is closed."}}};
    });
    ASSERT_NO_FATAL_FAILURE(sellBreadOffline(app));
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return app.shows("1 failed"); }, "the refused sale to count as failed", 30s);
    app.screenshot("sale_failed_count");
    ASSERT_NO_FATAL_FAILURE(discardTheFailedItem(app, server));
  });
}

// While `expired` holds, a sale sent and the token's refresh are refused with a 401 (the session has
// expired); otherwise the server takes the sale into `orders` and answers its order.
void serveSalesThatExpire(AccountServer& server, std::shared_ptr<std::atomic<bool>> expired, std::shared_ptr<KeyedRecords> orders) {
  server.route("POST", "/api/orders/orders/", [expired, orders](const httplib::Request& request) {
    if (*expired) return std::pair<int, json>{401, {{"detail", "Given token not valid for any token type"}}};
    orders->take(request);
    return std::pair<int, json>{201, {{"id", 77}, {"order_number", "ORD-0077"}, {"status", "completed"}, {"total", 650},
                                      {"items", json::array()}, {"created_at", "2024-05-01T09:00:00Z"}}};
  });
  server.route("POST", "/api/auth/token/refresh/", [expired](const httplib::Request&) {
    if (*expired) return std::pair<int, json>{401, {{"detail", "Token is invalid or expired"}}};
    return std::pair<int, json>{200, {{"access", "access-3"}}};
  });
}

// From the workspace of a stored session: a sale made offline at the till, and the session expired by the
// time the device is back online: the replay is refused with a 401 and so is the token's refresh, so the
// session ends at the sign-in screen. The sale reached the server once, untaken; `key` is its key. From
// then on the server takes sales into `orders` again.
void expireWithASaleWaiting(AppWindow& app, AccountServer& server, std::shared_ptr<KeyedRecords> orders, std::string& key) {
  auto expired = std::make_shared<std::atomic<bool>>(false);
  serveSalesThatExpire(server, expired, orders);
  ASSERT_NO_FATAL_FAILURE(sellBreadOffline(app));
  *expired = true;
  ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 30s)) << "the expired session never reached the sign-in screen";
  const auto refused = server.requestsTo("POST", "/api/orders/orders/");
  ASSERT_EQ(refused.size(), 1u);
  key = refused.front().header("X-Idempotency-Key");
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(orders->count(), 0u);
  *expired = false;
}

// Signed in again as the sale's user: "Sync now" sends the sale under `key`, and the server holds it once.
void expectTheSaleSentOnce(AppWindow& app, AccountServer& server, const KeyedRecords& orders, const std::string& key) {
  ASSERT_NO_FATAL_FAILURE(syncNow(app, "1 pending", [&] { return orders.count() == 1; }));
  app.settle(server);
  const auto sent = server.requestsTo("POST", "/api/orders/orders/");
  ASSERT_GE(sent.size(), 2u);
  for (const auto& request : sent) EXPECT_EQ(request.header("X-Idempotency-Key"), key) << "the sale went under a new key";
  EXPECT_EQ(orders.count(), 1u);
}

// A sale made at the till while the user works offline, and the session expired by the time the device is
// back online: the replay is refused with a 401 and so is the token's refresh, so the session ends at the
// sign-in screen, which says why. The sale still waits on the device: signed in again to the same business,
// it goes to the server once more under its first key, and the server holds it once.
TEST_F(AppWindowTest, ASaleWaitingOnTheDeviceOutlivesASessionThatExpired) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    auto orders = std::make_shared<KeyedRecords>();
    std::string key;
    ASSERT_NO_FATAL_FAILURE(expireWithASaleWaiting(app, server, orders, key));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Your session has expired. Please sign in again."); }, 5s))
        << "the sign-in screen does not say why the session ended";
    app.screenshot("session_expired");

    // Signed in again to the same business, the sale goes out once more under its key.
    ASSERT_NO_FATAL_FAILURE(signInTo(app, "acme Ltd"));
    ASSERT_NO_FATAL_FAILURE(expectTheSaleSentOnce(app, server, *orders, key));
    app.screenshot("sale_sent_after_signing_in");
  });
}

// The sign-in answer of a user of acme and shop with the id and address given.
json signInOf(std::int64_t id, const std::string& email) {
  json user = testsupport::signInUserJson();
  user["id"] = id;
  user["email"] = email;
  return {{"access", "access-1"}, {"refresh", "refresh-1"}, {"user", user},
          {"tenants", json::array({testsupport::businessJson(1, "acme", true), testsupport::businessJson(2, "shop", false)})}};
}

// A sale made offline by user 7, whose session then expired, waits for that user: user 8 of the same
// business, signed in next on the device, neither sends it nor sees it counted, even after going offline
// and back; user 8 signs out (nothing of theirs waits, so without a question) and user 7
// signs in again: the sale goes under its first key and the server holds it once.
TEST_F(AppWindowTest, ASaleOfAnExpiredSessionWaitsForItsOwnUser) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    auto orders = std::make_shared<KeyedRecords>();
    std::string key;
    ASSERT_NO_FATAL_FAILURE(expireWithASaleWaiting(app, server, orders, key));

    // Another user of acme signs in: the first user's sale is neither counted nor sent.
    server.route("POST", "/api/auth/login/", [](const httplib::Request&) { return std::pair<int, json>{200, signInOf(8, "bo@example.com")}; });
    ASSERT_NO_FATAL_FAILURE(signInTo(app, "acme Ltd"));
    app.waitUntil([&] { return app.shows("Synced"); }, "the other user's chip to count nothing of the first user's");
    // Offline and back: the push pass of the reconnection.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return app.shows("Synced"); }, "the chip to read Synced back online");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", "/api/orders/orders/").size(), 1u) << "the first user's sale went under another user's session";
    EXPECT_TRUE(app.shows("Synced"));
    app.screenshot("other_user_signed_in");

    // The other user signs out; the first signs in again and the sale goes under its key, once.
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 10s)) << "the other user's sign-out never reached the sign-in screen";
    server.route("POST", "/api/auth/login/", [](const httplib::Request&) { return std::pair<int, json>{200, signInOf(7, "ann@example.com")}; });
    ASSERT_NO_FATAL_FAILURE(signInTo(app, "acme Ltd"));
    ASSERT_NO_FATAL_FAILURE(expectTheSaleSentOnce(app, server, *orders, key));
    app.screenshot("sale_sent_for_its_user");
  });
}

// Offline, as the local copies of the business in use show them: the sales list holds no sale, neither
// the one waiting on the device ("OFF-") nor the server's order of a replayed one.
void expectNoSaleInTheLocalCopies(AppWindow& app, AccountServer& server, const std::string& page) {
  ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
  appRouterOf(app).go("/sales/orders");
  app.waitUntil([&] { return app.shows(find::key("sales-orders-filters")); }, "the sales list");
  app.settle(server);
  app.screenshot(page);
  EXPECT_FALSE(app.shows(find::textContaining("OFF-"))) << "another user's sale waiting on the device shows";
  EXPECT_FALSE(app.shows(find::textContaining("ORD-0077"))) << "another user's sale shows";
  ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
  app.waitUntil([&] { return app.shows("Synced"); }, "the chip to read Synced back online");
  app.settle(server);
}

// Signs in as user `id` (7 "ann", 8 "bo") of acme and shop and enters `business`.
void signInAs(AppWindow& app, AccountServer& server, std::int64_t id, const std::string& business) {
  const std::string email = id == 7 ? "ann@example.com" : "bo@example.com";
  server.route("POST", "/api/auth/login/", [id, email](const httplib::Request&) { return std::pair<int, json>{200, signInOf(id, email)}; });
  ASSERT_NO_FATAL_FAILURE(signInTo(app, business));
}

// User 7 sells offline in acme and switches to shop, back online there: the sale waits in acme's file
// while shop is in use. Sales are taken into `orders`.
void leaveASaleWaitingInAcme(AppWindow& app, AccountServer& server, std::shared_ptr<KeyedRecords> orders) {
  server.grantAlso({"view_order", "orders.change_order", "view_invoice"});
  serveSalesThatExpire(server, std::make_shared<std::atomic<bool>>(false), orders);
  app.focusWindow();
  app.resize(1280, 720);
  ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 7, "acme Ltd"));
  ASSERT_NO_FATAL_FAILURE(sellBreadOffline(app));
  chooseFromAccountMenu(app, "Switch Business");
  ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
  ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
  app.waitUntil([&] { return app.shows("Synced"); }, "shop's chip to read Synced online");
}

// User 8 signs in to acme after user 7's session ended: no sale of user 7's is counted, sent (even after
// going offline and back) or found in the business's local copies.
void anotherUserFindsNothingInAcme(AppWindow& app, AccountServer& server) {
  const std::size_t sent = server.requestsTo("POST", "/api/orders/orders/").size();
  ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 8, "acme Ltd"));
  app.waitUntil([&] { return app.shows("Synced"); }, "the other user's chip to count nothing of the first user's");
  ASSERT_NO_FATAL_FAILURE(expectNoSaleInTheLocalCopies(app, server, "other_user_in_acme"));
  EXPECT_EQ(server.requestsTo("POST", "/api/orders/orders/").size(), sent) << "a sale of the first user went under another user's session";
}

// The keys of the sales sent, each with the businesses (X-Tenant-Schema) it went to and how often.
struct SalesSent {
  std::map<std::string, std::set<std::string>> schemas;
  std::map<std::string, std::size_t> sends;
};
SalesSent salesSent(AccountServer& server) {
  SalesSent sent;
  for (const auto& request : server.requestsTo("POST", "/api/orders/orders/")) {
    sent.schemas[request.header("X-Idempotency-Key")].insert(request.header("X-Tenant-Schema"));
    ++sent.sends[request.header("X-Idempotency-Key")];
  }
  return sent;
}

// User 7 sells offline in acme, switches to shop (acme's sale still waits in acme's file), sells offline
// there too, and the session expires. User 8, signed in next to acme and then shop, sends neither sale and
// finds neither business's local copies of them. User 7 signs in again: each sale goes under its first
// key to its own business, and the server holds each once.
TEST_F(AppWindowTest, SalesOfAnExpiredSessionInTwoBusinessesWaitForTheirOwnUser) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto orders = std::make_shared<KeyedRecords>();
    ASSERT_NO_FATAL_FAILURE(leaveASaleWaitingInAcme(app, server, orders));
    std::string shopKey;
    ASSERT_NO_FATAL_FAILURE(expireWithASaleWaiting(app, server, orders, shopKey));
    EXPECT_EQ(server.requestsTo("POST", "/api/orders/orders/").front().header("X-Tenant-Schema"), "shop");

    // User 8 in acme, then in shop: nothing of user 7's goes out or shows.
    ASSERT_NO_FATAL_FAILURE(anotherUserFindsNothingInAcme(app, server));
    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    app.waitUntil([&] { return app.shows("Synced"); }, "the other user's chip in shop to count nothing of the first user's");
    ASSERT_NO_FATAL_FAILURE(expectNoSaleInTheLocalCopies(app, server, "other_user_in_shop"));
    EXPECT_EQ(server.requestsTo("POST", "/api/orders/orders/").size(), 1u) << "a sale of the first user went under another user's session";
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 10s)) << "the other user's sign-out never reached the sign-in screen";

    // User 7 again: acme's sale goes in acme, shop's in shop, each under its first key.
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 7, "acme Ltd"));
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "1 pending", [&] { return orders->count() == 1; }));
    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "1 pending", [&] { return orders->count() == 2; }));
    app.settle(server);
    SalesSent sent = salesSent(server);
    ASSERT_EQ(sent.schemas.size(), 2u) << "a sale went under a new key";
    EXPECT_EQ(sent.schemas[shopKey], (std::set<std::string>{"shop"}));
    EXPECT_EQ(sent.sends[shopKey], 2u) << "shop's sale: refused once as the session expired, then taken";
    for (const auto& [key, schemas] : sent.schemas) {
      if (key == shopKey) continue;
      EXPECT_EQ(schemas, (std::set<std::string>{"acme"})) << "acme's sale went to another business";
      EXPECT_EQ(sent.sends[key], 1u) << "acme's sale went more than once";
    }
    EXPECT_EQ(orders->count(), 2u);
    app.screenshot("both_sales_sent_for_their_user");
  });
}

// User 7 leaves a sale waiting in acme and signs out from shop, where nothing waits (so without a
// question). The sale the sign-out did not ask about is neither deleted nor left for the next user: user
// 8 signed in to acme sends and finds nothing of it, and once user 7 signs in again it goes, once.
TEST_F(AppWindowTest, ASaleWaitingInABusinessNotInUseAtASignOutWaitsForItsOwnUser) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto orders = std::make_shared<KeyedRecords>();
    ASSERT_NO_FATAL_FAILURE(leaveASaleWaitingInAcme(app, server, orders));
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 10s)) << "the sign-out never reached the sign-in screen";

    ASSERT_NO_FATAL_FAILURE(anotherUserFindsNothingInAcme(app, server));
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 10s)) << "the other user's sign-out never reached the sign-in screen";

    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 7, "acme Ltd"));
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "1 pending", [&] { return orders->count() == 1; }));
    app.settle(server);
    SalesSent sent = salesSent(server);
    ASSERT_EQ(sent.schemas.size(), 1u);
    EXPECT_EQ(sent.schemas.begin()->second, (std::set<std::string>{"acme"}));
    EXPECT_EQ(sent.sends.begin()->second, 1u) << "the sale went more than once";
    app.screenshot("sale_sent_for_its_user");
  });
}

// What the customers list answers: user 7's customer, or nobody; or a 401 on it, on the sales list and on the
// token's refresh (the session has expired).
enum class CustomersAnswer { grace, expired, nobody };

void serveCustomersThatExpire(AccountServer& server, std::shared_ptr<std::atomic<CustomersAnswer>> answer) {
  server.route("GET", "/api/customers/customers/", [answer](const httplib::Request&) {
    if (*answer == CustomersAnswer::expired) return std::pair<int, json>{401, {{"detail", "Given token not valid for any token type"}}};
    json rows = json::array();
    if (*answer == CustomersAnswer::grace) {
      rows.push_back({{"id", 9}, {"first_name", "Grace"}, {"last_name", "Phiri"}, {"full_name", "Grace Phiri"},
                      {"email", "grace@example.com"}, {"phone", "0999123456"}, {"is_active", true}, {"customer_type", "regular"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
  server.route("GET", "/api/orders/orders/", [answer](const httplib::Request&) {
    if (*answer == CustomersAnswer::expired) return std::pair<int, json>{401, {{"detail", "Given token not valid for any token type"}}};
    return std::pair<int, json>{200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}}};
  });
  server.route("POST", "/api/auth/token/refresh/", [answer](const httplib::Request&) {
    if (*answer == CustomersAnswer::expired) return std::pair<int, json>{401, {{"detail", "Token is invalid or expired"}}};
    return std::pair<int, json>{200, {{"access", "access-3"}}};
  });
}

// The session expires as the sales list reads: nothing waits on the device, and the sign-in screen shows.
void expireOnTheSalesList(AppWindow& app, std::shared_ptr<std::atomic<CustomersAnswer>> answer) {
  *answer = CustomersAnswer::expired;
  appRouterOf(app).go("/sales/orders");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 30s)) << "the expired session never reached the sign-in screen";
}

// Offline, the customers list as the business's local copies hold it.
void openTheCustomersOffline(AppWindow& app, AccountServer& server, const std::string& page) {
  ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
  appRouterOf(app).go("/customers/list");
  app.settle(server);
  app.screenshot(page);
}

// User 7 reads acme's customers and the session expires with nothing waiting. Signed in again, user 7 finds
// the copies offline. After a second expiry user 8, with other rights and listed nobody by the server, signs
// in to acme: offline, none of user 7's customers shows.
TEST_F(AppWindowTest, CopiesAnExpiredSessionReadAreNotReadByTheNextUser) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto answer = std::make_shared<std::atomic<CustomersAnswer>>(CustomersAnswer::grace);
    serveCustomersThatExpire(server, answer);
    server.grantAlso({"view_customer", "view_order"});
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 7, "acme Ltd"));
    appRouterOf(app).go("/customers/list");
    app.waitUntil([&] { return app.shows("Grace Phiri"); }, "user 7's customers");
    ASSERT_NO_FATAL_FAILURE(expireOnTheSalesList(app, answer));

    // The same user again keeps the copies.
    *answer = CustomersAnswer::grace;
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 7, "acme Ltd"));
    ASSERT_NO_FATAL_FAILURE(openTheCustomersOffline(app, server, "same_user_offline"));
    app.waitUntil([&] { return app.shows("Grace Phiri"); }, "user 7's copies offline after signing in again");
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return app.shows("Synced"); }, "the chip to read Synced back online");
    ASSERT_NO_FATAL_FAILURE(expireOnTheSalesList(app, answer));

    // Another user of acme with other rights: nothing user 7's session read shows.
    *answer = CustomersAnswer::nobody;
    server.grantAlso({"view_customer"});
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 8, "acme Ltd"));
    ASSERT_NO_FATAL_FAILURE(openTheCustomersOffline(app, server, "other_user_offline"));
    EXPECT_FALSE(app.shows(find::textContaining("Grace Phiri"))) << "another user's copies show";
  });
}

// A sign-out the user chooses while a sale made offline waits on the device asks first, with the count:
// Cancel keeps the session and the sale; asked again and confirmed, the sign-out goes ahead.
TEST_F(AppWindowTest, ASignOutAsksBeforeDeletingAWaitingSale) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(sellBreadOffline(app));
    const std::string question =
        "1 change is still waiting on this device to sync. Signing out deletes it. Reconnect and let sync finish before signing out.";
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Changes not synced"); }, 5s)) << "no question before deleting the waiting sale";
    EXPECT_TRUE(app.shows(question));
    app.screenshot("sign_out_question");
    app.click(find::key("sign-out-waiting-keep"));
    app.settle(server);
    EXPECT_FALSE(app.shows(kSignIn)) << "Cancel signed out";
    EXPECT_TRUE(app.shows(find::key("workspace-sidebar"))) << "Cancel left the workspace";
    EXPECT_TRUE(server.requestsTo("POST", "/api/auth/logout/").empty()) << "Cancel told the server";

    // The sale still waits: asked again, with the same count.
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Changes not synced"); }, 5s));
    EXPECT_TRUE(app.shows(question)) << "Cancel lost the waiting sale";
    app.click(find::key("sign-out-waiting-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 10s)) << "the confirmed sign-out never reached the sign-in screen";
  });
}

// A refused write retried from the sync issues page while the line drops: the server takes the retry and its
// answer is lost. The write is neither discarded nor counted sent; once answers come through again it goes
// once more under its first key, and the server holds it once.
TEST_F(AppWindowTest, ARetryWhoseAnswerIsLostIsRecordedOnce) {
  run(testsupport::storedBusinessSession(quotationRights()), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(refuseAnAcceptanceMadeOffline(app, server));
    const std::string accept = "/api/orders/quotations/7/accept/";
    const std::string key = server.requestsTo("POST", accept).front().header("X-Idempotency-Key");
    auto records = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", accept, [records](const httplib::Request& request) { records->take(request); });
    appRouterOf(app).go("/sync-issues");
    app.waitUntil([&] { return app.shows("Needs attention (1)"); }, "the refused write on the sync issues page");
    const std::size_t before = server.requestsTo("POST", accept).size();
    app.reveal(find::text("Retry"));
    app.click(find::text("Retry"));
    app.waitUntil([&] { return server.requestsTo("POST", accept).size() > before; }, "the retry to reach the server");
    app.settle(server);
    app.screenshot("retry_answer_lost");
    EXPECT_EQ(records->count(), 1u);
    EXPECT_FALSE(app.shows("Discarded.")) << "a retry whose answer was lost discarded the write";

    server.keepAnswers("POST", accept);
    server.route("POST", accept, [records](const httplib::Request& request) {
      records->take(request);
      return std::pair<int, json>{200, {{"id", 7}, {"quotation_number", "QUO-7"}, {"status", "accepted"}}};
    });
    // It waits on the device, once, until it is sent again (the device tries again by itself soon, and each
    // try's answer is lost until now).
    EXPECT_TRUE(app.shows("Waiting (1)") || app.shows("Needs attention (1)")) << "the write whose answer was lost is gone";
    const std::size_t lostSends = server.requestsTo("POST", accept).size();
    const auto sentAgain = [&] { return server.requestsTo("POST", accept).size() > lostSends; };
    if (!app.spinUntil(sentAgain, 3s)) app.click(find::text("Sync now"));  // the page's own
    app.waitUntil([&] { return sentAgain() && app.shows("Waiting (0)") && app.shows("Needs attention (0)"); },
                  "the write to go once more and leave the page", 30s);
    app.settle(server);
    for (const auto& request : server.requestsTo("POST", accept)) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), key) << "the write went under another key";
    }
    EXPECT_EQ(records->count(), 1u) << "the server holds the write more than once";
    app.screenshot("sent_once");
  });
}

// What the server holds of the writes a day's offline work sends: the keys it has taken, and the sends of
// each key with the businesses they went to.
struct DayOfWrites {
  std::mutex mutex;
  std::set<std::string> taken;
  bool take(const httplib::Request& request) {
    std::lock_guard lock(mutex);
    return taken.insert(request.get_header_value("X-Idempotency-Key")).second;
  }
  bool holds(const std::string& key) {
    std::lock_guard lock(mutex);
    return taken.count(key) > 0;
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return taken.size();
  }
};

// The sends to `path` of `method`, by key, with the businesses (X-Tenant-Schema) each went to.
std::map<std::string, std::vector<std::string>> sendsByKey(AccountServer& server, const std::string& method, const std::string& path) {
  std::map<std::string, std::vector<std::string>> sends;
  for (const auto& request : server.requestsTo(method, path)) {
    sends[request.header("X-Idempotency-Key")].push_back(request.header("X-Tenant-Schema"));
  }
  return sends;
}

// A day's work offline in acme: two sales at the till and a customer added. Back online the three writes
// replay in order, each under its own key and in acme: the first sale's answer is lost on its way back and
// it goes again under the same key (the server holds it once), the second is refused and waits for the
// user with the server's words, and the customer goes on once and shows once in the directory.
TEST_F(AppWindowTest, ADayOfOfflineWritesReplaysEachOnceAndLeavesTheRefusedOneToTheUser) {
  std::vector<std::string> rights = quotationRights();
  for (const char* right : {"view_customer", "add_customer", "change_customer"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto sales = std::make_shared<DayOfWrites>();
    auto customers = std::make_shared<DayOfWrites>();
    const json order{{"id", 78}, {"order_number", "ORD-0078"}, {"status", "completed"}, {"total", 650},
                     {"items", json::array()}, {"created_at", "2024-05-01T09:00:00Z"}};
    server.loseAnswers("POST", "/api/orders/orders/", [sales, &server](const httplib::Request& request) {
      sales->take(request);
      server.keepAnswers("POST", "/api/orders/orders/");
    });
    server.route("POST", "/api/orders/orders/", [sales, order](const httplib::Request& request) {
      if (sales->holds(request.get_header_value("X-Idempotency-Key"))) return std::pair<int, json>{201, order};
      return std::pair<int, json>{422, {{"detail", "Bread loaf is no longer sold at this register."}}};
    });
    const json banda{{"id", 50}, {"first_name", "Offline"}, {"last_name", "Banda"}, {"full_name", "Offline Banda"},
                     {"phone", "0999123456"}, {"is_active", true}, {"customer_type", "regular"}};
    server.route("POST", "/api/customers/customers/", [customers, banda](const httplib::Request& request) {
      customers->take(request);
      return std::pair<int, json>{201, banda};
    });
    server.route("GET", "/api/customers/customers/", [customers, banda](const httplib::Request&) {
      json rows = customers->count() == 0 ? json::array() : json::array({banda});
      return std::pair<int, json>{200, json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });

    ASSERT_NO_FATAL_FAILURE(sellBreadOffline(app));
    ASSERT_NO_FATAL_FAILURE(sellALoaf(app));
    appRouterOf(app).go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customers-add")); }, 10s)) << "the directory never showed offline";
    ASSERT_NO_FATAL_FAILURE(createOfflineBanda(app));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Add customer"); }, 15s)) << "offline, the customer was not kept";
    app.waitUntil([&] { return app.shows("Offline Banda"); }, "the directory to show the customer kept on the device");
    app.settle(server);
    EXPECT_EQ(app.all(find::text("Offline Banda")).size(), 1u);
    app.screenshot("customer_kept");
    app.click(find::text("Offline (Manual)"));
    app.waitUntil([&] { return app.shows("3 items queued for this business."); }, "the sheet to count the three writes once each");
    darkAndCompact(app, "three_waiting");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Sync & connection"); }, "Escape to close the sheet");
    EXPECT_TRUE(server.requestsTo("POST", "/api/orders/orders/").empty()) << "a write went out while offline";

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return app.shows("1 failed") && customers->count() == 1; }, "the replay to leave the refused sale", 60s);
    app.settle(server);
    app.screenshot("replayed");
    // The sale whose answer was lost goes again by itself soon, or with "Sync now" on the sync issues page.
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/sync-issues");
    app.waitUntil([&] { return app.shows("Needs attention (1)") && app.shows(find::textContaining("Bread loaf is no longer sold at this register.")); },
                  "the refused sale with the server's words on the sync issues page");
    if (app.shows("Waiting (1)")) {
      app.screenshot("lost_answer_waiting");
      app.click(find::text("Sync now"));
    }
    app.waitUntil([&] { return app.shows("Waiting (0)"); }, "the sale whose answer was lost to go again", 60s);
    app.settle(server);
    darkAndCompact(app, "refused_sale");

    const auto orderSends = sendsByKey(server, "POST", "/api/orders/orders/");
    ASSERT_EQ(orderSends.size(), 2u) << "the sales went under other keys than their own";
    for (const auto& [key, schemas] : orderSends) {
      EXPECT_FALSE(key.empty());
      for (const auto& schema : schemas) EXPECT_EQ(schema, "acme");
      EXPECT_EQ(schemas.size(), sales->holds(key) ? 2u : 1u) << "a sale went out other than once, or once more after its lost answer";
    }
    EXPECT_EQ(sales->count(), 1u);
    const auto customerSends = sendsByKey(server, "POST", "/api/customers/customers/");
    ASSERT_EQ(customerSends.size(), 1u);
    EXPECT_EQ(customerSends.begin()->second, (std::vector<std::string>{"acme"}));
    EXPECT_EQ(orderSends.count(customerSends.begin()->first), 0u) << "the customer went under a sale's key";
    // Each write's first send, in the order they were made: the two sales, then the customer.
    std::vector<std::string> replayed;
    std::set<std::string> keys;
    for (const auto& request : server.requests()) {
      if (request.method != "POST" || (request.path != "/api/orders/orders/" && request.path != "/api/customers/customers/")) continue;
      if (keys.insert(request.header("X-Idempotency-Key")).second) replayed.push_back(request.path);
    }
    EXPECT_EQ(replayed, (std::vector<std::string>{"/api/orders/orders/", "/api/orders/orders/", "/api/customers/customers/"}))
        << "the writes did not replay in the order they were made";

    router->go("/customers/list");
    app.waitUntil([&] { return app.shows("Offline Banda"); }, "the directory to show the customer");
    app.settle(server);
    EXPECT_EQ(app.all(find::text("Offline Banda")).size(), 1u) << "the replayed customer shows twice";
    app.screenshot("directory_after_replay");

  });
}

// A loaf sold at the till while working offline. Back online its replay reaches the server and the answer is
// lost on its way back; the device stays connected. Nobody presses "Sync now": the till's chip leaves
// "1 pending" by itself, the sale having gone once more under its first key, and the server holds one sale.
TEST_F(AppWindowTest, ASaleWhoseReplayAnswerWasLostGoesAgainByItselfAndIsRecordedOnce) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    auto sales = std::make_shared<KeyedRecords>();
    const json order{{"id", 79}, {"order_number", "ORD-0079"}, {"status", "completed"}, {"total", 650},
                     {"items", json::array()}, {"created_at", "2024-05-01T09:00:00Z"}};
    server.loseAnswers("POST", "/api/orders/orders/", [sales, &server](const httplib::Request& request) {
      sales->take(request);
      server.keepAnswers("POST", "/api/orders/orders/");
    });
    server.route("POST", "/api/orders/orders/", [sales, order](const httplib::Request& request) {
      sales->take(request);
      return std::pair<int, json>{201, order};
    });
    ASSERT_NO_FATAL_FAILURE(sellBreadOffline(app));
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    const auto sends = [&] { return server.requestsTo("POST", "/api/orders/orders/"); };
    app.waitUntil([&] { return !sends().empty(); }, "the sale to be replayed");
    // Well before the push timer's next tick, which is two minutes from the session's start.
    app.waitUntil([&] { return sends().size() >= 2 && app.shows("Synced"); },
                  "the sale whose answer was lost to go again by itself and leave the chip");
    app.settle(server);
    app.screenshot("lost_replay_answer_sent_again");
    const auto sent = sends();
    ASSERT_EQ(sent.size(), 2u) << "the sale went out other than once more after its lost answer";
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
    EXPECT_EQ(sent.back().header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "the sale went again under a new key";
    EXPECT_EQ(sales->count(), 1u) << "the server holds the sale other than once";
  });
}

// The PATCH sends of the juice's price edit: their keys, in the order sent.
std::vector<std::string> priceEditKeys(AccountServer& server) {
  std::vector<std::string> keys;
  for (const auto& request : server.requestsTo("/api/products/7/")) {
    if (request.method == "PATCH") keys.push_back(request.header("X-Idempotency-Key"));
  }
  return keys;
}

// User 7 edits the juice's price in acme: the server takes the edit and its answer is lost, so the edit
// waits on the device. User 7 switches to shop and signs out there; the edit is held for user 7, and
// user 8 signed in to acme neither sends nor counts it. User 7 signs in again: the edit goes under the
// key of its first send, and the server holds it once.
TEST_F(AppWindowTest, APriceEditWhoseAnswerWasLostWaitsForItsUserAndGoesUnderItsFirstKey) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_product", "change_product"});
    const json juice{{"id", 7},          {"name", "Juice"},    {"selling_price", 1.17}, {"cost_price", 0.5},
                     {"tax_rate", 16.5}, {"is_taxable", true}, {"tags", json::array()}, {"stock_quantity", 4}};
    server.answer("/api/products/7/", juice);
    auto edits = std::make_shared<KeyedRecords>();
    auto take = [edits](const httplib::Request& request) { edits->take(request); };
    server.route("PATCH", "/api/products/7/", [take, juice](const httplib::Request& request) {
      take(request);
      json changed = juice;
      changed["selling_price"] = 1.5;
      return std::pair<int, json>{200, changed};
    });
    server.loseAnswers("PATCH", "/api/products/7/", take);
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 7, "acme Ltd"));

    async::spawn(appRouterOf(app).push("/products/7/edit"), "open the edit");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Product") && app.shows(find::key("product-name")); }))
        << "the edit never showed";
    app.click(find::key("section-Pricing"));
    ASSERT_TRUE(app.waitFor("Selling price with tax *"));
    replaceIn(app, "product-price", "1.50");
    app.click(find::text("Save changes"));
    app.waitUntil([&] { return !priceEditKeys(server).empty(); }, "the edit to be sent");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Edit Product"); }, 10s)) << "the edit waiting on the device kept the form";
    app.waitUntil([&] { return app.shows("1 pending"); }, "the edit to show as waiting, once");
    for (const bool dark : {false, true}) app.screenshot("edit_waiting_" + app.appearance(dark));
    app.resize(420, 800);
    app.screenshot("edit_waiting_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    const std::string key = priceEditKeys(server).front();
    ASSERT_FALSE(key.empty());

    // Signed out from shop, where nothing waits: the edit is held for user 7, and user 8 sends nothing.
    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 10s)) << "the sign-out never reached the sign-in screen";
    const std::size_t sentBefore = priceEditKeys(server).size();
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 8, "acme Ltd"));
    app.waitUntil([&] { return app.shows("Synced"); }, "the other user's chip to count nothing of the first user's");
    app.settle(server);
    EXPECT_EQ(priceEditKeys(server).size(), sentBefore) << "user 7's edit went under another user's session";
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 10s)) << "the other user's sign-out never reached the sign-in screen";

    // User 7 again, the answers coming through: the edit goes under its first key, once on the server.
    server.keepAnswers("PATCH", "/api/products/7/");
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 7, "acme Ltd"));
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "1 pending", [&] { return priceEditKeys(server).size() > sentBefore; }));
    app.settle(server);
    app.screenshot("edit_sent_for_its_user");
    for (const auto& each : priceEditKeys(server)) EXPECT_EQ(each, key) << "the edit went under a new key";
    EXPECT_EQ(edits->count(), 1u);
  });
}

// A sale and a customer added offline in acme, both refused once back online: the server's words show on
// the sync issues page for each, and the chip reads "2 failed". The customer, discarded by keyboard after
// the question, goes alone: every count drops by one, it is never sent again and the directory does not
// show it. The sale, retried once the server takes it, goes under its first key and is held once; nothing
// is left on the device.
TEST_F(AppWindowTest, TwoRefusedWritesOneDiscardedAndOneRetriedLeaveTheCountsAndTheServerRight) {
  std::vector<std::string> rights = quotationRights();
  for (const char* right : {"view_customer", "add_customer", "change_customer"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto orders = std::make_shared<KeyedRecords>();
    auto takeSales = std::make_shared<std::atomic<bool>>(false);
    server.route("POST", "/api/orders/orders/", [orders, takeSales](const httplib::Request& request) {
      if (!*takeSales) return std::pair<int, json>{422, {{"detail", "Bread loaf is no longer sold at this register."}}};
      orders->take(request);
      return std::pair<int, json>{201, {{"id", 79}, {"order_number", "ORD-0079"}, {"status", "completed"}, {"total", 650},
                                        {"items", json::array()}, {"created_at", "2024-05-01T09:00:00Z"}}};
    });
    server.route("POST", "/api/customers/customers/", [](const httplib::Request&) {
      return std::pair<int, json>{409, {{"phone", json::array({"A customer with this phone number already exists."})}}};
    });
    server.answer("/api/customers/customers/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_NO_FATAL_FAILURE(sellBreadOffline(app));
    appRouterOf(app).go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customers-add")); }, 10s)) << "the directory never showed offline";
    ASSERT_NO_FATAL_FAILURE(createOfflineBanda(app));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Add customer"); }, 15s)) << "offline, the customer was not kept";
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return app.shows("2 failed"); }, "both refused writes to count as failed", 60s);

    appRouterOf(app).go("/sync-issues");
    app.waitUntil([&] {
      return app.shows("Needs attention (2)") && app.shows("2 items need your attention") &&
             app.shows(find::textContaining("Bread loaf is no longer sold at this register.")) &&
             app.shows(find::textContaining("A customer with this phone number already exists."));
    }, "both refusals in the server's words on the sync issues page");
    app.settle(server);
    darkAndCompact(app, "two_refused");
    app.appearance(true);
    app.resize(1280, 720);
    app.settle(server);
    const std::string saleKey = server.requestsTo("POST", "/api/orders/orders/").front().header("X-Idempotency-Key");
    ASSERT_EQ(server.requestsTo("POST", "/api/customers/customers/").size(), 1u);
    const std::string customerKey = server.requestsTo("POST", "/api/customers/customers/").front().header("X-Idempotency-Key");
    EXPECT_NE(saleKey, customerKey);

    // The sale's details, by keyboard: the report of what it was, closed again with Escape.
    ASSERT_NO_FATAL_FAILURE(tabTo(app, "Details", issueCardShowing("Bread loaf is no longer sold")));
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("sync-issue-report")) &&
                                   app.shows(find::textContaining("\"request\": \"POST /api/orders/orders/\"")); },
                  "the sale's report in its details");
    app.resize(420, 820);
    app.screenshot("sale_details_compact_dark");
    app.resize(1280, 720);
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("sync-issue-report")); }, "Escape to close the details");

    // The customer's card, by keyboard: Discard asks first, and the question answers to Tab and Enter.
    const auto customerCard = issueCardShowing("A customer with this phone number already exists.");
    ASSERT_NO_FATAL_FAILURE(tabTo(app, "Discard", customerCard));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("discard-confirm")); }, 5s)) << "no question before discarding";
    app.screenshot("discard_question");
    for (int i = 0; i < 10 && !focusOn(app, "Discard", find::key("discard-confirm")); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusOn(app, "Discard", find::key("discard-confirm"))) << "Tab never reaches the question's Discard";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] {
      return app.shows("Discarded.") && app.shows("Needs attention (1)") && app.shows("1 item needs your attention") &&
             app.shows("1 failed") && !app.shows(find::textContaining("A customer with this phone number already exists."));
    }, "every count to drop by the one discarded write");
    EXPECT_TRUE(app.shows(find::textContaining("Bread loaf is no longer sold at this register."))) << "the discard took the sale too";
    app.settle(server);
    app.screenshot("one_discarded");

    // The sale, retried once the server takes it: under its first key, held once, and nothing waits.
    *takeSales = true;
    ASSERT_NO_FATAL_FAILURE(tabTo(app, "Retry", issueCardShowing("Bread loaf is no longer sold")));
    app.press(GDK_KEY_Return);
    app.waitUntil([&] {
      return orders->count() == 1 && app.shows("Needs attention (0)") && app.shows("Waiting (0)") && app.shows("Synced") &&
             app.shows("Everything is synced");
    }, "the retried sale to reach the server and leave the device", 30s);
    app.settle(server);
    darkAndCompact(app, "all_sent");
    for (const auto& request : server.requestsTo("POST", "/api/orders/orders/")) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), saleKey) << "the sale went under another key";
      EXPECT_EQ(request.header("X-Tenant-Schema"), "acme");
    }
    EXPECT_EQ(orders->count(), 1u);
    EXPECT_EQ(server.requestsTo("POST", "/api/customers/customers/").size(), 1u) << "the discarded customer was sent again";
    appRouterOf(app).go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customers-add")); }, 10s));
    app.settle(server);
    app.screenshot("directory_after_discard");
    EXPECT_FALSE(app.shows("Offline Banda")) << "the discarded customer still shows in the directory";
  });
}

// ---- refused writes across users and a restart ----

// The device's tea and drawer: tea leaves in the main store with the reasons Found and Damage; the drawer's
// entries of the till's session. A stock adjustment is refused (422); a drawer entry for cleaning supplies
// is refused (409) and one for the safe drop finds the server unavailable (503) until `taking` holds, after
// which the server takes each drawer entry into `entries` once per key.
void serveTheTeaAndTheDrawer(AccountServer& server, std::shared_ptr<std::atomic<bool>> taking, std::shared_ptr<KeyedRecords> entries) {
  server.grantAlso({"view_product", "manage_stock", "warehouse.add_stockadjustment", "view_cashmovement", "add_cashmovement",
                    "view_order", "view_invoice"});
  const json tea{{"id", 12}, {"name", "Tea leaves 500g"}, {"sku", "SKU-12"}, {"selling_price", 2400.0}, {"cost_price", 1650.0},
                 {"stock_quantity", 40}, {"is_active", true}, {"track_inventory", true},
                 {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}}}};
  server.answer("/api/products/12/", tea);
  server.answer("/api/warehouse/warehouses/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true}, {"is_default", true}}})}});
  server.answer("/api/warehouse/stock-items/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 5}, {"warehouse", 1}, {"warehouse_name", "Main store"}, {"product", 12},
                                           {"product_name", "Tea leaves 500g"}, {"quantity_on_hand", 40}, {"quantity_available", 40}}})}});
  server.answer("/api/warehouse/adjustment-reasons/",
                {{"count", 2}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Found"}, {"direction", "increase"}, {"is_active", true}},
                                          {{"id", 2}, {"name", "Damage"}, {"direction", "decrease"}, {"is_active", true},
                                           {"requires_approval", false}}})}});
  server.route("POST", "/api/warehouse/adjustments/", [](const httplib::Request&) {
    return std::pair<int, json>{422, {{"detail", "Tea leaves 500g is being counted in an open stock take."}}};
  });
  server.route("GET", "/api/pos-sessions/cash-movements/", [](const httplib::Request&) {
    return std::pair<int, json>{200, {{"results", json::array()}, {"links", {{"next", nullptr}}}}};
  });
  server.route("POST", "/api/pos-sessions/cash-movements/", [taking, entries](const httplib::Request& request) {
    const json body = json::parse(request.body, nullptr, false);
    const std::string reason = body.is_object() ? body.value("reason", std::string()) : std::string();
    if (!*taking) {
      if (reason == "Cleaning supplies") return std::pair<int, json>{409, {{"detail", "This drawer is awaiting a cash count."}}};
      return std::pair<int, json>{503, {{"detail", "Service unavailable"}}};
    }
    entries->take(request);
    return std::pair<int, json>{201, {{"id", reason == "Cleaning supplies" ? 61 : 62}, {"session", 40}, {"movement_type", "cash_out"},
                                      {"amount", reason == "Cleaning supplies" ? 200 : 500}, {"reason", reason}, {"status", "approved"}}};
  });
}

// At the till's drawer (the session open), a cash out of `amount` for `reason`.
void takeCashOut(AppWindow& app, const std::string& amount, const std::string& reason) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("cash-out")); })) << "no drawer of this session";
  app.click(find::key("cash-out"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("entry-amount")); }, 5s)) << "no entry sheet";
  typeInto(app, "entry-amount", amount);
  typeInto(app, "entry-reason", reason);
  app.click(find::key("submit-entry"));
  ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("entry-amount")); }, 10s)) << "the entry was not taken";
}

// The keys the first run of the program sent its writes under, kept for the run after the restart.
fs::path walkKeysFile() { return fs::path(std::getenv("XDG_RUNTIME_DIR")) / "refused-walk-keys.json"; }

// User 7 of acme, offline at the till, removes 3 damaged tea leaves from the stock and pays 200 out of the
// drawer for cleaning supplies and 500 to the safe. Back online the server refuses the adjustment (422) and
// the cleaning supplies (409) in its words, and has no time for the safe drop (503), which keeps waiting.
// User 7 switches to shop and signs out there; user 8 signs in to acme and then shop and finds nothing of
// user 7's counted, listed or sent; the program quits. Started again, user 7 signs in to acme: the refused
// writes need attention again with the server's words, the adjustment in words the user reads; the
// waiting drop goes under its first key. The adjustment is discarded after the question, alone; the
// cleaning supplies retried go under their first key. The server holds each drawer entry once and
// nothing is left on the device.
TEST_F(AppWindowTest, RefusedWritesOutliveASignOutAnotherUserAndARestartForTheirOwnUser) {
  std::error_code ignored;
  fs::remove(walkKeysFile(), ignored);
  run({}, [](AppWindow& app, AccountServer& server) {
    auto taking = std::make_shared<std::atomic<bool>>(false);
    auto entries = std::make_shared<KeyedRecords>();
    serveTheTeaAndTheDrawer(server, taking, entries);
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 7, "acme Ltd"));
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/products/12/stock-adjustment");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Adjustment") && app.shows("Found"); }, 10s)) << "no adjustment form";
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); })) << "the session never opened";

    // Offline: the adjustment and two drawer entries, each kept on the device. The drop comes last: a pass
    // that finds the server without time for a write holds back the writes after it, in their order.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    router->go("/products/12/stock-adjustment");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Adjustment") && app.shows("Found"); }, 10s)) << "no adjustment form offline";
    app.click(find::text("Remove Stock"));
    app.settle();
    typeInto(app, "adjustment-quantity", "3");
    app.resize(1280, 1000);
    app.click(find::text("Apply Adjustment"));
    app.waitUntil([&] { return app.shows("Stock adjustment saved offline and will sync when online"); }, "the adjustment kept offline");
    app.resize(1280, 720);
    app.click(find::text("Drawer Cash Log").first());
    // A manager sees every session's entries first; the switch leads to this session's drawer.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("all-sessions")) || app.shows(find::key("cash-out")); }))
        << "the drawer log never showed";
    if (app.shows(find::key("all-sessions"))) app.click(find::key("all-sessions"));
    ASSERT_NO_FATAL_FAILURE(takeCashOut(app, "200", "Cleaning supplies"));
    ASSERT_NO_FATAL_FAILURE(takeCashOut(app, "500", "Safe drop"));
    app.click(find::text("Offline (Manual)"));
    app.waitUntil([&] { return app.shows("3 items queued for this business."); }, "the sheet to count the three writes once each");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Sync & connection"); }, "Escape to close the sheet");
    EXPECT_TRUE(server.requestsTo("POST", "/api/pos-sessions/cash-movements/").empty()) << "a write went out while offline";

    // Back online: two refused in the server's words, one still waiting.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return app.shows("2 failed"); }, "the two refused writes to count as failed", 60s);
    router->go("/sync-issues");
    app.waitUntil([&] {
      return app.shows("Needs attention (2)") && app.shows("Waiting (1)") &&
             app.shows(find::textContaining("Tea leaves 500g is being counted in an open stock take.")) &&
             app.shows(find::textContaining("This drawer is awaiting a cash count."));
    }, "the refused writes in the server's words and the waiting one on the sync issues page");
    app.settle(server);
    darkAndCompact(app, "refused_before_sign_out");
    const auto adjustments = sendsByKey(server, "POST", "/api/warehouse/adjustments/");
    const auto drawer = sendsByKey(server, "POST", "/api/pos-sessions/cash-movements/");
    ASSERT_EQ(adjustments.size(), 1u);
    ASSERT_EQ(drawer.size(), 2u);
    json keys{{"drawer", json::array()}};
    for (const auto& [key, schemas] : drawer) {
      EXPECT_FALSE(key.empty());
      EXPECT_EQ(schemas.front(), "acme");
      keys["drawer"].push_back(key);
    }
    writeFile(walkKeysFile(), keys.dump());

    // A sign-out here asks first, telling the refused writes from the waiting one; Cancel keeps them all.
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Changes not synced"); }, 5s)) << "no question before deleting the writes";
    EXPECT_TRUE(app.shows("2 changes the server refused and 1 change waiting to sync are still on this device. Signing out "
                          "deletes them. Retry or discard the refused ones in Sync issues before signing out."));
    app.screenshot("sign_out_question_with_refused");
    app.click(find::key("sign-out-waiting-keep"));
    app.waitUntil([&] { return !app.shows("Changes not synced") && app.shows("Needs attention (2)") && app.shows("Waiting (1)"); },
                  "Cancel to keep the session and every write");

    // Signed out from shop, where nothing waits: no question, and acme's writes are held for user 7.
    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    app.waitUntil([&] { return app.shows("Synced"); }, "shop's chip to count nothing of acme's");
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 10s)) << "the sign-out never reached the sign-in screen";

    // User 8, in acme and then in shop: nothing of user 7's is counted, listed or sent.
    const std::size_t sent = server.requestsTo("POST", "/api/pos-sessions/cash-movements/").size() +
                             server.requestsTo("POST", "/api/warehouse/adjustments/").size();
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 8, "acme Ltd"));
    app.waitUntil([&] { return app.shows("Synced"); }, "the other user's chip to count nothing of user 7's");
    appRouterOf(app).go("/sync-issues");
    app.waitUntil([&] { return app.shows("Needs attention (0)") && app.shows("Waiting (0)") && app.shows("Everything is synced"); },
                  "the other user's sync issues to list nothing of user 7's");
    EXPECT_FALSE(app.shows(find::textContaining("This drawer is awaiting a cash count."))) << "user 7's refusal shows to user 8";
    app.settle(server);
    app.screenshot("other_user_acme_sync_issues");
    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    app.waitUntil([&] { return app.shows("Synced"); }, "the other user's chip in shop to count nothing of user 7's");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", "/api/pos-sessions/cash-movements/").size() +
                  server.requestsTo("POST", "/api/warehouse/adjustments/").size(),
              sent)
        << "a write of user 7's went under another user's session";
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 10s)) << "the other user's sign-out never reached the sign-in screen";
    // The sign-out is done once the sign-in button is offered again; then the program is closed.
    app.waitUntil([&] { return app.shows(find::text("Sign In")); }, "the sign-out to finish");
    app.settle(server);
  });

  if (HasFailure()) return;
  // The program started again.
  run({}, [](AppWindow& app, AccountServer& server) {
    auto taking = std::make_shared<std::atomic<bool>>(true);
    auto entries = std::make_shared<KeyedRecords>();
    serveTheTeaAndTheDrawer(server, taking, entries);
    std::ifstream in(walkKeysFile());
    const json keys = json::parse(in, nullptr, false);
    ASSERT_TRUE(keys.is_object()) << "the first run kept no keys";
    const std::set<std::string> drawerKeys(keys["drawer"].begin(), keys["drawer"].end());
    ASSERT_EQ(drawerKeys.size(), 2u);
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_NO_FATAL_FAILURE(signInAs(app, server, 7, "acme Ltd"));

    // The refused two need attention again; the waiting drop goes by itself or with the page's "Sync now".
    app.waitUntil([&] { return app.shows("2 failed"); }, "the two refused writes to need attention again");
    appRouterOf(app).go("/sync-issues");
    app.waitUntil([&] { return app.shows("Needs attention (2)"); }, "the refused writes on the sync issues page");
    if (app.shows("Waiting (1)")) {
      app.screenshot("drop_waiting_after_restart");
      app.click(find::text("Sync now"));
    }
    const auto adjustmentCard = issueCardShowing("Tea leaves 500g is being counted in an open stock take.");
    const auto drawerCard = issueCardShowing("This drawer is awaiting a cash count.");
    app.waitUntil([&] {
      return entries->count() == 1 && app.shows("Needs attention (2)") && app.shows("Waiting (0)") &&
             app.shows("2 items need your attention") && app.shows(adjustmentCard) && app.shows(drawerCard);
    }, "the drop sent, and user 7's refused writes with the server's words after the restart", 30s);
    app.settle(server);
    darkAndCompact(app, "refused_after_restart");
    EXPECT_TRUE(app.shows(find::text("New stock adjustment").inside(adjustmentCard)));
    EXPECT_TRUE(app.shows(find::text("Remove 3 Tea leaves 500g \u00b7 Damage").inside(adjustmentCard)))
        << "the adjustment does not say what it does";
    EXPECT_TRUE(app.shows(find::text("New cash movement").inside(drawerCard)));
    EXPECT_TRUE(app.shows(find::text("Amount 200").inside(drawerCard))) << "the drawer entry's figure is not shown";
    EXPECT_TRUE(app.shows(find::text("The server refused it").inside(adjustmentCard)));

    // The adjustment discarded by keyboard after the question: it alone goes.
    ASSERT_NO_FATAL_FAILURE(tabTo(app, "Discard", adjustmentCard));
    app.appearance(true);
    app.screenshot("discard_focused_dark");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("discard-confirm")); }, 5s)) << "no question before discarding";
    EXPECT_TRUE(app.shows("Discard this stock adjustment?"));
    app.screenshot("discard_adjustment_question");
    for (int i = 0; i < 10 && !focusOn(app, "Discard", find::key("discard-confirm")); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusOn(app, "Discard", find::key("discard-confirm"))) << "Tab never reaches the question's Discard";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] {
      return app.shows("Discarded.") && app.shows("Needs attention (1)") && app.shows("1 item needs your attention") &&
             app.shows("1 failed") && !app.shows(adjustmentCard) && app.shows(drawerCard);
    }, "every count to drop by the one discarded write");

    // The cleaning supplies retried by keyboard: under its first key, and nothing is left.
    ASSERT_NO_FATAL_FAILURE(tabTo(app, "Retry", drawerCard));
    app.press(GDK_KEY_Return);
    app.waitUntil([&] {
      return entries->count() == 2 && app.shows("Needs attention (0)") && app.shows("Waiting (0)") && app.shows("Synced") &&
             app.shows("Everything is synced");
    }, "the retried entry to reach the server and leave the device", 30s);
    app.settle(server);
    darkAndCompact(app, "all_settled_after_restart");
    const auto drawer = sendsByKey(server, "POST", "/api/pos-sessions/cash-movements/");
    for (const auto& [key, schemas] : drawer) {
      EXPECT_TRUE(drawerKeys.contains(key)) << "a drawer entry went under a new key";
      for (const auto& schema : schemas) EXPECT_EQ(schema, "acme");
      EXPECT_EQ(schemas.size(), 1u) << "a drawer entry went more than once after the restart";
    }
    EXPECT_EQ(drawer.size(), 2u);
    EXPECT_EQ(entries->count(), 2u);
    EXPECT_TRUE(server.requestsTo("POST", "/api/warehouse/adjustments/").empty()) << "the discarded adjustment was sent again";

    // The discarded adjustment took its 3 back off the device: the tea counts the server's 40, not 37.
    appRouterOf(app).go("/products/12/stock-adjustment");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Adjustment"); }, 10s)) << "no adjustment form";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Current Stock: 40 pc"); }, 10s))
        << "the discarded adjustment's change stays in the device's stock";
    app.screenshot("tea_after_discard");
  });
}

}  // namespace
