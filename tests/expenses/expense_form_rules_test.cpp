// The expense form's rules without its views: the tax split of configured rates, the amount reading, the
// rate label, the payment method of the paid-from account, the start values of an edit and a correction,
// the request bodies of the three modes, the budget hint's lines, and the hint's timing on a manual loop.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/services/local_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/expenses/expense_form_rules.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Builds a rate in which only the percentage and the inclusive flag vary, so a difference between
// two results can come from nothing else.
TaxConfiguration rate(double percent, bool inclusive) {
  return TaxConfiguration::fromJson({{"id", 4}, {"name", "VAT"}, {"code", "V"}, {"rate", percent},
                                     {"is_inclusive", inclusive}, {"is_active", true}});
}

TEST(ExpenseFormRules, ConfiguredRatesSplitTheEnteredAmountIntoNetAndTaxThatAddUp) {
  struct Case {
    // A row reads: typed amount, percentage, then net, tax and gross with the tax inside the
    // amount, then the same three with the tax added on top.
    double entered, percent;
    ExpenseTaxAmounts inclusive, exclusive;
  };
  // Worked through for 116 at 16.5 %: inclusive, the tax is 116 * 16.5 / 116.5 = 16.429, rounded
  // to 16.43, and the net is 116 - 16.43 = 99.57. Exclusive, the net stays 116, the tax is 19.14
  // and the gross 135.14.
  const Case cases[] = {
      {116, 0, {116, 0, 116}, {116, 0, 116}},
      {116, 16, {100, 16, 116}, {116, 18.56, 134.56}},
      {116, 16.5, {99.57, 16.43, 116}, {116, 19.14, 135.14}},
      {116, 20, {96.67, 19.33, 116}, {116, 23.2, 139.2}},
      {0.45, 0, {0.45, 0, 0.45}, {0.45, 0, 0.45}},
      {0.45, 16, {0.39, 0.06, 0.45}, {0.45, 0.07, 0.52}},
      {0.45, 16.5, {0.39, 0.06, 0.45}, {0.45, 0.07, 0.52}},
      // Net and tax rounded on their own would give 0.38 + 0.08: the net is what the tax leaves.
      {0.45, 20, {0.37, 0.08, 0.45}, {0.45, 0.09, 0.54}},
      // The typed amount is taken to the cent first (an exact tie goes up).
      {0.125, 0, {0.13, 0, 0.13}, {0.13, 0, 0.13}},
      {0.125, 16, {0.11, 0.02, 0.13}, {0.13, 0.02, 0.15}},
      {0.125, 16.5, {0.11, 0.02, 0.13}, {0.13, 0.02, 0.15}},
      {0.125, 20, {0.11, 0.02, 0.13}, {0.13, 0.03, 0.16}},
  };
  for (const auto& c : cases) {
    // Adds the amount and the percentage to a failure message, since the expectations below are
    // the same lines for all the rows.
    SCOPED_TRACE(testing::Message() << c.entered << " at " << c.percent << "%");
    const TaxConfiguration inclusive = rate(c.percent, true);
    const TaxConfiguration exclusive = rate(c.percent, false);
    const ExpenseTaxAmounts in = expenseTaxAmounts(c.entered, &inclusive);
    const ExpenseTaxAmounts ex = expenseTaxAmounts(c.entered, &exclusive);
    // The comparison allows only a few units in the last place, so an unrounded quotient such as
    // 99.5708 would fail: the figures have to be rounded to the cent already.
    EXPECT_DOUBLE_EQ(in.net, c.inclusive.net);
    EXPECT_DOUBLE_EQ(in.tax, c.inclusive.tax);
    EXPECT_DOUBLE_EQ(in.gross, c.inclusive.gross);
    EXPECT_DOUBLE_EQ(ex.net, c.exclusive.net);
    EXPECT_DOUBLE_EQ(ex.tax, c.exclusive.tax);
    EXPECT_DOUBLE_EQ(ex.gross, c.exclusive.gross);
    // The sum is checked in whole cents because adding two doubles need not give exactly the
    // double of their decimal sum. For 0.45 at 20 % inclusive this is 37 + 8 = 45.
    EXPECT_EQ(std::llround(in.net * 100) + std::llround(in.tax * 100), std::llround(in.gross * 100));
  }
  // No rate: the amount is all net; nothing above zero: no figures at all.
  EXPECT_EQ(expenseTaxAmounts(116, nullptr), (ExpenseTaxAmounts{116, 0, 116}));
  const TaxConfiguration vat = rate(16, true);
  EXPECT_EQ(expenseTaxAmounts(0, &vat), ExpenseTaxAmounts{});
  EXPECT_EQ(expenseTaxAmounts(-5, &vat), ExpenseTaxAmounts{});
}

