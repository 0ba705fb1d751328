#include "data/services/offline_store_service.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <memory>
#include <random>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/storage_service.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

constexpr std::string_view kStatusNames[] = {"pending", "processing", "synced", "failed"};

std::optional<std::string> textOf(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return json_value::text(*it).value_or(it->dump());
}

Timestamp timeOr(const json& object, const char* key, Timestamp fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  return json_value::timestamp(*it).value_or(fallback);
}

std::string outboxKey(const std::string& schema) { return std::string(OfflineStoreService::kOutboxKey) + "." + schema; }
std::string lastSyncedKey(const std::string& schema) {
  return std::string(OfflineStoreService::kLastSyncedKey) + "." + schema;
}
std::string cachePreference(const std::string& key) { return std::string(OfflineStoreService::kCacheKey) + "." + key; }

std::string newMutationId(const std::string& operation) {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> below31(0, 2147483647u);
  const auto micros = wallClockNow().time_since_epoch().count();
  return fmt::format("{}-{}-{:x}", operation, micros, below31(random));
}

std::string upperText(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::unique_ptr<OfflineStoreService>& slot() {
  static std::unique_ptr<OfflineStoreService> service;
  return service;
}

}  // namespace

std::string_view offlineMutationStatusName(OfflineMutationStatus status) { return kStatusNames[static_cast<int>(status)]; }

OfflineMutationStatus offlineMutationStatusFromName(std::string_view name) {
  for (int i = 0; i < 4; ++i) {
    if (kStatusNames[i] == name) return static_cast<OfflineMutationStatus>(i);
  }
  return OfflineMutationStatus::pending;
}

std::string toString(OfflineMutationStatus status) {
  return "OfflineMutationStatus." + std::string(offlineMutationStatusName(status));
}

OfflineMutation OfflineMutation::fromJson(const json& value) {
  requireObject(value, "offline mutation");
  const JsonFields fields(value);
  OfflineMutation mutation;
  mutation.id = fields.requireText("id");
  mutation.path = fields.requireText("path");
  mutation.tenantSchema = textOf(value, "tenant_schema").value_or("public");
  mutation.method = upperText(textOf(value, "method").value_or("POST"));
  if (const auto* query = fields.find("query_parameters"); query && query->is_object()) mutation.queryParameters = *query;
  mutation.data = fields.value("data");
  mutation.entityType = textOf(value, "entity_type").value_or("unknown");
  mutation.entityId = textOf(value, "entity_id");
  mutation.operation = textOf(value, "operation").value_or("sync");
  mutation.status = offlineMutationStatusFromName(textOf(value, "status").value_or(""));
  mutation.retryCount = fields.integer("retry_count", 0);
  mutation.lastError = textOf(value, "last_error");
  mutation.idempotencyKey = textOf(value, "idempotency_key").value_or(mutation.id);
  const Timestamp now = wallClockNow();
  mutation.createdAt = timeOr(value, "created_at", now);
  mutation.updatedAt = timeOr(value, "updated_at", now);
  return mutation;
}

ordered_json OfflineMutation::toJson() const {
  ordered_json out;
  out["id"] = id;
  out["tenant_schema"] = tenantSchema;
  out["method"] = method;
  out["path"] = path;
  if (queryParameters) out["query_parameters"] = *queryParameters;
  out["data"] = data;
  out["entity_type"] = entityType;
  if (entityId) out["entity_id"] = *entityId;
  out["operation"] = operation;
  out["status"] = offlineMutationStatusName(status);
  out["retry_count"] = retryCount;
  if (lastError) out["last_error"] = *lastError;
  out["idempotency_key"] = idempotencyKey;
  out["created_at"] = formatLocalDateTime(createdAt);
  out["updated_at"] = formatLocalDateTime(updatedAt);
  return out;
}

OfflineMutation OfflineMutation::copyWith(Changes changes) const {
  OfflineMutation next = *this;
  if (changes.path) next.path = std::move(*changes.path);
  if (changes.queryParameters) next.queryParameters = std::move(*changes.queryParameters);
  if (changes.data) next.data = std::move(*changes.data);
  if (changes.entityId) next.entityId = std::move(*changes.entityId);
  if (changes.status) next.status = *changes.status;
  if (changes.retryCount) next.retryCount = *changes.retryCount;
  if (changes.lastError) next.lastError = std::move(*changes.lastError);
  next.updatedAt = changes.updatedAt.value_or(wallClockNow());
  return next;
}

OfflineCacheEntry OfflineCacheEntry::fromJson(const json& value) {
  requireObject(value, "offline cache entry");
  const JsonFields fields(value);
  OfflineCacheEntry entry;
  entry.key = fields.requireText("key");
  entry.tenantSchema = textOf(value, "tenant_schema").value_or("public");
  entry.data = fields.value("data");
  entry.cachedAt = timeOr(value, "cached_at", Timestamp{});
  if (auto expires = fields.strictOptText("expires_at")) entry.expiresAt = parseIsoTimestamp(*expires);
  return entry;
}

