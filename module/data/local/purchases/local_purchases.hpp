#pragma once
// Purchasing records in the local store, and goods receipts and supplier payments applied to the local
// copies.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/local/local_area.hpp"
#include "sql/row.hpp"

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

// A goods receipt's stock effect on this device, under the receipt's idempotency key: "applied" (added to
// the local copies), "server" (the server's copies read back) or "waiting" (recorded by the server, its
// copies not read back yet).
struct GoodsReceiptEffect {
  std::string key;
  std::optional<std::int64_t> receiptId;
  std::string state;
  nlohmann::json receipt;
};

// One stored row of the purchase cache as the purchases dashboard's snapshot takes it off the database's
// thread, to decode elsewhere: the stored copy's text and the derived columns its records read back.
struct PurchaseSnapshotRow {
  sql::SqlValue data;
  // id, status, supplier_id, purchase_order_id, warehouse_id, invoice_id, amount, total_amount, created_at,
  // updated_at, secondary_status.
  std::array<sql::SqlValue, 11> columns;
};

class LocalPurchases : public LocalArea {
 public:
  using LocalArea::LocalArea;

  // Purchasing records of every type in their JSON forms, in the side table `purchase_records_cache`
  // (tables.def) under (entity type, id), with columns derived for lists and lookups. Times in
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
  // Suppliers and supplier products by title, the other types newest first (ties by id). The reference,
  // status and date filters and the page are applied by the table's columns; search and the other text
  // and flag filters read each stored copy.
  async::Task<std::vector<nlohmann::json>> getPurchaseCacheRecords(std::string entityType, PurchaseCacheQuery query = {});

  // Every stored row of each of the types, in the order of an unfiltered `getPurchaseCacheRecords`, read in
  // one step and left undecoded (`purchaseSnapshotRowToMap` decodes one). The rows are handed to `take` on
  // the database's thread as they are read, in batches of at most `batchSize` rows of one type (its index
  // in `entityTypes`), in order; a type without rows gives none. Then `done` is called there, also when the
  // reading fails, so that whoever waits for the rows is let go even when nobody awaits this task any more.
  // Neither may wait on the database.
  async::Task<void> readPurchaseSnapshotRows(std::vector<std::string> entityTypes,
                                             std::function<void(std::size_t, std::vector<PurchaseSnapshotRow>)> take,
                                             std::function<void()> done, std::size_t batchSize);
  // The map of one such row: what `purchaseCacheRowToMap` reads back of the whole row, in every member a
  // typed record or the dashboard's figures read. The members only the lists read are left out (number,
  // title, primary_date, secondary_status, product_id and product, the sync columns, the entity type),
  // the stored flags are not made booleans, and a column that is NULL adds no member the copy lacks (a
  // missing member reads as null). The row's text is freed as soon as it is parsed.
  static nlohmann::json purchaseSnapshotRowToMap(const std::string& entityType, PurchaseSnapshotRow row);

  // Every record of one type as it was stored, with the `status` the lists read (a supplier or catalogue
  // link without one reads "active" or "inactive" by `is_active`), in no particular order: for figures
  // over a whole kind, which need none of the other derived columns.
  async::Task<std::vector<nlohmann::json>> getPurchaseCacheDocuments(std::string entityType);
  // A mark of this device's writes of purchasing records so far (`upsertPurchaseCacheRecord`), taken before
  // a read of the server: a record written after it may be newer than what that read brings back (a change
  // whose answer was stored while the read was under way), so storing and pruning with the mark leave it
  // as the device holds it; the next read stores the server's copy.
  std::uint64_t writeMark() const { return writes_; }
  // Records of one type as the server sent them to a read begun at `fetchedFrom` (`writeMark`), stored as
  // synced in one transaction, except those written on this device since the mark and those whose stored
  // copy holds a change still queued (`pendingPurchaseIds`, read in the same transaction): those keep the
  // device's copy. Gives the ids passed over.
  async::Task<std::set<std::int64_t>> storeServerPurchaseRecords(std::string entityType, std::vector<nlohmann::json> records,
                                                                  std::uint64_t fetchedFrom);
  // Deletes the server's records of one type (positive ids) that are not in `listed` (a list read begun at
  // `fetchedFrom`), except those holding a change still queued or written on this device since the mark;
  // records made on the device (negative ids) stay. Gives how many went.
  async::Task<std::size_t> prunePurchaseCacheRecords(std::string entityType, std::set<std::int64_t> listed,
                                                     std::uint64_t fetchedFrom);
  // The records of one type whose stored copy holds a change the server has not seen and whose queued
  // write still waits (or failed and waits for the user) in the sync queue: not synced, and either its own
  // queue row is still there, or a queued write names it (its own type and id, or, for a purchase order,
  // a queued goods receipt against it, and for a supplier invoice, a queued payment of it).
  async::Task<std::set<std::int64_t>> pendingPurchaseIds(std::string entityType);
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
  // A line in a pack (`units_per_item` above 0) adds its accepted quantity times the pack's units to the
  // stock; the order's received quantities stay counted in the order's own units.
  // With a key (the receipt's idempotency key) the increase happens once: the key is recorded in its
  // transaction, and a key recorded before adds nothing. True when the stock was raised.
  async::Task<bool> applyGoodsReceiptStockIncrease(nlohmann::json receipt, std::optional<std::string> key = std::nullopt);
  // What this device knows of a receipt's stock effect, by the receipt's key.
  async::Task<std::optional<GoodsReceiptEffect>> goodsReceiptEffect(std::string key);
  // The same, by the id the receipt is stored under.
  async::Task<std::optional<GoodsReceiptEffect>> goodsReceiptEffectOfReceipt(std::int64_t receiptId);
  // The receipts the server recorded whose stock figures have not been read back, oldest first.
  async::Task<std::vector<GoodsReceiptEffect>> waitingGoodsReceiptEffects();
  // Records (or moves on) a receipt's effect; "waiting" also marks its products' and stock lines' stored
  // copies with `stock_waiting`, any other state takes the mark off.
  async::Task<void> setGoodsReceiptEffect(std::string key, std::string state, nlohmann::json receipt);
  async::Task<void> applyGoodsReceiptToPurchaseOrderCache(nlohmann::json receipt);
  async::Task<void> applyPurchasePaymentToInvoiceCache(nlohmann::json payment);
  // The receipt with each line that names its order line (`po_item_id`) and no product given the cached
  // order line's product, variant and pack (`units_per_item`, `received_unit`); unchanged without a cached
  // order.
  async::Task<nlohmann::json> receiptWithOrderLines(nlohmann::json receipt);

 private:
  // The ids of `entityType` written since `mark`.
  std::set<std::int64_t> writtenSince(const std::string& entityType, std::uint64_t mark) const;

  // Counted on the loop's thread, where the area's operations start.
  std::uint64_t writes_ = 0;
  std::map<std::pair<std::string, std::int64_t>, std::uint64_t> writtenAt_;
};
