// The product list state over a real local database file and a scripted server: the back office's pages
// with their filters, the till's whole catalogue of one warehouse with its stock patches, the page walk
// and the till's browser filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "data/repositories/product_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/services/sync_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/till_product_filter.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using Id = std::int64_t;

json productForm(Id id, const std::string& name, double stock = 10, json extra = json::object()) {
  json form{{"id", id},
            {"name", name},
            {"sku", "SKU-" + std::to_string(id)},
            {"selling_price", 2.5},
            {"cost_price", 1.0},
            {"stock_quantity", stock},
            {"is_active", true},
            {"created_at", "2024-01-01T10:00:00Z"}};
  form.update(extra);
  return form;
}

std::vector<Id> productListStateTestIdsOf(const ProductList& products) {
  std::vector<Id> ids;
  for (const auto& product : products) ids.push_back(product.id.value_or(0));
  return ids;
}

std::string queryValue(const net::QueryParameters& query, const std::string& key) {
  for (const auto& [name, value] : query) {
    if (name == key) return value.value_or("");
  }
  return "(absent)";
}

json pageOf(const std::vector<json>& forms, std::int64_t count, bool next = false) {
  return json{{"count", count}, {"next", next ? json("more") : json(nullptr)}, {"results", forms}};
}

class ProductListStateTest : public ServicesTest {
 protected:
  ProductListStateTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    SyncService::reset();
    connectivity().markOffline();
    loop.runUntilIdle();
    // The device is offline: the lookups' downloads do not reach the server.
    http->on(Method::get, "/api/products/categories/").fail(net::FailureKind::connectionError);
    http->on(Method::get, "/api/products/units/").fail(net::FailureKind::connectionError);
  }

  void goOnline() {
    http->on(Method::get, "/api/products/categories/").reply(200, json{{"results", json::array()}});
    http->on(Method::get, "/api/products/units/").reply(200, json{{"results", json::array()}});
    connectivity().markReachable();
  }
  void waitForProductRequests(std::size_t count) {
    loop.runUntil([&] { return http->requestsTo(ProductRepository::kProductsPath).size() >= count; });
  }
  ~ProductListStateTest() override {
    container.reset();
    // A disposed list's loads hold it until their last step (device reads, decoding on the repository's
    // worker) is done: they end before the services they use go.
    for (const auto& notifier : handedOut) loop.runUntil([&notifier] { return notifier.expired(); });
    loop.runUntilIdle();
    drainDatabases(loop);
  }

  void store(const std::vector<json>& forms) { loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(forms)); }

  ProductsNotifier& till() { return handOut(container->read(posProductsProvider.notifier())); }
  ProductsNotifier& list() { return handOut(container->read(productsProvider.notifier())); }
  ProductsNotifier& handOut(ProductsNotifier& notifier) {
    handedOut.push_back(notifier.weak_from_this());
    return notifier;
  }

  void settle(ProductsNotifier& notifier) {
    loop.runUntil([&] { return !notifier.state().isLoading; });
    loop.runUntilIdle();
  }

  std::unique_ptr<state::Container> container = std::make_unique<state::Container>();
  std::vector<std::weak_ptr<state::StateNotifier<ProductsState>>> handedOut;
};

ProductPage pageWith(std::vector<Product> results, std::int64_t count, bool next = false) {
  ProductPage page;
  page.results = std::move(results);
  page.count = count;
  if (next) page.next = "more";
  return page;
}