ordered_json OfflineCacheEntry::toJson() const {
  ordered_json out;
  out["key"] = key;
  out["tenant_schema"] = tenantSchema;
  out["data"] = data;
  out["cached_at"] = formatLocalDateTime(cachedAt);
  if (expiresAt) out["expires_at"] = formatLocalDateTime(*expiresAt);
  return out;
}

// nlohmann::json keeps object keys sorted, so its compact text is already the canonical one.
std::string stableJsonEncode(const json& value) { return value.dump(); }

OfflineStoreService& OfflineStoreService::instance() {
  auto& service = slot();
  if (!service) service = std::make_unique<OfflineStoreService>();
  return *service;
}

void OfflineStoreService::reset() { slot() = std::make_unique<OfflineStoreService>(); }

async::Task<std::string> OfflineStoreService::tenantSchema() {
  auto schema = co_await StorageService::getCurrentTenantSchema();
  co_return schema ? *schema : std::string("public");
}

async::Task<void> OfflineStoreService::init() {
  co_await sweepCache();
  co_await refreshSnapshot();
}

std::vector<OfflineMutation> OfflineStoreService::readOutbox(const std::string& schema, bool includeSynced) {
  const auto text = StorageService::getString(outboxKey(schema));
  if (!text || text->empty()) return {};
  const json parsed = json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return {};
  std::vector<OfflineMutation> outbox;
  try {
    for (const auto& element : parsed) {
      auto mutation = OfflineMutation::fromJson(element);
      if (includeSynced || mutation.status != OfflineMutationStatus::synced) outbox.push_back(std::move(mutation));
    }
  } catch (const std::exception&) {
    async::logWarning("The stored outbox of a business could not be read");
    return {};
  }
  return outbox;
}

async::Task<void> OfflineStoreService::saveOutbox(const std::string& schema, const std::vector<OfflineMutation>& outbox) {
  ordered_json list = ordered_json::array();
  for (const auto& mutation : outbox) list.push_back(mutation.toJson());
  co_await StorageService::saveStringDurably(outboxKey(schema), list.dump());
}

template <typename Change>
async::Task<bool> OfflineStoreService::changeOutbox(Change change) {
  bool saved = false;
  {
    auto guard = co_await outboxLock_.lock();
    const std::string schema = co_await tenantSchema();
    auto outbox = readOutbox(schema, true);
    const std::optional<std::string> saveUnder = change(outbox, schema);
    if (saveUnder) {
      co_await saveOutbox(*saveUnder, outbox);
      saved = true;
    }
  }
  if (saved) co_await refreshSnapshot();
  co_return saved;
}

async::Task<std::vector<OfflineMutation>> OfflineStoreService::getOutbox(bool includeSynced) {
  co_return readOutbox(co_await tenantSchema(), includeSynced);
}

async::Task<std::vector<OfflineMutation>> OfflineStoreService::getPendingOutbox() {
  auto outbox = co_await getOutbox();
  std::erase_if(outbox, [](const OfflineMutation& m) {
    return m.status != OfflineMutationStatus::pending && m.status != OfflineMutationStatus::processing;
  });
  std::stable_sort(outbox.begin(), outbox.end(),
                   [](const OfflineMutation& a, const OfflineMutation& b) { return a.createdAt < b.createdAt; });
  co_return outbox;
}

async::Task<std::vector<OfflineMutation>> OfflineStoreService::getFailedOutbox() {
  auto outbox = co_await getOutbox();
  std::erase_if(outbox, [](const OfflineMutation& m) { return m.status != OfflineMutationStatus::failed; });
  std::stable_sort(outbox.begin(), outbox.end(),
                   [](const OfflineMutation& a, const OfflineMutation& b) { return a.updatedAt > b.updatedAt; });
  co_return outbox;
}

async::Task<std::string> OfflineStoreService::enqueueRequest(Request request) {
  std::string id;
  auto work = [&](std::vector<OfflineMutation>& outbox, const std::string& schema) -> std::optional<std::string> {
    const Timestamp now = wallClockNow();
    OfflineMutation mutation;
    mutation.id = newMutationId(request.operation);
    mutation.tenantSchema = schema;
    mutation.method = upperText(request.method);
    mutation.path = request.path;
    mutation.data = request.data;
    mutation.entityType = request.entityType;
    mutation.entityId = request.entityId;
    mutation.operation = request.operation;
    mutation.idempotencyKey = request.idempotencyKey ? *request.idempotencyKey : mutation.id;
    mutation.createdAt = now;
    mutation.updatedAt = now;
    id = mutation.id;
    outbox.push_back(std::move(mutation));
    return schema;
  };
  co_await changeOutbox(work);
  co_return id;
}

