/*
 * Stores writes that wait to be sent as rows of an outbox, keeps cached data as JSON text in
 * preferences, and publishes a snapshot with counts and the last sync time. The service's outbox
 * methods go through inOrder, which holds one lock while it reads the current tenant schema and
 * runs the work, and then hand a job to the database. Changes made through changeOutbox run as one
 * transaction and publish the snapshot again when they report a change. A counter of begun and
 * ended writes tells refreshSnapshot whether the counts it last read still hold. Cached entries
 * are judged by expiry and total size, with the parsing for sweeps and purges done on a separate
 * worker. The functions at the end map temporary identifiers to server ones and hold, drop or
 * release outbox rows.
 */
#include "data/services/offline_store_service.hpp"
#include "data/services/session_queue_scan.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "async/log.hpp"
#include "async/worker.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/json_field_table.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/held_writes.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_outbox.hpp"
#include "data/services/storage_service.hpp"
#include "sql/connection.hpp"
#include "sql/database.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// The numeric value of a status is the index here, so the order must follow the enumerators, and a
// new name also needs the loop bound in offlineMutationStatusFromName raised.
constexpr std::string_view kStatusNames[] = {"pending", "processing", "synced", "failed"};

// A missing key and a null both give nothing, so the caller's default applies. An empty string is
// returned as it is and does not fall back to the default. Other values become text, in the last
// resort their JSON form.
std::optional<std::string> textOf(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return json_value::text(*it).value_or(it->dump());
}

// The fallback is a callable rather than a value, so it runs only when the key is missing or its
// value cannot be read as a time.
template <typename Fallback>
Timestamp timeOr(const json& object, const char* key, Fallback fallback) {
  auto it = object.find(key);
  if (it != object.end()) {
    if (auto at = json_value::timestamp(*it)) return *at;
  }
  return fallback();
}

// The schema is part of the key, so switching tenants does not mix their sync times.
std::string lastSyncedKey(const std::string& schema) {
  return std::string(OfflineStoreService::kLastSyncedKey) + "." + schema;
}

// Bumped when a write of the outbox begins and again when it ends (see `KnownCounts`); never goes back, so
// it holds across a reset of the service.
std::uint64_t outboxWritesBegunAndEnded = 0;

std::string cachePreference(const std::string& key) { return std::string(OfflineStoreService::kCacheKey) + "." + key; }

// Changes ASCII letters only and does not depend on the locale, which is enough for method names:
// "post" becomes "POST".
std::string upperText(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Function-local, so it is made on first use; instance() and reset() work on this same slot.
std::unique_ptr<OfflineStoreService>& offlineStoreSlot() {
  static std::unique_ptr<OfflineStoreService> service;
  return service;
}

}  // namespace

std::string_view offlineMutationStatusName(OfflineMutationStatus status) { return kStatusNames[static_cast<int>(status)]; }

// An unknown or empty name reads as pending. A record without a status therefore ends up as a
// write still to be sent rather than as a finished one.
OfflineMutationStatus offlineMutationStatusFromName(std::string_view name) {
  for (int i = 0; i < 4; ++i) {
    if (kStatusNames[i] == name) return static_cast<OfflineMutationStatus>(i);
  }
  return OfflineMutationStatus::pending;
}

std::string toString(OfflineMutationStatus status) {
  return "OfflineMutationStatus." + std::string(offlineMutationStatusName(status));
}

// Only the id and the path are required; the other fields have defaults, so a sparse record still
// gives a usable mutation.
OfflineMutation OfflineMutation::fromJson(const json& value) {
  requireObject(value, "offline mutation");
  const JsonFields fields(value);
  OfflineMutation mutation;
  mutation.id = fields.requireText("id");
  mutation.path = fields.requireText("path");
  mutation.tenantSchema = textOf(value, "tenant_schema").value_or("public");
  mutation.method = upperText(textOf(value, "method").value_or("POST"));
  // Anything but an object is ignored and leaves the member at its default.
  if (const auto* query = fields.find("query_parameters"); query && query->is_object()) mutation.queryParameters = *query;
  mutation.data = fields.value("data");
  mutation.entityType = textOf(value, "entity_type").value_or("unknown");
  mutation.entityId = textOf(value, "entity_id");
  mutation.operation = textOf(value, "operation").value_or("sync");
  mutation.status = offlineMutationStatusFromName(textOf(value, "status").value_or(""));
  mutation.retryCount = fields.integer("retry_count", 0);
  mutation.lastError = textOf(value, "last_error");
  // The same rule as in enqueueRequest: a write without a key of its own is known by its id.
  mutation.idempotencyKey = textOf(value, "idempotency_key").value_or(mutation.id);
  // Stored rows always hold both times; the clock is read only for a record without them.
  mutation.createdAt = timeOr(value, "created_at", wallClockNow);
  mutation.updatedAt = timeOr(value, "updated_at", wallClockNow);
  return mutation;
}

// A stored time as local ISO 8601 text.
constexpr auto localTimeText = [](Timestamp instant) { return formatLocalDateTime(instant); };

// These keys are the ones OfflineMutation::fromJson reads. A field added to one side must be added
// to the other, or its value is lost when a record is written and read back.
const auto kMutationKeys = std::tuple{
    writtenField("id", &OfflineMutation::id),
    writtenField("tenant_schema", &OfflineMutation::tenantSchema),
    writtenField("method", &OfflineMutation::method),
    writtenField("path", &OfflineMutation::path),
    writtenField("query_parameters", &OfflineMutation::queryParameters, Put::ifSet),
    writtenField("data", &OfflineMutation::data),
    writtenField("entity_type", &OfflineMutation::entityType),
    writtenField("entity_id", &OfflineMutation::entityId, Put::ifSet),
    writtenField("operation", &OfflineMutation::operation),
    writtenField("status", &OfflineMutation::status, Put::always, offlineMutationStatusName),
    writtenField("retry_count", &OfflineMutation::retryCount),
    writtenField("last_error", &OfflineMutation::lastError, Put::ifSet),
    writtenField("idempotency_key", &OfflineMutation::idempotencyKey),
    writtenField("created_at", &OfflineMutation::createdAt, Put::always, localTimeText),
    writtenField("updated_at", &OfflineMutation::updatedAt, Put::always, localTimeText),
};