// The validator answers with no value when the text is accepted and with the message otherwise.
// The reader beside it gives a plain number, so the two must agree on what counts as an amount.
TEST(ExpenseFormRules, TheAmountReadsAsATypedNumberForTheFormAndTheBudgetHintAlike) {
  EXPECT_EQ(_amountValidator("1,500"), std::nullopt);
  // A comma is accepted as a thousands separator and so needs three digits after it. "1,50" is
  // refused instead of being read as 150 or as 1.50.
  EXPECT_EQ(_amountValidator("1,50"), "Enter an amount greater than zero");
  EXPECT_EQ(_amountValidator("0"), "Enter an amount greater than zero");
  EXPECT_EQ(_amountValidator("abc"), "Enter an amount greater than zero");
  // One cent is the smallest amount that passes, the lower edge next to the refused "0".
  EXPECT_EQ(_amountValidator("0.01"), std::nullopt);
  EXPECT_EQ(_enteredAmount("1,500"), 1500);
  // Text that does not read gives 0 and no error, which the tax split in turn answers with empty
  // figures.
  EXPECT_EQ(_enteredAmount("abc"), 0);
}

TEST(ExpenseFormRules, RateLabelsAndTheRatesOffered) {
  // Without a rate_display the percentage is formatted from the number, with two decimals: 16.5
  // becomes "16.50%".
  EXPECT_EQ(_taxRateLabel(TaxConfiguration::fromJson({{"code", "VAT"}, {"name", "Standard"}, {"rate", 16.5}})),
            "VAT - Standard - 16.50%");
  // Here the external id takes the place of the code, the empty name drops out together with its
  // dash, and the server's own rate_display is shown as it came instead of a formatted 16.
  EXPECT_EQ(_taxRateLabel(TaxConfiguration::fromJson(
                {{"code", "VAT"}, {"external_rate_id", "A"}, {"name", ""}, {"rate", 16}, {"rate_display", "16 %"}})),
            "A - 16 %");
  // Of the three rates just the first can be offered: the second is inactive and the third has no
  // id that could be stored as the choice. The text "TRUE" in the first one must read as a true
  // flag.
  const std::vector<TaxConfiguration> rates{
      TaxConfiguration::fromJson({{"id", 1}, {"name", "Std"}, {"code", "VAT"}, {"rate", 16.5}, {"is_active", true},
                                  {"is_inclusive", "TRUE"}}),
      TaxConfiguration::fromJson({{"id", 2}, {"name", "Old"}, {"rate", 10}, {"is_active", false}}),
      TaxConfiguration::fromJson({{"name", "No id"}, {"rate", 5}, {"is_active", true}}),
  };
  const auto options = taxRateOptions(rates);
  // The size is asserted because the lines below index the first option.
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0].value, "1");
  EXPECT_EQ(options[0].subtitle, "Tax inclusive");
  // The search text holds the bare 16.5 and not the formatted 16.50%. The two spaces before the
  // number belong to the expected value.
  EXPECT_EQ(options[0].searchText, "Std VAT  16.5");

  // The percentage in the business's form, in the rate's label and the tax preview alike.
  const TaxConfiguration standard = TaxConfiguration::fromJson({{"code", "VAT"}, {"name", "Standard"}, {"rate", 16.5}});
  EXPECT_EQ(_taxPreviewLine(standard), "Standard at 16.50%");
  // The formatter's settings are shared by the whole process. With a comma as decimal separator
  // the label and the preview line must both change, which shows that neither formats the
  // percentage on its own.
  PriceFormatter::configure({.thousandsSeparator = " ", .decimalSeparator = ","});
  EXPECT_EQ(_taxRateLabel(standard), "VAT - Standard - 16,50%");
  EXPECT_EQ(_taxPreviewLine(standard), "Standard at 16,50%");
  // Puts the default separators back, as later tests in the same program would otherwise read
  // "16,50" as well. The checks above do not abort the test when they fail, so this line is still
  // reached.
  PriceFormatter::configure();
}

