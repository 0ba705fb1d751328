/*
 * Keeps one business's database open at a time and lets a switch to another wait for the work
 * under way. Operations take the database through a counted lease; the switch closes the old file
 * once that count reaches zero, then replaces the database, its lease count and its name with no
 * wait in between. Scoped writes first check that their business is still the open one, run in a
 * single transaction, and afterwards hand the sync queue's counts to the offline snapshot. Code
 * that waits compares its database with the open one again before it publishes counts.
 */
#include "data/services/local_db_service.hpp"

#include <fmt/format.h>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "async/log.hpp"
#include "async/task_context.hpp"
#include "data/services/api_service.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<LocalDbService>& localDbServiceSlot() {
  static std::unique_ptr<LocalDbService> service;
  return service;
}

}  // namespace

LocalDbService& LocalDbService::instance() {
  auto& service = localDbServiceSlot();
  if (!service) service = std::make_unique<LocalDbService>(std::nullopt);
  return *service;
}

// The new service is made before the old one is destroyed. References taken from instance()
// earlier are invalid afterwards.
void LocalDbService::reset(std::optional<std::filesystem::path> folder) {
  localDbServiceSlot() = std::make_unique<LocalDbService>(std::move(folder));
}

LocalDbService::LocalDbService(std::optional<std::filesystem::path> folder)
    : folder_(std::move(folder)), databaseName_(databaseNameForTenant(std::nullopt)) {
  // Assigned in the body because db_ is declared before databaseName_: an initializer would read
  // the name before it was constructed.
  db_ = openDatabase(databaseName_);
}

std::shared_ptr<AppDatabase> LocalDbService::openDatabase(const std::string& name) const {
  return folder_ ? AppDatabase::open(name, *folder_) : AppDatabase::open(name);
}

// The returned pointer has its own deleter, which runs when the last copy goes: it lowers the
// count and wakes a waiting switch at zero. It captures the count's object and the database rather
// than this service, so it needs neither the service nor its current members.
std::shared_ptr<AppDatabase> LocalDbService::lease() {
  fileMade_ = true;
  auto users = users_;
  ++users->count;
  return std::shared_ptr<AppDatabase>(db_.get(), [users, keep = db_](AppDatabase*) {
    // The count can reach zero again before the waiting switch resumes, if a short operation
    // starts in between; the completed check keeps the completer from being completed twice.
    if (--users->count == 0 && users->idle && !users->idle->isCompleted()) users->idle->complete();
  });
}

// Only a positive answer is remembered. While it is false the disk is asked again at each call,
// since the file may appear later.
bool LocalDbService::fileMayExist() {
  if (!fileMade_) {
    fileMade_ = dataFileMayExist(dataFilePath(folder_ ? folder_->string() : applicationSupportPath(), databaseName_));
  }
  return fileMade_;
}

std::shared_ptr<AppDatabase> LocalDbService::leaseToRead() { return fileMayExist() ? lease() : nullptr; }

// Compares file names, not schemas, so two spellings that normalise to one name both match. The
// result is not a lease: a switch does not wait for its holder, which is why leaseInScope compares
// it again before a write.
std::shared_ptr<AppDatabase> LocalDbService::databaseFor(const std::optional<std::string>& schema) const {
  if (databaseNameForTenant(schema) != databaseName_) return nullptr;
  fileMade_ = true;
  return db_;
}

async::Task<void> LocalDbService::refreshOfflineSnapshotAfter(std::shared_ptr<AppDatabase> db) {
  // Pointers compare by address, so a lease equals db_ although it has a separate owner count.
  if (db == db_) co_await refreshOfflineSnapshot();
}

std::string LocalDbService::databaseNameForTenant(const std::optional<std::string>& schema) {
  return databaseFileName(schema ? std::string_view(*schema) : std::string_view());
}

async::Task<void> LocalDbService::init() {
  std::optional<std::string> schema;
  // A business name that cannot be read counts as none, and the default file is used.
  try {
    schema = co_await StorageService::getCurrentTenantSchema();
  } catch (const std::exception&) {
    schema.reset();
  }
  co_await configureForTenant(std::move(schema));
}

