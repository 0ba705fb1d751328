/*
 * Defines the value records for advances, leave, pay components, wage entries and the HR overview.
 * Each field macro lists a record's members once and is expanded twice: here into the members, and
 * in the source file into the table that `fromJson` walks, so a member and its key change
 * together. The two small row types without a macro are filled directly by the code that reads the
 * list holding them. Balances nest inside a staff member's record, while the overview gathers
 * counts, leave rows, trend points and the latest pay run. The helper methods only derive answers
 * from members already read and change nothing.
 */
#pragma once
// The payroll records around pay runs: salary advances and staff loans with their repayments, leave
// policies and balances, pay components and their assignment to staff, wage entries, and the HR overview.
// They read with the payroll rules of `hr_read` (see payroll.hpp); only the HR overview can fail, when one
// of its nested groups is a value that is not an object.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"
#include "data/models/staff/payroll.hpp"

// Has no reader of its own: `SalaryAdvance::fromJson` builds it and keeps only the amount of each
// repayment row.
struct AdvanceRepaymentRow {
  double amount = 0;

  bool operator==(const AdvanceRepaymentRow&) const = default;
};

// A salary advance ("advance") or a staff loan ("loan").
#define TAVRIN_SALARY_ADVANCE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, staffName, {}, "staff_name", onValue(hr_read::text)) \
  F(R, std::string, kind, {}, "kind", onValue(hr_read::text)) \
  F(R, std::string, kindDisplay, {}, "kind_display", onValue(hr_read::text)) \
  F(R, std::string, reference, {}, "reference", onValue(hr_read::text)) \
  F(R, double, amount, 0, "amount", onValue(hr_read::real)) \
  F(R, double, installment, 0, "installment", onValue(hr_read::real)) \
  F(R, double, balance, 0, "balance", onValue(hr_read::real)) \
  F(R, double, repaid, 0, "repaid", onValue(hr_read::real)) \
  F(R, std::optional<Timestamp>, issuedOn, {}, "issued_on", onValue(hr_read::date)) \
  F(R, std::string, reason, {}, "reason", onValue(hr_read::text)) \
  F(R, std::string, status, {}, "status", onValue(hr_read::text)) /* "requested", "approved", "active", "settled", "rejected", "cancelled" */ \
  F(R, std::string, statusDisplay, {}, "status_display", onValue(hr_read::text)) \
  F(R, std::vector<AdvanceRepaymentRow>, repayments, {}) \
  F(R, std::int64_t, repaymentMonths, 1) /* 0 or absent reads 1 */ \
  F(R, double, interestRate, 0) \
  F(R, double, interestAmount, 0) \
  F(R, double, totalRepayable, 0) \
  F(R, std::string, decisionNote, {})
// The macro's last six rows carry no key, so the table cannot read them and `fromJson` assigns
// them by hand; a new row without a key keeps its default until it is added there too. The sums
// come as sent, and nothing here checks that `repaid`, `balance` and `totalRepayable` agree.
struct SalaryAdvance {
  // Expands each row into a member, so the order of the rows is also the order of declaration and
  // of comparison.
  TAVRIN_SALARY_ADVANCE_FIELDS(TAVRIN_RECORD_MEMBER, SalaryAdvance)

  static SalaryAdvance fromJson(const nlohmann::json& json);

  // The status tests compare exact text, so "Requested" would not match. For "settled", "rejected"
  // and "cancelled" all three tests answer false, and so they do for an empty or unknown status.
  bool isRequested() const { return status == "requested"; }
  bool isApproved() const { return status == "approved"; }
  bool isActive() const { return status == "active"; }
  // False for an empty or unknown kind as well, so a false answer does not prove that the record
  // is an advance.
  bool isLoan() const { return kind == "loan"; }
  // The share repaid (0 to 1) of the total repayable, or of the amount when there is no total.
  double progress() const;

  // Compares member by member, with doubles compared exactly and the repayments by length and
  // order.
  bool operator==(const SalaryAdvance&) const = default;
};

// The label comes from "leave_type_display", unlike a balance, whose label comes from "label". The
// type's code is not kept, so a policy cannot be matched to a balance by `leaveType`.
#define TAVRIN_LEAVE_POLICY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, label, {}, "leave_type_display", onValue(hr_read::text)) /* "leave_type_display" */ \
  F(R, double, daysPerYear, 0, "days_per_year", onValue(hr_read::real)) \
  F(R, bool, isPaid, false, "is_paid", onValue(hr_read::payrollFlag)) \
  F(R, bool, isActive, false, "is_active", onValue(hr_read::payrollFlag))
