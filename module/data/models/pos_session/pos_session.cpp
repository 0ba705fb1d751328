/*
 * Maps a cash session to and from JSON through one table, in which each entry ties a key to a
 * member, a reader and a rule for writing. `fromJson` walks it with the moment of reading as the
 * fallback time, and `toJson` writes from the same entries, so a key added there serves both
 * directions. The static parsers absorb unusable amounts, lenient identifiers and times, while the
 * strict readers for texts and counts may fail the whole read.
 */
#include "data/models/pos_session/pos_session.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using json = nlohmann::json;

// A plain key that is present but null also gives way to the suffixed one: {"register": null,
// "register_id": 4} yields 4.
const json& plainOrSuffixed(const JsonFields& fields, const char* key, const char* suffixed) {
  const json& plain = fields.value(key);
  return plain.is_null() ? fields.value(suffixed) : plain;
}

// `_parseInt` answers 0 for an identifier it cannot read, so 0 is taken here as nobody rather than
// as a real id.
std::optional<std::int64_t> nonZero(std::int64_t value) {
  if (value == 0) return std::nullopt;
  return value;
}

// Absent and unreadable differ: no value gives none, while a present text such as "abc" gives 0. A
// session without a variance thus stays distinct from one whose variance is 0.
std::optional<double> optionalAmount(const JsonFields& fields, const char* key) {
  const json* value = fields.find(key);
  if (!value) return std::nullopt;
  return POSSession::_parseDouble(*value);
}

std::optional<ApprovedDrawer> drawerOf(const json& value) {
  // Anything but an object means no drawer, whereas an object lacking some keys still makes one:
  // {"cash_in": 50} gives 50, 0 and 0.
  if (!value.is_object()) return std::nullopt;
  const JsonFields fields(value);
  return ApprovedDrawer{.cashIn = POSSession::_parseDouble(fields.value("cash_in")),
                        .cashOut = POSSession::_parseDouble(fields.value("cash_out")),
                        .purchaseAdvances = POSSession::_parseDouble(fields.value("purchase_advances"))};
}

}  // namespace

double POSSession::_parseDouble(const json& value) {
  // Tested before the conversion, so true counts as 0 whatever the number reader makes of
  // booleans.
  if (value.is_boolean()) return 0;
  return json_value::number(value).value_or(0);
}

std::int64_t POSSession::_parseInt(const json& value) {
  if (value.is_object()) {
    const JsonFields fields(value);
    const json& id = fields.value("id");
    // A nested record is reduced to its identifier, with "pk" standing in when "id" is null or
    // missing: {"id": null, "pk": 7} gives 7. The recursion lets that identifier be a text or a
    // further object.
    return _parseInt(id.is_null() ? fields.value("pk") : id);
  }
  if (value.is_boolean()) return 0;
  return json_value::integer(value).value_or(0);
}

Timestamp POSSession::_parseDateTime(const json& value, Timestamp now) { return _parseNullableDateTime(value).value_or(now); }

std::optional<Timestamp> POSSession::_parseNullableDateTime(const json& value) {
  // Only texts are tried as times; a bare number, such as a count of seconds, gives none.
  if (!value.is_string()) return std::nullopt;
  return parseIsoTimestamp(value.get_ref<const std::string&>());
}