async::Task<void> LocalDbService::configureForTenant(std::optional<std::string> schema) {
  const std::string name = databaseNameForTenant(schema);
  if (name == databaseName_) co_return;
  // Opened first: a file that cannot be opened leaves the current one in use, and the caller sees why.
  auto next = openDatabase(name);
  // Operations under way finish in the file they started in before it closes.
  if (auto users = users_; users->count > 0) {
    // The last lease to end completes this through users_, the object its deleter captured.
    async::Completer<void> idle;
    users->idle = idle;
    co_await idle.task();
  }
  // Nothing has been replaced yet, so if the close throws, the members still describe the old
  // file.
  co_await db_->close();
  db_ = std::move(next);
  // A fresh count for the new file: the old object may hold a completed completer, which would not
  // wake a later switch.
  users_ = std::make_shared<Users>();
  databaseName_ = name;
  // What was known about the old file says nothing of this one, and the new generation number
  // tells areas to drop facts they kept.
  fileMade_ = false;
  ++fileGeneration_;
}

// An underscore is a wildcard in LIKE, so it is escaped to match only names that really begin with
// "sqlite_". Those are SQLite's own tables, among them sqlite_sequence, so AUTOINCREMENT numbering
// is not restarted.
void LocalDbService::clearTables(sql::Connection& connection, const std::set<std::string>& keep) {
  const auto tables =
      connection.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  for (const auto& table : tables) {
    const std::string name = table["name"].asText();
    if (!keep.contains(name)) connection.execute("DELETE FROM " + quotedIdentifier(name));
  }
}

