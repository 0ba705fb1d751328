// The server-only product calls of `ProductRepository`: variants, pack sizes, the unit stock is counted in,
// bulk import and the two fiscal-register calls. None has an offline form; a call that changes a product
// stores the server's product locally (best effort), so the till and the lists see it at once.

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "data/services/api_status.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kVariantsPath = "/api/products/variants/";

std::string variantPath(std::int64_t id) { return fmt::format("{}{}/", kVariantsPath, id); }
std::string productPath(std::int64_t id, std::string_view action) {
  return fmt::format("{}{}/{}", ProductRepository::kProductsPath, id, action);
}

std::string bodyText(const nlohmann::ordered_json& body) {
  if (body.is_string()) return body.get<std::string>();
  if (body.is_null()) return "";
  return body.dump();
}

// The wait for the answer of a product import.
constexpr std::chrono::milliseconds kBulkImportTimeout{std::chrono::minutes(5)};

}  // namespace

async::Task<ProductVariant> ProductRepository::createVariant(json data, std::optional<std::string> key) {
  json body = data.is_object() ? std::move(data) : json::object();
  if (!body.contains("product")) throw std::runtime_error("Product ID is required");
  body["product"] = json_value::integer(body["product"]).value_or(0);
  ApiResponse answer;
  json made;
  std::exception_ptr failure;
  try {
    // Taken without the variant sent back (none, or an object without its id): there is no id to read it by,
    // so it may have been recorded. Read in the write's check, so that the press again goes under the same key.
    auto check = [&made](const ApiResponse& sent) {
      if (isSuccessStatus(sent.status)) made = createdRecordBody(json(sent.data), sent.status);
    };
    ApiCall call;
    answer = co_await sendDecided(apiService, net::Method::post, kVariantsPath, std::move(body), std::move(key), std::move(call),
                                  std::move(check));
  } catch (const AnsweredWithoutRecord&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // The request's failure goes with it, so that a lost answer is told from a refusal.
  if (failure) throw ApiException("Failed to create variant: " + handleError(failure), requestFailureOf(failure));
  if (answer.status != 201 && answer.status != 200) {
    throw std::runtime_error(fmt::format("Failed to create variant: {} - {}", answer.status, bodyText(answer.data)));
  }
  try {
    co_return ProductVariant::fromJson(made);
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("Failed to parse variant response: ") + error.what());
  }
}

async::Task<ProductVariant> ProductRepository::updateVariant(std::int64_t id, json data) {
  std::exception_ptr failure;
  try {
    const std::optional<std::int64_t> productId = data.is_object() ? json_value::integer(data.value("product", json())) : std::nullopt;
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::patch, variantPath(id), std::move(data), std::nullopt);
    // Taken without the variant sent back: it is read again among its product's variants; one no longer
    // listed there has nothing to show, so the page reads its list again.
    auto readAgain = [this, id, productId]() -> async::Task<ProductVariant> {
      co_return listedOrUnknown(co_await getVariants(productId), [id](const ProductVariant& variant) { return variant.id == id; });
    };
    if (answer.status != 200 && !(isSuccessStatus(answer.status) && answer.data.is_null())) {
      throw std::runtime_error("Failed to update variant");
    }
    co_return co_await recordOrReadAgain<ProductVariant>(json(answer.data), readAgain);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

async::Task<bool> ProductRepository::deleteVariant(std::int64_t id) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await sendDeleteReadBack(apiService, variantPath(id));
    co_return isSuccessStatus(answer.status);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

async::Task<Product> ProductRepository::savePackSizes(std::int64_t productId, std::vector<ProductPackSize> packSizes,
                                                      std::string key) {
  constexpr const char* kPacksNeedServer = "Connect to the internet to change pack sizes.";
  if (!co_await isOnline()) throw ApiException(kPacksNeedServer);
  json packs = json::array();
  for (const auto& pack : packSizes) packs.push_back(pack.toPayload());
  std::exception_ptr failure;
  try {
    json body{{"pack_sizes", std::move(packs)}};
    const ApiResponse answer =
        co_await sendDecided(apiService, net::Method::put, productPath(productId, "pack-sizes/"), std::move(body), std::move(key));
    auto readAgain = [this, productId]() -> async::Task<Product> { co_return co_await getProduct(productId, true); };
    co_return co_await storeBestEffort(co_await recordOrReadAgain<Product>(json(answer.data), readAgain));
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure, kPacksNeedServer);
}

async::Task<Product> ProductRepository::changeStockUnit(std::int64_t productId, std::int64_t unitId, double perOldUnit,
                                                        std::optional<double> sellingPrice) {
  constexpr const char* kUnitChangeNeedsServer = "Connect to the internet to change the unit stock is counted in.";
  if (!co_await isOnline()) throw ApiException(kUnitChangeNeedsServer);
  json body{{"unit_id", unitId}, {"per_old_unit", perOldUnit}};
  if (sellingPrice) body["selling_price"] = *sellingPrice;
  std::exception_ptr failure;
  try {
    // A decision: pressed again after a lost answer, the same change goes under the same key and is made once.
    // A success of a shape that is no answer of it (a list, a text, a product that is no object) is read
    // before the decision settles: the change may have been made, so the press again goes under the same key.
    auto check = [](const ApiResponse& sent) {
      if (!isSuccessStatus(sent.status)) return;
      const json reply = successBody(json(sent.data), sent.status);
      if (reply.is_object()) successBody(reply.value("product", json()), sent.status);
    };
    ApiCall call;
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, productPath(productId, "change-stock-unit/"),
                                                    std::move(body), std::nullopt, std::move(call), std::move(check));
    // Answered without the product, the change went through: the product is read again.
    const json reply = successBody(json(answer.data), answer.status);
    auto readAgain = [this, productId]() -> async::Task<Product> { co_return co_await getProduct(productId, true); };
    json product = reply.is_object() ? reply.value("product", json()) : json();
    co_return co_await storeBestEffort(co_await recordOrReadAgain<Product>(std::move(product), readAgain));
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure, kUnitChangeNeedsServer);
}

