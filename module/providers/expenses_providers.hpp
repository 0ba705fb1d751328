#pragma once
// The expenses screens' state: the repository, the paged expense list with its server-side status filter,
// the paged claim list, the active and all categories, the five latest expenses and the dashboard.
//
// Every provider but the repository's is made anew for a new business or after a sign-out (the tenant
// epoch), so the lists start empty and load page 1 of the new business. The asynchronous providers load
// when first read and keep their value until a screen invalidates them; the dashboard also loads again
// after a burst of "expense" change notices.
//
//   const ExpensesListState& list = watch(expensesListProvider);
//   spawn(read(expensesListProvider.notifier()).setStatus("approved"));

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/provider.hpp"

struct ExpensesListState {
  std::vector<Expense> expenses = {};     // every page loaded so far, in order
  bool isLoading = false;                 // a page request runs
  std::optional<std::string> error = {};  // the last failed load's message
  bool hasMore = true;                    // the last page was full
  int currentPage = 1;                    // the page the next load without refresh asks for
  std::string status = "all";             // the server-side filter; "all" sends none

  // A member left out keeps its value; `error` given as none clears the message.
  struct Change {
    std::optional<std::vector<Expense>> expenses = {};
    std::optional<bool> isLoading = {};
    std::optional<std::optional<std::string>> error = {};
    std::optional<bool> hasMore = {};
    std::optional<int> currentPage = {};
    std::optional<std::string> status = {};
  };
  ExpensesListState copyWith(Change change) const;

  static constexpr auto kRows = &ExpensesListState::expenses;
};

struct ExpenseClaimsState {
  std::vector<ExpenseClaim> claims = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;

  struct Change {
    std::optional<std::vector<ExpenseClaim>> claims = {};
    std::optional<bool> isLoading = {};
    std::optional<std::optional<std::string>> error = {};
    std::optional<bool> hasMore = {};
    std::optional<int> currentPage = {};
  };
  ExpenseClaimsState copyWith(Change change) const;

  static constexpr auto kRows = &ExpenseClaimsState::claims;
};

// Pages of 20 through one list (the paged load of `PagedListNotifier`) over the expenses repository.
template <typename State, typename Record>
class ExpensePagesNotifier : public PagedListNotifier<State, Record> {
 public:
  static constexpr int kPageSize = 20;

  explicit ExpensePagesNotifier(std::shared_ptr<ExpensesRepository> repository)
      : PagedListNotifier<State, Record>(State::kRows, {.pageSize = kPageSize}), repository_(std::move(repository)) {}

 protected:
  std::shared_ptr<ExpensesRepository> repository_;
};

class ExpensesListNotifier : public ExpensePagesNotifier<ExpensesListState, Expense> {
 public:
  using ExpensePagesNotifier::ExpensePagesNotifier;
  // A new filter loads its first page; the current one changes nothing.
  async::Task<void> setStatus(std::string status);

 protected:
  async::Task<std::vector<Expense>> fetchPage(int page, ExpensesListState filters) override;
};

class ExpenseClaimsNotifier : public ExpensePagesNotifier<ExpenseClaimsState, ExpenseClaim> {
 public:
  using ExpensePagesNotifier::ExpensePagesNotifier;

 protected:
  async::Task<std::vector<ExpenseClaim>> fetchPage(int page, ExpenseClaimsState filters) override;
};

inline const state::Provider expensesRepositoryProvider{
    [](state::Ref&) { return std::make_shared<ExpensesRepository>(); }, {.name = "expensesRepository"}};

// A new holder for each business; it starts loading page 1 at once.
extern const state::StateNotifierProvider<ExpensesListNotifier> expensesListProvider;
extern const state::StateNotifierProvider<ExpenseClaimsNotifier> expenseClaimsProvider;
// The active categories.
extern const state::FutureProvider<std::vector<ExpenseCategory>> expenseCategoriesProvider;
// Every category, inactive ones included.
extern const state::FutureProvider<std::vector<ExpenseCategory>> allExpenseCategoriesProvider;
// Page 1 of five expenses, every status.
extern const state::FutureProvider<std::vector<Expense>> recentExpensesProvider;
extern const state::FutureProvider<ExpenseDashboard> expenseDashboardProvider;
