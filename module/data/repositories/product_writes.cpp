// The product writes of `ProductRepository`, online and offline.
//
// One key per write: the key is made before the first attempt and goes on the online attempt as
// X-Idempotency-Key. A product write that falls back to the local store is queued in the sync queue under a
// row id equal to that key (the sync service replays a row with its id as the key), so a create whose
// answer was lost after the server committed it is recognised by the server and made only once. The queue
// row and the local product are written in one transaction.

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>
#include <glib.h>

#include "async/log.hpp"
#include "core/utils/json.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/money.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_status.hpp"
#include "data/database/app_database.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/local_time.hpp"
#include "data/services/media_url.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kProductEntityType = "product";

// A write's number: the magnitude of a fresh temporary id (microseconds since the epoch, never handed out
// twice in a run), so the queue ids and temporary ids of two writes in one microsecond stay apart.
std::int64_t newStamp() { return -TemporaryIds::instance().next(); }

// The key of a product create numbered `stamp`.
std::string productCreateKey(std::int64_t stamp) { return fmt::format("create_product_{}", stamp); }

std::string productWritesProductPath(std::int64_t id) { return fmt::format("{}{}/", ProductRepository::kProductsPath, id); }

// The file:// address of a local file (its text unchanged when it cannot be written as one).
std::string fileAddress(const std::string& path) {
  const std::string absolute = std::filesystem::absolute(std::filesystem::path(path)).string();
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  std::string address = uri ? std::string(uri) : path;
  g_free(uri);
  return address;
}

// A waiting sync-queue row of a product write; its id is also the write's idempotency key.
json queueRow(std::string id, const char* action, std::string path, const json& data, std::int64_t productId) {
  return json{{"id", std::move(id)}, {"action", action},
              {"path", std::move(path)}, {"data", data},
              {"entity_type", kProductEntityType}, {"entity_id", std::to_string(productId)},
              {"status", "pending"}};
}

// A gallery entry as it is sent: a local file's text, else its storage path, else its text.
json galleryEntry(const json& entry) {
  const std::string text = entry.is_string() ? entry.get<std::string>() : LocalDbService::textForm(entry);
  if (entry.is_string() && MediaUrl::isLocalFilePath(text)) return text;
  if (auto path = MediaUrl::toStoragePath(entry)) return *path;
  return text;
}

// The form of a create with image files: each non-null entry as a text field (lists and objects as their
// JSON text), then the files, the first as the main image.
net::Multipart productForm(const json& payload, const std::vector<std::string>& imageFiles) {
  net::Multipart form;
  for (const auto& [key, value] : payload.items()) {
    if (value.is_null()) continue;
    form.field(key, value.is_array() || value.is_object() ? value.dump() : LocalDbService::textForm(value));
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(wallClockNow().time_since_epoch()).count();
  for (std::size_t i = 0; i < imageFiles.size(); ++i) {
    const std::filesystem::path path(imageFiles[i]);
    const std::string name = fmt::format("image_{}_{}{}", millis, i, path.extension().string());
    form.file(i == 0 ? "image_file" : "gallery_files", path, name);
  }
  return form;
}

}  // namespace

// ---- payloads ----

json ProductRepository::_prepareProductPayload(json payload, bool allowImageClear) {
  json prepared = objectOrEmpty(std::move(payload));
  if (const auto image = prepared.find("image"); image != prepared.end()) {
    const bool local = image->is_string() && MediaUrl::isLocalFilePath(image->get_ref<const std::string&>());
    if (!image->is_null() && !local) {
      const auto path = MediaUrl::toStoragePath(*image);
      *image = path ? json(*path) : json(nullptr);
    }
    if (image->is_null() && !allowImageClear) prepared.erase(image);
  }
  if (const auto gallery = prepared.find("gallery_images"); gallery != prepared.end()) {
    json entries = json::array();
    if (gallery->is_array()) {
      for (const auto& entry : *gallery) entries.push_back(galleryEntry(entry));
    }
    *gallery = std::move(entries);
  }
  return prepared;
}

json ProductRepository::_withOfflineImageFiles(json payload, const std::vector<std::string>& imageFiles) {
  json data = objectOrEmpty(std::move(payload));
  if (imageFiles.empty()) return data;
  // The image references are file:// addresses: a queued write may be replayed by a later run, which
  // must still tell them from server paths (and leave them out of what it sends).
  json gallery = json::array();
  json all = json::array();
  for (std::size_t i = 0; i < imageFiles.size(); ++i) {
    if (i > 0) gallery.push_back(fileAddress(imageFiles[i]));
    all.push_back(imageFiles[i]);
  }
  data["image"] = fileAddress(imageFiles.front());
  data["gallery_images"] = std::move(gallery);
  data["_image_file_paths"] = std::move(all);
  return data;
}

