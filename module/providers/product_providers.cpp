/*
 * Wires the product lists, the catalogue lookups and the single-product reads to their
 * repositories. The lookup providers differ just in the local read they hand to `lookups`, which
 * adds the reload triggers and decides whether to answer before or after asking the server. The
 * two product lists each receive a callback that refreshes the other from the cache, so a change
 * made through one can reach both. The remaining reads are built by the shared tenant helpers or
 * watch the tenant epoch themselves, so that one business's data is not kept for the next.
 */
#include "providers/product_providers.hpp"

#include "data/repositories/catalogue_lookups_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

// Initialised at compile time, so other globals can refer to it during start-up whatever order
// their files are initialised in.
constinit const state::Provider<std::shared_ptr<ProductRepository>> productRepositoryProvider{
    [](state::Ref&) { return std::make_shared<ProductRepository>(); }, {.name = "productRepository"}};

namespace {

// An array because it is passed as a template argument further down, where a pointer to a string
// literal is not allowed. The lookups' topics are an ordinary function argument and can be a
// pointer.
constexpr char kCatalogueChanges[] = "product category stock";
constexpr const char* kLookupChanges = "category unit";

// One lookups repository per provider container: its revalidation pause and running pass are shared by
// every lookup provider.
const state::Provider catalogueLookupsRepositoryProvider{
    [](state::Ref&) { return std::make_shared<CatalogueLookupsRepository>(); }, {.name = "catalogueLookupsRepository"}};

// Takes the pointer by value: the coroutine's frame then owns a share, which keeps the repository
// alive when the pass runs in the background after its caller has finished.
async::Task<void> revalidate(std::shared_ptr<CatalogueLookupsRepository> repository, bool force) {
  co_await repository->revalidateLookups(force);
}

// The local copy's lookups. A non-empty copy is answered at once and brought up to date in the background
// (at most every 45 seconds; a change reloads every lookup provider through the tick); an empty copy first
// waits for a forced revalidation, which never fails.
template <typename T, typename Load>
async::Task<std::vector<T>> lookups(state::Ref ref, Load load) {
  ref.watch(tenantEpochProvider);
  ref.listen(catalogLookupsTickProvider, [ref](const auto&) {
    // A tick may arrive when this provider is already gone, and then there is nothing to reload.
    if (ref.mounted()) ref.invalidateSelf();
  });
  refreshOnChanges(ref, kLookupChanges);
  auto repository = ref.read(catalogueLookupsRepositoryProvider);
  auto values = co_await load(*repository);
  if (!values.empty()) {
    // Spawned and not awaited, so a slow or unreachable server does not hold up values that are
    // already on the device.
    async::spawn(revalidate(repository, false), "revalidating the catalogue's lookups");
    co_return values;
  }
  co_await revalidate(repository, true);
  // Read afresh, because `values` dates from before the revalidation. The result may still be
  // empty and is then returned as it is, without another attempt.
  co_return co_await load(*repository);
}

std::function<void()> peerRefresh(const state::Ref& ref, const state::StateNotifierProvider<ProductsNotifier>& peer,
                                  bool terminal) {
  // The peer is looked up when the callback runs, not when the notifier is built. Each list names
  // the other, so looking it up at once would make the two builders wait on each other. Capturing
  // `peer` by reference relies on it being a global provider that outlives the callback.
  return [ref, &peer, terminal] {
    if (!ref.mounted()) return;
    auto& notifier = ref.read(peer.notifier());
    const char* what = "refreshing the other product list";
    if (terminal) {
      async::spawn(notifier.refreshTerminalFromCache(), what);
    } else {
      async::spawn(notifier.refreshFromCache(), what);
    }
  };
}

}  // namespace

const state::StateNotifierProvider<ProductsNotifier> productsProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(productRepositoryProvider);
      // The flag given to `peerRefresh` describes the peer, not this list: `posProductsProvider`
      // is refreshed through `refreshTerminalFromCache`, and in the other direction this list goes
      // through `refreshFromCache`.
      return std::make_shared<ProductsNotifier>(repository, peerRefresh(ref, posProductsProvider, true), true);
    },
    {.name = "products"}};

const state::StateNotifierProvider<ProductsNotifier> posProductsProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(productRepositoryProvider);
      return std::make_shared<ProductsNotifier>(repository, peerRefresh(ref, productsProvider, false), false);
    },
    {.name = "posProducts"}};

const state::StreamProvider<int> catalogLookupsTickProvider{
    [](state::Ref) {
      return async::Stream<int>([](async::StreamHandlers<int> handlers) {
        // Counts up so that every tick carries a value different from the last. It sits behind a
        // pointer because the listener's captures are const when it is called; a new subscription
        // starts again, with 1 as its first tick.
        auto counter = std::make_shared<int>(0);
        return ProductRepository::lookupsChanged().listen(
            [onData = std::move(handlers.onData), counter](const std::monostate&) { onData(++*counter); });
      });
    },
    {.name = "catalogLookupsTick"}};

