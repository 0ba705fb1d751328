#pragma once
// A sale as the whole program sees it (a till sale, a sales order, an online-shop order), read from the
// server's order answers, from the local store's order rows and from sales waiting in the queue, and written
// back to JSON for the local store and the queue. `OrderItem` is one of its lines.
//
// `Order::fromJson` never fails on a JSON object: unreadable values take their defaults, an unreadable
// customer is dropped and an unreadable line is left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/customers/customer.hpp"
#include "data/models/pos/vocabularies.hpp"

struct OrderItem {
  std::int64_t id = 0;
  std::string productName = {};
  std::string productSku = {};
  double quantity = 0;
  double unitPrice = 0;
  double totalPrice = 0;
  std::optional<double> taxableAmount = {};
  std::optional<double> tax = {};
  std::optional<double> taxRate = {};  // percent
  std::optional<std::string> taxCode = {};
  std::optional<std::string> taxName = {};
  std::optional<std::string> taxExternalRateId = {};
  bool isTaxable = true;
  std::optional<double> discount = {};
  std::optional<std::string> notes = {};

  // Fails (JsonReadError) only when `is_taxable` holds neither a boolean nor null.
  static OrderItem fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  // 3 for a whole quantity, else at most three decimals without trailing zeros (2.5, 0.333).
  std::string quantityText() const;

  bool operator==(const OrderItem&) const = default;
};

struct Order {
  std::int64_t id = 0;
  std::string orderNumber = {};
  OrderType orderType = OrderType::dineIn;
  std::optional<Customer> customer = {};
  std::optional<std::int64_t> sessionId = {};
  std::optional<std::int64_t> cashierId = {};
  std::optional<std::string> cashierName = {};
  // Set by the server when a held order's checkout had been completed before and this is that order.
  bool heldCheckoutReplayed = false;
  std::optional<std::int64_t> tableId = {};
  std::optional<std::string> tableNumber = {};
  std::vector<OrderItem> items = {};
  double subtotal = 0;
  double tax = 0;
  double discount = 0;
  std::optional<std::string> discountType = {};
  double total = 0;
  PaymentStatus paymentStatus = PaymentStatus::pending;
  // The server's payment status word when it is none the client knows (see core/utils/status_word.hpp).
  std::string unknownPaymentStatus = {};
  std::optional<std::string> paymentMethod = {};
  std::optional<std::string> paymentMethodName = {};
  std::optional<std::int64_t> paymentMethodConfig = {};
  std::optional<std::string> paymentReference = {};
  double paidAmount = 0;
  std::optional<double> tenderedAmount = {};
  double changeAmount = 0;
  OrderStatus status = OrderStatus::pending;
  // The server's status word when it is none the client knows.
  std::string unknownStatus = {};
  std::optional<std::string> notes = {};
  std::optional<std::string> deliveryAddress = {};
  std::optional<double> deliveryFee = {};
  std::optional<std::string> receiptNumber = {};
  std::string mraEisStatus = "not_required";
  std::optional<std::string> mraEisInvoiceNumber = {};
  std::optional<std::string> mraEisGlobalInvoiceNumber = {};
  std::optional<std::string> mraEisValidationUrl = {};
  std::optional<std::string> mraEisQrCode = {};
  std::optional<std::string> mraEisOfflineSignature = {};
  std::optional<Timestamp> mraEisSubmittedAt = {};
  std::optional<std::string> mraEisLastError = {};
  std::optional<nlohmann::json> fiscalMetadata = {};
  Timestamp createdAt{};
  std::optional<Timestamp> completedAt = {};
  std::string shareUrl = {};

  static Order fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  // The fiscal metadata's `source` is "online_store".
  bool isOnline() const;
  // An EIS invoice number, validation address or QR code that is not blank.
  bool hasMraFiscalReference() const;
  // Whether the line totals are before tax: only when the lines with their taxes come to no more than the
  // total before its discount. Lines priced with tax included (the till's) already hold their tax.
  bool lineTotalsExcludeTax() const;

  // Every field but the held-checkout flag and the share address.
  bool operator==(const Order& other) const;
};
