#pragma once
// The one gateway to the local database of the business in use: one SQLite file per business
// ("tavrin_" + normalised schema name + ".db" in the application-support directory), switched when the
// business changes and emptied at sign-out. The sync queue of offline writes lives in that file, with the
// side table `sync_item_errors` holding the last refusal of every queued item of both offline queues.
//
// Each operation takes the open database once, at its start, and runs every statement there: work still
// running across a switch finishes in the file it began in (callers that must not write into a business
// that is no longer current check their `BusinessScope` first). The value conversions below are shared by
// every mapping of server records to rows.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/session_queue_scan.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/database/app_database.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/models/pos_session/register.hpp"
#include "sql/row.hpp"

struct BusinessScope;
struct Product;

// The filters the cached orders' keys answer in SQL. Texts as the order list compares them: `search`
// lower-cased and trimmed, `status` the wire text, lower-cased; an empty text filters nothing. The times
// bound the creation instant (from inclusive, before exclusive).
struct LocalOrderKeyQuery {
  std::string search = {};
  std::string status = {};
  std::optional<std::int64_t> customerId = std::nullopt;
  std::optional<std::int64_t> cashierId = std::nullopt;
  std::optional<bool> online = std::nullopt;
  std::optional<Timestamp> createdFrom = std::nullopt;
  std::optional<Timestamp> createdBefore = std::nullopt;
  // At most this many keys, the newest.
  std::optional<std::int64_t> limit = std::nullopt;
};

struct LocalOrderSummary;  // data/models/pos/order_keys.hpp

// A cached order as the list orders it: its row of the orders table, its decoded id and creation time.
struct LocalOrderKey {
  std::int64_t rowId = 0;
  std::int64_t orderId = 0;
  Timestamp createdAt{};
};

// A line of an offline sale as its stock change reads it: the product's JSON form (id, name, stock_quantity,
// track_inventory, allow_backorder, low_stock_threshold, reorder_point), the sell units (free units
// included), the base units in one sell unit, and the variant sold.
struct OfflineSaleLine {
  nlohmann::json product;
  int quantity = 0;
  double unitsPerItem = 1.0;
  std::optional<std::int64_t> variantId = std::nullopt;
};

// A sale that asks for more than the local stock holds; nothing of it was written.
class InsufficientStockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The last refusal recorded for a queued item.
struct SyncItemError {
  std::string error;
  std::optional<int> httpStatus;
  Timestamp updatedAt{};
  bool operator==(const SyncItemError&) const = default;
};

// The optional filters and page of a purchase cache list read; text filters are trimmed and compared
// without regard to letter case, and an empty one is not applied.
struct PurchaseCacheQuery {
  std::optional<std::int64_t> supplierId = std::nullopt;
  std::optional<std::int64_t> purchaseOrderId = std::nullopt;
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<std::int64_t> invoiceId = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<std::string> supplierType = std::nullopt;
  std::optional<std::string> urgency = std::nullopt;
  std::optional<std::string> paymentMethod = std::nullopt;
  std::optional<std::string> search = std::nullopt;
  std::optional<bool> isPreferred = std::nullopt;
  std::optional<Timestamp> startDate = std::nullopt;
  // Inclusive of the whole day that begins at it.
  std::optional<Timestamp> endDate = std::nullopt;
  std::optional<int> page = std::nullopt;
  std::optional<int> pageSize = std::nullopt;
};

// The named settings of a local stock move (`applyLocalTransferStock`): the counting unit stored on the
// product's lines (an empty object clears it), the reference type of the movements, and the variant moved.
struct LocalStockMoveOptions {
  std::optional<nlohmann::json> countingUnit = std::nullopt;
  std::string referenceType = "stock_transfer";
  std::optional<std::int64_t> variantId = std::nullopt;
};

class LocalDbService {
 public:
  static LocalDbService& instance();
  // Replaces the instance (tests); database files go to `folder` (the application-support directory when
  // none is given).
  static void reset(std::optional<std::filesystem::path> folder = std::nullopt);

