// The unit and category writes of `ProductRepository`. Units may be written offline: the unit changes in the
// local store and the write waits in the outbox under the key its online attempt carried, both in one
// transaction of the business the write began in. A unit
// made offline keeps its temporary id until its create is replayed; its edits fold into that waiting
// create and a delete before then drops it, as long as no push pass has taken the create to send; an edit
// made while a pass sends the create is queued after it.
// Categories are written on the server only, under their form's key or as decisions. Every write that lands
// announces a lookups change.

#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/api_status.hpp"
#include "data/local/queued_write.hpp"
#include "data/repositories/catalogue_lookups_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/sync_followups.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kNoLongerWaiting = "This unit is no longer waiting to sync.";

std::string unitPath(std::int64_t id) { return fmt::format("{}{}/", CatalogueLookupsRepository::kUnitsPath, id); }
std::string categoryPath(std::int64_t id) { return fmt::format("{}{}/", CatalogueLookupsRepository::kCategoriesPath, id); }

// The outbox a write that began in `scope` changes.
std::string outboxOf(const BusinessScope& scope) { return scope.schema.value_or("public"); }

OfflineStoreService::Request unitRequest(std::string method, std::string operation, std::string path, std::int64_t id,
                                         json data, std::string key) {
  return OfflineStoreService::Request{.method = std::move(method),
                                      .path = std::move(path),
                                      .entityType = CatalogueLookupsRepository::kUnitEntityType,
                                      .entityId = std::to_string(id),
                                      .operation = std::move(operation),
                                      .data = std::move(data),
                                      .idempotencyKey = std::move(key)};
}

}  // namespace

async::Broadcast<std::monostate>& ProductRepository::lookupsChanged() { return CatalogueLookupsRepository::lookupsChanged(); }

void ProductRepository::_lookupsDidChange() { CatalogueLookupsRepository::_lookupsDidChange(); }

UnitOfMeasurement ProductRepository::_unitFromResponse(const json& body) { return UnitOfMeasurement::fromJson(json(body)); }

namespace {

// The body of a unit or category write answered with its `expected` status (a create's 201; an update's
// any success, a 204 being read again first by `updatedOrReadAgain`), else `failureMessage`: a create's answer must be the
// record it made (with its id), and a body that is no record (a list, a text) tells nothing of what the server did; both
// may have been recorded (`AnsweredWithoutRecord`) rather than showing or storing a record of fallbacks.
json answeredLookup(const ApiResponse& answer, int expected, const char* failureMessage) {
  const bool answered = expected == 201 ? answer.status == 201 : isSuccessStatus(answer.status);
  if (!answered) throw std::runtime_error(failureMessage);
  if (expected == 201) return createdRecordBody(json(answer.data), answer.status);
  return successBody(json(answer.data), answer.status);
}

}  // namespace

async::Task<void> ProductRepository::storeUnit(UnitOfMeasurement unit) {
  std::vector<UnitOfMeasurement> units{std::move(unit)};
  co_await localDb.area<::LocalCatalogue>().insertUnitModels(std::move(units));
}

async::Task<UnitOfMeasurement> ProductRepository::storeUnitAnswer(ApiResponse answer, int expected, const char* failureMessage) {
  UnitOfMeasurement unit = _unitFromResponse(answeredLookup(answer, expected, failureMessage));
  co_await storeUnit(unit);
  _lookupsDidChange();
  co_return unit;
}

async::Task<std::optional<OfflineMutation>> ProductRepository::_pendingUnitCreate(const BusinessScope& scope,
                                                                                 std::int64_t id) {
  const std::string entityId = std::to_string(id);
  for (auto& mutation : co_await offlineStore.getPendingOutbox(outboxOf(scope))) {
    if (mutation.entityType == CatalogueLookupsRepository::kUnitEntityType && mutation.method == "POST" &&
        mutation.entityId == entityId) {
      co_return std::move(mutation);
    }
  }
  co_return std::nullopt;
}

async::Task<UnitOfMeasurement> ProductRepository::_locallyEditedUnit(std::int64_t id, const json& data) {
  json edited = json::object();
  for (const auto& unit : co_await localDb.area<::LocalCatalogue>().getUnits()) {
    if (unit.id == id) edited = unit.toJson();
  }
  const json changes = objectOrEmpty(data);
  for (const auto& [key, value] : changes.items()) edited[key] = value;
  edited["id"] = id;
  co_return UnitOfMeasurement::fromJson(edited);
}

