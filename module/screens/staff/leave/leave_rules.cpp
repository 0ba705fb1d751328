/*
 * Works out the leave screens' day counts, request sets, balance test and texts in functions that
 * keep no changing state. The dialog's warning and summary and the page's figures and filters rest
 * on them, so a count and the list behind it follow one rule. The current time is passed in, not
 * read here.
 */
#include "screens/staff/leave/leave_rules.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"
#include "screens/staff/components/hr_ui.hpp"

// Both ends count: Monday to the next Sunday gives 5. An end before the start gives 0, which keeps
// Submit off in the dialog. Public holidays are not taken out.
int workingDaysBetween(Date start, Date end) {
  using namespace std::chrono;
  const sys_days first{start};
  const sys_days last{end};
  int count = 0;
  for (sys_days day = first; day <= last; day += days{1}) {
    const unsigned weekday = year_month_weekday{day}.weekday().iso_encoding();  // 1 Monday .. 7 Sunday
    if (weekday <= 5) ++count;
  }
  return count;
}

int workingDaysBetween(Timestamp start, Timestamp end) {
  // The local midnight of the end's date is never after the end, so the end's date always counts.
  return workingDaysBetween(localDateOf(start), localDateOf(end));
}

// Keeps start on or before end. With the 10th to the 12th chosen, a first day of the 15th gives 15
// to 15, while a last day of the 8th gives 10 to 10: the start is not pulled back.
void leaveDayPicked(bool first, Date picked, Date& start, Date& end) {
  const auto day = std::chrono::sys_days(picked);
  if (first) {
    start = picked;
    if (std::chrono::sys_days(end) < day) end = picked;
  } else {
    end = day < std::chrono::sys_days(start) ? start : picked;
  }
}

// The first of each pair is the code that is sent, the second its label. The dialog relies on the
// codes "annual" and "unpaid" by name.
const std::vector<std::pair<std::string, std::string>>& leaveTypes() {
  static const std::vector<std::pair<std::string, std::string>> types{
      {"annual", "Annual leave"},       {"sick", "Sick leave"},     {"maternity", "Maternity leave"},
      {"paternity", "Paternity leave"}, {"unpaid", "Unpaid leave"}, {"other", "Other"}};
  return types;
}

const std::vector<std::pair<std::string, std::string>>& leaveRequestSets() {
  static const std::vector<std::pair<std::string, std::string>> sets{
      {"pending", "To review"}, {"away", "Away today"}, {"upcoming", "Coming up"}, {"all", "All"}};
  return sets;
}

bool leaveRequestInSet(const StaffLeaveRequest& request, std::string_view key, Timestamp now) {
  if (key == "all") return true;
  if (key == "pending") return request.status == "pending";
  if (request.status != "approved") return false;
  const std::optional<Date> start = parseIsoDate(request.startDate);
  // A start date that cannot be read leaves an approved request under "all" alone.
  if (!start) return false;
  const Timestamp startAt = localMidnight(*start);
  // Leave that starts today began at midnight, so it is away and not upcoming.
  if (key == "upcoming") return startAt > now;
  if (key != "away") return false;
  const std::optional<Date> end = parseIsoDate(request.endDate);
  if (!end) return false;
  const Timestamp today = localMidnight(localDateOf(now));
  // The end day counts in full: leave ending on the 5th is still away at 15:00 on the 5th, and no
  // longer on the 6th.
  return startAt <= now && localMidnight(*end) >= today;
}

std::string leaveDayFigure(double days) {
  if (std::floor(days) == days) return fmt::format("{:.0f}", days);
  return PriceFormatter::formatWithoutSymbol(days, 1);
}

std::string leaveRequestLine(const StaffLeaveRequest& request) {
  const std::string type = request.leaveTypeDisplay.empty() ? codeTitle(request.leaveType) : request.leaveTypeDisplay;
  const std::string days = std::to_string(request.daysRequested) + (request.daysRequested == 1 ? " day" : " days");
  return type + " - " + isoDateAsText(request.startDate) + " - " + isoDateAsText(request.endDate) + " - " + days;
}

std::string leaveBalanceLine(const LeaveBalance& balance) {
  if (!balance.remaining) return leaveDayFigure(balance.taken) + " day(s) taken";
  std::string line = leaveDayFigure(*balance.remaining) + " left of " + leaveDayFigure(balance.entitled);
  if (balance.pending > 0) line += " - " + leaveDayFigure(balance.pending) + " pending";
  return line;
}

std::string leavePolicyLine(const LeavePolicy& policy) {
  const std::string days = policy.daysPerYear > 0
                               ? leaveDayFigure(policy.daysPerYear) + " " + countNoun(policy.daysPerYear, "day") + " a year"
                               : "No yearly limit";
  return days + " - " + (policy.isPaid ? "Paid" : "Unpaid - deducted from pay");
}

std::optional<double> leavePolicyDaysOf(std::string_view typed) {
  const std::optional<double> days = readTypedNumber(trimText(typed));
  // 0 passes, and leavePolicyLine shows it as no yearly limit. isfinite also stops a NaN, which
  // the test for a negative lets through.
  if (!days || *days < 0 || !std::isfinite(*days)) return std::nullopt;
  return days;
}

// An unknown balance, or one without a remaining figure, is never over. With 5 left, 5 days fit
// and 6 go over.
bool leaveOverBalance(int days, const std::optional<LeaveBalance>& balance) {
  return balance && balance->remaining && days > *balance->remaining;
}

std::string leaveRequestSummary(int days, const std::optional<LeaveBalance>& balance) {
  std::string summary = std::to_string(days) + " working day" + (days == 1 ? "" : "s");
  if (balance && balance->remaining) {
    summary += " - " + leaveDayFigure(*balance->remaining) + " of " + leaveDayFigure(balance->entitled) + " left this year";
  }
  return summary;
}

int leaveDaysRequested(int workingDays) { return std::clamp(workingDays, 1, 366); }

// A reason that is blank after trimming is replaced by a title made from the leave type's code.
std::string leaveReasonSent(std::string_view typed, const std::string& leaveType) {
  std::string reason = trimText(typed);
  return reason.empty() ? codeTitle(leaveType) : reason;
}
