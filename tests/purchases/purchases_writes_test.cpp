// The purchasing writes against the loopback server and a real database file: the wire of every write,
// one key from the online attempt to the last replay, an order made offline, submitted and edited that
// reaches the server as one order, approvals that are never queued, a supplier's portal login that never
// stays on the device, and offline writes that land whole or not at all.
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "data/services/write_outcome.hpp"
#include "purchases/purchases_server_fixture.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;
using contract::Key;
using contract::Wire;

// Drives the repository's write calls against a small in-memory order ledger and then looks at
// four places: what the server was sent, what the ledger holds, what the device cached and what
// waits in the sync queue. The constructor scripts the ledger, and a test may add a script of its
// own where it needs other answers. A typical test sets the connection or tells the transport to
// lose something, makes a write, checks the cache and queue, then calls goOnline() and push() and
// checks that the replay settled on the same record. The ledger's fields are shared with the
// server's handler, so ledgerMutex guards them once requests can arrive.
class PurchasesWritesTest : public PurchasesServerTest {
 protected:
  PurchasesWritesTest() {
    // The server's purchase orders: one per idempotency key of a create.
    script([this](const httplib::Request& request) -> std::optional<Answer> {
      // Both patterns are matched against the whole path, so this one does not take an action's
      // path. Neither takes a minus sign: a request for a temporary id such as
      // /purchase-orders/-5/submit/ matches nothing here and is left unanswered by this handler,
      // so an id that was not rewritten before a replay cannot change the ledger.
      static const std::regex one("/api/purchases/purchase-orders/(\\d+)/");
      static const std::regex action("/api/purchases/purchase-orders/(\\d+)/(submit|approve|send_order|update_status)/");
      // httplib runs handlers on its own threads while the tests read and reset the ledger from
      // theirs. The lock is held for the whole request, so finding a key and recording its order
      // are one step.
      std::lock_guard lock(ledgerMutex);
      std::smatch match;
      // With exceptions turned off, a body that is not JSON gives a discarded value instead of a
      // throw. Requests that carry no usable body can therefore still reach the branches that do
      // not look at it.
      const json body = json::parse(request.body, nullptr, false);
      if (request.path == "/api/purchases/purchase-orders/" && request.method == "POST") {
        // Refusing comes before the key is looked up, so a refused create leaves neither an order
        // nor its key behind. The counter falls by one per refused create: with refusals at 1, the
        // first create gets the 400 and the next one is recorded.
        if (refusals > 0) {
          --refusals;
          return Answer{400, {{"detail", "Supplier is inactive."}}};
        }
        const std::string key = request.get_header_value("X-Idempotency-Key");
        auto found = orderOfKey.find(key);
        if (found == orderOfKey.end()) {
          // Ids follow from the ledger's size: the first order is 501, the second 502. This stays
          // unique because orders are not removed one by one, and clearing the ledger starts again
          // at 501, which the tests rely on when they name that id.
          const int id = 501 + static_cast<int>(orders.size());
          json order = body;
          order["id"] = id;
          order["po_number"] = "PO-" + std::to_string(id);
          if (!order.contains("status")) order["status"] = "draft";
          orders[id] = order;
          found = orderOfKey.emplace(key, id).first;
        }
        // A key seen before gets the same 201 and the same id, with the order as it stands now.
        // Sent twice under one key, a create leaves one order; sent under two keys, it would leave
        // 501 and 502.
        return Answer{201, orders[found->second]};
      }
      if (std::regex_match(request.path, match, action) && request.method == "POST") {
        const int id = std::stoi(match[1]);
        // The check has to come before any use of orders[id], since indexing a std::map inserts an
        // empty entry for an unknown id. That would change the count serverOrders() reports and
        // the next id handed out.
        if (!orders.contains(id)) return Answer{404, {{"detail", "Not found."}}};
        const std::string step = match[2];
        // The body is read in the last case alone, for update_status. The conditional evaluates
        // just the chosen branch, which matters because value() throws on anything but an object,
        // and the other three actions may come with a body that is none.
        orders[id]["status"] = step == "submit" ? "pending" : step == "approve" ? "approved" : step == "send_order" ? "ordered"
                                                                                                    : body.value("status", "");
        return Answer{200, {{"detail", "Done."}}};
      }
      if (std::regex_match(request.path, match, one)) {
        const int id = std::stoi(match[1]);
        if (!orders.contains(id)) return Answer{404, {{"detail", "Not found."}}};
        // The merge replaces the top-level keys the body carries and keeps the rest. A PUT of
        // {"notes": "Rush"} on a pending order leaves its status and items alone. Any other method
        // on this path simply gets the order back.
        if (request.method == "PUT") orders[id].update(body);
        return Answer{200, orders[id]};
      }
      return std::nullopt;
    });
  }
  // Reading into a set drops both order and duplicates, so a test can compare the exact ids on the
  // device. Temporary ids are negative and show up here as well, which is how a leftover one is
  // noticed. Every cached record must have an integer id, or get() throws.
  std::set<std::int64_t> cachedIds(const std::string& type) {
    std::set<std::int64_t> ids;
    for (const auto& record : loop.await(cache().getPurchaseCacheRecords(type))) ids.insert(record["id"].get<std::int64_t>());
    return ids;
  }
  // Takes the first column of the first row without checking that there is one, so the statement
  // has to return a row. SELECT COUNT(*) does so even when nothing matches.
  std::int64_t count(const std::string& statement) {
    return loop.await(local().database().customSelect(statement)).front().values()[0].asInteger();
  }
  // Gives one key per request that arrived, repeats included, so an attempt and its replay show as
  // the same key twice. An attempt whose connection was dropped on the way out is not in the list.
  // The server's log grows through a test, so tests that loop over cases skip the entries from
  // before.
  std::vector<std::string> keysSentTo(const std::string& method, const std::string& path) {
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) keys.push_back(request.header("X-Idempotency-Key"));
    }
    return keys;
  }
  // Takes the lock itself. std::mutex is not recursive, so this must not be called while the
  // caller already holds ledgerMutex; the tests keep their own locks in small blocks for that
  // reason.
  std::size_t serverOrders() {
    std::lock_guard lock(ledgerMutex);
    return orders.size();
  }

  std::mutex ledgerMutex;
  // Each id stored here has its entry in orders, and the two are cleared together. Clearing orders
  // alone would make a repeated key find an id with no order and answer with null.
  std::map<std::string, int> orderOfKey;
  std::map<int, json> orders;
  // How many of the coming creates are still to be refused.
  int refusals = 0;

  // Carries no status, so the ledger files it as a draft. The extra pair of braces around the item
  // makes items an array holding one object; with one pair fewer, nlohmann would build a plain
  // object.
  const json order{{"supplier", 7}, {"warehouse", 2}, {"expected_delivery_date", "2026-02-01"},
                   {"items", {{{"product", 4}, {"quantity", 10}, {"unit_cost", 2.5}}}}};
};

