/*
 * Checks product search over raw product JSON and the low stock figures worked out from stock
 * lines. A query is split into words and a product matches when each word occurs somewhere in its
 * fields; the index gives the same answer for a whole list, as positions in that list.
 */
#include "core/utils/product_search.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(ProductSearch, EveryWordOccursInSomeField) {
  const json cola = json::parse(R"({"name":"Cola","description":"Fizzy drink","sku":"CL-1","barcode":"600100",
      "barcodes":["777888"],"category":{"id":3,"name":"Beverages"},
      "variants":[{"name":"Can","sku":"CL-500","barcode":"600500"},{"name":null}]})");
  // The words may come in any order and from different fields, and part of a field is enough:
  // "777" is found in 777888. "colafizzy" fails because a word must lie within one field. A query
  // without words matches everything.
  const struct {
    const char* query;
    bool matches;
  } cases[] = {
      {"   ", true},          {"", true},         {"cola 500", true},  {"  COLA\tfizzy ", true},
      {"500 cola", true},     {"beverages", true}, {"777", true},      {"can", true},
      {"cola pepsi", false},  {"colafizzy", false}, {"drink  fizzy", true},
  };
  for (const auto& c : cases) EXPECT_EQ(productMatchesSearch(cola, c.query), c.matches) << c.query;

  // Category read from the category name when only that is given; nothing breaks on odd shapes.
  EXPECT_TRUE(productMatchesSearch(json{{"name", "Bread"}, {"category_name", "Bakery"}}, "bakery"));
  // A name that is a number is not searched as text, so "12" does not find it.
  EXPECT_FALSE(productMatchesSearch(json{{"name", 12}, {"variants", "x"}, {"barcodes", 5}}, "12"));
  EXPECT_FALSE(productMatchesSearch(json("not a product"), "x"));

  const ProductSearchIndex index({cola, json{{"name", "Pepsi"}}, json{{"name", "Cola Zero"}}});
  EXPECT_EQ(index.matches("cola"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(index.matches(" "), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(index.matches("cola 500"), (std::vector<std::size_t>{0}));
}

TEST(LowStock, LevelAndDistinctProducts) {
  // The higher of the threshold and the reorder point is the level, whichever record holds it, and
  // a number sent as text counts.
  EXPECT_EQ(stockLineLowStockLevel(json::object(), json{{"low_stock_threshold", 10}, {"reorder_point", 5}}), 10);
  EXPECT_EQ(stockLineLowStockLevel(json{{"reorder_point", "25"}}, json::object()), 25);
  EXPECT_EQ(stockLineLowStockLevel(json::object(), json{{"low_stock_threshold", 2}, {"reorder_point", 7}}), 7);
  EXPECT_EQ(stockLineLowStockLevel(json::object(), json{{"low_stock_threshold", 0}, {"reorder_point", 0}}), 0);

  // Product 4 appears as a number, as text and under another key, and counts once.
  EXPECT_EQ(distinctLowStockProducts(json::parse(R"([
      {"product_id":4,"warehouse":1}, {"product_id":"4","warehouse":2}, {"product":4},
      {"product":9}, {"id":11}, {"id":11}, {"product_name":"Soap"},
      {}, {"warehouse":3}])")),
            6u);  // 4, 9, line:11, line:Soap and two rows that carry nothing
  EXPECT_EQ(distinctLowStockProducts(json::object()), 0u);
}

}  // namespace
