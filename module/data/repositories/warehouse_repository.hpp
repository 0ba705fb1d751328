#pragma once
// The client's door to the server's inventory endpoints below /api/warehouse/, with the local copies of
// the stock tables as the answer when the server cannot be reached.
//
// Stock lines travel as JSON maps (the reader's maps of the local copy, or the server's objects).
//
// Reads that have a local copy answer from it offline without calling the server; online, a failed call
// (a thrown failure, another 2xx status than the one expected, an unreadable answer) is answered from the
// local copy when that holds at least one entry, and fails with the call's message otherwise. Writes of
// warehouses and the removal of a product are refused offline with their fixed sentence. The writes that need
// the server go under a key (the caller's for a form's save, else the shared key of the decision), and one
// whose outcome is unknown fails as unknown and leaves the device online, so that a retry goes under that key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/database/app_database.hpp"
#include "data/models/warehouse/packaging_run.hpp"
#include "data/models/warehouse/processing_run.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "data/models/warehouse/stock_transfer.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "data/repositories/base_repository.hpp"

// The filters of a page of stock lines; the page size is above 0.
struct StockItemsQuery {
  std::int64_t page = 1;
  std::int64_t pageSize = 20;
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<bool> lowStock = std::nullopt;
  std::optional<std::int64_t> productId = std::nullopt;
  std::optional<std::string> search = std::nullopt;
  std::optional<std::int64_t> expiringDays = std::nullopt;
};

// The filters of a page of warehouses. No active filter counts as active only for the local list.
struct WarehousesQuery {
  std::optional<bool> activeFilter = std::nullopt;
  std::int64_t page = 1;
  std::int64_t pageSize = 20;
  std::optional<std::string> search = std::nullopt;
  std::optional<std::string> type = std::nullopt;
};

// The lines of one warehouse and whether they came from the device's copy.
struct WarehouseStockRead {
  std::vector<StockItem> lines;
  bool fromDevice = false;
};

struct BusinessScope;
struct PackUnitOption;

// The filters of a list of stock takes; empty texts and absent values filter nothing.
struct StockTakesQuery {
  std::int64_t page = 1;
  std::optional<std::string> status = std::nullopt;
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<std::string> takeType = std::nullopt;
  std::optional<std::string> search = std::nullopt;
  std::optional<Timestamp> startDate = std::nullopt;  // sent as the local date
  std::optional<Timestamp> endDate = std::nullopt;    // the whole local day included
  bool differencesOnly = false;
};

struct StockMovementsQuery {
  std::int64_t page = 1;
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<std::string> movementType = std::nullopt;
  std::int64_t pageSize = 20;
  std::optional<Timestamp> startDate = std::nullopt;  // sent as the local date
  std::optional<Timestamp> endDate = std::nullopt;
};

class WarehouseRepository : public BaseRepository {
 public:
  static constexpr const char* kLowStockReportPath = "/api/warehouse/stock-items/low_stock_report/";
  static constexpr const char* kWarehousesPath = "/api/warehouse/warehouses/";
  static constexpr const char* kOfflineWarehouseWrite =
      "You are offline. Creating or changing a warehouse needs an internet connection - try again when you are "
      "back online.";
  // The most pages of 100 lines the stock refresh of a warehouse reads.
  static constexpr int kStockRefreshPages = 50;

  using BaseRepository::BaseRepository;