// Walks a table with one row per write: the call, then the method, path, body keys and key it must
// produce. The body keys are those really sent, which may differ from the payload: creating a
// supplier from a name alone also sends address_line1 and city, while updating one sends just the
// name.
TEST_F(PurchasesWritesTest, EveryWriteSendsItsRequestWithItsKey) {
  // Every write answered with a record, so nothing is read again.
  script([](const httplib::Request& request) -> std::optional<Answer> {
    if (request.method == "GET") return std::nullopt;
    return Answer{200, {{"id", 9}, {"status", "done"}}};
  });
  const json supplier{{"name", "Acme Mills"}};
  const json payment{{"invoice", 3}, {"amount", 40}};
  const json notes{{"notes", "Rush"}};
  const json request{{"title", "Gloves"}};
  // The calls are coroutine lambdas that capture by reference. A coroutine reaches its captures
  // through the closure it was started from, so this vector and the payloads above must outlive
  // every task made from them, which they do as locals of the test.
  const std::vector<contract::Case> cases{
      {"create supplier", [&]() -> async::Task<void> { co_await repository.createSupplier(supplier, "purchase_supplier_40"); },
       {{"POST", "/api/purchases/suppliers/", {}, {"address_line1", "city", "name"}, Key::required}}},
      {"update supplier", [&]() -> async::Task<void> { co_await repository.updateSupplier(9, supplier, "purchase_supplier_41"); },
       {{"PATCH", "/api/purchases/suppliers/9/", {}, {"name"}, Key::required}}},
      {"activate supplier", [&]() -> async::Task<void> { co_await repository.activateSupplier(9, "purchase_supplier_3"); },
       {{"POST", "/api/purchases/suppliers/9/activate/", {}, {}, Key::required}}},
      {"deactivate supplier", [&]() -> async::Task<void> { co_await repository.deactivateSupplier(9, "purchase_supplier_4"); },
       {{"POST", "/api/purchases/suppliers/9/deactivate/", {}, {}, Key::required}}},
      {"delete supplier", [&]() -> async::Task<void> { co_await repository.permanentlyDeleteSupplier(9, "purchase_supplier_53"); },
       {{"DELETE", "/api/purchases/suppliers/9/permanent-delete/", {}, {}, Key::required}}},
      {"create order", [&]() -> async::Task<void> { co_await repository.createPurchaseOrder(order, "purchase_purchase_order_5"); },
       {{"POST", "/api/purchases/purchase-orders/", {}, {"expected_delivery_date", "items", "supplier", "warehouse"}, Key::required}}},
      {"update order", [&]() -> async::Task<void> { co_await repository.updatePurchaseOrder(9, notes, "purchase_purchase_order_6"); },
       {{"PUT", "/api/purchases/purchase-orders/9/", {}, {"notes"}, Key::required}}},
      {"submit order", [&]() -> async::Task<void> { co_await repository.submitPurchaseOrder(9, "purchase_purchase_order_7"); },
       {{"POST", "/api/purchases/purchase-orders/9/submit/", {}, {}, Key::required}}},
      {"approve order", [&]() -> async::Task<void> { co_await repository.approvePurchaseOrder(9, "purchase_purchase_order_8"); },
       {{"POST", "/api/purchases/purchase-orders/9/approve/", {}, {}, Key::required}}},
      {"send order", [&]() -> async::Task<void> { co_await repository.sendPurchaseOrder(9, "purchase_purchase_order_9"); },
       {{"POST", "/api/purchases/purchase-orders/9/send_order/", {}, {}, Key::required}}},
      {"order status", [&]() -> async::Task<void> { co_await repository.updatePurchaseOrderStatus(9, "cancelled", "purchase_purchase_order_10"); },
       {{"POST", "/api/purchases/purchase-orders/9/update_status/", {}, {"status"}, Key::required}}},
      {"confirm order", [&]() -> async::Task<void> { co_await repository.confirmPurchaseOrder(9, "2026-02-03", "", "order-answer-1"); },
       {{"POST", "/api/purchases/purchase-orders/9/confirm/", {}, {"confirmed_delivery_date"}, Key::required}}},
      {"reject order without a reason", [&]() -> async::Task<void> { co_await repository.rejectPurchaseOrder(9, "", "order-answer-2"); },
       {{"POST", "/api/purchases/purchase-orders/9/reject/", {}, {}, Key::required}}},
      {"portal confirm", [&]() -> async::Task<void> { co_await repository.confirmMyPurchaseOrder(9, std::nullopt, "Friday", "portal-answer-1"); },
       {{"POST", "/api/purchases/suppliers/me/purchase_orders/9/confirm/", {}, {"notes"}, Key::required}}},
      {"portal reject", [&]() -> async::Task<void> { co_await repository.rejectMyPurchaseOrder(9, "No stock", "portal-answer-2"); },
       {{"POST", "/api/purchases/suppliers/me/purchase_orders/9/reject/", {}, {"reason"}, Key::required}}},
      {"create request for quotation", [&]() -> async::Task<void> { co_await repository.createRequestForQuotation(request, "purchase_request_for_quotation_42"); },
       {{"POST", "/api/purchases/rfqs/", {}, {"title"}, Key::required}}},
      {"send request for quotation", [&]() -> async::Task<void> { co_await repository.sendRequestForQuotation(9, "purchase_request_for_quotation_43"); },
       {{"POST", "/api/purchases/rfqs/9/send/", {}, {}, Key::required}}},
      {"create payment", [&]() -> async::Task<void> { co_await repository.createPurchasePayment(payment, "purchase_purchase_payment_44"); },
       {{"POST", "/api/purchases/payments/", {}, {"amount", "invoice"}, Key::required}}},
      {"invoice status", [&]() -> async::Task<void> { co_await repository.updateSupplierInvoiceStatus(9, "disputed", "purchase_supplier_invoice_11"); },
       {{"POST", "/api/purchases/invoices/9/update_status/", {}, {"status"}, Key::required}}},
  };
  expectCases(cases);

  // The server's record is what is stored, not a status guessed here.
  EXPECT_EQ(cached("purchase_order", 9)["status"], "done");
  // The status case asked for "cancelled" and the answer said "done". The record counts as synced
  // because it came from the server.
  EXPECT_EQ(cached("purchase_order", 9)["synced"], true);
  // The deletion took the supplier off the device.
  EXPECT_TRUE(cached("supplier", 9).is_null());
  // Pins the key's exact text, where the table asks for the presence of one, and shows that the
  // create went out once.
  EXPECT_EQ(keysSentTo("POST", "/api/purchases/suppliers/"), (std::vector<std::string>{"purchase_supplier_40"}));
}

