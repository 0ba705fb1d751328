// The pay-run page's rules without a screen: the actions by status, rights and busy; the summary's rows
// (repayment codes taken case-sensitively, employer costs, departments); the searches; the row's details
// line; the employees "Add employees" offers; the file names; the payslip page's facts and actions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "screens/staff/payroll/pay_run_rules.hpp"

namespace {

using json = nlohmann::json;

// Goes through PayRun::fromJson, so a test run is read the way a JSON record is. The default staff
// count of 3 keeps "Submit for approval" enabled on a draft, and 0 is the value that disables it.
// The reference "R7" reappears in the file name test.
PayRun runOf(const std::string& status, int staffCount = 3) {
  return PayRun::fromJson({{"id", 7}, {"reference", "R7"}, {"name", "June"}, {"status", status}, {"staff_count", staffCount}});
}

// "label" for an enabled action, "(label)" for a disabled one, in order.
std::string shown(const std::vector<PayRunActionItem>& items) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += ", ";
    text += item.enabled ? item.label : "(" + item.label + ")";
    // The marks follow the closing bracket, so a disabled main action reads "(Approve)*" and a
    // disabled destructive one "(Cancel pay run)!". A wrong flag therefore fails the same string
    // comparison as a wrong label.
    if (item.primary) text += "*";
    if (item.destructive) text += "!";
  }
  return text;
}

// Each case compares the whole list as one string, so an action that is added, dropped, moved or
// wrongly enabled fails it.
TEST(PayRunActions, FollowStatusRightsAndBusy) {
  const PayRunRights all{.manage = true, .approve = true};
  const PayRunRights approver{.manage = false, .approve = true};
  const PayRunRights none{};
  struct Case {
    std::string status;
    int staff;
    PayRunRights rights;
    bool busy;
    std::string expected;
  };
  // The rows pin these rules: "Payroll register" stays enabled in all of them, even when busy or
  // without rights. An empty draft loses only its submission. Approving and recording a payment
  // need the approve right, while sending back, cancelling and emailing need manage. Once paid,
  // emailing becomes the main action. A status the rules do not know, such as "archived", gets the
  // same single action as a cancelled run.
  const std::vector<Case> cases{
      {"draft", 3, all, false,
       "Submit for approval*, Recalculate, Add employees, Rename / pay day, Payroll register, Cancel pay run!"},
      {"draft", 0, all, false,
       "(Submit for approval)*, Recalculate, Add employees, Rename / pay day, Payroll register, Cancel pay run!"},
      {"draft", 3, all, true,
       "(Submit for approval)*, (Recalculate), (Add employees), (Rename / pay day), Payroll register, (Cancel pay run)!"},
      {"draft", 3, none, false,
       "(Submit for approval)*, (Recalculate), (Add employees), (Rename / pay day), Payroll register, (Cancel pay run)!"},
      {"pending", 3, approver, false, "Approve*, (Send back to draft), Payroll register, (Cancel pay run)!"},
      {"pending", 3, all, true, "(Approve)*, (Send back to draft), Payroll register, (Cancel pay run)!"},
      {"approved", 3, approver, false, "Record payment*, Payment schedule, Payroll register, (Email payslips)"},
      {"approved", 3, all, false, "Record payment*, Payment schedule, Payroll register, Email payslips"},
      {"paid", 3, all, false, "Email payslips*, Payment schedule, Payroll register"},
      {"paid", 3, all, true, "(Email payslips)*, Payment schedule, Payroll register"},
      {"cancelled", 3, all, false, "Payroll register"},
      {"archived", 3, all, false, "Payroll register"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(payRunActions(runOf(c.status, c.staff), c.rights, c.busy)), c.expected)
        << c.status << " staff " << c.staff << " manage " << c.rights.manage << " busy " << c.busy;
  }
  // Removing a row takes both a draft run and the manage right; the approve right alone is not
  // enough, and a pending run refuses even a user with both.
  EXPECT_TRUE(payRunRowsRemovable(runOf("draft"), all));
  EXPECT_FALSE(payRunRowsRemovable(runOf("draft"), approver));
  EXPECT_FALSE(payRunRowsRemovable(runOf("pending"), all));
}

// The summary sorts lines into blocks by kind, while the code decides whether a deduction counts
// as a repayment. Otherwise the label names the row.
json line(const std::string& kind, const std::string& code, const std::string& label, double amount) {
  return {{"kind", kind}, {"code", code}, {"label", label}, {"amount", amount}};
}

