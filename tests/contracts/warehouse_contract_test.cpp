// The stock reads on the wire: the low-stock report and the active warehouses, the stock writes with their
// keys, and the fiscal stock reporting's calls.

#include <set>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/mra_stock_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

class WarehouseContractTest : public contract::ContractTest {};

TEST_F(WarehouseContractTest, StockReads) {
  WarehouseRepository repository;
  answer("GET", "/api/warehouse/stock-items/low_stock_report/", 200, json::array());
  answer("GET", "/api/warehouse/warehouses/", 200, {{"results", json::array()}});
  expectCases({
      {"low-stock report", [&]() -> async::Task<void> { co_await repository.getLowStockReport(); },
       {{"GET", "/api/warehouse/stock-items/low_stock_report/"}}},
      // The device holds no warehouse yet, so the server is asked.
      {"active warehouses", [&]() -> async::Task<void> { co_await repository.getActiveWarehouses(); },
       {{"GET", "/api/warehouse/warehouses/", {"is_active", "page_size"}}}},
  });
}

TEST_F(WarehouseContractTest, FiscalStockReporting) {
  MraStockRepository repository;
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
       {{"POST", "/api/warehouse/mra-eis/stock/reports/3/retry/"}}},
  });
}

// Every write sends its key on the online attempt; reads and re-reads go without one.
TEST_F(WarehouseContractTest, StockWrites) {
  WarehouseRepository repository;
  answer("POST", "/api/warehouse/adjustments/", 201, {{"id", 51}, {"warehouse", 1}, {"reason", 3}, {"status", "pending"}});
  answer("POST", "/api/warehouse/adjustment-reasons/", 201, {{"id", 31}, {"name", "Spoilt"}});
  answer("PATCH", "/api/warehouse/adjustment-reasons/3/", 200, {{"id", 3}, {"name", "Broken"}});
  answer("DELETE", "/api/warehouse/adjustment-reasons/3/", 204, json::object());
  answer("GET", "/api/warehouse/transfers/", 200, {{"count", 0}, {"results", json::array()}});
  answer("POST", "/api/warehouse/transfers/", 201, {{"id", 12}, {"status", "draft"}, {"source_warehouse", 1}, {"destination_warehouse", 2}});
  answer("GET", "/api/warehouse/transfers/12/", 200,
         {{"id", 12}, {"status", "in_transit"}, {"source_warehouse", 1}, {"destination_warehouse", 2},
          {"items", json::array({{{"id", 1}, {"transfer", 12}, {"product", 7}, {"quantity_requested", 1}}})}});
  answer("GET", "/api/warehouse/stock-items/", 200, {{"count", 0}, {"results", json::array()}});
  const std::set<std::string> body{"items", "notes", "reason_id", "warehouse_id"};
  const contract::Wire reread{"GET", "/api/warehouse/transfers/12/"};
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
         json reason{{"name", "Spoilt"}};
         co_await repository.createAdjustmentReason(std::move(reason));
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

}  // namespace
