/*
 * Answers each search from two caches: the search texts of the last list and the positions of the
 * last matches. `filter` first calls `index` when it is handed another list, which drops the old
 * matches, then either thins those matches out or scans every text. Since calls rewrite both
 * caches and return a reference to one of them, an instance serves one caller at a time.
 */
#include "providers/till_product_filter.hpp"

#include "core/utils/product_search.hpp"
#include "core/utils/text.hpp"

void TillProductFilter::index(const ProductList& products) {
  // The held matches are positions in the former list and mean nothing in the new one.
  hasLast_ = false;
  if (products.hasSearchTexts()) {  // a list made off the UI thread came with its texts
    adopted_ = products.searchTexts();
  } else {
    // A list made from the indexed one (a stock patch) shares its unchanged products: their texts stay.
    const bool samePlaces = hasIndex_ && products.size() == indexed_.size();
    if (adopted_) {
      // The loop below skips unchanged products, so `own_` must already hold their texts; a list
      // of another size has every text made again.
      if (samePlaces) own_ = *adopted_;
      adopted_.reset();
    }
    own_.haystacks.resize(products.size());
    own_.categories.resize(products.size());
    for (std::size_t at = 0; at < products.size(); ++at) {
      const Product& product = products[at];
      // The same address at the same place means a shared product: after a patch of 2 products in
      // 500, only 2 texts are made. `indexed_` must therefore stay the former list until the loop
      // ends.
      if (samePlaces && &product == &indexed_[at]) continue;
      own_.haystacks[at] = ProductList::searchTextOf(product);
      own_.categories[at] = product.category ? product.category->id : std::nullopt;
    }
  }
  indexed_ = products;
  hasIndex_ = true;
}

const std::vector<std::size_t>& TillProductFilter::filter(const ProductList& products, std::string_view text,
                                                         std::optional<std::int64_t> categoryId) {
  std::optional<std::set<std::int64_t>> categories;
  if (categoryId) categories = std::set<std::int64_t>{*categoryId};
  return filter(products, text, categories);
}

const std::vector<std::size_t>& TillProductFilter::filter(const ProductList& products, std::string_view text,
                                                         const std::optional<std::set<std::int64_t>>& categoryIds) {
  if (!hasIndex_ || !indexed_.sameAs(products)) index(products);
  const std::string needle = lowerText(trimText(text));
  // Text that extends the last one keeps every word of it or lengthens its last word: its matches are
  // among the last ones.
  const bool narrows = hasLast_ && lastCategories_ == categoryIds && needle.starts_with(lastNeedle_);
  const bool impossible = needle.find(ProductList::kSearchSeparator) != std::string::npos;
  const ProductSearchTexts& texts = adopted_ ? *adopted_ : own_;
  const std::vector<std::string> words = searchWords(needle);
  auto matches = [&](std::size_t at) {
    if (impossible) return false;
    // An empty set matches nothing, while an absent one skips this test.
    if (categoryIds && (!texts.categories[at] || !categoryIds->contains(*texts.categories[at]))) return false;
    for (const std::string& word : words) {
      if (texts.haystacks[at].find(word) == std::string::npos) return false;
    }
    return true;
  };
  // Going from "co" to "cola" tests only the held positions, and erasing keeps them in list order;
  // going back to "co" scans the whole list.
  if (narrows) {
    std::erase_if(matches_, [&](std::size_t at) { return !matches(at); });
  } else {
    matches_.clear();
    for (std::size_t at = 0; at < texts.haystacks.size(); ++at) {
      if (matches(at)) matches_.push_back(at);
    }
  }
  hasLast_ = true;
  lastNeedle_ = needle;
  lastCategories_ = categoryIds;
  return matches_;
}
