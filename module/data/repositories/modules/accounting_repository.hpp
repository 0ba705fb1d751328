#pragma once
// The client of the server's ledger below /api/accounting/: journal entries and their actions, the chart of
// accounts, periods and opening balances, bank accounts, reconciliations and statement lines, posting
// failures, the reports and the export of the books, and the budget plans with their workflow, report,
// export and the budget check of a proposed expense.
//
// Online only and stateless: reads go through the API client's saved-reads cache, writes need the server
// and are never queued. Every write takes the caller's idempotency key (one per sheet or dialog, kept for
// its retries) and sends it as "X-Idempotency-Key". Every failure is an `ApiException` carrying one
// message: the API client's for a refused or failed request, or the operation's own sentence ("Failed to
// create account") for an answer it does not accept.
//
//   AccountingRepository accounting;
//   auto accounts = co_await accounting.getAccounts(true);
//   co_await accounting.completeBankReconciliation(7, key);   // may throw ReconciliationDifferenceException

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/accounting/banking_records.hpp"
#include "data/models/accounting/budget_records.hpp"
#include "data/models/accounting/ledger_records.hpp"
#include "data/models/accounting/report_records.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

// The server refused to complete a reconciliation because the statement and the ledger differ; the caller
// may ask again accepting the difference.
class ReconciliationDifferenceException : public ApiException {
 public:
  ReconciliationDifferenceException(double difference, std::optional<net::HttpFailure> failure = std::nullopt);
  double difference() const { return difference_; }

 private:
  double difference_;
};

class AccountingRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  // The opening balances of a period, which its dialog reads again after a line whose answer was lost.
  static constexpr const char* kOpeningBalancesPath = "/api/accounting/opening-balances/";
  static constexpr int kPageSize = 100;         // the pages of the lists read whole
  static constexpr int kJournalPageSize = 20;   // the journal is paged by its screen
  static constexpr std::chrono::seconds kExportTimeout{180};
  static constexpr std::chrono::seconds kBudgetExportTimeout{120};

  // ---- journal ----
  // One page of the journal; "all" or an empty status and a blank search send no filter.
  async::Task<std::vector<JournalEntry>> getJournalEntries(int page, std::string search, std::string status);
  // "post" or "reverse"; accepts 200 and 201.
  async::Task<JournalEntry> journalAction(std::int64_t id, std::string action, std::string idempotencyKey);
  async::Task<JournalEntry> createJournalEntry(nlohmann::json body, std::string idempotencyKey);
  async::Task<AccountingSummary> getDashboard();

  // ---- chart of accounts ----
  async::Task<std::vector<Account>> getAccounts(bool activeOnly = false);
  async::Task<Account> setAccountActive(std::int64_t id, bool active, std::string idempotencyKey);
  async::Task<Account> createAccount(nlohmann::json body, std::string idempotencyKey);
  async::Task<AccountLedger> getAccountLedger(std::int64_t id, Timestamp start, Timestamp end);

  // ---- periods and opening balances ----
  async::Task<std::vector<FinancialPeriod>> getPeriods();
  // "lock", "reopen" or "close"; only a 200 counts.
  async::Task<FinancialPeriod> periodAction(std::int64_t id, std::string action, std::string idempotencyKey);
  async::Task<FinancialPeriod> createPeriod(nlohmann::json body, std::string idempotencyKey);
  async::Task<std::vector<OpeningBalanceLine>> getOpeningBalances(std::int64_t periodId);
  async::Task<void> saveOpeningBalance(std::int64_t periodId, std::int64_t accountId, double debit, double credit,
                                       std::string idempotencyKey);
  async::Task<void> deleteOpeningBalance(std::int64_t lineId, std::string idempotencyKey);
  async::Task<void> postOpeningBalances(std::int64_t periodId, bool balanceToEquity, std::string idempotencyKey);

  // ---- banking ----
  async::Task<std::vector<AccountingBankAccount>> getBankAccounts();
  async::Task<AccountingBankAccount> createBankAccount(nlohmann::json body, std::string idempotencyKey);
  async::Task<std::vector<AccountingBankReconciliation>> getBankReconciliations();
  // `statementDate` is sent as the caller wrote it ("yyyy-MM-dd").
  async::Task<void> createBankReconciliation(std::int64_t bankAccountId, std::string statementDate,
                                             double statementBalance, std::string idempotencyKey);
  // Throws `ReconciliationDifferenceException` when the server refuses with a difference (400 with
  // "difference"). Accepting it afterwards is another write: give that call a key of its own.
  async::Task<void> completeBankReconciliation(std::int64_t id, std::string idempotencyKey,
                                               bool acceptDifference = false);
  async::Task<std::vector<BankStatementEntry>> getStatementLines(std::int64_t bankAccountId);
  // The statement file's bytes as a multipart upload, under the shared key of the decision named by the
  // account and the file's bytes: the same file sent again after a lost answer is a retry of it, from
  // whichever page, and another file (of whatever name) is another import.
  async::Task<StatementImportResult> importBankStatement(std::int64_t bankAccountId, std::string content,
                                                         std::string fileName);

  // The journal lines the server proposes for one statement line, in its order; an answer that is no list
  // gives none, and items that are not objects are skipped.
  async::Task<std::vector<LedgerCandidate>> getLedgerCandidates(std::int64_t statementLineId);
  async::Task<void> matchStatementLine(std::int64_t statementLineId, std::int64_t journalLineId,
                                       std::string idempotencyKey);
  async::Task<void> unmatchStatementLine(std::int64_t statementLineId, std::string idempotencyKey);
  // How many lines the server matched ("matched", read leniently; 0 when it is missing or unreadable).
  async::Task<std::int64_t> autoMatchStatement(std::int64_t bankAccountId, std::string idempotencyKey);
  // One statement line as it stands now, to show a changed line without reading the whole statement.
  async::Task<BankStatementEntry> getStatementLine(std::int64_t statementLineId);

  // ---- posting failures ----
  async::Task<std::vector<PostingFailure>> getPostingFailures();
  async::Task<void> retryPostingFailure(std::int64_t id, std::string idempotencyKey);
  async::Task<void> dismissPostingFailure(std::int64_t id, std::string idempotencyKey);

  // ---- reports ----
  async::Task<AccountingIncomeStatement> getProfitLossReport(Timestamp start, Timestamp end);
  async::Task<BalanceSheet> getBalanceSheet(Timestamp asOf);
  async::Task<TrialBalanceSummary> getTrialBalanceSummary();
  async::Task<CashFlowReport> getCashFlow(Timestamp start, Timestamp end);
  async::Task<CashPositionReport> getCashPositionReport(Timestamp start, Timestamp end);
  async::Task<std::vector<MonthlyTrendPoint>> getMonthlyTrend();
  async::Task<AgingReport> getAging(Timestamp asOf, bool receivables);
  async::Task<PartyStatement> getPartyStatement(std::string partyType, nlohmann::json partyId, Timestamp start,
                                                Timestamp end);
  // The books as a spreadsheet's bytes; fails with "Could not export the books (<status>)." or the
  // server's "error" / "detail" when the answer is no spreadsheet.
  async::Task<std::string> exportBooks(Timestamp start, Timestamp end);

  // ---- budgets ----
  // Every plan, latest start first.
  async::Task<std::vector<BudgetPlan>> getBudgetPlans();
  async::Task<BudgetPlan> getBudgetPlan(std::int64_t id);
  // `source` is "blank", "actuals" or "copy" (of `sourcePlan`); `growth` is a percentage.
  async::Task<BudgetPlan> createBudgetPlan(std::string name, Timestamp start, Timestamp end, std::string control,
                                           std::string source, std::optional<std::int64_t> sourcePlan, double growth,
                                           std::string idempotencyKey);
  // Sends the fields given and reads the whole plan again (under the answer's "id", else under `id`).
  async::Task<BudgetPlan> updateBudgetPlan(std::int64_t id, std::optional<std::string> name,
                                           std::optional<std::string> control, std::string notes,
                                           std::string idempotencyKey);
  async::Task<void> deleteBudgetPlan(std::int64_t id, std::string idempotencyKey);
  // "submit", "approve", "send-back", "withdraw", "revise" or "close"; the plan the server answers ("revise"
  // answers the new draft version).
  async::Task<BudgetPlan> budgetPlanStep(std::int64_t id, std::string step, std::string reason,
                                         std::string idempotencyKey);
  // Replaces every line of the plan.
  async::Task<BudgetPlan> saveBudgetLines(std::int64_t id, std::vector<BudgetPlanLine> lines,
                                          std::string idempotencyKey);
  // The file's bytes for "xlsx" or "pdf"; fails with "Could not export the budget (<status>)." for an
  // answer that is not such a file, or asks to update a server that has no budget exports (404).
  async::Task<std::string> exportBudgetPlan(std::int64_t id, std::string format);
  async::Task<BudgetVsActual> getBudgetVsActual(std::int64_t id);
  // Never fails: none when there is no answer (no connection, a refusal, an unreadable answer), so that the
  // expense form can tell "the check is unavailable" from a check whose `budgeted` is false (no budget
  // applies). Give the expense's account when it has one, else its category.
  async::Task<std::optional<BudgetCheck>> checkBudget(std::optional<std::int64_t> accountId,
                                                      std::optional<std::int64_t> categoryId, Timestamp date,
                                                      double amount, std::optional<std::int64_t> expenseId = std::nullopt);

  // "/api/accounting/budget-plans/<id>/", followed by "<step>/" unless `step` is empty.
  static std::string _plan(std::int64_t id, std::string_view step = {});

  // Every item of a paged list: pages of 100 one after the other, following "links" / "next" until it
  // is null; a status other than 200 ends the walk with what was gathered.
  async::Task<std::vector<nlohmann::json>> _fetchAll(std::string path, nlohmann::json query = nlohmann::json::object());

  // The items of one list answer: the answer when it is a list, else its "results" when that is a list.
  static nlohmann::json _results(const nlohmann::json& answer);
  // The answer when it is an object, else an empty object.
  static nlohmann::json _map(const nlohmann::json& answer);
  // "yyyy-MM-dd" of the moment's local calendar date.
  static std::string _day(Timestamp moment);
  // An amount as text with exactly two decimals (1234.5 → "1234.50").
  static std::string twoDecimals(double amount);

 private:
  // One record from a GET: the answer on 200, or on any success with `anySuccess` (an answer that is no
  // object fails); the record's defaults for another success status.
  template <typename Record>
  async::Task<Record> readOne(std::string path, nlohmann::json query = nullptr, bool anySuccess = false);
  template <typename Record>
  async::Task<std::vector<Record>> readAll(std::string path, nlohmann::json query = nlohmann::json::object());
  // A write with the caller's key; the answer, whatever 2xx status it has.
  async::Task<ApiResponse> write(net::Method method, std::string path, RequestBody body, std::string idempotencyKey);
  async::Task<ApiResponse> read(std::string path, nlohmann::json query = nullptr);
  // A raw answer's bytes: its text, or a list of byte values, or the JSON of a saved copy.
  static std::string bytesOf(const ApiResponse& answer);
};
