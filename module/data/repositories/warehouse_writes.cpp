// The warehouse writes: warehouses, their default, stock locations and the removal of a product.
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

constexpr int kStockRefreshPageSize = 100;

using json = nlohmann::json;

constexpr const char* kLocationWritesPath = "/api/warehouse/locations/";
constexpr const char* kRemovalNeedsServer = "Connect to the internet to remove a product from a warehouse.";

bool deleted(int status) { return status == 200 || status == 204; }

// The body a save was answered with. A create's success that holds no record (none, or an object without its
// id) may have been recorded (`AnsweredWithoutRecord`): thrown in the save's check, the press again goes
// under the same key.
json savedBody(json body, bool creating, int status) {
  if (creating && isSuccessStatus(status)) return createdRecordBody(std::move(body), status);
  return body;
}

}  // namespace

async::Task<Warehouse> WarehouseRepository::saveWarehouse(std::optional<std::int64_t> id, json payload, std::string key) {
  if (!co_await isOnline()) throw ApiException(kOfflineWarehouseWrite);
  std::exception_ptr failure;
  try {
    const net::Method method = id ? net::Method::patch : net::Method::post;
    std::string path = id ? recordPath(kWarehousesPath, *id) : std::string(kWarehousesPath);
    json body;
    auto check = [&body, creating = !id](const ApiResponse& sent) { body = savedBody(plainBody(sent.data), creating, sent.status); };
    ApiCall call;
    ApiResponse answer = co_await sendDecided(apiService, method, path, std::move(payload), std::move(key), std::move(call),
                                              std::move(check));
    if (id) {
      // An update answered without the record (`{"detail": "Saved."}`) stores the record read again.
      answer = co_await updatedOrReadAgain(apiService, std::move(answer), std::move(path));
      body = plainBody(answer.data);
    }
    if (answer.status != (id ? 200 : 201) || !body.is_object()) {
      throw std::runtime_error(id ? "Failed to update warehouse" : "Failed to create warehouse");
    }
    std::vector<json> stored{body};
    co_await localDb.area<LocalStock>().insertWarehouseMaps(std::move(stored));
    Warehouse saved = Warehouse::fromJson(body);
    if (saved.id && saved.isDefault) co_await refreshWarehouseStockCache(*saved.id);
    co_return saved;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure, kOfflineWarehouseWrite);
}

async::Task<Warehouse> WarehouseRepository::createWarehouse(json payload, std::string key) {
  co_return co_await saveWarehouse(std::nullopt, std::move(payload), std::move(key));
}

async::Task<Warehouse> WarehouseRepository::updateWarehouse(std::int64_t id, json payload, std::string key) {
  co_return co_await saveWarehouse(id, std::move(payload), std::move(key));
}

async::Task<bool> WarehouseRepository::deleteWarehouse(std::int64_t id) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  int status = 0;
  std::exception_ptr failure;
  try {
    // Its answer lost, the delete went through when the warehouse is gone from the server.
    ApiCall call{.scope = scope};
    status = (co_await sendDeleteReadBack(apiService, recordPath(kWarehousesPath, id), RequestBody(), std::nullopt, std::move(call))).status;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowOnlineOnly(failure);
  if (!deleted(status)) co_return false;
  // The list reads the device's copy first, and offline only it: the warehouse leaves it in the business
  // the delete was sent in.
  auto drop = [this, id]() -> async::Task<void> { co_await localDb.area<LocalStock>().deleteWarehouseCache(id); };
  co_await localDb.writeInScope(scope, drop);
  co_return true;
}

async::Task<bool> WarehouseRepository::setDefaultWarehouse(std::int64_t id) {
  int status = 0;
  try {
    json body{{"warehouse_id", id}};
    status = (co_await sendDecided(apiService, net::Method::post, std::string(kWarehousesPath) + "set_default/", std::move(body),
                                   std::nullopt)).status;
  } catch (...) {
    rethrowOnlineOnly(std::current_exception());
  }
  if (status != 200) co_return false;
  co_await refreshWarehouseStockCache(id);
  co_return true;
}

