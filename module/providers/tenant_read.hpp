#pragma once
// Providers of the current business that load with one member function of a repository: made again on
// every business switch (they watch `tenantEpochProvider`). The repository and the function are template
// arguments, so the builder holds no state and a provider declared with one of these is a constant.
//
//   decltype(staffPositionsProvider) staffPositionsProvider =
//       tenantRead<staffRepositoryProvider, &StaffRepository::getPositions>({.name = "staffPositions"});

#include <utility>

#include "async/task.hpp"
#include "providers/auth_provider.hpp"

namespace tenant_read_detail {

template <typename Read>
struct Method;
template <typename R, typename T>
struct Method<async::Task<T> (R::*)()> {
  using Value = T;
};
template <typename R, typename T, typename A>
struct Method<async::Task<T> (R::*)(A)> {
  using Value = T;
  using Key = A;
};

}  // namespace tenant_read_detail

// A value loaded by `read()` of the repository that `repository` (a provider declared at namespace scope)
// holds.
template <const auto& repository, auto read, typename T = typename tenant_read_detail::Method<decltype(read)>::Value>
state::FutureProvider<T> tenantRead(state::ProviderOptions options) {
  auto build = [](state::Ref ref) -> async::Task<T> {
    ref.watch(tenantEpochProvider);
    auto held = ref.read(repository);
    co_return co_await ((*held).*read)();
  };
  return {std::move(build), options};
}

// A value per key, loaded by `read(key)` of that repository.
template <const auto& repository, auto read, typename T = typename tenant_read_detail::Method<decltype(read)>::Value,
          typename Key = typename tenant_read_detail::Method<decltype(read)>::Key>
state::FutureProviderFamily<T, Key> tenantReadOf(state::ProviderOptions options) {
  auto build = [](state::Ref ref, Key key) -> async::Task<T> {
    ref.watch(tenantEpochProvider);
    auto held = ref.read(repository);
    co_return co_await ((*held).*read)(key);
  };
  return {std::move(build), options};
}
