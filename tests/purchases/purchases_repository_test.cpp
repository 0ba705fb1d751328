// The purchasing store against the loopback server and a real database file: the requests of the reads,
// the page walk, the cache-first answers, offline changes and writes that a refresh must not undo, and the
// removal of records the server no longer lists.
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/modules/purchases_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;
using contract::Wire;

// The ids run from first to first + count - 1: rowsFrom(201, 3, "PO-") gives 201, 202 and 203,
// numbered PO-201 to PO-203.
json rowsFrom(int first, int count, const char* numberPrefix) {
  json rows = json::array();
  for (int id = first; id < first + count; ++id) rows.push_back({{"id", id}, {"po_number", numberPrefix + std::to_string(id)}});
  return rows;
}

// A parameter that was not sent reads as an empty string, the same as one sent empty.
std::string param(const testsupport::RecordedRequest& request, const std::string& name) {
  const auto found = request.params.find(name);
  return found == request.params.end() ? std::string() : found->second;
}

// Fixture for the purchasing store: the helpers write and read the local cache and the sync queue
// directly, so a test can set up a device state and look at the outcome without going through the
// repository under test.
class PurchasesRepositoryTest : public contract::ContractTest {
 protected:
  PurchasesRepository repository;

  LocalPurchases& cache() { return LocalDbService::instance().area<LocalPurchases>(); }
  std::vector<json> cached(const std::string& type) { return loop.await(cache().getPurchaseCacheRecords(type)); }
  std::set<std::int64_t> cachedIds(const std::string& type) {
    std::set<std::int64_t> ids;
    for (const auto& record : cached(type)) ids.insert(record["id"].get<std::int64_t>());
    return ids;
  }
  // A record that is not there comes back as a null json, so is_null() is the check for absence.
  json cachedRecord(const std::string& type, std::int64_t id) {
    return loop.await(cache().getPurchaseCacheRecord(type, id)).value_or(json());
  }
  // By default the record looks like a clean copy of the server's. A local change is imitated with
  // synced set to false, and with a queue id where the record has its own write waiting.
  void store(const std::string& type, json record, std::optional<std::string> queueId = std::nullopt, bool synced = true) {
    loop.await(cache().upsertPurchaseCacheRecord(type, std::move(record), std::move(queueId), synced));
  }
  // Puts a write in the queue without sending it. The type and the entity id tie it to a record,
  // while the action and path are the same for all entries, so what matters to these tests is that
  // the entry exists and what its data refers to.
  void queue(const std::string& id, const std::string& type, const std::string& entityId, json data) {
    loop.await(LocalDbService::instance().area<LocalSyncQueue>().addToSyncQueue(
        {{"id", id}, {"action", "POST"}, {"path", "/api/purchases/x/"}, {"data", std::move(data)},
         {"entity_type", type}, {"entity_id", entityId}}));
  }
  // Answers GET `path` with the body of the asked page (1 for the first); a page beyond them is empty.
  void pages(const std::string& path, std::vector<json> bodies) {
    // The path and bodies are captured by value because the handler is called after this function
    // has returned.
    script([path, bodies](const httplib::Request& request) -> std::optional<Answer> {
      if (request.method != "GET" || request.path != path) return std::nullopt;
      const std::size_t page = request.has_param("page") ? std::stoul(request.get_param_value("page")) : 1;
      // Page 0 is ruled out before the subtraction, which would otherwise wrap round on an
      // unsigned number.
      return Answer{.body = page >= 1 && page <= bodies.size() ? bodies[page - 1] : json{{"results", json::array()}}};
    });
  }
  // Lists the requests in "page/page_size" form, such as "1/200". It covers all requests to the
  // path so far in the test, so a caller that repeats a walk must cut off the earlier ones.
  std::vector<std::string> pagesAsked(const std::string& path) {
    std::vector<std::string> asked;
    for (const auto& request : server.requestsTo(path)) {
      asked.push_back(param(request, "page") + "/" + param(request, "page_size"));
    }
    return asked;
  }
};

