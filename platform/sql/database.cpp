#include "sql/database.hpp"

#include <atomic>
#include <string_view>

#include <fmt/format.h>

#include "async/log.hpp"
#include "sql/sqlite_library.hpp"

namespace sql {

void Migrator::createTable(const TableInfo& table) { connection_.executeScript(createTableStatement(table)); }

void Migrator::addColumn(const TableInfo& table, const ColumnInfo& column) {
  connection_.executeScript(fmt::format("ALTER TABLE \"{}\" ADD COLUMN {};", table.sqlName, columnDefinition(column)));
}

bool Migrator::hasColumn(const TableInfo& table, std::string_view column) {
  for (const auto& row : connection_.select(fmt::format("PRAGMA table_info(\"{}\")", table.sqlName))) {
    if (row["name"].asText() == column) return true;
  }
  return false;
}

// A file in write-ahead-log mode keeps each commit's pages in the log. Once the log holds kLogPages of them,
// the commit that reached that length copies them into the file and syncs both files, and the next write
// starts the log again from its beginning (SQLite's own rule, kept here). The copy and its syncs take
// milliseconds, where a commit takes a tenth of one. So from kEarlyPages on, a thread of its own, with a
// connection of its own to the file, copies what the log holds and syncs while the writer commits on: the
// commit at kLogPages then copies and syncs only what was written since. While that thread copies, a
// commit copies nothing and the next one tries again, as when a reader holds the log. Without that
// thread (its connection failed to open), the commits copy everything, as SQLite does.
class BackgroundConnection::Checkpointer {
 public:
  static constexpr int kLogPages = 1000;
  static constexpr int kEarlyPages = 700;

