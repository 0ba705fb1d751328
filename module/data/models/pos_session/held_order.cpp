/*
 * Reads parked carts tolerantly and writes them in two shapes. Small converters turn an unusable
 * value into none, or into an empty object for the cart data, so that one odd field does not spoil
 * the record. One field table serves both `fromJson` and `toStoredJson`, while `toJson` builds the
 * shorter creation form by hand.
 */
#include "data/models/pos_session/held_order.hpp"

#include <cmath>
#include <limits>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"

using json = nlohmann::json;

namespace {

// Only null gives none. A string is returned without quotes, and a value with no scalar text falls
// back to its JSON, so an array reads as "[1,2]".
std::optional<std::string> textOf(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  if (auto scalar = json_value::text(value)) return scalar;
  return value.dump();
}

std::optional<Timestamp> timeOf(const json& value) {
  if (value.is_null()) return std::nullopt;
  const auto text = textOf(value);
  return text ? parseIsoTimestamp(*text) : std::nullopt;
}

}  // namespace

std::optional<std::int64_t> HeldOrder::_asInt(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The limit lies just under 2^63 (about 9.223e18), because casting a double outside the 64-bit
    // range is undefined. Truncation goes toward zero: 7.9 gives 7 and -7.9 gives -7.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  // A nested record stands for its identifier: {"id": "5"} recurses into the text and gives 5.
  if (value.is_object()) return _asInt(jsonMember(value, "id"));
  const auto text = textOf(value);
  if (!text) return std::nullopt;
  return json_value::integer(json(trimText(*text)));
}

std::optional<double> HeldOrder::_asDouble(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number()) return value.get<double>();
  if (value.is_object()) return _asDouble(jsonMemberOr(value, "amount", "value"));
  const auto text = textOf(value);
  if (!text) return std::nullopt;
  return json_value::number(json(*text));
}

json HeldOrder::_asMap(const json& value) {
  if (value.is_object()) return value;
  if (value.is_string() && !trimView(value.get_ref<const std::string&>()).empty()) {
    // Cart data may also be a text holding JSON. With exceptions off, a malformed text parses to a
    // discarded value, which is no object and so ends as the empty object below.
    json decoded = json::parse(value.get<std::string>(), nullptr, false);
    if (decoded.is_object()) return decoded;
  }
  return json::object();
}

namespace {

const auto heldWhole = onValue(HeldOrder::_asInt);
const auto heldAmount = onValue(HeldOrder::_asDouble);
const auto heldText = onValue(textOf);
const auto heldTime = onValue(timeOf);
// The time under the key, else under each of the later keys in turn, else the moment of reading.
template <typename... Later>
constexpr auto heldTimeElse(Later... later) {
  return [=](const json& object, const char* key, Timestamp now) {
    for (const char* each : {key, later...}) {
      if (const auto read = timeOf(jsonMember(object, each))) return *read;
    }
    return now;
  };
}

const auto kHeldOrderFields = std::tuple{TAVRIN_HELD_ORDER_FIELDS(TAVRIN_RECORD_FIELD, HeldOrder)};

}  // namespace

HeldOrder HeldOrder::fromJson(const json& object) {
  // The clock is read once, so a record without any readable time gets the same moment in
  // `heldAt`, `createdAt` and `updatedAt`.
  return readFields<HeldOrder>(object, kHeldOrderFields, currentTimestamp());
}

json HeldOrder::toJson() const {
  // The creation form says "session_id" where the stored form says "session"; the field list
  // accepts either on reading.
  json out{{"session_id", sessionId}};
  if (!label.empty()) out["label"] = label;
  out["cart_data"] = cartData.is_object() ? cartData : json::object();
  out["cart_total"] = cartTotal;
  return out;
}

json HeldOrder::toStoredJson() const { return writeFields<json>(*this, kHeldOrderFields); }
