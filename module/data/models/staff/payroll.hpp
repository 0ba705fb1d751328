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
#include "data/models/record_fields.hpp"

// The label of a pay-run or payslip status; a status outside the table is its own label.
std::string payRunStatusLabel(std::string_view status);

#define TAVRIN_PAYSLIP_LINE_FIELDS(F, R) \
  F(R, std::string, kind, {}, "kind", onValue(hr_read::text)) /* "earning", "deduction" or "employer" */ \
  F(R, std::string, code, {}, "code", onValue(hr_read::text)) \
  F(R, std::string, label, {}, "label", onValue(hr_read::text)) \
  F(R, double, amount, 0, "amount", onValue(hr_read::real)) \
  F(R, std::string, note, {}, "note", onValue(hr_read::text))
struct PayslipLine {
  TAVRIN_PAYSLIP_LINE_FIELDS(TAVRIN_RECORD_MEMBER, PayslipLine)

  static PayslipLine fromJson(const nlohmann::json& json);

  bool isEarning() const { return kind == "earning"; }
  bool isDeduction() const { return kind == "deduction"; }
  bool isEmployerCost() const { return kind == "employer"; }

  bool operator==(const PayslipLine&) const = default;
};

// One employee's payslip within a pay run.
#define TAVRIN_STAFF_PAYROLL_PERIOD_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::int64_t, staff, 0, "staff", onValue(hr_read::whole)) \
  F(R, std::string, staffName, {}, "staff_full_name", sf::ofObject(hr_read::staffName)) /* "staff_full_name", else "staff_name" */ \
  F(R, std::string, employeeId, {}, "employee_id", orKey("staff_name", onValue(hr_read::text))) /* "employee_id", else "staff_name" */ \
  F(R, std::string, departmentName, {}, "department_name", onValue(hr_read::text)) \
  F(R, std::string, positionName, {}, "position_name", onValue(hr_read::text)) \
  F(R, std::string, payType, {}, "pay_type", onValue(hr_read::text)) \
  F(R, std::optional<std::int64_t>, payRun, {}, "pay_run", onValue(hr_read::optionalWhole)) \
  F(R, std::string, payRunReference, {}, "pay_run_reference", onValue(hr_read::text)) \
  F(R, std::string, payslipNumber, {}, "payslip_number", onValue(hr_read::text)) \
  F(R, std::string, periodStart, {}, "period_start", onValue(hr_read::text)) /* year-month-day as sent */ \
  F(R, std::string, periodEnd, {}, "period_end", onValue(hr_read::text)) \
  F(R, double, regularHours, 0, "regular_hours", onValue(hr_read::real)) \
  F(R, double, overtimeHours, 0, "overtime_hours", onValue(hr_read::real)) \
  F(R, double, unpaidLeaveDays, 0, "unpaid_leave_days", onValue(hr_read::real)) \
  F(R, double, grossPay, 0, "gross_pay", onValue(hr_read::real)) \
  F(R, double, taxablePay, 0, "taxable_pay", onValue(hr_read::real)) \
  F(R, double, advanceDeduction, 0, "advance_deduction", onValue(hr_read::real)) \
  F(R, double, manualDeductions, 0, "manual_deductions", onValue(hr_read::real)) \
  F(R, double, deductions, 0, "deductions", onValue(hr_read::real)) \
  F(R, double, netPay, 0, "net_pay", onValue(hr_read::real)) \
  F(R, std::string, status, {}, "status", onValue(hr_read::text)) /* "draft", "pending", "approved", "paid" */ \
  F(R, std::string, statusDisplay, {}, "status_display", onValue(hr_read::text)) \
  F(R, std::string, paymentDate, {}, "payment_date", onValue(hr_read::text)) \
  F(R, std::string, paymentMethod, {}, "payment_method", onValue(hr_read::text)) \
  F(R, std::string, paymentReference, {}, "payment_reference", onValue(hr_read::text)) \
  F(R, std::string, notes, {}, "notes", onValue(hr_read::text)) \
  F(R, std::vector<PayslipLine>, lines, {}, "lines", field_read::listSkipping<PayslipLine>)
struct StaffPayrollPeriod {
  TAVRIN_STAFF_PAYROLL_PERIOD_FIELDS(TAVRIN_RECORD_MEMBER, StaffPayrollPeriod)

  static StaffPayrollPeriod fromJson(const nlohmann::json& json);

  // The staff name unless it is blank, else the employee id.
  std::string displayName() const;
  bool isEditable() const { return status == "draft" || status == "pending"; }
  std::vector<PayslipLine> earnings() const;
  std::vector<PayslipLine> deductionLines() const;
  std::vector<PayslipLine> employerLines() const;

  bool operator==(const StaffPayrollPeriod&) const = default;
};

