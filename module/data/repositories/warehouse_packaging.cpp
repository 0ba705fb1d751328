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
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_ids.hpp"

namespace {

using json = nlohmann::json;

std::string clientKeyOf(const json& body) { return LocalDbService::textForm(jsonMember(body, "client_key")); }

// The object entries of a stored list read as runs; an entry that does not read is left out.
std::vector<PackagingRun> runsOf(const std::optional<json>& entries) {
  std::vector<PackagingRun> runs;
  if (!entries || !entries->is_array()) return runs;
  for (const auto& entry : *entries) {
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

}  // namespace

async::Task<void> WarehouseRepository::_applyPackagingLocally(const PackagingRun& run, bool undo) {
  co_await localDb.area<LocalStock>().applyLocalTransferMoves(packagingMoves(run, undo));
}

async::Task<PackagingRun> WarehouseRepository::createPackagingRun(json body, PackagingRun offlineRun) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const std::string clientKey = clientKeyOf(body);
  const std::string key = "packaging_" + clientKey;
  if (co_await isOnline()) {
    std::exception_ptr failure;
    try {
      ApiCall call;
      call.options.headers.set("X-Idempotency-Key", key);
      const ApiResponse answer = co_await apiService.post(kPackagingRunsPath, body, std::move(call));
      const json run = plainBody(answer.data);
      if (!run.is_object()) throw std::runtime_error("The server's answer is not a packaging run");
      PackagingRun accepted = PackagingRun::fromJson(run);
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

  // The stock moves and the queued write in one job of the database's worker, in one transaction: a
  // move that fails (not enough stock) leaves no stock moved and nothing queued. A malformed queue row
  // fails here, before anything is written.
  const SyncQueueTableCompanion queued =
      LocalSyncQueue::syncQueueRowOf(syncQueueRow(key, "POST", kPackagingRunsPath, body, "packaging_run", clientKey));
  const std::vector<LocalStockMove> moves = packagingMoves(offlineRun, false);
  stock_ids::IdRun ids(TemporaryIds::instance().next());
  auto record = [&queued, &moves, &ids](sql::Connection& c) {
    LocalStock::applyLocalTransferMoves(c, moves, ids);
    SyncDao::enqueue(c, queued);
    return true;
  };
  std::exception_ptr failure;
  try {
    co_await localDb.writeJobInScope(scope, record);
  } catch (...) {
    failure = std::current_exception();
  }
  for (const auto id : ids.used()) TemporaryIds::instance().noteInUse(id);
  if (failure) std::rethrow_exception(failure);

  const std::string pendingKey = co_await offlineCacheKey(kPendingPackagingRunsKey);
  json pending = json::array({json(offlineRun.toJson())});
  if (auto old = co_await getOfflineData(pendingKey, json::value_t::array)) {
    for (auto& entry : *old) pending.push_back(std::move(entry));
  }
  if (scope.isCurrent()) co_await cacheOfflineData(pendingKey, std::move(pending));
  co_return offlineRun;
}

async::Task<std::vector<PackagingRun>> WarehouseRepository::_pendingPackagingRuns() {
  const std::string key = co_await offlineCacheKey(kPendingPackagingRunsKey);
  co_return runsOf(co_await getOfflineData(key));
}

async::Task<std::vector<PackagingRun>> WarehouseRepository::getCachedPackagingRuns() {
  std::vector<PackagingRun> runs = co_await _pendingPackagingRuns();
  const std::string key = co_await offlineCacheKey(kPackagingRunsKey);
  for (auto& run : runsOf(co_await getOfflineData(key))) runs.push_back(std::move(run));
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
    ApiCall call{.queryParameters = std::move(query)};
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
      co_await cacheOfflineData(co_await offlineCacheKey(kPackagingRunsKey), json(rows));
      // A waiting run the server already holds is listed once: the server's copy stands for it.
      const auto before = pending.size();
      std::erase_if(pending, [&delivered](const PackagingRun& run) { return delivered.contains(run.runNumber); });
      if (pending.size() != before && scope.isCurrent()) {
        json kept = json::array();
        for (const auto& run : pending) kept.push_back(json(run.toJson()));
        co_await cacheOfflineData(co_await offlineCacheKey(kPendingPackagingRunsKey), std::move(kept));
      }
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
  const std::string pendingKey = co_await offlineCacheKey(kPendingPackagingRunsKey);
  const auto entries = co_await getOfflineData(pendingKey, json::value_t::array);
  if (!entries) co_return;
  json kept = json::array();
  std::vector<PackagingRun> discarded;
  for (const auto& entry : *entries) {
    const bool named = entry.is_object() && LocalDbService::textForm(jsonMember(entry, "run_number")) == runNumber;
    if (!named) kept.push_back(entry);
    else if (discarded.empty()) discarded = runsOf(json::array({entry}));
  }
  if (discarded.empty() && kept.size() == entries->size()) co_return;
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
  if (scope.isCurrent()) co_await cacheOfflineData(pendingKey, std::move(kept));
  if (failure) std::rethrow_exception(failure);
}
