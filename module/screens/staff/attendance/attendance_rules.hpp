#pragma once
// What the attendance page works out from the records: the texts of times, dates and hours, the display
// name, the finished shifts waiting for approval, the chip of a history row, and which timesheets an
// approval sends.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/staff/attendance.hpp"

// "09:05" in the device's local time; "-" without a time stamp.
std::string attendanceTimeText(const std::optional<Timestamp>& at);
// "5 Mar 2025" on the calendar the server wrote the time stamp in (no conversion to local time); "-"
// without one. For a day the server sends as a date (a hiring day, a shift's day).
std::string attendanceDateText(const std::optional<Timestamp>& at);
// "5 Mar 2025", the local day of a clock time, on the same calendar as its `attendanceTimeText`: a
// clock-in at 00:30 local time is on the day it began, whatever day it is in UTC; "-" without one.
std::string attendanceClockDayText(const std::optional<Timestamp>& at);
// "7.5 h" with `decimals` fixed decimals.
std::string attendanceHoursText(double hours, int decimals);
// `staff_full_name`, else `staff_name`.
std::string attendanceDisplayName(const StaffAttendance& record);
// "In since 09:05 - On Break".
std::string attendanceOnShiftLine(const StaffAttendance& record);

// The records of an unapproved page that have a clock-out, in the server's order.
std::vector<StaffAttendance> finishedRecords(const std::vector<StaffAttendance>& records);

// The colour code and label of a history row's chip: an open record shows its status, a finished one
// "Approved" or "To approve".
std::pair<std::string, std::string> attendanceHistoryChip(const StaffAttendance& record);

// The timesheets an approval sends: the ticked ones among those shown, in the order they were ticked; with
// none of them ticked, every record shown. Records hidden by the search are never sent.
std::vector<std::int64_t> timesheetsToApprove(const std::vector<StaffAttendance>& shown,
                                              const std::vector<std::int64_t>& selected);
// The records of `records` whose display name matches the search (every word, in any order).
std::vector<StaffAttendance> timesheetsMatching(const std::vector<StaffAttendance>& records, const std::string& search);

// The title of the "To approve" section: "3 timesheet(s) - 22.5 h" over regular and overtime hours.
std::string timesheetsTitle(const std::vector<StaffAttendance>& records);
