// The rules behind the expenses screen: the row menus by status, receipt and workflow; the review filters
// with their period bounds; the option lists; duplicate category keys; what a workflow step asks; the
// refusal that asks for a budget override; the detail page's rows and banner; the claim's checks.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/api_service.hpp"
#include "data/services/local_time.hpp"
#include "screens/expenses/expense_review.hpp"

namespace {

using json = nlohmann::json;

// Test rows go through Expense::fromJson on top of four base fields, and a given field replaces
// the base one of the same key. The replacement is shallow, so custom_fields comes in whole.
// expense({}) passes a JSON null, not an empty object; update throws on anything but an object,
// hence the check.
Expense expense(json fields) {
  json base{{"id", 1}, {"expense_number", "EXP-1"}, {"expense_date", "2026-01-15"}, {"status", "draft"}};
  if (fields.is_object()) base.update(fields);
  return Expense::fromJson(base);
}

// Keeps the menu's order, so comparing the result checks order and count as well as presence.
std::vector<std::string> keysOf(const std::vector<ExpenseMenuItem>& items) {
  std::vector<std::string> keys;
  for (const auto& item : items) keys.push_back(item.key);
  return keys;
}

// Noon by default, so a clock change of an hour on that day cannot move the moment to another
// date.
Timestamp localAt(int y, unsigned m, unsigned d, int hour = 12) {
  using namespace std::chrono;
  return localMidnight(year{y} / month{m} / day{d}) + hours{hour};
}

// The same action is offered in every case, so the table shows that workflow entries do not depend
// on the status. Edit appears for draft and rejected, attach_receipt for all but cancelled, while
// receipt and open_workflow need their own field to be set.
TEST(ExpenseRowMenu, StatusReceiptAndWorkflowChooseTheEntries) {
  // json::array states the list outright, because nlohmann would otherwise read a brace list of
  // pairs that begin with strings as an object.
  const json approve = json::array({{{"name", "Approve"}, {"to_state", "approved"}}});
  struct Case {
    const char* status;
    bool receipt;
    bool workflow;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases{
      {"draft", false, false, {"view", "workflow:Approve", "edit", "attach_receipt"}},
      {"rejected", true, true, {"view", "workflow:Approve", "edit", "receipt", "attach_receipt", "open_workflow"}},
      {"approved", false, true, {"view", "workflow:Approve", "attach_receipt", "open_workflow"}},
      {"cancelled", true, true, {"view", "workflow:Approve", "receipt", "open_workflow"}},
  };
  for (const auto& c : cases) {
    json fields{{"status", c.status}, {"workflow_actions", approve}};
    // The key is added only when wanted, so the false cases test an absent field, not an empty
    // one.
    if (c.receipt) fields["receipt_url"] = "/media/r.jpg";
    if (c.workflow) fields["workflow_instance"] = "wf-9";
    EXPECT_EQ(keysOf(expenseMenuItems(expense(fields))), c.keys) << c.status;
  }
  EXPECT_EQ(expenseMenuItems(expense({}))[0].label, "View details");

  // A claim has no fixed view entry as an expense does: without actions or a workflow instance its
  // menu is empty.
  ExpenseClaim bare = ExpenseClaim::fromJson({{"id", 3}});
  EXPECT_TRUE(claimMenuItems(bare).empty());
  ExpenseClaim claim = ExpenseClaim::fromJson(
      {{"id", 3}, {"workflow_instance", "wf-3"}, {"workflow_actions", json::array({{{"name", "Reimburse"}}})}});
  // The parentheses around the vector are needed, since the preprocessor would split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(keysOf(claimMenuItems(claim)), (std::vector<std::string>{"workflow:Reimburse", "open_workflow"}));
}

TEST(ExpenseReviewFilters, PeriodsKeepTheirBoundsAndDropTheRest) {
  struct Case {
    const char* preset;
    Timestamp now;
    const char* date;
    bool kept;
  };
  // Calendar periods run to their last day even when it lies ahead: on 1 June this_year keeps 31
  // December. last_30 counts whole days back from now's date: from 10 March 2026 that is 8
  // February. Counting 720 hours back from noon would land at noon on the 8th and lose a row dated
  // at that day's midnight.
  const std::vector<Case> cases{
      {"this_month", localAt(2026, 1, 31), "2026-01-31", true},
      {"this_month", localAt(2026, 1, 31), "2026-02-01", false},
      {"this_month", localAt(2026, 1, 31), "2026-01-01", true},
      {"this_month", localAt(2026, 1, 31), "2025-12-31", false},
      {"last_30", localAt(2026, 3, 10), "2026-03-11", false},  // tomorrow is after now
      {"last_30", localAt(2026, 3, 10), "2026-02-08", true},
      {"last_30", localAt(2026, 3, 10), "2026-02-07", false},
      {"this_year", localAt(2026, 6, 1), "2026-12-31", true},
      {"this_year", localAt(2026, 6, 1), "2025-12-31", false},
      {"last_year", localAt(2026, 6, 1), "2025-01-01", true},
      {"last_year", localAt(2026, 6, 1), "2026-01-01", false},
      {"all", localAt(2026, 6, 1), "1999-01-01", true},
  };
  for (const auto& c : cases) {
    // Only the period is set, so a dropped row can be put down to its date.
    const ExpenseReviewFilters filters{.period = c.preset};
    const auto shown = filterExpenses({expense({{"expense_date", c.date}})}, filters, c.now);
    EXPECT_EQ(shown.size() == 1, c.kept) << c.preset << " " << c.date;
  }
}

TEST(ExpenseReviewFilters, SearchChoicesAndLensesNarrowTheLoadedRows) {
  // The rows sit on the edges of the rules: 100000 is high_value and 99999.99 is not, so that
  // bound is inclusive. Row 3 has a product name of spaces only, which must count as no product.
  const std::vector<Expense> rows{
      expense({{"id", 1}, {"total_amount", 100000}, {"notes", "paid for the generator"}, {"category_name", "Fuel"},
               {"payment_method", "bank_transfer"}}),
      expense({{"id", 2}, {"total_amount", 99999.99}, {"supplier_name", "Puma"}, {"tax_amount", 16},
               {"category_name", "Fuel"}, {"payment_method_display", "Cash"}}),
      expense({{"id", 3}, {"product_name", "  "}, {"account_name", "Rent Expense"}, {"category_name", "Rent"}}),
  };
  // Now is fixed five days after the base date of 15 January 2026, so the result does not change
  // with the day the test runs.
  auto ids = [&](ExpenseReviewFilters filters) {
    std::vector<std::int64_t> out;
    for (const auto& row : filterExpenses(rows, filters, localAt(2026, 1, 20))) out.push_back(row.id);
    return out;
  };
  using Ids = std::vector<std::int64_t>;
  // Search ignores case and outer spaces, and it looks in the notes here and in the account name
  // below.
  EXPECT_EQ(ids({.search = "  GENERATOR "}), Ids{1});
  EXPECT_EQ(ids({.search = "rent exp"}), Ids{3});
  EXPECT_EQ(ids({.category = "Fuel"}), (Ids{1, 2}));
  // Row 1 carries only the key bank_transfer, so the choice is compared with the readable label
  // and not with the raw key.
  EXPECT_EQ(ids({.method = "Bank Transfer"}), Ids{1});
  EXPECT_EQ(ids({.supplier = "Puma"}), Ids{2});
  EXPECT_EQ(ids({.review = "high_value"}), Ids{1});
  EXPECT_EQ(ids({.review = "taxable"}), Ids{2});
  EXPECT_EQ(ids({.review = "missing_supplier"}), (Ids{1, 3}));
  EXPECT_EQ(ids({.review = "product_related"}), Ids{});
  // Filters combine with "and": Fuel alone gives rows 1 and 2, and taxable leaves row 2.
  EXPECT_EQ(ids({.category = "Fuel", .review = "taxable"}), Ids{2});

  EXPECT_EQ(activeExpenseFilterCount({}), 0);
  // A search of spaces narrows nothing, so it must not raise the count.
  EXPECT_EQ(activeExpenseFilterCount({.search = "  "}), 0);
  // Designated initialisers must follow the order in which the struct declares its fields; moving
  // one breaks the build.
  EXPECT_EQ(activeExpenseFilterCount({.search = "x", .category = "Fuel", .method = "Cash", .supplier = "A",
                                      .period = "last_30", .review = "taxable"}),
            6);
}

TEST(ExpenseReviewFilters, OptionListsKeepTheFirstSpellingSorted) {
  // "puma " and "Puma" differ only in case and a trailing space, so they make one option, spelled
  // as first met but trimmed. The blank and the absent supplier give no option.
  const std::vector<Expense> rows{expense({{"supplier_name", "puma "}}), expense({{"supplier_name", "Puma"}}),
                                  expense({{"supplier_name", "Airtel"}}), expense({{"supplier_name", ""}}),
                                  expense({})};
  EXPECT_EQ(expenseFilterOptions(rows, ExpenseOptionField::supplier), (std::vector<std::string>{"Airtel", "puma"}));
  // None of the rows names a payment method. Each reads as "Other", so the list has that single
  // entry, where a missing supplier adds nothing.
  EXPECT_EQ(expenseFilterOptions(rows, ExpenseOptionField::method), (std::vector<std::string>{"Other"}));
  EXPECT_EQ(statusChipLabel("all"), "All");
  EXPECT_EQ(statusChipLabel("on_hold"), "On Hold");
}

TEST(ExpenseCategories, DuplicateKeysGroupNamesThatDifferOnlyInFormAndEnding) {
  // Punctuation separates words and common endings are cut, so "Operating" and "Operations" both
  // become "operat". The result is a key for comparing and not a word to show, as "supplie" makes
  // plain. Short words such as "Gas" and "Bus" keep their s, and a name of punctuation alone gives
  // an empty key.
  const std::vector<std::pair<std::string, std::string>> keys{
      {"Vehicle Repairs", "vehicle repair"}, {"vehicle-repair", "vehicle repair"},
      {"Operating Expenses", "operat expense"}, {"Operations expense", "operat expense"},
      {"Rent & Rates", "rent rate"},         {"rent, rates", "rent rate"},
      {"Bus Fares", "bus fare"},             {"Office Supplies", "office supplie"},
      {"Gas", "gas"},                        {"...", ""},
  };
  for (const auto& [name, key] : keys) EXPECT_EQ(categoryKey(name), key) << name;

  auto category = [](std::int64_t id, const char* name, std::int64_t count = 0) {
    ExpenseCategory c;
    c.id = id;
    c.name = name;
    c.expenseCount = count;
    return c;
  };
  const auto groups = findDuplicateCategories(
      {category(1, "Fuel", 5), category(2, "Gas"), category(3, "fuel.", 0), category(4, "Ga"), category(5, "FUEL", 5),
       category(6, "!!"), category(7, "??")});
  // ASSERT ends the test here on a wrong count, before the lines below index into groups.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].size(), 3u);
  EXPECT_EQ(groups[1][0].id, 6);
  const auto [source, target] = duplicateMerge(groups[0]);
  EXPECT_EQ(source.id, 3);  // the one without expenses goes
  EXPECT_EQ(target.id, 1);  // into the first of the two with most

  ExpenseCategory off = category(8, "Rent");
  off.isActive = false;
  off.accountName = "Rent Expense";
  off.accountCode = "6200";
  EXPECT_FALSE(categoryPasses(off, "active", ""));
  // The search is trimmed and also matches the account name; "Rent" alone does not contain "rent
  // exp".
  EXPECT_TRUE(categoryPasses(off, "inactive", " rent exp"));
  EXPECT_FALSE(categoryPasses(category(9, "Fuel"), "all", "rent"));
  EXPECT_EQ(categorySubtitle(off, true), "0 expense(s) - 6200 Rent Expense - switched off - possible duplicate");
  // Category 3 is the one being merged, so it is left out of its own targets. "A" comes before "b"
  // although it was passed later.
  const auto candidates = mergeCandidates({category(1, "b"), category(2, "A"), category(3, "c")}, 3);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].name, "A");
}

