#pragma once
// What the employee's own HR page works out from its records: the profile's lines and facts, the clock
// section by the open attendance record, the day figures of leave balances, the lines of requests, claims,
// limits and attendance, and the live checks of the leave and money request dialogs.

#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "data/models/staff/hr_records.hpp"
#include "data/models/staff/self_service.hpp"

// The tab names of "/me?tab=", in the order of the tabs.
inline constexpr const char* kMyHrTabNames[] = {"home", "leave", "payslips", "claims", "money", "attendance"};

// "E-7 - Cook - Kitchen": the staff number, position and department that are not empty.
std::string myProfileSubtitle(const MySummary& me);
// Employment, Paid, Joined and Paid into.
std::vector<std::pair<std::string, std::string>> myProfileFacts(const MySummary& me);

struct MyClockButton {
  std::string label;
  std::string icon;
  std::string action;   // sent as "action"
  std::string success;  // the snack bar after it
  bool primary = false;
  bool operator==(const MyClockButton&) const = default;
};
struct MyClockSection {
  std::string title;
  std::string subtitle;
  std::vector<MyClockButton> buttons;
};
// By the open attendance record: none, on a break, or clocked in.
MyClockSection myClockSection(const MySummary& me);

// A leave balance's remaining days as a tile shows them: none "-", whole 3 "3", else one decimal "2.5".
std::string myRemainingFigure(const std::optional<double>& remaining);
// "5 day(s) taken" without a remaining figure; else "3 left of 21" and " (2 waiting)" when some is
// pending; every figure rounded to whole days.
std::string myBalanceLine(const MyLeaveBalance& balance);
// The share of the entitlement taken or waiting (0 to 1); none without an entitlement.
std::optional<double> myBalanceShare(const MyLeaveBalance& balance);
// "Annual leave - 3 days"; "Sick leave - 1 day".
std::string myLeaveTitle(const StaffLeaveRequest& request);
// The two dates as "d MMM yyyy" (as received when they do not read), and "Declined: " with a reason.
std::string myLeaveSubtitle(const StaffLeaveRequest& request);

// The status colour of a claim: "reimbursed" as "paid", "submitted" as "pending", any other as itself.
std::string myClaimChipStatus(const std::string& status);
// Submitted and draft claims may still be withdrawn.
bool myClaimWithdrawable(const ExpenseClaim& claim);

// "Your advance limit: MK 5,000.00 - Loan limit: ... - Loans over up to 12 months - interest free".
std::string myLimitsLine(const MoneyLimits& limits);

// "3 recent record(s) - 22.5 hours. Hours are paid once a manager approves them."
std::string myAttendanceSummary(const std::vector<StaffAttendance>& records);
// "In progress" for an open record, else "Approved" or "Waiting for approval".
std::string myAttendanceState(const StaffAttendance& record);

// The leave request dialog's figures for the chosen type and days.
struct MyLeaveCheck {
  int workingDays = 0;
  bool overBalance = false;
  std::string line;  // "3 working days - you have 2 left"
  bool canSend = false;
};
MyLeaveCheck myLeaveCheck(const std::string& leaveType, Date firstDay, Date lastDay,
                          const std::vector<MyLeaveBalance>& balances);

// A typed amount of the request dialogs: every "," removed, as a decimal number; text that does not read
// counts as 0.
double myAmountOf(const std::string& typed);

// The advance or loan dialog's figures.
struct MyMoneyCheck {
  std::optional<double> limit;
  bool overLimit = false;  // an amount equal to the limit is allowed
  double interest = 0;     // a loan's, once on the whole amount
  std::string line;        // empty while the amount is not above 0
  bool canSend = false;
};
MyMoneyCheck myMoneyCheck(bool loan, double amount, int months, const MoneyLimits& limits);
// The months a loan may be repaid over, 1 up to the limit's maximum (at least 1), and where it starts.
int myLoanMonthsCap(const MoneyLimits& limits);
int myLoanStartMonths(const MoneyLimits& limits);

// "payslip_<number or id>.pdf", safe as a file name.
std::string myPayslipFileName(const StaffPayrollPeriod& payslip);
// "Payslip 30 Jun 2025" ("Payslip " and the end as received when it does not read as a date).
std::string myPayslipTitle(const StaffPayrollPeriod& payslip);
