#pragma once
// The product repository and the read-only catalogue data that screens watch, and the two product lists.
// Nothing here is disposed for lack of watchers; all but the repository are built anew for every business
// (the tenant epoch). The figures, low stock and selling categories also reload after change notices of
// products, categories and stock, the lookups after notices of categories and units and after the
// repository's lookups-changed notices.
//
// The lookups answer from the local copy and bring it up to date in the background, at most every 45
// seconds; with an empty local copy they wait for that download first (and stay empty when the server is
// out of reach too).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/product_variant.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/repositories/product_repository.hpp"
#include "providers/products_notifier.hpp"
#include "state/provider.hpp"

// One repository for the whole run; its requests carry the business of the moment. Defined in
// product_providers.cpp, so that each file including this header carries no start-up code for it.
extern const state::Provider<std::shared_ptr<ProductRepository>> productRepositoryProvider;

// The back-office list (loads its first page on creation) and the till's list (waits for
// `loadForTerminal`). After its own product writes each refreshes the other from the local copy.
extern const state::StateNotifierProvider<ProductsNotifier> productsProvider;
extern const state::StateNotifierProvider<ProductsNotifier> posProductsProvider;

// Counts the repository's lookups-changed notices: 1 for the first, then 2, and so on. Every lookup
// provider below reloads from the local copy on a new count.
extern const state::StreamProvider<int> catalogLookupsTickProvider;

// Active units, and all units grouped by their category's wire value ("weight", ...), the groups in the
// order of their first unit.
extern const state::FutureProvider<std::vector<UnitOfMeasurement>> unitsProvider;
extern const state::FutureProvider<std::vector<std::pair<std::string, std::vector<UnitOfMeasurement>>>>
    unitsByCategoryProvider;
// The active categories; every category (with product counts); the trees of top-level categories with
// their children, over the active categories and over all of them.
extern const state::FutureProvider<std::vector<Category>> categoriesProvider;
extern const state::FutureProvider<std::vector<Category>> allCategoriesProvider;
extern const state::FutureProvider<std::vector<Category>> categoryTreeProvider;
extern const state::FutureProvider<std::vector<Category>> allCategoryTreeProvider;

extern const state::FutureProvider<nlohmann::json> productDashboardStatsProvider;
extern const state::FutureProvider<std::vector<Product>> lowStockProductsProvider;
extern const state::FutureProvider<std::vector<Category>> sellingCategoriesProvider;
extern const state::FutureProviderFamily<Product, std::int64_t> productProvider;
extern const state::FutureProviderFamily<std::vector<ProductVariant>, std::optional<std::int64_t>> variantsProvider;
extern const state::FutureProviderFamily<nlohmann::json, std::int64_t> productDetailAnalyticsProvider;