Product ProductRepository::_productFromLocalPayload(json payload, std::int64_t id, Timestamp at) {
  json data = objectOrEmpty(std::move(payload));
  // The till sells at the stored price with tax included. A price entered before tax is stored as the
  // customer's price, as the form's preview shows it: the price and its tax at the product's rate.
  const auto excludes = data.find("selling_price_excludes_tax");
  if (excludes != data.end() && excludes->is_boolean() && excludes->get<bool>()) {
    const auto price = data.find("selling_price");
    const auto rate = data.find("tax_rate");
    if (price != data.end() && price->is_number() && rate != data.end() && rate->is_number() && rate->get<double>() > 0) {
      *price = roundMoney(price->get<double>() * (1 + rate->get<double>() / 100));
    }
    data.erase("selling_price_excludes_tax");
  }
  const std::string time = formatLocalDateTime(at);
  data["id"] = id;
  if (const auto created = data.find("created_at"); created == data.end() || created->is_null()) data["created_at"] = time;
  data["updated_at"] = time;
  return Product::fromJson(data);
}

async::Task<Product> ProductRepository::_productFromResponse(json body) {
  Product product = Product::fromJson(body);
  if (!product.id) co_return product;
  try {
    co_return co_await getProduct(*product.id, true);
  } catch (...) {
    // The answer's product stands in.
  }
  co_return product;
}

// ---- the local store ----

async::Task<void> ProductRepository::persistQueuedProduct(const BusinessScope& scope, json row, Product product) {
  std::vector<json> products{product.toJson()};
  auto body = [this, &row, &products]() -> async::Task<void> {
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(row, false);
    co_await localDb.area<::LocalCatalogue>().insertProductModels(products);
  };
  co_await localDb.writeInScope(scope, body);
}

async::Task<Product> ProductRepository::_queueOfflineProductCreate(const BusinessScope& scope, json payload, std::int64_t stamp,
                                                                   std::string key, std::vector<std::string> imageFiles) {
  const Timestamp at = wallClockNow();
  const json prepared = _prepareProductPayload(_withOfflineImageFiles(std::move(payload), imageFiles));
  const std::int64_t id = -stamp;
  Product product = _productFromLocalPayload(prepared, id, at);
  json row = queueRow(std::move(key), "POST", kProductsPath, prepared, id);
  co_await persistQueuedProduct(scope, std::move(row), product);
  co_return product;
}

async::Task<Product> ProductRepository::_queueOfflineProductUpdate(const BusinessScope& scope, std::int64_t id, json payload,
                                                                   std::string key) {
  const Timestamp at = wallClockNow();
  const json prepared = _prepareProductPayload(std::move(payload), true);
  json merged = json::object();
  if (auto stored = co_await localDb.area<::LocalCatalogue>().getProduct(id); stored && stored->is_object()) merged = std::move(*stored);
  for (const auto& [key, value] : prepared.items()) merged[key] = value;
  Product product = _productFromLocalPayload(std::move(merged), id, at);
  json row = queueRow(std::move(key), "PATCH", productWritesProductPath(id), prepared, id);
  co_await persistQueuedProduct(scope, std::move(row), product);
  co_return product;
}

// ---- product writes ----

async::Task<Product> ProductRepository::sendProductCreate(json payload, std::vector<std::string> imageFiles,
                                                          std::string key, const char* failureMessage, bool withStatus) {
  const json prepared = _prepareProductPayload(std::move(payload));
  ApiCall call = keyedApiCall(key);
  RequestBody body = prepared;
  if (!imageFiles.empty()) {
    body = productForm(prepared, imageFiles);
    call.options.headers.set("Content-Type", "multipart/form-data");
  }
  const ApiResponse answer = co_await apiService.post(kProductsPath, std::move(body), std::move(call));
  if (!isSuccessStatus(answer.status)) {
    throw std::runtime_error(withStatus ? fmt::format("{}{}", failureMessage, answer.status) : std::string(failureMessage));
  }
  // A success that sends back no product (none, a list, a text, an object without its id) may have made one
  // that nothing here can name.
  Product product = co_await _productFromResponse(createdRecordBody(json(answer.data), answer.status));
  co_return co_await storeBestEffort(std::move(product));
}

std::string ProductRepository::newProductKey() { return productCreateKey(newStamp()); }