async::Task<bool> WarehouseRepository::refreshWarehouseStockCache(std::int64_t warehouseId) {
  try {
    // A page says more follow by its link, else by its count; a page of a list that tells neither, by being full.
    auto received = std::make_shared<std::int64_t>(0);
    std::function<async::Task<RowsPage<StockItem>>(int)> read = [this, warehouseId, received](int number) -> async::Task<RowsPage<StockItem>> {
      StockItemsQuery query;
      query.page = number;
      query.pageSize = kStockRefreshPageSize;
      query.warehouseId = warehouseId;
      PaginatedApiResponse<StockItem> answer = co_await getStockItemsPage(std::move(query));
      *received += static_cast<std::int64_t>(answer.results.size());
      RowsPage<StockItem> page{.rows = std::move(answer.results)};
      if (answer.next) {
        page.next = true;
      } else if (answer.count > 0) {
        page.next = *received < answer.count;
      }
      co_return page;
    };
    const RowWalk walk{.pageSize = kStockRefreshPageSize, .fullPage = FullPage::continuesWhenUntold, .maxPages = kStockRefreshPages};
    const WalkedRows<StockItem> walked = co_await walkRows<StockItem>(walk, std::move(read));
    // Stopped at the page limit with more announced.
    co_return !walked.complete && !walked.repeated;
  } catch (...) {
    async::logDebug("Warehouse stock refresh failed: {}", async::describe(std::current_exception()));
  }
  co_return false;
}

async::Task<json> WarehouseRepository::removeProductFromWarehouse(std::int64_t warehouseId, std::int64_t productId,
                                                                  bool force) {
  if (!co_await isOnline()) throw ApiException(kRemovalNeedsServer);
  std::exception_ptr failure;
  try {
    json request{{"warehouse_id", warehouseId}, {"product_id", productId}, {"force", force}};
    const auto answer =
        co_await sendDecided(apiService, net::Method::post, "/api/warehouse/stock-items/remove-product/", std::move(request), std::nullopt);
    json body = plainBody(answer.data);
    co_await localDb.area<LocalStock>().deleteLocalStockLines(productId, warehouseId);
    co_return body.is_object() ? body : json::object();
  } catch (const ApiException& refused) {
    // A product that still holds stock is refused with 409 and a body telling the screen to ask for force.
    if (refused.status() == 409 && refused.failure() && refused.failure()->response()) {
      json body = json::parse(refused.failure()->response()->body, nullptr, false);
      if (body.is_object()) {
        body["needs_force"] = true;
        co_return body;
      }
    }
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure, kRemovalNeedsServer);
}

async::Task<json> WarehouseRepository::saveStockLocation(std::optional<std::int64_t> id, json payload, std::string key) {
  if (key.empty()) throw ApiException("A location is sent under its form's key.");
  json body;
  try {
    const net::Method method = id ? net::Method::patch : net::Method::post;
    std::string path = id ? recordPath(kLocationWritesPath, *id) : std::string(kLocationWritesPath);
    auto check = [&body, creating = !id](const ApiResponse& sent) { body = savedBody(plainBody(sent.data), creating, sent.status); };
    ApiCall call;
    ApiResponse answer = co_await sendDecided(apiService, method, path, std::move(payload), std::move(key), std::move(call),
                                              std::move(check));
    if (id) {
      // An update answered without the record (`{"detail": "Saved."}`) stores the record read again.
      answer = co_await updatedOrReadAgain(apiService, std::move(answer), std::move(path));
      body = plainBody(answer.data);
    }
    if (answer.status != (id ? 200 : 201) || !body.is_object()) {
      throw std::runtime_error(id ? "Failed to update stock location" : "Failed to create stock location");
    }
  } catch (...) {
    rethrowOnlineOnly(std::current_exception());
  }
  LocalStock& stock = localDb.area<LocalStock>();
  if (const auto saved = readInt(JsonFields(body).value("id"))) stock.noteLocationWritten(*saved);
  std::vector<json> stored{body};
  co_await stock.insertStockLocationMaps(std::move(stored));
  co_return body;
}

async::Task<json> WarehouseRepository::createStockLocation(json payload, std::string key) {
  co_return co_await saveStockLocation(std::nullopt, std::move(payload), std::move(key));
}

async::Task<json> WarehouseRepository::updateStockLocation(std::int64_t id, json payload, std::string key) {
  co_return co_await saveStockLocation(id, std::move(payload), std::move(key));
}

async::Task<void> WarehouseRepository::deleteStockLocation(std::int64_t id) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::exception_ptr failure;
  try {
    // Its answer lost, the delete went through when the location is gone from the server.
    ApiCall call{.scope = scope};
    co_await sendDeleteReadBack(apiService, recordPath(kLocationWritesPath, id), RequestBody(), std::nullopt, std::move(call));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowOnlineOnly(failure);
  // The list of locations reads the device's copy first: a deleted location must leave it too.
  localDb.area<LocalStock>().noteLocationWritten(id);
  auto drop = [this, id]() -> async::Task<void> { co_await localDb.area<LocalStock>().deleteStockLocationCache(id); };
  co_await localDb.writeInScope(scope, drop);
}