  explicit LocalDbService(std::optional<std::filesystem::path> folder);
  LocalDbService(const LocalDbService&) = delete;
  LocalDbService& operator=(const LocalDbService&) = delete;

  // Opens the file of the business stored on the device.
  async::Task<void> init();
  // Switches to the file of the business (the default file for none or a blank name). Nothing happens when
  // the name gives the file already open. A failing close keeps the open database.
  async::Task<void> configureForTenant(std::optional<std::string> schema);
  // Deletes every row of every table of the open file in one transaction, announces the change of every
  // generated table and refreshes the offline snapshot.
  async::Task<void> clearAllData();

  AppDatabase& database() {
    fileMade_ = true;
    return *db_;
  }
  // The open database when it is the file of `schema`, else null.
  std::shared_ptr<AppDatabase> databaseFor(const std::optional<std::string>& schema) const;
  const std::string& databaseName() const { return databaseName_; }
  // Whether the current file may hold rows: it exists on disk, or the database was handed out for
  // something that could make it. False on a device where this business's file was never made.
  bool fileMayExist();
  static std::string databaseNameForTenant(const std::optional<std::string>& schema);

  // A local write and its queued write as one: runs `body` as one transaction on the database of `scope`,
  // which stays the open file until the body has ended, so that every statement the body issues through
  // this service (both queues' rows, the records they stand for) lands in the business the write began
  // in, all of it or none. A scope that is no longer current, or whose file is not the open one, writes
  // nothing and fails with async::Cancelled ("Request cancelled"). The body does its local statements
  // before any wait on another store (the offline outbox), since such a wait may resume outside the
  // transaction. The offline snapshot is refreshed after the commit.
  async::Task<void> writeInScope(const BusinessScope& scope, std::function<async::Task<void>()> body);

  // Sync queue. A row map has the keys id, action, path, data, entity_type, entity_id, created_at,
  // retry_count and status; `data` is the decoded body.
  // Fails before writing when id or action is not a text (or another given key has the wrong type), and
  // on an id already queued.
  async::Task<void> addToSyncQueue(nlohmann::json row, bool refreshSnapshot = true);
  // Pending and processing rows, oldest first; failed rows, newest first.
  async::Task<std::vector<nlohmann::json>> getPendingSyncItems();
  async::Task<std::vector<nlohmann::json>> getFailedSyncItems();
  // The waiting and failed sales and drawer entries of one cash session, counted in SQL.
  async::Task<SessionQueueCounts> countSessionSyncRows(std::int64_t sessionId);
  // The waiting (pending or processing) and failed rows of the whole queue, counted in SQL.
  async::Task<SessionQueueCounts> countSyncQueue();
  static nlohmann::json syncRowToMap(const SyncQueueTableData& row);
  async::Task<void> updateSyncStatus(std::string id, std::string status);
  async::Task<void> incrementSyncRetry(std::string id);
  async::Task<void> removeFromSyncQueue(std::string id);
  async::Task<void> removePendingSyncItemsForEntity(std::string entityId, std::string entityType);
  async::Task<void> resetSyncItem(std::string id);
  async::Task<void> retryFailedSyncItems();
  async::Task<void> clearFailedSyncItems();
  // Replaces the temporary identifier by the server's in the path segments, the body values and the entity
  // id of every waiting or failed row.
  async::Task<void> rewritePendingSyncEntityReferences(std::int64_t serverId, std::string temporaryId);
  // The same in the recorded checkouts that have not reached the server.
  async::Task<void> rewriteOfflineOrderReferences(std::int64_t serverId, std::string temporaryId);

  // Deletes the local orders and invoices under temporary (negative) identifiers that no unsynced offline
  // checkout refers to. Tables not created yet are left alone; the offline snapshot is not refreshed.
  async::Task<void> purgeOrphanOfflinePlaceholders();