// The flags and the names of the accounts are mixed on purpose, so that each step of the choice
// between cash, bank transfer and mobile money has an account that depends on it.
TEST(ExpenseFormRules, ThePaymentMethodComesFromThePaidFromAccount) {
  const std::vector<Account> accounts{
      Account::fromJson({{"id", 1}, {"code", "1010"}, {"name", "Till cash"}, {"is_cash_account", true}}),
      Account::fromJson({{"id", 2}, {"code", "1020"}, {"name", "Airtel Money"}, {"is_bank_account", true}}),
      Account::fromJson(
          {{"id", 3}, {"code", "1030"}, {"name", "Main Bank"}, {"is_cash_account", true}, {"is_bank_account", true}}),
      Account::fromJson({{"id", 4}, {"code", "1040"}, {"name", "Wallet float"}, {"is_cash_account", true}}),
      Account::fromJson({{"id", 5}, {"code", "1050"}, {"name", "Standard Bank"}, {"is_bank_account", true}}),
      // The account's own flag decides over its name.
      Account::fromJson({{"id", 6}, {"code", "1060"}, {"name", "Agent float"}, {"is_cash_account", true},
                         {"is_mobile_money", true}}),
      Account::fromJson({{"id", 7}, {"code", "1070"}, {"name", "TNM settlement"}, {"is_bank_account", true},
                         {"is_mobile_money", false}}),
  };
  struct Case {
    std::optional<std::int64_t> id;
    const char* method;
  };
  // Account 2 is flagged as a bank account but its name makes it mobile money. Account 3 has both
  // flags and counts as a bank. Account 6 is mobile money by its flag though its name does not say
  // so, and account 7 is not, because its flag says false. An unknown id 99 and no id at all both
  // fall back to cash.
  const Case cases[] = {{1, "cash"},          {2, "mobile_money"},  {3, "bank_transfer"}, {4, "cash"},
                        {5, "bank_transfer"}, {6, "mobile_money"}, {7, "bank_transfer"}, {99, "cash"},
                        {std::nullopt, "cash"}};
  for (const auto& c : cases) EXPECT_EQ(_paymentMethodFor(&accounts, c.id), c.method) << c.id.value_or(0);
  // A missing account list gives the same fallback even when an id is chosen.
  EXPECT_EQ(_paymentMethodFor(nullptr, 2), "cash");
}

