/*
 * Builds a reconciliation record from one table: the header's field list is expanded here into a
 * tuple that ties each member to its JSON key and reader, and `fromJson` hands that tuple to
 * `readFields`. The list names its readers without defining most of them, so the lambdas below
 * must stand above the tuple.
 */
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
  // The number 12.5 and the text "12.5" both give 12.5, while true or an array falls through to 0.
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) return json_value::number(*value).value_or(0);
  return 0;
}

// An absent time ends the read with an error naming its key, so neither `createdAt` nor
// `updatedAt` can silently keep its default.
Timestamp requiredTime(const JsonFields& fields, std::string_view key) {
  const auto value = fields.strictOptTimestamp(key);
  if (!value) throw JsonReadError("The reconciliation has no " + std::string(key));
  return *value;
}

using field_read::fieldsBy;

const auto kAmount = [](const json& object, const char* key) { return amount(JsonFields(object), key); };
const auto kCashReconciliationText = [](const json& object, const char* key) { return JsonFields(object).strictText(key); };
constexpr auto flagOr(bool fallback) {
  return [fallback](const json& object, const char* key) { return JsonFields(object).strictFlag(key, fallback); };
}
const auto kCount = fieldsBy<&JsonFields::strictOptInteger>;
const auto kTime = [](const json& object, const char* key) { return requiredTime(JsonFields(object), key); };

const auto kCashReconciliationFields = std::tuple{TAVRIN_CASH_RECONCILIATION_FIELDS(TAVRIN_RECORD_FIELD, CashReconciliation)};

}  // namespace

CashReconciliation CashReconciliation::fromJson(const json& object) {
  requireObject(object, "cash reconciliation");
  return readFields<CashReconciliation>(object, kCashReconciliationFields);
}