TEST(ExpenseWorkflowSteps, EachKindOfTransitionAsksWhatItNeeds) {
  struct Case {
    json action;
    bool reimburse;
    StepDialog dialog;
    std::string title;
    std::string message;
  };
  // A required comment outranks a confirm message: Reject has both, gets the comment dialog, and
  // its message stays empty. Cancel has no message of its own, so one is built from the number,
  // while Pay shows the text it was given. Reimburse opens no dialog but still asks for the
  // method.
  const std::vector<Case> cases{
      {{{"name", "Approve"}, {"to_state", "approved"}}, false, StepDialog::none, "", ""},
      {{{"name", "Cancel"}, {"to_state", "cancelled"}}, false, StepDialog::confirm, "Cancel EXP-1?", "This will cancel EXP-1."},
      {{{"name", "Pay"}, {"to_state", "paid"}, {"confirm_message", "Pay it now?"}}, false, StepDialog::confirm, "Pay EXP-1?",
       "Pay it now?"},
      {{{"name", "Reject"}, {"to_state", "rejected"}, {"requires_comment", true}, {"confirm_message", "Sure?"}}, false,
       StepDialog::comment, "Reject EXP-1", ""},
      {{{"name", "Reimburse"}, {"to_state", "reimbursed"}}, true, StepDialog::none, "", ""},
  };
  for (const auto& c : cases) {
    const WorkflowAction action = WorkflowAction::fromJson(c.action);
    const WorkflowStepPlan plan = planWorkflowStep(action, "EXP-1", c.reimburse);
    EXPECT_EQ(plan.dialog, c.dialog) << c.action.dump();
    EXPECT_EQ(plan.title, c.title) << c.action.dump();
    EXPECT_EQ(plan.message, c.message) << c.action.dump();
    EXPECT_EQ(plan.confirmLabel, action.name);
    EXPECT_EQ(plan.askReimbursementMethod, c.reimburse);
  }
  // Two actions share a name to show that the first match wins; the lookup is also case-sensitive.
  const std::vector<WorkflowAction> offered{WorkflowAction::fromJson({{"name", "Pay"}, {"to_state", "paid"}}),
                                            WorkflowAction::fromJson({{"name", "Pay"}, {"to_state", "other"}})};
  // The null check must stop the test, since the next line dereferences the result.
  ASSERT_NE(findWorkflowAction(offered, "Pay"), nullptr);
  EXPECT_EQ(findWorkflowAction(offered, "Pay")->toState, "paid");
  EXPECT_EQ(findWorkflowAction(offered, "pay"), nullptr);
}

