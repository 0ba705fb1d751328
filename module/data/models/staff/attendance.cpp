#include "data/models/staff/attendance.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/staff/staff_fields.hpp"
#include "data/models/staff/staff_profile.hpp"

namespace {

const auto kStaffAttendanceFields = std::tuple{
    jsonField("id", &StaffAttendance::id, staff_fields::integer),
    jsonField("staff", &StaffAttendance::staff, staff_fields::foreignKey),
    jsonField("staff_name", &StaffAttendance::staffName, staff_fields::text),
    jsonField("staff_full_name", &StaffAttendance::staffFullName, staff_fields::text),
    jsonField("scheduled_shift_date", &StaffAttendance::scheduledShiftDate, staff_fields::timestamp),
    jsonField("clock_in", &StaffAttendance::clockIn, staff_fields::timestamp),
    jsonField("clock_out", &StaffAttendance::clockOut, staff_fields::timestamp),
    jsonField("clock_in_method", &StaffAttendance::clockInMethod, staff_fields::text),
    jsonField("clock_out_method", &StaffAttendance::clockOutMethod, staff_fields::text),
    jsonField("status", &StaffAttendance::status, staff_fields::text),
    jsonField("status_display", &StaffAttendance::statusDisplay, staff_fields::text),
    jsonField("total_worked_hours", &StaffAttendance::totalWorkedHours, staff_fields::number),
    jsonField("regular_hours", &StaffAttendance::regularHours, staff_fields::number),
    jsonField("overtime_hours", &StaffAttendance::overtimeHours, staff_fields::number),
    jsonField("is_approved", &StaffAttendance::isApproved, staff_fields::flag(false)),
    jsonField("approved_by_name", &StaffAttendance::approvedByName, staff_fields::text),
    jsonField("notes", &StaffAttendance::notes, staff_fields::text),
    jsonField("manager_notes", &StaffAttendance::managerNotes, staff_fields::text),
};

}  // namespace

StaffAttendance StaffAttendance::fromJson(const nlohmann::json& json) {
  requireObject(json, "an attendance record");
  return readFields<StaffAttendance>(json, kStaffAttendanceFields);
}

namespace {

const auto kClockedInStaffFields = std::tuple{
    jsonField("attendance_id", &ClockedInStaff::attendanceId, staff_fields::integer),
    jsonField("staff_id", &ClockedInStaff::staffId, staff_fields::integer),
    jsonField("employee_id", &ClockedInStaff::employeeId, staff_fields::text),
    jsonField("name", &ClockedInStaff::name, staff_fields::text),
    jsonField("clock_in_time", &ClockedInStaff::clockInTime, staff_fields::timestamp),
    jsonField("clock_in_method", &ClockedInStaff::clockInMethod, staff_fields::text),
    jsonField("hours_worked", &ClockedInStaff::hoursWorked, staff_fields::number),
};

}  // namespace

ClockedInStaff ClockedInStaff::fromJson(const nlohmann::json& json) {
  requireObject(json, "a clocked-in staff member");
  return readFields<ClockedInStaff>(json, kClockedInStaffFields);
}