TEST_F(PurchasesRepositoryTest, ListReadsSendTheirFilters) {
  const Timestamp start = *parseIsoTimestamp("2025-03-01T00:00:00");
  const Timestamp end = *parseIsoTimestamp("2025-03-31T00:00:00");
  struct Case {
    const char* name;
    std::function<async::Task<void>()> call;
    Wire wire;
  };
  // The wire lists the names of the query parameters, so a missing filter and an unexpected one
  // both fail. The quotations of one request and the single order are read without paging; the
  // other reads send a page and a page size.
  const std::vector<Case> cases{
      {"suppliers", [&]() -> async::Task<void> {
         // isPreferred is set to false on purpose: it must be sent as a filter, unlike one that is
         // not set.
         SuppliersQuery query{.search = "mill", .status = "active", .supplierType = "local", .isPreferred = false};
         co_await repository.getSuppliers(std::move(query));
       },
       {"GET", "/api/purchases/suppliers/", {"is_preferred", "page", "page_size", "search", "status", "supplier_type"}}},
      {"orders", [&]() -> async::Task<void> {
         // The empty search text must not be sent, so "search" is missing from the expected names.
         PurchaseOrdersQuery query{.status = "ordered", .supplierId = 7, .urgency = "urgent", .search = "",
                                   .startDate = start, .endDate = end};
         co_await repository.getPurchaseOrders(std::move(query));
       },
       {"GET", "/api/purchases/purchase-orders/",
        {"end_date", "page", "page_size", "start_date", "status", "supplier", "urgency"}}},
      {"receipts", [&]() -> async::Task<void> {
         GoodsReceiptsQuery query{.purchaseOrderId = 5, .warehouseId = 3};
         co_await repository.getGoodsReceipts(std::move(query));
       },
       {"GET", "/api/purchases/goods-receipts/", {"page", "page_size", "purchase_order", "warehouse"}}},
      {"invoices", [&]() -> async::Task<void> { co_await repository.getPurchaseOrderInvoices(5); },
       {"GET", "/api/purchases/invoices/", {"page", "page_size", "purchase_order"}}},
      {"payments", [&]() -> async::Task<void> {
         PurchasePaymentsQuery query{.invoiceId = 4, .paymentMethod = "cash"};
         co_await repository.getPurchasePayments(std::move(query));
       },
       {"GET", "/api/purchases/payments/", {"invoice", "page", "page_size", "payment_method"}}},
      {"catalogue links", [&]() -> async::Task<void> { co_await repository.getAllSupplierProducts(7); },
       {"GET", "/api/purchases/supplier-products/", {"page", "page_size", "supplier"}}},
      {"requests for quotation", [&]() -> async::Task<void> { co_await repository.getRequestForQuotations(); },
       {"GET", "/api/purchases/rfqs/", {"page", "page_size"}}},
      {"quotations", [&]() -> async::Task<void> { co_await repository.getSupplierQuotations(); },
       {"GET", "/api/purchases/quotations/", {"page", "page_size"}}},
      {"requisitions", [&]() -> async::Task<void> { co_await repository.getPurchaseRequisitions(); },
       {"GET", "/api/purchases/requisitions/", {"page", "page_size"}}},
      {"quotations of a request", [&]() -> async::Task<void> { co_await repository.getQuotationsForRfq(5); },
       {"GET", "/api/purchases/rfqs/5/quotations/"}},
      {"portal invitations", [&]() -> async::Task<void> { co_await repository.getMyRfqs(); },
       {"GET", "/api/purchases/suppliers/me/rfqs/", {"page", "page_size"}}},
      {"one order", [&]() -> async::Task<void> { co_await repository.getPurchaseOrder(5); },
       {"GET", "/api/purchases/purchase-orders/5/"}},
  };
  for (const auto& c : cases) expectWire(c.name, c.call, c.wire);

  const auto sent = server.requestsTo("/api/purchases/purchase-orders/");
  // The read of a single order has its own path, so the list path was asked once and sent[0] is
  // the request with the dates.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(param(sent[0], "start_date"), "2025-03-01");
  EXPECT_EQ(param(sent[0], "end_date"), "2025-03-31");
  EXPECT_EQ(param(sent[0], "page"), "1");
  EXPECT_EQ(param(sent[0], "page_size"), "200");
}

