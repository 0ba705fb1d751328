/*
 * Reads and writes cash movements through one field table, sums the approved ones and derives new
 * screen states. The small readers turn a JSON value into a number, text or time, or into nothing
 * when it is unusable; the table ties them to the members, and both conversions walk it. Reading
 * accepts more keys than writing gives back, so the two are not mirror images.
 */
#include "data/models/pos_session/cash_movement.hpp"

#include <cmath>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"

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

// Numeric text counts as a number; null, booleans, lists, objects and unreadable text give 0.
double readDouble(const json& value) { return value.is_string() || value.is_number() ? json_value::number(value).value_or(0) : 0; }

std::optional<double> readOptDouble(const json& value) {
  if (!value.is_string() && !value.is_number()) return std::nullopt;
  return json_value::number(value);
}

std::optional<std::int64_t> readOptInt(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Casting a non-finite or out-of-range double to a 64-bit integer is undefined, so the limit
    // sits just under 2^63 (about 9.22e18). Within it the fraction is dropped: 12.9 gives 12,
    // -12.9 gives -12.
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
  // Blank text counts as absent, so `readText` puts its fallback in place of blanks as well as
  // null.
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
  // A present id key settles the answer even when unreadable; the person object is consulted only
  // when both keys are missing or null.
  if (!own.is_null()) return readOptInt(own);
  return readOptInt(jsonMember(personObject(object, prefix), "id"));
}

std::optional<std::string> personName(const json& object, const std::string& prefix) {
  const json& own = jsonMember(object, (prefix + "_name").c_str());
  if (!own.is_null()) return readOptText(own);
  const json& person = personObject(object, prefix);
  // The first key that is not null wins before blankness is checked: a blank full_name gives no
  // name, even beside a filled email.
  return readOptText(firstPresent(person, {"full_name", "name", "email"}));
}

std::optional<Timestamp> readTime(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseIsoTimestamp(value.get<std::string>());
}

const auto kText = onValue([](const json& value) { return readText(value); });
constexpr auto textOr(const char* fallback) {
  return onValue([fallback](const json& value) { return readText(value, fallback); });
}
// The person under "<prefix>", "<prefix>_id" or a person object, and their name (see `personObject`).
constexpr auto personIdOf(const char* prefix) {
  return [prefix](const json& object, const char*) { return personId(object, prefix); };
}
constexpr auto personNameOf(const char* prefix) {
  return [prefix](const json& object, const char*) { return personName(object, prefix); };
}
// A time the answer does not carry is the moment of reading; the update time, the creation time.
const auto kCreatedAt = [](const json& object, const char* key, Timestamp now) {
  return readTime(jsonMember(object, key)).value_or(now);
};
const auto kUpdatedAt = [](const json& object, const char* key, Timestamp now) {
  // Names the creation key outright because `key` here is the update time's own.
  return readTime(jsonMember(object, key)).value_or(kCreatedAt(object, "created_at", now));
};

// Each row holds the key, the member, its reader and when to write it. Readers in `onValue` get
// that key's value alone; the others get the whole object, as they may look under several keys.
// Status and both times are read but never written, so a movement read back from `toJson` output
// is pending and dated at that reading.
const auto kFields = std::tuple{
    jsonField("id", &CashMovement::id, onValue(readOptInt), Put::never),
    jsonField("session_id", &CashMovement::sessionId, [](const json& object, const char*) {
      return readOptInt(firstPresent(object, {"session", "session_id"}));
    }),
    jsonField("session_number", &CashMovement::sessionNumber, kText, Put::never),
    jsonField("register_name", &CashMovement::registerName, kText, Put::never),
    jsonField("performed_by", &CashMovement::performedBy, personIdOf("performed_by"), Put::never),
    jsonField("performed_by_name", &CashMovement::performedByName, personNameOf("performed_by"), Put::never),
    jsonField("authorized_by_id", &CashMovement::authorizedBy, personIdOf("authorized_by"), Put::ifSet),
    jsonField("authorized_by_name", &CashMovement::authorizedByName, personNameOf("authorized_by"), Put::never),
    jsonField("movement_type", &CashMovement::movementType, textOr("cash_in")),
    jsonField("movement_type_display", &CashMovement::movementTypeDisplay, kText, Put::never),
    jsonField("amount", &CashMovement::amount, onValue(readDouble)),
    jsonField("reason", &CashMovement::reason, kText),
    jsonField("reference", &CashMovement::reference, kText, Put::ifNotEmpty),
    jsonField("notes", &CashMovement::notes, kText, Put::ifNotEmpty),
    jsonField("status", &CashMovement::status, textOr("pending"), Put::never),
    jsonField("drawer_balance_after", &CashMovement::drawerBalanceAfter, onValue(readOptDouble), Put::never),
    jsonField("created_at", &CashMovement::createdAt, kCreatedAt, Put::never),
    jsonField("updated_at", &CashMovement::updatedAt, kUpdatedAt, Put::never),
};

}  // namespace

CashMovement CashMovement::fromJson(const json& object) {
  // The clock is read once, so a movement with neither time gets identical creation and update
  // times.
  return readFields<CashMovement>(object, kFields, currentTimestamp());
}

json CashMovement::toJson() const { return writeFields<json>(*this, kFields); }

// Approved movements of 100 in and 30 out beside a pending 50 give cashIn 100, cashOut 30 and a
// net of 70.
CashMovementTotals approvedTotals(const std::vector<CashMovement>& movements) {
  CashMovementTotals totals;
  for (const auto& movement : movements) {
    if (!movement.isApproved()) continue;
    (movement.isCashIn() ? totals.cashIn : totals.cashOut) += movement.amount;
  }
  return totals;
}

// An unset member of the change keeps the current value, while a set but empty list replaces the
// movements.
CashMovementsState CashMovementsState::copyWith(Change change) const {
  CashMovementsState next = *this;
  if (change.movements) next.movements = std::move(*change.movements);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(change.error);
  // Runs after the new error is stored, so the flag wins when both are given; an unset error alone
  // means keep.
  if (change.clearError) next.error.reset();
  return next;
}
