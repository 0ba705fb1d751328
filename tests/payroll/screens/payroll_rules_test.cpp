// The rules of the payroll page and its dialogs, on their own: the period presets and proposed names, the
// "From" and "To" days, who is ticked and sent, the skipped warning, the headline figures and filters, the
// amounts typed, the payment methods and the tab named in the address.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "screens/staff/payroll/new_pay_run_dialog.hpp"
#include "screens/staff/payroll/pay_runs_tab.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "screens/staff/payroll_screen.hpp"
#include "support/typed_amounts.hpp"

namespace {

// Calls the payroll page's rule functions directly with fixed days, staff and runs, so no page is
// built and no server is asked. Small builders make the input: this one for days, two lambdas for
// eligible and skipped staff, and a later one for pay runs. Tables of cases hold typed or dated
// input beside the expected result, and each test stands alone. The amounts test also goes through
// the separator conventions, each set for one turn of its loop.
Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

TEST(PayRunPresets, PeriodPayDayAndNameForEachFrequencyAndDay) {
  struct Case {
    const char* name;
    std::string frequency;
    Date today;
    Date start, end;
    std::string proposed;
  };
  // Weekly and two-week periods start on the Monday of the week holding today. 26 March 2025 is a
  // Wednesday, so its two weeks run from Monday 24 March to 6 April, 13 days later. The name
  // carries one year, that of the end day, even where the start lies in the year before.
  const std::vector<Case> cases{
      {"monthly mid-month", "monthly", day(2025, 3, 12), day(2025, 3, 1), day(2025, 3, 31), "March 2025 payroll"},
      {"monthly in a leap February", "monthly", day(2024, 2, 10), day(2024, 2, 1), day(2024, 2, 29), "February 2024 payroll"},
      {"monthly on the last day of the year", "monthly", day(2025, 12, 31), day(2025, 12, 1), day(2025, 12, 31),
       "December 2025 payroll"},
      {"weekly on a Sunday", "weekly", day(2025, 3, 9), day(2025, 3, 3), day(2025, 3, 9), "Payroll 3 Mar - 9 Mar 2025"},
      {"weekly on a Monday", "weekly", day(2025, 3, 3), day(2025, 3, 3), day(2025, 3, 9), "Payroll 3 Mar - 9 Mar 2025"},
      {"two weeks over a month end", "bi_weekly", day(2025, 3, 26), day(2025, 3, 24), day(2025, 4, 6),
       "Payroll 24 Mar - 6 Apr 2025"},
      {"two weeks over the year end", "bi_weekly", day(2025, 12, 30), day(2025, 12, 29), day(2026, 1, 11),
       "Payroll 29 Dec - 11 Jan 2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PayRunPeriod period = payRunPresetFor(c.frequency, c.today);
    EXPECT_EQ(period.start, c.start);
    EXPECT_EQ(period.end, c.end);
    EXPECT_EQ(period.payDay, c.end);
    // The name is built from the computed period, not the expected one, so a wrong start or end
    // shows here too.
    EXPECT_EQ(payRunProposedName(c.frequency, period.start, period.end), c.proposed);
  }
  EXPECT_EQ(payRunMonthPreset(day(2025, 1, 31)).end, day(2025, 1, 31));
  EXPECT_EQ(payRunFieldDate(day(2025, 3, 1)), "1 Mar 25");
  // The day has no leading zero, but the two-digit year keeps its own: 2009 is "09".
  EXPECT_EQ(payRunFieldDate(day(2009, 11, 30)), "30 Nov 09");
  EXPECT_EQ(payRunMonthChip(day(2025, 3, 1)), "Mar 2025");
  EXPECT_EQ(payRunFrequencyWords("bi_weekly"), "bi weekly");
}

TEST(PayRunPresets, APickedDayMovesTheOtherEndOnlyWhenItCrosses) {
  const PayRunPeriod march{.start = day(2025, 3, 1), .end = day(2025, 3, 31), .payDay = day(2025, 3, 31)};
  // 5 April lies past the 31 March end, so the end moves to the same day and leaves a one-day
  // period. The pay day stays where it was, even though it now falls before the period.
  EXPECT_EQ(payRunWithStart(march, day(2025, 4, 5)),
            (PayRunPeriod{.start = day(2025, 4, 5), .end = day(2025, 4, 5), .payDay = day(2025, 3, 31)}));
  EXPECT_EQ(payRunWithEnd(march, day(2025, 2, 20)),
            (PayRunPeriod{.start = day(2025, 2, 20), .end = day(2025, 2, 20), .payDay = day(2025, 3, 31)}));
  // A start or an end picked inside the period leaves the other end alone.
  EXPECT_EQ(payRunWithStart(march, day(2025, 3, 10)).end, day(2025, 3, 31));
  EXPECT_EQ(payRunWithEnd(march, day(2025, 3, 10)).start, day(2025, 3, 1));
}

TEST(PayRunSelection, AlreadyPaidStaffAreCountedButNeverTicked) {
  auto member = [](std::int64_t id, std::string employeeId, std::string name, std::string department, std::string payType,
                   bool alreadyPaid) {
    EligibleStaff staff;
    staff.id = id;
    staff.employeeId = std::move(employeeId);
    staff.name = std::move(name);
    staff.department = std::move(department);
    staff.payType = std::move(payType);
    staff.alreadyPaid = alreadyPaid;
    return staff;
  };
  // Bob is already paid, and the empty employee ids and departments test what the subtitle leaves
  // out.
  const std::vector<EligibleStaff> eligible{member(1, "E-1", "Ann", "Kitchen", "piece_rate", false),
                                            member(2, "", "Bob", "", "", true), member(3, "", "Cy", "", "salary", false)};
  EXPECT_EQ(payRunTickable(eligible), (std::vector<std::int64_t>{1, 3}));
  // The order of the chosen ids does not matter.
  EXPECT_TRUE(payRunAllChosen({3, 1}, eligible));
  EXPECT_FALSE(payRunAllChosen({1}, eligible));
  EXPECT_FALSE(payRunAllChosen({1, 2}, eligible)) << "the same count, another member";
  // With everyone tickable chosen, the toggle clears the choice. Otherwise it adds the missing ids
  // after those already there, so {3} becomes {3, 1}.
  EXPECT_EQ(payRunToggleAll({1, 3}, eligible), std::vector<std::int64_t>{});
  EXPECT_EQ(payRunToggleAll({3}, eligible), (std::vector<std::int64_t>{3, 1}));
  // The parts are joined in the order id, pay type, department, and empty ones are skipped with
  // their dash. A paid member gets the payslip sentence instead of the parts.
  EXPECT_EQ(payRunStaffSubtitle(eligible[0]), "E-1 - Piece Rate - Kitchen");
  EXPECT_EQ(payRunStaffSubtitle(eligible[1]), "Already has a payslip for this period");
  EXPECT_EQ(payRunStaffSubtitle(eligible[2]), "Salary");
}

TEST(PayRunSelection, TheSkippedWarningNamesThreeAtMost) {
  auto named = [](std::vector<std::string> names) {
    std::vector<SkippedStaff> skipped;
    for (auto& name : names) skipped.push_back({.name = name, .reason = "paid"});
    return skipped;
  };
  // The count covers the whole list, while the dots appear only when a fourth name is cut off.
  EXPECT_EQ(payRunSkippedWarning(named({"Ann", "Bob", "Cy", "Di"})),
            "4 employee(s) left out: Ann, Bob, Cy... - they already have a payslip for this period.");
  EXPECT_EQ(payRunSkippedWarning(named({"Ann", "Bob", "Cy"})),
            "3 employee(s) left out: Ann, Bob, Cy - they already have a payslip for this period.");
  EXPECT_EQ(payRunSkippedWarning({}), "");
}

// Without a period end the run keeps none, which the yearly figure treats differently from a date
// in another year only in the input, not in the result.
PayRun run(std::string status, double net, std::string name = "", std::optional<std::string> periodEnd = std::nullopt) {
  PayRun pay;
  pay.name = std::move(name);
  pay.status = std::move(status);
  pay.netTotal = net;
  if (periodEnd) pay.periodEnd = parseIsoTimestamp(*periodEnd);
  return pay;
}

TEST(PayRunFiguresTest, FiguresGoOverTheWholeListByPeriodEnd) {
  const std::vector<PayRun> runs{run("cancelled", 1, "Old"), run("pending", 50, "June"), run("paid", 100, "May", "2025-05-31"),
                                 run("paid", 30, "Dec", "2024-12-31"), run("paid", 7, "No end"), run("approved", 20),
                                 run("draft", 5)};
  // The cancelled run at the head is passed over, so the latest is June with 50. Only May counts
  // as paid in 2025: Dec ended in 2024 and the run without an end belongs to no year. The draft
  // counts neither as awaiting approval nor as approved.
  const PayRunFigures figures = payRunFigures(runs, 2025);
  EXPECT_EQ(figures, (PayRunFigures{.latestNet = 50, .latestName = "June", .paidInYear = 100, .awaitingApproval = 1,
                                    .approvedNotPaid = 1}));
  // When every run is cancelled, the first in the list is used after all.
  const PayRunFigures cancelled = payRunFigures({run("cancelled", 3, "A"), run("cancelled", 4, "B")}, 2025);
  EXPECT_EQ(cancelled.latestNet, 3);
  EXPECT_EQ(cancelled.latestName, "A");

  EXPECT_TRUE(payRunPassesFilter(run("draft", 0), "open"));
  EXPECT_TRUE(payRunPassesFilter(run("pending", 0), "open"));
  EXPECT_FALSE(payRunPassesFilter(run("approved", 0), "open"));
  EXPECT_TRUE(payRunPassesFilter(run("cancelled", 0), "cancelled"));
  EXPECT_TRUE(payRunPassesFilter(run("cancelled", 0), "all"));
  EXPECT_EQ(payRunRoute(42), "/staff/payroll/runs/42");
  // The single-line layout needs a width above 760; 760 itself is still too narrow.
  EXPECT_TRUE(payRunCardOneLine(761));
  EXPECT_FALSE(payRunCardOneLine(760));
}

TEST(PayrollForms, AmountsTypedAndShown) {
  struct Case {
    const char* typed;
    std::optional<double> amount;
  };
  // The whole text must be a number of zero or more. Outer spaces are dropped, and a typed 0 is an
  // amount, unlike an empty field.
  const std::vector<Case> cases{{"1,250.50", 1250.5}, {" 0 ", 0.0}, {"12.5", 12.5}, {"-3", std::nullopt},
                                {"abc", std::nullopt}, {"", std::nullopt}, {"1.2.3", std::nullopt}, {"5 kg", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(payrollAmountOf(c.typed), c.amount) << c.typed;
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    // The qualified name is needed because the local Case hides the shared one.
    for (const typed_amounts::Case& c : decimalCases()) {
      EXPECT_EQ(payrollAmountOf(c.text), c.under(convention)) << c.text << " under " << nameOf(convention);
    }
    // What the field is given to edit reads back as the same amount.
    EXPECT_EQ(payrollAmountOf(payrollAmountFieldText(1234.5)), 1234.5) << nameOf(convention);
  }
  // Zero leaves the field empty, so it does not read back as 0 but as no amount.
  EXPECT_EQ(payrollAmountFieldText(0), "");
  EXPECT_EQ(payrollAmountFieldText(12.5), "12.50");
  EXPECT_EQ(payrollAmountFieldText(1500), "1500.00");

  EXPECT_EQ(payrollPaymentMethodOrDefault(""), "bank_transfer");
  // An unknown method falls back just as an empty one does.
  EXPECT_EQ(payrollPaymentMethodOrDefault("card"), "bank_transfer");
  EXPECT_EQ(payrollPaymentMethodOrDefault("mobile_money"), "mobile_money");
  // Stops the test here if the list is shorter, as index 3 is read next.
  ASSERT_EQ(payrollPaymentMethods().size(), 4u);
  EXPECT_EQ(payrollPaymentMethods()[3].value, "cheque");
  EXPECT_EQ(payrollPaymentMethods()[3].label, "Cheque");
}

TEST(PayrollPage, TheTabNamedInTheAddress) {
  const std::vector<std::string_view> all{"runs", "payslips", "wages", "advances", "setup"};
  EXPECT_EQ(payrollTabIndex(std::string("setup"), all), 4);
  // The match is case-sensitive, and a name that is not found opens the first tab.
  EXPECT_EQ(payrollTabIndex(std::string("Wages"), all), 0);
  EXPECT_EQ(payrollTabIndex(std::string("other"), all), 0);
  EXPECT_EQ(payrollTabIndex(std::nullopt, all), 0);
  // Without a list, the default tabs put these two at the same positions as above.
  EXPECT_EQ(payrollTabIndex(std::string("wages")), 2);
  EXPECT_EQ(payrollTabIndex(std::string("advances")), 3);
}

}  // namespace