TEST(ExpenseWorkflowSteps, TheRefusalCodeDecidesAnOverrideAndTheWordsOnlyWithoutOne) {
  // make_exception_ptr wraps an error without a throw, so the check can be handed any type,
  // including ones that are not exceptions.
  auto refusal = [](int status, std::string message) { return std::make_exception_ptr(refusalOf(status, std::move(message))); };
  // Status and words must both fit: 400 with other words fails, and so do the right words with
  // 500.
  EXPECT_TRUE(isOverBudgetRefusal(refusal(400, "Over budget: Fuel has 50 left")));
  EXPECT_FALSE(isOverBudgetRefusal(refusal(400, "over budget")));  // the words as the server writes them
  EXPECT_FALSE(isOverBudgetRefusal(refusal(400, "Not allowed")));
  // Only the server's refusal is the budget control's, whatever the words of anything else.
  EXPECT_FALSE(isOverBudgetRefusal(refusal(500, "Over budget: Fuel has 50 left")));
  EXPECT_FALSE(isOverBudgetRefusal(std::make_exception_ptr(ApiException("Over budget: Fuel has 50 left"))));
  EXPECT_FALSE(isOverBudgetRefusal(std::make_exception_ptr(std::runtime_error("Over budget"))));
  // Rethrowing a null exception_ptr is undefined behaviour, so null has to be answered before any
  // rethrow.
  EXPECT_FALSE(isOverBudgetRefusal(nullptr));
  // An int does not derive from std::exception, so only a catch-all handler keeps it from escaping
  // the check.
  EXPECT_FALSE(isOverBudgetRefusal(std::make_exception_ptr(42)));
}

