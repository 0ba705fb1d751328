#include "providers/till_product_filter.hpp"

#include "core/utils/text.hpp"

namespace {

// Between fields, so that a text never matches across two of them.
constexpr char kSeparator = '\x1f';

}  // namespace

void TillProductFilter::index(const ProductList& products) {
  haystacks_.clear();
  categories_.clear();
  haystacks_.reserve(products.size());
  categories_.reserve(products.size());
  for (const auto& product : products) {
    std::string text = product.name;
    for (const std::string* field : {&product.sku, &product.barcode, &product.description, &product.shortDescription}) {
      text += kSeparator;
      text += *field;
    }
    for (const auto& code : product.barcodes) {
      text += kSeparator;
      text += code;
    }
    haystacks_.push_back(lowerText(text));
    categories_.push_back(product.category ? product.category->id : std::nullopt);
  }
  indexed_ = products;
  hasIndex_ = true;
  hasLast_ = false;
}

const std::vector<std::size_t>& TillProductFilter::filter(const ProductList& products, std::string_view text,
                                                         std::optional<std::int64_t> categoryId) {
  if (!hasIndex_ || !indexed_.sameAs(products)) index(products);
  const std::string needle = lowerText(trimText(text));
  const bool narrows = hasLast_ && lastCategory_ == categoryId && needle.starts_with(lastNeedle_);
  const bool impossible = needle.find(kSeparator) != std::string::npos;
  auto matches = [&](std::size_t at) {
    if (impossible) return false;
    if (categoryId && categories_[at] != categoryId) return false;
    return needle.empty() || haystacks_[at].find(needle) != std::string::npos;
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
  lastCategory_ = categoryId;
  return matches_;
}