async::Task<void> OfflineStoreService::updateMutation(OfflineMutation mutation) {
  auto work = [&](std::vector<OfflineMutation>& outbox, const std::string&) -> std::optional<std::string> {
    auto it = std::find_if(outbox.begin(), outbox.end(), [&](const OfflineMutation& m) { return m.id == mutation.id; });
    if (it == outbox.end()) return std::nullopt;
    *it = mutation;
    return mutation.tenantSchema;
  };
  co_await changeOutbox(work);
}

async::Task<void> OfflineStoreService::markSynced(std::string id) {
  std::optional<std::string> schemaOfMutation;
  auto work = [&](std::vector<OfflineMutation>& outbox, const std::string&) -> std::optional<std::string> {
    auto it = std::find_if(outbox.begin(), outbox.end(), [&](const OfflineMutation& m) { return m.id == id; });
    if (it == outbox.end()) return std::nullopt;
    *it = it->copyWith({.status = OfflineMutationStatus::synced, .lastError = std::string()});
    schemaOfMutation = it->tenantSchema;
    return schemaOfMutation;
  };
  co_await changeOutbox(work);
  if (schemaOfMutation) {
    co_await StorageService::saveString(lastSyncedKey(*schemaOfMutation), formatLocalDateTime(wallClockNow()));
    co_await refreshSnapshot();
  }
}

async::Task<void> OfflineStoreService::removeMutation(std::string id) {
  auto work = [&](std::vector<OfflineMutation>& outbox, const std::string& schema) -> std::optional<std::string> {
    const auto removed = std::erase_if(outbox, [&](const OfflineMutation& m) { return m.id == id; });
    return removed > 0 ? std::optional(schema) : std::nullopt;
  };
  co_await changeOutbox(work);
}

async::Task<void> OfflineStoreService::resetMutation(std::string id) {
  auto work = [&](std::vector<OfflineMutation>& outbox, const std::string&) -> std::optional<std::string> {
    auto it = std::find_if(outbox.begin(), outbox.end(), [&](const OfflineMutation& m) { return m.id == id; });
    if (it == outbox.end()) return std::nullopt;
    *it = it->copyWith({.status = OfflineMutationStatus::pending, .retryCount = 0, .lastError = std::string()});
    return it->tenantSchema;
  };
  co_await changeOutbox(work);
}

async::Task<void> OfflineStoreService::retryFailedOutbox() {
  auto work = [](std::vector<OfflineMutation>& outbox, const std::string& schema) -> std::optional<std::string> {
    for (auto& mutation : outbox) {
      if (mutation.status == OfflineMutationStatus::failed) {
        mutation = mutation.copyWith({.status = OfflineMutationStatus::pending, .retryCount = 0, .lastError = std::string()});
      }
    }
    return schema;
  };
  co_await changeOutbox(work);
}

async::Task<void> OfflineStoreService::clearFailedOutbox() {
  auto work = [](std::vector<OfflineMutation>& outbox, const std::string& schema) -> std::optional<std::string> {
    std::erase_if(outbox, [](const OfflineMutation& m) { return m.status == OfflineMutationStatus::failed; });
    return schema;
  };
  co_await changeOutbox(work);
}

async::Task<void> OfflineStoreService::removeSynced() {
  // The temporary identifiers of the accepted writes that leave the outbox: their server identifiers are
  // forgotten with them, unless a write that stays still names them.
  std::vector<std::string> forgotten;
  std::string outboxSchema;
  auto change = [&forgotten, &outboxSchema](std::vector<OfflineMutation>& outbox,
                                            const std::string& schema) -> std::optional<std::string> {
    const Timestamp cutOff = wallClockNow() - kSyncedKeptFor;
    auto gone = [cutOff](const OfflineMutation& m) {
      return m.status == OfflineMutationStatus::synced && m.updatedAt <= cutOff;
    };
    for (const auto& m : outbox) {
      if (gone(m) && m.entityId && startsWith(*m.entityId, "-")) forgotten.push_back(*m.entityId);
    }
    std::erase_if(outbox, gone);
    std::erase_if(forgotten, [&outbox](const std::string& id) {
      return std::any_of(outbox.begin(), outbox.end(), [&id](const OfflineMutation& m) { return m.entityId == id; });
    });
    outboxSchema = schema;
    return schema;
  };
  co_await changeOutbox(change);
  for (const auto& id : forgotten) co_await StorageService::remove("offline.ids." + outboxSchema + "." + id);
}

async::Task<std::string> OfflineStoreService::cacheKey(std::string base, std::optional<json> queryParameters) {
  std::string key = co_await tenantSchema() + ":" + base;
  if (queryParameters && !queryParameters->is_null() && !queryParameters->empty()) {
    key += ":" + stableJsonEncode(*queryParameters);
  }
  co_return key;
}