TEST_F(PurchasesRepositoryTest, WalksEveryPageOfTheServer) {
  struct Case {
    const char* name;
    std::vector<json> pages;
    std::vector<std::string> asked;
    std::size_t stored;
  };
  // These are the signs that a walk is finished. A count of 450 ends it after 200 + 200 + 50 rows.
  // Without a count, two full pages lead to a third request, which comes back empty. A page of 3
  // rows is short and ends it, unless a next link says there is more, as in the last case, where 2
  // rows are followed by another page.
  const std::vector<Case> cases{
      {"a count", {{{"count", 450}, {"results", rowsFrom(1, 200, "PO-")}}, {{"count", 450}, {"results", rowsFrom(201, 200, "PO-")}},
                   {{"count", 450}, {"results", rowsFrom(401, 50, "PO-")}}},
       {"1/200", "2/200", "3/200"}, 450},
      {"full pages and no count", {{{"results", rowsFrom(1, 200, "PO-")}}, {{"results", rowsFrom(201, 200, "PO-")}}},
       {"1/200", "2/200", "3/200"}, 400},
      {"a short page", {{{"results", rowsFrom(1, 200, "PO-")}}, {{"results", rowsFrom(201, 3, "PO-")}}}, {"1/200", "2/200"}, 203},
      {"a bare list", {rowsFrom(1, 3, "PO-")}, {"1/200"}, 3},
      {"a next page", {{{"next", "?page=2"}, {"results", rowsFrom(1, 2, "PO-")}}, {{"next", nullptr}, {"results", rowsFrom(3, 1, "PO-")}}},
       {"1/200", "2/200"}, 3},
  };
  for (const auto& c : cases) {
    // Rows left from the case before would be answered first and would also spoil the stored
    // count.
    loop.await(LocalDbService::instance().clearAllData());
    const std::size_t before = server.requestsTo("/api/purchases/purchase-orders/").size();
    pages("/api/purchases/purchase-orders/", c.pages);
    loop.await(repository.getPurchaseOrders());
    auto asked = pagesAsked("/api/purchases/purchase-orders/");
    // Drops the requests of the earlier cases, leaving the pages this walk asked for.
    asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_EQ(cached("purchase_order").size(), c.stored) << c.name;
  }
}