TEST(FetchAllProductPages, StopsAtRepeatsShortPagesAndReachedCounts) {
  async::ManualLoop loop;
  auto products = [](Id from, int n) {
    std::vector<Product> page;
    for (int i = 0; i < n; ++i) {
      Product product;
      product.id = from + i;
      product.name = "P" + std::to_string(from + i);
      page.push_back(product);
    }
    return page;
  };
  struct Case {
    const char* name;
    std::function<ProductPage(int)> server;
    std::size_t held;
    int asked;
  };
  const std::vector<Case> cases{
      {"a server that ignores the page number", [&](int) { return pageWith(products(1, 100), 500); }, 100, 2},
      {"30 without a next link and a count of 30", [&](int) { return pageWith(products(1, 30), 30); }, 30, 1},
      {"30 with a count of 0", [&](int) { return pageWith(products(1, 30), 0); }, 30, 1},
      {"60 without a next link goes on",
       [&](int page) { return page == 1 ? pageWith(products(1, 60), 60) : ProductPage{}; }, 60, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    ProductPageReader reader = [&](int page, int size) -> async::Task<ProductPage> {
      ++asked;
      EXPECT_EQ(size, 100);
      co_return c.server(page);
    };
    EXPECT_EQ(loop.await(_fetchAllProductPages(reader)).size(), c.held);
    EXPECT_EQ(asked, c.asked);
  }

  // A product met twice keeps its first place and the later copy's data; products without an id follow.
  ProductPageReader overlapping = [&](int page, int) -> async::Task<ProductPage> {
    auto results = page == 1 ? products(1, 3) : products(2, 3);
    if (page == 1) {
      Product unnamed;
      unnamed.name = "no id";
      results.push_back(unnamed);
    }
    for (auto& product : results) product.sellingPrice = page;
    co_return pageWith(page <= 2 ? results : std::vector<Product>{}, 99, true);
  };
  const auto merged = loop.await(_fetchAllProductPages(overlapping));
  ASSERT_EQ(merged.size(), 5U);
  EXPECT_EQ(merged[0].id, 1);
  EXPECT_EQ(merged[1].id, 2);
  EXPECT_EQ(merged[1].sellingPrice, 2);
  EXPECT_EQ(merged[3].id, 4);
  EXPECT_EQ(merged[4].name, "no id");

  // The till reads without a page cap: more than 200 pages of 100 all arrive.
  ProductPageReader large = [&](int page, int) -> async::Task<ProductPage> {
    co_return page <= 205 ? pageWith(products(page * 1000, 100), 20500, true) : ProductPage{};
  };
  EXPECT_EQ(loop.await(_fetchAllProductPages(large, std::nullopt)).size(), 20500U);
  EXPECT_EQ(loop.await(_fetchAllProductPages(large)).size(), 20000U);
}

TEST_F(ProductListStateTest, TheTillHoldsTheWholeCachedCatalogueOfItsWarehouseOffline) {
  std::vector<json> forms;
  for (Id id = 1; id <= 450; ++id) forms.push_back(productForm(id, "Item " + std::to_string(1000 + id)));
  forms.push_back(productForm(-1, "Made here"));
  forms.push_back(productForm(451, "Not for sale", 10, {{"is_sellable", false}}));
  forms.push_back(productForm(452, "Retired", 10, {{"is_active", false}}));
  store(forms);
  loop.await(LocalDbService::instance().area<LocalStock>().insertStockItemModels({
      {{"id", 1}, {"warehouse", 2}, {"product", 1}, {"quantity_on_hand", 7}},
      {{"id", 2}, {"warehouse", 3}, {"product", 1}, {"quantity_on_hand", 40}},
  }));

  // Change notices before the first terminal load are ignored.
  SyncService::instance().notifyDataChanged("product");
  loop.advance(30s);
  EXPECT_TRUE(till().state().products.empty());

  till().loadForTerminal(2);
  settle(till());
  const ProductsState& state = till().state();
  ASSERT_EQ(state.products.size(), 452U);  // every active product, none capped
  EXPECT_EQ(state.products[0].id, -1);     // made on the device, first
  EXPECT_EQ(state.totalCount, 452);
  EXPECT_FALSE(state.hasMore);
  EXPECT_EQ(state.currentPage, 1);
  EXPECT_FALSE(state.error);
  EXPECT_EQ(state.products[1].id, 1);
  EXPECT_EQ(state.products[1].stockQuantity, 7);  // warehouse 2's line, not the total
  EXPECT_EQ(till().state().sellableProducts().size(), 451U);
  EXPECT_TRUE(http->requestsTo(ProductRepository::kProductsPath).empty());  // offline: no server refresh
}

TEST_F(ProductListStateTest, AnEmptyTillShowsItsFirstActiveProductsByNameWhileTheRestIsRead) {
  std::vector<json> forms;
  for (Id id = 1; id <= 200; ++id) forms.push_back(productForm(id, "item " + std::to_string(1000 + id)));
  forms.push_back(productForm(201, "Zinc"));  // capitals come before small letters in plain character order
  forms.push_back(productForm(202, "Apple"));
  forms.push_back(productForm(203, "Aardvark", 10, {{"is_active", false}}));
  store(forms);
  loop.await(LocalDbService::instance().area<LocalStock>().insertStockItemModels(
      {{{"id", 1}, {"warehouse", 2}, {"product", 202}, {"quantity_on_hand", 4}}}));
  EXPECT_TRUE(till().whole());

  till().loadForTerminal(2);
  loop.runUntilInPassing([&] { return !till().state().products.empty(); });
  const ProductsState first = till().state();
  EXPECT_FALSE(till().whole());
  EXPECT_TRUE(first.isLoading);
  EXPECT_TRUE(first.hasMore);
  std::set<std::string> names;
  for (const Product& product : first.products) names.insert(product.name);
  std::set<std::string> expected{"Apple", "Zinc"};
  for (int n = 1001; n <= 1058; ++n) expected.insert("item " + std::to_string(n));
  EXPECT_EQ(names, expected);  // the first 60 active ones, the retired "Aardvark" left out
  for (const Product& product : first.products) {
    if (product.name == "Apple") {
      EXPECT_EQ(product.stockQuantity, 4);  // the warehouse's figure already
    }
  }

  // A wait for the whole list ends once it is published.
  auto whole = till().untilWhole();
  loop.await(std::move(whole));
  EXPECT_TRUE(till().whole());
  EXPECT_EQ(till().state().products.size(), 202U);
  EXPECT_FALSE(till().state().isLoading);
  EXPECT_FALSE(till().state().hasMore);

  // A reload of a till that holds its list shows no first page in between.
  std::vector<std::size_t> sizes;
  auto heard = container->listen(posProductsProvider, [&](const ProductsState*, const ProductsState& next) {
    sizes.push_back(next.products.size());
  });
  till().loadForTerminal(2);
  settle(till());
  EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](std::size_t size) { return size == 202; }));
  EXPECT_TRUE(till().whole());
}

