#pragma once
// The offline store of the current business, kept in the preferences store:
//
//  - the outbox: HTTP writes made while the server was out of reach, waiting for the sync service, per
//    business (schema);
//  - the offline cache: JSON copies with an optional expiry, under "offline.cache." + cache key;
//  - the sync snapshot: waiting and failed counts of both offline queues, the online and syncing flags and
//    the time of the last accepted outbox write, published to the sync status indicator;
//  - `OfflineIds`: the server identifier of each temporary identifier whose create was accepted.
//
// The outbox is a table of the preferences database, one row per queued write (offline_outbox.hpp); its
// statements run on that database's worker, never on the UI thread. The operations on the outbox run one
// at a time in call order, and a change must reach the device: a write that cannot be stored fails to its
// caller ("Failed to …") instead of living on in memory.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/saved_or_kept.hpp"  // what a write that waits here says
#include "data/services/session_queue_scan.hpp"

namespace sql {
class Connection;
}
namespace offline_outbox {
enum class Selection;
// A business's outbox rows as counted by `offline_outbox::counts`.
struct Counts {
  std::int64_t waiting = 0;  // pending and processing
  std::int64_t failed = 0;
  std::optional<Timestamp> lastSynced;  // the latest change of a synced row
};
}  // namespace offline_outbox

enum class OfflineMutationStatus { pending, processing, synced, failed };

// "pending", "processing", "synced", "failed".
std::string_view offlineMutationStatusName(OfflineMutationStatus status);
// The member of that name; `pending` for any other text.
OfflineMutationStatus offlineMutationStatusFromName(std::string_view name);
// "OfflineMutationStatus.pending", …
std::string toString(OfflineMutationStatus status);

// One queued write. A value: changes make new values.
struct OfflineMutation {
  std::string id;
  std::string tenantSchema = "public";
  std::string method = "POST";
  std::string path;
  std::optional<nlohmann::json> queryParameters;  // an object
  nlohmann::json data;
  std::string entityType = "unknown";
  std::optional<std::string> entityId;
  std::string operation = "sync";
  OfflineMutationStatus status = OfflineMutationStatus::pending;
  std::int64_t retryCount = 0;
  std::optional<std::string> lastError;
  std::string idempotencyKey;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Throws JsonReadError when the value is no object or its "id" or "path" is not a text.
  static OfflineMutation fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  // What `copyWith` may change; what is not given stays, and `updatedAt` becomes now unless given.
  struct Changes {
    std::optional<std::string> path = std::nullopt;
    std::optional<nlohmann::json> queryParameters = std::nullopt;
    std::optional<nlohmann::json> data = std::nullopt;
    std::optional<std::string> entityId = std::nullopt;
    std::optional<OfflineMutationStatus> status = std::nullopt;
    std::optional<std::int64_t> retryCount = std::nullopt;
    std::optional<std::string> lastError = std::nullopt;
    std::optional<Timestamp> updatedAt = std::nullopt;
  };
  OfflineMutation copyWith(Changes changes) const;

  bool operator==(const OfflineMutation&) const = default;
};

struct OfflineCacheEntry {
  std::string key;
  std::string tenantSchema = "public";
  nlohmann::json data;
  Timestamp cachedAt{};
  std::optional<Timestamp> expiresAt;

  // Throws JsonReadError when the value is no object, has no text "key", or an "expires_at" that is
  // neither null nor a text.
  static OfflineCacheEntry fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool isExpired(Timestamp now) const { return expiresAt && now > *expiresAt; }
};

struct OfflineSyncSnapshot {
  bool isOnline = true;
  bool isSyncing = false;
  std::int64_t pendingCount = 0;
  std::int64_t failedCount = 0;
  std::optional<Timestamp> lastSyncedAt;

  bool operator==(const OfflineSyncSnapshot&) const = default;
};

// The JSON text of a value with the keys of every object in ascending order, compact.
std::string stableJsonEncode(const nlohmann::json& value);

class OfflineStoreService {
 public:
  static constexpr const char* kLastSyncedKey = "offline.last_synced_at";
  static constexpr const char* kCacheKey = "offline.cache";
  static constexpr std::chrono::seconds kSyncedKeptFor{604800};
  // The cache entries of every business together hold at most this many bytes of text; the entries cached
  // longest ago make room.
  static constexpr std::size_t kCacheByteLimit = 8 * 1024 * 1024;

  static OfflineStoreService& instance();
  static void reset();

  OfflineStoreService() = default;
  OfflineStoreService(const OfflineStoreService&) = delete;
  OfflineStoreService& operator=(const OfflineStoreService&) = delete;

