// Packaging runs: the create call with its offline record, the history reads with their saved copies,
// and the taking back of a run given up in the sync queue.

#include <set>
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "core/utils/json_member.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/stock_words.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

std::string clientKeyOf(const json& body) { return LocalDbService::textForm(jsonMember(body, "client_key")); }

// The object entries of a stored list read as runs; an entry that does not read is left out.
template <typename Entries>
std::vector<PackagingRun> runsOf(const Entries& entries) {
  std::vector<PackagingRun> runs;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    try {
      runs.push_back(PackagingRun::fromJson(entry));
    } catch (const std::exception& error) {
      async::logDebug("A stored packaging run was skipped: {}", error.what());
    }
  }
  return runs;
}

// The stock moves of a run (or of taking it back) in their order: the bulk out, then each pack in.
// Taking a run back removes its packs before the bulk returns, so a pack already sold stops the undo
// before anything has moved.
std::vector<LocalStockMove> packagingMoves(const PackagingRun& run, bool undo) {
  const double sign = undo ? -1 : 1;
  const std::string reference = std::to_string(run.id);
  const LocalStockMoveOptions options{.referenceType = "packaging"};
  std::vector<LocalStockMove> moves;
  const LocalStockMove bulk{.movementType = "production_consumption",
                            .productId = run.sourceProduct,
                            .reason = (undo ? "Packing undone (" : "Packed (") + run.runNumber + ")",
                            .referenceId = reference,
                            .warehouseId = run.sourceWarehouse,
                            .quantity = -sign * run.sourceUsed,
                            .options = options};
  if (!undo) moves.push_back(bulk);
  for (const auto& line : run.lines) {
    moves.push_back({.movementType = "production",
                     .productId = line.product,
                     .reason = (undo ? "Packing undone: " : "Packed from ") + run.sourceProductName + " (" + run.runNumber + ")",
                     .referenceId = reference,
                     .warehouseId = run.targetWarehouse,
                     .quantity = sign * line.quantity,
                     .options = options});
  }
  if (undo) moves.push_back(bulk);
  return moves;
}

// What a queued run does, as its sync issue shows it: "Pack 24 Tea 500g, 12 Tea 1kg from Tea bulk".
std::string packagingInWords(const PackagingRun& run) {
  std::vector<std::string> packs;
  for (const auto& line : run.lines) {
    const std::string name = line.productName.empty() ? "Product " + std::to_string(line.product) : line.productName;
    packs.push_back(stock_words::quantityOf(line.quantity, name));
  }
  if (packs.empty()) return {};
  return stock_words::joined({"Pack " + stock_words::joined(packs, ", "), run.sourceProductName.empty() ? "" : "from " + run.sourceProductName}, " ");
}

}  // namespace

async::Task<void> WarehouseRepository::_applyPackagingLocally(const PackagingRun& run, bool undo) {
  co_await localDb.area<LocalStock>().applyLocalTransferMoves(packagingMoves(run, undo));
}

async::Task<PackagingRun> WarehouseRepository::createPackagingRun(json body, PackagingRun offlineRun) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const std::string clientKey = clientKeyOf(body);
  const std::string key = "packaging_" + clientKey;
  // A product made on this device goes as the server's once its create was accepted; until then the run
  // waits behind that create in the queue.
  OfflineWrites::ServerIds ids = co_await OfflineWrites::instance().serverIdsIn(std::move(body));
  body = std::move(ids.body);
  if (!ids.unsaved && co_await isOnline()) {
    std::exception_ptr failure;
    try {
      const ApiResponse answer = co_await sendJson(apiService, net::Method::post, kPackagingRunsPath, body, key);
      const json run = plainBody(answer.data);
      // An answer that is not the run made (a list, {"detail": "Created."}) tells nothing of what the server
      // holds: the run may have been recorded, so its key stays for the press again.
      if (!run.is_object()) throw AnsweredWithoutRecord(answer.status);
      PackagingRun accepted = PackagingRun::fromJson(run);
      if (accepted.id <= 0) throw AnsweredWithoutRecord(answer.status);
      // The server holds the run now: a local mirror that fails is left to the next stock download.
      try {
        auto mirror = [this, &accepted]() -> async::Task<void> { co_await _applyPackagingLocally(accepted); };
        co_await localDb.writeInScope(scope, mirror);
      } catch (const std::exception& error) {
        async::logDebug("A saved packaging run was not mirrored locally: {}", error.what());
      }
      co_return accepted;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }

  // The stock moves, the queued write and the waiting run in one job of the database's worker, in one
  // transaction: a move that fails (not enough stock) leaves no stock moved, nothing queued and nothing
  // waiting. A malformed queue row fails here, before anything is written.
  co_await _takeOverCachedPendingRuns();
  json row = syncQueueRow(key, "POST", kPackagingRunsPath, body, "packaging_run", clientKey);
  stock_words::put(row, packagingInWords(offlineRun));
  const SyncQueueTableCompanion queued = LocalSyncQueue::syncQueueRowOf(row);
  const std::vector<LocalStockMove> moves = packagingMoves(offlineRun, false);
  const std::string waiting = offlineRun.toJson().dump();
  auto recordWith = [this, &scope, &queued, &moves, &offlineRun, &waiting](stock_ids::IdRun& ids) {
    auto record = [&queued, &moves, &ids, &offlineRun, &waiting](sql::Connection& c) {
      LocalStock::applyLocalTransferMoves(c, moves, ids);
      SyncDao::enqueue(c, queued);
      LocalStock::insertPendingPackagingRun(c, offlineRun.runNumber, waiting);
      return true;
    };
    return localDb.writeJobInScope(scope, record);
  };
  co_await stock_ids::withTemporaryIds(recordWith);
  co_return offlineRun;
}

