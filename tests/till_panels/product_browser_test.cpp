// The product browser on the headless tester over the real services: the loading, error and empty
// faces, the cards (sold-out ones take no tap), search and Enter, the sort menu and the category chips
// with their sources.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/pos/terminal/product_browser.hpp"
#include "services/screen_services_test.hpp"
#include "till_panels/panel_fixtures.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

using panels_test::category;
using panels_test::product;
using panels_test::TillProducts;

class ProductBrowserTest : public ScreenServicesTest {
 protected:
  ProductBrowserTest() { PriceFormatter::configure(); }
  // The search controller goes before the base's tree: the field lets go of it first.
  ~ProductBrowserTest() override { endScreenAndDrain(); }

  void show(std::string search = {}, std::optional<std::int64_t> selected = std::nullopt,
            std::optional<std::vector<Category>> selling = std::vector<Category>{}) {
    ProductBrowser browser{.searchQuery = std::move(search),
                           .searchController = &searchText,
                           .selectedCategoryId = selected,
                           .onSearch = [this](const std::string& text) { searches.push_back(text); },
                           .onCategoryTap = [this](std::optional<std::int64_t> id) { categoryTaps.push_back(id); },
                           .onAddProduct = [this](const Product& p) { added.push_back(p.name); },
                           .onSubmit = [this](const std::string& text, const std::optional<Product>& first) {
                             submits.push_back(text + "|" + (first ? first->name : std::string("none")));
                           },
                           .onSort = [this](const std::string& key) { sorts.push_back(key); },
                           .onReload = [this] { ++reloads; }};
    std::vector<state::Override> overrides{posProductsProvider.overrideWith([this](state::Ref&) { return products; }),
                                           categoriesProvider.overrideWithValue(std::vector<Category>{}),
                                           // No restaurant: the browser limits no dish.
                                           dishAvailabilityProvider.overrideWithValue(DishAvailabilityMap{})};
    if (selling) {
      overrides.push_back(sellingCategoriesProvider.overrideWithValue(*selling));
    } else {
      overrides.push_back(sellingCategoriesProvider.overrideWith([](state::Ref) -> async::Task<std::vector<Category>> {
        throw std::runtime_error("offline");
        co_return std::vector<Category>{};
      }));
    }
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = browser}, std::move(overrides)));
    settle();
  }

  std::shared_ptr<TillProducts> products = std::make_shared<TillProducts>();
  ui::TextController searchText;
  std::vector<std::string> searches;
  std::vector<std::optional<std::int64_t>> categoryTaps;
  std::vector<std::string> added;
  std::vector<std::string> sorts;
  std::vector<std::string> submits;  // "text|first card shown"
  int reloads = 0;
};

TEST_F(ProductBrowserTest, LoadingErrorAndEmptyFaces) {
  products->change({.isLoading = true});
  show();
  EXPECT_TRUE(tester.exists(find::key("browser-skeleton")));

  products->change({.isLoading = false, .error = std::optional<std::string>("Server unreachable")});
  settle();
  EXPECT_TRUE(tester.exists(find::text("Could not load POS products")));
  // The error shown is the state's (a background read of the unscripted server may have replaced it).
  ASSERT_TRUE(products->state().error);
  EXPECT_TRUE(tester.exists(find::text(*products->state().error)));
  tester.tap(find::key("browser-retry"));
  EXPECT_EQ(reloads, 1);

  // A failure that leaves products keeps the grid.
  const Category food = category(1, "Food");
  products->change({.products = ProductList(std::vector<Product>{product(1, "Bread", food, 2, 5)})});
  settle();
  EXPECT_FALSE(tester.exists(find::text("Could not load POS products")));
  EXPECT_TRUE(tester.exists(find::text("Bread")));

  // A background read of the unscripted server still on its way would set its error over the blank search.
  tester.loop().runUntil([&] { return !tester.loop().owesForeignWork(); }, std::chrono::seconds(10));
  products->change({.error = std::optional<std::string>()});
  show("  ", 9);  // only blanks: the category applies and finds nothing
  EXPECT_TRUE(tester.exists(find::text("No results for \"  \"")));
}

TEST_F(ProductBrowserTest, CardsSearchSortAndChips) {
  const Category food = category(1, "Food", "#16A34A");
  const Category drinks = category(2, "Drinks", "teal");
  products->change({.products = ProductList(std::vector<Product>{product(1, "Bread", food, 2, 5), product(2, "Juice", drinks, 3, 0)})});
  show({}, std::nullopt, std::vector<Category>{food, drinks});
  EXPECT_TRUE(tester.exists(find::key("category-all")));
  EXPECT_TRUE(tester.exists(find::key("category-2")));

  tester.tap(find::text("Bread"));
  tester.tap(find::text("Juice"));  // sold out: no tap
  settle();
  EXPECT_EQ(added, (std::vector<std::string>{"Bread"}));
  EXPECT_TRUE(tester.exists(find::text("OUT OF STOCK")));

  tester.tap(find::key("category-2"));
  tester.tap(find::key("category-all"));
  EXPECT_EQ(categoryTaps, (std::vector<std::optional<std::int64_t>>{2, std::nullopt}));

  tester.enterText(find::key("browser-search"), "zzz");
  tester.sendKey(ui::keys::enter);
  settle();
  EXPECT_EQ(searches.back(), "zzz");
  products->change({.error = std::optional<std::string>()});  // the unscripted server's refusal of a background read
  show("zzz");
  EXPECT_TRUE(tester.exists(find::text("No results for \"zzz\"")));
  // Enter hands over the text with the first card the search shows, none when it shows nothing.
  tester.tap(find::key("browser-search"));
  tester.sendKey(ui::keys::enter);
  show("bre");
  tester.tap(find::key("browser-search"));
  tester.sendKey(ui::keys::enter);
  settle();
  ASSERT_GE(submits.size(), 2u);
  EXPECT_EQ(submits[submits.size() - 2], "zzz|none");
  EXPECT_EQ(submits.back(), "zzz|Bread");  // the field's text; the card of the search "bre"

  // Down from the search reaches the first card; the arrows then move among the cards and Enter adds.
  tester.sendKey(ui::keys::arrowDown);
  settle();
  tester.sendKey(ui::keys::enter);
  settle();
  EXPECT_EQ(added.back(), "Bread");
  tester.tap(find::key("browser-search-clear"));
  EXPECT_EQ(searches.back(), "");
  EXPECT_EQ(searchText.text(), "");

  tester.tap(find::key("browser-sort"));
  settle();
  ASSERT_TRUE(tester.exists(find::text("Price: Low-High")));
  tester.tap(find::text("Price: Low-High"));
  settle();
  EXPECT_EQ(sorts, (std::vector<std::string>{"price"}));
}

TEST_F(ProductBrowserTest, FailedSellingCategoriesFallBackToTheProductsOwn) {
  const Category food = category(1, "Food");
  products->change({.products = ProductList(std::vector<Product>{product(1, "Bread", food, 2, 5)})});
  show({}, std::nullopt, std::nullopt);
  EXPECT_TRUE(tester.exists(find::key("category-1")));
  EXPECT_TRUE(tester.exists(find::text("Food")));
}

}  // namespace