// Both flags are true only for true, 1 or "true", so a policy sent without them reads as unpaid
// and inactive. The self-service balance goes the other way and counts as paid unless told
// otherwise.
struct LeavePolicy {
  TAVRIN_LEAVE_POLICY_FIELDS(TAVRIN_RECORD_MEMBER, LeavePolicy)

  static LeavePolicy fromJson(const nlohmann::json& json);

  bool operator==(const LeavePolicy&) const = default;
};

// `remaining` may be none, which is not the same as 0 days left, so it has to be tested before
// use.
#define TAVRIN_LEAVE_BALANCE_FIELDS(F, R) \
  F(R, std::string, leaveType, {}, "leave_type", onValue(hr_read::text)) \
  F(R, std::string, label, {}, "label", onValue(hr_read::text)) \
  F(R, double, entitled, 0, "entitled", onValue(hr_read::real)) \
  F(R, double, taken, 0, "taken", onValue(hr_read::real)) \
  F(R, double, pending, 0, "pending", onValue(hr_read::real)) \
  F(R, std::optional<double>, remaining, {}, "remaining", onValue(hr_read::optionalReal))
// `remaining` is read from the answer and not worked out from `entitled`, `taken` and `pending`;
// code that changes one of these must not expect the others to follow.
struct LeaveBalance {
  TAVRIN_LEAVE_BALANCE_FIELDS(TAVRIN_RECORD_MEMBER, LeaveBalance)

  static LeaveBalance fromJson(const nlohmann::json& json);

  // The share of the entitlement taken (0 to 1); 0 without an entitlement.
  double usedShare() const;

  bool operator==(const LeaveBalance&) const = default;
};

// Each row of "balances" becomes a `LeaveBalance` through that type's own reader, so a field added
// there appears here without a change to this macro.
#define TAVRIN_STAFF_LEAVE_BALANCES_FIELDS(F, R) \
  F(R, std::string, employeeId, {}, "employee_id", onValue(hr_read::text)) \
  F(R, std::string, name, {}, "name", onValue(hr_read::text)) \
  F(R, std::string, department, {}, "department", onValue(hr_read::text)) \
  F(R, std::vector<LeaveBalance>, balances, {}, "balances", field_read::listSkipping<LeaveBalance>)
// The balances keep the order of the answer, and nothing removes duplicates; when a leave type
// appears twice, `of` finds the earlier one.
struct StaffLeaveBalances {
  TAVRIN_STAFF_LEAVE_BALANCES_FIELDS(TAVRIN_RECORD_MEMBER, StaffLeaveBalances)

  static StaffLeaveBalances fromJson(const nlohmann::json& json);

  // The first balance of that leave type, or none.
  std::optional<LeaveBalance> of(std::string_view leaveType) const;

  bool operator==(const StaffLeaveBalances&) const = default;
};

// `amount` has no meaning without `calculation`: 5 is a sum of money under "fixed" but five per
// cent of basic pay under "percent_of_basic". Code that shows or adds up amounts must look at the
// calculation first.
#define TAVRIN_PAY_COMPONENT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, name, {}, "name", onValue(hr_read::text)) \
  F(R, std::string, code, {}, "code", onValue(hr_read::text)) \
  F(R, std::string, kind, {}, "kind", onValue(hr_read::text)) /* "earning" or "deduction" */ \
  F(R, std::string, calculation, {}, "calculation", onValue(hr_read::text)) /* "fixed" or "percent_of_basic" */ \
  F(R, double, amount, 0, "amount", onValue(hr_read::real)) /* the amount, or the percentage */ \
  F(R, bool, isTaxable, false, "is_taxable", onValue(hr_read::payrollFlag)) \
  F(R, bool, isActive, false, "is_active", onValue(hr_read::payrollFlag)) \
  F(R, std::int64_t, staffCount, 0, "staff_count", onValue(hr_read::whole))
// `isActive` and `isTaxable` start false and stay so unless the answer holds a true value.
struct PayComponent {
  TAVRIN_PAY_COMPONENT_FIELDS(TAVRIN_RECORD_MEMBER, PayComponent)

  static PayComponent fromJson(const nlohmann::json& json);

  bool operator==(const PayComponent&) const = default;
};

