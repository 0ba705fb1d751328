#pragma once
// The orders of one cash session for the session orders screen: `SessionOrder` is one order with the
// total, payment and void or refund flags the session view shows; `SessionOrdersSnapshot` is the result
// of one load, with the session's record when the server sent it, and whether the orders came from this
// device because the server was out of reach.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/pos/order.hpp"
#include "data/models/pos_session/pos_session.hpp"

struct SessionOrder {
  std::optional<std::int64_t> id = {};
  Order order = {};
  double orderTotal = 0;
  std::string paymentMethod = {};
  std::string paymentMethodLabel = {};
  bool isVoid = false;
  bool isRefunded = false;

  static constexpr const char* kMissingOrderDetails = "Session order response is missing order details.";

  // Throws `std::runtime_error` with `kMissingOrderDetails` when "order_details" is not an object.
  static SessionOrder fromJson(const nlohmann::json& row);
  static SessionOrder fromLocalOrder(const Order& order);

  bool operator==(const SessionOrder&) const = default;

  // The record's tolerant readers.
  static bool _asBool(const nlohmann::json& value);
  static std::optional<double> _asDouble(const nlohmann::json& value);
};

struct SessionOrdersSnapshot {
  std::vector<SessionOrder> orders;
  std::optional<POSSession> session;
  bool isOffline = false;
  bool operator==(const SessionOrdersSnapshot&) const = default;
};
