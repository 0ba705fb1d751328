// The three reader families of the staff and payroll records: the strict staff, organisation and
// attendance readers (a wrong type fails the record), the tolerant HR activity readers, and the payroll
// readers with their own flag rule; the payroll settings as they are saved, and the PAYE preview.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/staff/attendance.hpp"
#include "data/models/staff/hr_records.hpp"
#include "data/models/staff/payroll.hpp"
#include "data/models/staff/staff_pay_records.hpp"
#include "data/models/staff/staff_profile.hpp"

namespace {

using json = nlohmann::json;

// The text id "12" reads as the number 12, while a position given as text becomes the label only
// and leaves the position id unset. Absent flags do not share one default: giving discounts and
// opening or closing a session read true, voiding orders and refunds read false.
TEST(StaffStrictRecords, ABareProfileTakesItsDefaults) {
  const auto profile = StaffProfile::fromJson({{"id", "12"}, {"position", "Cashier"}});
  EXPECT_EQ(profile.id, 12);
  EXPECT_FALSE(profile.position);
  EXPECT_EQ(profile.positionName, "Cashier");
  EXPECT_EQ(profile.status, "active");
  EXPECT_EQ(profile.payType, "hourly");
  EXPECT_EQ(profile.payFrequency, "monthly");
  EXPECT_DOUBLE_EQ(profile.overtimeMultiplier, 1.5);
  EXPECT_TRUE(profile.canGiveDiscount);
  EXPECT_TRUE(profile.canOpenCloseSession);
  EXPECT_FALSE(profile.canVoidOrders);
  EXPECT_FALSE(profile.canProcessRefunds);
  EXPECT_FALSE(profile.avatar);
}

TEST(StaffStrictRecords, ValuesAndTheirReadings) {
  struct Case {
    const char* name;
    json object;
    std::function<void(const StaffProfile&)> check;
  };
  // Each object carries just the keys under test, so the other fields take their defaults. An
  // overtime multiplier of 0, as a number or as text, counts as not set and becomes 1.5, while "2"
  // is kept.
  const std::vector<Case> cases{
      {"overtime 0 reads 1.5", {{"overtime_multiplier", 0}}, [](const StaffProfile& p) { EXPECT_DOUBLE_EQ(p.overtimeMultiplier, 1.5); }},
      {"overtime \"0\" reads 1.5", {{"overtime_multiplier", "0"}}, [](const StaffProfile& p) { EXPECT_DOUBLE_EQ(p.overtimeMultiplier, 1.5); }},
      {"overtime \"2\" reads 2", {{"overtime_multiplier", "2"}}, [](const StaffProfile& p) { EXPECT_DOUBLE_EQ(p.overtimeMultiplier, 2); }},
      {"a fractional id reads 0", {{"id", 4.5}}, [](const StaffProfile& p) { EXPECT_EQ(p.id, 0); }},
      {"a numeric position is an id and no label", {{"position", 7}}, [](const StaffProfile& p) {
         // The number is kept as the id and does not leak into the label as "7".
         EXPECT_EQ(p.position, 7);
         EXPECT_EQ(p.positionName, "");
       }},
      {"an unparsable department is none", {{"department", "sales"}}, [](const StaffProfile& p) { EXPECT_FALSE(p.department); }},
      {"an empty or unreadable hiring date is none", {{"date_hired", ""}, {"date_terminated", "soon"}},
       [](const StaffProfile& p) {
         // Text that is no date leaves the field unset instead of failing the record, unlike the
         // wrong types that throw JsonReadError further down.
         EXPECT_FALSE(p.dateHired);
         EXPECT_FALSE(p.dateTerminated);
       }},
      {"a hiring date reads", {{"date_hired", "2024-03-01"}}, [](const StaffProfile& p) { EXPECT_TRUE(p.dateHired); }},
      {"a salary as text reads", {{"salary", "1250.50"}}, [](const StaffProfile& p) { EXPECT_DOUBLE_EQ(p.salary, 1250.5); }},
  };
  for (const auto& c : cases) {
    // The checks inside the lambdas name only a field, so the trace is what ties a failure to its
    // case.
    SCOPED_TRACE(c.name);
    c.check(StaffProfile::fromJson(c.object));
  }
}

TEST(StaffStrictRecords, PositionLabelAndDisplayName) {
  struct Label {
    json object;
    std::string label;
  };
  // A filled position_name wins over a text position. An empty one is passed over, as is the
  // numeric position 3, and the label then comes from the name in position_details. Details
  // without a name, or details that are plain text, give an empty label.
  const std::vector<Label> labels{
      {{{"position_name", "Manager"}, {"position", "Cashier"}}, "Manager"},
      {{{"position_name", ""}, {"position", 3}, {"position_details", {{"name", "Chef"}}}}, "Chef"},
      {{{"position_details", {{"code", "C"}}}}, ""},
      {{{"position_details", "Chef"}}, ""},
      {json::object(), ""},
  };
  for (const auto& l : labels) EXPECT_EQ(staffPositionLabel(l.object), l.label) << l.object.dump();

  // The empty name matters here: displayName passes over both the empty full_name and this name
  // and settles on the email, which still ranks ahead of the employee_id.
  const json user{{"id", 5}, {"email", "ann@example.com"}, {"name", ""}};
  EXPECT_EQ(StaffProfile::fromJson({{"full_name", ""}, {"user_details", user}, {"employee_id", "E1"}}).displayName(),
            "ann@example.com");
  EXPECT_EQ(StaffProfile::fromJson({{"user_details", {{"name", "Ann"}}}}).displayName(), "Ann");  // no id in it
  // The employee_id serves only once neither a full name nor user details give anything to show.
  EXPECT_EQ(StaffProfile::fromJson({{"employee_id", "E1"}}).displayName(), "E1");
  EXPECT_EQ(StaffProfile::fromJson({{"full_name", "Ann Bell"}, {"employee_id", "E1"}}).displayName(), "Ann Bell");
}

TEST(StaffStrictRecords, AWrongTypeFailsTheRecord) {
  struct Case {
    const char* name;
    std::function<void()> read;
  };
  // The reads are wrapped in lambdas so that they run inside EXPECT_THROW; called while the table
  // is being built, the first one would throw out of the test. The cases cover a number under a
  // text key, a flag that is text or a number, and a list where an object or a text is expected.
  const std::vector<Case> cases{
      {"employee_id as a number", [] { StaffProfile::fromJson({{"employee_id", 7}}); }},
      {"a flag as text", [] { StaffProfile::fromJson({{"can_void_orders", "true"}}); }},
      {"avatar as an object", [] { StaffProfile::fromJson({{"avatar", json::object()}}); }},
      {"a list row's status as a list", [] { StaffProfileListItem::fromJson({{"status", json::array()}}); }},
      {"a department's flag as a number", [] { StaffDepartment::fromJson({{"is_active", 1}}); }},
      {"an attendance note as a number", [] { StaffAttendance::fromJson({{"notes", 3}}); }},
      {"a dashboard that is a list", [] { StaffDashboard::fromJson(json::array()); }},
  };
  for (const auto& c : cases) EXPECT_THROW(c.read(), JsonReadError) << c.name;
}

TEST(StaffStrictRecords, ListRowsPositionsAndAttendance) {
  // A list row takes its position id from position_id and its label from position, so the two keys
  // do not compete.
  const auto row = StaffProfileListItem::fromJson({{"position_id", "9"}, {"position", "Cook"}, {"status", "suspended"}});
  EXPECT_EQ(row.positionId, 9);
  EXPECT_EQ(row.positionName, "Cook");
  EXPECT_FALSE(row.isActive());
  // A numeric position is not used as a substitute for an absent position_id.
  EXPECT_FALSE(StaffProfileListItem::fromJson({{"position", 4}}).positionId);

  // Text that is no number reads as 0 here, whereas the profile reader treats such a department as
  // none.
  EXPECT_EQ(StaffPosition::fromJson({{"department", "x"}}).department, 0);
  EXPECT_FALSE(StaffPosition::fromJson({{"department", nullptr}}).department);
  EXPECT_EQ(StaffPosition::fromJson({{"department", "3"}}).department, 3);

  // The records hold no clock times, so isOpen is decided by the status: a member on break still
  // has an open attendance.
  EXPECT_TRUE(StaffAttendance::fromJson({{"status", "on_break"}}).isOpen());
  EXPECT_FALSE(StaffAttendance::fromJson({{"status", "clocked_out"}}).isOpen());
  EXPECT_FALSE(StaffAttendance::fromJson({{"clock_out", ""}}).clockOut);
  EXPECT_TRUE(StaffAttendance::fromJson({{"clock_in", "2024-05-02T08:00:00Z"}}).clockIn);
}

TEST(StaffHrRecords, TolerantReadings) {
  struct Case {
    const char* name;
    json object;
    std::function<void(const json&)> check;
  };
  // Only a null moves the name on from staff_full_name to staff_name; an empty string counts as an
  // answer. Numbers are cut, not rounded (2.9 gives 2), and unreadable text gives 0. For
  // is_active, absence means true, text must spell true in either case, and a number is true when
  // it is not 0, so 2 is true and "yes" is false.
  const std::vector<Case> cases{
      {"a null full name gives the short name", {{"staff_full_name", nullptr}, {"staff_name", "Ann"}},
       [](const json& o) { EXPECT_EQ(StaffLeaveRequest::fromJson(o).staffName, "Ann"); }},
      {"an empty full name wins", {{"staff_full_name", ""}, {"staff_name", "Ann"}},
       [](const json& o) { EXPECT_EQ(StaffScheduledShift::fromJson(o).staffName, ""); }},
      {"days 2.9 read 2", {{"days_requested", 2.9}}, [](const json& o) { EXPECT_EQ(StaffLeaveRequest::fromJson(o).daysRequested, 2); }},
      {"days \"3\" read 3", {{"days_requested", "3"}}, [](const json& o) { EXPECT_EQ(StaffLeaveRequest::fromJson(o).daysRequested, 3); }},
      {"days \"three\" read 0", {{"days_requested", "three"}}, [](const json& o) { EXPECT_EQ(StaffLeaveRequest::fromJson(o).daysRequested, 0); }},
      {"a number under a text key is its text", {{"reason", 12}, {"id", "4"}}, [](const json& o) {
         // The strict attendance reader throws on a number under a text key; this one turns 12
         // into "12".
         const auto request = StaffLeaveRequest::fromJson(o);
         EXPECT_EQ(request.reason, "12");
         EXPECT_EQ(request.id, 4);
       }},
      {"the commission rate falls back to rate_applied", {{"rate_applied", "5"}},
       [](const json& o) { EXPECT_DOUBLE_EQ(StaffCommission::fromJson(o).commissionRate, 5); }},
      {"no commission rate at all is 0", json::object(), [](const json& o) { EXPECT_DOUBLE_EQ(StaffCommission::fromJson(o).commissionRate, 0); }},
      {"a template without is_active is active", json::object(), [](const json& o) { EXPECT_TRUE(StaffShiftTemplate::fromJson(o).isActive); }},
      {"is_active \"TRUE\"", {{"is_active", "TRUE"}}, [](const json& o) { EXPECT_TRUE(StaffShiftTemplate::fromJson(o).isActive); }},
      {"is_active \"yes\"", {{"is_active", "yes"}}, [](const json& o) { EXPECT_FALSE(StaffShiftTemplate::fromJson(o).isActive); }},
      {"is_active 0", {{"is_active", 0}}, [](const json& o) { EXPECT_FALSE(StaffShiftTemplate::fromJson(o).isActive); }},
      {"is_active 2", {{"is_active", 2}}, [](const json& o) { EXPECT_TRUE(StaffShiftTemplate::fromJson(o).isActive); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(c.object);
  }
  // Zero, as a number or as text, counts as no value, just like null and unreadable text, so a
  // caller cannot tell them apart.
  for (const json& zero : {json("0"), json(0), json("none"), json(nullptr)}) {
    EXPECT_FALSE(hr_read::optionalWhole(zero)) << zero.dump();
  }
  EXPECT_EQ(hr_read::optionalWhole(json("8")), 8);
  EXPECT_TRUE(StaffLeaveRequest::fromJson({{"status", "pending"}}).isPending());
}

TEST(StaffPayrollRecords, PayrollFlagsAndOptionalNumbers) {
  struct Flag {
    json value;
    bool expected;
  };
  // The payroll rule is narrower than the is_active rule of the shift templates: true, the number
  // 1 and the text "true" in either case count. The number 2 is false here and true there, and the
  // text "1" is false although the number 1 is true.
  const std::vector<Flag> flags{{true, true}, {1, true}, {"TRUE", true}, {"1", false},
                                {"yes", false}, {2, false}, {nullptr, false}};
  for (const auto& f : flags) {
    EXPECT_EQ(PayRun::fromJson({{"auto_approved", f.value}}).autoApproved, f.expected) << f.value.dump();
  }
  // Empty text means no upper limit, but unreadable text becomes a limit of 0, so a garbled band
  // does not turn into an open-ended one.
  EXPECT_FALSE(PayeBand::fromJson({{"upto", ""}, {"rate", "30"}}).upto);
  EXPECT_EQ(PayeBand::fromJson({{"upto", "abc"}}).upto, 0.0);
  EXPECT_FALSE(LeaveBalance::fromJson({{"remaining", ""}}).remaining);
  // The two amounts are read apart: a null amount stays unset and is not filled from
  // effective_amount.
  const auto component = StaffPayComponent::fromJson({{"amount", nullptr}, {"effective_amount", "150.5"}});
  EXPECT_FALSE(component.amount);
  EXPECT_DOUBLE_EQ(component.effectiveAmount, 150.5);
}

TEST(StaffPayrollRecords, PayRunsAndPayslips) {
  const auto bare = PayRun::fromJson({{"status", "cancelled"}});
  EXPECT_TRUE(bare.payslips.empty());
  // A cancelled run has no place among the steps, so -1 must be handled before the result is used
  // as an index.
  EXPECT_EQ(bare.stepIndex(), -1);
  EXPECT_EQ(PayRun::fromJson({{"status", "approved"}}).stepIndex(), 2);
  EXPECT_EQ(PayRun::fromJson({{"status", "pending"}}).statusLabel(), "Awaiting approval");
  // A status without a label of its own is returned as it came.
  EXPECT_EQ(payRunStatusLabel("on_hold"), "on_hold");

  // The null full name falls back to staff_name, and the absent employee_id falls back to that
  // name too. Blanks are stored untrimmed, and lines that are no list give an empty list.
  const auto slip = StaffPayrollPeriod::fromJson({{"staff_full_name", nullptr}, {"staff_name", "  "}, {"lines", "none"}});
  EXPECT_EQ(slip.staffName, "  ");
  EXPECT_EQ(slip.employeeId, "  ");
  EXPECT_TRUE(slip.lines.empty());
  const auto named = StaffPayrollPeriod::fromJson({{"staff_name", " "}, {"employee_id", "E7"}});
  // A name of blanks is stored as it is but not shown: displayName skips it and gives the
  // employee_id.
  EXPECT_EQ(named.displayName(), "E7");

  // The bare 5 is no object and is dropped, which leaves four of the five entries: two earnings,
  // one deduction and one employer line.
  const json lines = json::array({{{"kind", "earning"}, {"amount", "100"}}, 5, {{"kind", "deduction"}},
                                  {{"kind", "employer"}}, {{"kind", "earning"}, {"code", "OT"}}});
  const auto run = PayRun::fromJson({{"payslips", json::array({{{"lines", lines}}, "x"})}});
  // ASSERT stops the test here, because front() on an empty vector is undefined.
  ASSERT_EQ(run.payslips.size(), 1u);
  const auto& read = run.payslips.front();
  EXPECT_EQ(read.lines.size(), 4u);
  EXPECT_EQ(read.earnings().size(), 2u);
  // The filter keeps the order of the lines, so the overtime line stays last.
  EXPECT_EQ(read.earnings().back().code, "OT");
  EXPECT_EQ(read.deductionLines().size(), 1u);
  EXPECT_EQ(read.employerLines().size(), 1u);

  // Entries under errors and failed end up in one skipped list, errors first. Where an entry has
  // both a reason and an error, the reason wins, so Bo is "Locked" and not "x".
  const auto result = PayRunActionResult::fromActionJson(
      {{"message", "Approved"},
       {"pay_run", {{"id", 3}}},
       {"errors", json::array({{{"name", "Ann"}, {"error", "No bank"}}})},
       {"failed", json::array({{{"name", "Bo"}, {"reason", "Locked"}, {"error", "x"}}})}});
  EXPECT_EQ(result.payRun->id, 3);
  EXPECT_EQ(result.skipped, (std::vector<SkippedStaff>{{"Ann", "No bank"}, {"Bo", "Locked"}}));
  EXPECT_FALSE(PayRunActionResult::fromActionJson({{"pay_run", "3"}}).payRun);
  // A create is answered with the run itself, which has no message, so the reader supplies one.
  EXPECT_EQ(PayRunActionResult::fromCreatedJson({{"id", 9}}).message, "Pay run created");
}

TEST(StaffPayrollRecords, SettingsAsTheyAreSaved) {
  const auto body = PayrollSettings::defaults().toJson();
  // Comparing the dumped text pins the key order as well as the values. That order is not
  // alphabetical, which a plain nlohmann::json object would make it, so toJson has to build an
  // object that keeps insertion order. Rates and multiples go out as text with two decimals, day
  // and month counts as numbers.
  EXPECT_EQ(body.dump(),
            R"({"paye_enabled":true,"paye_bands":[],"pension_enabled":false,"pension_employee_rate":"5.00",)"
            R"("pension_employer_rate":"10.00","pension_base":"basic","working_days_per_month":22,)"
            R"("default_payment_method":"bank_transfer","payslip_footer":"","advance_max_percent":"50.00",)"
            R"("loan_max_months":12,"loan_max_salary_multiple":"3.00","loan_interest_rate":"0.00"})");
  // Band values are written differently from the settings' rates: whole numbers carry no decimals
  // ("25"), fractions carry two ("12.50"), and an open limit is null.
  EXPECT_EQ((PayeBand{150000, 25}).toJson().dump(), R"({"upto":"150000","rate":"25"})");
  EXPECT_EQ((PayeBand{std::nullopt, 12.5}).toJson().dump(), R"({"upto":null,"rate":"12.50"})");
  // Reading an empty object does not start from defaults(), which would give 22.
  EXPECT_EQ(PayrollSettings::fromJson(json::object()).workingDaysPerMonth, 0);
  // What is saved reads back as the same settings.
  PayrollSettings edited = PayrollSettings::defaults();
  edited.payeBands = {{100, 0}, {300, 10}, {std::nullopt, 20}};
  // The trip through text shows that limits and rates written as strings, and the null limit, come
  // back as equal numbers and as no limit.
  EXPECT_EQ(PayrollSettings::fromJson(json::parse(edited.toJson().dump())), edited);
}

TEST(StaffPayrollRecords, PayeOverTheBandsInListOrder) {
  const std::vector<PayeBand> three{{100, 0}, {300, 10}, {std::nullopt, 20}};
  struct Case {
    const char* name;
    std::vector<PayeBand> bands;
    double taxable;
    double paye;
  };
  // Each band taxes the part between the previous limit and its own: 250 gives 100 at 0 and 150 at
  // 10 percent, so 15; 500 gives 0 + 20 + 40 = 60. With the bands out of order, 300 at 10 percent
  // is 30, the limit of 100 adds nothing but moves the bound down to 100, and the open band then
  // taxes 400 at 20 percent, so 80. Without an open band, income above the last limit adds
  // nothing.
  const std::vector<Case> cases{
      {"within the free band", three, 50, 0},
      {"into the second band", three, 250, 15},
      {"into the open band", three, 500, 60},
      {"no bands", {}, 500, 0},
      {"nothing taxable", three, 0, 0},
      {"below zero", three, -10, 0},
      {"a tie a double cannot hold rounds down", {{std::nullopt, 30}}, 1000.005, 300.0},
      {"a lower band after a higher one adds nothing and lowers the bound", {{300, 10}, {100, 50}, {std::nullopt, 20}},
       500, 30 + 80},
      {"a limited band list ends at its last limit", {{100, 10}, {200, 20}}, 1000, 30},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(payeFor(c.bands, c.taxable), c.paye) << c.name;
}

TEST(StaffPayrollRecords, AdvancesBalancesWagesAndTheOverview) {
  // The number of months is at least 1: an absent value and 0 both become 1.
  EXPECT_EQ(SalaryAdvance::fromJson(json::object()).repaymentMonths, 1);
  EXPECT_EQ(SalaryAdvance::fromJson({{"repayment_months", 0}}).repaymentMonths, 1);
  EXPECT_EQ(SalaryAdvance::fromJson({{"repayment_months", "6"}}).repaymentMonths, 6);
  struct Progress {
    json object;
    double share;
  };
  // Progress is repaid over total_repayable, or over amount when that total is 0 or absent: 250 /
  // 500 = 0.5 and 150 / 600 = 0.25. It is capped at 1, and with nothing to divide by it is 0.
  const std::vector<Progress> progress{
      {{{"total_repayable", 0}, {"amount", 500}, {"repaid", 250}}, 0.5},
      {{{"total_repayable", 600}, {"amount", 500}, {"repaid", 150}}, 0.25},
      {{{"amount", 500}, {"repaid", 900}}, 1},
      {{{"repaid", 10}}, 0},
  };
  for (const auto& p : progress) EXPECT_DOUBLE_EQ(SalaryAdvance::fromJson(p.object).progress(), p.share) << p.object.dump();

  // With nothing entitled the share is 0 even though 3 days were taken, which avoids a division by
  // zero; 30 of 21 is capped at 1.
  EXPECT_DOUBLE_EQ(LeaveBalance::fromJson({{"entitled", 0}, {"taken", 3}}).usedShare(), 0);
  EXPECT_DOUBLE_EQ(LeaveBalance::fromJson({{"entitled", 21}, {"taken", 30}}).usedShare(), 1);
  const auto balances = StaffLeaveBalances::fromJson({{"balances", json::array({{{"leave_type", "annual"}, {"taken", 2}}})}});
  // A leave type that is not in the list gives an empty result, so callers must test it before
  // reaching through it.
  EXPECT_FALSE(balances.of("sick"));
  EXPECT_DOUBLE_EQ(balances.of("annual")->taken, 2);

  // The title passes over an empty wage_type_display and falls back to the raw type; a description
  // goes ahead of that type.
  EXPECT_EQ(StaffWageEntry::fromJson({{"wage_type", "daily"}, {"wage_type_display", ""}}).displayTitle(), "daily");
  EXPECT_EQ(StaffWageEntry::fromJson({{"wage_type", "daily"}, {"description", "Harvest"}}).displayTitle(), "Harvest");
  EXPECT_TRUE(StaffWageEntry::fromJson({{"status", "submitted"}}).isPendingApproval());

  // A latest_pay_run that is no object leaves the run unset, and the count "4" reads as a number.
  const auto overview = HrOverview::fromJson({{"headcount", {{"active", 12}}}, {"latest_pay_run", "R1"},
                                              {"by_department", json::array({{{"name", "Kitchen"}, {"count", "4"}}})}});
  EXPECT_EQ(overview.activeStaff, 12);
  EXPECT_FALSE(overview.latestPayRun);
  EXPECT_EQ(overview.byDepartment, (std::vector<HrCount>{{"Kitchen", 4}}));
  // The sum covers the six counters that this answer does not carry, which read 0.
  EXPECT_EQ(overview.pendingLeaveRequests + overview.pendingAttendance + overview.pendingWageEntries +
                overview.pendingPayRuns + overview.pendingMoneyRequests + overview.pendingClaims,
            0);
  EXPECT_EQ(HrOverview::fromJson({{"latest_pay_run", {{"id", 2}}}}).latestPayRun->id, 2);
  // A headcount of the wrong type fails the whole overview, although a wrong latest_pay_run does
  // not.
  EXPECT_THROW(HrOverview::fromJson({{"headcount", 5}}), JsonReadError);
}

}  // namespace