  // Sales documents: orders and invoices in their JSON forms (snake_case keys, as the server writes them),
  // kept in the side tables `orders` and `invoices`, created on first use. Times are stored as UTC
  // instants; lists come newest first.
  async::Task<void> insertOrderModels(std::vector<nlohmann::json> orders);
  async::Task<void> upsertOrderModel(nlohmann::json order, bool synced = true);
  async::Task<std::optional<nlohmann::json>> getOrderModel(std::int64_t id);
  async::Task<std::vector<nlohmann::json>> getOrderModels();
  // The keys of the cached orders that pass `query`, newest first (created, then order id, descending);
  // none when two rows hold one order id, which only the decoded list can settle. Rows stored before the
  // keys existed get theirs first.
  async::Task<std::optional<std::vector<LocalOrderKey>>> listOrderKeys(LocalOrderKeyQuery query);
  // The dashboard figures of every cached order, in the same order; none as above.
  async::Task<std::optional<std::vector<LocalOrderSummary>>> listOrderSummaries();
  // The orders of those rows of the orders table, in that order (a row gone since is left out).
  async::Task<std::vector<nlohmann::json>> getOrderModelsByRowIds(std::vector<std::int64_t> rowIds);
  async::Task<void> insertInvoiceModels(std::vector<nlohmann::json> invoices);
  async::Task<void> upsertInvoiceModel(nlohmann::json invoice, bool synced = true);
  async::Task<std::optional<nlohmann::json>> getInvoiceModel(std::int64_t id);
  // By invoice day (local) newest first, then id; paged from page 1. With an e-mail, only that customer's
  // (as `getCustomerInvoiceModels` with the e-mail alone).
  async::Task<std::vector<nlohmann::json>> getInvoiceModels(std::optional<std::string> customerEmail = std::nullopt,
                                                            std::optional<int> page = std::nullopt,
                                                            std::optional<int> pageSize = std::nullopt);
  // Whose invoices a customer's read shows.
  struct InvoiceCustomer {
    std::optional<std::int64_t> id = std::nullopt;
    std::optional<std::string> email = std::nullopt;
  };
  // One customer's invoices, in the same order: an invoice that names its customer matches by the id only
  // (never by an e-mail alone); any other matches by the e-mail, trimmed and compared exactly but for
  // letter case. A customer without an id and without an e-mail has none.
  async::Task<std::vector<nlohmann::json>> getCustomerInvoiceModels(InvoiceCustomer customer,
                                                                    std::optional<int> page = std::nullopt,
                                                                    std::optional<int> pageSize = std::nullopt);
  async::Task<void> deleteInvoiceAndOrderModels(std::int64_t invoiceId, std::int64_t orderId);
  // The session an order belongs to, read as the session filter reads it.
  static std::optional<std::int64_t> orderSessionId(const nlohmann::json& order);
  // The fixed-width UTC text the sales documents store a time as.
  static std::string salesDocumentInstantText(Timestamp instant);

  // Till checkouts recorded under their client key (offline_orders): {id, order, queued_data}.
  async::Task<void> saveOfflineOrder(nlohmann::json checkout, bool synced = false);
  async::Task<void> markOrderSynced(std::string key);
  // A record that cannot be read fails the read, or is left out with `skipUnreadable`.
  async::Task<std::vector<nlohmann::json>> getUnsyncedOrders(bool skipUnreadable = false);
  // The order recorded under the key, synced or not; fails on a record that cannot be read.
  async::Task<std::optional<nlohmann::json>> findRecordedCheckout(std::string key);
  // In one transaction: the order recorded under the key, or else the order `create` makes; every statement
  // that `create` issues through this service belongs to the transaction, and its failure undoes all of it.
  // The offline snapshot is refreshed after the commit.
  async::Task<nlohmann::json> persistQueuedCheckout(std::string key, std::function<async::Task<nlohmann::json>()> create);
  // The same in the file of `scope`, as `writeInScope` writes.
  async::Task<nlohmann::json> persistQueuedCheckout(const BusinessScope& scope, std::string key,
                                                    std::function<async::Task<nlohmann::json>()> create);
  // Stores the server's order (keeping the local order's session when it has none) and removes the
  // temporary order and its invoices.
  async::Task<void> replaceOfflineOrderWithServer(std::optional<std::int64_t> localId,
                                                  std::optional<nlohmann::json> serverOrder);
  async::Task<void> discardOfflineSale(std::optional<std::int64_t> localId, std::string key);

