#pragma once
// Pages of the cached stock lines, filtered, ordered and cut in SQL over indexes of the stock table, so a
// page costs the same with a few lines as with a hundred thousand; and the figures over all of them.
//
//   auto page = co_await localDb.area<LocalStockPages>().stockPage({.page = 2, .pageSize = 20, .lowStock = true});

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/local/local_area.hpp"

struct LocalStockPageQuery {
  std::int64_t page = 1;
  std::int64_t pageSize = 20;  // above 0
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<std::int64_t> productId = std::nullopt;
  // Only the low-stock lines: lines of inactive warehouses never; a line of an active catalogue product
  // when the product tracks inventory and the on-hand quantity is at most the largest of the line's
  // reorder point, the product's threshold and its reorder point; any other line by its stored flag.
  bool lowStock = false;
  // Only lines whose expiry date falls from `today` to `today` + this many days, both included.
  std::optional<std::int64_t> expiringDays = std::nullopt;
  std::optional<Date> today = std::nullopt;  // the local date of the wall clock when none
  // Found, lower-cased, in the product name, SKU, batch number, location code or warehouse name.
  std::string search = {};
};

struct LocalStockPage {
  std::vector<nlohmann::json> lines;  // the stock reader's maps, by product name, warehouse name, id
  std::int64_t count = 0;             // lines matching the filters
};

struct LocalStockFigures {
  std::int64_t warehouses = 0;
  std::int64_t activeWarehouses = 0;
  std::int64_t stockLines = 0;
  std::int64_t lowStockProducts = 0;
  std::int64_t outOfStockLines = 0;
  double stockValue = 0;
  std::int64_t pendingTransfers = 0;
};

// How many lines are low and of how many products (a line without a product counting as one), and the
// first few of them.
struct LowStockSummary {
  std::size_t lines = 0;
  std::size_t products = 0;
  std::vector<nlohmann::json> first;
  bool operator==(const LowStockSummary&) const = default;
};

struct StockItem;

// Puts lines in the order of `stockPage`: by product name, then warehouse name, each lower-cased in ASCII
// and compared byte by byte as SQLite does, then by id. A list that shows the device's page first keeps this
// order when the server's page (in the server's own order) takes its place, so no row moves.
void inStockPageOrder(std::vector<StockItem>& lines);

class LocalStockPages : public LocalArea {
 public:
  using LocalArea::LocalArea;

  async::Task<LocalStockPage> stockPage(LocalStockPageQuery query);
  // Every low-stock line (the rule of `LocalStockPageQuery::lowStock`, kept with the line), by product and
  // id; a line of a catalogue product carries the level it is measured against as `reorder_point`.
  async::Task<std::vector<nlohmann::json>> lowStockLines();
  // The count of the low lines and of their products, and the first `shown` of `lowStockLines()`, without
  // reading the others.
  async::Task<LowStockSummary> lowStockSummary(std::size_t shown);

  // The figures over every cached line, each computed in SQL in one read on the database's worker.
  // Whether any stock line is cached.
  async::Task<bool> hasStockLines();
  // The device's inventory dashboard: warehouses (all, active, inactive), stock lines, the products with a
  // low line, the lines out of stock (flagged, or at or below 0), the summed stock value and the transfers
  // neither received nor cancelled.
  async::Task<LocalStockFigures> stockFigures();
  // The lines whose expiry date lies strictly between `after` and `before`, as `StockItem::toJson` maps, in
  // stored order.
  async::Task<std::vector<nlohmann::json>> expiringLines(Timestamp after, Timestamp before);
};
