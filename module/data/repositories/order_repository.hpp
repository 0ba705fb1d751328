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

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "data/models/pos/cart_item.hpp"
#include "data/models/pos/cart_summary.hpp"
#include "data/models/pos/invoice.hpp"
#include "data/models/pos/order.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

// The named arguments of a checkout.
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
  // The order line of a queued sale's checkout line with its share of the order-level discount.
  static OrderItem offlineOrderItemFromCart(const CartItem& line, std::int64_t id, double discountShare,
                                            const TaxRatesByCode& taxRatesByCode);

 private:
  async::Task<Order> recordCheckout(CheckoutRequest request);
  async::Task<std::optional<Order>> sendCheckout(const CheckoutRequest& request, const nlohmann::json& body);
  async::Task<void> storeServerOrder(const std::string& clientKey, const Order& order);
  async::Task<Order> queueOfflineOrder(const CheckoutRequest& request, nlohmann::json body);

  Options options_;
};
