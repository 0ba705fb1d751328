// The stock reads on the wire: the low-stock report and the active warehouses, the stock writes with their
// keys, and the fiscal stock reporting's calls.

#include <set>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/mra_stock_repository.hpp"
#include "core/utils/pack_units.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

// Every test here makes real repository calls against replies set with `answer`, then compares
// what went out with a list of expected requests. A case holds a name, a coroutine with one
// repository call and the `Wire` entries that call should produce; a step that reads back
// afterwards lists more than one. A `Wire` is read as method, path, query names, body field names
// and whether a key is needed, so the cases pin the names sent and not their values. The tests of
// writes end by looking at the local sync queue, because a write left there did not complete
// against the server.
class WarehouseContractTest : public contract::ContractTest {};

TEST_F(WarehouseContractTest, StockReads) {
  WarehouseRepository repository;
  // The two reads are answered in different shapes: the report as a bare list, the warehouses as a
  // list under "results". Both are empty, since this test is about the requests and not about the
  // rows they bring back.
  answer("GET", "/api/warehouse/stock-items/low_stock_report/", 200, json::array());
  answer("GET", "/api/warehouse/warehouses/", 200, {{"results", json::array()}});
  expectCases({
      {"low-stock report", [&]() -> async::Task<void> { co_await repository.getLowStockReport(); },
       {{"GET", "/api/warehouse/stock-items/low_stock_report/"}}},
      {"active warehouses",
       [&]() -> async::Task<void> {
         // Two fields are set and three query names are expected: `activeFilter` goes out as
         // "is_active", `pageSize` as "page_size", and "page" is sent although the caller leaves
         // it at its default.
         WarehousesQuery active{.activeFilter = true, .pageSize = 1000};
         co_await repository.getWarehouses(std::move(active));
       },
       {{"GET", "/api/warehouse/warehouses/", {"is_active", "page", "page_size"}}}},
  });
}

TEST_F(WarehouseContractTest, FiscalStockReporting) {
  // The retry is the one write among these calls, so it is the one case with `Key::required`. The
  // paged reads take a page number alone and still send "page_size", while the status filter of
  // `reports` goes out with "page_size" and without "page".
  MraStockRepository repository;
  // `sites()` reads the path ending in "places", and the reply carries its list under "sites". The
  // two names differ on the wire, so neither can be derived from the other.
  answer("GET", "/api/warehouse/mra-eis/stock/places/", 200, {{"sites", json::array()}});
  answer("POST", "/api/warehouse/mra-eis/stock/reports/3/retry/", 200, {{"id", 3}, {"status", "sent"}});
  expectCases({
      {"reports", [&]() -> async::Task<void> { co_await repository.reports(std::string("failed")); },
       {{"GET", "/api/warehouse/mra-eis/stock/reports/", {"page_size", "status"}}}},
      {"summary", [&]() -> async::Task<void> { co_await repository.summary(); },
       {{"GET", "/api/warehouse/mra-eis/stock/summary/"}}},
      {"inventory", [&]() -> async::Task<void> { co_await repository.inventory(2); },
       {{"GET", "/api/warehouse/mra-eis/stock/inventory/", {"page", "page_size"}}}},
      {"raw materials", [&]() -> async::Task<void> { co_await repository.rawMaterials(1); },
       {{"GET", "/api/warehouse/mra-eis/stock/raw-materials/", {"page", "page_size"}}}},
      {"suppliers", [&]() -> async::Task<void> { co_await repository.suppliers(); },
       {{"GET", "/api/warehouse/mra-eis/stock/suppliers/"}}},
      {"sites", [&]() -> async::Task<void> { co_await repository.sites(); },
       {{"GET", "/api/warehouse/mra-eis/stock/places/"}}},
      {"retry", [&]() -> async::Task<void> { co_await repository.retry(3); },
       {{"POST", "/api/warehouse/mra-eis/stock/reports/3/retry/", {}, {}, Key::required}}},
  });
}

