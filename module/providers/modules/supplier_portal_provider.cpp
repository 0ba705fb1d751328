/*
 * Chains the portal's reads behind one supplier lookup. The lookup turns the signed-in e-mail into
 * a `CurrentSupplier`, and each repository read waits for that result and passes it on. Because
 * the reads watch the lookup's future, a new lookup rebuilds them and a failed one fails them too.
 * `currentSupplierPortalProvider` asks the repository nothing and only unwraps the supplier
 * already found.
 */
#include "providers/modules/supplier_portal_provider.hpp"

#include <type_traits>

#include "providers/auth_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/refresh_on_changes.hpp"

namespace {

// The signed-in user's e-mail address, none when nobody is signed in.
const auto signedInEmailProvider = authProvider.select([](const AuthState& auth) -> std::optional<std::string> {
  // A logged-in flag without a user counts as signed out, so `auth.user` is not dereferenced while
  // empty.
  if (!auth.isLoggedIn || !auth.user) return std::nullopt;
  return auth.user->email;
});

// The supplier found for this session and business, and the store.
template <auto read, typename T = typename std::invoke_result_t<decltype(read), PurchasesRepository&, CurrentSupplier>::value_type>
state::FutureProvider<T> portalRead(const char* name) {
  // `read` is a template argument, so the lambda needs no capture; `T` is the value type of the
  // task that the member function returns.
  auto build = [](state::Ref ref) -> async::Task<T> {
    ref.watch(tenantEpochProvider);
    auto store = ref.read(purchasesRepositoryProvider);
    // Both watches are made before the first `co_await`, so the dependencies stand while the
    // lookup is still pending.
    auto lookup = ref.watch(currentSupplierLookupProvider.future());
    CurrentSupplier who = co_await std::move(lookup);
    co_return co_await readAgainOnServerReturn(ref, ((*store).*read)(std::move(who)));
  };
  return {std::move(build), {.name = name}};
}

}  // namespace

const state::FutureProvider<CurrentSupplier> currentSupplierLookupProvider{
    [](state::Ref ref) -> async::Task<CurrentSupplier> {
      ref.watch(tenantEpochProvider);
      std::optional<std::string> email = ref.watch(signedInEmailProvider);
      auto store = ref.read(purchasesRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, store->findCurrentSupplier(std::move(email)));
    },
    {.name = "currentSupplierLookup"}};

const state::FutureProvider<std::optional<Supplier>> currentSupplierPortalProvider{
    [](state::Ref ref) -> async::Task<std::optional<Supplier>> {
      auto lookup = ref.watch(currentSupplierLookupProvider.future());
      CurrentSupplier who = co_await std::move(lookup);
      co_return who.supplier;
    },
    {.name = "currentSupplierPortal"}};

const state::FutureProvider<nlohmann::ordered_json> currentSupplierPerformanceProvider =
    portalRead<&PurchasesRepository::getCurrentSupplierPerformance>("currentSupplierPerformance");
const state::FutureProvider<std::vector<SupplierInvoice>> currentSupplierInvoicesProvider =
    portalRead<&PurchasesRepository::getCurrentSupplierInvoices>("currentSupplierInvoices");
const state::FutureProvider<std::vector<PurchaseOrder>> currentSupplierPurchaseOrdersProvider =
    portalRead<&PurchasesRepository::getCurrentSupplierPurchaseOrders>("currentSupplierPurchaseOrders");
const state::FutureProvider<std::vector<SupplierProduct>> currentSupplierProductsProvider =
    portalRead<&PurchasesRepository::getCurrentSupplierProducts>("currentSupplierProducts");
