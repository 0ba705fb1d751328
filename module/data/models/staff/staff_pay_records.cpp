#include "data/models/staff/staff_pay_records.hpp"

#include <algorithm>

#include "core/utils/json_fields.hpp"
#include "data/models/staff/hr_records.hpp"

namespace {

using json = nlohmann::json;

// The share `part` of `whole`, clamped to 0..1; 0 when `whole` is not above 0.
double clampedShareOf(double part, double whole) {
  if (!(whole > 0)) return 0;
  return std::clamp(part / whole, 0.0, 1.0);
}

// A nested group of the overview: none for absent or null, the object otherwise; anything else fails.
JsonFields overviewGroup(const JsonFields& fields, std::string_view key) {
  static const json empty = json::object();
  const json* group = fields.strictOptObject(key);
  return JsonFields(group != nullptr ? *group : empty);
}

std::vector<HrCount> countsBy(const json& value, const char* labelKey) {
  return readListSkipping(value, [labelKey](const json& row) {
    const JsonFields f(row);
    return HrCount{.label = hr_read::text(f.value(labelKey)), .count = hr_read::whole(f.value("count"))};
  });
}

}  // namespace

SalaryAdvance SalaryAdvance::fromJson(const json& json) {
  requireObject(json, "an advance");
  const JsonFields f(json);
  SalaryAdvance a;
  a.id = hr_read::whole(f.value("id"));
  a.staffName = hr_read::text(f.value("staff_name"));
  a.kind = hr_read::text(f.value("kind"));
  a.kindDisplay = hr_read::text(f.value("kind_display"));
  a.reference = hr_read::text(f.value("reference"));
  a.amount = hr_read::real(f.value("amount"));
  a.installment = hr_read::real(f.value("installment"));
  a.balance = hr_read::real(f.value("balance"));
  a.repaid = hr_read::real(f.value("repaid"));
  a.issuedOn = hr_read::date(f.value("issued_on"));
  a.reason = hr_read::text(f.value("reason"));
  a.status = hr_read::text(f.value("status"));
  a.statusDisplay = hr_read::text(f.value("status_display"));
  a.repayments = readListSkipping(f.value("repayments"), [](const nlohmann::json& row) {
    return AdvanceRepaymentRow{.amount = hr_read::real(JsonFields(row).value("amount"))};
  });
  const std::int64_t months = hr_read::whole(f.value("repayment_months"));
  a.repaymentMonths = months == 0 ? 1 : months;
  a.interestRate = hr_read::real(f.value("interest_rate"));
  a.interestAmount = hr_read::real(f.value("interest_amount"));
  a.totalRepayable = hr_read::real(f.value("total_repayable"));
  a.decisionNote = hr_read::text(f.value("decision_note"));
  return a;
}

double SalaryAdvance::progress() const { return clampedShareOf(repaid, totalRepayable > 0 ? totalRepayable : amount); }

LeavePolicy LeavePolicy::fromJson(const json& json) {
  const JsonFields f(json);
  return {.id = hr_read::whole(f.value("id")),
          .label = hr_read::text(f.value("leave_type_display")),
          .daysPerYear = hr_read::real(f.value("days_per_year")),
          .isPaid = hr_read::payrollFlag(f.value("is_paid")),
          .isActive = hr_read::payrollFlag(f.value("is_active"))};
}

LeaveBalance LeaveBalance::fromJson(const json& json) {
  const JsonFields f(json);
  return {.leaveType = hr_read::text(f.value("leave_type")),
          .label = hr_read::text(f.value("label")),
          .entitled = hr_read::real(f.value("entitled")),
          .taken = hr_read::real(f.value("taken")),
          .pending = hr_read::real(f.value("pending")),
          .remaining = hr_read::optionalReal(f.value("remaining"))};
}

double LeaveBalance::usedShare() const { return clampedShareOf(taken, entitled); }

StaffLeaveBalances StaffLeaveBalances::fromJson(const json& json) {
  const JsonFields f(json);
  return {.employeeId = hr_read::text(f.value("employee_id")),
          .name = hr_read::text(f.value("name")),
          .department = hr_read::text(f.value("department")),
          .balances = readListSkipping(f.value("balances"), LeaveBalance::fromJson)};
}

std::optional<LeaveBalance> StaffLeaveBalances::of(std::string_view leaveType) const {
  const auto found = std::find_if(balances.begin(), balances.end(),
                                  [leaveType](const LeaveBalance& balance) { return balance.leaveType == leaveType; });
  if (found == balances.end()) return std::nullopt;
  return *found;
}