// A change notice raised while the till reads its catalogue (a download ending at start-up) or later reads
// the device's copy again only when its products or stock lines were written since the list was read.
TEST_F(ProductListStateTest, AChangeNoticeReadsTheTillsCatalogueAgainOnlyWhenTheDeviceCopyChanged) {
  std::vector<json> forms;
  for (Id id = 1; id <= 300; ++id) forms.push_back(productForm(id, "item " + std::to_string(1000 + id)));
  store(forms);
  int wholeLists = 0;  // each whole read of the device ends in one
  auto heard = container->listen(posProductsProvider, [&](const ProductsState* before, const ProductsState& next) {
    if (!next.hasMore && !next.isLoading && !next.products.empty() && (!before || !before->products.sameAs(next.products))) {
      ++wholeLists;
    }
  });
  auto listedNames = [&] {
    std::set<std::string> names;
    for (const Product& product : till().state().products) names.insert(product.name);
    return names;
  };
  auto noticeAndWait = [&] {
    SyncService::instance().notifyDataChanged();
    for (int step = 0; step < 5; ++step) {
      loop.advance(10s);
      settle(till());
    }
  };

  till().loadForTerminal(std::nullopt);
  loop.runUntilInPassing([&] { return !till().state().products.empty(); });
  ASSERT_FALSE(till().whole());
  SyncService::instance().notifyDataChanged();  // while the whole read runs; nothing was written
  loop.await(till().untilWhole());
  for (int step = 0; step < 5; ++step) {
    loop.advance(1s);
    settle(till());
  }
  EXPECT_EQ(wholeLists, 1);
  EXPECT_EQ(till().state().products.size(), 300U);

  noticeAndWait();  // later, still nothing written
  EXPECT_EQ(wholeLists, 1);

  // A product and a stock line written after the read: the next notice reads again, once.
  store({productForm(301, "Zest")});
  noticeAndWait();
  EXPECT_EQ(wholeLists, 2);
  EXPECT_TRUE(listedNames().contains("Zest"));
  loop.await(LocalDbService::instance().area<LocalStock>().insertStockItemModels(
      {{{"id", 1}, {"warehouse", 2}, {"product", 301}, {"quantity_on_hand", 4}}}));
  noticeAndWait();
  EXPECT_EQ(wholeLists, 3);

  // A write that lands while a read runs, after the read has begun: the notice after it reads again.
  till().loadForTerminal(std::nullopt);
  ASSERT_TRUE(till().state().isLoading);
  store({productForm(302, "Zinc")});
  noticeAndWait();
  EXPECT_TRUE(listedNames().contains("Zinc"));
  EXPECT_EQ(wholeLists, 5);
}

