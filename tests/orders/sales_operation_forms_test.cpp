// The desk's forms on the headless tester against the loopback server, which keeps one refund, one deposit
// payment and one lost sale per idempotency key: a refund whose outcome is unknown and that is pressed again
// is recorded once; a refund or an invoice paid from a deposit whose answer was lost is found on what the
// server holds and not offered again; an exchange cannot refund more than is due; a lost sale saved offline waits as pending and is created
// once. And the bounds of the exchange figures.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"
#include "screens/sales/sales_operation_forms.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "support/open_stock_lines.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using namespace sales_forms;

TEST(ExchangeFigures, BoundsOfTheReturnAndTheMoney) {
  // The expected texts below are built with PriceFormatter::format, so it is configured before the
  // cases are made.
  PriceFormatter::configure();
  OrderItem line;
  line.id = 31;
  line.quantity = 2;
  line.unitPrice = 15;
  Product dearer = Product::fromJson({{"id", 5}, {"name", "Boots"}, {"selling_price", 45}});
  Product cheaper = Product::fromJson({{"id", 6}, {"name", "Socks"}, {"selling_price", 5}});
  struct Case {
    const char* name;
    ExchangeInput input;
    // A pointer to the one error that the case is about. Errors on other fields are not looked at,
    // so a case can leave them as they fall.
    std::optional<std::string> ExchangeErrors::*field;
    std::optional<std::string> error;
  };
  // Each case changes a fresh copy of the same input: both pieces of the line returned at 15.00
  // with no replacement, which makes 30 due back.
  auto with = [&](auto change) {
    ExchangeInput input{.line = line, .quantityReturned = "2", .returnUnitValue = "15.00"};
    change(input);
    return input;
  };
  // The bounds come from the line and the replacement. Two pieces at 15 make 30 due, so 30 passes
  // and 30.01 fails. A replacement at 5 lowers that to 30 - 5 = 25. With one at 45 the customer
  // owes money, the refund field is hidden and its 99 is ignored. Returning one piece for the 45
  // product leaves 30 to collect, so a balance of zero is refused.
  const std::vector<Case> cases{
      {"all of the line", with([](ExchangeInput&) {}), &ExchangeErrors::quantityReturned, std::nullopt},
      {"more than was sold", with([](ExchangeInput& i) { i.quantityReturned = "3"; }), &ExchangeErrors::quantityReturned,
       "Only 2 sold on this line"},
      {"above the sold price", with([](ExchangeInput& i) { i.returnUnitValue = "15.01"; }), &ExchangeErrors::returnUnitValue,
       "More than the sold price of " + PriceFormatter::format(15)},
      {"a zero value", with([](ExchangeInput& i) { i.returnUnitValue = "0"; }), &ExchangeErrors::returnUnitValue, std::nullopt},
      {"the refund due", with([](ExchangeInput& i) { i.refundAmount = "30"; }), &ExchangeErrors::refundAmount, std::nullopt},
      {"more than the refund due", with([](ExchangeInput& i) { i.refundAmount = "30.01"; }), &ExchangeErrors::refundAmount,
       "Only " + PriceFormatter::format(30) + " is due"},
      {"a cheaper replacement lowers the bound", with([&](ExchangeInput& i) { i.replacement = cheaper; i.refundAmount = "30"; }),
       &ExchangeErrors::refundAmount, "Only " + PriceFormatter::format(25) + " is due"},
      {"a hidden refund is not checked", with([&](ExchangeInput& i) { i.replacement = dearer; i.refundAmount = "99"; i.balanceCollected = "15"; }),
       &ExchangeErrors::refundAmount, std::nullopt},
      {"a balance of zero", with([&](ExchangeInput& i) { i.replacement = dearer; i.quantityReturned = "1"; }), &ExchangeErrors::balanceCollected,
       "Enter a value greater than zero"},
  };
  for (const auto& c : cases) EXPECT_EQ(exchangeRules(c.input).*(c.field), c.error) << c.name;

  // Returning 2 at 15.00 for one at 45.00: 30 back, 45 out, 15 to collect.
  const ExchangeInput swap = with([&](ExchangeInput& i) { i.replacement = dearer; });
  // The difference between the two values goes to one side only: 45 - 30 gives a balance of 15,
  // and the refund due is 0 rather than -15.
  const ExchangeFigures figures = exchangeFigures(swap);
  EXPECT_EQ(figures.returnedValue, 30);
  EXPECT_EQ(figures.replacementValue, 45);
  EXPECT_EQ(figures.balanceDue, 15);
  EXPECT_EQ(figures.refundDue, 0);
  // A refund prefilled before the dearer product was chosen is off screen now: it sends 0.
  ExchangeInput hidden = swap;
  hidden.refundAmount = "30.00";
  hidden.balanceCollected = "15.00";
  // The hidden 30.00 must not reach the server, or the exchange would both refund and collect
  // money. The reason is trimmed on the way, so " Size " is sent as "Size".
  const json body = exchangeBody(9, " Size ", hidden, false);
  EXPECT_EQ(body["refund_amount"], 0.0);
  EXPECT_EQ(body["balance_paid_amount"], 15.0);
  EXPECT_EQ(body["reason"], "Size");
  // The typed texts go out as numbers. A returned item names the order line it came from, while
  // the replacement names a product and takes its selling price.
  EXPECT_EQ(body["items"][0], (json{{"direction", "returned"}, {"original_order_item_id", 31}, {"quantity", 2.0}, {"unit_price", 15.0},
                                    {"condition", "not_resalable"}, {"restock", false}}));
  EXPECT_EQ(body["items"][1], (json{{"direction", "replacement"}, {"product_id", 5}, {"quantity", 1.0}, {"unit_price", 45.0}}));
  // A draft sends neither amount.
  ExchangeInput draft = swap;
  // With completeNow off no money changes hands yet, so the body leaves the key out instead of
  // sending 0.
  draft.completeNow = false;
  EXPECT_FALSE(exchangeBody(9, "Size", draft, true).contains("refund_amount"));
  // A cleared unit value falls back to the line's price for the figures.
  EXPECT_EQ(exchangeFigures(with([](ExchangeInput& i) { i.returnUnitValue = ""; })).returnedValue, 30);
}

