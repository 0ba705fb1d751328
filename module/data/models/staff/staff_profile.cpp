/*
 * Turns JSON answers into staff records and gives the labels shown for staff codes. Each
 * `fromJson` first requires an object, then lets `readFields` walk a table built from the same
 * header macro that declares the record's members, so members and reads stay in step. The profile
 * table also names `linkedUser`, `overtimeOr` and `staffPositionLabel`, which read a value that
 * one key alone cannot settle. The option lists are built on first use and shared from then on.
 */
#include "data/models/staff/staff_profile.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/staff/staff_fields.hpp"

namespace {

using json = nlohmann::json;
namespace sf = staff_fields;

// A whole number held by a JSON integer or by a text; none for anything else.
std::optional<std::int64_t> staffStrictWhole(const json& value) {
  // The type test comes first so that a fraction such as 2.5 or a boolean gives none instead of
  // reaching the integer reader.
  if (value.is_number_integer() || value.is_string()) return json_value::integer(value);
  return std::nullopt;
}

// The linked user: the sign-in reader's user when the object reads as one, else only its name and e-mail
// (a staff answer may leave out what the sign-in answer always has, such as the id).
std::optional<User> linkedUser(const json& object) {
  const JsonFields fields(object);
  const json* details = fields.find("user_details");
  // A bare identifier under "user_details", such as 7, counts as no linked user and does not fail
  // the profile.
  if (details == nullptr || !details->is_object()) return std::nullopt;
  try {
    return User::fromLoginJson(*details);
  } catch (const JsonReadError&) {
    User user;
    user.name = staff_strict::text(*details, "name");
    user.email = staff_strict::text(*details, "email");
    return user;
  }
}

// The overtime multiplier; 0 or none reads as 1.5.
double overtimeOr(const json& object, const char* key) {
  const double overtime = staff_strict::number(object, key);
  // `number` gives 0 for a missing key, an unreadable value and a real 0 alike, so all three
  // become 1.5. Any other number passes unchanged, for example 2 stays 2.
  return overtime == 0 ? 1.5 : overtime;
}

}  // namespace

namespace staff_strict {

std::string text(const json& object, std::string_view key, std::string_view fallback) {
  return JsonFields(object).strictText(key, fallback);
}

std::optional<std::string> optText(const json& object, std::string_view key) {
  return JsonFields(object).strictOptText(key);
}

std::int64_t integer(const json& object, std::string_view key) {
  // A missing key and a sent 0 look the same to the caller; `foreignKey` keeps them apart.
  return staffStrictWhole(JsonFields(object).value(key)).value_or(0);
}

std::optional<std::int64_t> foreignKey(const json& object, std::string_view key) {
  return staffStrictWhole(JsonFields(object).value(key));
}

double number(const json& object, std::string_view key) {
  return json_value::number(JsonFields(object).value(key)).value_or(0);
}

std::optional<Timestamp> timestamp(const json& object, std::string_view key) {
  const json& value = JsonFields(object).value(key);
  // `get_ref` throws when the value is not a string, so the type test has to stay on the left of
  // the `||`.
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  return parseIsoTimestamp(value.get_ref<const std::string&>());
}

bool flag(const json& object, std::string_view key, bool fallback) {
  return JsonFields(object).strictFlag(key, fallback);
}

}  // namespace staff_strict

std::string staffPositionLabel(const json& object) {
  const JsonFields fields(object);
  const json& named = fields.value("position_name");
  // An empty "position_name" counts as not sent, and the search goes on.
  if (named.is_string() && !named.get_ref<const std::string&>().empty()) return named.get<std::string>();
  const json& position = fields.value("position");
  // Here an empty text does end the search: with "position" as "" the details are not looked at.
  // An identifier such as 4 is no text, so it moves on to "position_details".
  if (position.is_string()) return position.get<std::string>();
  const json& details = fields.value("position_details");
  // The name is read strictly, so a number there throws, while a missing name gives the empty
  // text.
  if (details.is_object()) return staff_strict::text(details, "name");
  return {};
}

namespace {

// The macro expands here into one entry per member. The helpers it names must be declared above
// this line, and a new field is added in the macro, not here.
const auto kStaffProfileFields = std::tuple{TAVRIN_STAFF_PROFILE_FIELDS(TAVRIN_RECORD_FIELD, StaffProfile)};

}  // namespace

