#include "data/models/pos_session/pos_session.hpp"

#include "core/utils/json_fields.hpp"

namespace {

using json = nlohmann::json;

const json& plainOrSuffixed(const JsonFields& fields, const char* key, const char* suffixed) {
  const json& plain = fields.value(key);
  return plain.is_null() ? fields.value(suffixed) : plain;
}

std::optional<std::int64_t> nonZero(std::int64_t value) {
  if (value == 0) return std::nullopt;
  return value;
}

std::optional<double> optionalAmount(const JsonFields& fields, const char* key) {
  const json* value = fields.find(key);
  if (!value) return std::nullopt;
  return POSSession::_parseDouble(*value);
}

std::optional<ApprovedDrawer> drawerOf(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const JsonFields fields(value);
  return ApprovedDrawer{.cashIn = POSSession::_parseDouble(fields.value("cash_in")),
                        .cashOut = POSSession::_parseDouble(fields.value("cash_out")),
                        .purchaseAdvances = POSSession::_parseDouble(fields.value("purchase_advances"))};
}

}  // namespace

double POSSession::_parseDouble(const json& value) {
  if (value.is_boolean()) return 0;
  return json_value::number(value).value_or(0);
}

std::int64_t POSSession::_parseInt(const json& value) {
  if (value.is_object()) {
    const JsonFields fields(value);
    const json& id = fields.value("id");
    return _parseInt(id.is_null() ? fields.value("pk") : id);
  }
  if (value.is_boolean()) return 0;
  return json_value::integer(value).value_or(0);
}

Timestamp POSSession::_parseDateTime(const json& value, Timestamp now) { return _parseNullableDateTime(value).value_or(now); }

std::optional<Timestamp> POSSession::_parseNullableDateTime(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseIsoTimestamp(value.get_ref<const std::string&>());
}

POSSession POSSession::fromJson(const json& json) {
  const JsonFields fields(json);
  const Timestamp now = currentTimestamp();
  POSSession s;
  s.id = fields.strictOptInteger("id");
  s.sessionNumber = fields.strictText("session_number");
  s.registerId = _parseInt(plainOrSuffixed(fields, "register", "register_id"));
  s.registerName = fields.strictText("register_name");
  s.registerCode = fields.strictText("register_code");
  s.openedBy = _parseInt(plainOrSuffixed(fields, "opened_by", "opened_by_id"));
  s.openedByName = fields.strictText("opened_by_name");
  s.closedBy = nonZero(_parseInt(plainOrSuffixed(fields, "closed_by", "closed_by_id")));
  s.closedByName = fields.strictOptText("closed_by_name");
  s.approvedBy = nonZero(_parseInt(plainOrSuffixed(fields, "approved_by", "approved_by_id")));
  s.approvedByName = fields.strictOptText("approved_by_name");
  s.status = fields.strictText("status", "unknown");
  s.statusDisplay = fields.strictText("status_display");
  s.openedAt = _parseDateTime(fields.value("opened_at"), now);
  s.closedAt = _parseNullableDateTime(fields.value("closed_at"));
  s.pausedAt = _parseNullableDateTime(fields.value("paused_at"));
  s.openingCash = _parseDouble(fields.value("opening_cash"));
  s.closingCash = optionalAmount(fields, "closing_cash");
  s.expectedCash = _parseDouble(fields.value("expected_cash"));
  s.approvedDrawer = drawerOf(fields.value("approved_drawer"));
  s.variance = optionalAmount(fields, "variance");
  s.totalSales = _parseDouble(fields.value("total_sales"));
  s.totalCashSales = _parseDouble(fields.value("total_cash_sales"));
  s.totalCardSales = _parseDouble(fields.value("total_card_sales"));
  s.totalMobileMoneySales = _parseDouble(fields.value("total_mobile_money_sales"));
  s.totalOtherSales = _parseDouble(fields.value("total_other_sales"));
  s.totalRefunds = _parseDouble(fields.value("total_refunds"));
  s.totalDiscounts = _parseDouble(fields.value("total_discounts"));
  s.totalTax = _parseDouble(fields.value("total_tax"));
  s.netSales = _parseDouble(fields.value("net_sales"));
  s.orderCount = fields.strictOptInteger("order_count").value_or(0);
  s.refundCount = fields.strictOptInteger("refund_count").value_or(0);
  s.voidCount = fields.strictOptInteger("void_count").value_or(0);
  s.notes = fields.strictText("notes");
  s.closingNotes = fields.strictText("closing_notes");
  s.durationHours = _parseDouble(fields.value("duration_hours"));
  s.createdAt = _parseDateTime(fields.value("created_at"), now);
  s.updatedAt = _parseDateTime(fields.value("updated_at"), now);
  return s;
}

nlohmann::json POSSession::toJson() const {
  json out = json::object();
  if (id) out["id"] = *id;
  out["session_number"] = sessionNumber;
  out["register"] = registerId;
  out["register_id"] = registerId;
  out["register_name"] = registerName;
  out["register_code"] = registerCode;
  out["opened_by"] = openedBy;
  out["opened_by_name"] = openedByName;
  if (closedBy) out["closed_by"] = *closedBy;
  if (closedByName) out["closed_by_name"] = *closedByName;
  if (approvedBy) out["approved_by"] = *approvedBy;
  if (approvedByName) out["approved_by_name"] = *approvedByName;
  out["status"] = status;
  out["status_display"] = statusDisplay;
  out["opened_at"] = formatIsoTimestamp(openedAt);
  if (closedAt) out["closed_at"] = formatIsoTimestamp(*closedAt);
  if (pausedAt) out["paused_at"] = formatIsoTimestamp(*pausedAt);
  out["opening_cash"] = openingCash;
  if (closingCash) out["closing_cash"] = *closingCash;
  out["expected_cash"] = expectedCash;
  if (approvedDrawer) {
    out["approved_drawer"] = json{{"cash_in", approvedDrawer->cashIn},
                                  {"cash_out", approvedDrawer->cashOut},
                                  {"purchase_advances", approvedDrawer->purchaseAdvances}};
  }
  if (variance) out["variance"] = *variance;
  out["total_sales"] = totalSales;
  out["total_cash_sales"] = totalCashSales;
  out["total_card_sales"] = totalCardSales;
  out["total_mobile_money_sales"] = totalMobileMoneySales;
  out["total_other_sales"] = totalOtherSales;
  out["total_refunds"] = totalRefunds;
  out["total_discounts"] = totalDiscounts;
  out["total_tax"] = totalTax;
  out["net_sales"] = netSales;
  out["order_count"] = orderCount;
  out["refund_count"] = refundCount;
  out["void_count"] = voidCount;
  if (!notes.empty()) out["notes"] = notes;
  if (!closingNotes.empty()) out["closing_notes"] = closingNotes;
  if (durationHours) out["duration_hours"] = *durationHours;
  out["created_at"] = formatIsoTimestamp(createdAt);
  out["updated_at"] = formatIsoTimestamp(updatedAt);
  return out;
}
