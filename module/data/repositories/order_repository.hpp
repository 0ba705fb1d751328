#pragma once
// The one write path of till sales: a checkout is recorded exactly once per client key, on the server or,
// when the server cannot be reached (or the caller asks to record on the device first), on the device in
// one transaction with its local invoice, stock decrement and a queued replay that carries the same key.
//
//   OrderRepository repository;
//   CheckoutRequest checkout{.items = cart, .clientKey = key, .orderType = "dine_in", .paymentMethod = "cash",
//                            .subtotal = summary.subtotal, ... .offlineFirst = true};
//   Order order = co_await repository.createOrder(std::move(checkout));

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/imports/import_batch.hpp"
#include "data/models/pos/cart_item.hpp"
#include "data/models/pos/cart_summary.hpp"
#include "data/models/pos/invoice.hpp"
#include "data/models/pos/order.hpp"
#include "data/models/pos/order_keys.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

// The named arguments of a checkout.
struct BusinessScope;

struct CheckoutRequest {
  std::vector<CartItem> items = {};
  std::string clientKey = {};
  std::string orderType = {};
  std::string paymentMethod = {};
  double subtotal = 0;
  double tax = 0;
  // Line discounts and the cart-level discount together.
  double discount = 0;
  // Amount due, the delivery fee included.
  double total = 0;
  double paidAmount = 0;
  double changeAmount = 0;
  double depositAmount = 0;
  std::optional<double> tenderedAmount = {};
  std::optional<std::int64_t> customerId = {};
  std::optional<std::int64_t> cashierId = {};
  std::optional<std::string> cashierName = {};
  std::optional<std::int64_t> sessionId = {};
  std::optional<std::int64_t> tableId = {};
  std::optional<std::string> tableNumber = {};
  std::optional<std::int64_t> heldOrderId = {};
  std::optional<std::int64_t> paymentMethodConfigId = {};
  std::optional<std::string> paymentMethodName = {};
  std::optional<std::string> paymentReference = {};
  nlohmann::json paymentTenders = nlohmann::json::array();
  std::optional<double> deliveryFee = {};
  std::optional<std::string> notes = {};
  std::optional<nlohmann::json> fiscalMetadata = {};
  std::optional<std::int64_t> warehouseId = {};
  // The business's tax rates by code, the ones the cart's tax was computed with; the lines of a queued sale
  // are taxed with the same.
  TaxRatesByCode taxRatesByCode = {};
  // Record on the device and queue at once, without trying the server.
  bool offlineFirst = false;
};

// The key was recorded for a sale that differs from this cart (another total or number of lines): the
// recorded sale is not reported as this one.
class CheckoutAlreadyRecordedError : public std::runtime_error {
 public:
  explicit CheckoutAlreadyRecordedError(Order recorded);
  const Order& recorded() const { return recorded_; }

 private:
  Order recorded_;
};

// The sales still waiting on the device.
struct OfflineFiscalQueueMetrics {
  int count = 0;
  double totalAmount = 0;
  std::optional<Timestamp> oldestCreatedAt = {};

  std::optional<std::chrono::microseconds> oldestAge(Timestamp now) const;
  bool operator==(const OfflineFiscalQueueMetrics&) const = default;
};

// The filters of an order read; each holds when absent. Dates compare by the local calendar day.
struct OrderFilters {
  std::optional<std::string> search = {};
  std::optional<Timestamp> startDate = {};
  std::optional<Timestamp> endDate = {};
  std::optional<std::string> status = {};
  std::optional<std::int64_t> customerId = {};
  std::optional<std::int64_t> cashierId = {};
  // "online": only the online shop's orders; any other text: only the others.
  std::optional<std::string> source = {};

  bool operator==(const OrderFilters&) const = default;
};

// The filters of an invoice read. The customer filter is for server reads only.
struct InvoiceFilters {
  std::optional<std::string> status = {};
  std::optional<Timestamp> startDate = {};
  std::optional<Timestamp> endDate = {};
  bool receivablesOnly = false;
  std::optional<std::int64_t> customerId = {};

  bool operator==(const InvoiceFilters&) const = default;
};

// A payment recorded against one invoice; `clientKey` is made once per payment dialog.
struct InvoicePayment {
  double amount = 0;
  Timestamp paidOn{};
  std::optional<std::string> paymentMethod = {};
  std::optional<std::int64_t> paymentMethodConfigId = {};
  std::optional<std::string> paymentMethodName = {};
  std::optional<std::string> reference = {};
  std::optional<std::string> notes = {};
  std::optional<std::string> clientKey = {};
};

// One payment settling several outstanding invoices; `clientKey` is made once per settlement dialog.
struct InvoiceSettlement {
  std::vector<Invoice> invoices = {};
  std::string clientKey = {};
  std::string paymentMethod = {};
  std::optional<std::int64_t> paymentMethodConfigId = {};
  std::string reference = {};
};