TEST_F(ProductListStateTest, ASaleSubtractsSoldBaseUnitsFromTrackedProducts) {
  store({productForm(1, "Cola", 30), productForm(2, "Cola crate", 20), productForm(3, "Credit", 20, {{"allow_backorder", true}}),
         productForm(4, "Service", 5, {{"track_inventory", false}}), productForm(5, "Water", 9)});
  till().loadForTerminal(std::nullopt);
  settle(till());
  ASSERT_EQ(till().state().products.size(), 5U);
  auto line = [&](Id id, int quantity, double unitsPerItem) {
    for (const auto& product : till().state().products) {
      if (product.id == id) return CartItem{.product = product, .quantity = quantity, .unitsPerItem = unitsPerItem};
    }
    return CartItem{};
  };
  const ProductList before = till().state().products;
  till().applyTerminalSaleStockChange({line(1, 2, 12), line(2, 2, 12), line(3, 2, 12), line(4, 3, 1), line(5, 0, 1)});
  std::map<Id, double> stock;
  for (const auto& product : till().state().products) stock[*product.id] = product.stockQuantity;
  EXPECT_EQ(stock[1], 6);
  EXPECT_EQ(stock[2], 0);   // not below 0 without backorders
  EXPECT_EQ(stock[3], -4);  // with them
  EXPECT_EQ(stock[4], 5);   // untracked
  EXPECT_EQ(stock[5], 9);   // quantity 0
  const Product& sold = till().state().products[1];
  EXPECT_EQ(sold.name, "Cola crate");
  EXPECT_EQ(sold.isOutOfStock, true);
  EXPECT_EQ(sold.inventoryValue, 0);
  EXPECT_EQ(till().state().products[0].isLowStock, true);  // 6 is at most the threshold of 10

  // Nothing sold that the list holds: the list itself stays.
  const ProductList after = till().state().products;
  till().applyTerminalSaleStockChange({line(4, 1, 1)});
  EXPECT_TRUE(till().state().products.sameAs(after));
  EXPECT_FALSE(before.sameAs(after));
}