async::Task<void> WarehouseRepository::_takeOverCachedPendingRuns() {
  const std::string key = co_await offlineCacheKey(kPendingPackagingRunsKey);
  const auto entry = co_await offlineStore.getCache(key);
  if (!entry) co_return;
  std::vector<json> runs;
  if (entry->data.is_array()) {
    for (const auto& run : entry->data) {
      if (run.is_object()) runs.push_back(run);
    }
  }
  co_await localDb.area<LocalStock>().insertPendingPackagingRuns(std::move(runs));
  co_await offlineStore.removeCache(key);
}

async::Task<std::vector<PackagingRun>> WarehouseRepository::_pendingPackagingRuns() {
  co_await _takeOverCachedPendingRuns();
  co_return runsOf(co_await localDb.area<LocalStock>().getPendingPackagingRuns());
}

async::Task<void> WarehouseRepository::forgetPendingPackagingRun(std::string clientKey) {
  co_await _takeOverCachedPendingRuns();
  std::vector<std::string> numbers{offlinePackagingRunNumber(clientKey)};
  co_await localDb.area<LocalStock>().deletePendingPackagingRuns(std::move(numbers));
}

async::Task<std::vector<PackagingRun>> WarehouseRepository::getCachedPackagingRuns() {
  std::vector<PackagingRun> runs = co_await _pendingPackagingRuns();
  const std::string key = co_await offlineCacheKey(kPackagingRunsKey);
  if (const auto saved = co_await getOfflineData(key, json::value_t::array)) {
    for (auto& run : runsOf(*saved)) runs.push_back(std::move(run));
  }
  co_return runs;
}

async::Task<PackagingRunList> WarehouseRepository::getPackagingRuns(std::int64_t page) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::vector<PackagingRun> pending;
  if (page == 1) pending = co_await _pendingPackagingRuns();
  std::exception_ptr failure;
  try {
    json query{{"page_size", kPackagingRunsPageSize}};
    if (page > 1) query["page"] = page;
    ApiCall call{.queryParameters = std::move(query), .scope = scope};
    const ApiResponse answer = co_await apiService.get(kPackagingRunsPath, std::move(call));
    const json body = plainBody(answer.data);
    if (!body.is_object() && !body.is_array()) throw std::runtime_error("The server's answer is not a list of runs");
    const std::vector<json> rows = _resultRows(body);
    const json& next = jsonMember(body, "next");
    PackagingRunList list{.hasMore = !rows.empty() && next.is_string() && !next.get<std::string>().empty(), .page = page};
    std::set<std::string> delivered;
    std::vector<PackagingRun> server;
    for (const auto& row : rows) {
      if (const std::string clientKey = clientKeyOf(row); !clientKey.empty()) {
        delivered.insert(offlinePackagingRunNumber(clientKey));
      }
      try {
        server.push_back(PackagingRun::fromJson(row));
      } catch (const std::exception& error) {
        async::logDebug("A packaging run of the server was skipped: {}", error.what());
      }
    }
    if (page == 1 && scope.isCurrent()) {
      co_await cacheOfflineDataIn(scope, offlineCacheKeyIn(scope, kPackagingRunsKey), json(rows));
      // A waiting run the server already holds is listed once: the server's copy stands for it.
      std::vector<std::string> gone;
      std::erase_if(pending, [&delivered, &gone](const PackagingRun& run) {
        if (!delivered.contains(run.runNumber)) return false;
        gone.push_back(run.runNumber);
        return true;
      });
      if (scope.isCurrent()) co_await localDb.area<LocalStock>().deletePendingPackagingRuns(std::move(gone));
    }
    list.runs = std::move(pending);
    for (auto& run : server) list.runs.push_back(std::move(run));
    co_return list;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  rethrowTyped(failure);
}

async::Task<void> WarehouseRepository::discardPackagingRun(std::string clientKey) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const std::string runNumber = offlinePackagingRunNumber(clientKey);
  std::vector<PackagingRun> discarded;
  for (auto& run : co_await _pendingPackagingRuns()) {
    if (run.runNumber != runNumber) continue;
    discarded.push_back(std::move(run));
    break;
  }
  std::vector<std::string> numbers{runNumber};
  if (discarded.empty()) {
    // A stored run that does not read has no moves to take back.
    if (scope.isCurrent()) co_await localDb.area<LocalStock>().deletePendingPackagingRuns(std::move(numbers));
    co_return;
  }
  std::exception_ptr failure;
  try {
    auto undo = [this, &discarded]() -> async::Task<void> {
      for (const auto& run : discarded) co_await _applyPackagingLocally(run, true);
    };
    co_await localDb.writeInScope(scope, undo);
  } catch (...) {
    failure = std::current_exception();
  }
  // The queued write is gone whatever the undo did: the run can no longer be synced.
  if (scope.isCurrent()) co_await localDb.area<LocalStock>().deletePendingPackagingRuns(std::move(numbers));
  if (failure) std::rethrow_exception(failure);
}
