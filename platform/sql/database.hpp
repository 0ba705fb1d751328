#pragma once
// A database: one SQLite connection on its own worker thread, opened lazily by the first statement.
//
// Work is written once as synchronous jobs of a Connection and sent with the thin async facade, which runs
// the jobs one at a time in FIFO order and resumes the caller on the loop:
//
//   auto rows = co_await db.run([](sql::Connection& c) { return sql::Select<ProductsTableData>().get(c); });
//   co_await db.transaction([&](sql::Connection& c) { dao.upsertStockItem(c, line); ... });
//
// The first job opens the file: resolve the path, open it (creating it when missing), run the setup
// statement, then bring the schema to the database's version in one transaction together with the
// version write. A failure to open is kept: every later job fails with the same error.
//
// Change notices (table name and kind) recorded by the typed statements are posted to the loop after the
// outermost commit of the job that made them.

#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "async/task_context.hpp"
#include "async/worker.hpp"
#include "sql/connection.hpp"
#include "sql/errors.hpp"
#include "sql/table.hpp"

namespace sql {

struct ConnectionOptions {
  // The file to open; called on the worker when the first job runs (a failure fails that job).
  std::function<std::filesystem::path()> resolveFile;
  // Run on every new connection before any other statement, e.g. "PRAGMA busy_timeout = 5000".
  std::string setupStatement;
  std::string workerName = "database";
};

// Creation and upgrade steps, run while the schema is brought to the database's version.
class Migrator {
 public:
  explicit Migrator(Connection& connection) : connection_(connection) {}
  void createTable(const TableInfo& table);
  // ALTER TABLE ... ADD COLUMN with the column's full definition.
  void addColumn(const TableInfo& table, const ColumnInfo& column);
  // Whether PRAGMA table_info lists the column.
  bool hasColumn(const TableInfo& table, std::string_view column);
  Connection& connection() { return connection_; }

 private:
  Connection& connection_;
};

struct MigrationStrategy {
  std::function<void(Migrator&)> onCreate{};                    // a new file (user_version 0)
  std::function<void(Migrator&, int from, int to)> onUpgrade{};  // an older version
};

class Database;

// The lazily opening background connection of one file: the worker and, on it, the only connection.
class BackgroundConnection {
 public:
  explicit BackgroundConnection(ConnectionOptions options);
  // Runs what is queued, then closes the connection.
  ~BackgroundConnection();
  BackgroundConnection(const BackgroundConnection&) = delete;
  BackgroundConnection& operator=(const BackgroundConnection&) = delete;

 private:
  friend class Database;
  using Publisher = std::function<void(std::vector<TableUpdate>)>;

  class Checkpointer;

  // Worker thread only.
  Connection& open();
  void migrate(Connection& connection);
  void closeConnection();

  ConnectionOptions options_;
  int version_ = 0;
  MigrationStrategy strategy_;
  std::unique_ptr<Connection> connection_;
  // Copies the connection's write-ahead log back into the file on a thread of its own (database.cpp).
  std::unique_ptr<Checkpointer> checkpointer_;
  std::exception_ptr failure_;
  bool closed_ = false;
  async::Worker worker_;  // last: stopped (and drained) before the connection goes
};

class Database {
 public:
  using Updates = std::vector<TableUpdate>;

  explicit Database(std::unique_ptr<BackgroundConnection> connection);
  virtual ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  virtual int schemaVersion() const = 0;
  virtual MigrationStrategy migration() const = 0;

