/*
 * Works out, without drawing, what the payroll screens show: which actions are offered, how
 * payslips add up, which rows a search keeps, and the wording of facts and file names. The
 * functions keep no state between calls apart from a few constant tables and labels, so a screen
 * can call them again whenever its data changes. Status and line kinds arrive as plain strings,
 * compared exactly, and each chain of comparisons ends in a fallback for values it does not name.
 * The searches expect a key that has already been through payslipSearchKey.
 */
#include "screens/staff/payroll/pay_run_rules.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/local_time.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/payroll/new_pay_run_dialog.hpp"

namespace {

// Sums by key, kept in the order the keys first appear.
class PayRunRowSums {
 public:
  // Appends to the caller's vector and looks positions up in `index_`. The vector has to outlive
  // this object, and nothing else may add or remove rows meanwhile, or the stored positions would
  // be off.
  explicit PayRunRowSums(std::vector<PayRunSummaryRow>& rows) : rows_(rows) {}

  void add(const std::string& label, double amount) {
    // The size is the position a new row is about to get; for a known label try_emplace leaves the
    // stored position alone. Adding "Salary" 100, "Bonus" 20 and "Salary" 50 gives the rows
    // "Salary" 150 and "Bonus" 20, at positions 0 and 1.
    const auto [at, added] = index_.try_emplace(label, rows_.size());
    if (added) rows_.push_back(PayRunSummaryRow{.label = label});
    rows_[at->second].amount += amount;
  }

 private:
  std::vector<PayRunSummaryRow>& rows_;
  // Positions and not pointers, since a growing vector may move its rows.
  std::unordered_map<std::string, std::size_t> index_;
};

// Returned as a reference to a static string so that payRunSummary can choose between it and a
// payslip's own name without copying either.
const std::string& payRunNoDepartment() {
  static const std::string value = "No department";
  return value;
}
const std::string& payRunRepayments() {
  static const std::string value = kPayRunRepaymentsLabel;
  return value;
}

// Compares upper-case prefixes only: "ADV1" and "LN20" match, "adv1" does not.
bool payRunLineIsRepayment(const std::string& code) { return code.starts_with("ADV") || code.starts_with("LN"); }

// Only `text` is lowered, so `key` has to be in lower case already; "Ann" as a key would never be
// found, while "ann" is found in "Joanna".
bool payRunKeyWithin(const std::string& text, std::string_view key) {
  if (key.empty()) return true;
  // Skips the lower-case copy when the text is too short to hold the key.
  if (text.size() < key.size()) return false;
  return lowerText(text).find(key) != std::string::npos;
}

// Whole days, halves away from zero.
long payRunWholeDays(double days) { return std::lround(days); }

// The three flags are positional: enabled, primary, destructive. A call that sets `destructive`
// has to spell out `primary` as well.
PayRunActionItem payRunItem(PayRunAction action, std::string label, std::string icon, bool enabled, bool primary = false,
                            bool destructive = false) {
  return PayRunActionItem{.action = action, .label = std::move(label), .icon = std::move(icon), .primary = primary,
                          .destructive = destructive, .enabled = enabled};
}

}  // namespace

std::vector<PayRunActionItem> payRunActions(const PayRun& run, PayRunRights rights, bool busy) {
  // A running action switches off the items that depend on a right, but they stay in the list, so
  // the buttons do not jump about.
  const bool manage = rights.manage && !busy;
  const bool approve = rights.approve && !busy;
  auto registerItem = [] { return payRunItem(PayRunAction::payrollRegister, "Payroll register", "table_chart", true); };
  auto scheduleItem = [] { return payRunItem(PayRunAction::paymentSchedule, "Payment schedule", "account_balance", true); };
  // Used for draft and pending runs only; once a run is approved, cancelling is no longer offered.
  auto cancelItem = [&] { return payRunItem(PayRunAction::cancel, "Cancel pay run", "cancel", manage, false, true); };
  if (run.status == "draft") {
    // A draft without staff cannot be submitted, even by a user with the right.
    return {payRunItem(PayRunAction::submit, "Submit for approval", "send", manage && run.staffCount > 0, true),
            payRunItem(PayRunAction::recalculate, "Recalculate", "refresh", manage),
            payRunItem(PayRunAction::addEmployees, "Add employees", "person_add", manage),
            payRunItem(PayRunAction::rename, "Rename / pay day", "edit_calendar", manage),
            registerItem(),
            cancelItem()};
  }
  if (run.status == "pending") {
    // Approving needs the approve right, but sending back and cancelling need the manage right, so
    // a user with only one of them sees some items disabled.
    return {payRunItem(PayRunAction::approve, "Approve", "verified", approve, true),
            payRunItem(PayRunAction::sendBack, "Send back to draft", "undo", manage), registerItem(), cancelItem()};
  }
  if (run.status == "approved") {
    return {payRunItem(PayRunAction::recordPayment, "Record payment", "price_check", approve, true), scheduleItem(),
            registerItem(), payRunItem(PayRunAction::emailPayslips, "Email payslips", "forward_to_inbox", manage)};
  }
  if (run.status == "paid") {
    return {payRunItem(PayRunAction::emailPayslips, "Email payslips", "forward_to_inbox", manage, true), scheduleItem(),
            registerItem()};
  }
  // Reached by a status not named above, such as a cancelled run's; the register remains
  // available.
  return {registerItem()};
}

