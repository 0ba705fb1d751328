// The inventory reads of the local database service.
#include "data/local/stock/local_stock.hpp"

#include <array>
#include <string_view>

#include "data/local/local_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 10> kFlagKeys{"is_active",   "is_default",   "allows_negative_stock",
                                                     "is_low_stock", "is_out_of_stock", "is_counted",
                                                     "is_received", "is_cancelled", "requires_approval",
                                                     "synced"};

bool isTimeKey(std::string_view key) { return key.ends_with("_at") || key.ends_with("_date") || key == "date"; }

}  // namespace

json LocalStock::warehouseRowToMap(const sql::Row& row) {
  json columns = json::object();
  std::string full;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string& name = row.names()[i];
    if (name == "data_json") {
      if (row.values()[i].isText()) full = row.values()[i].asText();
      continue;
    }
    // The names and reorder point a line keeps as columns come from its full form: an empty one adds nothing.
    if (row.values()[i].isNull() && (name == "product_name" || name == "warehouse_name" || name == "reorder_point")) continue;
    // The stock value and expiry day are the full form's own, kept as columns only to be summed and searched;
    // the kept low-stock verdict only to be counted.
    if (name == "stock_value" || name == "expiry_day" || name == "low_stock") continue;
    columns[name] = columnJson(row.values()[i]);
  }
  json map = safeJsonMap(full);
  map.erase("data_json");
  // A column always wins over the same key of the full form.
  for (auto& [key, value] : columns.items()) map[key] = value;

  for (const auto flag : kFlagKeys) {
    const auto found = map.find(flag);
    if (found != map.end()) *found = toBool(*found, flag == "is_active");
  }
  for (auto& [key, value] : map.items()) {
    if (value.is_number_integer() && isTimeKey(key)) {
      value = formatLocalDateTime(Timestamp(std::chrono::seconds(value.get<std::int64_t>())));
    }
  }
  return map;
}

async::Task<std::vector<json>> LocalStock::getStockItemMaps(std::optional<std::int64_t> warehouseId,
                                                                std::optional<std::int64_t> productId,
                                                                std::optional<bool> lowStock) {
  std::vector<std::string> conditions;
  std::vector<sql::SqlValue> values;
  if (warehouseId) {
    conditions.emplace_back("warehouse_id = ?");
    values.emplace_back(*warehouseId);
  }
  if (productId) {
    conditions.emplace_back("product_id = ?");
    values.emplace_back(*productId);
  }
  if (lowStock) {
    conditions.emplace_back("is_low_stock = ?");
    values.emplace_back(std::int64_t{*lowStock ? 1 : 0});
  }
  co_return co_await selectWarehouseMaps("stock_items", std::move(conditions), std::move(values), "product_id ASC");
}

async::Task<std::vector<json>> LocalStock::getWarehouseMaps(bool activeOnly) {
  co_return co_await getWarehouseListItems(activeOnly);
}