ordered_json OfflineMutation::toJson() const { return writeFields(*this, kMutationKeys); }

// An unset change keeps the present value, so a field cannot be emptied by leaving it out. Callers
// that clear the last error pass an empty string, which leaves the field set but empty.
OfflineMutation OfflineMutation::copyWith(Changes changes) const {
  OfflineMutation next = *this;
  if (changes.path) next.path = std::move(*changes.path);
  if (changes.queryParameters) next.queryParameters = std::move(*changes.queryParameters);
  if (changes.data) next.data = std::move(*changes.data);
  if (changes.entityId) next.entityId = std::move(*changes.entityId);
  if (changes.status) next.status = *changes.status;
  if (changes.retryCount) next.retryCount = *changes.retryCount;
  if (changes.lastError) next.lastError = std::move(*changes.lastError);
  // A copy is stamped with the clock unless the caller gives a time. Callers that wait for the
  // lock, or change several rows at once, pass a time they read beforehand.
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
  // An entry without a readable time gets the default timestamp, so it sorts before entries cached
  // recently and is among the first to go when the cache is over its limit.
  entry.cachedAt = timeOr(value, "cached_at", [] { return Timestamp{}; });
  if (auto expires = fields.strictOptText("expires_at")) entry.expiresAt = parseIsoTimestamp(*expires);
  return entry;
}

// Must stay in step with the keys OfflineCacheEntry::fromJson reads.
const auto kCacheEntryKeys = std::tuple{
    writtenField("key", &OfflineCacheEntry::key),
    writtenField("tenant_schema", &OfflineCacheEntry::tenantSchema),
    writtenField("data", &OfflineCacheEntry::data),
    writtenField("cached_at", &OfflineCacheEntry::cachedAt, Put::always, localTimeText),
    writtenField("expires_at", &OfflineCacheEntry::expiresAt, Put::ifSet, localTimeText),
};

ordered_json OfflineCacheEntry::toJson() const { return writeFields(*this, kCacheEntryKeys); }

// nlohmann::json keeps object keys sorted, so its compact text is already the canonical one.
std::string stableJsonEncode(const json& value) { return value.dump(); }

OfflineStoreService& OfflineStoreService::instance() {
  auto& service = offlineStoreSlot();
  if (!service) service = std::make_unique<OfflineStoreService>();
  return *service;
}

// Destroys the old service together with its lock, known counts and expiry index. References taken
// from instance() earlier dangle afterwards, and tasks still running on the old service must have
// ended.
void OfflineStoreService::reset() { offlineStoreSlot() = std::make_unique<OfflineStoreService>(); }

async::Task<std::string> OfflineStoreService::tenantSchema() {
  auto schema = co_await StorageService::getCurrentTenantSchema();
  co_return schema ? *schema : std::string("public");
}

async::Task<void> OfflineStoreService::init() {
  co_await sweepCache();
  co_await noteTemporaryIdsInUse();
  co_await refreshSnapshot();
}

// Gathers the identifiers from preference keys under two prefixes and from the outbox rows. The
// outbox query is given no schema, unlike the other reads. A failed read is logged and does not
// stop init.
async::Task<void> OfflineStoreService::noteTemporaryIdsInUse() {
  auto& ids = TemporaryIds::instance();
  ids.noteStoredKeys("offline.ids.");
  ids.noteStoredKeys("offline.docs.");
  auto job = [](sql::Connection& c) { return offline_outbox::temporaryEntityIds(c); };
  try {
    for (const auto id : co_await readOutbox(job, std::vector<std::int64_t>())) ids.noteInUse(id);
  } catch (const std::exception& error) {
    async::logWarning("The temporary identifiers of the offline outbox could not be read: {}", error.what());
  }
}

// The value given as none is the answer when there is no database to read, so callers see an empty
// outbox instead of an error. An exception thrown by the job still reaches the caller.
template <typename Job, typename R>
async::Task<R> OfflineStoreService::readOutbox(Job job, R none) {
  auto database = co_await StorageService::databaseToRead();
  if (!database) co_return none;
  co_return co_await database->run(std::move(job));
}

namespace {

// Runs `job` on the preferences database as a write of the outbox's rows.
template <typename Job, typename R = std::invoke_result_t<Job&, sql::Connection&>>
async::Task<R> writeOutboxRows(Job job) {
  // The known counts hold neither while the write runs nor after it, whether it succeeds or not.
  ++outboxWritesBegunAndEnded;
  // The destructor bumps the counter on every way out, also when the storage cannot be opened.
  // With the counter at 4, a write moves it to 5 and then 6: counts read before it carry 4, counts
  // read during it carry 5, and neither matches afterwards.
  struct Ended {
    ~Ended() { ++outboxWritesBegunAndEnded; }
  } ended;
  auto database = co_await StorageService::database();
  if (!database) throw std::runtime_error("Failed to save on this device: its storage cannot be opened.");
  try {
    co_return co_await database->run(std::move(job));
  } catch (const std::exception& error) {
    // The cause goes to the log alone. Control then leaves the handler and reaches the throw
    // below, so callers get one fixed message whatever went wrong.
    async::logWarning("The offline outbox could not be written: {}", error.what());
  }
  throw std::runtime_error("Failed to save on this device: its storage cannot be written.");
}

}  // namespace