// The component's name, kind and calculation are carried along with its id, so a row can be shown
// without looking up the `PayComponent`.
#define TAVRIN_STAFF_PAY_COMPONENT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::int64_t, staff, 0, "staff", onValue(hr_read::whole)) \
  F(R, std::int64_t, component, 0, "component", onValue(hr_read::whole)) \
  F(R, std::string, componentName, {}, "component_name", onValue(hr_read::text)) \
  F(R, std::string, componentKind, {}, "component_kind", onValue(hr_read::text)) \
  F(R, std::string, componentCalculation, {}, "component_calculation", onValue(hr_read::text)) \
  F(R, std::optional<double>, amount, {}, "amount", onValue(hr_read::optionalReal)) /* none when not set for this member */ \
  F(R, double, effectiveAmount, 0, "effective_amount", onValue(hr_read::real)) \
  F(R, bool, isActive, false, "is_active", onValue(hr_read::payrollFlag))
// `amount` holds the member's own figure and may be none, while 0 is a figure that was set.
// `effectiveAmount` is read under its own key and not derived here, so changing `amount` leaves it
// as it was.
struct StaffPayComponent {
  TAVRIN_STAFF_PAY_COMPONENT_FIELDS(TAVRIN_RECORD_MEMBER, StaffPayComponent)

  static StaffPayComponent fromJson(const nlohmann::json& json);

  bool operator==(const StaffPayComponent&) const = default;
};

// The staff name is read from the whole object, since it may come from either of two keys; the key
// in that row does not decide it alone. `workDate` stays text, so it must be parsed before any
// date arithmetic.
#define TAVRIN_STAFF_WAGE_ENTRY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, staffName, {}, "staff_full_name", sf::ofObject(hr_read::staffName)) /* "staff_full_name", else "staff_name" */ \
  F(R, std::string, workDate, {}, "work_date", onValue(hr_read::text)) /* year-month-day as sent */ \
  F(R, std::string, wageType, {}, "wage_type", onValue(hr_read::text)) \
  F(R, std::string, wageTypeDisplay, {}, "wage_type_display", onValue(hr_read::text)) \
  F(R, std::string, activityName, {}, "activity_name", onValue(hr_read::text)) \
  F(R, std::string, description, {}, "description", onValue(hr_read::text)) \
  F(R, std::string, unitLabel, {}, "unit_label", onValue(hr_read::text)) \
  F(R, double, quantity, 0, "quantity", onValue(hr_read::real)) \
  F(R, double, hours, 0, "hours", onValue(hr_read::real)) \
  F(R, double, rate, 0, "rate", onValue(hr_read::real)) \
  F(R, double, amount, 0, "amount", onValue(hr_read::real)) \
  F(R, std::string, status, {}, "status", onValue(hr_read::text)) /* "draft", "submitted", "approved", "paid" */ \
  F(R, std::string, statusDisplay, {}, "status_display", onValue(hr_read::text))
// `amount` is read as sent and not computed from `quantity`, `hours` and `rate`, so the four need
// not agree.
struct StaffWageEntry {
  TAVRIN_STAFF_WAGE_ENTRY_FIELDS(TAVRIN_RECORD_MEMBER, StaffWageEntry)

  static StaffWageEntry fromJson(const nlohmann::json& json);

  // Covers a draft as well as a submitted entry; an empty or unknown status answers false.
  bool isPendingApproval() const { return status == "draft" || status == "submitted"; }
  // The first non-empty of the activity, the description and the type's label, else the type code.
  std::string displayTitle() const;

  bool operator==(const StaffWageEntry&) const = default;
};

// One labelled count of the overview. The same type serves departments, whose label is read from
// "name", and employment types, whose label is read from "label".
struct HrCount {
  std::string label;
  std::int64_t count = 0;

  // Inside a list the order counts too: the same departments in another order compare as
  // different.
  bool operator==(const HrCount&) const = default;
};

// Either date may be none on its own, so both must be tested before a length is worked out.
#define TAVRIN_HR_LEAVE_ROW_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(hr_read::whole)) \
  F(R, std::string, name, {}, "name", onValue(hr_read::text)) \
  F(R, std::string, leaveTypeDisplay, {}, "leave_type_display", onValue(hr_read::text)) \
  F(R, std::optional<Timestamp>, startDate, {}, "start_date", onValue(hr_read::date)) \
  F(R, std::optional<Timestamp>, endDate, {}, "end_date", onValue(hr_read::date))
