/*
 * Reads payslips, pay runs, eligible staff and payroll settings, writes the settings and their tax
 * bands back, and computes the tax on a banded income. Reading walks tables expanded from macro
 * lists, while writing walks the hand-written kPayeBandBody and kPayrollSettingsBody, so a new
 * setting needs a row in both places to be saved. The pay-run action readers wrap these reads into
 * one result holding a message, a run and the staff left out. payeFor uses nothing but the bands
 * and the income it is given.
 */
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

// Copies the matching lines in their original order. The kind is compared exactly, so a line of
// any kind other than the three asked for below appears in none of those lists.
std::vector<PayslipLine> linesOfKind(const std::vector<PayslipLine>& lines, std::string_view kind) {
  std::vector<PayslipLine> picked;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(picked),
               [kind](const PayslipLine& line) { return line.kind == kind; });
  return picked;
}

// A band limit or rate as the settings save sends it: a whole number without decimals, else two.
std::string bandNumberText(double value) {
  // The finite check comes first because infinity equals its own floor and would pass as a whole
  // number. A limit of 300000 gives "300000".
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
  // An unlisted status is shown as it was sent rather than as an empty label.
  return std::string(status);
}

namespace {

const auto kPayslipLineFields = std::tuple{TAVRIN_PAYSLIP_LINE_FIELDS(TAVRIN_RECORD_FIELD, PayslipLine)};

}  // namespace

PayslipLine PayslipLine::fromJson(const json& json) { return readFields<PayslipLine>(json, kPayslipLineFields); }

namespace {

const auto kStaffPayrollPeriodFields = std::tuple{TAVRIN_STAFF_PAYROLL_PERIOD_FIELDS(TAVRIN_RECORD_FIELD, StaffPayrollPeriod)};

}  // namespace

StaffPayrollPeriod StaffPayrollPeriod::fromJson(const json& json) {
  requireObject(json, "a payslip");
  return readFields<StaffPayrollPeriod>(json, kStaffPayrollPeriodFields);
}

std::string StaffPayrollPeriod::displayName() const {
  // A name of blanks alone counts as missing, but a name that is used is returned untrimmed.
  return trimView(staffName).empty() ? employeeId : staffName;
}

std::vector<PayslipLine> StaffPayrollPeriod::earnings() const { return linesOfKind(lines, "earning"); }
std::vector<PayslipLine> StaffPayrollPeriod::deductionLines() const { return linesOfKind(lines, "deduction"); }
std::vector<PayslipLine> StaffPayrollPeriod::employerLines() const { return linesOfKind(lines, "employer"); }

namespace {

const auto kPayRunFields = std::tuple{TAVRIN_PAY_RUN_FIELDS(TAVRIN_RECORD_FIELD, PayRun)};

}  // namespace

PayRun PayRun::fromJson(const json& json) {
  requireObject(json, "a pay run");
  return readFields<PayRun>(json, kPayRunFields);
}

// Gives 0 for draft up to 3 for paid. A cancelled run or an unknown status gives -1, so check the
// result before using it as an index. The loop bound must follow the length of kSteps.
int PayRun::stepIndex() const {
  static constexpr std::string_view kSteps[] = {"draft", "pending", "approved", "paid"};
  for (int i = 0; i < 4; ++i) {
    if (status == kSteps[i]) return i;
  }
  return -1;
}

namespace {

const auto kSkippedStaffFields = std::tuple{TAVRIN_SKIPPED_STAFF_FIELDS(TAVRIN_RECORD_FIELD, SkippedStaff)};

}  // namespace

SkippedStaff SkippedStaff::fromJson(const json& json) { return readFields<SkippedStaff>(json, kSkippedStaffFields); }

PayRunActionResult PayRunActionResult::fromActionJson(const json& json) {
  requireObject(json, "a pay-run action answer");
  const JsonFields f(json);
  PayRunActionResult result;
  result.message = hr_read::text(f.value("message"));
  // Anything but an object under "pay_run" is passed over without an error, leaving payRun at its
  // default.
  if (const nlohmann::json* run = f.find("pay_run"); run != nullptr && run->is_object()) result.payRun = PayRun::fromJson(*run);
  // The three lists are joined in this order without removing duplicates, so someone listed under
  // two keys appears twice in `skipped`.
  for (const char* key : {"errors", "skipped", "failed"}) {
    auto rows = readListSkipping(f.value(key), SkippedStaff::fromJson);
    result.skipped.insert(result.skipped.end(), rows.begin(), rows.end());
  }
  return result;
}

