/*
 * Turns the employee's own records into the text, buttons and flags that the self-service page
 * shows. The functions keep no state and read only their arguments, so a changed record needs
 * nothing more than another call. Day counts, payslip names and the reading of typed amounts are
 * passed on to the leave, payroll and advance helpers instead of being worked out again here. The
 * two live checks each fill a small struct in which the explaining line and the send flag come
 * from the same figures.
 */
#include "screens/staff/self_service/my_hr_rules.hpp"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "screens/staff/attendance/attendance_rules.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/leave/leave_rules.hpp"
#include "screens/staff/payroll/advance_dialog.hpp"
#include "screens/staff/payroll/pay_run_rules.hpp"

namespace {

// The non-empty parts joined by `separator`.
std::string myJoinFilled(const std::vector<std::string>& parts, const char* separator) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // Tests the text so far, not the index, so an empty first part leaves no leading separator:
    // {"", "Cook", "Kitchen"} gives "Cook - Kitchen". When every part is empty the result is
    // empty.
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

// A day figure rounded to whole days (half away from zero).
std::string myWholeDays(double days) { return fmt::format("{:.0f}", roundHalfAwayFromZero(days, 0) + 0.0); }

// Only a count of exactly 1 goes without the "s", so 0 reads "0 days". The word must take a plain
// "s" as its plural.
std::string myPlural(long long count, const char* word) { return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s"); }

}  // namespace

std::string myProfileSubtitle(const MySummary& me) { return myJoinFilled({me.employeeId, me.position, me.department}, " - "); }

std::vector<std::pair<std::string, std::string>> myProfileFacts(const MySummary& me) {
  // The account number decides, not the bank name: a bank name without a number falls through to
  // mobile money. With neither, the fact stays in the list with an empty value.
  std::string paidInto = !me.bankAccountNumber.empty() ? me.bankName + " " + me.bankAccountNumber
                                                       : myJoinFilled({me.mobileMoneyProvider, me.mobileMoneyNumber}, " ");
  return {{"Employment", me.employmentType},
          {"Paid", myJoinFilled({me.payType, lowerText(me.payFrequency)}, ", ")},
          {"Joined", attendanceDateText(me.dateHired)},
          {"Paid into", std::move(paidInto)}};
}

MyClockSection myClockSection(const MySummary& me) {
  // Must come first, because the last return dereferences the attendance record.
  if (!me.attendance) {
    return {.title = "Not clocked in", .subtitle = "Clock in when you start work.",
            .buttons = {{.label = "Clock in", .icon = "login", .action = "in", .success = "Clocked in", .primary = true}}};
  }
  // While on a break the only action is to end it; clocking out is offered again once the break is
  // over.
  if (me.isOnBreak()) {
    return {.title = "On a break", .subtitle = "",
            .buttons = {{.label = "End break", .icon = "play_arrow", .action = "break_end", .success = "Welcome back",
                         .primary = true}}};
  }
  return {.title = "Clocked in since " + attendanceTimeText(me.attendance->clockIn), .subtitle = "",
          .buttons = {{.label = "Clock out", .icon = "logout", .action = "out", .success = "Clocked out", .primary = true},
                      {.label = "Start break", .icon = "coffee", .action = "break_start", .success = "Enjoy your break"}}};
}

std::string myRemainingFigure(const std::optional<double>& remaining) { return remaining ? leaveDayFigure(*remaining) : "-"; }

std::string myBalanceLine(const MyLeaveBalance& balance) {
  // Without a remaining figure the entitlement and the waiting days are left out as well.
  if (!balance.remaining) return myWholeDays(balance.taken) + " day(s) taken";
  // Rounds, unlike myRemainingFigure, which keeps a decimal. The "+ 0.0" in myWholeDays turns a
  // rounded -0.0 into 0, so the line cannot read "-0 left".
  std::string line = myWholeDays(*balance.remaining) + " left of " + myWholeDays(balance.entitled);
  if (balance.pending > 0) line += " (" + myWholeDays(balance.pending) + " waiting)";
  return line;
}

std::optional<double> myBalanceShare(const MyLeaveBalance& balance) {
  // Leaves before the division below, so a zero or negative entitlement never becomes a divisor.
  if (balance.entitled <= 0) return std::nullopt;
  // Waiting days count as used: 12 taken and 2 waiting of 21 give about 0.67. Going over the
  // entitlement stays at 1, as with 20 taken and 4 waiting.
  return std::clamp((balance.taken + balance.pending) / balance.entitled, 0.0, 1.0);
}

std::string myLeaveTitle(const StaffLeaveRequest& request) {
  return request.leaveTypeDisplay + " - " + myPlural(request.daysRequested, "day");
}

std::string myLeaveSubtitle(const StaffLeaveRequest& request) {
  std::string line = isoDateAsText(request.startDate) + " - " + isoDateAsText(request.endDate);
  if (!request.rejectionReason.empty()) line += "\nDeclined: " + request.rejectionReason;
  return line;
}

std::string myClaimChipStatus(const std::string& status) {
  if (status == "reimbursed") return "paid";
  if (status == "submitted") return "pending";
  return status;
}

bool myClaimWithdrawable(const ExpenseClaim& claim) { return claim.status == "submitted" || claim.status == "draft"; }

std::string myLimitsLine(const MoneyLimits& limits) {
  std::vector<std::string> parts;
  // A limit that is not set adds no part, while the months and the interest are always named.
  if (limits.advanceMax) parts.push_back("Your advance limit: " + hrMoney(*limits.advanceMax));
  if (limits.loanMax) parts.push_back("Loan limit: " + hrMoney(*limits.loanMax));
  parts.push_back("Loans over up to " + countText(static_cast<double>(limits.loanMaxMonths), "month"));
  parts.push_back(limits.loanInterestRate > 0 ? PriceFormatter::formatWithoutSymbol(limits.loanInterestRate, 1) + "% interest"
                                              : "interest free");
  return myJoinFilled(parts, " - ");
}

std::string myAttendanceSummary(const std::vector<StaffAttendance>& records) {
  // The 0.0 start makes the running sum a double; a plain 0 would cut it to whole hours after each
  // record. Hours count whether or not the record is approved: 8 + 0.5, 8 and 6 give 22.5.
  const double hours = std::accumulate(records.begin(), records.end(), 0.0, [](double sum, const StaffAttendance& record) {
    return sum + record.regularHours + record.overtimeHours;
  });
  return fmt::format("{} recent record(s) - {} hours. Hours are paid once a manager approves them.", records.size(),
                     PriceFormatter::formatWithoutSymbol(hours, 1));
}

std::string myAttendanceState(const StaffAttendance& record) {
  // Tested before the approval, so an open record reads "In progress" whatever its approval flag
  // says.
  if (record.isOpen()) return "In progress";
  return record.isApproved ? "Approved" : "Waiting for approval";
}

MyLeaveCheck myLeaveCheck(const std::string& leaveType, Date firstDay, Date lastDay, const std::vector<MyLeaveBalance>& balances) {
  MyLeaveCheck check;
  check.workingDays = workingDaysBetween(firstDay, lastDay);
  const auto balance = std::find_if(balances.begin(), balances.end(),
                                    [&](const MyLeaveBalance& b) { return b.leaveType == leaveType; });
  check.line = myPlural(check.workingDays, "working day");
  // A type with no balance, or one without a remaining figure, skips this block: the line gives
  // only the working days and nothing counts as over the balance.
  if (balance != balances.end() && balance->remaining) {
    check.line += " - you have " + myWholeDays(*balance->remaining) + " left";
    // Only paid leave is held to its balance. The comparison uses the exact remaining days, not
    // the rounded figure in the line: 3 days against 2.5 is over.
    check.overBalance = balance->isPaid && check.workingDays > *balance->remaining;
  }
  // A range that holds no working day cannot be sent, even when the balance would allow it.
  check.canSend = check.workingDays >= 1 && !check.overBalance;
  return check;
}

double myAmountOf(const std::string& typed) { return advanceAmountOf(typed); }

int myLoanMonthsCap(const MoneyLimits& limits) { return advanceMonthsCap(limits.loanMaxMonths); }

int myLoanStartMonths(const MoneyLimits& limits) { return advanceStartMonths(limits.loanMaxMonths); }

MyMoneyCheck myMoneyCheck(bool loan, double amount, int months, const MoneyLimits& limits) {
  MyMoneyCheck check;
  check.limit = loan ? limits.loanMax : limits.advanceMax;
  // Without a limit no amount is over it.
  check.overLimit = check.limit && amount > *check.limit;
  // Charged once on the whole amount, whatever the months: 12,000 at a rate of 5 gives 600.
  check.interest = loan ? limits.loanInterestRate * amount / 100 : 0;
  check.canSend = amount > 0 && !check.overLimit;
  // The line stays empty for an amount not above 0, so an untouched field shows no message;
  // canSend is already false.
  if (amount <= 0) return check;
  if (check.overLimit) {
    check.line = "That is more than your limit.";
  } else if (!loan) {
    check.line = hrMoney(amount) + " will come off your next payslip.";
  } else {
    const double total = amount + check.interest;
    // Keeps the division below away from zero months. With the 600 above, 12,600 over 6 months
    // reads as 2,100 a month.
    const int over = std::max(1, months);
    check.line = "You pay back " + hrMoney(total);
    if (check.interest > 0) check.line += " (incl. " + hrMoney(check.interest) + " interest)";
    check.line += ": " + hrMoney(total / over) + " a month for " + myPlural(over, "month") + ".";
  }
  return check;
}

std::string myPayslipFileName(const StaffPayrollPeriod& payslip) { return payslipPdfStem(payslip) + ".pdf"; }

std::string myPayslipTitle(const StaffPayrollPeriod& payslip) { return "Payslip " + isoDateAsText(payslip.periodEnd); }
