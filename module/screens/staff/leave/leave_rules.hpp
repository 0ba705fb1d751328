#pragma once
// What the leave pages work out: the working days of a request, the sets of the requests tab, the day
// figures and lines of balances, policies and request cards, and the number a policy's days field holds.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/staff/hr_records.hpp"
#include "data/models/staff/staff_pay_records.hpp"

// The weekdays (Monday to Friday) among the calendar dates from `start`'s to `end`'s, both counted, in
// the device's local calendar; 0 when the end is before the start. Public holidays are not considered.
// A daylight-saving change counts each date once.
int workingDaysBetween(Timestamp start, Timestamp end);
int workingDaysBetween(Date start, Date end);

// A day picked for a leave request's first (`first`) or last day: a first day after the last moves the
// last day to it; a last day before the first becomes the first day.
void leaveDayPicked(bool first, Date picked, Date& start, Date& end);

// The leave types a request may be for, as (value sent, label), in the order they are offered.
const std::vector<std::pair<std::string, std::string>>& leaveTypes();

// The (key, label) sets of the requests tab, in the order of their chips.
const std::vector<std::pair<std::string, std::string>>& leaveRequestSets();
// Whether `request` belongs to the set `key` ("pending", "away", "upcoming", "all") at `now`, today
// being the local date of `now`.
bool leaveRequestInSet(const StaffLeaveRequest& request, std::string_view key, Timestamp now);

// A day figure: no decimals when whole (21), else 1 (10.5).
std::string leaveDayFigure(double days);
// "Annual leave - 5 Mar 2025 - 7 Mar 2025 - 3 days" for a request card.
std::string leaveRequestLine(const StaffLeaveRequest& request);
// "4 day(s) taken" without a remaining figure, else "3 left of 21" and " - 1.5 pending" when some is.
std::string leaveBalanceLine(const LeaveBalance& balance);
// "21 days a year - Paid", "No yearly limit - Unpaid - deducted from pay".
std::string leavePolicyLine(const LeavePolicy& policy);
// The number of days typed into a policy's field: trimmed, a number not below 0; none otherwise.
std::optional<double> leavePolicyDaysOf(std::string_view typed);

// Whether `days` working days are more than the balance has left (never when it has no remaining figure).
bool leaveOverBalance(int days, const std::optional<LeaveBalance>& balance);
// "5 working days - 3 of 21 left this year"; the part after the days only with a remaining figure.
std::string leaveRequestSummary(int days, const std::optional<LeaveBalance>& balance);
// The days sent with a request: the working days, limited to 1 to 366.
int leaveDaysRequested(int workingDays);
// The reason sent: the trimmed text, or the type's title when it is empty ("Sick" for "sick").
std::string leaveReasonSent(std::string_view typed, const std::string& leaveType);
