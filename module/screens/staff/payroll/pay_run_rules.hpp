#pragma once
// What the pay-run page, its payslip rows, the payslips tab and the payslip page decide without drawing:
// the actions a pay run offers by status, rights and the busy flag; the summary of a run's payslips; the
// searches; the details line of a payslip row; the employees "Add employees" may offer; the facts and
// actions of a payslip; and the file names of the workbooks and the payslip PDF.
//
//   for (const PayRunActionItem& item : payRunActions(run, {.manage = true, .approve = true}, busy)) { ... }
//   const PayRunSummary summary = payRunSummary(run.payslips);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/staff/payroll.hpp"
#include "data/models/staff/staff_profile.hpp"

// ---- pay-run actions ----

enum class PayRunAction {
  submit,
  recalculate,
  addEmployees,
  rename,
  payrollRegister,
  cancel,
  approve,
  sendBack,
  recordPayment,
  paymentSchedule,
  emailPayslips,
};

struct PayRunRights {
  bool manage = false;   // may prepare payroll
  bool approve = false;  // may approve and pay
};

struct PayRunActionItem {
  PayRunAction action = PayRunAction::payrollRegister;
  std::string label = {};
  std::string icon = {};
  bool primary = false;
  bool destructive = false;
  bool enabled = false;

  bool operator==(const PayRunActionItem&) const = default;
};

// The actions of `run` in their order; a disabled one is still listed. The workbooks never wait on `busy`.
std::vector<PayRunActionItem> payRunActions(const PayRun& run, PayRunRights rights, bool busy);

// Whether a payslip row of `run` carries "Remove from pay run": a draft, seen by a user who may prepare
// payroll. The button is disabled while an action runs.
bool payRunRowsRemovable(const PayRun& run, PayRunRights rights);

// ---- the summary tab ----

struct PayRunSummaryRow {
  std::string label = {};
  double amount = 0;

  bool operator==(const PayRunSummaryRow&) const = default;
};

struct PayRunDepartmentRow {
  std::string name = {};
  int count = 0;
  double gross = 0;
  double net = 0;

  bool operator==(const PayRunDepartmentRow&) const = default;
};

// Each list keyed in the order of first appearance.
struct PayRunSummary {
  std::vector<PayRunSummaryRow> earnings = {};
  std::vector<PayRunSummaryRow> deductions = {};
  std::vector<PayRunSummaryRow> employerCosts = {};
  std::vector<PayRunDepartmentRow> departments = {};

  bool operator==(const PayRunSummary&) const = default;
};

inline constexpr const char* kPayRunRepaymentsLabel = "Advance & loan repayments";

// One pass over the payslips: departments ("No department" for an empty name) and, per line kind, the sums
// by label; lines whose code begins "ADV" or "LN" (exactly so) share the repayments row.
PayRunSummary payRunSummary(const std::vector<StaffPayrollPeriod>& payslips);

// ---- searches ----

// The search of the pay-run page, as typed: trimmed and lower-cased once per keystroke.
std::string payslipSearchKey(std::string_view typed);
// The pay-run page: an empty key, or the key within the display name, employee number or department.
bool payslipMatchesRunSearch(const StaffPayrollPeriod& payslip, std::string_view key);
// The payslips tab: the status filter ("all" or a status) and the key within the display name, employee
// number or pay-run reference.
bool payslipPassesTabFilter(const StaffPayrollPeriod& payslip, std::string_view status, std::string_view key);

// The payslips tab's status chips, in order.
const std::vector<std::pair<std::string, std::string>>& payslipStatusFilters();

// ---- the payslip row ----

// The muted line under a payslip row's name: the period (when `showPeriod`) or the employee number, the
// department, "advance repayment" and the unpaid days, the empty ones left out.
std::string payslipRowDetails(const StaffPayrollPeriod& payslip, bool showPeriod);
// Whether a payslip row `width` wide shows gross and deductions beside the net pay.
inline bool payslipRowWide(double width) { return width > 680; }

// ---- add employees ----

// The staff members not yet in `run` and not terminated, in the list's order.
std::vector<StaffProfileListItem> addEmployeeCandidates(const std::vector<StaffProfileListItem>& staff, const PayRun& run);
// The tick row of a candidate: its name (the employee number when the name is blank) and
// "<employee number> - paid <frequency in lower-case words>".
std::string addEmployeeTitle(const StaffProfileListItem& member);
std::string addEmployeeSubtitle(const StaffProfileListItem& member);

// ---- dates and names ----

// The day "Edit pay run" starts on: the pay day, else the end of the period, else `today`.
Date payRunEditDay(const PayRun& run, Date today);
// "payroll_register_R7.xlsx" and "payment_schedule_R7.xlsx", safe as file names.
std::string payRunRegisterFileName(const PayRun& run);
std::string payRunScheduleFileName(const PayRun& run);

// ---- the payslip page ----

// "/staff/payroll/payslips/5" for the payslip 5.
std::string payslipRoute(std::int64_t id);
// "payslip_" and the payslip number (its id when there is none), safe as a file name, without extension.
std::string payslipPdfStem(const StaffPayrollPeriod& payslip);
// The "Details" facts in order, the conditional ones only when they apply.
std::vector<std::pair<std::string, std::string>> payslipFacts(const StaffPayrollPeriod& payslip);

enum class PayslipAction { viewPdf, email, oneOffDeduction, recalculate, openPayRun };

struct PayslipActionItem {
  PayslipAction action = PayslipAction::viewPdf;
  std::string label = {};
  std::string icon = {};
  bool primary = false;
  bool enabled = false;

  bool operator==(const PayslipActionItem&) const = default;
};

// The payslip page's actions in order: the PDF and the pay run never wait on `busy` or the right.
std::vector<PayslipActionItem> payslipActions(const StaffPayrollPeriod& payslip, bool mayManage, bool busy);
