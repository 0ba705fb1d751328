/*
 * Holds a product list as shared pointers to constant products, and builds the next provider state
 * from a set of changes. An edit makes a new list that points at the unchanged products instead of
 * copying them, so an older state can still be read while a newer one is published. The sellable
 * products and the lowercased search texts are worked out on first request and kept in the list's
 * shared data; a list made by an edit starts without them.
 */
#include "providers/products_state.hpp"

#include <algorithm>

#include "core/utils/parallel_runs.hpp"
#include "core/utils/text.hpp"
#include "providers/state_change.hpp"

// Goes through the entries constructor so that an empty list also has its shared data, which the
// other methods read without a null check.
ProductList::ProductList() : ProductList(Entries{}) {}

ProductList::ProductList(Entries entries)
    : shared_(std::make_shared<const Shared>(Shared{std::move(entries), false, nullptr, nullptr})) {}

namespace {

// A large list's products are shared a few runs at a time, each on its own thread: most of the cost is the
// fresh memory each product moves into.
constexpr std::size_t kProductsPerRun = 5000;

}  // namespace

// The entries get their full size first, so each run fills only its own positions: nothing
// reallocates between threads and the order stays that of the input.
ProductList::ProductList(std::vector<Product> products) : ProductList([&products] {
    Entries entries(products.size());
    forEachParallelRun(parallelRunCount(products.size(), kProductsPerRun), products.size(),
                       [&products, &entries](std::size_t, std::size_t first, std::size_t last) {
                         for (std::size_t at = first; at < last; ++at) {
                           entries[at] = std::make_shared<const Product>(std::move(products[at]));
                         }
                       });
    return entries;
  }()) {}

// Every entry with a matching id is replaced, duplicates included; ids that are not listed add
// nothing. Entries 4, 7, 7 with new data for 7 and 9 keep the pointer of 4 and get two new copies
// of 7.
ProductList ProductList::replacing(const std::map<std::int64_t, Product>& byId) const {
  Entries entries = shared_->entries;
  for (auto& entry : entries) {
    if (!entry->id) continue;
    if (const auto found = byId.find(*entry->id); found != byId.end()) entry = std::make_shared<const Product>(found->second);
  }
  return ProductList(std::move(entries));
}

// An entry that already has this product's id stays, so the caller removes it first if it must
// appear once.
ProductList ProductList::withFirst(Product product) const {
  Entries entries;
  entries.reserve(size() + 1);
  entries.push_back(std::make_shared<const Product>(std::move(product)));
  entries.insert(entries.end(), shared_->entries.begin(), shared_->entries.end());
  return ProductList(std::move(entries));
}

ProductList ProductList::followedBy(std::vector<Product> products) const {
  Entries entries = shared_->entries;
  entries.reserve(size() + products.size());
  for (auto& product : products) entries.push_back(std::make_shared<const Product>(std::move(product)));
  return ProductList(std::move(entries));
}

// Products without an id stay, since an empty optional differs from any number.
ProductList ProductList::without(std::int64_t id) const {
  return filtered([id](const Product& product) { return product.id != id; });
}

// The reference points to this list or into its shared data, so the list must outlive its use.
const ProductList& ProductList::sellable() const {
  if (!shared_->sellableKnown) {
    const auto& entries = shared_->entries;
    const bool all = std::all_of(entries.begin(), entries.end(), [](const auto& entry) { return entry->isSellable; });
    if (!all) shared_->sellable = std::make_shared<const ProductList>(filtered([](const Product& p) { return p.isSellable; }));
    // Tells "not looked yet" from "all sellable", where the pointer stays null; an empty list
    // counts as all sellable.
    shared_->sellableKnown = true;
  }
  // A list whose products are all sellable is its own sellable list (no copy, no cycle).
  return shared_->sellable ? *shared_->sellable : *this;
}

// Position i of both vectors belongs to entry i of this list.
const std::shared_ptr<const ProductSearchTexts>& ProductList::searchTexts() const {
  if (!shared_->searchTexts) {
    auto texts = std::make_shared<ProductSearchTexts>();
    const Entries& entries = shared_->entries;
    texts->haystacks.resize(entries.size());
    texts->categories.resize(entries.size());
    forEachParallelRun(parallelRunCount(entries.size(), kProductsPerRun), entries.size(),
                       [&entries, &texts](std::size_t, std::size_t first, std::size_t last) {
                         for (std::size_t at = first; at < last; ++at) {
                           texts->haystacks[at] = searchTextOf(*entries[at]);
                           texts->categories[at] = entries[at]->category ? entries[at]->category->id : std::nullopt;
                         }
                       });
    shared_->searchTexts = std::move(texts);
  }
  return shared_->searchTexts;
}

namespace {

// `take` given each text a product is searched by, in the search text's order.
template <typename Take>
void forEachSearchedText(const Product& product, Take take) {
  take(product.name);
  for (const std::string* field : {&product.sku, &product.barcode, &product.description, &product.shortDescription}) take(*field);
  for (const auto& code : product.barcodes) take(code);
  if (product.category) take(product.category->name);
  for (const auto& variant : product.variants) {
    for (const std::string* field : {&variant.name, &variant.sku, &variant.barcode}) take(*field);
  }
}

}  // namespace

std::string ProductList::searchTextOf(const Product& product) {
  std::size_t size = 0;
  forEachSearchedText(product, [&size](const std::string& field) { size += field.size() + 1; });
  std::string text;
  text.reserve(size);  // made once, not grown field by field
  forEachSearchedText(product, [&text](const std::string& field) {
    text += field;
    text += kSearchSeparator;
  });
  // The name is always passed, even when empty, so there is a separator to remove.
  text.pop_back();  // the separator after the last
  return lowerText(text);
}

ProductsState ProductsState::copyWith(Change change) const {
  // Starts from a full copy, so a field added to the state and its change also needs a line below,
  // or its change is dropped.
  ProductsState next = *this;
  keepOrSet(next.products, change.products);
  keepOrSet(next.categories, change.categories);
  keepOrSet(next.units, change.units);
  keepOrSet(next.isLoading, change.isLoading);
  keepOrSet(next.currentPage, change.currentPage);
  keepOrSet(next.hasMore, change.hasMore);
  keepOrSet(next.error, change.error);
  keepOrSet(next.searchQuery, change.searchQuery);
  keepOrSet(next.selectedCategoryId, change.selectedCategoryId);
  keepOrSet(next.showOnlyActive, change.showOnlyActive);
  keepOrSet(next.minPrice, change.minPrice);
  keepOrSet(next.maxPrice, change.maxPrice);
  keepOrSet(next.stockStatus, change.stockStatus);
  keepOrSet(next.totalCount, change.totalCount);
  keepOrSet(next.warehouseId, change.warehouseId);
  keepOrSet(next.inWarehouseId, change.inWarehouseId);
  return next;
}