async::Task<void> LocalDbService::clearAllData(std::set<std::string> keep) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&keep](sql::Connection& c) { clearTables(c, keep); };
  co_await db->transaction(work);
  // Announced after the commit, so that a listener that reads again finds the tables already
  // emptied.
  sql::Database::Updates updates;
  for (const auto* table : AppDatabase::allTables()) {
    if (!keep.contains(std::string(table->sqlName))) updates.push_back({std::string(table->sqlName), sql::UpdateKind::update});
  }
  db->notifyUpdates(std::move(updates));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalDbService::runInEveryFile(std::function<void(sql::Connection&)> job, std::vector<std::string> tables) {
  const std::string folder = folder_ ? folder_->string() : applicationSupportPath();
  // The names are collected before any file is opened, because opening databases can add files to
  // the folder being listed. "tavrin_shop.db" is taken, its companion "tavrin_shop.db-wal" is not.
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code notFile;
    if (name.starts_with("tavrin_") && name.ends_with(".db") && entry.is_regular_file(notFile)) names.push_back(name);
  }
  std::exception_ptr first;
  for (const auto& name : names) {
    try {
      // Compared at each turn, as a switch may happen while an earlier file is being worked on.
      // The open file is reached through a lease, not opened a second time.
      if (name == databaseName_) {
        const std::shared_ptr<AppDatabase> db = lease();
        co_await db->run(job);
        sql::Database::Updates updates;
        for (const auto& table : tables) updates.push_back({table, sql::UpdateKind::update});
        db->notifyUpdates(std::move(updates));
        continue;
      }
      const std::shared_ptr<AppDatabase> db = openDatabase(name);
      // A coroutine cannot await inside a catch block, so the failure is kept, the file closed,
      // and the failure thrown on afterwards.
      std::exception_ptr failure;
      try {
        co_await db->run(job);
      } catch (...) {
        failure = std::current_exception();
      }
      co_await db->close();
      if (failure) std::rethrow_exception(failure);
    } catch (...) {
      async::logWarning("The local database {} could not be worked on: {}", name, async::describe(std::current_exception()));
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

std::shared_ptr<AppDatabase> LocalDbService::leaseInScope(const BusinessScope& scope) {
  // No wait separates this check from the lease below, so a switch cannot come between them.
  if (!scope.database || scope.database != db_ || !scope.isCurrent()) {
    throw async::Cancelled({}, ApiService::kBusinessChanged);
  }
  // Held until the commit: a switch waits for it, so the file cannot change under the write.
  return lease();
}

async::Task<void> LocalDbService::refreshAfterQueuedWrite(std::shared_ptr<AppDatabase> db, const SessionQueueCounts* counts,
                                                         std::uint64_t countedAt) {
  if (db != db_) co_return;  // counts of a business no longer in use
  // Failures stop here because the write is already committed: passed on, they would make the
  // caller take it for failed and perhaps send it again.
  try {
    if (counts) {
      const OfflineStoreService::SnapshotUpdate update{
          .extraPendingCount = counts->pending, .extraFailedCount = counts->failed, .queueCountedAt = countedAt};
      co_await OfflineStoreService::instance().refreshSnapshot(update);
    } else {
      co_await refreshOfflineSnapshot();
    }
  } catch (...) {
    // The write is committed; the counts follow with the next change of either queue.
    async::logWarning("The sync counts were not refreshed after a queued write: {}",
                      async::describe(std::current_exception()));
  }
}

async::Task<void> LocalDbService::writeInScope(const BusinessScope& scope, std::function<async::Task<void>()> body) {
  const std::shared_ptr<AppDatabase> db = leaseInScope(scope);
  auto inTransaction = [&body]() -> async::Task<void> {
    const async::TaskContext context = async::currentTaskContext();
    // Kept rather than thrown at once, so that the return to the transaction's context below
    // happens after success and failure alike.
    std::exception_ptr failure;
    try {
      co_await body();
    } catch (...) {
      failure = std::current_exception();
    }
    // The commit, and the rollback after a failure, are the transaction's own statements: they must run in
    // its context, which a wait on another store (the outbox's turn) may have left.
    co_await async::ResumeIn(context);
    if (failure) std::rethrow_exception(failure);
  };
  // A failure of the body passes through here to the caller, and the refresh below is then
  // skipped.
  co_await db->transactionAsync(inTransaction);
  co_await refreshAfterQueuedWrite(db);
}

async::Task<void> LocalDbService::writeJobInScope(const BusinessScope& scope, std::function<bool(sql::Connection&)> job) {
  // Rows it queues without telling are seen by the queue's write mark, and the queue is then counted.
  auto untold = [&job](sql::Connection& c, QueuedSyncRows&) { return job(c); };
  co_await writeJobInScope(scope, std::function<bool(sql::Connection&, QueuedSyncRows&)>(untold));
}

async::Task<void> LocalDbService::writeJobInScope(const BusinessScope& scope,
                                                  std::function<bool(sql::Connection&, QueuedSyncRows&)> job) {
  const std::shared_ptr<AppDatabase> db = leaseInScope(scope);
  // The queue's counts are taken in the same trip, once the write is committed.
  SessionQueueCounts counts;
  bool wrote = false;
  // Taken before the job goes to the worker, so the ticket is never newer than the counts it goes
  // with.
  const std::uint64_t countedAt = OfflineStoreService::instance().queueCountTicket();
  auto writeAndCount = [&job, &counts, &wrote](sql::Connection& c) {
    std::optional<sql::WriteMark> before;
    // Taken before the transaction so that writes to the queue that the job does not tell of can
    // be noticed. Inside an already open transaction no mark is taken, and the count gets null
    // instead.
    if (!c.inTransaction()) before = sql::writeMark(c, {"sync_queue"});
    QueuedSyncRows queued;
    wrote = c.transaction([&] { return job(c, queued); });
    if (wrote) counts = LocalSyncQueue::countSyncQueueAfter(c, before ? &*before : nullptr, queued);
  };
  co_await db->run(writeAndCount);
  if (wrote) co_await refreshAfterQueuedWrite(db, &counts, countedAt);
}

async::Task<void> LocalDbService::refreshOfflineSnapshot() {
  // Holding the old database also keeps its address from being reused, so the comparison after the
  // wait cannot mistake a new file for it.
  std::shared_ptr<AppDatabase> db = db_;  // to tell whether another file was opened while counting
  const std::uint64_t countedAt = OfflineStoreService::instance().queueCountTicket();
  const SessionQueueCounts counts = co_await area<LocalSyncQueue>().countSyncQueue();
  if (db != db_) co_return;  // counts of a business no longer in use
  const OfflineStoreService::SnapshotUpdate update{
      .extraPendingCount = counts.pending, .extraFailedCount = counts.failed, .queueCountedAt = countedAt};
  co_await OfflineStoreService::instance().refreshSnapshot(update);
}
