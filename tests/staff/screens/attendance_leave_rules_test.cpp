// The rules of the attendance and leave pages on their own: working days over weekends and a clock
// change, the leave sets against now and today, which timesheets an approval sends after a search and
// ticks, and the day figures and lines of balances, policies and requests.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/typed_amounts.hpp"
#include "data/services/local_time.hpp"
#include "screens/staff/attendance/attendance_rules.hpp"
#include "screens/staff/leave/leave_balances_tab.hpp"
#include "screens/staff/leave/leave_rules.hpp"
#include "support/local_zone.hpp"

namespace {

Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

TEST(WorkingDays, CountsWeekdaysOfEachCalendarDateOnce) {
  // The two week-long cases cross this zone's clock changes. From 28 March to 4 April 2025 the
  // local midnights are 167 hours apart, which is 6 whole days instead of 7, so counting by
  // elapsed hours would lose the last Friday.
  const support::LocalZone london("Europe/London");  // summer time ended on Sunday 27 October 2024
  struct Case {
    const char* name;
    Date start, end;
    int days;
  };
  // Both ends count: Friday 7 and Monday 10 March give 2. A range that runs backwards gives 0, not
  // a negative number.
  const std::vector<Case> cases{
      {"Friday to Monday", day(2025, 3, 7), day(2025, 3, 10), 2},
      {"a weekend", day(2025, 3, 8), day(2025, 3, 9), 0},
      {"one weekday", day(2025, 3, 5), day(2025, 3, 5), 1},
      {"the end before the start", day(2025, 3, 10), day(2025, 3, 7), 0},
      {"a week across the clock going back", day(2024, 10, 25), day(2024, 11, 1), 6},
      {"a week across the clock going forward", day(2025, 3, 28), day(2025, 4, 4), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(workingDaysBetween(c.start, c.end), c.days);
    // The overload for points in time must agree with the one for dates, so it has to turn each
    // time into its local date before counting.
    EXPECT_EQ(workingDaysBetween(localMidnight(c.start), localMidnight(c.end)), c.days) << "from local midnights";
  }
  // Times of day do not change which dates are counted.
  EXPECT_EQ(workingDaysBetween(localMidnight(day(2025, 3, 7)) + std::chrono::hours(18), localMidnight(day(2025, 3, 10))), 2);
  // The figure is held between 1 and 366: 0 is raised to 1 and 400 is cut to 366. A weekend, which
  // counts 0 working days above, would therefore still come out as one day.
  EXPECT_EQ(leaveDaysRequested(0), 1);
  EXPECT_EQ(leaveDaysRequested(400), 366);
}

// Takes the dates as text, the form the request holds them in, so that a test can also pass one
// that does not parse.
StaffLeaveRequest leave(const std::string& status, std::string start, std::string end) {
  StaffLeaveRequest request;
  request.status = status;
  request.startDate = std::move(start);
  request.endDate = std::move(end);
  return request;
}

TEST(LeaveSets, ApprovedLeaveIsAwayTodayOrComingUpByItsDates) {
  const Date today = day(2025, 6, 11);
  // Ten in the morning is past the midnight that starts today. Leave that ends today must still
  // count as away, so an end date has to cover its whole day and not just its first moment.
  const Timestamp now = localMidnight(today) + std::chrono::hours(10);
  struct Case {
    const char* name;
    StaffLeaveRequest request;
    bool pending, away, upcoming;
  };
  // The pending set goes by status, the other two need approved leave as well as dates. If either
  // date cannot be read, approved leave is in neither of them, even where the other date would
  // fit.
  const std::vector<Case> cases{
      {"waiting for review", leave("pending", "2025-06-10", "2025-06-12"), true, false, false},
      {"yesterday to tomorrow", leave("approved", "2025-06-10", "2025-06-12"), false, true, false},
      {"today only", leave("approved", "2025-06-11", "2025-06-11"), false, true, false},
      {"ended yesterday", leave("approved", "2025-06-09", "2025-06-10"), false, false, false},
      {"starts tomorrow", leave("approved", "2025-06-12", "2025-06-13"), false, false, true},
      {"a start that does not read", leave("approved", "next week", "2025-06-13"), false, false, false},
      {"an end that does not read", leave("approved", "2025-06-10", ""), false, false, false},
      {"declined", leave("rejected", "2025-06-10", "2025-06-12"), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(leaveRequestInSet(c.request, "pending", now), c.pending);
    EXPECT_EQ(leaveRequestInSet(c.request, "away", now), c.away);
    EXPECT_EQ(leaveRequestInSet(c.request, "upcoming", now), c.upcoming);
    // "all" also keeps the declined request and those with unreadable dates, so each of them can
    // still be found in one set.
    EXPECT_TRUE(leaveRequestInSet(c.request, "all", now));
  }
}

// Sets just what the search and the approval need; tests that look at hours, status or times fill
// those in themselves.
StaffAttendance shift(std::int64_t id, const std::string& name) {
  StaffAttendance record;
  record.id = id;
  record.staffFullName = name;
  return record;
}

TEST(TimesheetApproval, OnlyRowsShownAreSentTheTickedOnesFirst) {
  const std::vector<StaffAttendance> records{shift(1, "Ann Banda"), shift(2, "Bob Phiri"), shift(3, "Ann Zulu")};
  struct Case {
    const char* name;
    std::string search;
    std::vector<std::int64_t> ticked;
    std::vector<std::int64_t> sent;
  };
  // Ticked rows that are still shown are sent alone, in the order ticked. With "ann" and ticks {2,
  // 3}, row 2 is hidden and {3} goes out. With "bob" and ticks {1, 3} no tick is left, so it
  // counts as nothing ticked and the shown row 2 is sent.
  const std::vector<Case> cases{
      {"nothing ticked, no search", "", {}, {1, 2, 3}},
      {"nothing ticked, a search hides one", "ann", {}, {1, 3}},
      {"two ticked, in the order ticked", "", {3, 1}, {3, 1}},
      {"a ticked row hidden by the search is not sent", "ann", {2, 3}, {3}},
      {"only hidden rows ticked: every row shown", "bob", {1, 3}, {2}},
      {"the search matches nobody", "cy", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The search is applied first, so the approval receives the shown rows and can drop any tick
    // that is not among them.
    EXPECT_EQ(timesheetsToApprove(timesheetsMatching(records, c.search), c.ticked), c.sent);
  }
}

TEST(AttendanceTexts, HoursChipsAndTitle) {
  const support::LocalZone mauritius("Indian/Mauritius");  // four hours ahead of UTC
  // 21:05 UTC on 5 March is 01:05 on 6 March in Mauritius. With the local and the UTC date apart,
  // the checks below can tell which of the two each function uses.
  const Timestamp at = std::chrono::sys_days{day(2025, 3, 5)} + std::chrono::hours(21) + std::chrono::minutes(5);
  EXPECT_EQ(attendanceTimeText(at), "01:05") << "local time";
  EXPECT_EQ(attendanceDateText(at), "5 Mar 2025") << "the date as the server wrote it";
  EXPECT_EQ(attendanceClockDayText(at), "6 Mar 2025") << "a clock time's day, on the calendar of its local hour";
  EXPECT_EQ(attendanceClockDayText(std::nullopt), "-");
  EXPECT_EQ(attendanceTimeText(std::nullopt), "-");

  // The full name is empty, so the display name falls back to staffName.
  StaffAttendance open = shift(1, "");
  open.staffName = "ann";
  open.status = "on_break";
  open.clockIn = at;
  EXPECT_EQ(attendanceDisplayName(open), "ann");
  EXPECT_EQ(attendanceOnShiftLine(open), "In since 01:05 - On Break");
  // An unfinished shift gives its own status and no text. For a finished one the chip depends on
  // isApproved instead of on the status.
  EXPECT_EQ(attendanceHistoryChip(open), (std::pair<std::string, std::string>{"on_break", ""}));
  StaffAttendance done = shift(2, "Bob");
  done.status = "clocked_out";
  done.clockOut = at;
  done.regularHours = 8;
  done.overtimeHours = 1.5;
  EXPECT_EQ(attendanceHistoryChip(done), (std::pair<std::string, std::string>{"pending", "To approve"}));
  done.isApproved = true;
  EXPECT_EQ(attendanceHistoryChip(done), (std::pair<std::string, std::string>{"approved", "Approved"}));
  // The open shift has no clock-out and is dropped; done has both the clocked-out status and a
  // clock-out time.
  EXPECT_EQ(finishedRecords({open, done}).size(), 1u);
  // Each record has 8 regular and 1.5 overtime hours, so two make 19.0.
  EXPECT_EQ(timesheetsTitle({done, done}), "2 timesheet(s) - 19.0 h") << "overtime counts in the total";
}

// Hours and days read as the business writes decimals.
TEST(AttendanceRules, HoursAndDaysAreWrittenAsTheBusinessWritesDecimals) {
  StaffAttendance done;
  done.regularHours = 7;
  done.overtimeHours = 0.5;
  for (const auto convention : typed_amounts::kConventions) {
    const typed_amounts::ScopedConvention scoped(convention);
    const bool comma = convention == typed_amounts::Convention::commaDecimal;
    EXPECT_EQ(attendanceHoursText(7.5, 1), comma ? "7,5 h" : "7.5 h");
    // The second argument is the number of decimals: 7.25 needs 2 to be shown in full.
    EXPECT_EQ(attendanceHoursText(7.25, 2), comma ? "7,25 h" : "7.25 h");
    EXPECT_EQ(timesheetsTitle({done}), comma ? "1 timesheet(s) - 7,5 h" : "1 timesheet(s) - 7.5 h");
    EXPECT_EQ(leaveDayFigure(2.5), comma ? "2,5" : "2.5");
    // A whole number of days is written without decimals, so it reads the same under each
    // convention.
    EXPECT_EQ(leaveDayFigure(3), "3");
  }
}

// remaining is passed in and not worked out from the other three, so a caller has to keep the
// figures consistent, as in 21 - 17 - 1.5 = 2.5. Leaving it empty stands for a balance with no
// known remainder.
LeaveBalance balance(double entitled, double taken, double pending, std::optional<double> remaining) {
  LeaveBalance b;
  b.entitled = entitled;
  b.taken = taken;
  b.pending = pending;
  b.remaining = remaining;
  return b;
}

LeavePolicy policy(double days, bool paid) {
  LeavePolicy p;
  p.daysPerYear = days;
  p.isPaid = paid;
  return p;
}

TEST(LeaveTexts, DayFiguresBalancesPoliciesAndRequests) {
  // With no entitlement and no remainder there is nothing to be "left of", so the line falls back
  // to the days taken.
  const LeaveBalance none = balance(0, 4, 0, std::nullopt);
  EXPECT_EQ(leaveBalanceLine(none), "4 day(s) taken");
  const LeaveBalance low = balance(21, 19, 0, 2);
  EXPECT_EQ(leaveBalanceLine(low), "2 left of 21");
  // 2 days left of 21 count as low, 2.5 do not.
  EXPECT_TRUE(leaveBalanceLow(low));
  const LeaveBalance some = balance(21, 17, 1.5, 2.5);
  EXPECT_EQ(leaveBalanceLine(some), "2.5 left of 21 - 1.5 pending");
  EXPECT_FALSE(leaveBalanceLow(some));

  EXPECT_EQ(leavePolicyLine(policy(21, true)), "21 days a year - Paid");
  // A policy of 0 days a year reads as having no limit, not as granting no leave.
  EXPECT_EQ(leavePolicyLine(policy(0, false)), "No yearly limit - Unpaid - deducted from pay");
  EXPECT_EQ(leavePolicyDaysOf(" 10.5 "), 10.5);
  // Zero is a valid entry and differs from no value, which is what empty, negative and non-numeric
  // text give.
  EXPECT_EQ(leavePolicyDaysOf("0"), 0.0);
  EXPECT_EQ(leavePolicyDaysOf("ten"), std::nullopt);
  EXPECT_EQ(leavePolicyDaysOf("-2"), std::nullopt);
  EXPECT_EQ(leavePolicyDaysOf(""), std::nullopt);

  const LeaveBalance three = balance(21, 18, 0, 3);
  EXPECT_TRUE(leaveOverBalance(5, three));
  EXPECT_EQ(leaveRequestSummary(5, three), "5 working days - 3 of 21 left this year");
  // Without a known remainder no request can be over the balance, and the summary below leaves the
  // balance out although 21 days are entitled.
  EXPECT_FALSE(leaveOverBalance(5, balance(21, 0, 0, std::nullopt)));
  EXPECT_EQ(leaveRequestSummary(1, balance(21, 0, 0, std::nullopt)), "1 working day");
  // A reason of blanks is replaced by the label of the leave type; a real one is sent trimmed.
  EXPECT_EQ(leaveReasonSent("  ", "sick"), "Sick");
  EXPECT_EQ(leaveReasonSent(" Flu ", "sick"), "Flu");

  // An end date that cannot be parsed is shown as it was received, next to a start date that is
  // formatted.
  StaffLeaveRequest request = leave("pending", "2025-03-05", "not a date");
  request.leaveType = "annual";
  for (const auto& [days, text] : std::vector<std::pair<int, std::string>>{{1, "1 day"}, {0, "0 days"}, {2, "2 days"}}) {
    request.daysRequested = days;
    EXPECT_EQ(leaveRequestLine(request), "Annual - 5 Mar 2025 - not a date - " + text);
  }
}

}  // namespace