class SalesFormsTest : public LoopbackScreenTest {
 protected:
  SalesFormsTest() : LoopbackScreenTest({"orders.add_customerdeposit", "orders.change_customerdeposit", "orders.add_salesexchange",
                                         "orders.add_lostsale"}) {
    // The forms are installed before the router below builds the desk that opens them.
    installSalesOperationForms();
    // One handler serves all GETs by exact path. A path without a branch gets an empty list rather
    // than an error, so the desk's other lookups settle quietly. Branches that read figures
    // changed by the POST handlers take the mutex first.
    server.get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/api/orders/customer-deposits/") {
        std::lock_guard lock(mutex);
        return answer(res, 200, {{"results", json::array({{{"id", 8}, {"deposit_number", "DEP-8"}, {"balance", depositBalance},
                                                           {"customer_id", 4}, {"status", "active"}}})}});
      }
      if (req.path == "/api/orders/customer-deposits/balance/") {
        std::lock_guard lock(mutex);
        return answer(res, 200, {{"balance", depositBalance}});
      }
      if (req.path == "/api/orders/invoices/") {
        std::lock_guard lock(mutex);
        json rows = json::array();
        // An invoice counts as paid once less than half a cent is owed. Repeated subtraction of
        // doubles can leave a tiny rest, and comparing with zero would keep such an invoice in the
        // list.
        if (invoiceOwes > 0.005) rows.push_back({{"id", 12}, {"invoice_number", "INV-12"}, {"amount_due", invoiceOwes}});
        return answer(res, 200, {{"results", rows}});
      }
      // The sale has one shirt at 20, which sets the limits that the exchange tests run into: at
      // most 1 returned and at most 20 refunded.
      if (req.path == "/api/orders/orders/") {
        return answer(res, 200, {{"results", json::array({{{"id", 9}, {"order_number", "ORD-9"}, {"total", 20},
                                                           {"items", json::array({{{"id", 31}, {"product_name", "Shirt"}, {"quantity", 1},
                                                                                   {"unit_price", 20}}})}}})}});
      }
      if (req.path == "/api/orders/lost-sales/") {
        std::lock_guard lock(mutex);
        json rows = json::array();
        // One row per key, so a lost sale created twice under different keys would be listed
        // twice.
        for (const auto& [key, id] : lostSales) rows.push_back({{"id", id}, {"reference", "LOST-" + std::to_string(id)}});
        return answer(res, 200, {{"results", rows}});
      }
      if (req.path == "/api/orders/lost-sales/summary/") return answer(res, 200, {{"open_count", 0}, {"frequently_requested", json::array()}});
      // The status is live: the draft turns into "completed" once the complete route below has
      // been called.
      if (req.path == "/api/orders/exchanges/") {
        std::lock_guard lock(mutex);
        return answer(res, 200, {{"results", json::array({{{"id", 71}, {"exchange_number", "EXC-71"}, {"status", exchangeStatus},
                                                           {"balance_due", 0}, {"refund_due", 0}}})}});
      }
      if (req.path == "/api/warehouse/stock-items/") {
        std::lock_guard lock(mutex);
        // The 31 here is the shirt's product id, which the stock tests ask for. The sale's line
        // also has the id 31, but that one is an order item.
        const json line{{"id", 310}, {"warehouse", 1}, {"warehouse_name", "Main"}, {"product", 31}, {"product_name", "Shirt"},
                        {"quantity_on_hand", shirtsOnHand}, {"quantity_reserved", 0}, {"quantity_available", shirtsOnHand}};
        return answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({line})}});
      }
      return answer(res, 200, {{"results", json::array()}});
    });
    server.post(R"(/api/orders/customer-deposits/8/refund/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const json body = json::parse(req.body);
      // emplace inserts only a key it doesn't hold yet, so the balance falls once per key. A 40
      // refund takes 100 to 60; the same key sent again leaves 60 and still gets a normal answer,
      // as a server honouring the key would give.
      if (refunds.emplace(req.get_header_value("X-Idempotency-Key"), body).second) depositBalance -= body["amount"].get<double>();
      answer(res, 200, {{"id", 8}, {"balance", depositBalance}});
    });
    server.post(R"(/api/orders/invoices/12/pay-from-deposit/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const json body = json::parse(req.body);
      // The deposit and the invoice fall together by the same amount, and only for a new key.
      // Moving one of them outside this branch would make a repeated payment count twice.
      if (depositPayments.emplace(req.get_header_value("X-Idempotency-Key"), body).second) {
        depositBalance -= body["amount"].get<double>();
        invoiceOwes -= body["amount"].get<double>();
      }
      answer(res, 200, {{"id", 12}, {"amount_due", invoiceOwes}});
    });
    // The cancel fails with a 502 each time and changes nothing here. Its detail text is there so
    // a test can check that it isn't shown to the user.
    server.post(R"(/api/orders/customer-deposits/8/cancel/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 502, {{"detail", "Upstream ledger timed out."}});
    });
    // This route has no key check: each call adds another shirt. The test that uses it therefore
    // also counts the requests.
    server.post("/api/orders/exchanges/71/complete/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      exchangeStatus = "completed";
      shirtsOnHand += 1;  // the returned shirt goes back to stock
      answer(res, 200, {{"id", 71}, {"exchange_number", "EXC-71"}, {"status", "completed"}});
    });
    server.post("/api/orders/exchanges/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // Only an exchange completed at once moves stock; a draft, or a body without the key, leaves
      // it as it is. Every body is stored below whatever its key, so one sent twice would show as
      // two.
      if (json::parse(req.body).value("complete", false)) shirtsOnHand += 1;
      exchanges.push_back(json::parse(req.body));
      answer(res, 201, {{"id", 70}, {"exchange_number", "EXC-70"}});
    });
    server.post("/api/orders/lost-sales/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // The id is worked out before the insertion, so the first lost sale gets 300 and the next
      // 301. For a known key `entry` points at the row already held, and the answer repeats its
      // id.
      const auto [entry, fresh] = lostSales.emplace(req.get_header_value("X-Idempotency-Key"), 300 + static_cast<int>(lostSales.size()));
      answer(res, 201, {{"id", entry->second}, {"reference", "LOST-" + std::to_string(entry->second)}});
    });
    // The wrapper goes around the fixture's own transport and is installed before the router
    // starts, so the desk's requests pass through it from the first one. The inner transport stays
    // in use for counting the transfers in flight.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 1600});
    startRouter({{.path = "/sales/operations", .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<SalesOperationsScreen>();
                  }}},
                "/sales/operations");
  }
  // The server's handlers lock this class's mutex and change its figures, so the screen is ended
  // while those members still exist.
  ~SalesFormsTest() override { endScreen(); }

  // The key must hold exactly one editable text. The cast relies on the search by type, which
  // finds only elements made for ui::EditableText.
  std::string fieldText(const char* key) {
    return static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key(key)))).controller().text();
  }
  // The new exchange form, on the sale ORD-9 (its one line, a shirt).
  void newExchangeOfSale9() {
    // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE. The last wait is for the refund field, which appears once
    // the sale is chosen.
    tester.tap(find::text("New exchange"));
    ASSERT_TRUE(waitFor(find::text("Create exchange"))) << shownTexts();
    tester.tap(find::text("Search sale"));
    ASSERT_TRUE(waitFor(find::key("sale-9"))) << shownTexts();
    tester.tap(find::key("sale-9"));
    ASSERT_TRUE(waitFor(find::key("exchange-refund"))) << shownTexts();
  }
  void openTab(const char* label) {
    ASSERT_TRUE(waitFor(find::text(label))) << shownTexts();
    tester.tap(find::text(label));
    // Waiting for the transfers to end matters to the tests that lose an answer: the counters on
    // `losing` apply to the next request, which must be the save and not a lookup that the tab is
    // still making.
    ASSERT_TRUE(pumpUntil([&] { return transport->transfersInFlight() == 0; }));
  }

  // Each counter spoils that many coming requests: dropsNext breaks the connection before the
  // server gets the request, losesNext lets the server act but loses its answer, and failsNext
  // turns the answer into a 503 after the server has acted.
  std::shared_ptr<testsupport::LosingTransport> losing;
  // Guards the figures below, which the server's handlers and the test body share. Don't hold it
  // while pumping: a handler would wait for it, its answer would not come, and the pump would run
  // out of time.
  std::mutex mutex;
  std::map<std::string, json> refunds;   // key → body
  std::map<std::string, json> depositPayments;  // key → body, of invoice 12 paid from the deposit
  double depositBalance = 100;  // what deposit 8 holds (under `mutex`)
  double invoiceOwes = 30;      // what invoice 12 of the deposit's customer owes (under `mutex`)
  std::map<std::string, int> lostSales;  // key → the lost sale made for it
  // The bodies in order of arrival, duplicates included.
  std::vector<json> exchanges;
  std::string exchangeStatus = "draft";  // of the exchange EXC-71
  // Starts at 4 and grows by one with each completed exchange, so the tests can tell from 5 or 6
  // how many the open stock lines have caught up with.
  double shirtsOnHand = 4;               // the server's stock line of the shirt
};

