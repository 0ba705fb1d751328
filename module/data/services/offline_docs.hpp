#pragma once
// The local copies of records that were created or changed while the server was out of reach, which the
// industry modules show until the server has the change.
//
// Each business keeps them in its own local store (the table "offline_documents"), one document per entity
// type and record identifier, in the order the records were first stored. A document lives while a write of
// its record has not been accepted (pending, being sent, or failed and waiting for the user); after that the
// next read drops it. A document whose write the server refused (failed, waiting for the user in the sync
// issues) is given with "_sync_failed" true, so that it reads as not synced rather than as waiting.
//
// A queued write and the document it leaves are stored as one: `queue` writes both in one transaction of
// the write's business (`OfflineWrites::Write::document` goes through it), so that a failure of either
// leaves neither. When a record made on the device is accepted, its document moves to the server's
// identifier together with the offline id map (`moveToServerId`, and on any read that finds it still under
// the temporary one), so a list shows it once. The outbox and the local store are two files: a program
// ended between their commits leaves a queued create without its document, which the first list of its
// type in the next run takes back (it was never shown). Documents that earlier releases kept as preference texts
// ("offline.docs." + schema + "." + entity type, and "." + identifier) are taken over on the first use of a
// business and those texts removed.
//
//   if (auto document = co_await OfflineDocs::instance().read("restaurant_check", id)) ...
//   for (const auto& document : co_await OfflineDocs::instance().all("restaurant_check")) ...

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/offline_store_service.hpp"

class OfflineDocs {
 public:
  // The preference texts of earlier releases.
  static constexpr const char* kKeyPrefix = "offline.docs.";
  // Set on a document given while a write of its record has failed.
  static constexpr const char* kSyncFailedMark = "_sync_failed";

  static OfflineDocs& instance();
  // A fresh shared instance (tests).
  static void reset();

  // Stores the document (an object) of the record, replacing an older one, in the current business's
  // local store. Fails when it cannot be stored.
  async::Task<void> save(std::string entityType, std::int64_t id, nlohmann::json document);
  // The same, with a change of a write that waits in the outbox (`change` tells whether it made it) in the
  // same transaction: a change that fails or is not made (false) stores no document, and fails with
  // `refused`.
  async::Task<void> saveWith(std::string entityType, std::int64_t id, nlohmann::json document,
                             std::function<async::Task<bool>()> change, std::string refused);
  // The document while a write of the record has not been accepted; otherwise the stored document is
  // removed and none given. Fails when the stored text is no JSON object.
  async::Task<std::optional<nlohmann::json>> read(std::string entityType, std::int64_t id);
  // The documents of the entity type in the order they were first stored (the stale ones are dropped on
  // the way).
  async::Task<std::vector<nlohmann::json>> all(std::string entityType);
  async::Task<void> remove(std::string entityType, std::int64_t id);
  // Whether the outbox holds a write of the record that has not been accepted (pending, processing, or
  // failed and waiting for the user). False for an absent identifier.
  async::Task<bool> hasPending(std::string entityType, std::optional<std::string> id);
  // Takes back every write of the record (waiting ones are never sent, failed ones leave the sync issues),
  // then removes its document. Fails, changing nothing, while one of them is being sent.
  async::Task<void> discard(std::string entityType, std::int64_t id);

  // What a queued write makes of its record's document: from the document stored so far (none when there
  // is none) and the queued write's id, the document to store; none leaves the stored one as it is.
  using Change = std::function<std::optional<nlohmann::json>(std::optional<nlohmann::json> stored,
                                                             const std::string& mutationId)>;
  struct Queued {
    std::string mutationId;
    std::optional<nlohmann::json> document;  // the record's document as stored now
  };
  // What stands for the stored document when there is none (the server's copy, the record as shown).
  using Base = std::function<async::Task<std::optional<nlohmann::json>>()>;
  // Queues `request` (its entity type and id name the record) in the outbox of `scope`'s business and
  // stores the document `change` makes, in one transaction of that business's local store: a failure of
  // either leaves neither, and a business that is no longer current gets nothing ("Request cancelled").
  // The change starts from the stored document while a write of the record waits, else from `base`'s
  // (read first, before the transaction and the documents' lock: it may read documents itself). The
  // document is stored without the failed mark.
  async::Task<Queued> queue(BusinessScope scope, OfflineStoreService::Request request, Change change,
                            Base base = nullptr);

  // The documents of the record made on the device as `temporaryId` go under `serverId`, with the temporary
  // id replaced by the server's inside them.
  async::Task<void> moveToServerId(std::int64_t temporaryId, std::int64_t serverId);

 private:
  struct Place;
  async::Task<Place> placeOf(std::string entityType);
  // Takes over the preference documents of the place's business, once per business and file.
  async::Task<void> takeOverPreferences(const Place& place);
  async::Task<std::optional<nlohmann::json>> readLocked(const Place& place, const std::string& id);
  // The ids of the entity type with a failed write.
  static async::Task<std::set<std::string>> failedIds(const Place& place);
  // Moves the place's documents stored under a temporary id that the offline id map has since resolved.
  async::Task<void> followServerIds(const Place& place);
  // Once per business file and entity type, under the type's lock: takes back the waiting writes of records
  // made on the device that have no document (a program ended between the outbox's commit and the local
  // store's): the device never showed them, so they go nowhere.
  async::Task<void> withdrawOrphans(const Place& place);

  // Shared with the calls under way, which may end after the instance.
  std::shared_ptr<async::KeyedMutex> locks_ = std::make_shared<async::KeyedMutex>();
  std::shared_ptr<std::set<std::string>> takenOver_ = std::make_shared<std::set<std::string>>();
  std::shared_ptr<std::set<std::string>> reconciled_ = std::make_shared<std::set<std::string>>();
};