TEST_F(PurchasesRepositoryTest, CachedRowsAnswerFirstAndFailuresKeepThem) {
  // With nothing in the cache there is nothing to fall back on, so the server's own message
  // reaches the caller.
  answer("GET", "/api/purchases/purchase-orders/", 500, {{"detail", "Ledger locked"}});
  EXPECT_EQ(failureOf(repository.getPurchaseOrders()), "Ledger locked");

  store("purchase_order", {{"id", 3}, {"po_number", "PO-3"}, {"order_date", "2025-03-01"}});
  // With a row in the cache the same failing server no longer matters to the caller: the row is
  // answered and the refresh runs behind it.
  const auto orders = loop.await(repository.getPurchaseOrders());
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].poNumber, "PO-3");
  // The refresh behind it failed; nothing changed.
  loop.runUntil([&] { return server.requestsTo("/api/purchases/purchase-orders/").size() == 2; });
  // Lets the refused refresh finish on the loop before the cache is checked; otherwise the check
  // could pass before the failure was handled.
  loop.runUntilIdle();
  EXPECT_EQ(cachedIds("purchase_order"), (std::set<std::int64_t>{3}));
  // Asking for fresh rows while online gives up the cached answer, so the failure comes through
  // although order 3 is stored.
  EXPECT_EQ(failureOf(repository.getPurchaseOrders({.freshWhenOnline = true})), "Ledger locked");

  connectivity().markOffline();
  auto purchasingRequests = [&] {
    std::size_t count = 0;
    // Counts purchasing paths alone, so a request to some other part of the server does not
    // disturb the comparison.
    for (const auto& request : server.requests()) count += request.path.rfind("/api/purchases/", 0) == 0 ? 1 : 0;
    return count;
  };
  const std::size_t sent = purchasingRequests();
  EXPECT_EQ(loop.await(repository.getPurchaseOrders()).size(), 1u);
  // A single record that is not stored is an error offline, while the list of quotations below is
  // merely empty.
  EXPECT_EQ(failureOf(repository.getPurchaseOrder(4)), "This record is not available offline yet.");
  EXPECT_EQ(loop.await(repository.getPurchaseOrder(3)).poNumber, "PO-3");
  EXPECT_TRUE(loop.await(repository.getQuotationsForRfq(5)).empty());
  // The device's own copies of the request-for-quotation kinds, read without a request.
  store("supplier_quotation", {{"id", 21}, {"quotation_number", "SQ-21"}, {"rfq_number", "RFQ-2"}});
  store("request_for_quotation", {{"id", 2}, {"rfq_number", "RFQ-2"}});
  store("purchase_requisition", {{"id", 31}, {"requisition_number", "PR-31"}});
  const auto quotations = loop.await(repository.getCachedSupplierQuotations());
  ASSERT_EQ(quotations.size(), 1u);
  EXPECT_EQ(quotations[0].id, 21);
  const auto requests = loop.await(repository.getCachedRequestForQuotations());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfqNumber, "RFQ-2");
  const auto requisitions = loop.await(repository.getCachedPurchaseRequisitions());
  ASSERT_EQ(requisitions.size(), 1u);
  EXPECT_EQ(requisitions[0].id, 31);
  // None of the offline reads above, failed or answered, sent a purchasing request.
  EXPECT_EQ(purchasingRequests(), sent);
}

TEST_F(PurchasesRepositoryTest, AnOrderNestingItsSupplierIsStoredUnderItsOwnId) {
  // The stored supplier has a fuller name than the one nested in the order, so an overwrite by the
  // nested copy would show.
  store("supplier", {{"id", 9}, {"name", "Acme Mills"}, {"email", "sales@acme.test"}});
  answer("GET", "/api/purchases/purchase-orders/5/", 200,
         {{"id", 5}, {"po_number", "PO-5"}, {"supplier", {{"id", 9}, {"name", "Acme"}}}, {"status", "ordered"}});
  const PurchaseOrder order = loop.await(repository.getPurchaseOrder(5));
  EXPECT_EQ(order.id, 5);
  EXPECT_EQ(order.supplier, 9);
  // The nested object is reduced to its id before the order is stored.
  EXPECT_EQ(cachedRecord("purchase_order", 5)["supplier"], 9);
  EXPECT_EQ(cachedRecord("supplier", 9)["name"], "Acme Mills");
  // Looks for a supplier filed under the order's id, 5, which would mean the two ids were mixed
  // up.
  EXPECT_TRUE(cachedRecord("supplier", 5).is_null());
}