  Checkpointer(std::filesystem::path file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}
  // Waits for a copy under way; the writer's hook is taken off first.
  ~Checkpointer() {
    copier_.reset();
    connection_.reset();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  void watch(sqlite3* db) { sqlite::api().wal_hook(db, &Checkpointer::afterCommit, this); }
  static void unwatch(sqlite3* db) { sqlite::api().wal_hook(db, nullptr, nullptr); }

 private:
  // The writer's thread, after each commit: `pages` is the length of the log of `schema`.
  static int afterCommit(void* data, sqlite3* db, const char* schema, int pages) {
    auto& self = *static_cast<Checkpointer*>(data);
    if (pages >= kLogPages) {
      sqlite::api().wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= kEarlyPages && std::string_view(schema) == "main") {
      self.copyEarly();
    }
    return SQLITE_OK;
  }

  // The writer's thread. Until a first copy, the pages of a new file may all be in its log and the file
  // empty: a connection that opens an empty file may take its log for a stale one and remove it, so none
  // is opened then.
  void copyEarly() {
    if (failed_.load(std::memory_order_acquire) || owed_.exchange(true, std::memory_order_acq_rel)) return;
    std::error_code unknown;
    if (!opened_.load(std::memory_order_acquire) && std::filesystem::file_size(file_, unknown) == 0) {
      owed_.store(false, std::memory_order_release);
      return;
    }
    try {
      if (!copier_) copier_ = std::make_unique<async::Worker>(name_);
      copier_->post([this] { copy(); });
    } catch (const std::exception& e) {
      tell(e.what());
      failed_.store(true, std::memory_order_release);  // no thread to copy on
      owed_.store(false, std::memory_order_release);
    }
  }

  // The copier's thread. It never waits for the writer. After a failure the commits copy, and the next
  // early copy opens the file again.
  void copy() {
    try {
      if (!connection_) {
        auto connection = std::make_unique<Connection>(file_);
        // A connection learns that the file keeps a log when it first reads it.
        connection->executeScript("PRAGMA schema_version;");
        connection_ = std::move(connection);
        opened_.store(true, std::memory_order_release);
      }
      const int code = sqlite::api().wal_checkpoint_v2(connection_->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      if (code != SQLITE_OK && code != SQLITE_BUSY) tell(sqlite::api().errmsg(connection_->handle()));
    } catch (const std::exception& e) {
      tell(e.what());
    }
    owed_.store(false, std::memory_order_release);
  }

  // Logged once for the file.
  void tell(const char* why) {
    if (told_.exchange(true)) return;
    async::logWarning("The write-ahead log of {} could not be copied early: {}", file_.string(), why);
  }

  const std::filesystem::path file_;
  const std::string name_;
  std::atomic<bool> owed_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> opened_{false};
  std::atomic<bool> told_{false};
  std::unique_ptr<Connection> connection_;  // the copier's thread only
  std::unique_ptr<async::Worker> copier_;  // made at the first early copy, by the writer's thread
};

BackgroundConnection::BackgroundConnection(ConnectionOptions options)
    : options_(std::move(options)), worker_(options_.workerName) {}

BackgroundConnection::~BackgroundConnection() {
  worker_.stop();
  closeConnection();
}

Connection& BackgroundConnection::open() {
  if (connection_) return *connection_;
  if (failure_) std::rethrow_exception(failure_);
  if (closed_) throw DatabaseClosedError();
  try {
    if (!options_.resolveFile) throw std::runtime_error("No database file was given");
    std::filesystem::path file = options_.resolveFile();
    auto connection = std::make_unique<Connection>(file);
    if (!options_.setupStatement.empty()) connection->executeScript(options_.setupStatement);
    migrate(*connection);
    checkpointer_ = std::make_unique<Checkpointer>(std::move(file), options_.workerName + " log");
    checkpointer_->watch(connection->handle());
    connection_ = std::move(connection);
  } catch (...) {
    failure_ = std::current_exception();
    throw;
  }
  return *connection_;
}

void BackgroundConnection::migrate(Connection& connection) {
  if (connection.userVersion() == version_) return;
  // The steps and the version write commit together: a failure leaves the file as it was.
  connection.transaction(
      [&] {
        const int stored = connection.userVersion();  // read again under the write lock
        if (stored > version_) {
          // A newer program wrote this file. Its version stays, so that program still knows its schema.
          async::logWarning("Database schema version {} is newer than {}; opening without changes", stored, version_);
          return;
        }
        if (stored == version_) return;
        Migrator migrator(connection);
        if (stored == 0) {
          if (strategy_.onCreate) strategy_.onCreate(migrator);
        } else if (strategy_.onUpgrade) {
          strategy_.onUpgrade(migrator, stored, version_);
        }
        connection.setUserVersion(version_);
      },
      true);
}

void BackgroundConnection::closeConnection() {
  // The copier's connection goes first: the writer's, closing last, then copies what is left of the log
  // back and removes it.
  if (connection_) Checkpointer::unwatch(connection_->handle());
  checkpointer_.reset();
  connection_.reset();
  closed_ = true;
}

Database::Database(std::unique_ptr<BackgroundConnection> connection) : background_(std::move(connection)) {}

Database::~Database() { shutdown(); }

void Database::shutdown() {
  if (background_) background_->worker_.stop();
}

BackgroundConnection& Database::prepareRun() {
  if (closed_) throw DatabaseClosedError();
  auto& background = *background_;
  if (background.worker_.onWorkerThread()) {
    throw std::logic_error("A database job called the database's async facade; use the job's connection instead");
  }
  if (!configured_) {
    // Read once, on the loop thread, before the first job reaches the worker.
    background.version_ = schemaVersion();
    background.strategy_ = migration();
    auto* loop = &async::Loop::current();
    std::weak_ptr<async::Broadcast<Updates>> weak = updates_;
    publisher_ = std::make_shared<BackgroundConnection::Publisher>([loop, weak](Updates updates) {
      loop->postFromAnyThread([weak, updates = std::move(updates)]() mutable {
        if (auto broadcast = weak.lock()) broadcast->announce(std::move(updates));
      });
    });
    configured_ = true;
  }
  return background;
}

async::Task<void> Database::admission() {
  const async::TaskContext context = async::currentTaskContext();
  if (!mustWait()) co_return;
  while (mustWait()) {
    async::Completer<void> turn;
    waiting_.push_back(turn);
    co_await turn.task();
  }
  co_await async::ResumeIn(context);  // the wake-up came in the context of the transaction that ended
}

async::Task<void> Database::beginTransaction() {
  if (!inOpenTransaction()) {
    co_await admission();
    active_ = std::make_shared<int>(0);
    co_await async::ResumeIn(active_);
  }
  auto open = [](Connection& connection) { connection.begin(true); };
  co_await run(open);
}

async::Task<std::exception_ptr> Database::endTransaction(std::exception_ptr failure) {
  auto end = [failure](Connection& connection) -> std::pair<bool, std::exception_ptr> {
    std::exception_ptr reported = failure;
    if (failure) {
      connection.rollback();
    } else {
      try {
        connection.commit();
      } catch (...) {
        reported = std::current_exception();
        connection.rollback();
      }
    }
    return {connection.transactionDepth() == 0, reported};
  };
  std::pair<bool, std::exception_ptr> ended{false, failure};
  try {
    ended = co_await run(end);
  } catch (...) {
    // The job could not run at all (a closed database): the level is gone with the connection.
    ended = {true, failure ? failure : std::current_exception()};
  }
  if (ended.first) {
    active_.reset();
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& turn : waiting) turn.complete();
  }
  co_return ended.second;
}

async::Task<std::vector<Row>> Database::customSelect(std::string sql, std::vector<SqlValue> args) {
  auto work = [&](Connection& connection) { return connection.select(sql, args); };
  co_return co_await run(work);
}

async::Task<std::int64_t> Database::customStatement(std::string sql, std::vector<SqlValue> args) {
  auto work = [&](Connection& connection) { return connection.execute(sql, args); };
  co_return co_await run(work);
}

void Database::notifyUpdates(Updates updates) {
  if (!updates.empty()) updates_->announce(std::move(updates));
}

async::Subscription Database::listenForUpdates(std::function<void(const Updates&)> onUpdates) {
  return updates_->listen(std::move(onUpdates));
}

async::Task<void> Database::close() {
  if (closed_) co_return;
  closed_ = true;
  if (!configured_) {
    // Never opened: nothing is queued and no file was touched.
    background_->worker_.post([background = background_.get()] { background->closeConnection(); });
    co_return;
  }
  auto* background = background_.get();
  auto work = [background] { background->closeConnection(); };
  co_await background->worker_.run(work);
}

}  // namespace sql
