/*
 * Replaces the device's copies of chosen products and their stock lines with the server's. A
 * StockReadBack collects the ids, then readBack starts a few reader coroutines that share one
 * ProductReads and each claim the next product from it. Nothing is stored until the readers have
 * finished without a failure; the rows then go in together, provided the business scope still
 * holds. readBackAfterReplay runs the same path for the sync handlers and logs a failure instead
 * of passing it on.
 */
#include "data/repositories/stock_read_back.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "async/combinators.hpp"
#include "async/log.hpp"
#include "core/utils/json_member.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_pull.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

constexpr const char* kStockItems = "/api/warehouse/stock-items/";
constexpr int kStockLinesPage = 100;
// Products read at once.
constexpr std::size_t kConcurrentProductReads = 6;

// The id under `key`, else under `other`: a number, a text of one, or an object's "id".
std::optional<Id> idOf(const json& record, const char* key, const char* other) {
  // Null decides the fallback, not unreadability: {"product": null, "product_id": 7} gives 7,
  // while a non-null value under `key` is used even if no id can be read from it.
  const json& value = jsonMember(record, key).is_null() ? jsonMember(record, other) : jsonMember(record, key);
  if (value.is_object()) return LocalDbService::toInt(jsonMember(value, "id"));
  return LocalDbService::toInt(value);
}

ApiCall readCall() {
  ApiCall call;
  // Statuses other than 401 come back as ordinary answers, so that requireOk can judge them; 401
  // stays out of this code's hands.
  call.options.acceptStatus = [](int status) { return status != 401; };
  return call;
}

// Has to run before the body is used: readCall lets a 404 or 500 through, and its body would
// otherwise be read as a product or as stock lines.
void requireOk(int status) {
  if (status < 200 || status >= 300) throw refusalOf(status);
}

// The rows of a list answer: the body when it is a list, else its "results".
std::vector<json> rowsOf(const json& body) {
  const json& rows = body.is_array() ? body : jsonMember(body, "results");
  std::vector<json> objects;
  if (!rows.is_array()) return objects;
  for (const auto& row : rows) {
    if (row.is_object()) objects.push_back(row);
  }
  return objects;
}

// The server's copy of one product and its stock lines.
struct ProductCopies {
  json product;
  std::vector<json> stockLines;
};

// The products, shared by the readers: each takes the next product not yet taken, until none is left or
// one read has failed. The failure kept is that of the earliest product, as a read one by one would have
// met it.
struct ProductReads {
  std::vector<Id> products;
  std::vector<Id> warehouses;
  // One slot per product, at the product's own index, so the order in which reads finish does not
  // matter.
  std::vector<ProductCopies> copies;
  std::size_t next = 0;
  std::exception_ptr failure;
  // Has a meaning only while `failure` is set.
  std::size_t failedAt = 0;
};

async::Task<std::vector<json>> readLines(ApiService* api, const async::LifetimeToken& alive, Id product, std::optional<Id> warehouse) {
  ApiCall call = readCall();
  call.queryParameters = json{{"product", product}, {"page_size", kStockLinesPage}};
  if (warehouse) call.queryParameters["warehouse"] = *warehouse;
  const ApiResponse lines = co_await api->get(kStockItems, std::move(call));
  // The owner may have ended during the await, so the token is asked again before the answer is
  // used.
  if (!alive) throw async::Cancelled();
  requireOk(lines.status);
  std::vector<json> rows = rowsOf(pull::plainJson(lines.data));
  // Read as stock lines first: an answer that is not one ends the read-back here.
  for (const auto& row : rows) StockItem::fromJson(row);
  co_return rows;
}

// The token and the shared state are taken by value, so the coroutine's frame keeps them while it
// is suspended.
async::Task<void> readProductCopies(ApiService* api, async::LifetimeToken alive, std::shared_ptr<ProductReads> reads) {
  while (alive && !reads->failure && reads->next < reads->products.size()) {
    // Claimed before the first await: with no suspension between the test and the increment, two
    // readers do not take the same product.
    const std::size_t index = reads->next++;
    const Id product = reads->products[index];
    try {
      const ApiResponse read = co_await api->get("/api/products/" + std::to_string(product) + "/", readCall());
      if (!alive) throw async::Cancelled();
      requireOk(read.status);
      json body = pull::plainJson(read.data);
      // The result is dropped; the parse is a check made before the body is kept.
      Product::fromJson(body);
      ProductCopies copies{.product = std::move(body), .stockLines = {}};
      if (reads->warehouses.empty()) {
        copies.stockLines = co_await readLines(api, alive, product, std::nullopt);
      } else {
        for (const Id warehouse : reads->warehouses) {
          for (auto& row : co_await readLines(api, alive, product, warehouse)) copies.stockLines.push_back(std::move(row));
        }
      }
      reads->copies[index] = std::move(copies);
    } catch (...) {
      // Reads under way go on after a failure, so an earlier product can fail later: if index 4
      // fails first and index 2 after it, the failure of 2 replaces that of 4. Indexes are claimed
      // in order, so those before the failed one have been taken already.
      if (!reads->failure || index < reads->failedAt) {
        reads->failure = std::current_exception();
        reads->failedAt = index;
      }
    }
  }
}

}  // namespace

