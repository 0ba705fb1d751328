#include "data/models/pos_session/cash_reconciliation.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/json_field_table.hpp"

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

using Reconciliation = CashReconciliation;
using field_read::fieldsBy;

const auto kAmount = [](const json& object, const char* key) { return amount(JsonFields(object), key); };
const auto kCashReconciliationText = [](const json& object, const char* key) { return JsonFields(object).strictText(key); };
constexpr auto flagOr(bool fallback) {
  return [fallback](const json& object, const char* key) { return JsonFields(object).strictFlag(key, fallback); };
}
const auto kCount = fieldsBy<&JsonFields::strictOptInteger>;
const auto kTime = [](const json& object, const char* key) { return requiredTime(JsonFields(object), key); };

const auto kCashReconciliationFields = std::tuple{
    jsonField("id", &Reconciliation::id, fieldsBy<&JsonFields::strictOptInteger>),
    jsonField("session", &Reconciliation::session, fieldsBy<&JsonFields::requireInteger>),
    jsonField("session_number", &Reconciliation::sessionNumber, kCashReconciliationText),
    jsonField("register_name", &Reconciliation::registerName, kCashReconciliationText),
    jsonField("cashier_name", &Reconciliation::cashierName, kCashReconciliationText),
    jsonField("opening_cash", &Reconciliation::openingCash, kAmount),
    jsonField("expected_cash", &Reconciliation::expectedCash, kAmount),
    jsonField("closing_cash", &Reconciliation::closingCash, kAmount),
    jsonField("variance", &Reconciliation::variance, kAmount),
    jsonField("variance_approved", &Reconciliation::varianceApproved, flagOr(false)),
    jsonField("variance_reason", &Reconciliation::varianceReason, kCashReconciliationText),
    jsonField("cash_sales", &Reconciliation::cashSales, kAmount),
    jsonField("card_sales", &Reconciliation::cardSales, kAmount),
    jsonField("mobile_money_sales", &Reconciliation::mobileMoneySales, kAmount),
    jsonField("other_sales", &Reconciliation::otherSales, kAmount),
    jsonField("gross_sales", &Reconciliation::grossSales, kAmount),
    jsonField("total_refunds", &Reconciliation::totalRefunds, kAmount),
    jsonField("total_discounts", &Reconciliation::totalDiscounts, kAmount),
    jsonField("total_tax", &Reconciliation::totalTax, kAmount),
    jsonField("net_sales", &Reconciliation::netSales, kAmount),
    jsonField("order_count", &Reconciliation::orderCount, kCount),
    jsonField("refund_count", &Reconciliation::refundCount, kCount),
    jsonField("void_count", &Reconciliation::voidCount, kCount),
    jsonField("total_cash_in", &Reconciliation::totalCashIn, kAmount),
    jsonField("total_cash_out", &Reconciliation::totalCashOut, kAmount),
    jsonField("breakdown", &Reconciliation::breakdown, [](const json& object, const char* key) -> std::optional<json> {
      const json* breakdown = JsonFields(object).strictOptObject(key);
      return breakdown != nullptr ? std::optional<json>(*breakdown) : std::nullopt;
    }),
    jsonField("z_report_number", &Reconciliation::zReportNumber, kCashReconciliationText),
    jsonField("z_report_html", &Reconciliation::zReportHtml, field_read::strictOptText),
    jsonField("z_report_generated_at", &Reconciliation::zReportGeneratedAt, fieldsBy<&JsonFields::strictOptTimestamp>),
    jsonField("is_balanced", &Reconciliation::isBalanced, flagOr(true)),
    jsonField("created_at", &Reconciliation::createdAt, kTime),
    jsonField("updated_at", &Reconciliation::updatedAt, kTime),
};

}  // namespace

CashReconciliation CashReconciliation::fromJson(const json& object) {
  requireObject(object, "cash reconciliation");
  return readFields<CashReconciliation>(object, kCashReconciliationFields);
}
