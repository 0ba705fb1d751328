#pragma once
// The till's product browser filter: the sellable products whose name, SKU, barcodes, descriptions,
// category name or variants' names, SKUs and barcodes contain every blank-separated word of the typed text
// (ignoring ASCII case), optionally of one category or of a set of categories, as on every key press.
//
// The lower-cased search text of each product is made once: a list made off the UI thread brings its own
// (`ProductList::searchTexts`), another list makes it again only for the products it does not share with
// the list indexed before (after a stock patch, those patched), and a text that extends the previous one
// with the same category searches only the previous matches.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "providers/products_state.hpp"

class TillProductFilter {
 public:
  // Positions in `products` of the matches, in list order. Valid until the next call.
  const std::vector<std::size_t>& filter(const ProductList& products, std::string_view text,
                                         std::optional<std::int64_t> categoryId = std::nullopt);
  // Of any of `categoryIds` (a product without a category never matches); none: of every category.
  const std::vector<std::size_t>& filter(const ProductList& products, std::string_view text,
                                         const std::optional<std::set<std::int64_t>>& categoryIds);

 private:
  void index(const ProductList& products);

  ProductList indexed_;  // holds the indexed products, so their addresses stay theirs
  bool hasIndex_ = false;
  std::shared_ptr<const ProductSearchTexts> adopted_;  // the list's own texts, while they serve
  ProductSearchTexts own_;                             // else the texts this filter keeps up to date
  bool hasLast_ = false;
  std::string lastNeedle_;
  std::optional<std::set<std::int64_t>> lastCategories_;
  std::vector<std::size_t> matches_;
};
