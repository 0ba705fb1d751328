#pragma once
// Attendance as the server sends it: one attendance record (a shift worked or still open) and one staff
// member on shift now. Both read strictly, as the staff records do (`staff_strict`).

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct StaffAttendance {
  std::int64_t id = 0;
  std::optional<std::int64_t> staff;
  std::string staffName;
  std::string staffFullName;
  std::optional<Timestamp> scheduledShiftDate;
  std::optional<Timestamp> clockIn;
  std::optional<Timestamp> clockOut;  // none while the shift is open
  std::string clockInMethod;
  std::string clockOutMethod;
  std::string status;  // "clocked_in", "on_break", "clocked_out"
  std::string statusDisplay;
  double totalWorkedHours = 0;
  double regularHours = 0;
  double overtimeHours = 0;
  bool isApproved = false;
  std::string approvedByName;
  std::string notes;
  std::string managerNotes;

  static StaffAttendance fromJson(const nlohmann::json& json);

  bool isOpen() const { return status == "clocked_in" || status == "on_break"; }

  bool operator==(const StaffAttendance&) const = default;
};

struct ClockedInStaff {
  std::int64_t attendanceId = 0;  // the open record, for the clock-out
  std::int64_t staffId = 0;
  std::string employeeId;
  std::string name;
  std::optional<Timestamp> clockInTime;
  std::string clockInMethod;
  double hoursWorked = 0;

  static ClockedInStaff fromJson(const nlohmann::json& json);

  bool operator==(const ClockedInStaff&) const = default;
};