class OrderRepository : public BaseRepository {
 public:
  static constexpr const char* kOrdersPath = "/api/orders/orders/";
  static constexpr const char* kSplitCheckoutPath = "/api/orders/orders/split-checkout/";
  static constexpr const char* kOrderEntityType = "order";

  struct Options {
    // How long the checkout's answer may take before the sale counts as not sent.
    std::chrono::milliseconds receiveTimeout = ApiService::kReceiveTimeout;
  };

  OrderRepository();
  explicit OrderRepository(Options options);

  // The recorded order: the one stored under the key, the server's, or the queued local one. Calls with
  // one key run one after another.
  async::Task<Order> createOrder(CheckoutRequest request);
  async::Task<OfflineFiscalQueueMetrics> getOfflineFiscalQueueMetrics();

  // The request body of a checkout (without the device-only changes of a queued one).
  static nlohmann::json checkoutBody(const CheckoutRequest& request);
  // The split-tender key: the 32 lower-case hex digits after "sale-", else 32 hex digits derived from the
  // key, so that every attempt of one checkout carries the same.
  static std::string splitCheckoutKey(const std::string& clientKey);
  static bool isB2BFiscalMetadata(const std::optional<nlohmann::json>& metadata);
  // The local invoice of an order held on the device.
  static Invoice offlineOrderToInvoice(const Order& order);
  // The invoice as the invoices side table stores it, naming its customer when known.
  static nlohmann::json invoiceRecord(const Invoice& invoice, std::optional<std::int64_t> customerId);
  static nlohmann::json offlineInvoiceRecord(const Order& order);
  // The order line of a queued sale's checkout line with its share of the order-level discount.
  static OrderItem offlineOrderItemFromCart(const CartItem& line, std::int64_t id, double discountShare,
                                            const TaxRatesByCode& taxRatesByCode);

  // ---- order reads: the server's pages with the sales still queued on the device in front of page 1, or
  // the device's copy when the server cannot be reached ----
  static constexpr int kCachedPageSize = 20;
  async::Task<std::vector<Order>> getOrders(int pageSize, int page = 1, OrderFilters filters = {});
  // Page 1 of 20 of the device's copy, for a first paint; search and customer filters are not applied.
  async::Task<std::vector<Order>> getCachedOrders(OrderFilters filters = {});
  async::Task<Order> getOrder(std::int64_t id);
  async::Task<Order> updateOrderStatus(std::int64_t id, std::string status);
  // The orders of one cash session on the device (no server call): those of the cashier, and those
  // without a cashier; every one when `cashierId` is none.
  async::Task<std::vector<Order>> getSessionOrders(std::optional<std::int64_t> cashierId, std::int64_t sessionId);

  // ---- invoice reads ----
  async::Task<std::vector<Invoice>> getInvoices(int pageSize, int page = 1, InvoiceFilters filters = {});
  async::Task<std::vector<Invoice>> getCachedInvoices(InvoiceFilters filters = {});
  async::Task<Invoice> generateInvoice(std::int64_t orderId);
  async::Task<InvoiceDetail> getInvoiceDetail(std::int64_t id);

  // The keys of decisions on invoices ("invoice-" and a random identifier), one per decision.
  static DecisionKeys invoiceDecisionKeys();

  // ---- invoice changes: server only, nothing queued; the answer replaces the cached invoice ----
  // Each is sent under its caller's key (a payment's and a settlement's is their `clientKey`), held by
  // the caller for every retry of the change; a change without one fails before anything is sent.
  async::Task<InvoiceDetail> recordInvoicePayment(std::int64_t invoiceId, InvoicePayment payment);
  async::Task<InvoiceDetail> reverseInvoicePayment(std::int64_t invoiceId, std::int64_t paymentId, std::string reason,
                                                   std::string key);
  async::Task<InvoiceDetail> voidInvoice(std::int64_t invoiceId, std::string reason, std::string key);
  async::Task<void> deleteCancelledInvoice(std::int64_t invoiceId);
  async::Task<Invoice> submitInvoiceToMraEis(std::int64_t invoiceId, bool force, std::string key);
  async::Task<void> settleOutstandingInvoices(InvoiceSettlement settlement);
  // The batches of the answer's "results"; an answer that holds no list there fails the read.
  async::Task<std::vector<ImportBatch>> invoiceImportBatches();
  async::Task<nlohmann::json> voidInvoices(std::string importBatch, std::string reason, std::string key);

  // ---- sales figures: the server's, or computed on the device while it cannot be reached ----
  async::Task<nlohmann::json> getDailyStats();
  async::Task<nlohmann::json> getSalesDashboardStats(std::optional<std::string> period = std::nullopt,
                                                     std::optional<Timestamp> startDate = std::nullopt,
                                                     std::optional<Timestamp> endDate = std::nullopt);
  async::Task<nlohmann::json> getProfitLossReport(std::optional<Timestamp> startDate, std::optional<Timestamp> endDate);
  async::Task<nlohmann::json> getSalesReport(std::optional<Timestamp> startDate, std::optional<Timestamp> endDate,
                                             std::string groupBy);

