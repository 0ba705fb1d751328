#pragma once
// The payroll records as the server sends them: pay runs with their payslips and lines, what a pay-run
// action answers, the staff a new pay run may take, and the business's statutory payroll settings with
// their PAYE bands. The server computes every figure; the client computes only the PAYE preview of edited
// bands (`payeFor`).
//
// The readers are the tolerant `hr_read` ones, with the payroll flag (true only for true, 1 or "true").
// Only `PayrollSettings` and `PayeBand` are written back.
//
//   const PayRun run = PayRun::fromJson(answer);
//   steps.current = run.stepIndex();                       // -1 for a cancelled run
//   preview.text = hrMoney(payeFor(settings.payeBands, taxable));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

// The label of a pay-run or payslip status; a status outside the table is its own label.
std::string payRunStatusLabel(std::string_view status);

struct PayslipLine {
  std::string kind;  // "earning", "deduction" or "employer"
  std::string code;
  std::string label;
  double amount = 0;
  std::string note;

  static PayslipLine fromJson(const nlohmann::json& json);

  bool isEarning() const { return kind == "earning"; }
  bool isDeduction() const { return kind == "deduction"; }
  bool isEmployerCost() const { return kind == "employer"; }

  bool operator==(const PayslipLine&) const = default;
};

// One employee's payslip within a pay run.
struct StaffPayrollPeriod {
  std::int64_t id = 0;
  std::int64_t staff = 0;
  std::string staffName;   // "staff_full_name", else "staff_name"
  std::string employeeId;  // "employee_id", else "staff_name"
  std::string departmentName;
  std::string positionName;
  std::string payType;
  std::optional<std::int64_t> payRun;
  std::string payRunReference;
  std::string payslipNumber;
  std::string periodStart;  // year-month-day as sent
  std::string periodEnd;
  double regularHours = 0;
  double overtimeHours = 0;
  double unpaidLeaveDays = 0;
  double grossPay = 0;
  double taxablePay = 0;
  double advanceDeduction = 0;
  double manualDeductions = 0;
  double deductions = 0;
  double netPay = 0;
  std::string status;  // "draft", "pending", "approved", "paid"
  std::string statusDisplay;
  std::string paymentDate;
  std::string paymentMethod;
  std::string paymentReference;
  std::string notes;
  std::vector<PayslipLine> lines;

  static StaffPayrollPeriod fromJson(const nlohmann::json& json);

  // The staff name unless it is blank, else the employee id.
  std::string displayName() const;
  bool isEditable() const { return status == "draft" || status == "pending"; }
  std::vector<PayslipLine> earnings() const;
  std::vector<PayslipLine> deductionLines() const;
  std::vector<PayslipLine> employerLines() const;

  bool operator==(const StaffPayrollPeriod&) const = default;
};

struct PayRun {
  std::int64_t id = 0;
  std::string reference;
  std::string name;
  std::optional<Timestamp> periodStart;
  std::optional<Timestamp> periodEnd;
  std::string frequency;
  std::string frequencyDisplay;
  std::optional<Timestamp> payDate;
  std::string status;  // "draft", "pending", "approved", "paid", "cancelled"
  std::int64_t staffCount = 0;
  double grossTotal = 0;
  double deductionsTotal = 0;
  double netTotal = 0;
  double payeTotal = 0;
  double pensionEmployeeTotal = 0;
  double pensionEmployerTotal = 0;
  double employerCostTotal = 0;
  std::string approvedByName;
  std::string paymentMethod;
  std::vector<StaffPayrollPeriod> payslips;
  bool autoApproved = false;

  static PayRun fromJson(const nlohmann::json& json);

  bool isOpen() const { return status == "draft" || status == "pending"; }
  bool isPending() const { return status == "pending"; }
  bool isApproved() const { return status == "approved"; }
  bool isPaid() const { return status == "paid"; }
  bool isCancelled() const { return status == "cancelled"; }
  // 0 to 3 along "draft", "pending", "approved", "paid"; -1 for any other status.
  int stepIndex() const;
  std::string statusLabel() const { return payRunStatusLabel(status); }

  bool operator==(const PayRun&) const = default;
};

// A staff member an action left out, or failed for.
struct SkippedStaff {
  std::string name;
  std::string reason;  // "reason", else "error"

  static SkippedStaff fromJson(const nlohmann::json& json);

  bool operator==(const SkippedStaff&) const = default;
};

// What a pay-run action (or the creation of a pay run) answers.
struct PayRunActionResult {
  std::string message;
  std::optional<PayRun> payRun;
  std::vector<SkippedStaff> skipped;

  // An action's answer: its "message", its "pay_run" object, and its "errors", "skipped" and "failed" rows.
  static PayRunActionResult fromActionJson(const nlohmann::json& json);
  // The creation's answer: "Pay run created", the whole answer as the run, and its "skipped" rows.
  static PayRunActionResult fromCreatedJson(const nlohmann::json& json);

  bool operator==(const PayRunActionResult&) const = default;
};

// A staff member a new pay run may take.
struct EligibleStaff {
  std::int64_t id = 0;
  std::string employeeId;
  std::string name;
  std::string department;
  std::string payType;
  bool alreadyPaid = false;  // already has a payslip for the period

  static EligibleStaff fromJson(const nlohmann::json& json);

  bool operator==(const EligibleStaff&) const = default;
};

struct PayeBand {
  std::optional<double> upto;  // none: everything above the band before
  double rate = 0;             // per cent

  static PayeBand fromJson(const nlohmann::json& json);
  // "upto" (null when none) and "rate" as text: a whole number without decimals, else with two.
  nlohmann::ordered_json toJson() const;

  bool operator==(const PayeBand&) const = default;
};

struct PayrollSettings {
  bool payeEnabled = false;
  std::vector<PayeBand> payeBands;
  bool pensionEnabled = false;
  double pensionEmployeeRate = 0;
  double pensionEmployerRate = 0;
  std::string pensionBase;
  std::int64_t workingDaysPerMonth = 0;
  std::string defaultPaymentMethod;
  std::string payslipFooter;
  double advanceMaxPercent = 0;
  std::int64_t loanMaxMonths = 0;
  double loanMaxSalaryMultiple = 0;
  double loanInterestRate = 0;

  static PayrollSettings fromJson(const nlohmann::json& json);
  // The settings used when the business's own cannot be loaded.
  static PayrollSettings defaults();
  // All thirteen keys in order; rates and multiples as text with two decimals.
  nlohmann::ordered_json toJson() const;

  bool operator==(const PayrollSettings&) const = default;
};

// The PAYE on `taxable` over `bands` taken in list order (not sorted), rounded to cents half away from zero.
double payeFor(const std::vector<PayeBand>& bands, double taxable);
