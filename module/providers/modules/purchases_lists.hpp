#pragma once
// The paged lists of the purchasing screens: suppliers, purchase orders, goods receipts, supplier invoices
// and payments to suppliers. Each holder keeps one list with its next page, loading flag, last error and
// filters; reads pages through the purchasing store's cache-first lists; runs the list screens' writes
// through the store and then changes only the rows the write touched. A write that fails answers none (or
// false) and leaves the failure's text in `error`; the list keeps its rows.
//
// Every load takes a ticket from the holder's load counter; an answer whose ticket is no longer the
// counter's value (a newer load, a filter change, an applied row refresh came in between) is dropped, as
// is every answer after the holder was disposed. The supplier list also reloads 800 ms after the last of
// a burst of the server's "supplier" events.
//
//   const auto& orders = ref.watch(purchaseOrdersProvider);
//   co_await ref.read(purchaseOrdersProvider.notifier()).setFilters({.status = "pending"});

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "providers/last_write.hpp"
#include "providers/paged_list_notifier.hpp"

struct SuppliersState {
  std::vector<SupplierListItem> suppliers = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;  // the next page to load
  std::optional<std::string> searchQuery = {};
  std::optional<std::string> statusFilter = {};
  std::optional<std::string> typeFilter = {};
  std::optional<bool> preferredFilter = {};

  bool operator==(const SuppliersState&) const = default;
};

struct PurchaseOrdersState {
  std::vector<PurchaseOrder> orders = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;
  std::optional<std::string> search = {};
  std::optional<std::string> status = {};  // a status wire value
  std::optional<std::int64_t> supplierId = {};
  std::optional<std::string> urgency = {};  // an urgency wire value
  std::optional<Timestamp> startDate = {};
  std::optional<Timestamp> endDate = {};

  bool operator==(const PurchaseOrdersState&) const = default;
};

struct GoodsReceiptsState {
  std::vector<GoodsReceipt> receipts = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;
  std::optional<std::int64_t> purchaseOrderId = {};
  std::optional<std::int64_t> warehouseId = {};
  std::optional<std::int64_t> supplierId = {};
  std::optional<std::string> status = {};

  bool operator==(const GoodsReceiptsState&) const = default;
};

struct SupplierInvoicesState {
  std::vector<SupplierInvoice> invoices = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;
  std::optional<std::string> statusFilter = {};
  std::optional<std::int64_t> supplierId = {};

  bool operator==(const SupplierInvoicesState&) const = default;
};

struct PurchasePaymentsState {
  std::vector<PurchasePayment> payments = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;
  std::optional<std::string> paymentMethodFilter = {};  // a payment-method wire value

  bool operator==(const PurchasePaymentsState&) const = default;
};

namespace purchasing {

// What the five holders share: the repository and the paged load (an error stays shown while a load
// runs). `rows` names the state's list; `fetchPage` reads one page under the state's filters.
template <typename S, typename Record>
class ListNotifier : public PagedListNotifier<S, Record> {
 public:
  ListNotifier(std::shared_ptr<PurchasesRepository> repository, std::vector<Record> S::*rows, int pageSize)
      : PagedListNotifier<S, Record>(rows, {.pageSize = pageSize, .clearErrorOnStart = false}),
        repository_(std::move(repository)) {}

  // Starts the first load without waiting. Called once by the provider after construction.
  void start() { async::spawn(this->load(false), "purchasing list load"); }

  // The store's refresh first (its failure reaches the caller, and no load follows), then page 1.
  async::Task<void> refresh();
  const std::shared_ptr<PurchasesRepository>& repository() const { return repository_; }
  // What became of the last write begun with `busy`, for the key its page holds: recorded unless it failed.
  WriteOutcome lastWriteOutcome() const { return lastWrite_.outcome(); }
  // What the last write begun with `busy` put in `error` when it failed (none unless it failed). Its page
  // says this, not `error` as it stands: a list load that ended since may have put its own failure there.
  const std::optional<std::string>& lastWriteError() const { return lastWrite_.error(); }
  // What the last write begun with `busy` failed with; none after a success.
  std::exception_ptr lastWriteFailure() const { return lastWrite_.failure(); }