async::Task<void> OfflineStoreService::putCache(std::string key, json data, std::optional<async::Duration> ttl) {
  OfflineCacheEntry entry;
  entry.key = key;
  entry.tenantSchema = co_await tenantSchema();
  entry.data = std::move(data);
  entry.cachedAt = wallClockNow();
  if (ttl) entry.expiresAt = entry.cachedAt + std::chrono::duration_cast<std::chrono::microseconds>(*ttl);
  auto write = StorageService::saveString(cachePreference(key), entry.toJson().dump());
  // The sizes are known without reading the entries; only a cache past its limit is swept.
  std::size_t bytes = 0;
  for (const auto& [name, size] : StorageService::textSizesWithPrefix(std::string(kCacheKey) + ".")) bytes += size;
  co_await std::move(write);
  if (bytes > kCacheByteLimit) co_await sweepCache();
}

async::Task<void> OfflineStoreService::sweepCache() {
  struct Held {
    std::string preference;
    std::size_t bytes;
    Timestamp cachedAt;
  };
  const auto now = wallClockNow();
  std::vector<Held> held;
  std::vector<std::string> gone;
  std::size_t bytes = 0;
  for (auto& [preference, size] : StorageService::textSizesWithPrefix(std::string(kCacheKey) + ".")) {
    std::optional<OfflineCacheEntry> entry;
    try {
      entry = OfflineCacheEntry::fromJson(json::parse(StorageService::getString(preference).value_or("")));
    } catch (const std::exception&) {
      entry.reset();
    }
    if (!entry || entry->isExpired(now)) {
      gone.push_back(std::move(preference));
      continue;
    }
    bytes += size;
    held.push_back({std::move(preference), size, entry->cachedAt});
  }
  std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.cachedAt < b.cachedAt; });
  for (auto it = held.begin(); it != held.end() && bytes > kCacheByteLimit; ++it) {
    bytes -= it->bytes;
    gone.push_back(it->preference);
  }
  for (auto& preference : gone) co_await StorageService::remove(std::move(preference));
}

async::Task<std::optional<OfflineCacheEntry>> OfflineStoreService::getCache(std::string key) {
  const std::string preference = cachePreference(key);
  const auto text = StorageService::getString(preference);
  if (!text || text->empty()) co_return std::nullopt;
  std::optional<OfflineCacheEntry> entry;
  try {
    entry = OfflineCacheEntry::fromJson(json::parse(*text));
  } catch (const std::exception&) {
    entry.reset();
  }
  if (!entry || entry->isExpired(wallClockNow())) {
    co_await StorageService::remove(preference);
    co_return std::nullopt;
  }
  co_return entry;
}

async::Task<void> OfflineStoreService::refreshSnapshot() {
  const SnapshotUpdate none;
  co_await refreshSnapshot(none);
}

async::Task<void> OfflineStoreService::refreshSnapshot(SnapshotUpdate update) {
  const std::string schema = co_await tenantSchema();
  const auto outbox = readOutbox(schema, false);
  std::int64_t pending = 0;
  std::int64_t failed = 0;
  for (const auto& mutation : outbox) {
    if (mutation.status == OfflineMutationStatus::failed) ++failed;
    if (mutation.status == OfflineMutationStatus::pending || mutation.status == OfflineMutationStatus::processing) ++pending;
  }
  OfflineSyncSnapshot next = snapshot_;
  next.pendingCount = update.extraPendingCount + pending;
  next.failedCount = update.extraFailedCount + failed;
  if (update.isOnline) next.isOnline = *update.isOnline;
  if (update.isSyncing) next.isSyncing = *update.isSyncing;
  if (auto stored = StorageService::getString(lastSyncedKey(schema))) {
    if (auto at = parseIsoTimestamp(*stored)) next.lastSyncedAt = *at;
  }
  snapshot_ = next;
  snapshots_.announce(next);
}

namespace {
async::Task<std::string> idKey(std::int64_t temporaryId) {
  co_return "offline.ids." + co_await OfflineStoreService::instance().tenantSchema() + "." + std::to_string(temporaryId);
}
}  // namespace

async::Task<void> OfflineIds::remember(std::int64_t temporaryId, std::int64_t serverId) {
  co_await StorageService::saveString(co_await idKey(temporaryId), std::to_string(serverId));
}

async::Task<std::int64_t> OfflineIds::resolve(std::int64_t id) {
  if (id >= 0) co_return id;
  const auto stored = StorageService::getString(co_await idKey(id));
  if (!stored) co_return id;
  const auto parsed = json_value::integer(json(*stored));
  co_return parsed && trimView(*stored) == *stored ? *parsed : id;
}
