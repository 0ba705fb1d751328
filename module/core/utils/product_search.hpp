#pragma once
// The word search of the till's product browser and search box, and the two shared rules of the
// low-stock views. Products, stock lines and low-stock rows are read by their JSON keys.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The query's words, lower-cased; blanks separate them.
std::vector<std::string> searchWords(std::string_view query);

// True when every word of the query occurs, as a substring, somewhere among the product's name,
// description, SKU, barcodes, category name and its variants' names, SKUs and barcodes; a query without
// words matches every product.
bool productMatchesSearch(const nlohmann::json& product, std::string_view query);
bool productMatchesWords(const nlohmann::json& product, const std::vector<std::string>& words);

// The searched fields of a product joined by spaces and lower-cased.
std::string productSearchText(const nlohmann::json& product);

// The search texts of a product list, built once when the list changes, so that each keystroke only
// looks for the words.
class ProductSearchIndex {
 public:
  explicit ProductSearchIndex(const std::vector<nlohmann::json>& products);
  // Positions of the matching products, in list order.
  std::vector<std::size_t> matches(std::string_view query) const;

 private:
  std::vector<std::string> texts_;
};

// The level at or below which a stock line is low: the largest of the line's reorder point (0 when
// absent) and the product's low-stock threshold (10 when absent) and reorder point (5 when absent).
double stockLineLowStockLevel(const nlohmann::json& line, const nlohmann::json& product);

// How many different products the rows of a low-stock list cover.
std::size_t distinctLowStockProducts(const nlohmann::json& rows);
std::size_t distinctLowStockProducts(const std::vector<nlohmann::json>& rows);
