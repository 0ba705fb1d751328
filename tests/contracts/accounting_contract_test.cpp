// The accounting repository's calls on the wire: every write with the caller's idempotency key, and the
// reads' paths and query keys.

#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/repositories/modules/owner_tax_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

// Both tests run repository calls against the fixture's server: answer() sets replies,
// expectWire() and expectWires() run a call and compare what arrived with a Wire, and
// server.requests() keeps the requests in order of arrival. GoogleTest builds a new fixture object
// for each test, so neither test sees the repository object of the other.
class AccountingContractTest : public contract::ContractTest {
 protected:
  // Shared by the cases of one test, so they run on the same object one after the other. The owner
  // tax cases don't use it, as those calls belong to OwnerTaxRepository.
  AccountingRepository repository;
};

// Runs in three steps: set the replies, run a table of single-request writes while comparing the
// key of each, then run two calls that don't fit the table, one because it sends two requests and
// one because its caller passes no key.
TEST_F(AccountingContractTest, WritesCarryTheCallersKey) {
  // Replies have to be in place before the loop below starts making calls. The bodies hold little
  // more than an id, since the test looks at the requests and discards the results.
  answer("POST", "/api/accounting/journal-entries/", 201, {{"id", 1}});
  answer("POST", "/api/accounting/accounts/", 201, {{"id", 2}});
  answer("POST", "/api/accounting/periods/", 201, {{"id", 3}});
  answer("POST", "/api/accounting/bank-accounts/", 201, {{"id", 4}});
  answer("POST", "/api/accounting/owner-tax-entries/", 201, {{"id", 3}});
  answer("POST", "/api/accounting/owner-tax-entries/3/cancel/", 200, {{"id", 3}, {"status", "void"}});
  // One plan body serves every budget reply, whichever method or step is answered. Its id 7 is the
  // one used in the budget paths below.
  const json plan{{"id", 7}, {"start_date", "2025-01-01"}, {"end_date", "2025-12-31"}};
  // Three methods share this path. PATCH and GET are both needed by the budget details call near
  // the end, which sends its change and then reads the plan again.
  for (const char* method : {"POST", "PATCH", "GET"}) answer(method, "/api/accounting/budget-plans/7/", 200, plan);
  answer("POST", "/api/accounting/budget-plans/", 201, plan);
  answer("PUT", "/api/accounting/budget-plans/7/lines/", 200, plan);
  answer("POST", "/api/accounting/budget-plans/7/submit/", 200, plan);
  // The import answers 202 with counts instead of a record. Its caller passes no key, so the last
  // check of this test asks for a key on the request but doesn't compare it with a known text.
  answer("POST", "/api/accounting/bank-statement-lines/import/", 202, {{"imported", 1}, {"duplicates", 0}});

  // One row of the table: a label for failure messages, the key the caller hands over, the call
  // itself and the request it should produce. In the Wire of a write the third member, the query
  // names, stays empty and the fourth lists the body's field names.
  struct Case {
    const char* name;
    // Differs in every row, so a key left over from an earlier case, or one made up inside the
    // repository, fails the comparison in the loop.
    std::string key;
    // The key comes in by value because a coroutine copies its parameters into its own frame,
    // where the text survives suspension. Captures don't get that treatment: they stay in the
    // lambda object, which therefore has to outlive the task. The table keeps it alive.
    std::function<async::Task<void>(std::string key)> call;
    Wire wire;
  };
  // A lambda can't name a data member in a plain capture, so this local reference lets the rows
  // write [&r] and capture nothing else.
  auto& r = repository;
  // Field names stand in alphabetical order in every Wire, which is also the order in which a
  // default nlohmann object stores its keys. Keep to it when adding a row. Ids passed to a call
  // show up in the path where the endpoint has one: journalAction(1, "post") has to reach
  // journal-entries/1/post/.
  const std::vector<Case> cases{
      {"create journal", "journal-sheet-1",
       [&r](std::string key) -> async::Task<void> {
         // A braced list in which each element is a pair starting with a string becomes a JSON
         // object, here with four fields. The empty lines array still counts as a field, so the
         // Wire lists it.
         json body{{"entry_date", "2025-05-01"}, {"memo", "Rent"}, {"post", true}, {"lines", json::array()}};
         co_await r.createJournalEntry(std::move(body), std::move(key));
       },
       {"POST", "/api/accounting/journal-entries/", {}, {"entry_date", "lines", "memo", "post"}, Key::required}},
      {"post journal", "journal-post-1",
       [&r](std::string key) -> async::Task<void> { co_await r.journalAction(1, "post", std::move(key)); },
       {"POST", "/api/accounting/journal-entries/1/post/", {}, {}, Key::required}},
      {"create account", "account-dialog-1",
       [&r](std::string key) -> async::Task<void> {
         json body{{"name", "Cash"}, {"account_type", "asset"}, {"is_active", true}};
         co_await r.createAccount(std::move(body), std::move(key));
       },
       {"POST", "/api/accounting/accounts/", {}, {"account_type", "is_active", "name"}, Key::required}},
      {"switch account", "account-toggle-2",
       [&r](std::string key) -> async::Task<void> { co_await r.setAccountActive(2, false, std::move(key)); },
       {"PATCH", "/api/accounting/accounts/2/", {}, {"is_active"}, Key::required}},
      {"create period", "period-dialog-1",
       [&r](std::string key) -> async::Task<void> {
         json body{{"name", "2025"}, {"starts_on", "2025-01-01"}, {"ends_on", "2025-12-31"}, {"status", "open"}};
         co_await r.createPeriod(std::move(body), std::move(key));
       },
       {"POST", "/api/accounting/periods/", {}, {"ends_on", "name", "starts_on", "status"}, Key::required}},
      {"lock period", "period-lock-3",
       [&r](std::string key) -> async::Task<void> { co_await r.periodAction(3, "lock", std::move(key)); },
       {"POST", "/api/accounting/periods/3/lock/", {}, {}, Key::required}},
      {"opening balance", "opening-dialog-1",
       [&r](std::string key) -> async::Task<void> { co_await r.saveOpeningBalance(3, 2, 100, 0, std::move(key)); },
       {"POST", "/api/accounting/opening-balances/", {}, {"account", "credit", "debit", "period"}, Key::required}},
      {"delete opening balance", "opening-delete-9",
       [&r](std::string key) -> async::Task<void> { co_await r.deleteOpeningBalance(9, std::move(key)); },
       {"DELETE", "/api/accounting/opening-balances/9/", {}, {}, Key::required}},
      {"post opening balances", "opening-post-3",
       [&r](std::string key) -> async::Task<void> { co_await r.postOpeningBalances(3, false, std::move(key)); },
       {"POST", "/api/accounting/opening-balances/post/", {}, {"balance_to_equity", "period"}, Key::required}},
      {"create bank account", "bank-dialog-1",
       [&r](std::string key) -> async::Task<void> {
         // The seven fields here are the seven in the Wire. It holds names only, so changing a
         // value such as the currency wouldn't alter the result, while adding or renaming a field
         // would.
         json body{{"name", "Main"}, {"bank_name", "NBM"}, {"account_number", "001"}, {"account", 2},
                   {"currency", "MWK"}, {"is_mobile_money", false}, {"is_active", true}};
         co_await r.createBankAccount(std::move(body), std::move(key));
       },
       {"POST", "/api/accounting/bank-accounts/", {},
        {"account", "account_number", "bank_name", "currency", "is_active", "is_mobile_money", "name"}, Key::required}},
      {"create reconciliation", "reconciliation-dialog-1",
       [&r](std::string key) -> async::Task<void> {
         co_await r.createBankReconciliation(4, "2025-05-31", 250, std::move(key));
       },
       {"POST", "/api/accounting/bank-reconciliations/", {}, {"bank_account", "statement_balance", "statement_date"},
        Key::required}},
      {"complete reconciliation", "reconciliation-complete-5",
       [&r](std::string key) -> async::Task<void> { co_await r.completeBankReconciliation(5, std::move(key)); },
       {"POST", "/api/accounting/bank-reconciliations/5/complete/", {}, {"accept_difference"}, Key::required}},
      {"match statement line", "statement-match-11",
       [&r](std::string key) -> async::Task<void> { co_await r.matchStatementLine(11, 40, std::move(key)); },
       {"POST", "/api/accounting/bank-statement-lines/11/match/", {}, {"journal_line"}, Key::required}},
      {"unmatch statement line", "statement-unmatch-11",
       [&r](std::string key) -> async::Task<void> { co_await r.unmatchStatementLine(11, std::move(key)); },
       {"POST", "/api/accounting/bank-statement-lines/11/unmatch/", {}, {}, Key::required}},
      {"auto-match statement", "statement-auto-4",
       [&r](std::string key) -> async::Task<void> { co_await r.autoMatchStatement(4, std::move(key)); },
       {"POST", "/api/accounting/bank-statement-lines/auto-match/", {}, {"bank_account"}, Key::required}},
      {"create owner tax entry", "owner-tax-dialog-1",
       [](std::string key) -> async::Task<void> {
         // The repository is a local of the coroutine and so lives in its frame until the awaited
         // call has finished. That is why this lambda needs no capture.
         OwnerTaxRepository owners;
         // Only five members are set, yet the Wire lists ten fields: notes, offset, party,
         // payment_method and reference are expected in the body even when the draft leaves them
         // at their defaults. Designated initializers must follow the order in which the struct
         // declares its members.
         OwnerTaxDraft draft{.date = parseIsoTimestamp("2026-03-15").value(), .description = "Drawings",
                             .kind = "owner_drawing", .moneyAccount = 12, .amount = 50};
         co_await owners.create(std::move(draft), std::move(key));
       },
       {"POST", "/api/accounting/owner-tax-entries/", {},
        {"amount", "description", "entry_date", "kind", "money_account", "notes", "offset", "party", "payment_method",
         "reference"},
        Key::required}},
      {"cancel owner tax entry", "owner-tax-cancel-3",
       [](std::string key) -> async::Task<void> {
         OwnerTaxRepository owners;
         co_await owners.cancel(3, std::move(key));
       },
       {"POST", "/api/accounting/owner-tax-entries/3/cancel/", {}, {}, Key::required}},
      {"retry posting failure", "posting-retry-6",
       [&r](std::string key) -> async::Task<void> { co_await r.retryPostingFailure(6, std::move(key)); },
       {"POST", "/api/accounting/posting-failures/6/retry/", {}, {}, Key::required}},
      {"dismiss posting failure", "posting-dismiss-6",
       [&r](std::string key) -> async::Task<void> { co_await r.dismissPostingFailure(6, std::move(key)); },
       {"POST", "/api/accounting/posting-failures/6/dismiss/", {}, {}, Key::required}},
      {"create budget", "budget-dialog-1",
       [&r](std::string key) -> async::Task<void> {
         // Seven values go in besides the key, but eight fields are expected: notes is part of the
         // body although this call has no argument for it.
         co_await r.createBudgetPlan("2025", parseIsoTimestamp("2025-01-01").value(),
                                     parseIsoTimestamp("2025-12-31").value(), "warn", "copy", 3, 5, std::move(key));
       },
       {"POST", "/api/accounting/budget-plans/", {},
        {"control", "end_date", "growth", "name", "notes", "source", "source_plan", "start_date"}, Key::required}},
      {"budget lines", "budget-lines-7",
       [&r](std::string key) -> async::Task<void> {
         // A single row is enough, because the Wire names just the top-level lines field. The
         // account and amounts inside the row are not compared here.
         std::vector<BudgetPlanLine> lines(1);
         lines[0].account = 40;
         lines[0].amounts = {100, 200};
         co_await r.saveBudgetLines(7, std::move(lines), std::move(key));
       },
       {"PUT", "/api/accounting/budget-plans/7/lines/", {}, {"lines"}, Key::required}},
      {"budget step", "budget-submit-7",
       [&r](std::string key) -> async::Task<void> { co_await r.budgetPlanStep(7, "submit", "", std::move(key)); },
       {"POST", "/api/accounting/budget-plans/7/submit/", {}, {"reason"}, Key::required}},
      {"delete budget", "budget-delete-7",
       [&r](std::string key) -> async::Task<void> { co_await r.deleteBudgetPlan(7, std::move(key)); },
       {"DELETE", "/api/accounting/budget-plans/7/", {}, {}, Key::required}},
  };
  // Cases run in table order against one server, and the request list keeps growing across them.
  for (const auto& c : cases) {
    // The count before the call is also the index of the first request the call will send. With 5
    // requests recorded so far, the new one is requests()[5].
    const std::size_t before = server.requests().size();
    // The lambda returns the task without awaiting it, leaving expectWire to run it. As c is
    // const, the key is copied into the call and c.key is still intact for the comparison below.
    expectWire(c.name, [&] { return c.call(c.key); }, c.wire);
    // Guards the index on the next line: if nothing was sent, ASSERT leaves the test here, where
    // EXPECT would go on and read past the end of the list.
    ASSERT_GT(server.requests().size(), before) << c.name;
    EXPECT_EQ(server.requests()[before].header("X-Idempotency-Key"), c.key) << c.name;
  }
  // The details are sent, then the whole plan is read again.
  const std::size_t before = server.requests().size();
  // Two requests are expected, in this order. The nullopt argument must leave no trace in the
  // PATCH body, which holds only name and notes. The GET carries no key requirement because it
  // changes nothing.
  expectWires(
      "budget details",
      [&r] { return r.updateBudgetPlan(7, "2025 budget", std::nullopt, "Assumes 5% growth", "budget-details-7"); },
      {{"PATCH", "/api/accounting/budget-plans/7/", {}, {"name", "notes"}, Key::required},
       {"GET", "/api/accounting/budget-plans/7/"}});
  // The index points at the PATCH, the first of the two requests, which is the one that has to
  // carry the key.
  EXPECT_EQ(server.requests().at(before).header("X-Idempotency-Key"), "budget-details-7");
  // The statement goes under the shared key of its import, named by the account and the file's bytes.
  expectWire("import statement", [&r] { return r.importBankStatement(4, "date,amount\n", "may.csv"); },
             {"POST", "/api/accounting/bank-statement-lines/import/", {}, {"bank_account", "file"}, Key::required});
}