TEST_F(SalesFormsTest, ARefundPressedAgainAfterItsAnswerWasLostIsRecordedOnce) {
  openTab("Deposits");
  ASSERT_TRUE(waitFor(find::text("DEP-8"))) << shownTexts();
  tester.tap(find::text("Refund"));
  ASSERT_TRUE(waitFor(find::text("Refund DEP-8"))) << shownTexts();
  // The dialog starts with the whole balance, which is also the limit: one cent more is refused in
  // the form, before anything is sent.
  EXPECT_EQ(fieldText("refund-amount"), "100.00");
  tester.enterText(find::key("refund-amount"), "100.01");
  tester.tap(find::key("refund-save"));
  ASSERT_TRUE(waitFor(find::text("Only " + PriceFormatter::format(100) + " is left")));
  tester.enterText(find::key("refund-amount"), "40");
  losing->dropsNext = 1;  // the connection breaks before the server takes the refund
  tester.tap(find::key("refund-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(tester.exists(find::key("refund-save"))) << "an unknown outcome not found on the deposit leaves the dialog open";
  // The broken connection counts against the network's state, so it is marked reachable again and
  // the next press is sent instead of being treated as offline.
  ConnectivityService::instance().markReachable();
  // Another amount is not sent while the first may have been recorded.
  tester.enterText(find::key("refund-amount"), "45");
  // The form remembers the attempt whose outcome is unknown. If 45 went out now and the first 40
  // had been recorded after all, the customer would get both.
  tester.tap(find::key("refund-save"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  // Neither press has reached the server: the first broke on the way and the second was held back
  // by the form. The single request counted further down is therefore the third press.
  EXPECT_TRUE(server.requestsTo("/api/orders/customer-deposits/8/refund/").empty());
  tester.enterText(find::key("refund-amount"), "40");
  losing->losesNext = 1;  // the same refund is recorded; its answer is lost, and the deposit read again shows it
  tester.tap(find::key("refund-save"));
  ASSERT_TRUE(waitFor(find::text("Deposit refunded"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("refund-save")); })) << "closed once found";
  EXPECT_EQ(server.requestsTo("/api/orders/customer-deposits/8/refund/").size(), 1u);
  std::lock_guard lock(mutex);
  ASSERT_EQ(refunds.size(), 1u);
  // rfind with position 0 tests for a prefix: the key must start with "deposit-refund-".
  EXPECT_EQ(refunds.begin()->first.rfind("deposit-refund-", 0), 0u);
  EXPECT_EQ(refunds.begin()->second, (json{{"amount", 40.0}, {"payment_method", "cash"}, {"reference", ""}, {"notes", ""}}));
}

// A refund of a deposit, or an invoice paid from it, recorded although its answer does not come back (a
// time-out, or a 503): what the server holds read again shows it, so the dialog says it was done and
// closes rather than offering it again; nothing more is sent.
struct DepositMoneyCase {
  const char* name;
  const char* action;  // the deposit card's button
  // `field` and `save` are widget keys, looked up with find::key, while `action` and `done` are
  // texts on the screen. `amount` is typed as it stands.
  const char* field;
  const char* amount;
  const char* save;
  const char* path;
  const char* done;
};

TEST_F(SalesFormsTest, DepositMoneyRecordedWhoseAnswerWasLostIsFoundAndItsDialogCloses) {
  const DepositMoneyCase cases[] = {
      {"refund", "Refund", "refund-amount", "20", "refund-save", "/api/orders/customer-deposits/8/refund/", "Deposit refunded"},
      {"invoice paid", "Pay an invoice", "pay-amount", "10", "pay-save", "/api/orders/invoices/12/pay-from-deposit/",
       "Invoice paid from the deposit"}};
  openTab("Deposits");
  for (const DepositMoneyCase& c : cases) {
    // Two actions with two lost answers each make four saves on one open screen, so every round
    // must leave the desk as the next expects it: online, with the dialog closed and the message
    // gone.
    for (const testsupport::UnknownOutcome& outcome : {testsupport::kUnknownOutcomes[0], testsupport::kUnknownOutcomes[1]}) {
      SCOPED_TRACE(std::string(c.name) + ", " + outcome.name);
      ConnectivityService::instance().markReachable();
      // The server's record grows over the rounds, so each round compares with the count taken
      // before its own save.
      const std::size_t sent = server.requestsTo(c.path).size();
      ASSERT_TRUE(waitFor(find::text(c.action))) << shownTexts();
      tester.tap(find::text(c.action));
      ASSERT_TRUE(waitFor(find::key(c.field))) << shownTexts();
      tester.enterText(find::key(c.field), c.amount);
      // outcome.next points to one of the transport's counters, so this spoils the next request in
      // the way that the round is about.
      losing.get()->*outcome.next = 1;
      tester.tap(find::key(c.save));
      ASSERT_TRUE(waitFor(find::text(c.done))) << shownTexts();
      ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(c.save)); })) << "closed once found";
      EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
      EXPECT_EQ(server.requestsTo(c.path).size(), sent + 1) << "found, it is not sent again";
      // The two rounds of an action end in the same message. Without waiting for it to go, the
      // next round would find the old one and pass before its own save was answered.
      ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text(c.done)) && transport->transfersInFlight() == 0; }));  // off the bar
    }
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(refunds.size(), 2u) << "each recorded once";
  EXPECT_EQ(depositPayments.size(), 2u) << "each recorded once";
  // Two refunds of 20 and two payments of 10 leave 100 - 40 - 20 = 40 on the deposit, and the
  // invoice falls from 30 to 10. A save counted twice would show in these sums.
  EXPECT_DOUBLE_EQ(depositBalance, 40);
  EXPECT_DOUBLE_EQ(invoiceOwes, 10);
}

