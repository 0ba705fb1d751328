#include "data/models/pos_session/cash_movement.hpp"

#include <cmath>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"

using json = nlohmann::json;

namespace {

// The first key whose value is present and not null, even when that value cannot be used.
const json& firstPresent(const json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const json& value = jsonMember(object, key);
    if (!value.is_null()) return value;
  }
  return jsonMember(object, "");
}

double readDouble(const json& value) { return value.is_string() || value.is_number() ? json_value::number(value).value_or(0) : 0; }

std::optional<double> readOptDouble(const json& value) {
  if (!value.is_string() && !value.is_number()) return std::nullopt;
  return json_value::number(value);
}

std::optional<std::int64_t> readOptInt(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  if (value.is_string()) return json_value::integer(json(trimText(value.get<std::string>())));
  return std::nullopt;
}

std::optional<std::string> readOptText(const json& value) {
  if (value.is_null()) return std::nullopt;
  std::string text = value.is_string() ? value.get<std::string>() : json_value::text(value).value_or(value.dump());
  text = trimText(text);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string readText(const json& value, std::string fallback = {}) { return readOptText(value).value_or(std::move(fallback)); }

// The person object of a movement: "<prefix>_details" when that is an object, else "<prefix>_user".
const json& personObject(const json& object, const std::string& prefix) {
  const json& details = jsonMember(object, (prefix + "_details").c_str());
  if (details.is_object()) return details;
  return jsonMember(object, (prefix + "_user").c_str());
}

std::optional<std::int64_t> personId(const json& object, const std::string& prefix) {
  const json& own = firstPresent(object, {prefix.c_str(), (prefix + "_id").c_str()});
  if (!own.is_null()) return readOptInt(own);
  return readOptInt(jsonMember(personObject(object, prefix), "id"));
}

std::optional<std::string> personName(const json& object, const std::string& prefix) {
  const json& own = jsonMember(object, (prefix + "_name").c_str());
  if (!own.is_null()) return readOptText(own);
  const json& person = personObject(object, prefix);
  return readOptText(firstPresent(person, {"full_name", "name", "email"}));
}

std::optional<Timestamp> readTime(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseIsoTimestamp(value.get<std::string>());
}

}  // namespace

CashMovement CashMovement::fromJson(const json& object) {
  CashMovement movement;
  movement.id = readOptInt(jsonMember(object, "id"));
  movement.sessionId = readOptInt(firstPresent(object, {"session", "session_id"})).value_or(0);
  movement.sessionNumber = readText(jsonMember(object, "session_number"));
  movement.registerName = readText(jsonMember(object, "register_name"));
  movement.performedBy = personId(object, "performed_by").value_or(0);
  movement.performedByName = personName(object, "performed_by").value_or("");
  movement.authorizedBy = personId(object, "authorized_by");
  movement.authorizedByName = personName(object, "authorized_by");
  movement.movementType = readText(jsonMember(object, "movement_type"), "cash_in");
  movement.movementTypeDisplay = readText(jsonMember(object, "movement_type_display"));
  movement.amount = readDouble(jsonMember(object, "amount"));
  movement.reason = readText(jsonMember(object, "reason"));
  movement.reference = readText(jsonMember(object, "reference"));
  movement.notes = readText(jsonMember(object, "notes"));
  movement.status = readText(jsonMember(object, "status"), "pending");
  movement.drawerBalanceAfter = readOptDouble(jsonMember(object, "drawer_balance_after"));
  movement.createdAt = readTime(jsonMember(object, "created_at")).value_or(currentTimestamp());
  movement.updatedAt = readTime(jsonMember(object, "updated_at")).value_or(movement.createdAt);
  return movement;
}

json CashMovement::toJson() const {
  json out{{"session_id", sessionId}, {"movement_type", movementType}, {"amount", amount}, {"reason", reason}};
  if (!reference.empty()) out["reference"] = reference;
  if (!notes.empty()) out["notes"] = notes;
  if (authorizedBy) out["authorized_by_id"] = *authorizedBy;
  return out;
}

CashMovementTotals approvedTotals(const std::vector<CashMovement>& movements) {
  CashMovementTotals totals;
  for (const auto& movement : movements) {
    if (!movement.isApproved()) continue;
    (movement.isCashIn() ? totals.cashIn : totals.cashOut) += movement.amount;
  }
  return totals;
}

CashMovementsState CashMovementsState::copyWith(Change change) const {
  CashMovementsState next = *this;
  if (change.movements) next.movements = std::move(*change.movements);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(change.error);
  if (change.clearError) next.error.reset();
  return next;
}
