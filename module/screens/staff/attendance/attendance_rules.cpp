/*
 * Turns attendance records into the texts, chips and id lists that the attendance page shows and
 * sends. The functions keep no state and change none of their arguments, and the two that filter
 * records return copies in the order of their input. A missing time stamp becomes "-" in each text
 * of a time or date. Clock times and their days go through local time, while a server date is cut
 * to its day as it stands, so the two kinds must not be swapped.
 */
#include "screens/staff/attendance/attendance_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/components/filtered_list.hpp"
#include "data/services/local_time.hpp"
#include "screens/staff/components/hr_ui.hpp"

std::string attendanceTimeText(const std::optional<Timestamp>& at) {
  if (!at) return "-";
  const ui::TimeOfDay time = localTimeOfDay(*at);
  return fmt::format("{:02}:{:02}", time.hour, time.minute);
}

std::string attendanceDateText(const std::optional<Timestamp>& at) {
  if (!at) return "-";
  // Time stamps are kept as the instant the server wrote; its calendar is the one it sends them in.
  return formatDayMonthYear(Date{std::chrono::floor<std::chrono::days>(*at)});
}

std::string attendanceClockDayText(const std::optional<Timestamp>& at) {
  if (!at) return "-";
  return formatDayMonthYear(localDateOf(*at));
}

std::string attendanceHoursText(double hours, int decimals) { return PriceFormatter::formatWithoutSymbol(hours, decimals) + " h"; }

std::string attendanceDisplayName(const StaffAttendance& record) {
  return record.staffFullName.empty() ? record.staffName : record.staffFullName;
}

std::string attendanceOnShiftLine(const StaffAttendance& record) {
  const std::string status = record.statusDisplay.empty() ? codeTitle(record.status) : record.statusDisplay;
  return "In since " + attendanceTimeText(record.clockIn) + " - " + status;
}

std::vector<StaffAttendance> finishedRecords(const std::vector<StaffAttendance>& records) {
  std::vector<StaffAttendance> finished;
  std::copy_if(records.begin(), records.end(), std::back_inserter(finished),
               [](const StaffAttendance& record) { return record.clockOut.has_value(); });
  return finished;
}

std::pair<std::string, std::string> attendanceHistoryChip(const StaffAttendance& record) {
  // Being open is tested first, so a running shift keeps its own status and label whatever
  // `isApproved` says.
  if (record.isOpen()) return {record.status, record.statusDisplay};
  if (record.isApproved) return {"approved", "Approved"};
  return {"pending", "To approve"};
}

std::vector<std::int64_t> timesheetsToApprove(const std::vector<StaffAttendance>& shown,
                                              const std::vector<std::int64_t>& selected) {
  std::vector<std::int64_t> ids;
  for (std::int64_t id : selected) {
    const bool visible = std::any_of(shown.begin(), shown.end(), [id](const StaffAttendance& r) { return r.id == id; });
    // With 4, 7 and 9 shown and 9, 2, 9 selected, 2 is dropped as hidden and the second 9 as a
    // duplicate, which leaves 9 alone.
    if (visible && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  if (!ids.empty()) return ids;
  // Reached also when each selected id is hidden: with 4 and 7 shown and 2 selected, both 4 and 7
  // are returned. Nothing shown gives an empty list.
  for (const StaffAttendance& record : shown) ids.push_back(record.id);
  return ids;
}

std::vector<StaffAttendance> timesheetsMatching(const std::vector<StaffAttendance>& records, const std::string& search) {
  std::vector<StaffAttendance> shown;
  for (const StaffAttendance& record : records) {
    if (listMatches(search, ListSearchValues{attendanceDisplayName(record)})) shown.push_back(record);
  }
  return shown;
}

std::string timesheetsTitle(const std::vector<StaffAttendance>& records) {
  double hours = 0;
  for (const StaffAttendance& record : records) hours += record.regularHours + record.overtimeHours;
  return fmt::format("{} timesheet(s) - {} h", records.size(), PriceFormatter::formatWithoutSymbol(hours, 1));
}