  // Warehouses: the server's page, stored locally; the local list sliced to the page as the fallback.
  async::Task<std::vector<WarehouseListItem>> getWarehouses(WarehousesQuery query = {});
  // The local list only: active ones unless the filter is false, default first, then by name.
  async::Task<std::vector<WarehouseListItem>> getCachedWarehouses(WarehousesQuery query = {});
  // The server's warehouse, stored; on any failure the cached one when present ("Warehouse is not
  // available offline yet" offline without one).
  async::Task<Warehouse> getWarehouse(std::int64_t id);
  // Saved on the server under the caller's key and stored; a saved default warehouse also refreshes its
  // cached stock. Online only: a failure whose outcome is unknown leaves the device online.
  async::Task<Warehouse> createWarehouse(nlohmann::json payload, std::string key);
  async::Task<Warehouse> updateWarehouse(std::int64_t id, nlohmann::json payload, std::string key);
  // True when the server deleted it (200 or 204); its cached lines, locations and row then go.
  async::Task<bool> deleteWarehouse(std::int64_t id);
  // True when the server answered 200; the warehouse's cached stock is then refreshed.
  async::Task<bool> setDefaultWarehouse(std::int64_t id);
  // Reads the warehouse's stock from the server page by page (100 lines each) into the local copy. True
  // when it stopped at its page cap with more lines left. Never fails.
  async::Task<bool> refreshWarehouseStockCache(std::int64_t warehouseId);

  // Stock lines: the server's page, stored; the local page of the same filters as the fallback.
  async::Task<PaginatedApiResponse<StockItem>> getStockItemsPage(StockItemsQuery query);
  // The local page of the filters (no product filter).
  async::Task<PaginatedApiResponse<StockItem>> getCachedStockItemsPage(std::optional<bool> lowStock, std::int64_t pageSize,
                                                                       std::optional<std::string> search,
                                                                       std::optional<std::int64_t> warehouseId,
                                                                       std::optional<std::int64_t> expiringDays = std::nullopt);
  // The server's page alone, stored; fails when the server cannot be reached or its answer read.
  async::Task<PaginatedApiResponse<StockItem>> serverStockItemsPage(StockItemsQuery query);
  // Every line of the warehouse from one source, each line once by id: online the server's pages of
  // `pageSize` (at most `maxPages`, ending at a short page), the first failing page failing the read;
  // offline from the start, the device's copy.
  async::Task<WarehouseStockRead> readWarehouseStock(std::int64_t warehouseId, std::int64_t pageSize, int maxPages);
  async::Task<std::vector<StockItem>> getStockItems(std::int64_t pageSize, std::int64_t page = 1,
                                                    std::optional<std::int64_t> productId = std::nullopt,
                                                    std::optional<std::int64_t> warehouseId = std::nullopt);
  // Every cached line of the warehouse.
  async::Task<std::vector<StockItem>> getCachedStockItems(std::int64_t warehouseId);
  // The local page itself, with the same filters and order as the server's.
  async::Task<PaginatedApiResponse<StockItem>> localStockItemsPage(StockItemsQuery query);

  // Lines expiring within 30 days: the server's list, or the cached lines offline and on any failure.
  async::Task<std::vector<nlohmann::json>> getExpiringSoon();
  // The cached lines whose expiry lies after a day ago and before 31 days from now, as `StockItem` maps.
  async::Task<std::vector<nlohmann::json>> getCachedExpiringLines();
  // The server's dashboard; the computed one offline, and on a failure while it counts any warehouse or
  // stock line.
  async::Task<nlohmann::json> getWarehouseDashboard();
  async::Task<nlohmann::json> getCachedWarehouseDashboard();

  // The server's answer, the product's cached lines in the warehouse then deleted. A 409 answer with a
  // JSON object comes back as that object with `needs_force` true, nothing deleted.
  async::Task<nlohmann::json> removeProductFromWarehouse(std::int64_t warehouseId, std::int64_t productId,
                                                         bool force = false);

  // The warehouse's active locations; the cached active ones (by code) as the fallback.
  async::Task<std::vector<nlohmann::json>> getStockLocations(std::int64_t warehouseId);
  // Under the key the location's form holds (an empty key fails before anything is sent).
  async::Task<nlohmann::json> createStockLocation(nlohmann::json payload, std::string key);
  async::Task<nlohmann::json> updateStockLocation(std::int64_t id, nlohmann::json payload, std::string key);
  async::Task<void> deleteStockLocation(std::int64_t id);

