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
#include "data/models/record_fields.hpp"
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

#define TAVRIN_MY_SUMMARY_FIELDS(F, R) \
  F(R, std::string, employeeId, {}, "employee_id", onValue(hr_read::text)) \
  F(R, std::string, name, {}, "name", onValue(hr_read::text)) \
  F(R, std::string, department, {}, "department", onValue(hr_read::text)) \
  F(R, std::string, position, {}, "position", onValue(hr_read::text)) \
  F(R, std::string, employmentType, {}, "employment_type", onValue(hr_read::text)) \
  F(R, std::string, status, {}, "status", onValue(hr_read::text)) \
  F(R, std::string, statusDisplay, {}, "status_display", onValue(hr_read::text)) \
  F(R, std::optional<Timestamp>, dateHired, {}, "date_hired", onValue(hr_read::date)) \
  F(R, std::string, payType, {}, "pay_type", onValue(hr_read::text)) \
  F(R, std::string, payFrequency, {}, "pay_frequency", onValue(hr_read::text)) \
  F(R, std::string, bankName, {}, "bank_name", onValue(hr_read::text)) \
  F(R, std::string, bankAccountNumber, {}, "bank_account_number", onValue(hr_read::text)) \
  F(R, std::string, mobileMoneyProvider, {}, "mobile_money_provider", onValue(hr_read::text)) \
  F(R, std::string, mobileMoneyNumber, {}, "mobile_money_number", onValue(hr_read::text)) \
  F(R, std::string, emergencyContactName, {}, "emergency_contact_name", onValue(hr_read::text)) \
  F(R, std::string, emergencyContactPhone, {}, "emergency_contact_phone", onValue(hr_read::text)) \
  F(R, std::optional<StaffAttendance>, attendance, {}) /* today's open record */ \
  F(R, std::vector<MyLeaveBalance>, leaveBalances, {}) \
  F(R, std::optional<StaffPayrollPeriod>, latestPayslip, {}) \
  F(R, double, moneyOwed, 0) \
  F(R, std::vector<MyShift>, upcomingShifts, {})
struct MySummary {
  TAVRIN_MY_SUMMARY_FIELDS(TAVRIN_RECORD_MEMBER, MySummary)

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
