/*
 * Reads both attendance records the same way: refuse anything but an object, then fill the struct
 * from a field table expanded from the macro list that also declares its members, so the two
 * cannot drift apart.
 */
#include "data/models/staff/attendance.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/staff/staff_fields.hpp"
#include "data/models/staff/staff_profile.hpp"

namespace {

const auto kStaffAttendanceFields = std::tuple{TAVRIN_STAFF_ATTENDANCE_FIELDS(TAVRIN_RECORD_FIELD, StaffAttendance)};

}  // namespace

StaffAttendance StaffAttendance::fromJson(const nlohmann::json& json) {
  requireObject(json, "an attendance record");
  return readFields<StaffAttendance>(json, kStaffAttendanceFields);
}

namespace {

const auto kClockedInStaffFields = std::tuple{TAVRIN_CLOCKED_IN_STAFF_FIELDS(TAVRIN_RECORD_FIELD, ClockedInStaff)};

}  // namespace

ClockedInStaff ClockedInStaff::fromJson(const nlohmann::json& json) {
  requireObject(json, "a clocked-in staff member");
  return readFields<ClockedInStaff>(json, kClockedInStaffFields);
}