  // Movements newest first: the server's page, stored; the local list (narrowed to the local days of the
  // date range) sliced as the fallback.
  async::Task<std::vector<StockMovement>> getStockMovements(StockMovementsQuery query);
  async::Task<std::vector<StockMovement>> getCachedStockMovements(StockMovementsQuery query);
  // The server's page of waste records as sent; dates as year-month-day texts.
  async::Task<nlohmann::json> getWasteRecords(std::int64_t page, std::optional<std::string> source = std::nullopt,
                                              std::optional<std::string> startDate = std::nullopt,
                                              std::optional<std::string> endDate = std::nullopt);

  // The server's low-stock report: the objects of its list (another 2xx status: none). Offline, and on any
  // failure, the cached lines flagged low. Never fails.
  async::Task<std::vector<nlohmann::json>> getLowStockReport();
  // The server's report alone: fails when the server cannot be reached or its answer read.
  async::Task<std::vector<nlohmann::json>> serverLowStockReport();
  // The low-stock lines computed over every cached stock line.
  async::Task<std::vector<nlohmann::json>> getCachedLowStockLines();

  // Packaging runs (warehouse_packaging.cpp). A run is sent with "X-Idempotency-Key" "packaging_" + its
  // body's `client_key` from the first attempt on; when the server is out of reach it is recorded on the
  // device: its stock moves, its sync-queue row and its row among the runs waiting to be synced (listed
  // first) in one transaction.
  static constexpr const char* kPackagingRunsPath = "/api/warehouse/packaging-runs/";
  static constexpr int kPackagingRunsPageSize = 100;
  static constexpr const char* kPackagingRunsKey = "warehouse.packaging_runs";
  // Where an earlier version kept the waiting runs: one offline-cache list, newest first. It is moved into
  // the local store, and removed, before the waiting runs are next read or changed.
  static constexpr const char* kPendingPackagingRunsKey = "warehouse.packaging_runs.pending";

  // The server's run, mirrored in the local stock (a local failure then ignored); or `offlineRun`, recorded
  // on the device, when the server cannot be reached. A refusal, by the server or by the local stock,
  // fails and leaves nothing behind.
  async::Task<PackagingRun> createPackagingRun(nlohmann::json body, PackagingRun offlineRun);
  // Page 1: the runs waiting on the device, then the server's first 100 (stored as the saved list); a
  // waiting run whose client key a server row carries is listed once, from the server, and leaves the
  // waiting list. Later pages: the server's rows only, not stored. A failure marks the device offline
  // when it is a network failure and is thrown with the message of `handleError`.
  async::Task<PackagingRunList> getPackagingRuns(std::int64_t page = 1);
  // The waiting runs, then the saved list.
  async::Task<std::vector<PackagingRun>> getCachedPackagingRuns();
  async::Task<std::vector<PackagingRun>> _pendingPackagingRuns();
  // Moves the waiting runs an earlier version kept in the offline cache into the local store.
  async::Task<void> _takeOverCachedPendingRuns();
  // The run (by its client key) leaves the waiting runs: the server holds it.
  async::Task<void> forgetPendingPackagingRun(std::string clientKey);
  // The run's stock effect on the device, in the caller's transaction: the bulk out of the source
  // warehouse, then each line's packs into the target. `undo` takes a recorded run back.
  async::Task<void> _applyPackagingLocally(const PackagingRun& run, bool undo = false);
  // A queued run given up before the server took it: its stock moves reversed, its waiting entry dropped.
  async::Task<void> discardPackagingRun(std::string clientKey);


  // Stock adjustments and their reasons (warehouse_adjustments.cpp). Every write makes its sync-queue id
  // before its first attempt and sends it as the idempotency key; when the server is out of reach (a
  // time-out after sending included) the write is queued under that same id, with its local record and
  // local stock change in one transaction. A refusal queues nothing.
  static constexpr const char* kAdjustmentsPath = "/api/warehouse/adjustments/";
  static constexpr const char* kAdjustmentReasonsPath = "/api/warehouse/adjustment-reasons/";
  // The key of a create of `entity` ("stock_transfer"): "create_", `entity`, "_" and `stamp` (a fresh
  // temporary id's magnitude when none is given).
  static std::string createKey(std::string_view entity, std::int64_t stamp = writeStamp());