TEST_F(ProductListStateTest, ChangedStockPatchesListedProductsAndHoldsBackReloads) {
  store({productForm(1, "Tea", 10), productForm(2, "Coffee", 10)});
  loop.await(LocalDbService::instance().area<LocalStock>().insertStockItemModels({{{"id", 1}, {"warehouse", 4}, {"product", 1}, {"quantity_on_hand", 10}},
                                                              {{"id", 2}, {"warehouse", 4}, {"product", 2}, {"quantity_on_hand", 10}}}));
  till().loadForTerminal(4);
  settle(till());
  const Product coffee = till().state().products[0];
  ASSERT_EQ(coffee.name, "Coffee");

  // The device's stock line changes (a sale on another till synced down); the event patches only Tea.
  loop.await(LocalDbService::instance().area<LocalStock>().insertStockItemModels({{{"id", 1}, {"warehouse", 4}, {"product", 1}, {"quantity_on_hand", 3}}}));
  SyncService::instance().stockChangedProducts().announce({1, 99});
  loop.runUntil([&] { return till().state().products[1].stockQuantity == 3; });
  EXPECT_EQ(till().state().products[0].updatedAt, coffee.updatedAt);

  // A change notice within 2 seconds of the patch is dropped; later it reloads the cache.
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels({productForm(3, "Cocoa")}));
  SyncService::instance().notifyDataChanged("product");
  loop.advance(1s);
  loop.runUntilIdle();
  EXPECT_EQ(till().state().products.size(), 2U);
  loop.advance(2s);
  SyncService::instance().notifyDataChanged("product");
  loop.advance(10ms);
  settle(till());
  EXPECT_EQ(till().state().products.size(), 3U);
}

TEST_F(ProductListStateTest, AnAnswerForTheFormerWarehouseIsDropped) {
  store({productForm(1, "Tea", 10)});
  goOnline();
  http->on(Method::get, ProductRepository::kProductsPath, {{"warehouse", "1"}})
      .reply(200, pageOf({productForm(1, "Tea (warehouse 1)", 1)}, 1))
      .after(2s);
  http->on(Method::get, ProductRepository::kProductsPath, {{"warehouse", "2"}})
      .reply(200, pageOf({productForm(1, "Tea (warehouse 2)", 2)}, 1))
      .after(4s);
  till().loadForTerminal(1);
  settle(till());
  waitForProductRequests(1);
  till().loadForTerminal(2);
  settle(till());
  waitForProductRequests(2);
  loop.advance(3s);
  loop.runUntilIdle();
  EXPECT_EQ(till().state().products[0].name, "Tea");
  loop.advance(2s);
  loop.runUntil([&] { return till().state().products[0].name != "Tea"; });
  EXPECT_EQ(till().state().products[0].name, "Tea (warehouse 2)");
  EXPECT_EQ(till().state().warehouseId, 2);
}

TEST_F(ProductListStateTest, FindOnServerAppendsOnlyNewMatches) {
  store({productForm(1, "Tea", 10)});
  till().loadForTerminal(std::nullopt);
  settle(till());
  goOnline();
  http->on(Method::get, ProductRepository::kProductsPath, {{"search", "te"}})
      .reply(200, pageOf({productForm(1, "Tea"), productForm(7, "Teapot")}, 2));
  loop.await(till().findOnServer(" t "));
  EXPECT_TRUE(http->requestsTo(ProductRepository::kProductsPath).empty());
  loop.await(till().findOnServer(" te "));
  EXPECT_EQ(productListStateTestIdsOf(till().state().products), (std::vector<Id>{1, 7}));
  EXPECT_FALSE(till().state().isLoading);
}