bool payRunRowsRemovable(const PayRun& run, PayRunRights rights) { return run.status == "draft" && rights.manage; }

// Example: a "Sales" payslip has "Salary" 1000 and a deduction coded "ADV1" of 50, and one without
// a department has "Salary" 800 and a deduction coded "LN2" of 30. The result is "Salary" 1800,
// one repayments row of 80, and the departments "Sales" and "No department" with a count of 1
// each.
PayRunSummary payRunSummary(const std::vector<StaffPayrollPeriod>& payslips) {
  PayRunSummary summary;
  PayRunRowSums earnings(summary.earnings);
  PayRunRowSums deductions(summary.deductions);
  PayRunRowSums employer(summary.employerCosts);
  std::unordered_map<std::string, std::size_t> departments;
  for (const StaffPayrollPeriod& payslip : payslips) {
    const std::string& name = payslip.departmentName.empty() ? payRunNoDepartment() : payslip.departmentName;
    const auto [at, added] = departments.try_emplace(name, summary.departments.size());
    if (added) summary.departments.push_back(PayRunDepartmentRow{.name = name});
    // Valid for this payslip only: the next new department may move the vector's elements.
    PayRunDepartmentRow& department = summary.departments[at->second];
    department.count += 1;
    department.gross += payslip.grossPay;
    department.net += payslip.netPay;
    for (const PayslipLine& line : payslip.lines) {
      // Only the label is replaced; the line's kind still decides which of the three lists it is
      // added to.
      const std::string& key = payRunLineIsRepayment(line.code) ? payRunRepayments() : line.label;
      if (line.kind == "earning") {
        earnings.add(key, line.amount);
      } else if (line.kind == "deduction") {
        deductions.add(key, line.amount);
      } else {
        // Takes each kind other than "earning" and "deduction", so a newly introduced kind would
        // be counted as an employer cost.
        employer.add(key, line.amount);
      }
    }
  }
  return summary;
}

// Trimming comes from the user's typing: " Ann " and "ann" give the same key, and blanks alone
// give an empty key, which matches everything.
std::string payslipSearchKey(std::string_view typed) { return lowerText(trimText(typed)); }

bool payslipMatchesRunSearch(const StaffPayrollPeriod& payslip, std::string_view key) {
  if (key.empty()) return true;
  return payRunKeyWithin(payslip.displayName(), key) || payRunKeyWithin(payslip.employeeId, key) ||
         payRunKeyWithin(payslip.departmentName, key);
}

bool payslipPassesTabFilter(const StaffPayrollPeriod& payslip, std::string_view status, std::string_view key) {
  // The status is tested first, so a search never brings back a payslip that the chip has ruled
  // out.
  if (status != "all" && payslip.status != status) return false;
  if (key.empty()) return true;
  return payRunKeyWithin(payslip.displayName(), key) || payRunKeyWithin(payslip.employeeId, key) ||
         payRunKeyWithin(payslip.payRunReference, key);
}

const std::vector<std::pair<std::string, std::string>>& payslipStatusFilters() {
  // The first of each pair is compared with the payslip's status in payslipPassesTabFilter, the
  // second is shown. "all" is no status but the value that function lets through.
  static const std::vector<std::pair<std::string, std::string>> filters{
      {"all", "All"}, {"draft", "Draft"}, {"pending", "Awaiting approval"}, {"approved", "Approved"}, {"paid", "Paid"}};
  return filters;
}

std::string payslipRowDetails(const StaffPayrollPeriod& payslip, bool showPeriod) {
  std::vector<std::string> parts;
  parts.push_back(showPeriod ? isoDateAsText(payslip.periodStart) + " - " + isoDateAsText(payslip.periodEnd) : payslip.employeeId);
  parts.push_back(payslip.departmentName);
  if (payslip.advanceDeduction > 0) parts.emplace_back("advance repayment");
  if (payslip.unpaidLeaveDays > 0) parts.push_back(fmt::format("{} unpaid day(s)", payRunWholeDays(payslip.unpaidLeaveDays)));
  // Removed before joining, so a missing department leaves no doubled separator: "E7", no
  // department and 2 unpaid days read "E7 - 2 unpaid day(s)".
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return fmt::format("{}", fmt::join(parts, " - "));
}

