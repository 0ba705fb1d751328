#include "data/services/offline_docs.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/utils/json_fields.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<OfflineDocs>& offlineDocsSlot() {
  static std::unique_ptr<OfflineDocs> docs;
  return docs;
}

// The text form of an index element.
std::string offlineDocIdText(const json& element) {
  if (auto text = json_value::text(element)) return *text;
  return element.dump();
}

// The identifiers of the index, as texts, in their order. Throws when the stored text is no JSON array.
std::vector<std::string> readOfflineDocIndex(const std::string& indexKey) {
  const auto text = StorageService::getString(indexKey);
  if (!text || text->empty()) return {};
  const json parsed = json::parse(*text, nullptr, false);
  if (!parsed.is_array()) throw JsonReadError("The offline records index " + indexKey + " is not a JSON list");
  std::vector<std::string> ids;
  ids.reserve(parsed.size());
  for (const auto& element : parsed) ids.push_back(offlineDocIdText(element));
  return ids;
}

json parseOfflineDoc(const std::string& key, const std::string& text) {
  json document = json::parse(text, nullptr, false);
  if (!document.is_object()) throw JsonReadError("The offline record " + key + " is not a JSON object");
  return document;
}

async::Task<void> storeOfflineDocIndex(const std::string& indexKey, const std::vector<std::string>& ids) {
  co_await StorageService::saveStringDurably(indexKey, json(ids).dump());
}

}  // namespace

// Where one business keeps the documents of one entity type; taken once per call.
struct OfflineDocs::Place {
  std::string schema;
  std::string entityType;
  std::string indexKey;
  std::string documentKey(const std::string& id) const { return indexKey + "." + id; }
};

OfflineDocs& OfflineDocs::instance() {
  auto& docs = offlineDocsSlot();
  if (!docs) docs = std::make_unique<OfflineDocs>();
  return *docs;
}

void OfflineDocs::reset() { offlineDocsSlot() = std::make_unique<OfflineDocs>(); }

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
  auto ids = readOfflineDocIndex(place.indexKey);
  if (std::find(ids.begin(), ids.end(), text) == ids.end()) {
    ids.push_back(text);
    co_await storeOfflineDocIndex(place.indexKey, ids);
  }
  co_await StorageService::saveStringDurably(place.documentKey(text), document.dump());
}

async::Task<std::set<std::string>> OfflineDocs::failedIds(const Place& place) {
  std::set<std::string> ids;
  for (const auto& mutation : co_await OfflineStoreService::instance().getFailedOutbox()) {
    if (mutation.tenantSchema == place.schema && mutation.entityType == place.entityType && mutation.entityId) {
      ids.insert(*mutation.entityId);
    }
  }
  co_return ids;
}

async::Task<std::optional<json>> OfflineDocs::readLocked(const Place& place, const std::string& id) {
  const auto text = StorageService::getString(place.documentKey(id));
  if (!text) co_return std::nullopt;
  if (co_await OfflineStoreService::instance().hasUnacceptedWrite(place.entityType, id, place.schema)) {
    json document = parseOfflineDoc(place.documentKey(id), *text);
    if ((co_await failedIds(place)).contains(id)) document[kSyncFailedMark] = true;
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
  // One outbox read for the whole index; the stale documents are dropped on the way.
  const auto waiting = co_await OfflineStoreService::instance().entitiesWithUnacceptedWrites(place.entityType, place.schema);
  std::set<std::string> failed;
  if (!waiting.empty()) failed = co_await failedIds(place);
  std::vector<json> documents;
  for (const auto& id : readOfflineDocIndex(place.indexKey)) {
    const auto text = StorageService::getString(place.documentKey(id));
    if (!text) continue;
    if (!waiting.contains(id)) {
      co_await removeLocked(place, id);
      continue;
    }
    documents.push_back(parseOfflineDoc(place.documentKey(id), *text));
    if (failed.contains(id)) documents.back()[kSyncFailedMark] = true;
  }
  co_return documents;
}

async::Task<void> OfflineDocs::removeLocked(const Place& place, const std::string& id) {
  auto ids = readOfflineDocIndex(place.indexKey);
  if (auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) ids.erase(it);
  co_await storeOfflineDocIndex(place.indexKey, ids);
  co_await StorageService::remove(place.documentKey(id));
}

async::Task<void> OfflineDocs::remove(std::string entityType, std::int64_t id) {
  const Place place = co_await placeOf(std::move(entityType));
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.indexKey);
  co_await removeLocked(place, std::to_string(id));
}

async::Task<bool> OfflineDocs::hasPending(std::string entityType, std::optional<std::string> id) {
  if (!id) co_return false;
  co_return co_await OfflineStoreService::instance().hasUnacceptedWrite(std::move(entityType), std::move(*id));
}

async::Task<void> OfflineDocs::discard(std::string entityType, std::int64_t id) {
  const Place place = co_await placeOf(std::move(entityType));
  const std::string text = std::to_string(id);
  auto& store = OfflineStoreService::instance();
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.indexKey);
  std::vector<OfflineMutation> writes;
  for (auto& mutation : co_await store.getPendingOutbox(place.schema)) {
    if (mutation.entityType != place.entityType || mutation.entityId != text) continue;
    if (mutation.status == OfflineMutationStatus::processing) {
      throw std::runtime_error("This record is being sent to the server. Try again in a moment.");
    }
    writes.push_back(std::move(mutation));
  }
  for (const auto& mutation : writes) {
    // Taken for sending since it was listed: what the server gets is no longer this device's to take back.
    if (!co_await store.cancelPending(mutation.id, place.schema)) {
      throw std::runtime_error("This record is being sent to the server. Try again in a moment.");
    }
  }
  for (const auto& mutation : co_await store.getFailedOutbox()) {
    if (mutation.tenantSchema == place.schema && mutation.entityType == place.entityType && mutation.entityId == text) {
      co_await store.removeMutation(mutation.id);
    }
  }
  co_await removeLocked(place, text);
}