async::Task<void> ProductRepository::queueUnitWrite(const BusinessScope& scope, OfflineStoreService::Request request,
                                                    std::int64_t id, std::optional<UnitOfMeasurement> unit) {
  auto local = [this, id, &unit]() -> async::Task<void> {
    if (unit) {
      co_await storeUnit(std::move(*unit));
    } else {
      co_await localDb.area<::LocalCatalogue>().removeUnitModel(id);
    }
  };
  co_await queueWithLocalChange(scope, std::move(request), local);
}

// ---- units ----

namespace {
// A unit write goes under the key its caller holds (kept for the caller's retries); none is made here.
void requireUnitKey(const std::string& key) {
  if (key.empty()) throw ApiException("A unit is sent under its form's key.");
}
}  // namespace

async::Task<UnitOfMeasurement> ProductRepository::queueCreate(const BusinessScope& scope, json data, std::string key) {
  const std::int64_t id = TemporaryIds::instance().next();
  data.erase("id");
  json local = data;
  local["id"] = id;
  UnitOfMeasurement unit = UnitOfMeasurement::fromJson(local);
  auto request = unitRequest("POST", "create_unit", CatalogueLookupsRepository::kUnitsPath, id, std::move(data), std::move(key));
  co_await queueUnitWrite(scope, std::move(request), id, unit);
  _lookupsDidChange();
  co_return unit;
}

