// The banking tab's lists and the statement dialog's texts: the candidates' signed amounts, the statement
// line and reconciliation texts, the difference message, the import summary, and the two lists laid out on
// the headless tester with their menus and buttons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/services/local_time.hpp"
#include "screens/accounting/accounting_banking_views.hpp"
#include "screens/accounting/bank_statement_dialog.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using namespace accounting;

// Local midnight on a day of March 2026, the month that the JSON dates in this file also use.
Timestamp march(unsigned day) { return localMidnight(Date{std::chrono::year{2026}, std::chrono::March, std::chrono::day{day}}); }

TEST(BankStatementTexts, CandidatesShowTheirSignTitleAndSubtitle) {
  struct Case {
    json candidate;
    std::string amount, title, subtitle;
  };
  // The id and amount may arrive as a number or as a string, and a fractional id is cut, not
  // rounded: 6.9 becomes 6. A positive amount gets a plus, a negative one keeps the formatter's
  // minus, and zero has neither. Without a memo the title falls back to the entry number; without
  // that too it is empty, and the subtitle still ends in its separator.
  const std::vector<Case> cases{
      {{{"journal_line_id", 4}, {"date", "2026-03-15"}, {"entry_number", "JE-4"}, {"memo", "Rent"}, {"amount", -250}},
       PriceFormatter::format(-250), "Rent", "15 Mar 2026 · JE-4"},
      {{{"journal_line_id", "5"}, {"date", "2026-03-02"}, {"entry_number", "JE-5"}, {"amount", "1200.5"}},
       "+" + PriceFormatter::format(1200.5), "JE-5", "2 Mar 2026 · JE-5"},
      {{{"journal_line_id", 6.9}, {"date", "2026-03-03"}, {"amount", 0}}, PriceFormatter::format(0), "", "3 Mar 2026 · "},
  };
  for (const auto& c : cases) {
    const LedgerCandidate candidate = LedgerCandidate::fromJson(c.candidate);
    EXPECT_EQ(_candidateAmount(candidate), c.amount) << c.candidate;
    EXPECT_EQ(_candidateTitle(candidate), c.title) << c.candidate;
    EXPECT_EQ(_candidateSubtitle(candidate), c.subtitle) << c.candidate;
  }
  // The expected text above comes from the same formatter, so it would still match if the minus
  // were lost there. This check looks for the sign itself.
  EXPECT_NE(_candidateAmount(LedgerCandidate::fromJson(cases[0].candidate)).find('-'), std::string::npos);
  EXPECT_EQ(LedgerCandidate::fromJson(cases[1].candidate).journalLineId, 5);
  EXPECT_EQ(LedgerCandidate::fromJson(cases[2].candidate).journalLineId, 6);
}