// A page of many rows is read and made uniform away from the UI thread, at the time the loop gives: rows
// without times of their own take its day, and a row without an id is passed over there as well.
TEST_F(PurchasesRepositoryTest, ALargePageIsMadeUniformAtTheLoopsTime) {
  using namespace std::chrono;
  // Noon keeps the day at March 14th whether the time is read as UTC or in a zone less than twelve
  // hours away from it.
  loop.setWallTime(async::WallTime(sys_days(year(2025) / March / 14) + hours(12)));
  json rows = rowsFrom(1, 60, "PO-");
  // The server counts this row, so its count is 61 while 60 records are stored.
  rows.push_back({{"po_number", "PO-without-id"}});
  pages("/api/purchases/purchase-orders/", {{{"count", 61}, {"results", rows}}});
  loop.await(repository.getPurchaseOrders());
  const auto ids = cachedIds("purchase_order");
  ASSERT_EQ(ids.size(), 60u);
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 60);
  // The first and the last row stand for the page; neither was sent with a creation time.
  for (const std::int64_t id : {1, 60}) {
    const json record = cachedRecord("purchase_order", id);
    EXPECT_EQ(record["po_number"], "PO-" + std::to_string(id));
    // Stops here if the value is not text, since get<std::string>() would throw on it.
    ASSERT_TRUE(record["created_at"].is_string()) << record;
    EXPECT_EQ(record["created_at"].get<std::string>().substr(0, 10), "2025-03-14") << record;
  }
}

TEST_F(PurchasesRepositoryTest, ARefreshNeverUndoesAChangeStillQueued) {
  // The device's copy of the line has 6 of 10 received, while the server's list below still says
  // 0.
  const json line{{"id", 1}, {"product", 4}, {"quantity", 10}, {"quantity_received", 6}};
  // Order 10: a receipt made offline raised its received quantity; the receipt still waits to be sent.
  store("purchase_order", {{"id", 10}, {"status", "partial"}, {"items", {line}}}, std::nullopt, false);
  // The link to order 10 is inside the receipt's data, not in the entity id, which is the
  // receipt's own. A refresh has to look there to know that the order is still affected.
  queue("q-receipt", "goods_receipt", "-77", {{"purchase_order", 10}, {"items", json::array()}});
  // Order 11: its own change is queued. Order 12: changed, but its write is gone from the queue.
  store("purchase_order", {{"id", 11}, {"status", "cancelled"}}, "q-cancel", false);
  queue("q-cancel", "purchase_order", "11", {{"status", "cancelled"}});
  store("purchase_order", {{"id", 12}, {"status", "cancelled"}}, "q-gone", false);

  // The server knows none of the three changes yet and lists all the orders as "ordered".
  json listed = json::array();
  listed.push_back({{"id", 10}, {"status", "ordered"}, {"items", {{{"id", 1}, {"product", 4}, {"quantity", 10}, {"quantity_received", 0}}}}});
  listed.push_back({{"id", 11}, {"status", "ordered"}});
  listed.push_back({{"id", 12}, {"status", "ordered"}});
  pages("/api/purchases/purchase-orders/", {{{"count", 3}, {"results", listed}}});

  // A fresh read waits for the walk, so the cache can be checked straight away; a cached answer
  // would return before the merge.
  const auto orders = loop.await(repository.getPurchaseOrders({.freshWhenOnline = true}));
  ASSERT_EQ(orders.size(), 3u);
  const json ten = cachedRecord("purchase_order", 10);
  EXPECT_EQ(ten["status"], "partial");
  EXPECT_EQ(ten["items"][0]["quantity_received"], 6);
  EXPECT_EQ(cachedRecord("purchase_order", 11)["status"], "cancelled");
  // No queue entry stands behind the change to order 12 any more, so the server's copy replaces it
  // and the record counts as synced again.
  EXPECT_EQ(cachedRecord("purchase_order", 12)["status"], "ordered");
  EXPECT_EQ(cachedRecord("purchase_order", 12)["synced"], true);

  // The receipt was accepted: the next refresh brings the server's copy.
  loop.await(LocalDbService::instance().area<LocalSyncQueue>().removeFromSyncQueue("q-receipt"));
  loop.await(repository.getPurchaseOrders({.freshWhenOnline = true}));
  EXPECT_EQ(cachedRecord("purchase_order", 10)["status"], "ordered");
  // The cancellation of order 11 is still queued, so the second refresh leaves it alone too.
  EXPECT_EQ(cachedRecord("purchase_order", 11)["status"], "cancelled");
}