// Only forwards. The work is in a free function because the held_writes functions further down use
// it too, without going through this service's lock.
template <typename Job, typename R>
async::Task<R> OfflineStoreService::writeOutbox(Job job) {
  co_return co_await writeOutboxRows(std::move(job));
}

// The schema is read after the lock is taken, so a call that had to wait works on the tenant that
// is current when its turn comes. refreshSnapshot may come here itself, so it is awaited after
// inOrder has returned and not from inside the work.
template <typename Work>
auto OfflineStoreService::inOrder(Work work) -> decltype(work(std::string())) {
  auto guard = co_await outboxLock_.lock();
  const std::string schema = co_await tenantSchema();
  // The work is held by value in this coroutine's frame. Its own coroutine reads captures from
  // that object, so they must stay alive until it has finished.
  co_return co_await work(schema);
}

async::Task<std::vector<OfflineMutation>> OfflineStoreService::select(offline_outbox::Selection selection,
                                                                       std::optional<std::string> schemaGiven) {
  // A schema given by the caller wins over the current one, which is then read but not used.
  auto work = [this, selection, schemaGiven = std::move(schemaGiven)](std::string current)
      -> async::Task<std::vector<OfflineMutation>> {
    auto job = [schema = schemaGiven.value_or(current), selection](sql::Connection& c) {
      return offline_outbox::list(c, schema, selection);
    };
    co_return co_await readOutbox(job, std::vector<OfflineMutation>());
  };
  co_return co_await inOrder(work);
}

async::Task<std::vector<OfflineMutation>> OfflineStoreService::getOutbox(bool includeSynced) {
  co_return co_await select(includeSynced ? offline_outbox::Selection::all : offline_outbox::Selection::notSynced);
}

// Takes the same lock as the queueing methods, so the count falls before or after an enqueue and
// not in the middle of one.
async::Task<SessionQueueCounts> OfflineStoreService::countSessionWrites(std::int64_t sessionId) {
  auto work = [sessionId](std::string schema) -> async::Task<SessionQueueCounts> {
    auto job = [schema, sessionId](sql::Connection& c) { return session_queue_scan::outbox(c, schema, sessionId); };
    co_return co_await readOutbox(job, SessionQueueCounts());
  };
  co_return co_await inOrder(work);
}

async::Task<std::vector<OfflineMutation>> OfflineStoreService::getPendingOutbox(std::optional<std::string> schema) {
  co_return co_await select(offline_outbox::Selection::waiting, std::move(schema));
}

// Looks through the waiting rows one by one and returns the id of the row, not the key. The two
// differ when the request brought its own key: a row with id "a" queued under key "k" is found by
// "k" and gives "a".
async::Task<std::optional<std::string>> OfflineStoreService::waitingUnder(std::string key, std::optional<std::string> schema) {
  for (const auto& mutation : co_await getPendingOutbox(std::move(schema))) {
    if (mutation.idempotencyKey == key) co_return mutation.id;
  }
  co_return std::nullopt;
}

async::Task<std::vector<OfflineMutation>> OfflineStoreService::getFailedOutbox() {
  co_return co_await select(offline_outbox::Selection::failed);
}

// Pending and processing both count as waiting. A synced, failed or missing row gives nothing, as
// does a device with no database to read.
async::Task<std::optional<OfflineMutation>> OfflineStoreService::getWaitingMutation(std::string id) {
  auto work = [this, id = std::move(id)](std::string schema) -> async::Task<std::optional<OfflineMutation>> {
    auto job = [schema, id](sql::Connection& c) -> std::optional<OfflineMutation> {
      auto found = offline_outbox::find(c, schema, id);
      if (!found || (found->status != OfflineMutationStatus::pending && found->status != OfflineMutationStatus::processing)) {
        return std::nullopt;
      }
      return found;
    };
    co_return co_await readOutbox(job, std::optional<OfflineMutation>());
  };
  co_return co_await inOrder(work);
}

async::Task<bool> OfflineStoreService::hasUnacceptedWrite(std::string entityType, std::string entityId,
                                                            std::optional<std::string> schemaGiven) {
  auto work = [this, entityType = std::move(entityType), entityId = std::move(entityId),
               schemaGiven = std::move(schemaGiven)](std::string current) -> async::Task<bool> {
    auto job = [schema = schemaGiven.value_or(current), entityType, entityId](sql::Connection& c) {
      return offline_outbox::holdsUnacceptedWrite(c, schema, entityType, entityId);
    };
    // With no database to read there can be no stored write to report, so the answer is false.
    co_return co_await readOutbox(job, false);
  };
  co_return co_await inOrder(work);
}

// Answers for a whole entity type in one query, which spares a caller with many entities a lock
// and a read for each of them.
async::Task<std::set<std::string>> OfflineStoreService::entitiesWithUnacceptedWrites(
    std::string entityType, std::optional<std::string> schemaGiven) {
  auto work = [this, entityType = std::move(entityType),
               schemaGiven = std::move(schemaGiven)](std::string current) -> async::Task<std::set<std::string>> {
    auto job = [schema = schemaGiven.value_or(current), entityType](sql::Connection& c) {
      return offline_outbox::entitiesWithUnacceptedWrites(c, schema, entityType);
    };
    co_return co_await readOutbox(job, std::set<std::string>());
  };
  co_return co_await inOrder(work);
}