PayComponent PayComponent::fromJson(const json& json) {
  const JsonFields f(json);
  return {.id = hr_read::whole(f.value("id")),
          .name = hr_read::text(f.value("name")),
          .code = hr_read::text(f.value("code")),
          .kind = hr_read::text(f.value("kind")),
          .calculation = hr_read::text(f.value("calculation")),
          .amount = hr_read::real(f.value("amount")),
          .isTaxable = hr_read::payrollFlag(f.value("is_taxable")),
          .isActive = hr_read::payrollFlag(f.value("is_active")),
          .staffCount = hr_read::whole(f.value("staff_count"))};
}

StaffPayComponent StaffPayComponent::fromJson(const json& json) {
  const JsonFields f(json);
  return {.id = hr_read::whole(f.value("id")),
          .staff = hr_read::whole(f.value("staff")),
          .component = hr_read::whole(f.value("component")),
          .componentName = hr_read::text(f.value("component_name")),
          .componentKind = hr_read::text(f.value("component_kind")),
          .componentCalculation = hr_read::text(f.value("component_calculation")),
          .amount = hr_read::optionalReal(f.value("amount")),
          .effectiveAmount = hr_read::real(f.value("effective_amount")),
          .isActive = hr_read::payrollFlag(f.value("is_active"))};
}

StaffWageEntry StaffWageEntry::fromJson(const json& json) {
  requireObject(json, "a wage entry");
  const JsonFields f(json);
  return {.id = hr_read::whole(f.value("id")),
          .staffName = hr_read::staffName(json),
          .workDate = hr_read::text(f.value("work_date")),
          .wageType = hr_read::text(f.value("wage_type")),
          .wageTypeDisplay = hr_read::text(f.value("wage_type_display")),
          .activityName = hr_read::text(f.value("activity_name")),
          .description = hr_read::text(f.value("description")),
          .unitLabel = hr_read::text(f.value("unit_label")),
          .quantity = hr_read::real(f.value("quantity")),
          .hours = hr_read::real(f.value("hours")),
          .rate = hr_read::real(f.value("rate")),
          .amount = hr_read::real(f.value("amount")),
          .status = hr_read::text(f.value("status")),
          .statusDisplay = hr_read::text(f.value("status_display"))};
}

std::string StaffWageEntry::displayTitle() const {
  for (const std::string* title : {&activityName, &description, &wageTypeDisplay}) {
    if (!title->empty()) return *title;
  }
  return wageType;
}

HrLeaveRow HrLeaveRow::fromJson(const json& json) {
  const JsonFields f(json);
  return {.id = hr_read::whole(f.value("id")),
          .name = hr_read::text(f.value("name")),
          .leaveTypeDisplay = hr_read::text(f.value("leave_type_display")),
          .startDate = hr_read::date(f.value("start_date")),
          .endDate = hr_read::date(f.value("end_date"))};
}

HrOverview HrOverview::fromJson(const json& json) {
  requireObject(json, "the HR overview");
  const JsonFields f(json);
  const JsonFields headcount = overviewGroup(f, "headcount");
  const JsonFields pending = overviewGroup(f, "pending");
  const JsonFields advances = overviewGroup(f, "advances");
  HrOverview o;
  o.activeStaff = hr_read::whole(headcount.value("active"));
  o.staffOnLeave = hr_read::whole(headcount.value("on_leave"));
  o.joinedThisMonth = hr_read::whole(headcount.value("new_this_month"));
  o.departments = hr_read::whole(headcount.value("departments"));
  o.clockedInNow = hr_read::whole(f.value("clocked_in_now"));
  o.byDepartment = countsBy(f.value("by_department"), "name");
  o.byEmploymentType = countsBy(f.value("by_employment_type"), "label");
  o.onLeaveToday = readListSkipping(f.value("on_leave_today"), HrLeaveRow::fromJson);
  o.upcomingLeave = readListSkipping(f.value("upcoming_leave"), HrLeaveRow::fromJson);
  o.pendingLeaveRequests = hr_read::whole(pending.value("leave_requests"));
  o.pendingAttendance = hr_read::whole(pending.value("attendance"));
  o.pendingWageEntries = hr_read::whole(pending.value("wage_entries"));
  o.pendingPayRuns = hr_read::whole(pending.value("pay_runs"));
  o.pendingMoneyRequests = hr_read::whole(pending.value("money_requests"));
  o.pendingClaims = hr_read::whole(pending.value("claims"));
  o.activeAdvances = hr_read::whole(advances.value("active"));
  o.advancesOutstanding = hr_read::real(advances.value("outstanding"));
  if (const nlohmann::json* run = f.find("latest_pay_run"); run != nullptr && run->is_object()) {
    o.latestPayRun = PayRun::fromJson(*run);
  }
  o.payrollTrend = readListSkipping(f.value("payroll_trend"), [](const nlohmann::json& row) {
    const JsonFields p(row);
    return PayrollTrendPoint{.month = hr_read::text(p.value("month")), .gross = hr_read::real(p.value("gross")), .net = hr_read::real(p.value("net"))};
  });
  return o;
}
