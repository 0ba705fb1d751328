#pragma once
// The shared write routine of the industry modules, and the local copies of what they wrote offline.
//
// `OfflineWrites::write` sends a write at once when that is possible and safe, and otherwise queues it in
// the offline outbox and returns at once; its `WriteOutcome` tells which. One idempotency key per write:
// the immediate attempt and every replay of the queued write carry it. A write waits in the outbox
// (instead of being sent) when its path names a record that has only a temporary identifier ("/-"), when
// the device is known to be offline, or while an earlier write of the same record has not been accepted
// (pending, being sent, or failed and waiting for the user), so that no later write overtakes it. Writes
// of one record run one at a time in call order.
//
// `OfflineDocs` keeps, per business and entity type, the JSON documents of records created or changed
// offline, which the modules show until the server has the change: an index of the record identifiers
// under "offline.docs." + schema + "." + entity type, and each document under the index key + "." +
// identifier. A document lives while a write of its record has not been accepted; after acceptance (or a
// discard) the next read drops it. Every read–change–store of a business's entity type runs under one lock
// of that key, so interleaved saves lose no index entry.
//
//   const std::int64_t id = OfflineWrites::instance().newTemporaryId();
//   auto outcome = co_await OfflineWrites::instance().write(write);
//   if (outcome.queued) co_await OfflineDocs::instance().save("hotel_room", id, document);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/offline_store_service.hpp"

struct WriteOutcome {
  std::optional<nlohmann::ordered_json> data;  // the server's answer when the write was sent (its key order kept)
  bool queued = false;                    // true when the write went to the outbox
  std::optional<std::string> mutationId;  // the outbox mutation when queued
};

class OfflineWrites {
 public:
  // What the routine depends on; each can be replaced when an instance is made.
  struct Operations {
    // Sends the write with `key` as X-Idempotency-Key; gives the answer's body.
    std::function<async::Task<nlohmann::ordered_json>(std::string method, std::string path,
                                                      std::optional<nlohmann::json> body, std::string key)>
        send;
    // Queues the write; gives the mutation's id.
    std::function<async::Task<std::string>(OfflineStoreService::Request request)> enqueue;
    // Whether the device is known to be offline.
    std::function<bool()> isOffline;
    // Whether a write of the record has not been accepted yet.
    std::function<async::Task<bool>(std::string entityType, std::optional<std::string> entityId)> hasPending;
    // Starts a push pass without waiting for it when online.
    std::function<void()> triggerSync;
  };
  // The server through the API client, the offline store's outbox, the connectivity service,
  // `OfflineDocs::hasPending` and the sync service.
  static Operations sharedOperations();

  static OfflineWrites& instance();
  // A fresh shared instance (tests).
  static void reset(std::optional<Operations> operations = std::nullopt);

  explicit OfflineWrites(Operations operations = sharedOperations());

  struct Write {
    std::string entityId;  // the record's identifier, possibly a temporary one
    std::string entityType;
    std::string method;     // "POST", "PATCH" or "DELETE", in upper case
    std::string operation;  // "open_check", "room_status", "create", ...
    std::string path;
    std::optional<nlohmann::json> data = std::nullopt;
    std::optional<nlohmann::json> waitingData = std::nullopt;  // queued instead of `data`
  };
  // Fails with the send's failure when the server refused the write or could be reached but the send
  // failed otherwise (nothing is queued then), and with the outbox's failure when queueing fails.
  async::Task<WriteOutcome> write(Write write);

  // A new temporary identifier from the program's one allocator (offline_ids.hpp).
  std::int64_t newTemporaryId();
  // "w" + the present time in microseconds + "-" + a sequence number of the run.
  std::string newKey();

 private:
  Operations operations_;
  std::uint64_t sequence_ = 0;
  // Shared with the calls under way, which may end after the instance.
  std::shared_ptr<async::KeyedMutex> records_ = std::make_shared<async::KeyedMutex>();
};

class OfflineDocs {
 public:
  static constexpr const char* kKeyPrefix = "offline.docs.";

  static OfflineDocs& instance();
  static void reset();

  // Stores the document (an object) of the record, replacing an older one; the index gets its identifier
  // once. Fails when the index cannot be read or the preferences cannot be written.
  async::Task<void> save(std::string entityType, std::int64_t id, nlohmann::json document);
  // The document while a write of the record has not been accepted; otherwise the stored document is
  // removed and none given. Fails when the stored text is no JSON object.
  async::Task<std::optional<nlohmann::json>> read(std::string entityType, std::int64_t id);
  // The documents of the index in index order (the stale ones are dropped on the way).
  async::Task<std::vector<nlohmann::json>> all(std::string entityType);
  async::Task<void> remove(std::string entityType, std::int64_t id);
  // Whether the outbox holds a write of the record that has not been accepted (pending, processing, or
  // failed and waiting for the user). False for an absent identifier.
  async::Task<bool> hasPending(std::string entityType, std::optional<std::string> id);
  // Removes the record's waiting (pending or processing) writes and its document; failed writes stay.
  async::Task<void> discard(std::string entityType, std::int64_t id);

 private:
  struct Place;
  async::Task<Place> placeOf(std::string entityType);
  async::Task<std::optional<nlohmann::json>> readLocked(const Place& place, const std::string& id);
  async::Task<void> removeLocked(const Place& place, const std::string& id);

  std::shared_ptr<async::KeyedMutex> locks_ = std::make_shared<async::KeyedMutex>();
};