async::Task<UnitOfMeasurement> ProductRepository::createUnit(json data, std::string key) {
  requireUnitKey(key);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  data = objectOrEmpty(std::move(data));
  if (co_await isOnline()) {
    std::exception_ptr failure;
    try {
      json body = data;
      body.erase("id");
      ApiCall call = keyedApiCall(key);
      ApiResponse answer = co_await apiService.post(CatalogueLookupsRepository::kUnitsPath, std::move(body), std::move(call));
      co_return co_await storeUnitAnswer(std::move(answer), 201, "Failed to create unit");
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  co_return co_await queueCreate(scope, std::move(data), key);
}

async::Task<UnitOfMeasurement> ProductRepository::queueUpdate(const BusinessScope& scope, std::int64_t id, json data,
                                                             std::string key) {
  UnitOfMeasurement edited = co_await _locallyEditedUnit(id, data);
  if (id < 0) {
    // The change rides on the waiting create, so the server receives one create with the final values.
    const auto pending = co_await _pendingUnitCreate(scope, id);
    if (!pending) throw std::runtime_error(kNoLongerWaiting);
    data.erase("id");
    auto local = [&]() -> async::Task<std::optional<OfflineStoreService::Request>> {
      co_await storeUnit(edited);
      if (co_await offlineStore.overlayPendingData(pending->id, data, outboxOf(scope))) co_return std::nullopt;
      // A push pass is sending the create: the edit follows it as a write of its own on the temporary id,
      // which waits for the create and takes the server's id when the create is accepted.
      co_return unitRequest("PATCH", "update_unit", unitPath(id), id, data, key);
    };
    if (co_await queueAfterLocalChange(scope, local)) {
      // Accepted while this was queued: its ids were rewritten before this write was there to see it.
      if (const std::int64_t serverId = co_await OfflineIds::resolve(id); serverId != id) {
        co_await replay::rewriteTemporaryId(id, serverId);
      }
    }
  } else {
    auto request = unitRequest("PATCH", "update_unit", unitPath(id), id, std::move(data), std::move(key));
    co_await queueUnitWrite(scope, std::move(request), id, edited);
  }
  _lookupsDidChange();
  co_return edited;
}

async::Task<UnitOfMeasurement> ProductRepository::updateUnit(std::int64_t id, json data, std::string key) {
  requireUnitKey(key);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  data = objectOrEmpty(std::move(data));
  if (id >= 0 && co_await isOnline()) {
    std::exception_ptr failure;
    try {
      ApiCall call = keyedApiCall(key);
      ApiResponse sent = co_await apiService.patch(unitPath(id), data, std::move(call));
      ApiResponse answer = co_await updatedOrReadAgain(apiService, std::move(sent), unitPath(id));
      co_return co_await storeUnitAnswer(std::move(answer), 200, "Failed to update unit");
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  co_return co_await queueUpdate(scope, id, std::move(data), key);
}

async::Task<bool> ProductRepository::queueDelete(const BusinessScope& scope, std::int64_t id, std::string key) {
  if (id < 0) {
    // A create that was never sent is dropped; one a push pass is sending cannot be called back (and the
    // unit stays).
    const auto pending = co_await _pendingUnitCreate(scope, id);
    auto local = [&]() -> async::Task<std::optional<OfflineStoreService::Request>> {
      co_await localDb.area<::LocalCatalogue>().removeUnitModel(id);
      if (pending && !co_await offlineStore.cancelPending(pending->id, outboxOf(scope))) {
        throw std::runtime_error(kNoLongerWaiting);
      }
      co_return std::nullopt;
    };
    co_await queueAfterLocalChange(scope, local);
  } else {
    auto request = unitRequest("DELETE", "delete_unit", unitPath(id), id, nullptr, std::move(key));
    co_await queueUnitWrite(scope, std::move(request), id, std::nullopt);
  }
  _lookupsDidChange();
  co_return true;
}

async::Task<bool> ProductRepository::deleteUnit(std::int64_t id, std::string key) {
  requireUnitKey(key);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (id >= 0 && co_await isOnline()) {
    std::exception_ptr failure;
    bool gone = false;
    try {
      ApiCall call{.scope = scope};
      const ApiResponse answer = co_await sendDeleteReadBack(apiService, unitPath(id), RequestBody(), key, std::move(call));
      if (answer.status != 200 && answer.status != 204) throw std::runtime_error("Failed to delete unit");
      gone = true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (gone) {
      auto drop = [this, id]() -> async::Task<void> { co_await localDb.area<::LocalCatalogue>().removeUnitModel(id); };
      co_await localDb.writeInScope(scope, drop);
      _lookupsDidChange();
      co_return true;
    }
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  co_return co_await queueDelete(scope, id, key);
}

async::Task<bool> ProductRepository::initializeDefaultUnits() {
  try {
    if (!co_await isOnline()) co_return false;
    co_await sendDecided(apiService, net::Method::post, std::string(CatalogueLookupsRepository::kUnitsPath) + "initialize_defaults/",
                         RequestBody(), std::nullopt);
  } catch (...) {
    // The device is marked offline only when the request never left it.
    if (writeOutcomeOf(std::current_exception()) != WriteOutcome::unknown) isOfflineFailure(std::current_exception());
    co_return false;
  }
  // The new units reach the local store through the lookups' own download (which never fails); a failing
  // download leaves the next one to bring them. The write itself is announced either way.
  CatalogueLookupsRepository lookups(apiService, localDb, connectivity, offlineStore);
  co_await lookups.revalidateLookups(true);
  _lookupsDidChange();
  co_return true;
}

// ---- categories ----

async::Task<Category> ProductRepository::storeCategoryAnswer(ApiResponse answer, int expected, const char* failureMessage) {
  const json body = answeredLookup(answer, expected, failureMessage);
  Category category = Category::fromJson(body);
  std::vector<json> rows{body};
  co_await localDb.area<::LocalCatalogue>().insertCategoryModels(std::move(rows));
  _lookupsDidChange();
  co_return category;
}

async::Task<Category> ProductRepository::createCategory(json data, std::string key) {
  if (key.empty()) throw ApiException("A category is sent under its form's key.");
  std::exception_ptr failure;
  try {
    ApiResponse answer = co_await sendDecided(apiService, net::Method::post, CatalogueLookupsRepository::kCategoriesPath,
                                              objectOrEmpty(std::move(data)), std::move(key));
    co_return co_await storeCategoryAnswer(std::move(answer), 201, "Failed to create category");
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<Category> ProductRepository::updateCategory(std::int64_t id, json data, std::optional<std::string> key) {
  if (key && key->empty()) throw ApiException("A category is sent under its form's key.");
  std::exception_ptr failure;
  try {
    ApiResponse sent = co_await sendDecided(apiService, net::Method::patch, categoryPath(id), objectOrEmpty(std::move(data)), std::move(key));
    ApiResponse answer = co_await updatedOrReadAgain(apiService, std::move(sent), categoryPath(id));
    co_return co_await storeCategoryAnswer(std::move(answer), 200, "Failed to update category");
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<bool> ProductRepository::deleteCategory(std::int64_t id) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::exception_ptr failure;
  try {
    // Its answer lost, the delete went through when the category is gone from the server.
    ApiCall call{.scope = scope};
    const ApiResponse answer = co_await sendDeleteReadBack(apiService, categoryPath(id), RequestBody(), std::nullopt, std::move(call));
    if (!isSuccessStatus(answer.status)) co_return false;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowOnlineOnly(failure);
  // The category leaves the catalogue of the business the delete was sent in.
  auto drop = [this, id]() -> async::Task<void> { co_await localDb.area<::LocalCatalogue>().removeCategoryModel(id); };
  co_await localDb.writeInScope(scope, drop);
  _lookupsDidChange();
  co_return true;
}
