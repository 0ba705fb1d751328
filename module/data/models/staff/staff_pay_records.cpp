/*
 * Reads the payroll and leave records, mostly by walking a constant table that the header's field
 * macro expands to in this file. Small reader adapters come first, because the macros name them
 * and they are looked up where the tables are built. Advances need a second step after the table
 * for their rows without a key, and the overview reaches into nested groups through the adapters.
 * The two share helpers use one clamped division, so a progress bar can take their result
 * directly.
 */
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
  // Written as a negated test so that NaN also gives 0 and the division below cannot divide by
  // zero.
  if (!(whole > 0)) return 0;
  // 50 of 200 gives 0.25; 250 of 200 gives 1, and a negative part gives 0.
  return std::clamp(part / whole, 0.0, 1.0);
}

// A nested group of the overview: an empty one for absent or null, the object otherwise; anything else fails.
const json& overviewGroup(const json& object, const char* key) {
  // Static because the function returns a reference, which must outlive the call.
  static const json empty = json::object();
  const json* group = JsonFields(object).strictOptObject(key);
  return group != nullptr ? *group : empty;
}
// The group wrapper matters for keys that repeat: "active" is a staff count under "headcount" and
// a count of advances under "advances".
template <typename Read>
constexpr auto inHeadcount(Read read) {
  return inGroup("headcount", overviewGroup, read);
}
template <typename Read>
constexpr auto inPending(Read read) {
  return inGroup("pending", overviewGroup, read);
}
template <typename Read>
constexpr auto inAdvances(Read read) {
  return inGroup("advances", overviewGroup, read);
}

// The counts of a list, each labelled by its `labelKey`.
constexpr auto countsBy(const char* labelKey) {
  // The key is captured as a bare pointer, so it must outlive the table; the string literals
  // passed by the overview macro do.
  return onValue([labelKey](const json& value) {
    return readListSkipping(value, [labelKey](const json& row) {
      const JsonFields f(row);
      return HrCount{.label = hr_read::text(f.value(labelKey)), .count = hr_read::whole(f.value("count"))};
    });
  });
}

// The pay run of an object; none for anything else.
const auto payRunIfObject = onValue([](const json& value) -> std::optional<PayRun> {
  // Tested first so that a null "latest_pay_run" stays none instead of becoming a run full of
  // defaults.
  if (!value.is_object()) return std::nullopt;
  return PayRun::fromJson(value);
});

}  // namespace

namespace {

const auto kSalaryAdvanceFields = std::tuple{TAVRIN_SALARY_ADVANCE_FIELDS(TAVRIN_RECORD_FIELD, SalaryAdvance)};

}  // namespace

SalaryAdvance SalaryAdvance::fromJson(const json& json) {
  requireObject(json, "an advance");
  const JsonFields f(json);
  // Fills the rows that have a key; the six without one are assigned below and would otherwise
  // keep their defaults.
  SalaryAdvance a = readFields<SalaryAdvance>(json, kSalaryAdvanceFields);
  // The parameter hides the alias `json` here, so the row type is spelled out in full.
  a.repayments = readListSkipping(f.value("repayments"), [](const nlohmann::json& row) {
    return AdvanceRepaymentRow{.amount = hr_read::real(JsonFields(row).value("amount"))};
  });
  const std::int64_t months = hr_read::whole(f.value("repayment_months"));
  // Replaces only 0, so a negative count passes through unchanged.
  a.repaymentMonths = months == 0 ? 1 : months;
  a.interestRate = hr_read::real(f.value("interest_rate"));
  a.interestAmount = hr_read::real(f.value("interest_amount"));
  a.totalRepayable = hr_read::real(f.value("total_repayable"));
  a.decisionNote = hr_read::text(f.value("decision_note"));
  return a;
}

// With an amount of 1000, a total of 1100 and 550 repaid this is 0.5; with a total of 0 it is 550
// / 1000 = 0.55.
double SalaryAdvance::progress() const { return clampedShareOf(repaid, totalRepayable > 0 ? totalRepayable : amount); }

