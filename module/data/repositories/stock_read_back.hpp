#pragma once
// The server's copies of the products a write with a local stock effect changed, and of their stock lines,
// read once the server is known to hold the write and stored over the device's copies. A write applied on
// the device while its outcome was unknown (its answer lost, the write queued under its key) is then counted
// by the server's figures alone, whichever path told the device the server had it: the answer of a keyed
// repeat, the replay, or a later download. The device never adds a write the server holds to figures it
// read from the server, which may count it already.

#include <cstdint>
#include <optional>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"

class ApiService;
class BusinessScope;

struct StockReadBack {
  std::vector<std::int64_t> products;    // without repeats, in their order
  std::vector<std::int64_t> warehouses;  // the lines of these warehouses; none named: of every warehouse

  void addProduct(std::int64_t product);
  void addWarehouse(std::int64_t warehouse);
  // The same for a reference as records hold it: an id, a text of one, or an object with its "id"; the
  // value of `key`, else of `other` when `key` holds none.
  void addProductOf(const nlohmann::json& record, const char* key, const char* other);
  void addWarehouseOf(const nlohmann::json& record, const char* key, const char* other);
  bool empty() const { return products.empty(); }
  // The products of a record's `items` (`product`, else `product_id`) and the record's warehouse (under
  // `warehouseKey`, else `otherWarehouseKey`).
  static StockReadBack ofItems(const nlohmann::json& record, const char* warehouseKey, const char* otherWarehouseKey);
};

namespace stock_read_back {

// Reads each product ("/api/products/<id>/") and its lines ("/api/warehouse/stock-items/" by product and
// each warehouse), a few products at a time, and stores them in the scope's database only when every read
// answered: a failure (the earliest product's) leaves the device's figures as they were. Cancelled when
// `alive` ends or the scope is left.
async::Task<void> readBack(ApiService& api, async::LifetimeToken alive, const BusinessScope& scope, StockReadBack what);

// The same for a replay follow-up, in the current business: a failure is logged and the figures are left to
// the next download.
async::Task<void> readBackAfterReplay(StockReadBack what);

}  // namespace stock_read_back
