#include "data/models/staff/payroll.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/models/staff/hr_records.hpp"
#include "data/models/staff/staff_fields.hpp"

namespace {

using json = nlohmann::json;
namespace sf = staff_fields;

std::vector<PayslipLine> linesOfKind(const std::vector<PayslipLine>& lines, std::string_view kind) {
  std::vector<PayslipLine> picked;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(picked),
               [kind](const PayslipLine& line) { return line.kind == kind; });
  return picked;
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

namespace {

const auto kPayslipLineFields = std::tuple{
    jsonField("kind", &PayslipLine::kind, onValue(hr_read::text)),
    jsonField("code", &PayslipLine::code, onValue(hr_read::text)),
    jsonField("label", &PayslipLine::label, onValue(hr_read::text)),
    jsonField("amount", &PayslipLine::amount, onValue(hr_read::real)),
    jsonField("note", &PayslipLine::note, onValue(hr_read::text)),
};

}  // namespace

PayslipLine PayslipLine::fromJson(const json& json) { return readFields<PayslipLine>(json, kPayslipLineFields); }

namespace {

const auto kStaffPayrollPeriodFields = std::tuple{
    jsonField("id", &StaffPayrollPeriod::id, onValue(hr_read::whole)),
    jsonField("staff", &StaffPayrollPeriod::staff, onValue(hr_read::whole)),
    jsonField("staff_full_name", &StaffPayrollPeriod::staffName, sf::ofObject(hr_read::staffName)),
    jsonField("employee_id", &StaffPayrollPeriod::employeeId, orKey("staff_name", onValue(hr_read::text))),
    jsonField("department_name", &StaffPayrollPeriod::departmentName, onValue(hr_read::text)),
    jsonField("position_name", &StaffPayrollPeriod::positionName, onValue(hr_read::text)),
    jsonField("pay_type", &StaffPayrollPeriod::payType, onValue(hr_read::text)),
    jsonField("pay_run", &StaffPayrollPeriod::payRun, onValue(hr_read::optionalWhole)),
    jsonField("pay_run_reference", &StaffPayrollPeriod::payRunReference, onValue(hr_read::text)),
    jsonField("payslip_number", &StaffPayrollPeriod::payslipNumber, onValue(hr_read::text)),
    jsonField("period_start", &StaffPayrollPeriod::periodStart, onValue(hr_read::text)),
    jsonField("period_end", &StaffPayrollPeriod::periodEnd, onValue(hr_read::text)),
    jsonField("regular_hours", &StaffPayrollPeriod::regularHours, onValue(hr_read::real)),
    jsonField("overtime_hours", &StaffPayrollPeriod::overtimeHours, onValue(hr_read::real)),
    jsonField("unpaid_leave_days", &StaffPayrollPeriod::unpaidLeaveDays, onValue(hr_read::real)),
    jsonField("gross_pay", &StaffPayrollPeriod::grossPay, onValue(hr_read::real)),
    jsonField("taxable_pay", &StaffPayrollPeriod::taxablePay, onValue(hr_read::real)),
    jsonField("advance_deduction", &StaffPayrollPeriod::advanceDeduction, onValue(hr_read::real)),
    jsonField("manual_deductions", &StaffPayrollPeriod::manualDeductions, onValue(hr_read::real)),
    jsonField("deductions", &StaffPayrollPeriod::deductions, onValue(hr_read::real)),
    jsonField("net_pay", &StaffPayrollPeriod::netPay, onValue(hr_read::real)),
    jsonField("status", &StaffPayrollPeriod::status, onValue(hr_read::text)),
    jsonField("status_display", &StaffPayrollPeriod::statusDisplay, onValue(hr_read::text)),
    jsonField("payment_date", &StaffPayrollPeriod::paymentDate, onValue(hr_read::text)),
    jsonField("payment_method", &StaffPayrollPeriod::paymentMethod, onValue(hr_read::text)),
    jsonField("payment_reference", &StaffPayrollPeriod::paymentReference, onValue(hr_read::text)),
    jsonField("notes", &StaffPayrollPeriod::notes, onValue(hr_read::text)),
    jsonField("lines", &StaffPayrollPeriod::lines, field_read::listSkipping<PayslipLine>),
};

}  // namespace

StaffPayrollPeriod StaffPayrollPeriod::fromJson(const json& json) {
  requireObject(json, "a payslip");
  return readFields<StaffPayrollPeriod>(json, kStaffPayrollPeriodFields);
}

std::string StaffPayrollPeriod::displayName() const {
  return trimView(staffName).empty() ? employeeId : staffName;
}

std::vector<PayslipLine> StaffPayrollPeriod::earnings() const { return linesOfKind(lines, "earning"); }
std::vector<PayslipLine> StaffPayrollPeriod::deductionLines() const { return linesOfKind(lines, "deduction"); }
std::vector<PayslipLine> StaffPayrollPeriod::employerLines() const { return linesOfKind(lines, "employer"); }

namespace {

const auto kPayRunFields = std::tuple{
    jsonField("id", &PayRun::id, onValue(hr_read::whole)),
    jsonField("reference", &PayRun::reference, onValue(hr_read::text)),
    jsonField("name", &PayRun::name, onValue(hr_read::text)),
    jsonField("period_start", &PayRun::periodStart, onValue(hr_read::date)),
    jsonField("period_end", &PayRun::periodEnd, onValue(hr_read::date)),
    jsonField("frequency", &PayRun::frequency, onValue(hr_read::text)),
    jsonField("frequency_display", &PayRun::frequencyDisplay, onValue(hr_read::text)),
    jsonField("pay_date", &PayRun::payDate, onValue(hr_read::date)),
    jsonField("status", &PayRun::status, onValue(hr_read::text)),
    jsonField("staff_count", &PayRun::staffCount, onValue(hr_read::whole)),
    jsonField("gross_total", &PayRun::grossTotal, onValue(hr_read::real)),
    jsonField("deductions_total", &PayRun::deductionsTotal, onValue(hr_read::real)),
    jsonField("net_total", &PayRun::netTotal, onValue(hr_read::real)),
    jsonField("paye_total", &PayRun::payeTotal, onValue(hr_read::real)),
    jsonField("pension_employee_total", &PayRun::pensionEmployeeTotal, onValue(hr_read::real)),
    jsonField("pension_employer_total", &PayRun::pensionEmployerTotal, onValue(hr_read::real)),
    jsonField("employer_cost_total", &PayRun::employerCostTotal, onValue(hr_read::real)),
    jsonField("approved_by_name", &PayRun::approvedByName, onValue(hr_read::text)),
    jsonField("payment_method", &PayRun::paymentMethod, onValue(hr_read::text)),
    jsonField("payslips", &PayRun::payslips, field_read::listSkipping<StaffPayrollPeriod>),
    jsonField("auto_approved", &PayRun::autoApproved, onValue(hr_read::payrollFlag)),
};

}  // namespace

PayRun PayRun::fromJson(const json& json) {
  requireObject(json, "a pay run");
  return readFields<PayRun>(json, kPayRunFields);
}

int PayRun::stepIndex() const {
  static constexpr std::string_view kSteps[] = {"draft", "pending", "approved", "paid"};
  for (int i = 0; i < 4; ++i) {
    if (status == kSteps[i]) return i;
  }
  return -1;
}

namespace {

const auto kSkippedStaffFields = std::tuple{
    jsonField("name", &SkippedStaff::name, onValue(hr_read::text)),
    jsonField("reason", &SkippedStaff::reason, orKey("error", onValue(hr_read::text))),
};

}  // namespace

SkippedStaff SkippedStaff::fromJson(const json& json) { return readFields<SkippedStaff>(json, kSkippedStaffFields); }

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

namespace {

const auto kEligibleStaffFields = std::tuple{
    jsonField("id", &EligibleStaff::id, onValue(hr_read::whole)),
    jsonField("employee_id", &EligibleStaff::employeeId, onValue(hr_read::text)),
    jsonField("name", &EligibleStaff::name, onValue(hr_read::text)),
    jsonField("department", &EligibleStaff::department, onValue(hr_read::text)),
    jsonField("pay_type", &EligibleStaff::payType, onValue(hr_read::text)),
    jsonField("already_paid", &EligibleStaff::alreadyPaid, onValue(hr_read::payrollFlag)),
};

}  // namespace

EligibleStaff EligibleStaff::fromJson(const json& json) {
  return readFields<EligibleStaff>(json, kEligibleStaffFields);
}

namespace {

const auto kPayeBandFields = std::tuple{
    jsonField("upto", &PayeBand::upto, onValue(hr_read::optionalReal)),
    jsonField("rate", &PayeBand::rate, onValue(hr_read::real)),
};

}  // namespace

PayeBand PayeBand::fromJson(const json& json) { return readFields<PayeBand>(json, kPayeBandFields); }

namespace {

const auto kPayeBandBody = std::tuple{
    writtenField("upto", &PayeBand::upto, Put::always, bandNumberText),
    writtenField("rate", &PayeBand::rate, Put::always, bandNumberText),
};

}  // namespace

nlohmann::ordered_json PayeBand::toJson() const { return writeFields(*this, kPayeBandBody); }

namespace {

const auto kPayrollSettingsFields = std::tuple{
    jsonField("paye_enabled", &PayrollSettings::payeEnabled, onValue(hr_read::payrollFlag)),
    jsonField("paye_bands", &PayrollSettings::payeBands, field_read::listSkipping<PayeBand>),
    jsonField("pension_enabled", &PayrollSettings::pensionEnabled, onValue(hr_read::payrollFlag)),
    jsonField("pension_employee_rate", &PayrollSettings::pensionEmployeeRate, onValue(hr_read::real)),
    jsonField("pension_employer_rate", &PayrollSettings::pensionEmployerRate, onValue(hr_read::real)),
    jsonField("pension_base", &PayrollSettings::pensionBase, onValue(hr_read::text)),
    jsonField("working_days_per_month", &PayrollSettings::workingDaysPerMonth, onValue(hr_read::whole)),
    jsonField("default_payment_method", &PayrollSettings::defaultPaymentMethod, onValue(hr_read::text)),
    jsonField("payslip_footer", &PayrollSettings::payslipFooter, onValue(hr_read::text)),
    jsonField("advance_max_percent", &PayrollSettings::advanceMaxPercent, onValue(hr_read::real)),
    jsonField("loan_max_months", &PayrollSettings::loanMaxMonths, onValue(hr_read::whole)),
    jsonField("loan_max_salary_multiple", &PayrollSettings::loanMaxSalaryMultiple, onValue(hr_read::real)),
    jsonField("loan_interest_rate", &PayrollSettings::loanInterestRate, onValue(hr_read::real)),
};

}  // namespace

PayrollSettings PayrollSettings::fromJson(const json& json) {
  requireObject(json, "the payroll settings");
  return readFields<PayrollSettings>(json, kPayrollSettingsFields);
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

namespace {

const auto kPayrollSettingsBody = std::tuple{
    writtenField("paye_enabled", &PayrollSettings::payeEnabled),
    writtenField("paye_bands", &PayrollSettings::payeBands, Put::always, recordList),
    writtenField("pension_enabled", &PayrollSettings::pensionEnabled),
    writtenField("pension_employee_rate", &PayrollSettings::pensionEmployeeRate, Put::always, twoDecimalText),
    writtenField("pension_employer_rate", &PayrollSettings::pensionEmployerRate, Put::always, twoDecimalText),
    writtenField("pension_base", &PayrollSettings::pensionBase),
    writtenField("working_days_per_month", &PayrollSettings::workingDaysPerMonth),
    writtenField("default_payment_method", &PayrollSettings::defaultPaymentMethod),
    writtenField("payslip_footer", &PayrollSettings::payslipFooter),
    writtenField("advance_max_percent", &PayrollSettings::advanceMaxPercent, Put::always, twoDecimalText),
    writtenField("loan_max_months", &PayrollSettings::loanMaxMonths),
    writtenField("loan_max_salary_multiple", &PayrollSettings::loanMaxSalaryMultiple, Put::always, twoDecimalText),
    writtenField("loan_interest_rate", &PayrollSettings::loanInterestRate, Put::always, twoDecimalText),
};

}  // namespace

nlohmann::ordered_json PayrollSettings::toJson() const { return writeFields(*this, kPayrollSettingsBody); }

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