// Every write sends its key on the online attempt; reads and re-reads go without one.
TEST_F(WarehouseContractTest, StockWrites) {
  // One repository serves all the cases, so the replies below are set up once for the whole list.
  // The steps of transfer 12 share a single reply for their read back, whatever step came before
  // it.
  WarehouseRepository repository;
  answer("POST", "/api/warehouse/adjustments/", 201, {{"id", 51}, {"warehouse", 1}, {"reason", 3}, {"status", "pending"}});
  answer("POST", "/api/warehouse/adjustment-reasons/", 201, {{"id", 31}, {"name", "Spoilt"}});
  answer("PATCH", "/api/warehouse/adjustment-reasons/3/", 200, {{"id", 3}, {"name", "Broken"}});
  answer("DELETE", "/api/warehouse/adjustment-reasons/3/", 204, json::object());
  answer("GET", "/api/warehouse/transfers/", 200, {{"count", 0}, {"results", json::array()}});
  answer("POST", "/api/warehouse/transfers/", 201, {{"id", 12}, {"status", "draft"}, {"source_warehouse", 1}, {"destination_warehouse", 2}});
  // Submit, approve, dispatch and receive are each expected to read this transfer again after
  // their POST. The reply holds one line, product 7, and both warehouses, which matches the
  // product and warehouse named in the stock read that follows a dispatch or a receipt.
  answer("GET", "/api/warehouse/transfers/12/", 200,
         {{"id", 12}, {"status", "in_transit"}, {"source_warehouse", 1}, {"destination_warehouse", 2},
          {"items", json::array({{{"id", 1}, {"transfer", 12}, {"product", 7}, {"quantity_requested", 1}}})}});
  answer("GET", "/api/warehouse/stock-items/", 200, {{"count", 0}, {"results", json::array()}});
  // The names an adjustment's body must hold. "notes" is among them although the case passes an
  // empty text, so an empty note is sent and not dropped.
  const std::set<std::string> body{"items", "notes", "reason_id", "warehouse_id"};
  const contract::Wire reread{"GET", "/api/warehouse/transfers/12/"};
  // Expected once after a dispatch and once after a receipt, the two steps that are followed by a
  // stock read. Submit and approve end with the transfer's own read back.
  const contract::Wire stockRead{"GET", "/api/warehouse/stock-items/", {"page", "page_size", "product", "warehouse"}};
  expectCases({
      {"adjustment",
       [&]() -> async::Task<void> {
         json adjustment{{"warehouse_id", 1}, {"reason_id", 3}, {"notes", ""},
                         {"items", json::array({{{"product_id", 7}, {"quantity_change", 1}}})}};
         co_await repository.createStockAdjustment(std::move(adjustment));
       },
       {{"POST", "/api/warehouse/adjustments/", {}, body, Key::required}}},
      {"reason create", [&]() -> async::Task<void> {
         // The form gives a name alone, yet the expected body also has "code" and "direction": the
         // repository fills in both. The update below shows the same, with "is_active" added
         // because that caller passes it.
         json reason{{"name", "Spoilt"}};
         co_await repository.createAdjustmentReason(std::move(reason), "reason-1");
       },
       {{"POST", "/api/warehouse/adjustment-reasons/", {}, {"code", "direction", "name"}, Key::required}}},
      {"reason update", [&]() -> async::Task<void> {
         json reason{{"name", "Broken"}, {"is_active", "no"}};
         co_await repository.updateAdjustmentReason(3, std::move(reason));
       },
       {{"PATCH", "/api/warehouse/adjustment-reasons/3/", {}, {"code", "direction", "is_active", "name"}, Key::required}}},
      {"reason delete", [&]() -> async::Task<void> { co_await repository.deleteAdjustmentReason(3); },
       {{"DELETE", "/api/warehouse/adjustment-reasons/3/", {}, {}, Key::required}}},
      {"transfers", [&]() -> async::Task<void> { co_await repository.getStockTransfers(); },
       {{"GET", "/api/warehouse/transfers/", {"page", "page_size"}}}},
      {"transfer create",
       [&]() -> async::Task<void> {
         // An empty list of items is still sent as "items". The case looks at which fields travel,
         // so it needs no product line.
         json transfer{{"source_warehouse_id", 1}, {"destination_warehouse_id", 2}, {"items", json::array()}};
         co_await repository.createStockTransfer(std::move(transfer));
       },
       {{"POST", "/api/warehouse/transfers/", {}, {"destination_warehouse_id", "items", "source_warehouse_id"}, Key::required}}},
      {"submit", [&]() -> async::Task<void> { co_await repository.submitStockTransfer(12); },
       {{"POST", "/api/warehouse/transfers/12/submit/", {}, {}, Key::required}, reread}},
      {"approve", [&]() -> async::Task<void> { co_await repository.approveStockTransfer(12, 5); },
       {{"POST", "/api/warehouse/transfers/12/approve/", {}, {"approved_by_id"}, Key::required}, reread}},
      {"dispatch", [&]() -> async::Task<void> { co_await repository.dispatchStockTransfer(12); },
       {{"POST", "/api/warehouse/transfers/12/dispatch/", {}, {}, Key::required}, reread, stockRead}},
      {"receive", [&]() -> async::Task<void> { co_await repository.receiveStockTransfer(12, 5); },
       {{"POST", "/api/warehouse/transfers/12/receive/", {}, {"received_by_id"}, Key::required}, reread, stockRead}},
  });
  // Nothing was queued.
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
}


