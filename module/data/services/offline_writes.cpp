#include "data/services/offline_writes.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/sync_refusals.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<OfflineWrites>& writesSlot() {
  static std::unique_ptr<OfflineWrites> writes;
  return writes;
}

std::unique_ptr<OfflineDocs>& docsSlot() {
  static std::unique_ptr<OfflineDocs> docs;
  return docs;
}

async::Task<nlohmann::ordered_json> sendToServer(std::string method, std::string path, std::optional<json> body, std::string key) {
  ApiCall call;
  call.options.headers.set("X-Idempotency-Key", key);
  RequestBody data = body ? RequestBody(std::move(*body)) : RequestBody();
  auto& api = ApiService::instance();
  ApiResponse answer;
  if (method == "PATCH") {
    answer = co_await api.patch(std::move(path), std::move(data), std::move(call));
  } else if (method == "DELETE") {
    answer = co_await api.delete_(std::move(path), std::move(data), std::move(call));
  } else {
    answer = co_await api.post(std::move(path), std::move(data), std::move(call));
  }
  co_return std::move(answer.data);
}

void syncIfConnected() {
  if (!ConnectivityService::instance().isConnected()) return;
  async::spawn(SyncService::instance().syncPendingActions(), "push pass after an offline write");
}

// The text form of an index element.
std::string idText(const json& element) {
  if (auto text = json_value::text(element)) return *text;
  return element.dump();
}

}  // namespace

// ---- OfflineWrites ----

OfflineWrites::Operations OfflineWrites::sharedOperations() {
  return {
      .send = sendToServer,
      .enqueue = [](OfflineStoreService::Request request) {
        return OfflineStoreService::instance().enqueueRequest(std::move(request));
      },
      .isOffline = [] { return ConnectivityService::instance().knownOffline(); },
      .hasPending = [](std::string entityType, std::optional<std::string> entityId) {
        return OfflineDocs::instance().hasPending(std::move(entityType), std::move(entityId));
      },
      .triggerSync = syncIfConnected,
  };
}

OfflineWrites& OfflineWrites::instance() {
  auto& writes = writesSlot();
  if (!writes) writes = std::make_unique<OfflineWrites>();
  return *writes;
}

void OfflineWrites::reset(std::optional<Operations> operations) {
  writesSlot() = std::make_unique<OfflineWrites>(operations ? std::move(*operations) : sharedOperations());
}

OfflineWrites::OfflineWrites(Operations operations) : operations_(std::move(operations)) {}

std::string OfflineWrites::newKey() {
  return fmt::format("w{}-{}", wallClockNow().time_since_epoch().count(), ++sequence_);
}

std::int64_t OfflineWrites::newTemporaryId() { return TemporaryIds::instance().next(); }

async::Task<WriteOutcome> OfflineWrites::write(Write write) {
  const std::string key = newKey();
  // The business the write belongs to: a queued write goes to its outbox, and to no other.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // The copies this call uses: the instance may be replaced while it waits.
  const Operations operations = operations_;
  const auto records = records_;
  auto guard = co_await records->lock(write.entityType + "\n" + write.entityId);

  bool queue = write.path.find("/-") != std::string::npos || operations.isOffline();
  if (!queue) queue = co_await operations.hasPending(write.entityType, write.entityId);
  if (!queue) {
    std::exception_ptr failure;
    try {
      nlohmann::ordered_json answer = co_await operations.send(write.method, write.path, write.data, key);
      co_return WriteOutcome{.data = std::move(answer), .queued = false, .mutationId = std::nullopt};
    } catch (...) {
      failure = std::current_exception();
    }
    // A refusal, or any failure that is not the server being out of reach, reaches the caller as it came.
    if (!isUnreachableFailure(failure)) std::rethrow_exception(failure);
  }

  OfflineStoreService::Request request{.method = write.method,
                                       .path = write.path,
                                       .entityType = write.entityType,
                                       .entityId = write.entityId,
                                       .operation = write.operation,
                                       .data = write.waitingData ? *write.waitingData : write.data.value_or(nullptr),
                                       .idempotencyKey = key,
                                       .tenantSchema = scope.schema.value_or("public")};
  if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
  std::string mutationId = co_await operations.enqueue(std::move(request));
  guard.unlock();
  operations.triggerSync();
  co_return WriteOutcome{.data = std::nullopt, .queued = true, .mutationId = std::move(mutationId)};
}

// ---- OfflineDocs ----