// The stored expense used by the edit and correction tests. Its custom fields mix entries the form
// manages itself, such as the tax, farm, import and payment ones, with "season", which it does not
// know. The ids in them are partly text, as "4" and "12".
Expense storedExpense(json fields = json::object()) {
  json base = {{"id", 31},
               {"expense_number", "EXP-0031"},
               {"category", 5},
               {"expense_date", "2026-03-15"},
               {"description", "Diesel"},
               {"amount", 100},
               {"tax_amount", 16},
               {"account", 61},
               {"paid_from_account", 11},
               {"reference", "R-9"},
               {"notes", "Generator"},
               {"status", "approved"},
               {"custom_fields",
                {{"entered_amount", "116.00"},
                 {"tax_configuration_id", "4"},
                 {"tax_rate", 16},
                 {"farm_id", "12"},
                 {"import_batch", "b-1"},
                 {"import_file", "old.xlsx"},
                 {"payment_method_ref", "x"},
                 {"pay_when_approved", false},
                 {"season", "2026A"}}}};
  // The update replaces whole top-level entries and does not merge nested objects. A test that
  // passes its own custom_fields therefore drops all the default ones, including entered_amount.
  base.update(fields);
  return Expense::fromJson(base);
}

TEST(ExpenseFormRules, AnEditOrACorrectionStartsFromTheStoredExpense) {
  // A fixed time, different from the stored date, makes it visible whether a start value came from
  // the expense or from the clock.
  const Timestamp now = parseIsoTimestamp("2026-04-01T09:00:00").value();
  const Expense stored = storedExpense();
  // The preset farm 99 differs from the stored farm 12, so the result tells which of them was
  // taken.
  const ExpenseFormValues edit = expenseFormStart(stored, ExpenseFormMode::edit, 99, now);
  EXPECT_EQ(edit.amountText, "116.00");  // what was typed, not the net
  EXPECT_EQ(edit.farmId, 12);            // the stored farm over the preset one
  EXPECT_EQ(edit.taxRateId, 4);
  ASSERT_TRUE(edit.date);
  EXPECT_EQ(formatLocalDate(*edit.date), "2026-03-15");
  EXPECT_EQ(edit.expenseAccountId, 61);
  EXPECT_EQ(edit.paidFromAccountId, 11);

  // Without a typed amount the stored amount shows; ids that are not whole numbers are none; a date the
  // server sent unreadable is left for the user to choose.
  const ExpenseFormValues odd = expenseFormStart(
      storedExpense({{"expense_date", "15/03/2026"}, {"custom_fields", {{"farm_id", 12.5}, {"tax_configuration_id", "x"}}}}),
      ExpenseFormMode::edit, std::nullopt, now);
  // The custom fields passed above replaced the default ones, so there is no entered_amount left
  // and the text comes from the stored amount 100, written with two decimals.
  EXPECT_EQ(odd.amountText, "100.00");
  EXPECT_EQ(odd.farmId, std::nullopt);
  EXPECT_EQ(odd.taxRateId, std::nullopt);
  EXPECT_EQ(odd.date, std::nullopt);

  // "Paid already" of a correction: a paid expense, or one marked to pay when approved.
  EXPECT_TRUE(expenseFormStart(storedExpense({{"status", "paid"}}), ExpenseFormMode::correct, {}, now).paidAlready);
  // The default expense is approved and has pay_when_approved set to false, so neither of the two
  // reasons applies.
  EXPECT_FALSE(expenseFormStart(stored, ExpenseFormMode::correct, {}, now).paidAlready);
  EXPECT_TRUE(expenseFormStart(storedExpense({{"custom_fields", {{"pay_when_approved", true}}}}),
                               ExpenseFormMode::correct, {}, now)
                  .paidAlready);

  // With no stored expense the date is the given time and the farm is the preset one, and a new
  // expense counts as paid unless the user says otherwise.
  const ExpenseFormValues fresh = expenseFormStart(std::nullopt, ExpenseFormMode::create, 7, now);
  EXPECT_EQ(fresh.date, now);
  EXPECT_EQ(fresh.farmId, 7);
  EXPECT_TRUE(fresh.paidAlready);
}

