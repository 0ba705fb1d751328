#pragma once
// The one data gateway of purchasing. Nine kinds of record (suppliers, supplier catalogue links,
// requisitions, requests for quotation, supplier quotations, purchase orders, goods receipts, supplier
// invoices and supplier payments) live in the local purchase cache (`LocalPurchases`); every read answers
// from it and, online, refreshes it from the server.
//
// A list read answers the cached page at once and refreshes the kind in the background; it waits for the
// refresh when the cached page is empty or the caller asks for fresh data. A refresh walks the server's
// pages of 200 and stores each page as it arrives, in one transaction per page, so memory holds one page;
// a record whose local copy holds a change still queued keeps that copy, and a server row without an id
// is logged and passed over. After a complete walk without filters, records the server no longer lists
// are removed from the device (not those still queued, nor those made offline).
//
// Every record is made uniform before it is stored (`normalizeRecord`): an integer id, dates, references
// to other records as plain ids, and the kind's numbers, titles and totals.
//
// Writes (purchases_writes.cpp) carry one key from the first attempt to the last replay: the key its caller
// holds (`writeKey`, `decisionKeys`: "purchase_" + kind + "_" + microseconds) is sent on the online attempt
// as `X-Idempotency-Key` and is the id of its queue row. A write without a key is refused before it is sent. Online, the server's record is stored as synced (read again when the answer does
// not carry it). When the device is offline or the server is out of reach, the change is applied to the
// local copy (a create under a temporary negative id and an offline number such as "PO-OFF-"), marked
// unsynced, and queued under that key, in one transaction of the business's file. A refusal queues nothing.
// A write on a record made offline and not yet sent is queued behind its create. Approvals, confirmations
// and rejections, and payments the server must check, are never queued.
//
// The figures (purchases_figures.cpp) are computed from the local copies, so they work offline.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/coordination.hpp"
#include "async/log.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/procurement.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "data/models/purchases/supplier_product.hpp"
#include "data/repositories/base_repository.hpp"

struct BusinessScope;
struct PurchasesDashboardSnapshot;
struct CurrentSupplier;

// A receipt reversal whose request may have reached the server, but whose answer never came: the receipt
// was read again, so the page shows whether the server reversed it.
class ReversalOutcomeUnknown : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The filters and page of the list reads.
struct SuppliersQuery {
  int page = 1;
  int pageSize = 20;
  std::optional<std::string> search = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<std::string> supplierType = std::nullopt;
  std::optional<bool> isPreferred = std::nullopt;
};
struct PurchaseOrdersQuery {
  std::optional<std::string> status = std::nullopt;
  int page = 1;
  int pageSize = 20;
  std::optional<std::int64_t> supplierId = std::nullopt;
  std::optional<std::string> urgency = std::nullopt;
  std::optional<std::string> search = std::nullopt;
  std::optional<Timestamp> startDate = std::nullopt;
  std::optional<Timestamp> endDate = std::nullopt;
  bool freshWhenOnline = false;
};
struct GoodsReceiptsQuery {
  int page = 1;
  int pageSize = 20;
  std::optional<std::int64_t> purchaseOrderId = std::nullopt;
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<std::int64_t> supplierId = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  bool freshWhenOnline = false;
};
struct SupplierInvoicesQuery {
  int page = 1;
  int pageSize = 20;
  std::optional<std::int64_t> purchaseOrderId = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<std::int64_t> supplierId = std::nullopt;
};
struct PurchasePaymentsQuery {
  std::optional<std::int64_t> invoiceId = std::nullopt;
  int page = 1;
  int pageSize = 20;
  std::optional<std::string> paymentMethod = std::nullopt;
};

// A supplier as saved, and what the user must be told when the save left something out: offline a new
// portal login is not created (its password never leaves the form), and the supplier is kept without it.
struct SupplierSaved {
  Supplier supplier;
  std::optional<std::string> notice = std::nullopt;
};

// The newest requests for quotation.
struct RfqRequestList {
  std::vector<RequestForQuotation> requests;
  // The device holds more than the list shows.
  bool more = false;
};

