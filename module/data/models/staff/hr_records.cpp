/*
 * Supplies the tolerant value readers and the four HR activity records built on them. Text, whole
 * numbers and decimals are delegated to the accounting readers; the rules for "none", flags and
 * staff names are added here. Each record's fromJson refuses a non-object first and then walks its
 * own field table, whose rows pair a JSON key with one of these readers.
 */
#include "data/models/staff/hr_records.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/models/staff/staff_fields.hpp"

namespace hr_read {

using json = nlohmann::json;

std::string text(const json& value) { return accounting_read::text(value); }

std::int64_t whole(const json& value) { return accounting_read::integer(value); }

// An unreadable text also reads as 0, so "three", null and a real 0 all give none, while "7" gives
// 7.
std::optional<std::int64_t> optionalWhole(const json& value) {
  const std::int64_t number = whole(value);
  if (number == 0) return std::nullopt;
  return number;
}

double real(const json& value) { return accounting_read::number(value); }

std::optional<double> optionalReal(const json& value) {
  // An empty text must be caught before `real`, which would turn it into 0: "" gives none, but "0"
  // gives 0.0.
  if (value.is_null() || text(value).empty()) return std::nullopt;
  return real(value);
}

bool flag(const json& value) { return json_value::isTrue(value, FlagRule::trueTextOrNumber()); }

// Stricter than `flag` on numbers only: 2 is true there and false here.
bool payrollFlag(const json& value) {
  return json_value::isTrue(value, FlagRule{.numbers = FlagRule::Numbers::one, .textTrue = true});
}

std::optional<Timestamp> date(const json& value) { return _date(value); }

// Takes the whole object, not one value, because the name may come from either of two keys. An
// empty "staff_full_name" still wins over a filled "staff_name".
std::string staffName(const json& object) {
  const JsonFields fields(object);
  if (const json* full = fields.find("staff_full_name")) return text(*full);
  return text(fields.value("staff_name"));
}

}  // namespace hr_read

namespace {

namespace sf = staff_fields;

// A flag by `hr_read::flag` when the key is there (a null reads false); on when it is missing.
const auto flagUnlessMissing = [](const nlohmann::json& object, const char* key) {
  return !JsonFields(object).has(key) || hr_read::flag(jsonMember(object, key));
};

// The header's rows name `sf` and `flagUnlessMissing` without qualification, so these tables must
// be expanded after both are declared.
const auto kStaffLeaveRequestFields = std::tuple{TAVRIN_STAFF_LEAVE_REQUEST_FIELDS(TAVRIN_RECORD_FIELD, StaffLeaveRequest)};

}  // namespace

StaffLeaveRequest StaffLeaveRequest::fromJson(const nlohmann::json& json) {
  requireObject(json, "a leave request");
  return readFields<StaffLeaveRequest>(json, kStaffLeaveRequestFields);
}

namespace {

const auto kStaffCommissionFields = std::tuple{TAVRIN_STAFF_COMMISSION_FIELDS(TAVRIN_RECORD_FIELD, StaffCommission)};

}  // namespace

StaffCommission StaffCommission::fromJson(const nlohmann::json& json) {
  requireObject(json, "a commission");
  return readFields<StaffCommission>(json, kStaffCommissionFields);
}

namespace {

const auto kStaffShiftTemplateFields = std::tuple{TAVRIN_STAFF_SHIFT_TEMPLATE_FIELDS(TAVRIN_RECORD_FIELD, StaffShiftTemplate)};

}  // namespace

StaffShiftTemplate StaffShiftTemplate::fromJson(const nlohmann::json& json) {
  requireObject(json, "a shift template");
  return readFields<StaffShiftTemplate>(json, kStaffShiftTemplateFields);
}

namespace {

const auto kStaffScheduledShiftFields = std::tuple{TAVRIN_STAFF_SCHEDULED_SHIFT_FIELDS(TAVRIN_RECORD_FIELD, StaffScheduledShift)};

}  // namespace

StaffScheduledShift StaffScheduledShift::fromJson(const nlohmann::json& json) {
  requireObject(json, "a scheduled shift");
  return readFields<StaffScheduledShift>(json, kStaffScheduledShiftFields);
}