async::Task<Product> ProductRepository::createProduct(json payload, std::string key) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const std::int64_t stamp = newStamp();
  if (key.empty()) key = productCreateKey(stamp);
  // A category, unit or supplier made on this device goes as the server's once its create was accepted;
  // until then the product waits behind that create in the queue.
  OfflineWrites::ServerIds ids = co_await OfflineWrites::instance().serverIdsIn(std::move(payload));
  payload = std::move(ids.body);
  if (!ids.unsaved && co_await isOnline()) {
    std::exception_ptr failure;
    try {
      std::vector<std::string> noFiles;
      co_return co_await sendProductCreate(payload, std::move(noFiles), key, "Failed to create product", false);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  co_return co_await _queueOfflineProductCreate(scope, std::move(payload), stamp, std::move(key));
}

async::Task<Product> ProductRepository::createProductWithImages(json payload, std::vector<std::string> imageFiles, std::string key) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const std::int64_t stamp = newStamp();
  if (key.empty()) key = productCreateKey(stamp);
  // A category, unit or supplier made on this device goes as the server's once its create was accepted;
  // until then the product waits behind that create in the queue.
  OfflineWrites::ServerIds ids = co_await OfflineWrites::instance().serverIdsIn(std::move(payload));
  payload = std::move(ids.body);
  if (!ids.unsaved && co_await isOnline()) {
    std::exception_ptr failure;
    try {
      co_return co_await sendProductCreate(payload, imageFiles, key, "Failed to create product: ", true);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  co_return co_await _queueOfflineProductCreate(scope, std::move(payload), stamp, std::move(key), std::move(imageFiles));
}

async::Task<Product> ProductRepository::updateProduct(std::int64_t id, json payload, std::string key) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // A product made on the device whose create has been replayed is the server's product now.
  id = co_await OfflineIds::resolve(id);
  const std::int64_t stamp = newStamp();
  // The online attempt and the queued write go under one key: an answer lost after the server took the
  // change must not make the replay a second write.
  if (key.empty()) key = fmt::format("update_product_{}_{}", id, stamp);
  // A product made on the device is only known to the server once its create has been replayed: the
  // update waits in the queue behind it and goes out under the server's id. So does one that names a
  // category or unit made on the device.
  OfflineWrites::ServerIds ids = co_await OfflineWrites::instance().serverIdsIn(std::move(payload));
  payload = std::move(ids.body);
  if (id > 0 && !ids.unsaved && co_await isOnline()) {
    std::exception_ptr failure;
    try {
      const json prepared = _prepareProductPayload(payload, true);
      ApiCall call = keyedApiCall(key);
      const ApiResponse answer = co_await apiService.patch(productWritesProductPath(id), prepared, std::move(call));
      if (answer.status != 200) throw std::runtime_error("Failed to update product");
      // An update answered without the product (no body, or an object without its id) is read again, so
      // that the local store (and the till) holds what the server has; an answer that is no product may have
      // been taken.
      const json body = successBody(json(answer.data), answer.status);
      if (body.is_null() || !body.contains("id")) co_return co_await storeBestEffort(co_await getProduct(id, true));
      Product product = co_await _productFromResponse(body);
      co_return co_await storeBestEffort(std::move(product));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  co_return co_await _queueOfflineProductUpdate(scope, id, std::move(payload), std::move(key));
}

async::Task<bool> ProductRepository::deleteOnServer(std::int64_t id, std::string action) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::exception_ptr failure;
  try {
    id = co_await OfflineIds::resolve(id);
    // Its answer lost, the delete went through when the product is gone from the server.
    ApiCall call{.scope = scope};
    const ApiResponse answer = co_await sendDeleteReadBack(apiService, productWritesProductPath(id) + action, RequestBody(), std::nullopt,
                                                           std::move(call), productWritesProductPath(id));
    if (!isSuccessStatus(answer.status)) co_return false;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowOnlineOnly(failure);
  // The product leaves the catalogue of the business the delete was sent in.
  auto drop = [this, id]() -> async::Task<void> { co_await localDb.area<::LocalCatalogue>().deleteProduct(id); };
  co_await localDb.writeInScope(scope, drop);
  co_return true;
}

async::Task<bool> ProductRepository::deleteProduct(std::int64_t id) { co_return co_await deleteOnServer(id, ""); }

async::Task<bool> ProductRepository::permanentlyDeleteProduct(std::int64_t id) {
  co_return co_await deleteOnServer(id, "permanent-delete/");
}

async::Task<Product> ProductRepository::storeBestEffort(Product product) {
  std::vector<Product> toStore{product};
  co_await cacheProductsBestEffort(std::move(toStore));
  co_return product;
}

async::Task<Product> ProductRepository::duplicateProduct(std::int64_t id) {
  std::exception_ptr failure;
  try {
    // The copy made without being sent back has no id to read it by: it may have been made, and pressed again
    // it goes under the same key, so the server answers with the copy it made.
    std::string path = productWritesProductPath(id) + "duplicate/";
    json copy;
    std::function<void(const ApiResponse&)> made = [&copy](const ApiResponse& answer) {
      copy = createdObject(answer, "Failed to duplicate product");
    };
    RequestBody none;
    ApiCall call;
    co_await sendDecided(apiService, net::Method::post, std::move(path), std::move(none), std::nullopt, std::move(call),
                         std::move(made));
    co_return Product::fromJson(copy);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}