// A deposit's cancel answered with a server error may have gone through: the desk says so in the house's words,
// never the server's text, and reads its deposits again.
TEST_F(SalesFormsTest, ADepositCancelAnsweredWithAServerErrorReadsTheDepositsAgain) {
  openTab("Deposits");
  ASSERT_TRUE(waitFor(find::key("Deposits-8-Cancel"))) << shownTexts();
  // Opening the tab has read the deposits already, so only a higher count than this proves a new
  // read after the cancel.
  const std::size_t reads = server.requestsTo("/api/orders/customer-deposits/").size();
  tester.tap(find::key("Deposits-8-Cancel").first());
  ASSERT_TRUE(waitFor(find::key("deposit-cancel-confirm"))) << shownTexts();
  tester.tap(find::key("deposit-cancel-confirm").first());
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Upstream ledger"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/orders/customer-deposits/").size() > reads; }))
      << "the deposits are read again";
  // The cancel itself is not repeated: after an unknown outcome the desk reads the list instead of
  // sending again.
  EXPECT_EQ(server.requestsTo("/api/orders/customer-deposits/8/cancel/").size(), 1u);
}

TEST_F(SalesFormsTest, AnExchangeCannotRefundMoreThanIsDue) {
  openTab("Exchanges");
  ASSERT_NO_FATAL_FAILURE(newExchangeOfSale9());
  // One shirt at 20 returned with nothing in exchange makes 20 due.
  EXPECT_EQ(fieldText("exchange-refund"), "20.00");  // the refund due, prefilled
  tester.enterText(find::key("exchange-reason"), "Too small");
  tester.enterText(find::key("exchange-refund"), "25");
  tester.tap(find::key("exchange-save"));
  ASSERT_TRUE(waitFor(find::text("Only " + PriceFormatter::format(20) + " is due"))) << shownTexts();
  // The sale had one shirt, so a quantity of 2 is refused although the refund of 25 would now be
  // below the 40 it works out to.
  tester.enterText(find::key("exchange-quantity"), "2");
  tester.tap(find::key("exchange-save"));
  ASSERT_TRUE(waitFor(find::text("Only 1 sold on this line")));
  {
    // Both refusals come from the form alone; the server has received no exchange so far.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(exchanges.empty());
  }
  tester.enterText(find::key("exchange-quantity"), "1");
  // The refund field still holds the 25 typed earlier, which is over the limit again once the
  // quantity is back to 1.
  tester.enterText(find::key("exchange-refund"), "20");
  tester.tap(find::key("exchange-save"));
  ASSERT_TRUE(waitFor(find::text("Exchange completed"))) << shownTexts();
  std::lock_guard lock(mutex);
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges.front()["refund_amount"], 20.0);
  EXPECT_EQ(exchanges.front()["balance_paid_amount"], 0.0);
  EXPECT_EQ(exchanges.front()["original_order_id"], 9);
  // Only the returned line is sent, since no replacement was chosen.
  EXPECT_EQ(exchanges.front()["items"].size(), 1u);
}