  // The steps of the reads, public for the benchmarks and the tests.
  async::Task<std::vector<Order>> _getDurableOfflineOrders(std::optional<int> page, std::optional<int> pageSize,
                                                           OrderFilters filters);
  async::Task<std::vector<Order>> _getPendingOfflineOrders();
  static std::vector<Order> _filterOrders(std::vector<Order> orders, const OrderFilters& filters);
  static std::vector<Order> _dedupeOrders(std::vector<Order> orders);
  static bool _compareOrdersNewestFirst(const Order& a, const Order& b);
  async::Task<std::vector<Invoice>> _getDurableOfflineInvoices(std::optional<int> page, std::optional<int> pageSize,
                                                               InvoiceFilters filters);
  async::Task<std::vector<Invoice>> _getPendingOfflineInvoices();
  static std::vector<Invoice> _filterInvoices(std::vector<Invoice> invoices, const InvoiceFilters& filters);
  static std::vector<Invoice> _dedupeInvoices(std::vector<Invoice> invoices);
  static bool _compareInvoicesNewestFirst(const Invoice& a, const Invoice& b);
  // A stable sort by `_compareInvoicesNewestFirst`, each invoice's local day worked out once.
  static void _sortInvoicesNewestFirst(std::vector<Invoice>& invoices);
  async::Task<nlohmann::json> _buildLocalDailyStats();
  async::Task<nlohmann::json> _buildLocalSalesDashboardStats();
  // The local dashboard of these orders and invoices at `now`.
  static nlohmann::json _salesDashboardOf(std::vector<Order> orders, const std::vector<Invoice>& invoices, Timestamp now);
  // The same of the orders' summaries, in the same order as the orders would be.
  static nlohmann::json _salesDashboardOfSummaries(std::vector<OrderSummary> orders, const std::vector<Invoice>& invoices,
                                                   Timestamp now);

 private:
  async::Task<Order> recordCheckout(CheckoutRequest request);
  async::Task<std::optional<Order>> sendCheckout(const CheckoutRequest& request, const nlohmann::json& body);
  // The sale the server recorded, kept on the device in the business the checkout began in: no attempt is
  // made once that business is left.
  async::Task<void> storeServerOrder(const BusinessScope& scope, const std::string& clientKey, const Order& order);
  // Records the sale on the device and queues it, in one transaction of the file of the business the
  // checkout began in. A sale that was `sent` (its outcome unknown) and whose lines the device's stock
  // cannot cover is queued without the stock change: the server may hold it already.
  async::Task<Order> queueOfflineOrder(const BusinessScope& scope, const CheckoutRequest& request, nlohmann::json body,
                                       bool sent);
  // The invoice of a record the server gave, the record kept on the device as it came.
  async::Task<Invoice> keptInvoice(nlohmann::json record);
  // The detail the server answered with, its invoice kept on the device.
  async::Task<InvoiceDetail> keptInvoiceDetail(nlohmann::json answer);
  // Sends one change of invoice `invoiceId` and stores the invoice of the detail the server answers with; a
  // success that answers with no detail of that invoice reads it again.
  async::Task<InvoiceDetail> sendInvoiceChange(std::int64_t invoiceId, std::string path, nlohmann::json body, ApiCall call);
  // A report the server computes; a status other than 200 fails with `unexpected`, an answer that is no object
  // with the invalid-answer sentence.
  async::Task<nlohmann::json> fetchReport(std::string path, nlohmann::json query, std::string unexpected);

  // One page of the device's copy from the cached orders' keys, with the queued sales merged in: only the
  // page's cached orders are read and decoded. None when the keys cannot stand for the list.
  // `decoding` gives the queued sales (`queuedCount` records as stored) and is awaited once, into `pending`,
  // while the keys are read.
  async::Task<std::optional<std::vector<Order>>> durablePageFromKeys(async::Task<std::vector<Order>>& decoding,
                                                                      std::size_t queuedCount, std::vector<Order>& pending,
                                                                      int page, int pageSize, const OrderFilters& filters);
  // The orders of the queued checkouts as stored, decoded on the decoder's thread.
  async::Task<std::vector<Order>> decodeQueuedOrders(std::vector<std::string> checkouts);
  // The dashboard figures of the device's copy (queued sales and cached orders), in the decoded list's order.
  async::Task<std::vector<OrderSummary>> durableOrderSummaries();
  // The thread that decodes, filters and sums the device's copy, so that the loop never does.
  async::Worker& decoder();

  Options options_;
  std::shared_ptr<async::Worker> decoder_;
};
