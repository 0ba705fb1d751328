#pragma once
// The sales documents of the local store: the orders and invoices side tables, the record of till
// checkouts (offline_orders) with the one-transaction offline checkout, the offline sale's stock change, a
// till session's orders and figures, and the drawer movements.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/local/local_area.hpp"

struct BusinessScope;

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
  // The stored orders of the keys at these places of the answer, [first, last), read with the keys.
  std::size_t storedFrom = 0;
  std::size_t storedTo = 0;
};

struct Invoice;       // data/models/pos/invoice.hpp
struct Order;         // data/models/pos/order.hpp
struct OrderSummary;  // data/models/pos/order_keys.hpp

// A cached order as the list orders it: its row of the orders table, its decoded id and creation time.
struct LocalOrderKey {
  std::int64_t rowId = 0;
  std::int64_t orderId = 0;
  Timestamp createdAt{};
  // The stored order, where the query asked for it and the row was there.
  std::optional<nlohmann::json> stored = std::nullopt;
};

// The list keys of a cached invoice: its row, its id and its instant.
struct LocalInvoiceKey {
  std::int64_t rowId = 0;
  std::int64_t invoiceId = 0;
  Timestamp invoiceAt{};
};

// The filters of the cached invoices' keys, as the invoice list applies them: the stored status, money
// still due, and the invoice's instant within [from, to].
struct LocalInvoiceKeyQuery {
  std::string status = {};
  bool receivablesOnly = false;
  std::optional<Timestamp> from = {};
  std::optional<Timestamp> to = {};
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

// What one offline checkout writes for the temporary id it was made with: its sync-queue row (a map as
// `LocalSyncQueue::addToSyncQueue` takes it), its order and invoice. The checkout is recorded under its key
// as {id: the key, order, queued_data: the queue row's data}. `record`, when given, is the order `order` was
// made from (its toJson()): the order list's keys are taken from it instead of from `order` decoded again;
// `invoiceRecord` likewise for `invoice`.
struct QueuedCheckout {
  nlohmann::json queueRow;
  nlohmann::json order;
  nlohmann::json invoice;
  std::shared_ptr<const Order> record = nullptr;
  std::shared_ptr<const Invoice> invoiceRecord = nullptr;
};

// A sale that asks for more than the local stock holds; nothing of it was written.
class InsufficientStockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LocalSalesDocuments : public LocalArea {
 public:
  using LocalArea::LocalArea;

  // Replaces the temporary identifier by the server's in the recorded checkouts that have not reached the
  // server (as `LocalSyncQueue::rewritePendingSyncEntityReferences` does in the queue).
  async::Task<void> rewriteOfflineOrderReferences(std::int64_t serverId, std::string temporaryId);

  // Deletes the local orders and invoices under temporary (negative) identifiers that no unsynced offline
  // checkout refers to. Tables not created yet are left alone; the offline snapshot is not refreshed.
  async::Task<void> purgeOrphanOfflinePlaceholders();

  // Sales documents: orders and invoices in their JSON forms (snake_case keys, as the server writes them),
  // kept in the side tables `orders` and `invoices` (tables.def). Times are stored as UTC instants; lists
  // come newest first.
  async::Task<void> insertOrderModels(std::vector<nlohmann::json> orders);
  async::Task<void> upsertOrderModel(nlohmann::json order, bool synced = true);
  async::Task<std::optional<nlohmann::json>> getOrderModel(std::int64_t id);
  async::Task<std::vector<nlohmann::json>> getOrderModels();
  // The keys of the cached orders that pass `query`, newest first (created, then order id, descending);
  // none when two rows hold the order id of a key it reads, which only the decoded list can settle. Rows
  // stored before the keys existed get theirs first.
  async::Task<std::optional<std::vector<LocalOrderKey>>> listOrderKeys(LocalOrderKeyQuery query);
  // The dashboard figures of every cached order, in the same order; none as above.
  async::Task<std::optional<std::vector<OrderSummary>>> listOrderSummaries();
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
  // The keys of the readable cached invoices that pass `query`, in no particular order; none when two rows
  // hold one invoice id, which only the decoded list can settle.
  async::Task<std::optional<std::vector<LocalInvoiceKey>>> listInvoiceKeys(LocalInvoiceKeyQuery query);
  // The invoices of those rows of the invoices table, in that order (a row gone since is left out).
  async::Task<std::vector<nlohmann::json>> getInvoiceModelsByRowIds(std::vector<std::int64_t> rowIds);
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
  // The same records as stored, undecoded, in the same order: for a reader that decodes them off the loop.
  async::Task<std::vector<std::string>> getUnsyncedOrderTexts();
  // The order recorded under the key, synced or not; fails on a record that cannot be read.
  async::Task<std::optional<nlohmann::json>> findRecordedCheckout(std::string key);
  // In one transaction of the file of `scope`, as one job of its worker (see `writeJobInScope`): the order
  // recorded under the key, or else the order of the checkout `make` gives for a temporary id that no
  // stored order or invoice holds, with the stock change of `stockLines` in `warehouseId` (as
  // `applyOfflineSaleStockChange`). `make` runs on the calling thread while the job goes to the worker, again
  // with a new id when the first is taken; its failure, as a failure of any of the writes, undoes all of
  // them. The offline snapshot is refreshed after the commit. `stockLines` is read in place, on the worker
  // while `make` runs: the caller keeps it, and `make` leaves it alone, until the call is done.
  async::Task<nlohmann::json> persistQueuedCheckout(const BusinessScope& scope, std::string key,
                                                    const std::vector<OfflineSaleLine>& stockLines,
                                                    std::optional<std::int64_t> warehouseId,
                                                    std::function<QueuedCheckout(std::int64_t id)> make);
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

 private:
  // Every cached invoice, newest invoice day first, then the higher id.
  async::Task<std::vector<nlohmann::json>> listInvoiceModels();
};
