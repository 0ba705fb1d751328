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
#include "data/models/record_fields.hpp"

#define TAVRIN_CASH_RECONCILIATION_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", fieldsBy<&JsonFields::strictOptInteger>) \
  F(R, std::int64_t, session, 0, "session", fieldsBy<&JsonFields::requireInteger>) \
  F(R, std::string, sessionNumber, {}, "session_number", kCashReconciliationText) \
  F(R, std::string, registerName, {}, "register_name", kCashReconciliationText) \
  F(R, std::string, cashierName, {}, "cashier_name", kCashReconciliationText) \
  F(R, double, openingCash, 0, "opening_cash", kAmount) \
  F(R, double, expectedCash, 0, "expected_cash", kAmount) \
  F(R, double, closingCash, 0, "closing_cash", kAmount) \
  F(R, double, variance, 0, "variance", kAmount) \
  F(R, bool, varianceApproved, false, "variance_approved", flagOr(false)) \
  F(R, std::string, varianceReason, {}, "variance_reason", kCashReconciliationText) \
  F(R, double, cashSales, 0, "cash_sales", kAmount) \
  F(R, double, cardSales, 0, "card_sales", kAmount) \
  F(R, double, mobileMoneySales, 0, "mobile_money_sales", kAmount) \
  F(R, double, otherSales, 0, "other_sales", kAmount) \
  F(R, double, grossSales, 0, "gross_sales", kAmount) \
  F(R, double, totalRefunds, 0, "total_refunds", kAmount) \
  F(R, double, totalDiscounts, 0, "total_discounts", kAmount) \
  F(R, double, totalTax, 0, "total_tax", kAmount) \
  F(R, double, netSales, 0, "net_sales", kAmount) \
  F(R, std::int64_t, orderCount, 0, "order_count", kCount) \
  F(R, std::int64_t, refundCount, 0, "refund_count", kCount) \
  F(R, std::int64_t, voidCount, 0, "void_count", kCount) \
  F(R, double, totalCashIn, 0, "total_cash_in", kAmount) \
  F(R, double, totalCashOut, 0, "total_cash_out", kAmount) \
  F(R, nlohmann::json, breakdown, nlohmann::json::object(), "breakdown", [](const json& object, const char* key) -> std::optional<json> { const json* breakdown = JsonFields(object).strictOptObject(key); return breakdown != nullptr ? std::optional<json>(*breakdown) : std::nullopt; }) \
  F(R, std::string, zReportNumber, {}, "z_report_number", kCashReconciliationText) \
  F(R, std::optional<std::string>, zReportHtml, {}, "z_report_html", field_read::strictOptText) \
  F(R, std::optional<Timestamp>, zReportGeneratedAt, {}, "z_report_generated_at", fieldsBy<&JsonFields::strictOptTimestamp>) \
  F(R, bool, isBalanced, true, "is_balanced", flagOr(true)) \
  F(R, Timestamp, createdAt, {}, "created_at", kTime) \
  F(R, Timestamp, updatedAt, {}, "updated_at", kTime)
struct CashReconciliation {
  TAVRIN_CASH_RECONCILIATION_FIELDS(TAVRIN_RECORD_MEMBER, CashReconciliation)

  static CashReconciliation fromJson(const nlohmann::json& json);
  bool operator==(const CashReconciliation&) const = default;
};
