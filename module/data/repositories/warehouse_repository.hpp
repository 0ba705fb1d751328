#pragma once
// The client's door to the server's inventory endpoints below /api/warehouse/, with the local copies of
// the stock tables as the answer when the server cannot be reached.
//
// Stock lines travel as JSON maps (the reader's maps of the local copy, or the server's objects).

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "data/database/app_database.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "data/repositories/base_repository.hpp"

class WarehouseRepository : public BaseRepository {
 public:
  static constexpr const char* kLowStockReportPath = "/api/warehouse/stock-items/low_stock_report/";
  static constexpr const char* kWarehousesPath = "/api/warehouse/warehouses/";

  using BaseRepository::BaseRepository;

  // The server's low-stock report: the objects of its list (another 2xx status: none). Offline, and on any
  // failure, the cached lines flagged low. Never fails.
  async::Task<std::vector<nlohmann::json>> getLowStockReport();
  // The low-stock lines computed over every cached stock line.
  async::Task<std::vector<nlohmann::json>> getCachedLowStockLines();

  // The low lines of `lines`, skipping inactive warehouses: a line whose product is in `products` (the
  // active catalogue) is low when the product tracks inventory and its on-hand quantity is at most the
  // line's low-stock level (its reorder point then reads that level); one whose product is not there
  // follows its own stored flag. Each comes out with its product id and `is_low_stock` true.
  static std::vector<nlohmann::json> lowStockLines(const std::vector<nlohmann::json>& lines,
                                                   const std::map<std::int64_t, ProductsTableData>& products,
                                                   const std::set<std::int64_t>& inactiveWarehouses);
  // The business's active warehouses, the default first and then by name: the device's list when it holds
  // any; else the server's (up to 1000), none offline. Fails with the server's failure when the device
  // holds none and the server cannot be read while online.
  async::Task<std::vector<WarehouseListItem>> getActiveWarehouses();

  // The largest of the line's reorder point (0 when absent), the product's threshold and reorder point.
  static double stockLineLowStockLevel(const nlohmann::json& line, const ProductsTableData& product);

 private:
  async::Task<std::vector<nlohmann::json>> cachedFlaggedLowLines();
};
