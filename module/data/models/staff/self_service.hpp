#pragma once
// The employee's own HR records as the self-service endpoints send them: the summary of the staff record
// linked to the signed-in user (profile, pay account, today's open attendance, leave balances, latest
// payslip, money owed, this week's shifts), a shift, a leave balance, and the limits of advance and loan
// requests. Every reader is tolerant: a missing or unreadable value takes its default; only a nested
// attendance record that is not readable fails the summary (it reads strictly).
//
//   const MySummary me = MySummary::fromJson(answer);
//   if (me.isOnBreak()) ...

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/staff/attendance.hpp"
#include "data/models/staff/payroll.hpp"
#include "data/models/staff/staff_pay_records.hpp"

struct MyShift {
  std::optional<Timestamp> date = {};
  std::string start = "     ";  // always five characters: "08:00" of "08:00:00", "8:00 " of "8:00"
  std::string end = "     ";

  static MyShift fromJson(const nlohmann::json& json);
  // A time of day as sent, padded on the right with blanks to five characters and cut to five.
  static std::string fiveCharacters(const std::string& text);

  bool operator==(const MyShift&) const = default;
};

struct MyLeaveBalance {
  std::string leaveType = {};
  std::string label = {};
  double entitled = 0;
  double taken = 0;
  double pending = 0;
  std::optional<double> remaining = {};  // none: the type has no limit
  bool isPaid = true;               // false only for the JSON false

  static MyLeaveBalance fromJson(const nlohmann::json& json);

  bool operator==(const MyLeaveBalance&) const = default;
};

struct MySummary {
  std::string employeeId = {};
  std::string name = {};
  std::string department = {};
  std::string position = {};
  std::string employmentType = {};
  std::string status = {};
  std::string statusDisplay = {};
  std::optional<Timestamp> dateHired = {};
  std::string payType = {};
  std::string payFrequency = {};
  std::string bankName = {};
  std::string bankAccountNumber = {};
  std::string mobileMoneyProvider = {};
  std::string mobileMoneyNumber = {};
  std::string emergencyContactName = {};
  std::string emergencyContactPhone = {};
  std::optional<StaffAttendance> attendance = {};  // today's open record
  std::vector<MyLeaveBalance> leaveBalances = {};
  std::optional<StaffPayrollPeriod> latestPayslip = {};
  double moneyOwed = 0;
  std::vector<MyShift> upcomingShifts = {};

  // Throws `JsonReadError` when `attendance` is an object that does not read.
  static MySummary fromJson(const nlohmann::json& json);

  bool isOnBreak() const { return attendance && attendance->status == "on_break"; }

  bool operator==(const MySummary&) const = default;
};

struct MoneyLimits {
  std::optional<double> advanceMax = {};  // none: no limit
  std::optional<double> loanMax = {};
  std::int64_t loanMaxMonths = 12;   // 12 also when the text form is not a whole number ("6.0")
  double loanInterestRate = 0;       // percent of the loan, charged once

  static MoneyLimits fromJson(const nlohmann::json& json);

  bool operator==(const MoneyLimits&) const = default;
};

// The employee's advances and loans, and what they may ask for.
struct MyMoney {
  std::vector<SalaryAdvance> items = {};
  MoneyLimits limits = {};

  bool operator==(const MyMoney&) const = default;
};
