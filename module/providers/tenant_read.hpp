#pragma once
// Providers of the current business that load with one member function of a repository: made again on
// every business switch (they watch `tenantEpochProvider`), and also after change notices of the entity
// types that a third argument names (blank-separated, as `refreshOnChanges` takes them). The repository, the
// function and the types are template arguments, so the builder holds no state: a provider built directly
// from `TenantRead` or `TenantReadOf` is a constant.
//
//   decltype(staffPositionsProvider) staffPositionsProvider =
//       tenantRead<staffRepositoryProvider, &StaffRepository::getPositions>({.name = "staffPositions"});
//   decltype(assetsSummaryProvider) assetsSummaryProvider =
//       tenantRead<assetsRepositoryProvider, &AssetsRepository::getSummary, "asset">({.name = "assetsSummary"});

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "async/task.hpp"
#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"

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

// The entity types whose change notices reload the value, as a template argument; none when empty.
template <std::size_t N>
struct ChangeTypes {
  char text[N];
  constexpr ChangeTypes(const char (&given)[N]) { std::copy_n(given, N, text); }  // NOLINT: a literal in place
  constexpr bool any() const { return N > 1; }
};

}  // namespace tenant_read_detail

// The builder of a value loaded by `read()` of the repository that `repository` (a provider declared at
// namespace scope) holds: a type without state, so that a provider built from it directly is a constant
// (`constinit`, or `inline` in a header without start-up code). `also`, the address of another provider,
// makes the value again when that one changes too.
//
//   inline const state::FutureProvider<ShopSetupProgress> shopSetupProgressProvider{
//       TenantRead<shopSetupRepositoryProvider, &ShopSetupRepository::load>{}, {.name = "shopSetupProgress"}};
template <const auto& repository, auto read, tenant_read_detail::ChangeTypes changes = "", auto also = nullptr,
          typename T = typename tenant_read_detail::Method<decltype(read)>::Value>
struct TenantRead {
  async::Task<T> operator()(state::Ref ref) const { return load(std::move(ref)); }

 private:
  static async::Task<T> load(state::Ref ref) {
    ref.watch(tenantEpochProvider);
    if constexpr (!std::is_null_pointer_v<decltype(also)>) ref.watch(*also);
    if constexpr (changes.any()) refreshOnChanges(ref, changes.text);
    auto held = ref.read(repository);
    co_return co_await ((*held).*read)();
  }
};

// A provider of that value.
template <const auto& repository, auto read, tenant_read_detail::ChangeTypes changes = "",
          typename T = typename tenant_read_detail::Method<decltype(read)>::Value>
constexpr state::FutureProvider<T> tenantRead(state::ProviderOptions options) {
  return {TenantRead<repository, read, changes, nullptr, T>{}, options};
}

// The builder of a value per key, loaded by `read(key)` of that repository; a constant as `TenantRead` is.
//
//   constinit const state::FutureProviderFamily<POSSession, std::int64_t> sessionByIdProvider{
//       TenantReadOf<posSessionRepositoryProvider, &POSSessionRepository::getSession>{}, {.name = "sessionById"}};
template <const auto& repository, auto read, tenant_read_detail::ChangeTypes changes = "", auto also = nullptr,
          typename T = typename tenant_read_detail::Method<decltype(read)>::Value,
          typename Key = typename tenant_read_detail::Method<decltype(read)>::Key>
struct TenantReadOf {
  async::Task<T> operator()(state::Ref ref, Key key) const { return load(std::move(ref), std::move(key)); }

 private:
  static async::Task<T> load(state::Ref ref, Key key) {
    ref.watch(tenantEpochProvider);
    if constexpr (!std::is_null_pointer_v<decltype(also)>) ref.watch(*also);
    if constexpr (changes.any()) refreshOnChanges(ref, changes.text);
    auto held = ref.read(repository);
    co_return co_await ((*held).*read)(std::move(key));
  }
};

// A value per key, loaded by `read(key)` of that repository.
template <const auto& repository, auto read, tenant_read_detail::ChangeTypes changes = "",
          typename T = typename tenant_read_detail::Method<decltype(read)>::Value,
          typename Key = typename tenant_read_detail::Method<decltype(read)>::Key>
state::FutureProviderFamily<T, Key> tenantReadOf(state::ProviderOptions options) {
  return {TenantReadOf<repository, read, changes, nullptr, T, Key>{}, options};
}
