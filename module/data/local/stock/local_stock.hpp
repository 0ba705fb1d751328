#pragma once
// The stock of the local store: the warehouse, location, stock-line and movement mirror, its reads, and
// the stock operations recorded on the device (adjustments, transfers, stock takes).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/local/local_area.hpp"
#include "data/database/server_rows.hpp"
#include "data/local/stock/stock_temporary_ids.hpp"
#include "sql/connection.hpp"
#include "sql/row.hpp"
#include "sql/value.hpp"

// The named settings of a local stock move (`applyLocalTransferStock`): the counting unit stored on the
// product's lines (an empty object clears it), the reference type of the movements, and the variant moved.
struct LocalStockMoveOptions {
  std::optional<nlohmann::json> countingUnit = std::nullopt;
  std::string referenceType = "stock_transfer";
  std::optional<std::int64_t> variantId = std::nullopt;
};

// One stock move of a local operation, as `applyLocalTransferStock` takes it.
struct LocalStockMove {
  std::string movementType;
  std::int64_t productId = 0;
  std::string reason;
  std::string referenceId;
  std::int64_t warehouseId = 0;
  double quantity = 0.0;
  LocalStockMoveOptions options;
};

struct StockMovement;

// Puts movements read from the server in the order `getStockMovementModels` lists the device's copy in,
// newest first, so a list that shows the device's copy first keeps its rows in place when the server's
// takes over. Movements of the same moment keep the server's order.
void inMovementListOrder(std::vector<StockMovement>& movements);

// A stock adjustment that would take a line below zero in a warehouse that forbids it; nothing of it was
// written.
class NegativeStockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LocalStock : public LocalArea {
 public:
  using LocalArea::LocalArea;

  // Every stock line of the product in the warehouse.
  async::Task<void> deleteLocalStockLines(std::int64_t productId, std::int64_t warehouseId);
  // The warehouse's stock lines, then its locations, then its row; its movements stay.
  async::Task<void> deleteWarehouseCache(std::int64_t warehouseId);
  // Drops one storage location from the device's copy.
  async::Task<void> deleteStockLocationCache(std::int64_t locationId);

  // The cached inventory rows as maps: the full form kept in data_json with the row's columns written over
  // it, flags as truth values and column times as local ISO 8601 text.
  // Stock lines matching every given filter, by product id ascending.
  async::Task<std::vector<nlohmann::json>> getStockItemMaps(std::optional<std::int64_t> warehouseId = std::nullopt,
                                                            std::optional<std::int64_t> productId = std::nullopt,
                                                            std::optional<bool> lowStock = std::nullopt);
  // Warehouses (only active ones when `activeOnly`), the default first, then by name.
  async::Task<std::vector<nlohmann::json>> getWarehouseMaps(bool activeOnly);
  // The reader's normalisation of one such row map.
  static nlohmann::json warehouseRowToMap(const sql::Row& row);