TEST(ExpenseFormRules, TheBodiesOfANewAnEditedAndACorrectedExpense) {
  // The flag paidAlready is not set here, so the true expected in the first body also checks its
  // default.
  ExpenseFormValues values;
  values.description = "  Diesel ";
  values.amountText = "116";
  values.reference = " R-9 ";
  values.notes = "";
  values.date = parseIsoTimestamp("2026-03-15T14:30:00");
  values.categoryId = 5;
  values.farmId = 12;
  values.paidFromAccountId = 11;
  // The tags bring a farm_id of 3 while the form's values hold 12. The expected body has 12: the
  // farm chosen in the form wins over the one in the tags, and the other tag passes through.
  const json tags = {{"field", "North"}, {"farm_id", 3}};

  // New, without supplier, account or rate: no "supplier" nor "account", a null product, no tax.
  const json created = expenseSaveBody({.mode = ExpenseFormMode::create, .values = &values, .tags = &tags});
  // The whole body is compared, so an extra key fails as much as a missing one. It also shows the
  // clean-up of the inputs: outer spaces are trimmed, the time of day is dropped from the date,
  // and money goes out as text with two decimals.
  EXPECT_EQ(created, (json{{"category", 5},
                           {"product", nullptr},
                           {"expense_date", "2026-03-15"},
                           {"description", "Diesel"},
                           {"amount", "116.00"},
                           {"tax_amount", "0.00"},
                           {"payment_method", "cash"},
                           {"paid_from_account", 11},
                           {"reference", "R-9"},
                           {"already_paid", true},
                           {"notes", ""},
                           {"custom_fields", {{"field", "North"}, {"farm_id", 12}}}}));

  // 116 at 16 % inclusive sends 100.00 and 16.00 with the rate and the typed amount.
  const TaxConfiguration vat = TaxConfiguration::fromJson(
      {{"id", 4}, {"name", "VAT"}, {"code", "V16"}, {"rate", 16}, {"is_inclusive", true}, {"is_active", true}});
  const json taxed =
      expenseSaveBody({.mode = ExpenseFormMode::create, .values = &values, .tags = &tags, .tax = &vat,
                       .paymentMethod = "bank_transfer"});
  EXPECT_EQ(taxed["amount"], "100.00");
  EXPECT_EQ(taxed["tax_amount"], "16.00");
  EXPECT_EQ(taxed["payment_method"], "bank_transfer");
  // The rate is copied into the expense in full, with null for the external id it does not have.
  // The entered_amount keeps the 116.00 that the net of 100.00 no longer shows, and a later edit
  // starts from it.
  EXPECT_EQ(taxed["custom_fields"], (json{{"field", "North"},
                                          {"farm_id", 12},
                                          {"tax_configuration_id", 4},
                                          {"tax_name", "VAT"},
                                          {"tax_code", "V16"},
                                          {"tax_external_rate_id", nullptr},
                                          {"tax_rate", 16.0},
                                          {"tax_is_inclusive", true},
                                          {"entered_amount", "116.00"}}));

  // An edit keeps the stored custom entries but the tax, payment, import and farm markers, never adds the
  // tags and never sends "already_paid".
  const Expense stored = storedExpense();
  // Clearing the farm matters for the bodies below: the stored expense still has farm "12", and it
  // must disappear and not come back from the old custom fields.
  values.farmId.reset();
  const json edited =
      expenseSaveBody({.mode = ExpenseFormMode::edit, .values = &values, .expense = &stored, .tags = &tags});
  EXPECT_FALSE(edited.contains("already_paid"));
  EXPECT_FALSE(edited.contains("replaces_expense"));
  // Just "season" is left. No rate is passed, so the stored tax entries go too, and the tags given
  // in the call are not added to an edit.
  EXPECT_EQ(edited["custom_fields"], (json{{"season", "2026A"}}));

  // A correction is a new expense naming the one it replaces.
  values.paidAlready = false;
  const json corrected = expenseSaveBody({.mode = ExpenseFormMode::correct, .values = &values, .expense = &stored,
                                          .correctionReason = "Wrong amount", .tags = &tags});
  EXPECT_EQ(corrected["replaces_expense"], 31);
  EXPECT_EQ(corrected["correction_reason"], "Wrong amount");
  // A correction does send the flag, here as false, since it creates an expense of its own. An
  // edit leaves it out.
  EXPECT_EQ(corrected["already_paid"], false);
  // The custom entries of a correction follow the rule of an edit: the unknown ones are carried
  // over, the managed ones and the tags are not.
  EXPECT_EQ(corrected["custom_fields"], (json{{"season", "2026A"}}));
}

