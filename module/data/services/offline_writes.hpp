#pragma once
// The idempotency keys of writes that may be queued (one key per logical write, made before its first
// attempt and sent as X-Idempotency-Key on that attempt and on every replay of its queued write), and the
// shared routine that sends such a write or queues it in the outbox.
//
//   const std::string key = OfflineWrites::instance().newKey();
//
//   OfflineWrites::Request write{.entityId = "-1767", .entityType = "farm:harvests", .method = "POST",
//                                .operation = "create", .path = "/api/verticals/agribusiness/harvests/",
//                                .data = body};
//   const OfflineWrites::Outcome outcome = co_await OfflineWrites::instance().write(std::move(write));
//   if (outcome.queued) ...  // keep a waiting copy of the record

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/api_response.hpp"

class OfflineWrites {
 public:
  static OfflineWrites& instance();
  // A fresh shared instance (tests).
  static void reset();

  // "w" + the present time in microseconds + "-" + a sequence number of the run.
  std::string newKey();

  // One write of one record.
  struct Request {
    std::string entityId;
    std::string entityType;
    std::string method;  // "POST", "PATCH", "PUT" or "DELETE"
    std::string operation;
    std::string path;
    nlohmann::json data = nullptr;
    // The caller's key of the write; one is drawn when none is given.
    std::optional<std::string> idempotencyKey = std::nullopt;
  };
  struct Outcome {
    bool queued = false;
    // The server's answer of a sent write.
    ApiResponse answer = {};
    // The outbox entry of a queued one.
    std::string outboxId = {};
    // The body as sent or queued: the temporary ids the sync has learnt replaced by the server's.
    nlohmann::json data = nullptr;
  };

  // Draws the key; gives every temporary record id in the body whose create has been accepted its server
  // id; then sends the write at once when its path holds no temporary id ("/-"), the body still names
  // none, the device is not known to be offline and no earlier write of the same record waits in the
  // outbox. A send that finds the server out of reach is queued like the others; any other failure (a
  // refusal) reaches the caller and queues nothing. A queued write is replayed at once when the device is
  // connected. Fails with "Request cancelled" when the business changed before the write could be queued.
  async::Task<Outcome> write(Request request);

  // A temporary record id as bodies carry it: a whole number of at least twelve digits below zero (the
  // rule the replay waits by).
  static bool isTemporaryId(const nlohmann::json& value);

 private:
  std::uint64_t sequence_ = 0;
};