// Builds the row, stores it under the lock and publishes the new counts. A failure to store is
// thrown, so a returned id means the row was written.
async::Task<std::string> OfflineStoreService::enqueueRequest(Request request) {
  // Made before the wait for the schema, so the queued time is the call's.
  const Timestamp now = wallClockNow();
  OfflineMutation mutation;
  // Uses the operation before it is moved into the mutation a few lines below, so this line has to
  // stay ahead of that one.
  mutation.id = WriteKey::queuedKey(request.operation, now);
  mutation.method = upperText(request.method);
  mutation.path = std::move(request.path);
  mutation.data = std::move(request.data);
  mutation.entityType = std::move(request.entityType);
  mutation.entityId = std::move(request.entityId);
  mutation.operation = std::move(request.operation);
  // A key given by the caller lets waitingUnder find the row by a name the caller already knows;
  // otherwise the row's id serves as the key.
  mutation.idempotencyKey = request.idempotencyKey ? std::move(*request.idempotencyKey) : mutation.id;
  mutation.createdAt = now;
  mutation.updatedAt = now;
  // Copied here because the mutation is moved into the work below, and the id is still needed for
  // the return value.
  const std::string id = mutation.id;
  if (mutation.entityId) {
    // An entity id that reads as a negative number, such as "-12", is a temporary identifier and
    // is noted as in use before the row is stored. Ids such as "57" or plain words are passed
    // over.
    if (const auto temporary = json_value::integer(json(*mutation.entityId)); temporary && *temporary < 0) {
      TemporaryIds::instance().noteInUse(*temporary);
    }
  }
  // The mutation is moved on into the job, so this work can run only once. The tenant is settled
  // here, under the lock: the request's own, or else the current one.
  auto work = [this, mutation = std::move(mutation),
               given = std::move(request.tenantSchema)](std::string current) mutable -> async::Task<bool> {
    const std::string schema = given.value_or(current);
    mutation.tenantSchema = schema;
    // The row's text is made on the worker.
    auto job = [schema, mutation = std::move(mutation)](sql::Connection& c) {
      offline_outbox::insert(c, schema, mutation);
      return true;
    };
    co_return co_await writeOutbox(std::move(job));
  };
  co_await inOrder(std::move(work));
  co_await refreshSnapshot();
  co_return id;
}

// One change of the business's outbox in one job; `change(connection, schema)` tells whether it changed
// anything, and only then is the snapshot published again.
template <typename Change>
async::Task<bool> OfflineStoreService::changeOutbox(Change change) {
  // The change is moved from the work into the job, so a work object made here must not be run a
  // second time.
  auto work = [this, change = std::move(change)](std::string schema) mutable -> async::Task<bool> {
    auto job = [schema, change = std::move(change)](sql::Connection& c) mutable {
      // What a change reads and what it then writes belong to one transaction, so a status checked
      // by find still holds when replace runs.
      return c.transaction([&] { return change(c, schema); });
    };
    co_return co_await writeOutbox(std::move(job));
  };
  // The lock is released once this returns, which lets the refresh on the next line take it again
  // to read the counts.
  const bool changed = co_await inOrder(std::move(work));
  if (changed) co_await refreshSnapshot();
  co_return changed;
}

// Stores the caller's copy as it stands, without merging it with what the row holds by now. The
// row is looked up under the current schema, not under the one named in the mutation.
async::Task<void> OfflineStoreService::updateMutation(OfflineMutation mutation) {
  auto change = [mutation = std::move(mutation)](sql::Connection& c, const std::string& schema) {
    return offline_outbox::replace(c, schema, mutation);
  };
  co_await changeOutbox(std::move(change));
}

async::Task<std::optional<OfflineMutation>> OfflineStoreService::claimWaitingMutation(std::string id) {
  // The job can report only whether something changed, so the claimed row travels back through
  // this shared object. It stays empty when nothing was claimed.
  auto claimed = std::make_shared<std::optional<OfflineMutation>>();
  auto change = [id = std::move(id), claimed](sql::Connection& c, const std::string& schema) {
    auto found = offline_outbox::find(c, schema, id);
    // A row already in processing may be claimed again, so a write whose sending was broken off is
    // not stuck in that status. Synced and failed rows are refused.
    if (!found || (found->status != OfflineMutationStatus::pending && found->status != OfflineMutationStatus::processing)) {
      return false;
    }
    OfflineMutation processing = found->copyWith({.status = OfflineMutationStatus::processing});
    if (!offline_outbox::replace(c, schema, processing)) return false;
    *claimed = std::move(processing);
    return true;
  };
  co_await changeOutbox(std::move(change));
  co_return std::move(*claimed);
}

// The row is kept with the status synced and its error emptied; removeSynced drops it later. When
// the row is already gone, nothing changes and no snapshot is published.
async::Task<void> OfflineStoreService::markSynced(std::string id) {
  // Read before the wait for the lock, so the recorded time is that of the call and not of the
  // database write.
  const Timestamp now = wallClockNow();
  auto change = [id = std::move(id), now](sql::Connection& c, const std::string& schema) {
    auto found = offline_outbox::find(c, schema, id);
    if (!found) return false;
    return offline_outbox::replace(
        c, schema, found->copyWith({.status = OfflineMutationStatus::synced, .lastError = std::string(), .updatedAt = now}));
  };
  // The snapshot reads the time off the synced row; the preference keeps it once the row is dropped and is
  // written by `removeSynced`, which ends every push pass, rather than for every accepted write.
  co_await changeOutbox(std::move(change));
}

async::Task<void> OfflineStoreService::removeMutation(std::string id) {
  auto change = [id = std::move(id)](sql::Connection& c, const std::string& schema) {
    return offline_outbox::remove(c, schema, id);
  };
  co_await changeOutbox(std::move(change));
}

