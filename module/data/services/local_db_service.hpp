#pragma once
// The one gateway to the local database of the business in use: one SQLite file per business
// ("tavrin_" + normalised schema name + ".db" in the application-support directory), switched when the
// business changes and emptied at sign-out.
//
// Each operation takes the open database once, at its start, and runs every statement there: work still
// running across a switch finishes in the file it began in (callers that must not write into a business
// that is no longer current check their `BusinessScope` first).
//
// The records live in areas, each a class of its own under data/local/<area>/ (`LocalSessions`,
// `LocalSalesDocuments`, `LocalSyncQueue`, ...), reached through `area`:
//
//   co_await LocalDbService::instance().area<LocalSessions>().getHeldOrders(sessionId);
//
// A caller includes the header of the area it uses; a new area adds its own files and edits no header.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "async/task.hpp"
#include "data/database/app_database.hpp"
#include "data/local/local_values.hpp"

struct BusinessScope;
struct SessionQueueCounts;
struct QueuedSyncRows;

class LocalDbService : public LocalValues {
 public:
  static LocalDbService& instance();
  // Replaces the instance (tests); database files go to `folder` (the application-support directory when
  // none is given).
  static void reset(std::optional<std::filesystem::path> folder = std::nullopt);

  explicit LocalDbService(std::optional<std::filesystem::path> folder);
  LocalDbService(const LocalDbService&) = delete;
  LocalDbService& operator=(const LocalDbService&) = delete;

  // The area `Area` (a `LocalArea` made from this service), made on first use and kept as long as the
  // service.
  template <class Area>
  Area& area() {
    std::shared_ptr<void>& slot = areas_[std::type_index(typeid(Area))];
    if (!slot) slot = std::make_shared<Area>(*this);
    return *static_cast<Area*>(slot.get());
  }

  // Opens the file of the business stored on the device.
  async::Task<void> init();
  // Switches to the file of the business (the default file for none or a blank name). Nothing happens when
  // the name gives the file already open. A failing close keeps the open database.
  async::Task<void> configureForTenant(std::optional<std::string> schema);
  // Deletes every row of every table of the open file but the tables named in `keep`, in one transaction,
  // announces the change of every generated table it emptied and refreshes the offline snapshot.
  async::Task<void> clearAllData(std::set<std::string> keep = {});
  // The statements of it, on a connection of any business file: every row of every table but `keep`'s goes.
  static void clearTables(sql::Connection& connection, const std::set<std::string>& keep);
  // Runs `job` in the file of every business on the device: the open one, and each other business file in
  // the folder ("tavrin_" ... ".db"), opened for it and closed again. A file that fails does not stop the
  // others; the first failure is thrown once every file had its turn. The changes of the open file are
  // announced for `tables`.
  async::Task<void> runInEveryFile(std::function<void(sql::Connection&)> job, std::vector<std::string> tables);

  AppDatabase& database() {
    fileMade_ = true;
    return *db_;
  }
  // The open database when it is the file of `schema`, else null.
  std::shared_ptr<AppDatabase> databaseFor(const std::optional<std::string>& schema) const;
  const std::string& databaseName() const { return databaseName_; }
  // Whether the current file may hold rows: it exists on disk, or the database was handed out for
  // something that could make it. False on a device where this business's file was never made.
  bool fileMayExist();
  static std::string databaseNameForTenant(const std::optional<std::string>& schema);

  // A local write and its queued write as one: runs `body` as one transaction on the database of `scope`,
  // which stays the open file until the body has ended, so that every statement the body issues through
  // this service (both queues' rows, the records they stand for) lands in the business the write began
  // in, all of it or none. A scope that is no longer current, or whose file is not the open one, writes
  // nothing and fails with async::Cancelled ("Request cancelled"). The body does its local statements
  // before any wait on another store (the offline outbox), since such a wait may resume outside the
  // transaction. The offline snapshot is refreshed after the commit.
  async::Task<void> writeInScope(const BusinessScope& scope, std::function<async::Task<void>()> body);
  // The same for a write that needs no wait between its statements: `job` runs as one job of the worker,
  // in one transaction, so the write costs one trip to the worker. `job` tells whether it wrote anything:
  // when it did not, the snapshot is left as it is.
  async::Task<void> writeJobInScope(const BusinessScope& scope, std::function<bool(sql::Connection&)> job);
  // The same for a job that inserts rows into the sync queue and tells of each in `queued`: the queue's
  // counts after the commit are then the ones kept from the last count plus those rows, when nothing else
  // wrote the queue meanwhile (see LocalSyncQueue::countSyncQueueAfter).
  async::Task<void> writeJobInScope(const BusinessScope& scope, std::function<bool(sql::Connection&, QueuedSyncRows&)> job);

  // Hands the queue's waiting and failed counts to the offline store's snapshot.
  async::Task<void> refreshOfflineSnapshot();

  // For the area classes (data/local/).
  // The open database for one operation: a switch closes the file only once every operation that took
  // it has ended, so that an operation's statements all run in the file it started in.
  std::shared_ptr<AppDatabase> lease();
  // The same for reading what waits in the file: none while the file may not exist (see fileMayExist). A
  // read then finds nothing, and does not make the file.
  std::shared_ptr<AppDatabase> leaseToRead();
  // The snapshot after a write to `db`; nothing when another file was opened meanwhile.
  async::Task<void> refreshOfflineSnapshotAfter(std::shared_ptr<AppDatabase> db);
  // Counts the files opened: an area that keeps a fact about the open file keeps it with this number.
  std::uint64_t fileGeneration() const { return fileGeneration_; }

 private:
  std::shared_ptr<AppDatabase> openDatabase(const std::string& name) const;
  // The open database when `scope` is current and its file is the open one; else fails as a business switch.
  std::shared_ptr<AppDatabase> leaseInScope(const BusinessScope& scope);
  // The snapshot after a committed queued write to `db`, with the queue's counts when they were taken with
  // the write; nothing when another file was opened meanwhile, and a failure is only logged.
  // `countedAt` is the snapshot ticket taken before `counts` were read.
  async::Task<void> refreshAfterQueuedWrite(std::shared_ptr<AppDatabase> db, const SessionQueueCounts* counts = nullptr,
                                            std::uint64_t countedAt = 0);
  struct Users {
    int count = 0;
    std::optional<async::Completer<void>> idle;
  };

  std::optional<std::filesystem::path> folder_;
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<Users> users_ = std::make_shared<Users>();
  std::string databaseName_;
  // Whether the current file may exist: found on disk, or the database was handed out.
  mutable bool fileMade_ = false;
  std::uint64_t fileGeneration_ = 0;
  std::unordered_map<std::type_index, std::shared_ptr<void>> areas_;
};