// The filters of a purchasing export. The kind is "orders", "receipts" or "supplier"; the format "xlsx"
// or "pdf".
struct PurchasesExportQuery {
  std::string kind = "orders";
  std::string format = "xlsx";
  std::optional<std::int64_t> supplierId = std::nullopt;
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<Timestamp> startDate = std::nullopt;
  std::optional<Timestamp> endDate = std::nullopt;
};

// The purchases dashboard's figures one record at a time: the terms a cached record of each kind adds
// (its stored map, as for `PurchasesRepository::dashboardOf`), which any thread may read, summed in the
// records' order, kind after kind in `dashboardOf`'s order of arguments, give its figures.
class PurchasesDashboardFigures {
 public:
  struct Terms {
    std::int64_t activeSuppliers = 0, pendingOrders = 0, approvedOrders = 0, overdueOrders = 0, overdueInvoices = 0,
                 receiptsThisMonth = 0;
    double valuePending = 0, valueThisMonth = 0, amountDue = 0, paidThisMonth = 0;
    Terms& operator+=(const Terms& other);
  };
  explicit PurchasesDashboardFigures(Timestamp now);
  Terms ofSupplier(const nlohmann::json& supplier) const;
  Terms ofOrder(const nlohmann::json& order) const;
  Terms ofInvoice(const nlohmann::json& invoice) const;
  Terms ofReceipt(const nlohmann::json& receipt) const;
  Terms ofPayment(const nlohmann::json& payment) const;
  // The figures of the summed terms of so many records of each kind.
  static nlohmann::ordered_json figuresOf(const Terms& sum, std::size_t suppliers, std::size_t orders, std::size_t invoices,
                                          std::size_t receipts, std::size_t payments);

 private:
  bool inMonth(const nlohmann::json& value) const;
  Timestamp now_;
  // From local midnight of the month's first day to that of the next month's.
  Timestamp monthStart_;
  Timestamp monthEnd_;
};

class PurchasesRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  // A record kind: its entity type (the cache's and the sync queue's key), its server collection, and the
  // keys an answer may wrap one record of it in.
  struct Kind {
    std::string_view type;
    std::string_view path;
    std::vector<std::string_view> wrappers;
  };
  // The nine kinds, in the order a full refresh takes them.
  static const std::vector<Kind>& kinds();
  // The kind of an entity type; none for another.
  static const Kind* kindOf(std::string_view type);

  static constexpr const char* kNotOffline = "This record is not available offline yet.";
  static constexpr const char* kPaymentNeedsServer = "Connect to the internet to verify the payment balance.";
  static constexpr const char* kDeleteNeedsServer =
      "Permanent deletion needs an internet connection so linked records can be checked safely.";
  static constexpr const char* kApprovalNeedsServer =
      "Approving needs an internet connection so the server can check your approval rights.";
  static constexpr const char* kNotSentYet =
      "This record has not reached the server yet. Try again once it has synced.";
  static constexpr const char* kPortalLoginOffline =
      "The supplier was saved without a portal login: a portal login can only be created online. Edit the "
      "supplier to create it once connected.";
  static constexpr const char* kExportMissing = "The server does not offer this export yet - update the server.";
  static constexpr int kRfqListLimit = 50;

  // List reads. Suppliers answer from the device once it holds a matching one: the server is asked
  // only when none matches (waiting for it), and in the background for page 1 without filters, so that
  // searching and paging do not download the suppliers again. A supplier's orders wait for the refresh
  // when online.
  async::Task<std::vector<SupplierListItem>> getSuppliers(SuppliersQuery query = {});
  async::Task<std::vector<PurchaseOrder>> getPurchaseOrders(PurchaseOrdersQuery query = {});
  async::Task<std::vector<PurchaseOrder>> getSupplierPurchaseOrders(std::int64_t supplierId, int pageSize = 500);
  // Every order and every receipt of the supplier, newest first, after the refresh when online.
  async::Task<std::vector<PurchaseOrder>> getEverySupplierPurchaseOrder(std::int64_t supplierId);
  async::Task<std::vector<GoodsReceipt>> getEverySupplierGoodsReceipt(std::int64_t supplierId);
  async::Task<std::vector<GoodsReceipt>> getGoodsReceipts(GoodsReceiptsQuery query = {});
  async::Task<std::vector<GoodsReceipt>> getPurchaseOrderReceipts(std::int64_t purchaseOrderId);
  async::Task<std::vector<SupplierInvoice>> getSupplierInvoices(SupplierInvoicesQuery query = {});
  async::Task<std::vector<SupplierInvoice>> getPurchaseOrderInvoices(std::int64_t purchaseOrderId);
  async::Task<std::vector<PurchasePayment>> getPurchasePayments(PurchasePaymentsQuery query = {});
  async::Task<std::vector<PurchasePayment>> getInvoicePayments(std::int64_t invoiceId);
  async::Task<std::vector<SupplierProduct>> getAllSupplierProducts(std::int64_t supplierId);
  async::Task<std::vector<RequestForQuotation>> getRequestForQuotations();
  // The newest kRfqListLimit requests, and whether the device holds more.
  async::Task<RfqRequestList> getRequestForQuotationList();
  // Suppliers whose status is "active", by name.
  async::Task<std::vector<SupplierListItem>> getActiveSuppliers();
  async::Task<std::vector<SupplierQuotation>> getSupplierQuotations();
  async::Task<std::vector<PurchaseRequisition>> getPurchaseRequisitions();
  // The device's copies alone, every one, in the cache's order; no request.
  async::Task<std::vector<SupplierQuotation>> getCachedSupplierQuotations();
  async::Task<std::vector<RequestForQuotation>> getCachedRequestForQuotations();
  async::Task<std::vector<PurchaseRequisition>> getCachedPurchaseRequisitions();

  // Detail reads: the cached copy at once (refreshed in the background when online), else the server's.
  // Offline without a cached copy they fail with kNotOffline.
  async::Task<Supplier> getSupplier(std::int64_t id);
  // The server's copy of the supplier stored over the cached one (nothing offline).
  async::Task<void> refreshSupplier(std::int64_t id);
  async::Task<PurchaseOrder> getPurchaseOrder(std::int64_t id);
  // The server's copy of the order stored over the cached one (nothing offline), so the next detail read
  // shows what an action just changed.
  async::Task<void> refreshPurchaseOrder(std::int64_t id);
  async::Task<GoodsReceipt> getGoodsReceipt(std::int64_t id);
  async::Task<SupplierInvoice> getSupplierInvoice(std::int64_t id);
  // The same for a bill.
  async::Task<void> refreshSupplierInvoice(std::int64_t id);
  async::Task<RequestForQuotation> getRequestForQuotationDetail(std::int64_t id);

  // The quotations of a request: online the server's (stored too); offline the cached ones whose
  // `rfq_number` is the given number, none without one.
  async::Task<std::vector<SupplierQuotation>> getQuotationsForRfq(std::int64_t rfqId,
                                                                  std::optional<std::string> rfqNumber = std::nullopt);
  // The signed-in supplier's invitations (supplier portal); online only, not cached.
  async::Task<std::vector<SupplierRfqInvite>> getMyRfqs();

  // Refreshes all nine kinds, one after the other; a kind that fails is passed over. Called while a
  // refresh runs, it returns at once and the running refresh runs once more after it ends.
  async::Task<void> refreshFromServer();
  // Whether a full refresh (or its repeat) is running.
  bool refreshing() const { return refreshing_; }

  // ---- writes (see above); a refusal fails with the server's message, or "Server returned N" ----

  // A create goes out with `address_line1` and `city` (empty when missing); an update only with what it
  // holds. Offline, a portal login
  // it asks for (`create_user_account`, `account_password`) is left out, and the notice says so.
  // `key` keeps one key over a form's presses and retries.
  async::Task<SupplierSaved> createSupplier(nlohmann::json payload, std::string key);
  async::Task<SupplierSaved> updateSupplier(std::int64_t id, nlohmann::json payload, std::string key);
  // The server's answer when it is an object; none offline.
  // The state actions take the key of the page's decision, kept over its presses and retries and queued
  // with it.
  async::Task<std::optional<nlohmann::json>> activateSupplier(std::int64_t id, std::string key);
  async::Task<std::optional<nlohmann::json>> deactivateSupplier(std::int64_t id, std::string key);
  // A supplier made offline is dropped with its queued writes and nothing is sent; any other needs the
  // server (kDeleteNeedsServer offline) and goes under `key`, the page's decision's.
  async::Task<bool> permanentlyDeleteSupplier(std::int64_t id, std::string key);

  // `key`: the form's one key for this save, kept over its presses and retries.
  async::Task<PurchaseOrder> createPurchaseOrder(nlohmann::json payload, std::string key);
  async::Task<PurchaseOrder> updatePurchaseOrder(std::int64_t id, nlohmann::json payload, std::string key);
  // The state actions take the key of the page's decision.
  async::Task<std::optional<nlohmann::json>> submitPurchaseOrder(std::int64_t id, std::string key);
  // Online only (kApprovalNeedsServer otherwise): the server checks the approver's rights.
  async::Task<std::optional<nlohmann::json>> approvePurchaseOrder(std::int64_t id, std::string key);
  // The server's `email_warning` when it is a non-empty text (the order is sent, its e-mail is not).
  async::Task<std::optional<std::string>> sendPurchaseOrder(std::int64_t id, std::string key);
  // "approved" is an approval: online only.
  async::Task<std::optional<nlohmann::json>> updatePurchaseOrderStatus(std::int64_t id, std::string status, std::string key);
  // Online only; every failure fails with its message.
  async::Task<PurchaseOrder> confirmPurchaseOrder(std::int64_t id, std::optional<std::string> confirmedDeliveryDate,
                                                  std::optional<std::string> notes, std::string key);
  async::Task<PurchaseOrder> rejectPurchaseOrder(std::int64_t id, std::string reason, std::string key);
  // The supplier portal's confirmation and rejection of an order sent to the signed-in supplier, under the
  // idempotency key its caller holds for the answer.
  async::Task<PurchaseOrder> confirmMyPurchaseOrder(std::int64_t id, std::optional<std::string> confirmedDeliveryDate,
                                                    std::optional<std::string> notes, std::string key);
  async::Task<PurchaseOrder> rejectMyPurchaseOrder(std::int64_t id, std::string reason, std::string key);

  // `key` keeps one key over a form's retries.
  async::Task<RequestForQuotation> createRequestForQuotation(nlohmann::json payload, std::string key);
  // What became of a send: the texts of the server's `email_failures` (none offline), and whether it was
  // queued because the server was out of reach.
  struct RfqSendOutcome {
    std::vector<std::string> emailFailures;
    bool queued = false;
  };
  // `key` keeps one key over the page's presses and retries, online and in the queue.
  async::Task<RfqSendOutcome> sendRequestForQuotation(std::int64_t id, std::string key);

  // Applied to the cached invoice as well. A payment of drawer cash (`purchase_advance_id`) or against a
  // goods receipt (`receipt_id`) needs the server (kPaymentNeedsServer offline) and is never queued: when
  // its outcome is unknown (a time-out, a dropped connection, a 5xx), the payments are read again and it
  // fails with kPaymentOutcomeUnknown. `idempotencyKey` is the payment's one key, kept by the caller over presses and
  // retries and queued with it.
  async::Task<PurchasePayment> createPurchasePayment(nlohmann::json payload, std::string idempotencyKey);
  static constexpr const char* kPaymentOutcomeUnknown = kMayHaveBeenRecorded;
  // "approved" is an approval: online only. `key`: the page's decision's.
  async::Task<std::optional<nlohmann::json>> updateSupplierInvoiceStatus(std::int64_t id, std::string status, std::string key);

  // ---- goods receipts (purchases_receipts.cpp) ----

  static constexpr const char* kReversalNeedsServer =
      "Reversing a receipt needs an internet connection. Connect and try again.";
  // Online, the server's receipt is stored and returned; then, without the caller waiting, the products,
  // the receiving warehouse's stock lines and the order it changed are read again from the server (once
  // more when that fails; after that its figures are marked as waiting and every download tries again, see
  // `retryWaitingReceiptReads`; the re-read ends with this repository). The server has raised the stock
  // then, so the device never adds the receipt itself. Out of reach, the receipt (under a temporary id and
  // a "GRN-OFF-" number), its stock increase, its order's received quantities and its queued write land in
  // one transaction of the business's file; once its replay is answered, the server's copies are read back
  // over them as after an online save (`followServerReceipt`), so a receipt whose answer was lost after the
  // server recorded it counts once whatever the device read of the server's figures meanwhile.
  //
  // `key` keeps one key over a form's presses and retries. The key is recorded with the receipt's stock
  // effect, so the effect counts once on the device: a save under a key this device already holds a receipt
  // for is answered with that receipt and sends nothing. A correction (`replaces_receipt`) needs the server
  // (kCorrectionNeedsServer); when its outcome is unknown (a time-out, a dropped connection, a 5xx), the
  // receipts are read again and it fails with kCorrectionOutcomeUnknown.
  async::Task<GoodsReceipt> createGoodsReceipt(nlohmann::json payload, std::string key);
  static constexpr const char* kCorrectionNeedsServer =
      "Correcting a receipt needs an internet connection. Connect and try again.";
  static constexpr const char* kCorrectionOutcomeUnknown = kMayHaveBeenRecorded;
  // Online only (kReversalNeedsServer otherwise); the stock and order are read again afterwards, and a
  // failure of that is dropped. `key` keeps one key over the presses and retries of one reversal. When its
  // outcome is unknown (a time-out, a dropped connection, a 5xx), the receipt is read again from the server
  // and it fails with ReversalOutcomeUnknown (kReversalOutcomeUnknown).
  async::Task<GoodsReceipt> reverseGoodsReceipt(std::int64_t id, std::string reason, std::string key);
  static constexpr const char* kReversalOutcomeUnknown =
      "The answer was lost or the server failed, so it is not known whether the receipt was reversed. The "
      "receipt was read again: check it before trying again.";
  // Reads from the server each product of the receipt's lines (once each, a few at a time) and its stock
  // lines in the receipt's warehouse (in every warehouse when it names none), and stores them
  // (stock_read_back.hpp); then reads and stores the receipt's purchase order. A failed read ends it (the
  // earliest product's failure reaches the caller) before anything is stored; when the order cannot be
  // read, the products and stock lines stored before stay.
  async::Task<void> refreshCacheAfterServerReceipt(nlohmann::json receipt);
  // What follows a receipt the server is known to hold (its answer, online or on replay): the key's effect
  // is recorded as waiting, then the server's copies of its products, stock lines and order are read back
  // over the device's (tried twice; after that its figures stay marked as waiting for the retries of later
  // downloads) and the key's effect becomes "server". Whatever the device added for the key before (kept
  // offline when an answer was lost) is then replaced by the server's figures, never added again. Then,
  // while this repository exists, "stock" is announced, and "purchase_order" for a receipt against an
  // order. An empty key records no effect.
  async::Task<void> followServerReceipt(nlohmann::json receipt, std::string key);
  // The receipts the server recorded whose re-read failed: each read again, and its figures' waiting
  // mark taken off once that succeeds. The number still waiting afterwards.
  async::Task<std::size_t> retryWaitingReceiptReads();
  // The id of the receipt this device holds for an idempotency key (kept offline or answered by the
  // server); none when the key's save never came to an end here.
  async::Task<std::optional<std::int64_t>> goodsReceiptIdForKey(std::string key);
  // Whether the server recorded the receipt and its stock figures on this device still wait for its copies.
  async::Task<bool> goodsReceiptStockWaiting(std::int64_t receiptId);
  // The receipt with the price updates the payload's lines asked for (`apply_price_update`, and the selling
  // and wholesale prices the receipt's line lacks) laid over its lines of the same product and variant.
  static nlohmann::json mergeGoodsReceiptPriceUpdateIntent(nlohmann::json record, const nlohmann::json& payload);
  // A flag as a form may write it: a boolean; a number other than 0; "true", "1", "yes", "y" or "on" in any
  // letter case and with blanks around. Anything else, and none, is false.
  static bool boolOf(const nlohmann::json& value);

  // "purchase_" + entity type + "_" + the clock in microseconds, never the same twice: the maker of the keys
  // below.
  static std::string queueId(std::string_view type);
  // The key a form or page holds for one logical purchasing write of `type`, made in the queue id's form.
  static WriteKey writeKey(std::string type);
  // The keys a page holds for its decisions (state actions) on records of `type`, in the same form.
  static DecisionKeys decisionKeys(std::string type);

  // ---- figures from the local copies ----

  // The dashboard's figures (keys in order): has_local_data, total_suppliers, active_suppliers,
  // pending_purchase_orders, approved_purchase_orders, total_po_value_pending, total_po_value_this_month,
  // total_invoice_amount_due, overdue_purchase_orders, overdue_invoices, goods_receipts_this_month,
  // payments_this_month. Each kind is read once. Active suppliers are those whose status is "active".
  // "This month" is from local midnight of its first day to that of the next month's; cancelled orders
  // leave the month's value. The amount due is that of every bill but the paid ones.
  async::Task<nlohmann::ordered_json> getPurchasesDashboard();
  // Open orders whose expected delivery date has passed; a date that does not read is never overdue.
  async::Task<std::vector<PurchaseOrder>> getOverduePurchaseOrders();
  // Invoices neither paid nor disputed whose due date (from its midnight when it has no time) has passed.
  async::Task<std::vector<SupplierInvoice>> getOverdueSupplierInvoices();
  // supplier_id, supplier_name, total_purchase_orders, total_purchase_value, outstanding_balance from the
  // local copies; the server's figures only for a supplier the device knows nothing of (empty on failure).
  async::Task<nlohmann::ordered_json> getSupplierPerformance(std::int64_t supplierId);
  // The last costs of the products (repeats dropped) by product id; empty offline and on any failure.
  async::Task<std::map<std::int64_t, SupplierCostInfo>> lastSupplierCosts(std::int64_t supplierId,
                                                                          std::vector<std::int64_t> productIds,
                                                                          std::optional<std::string> exclude = std::nullopt,
                                                                          std::optional<std::string> source = std::nullopt);
  // The file the server renders, as bytes (a PDF begins "%PDF", a spreadsheet "PK\x03\x04").
  async::Task<std::string> exportPurchases(PurchasesExportQuery query);

  // ---- the dashboard's snapshot and the typed readers of the cache (purchases_dashboard.cpp) ----

  // Every figure and list of the purchases dashboard, from one read of each kind.
  async::Task<PurchasesDashboardSnapshot> getDashboardSnapshot();
  // The ten suppliers with the highest order totals (every cached order counts, whatever its status).
  async::Task<std::vector<nlohmann::json>> getTopSuppliers();
  // Every cached record of one kind, in the cache's order; no request.
  async::Task<std::vector<PurchaseOrder>> getCachedPurchaseOrders();
  async::Task<std::vector<GoodsReceipt>> getCachedGoodsReceipts();
  async::Task<std::vector<SupplierInvoice>> getCachedSupplierInvoices();
  async::Task<std::vector<PurchasePayment>> getCachedPurchasePayments();
  // The first cached supplier whose e-mail address, trimmed and in lower case, is the given one; none
  // for an empty address.
  async::Task<std::optional<Supplier>> getCachedSupplierByEmail(std::optional<std::string> email);
  // The top-supplier entries of the given suppliers (in their order) and orders, highest total first.
  static std::vector<nlohmann::json> topSuppliersOf(const std::vector<nlohmann::json>& suppliers,
                                                    const std::vector<nlohmann::json>& orders);

  // ---- the supplier portal (purchases_portal.cpp) ----

  // The signed-in supplier's own record from "/api/purchases/suppliers/me/"; none offline, for any other
  // answer than 200, and on any failure.
  async::Task<std::optional<Supplier>> getCurrentSupplier();
  // The server's record first; when it gives none, the cached supplier of the e-mail address. Once the
  // server has answered 204 or 404 the user belongs to no supplier, and the cache is not searched.
  async::Task<CurrentSupplier> findCurrentSupplier(std::optional<std::string> email);
  // The signed-in supplier's lists: online every page of the server's (stored too), offline or out of
  // reach the supplier's cached ones; nothing for a user the server links to no supplier.
  async::Task<std::vector<SupplierInvoice>> getCurrentSupplierInvoices(CurrentSupplier who);
  async::Task<std::vector<PurchaseOrder>> getCurrentSupplierPurchaseOrders(CurrentSupplier who);
  async::Task<std::vector<SupplierProduct>> getCurrentSupplierProducts(CurrentSupplier who);
  async::Task<nlohmann::ordered_json> getCurrentSupplierPerformance(CurrentSupplier who);
  // Every page of a server collection (pages of 200, at most 1000), with the query's filters; an answer that
  // holds no list of rows fails it (`JsonReadError`).
  async::Task<std::vector<nlohmann::json>> fetchAllPages(std::string path, nlohmann::json query);

  // The figures of the dashboard over the given records (each kind's stored maps), at `now`.
  static nlohmann::ordered_json dashboardOf(const std::vector<nlohmann::json>& suppliers, const std::vector<nlohmann::json>& orders,
                                            const std::vector<nlohmann::json>& invoices, const std::vector<nlohmann::json>& receipts,
                                            const std::vector<nlohmann::json>& payments, Timestamp now);
  static bool isOverdueOrder(const nlohmann::json& order, Timestamp now);
  static bool isOverdueInvoice(const nlohmann::json& invoice, Timestamp now);

  // ---- shared with the writes and figures ----

  // The record of an answer body: the body itself when it carries an "id"; else the first of the kind's
  // wrapper keys (and "data", "result", "record", "object") holding an object; else the body. A body that
  // is no object gives an empty object. A related record nested in the answer (its "supplier") is never
  // taken for the record.
  static nlohmann::json recordObject(const nlohmann::json& body, std::string_view type);
  // The record made uniform for the cache. A record without a readable id gets a temporary one (the
  // negated clock in microseconds): records made on the device. Server records without an id never get
  // here (`serverRecord`).
  static nlohmann::json normalizeRecord(std::string_view type, nlohmann::json record);
  // A server row normalised, or none (logged) when it has no positive id of its own.
  static std::optional<nlohmann::json> serverRecord(std::string_view type, nlohmann::json row);
  // The negated current time in microseconds, below every one handed out before.
  static std::int64_t temporaryId();
  // An integer unchanged, a real truncated, a text parsed; none otherwise.
  static std::optional<std::int64_t> intOf(const nlohmann::json& value);
  // A number, a text parsed; 0 otherwise.
  static double doubleOf(const nlohmann::json& value);
  // The object elements of a list; an empty list for anything else.
  static std::vector<nlohmann::json> mapList(const nlohmann::json& value);
  // The sum of the object lines' `line_total`, a line without a positive one costed from its parts.
  static double lineTotal(const nlohmann::json& lines);
  // "awaiting_quotes" -> "Awaiting Quotes"; the rest of each word unchanged.
  static std::string titleCase(const nlohmann::json& value);

  // Server pages: the rows of an answer body, whether another page follows, the body's error text.
  static std::vector<nlohmann::json> rowsOf(const nlohmann::json& body);
  // The same, moved out of the body (its list of rows is left emptied).
  static std::vector<nlohmann::json> takeRows(nlohmann::json& body);
  static bool hasNextPage(const nlohmann::json& body, std::size_t gathered);
  static std::optional<std::string> errorDetail(const nlohmann::json& body);

  // The server query of a list read: page, page size and the filters given.
  static nlohmann::json queryOf(const PurchaseCacheQuery& filters);

  // Stores server rows of one kind in the open business file (normalised; rows without an id passed over)
  // and gives the ids stored or kept, those with a queued change or written on this device since
  // `fetchedFrom` (`LocalPurchases::writeMark`, taken before the rows were asked for) keeping the device's
  // copy.
  static async::Task<std::set<std::int64_t>> storeServerRows(std::string type, std::vector<nlohmann::json> rows,
                                                             std::uint64_t fetchedFrom);
  // The mark to store a server read with, taken before the read is sent.
  static std::uint64_t writeMark();

 private:
  // Every cached record of a kind, read; no request.
  template <typename Record>
  async::Task<std::vector<Record>> cached(std::string type, Record (*reader)(const nlohmann::json&));
  // The records read from stored maps; a map its reader refuses is left out (and logged).
  template <typename Record>
  static std::vector<Record> readRecords(const std::vector<nlohmann::json>& maps, Record (*reader)(const nlohmann::json&),
                                         std::string_view type) {
    std::vector<Record> records;
    records.reserve(maps.size());
    for (const auto& map : maps) {
      try {
        records.push_back(reader(map));
      } catch (const std::exception& error) {
        async::logWarning("A cached purchasing {} record could not be read: {}", type, error.what());
      }
    }
    return records;
  }

  struct ListRead {
    std::string type;
    PurchaseCacheQuery filters;
    bool freshWhenOnline = false;
    // Online, a read that does not wait for the server refreshes the kind behind it.
    bool refreshInBackground = true;
    // Online, a read that finds nothing on the device waits for the server.
    bool askServerWhenEmpty = true;
  };
  template <typename Record>
  async::Task<std::vector<Record>> list(ListRead read, Record (*reader)(const nlohmann::json&));
  template <typename Record>
  async::Task<Record> detail(std::string type, std::int64_t id, Record (*reader)(const nlohmann::json&));

  // Walks every page of the kind's collection under the query's filters and stores each page; prunes the
  // kind after a complete walk without filters. An offline failure ends it quietly; any other is thrown.
  async::Task<void> refreshEntity(std::string type, nlohmann::json query);
  // The same, started without waiting; a refresh of the same kind and query already running is not
  // started twice.
  void refreshEntityInBackground(std::string type, nlohmann::json query);
  async::Task<nlohmann::json> fetchDetail(std::string type, std::int64_t id);
  async::Task<void> refreshDetail(std::string type, std::int64_t id);
  // `refreshDetail` when online; nothing offline.
  async::Task<void> refreshOnline(std::string type, std::int64_t id);
  async::Task<void> runFullRefresh();

  // ---- write paths (purchases_writes.cpp) ----
  // Refuses (std::invalid_argument) a write whose caller gave no key.
  static void requireKey(const std::string& key);
  struct Create;
  struct Change;
  // The stored record, whether it was kept here and queued, and the server's answer.
  struct Written {
    nlohmann::json record = nullptr;
    bool queued = false;
    nlohmann::json body = nullptr;
  };
  async::Task<Written> postAndCache(Create create);
  // A create whose payload (an object, else an empty one) is sent and queued as it stands: the stored record.
  async::Task<nlohmann::json> createPlain(std::string type, const char* resource, nlohmann::json payload, std::string key);
  // An update or action: sent with its key and the server's copy stored, or applied here and queued. One
  // that is not `queueable` (an approval) fails instead of being queued.
  async::Task<Written> sendChange(Change change, bool queueable = true);
  // The server's answer when it is an object.
  async::Task<std::optional<nlohmann::json>> postAction(Change change, bool queueable = true);
  async::Task<PurchaseOrder> postOnlineOnly(std::string path, std::int64_t id, nlohmann::json payload, std::string key);
  // The server's copy after an accepted write: the answer's record, else the record read again, else the
  // local change (unsynced, no queue reference, so the next refresh brings the server's).
  async::Task<nlohmann::json> storeAccepted(const BusinessScope& scope, const Change& change, const nlohmann::json& body);
  async::Task<nlohmann::json> applyOffline(const BusinessScope& scope, const Change& change);
  // An offline receipt applied to the local stock and to its cached order, inside the caller's transaction;
  // nothing when the key's effect was applied before.
  async::Task<void> applyReceiptLocally(nlohmann::json receipt, nlohmann::json payload, std::string key);
  // The receipt as the device keeps it while it waits to be sent: the form's ids with what the device knows
  // of them (the order's number and supplier, the supplier's and warehouse's names, each line's product,
  // pack and cost from its order line, and the product's name and code).
  async::Task<nlohmann::json> offlineReceiptRecord(nlohmann::json receipt);
  // The request as the device keeps it while it waits to be sent: each item of the form names its product
  // and variant as a request's items do, with the product's name and code the device knows.
  async::Task<nlohmann::json> offlineRfqRecord(nlohmann::json rfq);
  // `lines` with the product's name and code from the device's catalogue on each line that names a product
  // and has no name of its own.
  async::Task<nlohmann::json> namedFromCatalogue(nlohmann::json lines);

  bool refreshing_ = false;
  bool refreshAgain_ = false;
  std::set<std::string> backgroundRefreshes_;
  async::Lifetime lifetime_;
};