  // Takes the sold base units off the product's stock and off its stock line of the sale's warehouse (the
  // line of the variant sold, the one without a location first), in one transaction. Throws
  // InsufficientStockError, changing nothing, for the first line that asks for more than is available.
  async::Task<void> applyOfflineSaleStockChange(std::vector<OfflineSaleLine> lines, std::optional<std::int64_t> warehouseId);

  // A till session's stored orders, newest first, and its figures computed on the device. The summary lists
  // the counted orders under "orders" only `withOrders`: without them only the figures' members of each
  // stored order are read.
  async::Task<std::vector<nlohmann::json>> getOrderModelsForSession(std::int64_t sessionId);
  async::Task<nlohmann::ordered_json> getSessionOrderSummary(std::int64_t sessionId, bool withOrders = true);

  // Drawer movements. A movement recorded on the device (id = its client key) reads back as "queued" until
  // it is synced; `id` of a read movement is its server id, or null.
  async::Task<void> insertCashMovement(nlohmann::json movement);
  async::Task<std::vector<nlohmann::json>> getCashMovements(std::int64_t sessionId);
  // Server movements (those with an id), stored as synced under their id, one statement each.
  async::Task<void> insertCashMovementModels(std::vector<nlohmann::json> movements);
  // In one transaction: the server's movement stored, the local row of the accepted one deleted.
  async::Task<void> reconcileCashMovementSync(std::string localId, nlohmann::json serverMovement);
  // Stores an offline movement (`insertCashMovement`) and queues its creation in one transaction of the
  // file of `scope`, as `writeInScope` writes.
  async::Task<void> persistQueuedCashMovement(const BusinessScope& scope, nlohmann::json movement, nlohmann::json queueRow);

  // Promotion rules in their JSON forms, kept in the side table `discount_promotions` (created on first
  // use). A rule reads back as its full form with the table's columns written over it.
  async::Task<void> insertPromotionRules(std::vector<nlohmann::json> rules);
  async::Task<void> upsertPromotionRule(nlohmann::json rule);
  async::Task<std::optional<nlohmann::json>> getPromotionRule(std::int64_t id);
  // The code trimmed and matched without regard to letter case; none for a blank code.
  async::Task<std::optional<nlohmann::json>> getPromotionRuleByCode(std::string code);
  // By priority, then newest id; status "active", "upcoming", "expired" or "inactive" (any other lists
  // all), a search in name, code and description, paged from page 1.
  async::Task<std::vector<nlohmann::json>> getPromotionRules(std::optional<std::string> status = std::nullopt,
                                                             std::optional<std::string> search = std::nullopt,
                                                             std::optional<int> page = std::nullopt,
                                                             std::optional<int> pageSize = std::nullopt);

  // Pruning after a complete download: the server rows (positive ids) whose id is not in the set go, one
  // statement per row; rows made on the device stay. For products, categories and units an empty set
  // removes nothing; for stock lines it removes every server line. Each gives the number of rows removed.
  async::Task<std::int64_t> pruneProductsNotIn(std::set<std::int64_t> ids);
  async::Task<std::int64_t> pruneCategoriesNotIn(std::set<std::int64_t> ids);
  async::Task<std::int64_t> pruneUnitsNotIn(std::set<std::int64_t> ids);
  async::Task<std::int64_t> pruneStockItemsNotIn(std::set<std::int64_t> ids);
  // The rows with a positive id in one of the generated tables (any other name is refused).
  async::Task<std::int64_t> countServerRows(std::string table);
  // Every stock line of the product in the warehouse.
  async::Task<void> deleteLocalStockLines(std::int64_t productId, std::int64_t warehouseId);
  // The warehouse's stock lines, then its locations, then its row; its movements stay.
  async::Task<void> deleteWarehouseCache(std::int64_t warehouseId);

