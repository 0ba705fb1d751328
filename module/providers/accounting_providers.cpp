/*
 * Supplies the accounting screens with their data: a paged, filterable journal list and a set of
 * one-shot reads of the repository. The journal notifier puts a changed filter into its state and
 * then loads again from the first page. The reads are built by two helpers, one for a plain read
 * and one for a read per key, which tie each result to the tenant epoch so that it is read anew
 * when the epoch changes. The dashboard goes through tenantRead instead, with a list of change
 * types.
 */
#include "providers/accounting_providers.hpp"

#include <exception>

#include "core/utils/text.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

// ---- journal list ----

JournalEntriesState JournalEntriesState::copyWith(Change change) const {
  // Starts from a full copy and overwrites just the fields the change carries, so setting the
  // status alone keeps the rows, the page and the search as they were. The change is taken by
  // value, which is why its parts can be moved out.
  JournalEntriesState next = *this;
  if (change.entries) next.entries = std::move(*change.entries);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(*change.error);
  if (change.hasMore) next.hasMore = *change.hasMore;
  if (change.currentPage) next.currentPage = *change.currentPage;
  if (change.status) next.status = std::move(*change.status);
  if (change.search) next.search = std::move(*change.search);
  return next;
}

JournalEntriesNotifier::JournalEntriesNotifier(std::shared_ptr<AccountingRepository> repository)
    : PagedListNotifier(&JournalEntriesState::entries, {.pageSize = kPageSize}), repository_(std::move(repository)) {}

// The filters arrive as a copy, so a filter changed while the request is out does not alter this
// request. The local repository pointer keeps the repository alive across the wait. Search goes
// before status in the call.
async::Task<std::vector<JournalEntry>> JournalEntriesNotifier::fetchPage(int page, JournalEntriesState filters) {
  auto repository = repository_;
  co_return co_await repository->getJournalEntries(page, std::move(filters.search), std::move(filters.status));
}

async::Task<void> JournalEntriesNotifier::setStatus(std::string status) {
  // Holds the notifier alive until the load has ended, even if its provider lets go of it
  // meanwhile.
  auto self = shared_from_this();
  if (status == state().status) co_return;
  // The new status has to be in the state before the load starts, or the page would be asked for
  // with the old one. Choosing the status already set returns above without a request.
  setState(state().copyWith({.status = std::move(status)}));
  // The rows held are another filter's: a failed first page must not leave them standing as this one's.
  co_await load(true, true);
}

async::Task<void> JournalEntriesNotifier::setSearch(std::string search) {
  auto self = shared_from_this();
  // Compared after trimming, so typing a blank behind "abc" gives "abc" again and starts no load.
  std::string trimmed = trimText(search);
  if (trimmed == state().search) co_return;
  setState(state().copyWith({.search = std::move(trimmed)}));
  co_await load(true, true);
}

const state::StateNotifierProvider<JournalEntriesNotifier> journalEntriesProvider{
    [](state::Ref& ref) {
      // Watching the epoch builds a new notifier when it changes, so rows and filters of the
      // former business are not carried over. The repository is merely read, so a change of it
      // alone does not rebuild the list.
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<JournalEntriesNotifier>(ref.read(accountingRepositoryProvider));
      // Started without waiting, so the provider hands out the notifier at once and the rows
      // follow. A new notifier holds no rows of another filter, so the second argument used by the
      // filter setters is not needed.
      async::spawn(notifier->load(true), "journal entries first page");
      return notifier;
    },
    {.name = "journalEntries"}};

// ---- the ledger's lists and reports ----

namespace {

// A provider of the current business that loads with `load(repository)`.
template <typename T, typename Load>
state::FutureProvider<T> ledgerRead(const char* name, Load load) {
  // The other providers are named inside the body, which runs at the first read and not while
  // globals are being set up, so the initialisation order between source files does not matter.
  return state::FutureProvider<T>(
      [load](state::Ref ref) -> async::Task<T> {
        ref.watch(tenantEpochProvider);
        // Kept in a local because the loader gets a plain reference: the pointer holds the
        // repository until the awaited read is done.
        auto repository = ref.read(accountingRepositoryProvider);
        co_return co_await load(*repository);
      },
      {.name = name});
}

// A family of the current business whose entry loads with `load(repository, key)`.
template <typename T, typename Key, typename Load>
state::FutureProviderFamily<T, Key> ledgerReadOf(const char* name, Load load) {
  return state::FutureProviderFamily<T, Key>(
      [load](state::Ref ref, Key key) -> async::Task<T> {
        ref.watch(tenantEpochProvider);
        auto repository = ref.read(accountingRepositoryProvider);
        co_return co_await load(*repository, key);
      },
      {.name = name});
}

using Repository = AccountingRepository;
using Period = AccountingReportRequest;

}  // namespace

// The words are blank-separated entity types, the form SyncService::changesFor takes. The ledger
// reads below name no such types, so in their own bodies the epoch is all they watch.
decltype(accountingDashboardProvider) accountingDashboardProvider =
    tenantRead<accountingRepositoryProvider, &AccountingRepository::getDashboard,
               "order invoice payment expense goods_receipt purchase_payment journal_entry">(
        {.name = "accountingDashboard"});

// The whole period is the key: the same start with another end is a separate entry with its own
// request.
const state::FutureProviderFamily<AccountingIncomeStatement, Period> accountingProfitLossProvider =
    ledgerReadOf<AccountingIncomeStatement, Period>(
        "accountingProfitLoss", [](Repository& r, const Period& p) { return r.getProfitLossReport(p.start, p.end); });