  // The server's adjustment, or the local record when queued. Queued, it changes the local stock at once
  // unless its reason waits for approval or is not on the device. Sent, or queued, under `key` (the caller's
  // `createKey("stock_adjustment")`, held for the retries of the same adjustment; a new one when empty).
  async::Task<nlohmann::json> createStockAdjustment(nlohmann::json payload, std::string key = {});
  // The cached active reasons by name (refreshed from the server in the background when online); the
  // server's list when none is cached.
  async::Task<std::vector<nlohmann::json>> getAdjustmentReasons();
  // Every reason, inactive ones too, for the reasons editor. Online the server's list (cached on the way),
  // where a reason whose change on this device still waits shows as the device has it, and the reasons
  // made here and not sent yet follow; offline, or when the server fails, the device's reasons by name;
  // the failure when the device holds none.
  async::Task<std::vector<nlohmann::json>> getAllAdjustmentReasons();
  // Under the key its form holds, sent or queued with it (an empty key fails before anything is done).
  async::Task<nlohmann::json> createAdjustmentReason(nlohmann::json payload, std::string key);
  // A reason made on this device and not synced yet (negative id) changes its one queued creation.
  async::Task<nlohmann::json> updateAdjustmentReason(std::int64_t id, nlohmann::json payload);
  // A reason made on this device and not synced yet is dropped with its queued creation, without a call.
  async::Task<void> deleteAdjustmentReason(std::int64_t id);
  // Whether the reason a create or change gave back waits on the device to be sent (it was kept there while
  // the server was out of reach): its form says so, never that it was saved.
  static async::Task<bool> reasonWaitsOnDevice(const nlohmann::json& reason);

  // The upper-case code of a reason's name or code: runs of other characters than A-Z and 0-9 become one
  // "_", none at either end, at most 20 characters, "REASON" when nothing is left.
  static std::string reasonCode(std::string_view text);
  // The keys a reason write sends; fails on a missing required name or an unknown direction.
  static nlohmann::json normalizeAdjustmentReasonPayload(const nlohmann::json& payload, bool requireName = false);
  // The local record of a saved adjustment: the request overlaid with the server's answer, their items
  // merged by position, and the warehouse, reason and product ids normalised.
  static nlohmann::json stockAdjustmentLocalPayload(const nlohmann::json& answer, const nlohmann::json& request);

  // Stock takes and counting units (warehouse_stock_takes.cpp). A take lives on the server; the device
  // keeps what the server answered. Only a count can be made offline, for a take and a line the server
  // knows: it is queued under the key its online attempt was sent with, in one transaction with the count
  // recorded on the cached line.
  static constexpr const char* kStockTakesPath = "/api/warehouse/stock-takes/";
  static constexpr const char* kCountingUnitPath = "/api/warehouse/stock-items/counting-unit/";
  static constexpr int kStockTakePageSize = 20;
  static constexpr const char* kOfflineCountWithoutServerTake =
      "Stock take counts can only be saved offline after the stock take has been created online";
  static constexpr const char* kOfflineZeroUncounted = "Setting the remaining items to 0 needs an internet connection";
  static constexpr const char* kOfflineCompletion =
      "Stock take completion requires an internet connection so inventory movements and approvals stay consistent";
  static constexpr const char* kOfflineStockTakeDelete = "Deleting a stock take needs an internet connection";

