#include "data/models/staff/staff_pay_records.hpp"

#include <algorithm>

#include "core/utils/json_fields.hpp"
#include "data/models/staff/hr_records.hpp"
#include "data/models/staff/staff_fields.hpp"

namespace {

using json = nlohmann::json;
namespace sf = staff_fields;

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

namespace {

const auto kSalaryAdvanceFields = std::tuple{TAVRIN_SALARY_ADVANCE_FIELDS(TAVRIN_RECORD_FIELD, SalaryAdvance)};

}  // namespace

SalaryAdvance SalaryAdvance::fromJson(const json& json) {
  requireObject(json, "an advance");
  const JsonFields f(json);
  SalaryAdvance a = readFields<SalaryAdvance>(json, kSalaryAdvanceFields);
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

namespace {

const auto kLeavePolicyFields = std::tuple{TAVRIN_LEAVE_POLICY_FIELDS(TAVRIN_RECORD_FIELD, LeavePolicy)};

}  // namespace

LeavePolicy LeavePolicy::fromJson(const json& json) { return readFields<LeavePolicy>(json, kLeavePolicyFields); }

namespace {

const auto kLeaveBalanceFields = std::tuple{TAVRIN_LEAVE_BALANCE_FIELDS(TAVRIN_RECORD_FIELD, LeaveBalance)};

}  // namespace

LeaveBalance LeaveBalance::fromJson(const json& json) { return readFields<LeaveBalance>(json, kLeaveBalanceFields); }

double LeaveBalance::usedShare() const { return clampedShareOf(taken, entitled); }

namespace {

const auto kStaffLeaveBalancesFields = std::tuple{TAVRIN_STAFF_LEAVE_BALANCES_FIELDS(TAVRIN_RECORD_FIELD, StaffLeaveBalances)};

}  // namespace

StaffLeaveBalances StaffLeaveBalances::fromJson(const json& json) {
  return readFields<StaffLeaveBalances>(json, kStaffLeaveBalancesFields);
}

std::optional<LeaveBalance> StaffLeaveBalances::of(std::string_view leaveType) const {
  const auto found = std::find_if(balances.begin(), balances.end(),
                                  [leaveType](const LeaveBalance& balance) { return balance.leaveType == leaveType; });
  if (found == balances.end()) return std::nullopt;
  return *found;
}

namespace {

const auto kPayComponentFields = std::tuple{TAVRIN_PAY_COMPONENT_FIELDS(TAVRIN_RECORD_FIELD, PayComponent)};

}  // namespace

PayComponent PayComponent::fromJson(const json& json) { return readFields<PayComponent>(json, kPayComponentFields); }

namespace {

const auto kStaffPayComponentFields = std::tuple{TAVRIN_STAFF_PAY_COMPONENT_FIELDS(TAVRIN_RECORD_FIELD, StaffPayComponent)};

}  // namespace

StaffPayComponent StaffPayComponent::fromJson(const json& json) {
  return readFields<StaffPayComponent>(json, kStaffPayComponentFields);
}

namespace {

const auto kStaffWageEntryFields = std::tuple{TAVRIN_STAFF_WAGE_ENTRY_FIELDS(TAVRIN_RECORD_FIELD, StaffWageEntry)};

}  // namespace

StaffWageEntry StaffWageEntry::fromJson(const json& json) {
  requireObject(json, "a wage entry");
  return readFields<StaffWageEntry>(json, kStaffWageEntryFields);
}

std::string StaffWageEntry::displayTitle() const {
  for (const std::string* title : {&activityName, &description, &wageTypeDisplay}) {
    if (!title->empty()) return *title;
  }
  return wageType;
}

namespace {

const auto kHrLeaveRowFields = std::tuple{TAVRIN_HR_LEAVE_ROW_FIELDS(TAVRIN_RECORD_FIELD, HrLeaveRow)};

}  // namespace

HrLeaveRow HrLeaveRow::fromJson(const json& json) { return readFields<HrLeaveRow>(json, kHrLeaveRowFields); }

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