// Does not look at the present status: a row found under this id goes back to pending with no
// retries counted and an empty error.
async::Task<void> OfflineStoreService::resetMutation(std::string id) {
  const Timestamp now = wallClockNow();
  auto change = [id = std::move(id), now](sql::Connection& c, const std::string& schema) {
    auto found = offline_outbox::find(c, schema, id);
    if (!found) return false;
    return offline_outbox::replace(c, schema,
                                   found->copyWith({.status = OfflineMutationStatus::pending, .retryCount = 0,
                                                    .lastError = std::string(), .updatedAt = now}));
  };
  co_await changeOutbox(std::move(change));
}

// Puts the failed rows back in one transaction and gives them the same update time.
async::Task<void> OfflineStoreService::retryFailedOutbox() {
  const Timestamp now = wallClockNow();
  auto change = [now](sql::Connection& c, const std::string& schema) {
    for (const auto& mutation : offline_outbox::list(c, schema, offline_outbox::Selection::failed)) {
      offline_outbox::replace(c, schema,
                              mutation.copyWith({.status = OfflineMutationStatus::pending, .retryCount = 0,
                                                 .lastError = std::string(), .updatedAt = now}));
    }
    return true;  // published also when nothing had failed
  };
  co_await changeOutbox(std::move(change));
}

async::Task<void> OfflineStoreService::clearFailedOutbox() {
  auto change = [](sql::Connection& c, const std::string& schema) {
    offline_outbox::removeFailed(c, schema);
    // Reports a change whatever was removed, so the snapshot is published in any case.
    return true;
  };
  co_await changeOutbox(std::move(change));
}

// Merges the changes into the data of a write that is still pending. Once a row has been claimed
// it is left alone and the answer is false, so the caller knows the changes did not reach the
// queued write.
async::Task<bool> OfflineStoreService::overlayPendingData(std::string id, nlohmann::json changes,
                                                            std::optional<std::string> schemaGiven) {
  const Timestamp now = wallClockNow();
  auto change = [id = std::move(id), changes = std::move(changes), now,
                 schemaGiven = std::move(schemaGiven)](sql::Connection& c, const std::string& current) {
    const std::string& schema = schemaGiven ? *schemaGiven : current;
    auto found = offline_outbox::find(c, schema, id);
    if (!found || found->status != OfflineMutationStatus::pending) return false;
    // Data that is not an object has no keys to merge into, so the merge starts from an empty
    // object and the old value is dropped.
    nlohmann::json data = found->data.is_object() ? found->data : nlohmann::json::object();
    if (changes.is_object()) {
      // The merge covers top-level keys only and replaces their values whole: {"a":1,"b":{"c":2}}
      // with {"b":{"d":3}} gives {"a":1,"b":{"d":3}}.
      for (const auto& [key, value] : changes.items()) data[key] = value;
    }
    return offline_outbox::replace(c, schema, found->copyWith({.data = std::move(data), .updatedAt = now}));
  };
  co_return co_await changeOutbox(std::move(change));
}

// The row is marked synced instead of being deleted, so it stops being pending at once and leaves
// with a later removeSynced. False means that the row was gone or no longer pending, and so was
// not cancelled.
async::Task<bool> OfflineStoreService::cancelPending(std::string id, std::optional<std::string> schemaGiven) {
  const Timestamp now = wallClockNow();
  auto change = [id = std::move(id), now, schemaGiven = std::move(schemaGiven)](sql::Connection& c,
                                                                              const std::string& current) {
    const std::string& schema = schemaGiven ? *schemaGiven : current;
    auto found = offline_outbox::find(c, schema, id);
    if (!found || found->status != OfflineMutationStatus::pending) return false;
    return offline_outbox::replace(c, schema, found->copyWith({.status = OfflineMutationStatus::synced, .updatedAt = now}));
  };
  co_return co_await changeOutbox(std::move(change));
}

async::Task<void> OfflineStoreService::removeSynced() {
  // The temporary identifiers of the accepted writes that leave the outbox: their server identifiers are
  // forgotten with them, unless a write that stays still names them.
  const Timestamp cutOff = wallClockNow() - kSyncedKeptFor;
  // The job fills these three shared objects, and they are read after changeOutbox has returned.
  // They must outlive the job, which holds its own references.
  auto forgotten = std::make_shared<std::vector<std::string>>();
  auto outboxSchema = std::make_shared<std::string>();
  auto lastSynced = std::make_shared<std::optional<Timestamp>>();
  // The latest sync time is read before the rows are removed, because the removal may take the
  // very row that holds it.
  auto change = [cutOff, forgotten, outboxSchema, lastSynced](sql::Connection& c, const std::string& schema) {
    *lastSynced = offline_outbox::counts(c, schema).lastSynced;
    *forgotten = offline_outbox::removeSyncedBefore(c, schema, cutOff);
    *outboxSchema = schema;
    return true;
  };
  co_await changeOutbox(std::move(change));
  // The time of the latest accepted write outlives its row.
  if (*lastSynced) {
    const std::string key = lastSyncedKey(*outboxSchema);
    const auto stored = StorageService::getString(key);
    const auto storedAt = stored ? parseIsoTimestamp(*stored) : std::nullopt;
    // The stored time moves forward only. With 10:00 stored, a latest row of 09:00 changes nothing
    // and one of 11:00 is saved; a stored text that cannot be read is replaced.
    if (!storedAt || *storedAt < **lastSynced) co_await StorageService::saveString(key, formatLocalDateTime(**lastSynced));
  }
  // The key has to be built exactly as idKey builds it, or the stored server identifiers would
  // stay behind.
  for (const auto& id : *forgotten) co_await StorageService::remove("offline.ids." + *outboxSchema + "." + id);
}

