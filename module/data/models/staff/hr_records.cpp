#include "data/models/staff/hr_records.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/models/staff/staff_fields.hpp"

namespace hr_read {

using json = nlohmann::json;

std::string text(const json& value) { return accounting_read::text(value); }

std::int64_t whole(const json& value) { return accounting_read::integer(value); }

std::optional<std::int64_t> optionalWhole(const json& value) {
  const std::int64_t number = whole(value);
  if (number == 0) return std::nullopt;
  return number;
}

double real(const json& value) { return accounting_read::number(value); }

std::optional<double> optionalReal(const json& value) {
  if (value.is_null() || text(value).empty()) return std::nullopt;
  return real(value);
}

bool flag(const json& value) { return json_value::isTrue(value, FlagRule::trueTextOrNumber()); }

bool payrollFlag(const json& value) {
  return json_value::isTrue(value, FlagRule{.numbers = FlagRule::Numbers::one, .textTrue = true});
}

std::optional<Timestamp> date(const json& value) { return _date(value); }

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

const auto kStaffLeaveRequestFields = std::tuple{
    jsonField("id", &StaffLeaveRequest::id, onValue(hr_read::whole)),
    jsonField("staff_full_name", &StaffLeaveRequest::staffName, sf::ofObject(hr_read::staffName)),
    jsonField("leave_type", &StaffLeaveRequest::leaveType, onValue(hr_read::text)),
    jsonField("leave_type_display", &StaffLeaveRequest::leaveTypeDisplay, onValue(hr_read::text)),
    jsonField("start_date", &StaffLeaveRequest::startDate, onValue(hr_read::text)),
    jsonField("end_date", &StaffLeaveRequest::endDate, onValue(hr_read::text)),
    jsonField("days_requested", &StaffLeaveRequest::daysRequested, onValue(hr_read::whole)),
    jsonField("reason", &StaffLeaveRequest::reason, onValue(hr_read::text)),
    jsonField("status", &StaffLeaveRequest::status, onValue(hr_read::text)),
    jsonField("status_display", &StaffLeaveRequest::statusDisplay, onValue(hr_read::text)),
    jsonField("rejection_reason", &StaffLeaveRequest::rejectionReason, onValue(hr_read::text)),
};

}  // namespace

StaffLeaveRequest StaffLeaveRequest::fromJson(const nlohmann::json& json) {
  requireObject(json, "a leave request");
  return readFields<StaffLeaveRequest>(json, kStaffLeaveRequestFields);
}

namespace {

const auto kStaffCommissionFields = std::tuple{
    jsonField("id", &StaffCommission::id, onValue(hr_read::whole)),
    jsonField("staff_full_name", &StaffCommission::staffName, sf::ofObject(hr_read::staffName)),
    jsonField("commission_rate", &StaffCommission::commissionRate, orKey("rate_applied", onValue(hr_read::real))),
    jsonField("commission_amount", &StaffCommission::commissionAmount, onValue(hr_read::real)),
    jsonField("status", &StaffCommission::status, onValue(hr_read::text)),
    jsonField("status_display", &StaffCommission::statusDisplay, onValue(hr_read::text)),
    jsonField("payment_method", &StaffCommission::paymentMethod, onValue(hr_read::text)),
    jsonField("payment_reference", &StaffCommission::paymentReference, onValue(hr_read::text)),
    jsonField("created_at", &StaffCommission::createdAt, onValue(hr_read::text)),
};

}  // namespace

StaffCommission StaffCommission::fromJson(const nlohmann::json& json) {
  requireObject(json, "a commission");
  return readFields<StaffCommission>(json, kStaffCommissionFields);
}

namespace {

const auto kStaffShiftTemplateFields = std::tuple{
    jsonField("id", &StaffShiftTemplate::id, onValue(hr_read::whole)),
    jsonField("name", &StaffShiftTemplate::name, onValue(hr_read::text)),
    jsonField("department_name", &StaffShiftTemplate::departmentName, onValue(hr_read::text)),
    jsonField("start_time", &StaffShiftTemplate::startTime, onValue(hr_read::text)),
    jsonField("end_time", &StaffShiftTemplate::endTime, onValue(hr_read::text)),
    jsonField("is_active", &StaffShiftTemplate::isActive, flagUnlessMissing),
};

}  // namespace

StaffShiftTemplate StaffShiftTemplate::fromJson(const nlohmann::json& json) {
  requireObject(json, "a shift template");
  return readFields<StaffShiftTemplate>(json, kStaffShiftTemplateFields);
}

namespace {

const auto kStaffScheduledShiftFields = std::tuple{
    jsonField("id", &StaffScheduledShift::id, onValue(hr_read::whole)),
    jsonField("staff_full_name", &StaffScheduledShift::staffName, sf::ofObject(hr_read::staffName)),
    jsonField("template_name", &StaffScheduledShift::templateName, onValue(hr_read::text)),
    jsonField("shift_date", &StaffScheduledShift::shiftDate, onValue(hr_read::text)),
    jsonField("start_time", &StaffScheduledShift::startTime, onValue(hr_read::text)),
    jsonField("end_time", &StaffScheduledShift::endTime, onValue(hr_read::text)),
    jsonField("status", &StaffScheduledShift::status, onValue(hr_read::text)),
    jsonField("status_display", &StaffScheduledShift::statusDisplay, onValue(hr_read::text)),
    jsonField("notes", &StaffScheduledShift::notes, onValue(hr_read::text)),
};

}  // namespace

StaffScheduledShift StaffScheduledShift::fromJson(const nlohmann::json& json) {
  requireObject(json, "a scheduled shift");
  return readFields<StaffScheduledShift>(json, kStaffScheduledShiftFields);
}