// The exact timestamp is the key. A caller that passes the current moment at each rebuild asks for
// a new entry each time, so it should hold on to one value.
const state::FutureProviderFamily<BalanceSheet, Timestamp> accountingBalanceSheetProvider =
    ledgerReadOf<BalanceSheet, Timestamp>("accountingBalanceSheet",
                                          [](Repository& r, Timestamp asOf) { return r.getBalanceSheet(asOf); });

const state::FutureProvider<TrialBalanceSummary> accountingTrialBalanceProvider = ledgerRead<TrialBalanceSummary>(
    "accountingTrialBalance", [](Repository& r) { return r.getTrialBalanceSummary(); });

const state::FutureProviderFamily<CashFlowReport, Period> accountingCashFlowProvider =
    ledgerReadOf<CashFlowReport, Period>("accountingCashFlow",
                                         [](Repository& r, const Period& p) { return r.getCashFlow(p.start, p.end); });

const state::FutureProviderFamily<CashPositionReport, Period> accountingCashPositionProvider =
    ledgerReadOf<CashPositionReport, Period>(
        "accountingCashPosition", [](Repository& r, const Period& p) { return r.getCashPositionReport(p.start, p.end); });

const state::FutureProvider<std::vector<MonthlyTrendPoint>> accountingMonthlyTrendProvider =
    ledgerRead<std::vector<MonthlyTrendPoint>>("accountingMonthlyTrend", [](Repository& r) { return r.getMonthlyTrend(); });

const state::FutureProviderFamily<AgingReport, AgingRequest> accountingAgingProvider =
    ledgerReadOf<AgingReport, AgingRequest>(
        "accountingAging", [](Repository& r, const AgingRequest& k) { return r.getAging(k.first, k.second); });

// Account, start and end together form the key, so changing the dates for one account reads its
// ledger again.
const state::FutureProviderFamily<AccountLedger, AccountLedgerRequest> accountingLedgerProvider =
    ledgerReadOf<AccountLedger, AccountLedgerRequest>("accountingLedger", [](Repository& r, const AccountLedgerRequest& k) {
      return r.getAccountLedger(k.accountId, k.start, k.end);
    });

const state::FutureProvider<std::vector<Account>> accountingChartProvider =
    ledgerRead<std::vector<Account>>("accountingChart", [](Repository& r) { return r.getAccounts(); });

// Calls the same repository method as the chart above but with a different argument. The two
// results are held apart, so refreshing one leaves the other as it was.
const state::FutureProvider<std::vector<Account>> accountingAccountsProvider =
    ledgerRead<std::vector<Account>>("accountingAccounts", [](Repository& r) { return r.getAccounts(true); });

const state::FutureProvider<std::vector<FinancialPeriod>> financialPeriodsProvider =
    ledgerRead<std::vector<FinancialPeriod>>("financialPeriods", [](Repository& r) { return r.getPeriods(); });

const state::FutureProviderFamily<std::vector<OpeningBalanceLine>, std::int64_t> openingBalancesProvider =
    ledgerReadOf<std::vector<OpeningBalanceLine>, std::int64_t>(
        "openingBalances", [](Repository& r, std::int64_t periodId) { return r.getOpeningBalances(periodId); });

const state::FutureProvider<std::vector<AccountingBankAccount>> accountingBankAccountsProvider =
    ledgerRead<std::vector<AccountingBankAccount>>("accountingBankAccounts", [](Repository& r) { return r.getBankAccounts(); });

const state::FutureProvider<std::vector<AccountingBankReconciliation>> bankReconciliationsProvider =
    ledgerRead<std::vector<AccountingBankReconciliation>>("bankReconciliations",
                                                          [](Repository& r) { return r.getBankReconciliations(); });

// Keyed by a bank account's id, whereas the opening balances are keyed by a period's id. Both are
// plain 64-bit integers, so the compiler does not notice a mix-up.
const state::FutureProviderFamily<std::vector<BankStatementEntry>, std::int64_t> bankStatementLinesProvider =
    ledgerReadOf<std::vector<BankStatementEntry>, std::int64_t>(
        "bankStatementLines", [](Repository& r, std::int64_t accountId) { return r.getStatementLines(accountId); });

const state::FutureProvider<std::vector<PostingFailure>> postingFailuresProvider =
    ledgerRead<std::vector<PostingFailure>>("postingFailures", [](Repository& r) { return r.getPostingFailures(); });

// ---- budgets ----

const state::FutureProvider<std::vector<BudgetPlan>> budgetPlansProvider =
    ledgerRead<std::vector<BudgetPlan>>("budgetPlans", [](Repository& r) { return r.getBudgetPlans(); });

const state::FutureProviderFamily<BudgetPlan, std::int64_t> budgetPlanProvider = ledgerReadOf<BudgetPlan, std::int64_t>(
    "budgetPlan", [](Repository& r, std::int64_t id) { return r.getBudgetPlan(id); });

// Takes the same id as the single plan but is a separate read. After a plan is changed, both
// entries for that id need refreshing.
const state::FutureProviderFamily<BudgetVsActual, std::int64_t> budgetVsActualProvider =
    ledgerReadOf<BudgetVsActual, std::int64_t>("budgetVsActual",
                                               [](Repository& r, std::int64_t id) { return r.getBudgetVsActual(id); });