TEST_F(PurchasesRepositoryTest, OnlyACompleteWalkRemovesWhatTheServerNoLongerLists) {
  // Three ordinary synced orders, which a complete walk may remove once the server stops listing
  // them.
  for (std::int64_t id : {1, 2, 4}) store("purchase_order", {{"id", id}, {"supplier", 7}});
  // Made on the device under a negative id, so the server cannot list it; its queue entry is what
  // keeps it.
  store("purchase_order", {{"id", -5}, {"po_number", "PO-OFF-5"}}, "q-new", false);
  queue("q-new", "purchase_order", "-5", json::object());
  // Known to the server but changed here, with the change still queued.
  store("purchase_order", {{"id", 3}, {"status", "cancelled"}}, "q-3", false);
  queue("q-3", "purchase_order", "3", json::object());

  // A walk that fails on page 2, and a filtered one, remove nothing.
  script([](const httplib::Request& request) -> std::optional<Answer> {
    if (request.path != "/api/purchases/purchase-orders/") return std::nullopt;
    // Page 1 is full, so the walk goes on to page 2 and breaks off there. Its error body has no
    // detail, which gives the general message with the status.
    if (request.get_param_value("page") == "2") return Answer{.status = 500, .body = json::object()};
    return Answer{.body = {{"results", rowsFrom(1, 200, "PO-")}}};
  });
  EXPECT_EQ(failureOf(repository.getPurchaseOrders({.freshWhenOnline = true})), "The server refused the request (500).");
  pages("/api/purchases/purchase-orders/", {{{"count", 0}, {"results", json::array()}}});
  loop.await(repository.getSupplierPurchaseOrders(7));
  // A malformed answer is no page.
  pages("/api/purchases/purchase-orders/", {json{{"detail", "ok"}}});
  loop.await(repository.getPurchaseOrders({.freshWhenOnline = true}));
  // The rows of page 1 were kept although the walk failed: ids 1 to 200, which include 1, 2, 3 and
  // 4, and the order -5 make 201.
  EXPECT_EQ(cachedIds("purchase_order").size(), 201u);

  // The whole list, once, without filters: a row without an id is passed over, never stored under a
  // made-up id.
  json rows = json::array({json{{"id", 1}, {"po_number", "PO-1"}}, json{{"po_number", "PO-X"}}});
  pages("/api/purchases/purchase-orders/", {{{"count", 2}, {"results", rows}}});
  loop.await(repository.refreshFromServer());
  // Order 1 is listed, and -5 and 3 have queued writes; the other ids up to 200 are gone, and PO-X
  // left no record.
  EXPECT_EQ(cachedIds("purchase_order"), (std::set<std::int64_t>{-5, 1, 3}));
}