  // The server's page, each take cached; on any failure the cached takes of the status and warehouse that
  // pass every filter, cut to the page (20 a page). Fails with the call's failure when nothing is cached and
  // no filter beyond status and warehouse is set.
  async::Task<std::vector<nlohmann::json>> getStockTakes(StockTakesQuery query = {});
  // A take is made under the caller's key; its steps (start, zero the uncounted, complete, delete, explain,
  // apply) go as decisions, each under its shared key until answered. All are online only: a failure whose
  // outcome is unknown leaves the device online and fails with the request failure behind it.
  async::Task<nlohmann::json> createStockTake(nlohmann::json payload, std::string key);
  async::Task<nlohmann::json> startStockTake(std::int64_t stockTakeId);
  // The server's answer, or the cached line after the count when it is queued. Sent, or queued, under `key`
  // (the caller's, kept for a retry of the same count; a fresh `stockTakeCountKey` when none is given).
  async::Task<nlohmann::json> recordStockTakeCount(double countedQuantity, std::int64_t itemId, std::string notes,
                                                   std::int64_t stockTakeId, std::optional<std::string> key = std::nullopt);
  // The key of a count of line `itemId` of take `stockTakeId`, which also names its queue row:
  // "stock_take_count_", the take's id, "_", the line's id, "_" and a fresh stamp.
  static std::string stockTakeCountKey(std::int64_t stockTakeId, std::int64_t itemId);
  // Both need the server, and first send the take's counts waiting in the queue: while any remain (one
  // the server refused included) they fail with `queuedCountsMessage`, so that no step uses old counts.
  async::Task<nlohmann::json> zeroUncountedStockTakeItems(std::int64_t stockTakeId);
  async::Task<nlohmann::json> completeStockTake(nlohmann::json payload, std::int64_t stockTakeId);
  // The body of a completion that adjusts the stock to the counts, or keeps them on record only.
  static nlohmann::json stockTakeCompletion(bool adjust);
  // The choice (`adjust`) of the take's last completion whose outcome is not known, if there is one: the
  // other choice is another body, and so another key, which could complete the take twice.
  async::Task<std::optional<bool>> completionInDoubt(std::int64_t stockTakeId);
  // The take's counts waiting or refused in the sync queue.
  async::Task<std::size_t> queuedStockTakeCounts(std::int64_t stockTakeId);
  static std::string queuedCountsMessage(std::size_t count);
  async::Task<void> deleteStockTake(std::int64_t stockTakeId);
  async::Task<void> explainStockTakeLine(std::int64_t stockTakeId, std::int64_t itemId, std::string notes);
  async::Task<nlohmann::json> stockTakeReport(std::int64_t stockTakeId);
  async::Task<nlohmann::json> applyStockTakeAdjustments(std::int64_t stockTakeId);
  async::Task<nlohmann::json> stockVariances(std::optional<Timestamp> endDate, std::optional<Timestamp> startDate,
                                             std::optional<std::int64_t> warehouseId);
  // In force on the device at once; sent, or queued when the server is out of reach, under one key. A
  // refusal puts the unit the lines had before back and fails with the server's message. Answers the
  // write's key, for the caller to ask whether it waits on the device (`writeWaitsOnDevice`).
  async::Task<std::string> setCountingUnit(const PackUnitOption& option, std::int64_t productId, std::int64_t warehouseId);
  // The object stored on the stock lines for the option: empty for the base unit.
  static nlohmann::json countingUnitObject(const PackUnitOption& option);

  // Stock transfers (warehouse_transfers.cpp).
  static constexpr const char* kTransfersPath = "/api/warehouse/transfers/";
  static constexpr const char* kTransferNotCached = "This transfer is not on this device yet. Connect to load it.";