// An exchange completed, at once or later from its draft, moves stock on the server: the stock lines open
// elsewhere read it again and show it.
TEST_F(SalesFormsTest, AnExchangeCompletedShowsInTheOpenStockLines) {
  // These stock lines share the desk's providers and stand for another screen that is open at the
  // same time. They must have loaded 4 before the exchange, or a later 5 could come from a first
  // load rather than from reading again.
  testsupport::OpenStockLines stock(providers());
  ASSERT_TRUE(pumpUntil([&] { return stock.onHand(31) == 4.0; })) << "the stock lines never loaded";
  openTab("Exchanges");
  ASSERT_TRUE(waitFor(find::key("Exchanges-71-Complete"))) << shownTexts();
  tester.tap(find::key("Exchanges-71-Complete"));
  ASSERT_TRUE(waitFor(find::key("complete-save"))) << shownTexts();
  tester.tap(find::key("complete-save"));
  ASSERT_TRUE(waitFor(find::text("Exchange completed"))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/orders/exchanges/71/complete/").size(), 1u);
  // The complete route added the returned shirt, 4 + 1 = 5, and the open lines must show it
  // without being asked.
  EXPECT_TRUE(pumpUntil([&] { return stock.onHand(31) == 5.0; })) << "the stock lines still show the stock before the completion";

  ASSERT_NO_FATAL_FAILURE(newExchangeOfSale9());
  tester.enterText(find::key("exchange-reason"), "Too small");
  tester.tap(find::key("exchange-save"));
  // The wait looks at the server's list, because the text "Exchange completed" may still be on
  // screen from the first exchange. This second one makes 5 + 1 = 6.
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard lock(mutex);
    return exchanges.size() == 1u;
  })) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return stock.onHand(31) == 6.0; })) << "the stock lines still show the stock before the exchange";
}