// Sums are kept by label in the order the labels are first met across the payslips, not sorted by
// name or amount.
TEST(PayRunSummary, RepaymentCodesAreCaseSensitiveAndKeysKeepTheirFirstPlace) {
  // The third payslip has no lines, so it adds to the department totals but not to the earnings:
  // the lines give 150 in all, while the gross pay gives 160.
  const std::vector<StaffPayrollPeriod> payslips{
      StaffPayrollPeriod::fromJson({{"id", 1}, {"department_name", "Kitchen"}, {"gross_pay", 100}, {"net_pay", 80},
                                    {"lines", json::array({line("earning", "BASIC", "Basic pay", 100),
                                                           line("deduction", "LN-3", "Loan 3", 10),
                                                           line("deduction", "PAYE", "PAYE", 5),
                                                           line("deduction", "ADV-9", "Advance 9", 4),
                                                           line("employer", "LEVY", "Training levy", 2)})}}),
      StaffPayrollPeriod::fromJson({{"id", 2}, {"department_name", ""}, {"gross_pay", 50}, {"net_pay", 45},
                                    {"lines", json::array({line("earning", "OT", "Overtime", 20), line("earning", "BASIC", "Basic pay", 30),
                                                           line("deduction", "adv-1", "Staff advance", 3),
                                                           line("deduction", "LN-4", "Loan 4", 1),
                                                           line("pension_employer", "PEN", "Pension", 6)})}}),
      StaffPayrollPeriod::fromJson({{"id", 3}, {"department_name", "Kitchen"}, {"gross_pay", 10}, {"net_pay", 9}}),
  };
  const PayRunSummary summary = payRunSummary(payslips);
  // Basic pay is 100 + 30 = 130. It stays ahead of Overtime although the second payslip lists OT
  // first, because the first payslip had already made its row.
  EXPECT_EQ(summary.earnings, (std::vector<PayRunSummaryRow>{{"Basic pay", 130}, {"Overtime", 20}}));
  // LN-3, ADV-9 and LN-4 merge into 10 + 4 + 1 = 15, in the place that LN-3 took ahead of PAYE.
  // The lower-case "adv-1" is not taken as a repayment code, so it keeps a row under its own
  // label.
  EXPECT_EQ(summary.deductions, (std::vector<PayRunSummaryRow>{{"Advance & loan repayments", 15}, {"PAYE", 5}, {"Staff advance", 3}}));
  EXPECT_EQ(summary.employerCosts, (std::vector<PayRunSummaryRow>{{"Training levy", 2}, {"Pension", 6}}))
      << "any kind other than earning and deduction is an employer cost";
  // Gross and net come from the payslips' own fields: Kitchen has two payslips, 100 + 10 = 110
  // gross and 80 + 9 = 89 net. An empty department name is gathered under "No department".
  EXPECT_EQ(summary.departments, (std::vector<PayRunDepartmentRow>{{"Kitchen", 2, 110, 89}, {"No department", 1, 50, 45}}));
  // No payslips give an empty summary, without a repayments row of zero.
  EXPECT_EQ(payRunSummary({}), PayRunSummary{});
}

// The default reference "R7" contains none of the searched texts, so a match has to come from a
// field that the case sets itself.
StaffPayrollPeriod slip(const std::string& name, const std::string& number, const std::string& department,
                        const std::string& reference = "R7", const std::string& status = "draft") {
  return StaffPayrollPeriod::fromJson({{"id", 1}, {"staff_name", name}, {"employee_id", number}, {"department_name", department},
                                       {"pay_run_reference", reference}, {"status", status}});
}

TEST(PayslipSearch, TrimsIgnoresCaseAndLooksWhereEachListSays) {
  // The key is trimmed and lowered once, and the filters then fold only the record's side. Callers
  // must pass a key made this way, as the literal "acc" below already is.
  const std::string key = payslipSearchKey("  EMP-0 ");
  EXPECT_EQ(key, "emp-0");
  EXPECT_TRUE(payslipPassesTabFilter(slip("Ann", "emp-012", ""), "all", key));
  EXPECT_TRUE(payslipPassesTabFilter(slip("Bob", "EMP-034", ""), "all", key));
  EXPECT_FALSE(payslipPassesTabFilter(slip("Cy", "E-1", ""), "all", key));
  EXPECT_TRUE(payslipPassesTabFilter(slip("", "EMP-099", ""), "all", payslipSearchKey("emp-099"))) << "a blank name: the number";
  EXPECT_TRUE(payslipPassesTabFilter(slip("Cy", "E-1", "", "PR-2026-06"), "all", payslipSearchKey("pr-2026"))) << "the run";
  // Only the department contains "acc" here, so a match would mean that the tab had searched it.
  EXPECT_FALSE(payslipPassesTabFilter(slip("Cy", "E-1", "Accounts"), "all", "acc")) << "not the department in the tab";
  // Status and text must both pass: the number matches, but a draft does not belong in the "paid"
  // tab. With an empty key, as in the next check, the status alone decides.
  EXPECT_FALSE(payslipPassesTabFilter(slip("Ann", "emp-012", "", "R7", "draft"), "paid", key));
  EXPECT_TRUE(payslipPassesTabFilter(slip("Ann", "emp-012", "", "R7", "paid"), "paid", ""));

  const std::string acc = payslipSearchKey("ACC");
  EXPECT_TRUE(payslipMatchesRunSearch(slip("Zed", "E-1", "Accounts"), acc));
  // The text may sit anywhere in the field: "Jacco" holds "acc" from its second letter. The checks
  // around it match on the department and on the number.
  EXPECT_TRUE(payslipMatchesRunSearch(slip("Jacco", "E-2", "Bar"), acc));
  EXPECT_TRUE(payslipMatchesRunSearch(slip("Zed", "ACC-3", "Bar"), acc));
  EXPECT_FALSE(payslipMatchesRunSearch(slip("Zed", "E-4", "Bar", "ACC-RUN"), acc)) << "not the run in the run's page";
  EXPECT_TRUE(payslipMatchesRunSearch(slip("Zed", "E-4", "Bar"), ""));
}