std::vector<StaffProfileListItem> addEmployeeCandidates(const std::vector<StaffProfileListItem>& staff, const PayRun& run) {
  std::vector<StaffProfileListItem> candidates;
  for (const StaffProfileListItem& member : staff) {
    if (member.status == "terminated") continue;
    // Matched on the staff identifier, so two employees with the same name are kept apart.
    const bool inRun = std::any_of(run.payslips.begin(), run.payslips.end(),
                                   [&member](const StaffPayrollPeriod& payslip) { return payslip.staff == member.id; });
    if (!inRun) candidates.push_back(member);
  }
  return candidates;
}

std::string addEmployeeTitle(const StaffProfileListItem& member) {
  // Trimming serves only the test: a name made of blanks counts as missing, and a real name is
  // returned as stored.
  return trimText(member.fullName).empty() ? member.employeeId : member.fullName;
}

std::string addEmployeeSubtitle(const StaffProfileListItem& member) {
  return member.employeeId + " - paid " + payRunFrequencyWords(member.payFrequency);
}

Date payRunEditDay(const PayRun& run, Date today) {
  if (run.payDate) return localDateOf(*run.payDate);
  if (run.periodEnd) return localDateOf(*run.periodEnd);
  return today;
}

std::string payRunRegisterFileName(const PayRun& run) {
  return FileSaveHelper::safeFileName("payroll_register_" + run.reference + ".xlsx");
}

std::string payRunScheduleFileName(const PayRun& run) {
  return FileSaveHelper::safeFileName("payment_schedule_" + run.reference + ".xlsx");
}

std::string payslipRoute(std::int64_t id) { return "/staff/payroll/payslips/" + std::to_string(id); }

std::string payslipPdfStem(const StaffPayrollPeriod& payslip) {
  const std::string number = payslip.payslipNumber.empty() ? std::to_string(payslip.id) : payslip.payslipNumber;
  return FileSaveHelper::safeFileName("payslip_" + number);
}

// The order of the calls is the order on the page, so a new fact goes where it should appear.
std::vector<std::pair<std::string, std::string>> payslipFacts(const StaffPayrollPeriod& payslip) {
  std::vector<std::pair<std::string, std::string>> facts{
      {"Pay type", codeTitle(payslip.payType)},
      {"Hours", PriceFormatter::formatWithoutSymbol(payslip.regularHours, 1) + " regular, " + PriceFormatter::formatWithoutSymbol(payslip.overtimeHours, 1) + " overtime"},
      {"Taxable pay", hrMoney(payslip.taxablePay)}};
  if (payslip.unpaidLeaveDays > 0) facts.emplace_back("Unpaid leave", fmt::format("{} day(s)", payRunWholeDays(payslip.unpaidLeaveDays)));
  for (const PayslipLine& line : payslip.employerLines()) facts.emplace_back(line.label + " (employer)", hrMoney(line.amount));
  facts.emplace_back("Pay run", payslip.payRunReference);
  // Goes by the payment date, not the status: without a date neither the day nor the method is
  // shown.
  if (!payslip.paymentDate.empty()) {
    facts.emplace_back("Paid", isoDateAsText(payslip.paymentDate) + " by " + codeTitle(payslip.paymentMethod));
  }
  if (!payslip.paymentReference.empty()) facts.emplace_back("Payment reference", payslip.paymentReference);
  if (!payslip.notes.empty()) facts.emplace_back("Notes", payslip.notes);
  return facts;
}

std::vector<PayslipActionItem> payslipActions(const StaffPayrollPeriod& payslip, bool mayManage, bool busy) {
  // For the actions that need both the manage right and no other action running; the PDF and the
  // link to the pay run are enabled regardless.
  const bool server = mayManage && !busy;
  std::vector<PayslipActionItem> actions{
      {.action = PayslipAction::viewPdf, .label = "View PDF", .icon = "picture_as_pdf", .primary = true, .enabled = true},
      {.action = PayslipAction::email, .label = "Email to employee", .icon = "forward_to_inbox", .enabled = server}};
  // Unlike a missing right, which only disables, a payslip that is no longer editable loses these
  // two actions altogether.
  if (payslip.isEditable()) {
    actions.push_back({.action = PayslipAction::oneOffDeduction, .label = "One-off deduction", .icon = "remove_circle_outline",
                       .enabled = server});
    actions.push_back({.action = PayslipAction::recalculate, .label = "Recalculate", .icon = "refresh", .enabled = server});
  }
  // A payslip that belongs to no pay run has nothing to open.
  if (payslip.payRun) {
    actions.push_back({.action = PayslipAction::openPayRun, .label = "Open pay run", .icon = "request_quote", .enabled = true});
  }
  return actions;
}