TEST_F(ProductListStateTest, TheBackOfficeListPagesAndTheNewestLoadWins) {
  std::vector<json> forms;
  for (Id id = 1; id <= 45; ++id) forms.push_back(productForm(id, "Item " + std::to_string(100 + id)));
  store(forms);
  // Offline the first page comes from the device with 20 rows.
  settle(list());
  EXPECT_EQ(list().state().products.size(), 20U);
  EXPECT_EQ(list().state().currentPage, 2);
  EXPECT_TRUE(list().state().hasMore);
  EXPECT_EQ(list().state().totalCount, 45);
  loop.await(list().loadProducts());
  EXPECT_EQ(list().state().products.size(), 40U);

  // Online, a search typed while page 3 loads shows page 1 of the search, never page 3.
  goOnline();
  http->on(Method::get, ProductRepository::kProductsPath, {{"page", "3"}}).reply(200, pageOf({productForm(41, "Late")}, 45)).after(3s);
  http->on(Method::get, ProductRepository::kProductsPath, {{"search", "Item 145"}})
      .reply(200, pageOf({productForm(45, "Item 145")}, 1))
      .after(1s);
  http->clearRequests();
  auto third = list().loadProducts();
  waitForProductRequests(1);
  list().searchProducts("Item 145");
  // The device's matches show at once; the server is asked once typing has paused for 250 ms.
  loop.runUntil([&] { return productListStateTestIdsOf(list().state().products) == std::vector<Id>{45}; });
  EXPECT_EQ(http->requestsTo(ProductRepository::kProductsPath).size(), 1U);
  loop.advance(std::chrono::milliseconds(250));
  waitForProductRequests(2);
  loop.advance(4s);
  loop.await(third);
  settle(list());
  EXPECT_EQ(productListStateTestIdsOf(list().state().products), (std::vector<Id>{45}));
  EXPECT_EQ(list().state().searchQuery, "Item 145");
  EXPECT_EQ(list().state().currentPage, 2);

  // A failing server with nothing on the device for the filter: the error, and the load has ended.
  http->on(Method::get, ProductRepository::kProductsPath).reply(500, json{{"detail", "Server down"}});
  list().searchProducts("");
  list().filterByCategory(99);
  settle(list());
  EXPECT_FALSE(list().state().searchQuery);
  EXPECT_EQ(list().state().selectedCategoryId, 99);
  EXPECT_TRUE(list().state().error);
  EXPECT_FALSE(list().state().isLoading);
  // Clearing the filters lists the device's first page again and clears the error.
  connectivity().markOffline();
  list().clearFilters();
  settle(list());
  EXPECT_EQ(list().state().products.size(), 20U);
  EXPECT_FALSE(list().state().error);
  EXPECT_EQ(list().state().showOnlyActive, true);
}

TEST_F(ProductListStateTest, TheMergedReloadKeepsTheRowsShownAndMergesBursts) {
  std::vector<json> forms;
  for (Id id = 1; id <= 41; ++id) forms.push_back(productForm(id, "Item " + std::to_string(100 + id)));
  store(forms);
  settle(list());
  loop.await(list().loadProducts());
  loop.await(list().loadProducts());
  ASSERT_EQ(list().state().products.size(), 41U);

  loop.runUntil([&] { return list().ready(); });
  goOnline();
  http->on(Method::get, ProductRepository::kProductsPath, {{"page_size", "60"}}).reply(200, pageOf(forms, 41));
  http->clearRequests();
  for (int i = 0; i < 10; ++i) {
    SyncService::instance().notifyDataChanged("stock");
    loop.advance(100ms);
  }
  // The first notice reloads at once, 60 rows for the 41 shown; the rest merge into one more reload
  // 2 seconds after the first.
  ASSERT_EQ(http->requestsTo(ProductRepository::kProductsPath).size(), 1U);
  EXPECT_EQ(queryValue(http->requestsTo(ProductRepository::kProductsPath)[0].query, "page_size"), "60");
  EXPECT_EQ(list().state().currentPage, 4);
  loop.advance(1100ms);
  EXPECT_EQ(http->requestsTo(ProductRepository::kProductsPath).size(), 2U);
  loop.advance(10s);
  EXPECT_EQ(http->requestsTo(ProductRepository::kProductsPath).size(), 2U);

  // An empty answer keeps the rows.
  http->on(Method::get, ProductRepository::kProductsPath, {{"page_size", "60"}}).reply(200, pageOf({}, 0));
  loop.await(list().refreshInPlace());
  EXPECT_EQ(list().state().products.size(), 41U);
}