 protected:
  using PagedListNotifier<S, Record>::load;
  // A filter change: the state given with its list emptied and page 1 next, then a reload.
  async::Task<void> reloadWith(S next);
  // The same with one filter of the state shown set to `value`.
  template <typename Filter>
  async::Task<void> reloadFiltered(Filter S::*filter, Filter value) {
    S next = this->state();
    next.*filter = std::move(value);
    co_await reloadWith(std::move(next));
  }
  // `isLoading` set with the error cleared: a write begins.
  void busy();
  // `isLoading` cleared, with the failure's text in `error` and `lastWriteError` and its outcome in
  // `lastWriteOutcome`.
  void fail(const std::exception_ptr& failure);
  // `fail`; when the write's outcome is unknown or it was refused as a conflict, `readBack` (its failure
  // dropped) reads the record again from the server into the device's copy and the list; after an unknown
  // outcome `error` says that it may have been recorded, after a conflict it keeps the refusal's text.
  async::Task<void> failWrite(std::exception_ptr failure, std::function<async::Task<void>()> readBack);
  // The state with `isLoading` cleared.
  S idle() const;
  // `busy`, then `write`; the row made of its answer goes first in the list, or takes the place of the row
  // with the id `replacing`, and the list is idle. None, after `fail`, when the write fails.
  template <typename Saved>
  async::Task<std::optional<Saved>> saveRow(std::function<async::Task<Saved>()> write,
                                            std::function<Record(const Saved&)> rowOf,
                                            std::optional<std::int64_t> replacing = std::nullopt);
  std::shared_ptr<ListNotifier> keepAlive() { return std::static_pointer_cast<ListNotifier>(this->shared_from_this()); }

  // Replaces the row with the id by the record fetched again, or leaves it out when `keep` refuses it;
  // nothing when the list does not hold the id or the read fails.
  async::Task<void> refreshChangedRow(std::int64_t id, std::function<async::Task<Record>(std::int64_t)> fetch,
                                      std::function<bool(const Record&)> keep);

  std::shared_ptr<PurchasesRepository> repository_;
  LastWrite lastWrite_;
};

}  // namespace purchasing

class SuppliersNotifier : public purchasing::ListNotifier<SuppliersState, SupplierListItem> {
 public:
  static constexpr int kPageSize = 500;
  static constexpr std::chrono::milliseconds kReloadDelay{800};

  explicit SuppliersNotifier(std::shared_ptr<PurchasesRepository> repository);

  // Starts the first load and follows the server's "supplier" events.
  void start();
  async::Task<void> loadSuppliers(bool refresh = false);
  // The search is trimmed (blank: none); the other filters are set as given.
  async::Task<void> applyFilters(std::optional<bool> preferred, std::string search, std::optional<std::string> status,
                                 std::optional<std::string> type);
  // `key`: the form's one key for this save, kept over its presses and retries.
  async::Task<std::optional<Supplier>> createSupplier(nlohmann::json data, std::string key);
  async::Task<std::optional<Supplier>> updateSupplier(std::int64_t id, nlohmann::json data, std::string key);
  // `key`: the page's decision's (`lastWriteOutcome` settles it).
  async::Task<bool> activateSupplier(std::int64_t id, std::string key);
  async::Task<bool> deactivateSupplier(std::int64_t id, std::string key);
  async::Task<bool> permanentlyDeleteSupplier(std::int64_t id, std::string key);
  async::Task<bool> deleteSupplier(std::int64_t id, std::string key);

  static SupplierListItem listItemFromSupplier(const Supplier& supplier);
  static SupplierListItem supplierWithStatus(SupplierListItem row, SupplierStatus status);

 protected:
  void dispose() override;
  async::Task<std::vector<SupplierListItem>> fetchPage(int page, SuppliersState filters) override;

 private:
  // `busy`, then `write`; on success `edit` changes the rows and the list is idle, else `failWrite` with the
  // supplier read back.
  async::Task<bool> supplierWrite(std::int64_t id, std::function<async::Task<void>()> write,
                                  std::function<void(std::vector<SupplierListItem>&)> edit);
  async::Task<bool> setStatus(std::int64_t id, SupplierStatus status, std::string key);
  // The supplier read again from the server, and its row from that copy.
  async::Task<void> readBackSupplier(std::int64_t id);
  void onSupplierEvent();

  async::Subscription events_;
  async::ScopedTimer reload_;
};

// The filters of `PurchaseOrdersNotifier::setFilters`; an empty search is none.
struct PurchaseOrderFilters {
  std::optional<Timestamp> endDate = std::nullopt;
  std::string search = {};
  std::optional<Timestamp> startDate = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<std::int64_t> supplierId = std::nullopt;
  std::optional<std::string> urgency = std::nullopt;
};

class PurchaseOrdersNotifier : public purchasing::ListNotifier<PurchaseOrdersState, PurchaseOrder> {
 public:
  static constexpr int kPageSize = 20;

  explicit PurchaseOrdersNotifier(std::shared_ptr<PurchasesRepository> repository);

