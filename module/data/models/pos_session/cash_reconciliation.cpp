#include "data/models/pos_session/cash_reconciliation.hpp"

#include "core/utils/json_fields.hpp"

using json = nlohmann::json;

namespace {

// The value's text form parsed as a number; 0 when it does not parse.
double amount(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  if (!value) return 0;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) return json_value::number(*value).value_or(0);
  return 0;
}

Timestamp requiredTime(const JsonFields& fields, std::string_view key) {
  const auto value = fields.strictOptTimestamp(key);
  if (!value) throw JsonReadError("The reconciliation has no " + std::string(key));
  return *value;
}

}  // namespace

CashReconciliation CashReconciliation::fromJson(const json& object) {
  requireObject(object, "cash reconciliation");
  const JsonFields f(object);
  CashReconciliation r;
  r.id = f.strictOptInteger("id");
  r.session = f.requireInteger("session");
  r.sessionNumber = f.strictText("session_number");
  r.registerName = f.strictText("register_name");
  r.cashierName = f.strictText("cashier_name");
  r.openingCash = amount(f, "opening_cash");
  r.expectedCash = amount(f, "expected_cash");
  r.closingCash = amount(f, "closing_cash");
  r.variance = amount(f, "variance");
  r.varianceApproved = f.strictFlag("variance_approved", false);
  r.varianceReason = f.strictText("variance_reason");
  r.cashSales = amount(f, "cash_sales");
  r.cardSales = amount(f, "card_sales");
  r.mobileMoneySales = amount(f, "mobile_money_sales");
  r.otherSales = amount(f, "other_sales");
  r.grossSales = amount(f, "gross_sales");
  r.totalRefunds = amount(f, "total_refunds");
  r.totalDiscounts = amount(f, "total_discounts");
  r.totalTax = amount(f, "total_tax");
  r.netSales = amount(f, "net_sales");
  r.orderCount = f.strictOptInteger("order_count").value_or(0);
  r.refundCount = f.strictOptInteger("refund_count").value_or(0);
  r.voidCount = f.strictOptInteger("void_count").value_or(0);
  r.totalCashIn = amount(f, "total_cash_in");
  r.totalCashOut = amount(f, "total_cash_out");
  if (const json* breakdown = f.strictOptObject("breakdown")) r.breakdown = *breakdown;
  r.zReportNumber = f.strictText("z_report_number");
  r.zReportHtml = f.strictOptText("z_report_html");
  r.zReportGeneratedAt = f.strictOptTimestamp("z_report_generated_at");
  r.isBalanced = f.strictFlag("is_balanced", true);
  r.createdAt = requiredTime(f, "created_at");
  r.updatedAt = requiredTime(f, "updated_at");
  return r;
}