  // The current business's schema name as stored, "public" when none is.
  async::Task<std::string> tenantSchema();
  async::Task<void> init();

  // Outbox.
  async::Task<std::vector<OfflineMutation>> getOutbox(bool includeSynced = false);
  // The waiting and failed sales and drawer entries of one cash session, counted in SQL.
  async::Task<SessionQueueCounts> countSessionWrites(std::int64_t sessionId);
  // Pending and processing, oldest created first. In the outbox of `schema`, or of the current business
  // when none is given.
  async::Task<std::vector<OfflineMutation>> getPendingOutbox(std::optional<std::string> schema = std::nullopt);
  // The id of the write queued under the idempotency `key` while it waits (pending or being sent), in the
  // outbox of `schema` or of the current business; none when no write under it waits. A write whose online
  // attempt found the server out of reach waits under that attempt's key: its page says it is queued.
  async::Task<std::optional<std::string>> waitingUnder(std::string key, std::optional<std::string> schema = std::nullopt);
  // Failed, most recently changed first.
  async::Task<std::vector<OfflineMutation>> getFailedOutbox();

  struct Request {
    std::string method;
    std::string path;
    std::string entityType;
    std::optional<std::string> entityId = std::nullopt;
    std::string operation;
    nlohmann::json data = nullptr;
    std::optional<std::string> idempotencyKey = std::nullopt;
    // The business whose outbox takes the write: the one captured when the write began. The current
    // business when none is given.
    std::optional<std::string> tenantSchema = std::nullopt;
  };
  // Queues the write and gives its id. Fails ("Failed to …") when the outbox cannot be stored.
  async::Task<std::string> enqueueRequest(Request request);
  // The waiting (pending or processing) mutation with that id, if there is one.
  async::Task<std::optional<OfflineMutation>> getWaitingMutation(std::string id);
  // Takes the waiting mutation with that id for sending: in one step, marks it processing and gives it as
  // it now stands (with every edit folded into it so far). None when it no longer waits. From then on
  // `overlayPendingData` and `cancelPending` refuse it, so what is sent is what stays queued.
  async::Task<std::optional<OfflineMutation>> claimWaitingMutation(std::string id);
  // Whether a write of the entity has not been accepted yet: it is pending, processing, or failed and
  // waiting for the user. In the outbox of `schema`, or of the current business when none is given.
  async::Task<bool> hasUnacceptedWrite(std::string entityType, std::string entityId,
                                       std::optional<std::string> schema = std::nullopt);
  // The entity ids of the type that have such a write, in one read.
  async::Task<std::set<std::string>> entitiesWithUnacceptedWrites(std::string entityType,
                                                                  std::optional<std::string> schema = std::nullopt);
  async::Task<void> updateMutation(OfflineMutation mutation);
  async::Task<void> markSynced(std::string id);
  async::Task<void> removeMutation(std::string id);
  async::Task<void> resetMutation(std::string id);
  async::Task<void> retryFailedOutbox();
  async::Task<void> clearFailedOutbox();
  // Drops synced mutations last changed more than 7 days ago.
  async::Task<void> removeSynced();
  // While the mutation is pending (no push pass has taken it): its data with the keys of `changes` set
  // over it, and true. False, changing nothing, once it is being sent, accepted, failed or gone. Both this
  // and `cancelPending` work in the outbox of `schema`, or of the current business when none is given.
  async::Task<bool> overlayPendingData(std::string id, nlohmann::json changes,
                                       std::optional<std::string> schema = std::nullopt);
  // While the mutation is pending: marked synced, so that it is never sent, and true; false otherwise.
  async::Task<bool> cancelPending(std::string id, std::optional<std::string> schema = std::nullopt);

  // Cache.
  async::Task<std::string> cacheKey(std::string base, std::optional<nlohmann::json> queryParameters = std::nullopt);
  // The key of `base` in the business a read was made in (the scope it captured at its start).
  static std::string cacheKeyIn(const BusinessScope& scope, std::string base,
                                std::optional<nlohmann::json> queryParameters = std::nullopt);
  // `schema`: the business the entry belongs to; none: the current one.
  async::Task<void> putCache(std::string key, nlohmann::json data, std::optional<async::Duration> ttl = std::nullopt,
                             std::optional<std::string> schema = std::nullopt);
  async::Task<std::optional<OfflineCacheEntry>> getCache(std::string key);
  async::Task<void> removeCache(std::string key);
  // Removes the expired and unreadable cache entries; then, while the entries hold more than the byte
  // limit, the one cached longest ago. Runs at `init` and after a cache write that passes the limit.
  async::Task<void> sweepCache();
  // Removes the expired entries whose cache key begins with `keyPrefix` (a key as `cacheKey` makes it).
  // The expiries are kept in memory as entries are written; only the first purge of a prefix reads its
  // entries, so a purge after every write of a short-lived copy stays cheap.
  async::Task<void> purgeExpiredCache(std::string keyPrefix);