  // Stock mirror: rows written from JSON maps, one statement per row in list order, no transaction; a map
  // without its required values fails the call there ("Warehouse cache item requires id", ...), the rows
  // before it staying written. Reads go through `selectWarehouseMaps`.
  async::Task<void> insertWarehouseMaps(std::vector<nlohmann::json> warehouses);
  // A mark of the warehouses stored so far, taken before a read of the whole list; after it, the device's
  // warehouses the list does not name go, but for those stored since the mark. Gives how many went.
  std::uint64_t warehouseWriteMark() const { return warehouseWrites_.mark(); }
  async::Task<std::int64_t> pruneWarehousesNotIn(std::set<std::int64_t> listed, std::uint64_t mark);
  // Filtered on activity, on the trimmed type and on a LIKE pattern of the trimmed search in name, code or
  // city; the default warehouse first, then by name.
  async::Task<std::vector<nlohmann::json>> getWarehouseListItems(bool activeOnly,
                                                                 std::optional<std::string> search = std::nullopt,
                                                                 std::optional<std::string> type = std::nullopt);
  async::Task<std::optional<nlohmann::json>> getWarehouseModel(std::int64_t id);
  async::Task<void> insertStockLocationMaps(std::vector<nlohmann::json> locations);
  // After a complete read of a warehouse's active locations: the device's copies of that warehouse's
  // locations held as active whose id is not in `listed` go (the server no longer has them active; an empty
  // set removes every one). Gives how many went.
  async::Task<std::int64_t> pruneActiveStockLocationsNotIn(std::int64_t warehouseId, std::set<std::int64_t> listed);
  // A mark of this device's writes of locations so far (`noteLocationWritten`), taken before a read of the
  // server: a location written after it (a save or a delete answered while the read was under way) may be
  // newer than what that read brings back, so the read neither stores nor prunes it; the next read brings
  // the server's copy.
  std::uint64_t locationWriteMark() const { return locationWrites_.mark(); }
  // The server answered this device's save or delete of the location: noted before the copy changes.
  void noteLocationWritten(std::int64_t locationId) { locationWrites_.note(locationId); }
  // The locations written on this device since `mark`.
  std::set<std::int64_t> locationsWrittenSince(std::uint64_t mark) const;
  // By code.
  async::Task<std::vector<nlohmann::json>> getStockLocationMaps(std::int64_t warehouseId);
  // A server line (positive id) first removes the placeholder lines it stands for: negative ids of the same
  // warehouse, product, variant and location, where a missing variant or location matches only a missing
  // one.
  // The pages of the stock-lines download are what it lists (`listedByDownload`): their ids are not noted
  // as stored since a mark.
  async::Task<void> insertStockItemModels(std::vector<nlohmann::json> lines, bool listedByDownload = false);
  async::Task<void> upsertStockItemMap(nlohmann::json line);
  // A mark of the stock lines stored so far, taken before a download walks the server's lines. After a
  // complete walk the server lines (positive ids) not in `listed` go, an empty set removing every one, but
  // for the lines stored since the mark, those a queued write still waiting names by path
  // ("/api/warehouse/stock-items/<id>/..."), and the lines of `keptProducts` (products whose stock changed
  // on the device in a write not yet sent). Gives how many went.
  std::uint64_t stockLineWriteMark() const { return stockLineWrites_.mark(); }
  async::Task<std::int64_t> pruneStockItemsNotIn(std::set<std::int64_t> listed, std::uint64_t mark,
                                                 std::set<std::int64_t> keptProducts = {});
  async::Task<void> insertStockMovementModels(std::vector<nlohmann::json> movements);
  // Newest first; an empty movement type filters nothing.
  async::Task<std::vector<nlohmann::json>> getStockMovementModels(std::optional<std::string> movementType = std::nullopt,
                                                                  std::optional<std::int64_t> warehouseId = std::nullopt);
  // Rows of a mirror table as the reader's maps. The table, conditions (joined with AND), order and limit
  // are fixed texts of the calling code, never outside input; values pass in `variables`, bound.
  async::Task<std::vector<nlohmann::json>> selectWarehouseMaps(std::string table, std::vector<std::string> conditions,
                                                               std::vector<sql::SqlValue> variables = {},
                                                               std::optional<std::string> orderBy = std::nullopt,
                                                               std::optional<int> limit = std::nullopt);

