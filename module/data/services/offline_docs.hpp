#pragma once
// The local copies of records that were created or changed while the server was out of reach, which the
// industry modules show until the server has the change.
//
// Per business and entity type: an index of the record identifiers under "offline.docs." + schema + "." +
// entity type, and each document under the index key + "." + identifier. A document lives while a write of
// its record has not been accepted (pending, being sent, or failed and waiting for the user); after that the
// next read drops it. A document whose write the server refused (failed, waiting for the user in the sync
// issues) is given with "_sync_failed" true, so that it reads as not synced rather than as waiting. Every read–change–store of a business's entity type runs under one lock of that key,
// so interleaved saves lose no index entry.
//
//   if (auto document = co_await OfflineDocs::instance().read("restaurant_check", id)) ...
//   for (const auto& document : co_await OfflineDocs::instance().all("restaurant_check")) ...

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"

class OfflineDocs {
 public:
  static constexpr const char* kKeyPrefix = "offline.docs.";
  // Set on a document given while a write of its record has failed.
  static constexpr const char* kSyncFailedMark = "_sync_failed";

  static OfflineDocs& instance();
  // A fresh shared instance (tests).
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
  // Takes back every write of the record (waiting ones are never sent, failed ones leave the sync issues),
  // then removes its document. Fails, changing nothing, while one of them is being sent.
  async::Task<void> discard(std::string entityType, std::int64_t id);

 private:
  struct Place;
  async::Task<Place> placeOf(std::string entityType);
  async::Task<std::optional<nlohmann::json>> readLocked(const Place& place, const std::string& id);
  async::Task<void> removeLocked(const Place& place, const std::string& id);
  // The ids of the entity type with a failed write.
  static async::Task<std::set<std::string>> failedIds(const Place& place);

  // Shared with the calls under way, which may end after the instance.
  std::shared_ptr<async::KeyedMutex> locks_ = std::make_shared<async::KeyedMutex>();
};
