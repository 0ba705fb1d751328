#pragma once
// The catalogue side of the till: a search bar with a sort button, a row of category chips and a grid of
// product cards, with loading, empty and error states. It keeps no state of its own: the search text,
// the category and the sort key live in the terminal and come in on every build; every change goes back
// through one of its actions. It filters and sorts the till's product list itself on every build.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/pos/cart_item.hpp"
#include "providers/products_state.hpp"
#include "providers/till_product_filter.hpp"
#include "ui/ui.hpp"

struct ProductBrowser {
  ui::Key key = {};
  // The search text as the field last reported it, untrimmed.
  std::string searchQuery = {};
  // The search field's text and focus, owned by the terminal (Ctrl+K / F2 focus it).
  ui::TextController* searchController = nullptr;
  ui::FocusNode* searchFocus = nullptr;
  std::optional<std::int64_t> selectedCategoryId = {};
  // "name", "price" or "stock"; anything else sorts by name.
  std::string sortBy = "name";
  bool isDark = false;
  // Added below the grid: 0 beside the cart panel, 68 above the floating cart bar.
  double bottomInset = 0;

  std::function<void(const std::string& text)> onSearch = {};
  std::function<void(std::optional<std::int64_t> categoryId)> onCategoryTap = {};
  // A tap on an available card: the terminal adds the product with no pack, asking for a sell unit or
  // variant and offering its free-with items.
  std::function<void(const Product& product)> onAddProduct = {};
  // Enter in the search field, with its text and the first card shown (none when the grid is empty).
  std::function<void(const std::string& text, const std::optional<Product>& first)> onSubmit = {};
  std::function<void(const std::string& sortKey)> onSort = {};
  std::function<void()> onReload = {};

  ui::Node build(ui::BuildContext& context) const;
};

// The short-lived message the terminal shows after a scan: red with an error icon, green with a check.
struct BarcodeFlashBadge {
  ui::Key key = {};
  std::string message = {};
  bool isError = false;

  ui::Node build(ui::BuildContext& context) const;
};

// ---- the browser's rules, also used by the selling logic ----

// The selected id and the ids of all categories below it, at every depth.
std::set<std::int64_t> categoryIdsWithDescendants(std::int64_t selectedId, const std::vector<Category>& categories);
// The distinct categories of the products, in the order first met.
std::vector<Category> categoriesFromProducts(const ProductList& products);
// The summed quantity of the cart lines of each product.
std::map<std::int64_t, double> cartQuantities(const std::vector<CartItem>& items);

// A category colour as 0xAARRGGBB: "#" removed, "FF" put in front, read as hexadecimal; the blue accent
// (0xFF2564EB) when it does not read.
std::uint32_t categoryColorValue(const std::string& color);

// What the browser shows of the products, worked out once per build.
struct ProductBrowserQuery {
  std::string searchQuery = {};
  std::optional<std::int64_t> selectedCategoryId = {};
  std::string sortBy = "name";
  // The full category list when loaded, else the selling categories, else none (the products' own).
  const std::vector<Category>* categories = nullptr;
};

// The sellable products shown: a search runs over all of them, else the selected category and its
// descendants are kept; then they are sorted by the key. The search index and the sorted order of the
// list are kept between builds, so a build redoes only what its inputs changed.
class BrowserProducts {
 public:
  const std::vector<const Product*>& shown(const ProductList& sellable, const ProductBrowserQuery& query);

 private:
  TillProductFilter filter_;
  ProductList sortedList_;
  bool sorted_ = false;
  std::string sortedBy_;
  std::vector<std::size_t> order_;  // positions of the list in sorted order
  std::vector<char> keep_;
  std::vector<const Product*> shown_;
};

// "price" and "stock" as they are; anything else is "name".
std::string browserSortKey(const std::string& sortBy);