  // Page `page` (from 1; below 1 counts as 1) of `pageSize` items; everything without both.
  static std::vector<nlohmann::json> paginate(std::vector<nlohmann::json> items, std::optional<int> page,
                                              std::optional<int> pageSize);

  // Recorded refusals.
  async::Task<void> recordSyncError(std::string id, std::string error, std::optional<int> httpStatus);
  async::Task<void> clearSyncError(std::string id);
  async::Task<std::map<std::string, SyncItemError>> getSyncErrors();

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

  // Catalogue mirror: products, categories, units and customers cached from the server or made on the
  // device (negative ids). Products, categories and customers travel in their JSON forms; a product row
  // reads back as its stored full form with the columns written over it, or from the columns alone with
  // the defaults of a bare product when the full form is missing or unreadable. The product's JSON form
  // carries no variants. Each list write is one batch: all of it or nothing.
  async::Task<void> insertProductModels(std::vector<nlohmann::json> products);
  async::Task<std::vector<nlohmann::json>> getProductModels(bool activeOnly = true,
                                                            std::optional<std::int64_t> categoryId = std::nullopt);
  async::Task<std::vector<nlohmann::json>> getPendingProducts();
  // Products, active and inactive, narrowed for a text search (see `ProductDao::getProductsContaining`);
  // every product for a blank text.
  async::Task<std::vector<nlohmann::json>> getProductModelsContaining(std::string text,
                                                                      std::optional<std::int64_t> categoryId = std::nullopt);
  // The rows of the same search, for reading straight into records with `productOfRow`.
  async::Task<std::vector<ProductsTableData>> getProductRowsContaining(std::string text,
                                                                       std::optional<std::int64_t> categoryId = std::nullopt);
  // The product a row reads back as (the form described above); throws `JsonReadError` when unreadable.
  // Pure work, for any thread.
  static Product productOfRow(const ProductsTableData& row);
  // Whether any product (of the category when given) is stored, active or not.
  async::Task<bool> hasProductModels(std::optional<std::int64_t> categoryId = std::nullopt);
  // The full form with the columns written over it (a column wins, also when null).
  async::Task<std::optional<nlohmann::json>> getProduct(std::int64_t id);
  // The product whose barcode is exactly the code (see `ProductDao::getByBarcode`).
  async::Task<std::optional<nlohmann::json>> getProductByBarcode(std::string code);
  async::Task<void> deleteProduct(std::int64_t id);
  async::Task<void> insertCategoryModels(std::vector<nlohmann::json> categories);
  // The active categories.
  async::Task<std::vector<nlohmann::json>> getCategoryModels();
  async::Task<void> removeCategoryModel(std::int64_t id);
  // Units with an id other than 0.
  async::Task<void> insertUnitModels(std::vector<UnitOfMeasurement> units);
  // Every cached unit, active or not.
  async::Task<std::vector<UnitOfMeasurement>> getUnits();
  async::Task<void> removeUnitModel(std::int64_t id);
  // Server customer maps; one without a usable id fails the call ("Customer cache row is missing an id")
  // before anything is written.
  async::Task<void> insertCustomers(std::vector<nlohmann::json> customers);
  // Active customers: the stored full form alone, or the columns with a bare customer's defaults.
  async::Task<std::vector<nlohmann::json>> getCustomerModels();
  async::Task<std::optional<nlohmann::json>> getCustomerModel(std::int64_t id);
  // `email` given trimmed and in lower case; the lowest id among several.
  async::Task<std::optional<nlohmann::json>> getActiveCustomerModelByEmail(std::string email);
  // One row per cached customer for the customer list: the columns with the full form written over them.
  async::Task<std::vector<nlohmann::json>> getCachedCustomerListRows();