async::Task<json> ProductRepository::serverResultCall(std::string offlineMessage, std::string path, json body,
                                                      std::vector<int> accepted, std::string failureMessage,
                                                      std::optional<std::chrono::milliseconds> receiveTimeout,
                                                      std::vector<std::string> counts) {
  if (!co_await isOnline()) throw std::runtime_error(offlineMessage);
  ApiCall call;
  if (receiveTimeout) call.options.receiveTimeout = *receiveTimeout;
  std::exception_ptr failure;
  try {
    // A decision: pressed again after a lost answer, the same request goes under the same key. A success that
    // holds no result (or none of the `counts` it must hold) tells nothing of what the server did with the
    // request: read before the decision settles, it keeps the key for the press again as a lost answer does.
    json result;
    auto check = [&result, &accepted, &counts](const ApiResponse& sent) {
      if (std::find(accepted.begin(), accepted.end(), sent.status) == accepted.end()) return;
      result = answerObject(sent);
      if (!counts.empty()) result = importSummaryBody(std::move(result), sent.status, counts);
    };
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, std::move(path), std::move(body), std::nullopt,
                                                    std::move(call), std::move(check));
    if (std::find(accepted.begin(), accepted.end(), answer.status) == accepted.end()) throw std::runtime_error(failureMessage);
    co_return result;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure, offlineMessage);
}

async::Task<json> ProductRepository::bulkImportProducts(json rows, std::optional<std::int64_t> warehouseId) {
  json body{{"products", rows.is_array() ? std::move(rows) : json::array()}, {"update_existing", true}};
  if (warehouseId) body["warehouse_id"] = *warehouseId;
  // Every row goes in this one request and the server reconciles them all before it answers: a sheet of
  // thousands of rows takes longer than the usual wait for an answer. The same rows sent again after a lost
  // answer go under the first attempt's key.
  std::vector<int> accepted{200, 201};
  std::vector<std::string> counts;
  for (const char* count : {"total_processed", "created", "updated", "skipped"}) counts.emplace_back(count);
  co_return co_await serverResultCall("Product import requires an internet connection", std::string(kProductsPath) + "bulk_import/",
                                      std::move(body), std::move(accepted), "Failed to import products", kBulkImportTimeout,
                                      std::move(counts));
}

async::Task<json> ProductRepository::uploadMraEisInitialInventory(std::int64_t registerId) {
  json body{{"register_id", registerId}, {"require_hs_code", false}, {"is_last_batch", true}};
  std::vector<int> accepted{200, 201};
  co_return co_await serverResultCall("MRA EIS inventory upload requires an internet connection",
                                      std::string(kProductsPath) + "mra-eis-upload-initial-inventory/", std::move(body),
                                      std::move(accepted), "Failed to upload MRA EIS initial inventory");
}

async::Task<json> ProductRepository::refreshMraEisProductStatus(std::int64_t productId, std::int64_t registerId) {
  json body{{"register_id", registerId}};
  std::vector<int> accepted{200};
  co_return co_await serverResultCall("MRA EIS product checks require an internet connection",
                                      productPath(productId, "mra-eis-product-status/"), std::move(body),
                                      std::move(accepted), "Failed to check product with MRA EIS");
}