// An exchange kept on the device while offline moves the server's stock only once it is sent: the stock
// lines open elsewhere read it again after that push, not only when it was kept.
TEST_F(SalesFormsTest, AnExchangeKeptOfflineShowsInTheOpenStockLinesOnceSent) {
  testsupport::OpenStockLines stock(providers());
  ASSERT_TRUE(pumpUntil([&] { return stock.onHand(31) == 4.0; })) << "the stock lines never loaded";
  openTab("Exchanges");
  ASSERT_NO_FATAL_FAILURE(newExchangeOfSale9());
  tester.enterText(find::key("exchange-reason"), "Too small");
  // The device goes offline only after the sale has been found and the form filled from it, since
  // those lookups need the server.
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::key("exchange-save"));
  ASSERT_TRUE(pumpUntil([&] {
    // One item in the queue means that the exchange was kept on the device. The stock still reads
    // 4 below, as the server knows nothing of it yet.
    return tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).size() == 1u;
  })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return transport->transfersInFlight() == 0; }));
  EXPECT_EQ(stock.onHand(31), 4.0);

  goOnline();
  // Each turn starts a push unless one is running, because a single push could end without sending
  // the item. The mutex is taken only for the check and let go between turns, so the handler can
  // store the exchange.
  ASSERT_TRUE(pumpUntil([&] {
    if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
    std::lock_guard lock(mutex);
    return !exchanges.empty();
  }));
  EXPECT_TRUE(pumpUntil([&] { return stock.onHand(31) == 5.0; })) << "the stock lines still show the stock before the exchange was sent";
  // Locked only after the last pump, because answering the stock lines needs the same mutex.
  std::lock_guard lock(mutex);
  EXPECT_EQ(exchanges.size(), 1u);
}