  // Snapshot.
  // The local database's sync queue is counted by its callers: an update that carries its counts names the
  // ticket `queueCountTicket()` gave before they were read (none: they are the newest). Counts read before
  // the ones shown are not shown (a refresh that began before a discard and ends after it), and an update
  // without counts (a change of the outbox) keeps the ones shown.
  struct SnapshotUpdate {
    std::optional<std::int64_t> extraPendingCount = std::nullopt;
    std::optional<std::int64_t> extraFailedCount = std::nullopt;
    std::optional<bool> isOnline = std::nullopt;
    std::optional<bool> isSyncing = std::nullopt;
    std::optional<std::uint64_t> queueCountedAt = std::nullopt;
  };
  std::uint64_t queueCountTicket() { return ++queueCountTickets_; }
  async::Task<void> refreshSnapshot(SnapshotUpdate update);
  async::Task<void> refreshSnapshot();
  const OfflineSyncSnapshot& snapshot() const { return snapshot_; }
  async::Broadcast<OfflineSyncSnapshot>& snapshots() { return snapshots_; }

 private:
  // Notes the temporary identifiers the stored records hold, so that the allocator never hands them out.
  async::Task<void> noteTemporaryIdsInUse();
  // Runs one job of the outbox's rows on the preferences database's worker. A read gives `none` when
  // there is no database; a write fails ("Failed to …") when there is none or the job fails.
  template <typename Job, typename R>
  static async::Task<R> readOutbox(Job job, R none);
  template <typename Job, typename R = std::invoke_result_t<Job&, sql::Connection&>>
  static async::Task<R> writeOutbox(Job job);
  // Runs `work(schema)` with the current schema, after every outbox operation called before it has ended:
  // each operation sees the effect of every earlier one, and writes reach the outbox in call order.
  template <typename Work>
  auto inOrder(Work work) -> decltype(work(std::string()));
  async::Task<std::vector<OfflineMutation>> select(offline_outbox::Selection selection,
                                                  std::optional<std::string> schema = std::nullopt);
  // One change of the outbox in one transaction; publishes the snapshot when it changed something.
  template <typename Change>
  async::Task<bool> changeOutbox(Change change);

  // The counts of the business's outbox rows as last read, while nothing can have changed them since: a
  // refresh after a write to another store (the local database's sync queue) then needs no trip to the
  // outbox's worker. They are kept with the number of outbox writes begun and ended, which changes when one
  // begins and again when it ends, so counts read meanwhile never hold; the storage's `outboxVersion`
  // covers what it changes itself.
  struct KnownCounts {
    std::string schema;
    std::uint64_t storageVersion = 0;
    std::uint64_t writes = 0;
    offline_outbox::Counts counts;
  };
  std::optional<KnownCounts> knownCounts_;

  // The sync queue's counts as last shown, for the business they were counted in.
  struct QueueCounts {
    std::string schema;
    std::uint64_t ticket = 0;
    std::int64_t pending = 0;
    std::int64_t failed = 0;
  };
  QueueCounts queueCounts_;
  std::uint64_t queueCountTickets_ = 0;

  OfflineSyncSnapshot snapshot_;
  async::Broadcast<OfflineSyncSnapshot> snapshots_;
  // The expiry of each cache entry with one that this process wrote or read, by preference name, and the
  // key prefixes whose stored entries were all read into it.
  std::map<std::string, Timestamp> cacheExpiries_;
  std::set<std::string> indexedCachePrefixes_;
  async::AsyncMutex outboxLock_;
};

// Server identifiers of records made offline, per business.
class OfflineIds {
 public:
  OfflineIds() = delete;
  static async::Task<void> remember(std::int64_t temporaryId, std::int64_t serverId);
  // The remembered server identifier of a negative identifier, or the identifier itself.
  static async::Task<std::int64_t> resolve(std::int64_t id);
};

// Whether a write under the idempotency `key` waits on the device to be sent: in the outbox (`waitingUnder`)
// or the local sync queue of the business in use. A write whose online attempt found the server out of reach
// waits under that attempt's key, so its page says it is queued rather than done.
async::Task<bool> writeWaitsOnDevice(std::string key);