TEST(PayslipRowDetails, JoinTheNonEmptyParts) {
  auto of = [](json extra) {
    json base{{"id", 1}, {"staff_name", "Ann"}, {"employee_id", "E-1"}, {"period_start", "2026-06-01"}, {"period_end", "2026-06-30"}};
    // update() overwrites equal keys and adds the others, so each case states only what differs
    // from the base record.
    base.update(extra);
    return StaffPayrollPeriod::fromJson(base);
  };
  // With false the line starts with the employee number; with true the period takes its place, as
  // the last check shows.
  EXPECT_EQ(payslipRowDetails(of({{"department_name", "Bar"}}), false), "E-1 - Bar");
  // Without a department no empty part or double separator is left. The advance is named without
  // its amount, and 1.5 unpaid days are shown rounded as 2.
  EXPECT_EQ(payslipRowDetails(of({{"advance_deduction", 5}, {"unpaid_leave_days", 1.5}}), false),
            "E-1 - advance repayment - 2 unpaid day(s)");
  // Zero unpaid days add no part at all.
  EXPECT_EQ(payslipRowDetails(of({{"unpaid_leave_days", 0}}), true), "1 Jun 2026 - 30 Jun 2026");
}

// Of the four members Ann is already in the run and Cy is terminated, which leaves ids 2 and 4 in
// list order. Being on leave or suspended does not exclude anyone.
TEST(AddEmployees, OffersTheStaffNotInTheRunAndNotTerminated) {
  std::vector<StaffProfileListItem> staff;
  for (const json& row : {json{{"id", 1}, {"full_name", "Ann"}, {"employee_id", "E-1"}, {"status", "active"}},
                          json{{"id", 2}, {"full_name", " "}, {"employee_id", "E-2"}, {"status", "on_leave"}, {"pay_frequency", "bi_weekly"}},
                          json{{"id", 3}, {"full_name", "Cy"}, {"employee_id", "E-3"}, {"status", "terminated"}},
                          json{{"id", 4}, {"full_name", "Di"}, {"employee_id", "E-4"}, {"status", "suspended"}}}) {
    staff.push_back(StaffProfileListItem::fromJson(row));
  }
  // The payslip's own id, 50, differs from its staff id, 1. Comparing the wrong one would offer
  // Ann again and make three candidates.
  const PayRun run = PayRun::fromJson({{"id", 7}, {"status", "draft"}, {"payslips", json::array({{{"id", 50}, {"staff", 1}}})}});
  const auto candidates = addEmployeeCandidates(staff, run);
  // This one has to stop the test, because the checks after it index the list.
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].id, 2);
  EXPECT_EQ(candidates[1].id, 4);
  // A name of blanks counts as missing, so the employee number stands in as the title.
  EXPECT_EQ(addEmployeeTitle(candidates[0]), "E-2");
  EXPECT_EQ(addEmployeeSubtitle(candidates[0]), "E-2 - paid bi weekly");
}

TEST(PayRunFileNames, AreSafeToSuggest) {
  EXPECT_EQ(payRunRegisterFileName(runOf("draft")), "payroll_register_R7.xlsx");
  EXPECT_EQ(payRunScheduleFileName(runOf("draft")), "payment_schedule_R7.xlsx");
  // The slash, the backslash and the line break each become one underscore, while the dots stay.
  // No path separator is left in the suggested name.
  const PayRun odd = PayRun::fromJson({{"id", 8}, {"reference", "../PR\\2026/06\n"}});
  EXPECT_EQ(payRunRegisterFileName(odd), "payroll_register_.._PR_2026_06_.xlsx");
  EXPECT_EQ(payslipPdfStem(StaffPayrollPeriod::fromJson({{"id", 5}, {"payslip_number", "PS/5\\a"}})), "payslip_PS_5_a");
  // Without a payslip number the id keeps the name distinct.
  EXPECT_EQ(payslipPdfStem(StaffPayrollPeriod::fromJson({{"id", 5}})), "payslip_5");
  EXPECT_EQ(payslipRoute(5), "/staff/payroll/payslips/5");
}