  // Stock mirror: rows written from JSON maps, one statement per row in list order, no transaction; a map
  // without its required values fails the call there ("Warehouse cache item requires id", ...), the rows
  // before it staying written. Reads go through `selectWarehouseMaps`.
  async::Task<void> insertWarehouseMaps(std::vector<nlohmann::json> warehouses);
  // Filtered on activity, on the trimmed type and on a LIKE pattern of the trimmed search in name, code or
  // city; the default warehouse first, then by name.
  async::Task<std::vector<nlohmann::json>> getWarehouseListItems(bool activeOnly,
                                                                 std::optional<std::string> search = std::nullopt,
                                                                 std::optional<std::string> type = std::nullopt);
  async::Task<std::optional<nlohmann::json>> getWarehouseModel(std::int64_t id);
  async::Task<void> insertStockLocationMaps(std::vector<nlohmann::json> locations);
  // By code.
  async::Task<std::vector<nlohmann::json>> getStockLocationMaps(std::int64_t warehouseId);
  // A server line (positive id) first removes the placeholder lines it stands for: negative ids of the same
  // warehouse, product, variant and location, where a missing variant or location matches only a missing
  // one.
  async::Task<void> insertStockItemModels(std::vector<nlohmann::json> lines);
  async::Task<void> upsertStockItemMap(nlohmann::json line);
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

  // Hands the queue's waiting and failed counts to the offline store's snapshot.
  async::Task<void> refreshOfflineSnapshot();

  // Shared conversions of loosely typed values.
  static std::string textForm(const nlohmann::json& value);
  // The same, with an object's entries in the order they arrived.
  static std::string textForm(const nlohmann::ordered_json& value);
  static std::string toText(const nlohmann::json& value, std::string_view fallback = {});
  static std::optional<std::int64_t> toInt(const nlohmann::json& value);
  static double toDouble(const nlohmann::json& value);
  static std::optional<double> toNullableDouble(const nlohmann::json& value);
  static bool toBool(const nlohmann::json& value, bool fallback = false);
  static Timestamp toDateTime(const nlohmann::json& value);
  static std::optional<Timestamp> toNullableDateTime(const nlohmann::json& value);
  static nlohmann::json safeJsonMap(std::string_view text);
  static nlohmann::json decodeJsonMap(std::string_view text);
  static nlohmann::json replaceTemporaryIdInJson(const nlohmann::json& value, const std::string& temporaryId,
                                                 std::int64_t serverId);

  // Registers, cash sessions and held carts of the till (the tables `registers`, `pos_sessions`,
  // `held_orders`). Sessions and held orders are their JSON forms (snake_case keys, as the server writes
  // them); a row whose stored copy cannot be read is rebuilt from its columns. Records without an id are
  // not written; the batch writes are one transaction each.
  async::Task<void> insertRegisterModels(std::vector<Register> registers);
  async::Task<std::optional<Register>> getRegister(std::int64_t registerId);
  // The active registers.
  async::Task<std::vector<Register>> getRegisters();
  async::Task<void> upsertSessionModel(nlohmann::json session);
  // Marks the session "closed"; true when a row changed.
  async::Task<bool> updateSessionStatus(std::int64_t sessionId);
  async::Task<std::optional<nlohmann::json>> getSessionById(std::int64_t sessionId);
  // The newest session in "open".
  async::Task<std::optional<nlohmann::json>> getActiveSession();
  // The newest session in "open" or "paused" of the register, of the cashier, or of both.
  async::Task<std::optional<nlohmann::json>> getActiveSessionForRegister(std::int64_t registerId);
  async::Task<std::optional<nlohmann::json>> getActiveSessionForCashier(std::int64_t cashierId);
  async::Task<std::optional<nlohmann::json>> getActiveSessionForRegisterAndCashier(std::int64_t cashierId,
                                                                                  std::int64_t registerId);
  async::Task<void> insertHeldOrderModels(std::vector<nlohmann::json> heldOrders);
  // The carts still "held", of one session when given.
  async::Task<std::vector<nlohmann::json>> getHeldOrders(std::optional<std::int64_t> sessionId = std::nullopt);
  async::Task<bool> updateHeldOrderStatus(std::int64_t heldOrderId, std::string status);
  // The cart parked under a temporary id replaced by the server's held order (its JSON form).
  async::Task<void> replaceHeldOrder(std::int64_t temporaryId, nlohmann::json heldOrder);
  // The row mappings of the session and held-order forms.
  static std::optional<PosSessionsTableCompanion> sessionToCompanion(const nlohmann::json& session);
  static nlohmann::json sessionFromRow(const PosSessionsTableData& row);
  static std::optional<HeldOrdersTableCompanion> heldOrderToCompanion(const nlohmann::json& heldOrder);
  static nlohmann::json heldOrderFromRow(const HeldOrdersTableData& row);