// The device's copy fills the back office's list first and the server's page, here by id, then takes its
// place: both list the products alike, by name ignoring case, then id, so no row moves between them. A
// background reload of the rows shown keeps that order too.
TEST_F(ProductListStateTest, TheServersPageKeepsTheOrderOfTheDevicesCopy) {
  // The server's copies hold another stock, so each fill shows whose it is.
  const auto forms = [](double stock) {
    return std::vector<json>{productForm(1, "Tea", stock), productForm(2, "apple", stock), productForm(3, "Sugar", stock),
                             productForm(4, "tea", stock), productForm(5, "Banana", stock)};
  };
  store(forms(5));
  goOnline();
  http->on(Method::get, "/api/products/").reply(200, pageOf(forms(7), 5));
  using Fill = std::pair<double, std::vector<Id>>;  // the first row's stock, and the ids in order
  std::vector<Fill> fills;
  auto heard = container->listen(productsProvider, [&](const ProductsState*, const ProductsState& next) {
    if (next.products.empty()) return;
    Fill fill{next.products[0].stockQuantity, productListStateTestIdsOf(next.products)};
    if (fills.empty() || !(fills.back() == fill)) fills.push_back(std::move(fill));
  });
  settle(list());
  const std::vector<Id> order{2, 5, 3, 1, 4};
  ASSERT_EQ(fills.size(), 2U);
  EXPECT_EQ(fills[0], (Fill{5, order}));
  EXPECT_EQ(fills[1], (Fill{7, order}));

  http->on(Method::get, "/api/products/").reply(200, pageOf(forms(9), 5));
  loop.await(list().refreshInPlace());
  EXPECT_EQ(fills.back(), (Fill{9, order}));
}

TEST_F(ProductListStateTest, ABusinessSwitchMakesNewLists) {
  store({productForm(1, "Tea")});
  ProductsNotifier* first = &till();
  till().loadForTerminal(std::nullopt);
  settle(till());
  container->read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  loop.runUntilIdle();
  EXPECT_NE(&till(), first);
  EXPECT_TRUE(till().state().products.empty());
  EXPECT_FALSE(till().ready());
}

