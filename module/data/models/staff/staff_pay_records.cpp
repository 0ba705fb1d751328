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

const auto kSalaryAdvanceFields = std::tuple{
    jsonField("id", &SalaryAdvance::id, onValue(hr_read::whole)),
    jsonField("staff_name", &SalaryAdvance::staffName, onValue(hr_read::text)),
    jsonField("kind", &SalaryAdvance::kind, onValue(hr_read::text)),
    jsonField("kind_display", &SalaryAdvance::kindDisplay, onValue(hr_read::text)),
    jsonField("reference", &SalaryAdvance::reference, onValue(hr_read::text)),
    jsonField("amount", &SalaryAdvance::amount, onValue(hr_read::real)),
    jsonField("installment", &SalaryAdvance::installment, onValue(hr_read::real)),
    jsonField("balance", &SalaryAdvance::balance, onValue(hr_read::real)),
    jsonField("repaid", &SalaryAdvance::repaid, onValue(hr_read::real)),
    jsonField("issued_on", &SalaryAdvance::issuedOn, onValue(hr_read::date)),
    jsonField("reason", &SalaryAdvance::reason, onValue(hr_read::text)),
    jsonField("status", &SalaryAdvance::status, onValue(hr_read::text)),
    jsonField("status_display", &SalaryAdvance::statusDisplay, onValue(hr_read::text)),
};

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

const auto kLeavePolicyFields = std::tuple{
    jsonField("id", &LeavePolicy::id, onValue(hr_read::whole)),
    jsonField("leave_type_display", &LeavePolicy::label, onValue(hr_read::text)),
    jsonField("days_per_year", &LeavePolicy::daysPerYear, onValue(hr_read::real)),
    jsonField("is_paid", &LeavePolicy::isPaid, onValue(hr_read::payrollFlag)),
    jsonField("is_active", &LeavePolicy::isActive, onValue(hr_read::payrollFlag)),
};

}  // namespace

LeavePolicy LeavePolicy::fromJson(const json& json) { return readFields<LeavePolicy>(json, kLeavePolicyFields); }

namespace {

const auto kLeaveBalanceFields = std::tuple{
    jsonField("leave_type", &LeaveBalance::leaveType, onValue(hr_read::text)),
    jsonField("label", &LeaveBalance::label, onValue(hr_read::text)),
    jsonField("entitled", &LeaveBalance::entitled, onValue(hr_read::real)),
    jsonField("taken", &LeaveBalance::taken, onValue(hr_read::real)),
    jsonField("pending", &LeaveBalance::pending, onValue(hr_read::real)),
    jsonField("remaining", &LeaveBalance::remaining, onValue(hr_read::optionalReal)),
};

}  // namespace

LeaveBalance LeaveBalance::fromJson(const json& json) { return readFields<LeaveBalance>(json, kLeaveBalanceFields); }

double LeaveBalance::usedShare() const { return clampedShareOf(taken, entitled); }

namespace {

const auto kStaffLeaveBalancesFields = std::tuple{
    jsonField("employee_id", &StaffLeaveBalances::employeeId, onValue(hr_read::text)),
    jsonField("name", &StaffLeaveBalances::name, onValue(hr_read::text)),
    jsonField("department", &StaffLeaveBalances::department, onValue(hr_read::text)),
    jsonField("balances", &StaffLeaveBalances::balances, field_read::listSkipping<LeaveBalance>),
};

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

const auto kPayComponentFields = std::tuple{
    jsonField("id", &PayComponent::id, onValue(hr_read::whole)),
    jsonField("name", &PayComponent::name, onValue(hr_read::text)),
    jsonField("code", &PayComponent::code, onValue(hr_read::text)),
    jsonField("kind", &PayComponent::kind, onValue(hr_read::text)),
    jsonField("calculation", &PayComponent::calculation, onValue(hr_read::text)),
    jsonField("amount", &PayComponent::amount, onValue(hr_read::real)),
    jsonField("is_taxable", &PayComponent::isTaxable, onValue(hr_read::payrollFlag)),
    jsonField("is_active", &PayComponent::isActive, onValue(hr_read::payrollFlag)),
    jsonField("staff_count", &PayComponent::staffCount, onValue(hr_read::whole)),
};

}  // namespace

PayComponent PayComponent::fromJson(const json& json) { return readFields<PayComponent>(json, kPayComponentFields); }

namespace {

const auto kStaffPayComponentFields = std::tuple{
    jsonField("id", &StaffPayComponent::id, onValue(hr_read::whole)),
    jsonField("staff", &StaffPayComponent::staff, onValue(hr_read::whole)),
    jsonField("component", &StaffPayComponent::component, onValue(hr_read::whole)),
    jsonField("component_name", &StaffPayComponent::componentName, onValue(hr_read::text)),
    jsonField("component_kind", &StaffPayComponent::componentKind, onValue(hr_read::text)),
    jsonField("component_calculation", &StaffPayComponent::componentCalculation, onValue(hr_read::text)),
    jsonField("amount", &StaffPayComponent::amount, onValue(hr_read::optionalReal)),
    jsonField("effective_amount", &StaffPayComponent::effectiveAmount, onValue(hr_read::real)),
    jsonField("is_active", &StaffPayComponent::isActive, onValue(hr_read::payrollFlag)),
};

}  // namespace

StaffPayComponent StaffPayComponent::fromJson(const json& json) {
  return readFields<StaffPayComponent>(json, kStaffPayComponentFields);
}

namespace {

const auto kStaffWageEntryFields = std::tuple{
    jsonField("id", &StaffWageEntry::id, onValue(hr_read::whole)),
    jsonField("staff_full_name", &StaffWageEntry::staffName, sf::ofObject(hr_read::staffName)),
    jsonField("work_date", &StaffWageEntry::workDate, onValue(hr_read::text)),
    jsonField("wage_type", &StaffWageEntry::wageType, onValue(hr_read::text)),
    jsonField("wage_type_display", &StaffWageEntry::wageTypeDisplay, onValue(hr_read::text)),
    jsonField("activity_name", &StaffWageEntry::activityName, onValue(hr_read::text)),
    jsonField("description", &StaffWageEntry::description, onValue(hr_read::text)),
    jsonField("unit_label", &StaffWageEntry::unitLabel, onValue(hr_read::text)),
    jsonField("quantity", &StaffWageEntry::quantity, onValue(hr_read::real)),
    jsonField("hours", &StaffWageEntry::hours, onValue(hr_read::real)),
    jsonField("rate", &StaffWageEntry::rate, onValue(hr_read::real)),
    jsonField("amount", &StaffWageEntry::amount, onValue(hr_read::real)),
    jsonField("status", &StaffWageEntry::status, onValue(hr_read::text)),
    jsonField("status_display", &StaffWageEntry::statusDisplay, onValue(hr_read::text)),
};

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

const auto kHrLeaveRowFields = std::tuple{
    jsonField("id", &HrLeaveRow::id, onValue(hr_read::whole)),
    jsonField("name", &HrLeaveRow::name, onValue(hr_read::text)),
    jsonField("leave_type_display", &HrLeaveRow::leaveTypeDisplay, onValue(hr_read::text)),
    jsonField("start_date", &HrLeaveRow::startDate, onValue(hr_read::date)),
    jsonField("end_date", &HrLeaveRow::endDate, onValue(hr_read::date)),
};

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
