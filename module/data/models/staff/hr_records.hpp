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

struct StaffLeaveRequest {
  std::int64_t id = 0;
  std::string staffName;
  std::string leaveType;
  std::string leaveTypeDisplay;
  std::string startDate;  // year-month-day as sent
  std::string endDate;
  std::int64_t daysRequested = 0;
  std::string reason;
  std::string status;
  std::string statusDisplay;
  std::string rejectionReason;

  static StaffLeaveRequest fromJson(const nlohmann::json& json);

  bool isPending() const { return status == "pending"; }
};

struct StaffCommission {
  std::int64_t id = 0;
  std::string staffName;
  double commissionRate = 0;  // "commission_rate", else "rate_applied"
  double commissionAmount = 0;
  std::string status;
  std::string statusDisplay;
  std::string paymentMethod;
  std::string paymentReference;
  std::string createdAt;  // as sent

  static StaffCommission fromJson(const nlohmann::json& json);
};

struct StaffShiftTemplate {
  std::int64_t id = 0;
  std::string name;
  std::string departmentName;
  std::string startTime;  // time of day as sent
  std::string endTime;
  bool isActive = true;  // active when the key is absent

  static StaffShiftTemplate fromJson(const nlohmann::json& json);
};

struct StaffScheduledShift {
  std::int64_t id = 0;
  std::string staffName;
  std::string templateName;  // empty for a custom time
  std::string shiftDate;     // year-month-day as sent
  std::string startTime;
  std::string endTime;
  std::string status;
  std::string statusDisplay;
  std::string notes;

  static StaffScheduledShift fromJson(const nlohmann::json& json);
};