  // Stock operations recorded on the device: adjustments with their reasons, transfers between warehouses
  // and stock takes, kept as the server's JSON maps (snake_case keys) and applied to the local stock lines,
  // products and movements the way the server applies them. New local lines and movements take temporary
  // ids from the program's allocator. Caching runs one statement after another without a transaction, so a
  // map without its required values fails there and the rows before it stay; applying runs in one
  // transaction and a failure leaves the stock as it was.
  // Fails with "Stock adjustment would make stock negative for ..." where the warehouse forbids it.
  async::Task<void> applyStockAdjustmentMapLocally(nlohmann::json adjustment);
  async::Task<void> insertStockAdjustmentMap(nlohmann::json adjustment, std::optional<std::string> syncQueueId = std::nullopt,
                                             bool synced = true);
  async::Task<void> deleteStockAdjustment(std::int64_t id);
  async::Task<void> insertAdjustmentReasons(std::vector<nlohmann::json> reasons);
  // As for warehouses: after a read of every reason, those the list does not name go, but for those stored
  // since `mark` and those a queued write still names.
  std::uint64_t reasonWriteMark() const { return reasonWrites_.mark(); }
  async::Task<std::int64_t> pruneAdjustmentReasonsNotIn(std::set<std::int64_t> listed, std::uint64_t mark);
  // The active reasons by name.
  async::Task<std::vector<nlohmann::json>> getAdjustmentReasons();
  // Every reason, active or not, by name.
  async::Task<std::vector<nlohmann::json>> getAllAdjustmentReasons();
  async::Task<std::optional<nlohmann::json>> getAdjustmentReasonById(std::int64_t id);
  async::Task<void> deleteAdjustmentReasonLocal(std::int64_t id);
  // Puts stock in (quantity above or at 0) or takes it out of one warehouse for one product and variant,
  // spread over its lines, one movement per changed line, and refreshes the product's total. Fails with
  // "Not enough ... for this transfer." where the warehouse forbids negative stock.
  async::Task<void> applyLocalTransferStock(std::string movementType, std::int64_t productId, std::string reason,
                                            std::string referenceId, std::int64_t warehouseId, double quantity,
                                            LocalStockMoveOptions options = {});
  // Several such moves in their order, in one transaction. The static form runs them inside the caller's
  // job and transaction, new lines and movements taking their ids from `ids`; the caller notes the ids
  // taken in use once the job has run, whatever its outcome (stock_temporary_ids.hpp).
  async::Task<void> applyLocalTransferMoves(std::vector<LocalStockMove> moves);
  static void applyLocalTransferMoves(sql::Connection& c, const std::vector<LocalStockMove>& moves, stock_ids::IdRun& ids);
  // The packaging runs waiting for the server, newest first, as stored (a text that is not a JSON object
  // is left out). The static insert records one inside the caller's job and transaction; a run already
  // held under its number is kept as it is.
  async::Task<std::vector<nlohmann::json>> getPendingPackagingRuns();
  static void insertPendingPackagingRun(sql::Connection& c, const std::string& runNumber, const std::string& runJson);
  // Runs given newest first, in one transaction, each after the rows already held.
  async::Task<void> insertPendingPackagingRuns(std::vector<nlohmann::json> runs);
  async::Task<void> deletePendingPackagingRuns(std::vector<std::string> runNumbers);
  // Transfers in their JSON forms, each with its `items`.
  async::Task<void> insertStockTransferModels(std::vector<nlohmann::json> transfers);
  // As for warehouses: after a read of every transfer, those the list does not name go with their lines,
  // but for those stored since `mark`, those a queued write still names and those made on the device.
  std::uint64_t transferWriteMark() const { return transferWrites_.mark(); }
  async::Task<std::int64_t> pruneStockTransfersNotIn(std::set<std::int64_t> listed, std::uint64_t mark);
  // Newest first, each with its items.
  async::Task<std::vector<nlohmann::json>> getStockTransferModels();
  async::Task<void> deleteStockTransferLocal(std::int64_t id);
  // A take and its items; with an `items` list its totals are recomputed from every item cached for it.
  async::Task<void> insertStockTakeMap(nlohmann::json stockTake);
  // As for warehouses: after a read of every stock take, those the list does not name go with their lines,
  // but for those stored since `mark` and those whose counts still wait in the queue.
  std::uint64_t stockTakeWriteMark() const { return stockTakeWrites_.mark(); }
  async::Task<std::int64_t> pruneStockTakesNotIn(std::set<std::int64_t> listed, std::uint64_t mark);
  // Newest first, each with its items; an empty status filters nothing.
  async::Task<std::vector<nlohmann::json>> getStockTakeMaps(std::optional<std::string> status = std::nullopt,
                                                            std::optional<std::int64_t> warehouseId = std::nullopt);
  async::Task<void> deleteStockTake(std::int64_t id);
  // The item after the count (notes kept when none are given), or none when it is not cached.
  async::Task<std::optional<nlohmann::json>> updateStockTakeCountMap(std::int64_t itemId, std::optional<std::string> notes,
                                                                     std::int64_t stockTakeId, double countedQuantity);
  // Stores the counting unit on every cached line of the product in the warehouse, or clears it for an
  // empty object. The static form runs inside the caller's transaction.
  async::Task<void> setLocalCountingUnit(nlohmann::json countingUnit, std::int64_t productId, std::int64_t warehouseId);
  static void setLocalCountingUnit(sql::Connection& c, const nlohmann::json& countingUnit, std::int64_t productId,
                                   std::int64_t warehouseId);

 private:
  // Counted on the loop's thread, where the area's operations start.
  ServerRowWrites locationWrites_;
  ServerRowWrites warehouseWrites_;
  ServerRowWrites stockTakeWrites_;
  ServerRowWrites reasonWrites_;
  ServerRowWrites transferWrites_;
  ServerRowWrites stockLineWrites_;
};