// A write whose caller passed no key is refused before anything is sent, stored or queued.
TEST_F(PurchasesWritesTest, AWriteWithoutItsCallersKeyIsRefused) {
  // The cached draft is there to catch a local change: had the submit gone as far as updating the
  // device before the refusal, the last check would no longer find "draft".
  loop.await(cache().upsertPurchaseCacheRecord("purchase_order", {{"id", 9}, {"status", "draft"}}));
  for (const std::string& failure :
       {failureOf(repository.submitPurchaseOrder(9, "")), failureOf(repository.createPurchaseOrder(order, "")),
        failureOf(repository.createGoodsReceipt({{"supplier_id", 3}}, "")), failureOf(repository.reverseGoodsReceipt(9, "Late", ""))}) {
    EXPECT_EQ(failure, "A purchasing write was made without its key.");
  }
  // The device is not taken offline in this test, so an empty request log means the key is checked
  // before the online attempt, not that there was no connection.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(cached("purchase_order", 9)["status"], "draft");
}

// Covers what a successful action does when its answer is not the record. Order 9 can be read
// again after sending, order 8 cannot, because its read is answered with a 500. In both cases the
// action itself succeeded, so the caller sees no failure and nothing is queued.
TEST_F(PurchasesWritesTest, ActionAnswersAndAnAnswerWithoutTheRecord) {
  script([](const httplib::Request& request) -> std::optional<Answer> {
    if (request.path == "/api/purchases/purchase-orders/9/send_order/") return Answer{200, {{"email_warning", "No e-mail address."}}};
    if (request.path == "/api/purchases/purchase-orders/8/send_order/") return Answer{200, {{"email_warning", ""}}};
    if (request.path == "/api/purchases/rfqs/9/send/") return Answer{200, {{"email_failures", {"a@x.test", 7}}}};
    if (request.path == "/api/purchases/purchase-orders/9/") return Answer{200, {{"id", 9}, {"status", "ordered"}, {"po_number", "PO-9"}}};
    if (request.path == "/api/purchases/purchase-orders/8/") return Answer{500, {{"detail", "Busy"}}};
    return std::nullopt;
  });
  EXPECT_EQ(loop.await(repository.sendPurchaseOrder(9, "purchase_purchase_order_12")), "No e-mail address.");
  // The answer carried no record: the order was read again.
  EXPECT_EQ(cached("purchase_order", 9)["po_number"], "PO-9");
  EXPECT_EQ(cached("purchase_order", 9)["synced"], true);
  // Order 8 is cached first so that the local change has something to build on: the status moves
  // from "approved" to "ordered" and the number stays. Queuing it here would send the order twice,
  // since the server has already accepted the action.
  loop.await(cache().upsertPurchaseCacheRecord("purchase_order", {{"id", 8}, {"status", "approved"}, {"po_number", "PO-8"}}));
  EXPECT_EQ(loop.await(repository.sendPurchaseOrder(8, "purchase_purchase_order_13")), std::nullopt);
  // Nor could it be read again: the change shows, unsynced, until a refresh brings the server's copy.
  EXPECT_EQ(cached("purchase_order", 8)["status"], "ordered");
  EXPECT_EQ(cached("purchase_order", 8)["po_number"], "PO-8");
  EXPECT_EQ(cached("purchase_order", 8)["synced"], false);
  EXPECT_TRUE(queued().empty());
  // The server's list mixes a text and a number, and both come back as text: 7 becomes "7". The
  // script leaves request 10 alone, and its result names no failures.
  EXPECT_EQ(loop.await(repository.sendRequestForQuotation(9, "purchase_request_for_quotation_45")).emailFailures, (std::vector<std::string>{"a@x.test", "7"}));
  EXPECT_TRUE(loop.await(repository.sendRequestForQuotation(10, "purchase_request_for_quotation_46")).emailFailures.empty());
}

