// The stock reads on the wire: the low-stock report and the active warehouses, and the fiscal stock
// reporting's calls.

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/mra_stock_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"

namespace {

using json = nlohmann::json;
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

}  // namespace
