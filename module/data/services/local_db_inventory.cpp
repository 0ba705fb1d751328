// The inventory reads of the local database service.
#include <array>
#include <string_view>

#include "data/services/local_db_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// Columns and stored keys that readers expect as true or false; warehouseRowToMap passes each one
// present through toBool, since SQLite has no boolean type and gives integers.
constexpr std::array<std::string_view, 10> kFlagKeys{"is_active",   "is_default",   "allows_negative_stock",
                                                     "is_low_stock", "is_out_of_stock", "is_counted",
                                                     "is_received", "is_cancelled", "requires_approval",
                                                     "synced"};

// Goes by the key's ending: "created_at" and "expiry_date" match, as does a bare "date", while
// "date_format" does not.
bool isTimeKey(std::string_view key) { return key.ends_with("_at") || key.ends_with("_date") || key == "date"; }

// Rows of a fixed statement of this file (its text never holds outside input; values are bound).
std::vector<json> selectMaps(sql::Connection& c, const std::string& statement, const std::vector<sql::SqlValue>& values) {
  std::vector<json> maps;
  for (const auto& row : c.select(statement, values)) maps.push_back(LocalDbService::warehouseRowToMap(row));
  return maps;
}

}  // namespace

// Builds the map in two layers: the full form stored in data_json first, then the row's own
// columns over it. Columns are gathered in a separate object because data_json may stand anywhere
// among them. A NULL column counts as well: it replaces the stored form's value with null.
json LocalDbService::warehouseRowToMap(const sql::Row& row) {
  json columns = json::object();
  std::string full;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string& name = row.names()[i];
    if (name == "data_json") {
      if (row.values()[i].isText()) full = row.values()[i].asText();
      continue;
    }
    columns[name] = columnJson(row.values()[i]);
  }
  json map = safeJsonMap(full);
  // The column of this name was skipped above, so this removes only a key the stored form carries
  // itself.
  map.erase("data_json");
  // A column always wins over the same key of the full form.
  for (auto& [key, value] : columns.items()) map[key] = value;

  for (const auto flag : kFlagKeys) {
    const auto found = map.find(flag);
    if (found != map.end()) *found = toBool(*found, flag == "is_active");
  }
  // Runs after the merge, so whole seconds from either layer are converted: 86400 becomes the
  // local time of the instant one day after the epoch. Dates already held as text are left as they
  // are.
  for (auto& [key, value] : map.items()) {
    if (value.is_number_integer() && isTimeKey(key)) {
      value = formatLocalDateTime(Timestamp(std::chrono::seconds(value.get<std::int64_t>())));
    }
  }
  return map;
}

// Filters that are given are joined with AND, and none given reads the whole table. Product 7 with
// low stock gives " WHERE product_id = ? AND is_low_stock = ?" with 7 and 1 bound; text and value
// are added together, which keeps the placeholders and values in the same order.
async::Task<std::vector<json>> LocalDbService::getStockItemMaps(std::optional<std::int64_t> warehouseId,
                                                                std::optional<std::int64_t> productId,
                                                                std::optional<bool> lowStock) {
  std::string statement = "SELECT * FROM stock_items";
  std::vector<sql::SqlValue> values;
  const char* joiner = " WHERE ";
  auto condition = [&](const char* text, sql::SqlValue value) {
    statement += joiner;
    statement += text;
    values.push_back(std::move(value));
    joiner = " AND ";
  };
  if (warehouseId) condition("warehouse_id = ?", sql::SqlValue(*warehouseId));
  if (productId) condition("product_id = ?", sql::SqlValue(*productId));
  // Three cases: no value leaves the filter out, true asks for rows stored with 1, and false for
  // those with 0.
  if (lowStock) condition("is_low_stock = ?", sql::SqlValue(std::int64_t{*lowStock ? 1 : 0}));
  statement += " ORDER BY product_id ASC";
  auto job = [statement, values](sql::Connection& c) { return selectMaps(c, statement, values); };
  const std::shared_ptr<AppDatabase> db = lease();  // kept open for this read across a switch
  co_return co_await db->run(std::move(job));
}

async::Task<std::vector<json>> LocalDbService::getWarehouseMaps(bool activeOnly) {
  std::string statement = "SELECT * FROM warehouses";
  if (activeOnly) statement += " WHERE is_active = 1";
  // Descending puts 1 before 0, so the default warehouse leads and the others follow by name.
  statement += " ORDER BY is_default DESC, name ASC";
  auto job = [statement](sql::Connection& c) { return selectMaps(c, statement, {}); };
  const std::shared_ptr<AppDatabase> db = lease();  // kept open for this read across a switch
  co_return co_await db->run(std::move(job));
}
