#include "data/models/staff/attendance.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/staff/staff_profile.hpp"

StaffAttendance StaffAttendance::fromJson(const nlohmann::json& json) {
  requireObject(json, "an attendance record");
  using staff_strict::flag, staff_strict::foreignKey, staff_strict::integer, staff_strict::number,
      staff_strict::optText, staff_strict::text, staff_strict::timestamp;
  return {
      .id = integer(json, "id"),
      .staff = foreignKey(json, "staff"),
      .staffName = text(json, "staff_name"),
      .staffFullName = text(json, "staff_full_name"),
      .scheduledShiftDate = timestamp(json, "scheduled_shift_date"),
      .clockIn = timestamp(json, "clock_in"),
      .clockOut = timestamp(json, "clock_out"),
      .clockInMethod = text(json, "clock_in_method"),
      .clockOutMethod = text(json, "clock_out_method"),
      .status = text(json, "status"),
      .statusDisplay = text(json, "status_display"),
      .totalWorkedHours = number(json, "total_worked_hours"),
      .regularHours = number(json, "regular_hours"),
      .overtimeHours = number(json, "overtime_hours"),
      .isApproved = flag(json, "is_approved", false),
      .approvedByName = text(json, "approved_by_name"),
      .notes = text(json, "notes"),
      .managerNotes = text(json, "manager_notes"),
  };
}

ClockedInStaff ClockedInStaff::fromJson(const nlohmann::json& json) {
  requireObject(json, "a clocked-in staff member");
  using staff_strict::flag, staff_strict::foreignKey, staff_strict::integer, staff_strict::number,
      staff_strict::optText, staff_strict::text, staff_strict::timestamp;
  return {
      .attendanceId = integer(json, "attendance_id"),
      .staffId = integer(json, "staff_id"),
      .employeeId = text(json, "employee_id"),
      .name = text(json, "name"),
      .clockInTime = timestamp(json, "clock_in_time"),
      .clockInMethod = text(json, "clock_in_method"),
      .hoursWorked = number(json, "hours_worked"),
  };
}