// The stock takes' calls: every write is keyed (the create by its form's key, the steps by their decision's).
TEST_F(WarehouseContractTest, StockTakes) {
  WarehouseRepository repository;
  // One record answers the list, the create and the steps. Its id 12 is the one in the paths of
  // the cases below.
  const json take{{"id", 12}, {"warehouse", 1}, {"status", "in_progress"}};
  answer("GET", "/api/warehouse/stock-takes/", 200, {{"results", json::array({take})}});
  answer("POST", "/api/warehouse/stock-takes/", 201, take);
  answer("POST", "/api/warehouse/stock-takes/12/start/", 200, take);
  answer("POST", "/api/warehouse/stock-takes/12/zero_uncounted/", 200, take);
  answer("POST", "/api/warehouse/stock-takes/12/complete/", 200, take);
  answer("DELETE", "/api/warehouse/stock-takes/12/", 204, json::object());
  // The same instant is used for the start and the end, so both the list and the variances ask for
  // a single day, 9 March 2026, in local time.
  const Timestamp day = localMidnight(Date{std::chrono::year(2026) / 3 / 9});
  // A pack of 12 with its name, symbol and category filled in. The counting unit's expected body
  // has only the unit's, the product's and the warehouse's ids, so the other details of the pack
  // must stay off the wire.
  const PackUnitOption box{.unitId = 6, .name = "Box", .symbol = "bx", .category = "packaging", .factor = 12, .pack = PackSize{}};
  expectCases({
      {"list",
       [&]() -> async::Task<void> {
         // With every filter set, the query shows each name it can turn into: `differencesOnly`
         // becomes "has_variance" and `takeType` becomes "take_type". `pageSize` is not set here,
         // but "page_size" is expected all the same.
         StockTakesQuery query{.page = 2, .status = std::string("completed"), .warehouseId = 1, .takeType = std::string("cycle"),
                               .search = std::string("ST"), .startDate = day, .endDate = day, .differencesOnly = true};
         co_await repository.getStockTakes(std::move(query));
       },
       {{"GET", "/api/warehouse/stock-takes/",
         {"end_date", "has_variance", "page", "page_size", "search", "start_date", "status", "take_type", "warehouse"}}}},
      {"create",
       [&]() -> async::Task<void> {
         json payload{{"warehouse_id", 1}, {"take_type", "full"}, {"notes", ""}};
         // The create is given its key by the caller, while the steps below are called without one
         // and must still send a key.
         co_await repository.createStockTake(std::move(payload), "stock-take-1");
       },
       {{"POST", "/api/warehouse/stock-takes/", {}, {"notes", "take_type", "warehouse_id"}, Key::required}}},
      {"start", [&]() -> async::Task<void> { co_await repository.startStockTake(12); },
       {{"POST", "/api/warehouse/stock-takes/12/start/", {}, {}, Key::required}}},
      {"count", [&]() -> async::Task<void> { co_await repository.recordStockTakeCount(3, 40, "", 12); },
       {{"POST", "/api/warehouse/stock-takes/12/record_count/", {}, {"counted_quantity", "item_id", "notes"}, Key::required}}},
      {"zero uncounted", [&]() -> async::Task<void> { co_await repository.zeroUncountedStockTakeItems(12); },
       {{"POST", "/api/warehouse/stock-takes/12/zero_uncounted/", {}, {}, Key::required}}},
      {"complete",
       [&]() -> async::Task<void> {
         json payload{{"create_adjustments", true}};
         // The body comes first and the stock take's id second. The count below has its id last
         // too, so the 12 at the end of the call is the one in the path.
         co_await repository.completeStockTake(std::move(payload), 12);
       },
       {{"POST", "/api/warehouse/stock-takes/12/complete/", {}, {"create_adjustments"}, Key::required}}},
      {"explain", [&]() -> async::Task<void> { co_await repository.explainStockTakeLine(12, 40, "Broken seal"); },
       {{"POST", "/api/warehouse/stock-takes/12/explain/", {}, {"item_id", "notes"}, Key::required}}},
      {"report", [&]() -> async::Task<void> { co_await repository.stockTakeReport(12); },
       {{"GET", "/api/warehouse/stock-takes/12/report/"}}},
      {"apply adjustments", [&]() -> async::Task<void> { co_await repository.applyStockTakeAdjustments(12); },
       {{"POST", "/api/warehouse/stock-takes/12/apply-adjustments/", {}, {}, Key::required}}},
      {"variances", [&]() -> async::Task<void> { co_await repository.stockVariances(day, day, 1); },
       {{"GET", "/api/warehouse/stock-takes/variances/", {"end_date", "start_date", "warehouse"}}}},
      {"counting unit", [&]() -> async::Task<void> { co_await repository.setCountingUnit(box, 7, 1); },
       {{"POST", "/api/warehouse/stock-items/counting-unit/", {}, {"product_id", "unit_id", "warehouse_id"}, Key::required}}},
      {"delete", [&]() -> async::Task<void> { co_await repository.deleteStockTake(12); },
       {{"DELETE", "/api/warehouse/stock-takes/12/", {}, {}, Key::required}}},
  });
  // A write that fell back to the device would leave a pending item here, even if its request had
  // also been seen on the wire.
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
}