  // Purchasing records of every type in their JSON forms, in the side table `purchase_records_cache`
  // (created on first use) under (entity type, id), with columns derived for lists and lookups. Times in
  // the derived columns are fixed-width UTC text, so they sort as instants. A record written without
  // `items` or `lines` keeps those of the stored copy. Each read-change-write of a row is one step on the
  // database worker.
  // All of the batch or none; each stored as synced.
  async::Task<void> insertPurchaseCacheRecords(std::string entityType, std::vector<nlohmann::json> records);
  // Fails with std::invalid_argument, writing nothing, for a record without a usable id.
  async::Task<void> upsertPurchaseCacheRecord(std::string entityType, nlohmann::json record,
                                              std::optional<std::string> syncQueueId = std::nullopt,
                                              bool synced = true);
  async::Task<std::optional<nlohmann::json>> getPurchaseCacheRecord(std::string entityType, std::int64_t id);
  // Suppliers and supplier products by title, the other types newest first.
  async::Task<std::vector<nlohmann::json>> getPurchaseCacheRecords(std::string entityType, PurchaseCacheQuery query = {});
  async::Task<void> deletePurchaseCacheRecord(std::string entityType, std::int64_t id);
  // Every value equal to the temporary id, in the stored copy of every row, becomes the server's id; the
  // rows keep their synced flag and sync-queue reference.
  async::Task<void> replacePurchaseCacheReferences(std::int64_t serverId, std::string temporaryId);
  // The read-back map of one stored row.
  static nlohmann::json purchaseCacheRowToMap(const sql::Row& row);

  // A goods receipt or supplier payment applied to the local copies, as the server applies it. The stock
  // increase (one transaction) raises each product's stock and the receipt warehouse's stock line of the
  // product, variant and location by the accepted quantity (creating a placeholder line under a negative id
  // when there is none) and applies the line's price update; the purchase-order update adds the received
  // quantities to the cached order's lines and sets its status and delivery date; the payment raises the
  // cached invoice's amount paid and sets its amount due and status. Records they do not find are passed
  // over.
  async::Task<void> applyGoodsReceiptStockIncrease(nlohmann::json receipt);
  async::Task<void> applyGoodsReceiptToPurchaseOrderCache(nlohmann::json receipt);
  async::Task<void> applyPurchasePaymentToInvoiceCache(nlohmann::json payment);

