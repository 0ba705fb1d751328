#include "data/models/staff/payroll.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/models/staff/hr_records.hpp"

namespace {

using json = nlohmann::json;

std::vector<PayslipLine> linesOfKind(const std::vector<PayslipLine>& lines, std::string_view kind) {
  std::vector<PayslipLine> picked;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(picked),
               [kind](const PayslipLine& line) { return line.kind == kind; });
  return picked;
}

// The first of the keys that is present and not null, else null.
const json& payrollFirstPresent(const JsonFields& fields, std::initializer_list<std::string_view> keys) {
  static const json none;
  const json* found = fields.findFirst(keys);
  return found != nullptr ? *found : none;
}

// A band limit or rate as the settings save sends it: a whole number without decimals, else two.
std::string bandNumberText(double value) {
  if (std::isfinite(value) && value == std::floor(value)) return fmt::format("{:.0f}", value);
  return twoDecimalText(value);
}

}  // namespace

std::string payRunStatusLabel(std::string_view status) {
  if (status == "draft") return "Draft";
  if (status == "pending") return "Awaiting approval";
  if (status == "approved") return "Approved";
  if (status == "paid") return "Paid";
  if (status == "cancelled") return "Cancelled";
  return std::string(status);
}

PayslipLine PayslipLine::fromJson(const json& json) {
  const JsonFields f(json);
  return {.kind = hr_read::text(f.value("kind")),
          .code = hr_read::text(f.value("code")),
          .label = hr_read::text(f.value("label")),
          .amount = hr_read::real(f.value("amount")),
          .note = hr_read::text(f.value("note"))};
}

StaffPayrollPeriod StaffPayrollPeriod::fromJson(const json& json) {
  requireObject(json, "a payslip");
  const JsonFields f(json);
  StaffPayrollPeriod p;
  p.id = hr_read::whole(f.value("id"));
  p.staff = hr_read::whole(f.value("staff"));
  p.staffName = hr_read::staffName(json);
  p.employeeId = hr_read::text(payrollFirstPresent(f, {"employee_id", "staff_name"}));
  p.departmentName = hr_read::text(f.value("department_name"));
  p.positionName = hr_read::text(f.value("position_name"));
  p.payType = hr_read::text(f.value("pay_type"));
  p.payRun = hr_read::optionalWhole(f.value("pay_run"));
  p.payRunReference = hr_read::text(f.value("pay_run_reference"));
  p.payslipNumber = hr_read::text(f.value("payslip_number"));
  p.periodStart = hr_read::text(f.value("period_start"));
  p.periodEnd = hr_read::text(f.value("period_end"));
  p.regularHours = hr_read::real(f.value("regular_hours"));
  p.overtimeHours = hr_read::real(f.value("overtime_hours"));
  p.unpaidLeaveDays = hr_read::real(f.value("unpaid_leave_days"));
  p.grossPay = hr_read::real(f.value("gross_pay"));
  p.taxablePay = hr_read::real(f.value("taxable_pay"));
  p.advanceDeduction = hr_read::real(f.value("advance_deduction"));
  p.manualDeductions = hr_read::real(f.value("manual_deductions"));
  p.deductions = hr_read::real(f.value("deductions"));
  p.netPay = hr_read::real(f.value("net_pay"));
  p.status = hr_read::text(f.value("status"));
  p.statusDisplay = hr_read::text(f.value("status_display"));
  p.paymentDate = hr_read::text(f.value("payment_date"));
  p.paymentMethod = hr_read::text(f.value("payment_method"));
  p.paymentReference = hr_read::text(f.value("payment_reference"));
  p.notes = hr_read::text(f.value("notes"));
  p.lines = readListSkipping(f.value("lines"), PayslipLine::fromJson);
  return p;
}

std::string StaffPayrollPeriod::displayName() const {
  return trimView(staffName).empty() ? employeeId : staffName;
}

