#include "data/models/pos_session/pos_session.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/json_field_table.hpp"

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

namespace {

using field_read::fieldsBy;
using Session = POSSession;

const auto kText = [](const json& object, const char* key) { return JsonFields(object).strictText(key); };
const auto kOptText = field_read::strictOptText;
const auto kAmount = onValue(&POSSession::_parseDouble);
const auto kOptAmount = [](const json& object, const char* key) { return optionalAmount(JsonFields(object), key); };
const auto kCount = fieldsBy<&JsonFields::strictOptInteger>;
const auto kTime = [](const json& object, const char* key, Timestamp now) {
  return POSSession::_parseDateTime(jsonMember(object, key), now);
};
const auto kOptTime = onValue(&POSSession::_parseNullableDateTime);
// A person or register under `key`, else under `suffixed`, whichever key the entry is written under.
constexpr auto idOf(const char* key, const char* suffixed) {
  return [key, suffixed](const json& object, const char*) {
    return POSSession::_parseInt(plainOrSuffixed(JsonFields(object), key, suffixed));
  };
}
constexpr auto optionalIdOf(const char* key, const char* suffixed) {
  return [read = idOf(key, suffixed)](const json& object, const char* name) { return nonZero(read(object, name)); };
}

const auto kFields = std::tuple{
    jsonField("id", &Session::id, kCount, Put::ifSet),
    jsonField("session_number", &Session::sessionNumber, kText),
    jsonField("register", &Session::registerId, idOf("register", "register_id")),
    jsonField("register_id", &Session::registerId, idOf("register", "register_id")),
    jsonField("register_name", &Session::registerName, kText),
    jsonField("register_code", &Session::registerCode, kText),
    jsonField("opened_by", &Session::openedBy, idOf("opened_by", "opened_by_id")),
    jsonField("opened_by_name", &Session::openedByName, kText),
    jsonField("closed_by", &Session::closedBy, optionalIdOf("closed_by", "closed_by_id"), Put::ifSet),
    jsonField("closed_by_name", &Session::closedByName, kOptText, Put::ifSet),
    jsonField("approved_by", &Session::approvedBy, optionalIdOf("approved_by", "approved_by_id"), Put::ifSet),
    jsonField("approved_by_name", &Session::approvedByName, kOptText, Put::ifSet),
    jsonField("status", &Session::status,
              [](const json& object, const char* key) { return JsonFields(object).strictText(key, "unknown"); }),
    jsonField("status_display", &Session::statusDisplay, kText),
    jsonField("opened_at", &Session::openedAt, kTime),
    jsonField("closed_at", &Session::closedAt, kOptTime, Put::ifSet),
    jsonField("paused_at", &Session::pausedAt, kOptTime, Put::ifSet),
    jsonField("opening_cash", &Session::openingCash, kAmount),
    jsonField("closing_cash", &Session::closingCash, kOptAmount, Put::ifSet),
    jsonField("expected_cash", &Session::expectedCash, kAmount),
    jsonField("approved_drawer", &Session::approvedDrawer, onValue(drawerOf), Put::ifSet,
              [](const ApprovedDrawer& drawer) {
                return json{{"cash_in", drawer.cashIn},
                            {"cash_out", drawer.cashOut},
                            {"purchase_advances", drawer.purchaseAdvances}};
              }),
    jsonField("variance", &Session::variance, kOptAmount, Put::ifSet),
    jsonField("total_sales", &Session::totalSales, kAmount),
    jsonField("total_cash_sales", &Session::totalCashSales, kAmount),
    jsonField("total_card_sales", &Session::totalCardSales, kAmount),
    jsonField("total_mobile_money_sales", &Session::totalMobileMoneySales, kAmount),
    jsonField("total_other_sales", &Session::totalOtherSales, kAmount),
    jsonField("total_refunds", &Session::totalRefunds, kAmount),
    jsonField("total_discounts", &Session::totalDiscounts, kAmount),
    jsonField("total_tax", &Session::totalTax, kAmount),
    jsonField("net_sales", &Session::netSales, kAmount),
    jsonField("order_count", &Session::orderCount, kCount),
    jsonField("refund_count", &Session::refundCount, kCount),
    jsonField("void_count", &Session::voidCount, kCount),
    jsonField("notes", &Session::notes, kText, Put::ifNotEmpty),
    jsonField("closing_notes", &Session::closingNotes, kText, Put::ifNotEmpty),
    // Always read, so always written.
    jsonField("duration_hours", &Session::durationHours, kAmount, Put::ifSet),
    jsonField("created_at", &Session::createdAt, kTime),
    jsonField("updated_at", &Session::updatedAt, kTime),
};

}  // namespace

POSSession POSSession::fromJson(const json& json) { return readFields<POSSession>(json, kFields, currentTimestamp()); }

nlohmann::json POSSession::toJson() const { return writeFields<json>(*this, kFields); }
