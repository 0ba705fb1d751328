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

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/procurement.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "data/models/purchases/supplier_product.hpp"
#include "data/repositories/base_repository.hpp"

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

  // List reads. Suppliers and a supplier's orders always wait for the refresh when online.
  async::Task<std::vector<SupplierListItem>> getSuppliers(SuppliersQuery query = {});
  async::Task<std::vector<PurchaseOrder>> getPurchaseOrders(PurchaseOrdersQuery query = {});
  async::Task<std::vector<PurchaseOrder>> getSupplierPurchaseOrders(std::int64_t supplierId, int pageSize = 500);
  async::Task<std::vector<GoodsReceipt>> getGoodsReceipts(GoodsReceiptsQuery query = {});
  async::Task<std::vector<GoodsReceipt>> getPurchaseOrderReceipts(std::int64_t purchaseOrderId);
  async::Task<std::vector<SupplierInvoice>> getSupplierInvoices(SupplierInvoicesQuery query = {});
  async::Task<std::vector<SupplierInvoice>> getPurchaseOrderInvoices(std::int64_t purchaseOrderId);
  async::Task<std::vector<PurchasePayment>> getPurchasePayments(PurchasePaymentsQuery query = {});
  async::Task<std::vector<PurchasePayment>> getInvoicePayments(std::int64_t invoiceId);
  async::Task<std::vector<SupplierProduct>> getAllSupplierProducts(std::int64_t supplierId);
  async::Task<std::vector<RequestForQuotation>> getRequestForQuotations();
  async::Task<std::vector<SupplierQuotation>> getSupplierQuotations();
  async::Task<std::vector<PurchaseRequisition>> getPurchaseRequisitions();

  // Detail reads: the cached copy at once (refreshed in the background when online), else the server's.
  // Offline without a cached copy they fail with kNotOffline.
  async::Task<Supplier> getSupplier(std::int64_t id);
  async::Task<PurchaseOrder> getPurchaseOrder(std::int64_t id);
  async::Task<GoodsReceipt> getGoodsReceipt(std::int64_t id);
  async::Task<SupplierInvoice> getSupplierInvoice(std::int64_t id);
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
  // The negated current time in microseconds.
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
  // and gives the ids stored or kept, those with a queued change keeping the device's copy.
  static async::Task<std::set<std::int64_t>> storeServerRows(std::string type, std::vector<nlohmann::json> rows);

 private:
  struct ListRead {
    std::string type;
    PurchaseCacheQuery filters;
    bool freshWhenOnline = false;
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
  async::Task<void> runFullRefresh();

  bool refreshing_ = false;
  bool refreshAgain_ = false;
  std::set<std::string> backgroundRefreshes_;
  async::Lifetime lifetime_;
};