std::vector<PayslipLine> StaffPayrollPeriod::earnings() const { return linesOfKind(lines, "earning"); }
std::vector<PayslipLine> StaffPayrollPeriod::deductionLines() const { return linesOfKind(lines, "deduction"); }
std::vector<PayslipLine> StaffPayrollPeriod::employerLines() const { return linesOfKind(lines, "employer"); }

PayRun PayRun::fromJson(const json& json) {
  requireObject(json, "a pay run");
  const JsonFields f(json);
  PayRun run;
  run.id = hr_read::whole(f.value("id"));
  run.reference = hr_read::text(f.value("reference"));
  run.name = hr_read::text(f.value("name"));
  run.periodStart = hr_read::date(f.value("period_start"));
  run.periodEnd = hr_read::date(f.value("period_end"));
  run.frequency = hr_read::text(f.value("frequency"));
  run.frequencyDisplay = hr_read::text(f.value("frequency_display"));
  run.payDate = hr_read::date(f.value("pay_date"));
  run.status = hr_read::text(f.value("status"));
  run.staffCount = hr_read::whole(f.value("staff_count"));
  run.grossTotal = hr_read::real(f.value("gross_total"));
  run.deductionsTotal = hr_read::real(f.value("deductions_total"));
  run.netTotal = hr_read::real(f.value("net_total"));
  run.payeTotal = hr_read::real(f.value("paye_total"));
  run.pensionEmployeeTotal = hr_read::real(f.value("pension_employee_total"));
  run.pensionEmployerTotal = hr_read::real(f.value("pension_employer_total"));
  run.employerCostTotal = hr_read::real(f.value("employer_cost_total"));
  run.approvedByName = hr_read::text(f.value("approved_by_name"));
  run.paymentMethod = hr_read::text(f.value("payment_method"));
  run.payslips = readListSkipping(f.value("payslips"), StaffPayrollPeriod::fromJson);
  run.autoApproved = hr_read::payrollFlag(f.value("auto_approved"));
  return run;
}

int PayRun::stepIndex() const {
  static constexpr std::string_view kSteps[] = {"draft", "pending", "approved", "paid"};
  for (int i = 0; i < 4; ++i) {
    if (status == kSteps[i]) return i;
  }
  return -1;
}

SkippedStaff SkippedStaff::fromJson(const json& json) {
  const JsonFields f(json);
  return {.name = hr_read::text(f.value("name")), .reason = hr_read::text(payrollFirstPresent(f, {"reason", "error"}))};
}

PayRunActionResult PayRunActionResult::fromActionJson(const json& json) {
  requireObject(json, "a pay-run action answer");
  const JsonFields f(json);
  PayRunActionResult result;
  result.message = hr_read::text(f.value("message"));
  if (const nlohmann::json* run = f.find("pay_run"); run != nullptr && run->is_object()) result.payRun = PayRun::fromJson(*run);
  for (const char* key : {"errors", "skipped", "failed"}) {
    auto rows = readListSkipping(f.value(key), SkippedStaff::fromJson);
    result.skipped.insert(result.skipped.end(), rows.begin(), rows.end());
  }
  return result;
}

PayRunActionResult PayRunActionResult::fromCreatedJson(const json& json) {
  return {.message = "Pay run created",
          .payRun = PayRun::fromJson(json),
          .skipped = readListSkipping(JsonFields(json).value("skipped"), SkippedStaff::fromJson)};
}

EligibleStaff EligibleStaff::fromJson(const json& json) {
  const JsonFields f(json);
  return {.id = hr_read::whole(f.value("id")),
          .employeeId = hr_read::text(f.value("employee_id")),
          .name = hr_read::text(f.value("name")),
          .department = hr_read::text(f.value("department")),
          .payType = hr_read::text(f.value("pay_type")),
          .alreadyPaid = hr_read::payrollFlag(f.value("already_paid"))};
}

