#pragma once
// The shared write routine of the industry modules, and the idempotency keys of writes that may be queued.
//
// `OfflineWrites::write` sends a write at once when that is possible and safe, and otherwise queues it in
// the offline outbox and returns at once; its `Outcome` tells which. One idempotency key per write: the
// immediate attempt and every replay of the queued write carry it. A write waits in the outbox (instead of
// being sent) when its path names a record that has only a temporary identifier ("/-"), when its body still
// names one whose create has not been accepted, when the device is known to be offline, or while an earlier
// write of the same record has not been accepted (pending, being sent, or failed and waiting for the user),
// so that no later write overtakes it. Writes of one record run one at a time in call order. A write whose
// key already waits in the outbox is not queued again: the outcome is the waiting one's.
//
// The local copy of what a queued write changes (`OfflineDocs`) is part of the write: `document` makes it,
// and it is stored in the transaction of the business's local store that queues the write, so that the
// device holds both or neither. Nothing is stored when the write is sent at once.
//
//   const std::int64_t id = OfflineWrites::instance().newTemporaryId();
//   write.document = [&](std::optional<nlohmann::json> stored, const std::string&) { return opened; };
//   auto outcome = co_await OfflineWrites::instance().write(std::move(write));
//   if (outcome.queued) show(*outcome.document);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"

class OfflineWrites {
 public:
  struct Outcome {
    std::optional<nlohmann::ordered_json> data;  // the server's answer when the write was sent (its key order kept)
    bool queued = false;                         // true when the write went to the outbox
    std::optional<std::string> mutationId;       // the outbox mutation when queued
    // The body as sent or queued: the temporary ids the sync has learnt replaced by the server's.
    nlohmann::json body = nullptr;
    // When queued: the record's local document as stored with the write (none when there is none).
    std::optional<nlohmann::json> document = std::nullopt;
    // Queued after it was sent: the failure that found the server out of reach (no connection made, a
    // gateway's 502 to 504, a time-out); none when it was queued without being sent.
    std::exception_ptr unreached = nullptr;
  };

  // What a queued write makes of its record's local document: from the one stored so far (or the base's),
  // the queued write's id and the body as queued, the document to store; none leaves it as it is.
  using Document = std::function<std::optional<nlohmann::json>(
      std::optional<nlohmann::json> stored, const std::string& mutationId, const nlohmann::json& queuedBody)>;

  struct Write {
    std::string entityId;  // the record's identifier, possibly a temporary one
    std::string entityType;
    std::string method;     // "POST", "PATCH", "PUT" or "DELETE", in upper case
    std::string operation;  // "open_check", "add_items", ...
    std::string path;
    std::optional<nlohmann::json> data = std::nullopt;
    std::optional<nlohmann::json> waitingData = std::nullopt;  // queued instead of `data`
    // The caller's key of the write; one is drawn when none is given.
    std::optional<std::string> idempotencyKey = std::nullopt;
    // When queued: the record's document, stored in the transaction that queues the write.
    Document document = nullptr;
    // When queued and no document of the record waits: what the document starts from, read before the
    // transaction (the record as last shown, or the server's copy).
    OfflineDocs::Base base = nullptr;
    // The record as the device held it before the write was sent. Queued after its attempt's answer was lost,
    // the write's document starts from it instead of from `base`: read after the attempt, `base` may hold the
    // write already (the server took it), and the change would be laid over it a second time.
    std::optional<nlohmann::json> shown = std::nullopt;
  };

  // What the routine depends on; each can be replaced when an instance is made.
  struct Operations {
    // Sends the write with `key` as X-Idempotency-Key; gives the answer's body.
    std::function<async::Task<nlohmann::ordered_json>(std::string method, std::string path,
                                                      std::optional<nlohmann::json> body, std::string key)>
        send;
    // Queues the write in the outbox of `scope`'s business with the document `change` makes, as one.
    std::function<async::Task<OfflineDocs::Queued>(BusinessScope scope, OfflineStoreService::Request request,
                                                   OfflineDocs::Change change, OfflineDocs::Base base)>
        enqueue;
    // The id of the write under `key` that waits (pending or being sent) in the outbox of `schema`, if any.
    std::function<async::Task<std::optional<std::string>>(std::string schema, std::string key)> findWaiting;
    // Whether the device is known to be offline.
    std::function<bool()> isOffline;
    // Whether a write of the record has not been accepted yet.
    std::function<async::Task<bool>(std::string entityType, std::optional<std::string> entityId)> hasPending;
    // Starts a push pass without waiting for it when online.
    std::function<void()> triggerSync;
    // The server id a temporary one has been given, or the temporary id while its create waits.
    std::function<async::Task<std::int64_t>(std::int64_t id)> resolveId;
    // Counts the device as offline after a send found the server out of reach.
    std::function<void()> markOffline;
  };
  // The server through the API client, the offline store's outbox with `OfflineDocs::queue`, the
  // connectivity service, `OfflineDocs::hasPending`, the sync service and the offline id map.
  static Operations sharedOperations();

  static OfflineWrites& instance();
  // A fresh shared instance (tests).
  static void reset(std::optional<Operations> operations = std::nullopt);

  explicit OfflineWrites(Operations operations = sharedOperations());

  // Fails with the send's failure when the server refused the write or could be reached but the send
  // failed otherwise (nothing is queued then), with the outbox's or the local store's failure when
  // queueing or storing the document fails (neither is left then), and as cancelled when the business
  // changed before the write could be queued.
  async::Task<Outcome> write(Write write);

  // A temporary record id as bodies carry it: a whole number of at least twelve digits below zero (the
  // rule the replay waits by).
  static bool isTemporaryId(const nlohmann::json& value);

  // A body with each temporary id the sync has learnt replaced by its server id; `unsaved` when it still
  // names a record whose create the server has not accepted (the write must wait behind that create).
  struct ServerIds {
    nlohmann::json body = nullptr;
    bool unsaved = false;
  };
  async::Task<ServerIds> serverIdsIn(nlohmann::json body);
  // The same for a request: its path's segments and its body (null for none). The HTTP client sends every
  // write through it and sends none whose request is `unsaved`.
  struct ServerRequest {
    std::string path;
    nlohmann::json body = nullptr;
    bool unsaved = false;
  };
  async::Task<ServerRequest> serverIdsIn(std::string path, nlohmann::json body);

  // A new temporary identifier from the program's one allocator (offline_ids.hpp).
  std::int64_t newTemporaryId();

 private:
  Operations operations_;
  // Shared with the calls under way, which may end after the instance.
  std::shared_ptr<async::KeyedMutex> records_ = std::make_shared<async::KeyedMutex>();
};
