#include "data/models/pos_session/held_order.hpp"

#include <cmath>
#include <limits>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"

using json = nlohmann::json;

namespace {

// The first key's value, or the second's when the first is absent or null.
const json& eitherMember(const json& object, const char* key, const char* second) {
  const json& first = jsonMember(object, key);
  return first.is_null() ? jsonMember(object, second) : first;
}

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
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  if (value.is_object()) return _asInt(jsonMember(value, "id"));
  const auto text = textOf(value);
  if (!text) return std::nullopt;
  return json_value::integer(json(trimText(*text)));
}

std::optional<double> HeldOrder::_asDouble(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number()) return value.get<double>();
  if (value.is_object()) return _asDouble(eitherMember(value, "amount", "value"));
  const auto text = textOf(value);
  if (!text) return std::nullopt;
  return json_value::number(json(*text));
}

json HeldOrder::_asMap(const json& value) {
  if (value.is_object()) return value;
  if (value.is_string() && !trimView(value.get_ref<const std::string&>()).empty()) {
    json decoded = json::parse(value.get<std::string>(), nullptr, false);
    if (decoded.is_object()) return decoded;
  }
  return json::object();
}

HeldOrder HeldOrder::fromJson(const json& object) {
  HeldOrder order;
  const Timestamp now = currentTimestamp();
  order.id = _asInt(jsonMember(object, "id"));
  order.sessionId = _asInt(eitherMember(object, "session", "session_id")).value_or(0);
  order.sessionNumber = textOf(jsonMember(object, "session_number")).value_or("");
  order.heldBy = _asInt(eitherMember(object, "held_by", "held_by_id")).value_or(0);
  order.heldByName = textOf(jsonMember(object, "held_by_name")).value_or("");
  order.resumedBy = _asInt(eitherMember(object, "resumed_by", "resumed_by_id"));
  order.resumedByName = textOf(jsonMember(object, "resumed_by_name"));
  order.label = textOf(jsonMember(object, "label")).value_or("");
  order.status = textOf(jsonMember(object, "status")).value_or("held");
  order.statusDisplay = textOf(jsonMember(object, "status_display")).value_or("");
  order.cartData = _asMap(jsonMember(object, "cart_data"));
  order.cartTotal = _asDouble(jsonMember(object, "cart_total")).value_or(0);
  order.heldAt = timeOf(jsonMember(object, "held_at")).value_or(now);
  order.resumedAt = timeOf(jsonMember(object, "resumed_at"));
  order.abandonedAt = timeOf(jsonMember(object, "abandoned_at"));
  order.completedOrder = _asInt(jsonMember(object, "completed_order"));
  order.durationHeldHours = _asDouble(jsonMember(object, "duration_held_hours"));
  order.createdAt = timeOf(jsonMember(object, "created_at")).value_or(order.heldAt);
  order.updatedAt = timeOf(jsonMember(object, "updated_at")).value_or(order.createdAt);
  return order;
}

json HeldOrder::toJson() const {
  json out{{"session_id", sessionId}};
  if (!label.empty()) out["label"] = label;
  out["cart_data"] = cartData.is_object() ? cartData : json::object();
  out["cart_total"] = cartTotal;
  return out;
}

json HeldOrder::toStoredJson() const {
  const auto optionalTime = [](const std::optional<Timestamp>& value) {
    return value ? json(formatIsoTimestamp(*value)) : json(nullptr);
  };
  const auto optionalOf = [](const auto& value) { return value ? json(*value) : json(nullptr); };
  return json{{"id", optionalOf(id)},
              {"session", sessionId},
              {"session_number", sessionNumber},
              {"held_by", heldBy},
              {"held_by_name", heldByName},
              {"resumed_by", optionalOf(resumedBy)},
              {"resumed_by_name", optionalOf(resumedByName)},
              {"label", label},
              {"status", status},
              {"status_display", statusDisplay},
              {"cart_data", cartData},
              {"cart_total", cartTotal},
              {"held_at", formatIsoTimestamp(heldAt)},
              {"resumed_at", optionalTime(resumedAt)},
              {"abandoned_at", optionalTime(abandonedAt)},
              {"completed_order", optionalOf(completedOrder)},
              {"duration_held_hours", optionalOf(durationHeldHours)},
              {"created_at", formatIsoTimestamp(createdAt)},
              {"updated_at", formatIsoTimestamp(updatedAt)}};
}