// Reads have no idempotency key, so a row needs only the method, the path and the query names, and
// a single loop without header checks covers them.
TEST_F(AccountingContractTest, Reads) {
  // Both dates are captured by reference in the rows that use [&], so they have to be declared
  // before the table and outlive the loop.
  const Timestamp may = parseIsoTimestamp("2025-05-01").value();
  const Timestamp mayEnd = parseIsoTimestamp("2025-05-31").value();
  struct Case {
    const char* name;
    // Takes no argument, unlike its counterpart in the write test, so it can be handed to
    // expectWire as it is.
    std::function<async::Task<void>()> call;
    Wire wire;
  };
  auto& r = repository;
  // Query names are listed even where the caller passes nothing for them: getPeriods() has no
  // arguments but must send page and page_size, and getBudgetPlans() must add ordering as well. A
  // row without a third member, such as the dashboard, lists no query names. The flag of getAging
  // shows in the path and not in the query: true leads to receivables-aging, false to
  // payables-aging, both with as_of alone.
  const std::vector<Case> cases{
      {"journal", [&r]() -> async::Task<void> { co_await r.getJournalEntries(1, "rent", "draft"); },
       {"GET", "/api/accounting/journal-entries/", {"page", "page_size", "search", "status"}}},
      {"dashboard", [&r]() -> async::Task<void> { co_await r.getDashboard(); },
       {"GET", "/api/accounting/journal-entries/dashboard/"}},
      {"accounts", [&r]() -> async::Task<void> { co_await r.getAccounts(true); },
       {"GET", "/api/accounting/accounts/", {"is_active", "page", "page_size"}}},
      {"ledger", [&]() -> async::Task<void> { co_await r.getAccountLedger(2, may, mayEnd); },
       {"GET", "/api/accounting/accounts/2/ledger/", {"end_date", "start_date"}}},
      {"periods", [&r]() -> async::Task<void> { co_await r.getPeriods(); },
       {"GET", "/api/accounting/periods/", {"page", "page_size"}}},
      {"opening balances", [&r]() -> async::Task<void> { co_await r.getOpeningBalances(3); },
       {"GET", "/api/accounting/opening-balances/", {"page", "page_size", "period"}}},
      {"bank accounts", [&r]() -> async::Task<void> { co_await r.getBankAccounts(); },
       {"GET", "/api/accounting/bank-accounts/", {"page", "page_size"}}},
      {"reconciliations", [&r]() -> async::Task<void> { co_await r.getBankReconciliations(); },
       {"GET", "/api/accounting/bank-reconciliations/", {"page", "page_size"}}},
      {"statement lines", [&r]() -> async::Task<void> { co_await r.getStatementLines(4); },
       {"GET", "/api/accounting/bank-statement-lines/", {"bank_account", "page", "page_size"}}},
      {"posting failures", [&r]() -> async::Task<void> { co_await r.getPostingFailures(); },
       {"GET", "/api/accounting/posting-failures/", {"is_resolved", "page", "page_size"}}},
      {"profit and loss", [&]() -> async::Task<void> { co_await r.getProfitLossReport(may, mayEnd); },
       {"GET", "/api/accounting/reports/profit-loss/", {"end_date", "start_date"}}},
      {"balance sheet", [&]() -> async::Task<void> { co_await r.getBalanceSheet(mayEnd); },
       {"GET", "/api/accounting/reports/balance-sheet/", {"as_of"}}},
      {"trial balance", [&r]() -> async::Task<void> { co_await r.getTrialBalanceSummary(); },
       {"GET", "/api/accounting/reports/trial-balance/"}},
      {"cash flow", [&]() -> async::Task<void> { co_await r.getCashFlow(may, mayEnd); },
       {"GET", "/api/accounting/reports/cash-flow/", {"end_date", "start_date"}}},
      {"cash position", [&]() -> async::Task<void> { co_await r.getCashPositionReport(may, mayEnd); },
       {"GET", "/api/accounting/reports/cash-position/", {"end_date", "start_date"}}},
      {"monthly trend", [&r]() -> async::Task<void> { co_await r.getMonthlyTrend(); },
       {"GET", "/api/accounting/reports/monthly-trend/"}},
      {"receivables", [&]() -> async::Task<void> { co_await r.getAging(mayEnd, true); },
       {"GET", "/api/accounting/reports/receivables-aging/", {"as_of"}}},
      {"payables", [&]() -> async::Task<void> { co_await r.getAging(mayEnd, false); },
       {"GET", "/api/accounting/reports/payables-aging/", {"as_of"}}},
      {"party statement", [&]() -> async::Task<void> { co_await r.getPartyStatement("supplier", 8, may, mayEnd); },
       {"GET", "/api/accounting/reports/statement/", {"end_date", "party_id", "party_type", "start_date"}}},
      {"budget plans", [&r]() -> async::Task<void> { co_await r.getBudgetPlans(); },
       {"GET", "/api/accounting/budget-plans/", {"ordering", "page", "page_size"}}},
      {"budget versus actual", [&r]() -> async::Task<void> { co_await r.getBudgetVsActual(7); },
       {"GET", "/api/accounting/budget-plans/7/report/"}},
      {"budget check", [&]() -> async::Task<void> { co_await r.checkBudget(40, 2, may, 12.5, 9); },
       {"GET", "/api/accounting/budget-check/", {"account", "amount", "category", "date", "expense"}}},
  };
  for (const auto& c : cases) expectWire(c.name, c.call, c.wire);
}

}  // namespace
