#pragma once
// The HR activity records as the server sends them: leave requests, sales commissions, shift templates and
// scheduled shifts; and the tolerant value readers they share with the payroll records (`hr_read`).
//
// These readers never fail on a value: every key falls back to the empty text, 0 or the stated flag. Only
// an answer that is no object fails (`JsonReadError`).
//
//   request.daysRequested = hr_read::whole(fields.value("days_requested"));   // 2.9 → 2, "3" → 3, "three" → 0
//   template.isActive = hr_read::flag(fields.value("is_active"));             // true, 1, "TRUE"; "yes" is false

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

namespace hr_read {

// Null gives the empty text; anything else its text form (7 → "7", true → "true").
std::string text(const nlohmann::json& value);
// An integer unchanged, another number truncated toward zero, a text read as a whole number; else 0.
std::int64_t whole(const nlohmann::json& value);
// `whole`, with 0 read as none.
std::optional<std::int64_t> optionalWhole(const nlohmann::json& value);
// A number unchanged, a text read as a decimal number; else 0.
double real(const nlohmann::json& value);
// None for null or a value whose text form is empty; else `real` (so an unreadable text gives 0).
std::optional<double> optionalReal(const nlohmann::json& value);
// A boolean unchanged, a number other than 0, or the text "true" in any case; else false.
bool flag(const nlohmann::json& value);
// The payroll records' flag: only true, the number 1, or the text "true" in any case.
bool payrollFlag(const nlohmann::json& value);
// Null gives none; else its text form read as an ISO 8601 date or time stamp (none when it does not read).
std::optional<Timestamp> date(const nlohmann::json& value);
// The staff name of an activity record: "staff_full_name" whenever it is not null (even when empty), else
// "staff_name".
std::string staffName(const nlohmann::json& object);

}  // namespace hr_read

#define TAVRIN_STAFF_LEAVE_REQUEST_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, staffName, {}, "staff_full_name", sf::ofObject(hr_read::staffName)) \
  F(R, std::string, leaveType, {}, "leave_type", onValue(hr_read::text)) \
  F(R, std::string, leaveTypeDisplay, {}, "leave_type_display", onValue(hr_read::text)) \
  F(R, std::string, startDate, {}, "start_date", onValue(hr_read::text)) /* year-month-day as sent */ \
  F(R, std::string, endDate, {}, "end_date", onValue(hr_read::text)) \
  F(R, std::int64_t, daysRequested, 0, "days_requested", onValue(hr_read::whole)) \
  F(R, std::string, reason, {}, "reason", onValue(hr_read::text)) \
  F(R, std::string, status, {}, "status", onValue(hr_read::text)) \
  F(R, std::string, statusDisplay, {}, "status_display", onValue(hr_read::text)) \
  F(R, std::string, rejectionReason, {}, "rejection_reason", onValue(hr_read::text))
struct StaffLeaveRequest {
  TAVRIN_STAFF_LEAVE_REQUEST_FIELDS(TAVRIN_RECORD_MEMBER, StaffLeaveRequest)

  static StaffLeaveRequest fromJson(const nlohmann::json& json);

  bool isPending() const { return status == "pending"; }
};

#define TAVRIN_STAFF_COMMISSION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, staffName, {}, "staff_full_name", sf::ofObject(hr_read::staffName)) \
  F(R, double, commissionRate, 0, "commission_rate", orKey("rate_applied", onValue(hr_read::real))) /* "commission_rate", else "rate_applied" */ \
  F(R, double, commissionAmount, 0, "commission_amount", onValue(hr_read::real)) \
  F(R, std::string, status, {}, "status", onValue(hr_read::text)) \
  F(R, std::string, statusDisplay, {}, "status_display", onValue(hr_read::text)) \
  F(R, std::string, paymentMethod, {}, "payment_method", onValue(hr_read::text)) \
  F(R, std::string, paymentReference, {}, "payment_reference", onValue(hr_read::text)) \
  F(R, std::string, createdAt, {}, "created_at", onValue(hr_read::text)) /* as sent */
struct StaffCommission {
  TAVRIN_STAFF_COMMISSION_FIELDS(TAVRIN_RECORD_MEMBER, StaffCommission)

  static StaffCommission fromJson(const nlohmann::json& json);
};

#define TAVRIN_STAFF_SHIFT_TEMPLATE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, name, {}, "name", onValue(hr_read::text)) \
  F(R, std::string, departmentName, {}, "department_name", onValue(hr_read::text)) \
  F(R, std::string, startTime, {}, "start_time", onValue(hr_read::text)) /* time of day as sent */ \
  F(R, std::string, endTime, {}, "end_time", onValue(hr_read::text)) \
  F(R, bool, isActive, true, "is_active", flagUnlessMissing) /* active when the key is absent */
struct StaffShiftTemplate {
  TAVRIN_STAFF_SHIFT_TEMPLATE_FIELDS(TAVRIN_RECORD_MEMBER, StaffShiftTemplate)

  static StaffShiftTemplate fromJson(const nlohmann::json& json);
};

#define TAVRIN_STAFF_SCHEDULED_SHIFT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, staffName, {}, "staff_full_name", sf::ofObject(hr_read::staffName)) \
  F(R, std::string, templateName, {}, "template_name", onValue(hr_read::text)) /* empty for a custom time */ \
  F(R, std::string, shiftDate, {}, "shift_date", onValue(hr_read::text)) /* year-month-day as sent */ \
  F(R, std::string, startTime, {}, "start_time", onValue(hr_read::text)) \
  F(R, std::string, endTime, {}, "end_time", onValue(hr_read::text)) \
  F(R, std::string, status, {}, "status", onValue(hr_read::text)) \
  F(R, std::string, statusDisplay, {}, "status_display", onValue(hr_read::text)) \
  F(R, std::string, notes, {}, "notes", onValue(hr_read::text))
struct StaffScheduledShift {
  TAVRIN_STAFF_SCHEDULED_SHIFT_FIELDS(TAVRIN_RECORD_MEMBER, StaffScheduledShift)

  static StaffScheduledShift fromJson(const nlohmann::json& json);
};
