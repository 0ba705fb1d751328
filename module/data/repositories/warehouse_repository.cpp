#include "data/repositories/warehouse_repository.hpp"

#include <algorithm>
#include <stdexcept>

#include "async/log.hpp"
#include "data/database/daos/product_dao.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/stock/local_stock_pages.hpp"

namespace {

using json = nlohmann::json;

std::optional<std::int64_t> idOf(const json& map, const char* key) {
  const auto found = map.find(key);
  return found == map.end() ? std::nullopt : LocalDbService::toInt(*found);
}

}  // namespace

double WarehouseRepository::stockLineLowStockLevel(const json& line, const ProductsTableData& product) {
  const auto found = line.find("reorder_point");
  const double own = found == line.end() ? 0.0 : LocalDbService::toDouble(*found);
  return std::max({own, product.lowStockThreshold, product.reorderPoint});
}

std::vector<json> WarehouseRepository::lowStockLines(const std::vector<json>& lines,
                                                     const std::map<std::int64_t, ProductsTableData>& products,
                                                     const std::set<std::int64_t>& inactiveWarehouses) {
  std::vector<json> low;
  for (const auto& line : lines) {
    if (!line.is_object()) continue;
    const auto warehouse = idOf(line, "warehouse_id");
    if (warehouse && inactiveWarehouses.contains(*warehouse)) continue;
    const auto productId = idOf(line, "product_id");
    const auto product = productId ? products.find(*productId) : products.end();
    json out = line;
    if (product == products.end()) {
      if (!LocalDbService::toBool(line.value("is_low_stock", json(false)))) continue;
    } else {
      if (!product->second.trackInventory) continue;
      const double level = stockLineLowStockLevel(line, product->second);
      if (LocalDbService::toDouble(line.value("quantity_on_hand", json(0))) > level) continue;
      out["reorder_point"] = level;
    }
    out["product_id"] = productId ? json(*productId) : json(nullptr);
    out["is_low_stock"] = true;
    low.push_back(std::move(out));
  }
  return low;
}

async::Task<std::vector<json>> WarehouseRepository::getCachedLowStockLines() {
  // The rule of `lowStockLines`, run in SQL over the line's own columns: only the low lines are read.
  co_return co_await localDb.area<LocalStockPages>().lowStockLines();
}

async::Task<std::vector<json>> WarehouseRepository::cachedFlaggedLowLines() {
  co_return co_await localDb.area<LocalStock>().getStockItemMaps(std::nullopt, std::nullopt, true);
}

async::Task<std::vector<json>> WarehouseRepository::getLowStockReport() {
  if (!co_await isOnline()) co_return co_await cachedFlaggedLowLines();
  try {
    auto answer = co_await apiService.get(kLowStockReportPath);
    if (answer.status != 200) co_return std::vector<json>{};
    // A 200 answer that is no list is unreadable: the local lines answer instead.
    if (!answer.data.is_array()) throw std::runtime_error("The low-stock report is not a list");
    std::vector<json> rows;
    for (auto& entry : answer.data) {
      if (entry.is_object()) rows.push_back(std::move(entry));
    }
    co_return rows;
  } catch (...) {
    isOfflineFailure(std::current_exception());
    async::logDebug("Low-stock report failed: {}", async::describe(std::current_exception()));
  }
  co_return co_await cachedFlaggedLowLines();
}

async::Task<std::vector<WarehouseListItem>> WarehouseRepository::getActiveWarehouses() {
  std::vector<WarehouseListItem> warehouses;
  for (const auto& row : co_await localDb.area<LocalStock>().getWarehouseListItems(true)) warehouses.push_back(WarehouseListItem::fromJson(row));
  if (warehouses.empty() && co_await isOnline()) {
    ApiCall call;
    call.queryParameters = json{{"is_active", true}, {"page_size", 1000}};
    const auto answer = co_await apiService.get(kWarehousesPath, call);
    const json body = json::parse(answer.data.dump());
    const json* rows = body.is_object() && body.contains("results") ? &body["results"] : &body;
    if (rows->is_array()) {
      for (const auto& row : *rows) {
        if (!row.is_object()) continue;
        WarehouseListItem item = WarehouseListItem::fromJson(row);
        if (item.isActive) warehouses.push_back(std::move(item));
      }
    }
  }
  sortWarehouseList(warehouses);
  co_return warehouses;
}