// Where one business keeps the documents of one entity type; taken once per call.
struct OfflineDocs::Place {
  std::string schema;
  std::string entityType;
  std::string indexKey;
  std::string documentKey(const std::string& id) const { return indexKey + "." + id; }
};

OfflineDocs& OfflineDocs::instance() {
  auto& docs = docsSlot();
  if (!docs) docs = std::make_unique<OfflineDocs>();
  return *docs;
}

void OfflineDocs::reset() { docsSlot() = std::make_unique<OfflineDocs>(); }

namespace {

// The identifiers of the index, as texts, in their order. Throws when the stored text is no JSON array.
std::vector<std::string> readIndex(const std::string& indexKey) {
  const auto text = StorageService::getString(indexKey);
  if (!text || text->empty()) return {};
  const json parsed = json::parse(*text, nullptr, false);
  if (!parsed.is_array()) throw JsonReadError("The offline records index " + indexKey + " is not a JSON list");
  std::vector<std::string> ids;
  for (const auto& element : parsed) ids.push_back(idText(element));
  return ids;
}

async::Task<void> storeIndex(const std::string& indexKey, const std::vector<std::string>& ids) {
  co_await StorageService::saveStringDurably(indexKey, json(ids).dump());
}

}  // namespace

async::Task<OfflineDocs::Place> OfflineDocs::placeOf(std::string entityType) {
  std::string schema = co_await OfflineStoreService::instance().tenantSchema();
  std::string indexKey = kKeyPrefix + schema + "." + entityType;
  co_return Place{.schema = std::move(schema), .entityType = std::move(entityType), .indexKey = std::move(indexKey)};
}

async::Task<void> OfflineDocs::save(std::string entityType, std::int64_t id, json document) {
  const Place place = co_await placeOf(std::move(entityType));
  const std::string text = std::to_string(id);
  TemporaryIds::instance().noteInUse(id);
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.indexKey);
  auto ids = readIndex(place.indexKey);
  if (std::find(ids.begin(), ids.end(), text) == ids.end()) {
    ids.push_back(text);
    co_await storeIndex(place.indexKey, ids);
  }
  co_await StorageService::saveStringDurably(place.documentKey(text), document.dump());
}

async::Task<bool> OfflineDocs::hasPending(std::string entityType, std::optional<std::string> id) {
  if (!id) co_return false;
  co_return co_await OfflineStoreService::instance().hasUnacceptedWrite(std::move(entityType), std::move(*id));
}

async::Task<std::optional<json>> OfflineDocs::readLocked(const Place& place, const std::string& id) {
  const auto text = StorageService::getString(place.documentKey(id));
  if (!text) co_return std::nullopt;
  if (co_await OfflineStoreService::instance().hasUnacceptedWrite(place.entityType, id, place.schema)) {
    json document = json::parse(*text, nullptr, false);
    if (!document.is_object()) {
      throw JsonReadError("The offline record " + place.documentKey(id) + " is not a JSON object");
    }
    co_return document;
  }
  co_await removeLocked(place, id);
  co_return std::nullopt;
}

async::Task<std::optional<json>> OfflineDocs::read(std::string entityType, std::int64_t id) {
  const Place place = co_await placeOf(std::move(entityType));
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.indexKey);
  co_return co_await readLocked(place, std::to_string(id));
}

async::Task<std::vector<json>> OfflineDocs::all(std::string entityType) {
  const Place place = co_await placeOf(std::move(entityType));
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.indexKey);
  std::vector<json> documents;
  for (const auto& id : readIndex(place.indexKey)) {
    if (auto document = co_await readLocked(place, id)) documents.push_back(std::move(*document));
  }
  co_return documents;
}

async::Task<void> OfflineDocs::removeLocked(const Place& place, const std::string& id) {
  auto ids = readIndex(place.indexKey);
  if (auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) ids.erase(it);
  co_await storeIndex(place.indexKey, ids);
  co_await StorageService::remove(place.documentKey(id));
}

async::Task<void> OfflineDocs::remove(std::string entityType, std::int64_t id) {
  const Place place = co_await placeOf(std::move(entityType));
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.indexKey);
  co_await removeLocked(place, std::to_string(id));
}

async::Task<void> OfflineDocs::discard(std::string entityType, std::int64_t id) {
  const Place place = co_await placeOf(std::move(entityType));
  const std::string text = std::to_string(id);
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.indexKey);
  co_await OfflineStoreService::instance().removeWaitingMutations(place.entityType, text, place.schema);
  co_await removeLocked(place, text);
}
