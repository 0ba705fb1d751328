#include "data/services/held_writes.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/database/app_database.hpp"
#include "data/services/local_db_service.hpp"
#include "sql/connection.hpp"
#include "sql/database.hpp"

namespace held_writes {

namespace {

constexpr const char* kSyncQueue = "sync_queue";
// The server's last refusal of each queued write: a held write keeps its refusal, which its user reads
// beside it and which says what can be done with it.
constexpr const char* kRefusals = "sync_item_errors";
// The file's fact naming the user whose session last filled it.
constexpr const char* kOwner = "owner_user_id";

// The tables a clearing of the device's copies leaves: the queued writes and their refusals.
std::set<std::string> queuedWrites() { return {kSyncQueue, kRefusals}; }

// Drops the sync-queue rows not held for a user's next sign-in, with their refusals.
void dropUnheldQueueRows(sql::Connection& connection) {
  connection.execute(
      "DELETE FROM \"sync_item_errors\" WHERE \"id\" IN (SELECT \"id\" FROM \"sync_queue\" WHERE \"status\" NOT LIKE 'held:%')");
  connection.execute("DELETE FROM \"sync_queue\" WHERE \"status\" NOT LIKE 'held:%'");
}

}  // namespace

std::string statusPrefix(std::int64_t userId) { return "held:" + std::to_string(userId) + ":"; }

void holdRows(sql::Connection& connection, const char* table, const std::string& prefix) {
  // A write being sent when the session ended waits again: its answer, if any, never came back.
  const sql::SqlValue args[] = {sql::SqlValue(prefix)};
  connection.execute(std::string("UPDATE \"") + table +
                         "\" SET \"status\" = ?1 || CASE \"status\" WHEN 'failed' THEN 'failed' ELSE 'pending' END "
                         "WHERE \"status\" IN ('pending', 'processing', 'failed')",
                     args);
}

void releaseRows(sql::Connection& connection, const char* table, const std::string& prefix) {
  const sql::SqlValue args[] = {sql::SqlValue(prefix), sql::SqlValue(static_cast<std::int64_t>(prefix.size()) + 1)};
  connection.execute(std::string("UPDATE \"") + table +
                         "\" SET \"status\" = substr(\"status\", ?2) WHERE substr(\"status\", 1, length(?1)) = ?1",
                     args);
}

async::Task<void> holdFor(std::int64_t userId) {
  const std::string prefix = statusPrefix(userId);
  co_await holdOutbox(prefix);
  // Every business the user worked in on this device keeps its queue in its own file.
  auto job = [prefix](sql::Connection& c) { holdRows(c, kSyncQueue, prefix); };
  std::vector<std::string> queue{kSyncQueue};
  co_await LocalDbService::instance().runInEveryFile(job, std::move(queue));
}

async::Task<bool> claimFor(std::int64_t userId, std::string schema) {
  const std::string prefix = statusPrefix(userId);
  const std::string owner = std::to_string(userId);
  bool othersHeld = co_await releaseOutbox(prefix, schema);
  auto& local = LocalDbService::instance();
  if (const std::shared_ptr<AppDatabase> db = local.leaseToRead()) {
    // Another user's copies: writes held for someone else, or another user's session filled the file last.
    // A file no session claimed since owners were kept tells nothing of whose its copies are.
    auto job = [prefix, owner](sql::Connection& c) {
      return c.transaction([&] {
        releaseRows(c, kSyncQueue, prefix);
        if (!c.select("SELECT 1 FROM \"sync_queue\" WHERE \"status\" LIKE 'held:%' LIMIT 1").empty()) return true;
        const sql::SqlValue args[] = {sql::SqlValue(std::string(kOwner))};
        const auto recorded = c.select("SELECT \"value\" FROM \"local_meta\" WHERE \"id\" = ?1", args);
        return !recorded.empty() && recorded.front()["value"].asText() != owner;
      });
    };
    othersHeld = co_await db->run(job) || othersHeld;
    db->notifyUpdates({{std::string(kSyncQueue), sql::UpdateKind::update}});
  }
  // What another user's session read under that user's rights is not this user's to read.
  if (othersHeld) {
    co_await local.clearAllData(queuedWrites());
  } else {
    co_await local.refreshOfflineSnapshot();
  }
  // Recorded once the copies that were not this user's have gone: a clearing that failed is tried again at
  // the next sign-in. The same owner again (every sign-in and restore) leaves the file unwritten.
  auto record = [owner](sql::Connection& c) {
    const sql::SqlValue key[] = {sql::SqlValue(std::string(kOwner))};
    const auto recorded = c.select("SELECT \"value\" FROM \"local_meta\" WHERE \"id\" = ?1", key);
    if (!recorded.empty() && recorded.front()["value"].isText() && recorded.front()["value"].asText() == owner) return;
    const sql::SqlValue args[] = {sql::SqlValue(std::string(kOwner)), sql::SqlValue(owner)};
    c.execute("INSERT OR REPLACE INTO \"local_meta\" (\"id\", \"value\") VALUES (?1, ?2)", args);
  };
  const std::shared_ptr<AppDatabase> db = local.lease();
  co_await db->run(record);
  co_return othersHeld;
}

async::Task<void> clearSessionData(LocalDbService& local, std::optional<std::int64_t> userId) {
  co_await local.clearAllData(queuedWrites());
  if (const std::shared_ptr<AppDatabase> db = local.leaseToRead()) {
    auto job = [](sql::Connection& c) { dropUnheldQueueRows(c); };
    co_await db->run(job);
    db->notifyUpdates({{std::string(kSyncQueue), sql::UpdateKind::update}});
    co_await local.refreshOfflineSnapshotAfter(db);
  }
  if (!userId) co_return;
  const std::vector<std::string> dropped = co_await dropOutbox();
  if (const std::shared_ptr<AppDatabase> db = local.leaseToRead(); db && !dropped.empty()) {
    auto job = [&dropped](sql::Connection& c) {
      c.transaction([&c, &dropped] {
        for (const auto& id : dropped) {
          const sql::SqlValue args[] = {sql::SqlValue(id)};
          c.execute("DELETE FROM \"sync_item_errors\" WHERE \"id\" = ?1", args);
        }
      });
    };
    co_await db->run(job);
  }
  // What is left waiting is in the other businesses.
  co_await holdFor(*userId);
}

async::Task<void> clearAccountData(LocalDbService& local) {
  co_await clearSessionData(local, std::nullopt);
  // The account's other businesses on the device; the open file has nothing of it left.
  auto job = [](sql::Connection& c) {
    c.transaction([&c] {
      LocalDbService::clearTables(c, queuedWrites());
      dropUnheldQueueRows(c);
    });
  };
  std::vector<std::string> announced;  // the open file's changes were announced with its clearing
  co_await local.runInEveryFile(job, std::move(announced));
}

}  // namespace held_writes