namespace {

// Schema "north", base "orders" and parameters {"page":2} give north:orders:{"page":2}. Null or
// empty parameters add nothing, so they share the key of a call without parameters.
std::string cacheKeyOf(const std::string& schema, const std::string& base, const std::optional<json>& queryParameters) {
  std::string key = schema + ":" + base;
  if (queryParameters && !queryParameters->is_null() && !queryParameters->empty()) {
    key += ":" + stableJsonEncode(*queryParameters);
  }
  return key;
}

}  // namespace

async::Task<std::string> OfflineStoreService::cacheKey(std::string base, std::optional<json> queryParameters) {
  const std::string schema = co_await tenantSchema();
  co_return cacheKeyOf(schema, base, queryParameters);
}

// Takes the schema from the given scope, so it needs no wait, and agrees with cacheKey for the
// same schema. An empty schema counts as missing here and becomes "public".
std::string OfflineStoreService::cacheKeyIn(const BusinessScope& scope, std::string base,
                                            std::optional<json> queryParameters) {
  const std::string schema = scope.schema && !scope.schema->empty() ? *scope.schema : std::string("public");
  return cacheKeyOf(schema, base, queryParameters);
}

// The key is used as given; callers that want it bound to a tenant build it with cacheKey or
// cacheKeyIn. The schema argument only labels the entry and does not alter the key.
async::Task<void> OfflineStoreService::putCache(std::string key, json data, std::optional<async::Duration> ttl,
                                                std::optional<std::string> schema) {
  OfflineCacheEntry entry;
  entry.key = key;
  if (schema) {
    entry.tenantSchema = std::move(*schema);
  } else {
    entry.tenantSchema = co_await tenantSchema();
  }
  entry.data = std::move(data);
  entry.cachedAt = wallClockNow();
  if (ttl) entry.expiresAt = entry.cachedAt + std::chrono::duration_cast<std::chrono::microseconds>(*ttl);
  const std::string preference = cachePreference(key);
  // The expiry index has to follow the entry being stored. Without the erase, the expiry of an
  // earlier copy would let purgeExpiredCache remove a new copy that has none.
  if (entry.expiresAt) {
    cacheExpiries_[preference] = *entry.expiresAt;
  } else {
    cacheExpiries_.erase(preference);
  }
  auto write = StorageService::saveString(preference, entry.toJson().dump());
  // The sizes are known without reading the entries; only a cache past its limit is swept.
  std::size_t bytes = 0;
  for (const auto& [name, size] : StorageService::textSizesWithPrefix(std::string(kCacheKey) + ".")) bytes += size;
  co_await std::move(write);
  if (bytes > kCacheByteLimit) co_await sweepCache();
}

namespace {

// A copy of one stored entry, taken before the worker runs, so that judging the entries needs no
// access to storage.
struct HeldCacheEntry {
  std::string preference;
  std::size_t bytes = 0;
  std::string text;
};

// The entries a sweep removes: the expired and unreadable ones, then, while the rest hold more than the
// limit, the one cached longest ago.
std::vector<std::string> entriesToSweep(std::vector<HeldCacheEntry>& entries, Timestamp now) {
  struct Kept {
    std::string preference;
    std::size_t bytes;
    Timestamp cachedAt;
  };
  std::vector<Kept> kept;
  std::vector<std::string> gone;
  std::size_t bytes = 0;
  for (auto& held : entries) {
    std::optional<OfflineCacheEntry> entry;
    try {
      entry = OfflineCacheEntry::fromJson(json::parse(held.text));
    } catch (const std::exception&) {
      entry.reset();
    }
    // Swapping with an empty string gives the memory back at once, while clearing would keep the
    // capacity. Large texts are thus freed one after another as the loop goes on.
    std::string().swap(held.text);
    if (!entry || entry->isExpired(now)) {
      gone.push_back(std::move(held.preference));
      continue;
    }
    bytes += held.bytes;
    kept.push_back({std::move(held.preference), held.bytes, entry->cachedAt});
  }
  // Ordered by the time of caching; reading an entry does not make it younger.
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.cachedAt < b.cachedAt; });
  // Stops as soon as the rest fits. With a limit of 100 bytes and entries of 60, 50 and 30, oldest
  // first, the total of 140 drops to 80 after the first removal and the other two stay. A total
  // equal to the limit is accepted.
  for (auto it = kept.begin(); it != kept.end() && bytes > OfflineStoreService::kCacheByteLimit; ++it) {
    bytes -= it->bytes;
    gone.push_back(it->preference);
  }
  return gone;
}

// Entries may be large (a report of thousands of rows): they are read off the UI thread.
std::shared_ptr<async::Worker> sweepWorker() {
  // Made on first use and shared by sweepCache and purgeExpiredCache.
  static const auto worker = std::make_shared<async::Worker>("offline cache sweep");
  return worker;
}

}  // namespace

