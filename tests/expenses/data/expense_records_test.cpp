// The expense records read from the server's JSON forms: fallbacks and defaults, the tolerant number,
// flag, text and date rules, the workflow actions, the dashboard's fallback keys, and value equality.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/models/expenses/expense_records.hpp"
#include "data/services/local_time.hpp"
#include "state/hashing.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Whether `stamp` is the reading time (within a minute of now).
bool isNow(Timestamp stamp) {
  // Checked in both directions with the limits included, because the stamp and this reading come
  // from two separate looks at the clock.
  const auto gap = currentTimestamp() - stamp;
  return gap >= -1min && gap <= 1min;
}

// Each case parses one JSON object and looks only at the fields it is about; what the object
// leaves out takes its default.
TEST(ExpenseRecords, ExpenseFieldsFromTheirJsonForms) {
  struct Case {
    const char* name;
    json source;
    std::function<void(const Expense&)> check;
  };
  // The sum of amount and tax is used when the total is missing or null: 100.50 + 16.5 = 117. A
  // total that is present but unreadable counts as 0 and does not fall back.
  const std::vector<Case> cases{
      {"total falls back to amount plus tax", {{"amount", "100.50"}, {"tax_amount", 16.5}},
       [](const Expense& e) { EXPECT_DOUBLE_EQ(e.totalAmount, 117.0); }},
      {"a null total falls back too", {{"amount", 10}, {"tax_amount", 2}, {"total_amount", nullptr}},
       [](const Expense& e) { EXPECT_DOUBLE_EQ(e.totalAmount, 12.0); }},
      {"an unreadable total is 0", {{"amount", "100.50"}, {"tax_amount", 16.5}, {"total_amount", "n/a"}},
       [](const Expense& e) { EXPECT_DOUBLE_EQ(e.totalAmount, 0.0); }},
      {"an empty object has the defaults", json::object(),
       [](const Expense& e) {
         EXPECT_EQ(e.status, "draft");
         EXPECT_EQ(e.statusDisplay, "Draft");
         EXPECT_EQ(e.id, 0);
         EXPECT_EQ(e.expenseNumber, "");
         EXPECT_FALSE(e.supplier);
         EXPECT_FALSE(e.receiptUrl);
         // An empty object rather than null, which nlohmann::json would compare as different.
         EXPECT_EQ(e.customFields, json::object());
         EXPECT_TRUE(e.workflowActions.empty());
       }},
      {"whole numbers: text, truncated real, unreadable optional",
       {{"id", "12"}, {"category", 3.9}, {"supplier", "abc"}, {"product", "7"}, {"staff", true}, {"account", 4}},
       [](const Expense& e) {
         EXPECT_EQ(e.id, 12);
         // A real number loses its fraction and is not rounded: 3.9 gives 3.
         EXPECT_EQ(e.category, 3);
         // An optional number that cannot be read is left empty instead of 0, so it is not taken
         // for a record with id 0.
         EXPECT_FALSE(e.supplier);
         EXPECT_EQ(e.product, 7);
         // A JSON true is not accepted as the number 1.
         EXPECT_FALSE(e.staff);
         EXPECT_EQ(e.account, 4);
       }},
      {"a number sent for a text is its decimal text", {{"expense_number", 42}, {"reference", 1.5}},
       [](const Expense& e) {
         EXPECT_EQ(e.expenseNumber, "42");
         EXPECT_EQ(e.reference, "1.5");
       }},
      {"a readable date is kept with its text", {{"expense_date", "2025-03-04"}},
       [](const Expense& e) {
         // A date without a time is read as midnight in local time.
         EXPECT_EQ(e.expenseDate, localMidnight(Date{std::chrono::year{2025}, std::chrono::March, std::chrono::day{4}}));
         EXPECT_TRUE(e.expenseDateKnown);
         EXPECT_EQ(e.expenseDateText, "2025-03-04");
       }},
      {"an unreadable date shows now and keeps the server's text", {{"expense_date", "last tuesday"}},
       [](const Expense& e) {
         EXPECT_TRUE(isNow(e.expenseDate));
         // The date field holds a time in either case, so this flag is what tells a date read from
         // the server from the current time filled in.
         EXPECT_FALSE(e.expenseDateKnown);
         EXPECT_EQ(e.expenseDateText, "last tuesday");
       }},
      {"a missing date shows now and has no text", json::object(),
       [](const Expense& e) {
         EXPECT_TRUE(isNow(e.expenseDate));
         EXPECT_FALSE(e.expenseDateKnown);
         // No text here, while an unreadable date keeps its text: this separates a date that was
         // never sent from one that could not be read.
         EXPECT_FALSE(e.expenseDateText);
       }},
      {"optional stamps: absent is none, unreadable is now", {{"approved_at", "soon"}, {"paid_at", nullptr}},
       [](const Expense& e) {
         // Stops the case before the optional is dereferenced. An unreadable stamp stays set, with
         // the current time, so the expense still counts as having one; a null or missing stamp is
         // empty.
         ASSERT_TRUE(e.approvedAt);
         EXPECT_TRUE(isNow(*e.approvedAt));
         EXPECT_FALSE(e.rejectedAt);
         EXPECT_FALSE(e.paidAt);
       }},
      {"workflow actions that are an object give none", {{"workflow_actions", {{"name", "Approve"}}}},
       [](const Expense& e) { EXPECT_TRUE(e.workflowActions.empty()); }},
      {"only the object elements become actions",
       {{"workflow_actions", json::array({"approve", {{"name", "Approve"}, {"to_state", "approved"}}})}},
       [](const Expense& e) {
         // Guards the indexing below. The plain text "approve" is skipped, so the object that came
         // second in the list is at index 0.
         ASSERT_EQ(e.workflowActions.size(), 1u);
         EXPECT_EQ(e.workflowActions[0].name, "Approve");
         EXPECT_EQ(e.workflowActions[0].toState, "approved");
       }},
      {"custom fields that are no object give an empty map", {{"custom_fields", json::array({1})}},
       [](const Expense& e) { EXPECT_EQ(e.customFields, json::object()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(Expense::fromJson(c.source));
  }
}

TEST(ExpenseRecords, RequiresCommentIsTrueForNonZeroNumbersAndTheTextTrueOnly) {
  // Text is compared with "true" without regard to case and is never read as a number: the number
  // 1 is true, the text "1" is false.
  const std::vector<std::pair<json, bool>> cases{
      {1, true}, {"TRUE", true}, {true, true}, {"yes", false}, {0, false}, {nullptr, false}, {"1", false}};
  for (const auto& [value, expected] : cases) {
    // The dump keeps the quotes of a text, so a failure message tells "1" from 1.
    EXPECT_EQ(WorkflowAction::fromJson({{"requires_comment", value}}).requiresComment, expected) << value.dump();
  }
  EXPECT_FALSE(WorkflowAction::fromJson(json::object()).requiresComment);
}

TEST(ExpenseRecords, ClaimAndCategoryDefaults) {
  // A claim without a status starts as submitted, where an expense starts as a draft.
  const ExpenseClaim claim = ExpenseClaim::fromJson({{"receipt", ""}, {"claim_date", "2025-01-02"}});
  EXPECT_EQ(claim.status, "submitted");
  EXPECT_EQ(claim.statusDisplay, "Submitted");
  // An empty receipt text counts as no receipt, so a test for its presence is enough.
  EXPECT_FALSE(claim.receipt);
  EXPECT_EQ(ExpenseClaim::fromJson({{"receipt", "/media/r.pdf"}}).receipt, "/media/r.pdf");
  // A number is no date, so the current time is used, as for an unreadable text.
  EXPECT_TRUE(isNow(ExpenseClaim::fromJson({{"claim_date", 5}}).claimDate));

  // A missing flag means active, but one that is present follows the same rule as
  // requires_comment, so "yes" is false.
  EXPECT_TRUE(ExpenseCategory::fromJson(json::object()).isActive);
  EXPECT_FALSE(ExpenseCategory::fromJson({{"is_active", 0}}).isActive);
  EXPECT_FALSE(ExpenseCategory::fromJson({{"is_active", "yes"}}).isActive);
  const ExpenseCategory fuel = ExpenseCategory::fromJson(
      {{"id", 3}, {"name", "Fuel"}, {"account", "61"}, {"display_order", "2"}, {"expense_count", 9.7}});
  EXPECT_EQ(fuel.account, 61);
  EXPECT_EQ(fuel.displayOrder, 2);
  // Counts are truncated too: 9.7 gives 9.
  EXPECT_EQ(fuel.expenseCount, 9);
}

TEST(ExpenseRecords, DashboardFallbackKeysAndRowLists) {
  // The gross total is missing and the month's is null, so both take the older keys' amounts,
  // 250.5 and 40. The pending total is present, so its 9 wins over the 7 of pending_amount.
  const ExpenseDashboard dashboard = ExpenseDashboard::fromJson({
      {"total_amount", "250.5"},
      {"month_amount", 40},
      {"month_gross_amount", nullptr},
      {"pending_amount", 7},
      {"pending_total_amount", 9},
      {"total_count", "3"},
      {"by_status", json::array({{{"status", "paid"}}, 4, "x"})},
      {"by_month", {{"month", "2025-01"}}},
  });
  EXPECT_DOUBLE_EQ(dashboard.totalGrossAmount, 250.5);
  EXPECT_DOUBLE_EQ(dashboard.monthGrossAmount, 40);
  EXPECT_DOUBLE_EQ(dashboard.pendingTotalAmount, 9);
  EXPECT_EQ(dashboard.totalCount, 3);
  // Of the three entries only the object is kept; the number and the text are dropped.
  EXPECT_EQ(dashboard.byStatus, (std::vector<json>{{{"status", "paid"}}}));
  // A single object in place of a list gives no rows; it is not wrapped into a list of one.
  EXPECT_TRUE(dashboard.byMonth.empty());
  // Reading an empty object must give the same values as the member defaults, or the two would
  // drift apart.
  EXPECT_EQ(ExpenseDashboard::fromJson(json::object()), ExpenseDashboard{});
}

TEST(ExpenseRecords, ValueEqualityCoversTheNamedMembers) {
  // The date must be a readable one. With a missing or unreadable date each parse would take its
  // own current time, and two readings of the same JSON could differ.
  const json expense{{"id", 5},
                     {"expense_date", "2025-02-01"},
                     {"amount", 10},
                     {"workflow_actions", json::array({{{"name", "Approve"}}})}};
  EXPECT_EQ(Expense::fromJson(expense), Expense::fromJson(expense));
  // Equal values must have equal hashes; nothing is asked of the hashes of unequal ones.
  EXPECT_EQ(state::hashOf(Expense::fromJson(expense)), state::hashOf(Expense::fromJson(expense)));
  json otherAction = expense;
  // Changes only a name inside the nested list, so equality has to look into the actions.
  otherAction["workflow_actions"][0]["name"] = "Reject";
  EXPECT_NE(Expense::fromJson(expense), Expense::fromJson(otherAction));
  json otherAmount = expense;
  otherAmount["amount"] = 11;
  EXPECT_NE(Expense::fromJson(expense), Expense::fromJson(otherAmount));

  // A claim is compared up to its notes: actions, instance and receipt are not part of it.
  const json claim{{"id", 2}, {"claim_date", "2025-02-01"}, {"notes", "taxi"}};
  json sameButReceipt = claim;
  sameButReceipt["receipt"] = "/media/r.pdf";
  sameButReceipt["workflow_actions"] = json::array({{{"name", "Pay"}}});
  EXPECT_EQ(ExpenseClaim::fromJson(claim), ExpenseClaim::fromJson(sameButReceipt));
  // The hash has to leave out the same members as the comparison, otherwise two equal claims could
  // hash differently.
  EXPECT_EQ(state::hashOf(ExpenseClaim::fromJson(claim)), state::hashOf(ExpenseClaim::fromJson(sameButReceipt)));
  json otherNotes = claim;
  otherNotes["notes"] = "bus";
  EXPECT_NE(ExpenseClaim::fromJson(claim), ExpenseClaim::fromJson(otherNotes));
}

}  // namespace
