/*
 * Loads the farms from the expenses repository for businesses with a module key starting with
 * "agribusiness"; others get an empty `ExpenseFarms` without a repository call.
 */
#include "providers/expense_farms_provider.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "core/utils/text.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/expenses_providers.hpp"

const state::FutureProvider<ExpenseFarms> _expenseFarmsProvider{
    [](state::Ref ref) -> async::Task<ExpenseFarms> {
      ref.watch(tenantEpochProvider);
      const std::optional<std::set<std::string>> keys = ref.watch(activeBusinessModuleKeysProvider);
      // Absent module information counts as no agribusiness, the opposite of `documentsModuleOn`,
      // which then answers true.
      const bool agribusiness = keys && std::any_of(keys->begin(), keys->end(), [](const std::string& key) {
        return startsWith(key, "agribusiness");
      });
      if (!agribusiness) co_return ExpenseFarms{};
      auto repository = ref.read(expensesRepositoryProvider);
      co_return co_await repository->getFarms();
    },
    {.name = "expenseFarms"}};
