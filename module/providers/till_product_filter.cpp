#include "providers/till_product_filter.hpp"

#include "core/utils/product_search.hpp"
#include "core/utils/text.hpp"

namespace {

// Between fields, so that a text never matches across two of them.
constexpr char kSeparator = '\x1f';

}  // namespace

std::string TillProductFilter::searchTextOf(const Product& product) {
  std::string text = product.name;
  for (const std::string* field : {&product.sku, &product.barcode, &product.description, &product.shortDescription}) {
    text += kSeparator;
    text += *field;
  }
  for (const auto& code : product.barcodes) {
    text += kSeparator;
    text += code;
  }
  if (product.category) {
    text += kSeparator;
    text += product.category->name;
  }
  for (const auto& variant : product.variants) {
    for (const std::string* field : {&variant.name, &variant.sku, &variant.barcode}) {
      text += kSeparator;
      text += *field;
    }
  }
  return lowerText(text);
}

void TillProductFilter::index(const ProductList& products) {
  // A list made from the indexed one (a stock patch) shares its unchanged products: their texts stay.
  const bool samePlaces = hasIndex_ && products.size() == indexed_.size();
  haystacks_.resize(products.size());
  categories_.resize(products.size());
  for (std::size_t at = 0; at < products.size(); ++at) {
    const Product& product = products[at];
    if (samePlaces && &product == &indexed_[at]) continue;
    haystacks_[at] = searchTextOf(product);
    categories_[at] = product.category ? product.category->id : std::nullopt;
  }
  indexed_ = products;
  hasIndex_ = true;
  hasLast_ = false;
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
  const bool impossible = needle.find(kSeparator) != std::string::npos;
  const std::vector<std::string> words = searchWords(needle);
  auto matches = [&](std::size_t at) {
    if (impossible) return false;
    if (categoryIds && (!categories_[at] || !categoryIds->contains(*categories_[at]))) return false;
    for (const std::string& word : words) {
      if (haystacks_[at].find(word) == std::string::npos) return false;
    }
    return true;
  };
  if (narrows) {
    std::erase_if(matches_, [&](std::size_t at) { return !matches(at); });
  } else {
    matches_.clear();
    for (std::size_t at = 0; at < haystacks_.size(); ++at) {
      if (matches(at)) matches_.push_back(at);
    }
  }
  hasLast_ = true;
  lastNeedle_ = needle;
  lastCategories_ = categoryIds;
  return matches_;
}
