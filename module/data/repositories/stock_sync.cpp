// Stock in the sync service: the warehouses and the incremental stock-lines download (pruned after a
// complete full walk), and the follow-ups of a packaging run accepted (its stock read back) or given up.

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/repositories/stock_read_back.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;

async::Task<void> pullWarehouses(PullPass pass) {
  if (!pass.allows(pull_gates::kStock)) co_return;
  LocalStock& stock = LocalDbService::instance().area<LocalStock>();
  const std::uint64_t fetchedFrom = stock.warehouseWriteMark();
  auto walk = co_await pull::fetchWholeList("/api/warehouse/warehouses/");
  if (walk.rows.empty() || !pass.isCurrent()) co_return;
  std::set<std::int64_t> listed;
  for (const auto& row : walk.rows) {
    if (const auto id = pull::readInteger(row.value("id", json()))) listed.insert(*id);
  }
  const bool complete = walk.complete;
  auto store = [&stock, rows = std::move(walk.rows), listed = std::move(listed), complete, fetchedFrom]() -> async::Task<void> {
    co_await stock.insertWarehouseMaps(rows);
    if (complete) co_await stock.pruneWarehousesNotIn(listed, fetchedFrom);
  };
  co_await pull::inTransaction(store);
}

async::Task<void> pullStockLevels(PullPass pass) {
  if (!pass.allows(pull_gates::kStock)) co_return;
  LocalStock& stock = LocalDbService::instance().area<LocalStock>();
  const std::uint64_t fetchedFrom = stock.stockLineWriteMark();
  // Lines of products sold or adjusted offline and not yet sent keep their local quantities: the server's
  // do not count those changes yet.
  const auto pending = co_await pull::PendingLocalChanges::read();
  const auto isCurrent = pass.isCurrent;
  pull::PageWriter write = [pending, isCurrent](std::vector<json> rows) -> async::Task<bool> {
    std::erase_if(rows, [&pending](const json& row) {
      const auto product = json_value::foreignKey(row.value("product", row.value("product_id", json())));
      return product && pending.stockChangedProducts.contains(*product);
    });
    if (rows.empty()) co_return true;
    if (!isCurrent()) co_return false;
    auto store = [rows = std::move(rows)]() -> async::Task<void> {
      co_await LocalDbService::instance().area<LocalStock>().insertStockItemModels(rows, true);
    };
    co_await pull::inTransaction(store);
    co_return true;
  };
  pull::SyncRowsRequest request{.path = SyncService::kStockItemsPath, .dataset = "stock_items",
                                .countedTable = "stock_items", .query = json{{"compact", "1"}}};
  const auto result = co_await pull::fetchSyncRows(pass, std::move(request), write);
  if (!pass.isCurrent()) co_return;
  if (result.full && result.complete && !result.walk.ids.empty()) {
    // The lines the server no longer lists go, but those stored on the device while the walk ran and the
    // lines of products whose stock a write still queued changed.
    auto changed = (co_await pull::PendingLocalChanges::read()).stockChangedProducts;
    if (!pass.isCurrent()) co_return;
    co_await stock.pruneStockItemsNotIn(result.walk.ids, fetchedFrom, std::move(changed));
  }
}

// The bulk product and the packs of a run (the server's form or the body sent) in its two warehouses.
StockReadBack packagingStock(const json& run) {
  StockReadBack what;
  what.addProductOf(run, "source_product", "source_product_id");
  const json& lines = jsonMember(run, "lines");
  if (lines.is_array()) {
    for (const auto& line : lines) what.addProductOf(line, "product", "product_id");
  }
  what.addWarehouseOf(run, "source_warehouse", "source_warehouse_id");
  what.addWarehouseOf(run, "target_warehouse", "target_warehouse_id");
  return what;
}

// The accepted run leaves the runs waiting on the device ("OFFLINE-" + its entity id). Its stock moves
// were made on the device when it was queued, maybe after the server had made them (its answer lost): the
// server's copies of its products and their lines are read back over the device's.
async::Task<void> packagingRunAccepted(AcceptedWrite write) {
  if (!replay::mayWrite(write)) co_return;
  WarehouseRepository repository;
  co_await repository.forgetPendingPackagingRun(write.entityId.value_or("null"));
  if (!replay::mayWrite(write)) co_return;
  StockReadBack what = packagingStock(replay::answerBody(write));
  if (what.empty()) what = packagingStock(write.data);
  co_await stock_read_back::readBackAfterReplay(std::move(what));
}

// A run given up before the server took it: its stock moves on the device are taken back and it leaves
// the list of runs waiting on the device.
async::Task<void> packagingRunDiscarded(DiscardedWrite write) {
  if (!write.entityId || write.entityId->empty()) co_return;
  WarehouseRepository repository;
  co_await repository.discardPackagingRun(*write.entityId);
}

const PullDatasetRegistration kWarehousesDataset{{.label = "Warehouses", .order = 30, .run = pullWarehouses}};
const PullDatasetRegistration kStockLevelsDataset{{.label = "Stock levels", .order = 31, .run = pullStockLevels}};
const ReplayHandlerRegistration kPackagingRunReplay{"packaging_run", packagingRunAccepted};
const DiscardHandlerRegistration kPackagingRunDiscard{"packaging_run", packagingRunDiscarded};

}  // namespace