// A create whose answer was a 503 may have been made: the form stays with what was typed, and saved again it
// goes under the first attempt's key, so the server holds one lost sale.
TEST_F(SalesFormsTest, ALostSaleSavedAgainAfterA503IsRecordedOnce) {
  openTab("Lost Sales");
  tester.tap(find::text("Record lost sale"));
  ASSERT_TRUE(waitFor(find::key("lost-save"))) << shownTexts();
  tester.enterText(find::key("lost-product"), "Green tea");
  // The server takes this request and records the lost sale, but the form sees a 503 and can't
  // know that.
  losing->failsNext = 1;
  tester.tap(find::key("lost-save"));
  // Said inside the form: the desk's messages lie under it.
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("form-error"))))
      << shownTexts();
  ASSERT_TRUE(tester.exists(find::key("lost-save"))) << "the form closed after an unknown outcome";
  EXPECT_EQ(fieldText("lost-product"), "Green tea");
  // Pressed again with nothing changed, so the form treats it as the same lost sale and not as a
  // new one.
  tester.tap(find::key("lost-save"));
  ASSERT_TRUE(waitFor(find::text("Lost sale recorded"))) << shownTexts();
  std::vector<std::string> keys;
  for (const auto& request : server.requestsTo("/api/orders/lost-sales/")) {
    // The list is read from the same path with GET, so only the POSTs are counted as saves.
    if (request.method == "POST") keys.push_back(request.header("X-Idempotency-Key"));
  }
  ASSERT_EQ(keys.size(), 2u);
  // The equal keys are what keeps the server at one row: its handler finds the first entry again
  // and answers with the same id.
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_EQ(keys[0].rfind("lost-sale-", 0), 0u);
  std::lock_guard lock(mutex);
  EXPECT_EQ(lostSales.size(), 1u);
}