  async::Task<void> loadOrders(bool refresh = false);
  async::Task<void> setFilters(PurchaseOrderFilters filters);
  // `key`: the form's key of the save, or the page's of the decision (`lastWriteOutcome` settles it).
  async::Task<std::optional<PurchaseOrder>> createPurchaseOrder(nlohmann::json data, std::string key);
  async::Task<std::optional<PurchaseOrder>> updatePurchaseOrder(std::int64_t id, nlohmann::json data, std::string key);
  async::Task<bool> submitOrder(std::int64_t id, std::string key);
  async::Task<bool> approveOrder(std::int64_t id, std::string key);
  // True also when the server sent the order but not its e-mail: `lastSendWarning` then holds why.
  async::Task<bool> sendOrder(std::int64_t id, std::string key);
  async::Task<bool> updateOrderStatus(std::int64_t id, std::string status, std::string key);

  const std::optional<std::string>& lastSendWarning() const { return lastSendWarning_; }

 protected:
  async::Task<std::vector<PurchaseOrder>> fetchPage(int page, PurchaseOrdersState filters) override;

 private:
  // Busy, the action, the changed row read again, idle; false with the error on failure.
  async::Task<bool> runAction(std::int64_t id, std::function<async::Task<void>()> action);
  async::Task<void> refreshOrder(std::int64_t id);
  // The order read again from the server, and its row from that copy.
  async::Task<void> readBackOrder(std::int64_t id);

  std::optional<std::string> lastSendWarning_;
};

struct GoodsReceiptFilters {
  std::optional<std::int64_t> purchaseOrderId = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<std::int64_t> supplierId = std::nullopt;
  std::optional<std::int64_t> warehouseId = std::nullopt;
};

class GoodsReceiptsNotifier : public purchasing::ListNotifier<GoodsReceiptsState, GoodsReceipt> {
 public:
  static constexpr int kPageSize = 20;

  // `stockChanged` runs after every receipt saved (the stock it raised shows in the low-stock lists).
  GoodsReceiptsNotifier(std::shared_ptr<PurchasesRepository> repository, std::function<void()> stockChanged = {});

  // Starts the first load; while the list shows a receipt made offline, an accepted goods receipt write reads
  // the list again, so the server's record takes its place.
  void start();

  async::Task<void> loadReceipts(bool refresh = false);
  async::Task<void> setFilters(GoodsReceiptFilters filters);
  // A receipt the server holds also asks the sync service, without waiting, to re-read its products' stock.
  // `key`: the form's one key for this receipt, kept over its presses and retries.
  async::Task<std::optional<GoodsReceipt>> createGoodsReceipt(nlohmann::json data, std::string key);

 protected:
  async::Task<std::vector<GoodsReceipt>> fetchPage(int page, GoodsReceiptsState filters) override;
  void dispose() override;

 private:
  std::function<void()> stockChanged_;
  async::Subscription accepted_;
};

class SupplierInvoicesNotifier : public purchasing::ListNotifier<SupplierInvoicesState, SupplierInvoice> {
 public:
  static constexpr int kPageSize = 20;

  explicit SupplierInvoicesNotifier(std::shared_ptr<PurchasesRepository> repository);

  async::Task<void> loadInvoices(bool refresh = false);
  async::Task<void> filterByStatus(std::optional<std::string> status);
  async::Task<void> filterBySupplier(std::optional<std::int64_t> supplierId);
  // Leaves the loading flag alone unless it fails. `key`: the page's decision's (`lastWriteOutcome` settles it).
  async::Task<bool> updateInvoiceStatus(std::int64_t id, std::string status, std::string key);

 protected:
  async::Task<std::vector<SupplierInvoice>> fetchPage(int page, SupplierInvoicesState filters) override;
};

class PurchasePaymentsNotifier : public purchasing::ListNotifier<PurchasePaymentsState, PurchasePayment> {
 public:
  static constexpr int kPageSize = 20;

  explicit PurchasePaymentsNotifier(std::shared_ptr<PurchasesRepository> repository);

  async::Task<void> loadPayments(bool refresh = false);
  async::Task<void> filterByPaymentMethod(std::optional<std::string> method);
  // `idempotencyKey`: the caller's one key for this payment, kept over its presses and retries.
  async::Task<std::optional<PurchasePayment>> createPayment(nlohmann::json data, std::string idempotencyKey);
  // What became of the last failed payment: refused by a 4xx answer or never sent (the server holds no

 protected:
  async::Task<std::vector<PurchasePayment>> fetchPage(int page, PurchasePaymentsState filters) override;

 private:
};
