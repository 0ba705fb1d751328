#include "data/models/pos/order_keys.hpp"

#include <nlohmann/json.hpp>

#include "core/utils/text.hpp"

std::string orderSearchText(const Order& order) {
  std::string text = order.orderNumber;
  const auto add = [&text](const std::string& part) {
    text += ' ';
    text += part;
  };
  add(order.receiptNumber.value_or(""));
  add(order.customer ? order.customer->fullName() : std::string());
  add(order.customer ? order.customer->email : std::string());
  add(order.customer ? order.customer->phone : std::string());
  add(order.cashierName.value_or(""));
  add(order.paymentMethod.value_or(""));
  return lowerText(text);
}

OrderSummary OrderSummary::of(const Order& order) {
  OrderSummary summary;
  summary.id = order.id;
  summary.status = order.status;
  summary.createdAt = order.createdAt;
  summary.total = order.total;
  summary.lines.reserve(order.items.size());
  for (const auto& item : order.items) {
    summary.lines.push_back({.sku = item.productSku, .name = item.productName, .quantity = item.quantity, .totalPrice = item.totalPrice});
  }
  if (order.customer) {
    summary.customerName = order.customer->fullName();
    summary.customerEmail = order.customer->email;
  }
  summary.paymentMethodName = order.paymentMethodName;
  summary.paymentMethod = order.paymentMethod;
  return summary;
}

std::string OrderSummary::linesText() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& line : lines) list.push_back(nlohmann::json::array({line.sku, line.name, line.quantity, line.totalPrice}));
  return list.dump();
}

std::vector<OrderSummary::Line> OrderSummary::linesOf(std::string_view text) {
  std::vector<Line> lines;
  const nlohmann::json list = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!list.is_array()) return lines;
  lines.reserve(list.size());
  for (const auto& entry : list) {
    if (!entry.is_array() || entry.size() != 4 || !entry[0].is_string() || !entry[1].is_string() ||
        !entry[2].is_number() || !entry[3].is_number()) {
      continue;
    }
    lines.push_back({.sku = entry[0].get<std::string>(), .name = entry[1].get<std::string>(),
                     .quantity = entry[2].get<double>(), .totalPrice = entry[3].get<double>()});
  }
  return lines;
}