// An action's answer may carry only the order's id and new status: the cached order keeps its number and
// lines, whether the action went online or was queued and replayed.
TEST_F(PurchasesWritesTest, AnAnswerOfAFewKeysChangesOnlyThoseOfTheCachedOrder) {
  script([](const httplib::Request& request) -> std::optional<Answer> {
    if (request.path == "/api/purchases/purchase-orders/31/submit/") return Answer{200, {{"id", 31}, {"status", "pending"}}};
    if (request.path == "/api/purchases/purchase-orders/31/send_order/") return Answer{200, {{"id", 31}, {"status", "ordered"}}};
    return std::nullopt;
  });
  loop.await(cache().upsertPurchaseCacheRecord(
      "purchase_order", {{"id", 31}, {"po_number", "PO-OFF-31"}, {"status", "draft"}, {"supplier", 7},
                         {"items", {{{"product", 4}, {"quantity", 10}}}}}));
  // An ASSERT inside a lambda leaves just the lambda, not the test. It is used here so that size()
  // is not read as a line count from something that is not an array.
  const auto expectKept = [this](const char* status) {
    const json order = cached("purchase_order", 31);
    EXPECT_EQ(order["status"], status);
    EXPECT_EQ(order["po_number"], "PO-OFF-31");
    EXPECT_EQ(order["supplier"], 7);
    ASSERT_TRUE(order["items"].is_array());
    EXPECT_EQ(order["items"].size(), 1u);
  };
  loop.await(repository.submitPurchaseOrder(31, "purchase_purchase_order_14"));
  expectKept("pending");

  goOffline();
  loop.await(repository.sendPurchaseOrder(31, "purchase_purchase_order_15"));
  // The queued action already shows "ordered" on the device, so the status alone would not prove a
  // replay. The empty queue and the single request to send_order after the push do that, and the
  // last check shows that the replay's short answer did not replace the whole cached order.
  ASSERT_EQ(queued().size(), 1u);
  goOnline();
  push();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(server.requestsTo("/api/purchases/purchase-orders/31/send_order/").size(), 1u);
  expectKept("ordered");
}