// Zero and negative ids are dropped: records made on the device have negative temporary ids, which
// the server does not know. The search keeps the first place of a repeated id.
void StockReadBack::addProduct(Id product) {
  if (product > 0 && std::find(products.begin(), products.end(), product) == products.end()) products.push_back(product);
}

void StockReadBack::addWarehouse(Id warehouse) {
  // If no id passes, the list stays empty, and the read then covers every warehouse.
  if (warehouse > 0 && std::find(warehouses.begin(), warehouses.end(), warehouse) == warehouses.end()) warehouses.push_back(warehouse);
}

void StockReadBack::addProductOf(const json& record, const char* key, const char* other) {
  if (const auto id = idOf(record, key, other)) addProduct(*id);
}

void StockReadBack::addWarehouseOf(const json& record, const char* key, const char* other) {
  if (const auto id = idOf(record, key, other)) addWarehouse(*id);
}

// A record with a warehouse but no usable items still counts as empty(), which looks at products
// alone; callers use that to fall back on another record.
StockReadBack StockReadBack::ofItems(const json& record, const char* warehouseKey, const char* otherWarehouseKey) {
  StockReadBack what;
  what.addWarehouseOf(record, warehouseKey, otherWarehouseKey);
  const json& items = jsonMember(record, "items");
  if (!items.is_array()) return what;
  for (const auto& line : items) what.addProductOf(line, "product", "product_id");
  return what;
}

namespace stock_read_back {

async::Task<void> readBack(ApiService& api, async::LifetimeToken alive, const BusinessScope& scope, StockReadBack what) {
  if (what.empty()) co_return;
  auto reads = std::make_shared<ProductReads>();
  reads->products = std::move(what.products);
  reads->warehouses = std::move(what.warehouses);
  reads->copies.resize(reads->products.size());
  std::vector<async::Task<void>> readers;
  // Two products start two readers, twenty start six.
  const std::size_t readerCount = std::min(kConcurrentProductReads, reads->products.size());
  for (std::size_t i = 0; i < readerCount; ++i) readers.push_back(readProductCopies(&api, alive, reads));
  co_await async::whenAll(std::move(readers));
  // Asked before the failure, so that an ended owner is reported as cancelled and not as some
  // read's error.
  if (!alive) throw async::Cancelled();
  if (reads->failure) std::rethrow_exception(reads->failure);
  std::vector<json> productRows;
  std::vector<json> stockRows;
  for (auto& copy : reads->copies) {
    productRows.push_back(std::move(copy.product));
    for (auto& row : copy.stockLines) stockRows.push_back(std::move(row));
  }
  // The business may have been left during the reads, and these rows must not go into another
  // one's database.
  if (!scope.isCurrent()) throw async::Cancelled();
  auto& localDb = LocalDbService::instance();
  // One transaction: the product and its lines never disagree on the device.
  auto store = [&localDb, &productRows, &stockRows]() -> async::Task<void> {
    co_await localDb.area<LocalCatalogue>().insertProductModels(std::move(productRows));
    if (!stockRows.empty()) co_await localDb.area<LocalStock>().insertStockItemModels(std::move(stockRows));
  };
  // `store` is a named local because its coroutine reaches the captured rows through the closure,
  // which has to outlive this await.
  co_await localDb.writeInScope(scope, store);
  if (!alive) throw async::Cancelled();
}

async::Task<void> readBackAfterReplay(StockReadBack what) {
  if (what.empty()) co_return;
  // Lives as long as this coroutine, so the token does not end the read early; a change of
  // business still does.
  const async::Lifetime lifetime;
  try {
    const BusinessScope scope = co_await BusinessScope::captureLoaded();
    co_await readBack(ApiService::instance(), lifetime.token(), scope, std::move(what));
  } catch (...) {
    async::logWarning("The stock after a replayed write was not read back: {}", async::describe(std::current_exception()));
  }
}

}  // namespace stock_read_back
