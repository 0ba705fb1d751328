#pragma once
// The product list that the catalogue screens and the till show, held as one immutable value.
//
// `ProductList` is immutable and shares its products between copies and between a list and the lists
// made from it, so a new state that keeps the products (a filter flag, an error) costs nothing and a stock
// patch of a few products copies only those, however large the till's catalogue is. The sellable
// products are derived once per list and shared as well.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"

// The till filter's texts of a list's products, in list order: each product's lower-cased search text (its
// name, SKU, barcodes, descriptions, category name and variants' names, SKUs and barcodes, apart) and its
// category.
struct ProductSearchTexts {
  std::vector<std::string> haystacks;
  std::vector<std::optional<std::int64_t>> categories;
};

class ProductList {
  using Entries = std::vector<std::shared_ptr<const Product>>;

 public:
  // Walks the products in list order.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Product;
    using difference_type = std::ptrdiff_t;
    using pointer = const Product*;
    using reference = const Product&;

    Iterator() = default;
    explicit Iterator(Entries::const_iterator at) : at_(at) {}
    const Product& operator*() const { return **at_; }
    const Product* operator->() const { return at_->get(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const Iterator&) const = default;

   private:
    Entries::const_iterator at_;
  };

  ProductList();
  explicit ProductList(std::vector<Product> products);
  // The products themselves, shared and not copied.
  explicit ProductList(std::vector<std::shared_ptr<const Product>> products);

  std::size_t size() const { return shared_->entries.size(); }
  bool empty() const { return shared_->entries.empty(); }
  const Product& operator[](std::size_t index) const { return *shared_->entries[index]; }
  Iterator begin() const { return Iterator(shared_->entries.begin()); }
  Iterator end() const { return Iterator(shared_->entries.end()); }
  std::vector<Product> toVector() const { return {begin(), end()}; }
  // Whether both hold the very same list (not merely equal products).
  bool sameAs(const ProductList& other) const { return shared_ == other.shared_; }

  // New lists that share every product they keep with this one.
  ProductList replacing(const std::map<std::int64_t, Product>& byId) const;  // same place, new data
  ProductList withFirst(Product product) const;
  ProductList followedBy(std::vector<Product> products) const;
  ProductList without(std::int64_t id) const;
  template <typename Keep>
  ProductList filtered(Keep keep) const {
    Entries kept;
    for (const auto& entry : shared_->entries) {
      if (keep(*entry)) kept.push_back(entry);
    }
    return ProductList(std::move(kept));
  }

  // The products whose `isSellable` is set, in list order; made on the first call for this list.
  const ProductList& sellable() const;
  // The search texts of this list, made on the first call: a list made off the UI thread makes them there
  // too (before it is shared), so that the first keystroke over a large catalogue does not.
  const std::shared_ptr<const ProductSearchTexts>& searchTexts() const;
  bool hasSearchTexts() const { return shared_->searchTexts != nullptr; }
  // One product's search text, lower-cased, its fields kept apart by a separator no typed text holds.
  static std::string searchTextOf(const Product& product);
  static constexpr char kSearchSeparator = '\x1f';

 private:
  struct Shared {
    Entries entries;
    mutable bool sellableKnown = false;
    mutable std::shared_ptr<const ProductList> sellable;  // none when every product is sellable
    mutable std::shared_ptr<const ProductSearchTexts> searchTexts;
  };
  std::shared_ptr<const Shared> shared_;
};

struct ProductsState {
  ProductList products;
  std::vector<Category> categories;
  std::vector<UnitOfMeasurement> units;
  bool isLoading = false;
  std::optional<std::string> error;
  int currentPage = 1;
  bool hasMore = true;
  std::optional<std::string> searchQuery;
  std::optional<std::int64_t> selectedCategoryId;
  std::optional<bool> showOnlyActive = true;
  std::optional<double> minPrice;
  std::optional<double> maxPrice;
  std::optional<std::string> stockStatus;
  std::optional<std::int64_t> totalCount;
  std::optional<std::int64_t> warehouseId;
  std::optional<std::int64_t> inWarehouseId;

  // Absent keeps a field; for the nullable fields a present none clears it.
  template <typename T>
  using Nullable = std::optional<std::optional<T>>;
  struct Change {
    std::optional<ProductList> products = std::nullopt;
    std::optional<std::vector<Category>> categories = std::nullopt;
    std::optional<std::vector<UnitOfMeasurement>> units = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    Nullable<std::string> error = std::nullopt;
    std::optional<int> currentPage = std::nullopt;
    std::optional<bool> hasMore = std::nullopt;
    Nullable<std::string> searchQuery = std::nullopt;
    Nullable<std::int64_t> selectedCategoryId = std::nullopt;
    Nullable<bool> showOnlyActive = std::nullopt;
    Nullable<double> minPrice = std::nullopt;
    Nullable<double> maxPrice = std::nullopt;
    Nullable<std::string> stockStatus = std::nullopt;
    Nullable<std::int64_t> totalCount = std::nullopt;
    Nullable<std::int64_t> warehouseId = std::nullopt;
    Nullable<std::int64_t> inWarehouseId = std::nullopt;
  };
  ProductsState copyWith(Change change) const;

  // The products the till may sell, in list order.
  const ProductList& sellableProducts() const { return products.sellable(); }
};