PayeBand PayeBand::fromJson(const json& json) {
  const JsonFields f(json);
  return {.upto = hr_read::optionalReal(f.value("upto")), .rate = hr_read::real(f.value("rate"))};
}

nlohmann::ordered_json PayeBand::toJson() const {
  nlohmann::ordered_json band;
  band["upto"] = upto ? nlohmann::ordered_json(bandNumberText(*upto)) : nlohmann::ordered_json(nullptr);
  band["rate"] = bandNumberText(rate);
  return band;
}

PayrollSettings PayrollSettings::fromJson(const json& json) {
  requireObject(json, "the payroll settings");
  const JsonFields f(json);
  return {
      .payeEnabled = hr_read::payrollFlag(f.value("paye_enabled")),
      .payeBands = readListSkipping(f.value("paye_bands"), PayeBand::fromJson),
      .pensionEnabled = hr_read::payrollFlag(f.value("pension_enabled")),
      .pensionEmployeeRate = hr_read::real(f.value("pension_employee_rate")),
      .pensionEmployerRate = hr_read::real(f.value("pension_employer_rate")),
      .pensionBase = hr_read::text(f.value("pension_base")),
      .workingDaysPerMonth = hr_read::whole(f.value("working_days_per_month")),
      .defaultPaymentMethod = hr_read::text(f.value("default_payment_method")),
      .payslipFooter = hr_read::text(f.value("payslip_footer")),
      .advanceMaxPercent = hr_read::real(f.value("advance_max_percent")),
      .loanMaxMonths = hr_read::whole(f.value("loan_max_months")),
      .loanMaxSalaryMultiple = hr_read::real(f.value("loan_max_salary_multiple")),
      .loanInterestRate = hr_read::real(f.value("loan_interest_rate")),
  };
}

PayrollSettings PayrollSettings::defaults() {
  return {.payeEnabled = true,
          .payeBands = {},
          .pensionEnabled = false,
          .pensionEmployeeRate = 5.0,
          .pensionEmployerRate = 10.0,
          .pensionBase = "basic",
          .workingDaysPerMonth = 22,
          .defaultPaymentMethod = "bank_transfer",
          .payslipFooter = "",
          .advanceMaxPercent = 50.0,
          .loanMaxMonths = 12,
          .loanMaxSalaryMultiple = 3.0,
          .loanInterestRate = 0.0};
}

nlohmann::ordered_json PayrollSettings::toJson() const {
  nlohmann::ordered_json bands = nlohmann::ordered_json::array();
  for (const auto& band : payeBands) bands.push_back(band.toJson());
  nlohmann::ordered_json body;
  body["paye_enabled"] = payeEnabled;
  body["paye_bands"] = std::move(bands);
  body["pension_enabled"] = pensionEnabled;
  body["pension_employee_rate"] = twoDecimalText(pensionEmployeeRate);
  body["pension_employer_rate"] = twoDecimalText(pensionEmployerRate);
  body["pension_base"] = pensionBase;
  body["working_days_per_month"] = workingDaysPerMonth;
  body["default_payment_method"] = defaultPaymentMethod;
  body["payslip_footer"] = payslipFooter;
  body["advance_max_percent"] = twoDecimalText(advanceMaxPercent);
  body["loan_max_months"] = loanMaxMonths;
  body["loan_max_salary_multiple"] = twoDecimalText(loanMaxSalaryMultiple);
  body["loan_interest_rate"] = twoDecimalText(loanInterestRate);
  return body;
}

double payeFor(const std::vector<PayeBand>& bands, double taxable) {
  if (!(taxable > 0)) return 0;
  double lower = 0;
  double tax = 0;
  for (const auto& band : bands) {
    if (band.upto && taxable <= lower) break;
    const double top = band.upto ? std::min(*band.upto, taxable) : taxable;
    if (top > lower) tax += (top - lower) * band.rate / 100;
    if (!band.upto) break;
    lower = *band.upto;
  }
  return roundMoney(tax);
}