namespace {

const auto kLeavePolicyFields = std::tuple{TAVRIN_LEAVE_POLICY_FIELDS(TAVRIN_RECORD_FIELD, LeavePolicy)};

}  // namespace

LeavePolicy LeavePolicy::fromJson(const json& json) { return readFields<LeavePolicy>(json, kLeavePolicyFields); }

namespace {

const auto kLeaveBalanceFields = std::tuple{TAVRIN_LEAVE_BALANCE_FIELDS(TAVRIN_RECORD_FIELD, LeaveBalance)};

}  // namespace

LeaveBalance LeaveBalance::fromJson(const json& json) { return readFields<LeaveBalance>(json, kLeaveBalanceFields); }

// Pending days are not counted: 5 taken of 20 gives 0.25 whatever is pending.
double LeaveBalance::usedShare() const { return clampedShareOf(taken, entitled); }

namespace {

const auto kStaffLeaveBalancesFields = std::tuple{TAVRIN_STAFF_LEAVE_BALANCES_FIELDS(TAVRIN_RECORD_FIELD, StaffLeaveBalances)};

}  // namespace

StaffLeaveBalances StaffLeaveBalances::fromJson(const json& json) {
  return readFields<StaffLeaveBalances>(json, kStaffLeaveBalancesFields);
}

std::optional<LeaveBalance> StaffLeaveBalances::of(std::string_view leaveType) const {
  // The match is exact, including case.
  const auto found = std::find_if(balances.begin(), balances.end(),
                                  [leaveType](const LeaveBalance& balance) { return balance.leaveType == leaveType; });
  if (found == balances.end()) return std::nullopt;
  // Returns a copy, which stays valid after the record is gone.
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

// The macro's `sf::ofObject` is resolved here, so the alias `sf` must stay declared above this
// table.
const auto kStaffWageEntryFields = std::tuple{TAVRIN_STAFF_WAGE_ENTRY_FIELDS(TAVRIN_RECORD_FIELD, StaffWageEntry)};

}  // namespace

StaffWageEntry StaffWageEntry::fromJson(const json& json) {
  requireObject(json, "a wage entry");
  return readFields<StaffWageEntry>(json, kStaffWageEntryFields);
}

std::string StaffWageEntry::displayTitle() const {
  // Pointers avoid copying the texts. Only an empty text is passed over; one made of blanks is
  // taken as the title.
  for (const std::string* title : {&activityName, &description, &wageTypeDisplay}) {
    if (!title->empty()) return *title;
  }
  // May itself be empty, so a caller can still get an empty title.
  return wageType;
}

namespace {

const auto kHrLeaveRowFields = std::tuple{TAVRIN_HR_LEAVE_ROW_FIELDS(TAVRIN_RECORD_FIELD, HrLeaveRow)};

}  // namespace

HrLeaveRow HrLeaveRow::fromJson(const json& json) { return readFields<HrLeaveRow>(json, kHrLeaveRowFields); }

namespace {

const auto kPayrollTrendPointFields =
    std::tuple{TAVRIN_PAYROLL_TREND_POINT_FIELDS(TAVRIN_RECORD_FIELD, PayrollTrendPoint)};

// The groups are read in the members' order, so a group that is not an object fails before any later one.
const auto kHrOverviewFields = std::tuple{TAVRIN_HR_OVERVIEW_FIELDS(TAVRIN_RECORD_FIELD, HrOverview)};

}  // namespace

PayrollTrendPoint PayrollTrendPoint::fromJson(const json& json) {
  return readFields<PayrollTrendPoint>(json, kPayrollTrendPointFields);
}

HrOverview HrOverview::fromJson(const json& json) {
  // Comes before the table walk, whose group readers look up their keys in this object.
  requireObject(json, "the HR overview");
  return readFields<HrOverview>(json, kHrOverviewFields);
}