const state::FutureProvider<std::vector<UnitOfMeasurement>> unitsProvider{
    [](state::Ref ref) -> async::Task<std::vector<UnitOfMeasurement>> {
      auto load = [](CatalogueLookupsRepository& repository) { return repository.getCachedUnits(true); };
      co_return co_await lookups<UnitOfMeasurement>(ref, load);
    },
    {.name = "units"}};

const state::FutureProvider<std::vector<std::pair<std::string, std::vector<UnitOfMeasurement>>>> unitsByCategoryProvider{
    [](state::Ref ref) -> async::Task<std::vector<std::pair<std::string, std::vector<UnitOfMeasurement>>>> {
      auto load = [](CatalogueLookupsRepository& repository) { return repository.getCachedUnits(); };
      const auto units = co_await lookups<UnitOfMeasurement>(ref, load);
      // A list of pairs and not a map, so the groups keep the order in which their categories
      // first appear: units of categories A, B, A give A with two units, then B with one.
      std::vector<std::pair<std::string, std::vector<UnitOfMeasurement>>> groups;
      for (const auto& unit : units) {
        const std::string key(unitCategoryValue(unit.category));
        auto group = std::find_if(groups.begin(), groups.end(), [&key](const auto& entry) { return entry.first == key; });
        // The iterator is taken from `insert` because growing the vector may move its elements and
        // leave the old one invalid.
        if (group == groups.end()) group = groups.insert(groups.end(), {key, {}});
        group->second.push_back(unit);
      }
      co_return groups;
    },
    {.name = "unitsByCategory"}};

const state::FutureProvider<std::vector<Category>> categoriesProvider{
    [](state::Ref ref) -> async::Task<std::vector<Category>> {
      auto repository = ref.read(productRepositoryProvider);
      // The rows come from the product repository, so the lookups repository passed in goes unused
      // here; `lookups` still revalidates through it. The captured pointer stays valid for both
      // reads because `lookups` keeps its own copy of the loader.
      auto load = [repository](CatalogueLookupsRepository&) { return repository->getCachedActiveCategories(); };
      co_return co_await lookups<Category>(ref, load);
    },
    {.name = "categories"}};

const state::FutureProvider<std::vector<Category>> allCategoriesProvider{
    [](state::Ref ref) -> async::Task<std::vector<Category>> {
      auto load = [](CatalogueLookupsRepository& repository) { return repository.getCachedCategories(); };
      co_return co_await lookups<Category>(ref, load);
    },
    {.name = "allCategories"}};

const state::FutureProvider<std::vector<Category>> categoryTreeProvider{
    [](state::Ref ref) -> async::Task<std::vector<Category>> {
      auto load = [](CatalogueLookupsRepository& repository) { return repository.getCachedCategoryTree(true); };
      co_return co_await lookups<Category>(ref, load);
    },
    {.name = "categoryTree"}};

const state::FutureProvider<std::vector<Category>> allCategoryTreeProvider{
    [](state::Ref ref) -> async::Task<std::vector<Category>> {
      auto load = [](CatalogueLookupsRepository& repository) { return repository.getCachedCategoryTree(false); };
      co_return co_await lookups<Category>(ref, load);
    },
    {.name = "allCategoryTree"}};

// `decltype` repeats the type of the header's declaration, so the two cannot drift apart when the
// helper's result type changes.
decltype(productDashboardStatsProvider) productDashboardStatsProvider =
    tenantRead<productRepositoryProvider, &ProductRepository::getProductDashboardStats, kCatalogueChanges>(
        {.name = "productDashboardStats"});

decltype(lowStockProductsProvider) lowStockProductsProvider =
    tenantRead<productRepositoryProvider, &ProductRepository::getLowStockProducts, kCatalogueChanges>(
        {.name = "lowStockProducts"});

decltype(sellingCategoriesProvider) sellingCategoriesProvider =
    tenantRead<productRepositoryProvider, &ProductRepository::getSellingCategories, kCatalogueChanges>(
        {.name = "sellingCategories"});

// Watches the tenant epoch and registers for no change notices, so a notice about products does
// not reload an entry by itself.
const state::FutureProviderFamily<Product, std::int64_t> productProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<Product> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(productRepositoryProvider);
      co_return co_await repository->getProduct(id);
    },
    {.name = "product"}};

decltype(variantsProvider) variantsProvider =
    tenantReadOf<productRepositoryProvider, &ProductRepository::getVariants>({.name = "variants"});

decltype(productDetailAnalyticsProvider) productDetailAnalyticsProvider =
    tenantReadOf<productRepositoryProvider, &ProductRepository::getProductDetailAnalytics>(
        {.name = "productDetailAnalytics"});
