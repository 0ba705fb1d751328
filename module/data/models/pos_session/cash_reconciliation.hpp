#pragma once
// The server's reconciliation of a session's close: what the cashier counted against what the drawer
// should hold, with the session's sales and drawer figures. Read only by the manager's approval.
//
// `fromJson` is strict: a missing "session", "created_at" or "updated_at", a value of the wrong JSON
// type, or a time stamp that does not parse fails the whole read (`JsonReadError`). Amounts are read from
// numbers or numeric texts, and anything else counts as 0.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct CashReconciliation {
  std::optional<std::int64_t> id = {};
  std::int64_t session = 0;
  std::string sessionNumber = {};
  std::string registerName = {};
  std::string cashierName = {};
  double openingCash = 0;
  double expectedCash = 0;
  double closingCash = 0;
  double variance = 0;
  bool varianceApproved = false;
  std::string varianceReason = {};
  double cashSales = 0;
  double cardSales = 0;
  double mobileMoneySales = 0;
  double otherSales = 0;
  double grossSales = 0;
  double totalRefunds = 0;
  double totalDiscounts = 0;
  double totalTax = 0;
  double netSales = 0;
  std::int64_t orderCount = 0;
  std::int64_t refundCount = 0;
  std::int64_t voidCount = 0;
  double totalCashIn = 0;
  double totalCashOut = 0;
  nlohmann::json breakdown = nlohmann::json::object();
  std::string zReportNumber = {};
  std::optional<std::string> zReportHtml = {};
  std::optional<Timestamp> zReportGeneratedAt = {};
  bool isBalanced = true;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  static CashReconciliation fromJson(const nlohmann::json& json);
  bool operator==(const CashReconciliation&) const = default;
};
