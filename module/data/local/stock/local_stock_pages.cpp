#include "data/local/stock/local_stock_pages.hpp"

#include <algorithm>
#include <memory>
#include <tuple>

#include "core/utils/text.hpp"
#include "data/database/app_database.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/stock/stock_rows.hpp"
#include "data/models/warehouse/stock_item.hpp"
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
#undef STOCK_TEXT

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

void inStockPageOrder(std::vector<StockItem>& lines) {
  // The keys of `kProductName`, `kWarehouseName` and the id, in that order.
  auto key = [](const StockItem& line) { return std::tuple(lowerText(line.productName), lowerText(line.warehouseName), line.id); };
  std::stable_sort(lines.begin(), lines.end(), [&key](const StockItem& a, const StockItem& b) { return key(a) < key(b); });
}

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
    conditions.emplace_back("s.expiry_day BETWEEN ? AND ?");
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
  // The page's lines always join the catalogue, so that each line's low-stock flag is the rule's verdict,
  // the same one the filter uses; the count joins it only when the rule filters.
  const std::string joined = " FROM stock_items s LEFT JOIN products p ON p.id = s.product_id AND p.is_active = 1";
  const std::string from = query.lowStock ? joined : std::string(" FROM stock_items s");
  std::string where;
  for (std::size_t i = 0; i < conditions.size(); ++i) where += (i == 0 ? " WHERE " : " AND ") + conditions[i];

  const std::int64_t pageSize = std::max<std::int64_t>(query.pageSize, 1);
  const std::int64_t offset = pageSize * std::max<std::int64_t>(query.page - 1, 0);
  const std::string lines = std::string("SELECT s.*, (") + kLowStockRule + ") AS rule_low_stock" + joined + where +
                            " ORDER BY " + kProductName + ", " + kWarehouseName + ", s.id LIMIT " + std::to_string(pageSize) +
                            " OFFSET " + std::to_string(offset);
  const std::string count = "SELECT count(*)" + from + where;
  auto job = [lines, count, values](sql::Connection& c) {
    c.executeScriptOnce(kStockPageIndexes);
    LocalStockPage page;
    for (const auto& row : c.select(lines, values)) {
      json line = LocalStock::warehouseRowToMap(row);
      stock_rows::completeLine(c, line, false);  // a line stored without its names gets the catalogue's
      const json rule = line["rule_low_stock"];
      line.erase("rule_low_stock");
      line["is_low_stock"] = rule.is_number() && rule.get<double>() != 0;
      page.lines.push_back(std::move(line));
    }
    page.count = c.select(count, values).front().values().front().asInteger();
    return page;
  };
  const std::shared_ptr<AppDatabase> db = lease();
  co_return co_await db->run(std::move(job));
}

namespace {

// The low lines by their kept verdict (the rule of `kLowStockRule`), by product and id, each with the level
// its product measures it against.
constexpr const char* kLowLines =
    "SELECT s.*, p.id AS measured_product, max(coalesce(s.reorder_point, 0), p.low_stock_threshold, p.reorder_point) "
    "AS measured_level FROM stock_items s LEFT JOIN products p ON p.id = s.product_id AND p.is_active = 1 "
    "WHERE s.low_stock = 1 ORDER BY s.product_id, s.id";

std::vector<json> lowLinesOf(sql::Connection& c, const std::string& statement) {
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
}

}  // namespace

async::Task<std::vector<json>> LocalStockPages::lowStockLines() {
  auto job = [](sql::Connection& c) {
    c.executeScriptOnce(kStockPageIndexes);
    return lowLinesOf(c, kLowLines);
  };
  const std::shared_ptr<AppDatabase> db = lease();
  co_return co_await db->run(std::move(job));
}

async::Task<LowStockSummary> LocalStockPages::lowStockSummary(std::size_t shown) {
  const std::string first = std::string(kLowLines) + " LIMIT " + std::to_string(shown);
  auto job = [first](sql::Connection& c) {
    c.executeScriptOnce(kStockPageIndexes);
    LowStockSummary summary;
    // A line without a product counts as a product of its own, as the lists count them.
    const auto counts = c.select("SELECT count(*), count(DISTINCT product_id) + coalesce(sum(product_id IS NULL), 0) "
                                 "FROM stock_items WHERE low_stock = 1",
                                 {}).front().values();
    summary.lines = static_cast<std::size_t>(counts[0].asInteger());
    summary.products = static_cast<std::size_t>(counts[1].asInteger());
    summary.first = lowLinesOf(c, first);
    return summary;
  };
  const std::shared_ptr<AppDatabase> db = lease();
  co_return co_await db->run(std::move(job));
}

async::Task<bool> LocalStockPages::hasStockLines() {
  auto job = [](sql::Connection& c) {
    return c.select("SELECT EXISTS (SELECT 1 FROM stock_items)", {}).front().values().front().asInteger() != 0;
  };
  const std::shared_ptr<AppDatabase> db = lease();
  co_return co_await db->run(std::move(job));
}

async::Task<LocalStockFigures> LocalStockPages::stockFigures() {
  auto job = [](sql::Connection& c) {
    LocalStockFigures figures;
    const auto warehouses = c.select("SELECT count(*), coalesce(sum(is_active = 1), 0) FROM warehouses", {}).front().values();
    figures.warehouses = warehouses[0].asInteger();
    figures.activeWarehouses = warehouses[1].asInteger();
    const auto lines = c.select(
        "SELECT count(*), coalesce(sum(is_out_of_stock = 1 OR quantity_on_hand <= 0), 0), "
        "coalesce(sum(stock_value), 0.0) FROM stock_items",
        {}).front().values();
    figures.stockLines = lines[0].asInteger();
    figures.outOfStockLines = lines[1].asInteger();
    figures.stockValue = lines[2].isNull() ? 0.0 : lines[2].asReal();
    figures.lowStockProducts =
        c.select("SELECT count(DISTINCT product_id) FROM stock_items WHERE low_stock = 1", {}).front().values().front().asInteger();
    figures.pendingTransfers =
        c.select("SELECT count(*) FROM stock_transfers WHERE status NOT IN ('received', 'cancelled')", {})
            .front().values().front().asInteger();
    return figures;
  };
  const std::shared_ptr<AppDatabase> db = lease();
  co_return co_await db->run(std::move(job));
}

async::Task<std::vector<json>> LocalStockPages::expiringLines(Timestamp after, Timestamp before) {
  // The dates narrow the read; a day either side keeps a time stamp with a zone that falls on another local
  // day, and the exact test runs on each line read.
  std::vector<sql::SqlValue> range{formatIsoDate(localDateOf(after - std::chrono::hours(48))),
                                   formatIsoDate(localDateOf(before + std::chrono::hours(48)))};
  auto job = [range, after, before](sql::Connection& c) {
    std::vector<json> lines;
    const char* statement =
        "SELECT * FROM stock_items WHERE expiry_day BETWEEN ? AND ?";
    for (const auto& row : c.select(statement, range)) {
      const StockItem line = StockItem::fromJson(LocalStock::warehouseRowToMap(row));
      if (line.expiryDate && *line.expiryDate > after && *line.expiryDate < before) {
        lines.push_back(json::parse(line.toJson().dump()));
      }
    }
    return lines;
  };
  const std::shared_ptr<AppDatabase> db = lease();
  co_return co_await db->run(std::move(job));
}