TEST(ExpenseDetail, SectionsLeaveOutBlankRowsAndTheBannerFollowsTheVoid) {
  const Expense bare = expense({{"category_name", "Fuel"}, {"amount", 10}, {"total_amount", 10}});
  const auto sections = expenseDetailSections(bare);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].title, "Details");
  ASSERT_EQ(sections[0].rows.size(), 2u);  // Date and Category
  EXPECT_EQ(sections[1].title, "Amount and payment");
  std::vector<std::string> labels;
  for (const auto& row : sections[1].rows) labels.push_back(row.label);
  // "Paid with" stays even though no method was given, because the missing method reads as "Other"
  // and is therefore not blank.
  EXPECT_EQ(labels, (std::vector<std::string>{"Amount", "Total", "Paid with"}));
  EXPECT_EQ(sections[1].rows[2].value, "Other");

  // A tax of zero gives no Tax row, yet the rate's name from custom_fields still gets its own row.
  const Expense taxed = expense({{"tax_amount", 0}, {"custom_fields", {{"tax_name", "VAT 16%"}}}});
  bool taxRow = false, rateRow = false;
  // Held in a variable because, before C++23, a range-for over a member of a returned temporary
  // would read it after its destruction.
  const auto taxedSections = expenseDetailSections(taxed);
  for (const auto& row : taxedSections[1].rows) {
    taxRow |= row.label == "Tax";
    rateRow |= row.label == "Tax rate";
  }
  EXPECT_FALSE(taxRow);
  EXPECT_TRUE(rateRow);

  const auto voided = expenseCorrectionBanner(
      expense({{"status", "cancelled"}, {"custom_fields", {{"void_reason", "Wrong amount"}, {"replaced_by", "EXP-9"}}}}));
  ASSERT_TRUE(voided);
  EXPECT_EQ(voided->text, "Voided: Wrong amount Replaced by EXP-9.");
  EXPECT_TRUE(voided->voided);
  // The status is cancelled here too, but with replaces and no void_reason the banner speaks of
  // the correction. Since replaces has no number to show, the text falls back to "an expense".
  const auto corrects =
      expenseCorrectionBanner(expense({{"status", "cancelled"}, {"custom_fields", {{"replaces", {{"reason", "Typo"}}}}}}));
  ASSERT_TRUE(corrects);
  EXPECT_EQ(corrects->text, "Corrects an expense, which was voided: Typo");
  EXPECT_FALSE(expenseCorrectionBanner(expense({})));
}