TEST(BankStatementTexts, LineSubtitlesAndTheImportSummary) {
  struct Case {
    json line;
    std::string subtitle;
  };
  // The match is shown only when the line is reconciled and names an entry. The second case is
  // flagged but its entry is empty, and the third has an entry but no flag, so both show just the
  // date. An empty reference is skipped along with its separator.
  const std::vector<Case> cases{
      {{{"transaction_date", "2026-03-15"}, {"reference", "TRF-9"}, {"is_reconciled", true}, {"matched_journal_entry", "JE-4"}},
       "15 Mar 2026 · TRF-9 · Matched JE-4"},
      {{{"transaction_date", "2026-03-15"}, {"is_reconciled", "TRUE"}, {"matched_journal_entry", ""}}, "15 Mar 2026"},
      {{{"transaction_date", "2026-03-15"}, {"reference", ""}, {"matched_journal_entry", "JE-4"}}, "15 Mar 2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(_statementLineSubtitle(BankStatementEntry::fromJson(c.line)), c.subtitle) << c.line;

  StatementImportResult result;
  // The two counts are always listed, even at zero; the duplicates and problems lines appear only
  // when there are some.
  result.imported = 3;
  EXPECT_EQ(_statementImportLines(result),
            (std::vector<std::string>{"3 new transactions added", "0 matched to your accounts automatically"}));
  result.duplicates = 2;
  result.problems = {"row 1", "row 2", "row 3", "row 4", "row 5", "row 6"};
  const auto lines = _statementImportLines(result);
  // Nine lines: two counts, the duplicates, the heading and the first five of the six problems.
  // The sixth is dropped, so the last line is row 5. The assertion guards the indexes used next.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "2 were already imported and skipped");
  EXPECT_EQ(lines[3], "Some rows could not be read:");
  EXPECT_EQ(lines.back(), "row 5");
}

TEST(BankingViews, AccountAndReconciliationTexts) {
  // With no bank name or ledger code the subtitle is the currency alone, without stray separators.
  AccountingBankAccount bank = AccountingBankAccount::fromJson({{"name", "Till float"}, {"currency", "MWK"}});
  EXPECT_EQ(_bankAccountSubtitle(bank), "MWK");
  bank.bankName = "NBM";
  bank.accountCode = "1010";
  EXPECT_EQ(_bankAccountSubtitle(bank), "NBM | 1010 | MWK");

  auto reconciliation = AccountingBankReconciliation::fromJson(
      {{"bank_account_name", "NBM current"}, {"statement_balance", 1000}, {"book_balance", 1000}});
  // Unlike the account subtitle, this title keeps its separator when the statement date is
  // missing.
  EXPECT_EQ(_reconciliationTitle(reconciliation), "NBM current - ");
  EXPECT_EQ(_reconciliationSubtitle(reconciliation), "Statement " + PriceFormatter::format(1000) + "  |  Ledger " +
                                                         PriceFormatter::format(1000) + "  |  Difference " +
                                                         PriceFormatter::format(0));
  reconciliation.statementDate = march(15);
  EXPECT_EQ(_reconciliationTitle(reconciliation), "NBM current - 15 Mar 2026");

  // The number is written plainly, without currency or grouping, and with at least one decimal:
  // 100 reads 100.0. A negative difference keeps its sign.
  for (const auto& [difference, message] : {std::pair{1234.5, "The statement and the ledger differ by 1234.5."},
                                            std::pair{100.0, "The statement and the ledger differ by 100.0."},
                                            std::pair{-0.25, "The statement and the ledger differ by -0.25."}}) {
    EXPECT_EQ(std::string(ReconciliationDifferenceException(difference).what()), message);
  }
}

TEST(BankingViews, TheListsCallBackWithTheirRows) {
  ui::testing::Tester tester{{900, 700}};
  // A list without rows shows its empty message, and it needs no callbacks for that.
  tester.pumpView(ui::Scroll{.child = BankAccountList{}});
  EXPECT_TRUE(tester.exists(find::text("No bank accounts")));

  auto bank = AccountingBankAccount::fromJson({{"id", 3}, {"name", "NBM current"}, {"bank_name", "NBM"}, {"currency", "MWK"}});
  auto wallet = AccountingBankAccount::fromJson({{"id", 4}, {"name", "Airtel wallet"}, {"is_mobile_money", true}, {"currency", "MWK"}});
  // Each callback records its own word and the account's name, so one vector shows which action
  // ran, for which row and in what order.
  std::vector<std::string> calls;
  tester.pumpView(ui::Scroll{.child = BankAccountList{
                                 .accounts = {bank, wallet},
                                 .onImport = [&](const AccountingBankAccount& a) { calls.push_back("import " + a.name); },
                                 .onStatement = [&](const AccountingBankAccount& a) { calls.push_back("lines " + a.name); }}});
  EXPECT_TRUE(tester.exists(find::text("NBM | MWK")));
  EXPECT_TRUE(tester.exists(find::text("Airtel wallet")));
  // Menu keys end in the account's id. Using a different entry on each account would expose a
  // callback that was swapped or bound to the wrong row.
  for (const auto& [menu, entry] : {std::pair{"accounting-bank-menu-3", "Import statement (CSV)"},
                                    std::pair{"accounting-bank-menu-4", "View and match statement"}}) {
    tester.tap(find::key(menu));
    // The menu's entries can be found only after a frame has been pumped following the tap.
    tester.pump();
    ASSERT_TRUE(tester.exists(find::text(entry))) << menu;
    // Takes the last match, in case the same text occurs more than once on screen.
    tester.tap(find::text(entry).last());
    tester.pump();
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"import NBM current", "lines Airtel wallet"}));

  tester.pumpView(ui::Scroll{.child = ReconciliationList{}});
  EXPECT_TRUE(tester.exists(find::text("No reconciliations")));
  // No status is given here, and the record still counts as open for completing. "completed" and
  // "review" do not, so of the three rows only this one has the button.
  const auto draft = AccountingBankReconciliation::fromJson({{"id", 7}, {"bank_account_name", "NBM current"}});
  const auto done = AccountingBankReconciliation::fromJson(
      {{"id", 8}, {"bank_account_name", "Airtel wallet"}, {"status", "completed"}, {"status_display", "Completed"}});
  const auto held = AccountingBankReconciliation::fromJson(
      {{"id", 9}, {"bank_account_name", "Cash box"}, {"status", "review"}, {"status_display", "In review"}});
  std::vector<std::int64_t> completed;
  tester.pumpView(ui::Scroll{.child = ReconciliationList{
                                 .reconciliations = {draft, done, held},
                                 .onComplete = [&](const AccountingBankReconciliation& r) { completed.push_back(r.id); }}});
  EXPECT_TRUE(tester.exists(find::key("accounting-reconciliation-complete-7")));
  EXPECT_FALSE(tester.exists(find::key("accounting-reconciliation-complete-8")));
  EXPECT_FALSE(tester.exists(find::key("accounting-reconciliation-complete-9")));
  // The rows show the display text of the status, not its raw value: "review" appears as "In
  // review".
  EXPECT_TRUE(tester.exists(find::text("Completed")));
  EXPECT_TRUE(tester.exists(find::text("In review")));
  tester.tap(find::key("accounting-reconciliation-complete-7"));
  // One tap reports one row, by its own id.
  EXPECT_EQ(completed, (std::vector<std::int64_t>{7}));
}

}  // namespace