  // The server's first 100 transfers, cached, after the ones made on this device and not synced yet; a
  // transfer with a queued write keeps its local copy. The local list when the call fails and it holds any.
  async::Task<std::vector<StockTransfer>> getStockTransfers();
  // The first 100 cached transfers, newest first.
  async::Task<std::vector<StockTransfer>> getCachedStockTransfers();
  // The server's transfer, or the local draft ("OFFLINE-" number, `pending_sync` true) when queued. Sent, or
  // queued, under `key` (the caller's `createKey("stock_transfer")`, held for the retries of the same
  // transfer; a new one when empty).
  async::Task<nlohmann::json> createStockTransfer(nlohmann::json payload, std::string key = {});
  // Online for a transfer the server has: its answer. Offline, for a transfer made on this device, or when
  // the server's answer timed out: queued, the cached transfer advanced and the local stock moved (out of
  // the source at dispatch, into the destination at receipt) in one transaction; the answer is then the
  // new `status` with `pending_sync` true. Queued, only the next step of the cached status is allowed.
  async::Task<nlohmann::json> submitStockTransfer(std::int64_t id);
  async::Task<nlohmann::json> approveStockTransfer(std::int64_t id, std::int64_t approvedById);
  async::Task<nlohmann::json> dispatchStockTransfer(std::int64_t id);
  async::Task<nlohmann::json> receiveStockTransfer(std::int64_t id, std::int64_t receivedById);
  // The action a transfer in `status` takes next: "submit" for a draft, "approve" once submitted,
  // "dispatch" once approved, "receive" in transit; none after that.
  static std::optional<std::string> nextTransferAction(std::string_view status);

  // Processing runs and saved processes (warehouse_processing.cpp). The writes need the server: nothing is
  // queued, and every failure is thrown as `rethrowTyped` gives it (an answer that is no object: "An
  // unknown error occurred"). Only the list of runs keeps an offline copy.
  static constexpr const char* kProcessingRunsPath = "/api/warehouse/processing-runs/";
  static constexpr const char* kProcessesPath = "/api/warehouse/processes/";
  static constexpr int kProcessesPageSize = 200;
  // The most pages of saved processes read.
  static constexpr int kProcessesMaxPages = 50;
  static constexpr int kProcessingRunsPageSize = 100;
  // The rows of the last list of runs the server gave, in its order, kept without expiry.
  static constexpr const char* kProcessingRunsCache = "warehouse.processing_runs";

  // `clientKey` is the form's one key of the start, kept over its retries until one succeeds: it goes in
  // the body as "client_key" and as "X-Idempotency-Key", so a start sent again after a time-out is one run.
  async::Task<ProcessingRun> startProcessingRun(const ProcessingStart& start, std::string clientKey);
  // Finishing and cancelling go under the caller's key ("X-Idempotency-Key"), which it keeps over its
  // retries, so a finish sent again after a time-out books the outputs once.
  async::Task<ProcessingRun> finishProcessingRun(std::int64_t runId, nlohmann::json body, std::string key);
  // The reason is sent as it stands, an empty one included.
  async::Task<ProcessingRun> cancelProcessingRun(std::int64_t runId, std::string reason, std::string key);
  // The server's first 100 runs, in its order; the rows are stored as the offline copy. A failure leaves
  // the copy as it was.
  async::Task<std::vector<ProcessingRun>> getProcessingRuns();
  // The runs of the offline copy; none when it is missing or holds no list.
  async::Task<std::vector<ProcessingRun>> getCachedProcessingRuns();
  // DELETE of the saved process; saved processes have no offline copy.
  async::Task<void> removeProcess(std::int64_t processId);
  // Every saved process, in the server's order: pages of 200 followed while the answer announces a "next"
  // one (at most `kProcessesMaxPages`).
  async::Task<std::vector<SavedProcess>> getProcesses();
  // Posts `body` to a run path and reads the answer object as the run; `makesRun`: the answer must be the
  // run made, with its id.
  async::Task<ProcessingRun> _processingCall(std::string path, nlohmann::json body,
                                             std::optional<std::string> idempotencyKey = std::nullopt, bool makesRun = false);
  // The object rows of a list answer: a bare list, or an object's "results"; none for anything else.
  static std::vector<nlohmann::json> _resultRows(const nlohmann::json& body);

  // The loose value readers of the inventory answers: a flag (true, 1, yes / false, 0, no, any number
  // other than 0), an integer (a text, a truncated number, an object's "id") and a trimmed text.
  static bool readBool(const nlohmann::json& value, bool fallback = false);
  static std::optional<std::int64_t> readInt(const nlohmann::json& value);
  static std::string readText(const nlohmann::json& value, std::string_view fallback = {});

