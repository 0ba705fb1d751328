/*
 * Derives a product's whole JSON form from its id alone, so equal ids give equal products on each
 * run and no state is kept. Name, SKU and barcode carry the full id and stay distinct, while word,
 * category, prices and stock repeat in cycles of different lengths.
 */
#pragma once
// The catalogue the catalogue benchmarks store: products named after twenty words, with SKUs, barcodes,
// descriptions, forty categories, prices, stock, a base unit and a box of 12.

#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace bench {

// Indexed by id % 20, so a list shorter than twenty would be read past its end.
inline constexpr const char* kWords[] = {"mango", "apple", "bread", "butter", "cheese", "milk",  "tea",   "coffee", "sugar",  "salt",
                                  "rice",  "beans", "flour", "juice",  "soda",   "water", "soap",  "candle", "pepper", "onion"};

// The id must not be negative, as its remainder would index before kWords. Id 123 gives "butter 26
// pack 123", category 3, cost 33.25, price 36.99 and stock 123.
inline nlohmann::json productForm(std::int64_t id) {
  const char* word = kWords[id % 20];
  // The extra braces around pack_sizes make it an array holding one object, whereas unit_details
  // is a plain object.
  return nlohmann::json{{"id", id},
              {"name", fmt::format("{} {} pack {}", word, id % 97, id)},
              {"sku", fmt::format("SKU-{:08}", id)},
              {"barcode", fmt::format("{:013}", id)},
              {"description", fmt::format("Fresh {} from the valley, item {}", word, id)},
              {"category_id", id % 40},
              {"cost_price", static_cast<double>(id % 90) + 0.25},
              {"selling_price", static_cast<double>(id % 90) + 3.99},
              {"stock_quantity", static_cast<double>(id % 500)},
              {"low_stock_threshold", 10.0},
              {"reorder_point", 5.0},
              {"is_active", true},
              {"track_inventory", true},
              {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}, {"category", "quantity"}}},
              {"pack_sizes", {{{"unit_id", 2}, {"unit_name", "Box"}, {"quantity", 12}, {"selling_price", 40.0}}}},
              {"created_at", "2024-01-15T08:30:00Z"}};
}

}  // namespace bench
