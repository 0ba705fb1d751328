#pragma once
// Counting the queued writes of one cash session without decoding them: SQLite reads only the session
// fields of each waiting sale or drawer entry (json_extract over the stored JSON), and the session test
// runs on those few values. A write counts for the session when its data is not an object, names no
// session, names one that does not read as a whole number, or names this one.
//
// Synchronous jobs of a connection: they run on the database's worker.

#include <cstdint>
#include <string>
#include <string_view>

namespace sql {
class Connection;
}  // namespace sql

struct SessionQueueCounts {
  std::int64_t pending = 0;  // pending and processing
  std::int64_t failed = 0;
  bool operator==(const SessionQueueCounts&) const = default;
};

// The rows one write job inserted into the business database's sync queue: how many, and how the queue's
// counts take them (by their status).
struct QueuedSyncRows {
  std::uint64_t rows = 0;
  SessionQueueCounts counts;
  void add(std::string_view status) {
    ++rows;
    if (status == "failed") {
      ++counts.failed;
    } else if (status == "pending" || status == "processing") {
      ++counts.pending;
    }
  }
};

namespace session_queue_scan {

// The sales and drawer entries of the session in the business database's sync queue.
SessionQueueCounts syncQueue(sql::Connection& connection, std::int64_t sessionId);
// Those of the session in the outbox of `schema` (the preferences database).
SessionQueueCounts outbox(sql::Connection& connection, const std::string& schema, std::int64_t sessionId);

}  // namespace session_queue_scan