 private:
  // An answer's body as a plain JSON value.
  static nlohmann::json plainBody(const nlohmann::ordered_json& value);
  // The collection's path followed by the decimal id and "/".
  static std::string recordPath(const char* collection, std::int64_t id);
  async::Task<std::vector<nlohmann::json>> cachedFlaggedLowLines();
  async::Task<std::vector<nlohmann::json>> cachedActiveLocations(std::int64_t warehouseId);
  async::Task<Warehouse> saveWarehouse(std::optional<std::int64_t> id, nlohmann::json payload, std::string key);
  async::Task<nlohmann::json> saveStockLocation(std::optional<std::int64_t> id, nlohmann::json payload, std::string key);

  // A sync-queue row, waiting; its id is also the write's idempotency key.
  static nlohmann::json syncQueueRow(std::string id, std::string action, std::string path, nlohmann::json data,
                                     std::string entityType, std::string entityId);
  // The magnitude of a fresh temporary id, which names the queued writes made with it.
  static std::int64_t writeStamp();
  // Queues the adjustment under `key` and applies it to the device's stock unless its reason waits for
  // approval. One the device's stock cannot take (a line below zero where that is forbidden) is refused
  // (`ApiException`) when nothing was sent yet; after an online attempt that may have reached the server
  // (`sent`) it is queued without changing the device's stock, which the replay reads back from the server.
  async::Task<nlohmann::json> queueOfflineStockAdjustment(const BusinessScope& scope, nlohmann::json payload,
                                                          std::int64_t localId, std::string key, bool sent);
  async::Task<void> storeSavedStockAdjustment(const BusinessScope& scope, nlohmann::json record);
  async::Task<bool> shouldMirrorStockAdjustmentLocally(const nlohmann::json& record);
  async::Task<nlohmann::json> queueOfflineAdjustmentReasonCreate(const BusinessScope& scope, nlohmann::json payload,
                                                                 std::int64_t localId, std::string key);
  async::Task<nlohmann::json> queueOfflineAdjustmentReasonUpdate(const BusinessScope& scope, std::int64_t id,
                                                                 nlohmann::json payload, std::string key);
  async::Task<void> queueOfflineAdjustmentReasonDelete(const BusinessScope& scope, std::int64_t id, std::string key);
  async::Task<nlohmann::json> queueOfflineTransfer(const BusinessScope& scope, nlohmann::json payload,
                                                   std::int64_t localId, std::string key);
  async::Task<nlohmann::json> transferAction(std::int64_t id, std::string action, nlohmann::json body);
  async::Task<nlohmann::json> queueOfflineTransferAction(const BusinessScope& scope, std::int64_t id,
                                                         const std::string& action, nlohmann::json body, std::string key);
  async::Task<std::optional<StockTransfer>> refreshCachedTransfer(std::int64_t id);
  async::Task<std::optional<StockTransfer>> cachedTransfer(std::int64_t id);
  async::Task<void> refreshStockCacheForTransfer(const std::optional<StockTransfer>& transfer, bool source,
                                                 bool destination);
  async::Task<std::optional<nlohmann::json>> countingUnitFor(const StockTransferItem& line);
  async::Task<void> sendQueuedStockTakeCounts(std::int64_t stockTakeId);
  async::Task<void> cacheStockTakeBestEffort(const nlohmann::json& take, std::string_view step);
  async::Task<nlohmann::json> stockTakeAction(std::int64_t stockTakeId, const char* action, nlohmann::json body,
                                              const char* failed, bool cacheAnswer);
  async::Task<nlohmann::json> queueOfflineStockTakeCount(const BusinessScope& scope, double countedQuantity,
                                                         std::int64_t itemId, std::string notes,
                                                         std::int64_t stockTakeId, std::string key);
  async::Task<void> queueCountingUnit(const BusinessScope& scope, nlohmann::json row, nlohmann::json countingUnit,
                                      std::int64_t productId, std::int64_t warehouseId);
};