async::Task<void> OfflineStoreService::sweepCache() {
  std::vector<HeldCacheEntry> entries;
  for (auto& [preference, size] : StorageService::textSizesWithPrefix(std::string(kCacheKey) + ".")) {
    std::string text = StorageService::getString(preference).value_or("");
    entries.push_back({std::move(preference), size, std::move(text)});
  }
  // With nothing stored, the worker is not even created.
  if (entries.empty()) co_return;
  const Timestamp now = wallClockNow();
  const std::shared_ptr<async::Worker> worker = sweepWorker();
  std::map<std::string, std::size_t> examined;
  // The sizes are noted before the examination, which moves the names out of the entries and
  // leaves them unusable for a later lookup.
  for (const auto& entry : entries) examined.emplace(entry.preference, entry.bytes);
  // The entries are captured by reference. They live in this coroutine's frame, which waits for
  // the worker on the next line.
  auto examine = [&entries, now] { return entriesToSweep(entries, now); };
  std::vector<std::string> gone = co_await worker->run(examine);
  // An entry written again while the others were read is not the one that was judged.
  std::map<std::string, std::size_t> current;
  for (auto& [preference, size] : StorageService::textSizesWithPrefix(std::string(kCacheKey) + ".")) {
    current.emplace(std::move(preference), size);
  }
  for (auto& preference : gone) {
    const auto found = current.find(preference);
    // The size serves to recognise the judged entry: one judged at 812 bytes that now has 900 was
    // written again and stays. An entry that has disappeared needs no removal.
    if (found == current.end() || found->second != examined[preference]) continue;
    co_await StorageService::remove(std::move(preference));
  }
}

// The first call for a prefix reads the stored entries to learn their expiry times; later calls
// walk the index in memory and touch storage only to remove what has expired.
async::Task<void> OfflineStoreService::purgeExpiredCache(std::string keyPrefix) {
  const std::string prefix = cachePreference(keyPrefix);
  if (!indexedCachePrefixes_.contains(prefix)) {
    // Entries stored before this process wrote any: read once, off the UI thread.
    std::vector<std::pair<std::string, std::string>> stored;
    for (auto& [preference, size] : StorageService::textSizesWithPrefix(prefix)) {
      // An entry already in the index has a known expiry, so its text need not be loaded and
      // parsed.
      if (cacheExpiries_.contains(preference)) continue;
      stored.emplace_back(preference, StorageService::getString(preference).value_or(""));
    }
    auto read = [&stored] {
      std::vector<std::pair<std::string, std::optional<Timestamp>>> expiries;
      for (auto& [preference, text] : stored) {
        std::optional<Timestamp> expiry = Timestamp{};  // unreadable: gone at once
        try {
          expiry = OfflineCacheEntry::fromJson(json::parse(text)).expiresAt;
        } catch (const std::exception&) {
        }
        std::string().swap(text);
        expiries.emplace_back(preference, expiry);
      }
      return expiries;
    };
    const auto expiries = co_await sweepWorker()->run(read);
    for (const auto& [preference, expiry] : expiries) {
      // A copy written while the others were read keeps the expiry it was written with.
      if (expiry && !cacheExpiries_.contains(preference)) cacheExpiries_.emplace(preference, *expiry);
    }
    // Marked after the worker has answered, so if the reading throws, the next call for this
    // prefix tries again.
    indexedCachePrefixes_.insert(prefix);
  }
  const Timestamp now = wallClockNow();
  std::vector<std::string> gone;
  // The index is sorted, so names with the same prefix lie side by side: the walk starts at the
  // first of them and ends at the first name without the prefix.
  for (auto it = cacheExpiries_.lower_bound(prefix); it != cacheExpiries_.end() && it->first.starts_with(prefix);) {
    if (now > it->second) {
      // Names are collected here and removed from storage after the loop. Waiting inside it would
      // let other tasks change the index while the iterator is in use.
      gone.push_back(it->first);
      it = cacheExpiries_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& preference : gone) co_await StorageService::remove(std::move(preference));
}

// Reading also tidies up: an expired or unreadable entry is removed and reported as missing, so a
// caller sees either a valid entry or nothing.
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
    co_await removeCache(std::move(key));
    co_return std::nullopt;
  }
  co_return entry;
}

async::Task<void> OfflineStoreService::removeCache(std::string key) {
  const std::string preference = cachePreference(key);
  // The index entry goes with the stored one, so a later purge does not come back to a name that
  // is already gone.
  cacheExpiries_.erase(preference);
  co_await StorageService::remove(preference);
}

async::Task<void> OfflineStoreService::refreshSnapshot() {
  const SnapshotUpdate none;
  co_await refreshSnapshot(none);
}

// Adds the outbox counts to the extra counts passed in by callers, settles the last sync time and
// announces the result. Fields missing from the update keep their earlier values.
async::Task<void> OfflineStoreService::refreshSnapshot(SnapshotUpdate update) {
  std::string schema = co_await tenantSchema();
  offline_outbox::Counts counts;
  // The last counts are reused without a lock or a query only if the tenant, the storage version
  // and the write counter are all unchanged; a difference in one of them forces a new read.
  if (knownCounts_ && knownCounts_->schema == schema && knownCounts_->storageVersion == StorageService::outboxVersion() &&
      knownCounts_->writes == outboxWritesBegunAndEnded) {
    counts = knownCounts_->counts;
  } else {
    auto work = [this, &schema](std::string current) -> async::Task<offline_outbox::Counts> {
      // The tenant may have changed during the wait for the lock. The outer schema is set to the
      // one actually counted, so the steps below do not combine counts of one tenant with the sync
      // time of another.
      schema = current;
      // Taken before the read: a write or a clear that begins meanwhile changes them, and the counts read
      // are then not kept.
      KnownCounts read;
      read.schema = current;
      read.storageVersion = StorageService::outboxVersion();
      read.writes = outboxWritesBegunAndEnded;
      auto job = [current](sql::Connection& c) { return offline_outbox::counts(c, current); };
      read.counts = co_await readOutbox(job, offline_outbox::Counts());
      knownCounts_ = read;
      co_return read.counts;
    };
    counts = co_await inOrder(std::move(work));
  }
  // Another tenant starts with extra counts of zero, but the ticket is carried over, so a count
  // taken before the last accepted one is still recognised as old.
  if (queueCounts_.schema != schema) queueCounts_ = QueueCounts{.schema = schema, .ticket = queueCounts_.ticket};
  if (update.extraPendingCount || update.extraFailedCount) {
    const std::uint64_t countedAt = update.queueCountedAt ? *update.queueCountedAt : queueCountTicket();
    // Counts may arrive out of order. After a count with ticket 7, one with ticket 5 is ignored,
    // while another with 7 or higher replaces it.
    if (countedAt >= queueCounts_.ticket) {
      queueCounts_.ticket = countedAt;
      // The two extra counts are replaced as a pair: if the update gives only one of them, the
      // other becomes zero.
      queueCounts_.pending = update.extraPendingCount.value_or(0);
      queueCounts_.failed = update.extraFailedCount.value_or(0);
    }
  }
  // Starts from the last snapshot, so the online and syncing flags stay as they were unless the
  // update sets them.
  OfflineSyncSnapshot next = snapshot_;
  next.pendingCount = queueCounts_.pending + counts.waiting;
  next.failedCount = queueCounts_.failed + counts.failed;
  if (update.isOnline) next.isOnline = *update.isOnline;
  if (update.isSyncing) next.isSyncing = *update.isSyncing;
  if (auto stored = StorageService::getString(lastSyncedKey(schema))) {
    if (auto at = parseIsoTimestamp(*stored)) next.lastSyncedAt = *at;
  }
  // The later of the two times wins. With 09:00 in the preference and a synced row of 10:30, the
  // snapshot shows 10:30; the preference catches up when removeSynced runs.
  if (counts.lastSynced && (!next.lastSyncedAt || *next.lastSyncedAt < *counts.lastSynced)) {
    next.lastSyncedAt = counts.lastSynced;
  }
  // Kept before it is announced, so that code run by the announcement finds the same state in the
  // service.
  snapshot_ = next;
  snapshots_.announce(next);
}