StaffProfile StaffProfile::fromJson(const json& json) {
  requireObject(json, "a staff profile");
  return readFields<StaffProfile>(json, kStaffProfileFields);
}

std::string StaffProfile::displayName() const {
  if (!fullName.empty()) return fullName;
  // Once a user is linked, the staff number is no longer considered: with both name and e-mail
  // empty the result is the empty text.
  if (userDetails) return userDetails->name.empty() ? userDetails->email : userDetails->name;
  return employeeId;
}

namespace {

// The status and pay entries come from the macro that the profile table also uses, so a change to
// a key or default there alters both records.
const auto kStaffProfileListItemFields = std::tuple{TAVRIN_STAFF_PROFILE_LIST_ITEM_FIELDS(TAVRIN_RECORD_FIELD, StaffProfileListItem)};

}  // namespace

StaffProfileListItem StaffProfileListItem::fromJson(const json& json) {
  requireObject(json, "a staff row");
  return readFields<StaffProfileListItem>(json, kStaffProfileListItemFields);
}

namespace {

const auto kStaffDashboardFields = std::tuple{TAVRIN_STAFF_DASHBOARD_FIELDS(TAVRIN_RECORD_FIELD, StaffDashboard)};

}  // namespace

StaffDashboard StaffDashboard::fromJson(const json& json) {
  requireObject(json, "the staff dashboard");
  return readFields<StaffDashboard>(json, kStaffDashboardFields);
}

namespace {

const auto kStaffDepartmentFields = std::tuple{TAVRIN_STAFF_DEPARTMENT_FIELDS(TAVRIN_RECORD_FIELD, StaffDepartment)};

}  // namespace

StaffDepartment StaffDepartment::fromJson(const json& json) {
  requireObject(json, "a department");
  return readFields<StaffDepartment>(json, kStaffDepartmentFields);
}

namespace {

const auto kStaffPositionFields = std::tuple{TAVRIN_STAFF_POSITION_FIELDS(TAVRIN_RECORD_FIELD, StaffPosition)};

}  // namespace

StaffPosition StaffPosition::fromJson(const json& json) {
  requireObject(json, "a position");
  return readFields<StaffPosition>(json, kStaffPositionFields);
}

const std::vector<StaffCodeLabel>& staffStatusOptions() {
  // The list is built on the first call and lives until the program ends, so callers may keep the
  // reference. The pairs hold bare pointers, so each entry must be a literal or something that
  // lives as long.
  static const std::vector<StaffCodeLabel> options{
      {"active", "Active"}, {"on_leave", "On leave"}, {"suspended", "Suspended"}, {"terminated", "Terminated"}};
  return options;
}

const std::vector<StaffCodeLabel>& employmentTypeOptions() {
  static const std::vector<StaffCodeLabel> options{{"full_time", "Full time"},
                                                   {"part_time", "Part time"},
                                                   {"contract", "Contract"},
                                                   {"casual", "Casual"},
                                                   {"intern", "Intern"}};
  return options;
}

const std::vector<StaffCodeLabel>& payTypeOptions() {
  static const std::vector<StaffCodeLabel> options{{"salary", "Salary"},         {"hourly", "Hourly"},
                                                   {"daily", "Daily wage"},      {"piece_rate", "Piece rate"},
                                                   {"activity", "Activity/task wage"}, {"mixed", "Mixed"}};
  return options;
}

const std::vector<StaffCodeLabel>& payFrequencyOptions() {
  static const std::vector<StaffCodeLabel> options{
      {"weekly", "Weekly"}, {"bi_weekly", "Bi-weekly"}, {"monthly", "Monthly"}, {"on_demand", "On demand"}};
  return options;
}

std::string staffCodeLabel(const std::vector<StaffCodeLabel>& options, std::string_view code) {
  for (const auto& [value, label] : options) {
    // `code` is a string view, so this compares characters and not pointers. Letter case counts:
    // "on_leave" gives "On leave", but "On_Leave" matches nothing.
    if (code == value) return label;
  }
  // A code that the lists do not know yet stays visible as sent, and an empty code gives an empty
  // label.
  return std::string(code);
}