TEST_F(SalesFormsTest, ALostSaleSavedOfflineWaitsAsPendingAndIsCreatedOnce) {
  openTab("Lost Sales");
  tester.tap(find::text("Record lost sale"));
  ASSERT_TRUE(waitFor(find::key("lost-save"))) << shownTexts();
  ASSERT_TRUE(goOfflineOnceSettled());  // once the form's lookups are in
  // Spaces alone count as no product, and a quantity of 0 is refused as well. Both errors appear
  // after a single press, and offline saving goes through the same checks as online.
  tester.enterText(find::key("lost-product"), "   ");
  tester.enterText(find::key("lost-quantity"), "0");
  tester.tap(find::key("lost-save"));
  ASSERT_TRUE(waitFor(find::text("Required")));
  EXPECT_TRUE(tester.exists(find::text("Enter a value greater than zero")));
  tester.enterText(find::key("lost-product"), "Green tea");
  tester.enterText(find::key("lost-quantity"), "0.5");
  tester.tap(find::key("lost-save"));
  ASSERT_TRUE(waitFor(find::text("Lost sale recorded — pending sync"))) << shownTexts();
  // The queued body is what will be sent later, so its content is checked here. A quantity of 0.5
  // is kept as a fraction, the reason is the one the form starts with, and without a chosen
  // customer the key is left out.
  const auto queued = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front()["data"]["product_name"], "Green tea");
  EXPECT_EQ(queued.front()["data"]["requested_quantity"], 0.5);
  EXPECT_EQ(queued.front()["data"]["reason"], "not_stocked");
  EXPECT_FALSE(queued.front()["data"].contains("customer_id"));

  goOnline();
  // The push is started again on each turn until the server holds the lost sale, in case one ends
  // before the item has gone out.
  ASSERT_TRUE(pumpUntil([&] {
    if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
    std::lock_guard lock(mutex);
    return !lostSales.empty();
  }));
  // The lost sale reaches the server before the push that sent it has finished. That push is
  // waited for first, and then another runs to its end: an item left in the queue and sent again
  // under a new key would make a second row.
  ASSERT_TRUE(pumpUntil([&] { return !SyncService::instance().pushRunning(); }));
  if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
  ASSERT_TRUE(pumpUntil([&] { return !SyncService::instance().pushRunning(); }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(lostSales.size(), 1u);
}

}  // namespace