// The line depends on the kind of hint first, then on whether the account is budgeted, its control
// mode and whether the amount goes over. The cases below change one of these at a time.
TEST(ExpenseFormRules, TheBudgetHintLineOfEachAnswer) {
  using Kind = BudgetHintShown::Kind;
  // Wraps a server answer as the hint would hold it after a finished check, so the wording is
  // tested without a timer or a request.
  const auto shown = [](json check) {
    return BudgetHintShown{.kind = Kind::answered, .check = BudgetCheck::fromJson(check)};
  };
  const json base = {{"budgeted", true}, {"plan_name", "FY26"}, {"account_name", "Fuel"}, {"available", 400}};
  // A default hint, with nothing asked yet, has no line. The next check shows the same for an
  // account without a budget.
  EXPECT_FALSE(budgetHintLine({}));
  EXPECT_FALSE(budgetHintLine(shown({{"budgeted", false}})));
  json none = base;
  none["control"] = "none";
  // A budget whose control is "none" stays silent even though there is money available to report.
  EXPECT_FALSE(budgetHintLine(shown(none)));

  const auto unavailable = budgetHintLine({.kind = Kind::unavailable});
  ASSERT_TRUE(unavailable);
  EXPECT_EQ(unavailable->text, "Budget check unavailable");

  json within = base;
  within["control"] = "warn";
  const auto green = budgetHintLine(shown(within));
  ASSERT_TRUE(green);
  EXPECT_EQ(green->text, "MK 400.00 left in the budget for Fuel (FY26).");
  EXPECT_EQ(green->color, ui::Color::rgb(0x10B981));

  json over = within;
  over["over"] = true;
  // The remainder after the expense is negative. The text shows it without its sign, as 150.50
  // over, next to the 400.00 that are left before the expense.
  over["after"] = -150.5;
  const auto amber = budgetHintLine(shown(over));
  ASSERT_TRUE(amber);
  EXPECT_EQ(amber->text, "MK 150.50 over the budget for Fuel: MK 400.00 left. It can still be approved.");
  EXPECT_EQ(amber->color, ui::Color::rgb(0xF59E0B));
  // The figures stay as they were and just the control changes, so the first sentence is the same
  // and only the closing sentence and the colour differ.
  over["control"] = "block";
  const auto red = budgetHintLine(shown(over));
  ASSERT_TRUE(red);
  EXPECT_EQ(red->text,
            "MK 150.50 over the budget for Fuel: MK 400.00 left. "
            "It cannot be approved unless a budget approver overrides it.");
  EXPECT_EQ(red->color, ui::Color::rgb(0xEF4444));
}

// The hint's timer on a manual loop with a check whose answers the test gives.
class BudgetHintTimerTest : public ::testing::Test {
 protected:
  // The check handed to the timer records its inputs, adds an open completer and returns that
  // completer's task. A check thus stays pending until the test answers it, and the same index
  // finds its question in asked and its reply in answers.
  BudgetHintTimerTest()
      : timer(
            [this](BudgetHintInputs inputs) {
              asked.push_back(inputs);
              answers.emplace_back();
              return answers.back().task();
            },
            [this] { ++changes; }) {}