TEST(PayRunEditDay, PayDayElsePeriodEndElseToday) {
  // Today differs from both dates in the records, so the result shows which source was used.
  const Date today{std::chrono::year(2026), std::chrono::December, std::chrono::day(30)};
  EXPECT_EQ(payRunEditDay(PayRun::fromJson({{"pay_date", "2026-06-28"}, {"period_end", "2026-06-30"}}), today),
            Date(std::chrono::year(2026), std::chrono::June, std::chrono::day(28)));
  EXPECT_EQ(payRunEditDay(PayRun::fromJson({{"period_end", "2026-06-30"}}), today),
            Date(std::chrono::year(2026), std::chrono::June, std::chrono::day(30)));
  EXPECT_EQ(payRunEditDay(PayRun::fromJson(json::object()), today), today);
}

TEST(PayslipPage, FactsAndActionsFollowTheRecord) {
  PriceFormatter::configure();
  // The zero unpaid days must produce no fact, which is why "Unpaid leave" is absent from the
  // labels expected below.
  const StaffPayrollPeriod paid = StaffPayrollPeriod::fromJson(
      {{"id", 5}, {"status", "paid"}, {"pay_type", "hourly"}, {"regular_hours", 160}, {"overtime_hours", 2.25},
       {"taxable_pay", 100}, {"unpaid_leave_days", 0}, {"pay_run", 7}, {"pay_run_reference", "R7"},
       {"payment_date", "2026-06-30"}, {"payment_method", "bank_transfer"},
       {"lines", json::array({line("employer", "LEVY", "Training levy", 2)})}});
  const auto facts = payslipFacts(paid);
  std::vector<std::string> labels;
  for (const auto& [label, value] : facts) labels.push_back(label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Pay type", "Hours", "Taxable pay", "Training levy (employer)", "Pay run", "Paid"}));
  EXPECT_EQ(facts[0].second, "Hourly");
  // 2.25 is exact in binary, so this pins that a half rounds up to 2.3; rounding halves to even
  // would give 2.2.
  EXPECT_EQ(facts[1].second, "160.0 regular, 2.3 overtime");
  {
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    // The facts are built again because those in "facts" are finished strings, formatted before
    // the convention changed.
    EXPECT_EQ(payslipFacts(paid)[1].second, "160,0 regular, 2,3 overtime") << "as the business writes decimals";
  }
  EXPECT_EQ(facts[5].second, "30 Jun 2026 by Bank Transfer");

  const StaffPayrollPeriod open = StaffPayrollPeriod::fromJson({{"id", 6}, {"status", "pending"}, {"unpaid_leave_days", 1.5},
                                                                {"notes", "Short"}, {"payment_reference", "B-1"}});
  const auto openFacts = payslipFacts(open);
  // Unpaid leave sits just before the pay run, and its 1.5 days round to 2 as in the row's
  // details.
  EXPECT_EQ(openFacts[3], (std::pair<std::string, std::string>{"Unpaid leave", "2 day(s)"}));
  // The pair is kept with an empty value rather than dropped, so the page still has a row to show.
  EXPECT_EQ(openFacts[4], (std::pair<std::string, std::string>{"Pay run", ""})) << "outside any run: shown as -";
  EXPECT_EQ(openFacts.back(), (std::pair<std::string, std::string>{"Notes", "Short"}));

  auto labelsOf = [](const std::vector<PayslipActionItem>& items) {
    std::string text;
    for (const auto& item : items) text += (item.enabled ? item.label : "(" + item.label + ")") + "; ";
    return text;
  };
  // "Open pay run" appears because this record has a run; the pending one below has none. Only the
  // pending payslip offers the deduction and the recalculation.
  EXPECT_EQ(labelsOf(payslipActions(paid, true, false)), "View PDF; Email to employee; Open pay run; ");
  EXPECT_EQ(labelsOf(payslipActions(open, true, false)), "View PDF; Email to employee; One-off deduction; Recalculate; ");
  EXPECT_EQ(labelsOf(payslipActions(open, false, false)), "View PDF; (Email to employee); (One-off deduction); (Recalculate); ");
  // Being busy disables the email but neither the PDF nor the link to the run. The missing right
  // in the check above also leaves the PDF enabled.
  EXPECT_EQ(labelsOf(payslipActions(paid, true, true)), "View PDF; (Email to employee); Open pay run; ");
}

}  // namespace