// Follows one order through its temporary id. The three offline writes queue in the order they
// were made, and the replay has to keep that order: the create brings the real id 501, which the
// submit and the edit then need in their paths.
TEST_F(PurchasesWritesTest, AnOfflineOrderSubmittedAndEditedReachesTheServerAsOneOrder) {
  goOffline();
  const PurchaseOrder made = loop.await(repository.createPurchaseOrder(order, "purchase_purchase_order_16"));
  const std::int64_t id = made.id.value_or(0);
  // A negative id marks a record the server has not numbered yet, and the offline number is built
  // from it: an id of -5 gives PO-OFF-5.
  ASSERT_LT(id, 0);
  const std::string temporary = std::to_string(id);
  EXPECT_EQ(made.poNumber, "PO-OFF-" + std::to_string(-id));
  EXPECT_EQ(cached("purchase_order", id)["status"], "draft");
  EXPECT_EQ(cached("purchase_order", id)["synced"], false);
  EXPECT_EQ(loop.await(repository.submitPurchaseOrder(id, "purchase_purchase_order_17")), std::nullopt);
  EXPECT_EQ(cached("purchase_order", id)["status"], "pending");
  const PurchaseOrder edited = loop.await(repository.updatePurchaseOrder(id, {{"notes", "Rush"}}, "purchase_purchase_order_18"));
  // The edit works on the order as cached after the submit, so it returns "pending", although its
  // own payload says nothing about status.
  EXPECT_EQ(edited.status, PurchaseOrderStatus::pending);

  const auto rows = queued();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["action"], "POST");
  EXPECT_EQ(rows[0]["path"], "/api/purchases/purchase-orders/");
  // The queued body is the caller's payload unchanged. The temporary id, the offline number and
  // the draft status belong to the device's copy and are not sent; the temporary id travels in
  // entity_id instead.
  EXPECT_EQ(rows[0]["data"], order);
  EXPECT_EQ(rows[0]["entity_type"], "purchase_order");
  EXPECT_EQ(rows[0]["entity_id"], temporary);
  EXPECT_EQ(rows[0]["id"], "purchase_purchase_order_16");
  EXPECT_EQ(rows[1]["path"], "/api/purchases/purchase-orders/" + temporary + "/submit/");
  EXPECT_EQ(rows[1]["data"], json::object());
  EXPECT_EQ(rows[2]["action"], "PUT");
  EXPECT_EQ(rows[2]["path"], "/api/purchases/purchase-orders/" + temporary + "/");
  EXPECT_EQ(rows[2]["data"], json({{"notes", "Rush"}}));
  EXPECT_TRUE(server.requests().empty());

  goOnline();
  push();
  EXPECT_TRUE(queued().empty());
  ASSERT_EQ(serverOrders(), 1u);
  {
    // Locked in its own block, so the lock is released before the checks below, and taken only
    // after serverOrders(), which locks for itself.
    std::lock_guard lock(ledgerMutex);
    EXPECT_EQ(orders[501]["status"], "pending");
    EXPECT_EQ(orders[501]["notes"], "Rush");
  }
  EXPECT_EQ(server.requestsTo("/api/purchases/purchase-orders/501/submit/").size(), 1u);
  EXPECT_EQ(keysSentTo("POST", "/api/purchases/purchase-orders/"), (std::vector<std::string>{rows[0]["id"]}));
  // No temporary id is left anywhere.
  EXPECT_EQ(cachedIds("purchase_order"), (std::set<std::int64_t>{501}));
  // Looks for the temporary id in the id column and also inside the stored JSON, since a record
  // may have a new id and still mention the old one in its data.
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_records_cache WHERE id < 0 OR data_json LIKE '%" + temporary + "%'"), 0);
  EXPECT_EQ(cached("purchase_order", 501)["notes"], "Rush");
  EXPECT_EQ(cached("purchase_order", 501)["synced"], true);
}

// Runs one create three ways. When the answer is lost, the server holds one order after the
// attempt and the replay under the same key still leaves one. When the connection drops first, it
// holds none and the replay makes it. A refusal is a final answer, so it goes to the caller and
// nothing is kept for later.
TEST_F(PurchasesWritesTest, AnOnlineCreateAndItsReplayShareOneKey) {
  struct Case {
    const char* name;
    int lost, dropped, refused;
    std::size_t ordersAfterAttempt;
    std::string failure;  // empty: the order is kept here and queued
  };
  const std::vector<Case> cases{
      {"time-out after the server committed", 1, 0, 0, 1, ""},
      {"connection lost before the server committed", 0, 1, 0, 0, ""},
      {"refusal", 0, 0, 1, 0, "Supplier is inactive."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loop.await(local().clearAllData());
    {
      // Device and ledger both start empty for each case, so the order made is 501 every time. The
      // server's request log is not cleared, which is why the keys sent so far are counted below.
      std::lock_guard lock(ledgerMutex);
      orders.clear();
      orderOfKey.clear();
      refusals = c.refused;
    }
    goOnline();
    const std::size_t before = keysSentTo("POST", "/api/purchases/purchase-orders/").size();
    transport->losesNext = c.lost;
    transport->dropsNext = c.dropped;
    // A failure text in the table means the server answered and said no. Unlike a lost answer,
    // this must leave no order on the device and no row in the queue, or the refused order would
    // be sent again.
    if (!c.failure.empty()) {
      EXPECT_EQ(failureOf(repository.createPurchaseOrder(order, std::string("order-") + c.name)), c.failure);
      EXPECT_TRUE(queued().empty());
      EXPECT_TRUE(cachedIds("purchase_order").empty());
      EXPECT_EQ(serverOrders(), 0u);
      continue;
    }
    const PurchaseOrder kept = loop.await(repository.createPurchaseOrder(order, std::string("order-") + c.name));
    EXPECT_LT(kept.id.value_or(0), 0);
    EXPECT_EQ(serverOrders(), c.ordersAfterAttempt);
    ASSERT_EQ(queued().size(), 1u);

    goOnline();
    push();
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(serverOrders(), 1u);
    EXPECT_EQ(cachedIds("purchase_order"), (std::set<std::int64_t>{501}));
    auto keys = keysSentTo("POST", "/api/purchases/purchase-orders/");
    // Drops the keys of earlier cases. What remains is two equal keys after a lost answer and one
    // after a dropped connection, so reducing them to a set gives exactly one in both. The cast is
    // there because iterator offsets are signed.
    keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 1u);
  }
}

