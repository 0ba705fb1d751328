/*
 * Declares two records whose fields are each listed once, in a macro. The struct expands its list
 * with TAVRIN_RECORD_MEMBER to declare the members, and the source file expands the same list with
 * TAVRIN_RECORD_FIELD to build the table that fromJson reads by. Adding, removing or retyping a
 * row therefore changes the struct and its reading together.
 */
#pragma once
// Attendance as the server sends it: one attendance record (a shift worked or still open) and one staff
// member on shift now. Both read strictly, as the staff records do (`staff_strict`).

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// Each row gives the record type, member type, member name, default, JSON key and reader. Notes
// between rows must be block comments, because a line comment would swallow the rows joined to it
// by the backslashes. A member type with a bare comma in it would be split into two macro
// arguments.
#define TAVRIN_STAFF_ATTENDANCE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", staff_fields::integer) \
  F(R, std::optional<std::int64_t>, staff, {}, "staff", staff_fields::foreignKey) \
  F(R, std::string, staffName, {}, "staff_name", staff_fields::text) \
  F(R, std::string, staffFullName, {}, "staff_full_name", staff_fields::text) \
  F(R, std::optional<Timestamp>, scheduledShiftDate, {}, "scheduled_shift_date", staff_fields::timestamp) \
  F(R, std::optional<Timestamp>, clockIn, {}, "clock_in", staff_fields::timestamp) \
  F(R, std::optional<Timestamp>, clockOut, {}, "clock_out", staff_fields::timestamp) /* none while the shift is open */ \
  F(R, std::string, clockInMethod, {}, "clock_in_method", staff_fields::text) \
  F(R, std::string, clockOutMethod, {}, "clock_out_method", staff_fields::text) \
  F(R, std::string, status, {}, "status", staff_fields::text) /* "clocked_in", "on_break", "clocked_out" */ \
  F(R, std::string, statusDisplay, {}, "status_display", staff_fields::text) \
  F(R, double, totalWorkedHours, 0, "total_worked_hours", staff_fields::number) \
  F(R, double, regularHours, 0, "regular_hours", staff_fields::number) \
  F(R, double, overtimeHours, 0, "overtime_hours", staff_fields::number) \
  F(R, bool, isApproved, false, "is_approved", staff_fields::flag(false)) \
  F(R, std::string, approvedByName, {}, "approved_by_name", staff_fields::text) \
  F(R, std::string, notes, {}, "notes", staff_fields::text) \
  F(R, std::string, managerNotes, {}, "manager_notes", staff_fields::text)
struct StaffAttendance {
  TAVRIN_STAFF_ATTENDANCE_FIELDS(TAVRIN_RECORD_MEMBER, StaffAttendance)

  static StaffAttendance fromJson(const nlohmann::json& json);

  // Only the status text decides, not whether clockOut is empty; an unknown status, or the empty
  // default, counts as not open.
  bool isOpen() const { return status == "clocked_in" || status == "on_break"; }

  // Compares every member, display texts and notes included, so two readings of one record differ
  // as soon as, say, its worked hours do.
  bool operator==(const StaffAttendance&) const = default;
};

// attendanceId names the shift record and staffId the person, so the two must not be swapped.
// hoursWorked is the figure sent, not one derived here from clockInTime.
#define TAVRIN_CLOCKED_IN_STAFF_FIELDS(F, R) \
  F(R, std::int64_t, attendanceId, 0, "attendance_id", staff_fields::integer) /* the open record, for the clock-out */ \
  F(R, std::int64_t, staffId, 0, "staff_id", staff_fields::integer) \
  F(R, std::string, employeeId, {}, "employee_id", staff_fields::text) \
  F(R, std::string, name, {}, "name", staff_fields::text) \
  F(R, std::optional<Timestamp>, clockInTime, {}, "clock_in_time", staff_fields::timestamp) \
  F(R, std::string, clockInMethod, {}, "clock_in_method", staff_fields::text) \
  F(R, double, hoursWorked, 0, "hours_worked", staff_fields::number)
struct ClockedInStaff {
  TAVRIN_CLOCKED_IN_STAFF_FIELDS(TAVRIN_RECORD_MEMBER, ClockedInStaff)

  static ClockedInStaff fromJson(const nlohmann::json& json);

  bool operator==(const ClockedInStaff&) const = default;
};
