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
#include "data/models/pos/fiscal_fields.hpp"
#include "data/models/pos/vocabularies.hpp"

#define TAVRIN_ORDER_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0) \
  F(R, std::string, productName, {}) \
  F(R, std::string, productSku, {}) \
  F(R, double, quantity, 0, "quantity", orderNumber) \
  F(R, double, unitPrice, 0, "unit_price", orderNumber) \
  F(R, double, totalPrice, 0, "total_price", orderNumber) \
  F(R, std::optional<double>, taxableAmount, {}, "taxable_amount", presentNumber, Put::ifSet) \
  F(R, std::optional<double>, tax, {}, "tax", presentNumber, Put::ifSet) \
  F(R, std::optional<double>, taxRate, {}, "tax_rate", presentNumber, Put::ifSet) /* percent */ \
  F(R, std::optional<std::string>, taxCode, {}, "tax_code", presentText, Put::ifSet) \
  F(R, std::optional<std::string>, taxName, {}, "tax_name", presentText, Put::ifSet) \
  F(R, std::optional<std::string>, taxExternalRateId, {}, "tax_external_rate_id", presentText, Put::ifSet) \
  F(R, bool, isTaxable, true, "is_taxable", taxableFlag) \
  F(R, std::optional<double>, discount, {}, "discount", presentNumber, Put::ifSet) \
  F(R, std::optional<std::string>, notes, {}, "notes", presentText, Put::ifSet)
struct OrderItem {
  TAVRIN_ORDER_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, OrderItem)

  // Fails (JsonReadError) only when `is_taxable` holds neither a boolean nor null.
  static OrderItem fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  // 3 for a whole quantity, else at most three decimals without trailing zeros (2.5, 0.333).
  std::string quantityText() const;

  bool operator==(const OrderItem&) const = default;
};

#define TAVRIN_ORDER_FIELDS(F, R) \
  F(R, std::int64_t, id, 0) \
  F(R, std::string, orderNumber, {}) \
  F(R, OrderType, orderType, OrderType::dineIn) \
  F(R, std::optional<Customer>, customer, {}) \
  F(R, std::optional<std::int64_t>, sessionId, {}) \
  F(R, std::optional<std::int64_t>, cashierId, {}) \
  F(R, std::optional<std::string>, cashierName, {}) \
  /* Set by the server when a held order's checkout had been completed before and this is that order. */ \
  F(R, bool, heldCheckoutReplayed, false) \
  F(R, std::optional<std::int64_t>, tableId, {}) \
  F(R, std::optional<std::string>, tableNumber, {}) \
  F(R, std::vector<OrderItem>, items, {}) \
  F(R, double, subtotal, 0, "subtotal", orderNumber) \
  F(R, double, tax, 0, "tax", orderNumber) \
  F(R, double, discount, 0, "discount", orderNumber) \
  F(R, std::optional<std::string>, discountType, {}, "discount_type", presentText, Put::ifSet) \
  F(R, double, total, 0, "total", orderNumber) \
  F(R, PaymentStatus, paymentStatus, PaymentStatus::pending, "payment_status", lookup<paymentStatusTable>, Put::always, wire<paymentStatusTable>) \
  /* The server's payment status word when it is none the client knows (see core/utils/status_word.hpp). */ \
  F(R, std::string, unknownPaymentStatus, {}, "payment_status", unknownWordBy<paymentStatusTable, true>, Put::never) \
  F(R, std::optional<std::string>, paymentMethod, {}, "payment_method", presentText, Put::ifSet) \
  F(R, std::optional<std::string>, paymentMethodName, {}, "payment_method_name", onValue(trimmedNonEmpty), Put::ifSet) \
  F(R, std::optional<std::int64_t>, paymentMethodConfig, {}, "payment_method_config", paymentMethodConfigOf, Put::ifSet) \
  F(R, std::optional<std::string>, paymentReference, {}, "payment_reference", onValue(trimmedNonEmpty), Put::ifSet) \
  F(R, double, paidAmount, 0, "paid_amount", orderNumber) \
  F(R, std::optional<double>, tenderedAmount, {}, "tendered_amount", tenderedOf, Put::ifSet) \
  F(R, double, changeAmount, 0, "change_amount", orderNumber) \
  F(R, OrderStatus, status, OrderStatus::pending, "status", lookup<orderStatusTable>, Put::always, wire<orderStatusTable>) \
  /* The server's status word when it is none the client knows. */ \
  F(R, std::string, unknownStatus, {}, "status", unknownWordBy<orderStatusTable, true>, Put::never) \
  F(R, std::optional<std::string>, notes, {}, "notes", presentText, Put::ifSet) \
  F(R, std::optional<std::string>, deliveryAddress, {}, "delivery_address", presentText, Put::ifSet) \
  F(R, std::optional<double>, deliveryFee, {}, "delivery_fee", presentNumber, Put::ifSet) \
  F(R, std::optional<std::string>, receiptNumber, {}, "receipt_number", presentText, Put::ifSet) \
  TAVRIN_FISCAL_FIELDS(F, R, mraStatusOf, presentText, dateUnlessNull) \
  F(R, std::optional<nlohmann::json>, fiscalMetadata, {}, "fiscal_metadata", objectIfAny, Put::ifSet) \
  F(R, Timestamp, createdAt, {}, "created_at", onValue(orderDateRule)) \
  F(R, std::optional<Timestamp>, completedAt, {}, "completed_at", dateIfPresent, Put::ifSet) \
  F(R, std::string, shareUrl, {}, "share_url", shareUrlOf, Put::never)
struct Order {
  TAVRIN_ORDER_FIELDS(TAVRIN_RECORD_MEMBER, Order)

  static Order fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  // The same object with its keys sorted, as the device stores it and as json(toJson()) gives it, built
  // without the copy.
  nlohmann::json toStoredJson() const;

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