TEST(ProductsNotifierUpdate, PlacesTheAnswerByTheActiveFilterAndAdjustsTheCount) {
  auto product = [](Id id, bool active) {
    Product value;
    value.id = id;
    value.name = "P" + std::to_string(id);
    value.isActive = active;
    return value;
  };
  struct Case {
    const char* name;
    std::optional<bool> showOnlyActive;
    std::optional<std::int64_t> count;
    Product answer;
    std::vector<Id> ids;
    std::optional<std::int64_t> newCount;
  };
  const std::vector<Case> cases{
      {"listed, now inactive while active ones show", true, 2, product(2, false), {1}, 1},
      {"not listed, matches: first", true, 2, product(9, true), {9, 1, 2}, 3},
      {"listed, still matches: in place", true, 2, product(2, true), {1, 2}, 2},
      {"an unknown count stays unknown", true, std::nullopt, product(9, true), {9, 1, 2}, std::nullopt},
      {"no active filter matches nothing", std::nullopt, 2, product(2, true), {1}, 1},
      {"never below 0", true, 0, product(2, false), {1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProductsState state;
    state.products = ProductList(std::vector<Product>{product(1, true), product(2, true)});
    state.showOnlyActive = c.showOnlyActive;
    state.totalCount = c.count;
    const ProductsState next = state.copyWith(ProductsNotifier::_placeUpdatedProduct(state, *c.answer.id, c.answer));
    EXPECT_EQ(productListStateTestIdsOf(next.products), c.ids);
    EXPECT_EQ(next.totalCount, c.newCount);
  }
}

TEST_F(ProductListStateTest, AFailedWriteKeepsTheListAndReportsTheFailure) {
  store({productForm(1, "Tea")});
  goOnline();
  settle(list());
  loop.runUntil([&] { return list().ready(); });
  ASSERT_EQ(list().state().products.size(), 1U);
  const ProductList before = list().state().products;
  http->on(Method::post, ProductRepository::kProductsPath).reply(400, json{{"name", {"This field is required."}}});
  http->on(Method::delete_, "/api/products/1/").reply(400, json{{"detail", "In use."}});
  http->on(Method::post, "/api/products/units/").reply(400, json{{"name", {"This field is required."}}});

  EXPECT_FALSE(loop.await(list().createProduct(json{{"sku", "X"}})));
  EXPECT_TRUE(list().state().error);
  EXPECT_FALSE(list().state().isLoading);
  EXPECT_FALSE(loop.await(list().deleteProduct(1)));
  EXPECT_TRUE(list().state().error);
  // The refusal's own reason outlives a load that rewrites the shared error before the screen reads it.
  loop.await(list().loadUnits());
  EXPECT_EQ(list().lastWriteError(), "In use.");
  EXPECT_FALSE(loop.await(list().createUnit(json{{"symbol", "x"}}, "unit-form-1")));
  EXPECT_TRUE(list().state().error);
  EXPECT_TRUE(list().state().products.sameAs(before));
  EXPECT_EQ(list().state().totalCount, 1);
}

TEST(TillProductFilter, MatchesAnyFieldOnceIndexedAndNarrowsAsTextGrows) {
  auto make = [](Id id, std::string name, std::string sku, std::string barcode, std::optional<Id> category) {
    Product product;
    product.id = id;
    product.name = std::move(name);
    product.sku = std::move(sku);
    product.barcode = std::move(barcode);
    if (category) {
      Category group;
      group.id = category;
      group.name = "C";
      product.category = group;
    }
    return product;
  };
  // Over a list made on the UI thread, and over one that made its texts where it was made (off it).
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "texts made with the list" : "texts made by the filter");
    const ProductList products(std::vector<Product>{make(1, "Green Tea", "GT-1", "5000001", 1),
                                                    make(2, "Black tea", "BT-2", "5000002", 2),
                                                    make(3, "Coffee", "CF-3", "7000003", 1)});
    if (prepared) products.searchTexts();
    TillProductFilter filter;
    struct Case {
      const char* text;
      std::optional<Id> category;
      std::vector<std::size_t> positions;
    };
    const std::vector<Case> cases{
        {"", std::nullopt, {0, 1, 2}}, {" TEA ", std::nullopt, {0, 1}}, {"tea", 1, {0}},
        {"teab", std::nullopt, {}},    {"5000", std::nullopt, {0, 1}},  {"bt-2", std::nullopt, {1}},
        {"a5", std::nullopt, {}},  // never across two fields
        {"", 1, {0, 2}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(filter.filter(products, c.text, c.category), c.positions);
    }
    // A list patched from the indexed one: the patched product is searched by its new texts.
    const std::map<Id, Product> patch{{2, make(2, "Oolong", "OO-2", "", 2)}};
    const ProductList patched = products.replacing(patch);
    EXPECT_EQ(filter.filter(patched, "oolong"), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(filter.filter(patched, "black").empty());
    EXPECT_EQ(filter.filter(patched, "green"), (std::vector<std::size_t>{0}));
    // A new list is indexed anew.
    const ProductList renamed(std::vector<Product>{make(1, "Mint", "M-1", "", std::nullopt)});
    EXPECT_EQ(filter.filter(renamed, "mint"), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(filter.filter(products, "mint").empty());
    EXPECT_EQ(filter.filter(products, "black"), (std::vector<std::size_t>{1}));
  }
  // Every text a product is searched by, each on its own: also its other barcodes, its category's name and
  // its variants' names, SKUs and barcodes.
  Product full = make(4, "Rooibos", "RB-4", "", 3);
  full.category->name = "Herbal";
  full.barcodes = {"JU-77"};
  ProductVariant large;
  large.name = "Large";
  large.sku = "RB-4L";
  large.barcode = "8000004";
  full.variants = {large};
  const ProductList one(std::vector<Product>{full});
  TillProductFilter filter;
  for (const char* text : {"rooibos", "rb-4", "ju-77", "herbal", "large", "rb-4l", "8000004"}) {
    EXPECT_EQ(filter.filter(one, text), (std::vector<std::size_t>{0})) << text;
  }
  for (const char* text : {"77herbal", "ju-77h", "rb-4l8"}) EXPECT_TRUE(filter.filter(one, text).empty()) << text;
}

}  // namespace