// Serves both the list of staff on leave today and the list of upcoming leave; the row itself does
// not say which one it came from.
struct HrLeaveRow {
  TAVRIN_HR_LEAVE_ROW_FIELDS(TAVRIN_RECORD_MEMBER, HrLeaveRow)

  static HrLeaveRow fromJson(const nlohmann::json& json);

  bool operator==(const HrLeaveRow&) const = default;
};

// `month` is kept as the text sent and not parsed, so ordering points by it would be a comparison
// of texts.
#define TAVRIN_PAYROLL_TREND_POINT_FIELDS(F, R) \
  F(R, std::string, month, {}, "month", onValue(hr_read::text)) \
  F(R, double, gross, 0, "gross", onValue(hr_read::real)) \
  F(R, double, net, 0, "net", onValue(hr_read::real))
// Points stay in the order of the answer, as the reader does not sort them or fill in missing
// months.
struct PayrollTrendPoint {
  TAVRIN_PAYROLL_TREND_POINT_FIELDS(TAVRIN_RECORD_MEMBER, PayrollTrendPoint)

  static PayrollTrendPoint fromJson(const nlohmann::json& json);

  bool operator==(const PayrollTrendPoint&) const = default;
};

// The figures under "headcount", "pending" and "advances" are read from those objects.
#define TAVRIN_HR_OVERVIEW_FIELDS(F, R) \
  F(R, std::int64_t, activeStaff, 0, "active", inHeadcount(onValue(hr_read::whole))) \
  F(R, std::int64_t, staffOnLeave, 0, "on_leave", inHeadcount(onValue(hr_read::whole))) \
  F(R, std::int64_t, joinedThisMonth, 0, "new_this_month", inHeadcount(onValue(hr_read::whole))) \
  F(R, std::int64_t, departments, 0, "departments", inHeadcount(onValue(hr_read::whole))) \
  F(R, std::int64_t, clockedInNow, 0, "clocked_in_now", onValue(hr_read::whole)) \
  F(R, std::vector<HrCount>, byDepartment, {}, "by_department", countsBy("name")) \
  F(R, std::vector<HrCount>, byEmploymentType, {}, "by_employment_type", countsBy("label")) \
  F(R, std::vector<HrLeaveRow>, onLeaveToday, {}, "on_leave_today", field_read::listSkipping<HrLeaveRow>) \
  F(R, std::vector<HrLeaveRow>, upcomingLeave, {}, "upcoming_leave", field_read::listSkipping<HrLeaveRow>) \
  F(R, std::int64_t, pendingLeaveRequests, 0, "leave_requests", inPending(onValue(hr_read::whole))) \
  F(R, std::int64_t, pendingAttendance, 0, "attendance", inPending(onValue(hr_read::whole))) \
  F(R, std::int64_t, pendingWageEntries, 0, "wage_entries", inPending(onValue(hr_read::whole))) \
  F(R, std::int64_t, pendingPayRuns, 0, "pay_runs", inPending(onValue(hr_read::whole))) \
  F(R, std::int64_t, pendingMoneyRequests, 0, "money_requests", inPending(onValue(hr_read::whole))) \
  F(R, std::int64_t, pendingClaims, 0, "claims", inPending(onValue(hr_read::whole))) \
  F(R, std::int64_t, activeAdvances, 0, "active", inAdvances(onValue(hr_read::whole))) \
  F(R, double, advancesOutstanding, 0, "outstanding", inAdvances(onValue(hr_read::real))) \
  F(R, std::optional<PayRun>, latestPayRun, {}, "latest_pay_run", payRunIfObject) \
  F(R, std::vector<PayrollTrendPoint>, payrollTrend, {}, "payroll_trend", field_read::listSkipping<PayrollTrendPoint>)
// Flattens the nested groups into plain members, so `activeStaff` and `activeAdvances` both come
// from a key named "active", each in its own group. Moving a row to another group means changing
// its wrapper in the macro, not just its key.
struct HrOverview {
  // The group wrappers named in the macro are declared only in the source file, so this expansion
  // must not use a row's reader.
  TAVRIN_HR_OVERVIEW_FIELDS(TAVRIN_RECORD_MEMBER, HrOverview)

  // Throws `JsonReadError` when "headcount", "pending" or "advances" holds a value that is not an object.
  static HrOverview fromJson(const nlohmann::json& json);

  // Reaches into the nested lists and the latest pay run with its payslips, so its cost grows with
  // them.
  bool operator==(const HrOverview&) const = default;
};
