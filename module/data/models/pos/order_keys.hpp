#pragma once
// What the device's order lists read of an order without decoding it whole: the text a local search
// finds it by, and the figures the local sales dashboard sums.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/pos/order.hpp"

// Its number, receipt number, customer's name, e-mail and phone, cashier and payment method, lower-cased
// and joined by spaces.
std::string orderSearchText(const Order& order);

// An order as the local sales dashboard reads it.
struct OrderSummary {
  struct Line {
    std::string sku;
    std::string name;
    double quantity = 0;
    double totalPrice = 0;
    bool operator==(const Line&) const = default;
  };
  std::int64_t id = 0;
  OrderStatus status = OrderStatus::pending;
  Timestamp createdAt{};
  double total = 0;
  std::vector<Line> lines;
  std::string customerName;   // the customer's full name, empty without a customer
  std::string customerEmail;  // empty without a customer
  std::optional<std::string> paymentMethodName;
  std::optional<std::string> paymentMethod;

  static OrderSummary of(const Order& order);
  // The lines as stored beside the order ([[sku, name, quantity, total price], ...]) and back; a stored
  // text that cannot be read gives no lines.
  std::string linesText() const;
  static std::vector<Line> linesOf(std::string_view text);
  bool operator==(const OrderSummary&) const = default;
};