// Any success is a success: a create answered 200, a step answered 201 and a delete answered 202 went through.
TEST_F(WarehouseContractTest, StockTakeWritesAcceptAnySuccess) {
  // The statuses below differ from those in the test above on purpose of the case: 200 for the
  // create, 201 for the start and the count, 202 for the completion and the delete. A repository
  // that compared with one exact status would report a failure for a write the server had taken.
  WarehouseRepository repository;
  const json take{{"id", 12}, {"warehouse", 1}, {"status", "in_progress"}};
  answer("POST", "/api/warehouse/stock-takes/", 200, take);
  answer("POST", "/api/warehouse/stock-takes/12/start/", 201, take);
  answer("POST", "/api/warehouse/stock-takes/12/complete/", 202, take);
  answer("POST", "/api/warehouse/stock-takes/12/record_count/", 201, {{"id", 3}, {"counted_quantity", 40}});
  answer("DELETE", "/api/warehouse/stock-takes/12/", 202, json::object());
  json payload{{"warehouse_id", 1}, {"take_type", "full"}, {"notes", ""}};
  // `failureOf` gives a text in both outcomes, and "(no failure)" is the one for a call that went
  // through. Comparing with it makes a failing test print the error that the repository raised.
  EXPECT_EQ(failureOf(repository.createStockTake(std::move(payload), "stock-take-1")), "(no failure)");
  EXPECT_EQ(failureOf(repository.startStockTake(12)), "(no failure)");
  json complete{{"create_adjustments", true}};
  EXPECT_EQ(failureOf(repository.completeStockTake(std::move(complete), 12)), "(no failure)");
  EXPECT_EQ(failureOf(repository.recordStockTakeCount(3, 40, "", 12)), "(no failure)");
  EXPECT_EQ(failureOf(repository.deleteStockTake(12)), "(no failure)");
}

}  // namespace