  // The business's services and service records in their JSON forms (tables `business_services` and
  // `service_records`): a row reads back as its stored copy with the columns written over it; times of the
  // columns as local ISO 8601 text. Lists are paged from page 1.
  async::Task<void> insertBusinessServiceModels(std::vector<nlohmann::json> services);
  async::Task<void> insertServiceRecordModels(std::vector<nlohmann::json> records);
  async::Task<void> upsertBusinessServiceModel(nlohmann::json service, std::optional<std::string> syncQueueId = std::nullopt,
                                               bool synced = true);
  async::Task<void> upsertServiceRecordModel(nlohmann::json record, std::optional<std::string> syncQueueId = std::nullopt,
                                             bool synced = true);
  async::Task<std::optional<nlohmann::json>> getBusinessServiceModel(std::int64_t id);
  async::Task<std::optional<nlohmann::json>> getServiceRecordModel(std::int64_t id);
  async::Task<void> deleteBusinessServiceModel(std::int64_t id);
  async::Task<void> deleteServiceRecordModel(std::int64_t id);
  // By category, then name, without regard to letter case; only those of the active flag when given.
  async::Task<std::vector<nlohmann::json>> getBusinessServiceModels(std::optional<bool> isActive = std::nullopt,
                                                                    std::optional<int> page = std::nullopt,
                                                                    std::optional<int> pageSize = std::nullopt);
  // Newest first by scheduled, else completed, else creation time; undated records last, highest id first.
  async::Task<std::vector<nlohmann::json>> getServiceRecordModels(std::optional<std::string> status = std::nullopt,
                                                                  std::optional<std::string> search = std::nullopt,
                                                                  std::optional<int> page = std::nullopt,
                                                                  std::optional<int> pageSize = std::nullopt);
  // Points the records of the temporary service at the server's, stored as not synced.
  async::Task<void> replaceBusinessServiceIdInRecords(std::int64_t serverId, std::optional<std::string> serviceName,
                                                      std::int64_t temporaryId);
  static BusinessServicesTableCompanion businessServiceToCompanion(const nlohmann::json& service,
                                                                   std::optional<std::string> syncQueueId, bool synced);
  static ServiceRecordsTableCompanion serviceRecordToCompanion(const nlohmann::json& record,
                                                               std::optional<std::string> syncQueueId, bool synced);
  static nlohmann::json businessServiceFromRow(const BusinessServicesTableData& row);
  static nlohmann::json serviceRecordFromRow(const ServiceRecordsTableData& row);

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
  // The active reasons by name.
  async::Task<std::vector<nlohmann::json>> getAdjustmentReasons();
  async::Task<std::optional<nlohmann::json>> getAdjustmentReasonById(std::int64_t id);
  async::Task<void> deleteAdjustmentReasonLocal(std::int64_t id);
  // Puts stock in (quantity above or at 0) or takes it out of one warehouse for one product and variant,
  // spread over its lines, one movement per changed line, and refreshes the product's total. Fails with
  // "Not enough ... for this transfer." where the warehouse forbids negative stock.
  async::Task<void> applyLocalTransferStock(std::string movementType, std::int64_t productId, std::string reason,
                                            std::string referenceId, std::int64_t warehouseId, double quantity,
                                            LocalStockMoveOptions options = {});
  // Transfers in their JSON forms, each with its `items`.
  async::Task<void> insertStockTransferModels(std::vector<nlohmann::json> transfers);
  // Newest first, each with its items.
  async::Task<std::vector<nlohmann::json>> getStockTransferModels();
  async::Task<void> deleteStockTransferLocal(std::int64_t id);
  // A take and its items; with an `items` list its totals are recomputed from every item cached for it.
  async::Task<void> insertStockTakeMap(nlohmann::json stockTake);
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
  // Every cached invoice, newest invoice day first, then the higher id.
  async::Task<std::vector<nlohmann::json>> listInvoiceModels();
  std::shared_ptr<AppDatabase> openDatabase(const std::string& name) const;
  // The open database for one operation: a switch closes the file only once every operation that took
  // it has ended, so that an operation's statements all run in the file it started in.
  std::shared_ptr<AppDatabase> lease();
  // The same for reading what waits in the file: none while the file may not exist (see fileMayExist). A
  // read then finds nothing, and does not make the file.
  std::shared_ptr<AppDatabase> leaseToRead();
  struct Users {
    int count = 0;
    std::optional<async::Completer<void>> idle;
  };
  async::Task<void> ensureSyncErrorTable(std::shared_ptr<AppDatabase> db);
  async::Task<std::int64_t> pruneServerRowsNotIn(std::string table, std::set<std::int64_t> ids, bool emptyPrunesAll);
  // The snapshot after a write to `db`; nothing when another file was opened meanwhile.
  async::Task<void> refreshOfflineSnapshotAfter(std::shared_ptr<AppDatabase> db);

  std::optional<std::filesystem::path> folder_;
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<Users> users_ = std::make_shared<Users>();
  std::string databaseName_;
  // Whether the current file may exist: found on disk, or the database was handed out.
  mutable bool fileMade_ = false;
  bool syncErrorTableReady_ = false;
};
