/*
 * Reads low-stock lines from the device or from the server's report. getLowStockReport chooses
 * between them: it asks the server when online, and falls back to the stored lines flagged as low
 * when offline or when the request throws. The report's rows are not stored.
 */
#include "data/repositories/warehouse_repository.hpp"

#include <algorithm>
#include <stdexcept>

#include "async/log.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/stock/local_stock_pages.hpp"

using json = nlohmann::json;

async::Task<std::vector<json>> WarehouseRepository::getCachedLowStockLines() {
  // The rule runs in SQL over the line's own columns: only the low lines are read.
  co_return co_await localDb.area<LocalStockPages>().lowStockLines();
}

async::Task<std::vector<json>> WarehouseRepository::cachedFlaggedLowLines() {
  co_return co_await localDb.area<LocalStock>().getStockItemMaps(std::nullopt, std::nullopt, true);
}

async::Task<std::vector<json>> WarehouseRepository::serverLowStockReport() {
  auto answer = co_await apiService.get(kLowStockReportPath);
  if (answer.status != 200) co_return std::vector<json>{};
  // A 200 answer that is no list is unreadable.
  if (!answer.data.is_array()) throw std::runtime_error("The low-stock report is not a list");
  std::vector<json> rows;
  // The entries are moved out because the answer is local and not read again.
  for (auto& entry : answer.data) {
    if (entry.is_object()) rows.push_back(std::move(entry));
  }
  co_return rows;
}

async::Task<std::vector<json>> WarehouseRepository::getLowStockReport() {
  if (!co_await isOnline()) co_return co_await cachedFlaggedLowLines();
  std::exception_ptr failure;
  try {
    auto rows = co_await serverLowStockReport();
    co_return rows;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  async::logDebug("Low-stock report failed: {}", async::describe(failure));
  // Unlike a read that rethrows when its local copy is empty, this one returns the flagged lines
  // even if there are none, so an empty result does not prove that the server was reached.
  co_return co_await cachedFlaggedLowLines();
}
