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

constexpr const char* kProductName = STOCK_TEXT("product_name", "product_details.name");
constexpr const char* kWarehouseName = STOCK_TEXT("warehouse_name", "warehouse_details.name");
constexpr const char* kSearchable[] = {
    kProductName, STOCK_TEXT("product_sku", "product_details.sku"),
    "lower(coalesce(json_extract(s.data_json, '$.batch_number'), ''))",
    STOCK_TEXT("location_code", "location_details.code"), kWarehouseName};

// The page order as indexes: over all lines and within one warehouse.
constexpr const char* kStockPageIndexes =
    "CREATE INDEX IF NOT EXISTS idx_stock_items_page ON stock_items ("
    "lower(coalesce(json_extract(data_json, '$.product_name'), json_extract(data_json, '$.product_details.name'), '')), "
    "lower(coalesce(json_extract(data_json, '$.warehouse_name'), json_extract(data_json, '$.warehouse_details.name'), '')), "
    "id);"
    "CREATE INDEX IF NOT EXISTS idx_stock_items_warehouse_page ON stock_items (warehouse_id, "
    "lower(coalesce(json_extract(data_json, '$.product_name'), json_extract(data_json, '$.product_details.name'), '')), "
    "lower(coalesce(json_extract(data_json, '$.warehouse_name'), json_extract(data_json, '$.warehouse_details.name'), '')), "
    "id);"
    "CREATE INDEX IF NOT EXISTS idx_stock_items_product ON stock_items (product_id);";

constexpr const char* kLowStockRule =
    "NOT EXISTS (SELECT 1 FROM warehouses w WHERE w.id = s.warehouse_id AND w.is_active = 0) AND "
    "(CASE WHEN p.id IS NULL THEN s.is_low_stock = 1 ELSE p.track_inventory = 1 AND s.quantity_on_hand <= "
    "max(coalesce(CAST(json_extract(s.data_json, '$.reorder_point') AS REAL), 0), p.low_stock_threshold, "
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