  // Runs `job(Connection&)` on the worker and resumes on the loop with its result or failure.
  // Loop thread only: a job that needs more statements uses its connection, never this facade.
  // While a transaction of another task is open (see transactionAsync), the job waits until it has ended.
  template <typename F, typename R = std::invoke_result_t<F&, Connection&>>
  async::Task<R> run(F job) {
    BackgroundConnection& background = prepareRun();
    if (mustWait()) co_await admission();
    const async::TaskContext context = async::currentTaskContext();
    auto publisher = publisher_;
    auto onWorker = [&background, &job, &publisher]() -> R {
      Connection& connection = background.open();
      PublishAfter publish{connection, publisher};
      return job(connection);
    };
    if (!context) co_return co_await background.worker_.run(onWorker);
    // The worker resumes this coroutine outside any context: go on in the caller's.
    using Stored = std::conditional_t<std::is_void_v<R>, async::Unit, R>;
    std::optional<Stored> result;
    std::exception_ptr failure;
    try {
      if constexpr (std::is_void_v<R>) {
        co_await background.worker_.run(onWorker);
        result.emplace();
      } else {
        result.emplace(co_await background.worker_.run(onWorker));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    co_await async::ResumeIn(context);
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<R>) co_return std::move(*result);
  }

  // Runs `body`, a function returning a Task, as one transaction that spans its awaits: BEGIN IMMEDIATE
  // before it, COMMIT when it ends normally, ROLLBACK when it fails (the failure goes on to the caller, as
  // does a failed commit). Every statement issued through this database by the body and by the tasks it
  // awaits belongs to the transaction, and a transaction (async or a job's) started there is a savepoint of
  // it; statements of other tasks wait until it has ended, so they neither join it nor roll back with it.
  // The body awaits work of this database and tasks doing so; see async/task_context.hpp for what carries
  // the transaction across other waits.
  template <typename F, typename T = typename std::invoke_result_t<F&>::value_type>
  async::Task<T> transactionAsync(F body) {
    const async::TaskContext caller = async::currentTaskContext();
    co_await beginTransaction();
    using Stored = std::conditional_t<std::is_void_v<T>, async::Unit, T>;
    std::optional<Stored> result;
    std::exception_ptr failure;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await body();
        result.emplace();
      } else {
        result.emplace(co_await body());
      }
    } catch (...) {
      failure = std::current_exception();
    }
    failure = co_await endTransaction(failure);
    co_await async::ResumeIn(caller);
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) co_return std::move(*result);
  }
  // Whether the running code belongs to the transaction that is open (see transactionAsync).
  bool inOpenTransaction() const { return active_ && async::currentTaskContext() == active_; }
  // The job in a transaction (a savepoint when the job's caller holds one on the worker).
  template <typename F, typename R = std::invoke_result_t<F&, Connection&>>
  async::Task<R> transaction(F job) {
    auto inTransaction = [&job](Connection& connection) -> R {
      return connection.transaction([&]() -> R { return job(connection); });
    };
    co_return co_await run(inTransaction);
  }
  // A batch is a transaction of writes: all of them or none.
  template <typename F>
  async::Task<void> batch(F job) {
    auto writes = [&job](Connection& connection) { job(connection); };
    co_await transaction(writes);
  }

  async::Task<std::vector<Row>> customSelect(std::string sql, std::vector<SqlValue> args = {});
  // Runs one raw statement; returns the number of rows it changed.
  async::Task<std::int64_t> customStatement(std::string sql, std::vector<SqlValue> args = {});

  // Announces changes (e.g. after the rows of every table were deleted). Loop thread.
  void notifyUpdates(Updates updates);
  // Listens to the change notices; each event holds the tables of one commit.
  async::Subscription listenForUpdates(std::function<void(const Updates&)> onUpdates);

  // Runs what is queued, then closes the connection. Later statements fail with DatabaseClosedError.
  async::Task<void> close();
  bool isClosed() const { return closed_; }

 protected:
  // Runs what is queued and stops the worker; for destructors of derived classes, whose members the
  // queued jobs may still use.
  void shutdown();

 private:
  struct PublishAfter {
    Connection& connection;
    const std::shared_ptr<BackgroundConnection::Publisher>& publisher;
    ~PublishAfter() {
      auto updates = connection.takeCommittedUpdates();
      if (!updates.empty()) (*publisher)(std::move(updates));
    }
  };

  BackgroundConnection& prepareRun();
  bool mustWait() const { return active_ && async::currentTaskContext() != active_; }
  // Waits until no transaction of another task is open, and goes on in the caller's context.
  async::Task<void> admission();
  // Opens a transaction level: the outermost one for a task outside the open transaction (once the open one
  // has ended), a savepoint for code inside it. The caller goes on in the transaction's context.
  async::Task<void> beginTransaction();
  // Commits the level (rolls it back after `failure`); gives back the failure to report. The outermost
  // level admits the waiting statements.
  async::Task<std::exception_ptr> endTransaction(std::exception_ptr failure);

  std::unique_ptr<BackgroundConnection> background_;
  std::shared_ptr<async::Broadcast<Updates>> updates_ = std::make_shared<async::Broadcast<Updates>>();
  std::shared_ptr<BackgroundConnection::Publisher> publisher_;
  bool configured_ = false;
  bool closed_ = false;
  // The open transaction that spans awaits (its context), and the statements held back until it ends.
  async::TaskContext active_;
  std::deque<async::Completer<void>> waiting_;
};

}  // namespace sql
