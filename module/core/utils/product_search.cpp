/*
 * Reduces each product to one lower-case text and answers a query by looking for its words in that
 * text as substrings. ProductSearchIndex keeps one text per product in list order, so a position
 * it returns is valid for the list it was built from and goes stale when that list changes. The
 * one-off functions rebuild the text on each call instead. The low-stock helpers at the end share
 * only the JSON reading with the search.
 */
#include "core/utils/product_search.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A null pointer or a value that is not a string adds nothing, so a SKU stored as a JSON number is
// not searchable. The blank between fields keeps a word from matching across two of them: "ab" and
// "cd" joined directly would answer to "bc".
void appendText(std::string& haystack, const nlohmann::json* value) {
  if (!value || !value->is_string()) return;
  if (!haystack.empty()) haystack += ' ';
  haystack += value->get_ref<const std::string&>();
}

const nlohmann::json* categoryName(const JsonFields& product) {
  // The first key that holds an object decides, even if that object has no name; "category_name"
  // is read only when neither key holds an object.
  for (const auto key : {"category_details", "category"}) {
    const nlohmann::json* category = product.find(key);
    if (category && category->is_object()) return JsonFields(*category).find("name");
  }
  return product.find("category_name");
}

bool containsEvery(const std::string& haystack, const std::vector<std::string>& words) {
  // An empty word list passes, which is how a query of blanks alone matches every product.
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return haystack.find(word) != std::string::npos; });
}

}  // namespace

std::string productSearchText(const nlohmann::json& product) {
  const JsonFields fields(product);
  std::string haystack;
  for (const auto key : {"name", "description", "sku", "barcode"}) appendText(haystack, fields.find(key));
  if (const auto* barcodes = fields.find("barcodes"); barcodes && barcodes->is_array())
    for (const auto& code : *barcodes) appendText(haystack, &code);
  appendText(haystack, categoryName(fields));
  if (const auto* variants = fields.find("variants"); variants && variants->is_array()) {
    for (const auto& variant : *variants) {
      const JsonFields v(variant);
      for (const auto key : {"name", "sku", "barcode"}) appendText(haystack, v.find(key));
    }
  }
  // The cast to unsigned char is required, since tolower is undefined for negative values, which
  // bytes above 127 can be.
  for (char& c : haystack) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return haystack;
}

std::vector<std::string> searchWords(std::string_view query) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < query.size()) {
    while (i < query.size() && isBlank(query[i])) ++i;
    const std::size_t start = i;
    while (i < query.size() && !isBlank(query[i])) ++i;
    // After trailing blanks the loop runs out of text with i equal to start; the test keeps that
    // empty word out.
    if (i > start) words.push_back(lowerText(query.substr(start, i - start)));
  }
  return words;
}

// The words must already be in lower case, as searchWords gives them: "Tabs" would not be found in
// a lower-cased text.
bool productMatchesWords(const nlohmann::json& product, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  return containsEvery(productSearchText(product), words);
}

ProductSearchIndex::ProductSearchIndex(const std::vector<nlohmann::json>& products) {
  texts_.reserve(products.size());
  for (const auto& product : products) texts_.push_back(productSearchText(product));
}

std::vector<std::size_t> ProductSearchIndex::matches(std::string_view query) const {
  const auto words = searchWords(query);
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < texts_.size(); ++i)
    if (containsEvery(texts_[i], words)) found.push_back(i);
  return found;
}

bool productMatchesSearch(const nlohmann::json& product, std::string_view query) {
  return productMatchesWords(product, searchWords(query));
}

double stockLineLowStockLevel(const nlohmann::json& line, const nlohmann::json& product) {
  const JsonFields item(line);
  const JsonFields fields(product);
  // The defaults take part in the maximum: a threshold of 3 with no reorder point on product or
  // line gives max(0, 3, 5) = 5.
  return std::max({item.number("reorder_point", 0), fields.number("low_stock_threshold", 10),
                   fields.number("reorder_point", 5)});
}

namespace {
template <typename Rows>
std::size_t distinctProductsOf(const Rows& rows) {
  std::unordered_set<std::string> keys;
  for (const auto& row : rows) {
    const JsonFields fields(row);
    auto key = json_value::text(fields.value("product_id"));
    if (!key) key = json_value::text(fields.value("product"));
    if (!key) {
      auto line = json_value::text(fields.value("id"));
      if (!line) line = json_value::text(fields.value("product_name"));
      // The prefix keeps a line's id 7 apart from a product's id 7. A row without any of the four
      // values takes the number of keys so far, for example "line:2" after two distinct ones.
      key = "line:" + line.value_or(std::to_string(keys.size()));
    }
    keys.insert(*key);
  }
  return keys.size();
}
}  // namespace

std::size_t distinctLowStockProducts(const nlohmann::json& rows) { return rows.is_array() ? distinctProductsOf(rows) : 0; }

std::size_t distinctLowStockProducts(const std::vector<nlohmann::json>& rows) { return distinctProductsOf(rows); }