namespace {
// The tenant is part of the key, because the same temporary number may stand for different records
// under different tenants.
async::Task<std::string> idKey(std::int64_t temporaryId) {
  co_return "offline.ids." + co_await OfflineStoreService::instance().tenantSchema() + "." + std::to_string(temporaryId);
}
}  // namespace

async::Task<void> OfflineIds::remember(std::int64_t temporaryId, std::int64_t serverId) {
  co_await StorageService::saveString(co_await idKey(temporaryId), std::to_string(serverId));
}

// Ids of zero and above are returned unchanged. With "812" stored for -5, the result is 812;
// without a stored value it is -5 again, so a negative result tells the caller that no server
// identifier is known yet.
async::Task<std::int64_t> OfflineIds::resolve(std::int64_t id) {
  if (id >= 0) co_return id;
  const auto stored = StorageService::getString(co_await idKey(id));
  if (!stored) co_return id;
  const auto parsed = json_value::integer(json(*stored));
  // The text has to be a plain number: one with spaces around it is refused even if it could be
  // parsed, and the temporary id is returned instead.
  co_return parsed && trimView(*stored) == *stored ? *parsed : id;
}

// ---- writes held for a user (held_writes.hpp) ----

namespace held_writes {

// Runs as a write of the outbox, so counts known before it are read anew at the next refresh. It
// publishes no snapshot itself.
async::Task<void> holdOutbox(std::string prefix) {
  auto job = [prefix = std::move(prefix)](sql::Connection& c) { holdRows(c, "offline_outbox", prefix); };
  co_await writeOutboxRows(std::move(job));
}

// Deletes the current tenant's rows that are not held, whether waiting, failed or synced, and
// returns their ids so that the caller knows which writes are gone.
async::Task<std::vector<std::string>> dropOutbox() {
  std::string schema = co_await OfflineStoreService::instance().tenantSchema();
  auto job = [schema = std::move(schema)](sql::Connection& c) {
    return c.transaction([&] {
      const sql::SqlValue args[] = {sql::SqlValue(schema)};
      // The select and the delete share this one condition and run in one transaction, so the
      // returned ids are those of the deleted rows.
      const char* const unheld = "FROM \"offline_outbox\" WHERE \"tenant_schema\" = ?1 AND \"status\" NOT LIKE 'held:%'";
      std::vector<std::string> ids;
      for (const auto& row : c.select(std::string("SELECT \"id\" ") + unheld, args)) ids.push_back(row["id"].asText());
      c.execute(std::string("DELETE ") + unheld, args);
      return ids;
    });
  };
  co_return co_await writeOutboxRows(std::move(job));
}

// The result tells whether the given tenant still has held rows after this release, that is, rows
// the given prefix did not free.
async::Task<bool> releaseOutbox(std::string prefix, std::string schema) {
  auto job = [prefix = std::move(prefix), schema = std::move(schema)](sql::Connection& c) {
    releaseRows(c, "offline_outbox", prefix);
    const sql::SqlValue args[] = {sql::SqlValue(schema)};
    return !c.select("SELECT 1 FROM \"offline_outbox\" WHERE \"tenant_schema\" = ?1 AND \"status\" LIKE 'held:%' LIMIT 1", args)
                .empty();
  };
  const bool othersHeld = co_await writeOutboxRows(std::move(job));
  // Released rows may count as waiting or failed again, so the snapshot is published anew.
  co_await OfflineStoreService::instance().refreshSnapshot();
  co_return othersHeld;
}

}  // namespace held_writes

// Looks in both places where a write can wait: the outbox, by idempotency key, and then the local
// sync queue, by the id of its items. A match in the outbox spares the second read.
async::Task<bool> writeWaitsOnDevice(std::string key) {
  if (co_await OfflineStoreService::instance().waitingUnder(key)) co_return true;
  for (const auto& row : co_await LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()) {
    if (json_value::text(JsonFields(row).value("id")) == key) co_return true;
  }
  co_return false;
}
