#pragma once
// The accounting screens' state: the repository, one provider per list or report of the ledger and of the
// budgets, and the journal list with its pages, status filter and search.
//
// Every data provider loads when first watched and keeps its value (also while nobody watches it) until a
// screen invalidates it; a new business or a sign-out (the tenant epoch) rebuilds each of them, every family
// entry included, for the new business. The report families keep one entry per key: an
// `AccountingReportRequest` by the calendar days of its start and end, a date-time by its instant.
//
//   const auto& statement = watch(accountingProfitLossProvider(AccountingReportRequest(monthStart, now)));
//   read(journalEntriesProvider.notifier()).setStatus("posted");

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "data/models/accounting/accounting_report_request.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/hashing.hpp"
#include "state/provider.hpp"

// ---- journal list ----

struct JournalEntriesState {
  std::vector<JournalEntry> entries = {};  // the pages loaded so far, in order
  bool isLoading = false;
  std::optional<std::string> error = {};  // the last failed request's message
  bool hasMore = true;                    // the last page was full
  int currentPage = 1;                    // the next page to fetch
  std::string status = "all";             // "all": no filter
  std::string search = {};                // trimmed; empty: no search

  // A field left out keeps its value; `error` given as none clears the message.
  struct Change {
    std::optional<std::vector<JournalEntry>> entries = {};
    std::optional<bool> isLoading = {};
    std::optional<std::optional<std::string>> error = {};
    std::optional<bool> hasMore = {};
    std::optional<int> currentPage = {};
    std::optional<std::string> status = {};
    std::optional<std::string> search = {};
  };
  JournalEntriesState copyWith(Change change) const;
};

// Pages through the journal, 20 entries a request (the paged load of `PagedListNotifier`).
class JournalEntriesNotifier : public PagedListNotifier<JournalEntriesState, JournalEntry> {
 public:
  static constexpr int kPageSize = AccountingRepository::kJournalPageSize;

  explicit JournalEntriesNotifier(std::shared_ptr<AccountingRepository> repository);

  // A new filter or search (trimmed) loads its first page; the current one changes nothing.
  async::Task<void> setStatus(std::string status);
  async::Task<void> setSearch(std::string search);

 protected:
  async::Task<std::vector<JournalEntry>> fetchPage(int page, JournalEntriesState filters) override;

 private:
  std::shared_ptr<AccountingRepository> repository_;
};

// ---- keys ----

// The ledger of one account over a period.
struct AccountLedgerRequest {
  std::int64_t accountId = 0;
  Timestamp end;
  Timestamp start;
  bool operator==(const AccountLedgerRequest&) const = default;
};
inline std::size_t hashValue(const AccountLedgerRequest& request) {
  return state::hashOf(request.accountId, request.end, request.start);
}

// The ageing report: as of when, and receivables (true) or payables.
using AgingRequest = std::pair<Timestamp, bool>;

// ---- providers ----

inline const state::Provider accountingRepositoryProvider{
    [](state::Ref&) { return std::make_shared<AccountingRepository>(); }, {.name = "accountingRepository"}};

// A new holder for each business; it starts loading its first page at once.
extern const state::StateNotifierProvider<JournalEntriesNotifier> journalEntriesProvider;

// Also loads again after a burst of change notices of sales, purchases and journal entries.
extern const state::FutureProvider<AccountingSummary> accountingDashboardProvider;
extern const state::FutureProviderFamily<AccountingIncomeStatement, AccountingReportRequest> accountingProfitLossProvider;
extern const state::FutureProviderFamily<BalanceSheet, Timestamp> accountingBalanceSheetProvider;
extern const state::FutureProvider<TrialBalanceSummary> accountingTrialBalanceProvider;
extern const state::FutureProviderFamily<CashFlowReport, AccountingReportRequest> accountingCashFlowProvider;
extern const state::FutureProviderFamily<CashPositionReport, AccountingReportRequest> accountingCashPositionProvider;
extern const state::FutureProvider<std::vector<MonthlyTrendPoint>> accountingMonthlyTrendProvider;
extern const state::FutureProviderFamily<AgingReport, AgingRequest> accountingAgingProvider;
extern const state::FutureProviderFamily<AccountLedger, AccountLedgerRequest> accountingLedgerProvider;
// Every account, inactive ones included.
extern const state::FutureProvider<std::vector<Account>> accountingChartProvider;
// The active accounts only.
extern const state::FutureProvider<std::vector<Account>> accountingAccountsProvider;
extern const state::FutureProvider<std::vector<FinancialPeriod>> financialPeriodsProvider;
// Keyed by the period's identifier.
extern const state::FutureProviderFamily<std::vector<OpeningBalanceLine>, std::int64_t> openingBalancesProvider;
extern const state::FutureProvider<std::vector<AccountingBankAccount>> accountingBankAccountsProvider;
extern const state::FutureProvider<std::vector<AccountingBankReconciliation>> bankReconciliationsProvider;
// Keyed by the bank account's identifier.
extern const state::FutureProviderFamily<std::vector<BankStatementEntry>, std::int64_t> bankStatementLinesProvider;
extern const state::FutureProvider<std::vector<PostingFailure>> postingFailuresProvider;

// Budgets: the plans, one plan by identifier, and a plan's budget-versus-actual report.
extern const state::FutureProvider<std::vector<BudgetPlan>> budgetPlansProvider;
extern const state::FutureProviderFamily<BudgetPlan, std::int64_t> budgetPlanProvider;
extern const state::FutureProviderFamily<BudgetVsActual, std::int64_t> budgetVsActualProvider;