namespace {

using field_read::fieldsBy;
using Session = POSSession;

const auto kPosSessionText = [](const json& object, const char* key) { return JsonFields(object).strictText(key); };
const auto kOptText = field_read::strictOptText;
const auto kPosSessionAmount = onValue(&POSSession::_parseDouble);
const auto kOptAmount = [](const json& object, const char* key) { return optionalAmount(JsonFields(object), key); };
// The reader yields an optional, which suits both the optional `id` and the plain counts, whose
// members keep their 0 when the key is absent.
const auto kPosSessionCount = fieldsBy<&JsonFields::strictOptInteger>;
// Takes a third argument, unlike the readers around it, because an unreadable time becomes the
// moment passed to `readFields`.
const auto kPosSessionTime = [](const json& object, const char* key, Timestamp now) {
  return POSSession::_parseDateTime(jsonMember(object, key), now);
};
const auto kOptTime = onValue(&POSSession::_parseNullableDateTime);
// A person or register under `key`, else under `suffixed`, whichever key the entry is written under.
constexpr auto idOf(const char* key, const char* suffixed) {
  // The entry's own key is ignored on purpose. `registerId` is listed under both "register" and
  // "register_id", and the later entry assigns it again; reading only its own key, it would turn
  // {"register": 4} back into 0.
  return [key, suffixed](const json& object, const char*) {
    return POSSession::_parseInt(plainOrSuffixed(JsonFields(object), key, suffixed));
  };
}
constexpr auto optionalIdOf(const char* key, const char* suffixed) {
  // Used for who closed or approved the session, where nobody must read as none; `openedBy` uses
  // `idOf` directly and keeps 0.
  return [read = idOf(key, suffixed)](const json& object, const char* name) { return nonZero(read(object, name)); };
}

// Entries marked `Put::ifSet` or `Put::ifNotEmpty` are left out of the output when there is
// nothing to write, so an open session carries no "closed_at" instead of a null. The register's id
// is written under both of its keys.
const auto kPosSessionFields = std::tuple{
    jsonField("id", &Session::id, kPosSessionCount, Put::ifSet),
    jsonField("session_number", &Session::sessionNumber, kPosSessionText),
    jsonField("register", &Session::registerId, idOf("register", "register_id")),
    jsonField("register_id", &Session::registerId, idOf("register", "register_id")),
    jsonField("register_name", &Session::registerName, kPosSessionText),
    jsonField("register_code", &Session::registerCode, kPosSessionText),
    jsonField("opened_by", &Session::openedBy, idOf("opened_by", "opened_by_id")),
    jsonField("opened_by_name", &Session::openedByName, kPosSessionText),
    jsonField("closed_by", &Session::closedBy, optionalIdOf("closed_by", "closed_by_id"), Put::ifSet),
    jsonField("closed_by_name", &Session::closedByName, kOptText, Put::ifSet),
    jsonField("approved_by", &Session::approvedBy, optionalIdOf("approved_by", "approved_by_id"), Put::ifSet),
    jsonField("approved_by_name", &Session::approvedByName, kOptText, Put::ifSet),
    jsonField("status", &Session::status,
              [](const json& object, const char* key) { return JsonFields(object).strictText(key, "unknown"); }),
    jsonField("status_display", &Session::statusDisplay, kPosSessionText),
    jsonField("opened_at", &Session::openedAt, kPosSessionTime),
    jsonField("closed_at", &Session::closedAt, kOptTime, Put::ifSet),
    jsonField("paused_at", &Session::pausedAt, kOptTime, Put::ifSet),
    jsonField("opening_cash", &Session::openingCash, kPosSessionAmount),
    jsonField("closing_cash", &Session::closingCash, kOptAmount, Put::ifSet),
    jsonField("expected_cash", &Session::expectedCash, kPosSessionAmount),
    jsonField("approved_drawer", &Session::approvedDrawer, onValue(drawerOf), Put::ifSet,
              [](const ApprovedDrawer& drawer) {
                // These three keys must match the ones `drawerOf` reads, or a written drawer would
                // come back with zeros.
                return json{{"cash_in", drawer.cashIn},
                            {"cash_out", drawer.cashOut},
                            {"purchase_advances", drawer.purchaseAdvances}};
              }),
    jsonField("variance", &Session::variance, kOptAmount, Put::ifSet),
    jsonField("total_sales", &Session::totalSales, kPosSessionAmount),
    jsonField("total_cash_sales", &Session::totalCashSales, kPosSessionAmount),
    jsonField("total_card_sales", &Session::totalCardSales, kPosSessionAmount),
    jsonField("total_mobile_money_sales", &Session::totalMobileMoneySales, kPosSessionAmount),
    jsonField("total_other_sales", &Session::totalOtherSales, kPosSessionAmount),
    jsonField("total_refunds", &Session::totalRefunds, kPosSessionAmount),
    jsonField("total_discounts", &Session::totalDiscounts, kPosSessionAmount),
    jsonField("total_tax", &Session::totalTax, kPosSessionAmount),
    jsonField("net_sales", &Session::netSales, kPosSessionAmount),
    jsonField("order_count", &Session::orderCount, kPosSessionCount),
    jsonField("refund_count", &Session::refundCount, kPosSessionCount),
    jsonField("void_count", &Session::voidCount, kPosSessionCount),
    jsonField("notes", &Session::notes, kPosSessionText, Put::ifNotEmpty),
    jsonField("closing_notes", &Session::closingNotes, kPosSessionText, Put::ifNotEmpty),
    // Always read, so always written.
    jsonField("duration_hours", &Session::durationHours, kPosSessionAmount, Put::ifSet),
    jsonField("created_at", &Session::createdAt, kPosSessionTime),
    jsonField("updated_at", &Session::updatedAt, kPosSessionTime),
};

}  // namespace

// One clock reading serves the whole record, so missing times all get the same moment. A session
// without a readable "opened_at" therefore counts as opened just now, which puts it near the front
// of the newest-first order in `PosReportsBundle::from`.
POSSession POSSession::fromJson(const json& json) { return readFields<POSSession>(json, kPosSessionFields, currentTimestamp()); }

nlohmann::json POSSession::toJson() const { return writeFields<json>(*this, kPosSessionFields); }