// A create answered with success but without the record (no id) may have been recorded: it fails as such,
// is neither kept nor queued here, and never comes back as record 0, whether it may wait offline or not.
TEST_F(PurchasesWritesTest, ACreateAnsweredWithoutItsRecordMayHaveBeenRecorded) {
  script([](const httplib::Request& request) -> std::optional<Answer> {
    if (request.method == "GET") return std::nullopt;
    return Answer{201, {{"detail", "Created."}}};
  });
  struct Case {
    const char* name;
    std::function<async::Task<void>()> create;
    const char* type;
  };
  // The three creates differ in what they may do offline: an order can be queued, while a payment
  // naming purchase_advance_id is refused without a connection. Each payload is built inside its
  // coroutine and moved into the call, so it depends on nothing outside.
  const std::vector<Case> cases{
      {"goods receipt",
       [this]() -> async::Task<void> {
         json receipt{{"supplier_id", 3}};
         co_await repository.createGoodsReceipt(std::move(receipt), "purchase_goods_receipt_60");
       },
       "goods_receipt"},
      {"order", [this]() -> async::Task<void> { co_await repository.createPurchaseOrder(order, "purchase_purchase_order_61"); }, "purchase_order"},
      {"payment from drawer cash",
       [this]() -> async::Task<void> {
         json payment{{"invoice", 4}, {"amount", 5}, {"purchase_advance_id", 2}};
         co_await repository.createPurchasePayment(std::move(payment), "purchase_purchase_payment_62");
       },
       "purchase_payment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    goOnline();
    std::exception_ptr failure;
    // The exception itself is kept, not just its text, because writeOutcomeOf() sorts failures by
    // the exception. Unknown differs from a refusal: the caller may not assume that nothing was
    // recorded.
    try {
      loop.await(c.create());
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << "an answer without the record passed for the record";
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
    EXPECT_TRUE(cachedIds(c.type).empty());
  }
  EXPECT_TRUE(queued().empty());
}

// Checks that approving is recognised by its target, not by the method called: moving an order or
// an invoice to "approved" through the general status call is refused offline just like
// approvePurchaseOrder(), while moving the same order to "cancelled" is queued.
TEST_F(PurchasesWritesTest, ApprovalsAreNeverQueued) {
  loop.await(cache().upsertPurchaseCacheRecord("purchase_order", {{"id", 9}, {"status", "pending"}}));
  loop.await(cache().upsertPurchaseCacheRecord("supplier_invoice", {{"id", 4}, {"status", "matched"}}));
  const std::string refusal = "Approving needs an internet connection so the server can check your approval rights.";
  goOffline();
  EXPECT_EQ(failureOf(repository.approvePurchaseOrder(9, "purchase_purchase_order_21")), refusal);
  EXPECT_EQ(failureOf(repository.updatePurchaseOrderStatus(9, "approved", "purchase_purchase_order_22")), refusal);
  EXPECT_EQ(failureOf(repository.updateSupplierInvoiceStatus(4, "approved", "purchase_supplier_invoice_23")), refusal);
  // Confirming and rejecting need the server too (a connection dropped while they were out is the next
  // test's).
  goOnline();
  // One drop for each of the two calls below. Both are used up there, so none is left over for the
  // writes that follow.
  transport->dropsNext = 2;
  EXPECT_FALSE(failureOf(repository.confirmPurchaseOrder(9, std::nullopt, std::nullopt, "order-answer-3")).empty());
  EXPECT_FALSE(failureOf(repository.rejectPurchaseOrder(9, "Late", "order-answer-4")).empty());
  // An order made here has not reached the server yet.
  goOffline();
  const PurchaseOrder made = loop.await(repository.createPurchaseOrder(order, "purchase_purchase_order_25"));
  // The device is offline here too, yet the text is about the record and not the connection. An
  // order that still has its temporary id is turned down for that reason first, as going online
  // alone would not give the server anything to approve.
  EXPECT_EQ(failureOf(repository.approvePurchaseOrder(made.id.value_or(0), "purchase_purchase_order_26")), "This record has not reached the server yet. Try again once it has synced.");

  ASSERT_EQ(queued().size(), 1u);  // the create only
  EXPECT_EQ(cached("purchase_order", 9)["status"], "pending");
  EXPECT_EQ(cached("supplier_invoice", 4)["status"], "matched");
  // Other status changes still queue.
  EXPECT_EQ(loop.await(repository.updatePurchaseOrderStatus(9, "cancelled", "purchase_purchase_order_27")), std::nullopt);
  EXPECT_EQ(cached("purchase_order", 9)["status"], "cancelled");
  // The offline create and the cancellation.
  EXPECT_EQ(queued().size(), 2u);
}

// A write that needs the server and is never queued, whose answer is lost or whose connection drops while it
// is out, may have been recorded: it fails as not known, the device stays online (the offline texts are only
// for a device offline before sending), and pressed again it goes out under the same key.
TEST_F(PurchasesWritesTest, AnOnlineOnlyWriteWhoseAnswerIsLostIsSentAgainUnderItsKey) {
  script([](const httplib::Request& request) -> std::optional<Answer> {
    if (request.method == "GET") return std::nullopt;
    return Answer{200, {{"id", 9}, {"status", "approved"}}};
  });
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    // The key is taken by value so that it lives in the coroutine's own frame; a reference could
    // outlast the string it was made from.
    std::function<async::Task<void>(std::string key)> send;
  };
  const std::vector<Case> cases{
      {"order approved", "POST", "/api/purchases/purchase-orders/9/approve/",
       [this](std::string key) -> async::Task<void> { co_await repository.approvePurchaseOrder(9, std::move(key)); }},
      {"order approved by its status", "POST", "/api/purchases/purchase-orders/9/update_status/",
       [this](std::string key) -> async::Task<void> { co_await repository.updatePurchaseOrderStatus(9, "approved", std::move(key)); }},
      {"bill approved", "POST", "/api/purchases/invoices/9/update_status/",
       [this](std::string key) -> async::Task<void> { co_await repository.updateSupplierInvoiceStatus(9, "approved", std::move(key)); }},
      {"supplier deleted", "DELETE", "/api/purchases/suppliers/9/permanent-delete/",
       [this](std::string key) -> async::Task<void> { co_await repository.permanentlyDeleteSupplier(9, std::move(key)); }},
      {"order confirmed", "POST", "/api/purchases/purchase-orders/9/confirm/",
       [this](std::string key) -> async::Task<void> { co_await repository.confirmPurchaseOrder(9, "2026-02-03", std::nullopt, std::move(key)); }},
  };
  for (const auto& c : cases) {
    for (const bool dropped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dropped ? ", connection dropped" : ", answer lost"));
      goOnline();
      // Differs per write and per way of failing, so a key in the log can belong to one of the ten
      // rounds only.
      const std::string key = std::string("purchase_") + c.name + (dropped ? "_dropped" : "_lost");
      const std::size_t before = keysSentTo(c.method, c.path).size();
      (dropped ? transport->dropsNext : transport->losesNext) = 1;
      std::exception_ptr failure;
      try {
        loop.await(c.send(key));
      } catch (...) {
        failure = std::current_exception();
      }
      ASSERT_TRUE(failure);
      EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
      EXPECT_TRUE(connectivity().isConnected());
      // The single loss was used up by the first attempt, so this second one goes through and must
      // finish without failure.
      EXPECT_EQ(failureOf(c.send(key)), "(no failure)");
      // A dropped connection's attempt never reached this server; a lost answer's did.
      auto keys = keysSentTo(c.method, c.path);
      keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(before));
      // After a lost answer the server has seen the key twice, after a dropped connection once.
      // Comparing whole lists also shows that no attempt went out under another key.
      EXPECT_EQ(keys, std::vector<std::string>(dropped ? 1 : 2, key));
    }
  }
  EXPECT_TRUE(queued().empty());
}

