/*
 * Feeds the expense and claim lists page by page, and the smaller expense reads, to the screens
 * through providers. A list provider makes a notifier and starts its first load, which comes back
 * here through `fetchPage` to turn a page number and the current filter into a repository call.
 * State changes go through `copyWith`, which builds a new state and leaves the held one untouched.
 * The one-shot reads share the template `expensesRead`, except the dashboard, which goes through
 * `tenantRead`.
 */
#include "providers/expenses_providers.hpp"

#include <exception>
#include <iterator>

#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

ExpensesListState ExpensesListState::copyWith(Change change) const {
  ExpensesListState next = *this;
  // An empty list given here still replaces the rows: the test asks whether a value was given, not
  // whether it holds anything.
  if (change.expenses) next.expenses = std::move(*change.expenses);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(*change.error);
  if (change.hasMore) next.hasMore = *change.hasMore;
  if (change.currentPage) next.currentPage = *change.currentPage;
  if (change.status) next.status = std::move(*change.status);
  return next;
}

ExpenseClaimsState ExpenseClaimsState::copyWith(Change change) const {
  ExpenseClaimsState next = *this;
  if (change.claims) next.claims = std::move(*change.claims);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(*change.error);
  if (change.hasMore) next.hasMore = *change.hasMore;
  if (change.currentPage) next.currentPage = *change.currentPage;
  return next;
}

async::Task<std::vector<Expense>> ExpensesListNotifier::fetchPage(int page, ExpensesListState filters) {
  // The local copy lives in the coroutine frame and keeps the repository alive until the answer
  // arrives.
  auto repository = repository_;
  co_return co_await repository->getExpenses(page, kPageSize, filters.status);
}

async::Task<void> ExpensesListNotifier::setStatus(std::string status) {
  // Keeps the notifier alive through the load below, whatever the caller does with its own
  // reference meanwhile.
  auto self = shared_from_this();
  if (status == state().status) co_return;
  // `fetchPage` takes the filter from the state it is handed, so the new status has to be stored
  // before the load starts.
  setState(state().copyWith({.status = std::move(status)}));
  // The rows held are another status's: a failed first page must not leave them standing as this one's.
  co_await load(true, true);
}

// The state goes unused: claims have no filter, so the page number alone makes the request.
async::Task<std::vector<ExpenseClaim>> ExpenseClaimsNotifier::fetchPage(int page, ExpenseClaimsState) {
  auto repository = repository_;
  co_return co_await repository->getClaims(page);
}

const state::StateNotifierProvider<ExpensesListNotifier> expensesListProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<ExpensesListNotifier>(ref.read(expensesRepositoryProvider));
      // Spawned, not awaited: the notifier is handed out at once and the rows arrive later as a
      // state change.
      async::spawn(notifier->load(true), "expenses first page");
      return notifier;
    },
    {.name = "expensesList"}};

const state::StateNotifierProvider<ExpenseClaimsNotifier> expenseClaimsProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<ExpenseClaimsNotifier>(ref.read(expensesRepositoryProvider));
      async::spawn(notifier->load(true), "expense claims first page");
      return notifier;
    },
    {.name = "expenseClaims"}};

namespace {

// A provider of the current business that loads with `load(repository)`; `Load` holds no state.
template <typename T, typename Load>
state::FutureProvider<T> expensesRead(const char* name, Load) {
  return state::FutureProvider<T>(
      [](state::Ref ref) -> async::Task<T> {
        ref.watch(tenantEpochProvider);
        auto repository = ref.read(expensesRepositoryProvider);
        // Only the type of the argument reaches this point. A lambda without captures can be made
        // again from its type; one with captures would not compile here.
        Load load;
        co_return co_await load(*repository);
      },
      {.name = name});
}

}  // namespace

const state::FutureProvider<std::vector<ExpenseCategory>> expenseCategoriesProvider =
    expensesRead<std::vector<ExpenseCategory>>("expenseCategories",
                                               [](ExpensesRepository& r) { return r.getCategories(true); });

const state::FutureProvider<std::vector<ExpenseCategory>> allExpenseCategoriesProvider =
    expensesRead<std::vector<ExpenseCategory>>("allExpenseCategories",
                                               [](ExpensesRepository& r) { return r.getCategories(false); });

const state::FutureProvider<std::vector<Expense>> recentExpensesProvider = expensesRead<std::vector<Expense>>(
    "recentExpenses", [](ExpensesRepository& r) { return r.getExpenses(1, 5, "all"); });

// `decltype` takes the type from the header's declaration, so the definition cannot drift from it.
decltype(expenseDashboardProvider) expenseDashboardProvider =
    tenantRead<expensesRepositoryProvider, &ExpensesRepository::getDashboard, "expense">({.name = "expenseDashboard"});
