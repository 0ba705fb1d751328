#pragma once
// The device's stock for the warehouse benchmarks: five warehouses (the fifth inactive), 20,000 products
// and `lines` stock lines spread over the warehouses with names out of id order; about a fifth at or below
// their level, and one line in fifty expiring within the next two months.

#include <string>

#include <fmt/format.h>

#include "data/database/stock_line_columns.hpp"
#include "harness/offline_services.hpp"

namespace bench {

inline void fillStockLines(OfflineServices& s, int lines) {
  s.sql("INSERT INTO warehouses (id, name, code, is_active) VALUES (1, 'Main', 'M', 1), (2, 'North', 'N', 1), "
        "(3, 'South', 'S', 1), (4, 'East', 'E', 1), (5, 'Closed', 'C', 0)");
  s.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO products (id, name, sku, low_stock_threshold, reorder_point, track_inventory) "
        "SELECT i, 'Product ' || i, 'SKU' || i, 10, 5, i % 17 != 0 FROM n");
  s.sql(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                    "INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_available, "
                    "is_low_stock, data_json) SELECT i, 1 + i % 5, 1 + (i * 7919) % 20000, i % 50, i % 50, 0, "
                    "json_object('product_name', 'Product ' || (1 + (i * 7919) % 20000), 'warehouse_name', "
                    "'W' || (1 + i % 5), 'product_sku', 'SKU' || i, 'reorder_point', 5, 'stock_value', 12.5, "
                    "'expiry_date', CASE WHEN i % 50 = 0 THEN date('now', '+' || (i % 60) || ' days') END) FROM n",
                    lines));
  s.sql(std::string("UPDATE stock_items SET ") + kStockLineColumnsFromForm);
}

}  // namespace bench