// A change the server applied before its answer was lost is queued under the caller's key it was sent with,
// so the replay is the same write.
TEST_F(PurchasesWritesTest, AChangeWhoseAnswerIsLostIsReplayedUnderTheKeyItWasSentWith) {
  answer("PATCH", "/api/purchases/suppliers/12/", 200, {{"id", 12}, {"name", "Acme Mills"}, {"phone", "555"}});
  goOnline();
  // The server handles the PATCH and just its answer is lost, so the first request is in the log.
  // That is why two equal keys are expected at the end, and not one.
  transport->losesNext = 1;
  const SupplierSaved kept = loop.await(repository.updateSupplier(12, {{"phone", "555"}}, "purchase_supplier_77"));
  EXPECT_EQ(kept.supplier.phone, "555");
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  // The queue row's id is the idempotency key itself. A fresh id for the row would make the replay
  // a different write to the server.
  EXPECT_EQ(rows[0]["id"], "purchase_supplier_77");
  goOnline();
  push();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(keysSentTo("PATCH", "/api/purchases/suppliers/12/"), (std::vector<std::string>{"purchase_supplier_77", "purchase_supplier_77"}));
}

// A send whose answer is lost (a receive time-out) counts as queued: the page says so, and the queue keeps
// the page's key, so the replay is the same send.
TEST_F(PurchasesWritesTest, ARequestSendWhoseAnswerIsLostIsQueuedUnderThePagesKey) {
  answer("POST", "/api/purchases/rfqs/31/send/", 200, {{"email_failures", json::array()}});
  loop.await(cache().upsertPurchaseCacheRecord("request_for_quotation", {{"id", 31}, {"status", "draft"}, {"rfq_number", "RFQ-31"}}));
  transport->losesNext = 1;
  const auto outcome = loop.await(repository.sendRequestForQuotation(31, std::string("purchase_request_for_quotation_5")));
  // A queued send reports no e-mail failures because the device has no answer to read them from.
  // The flag lets the caller tell this apart from a send the server answered without failures.
  EXPECT_TRUE(outcome.queued);
  EXPECT_TRUE(outcome.emailFailures.empty());
  EXPECT_EQ(cached("request_for_quotation", 31)["status"], "sent");
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "purchase_request_for_quotation_5");
  goOnline();
  push();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(keysSentTo("POST", "/api/purchases/rfqs/31/send/"),
            (std::vector<std::string>{"purchase_request_for_quotation_5", "purchase_request_for_quotation_5"}));
  // Online and answered: not queued.
  EXPECT_FALSE(loop.await(repository.sendRequestForQuotation(31, "purchase_request_for_quotation_6")).queued);
}