TEST(ExpenseDashboardRules, ChartRowsAreReadTolerantly) {
  // The amount may come under total or amount, as a number or as text. The month with zero stays
  // in the trend, so the line has no gap.
  const std::vector<json> months{{{"month", "2026-01-01"}, {"total", 0}}, {{"month", "2026-02"}, {"amount", "100"}}};
  const Timestamp now = localAt(2026, 5, 5);
  const auto trend = expenseTrendPoints(months, now);
  ASSERT_EQ(trend.size(), 2u);
  EXPECT_EQ(trend[1].month, now);  // a month without a day does not read
  // The peak is 100, read from the text "100". 1.18 has no exact binary form, hence the tolerance.
  EXPECT_NEAR(expenseChartPeak(trend) * 1.18, 118, 1e-9);

  // The negative draft total is dropped, leaving two points; 300 of 400 is then 75%.
  const auto status = expenseStatusPoints({{{"status", "approved"}, {"total_amount", 300}},
                                           {{"status", "submitted"}, {"total_amount", 100}},
                                           {{"status", "draft"}, {"total_amount", -5}}});
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(expenseShareText(status[0].amount, 400), "75%");
  EXPECT_EQ(expenseShareText(33.4, 100), "33%");

  std::vector<json> categories;
  // C3 has no amount and is removed before the list is cut to six; cutting first would leave only
  // five. The order stays as given, so the largest amounts, C8 and C9, are the ones cut.
  for (int i = 1; i <= 9; ++i) categories.push_back({{"category", "C" + std::to_string(i)}, {"amount", i == 3 ? 0 : i}});
  std::vector<std::string> labels;
  for (const auto& point : expenseCategoryPoints(categories)) labels.push_back(point.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"C1", "C2", "C4", "C5", "C6", "C7"}));
  EXPECT_EQ(expenseBarLabel("Transportation"), "Transporta...");
  EXPECT_EQ(expenseRowLabel({{"label", nullptr}}, "category"), "Other");

  // Each bar is measured against the largest amount: 50 / 200 = 0.25. Unlike the charts, this list
  // keeps every row, and unreadable or negative amounts get an empty bar.
  const auto top = topCategoryLines({{{"category", "A"}, {"amount", 50}}, {{"total_amount", 200}}, {{"amount", "x"}},
                                     {{"amount", -4}}});
  ASSERT_EQ(top.size(), 4u);
  EXPECT_DOUBLE_EQ(top[0].fraction, 0.25);
  EXPECT_EQ(top[1].label, "Category");
  EXPECT_DOUBLE_EQ(top[1].fraction, 1.0);
  EXPECT_DOUBLE_EQ(top[2].fraction, 0.0);
  EXPECT_DOUBLE_EQ(top[3].fraction, 0.0);

  EXPECT_EQ(expenseDashboardColumns(1120), 4);
  EXPECT_EQ(expenseDashboardColumns(1119), 2);
  EXPECT_EQ(expenseDashboardColumns(699), 1);
  // Three cards fit at 1200: 3 * 392 = 1176, which leaves two gaps of 12. One pixel less gives two
  // cards: 2 * 593.5 = 1187 and one gap of 12.
  EXPECT_DOUBLE_EQ(expenseChartCardWidth(1200), 392);
  EXPECT_DOUBLE_EQ(expenseChartCardWidth(1199), 593.5);
}

TEST(ClaimFormRules, TheTitleAndAmountAreCheckedAndTheAmountSentAsItReads) {
  EXPECT_EQ(claimSaveBody("   ", "12", "").error, "Claim title is required.");
  // "1,20" is refused because a comma counts only as a thousands separator, as in "1,200" below.
  for (const char* amount : {"1,20", "abc", "0", "-3", ""}) {
    EXPECT_EQ(claimSaveBody("Taxi", amount, "").error, "Enter an amount greater than zero.") << amount;
  }
  const ClaimSaveCheck ok = claimSaveBody(" Taxi ", " 12.5 ", " to the bank ");
  ASSERT_FALSE(ok.error);
  // The amount goes out as text, so no floating-point conversion can change its digits; a JSON
  // number 12.5 would not compare equal.
  EXPECT_EQ(ok.body, (json{{"title", "Taxi"}, {"description", "to the bank"}, {"amount", "12.5"}}));
  EXPECT_EQ(claimSaveBody("Taxi", "1,200", "").body.value("amount", ""), "1200");
}

}  // namespace
