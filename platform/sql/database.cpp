#include "sql/database.hpp"

#include <fmt/format.h>

#include "async/log.hpp"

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

BackgroundConnection::BackgroundConnection(ConnectionOptions options)
    : options_(std::move(options)), worker_(options_.workerName) {}

BackgroundConnection::~BackgroundConnection() {
  worker_.stop();
  connection_.reset();
}

Connection& BackgroundConnection::open() {
  if (connection_) return *connection_;
  if (failure_) std::rethrow_exception(failure_);
  if (closed_) throw DatabaseClosedError();
  try {
    if (!options_.resolveFile) throw std::runtime_error("No database file was given");
    auto connection = std::make_unique<Connection>(options_.resolveFile());
    if (!options_.setupStatement.empty()) connection->executeScript(options_.setupStatement);
    migrate(*connection);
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