// Makes the same supplier offline and online. Offline, the login fields are taken out before
// anything is stored or queued, and a notice tells the caller that the login was not made. Online,
// the password is in the request body, but the cached record must still be without it.
TEST_F(PurchasesWritesTest, ASupplierPortalLoginNeverStaysOnTheDevice) {
  const json supplier{{"name", "Acme Mills"}, {"email", "sales@acme.test"}, {"create_user_account", true},
                      {"account_password", "Sekret-123"}};
  goOffline();
  const SupplierSaved saved = loop.await(repository.createSupplier(supplier, "purchase_supplier_47"));
  ASSERT_LT(saved.supplier.id, 0);
  EXPECT_EQ(saved.supplier.supplierCode, "SUP-" + std::to_string(-saved.supplier.id));
  EXPECT_EQ(saved.notice, "The supplier was saved without a portal login: a portal login can only be created online. "
                          "Edit the supplier to create it once connected.");
  const SupplierSaved edited = loop.await(repository.updateSupplier(12, supplier, "purchase_supplier_48"));
  EXPECT_TRUE(edited.notice.has_value());
  EXPECT_EQ(edited.supplier.name, "Acme Mills");
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 2u);
  // Both login keys are gone, and the address keys a create fills in are present.
  const json kept{{"name", "Acme Mills"}, {"email", "sales@acme.test"}, {"address_line1", ""}, {"city", ""}};
  EXPECT_EQ(rows[0]["data"], kept);
  // The change leaves the address it does not carry alone.
  EXPECT_EQ(rows[1]["data"], json({{"name", "Acme Mills"}, {"email", "sales@acme.test"}}));
  EXPECT_EQ(rows[1]["action"], "PATCH");
  // Searches the raw rows, so the password would be found in whichever key it had ended up.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE data LIKE '%Sekret%' OR data LIKE '%create_user_account%'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_records_cache WHERE data_json LIKE '%Sekret%'"), 0);

  // Online the login goes to the server, and only there.
  goOnline();
  answer("POST", "/api/purchases/suppliers/", 201, {{"id", 30}, {"name", "Acme Mills"}, {"has_user_account", true}});
  const SupplierSaved online = loop.await(repository.createSupplier(supplier, "purchase_supplier_49"));
  EXPECT_EQ(online.supplier.id, 30);
  EXPECT_FALSE(online.notice.has_value());
  // push() is not called after going online, so the two offline writes are not replayed by this
  // test. The one request to this path is the online create.
  const auto sent = server.requestsTo("/api/purchases/suppliers/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body)["account_password"], "Sekret-123");
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_records_cache WHERE data_json LIKE '%Sekret%'"), 0);
}

// Follows the queue's length as the measure of each step: one row for the request for quotation,
// two with the payment, four with a supplier and its deactivation, and two again once that
// supplier is deleted.
TEST_F(PurchasesWritesTest, OfflineWritesLandWholeOrNotAtAll) {
  goOffline();
  // The record and its queued write are one: a queue row that cannot be written takes the record back.
  loop.await(repository.createRequestForQuotation({{"title", "Gloves"}}, "purchase_request_for_quotation_1"));
  // Reusing the key makes the second row collide with the first, since the key is the row's id.
  // The record for "Boots" is written with that row and has to disappear with it, so one record
  // and one row remain.
  EXPECT_FALSE(failureOf(repository.createRequestForQuotation({{"title", "Boots"}}, "purchase_request_for_quotation_1")).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_records_cache WHERE entity_type = 'request_for_quotation'"), 1);
  EXPECT_EQ(queued().size(), 1u);

  // A payment made offline pays the cached invoice in the same transaction; one the server must check
  // is refused.
  loop.await(cache().upsertPurchaseCacheRecord("supplier_invoice", {{"id", 4}, {"total_amount", 100}, {"amount_paid", 0}, {"amount_due", 100}}));
  // Worked through: 40 paid on 100 due leaves 60, and because something but not everything is
  // paid, the status becomes "partial".
  const PurchasePayment paid = loop.await(repository.createPurchasePayment({{"invoice", 4}, {"amount", 40}}, "purchase_purchase_payment_50"));
  EXPECT_LT(*paid.id, 0);
  EXPECT_EQ(paid.paymentNumber, "PAY-OFF-" + std::to_string(-*paid.id));
  EXPECT_DOUBLE_EQ(cached("supplier_invoice", 4)["amount_due"].get<double>(), 60);
  EXPECT_EQ(cached("supplier_invoice", 4)["status"], "partial");
  // Payments that draw on either of these are turned down offline because their balance has to be
  // checked by the server. They leave the queue at two rows.
  for (const char* key : {"purchase_advance_id", "receipt_id"}) {
    EXPECT_EQ(failureOf(repository.createPurchasePayment({{"invoice", 4}, {"amount", 5}, {key, 2}}, std::string("purchase_purchase_payment_") + key)),
              "Connect to the internet to verify the payment balance.");
  }
  EXPECT_EQ(queued().size(), 2u);

  // A supplier made here goes with its queued writes and nothing is sent; another needs the server.
  const SupplierSaved supplier = loop.await(repository.createSupplier({{"name", "Local"}}, "purchase_supplier_51"));
  loop.await(repository.deactivateSupplier(supplier.supplier.id, "purchase_supplier_28"));
  EXPECT_EQ(queued().size(), 4u);
  // A supplier with a temporary id is unknown to the server, so deleting it means removing its
  // record together with its create and its deactivation. Leaving either row would send a write
  // for a supplier that is gone. Supplier 12 has a server id, so the same call is refused offline.
  EXPECT_TRUE(loop.await(repository.permanentlyDeleteSupplier(supplier.supplier.id, "purchase_supplier_54")));
  EXPECT_EQ(queued().size(), 2u);
  EXPECT_TRUE(cached("supplier", supplier.supplier.id).is_null());
  EXPECT_EQ(failureOf(repository.permanentlyDeleteSupplier(12, "purchase_supplier_55")),
            "Permanent deletion needs an internet connection so linked records can be checked safely.");
  // An update of a supplier the device does not hold is made of the payload alone.
  const SupplierSaved unknown = loop.await(repository.updateSupplier(13, {{"phone", "555"}}, "purchase_supplier_52"));
  EXPECT_EQ(unknown.supplier.name, "Unnamed supplier");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
