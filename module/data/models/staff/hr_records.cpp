#include "data/models/staff/hr_records.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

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

StaffLeaveRequest StaffLeaveRequest::fromJson(const nlohmann::json& json) {
  requireObject(json, "a leave request");
  const JsonFields f(json);
  using hr_read::real, hr_read::text, hr_read::whole;
  return {
      .id = whole(f.value("id")),
      .staffName = hr_read::staffName(json),
      .leaveType = text(f.value("leave_type")),
      .leaveTypeDisplay = text(f.value("leave_type_display")),
      .startDate = text(f.value("start_date")),
      .endDate = text(f.value("end_date")),
      .daysRequested = whole(f.value("days_requested")),
      .reason = text(f.value("reason")),
      .status = text(f.value("status")),
      .statusDisplay = text(f.value("status_display")),
      .rejectionReason = text(f.value("rejection_reason")),
  };
}

StaffCommission StaffCommission::fromJson(const nlohmann::json& json) {
  requireObject(json, "a commission");
  const JsonFields f(json);
  using hr_read::real, hr_read::text, hr_read::whole;
  const nlohmann::json* rate = f.find("commission_rate");
  return {
      .id = whole(f.value("id")),
      .staffName = hr_read::staffName(json),
      .commissionRate = real(rate != nullptr ? *rate : f.value("rate_applied")),
      .commissionAmount = real(f.value("commission_amount")),
      .status = text(f.value("status")),
      .statusDisplay = text(f.value("status_display")),
      .paymentMethod = text(f.value("payment_method")),
      .paymentReference = text(f.value("payment_reference")),
      .createdAt = text(f.value("created_at")),
  };
}

StaffShiftTemplate StaffShiftTemplate::fromJson(const nlohmann::json& json) {
  requireObject(json, "a shift template");
  const JsonFields f(json);
  using hr_read::real, hr_read::text, hr_read::whole;
  return {
      .id = whole(f.value("id")),
      .name = text(f.value("name")),
      .departmentName = text(f.value("department_name")),
      .startTime = text(f.value("start_time")),
      .endTime = text(f.value("end_time")),
      .isActive = f.has("is_active") ? hr_read::flag(f.value("is_active")) : true,
  };
}

StaffScheduledShift StaffScheduledShift::fromJson(const nlohmann::json& json) {
  requireObject(json, "a scheduled shift");
  const JsonFields f(json);
  using hr_read::real, hr_read::text, hr_read::whole;
  return {
      .id = whole(f.value("id")),
      .staffName = hr_read::staffName(json),
      .templateName = text(f.value("template_name")),
      .shiftDate = text(f.value("shift_date")),
      .startTime = text(f.value("start_time")),
      .endTime = text(f.value("end_time")),
      .status = text(f.value("status")),
      .statusDisplay = text(f.value("status_display")),
      .notes = text(f.value("notes")),
  };
}