#define TAVRIN_PAY_RUN_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, reference, {}, "reference", onValue(hr_read::text)) \
  F(R, std::string, name, {}, "name", onValue(hr_read::text)) \
  F(R, std::optional<Timestamp>, periodStart, {}, "period_start", onValue(hr_read::date)) \
  F(R, std::optional<Timestamp>, periodEnd, {}, "period_end", onValue(hr_read::date)) \
  F(R, std::string, frequency, {}, "frequency", onValue(hr_read::text)) \
  F(R, std::string, frequencyDisplay, {}, "frequency_display", onValue(hr_read::text)) \
  F(R, std::optional<Timestamp>, payDate, {}, "pay_date", onValue(hr_read::date)) \
  F(R, std::string, status, {}, "status", onValue(hr_read::text)) /* "draft", "pending", "approved", "paid", "cancelled" */ \
  F(R, std::int64_t, staffCount, 0, "staff_count", onValue(hr_read::whole)) \
  F(R, double, grossTotal, 0, "gross_total", onValue(hr_read::real)) \
  F(R, double, deductionsTotal, 0, "deductions_total", onValue(hr_read::real)) \
  F(R, double, netTotal, 0, "net_total", onValue(hr_read::real)) \
  F(R, double, payeTotal, 0, "paye_total", onValue(hr_read::real)) \
  F(R, double, pensionEmployeeTotal, 0, "pension_employee_total", onValue(hr_read::real)) \
  F(R, double, pensionEmployerTotal, 0, "pension_employer_total", onValue(hr_read::real)) \
  F(R, double, employerCostTotal, 0, "employer_cost_total", onValue(hr_read::real)) \
  F(R, std::string, approvedByName, {}, "approved_by_name", onValue(hr_read::text)) \
  F(R, std::string, paymentMethod, {}, "payment_method", onValue(hr_read::text)) \
  F(R, std::vector<StaffPayrollPeriod>, payslips, {}, "payslips", field_read::listSkipping<StaffPayrollPeriod>) \
  F(R, bool, autoApproved, false, "auto_approved", onValue(hr_read::payrollFlag))
struct PayRun {
  TAVRIN_PAY_RUN_FIELDS(TAVRIN_RECORD_MEMBER, PayRun)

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
#define TAVRIN_SKIPPED_STAFF_FIELDS(F, R) \
  F(R, std::string, name, {}, "name", onValue(hr_read::text)) \
  F(R, std::string, reason, {}, "reason", orKey("error", onValue(hr_read::text))) /* "reason", else "error" */
struct SkippedStaff {
  TAVRIN_SKIPPED_STAFF_FIELDS(TAVRIN_RECORD_MEMBER, SkippedStaff)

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
#define TAVRIN_ELIGIBLE_STAFF_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, employeeId, {}, "employee_id", onValue(hr_read::text)) \
  F(R, std::string, name, {}, "name", onValue(hr_read::text)) \
  F(R, std::string, department, {}, "department", onValue(hr_read::text)) \
  F(R, std::string, payType, {}, "pay_type", onValue(hr_read::text)) \
  F(R, bool, alreadyPaid, false, "already_paid", onValue(hr_read::payrollFlag)) /* already has a payslip for the period */
struct EligibleStaff {
  TAVRIN_ELIGIBLE_STAFF_FIELDS(TAVRIN_RECORD_MEMBER, EligibleStaff)

  static EligibleStaff fromJson(const nlohmann::json& json);

  bool operator==(const EligibleStaff&) const = default;
};

#define TAVRIN_PAYE_BAND_FIELDS(F, R) \
  F(R, std::optional<double>, upto, {}, "upto", onValue(hr_read::optionalReal)) /* none: everything above the band before */ \
  F(R, double, rate, 0, "rate", onValue(hr_read::real)) /* per cent */
struct PayeBand {
  TAVRIN_PAYE_BAND_FIELDS(TAVRIN_RECORD_MEMBER, PayeBand)

  static PayeBand fromJson(const nlohmann::json& json);
  // "upto" (null when none) and "rate" as text: a whole number without decimals, else with two.
  nlohmann::ordered_json toJson() const;

  bool operator==(const PayeBand&) const = default;
};

#define TAVRIN_PAYROLL_SETTINGS_FIELDS(F, R) \
  F(R, bool, payeEnabled, false, "paye_enabled", onValue(hr_read::payrollFlag)) \
  F(R, std::vector<PayeBand>, payeBands, {}, "paye_bands", field_read::listSkipping<PayeBand>) \
  F(R, bool, pensionEnabled, false, "pension_enabled", onValue(hr_read::payrollFlag)) \
  F(R, double, pensionEmployeeRate, 0, "pension_employee_rate", onValue(hr_read::real)) \
  F(R, double, pensionEmployerRate, 0, "pension_employer_rate", onValue(hr_read::real)) \
  F(R, std::string, pensionBase, {}, "pension_base", onValue(hr_read::text)) \
  F(R, std::int64_t, workingDaysPerMonth, 0, "working_days_per_month", onValue(hr_read::whole)) \
  F(R, std::string, defaultPaymentMethod, {}, "default_payment_method", onValue(hr_read::text)) \
  F(R, std::string, payslipFooter, {}, "payslip_footer", onValue(hr_read::text)) \
  F(R, double, advanceMaxPercent, 0, "advance_max_percent", onValue(hr_read::real)) \
  F(R, std::int64_t, loanMaxMonths, 0, "loan_max_months", onValue(hr_read::whole)) \
  F(R, double, loanMaxSalaryMultiple, 0, "loan_max_salary_multiple", onValue(hr_read::real)) \
  F(R, double, loanInterestRate, 0, "loan_interest_rate", onValue(hr_read::real))
struct PayrollSettings {
  TAVRIN_PAYROLL_SETTINGS_FIELDS(TAVRIN_RECORD_MEMBER, PayrollSettings)

  static PayrollSettings fromJson(const nlohmann::json& json);
  // The settings used when the business's own cannot be loaded.
  static PayrollSettings defaults();
  // All thirteen keys in order; rates and multiples as text with two decimals.
  nlohmann::ordered_json toJson() const;

  bool operator==(const PayrollSettings&) const = default;
};

// The PAYE on `taxable` over `bands` taken in list order (not sorted), rounded to cents half away from zero.
double payeFor(const std::vector<PayeBand>& bands, double taxable);