  // Sets an account and a category together, so that a recorded check shows which of them the
  // timer passes on.
  BudgetHintInputs inputs(double amount, const char* when = "2026-03-15T09:00:00") {
    return {.accountId = 61, .categoryId = 5, .date = parseIsoTimestamp(when), .amount = amount};
  }
  void answer(std::size_t index, double available) {
    answers[index].complete(std::optional<BudgetCheck>(
        BudgetCheck::fromJson({{"budgeted", true}, {"control", "warn"}, {"available", available}})));
    // The loop has to run after the completer is filled, so that the waiting check resumes and the
    // timer has taken the answer before the test looks at it.
    loop.runUntilIdle();
  }

  // The order of the members matters: the loop is built first and destroyed last, and the timer
  // comes after the vectors its callback fills, so it goes away before them.
  async::ManualLoop loop;
  std::vector<BudgetHintInputs> asked;
  std::vector<async::Completer<std::optional<BudgetCheck>>> answers;
  int changes = 0;
  ExpenseBudgetHintTimer timer;

 public:
  // Checks still waiting get no answer, so that none is left suspended.
  ~BudgetHintTimerTest() override {
    for (auto& pending : answers) {
      // Leaves out the checks that the test has answered already.
      if (!pending.isCompleted()) pending.complete(std::nullopt);
    }
    // Runs the resumed checks to their end here, while the timer and the vectors still exist. The
    // members are destroyed only after this body.
    loop.runUntilIdle();
  }
};

// The changes come at 0, 200 and 400 ms, and each restarts the wait. At 899 ms nothing has been
// asked, and at 900 ms, 500 ms after the last change, a single check goes out with the last
// amount.
TEST_F(BudgetHintTimerTest, OneCheckFollowsHalfASecondAfterTheLastChange) {
  timer.update(inputs(1));
  loop.advance(200ms);
  timer.update(inputs(12));
  loop.advance(200ms);
  timer.update(inputs(120));
  loop.advance(499ms);
  EXPECT_TRUE(asked.empty());
  loop.advance(1ms);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].amount, 120);
  // With an account, the category is not sent.
  EXPECT_EQ(asked[0].accountId, 61);
  EXPECT_EQ(asked[0].categoryId, std::nullopt);

  // Another time of the same day changes nothing; another day checks again.
  timer.update(inputs(120, "2026-03-15T17:45:00"));
  // A full second is twice the delay, so a check started by the change of time alone would have
  // shown by now.
  loop.advance(1s);
  EXPECT_EQ(asked.size(), 1u);
  timer.update(inputs(120, "2026-03-16T09:00:00"));
  loop.advance(500ms);
  EXPECT_EQ(asked.size(), 2u);
}

// Two checks are left open at once and answered in reverse order, as can happen with slow
// requests.
TEST_F(BudgetHintTimerTest, OnlyTheLatestChecksAnswerShowsAndAMissingAnswerSaysSo) {
  timer.update(inputs(100));
  loop.advance(500ms);
  timer.update(inputs(200));
  loop.advance(500ms);
  ASSERT_EQ(asked.size(), 2u);
  answer(1, 300);
  EXPECT_EQ(timer.shown().check.available, 300);
  answer(0, 900);  // the older check's late answer is dropped
  EXPECT_EQ(timer.shown().check.available, 300);

  // The third check has index 2 in answers. It is completed without a value, which replaces the
  // 300 shown before and does not leave an outdated figure standing.
  timer.update(inputs(250));
  loop.advance(500ms);
  answers[2].complete(std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(timer.shown().kind, BudgetHintShown::Kind::unavailable);

  // Neither account nor category: no request, and the hint goes 500 ms after the change.
  timer.update({.date = parseIsoTimestamp("2026-03-15T09:00:00"), .amount = 250});
  loop.advance(499ms);
  EXPECT_EQ(timer.shown().kind, BudgetHintShown::Kind::unavailable);
  loop.advance(1ms);
  EXPECT_EQ(timer.shown().kind, BudgetHintShown::Kind::nothing);
  // The count is still three from the earlier changes, so the empty inputs cleared the hint
  // without asking anything.
  EXPECT_EQ(asked.size(), 3u);
}

}  // namespace
