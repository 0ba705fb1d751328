#include "data/local/stock/local_stock_pages.hpp"

#include <algorithm>
#include <memory>

#include "core/utils/text.hpp"
#include "data/database/app_database.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/services/local_time.hpp"
#include "sql/connection.hpp"

namespace {

using json = nlohmann::json;

// A text of the line's full form, the flat key first and the nested record's field second, lower-cased.
#define STOCK_TEXT(flat, nested) \
  "lower(coalesce(json_extract(s.data_json, '$." flat "'), json_extract(s.data_json, '$." nested "'), ''))"

// The names the page orders by are columns of the line.
constexpr const char* kProductName = "lower(coalesce(s.product_name, ''))";
constexpr const char* kWarehouseName = "lower(coalesce(s.warehouse_name, ''))";
constexpr const char* kSearchable[] = {
    kProductName, STOCK_TEXT("product_sku", "product_details.sku"),
    "lower(coalesce(json_extract(s.data_json, '$.batch_number'), ''))",
    STOCK_TEXT("location_code", "location_details.code"), kWarehouseName};

// The page order as indexes: over all lines and within one warehouse (the ones over the full form, of
// files made before the names were columns, are dropped). The low-stock rule reads a line's product,
// warehouse, quantities and levels from one index in product order, so counting it walks the products in
// key order instead of reading every full line (the product-only index it replaces is dropped).
constexpr const char* kStockPageIndexes =
    "DROP INDEX IF EXISTS idx_stock_items_page;"
    "DROP INDEX IF EXISTS idx_stock_items_warehouse_page;"
    "DROP INDEX IF EXISTS idx_stock_items_product;"
    "CREATE INDEX IF NOT EXISTS idx_stock_items_name_page ON stock_items ("
    "lower(coalesce(product_name, '')), lower(coalesce(warehouse_name, '')), id);"
    "CREATE INDEX IF NOT EXISTS idx_stock_items_warehouse_name_page ON stock_items (warehouse_id, "
    "lower(coalesce(product_name, '')), lower(coalesce(warehouse_name, '')), id);"
    "CREATE INDEX IF NOT EXISTS idx_stock_items_product_levels ON stock_items (product_id, warehouse_id, "
    "quantity_on_hand, reorder_point, is_low_stock);";

constexpr const char* kLowStockRule =
    "s.warehouse_id NOT IN (SELECT id FROM warehouses WHERE is_active = 0) AND "
    "(CASE WHEN p.id IS NULL THEN s.is_low_stock = 1 ELSE p.track_inventory = 1 AND s.quantity_on_hand <= "
    "max(coalesce(s.reorder_point, 0), p.low_stock_threshold, "
    "p.reorder_point) END)";

}  // namespace

async::Task<LocalStockPage> LocalStockPages::stockPage(LocalStockPageQuery query) {
  std::vector<std::string> conditions;
  std::vector<sql::SqlValue> values;
  if (query.warehouseId) {
    conditions.emplace_back("s.warehouse_id = ?");
    values.emplace_back(*query.warehouseId);
  }
  if (query.productId) {
    conditions.emplace_back("s.product_id = ?");
    values.emplace_back(*query.productId);
  }
  if (query.lowStock) conditions.emplace_back(kLowStockRule);
  if (query.expiringDays) {
    const Date today = query.today.value_or(localDateOf(wallClockNow()));
    const Date last{std::chrono::sys_days(today) + std::chrono::days(*query.expiringDays)};
    conditions.emplace_back("substr(json_extract(s.data_json, '$.expiry_date'), 1, 10) BETWEEN ? AND ?");
    values.emplace_back(formatIsoDate(today));
    values.emplace_back(formatIsoDate(last));
  }
  const std::string search = lowerText(trimText(query.search));
  if (!search.empty()) {
    std::string any = "(";
    for (const char* column : kSearchable) {
      if (any.size() > 1) any += " OR ";
      any += std::string("instr(") + column + ", ?) > 0";
      values.emplace_back(search);
    }
    conditions.push_back(any + ")");
  }
  std::string from = " FROM stock_items s";
  if (query.lowStock) from += " LEFT JOIN products p ON p.id = s.product_id AND p.is_active = 1";
  std::string where;
  for (std::size_t i = 0; i < conditions.size(); ++i) where += (i == 0 ? " WHERE " : " AND ") + conditions[i];

  const std::int64_t pageSize = std::max<std::int64_t>(query.pageSize, 1);
  const std::int64_t offset = pageSize * std::max<std::int64_t>(query.page - 1, 0);
  const std::string lines = "SELECT s.*" + from + where + " ORDER BY " + kProductName + ", " + kWarehouseName +
                            ", s.id LIMIT " + std::to_string(pageSize) + " OFFSET " + std::to_string(offset);
  const std::string count = "SELECT count(*)" + from + where;
  auto job = [lines, count, values](sql::Connection& c) {
    c.executeScriptOnce(kStockPageIndexes);
    LocalStockPage page;
    for (const auto& row : c.select(lines, values)) page.lines.push_back(LocalStock::warehouseRowToMap(row));
    page.count = c.select(count, values).front().values().front().asInteger();
    return page;
  };
  const std::shared_ptr<AppDatabase> db = lease();
  co_return co_await db->run(std::move(job));
}

async::Task<std::vector<json>> LocalStockPages::lowStockLines() {
  const std::string statement =
      std::string("SELECT s.*, p.id AS measured_product, max(coalesce(s.reorder_point, 0), p.low_stock_threshold, "
                  "p.reorder_point) AS measured_level FROM stock_items s LEFT JOIN products p ON p.id = s.product_id "
                  "AND p.is_active = 1 WHERE ") +
      kLowStockRule;
  auto job = [statement](sql::Connection& c) {
    c.executeScriptOnce(kStockPageIndexes);
    std::vector<json> lines;
    for (const auto& row : c.select(statement, {})) {
      json line = LocalStock::warehouseRowToMap(row);
      const json measured = line["measured_level"];
      if (!line["measured_product"].is_null()) line["reorder_point"] = measured;
      line.erase("measured_level");
      line.erase("measured_product");
      line["is_low_stock"] = true;
      lines.push_back(std::move(line));
    }
    return lines;
  };
  const std::shared_ptr<AppDatabase> db = lease();
  co_return co_await db->run(std::move(job));
}