// Here the answer itself is the pay run, not an object with a "pay_run" inside, and the message is
// fixed. The initializers run in order, so PayRun::fromJson refuses a non-object before the
// skipped list is looked up.
PayRunActionResult PayRunActionResult::fromCreatedJson(const json& json) {
  return {.message = "Pay run created",
          .payRun = PayRun::fromJson(json),
          .skipped = readListSkipping(JsonFields(json).value("skipped"), SkippedStaff::fromJson)};
}

namespace {

const auto kEligibleStaffFields = std::tuple{TAVRIN_ELIGIBLE_STAFF_FIELDS(TAVRIN_RECORD_FIELD, EligibleStaff)};

}  // namespace

EligibleStaff EligibleStaff::fromJson(const json& json) {
  return readFields<EligibleStaff>(json, kEligibleStaffFields);
}

namespace {

const auto kPayeBandFields = std::tuple{TAVRIN_PAYE_BAND_FIELDS(TAVRIN_RECORD_FIELD, PayeBand)};

}  // namespace

PayeBand PayeBand::fromJson(const json& json) { return readFields<PayeBand>(json, kPayeBandFields); }

namespace {

// Separate from the read table: a key renamed there has to be renamed here too, or a saved band
// would not read back.
const auto kPayeBandBody = std::tuple{
    writtenField("upto", &PayeBand::upto, Put::always, bandNumberText),
    writtenField("rate", &PayeBand::rate, Put::always, bandNumberText),
};

}  // namespace

nlohmann::ordered_json PayeBand::toJson() const { return writeFields(*this, kPayeBandBody); }

namespace {

const auto kPayrollSettingsFields = std::tuple{TAVRIN_PAYROLL_SETTINGS_FIELDS(TAVRIN_RECORD_FIELD, PayrollSettings)};

}  // namespace

PayrollSettings PayrollSettings::fromJson(const json& json) {
  requireObject(json, "the payroll settings");
  return readFields<PayrollSettings>(json, kPayrollSettingsFields);
}

PayrollSettings PayrollSettings::defaults() {
  // Designated initializers must follow the order in which the members are declared, so reordering
  // the settings' field rows means reordering these. Tax is switched on but there are no bands,
  // and payeFor gives 0 for an empty list.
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

// Rates, percentages and the salary multiple go out as two-decimal text, while the switches, whole
// numbers and plain texts use the default writer. A new decimal setting needs the twoDecimalText
// argument to match the others.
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

// Taxes each slice of income at its own band's rate, in percent. `upto` is a running limit on
// total income, not a band's width, so bands must come in ascending order. With 10% up to 1000,
// 20% up to 3000 and 30% beyond, an income of 4000 gives 100 + 400 + 300 = 800.
double payeFor(const std::vector<PayeBand>& bands, double taxable) {
  // Written as a negation so that NaN also returns 0, along with zero and negative income.
  if (!(taxable > 0)) return 0;
  double lower = 0;
  double tax = 0;
  for (const auto& band : bands) {
    // Ends the walk once the earlier bands cover the income: at exactly 1000 in the example, the
    // second band is not entered.
    if (band.upto && taxable <= lower) break;
    const double top = band.upto ? std::min(*band.upto, taxable) : taxable;
    // The guard matters for an open-ended band, which skips the check above: with an income of
    // 1500, `lower` is already 3000 there and the slice would be negative.
    if (top > lower) tax += (top - lower) * band.rate / 100;
    // A band without a limit takes all the remaining income, so any band after it is ignored. If
    // every band has a limit, income above the last one adds no tax.
    if (!band.upto) break;
    lower = *band.upto;
  }
  // Rounded once on the sum, so per-band rounding differences do not add up.
  return roundMoney(tax);
}