// A read of the server answered after a write's own answer was stored brings an older copy: it leaves the
// written record as it is, and a list walk begun before a create does not remove the new record.
TEST_F(PurchasesRepositoryTest, AServerReadBegunBeforeAWriteLeavesWhatTheWriteStored) {
  store("purchase_order", {{"id", 10}, {"po_number", "PO-10"}, {"status", "ordered"}});
  // Written by the test and read in the server's handler while the loop goes on running, hence
  // atomic; the two counters go the other way.
  std::atomic<bool> release{false};
  std::atomic<int> detailReads{0};
  std::atomic<int> listReads{0};
  // Keeps an answer back until the test releases it, for at most 1000 waits of 10 ms, about ten
  // seconds, so a test that fails early still comes to an end.
  auto hold = [&] {
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  script([&](const httplib::Request& request) -> std::optional<Answer> {
    // The state before the writes. The reads keep answering it even after the writes were
    // accepted, which makes them recognisable as old copies.
    const json before{{"id", 10}, {"po_number", "PO-10"}, {"status", "ordered"}};
    if (request.method == "GET" && request.path == "/api/purchases/purchase-orders/10/") {
      // Holds back the first read alone; the read at the end of the test is answered at once.
      if (detailReads++ == 0) hold();
      return Answer{.body = before};
    }
    if (request.method == "GET" && request.path == "/api/purchases/purchase-orders/") {
      if (listReads++ == 0) hold();
      return Answer{.body = {{"count", 1}, {"results", json::array({before})}}};
    }
    if (request.method == "POST" && request.path == "/api/purchases/purchase-orders/10/update_status/") {
      return Answer{.body = {{"id", 10}, {"po_number", "PO-10"}, {"status", "cancelled"}}};
    }
    if (request.method == "POST" && request.path == "/api/purchases/purchase-orders/") {
      return Answer{.status = 201, .body = {{"id", 11}, {"po_number", "PO-11"}, {"status", "draft"}}};
    }
    return std::nullopt;
  });

  // Both reads are started but not awaited, so that they are under way while the writes are made.
  auto refresh = repository.refreshPurchaseOrder(10);
  auto listing = repository.getPurchaseOrders({.freshWhenOnline = true});
  // The writes must not start before both reads have reached the server, or the reads would count
  // as begun after them and the test would prove nothing.
  ASSERT_TRUE(loop.runUntil([&] { return detailReads.load() == 1 && listReads.load() == 1; }));
  // Both writes are answered and stored while the old reads are still held back.
  loop.await(repository.updatePurchaseOrderStatus(10, "cancelled", "purchase_purchase_order_1"));
  loop.await(repository.createPurchaseOrder({{"supplier", 7}}, "purchase_purchase_order_2"));
  ASSERT_EQ(cachedRecord("purchase_order", 10)["status"], "cancelled");
  // From here the two old answers arrive, after the newer records are in the cache.
  release = true;
  loop.await(refresh);
  loop.await(listing);
  EXPECT_EQ(cachedRecord("purchase_order", 10)["status"], "cancelled");
  // The held list is complete and names order 10 alone, so order 11 would be removed if the walk
  // ignored that it was created in the meantime.
  EXPECT_EQ(cachedIds("purchase_order"), (std::set<std::int64_t>{10, 11}));

  // A read begun after the writes stores the server's copy again.
  loop.await(repository.refreshPurchaseOrder(10));
  // The script still answers "ordered", and this time it is taken: a write shields its record from
  // reads begun before it, not from later ones.
  EXPECT_EQ(cachedRecord("purchase_order", 10)["status"], "ordered");
}

TEST_F(PurchasesRepositoryTest, CallsDuringARefreshMakeOneMoreRun) {
  std::atomic<bool> release{false};
  std::atomic<int> supplierPages{0};
  script([&](const httplib::Request& request) -> std::optional<Answer> {
    // The path is compared first, so the counter moves for supplier requests alone. The first of
    // them is held, which keeps the first run from ending.
    if (request.path == "/api/purchases/suppliers/" && supplierPages++ == 0) {
      for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An empty list for all paths lets a run pass through the other kinds of record without rows.
    return Answer{.body = {{"results", json::array()}}};
  });
  auto first = repository.refreshFromServer();
  loop.runUntil([&] { return supplierPages.load() == 1; });
  // Both calls return while the first run is still held, so a call during a run leaves a request
  // for a repeat and does not wait for it.
  loop.await(repository.refreshFromServer());
  loop.await(repository.refreshFromServer());
  // Shows that the two calls above did not end because the first run had already finished.
  EXPECT_FALSE(first.ready());
  release = true;
  loop.await(first);
  // The repeat runs on its own: wait until it has ended, so no answer outlives the test.
  ASSERT_TRUE(loop.runUntil([&] { return server.requestsTo("/api/purchases/payments/").size() == 2 && !repository.refreshing(); }));
  loop.runUntilIdle();
  // Three calls make two runs: the two made during the first are merged into one repeat.
  EXPECT_EQ(server.requestsTo("/api/purchases/suppliers/").size(), 2u);
  EXPECT_EQ(server.requestsTo("/api/purchases/payments/").size(), 2u);
}

}  // namespace
