#include "sql/connection.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "sql/errors.hpp"
#include "sql/sqlite_library.hpp"
#include "sql/written_rows.hpp"

namespace sql {

namespace {
// Cached statements beyond this count are dropped (those not in use) before a new one is added.
constexpr std::size_t kCacheLimit = 256;

// The rows each table was written, counted by SQLite's update hook on the connection's thread. A table is
// found by its name's text: SQLite hands the same few names again and again.
struct WrittenRows {
  std::uint64_t connection = 0;
  std::uint64_t all = 0;  // of every table
  std::vector<std::pair<std::string, std::uint64_t>> tables;

  std::uint64_t of(std::string_view table) const {
    for (const auto& [name, rows] : tables) {
      if (name == table) return rows;
    }
    return 0;
  }
};

void countWrittenRow(void* data, int, const char*, const char* table, sqlite3_int64) {
  auto& written = *static_cast<WrittenRows*>(data);
  ++written.all;
  for (auto& [name, rows] : written.tables) {
    if (std::strcmp(name.c_str(), table) == 0) {
      ++rows;
      return;
    }
  }
  written.tables.emplace_back(table, 1);
}

// The counts of every open connection, by its handle.
struct WrittenRowsOfConnections {
  std::mutex lock;
  std::unordered_map<sqlite3*, std::unique_ptr<WrittenRows>> byHandle;
  std::uint64_t lastConnection = 0;
};

// Never destroyed: a worker may still write through its connection while the program's statics go at exit,
// and its update hook counts into these.
WrittenRowsOfConnections& writtenRows() {
  static auto* const made = new WrittenRowsOfConnections;
  return *made;
}

void countWritesOf(sqlite3* db) {
  auto& all = writtenRows();
  auto counts = std::make_unique<WrittenRows>();
  WrittenRows* kept = counts.get();
  {
    const std::lock_guard guard(all.lock);
    counts->connection = ++all.lastConnection;
    all.byHandle[db] = std::move(counts);
  }
  sqlite::api().update_hook(db, countWrittenRow, kept);
}

void forgetWritesOf(sqlite3* db) {
  sqlite::api().update_hook(db, nullptr, nullptr);
  auto& all = writtenRows();
  const std::lock_guard guard(all.lock);
  all.byHandle.erase(db);
}

}  // namespace

WriteMark writeMark(Connection& c, std::initializer_list<std::string_view> tables) {
  WriteMark mark;
  {
    auto& all = writtenRows();
    const std::lock_guard guard(all.lock);
    if (const auto found = all.byHandle.find(c.handle()); found != all.byHandle.end()) {
      mark.connection = found->second->connection;
      for (const std::string_view table : tables) mark.rows += found->second->of(table);
      // A DELETE without a WHERE empties a table at once and tells the update hook nothing, while SQLite's
      // own count of changed rows takes them in: rows it counted beyond the hook's may be of any table.
      mark.uncounted = sqlite::api().total_changes64(c.handle()) - static_cast<std::int64_t>(found->second->all);
    }
  }
  auto version = c.prepare("PRAGMA data_version");
  if (version->step()) mark.otherCommits = version->readInteger(0);
  return mark;
}

Connection::Lease::Lease(Statement* statement, bool* leased, std::unique_ptr<Statement> owned)
    : statement_(statement), leased_(leased), owned_(std::move(owned)) {}

Connection::Lease::Lease(Lease&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      leased_(std::exchange(other.leased_, nullptr)),
      owned_(std::move(other.owned_)) {}

Connection::Lease::~Lease() {
  if (!statement_) return;
  statement_->reset();
  if (leased_) *leased_ = false;
}

Connection::Connection(const std::filesystem::path& file) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite::api().open_v2(file.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    const int extended = db_ ? sqlite::api().extended_errcode(db_) : code;
    const std::string message = db_ ? sqlite::api().errmsg(db_) : sqlite::api().errstr(code);
    sqlite::api().close_v2(db_);
    db_ = nullptr;
    throw SqliteError(extended, fmt::format("{} (code {}): {}", message, extended, file.string()));
  }
  sqlite::api().extended_result_codes(db_, 1);
  countWritesOf(db_);
}

Connection::~Connection() {
  shapes_.clear();
  cache_.clear();  // statements are finalized before the connection closes
  forgetWritesOf(db_);
  sqlite::api().close_v2(db_);
}

Connection::Lease Connection::prepare(std::string_view sql) {
  if (auto it = cache_.find(sql); it != cache_.end()) {
    auto& cached = *it->second;
    if (!cached.leased) {
      cached.leased = true;
      return Lease(&cached.statement, &cached.leased, nullptr);
    }
    auto owned = std::make_unique<Statement>(db_, sql);
    auto* statement = owned.get();
    return Lease(statement, nullptr, std::move(owned));
  }
  if (cache_.size() >= kCacheLimit) {
    std::erase_if(cache_, [](const auto& entry) { return !entry.second->leased; });
  }
  auto cached = std::make_unique<CachedStatement>(CachedStatement{Statement(db_, sql)});
  auto [it, inserted] = cache_.emplace(std::string(sql), std::move(cached));
  auto& entry = *it->second;
  entry.leased = true;
  return Lease(&entry.statement, &entry.leased, nullptr);
}

Connection::Lease Connection::prepareShaped(const Shape& shape, const std::function<std::string()>& build) {
  auto it = shapes_.find(shape);
  if (it == shapes_.end()) {
    if (shapes_.size() >= kCacheLimit) {
      std::erase_if(shapes_, [](const auto& entry) { return !entry.second->leased; });
    }
    it = shapes_.emplace(shape, std::make_unique<CachedStatement>(CachedStatement{Statement(db_, build())})).first;
  }
  auto& cached = *it->second;
  if (cached.leased) return prepare(cached.statement.text());
  cached.leased = true;
  return Lease(&cached.statement, &cached.leased, nullptr);
}

std::int64_t Connection::execute(std::string_view sql, std::span<const SqlValue> args) {
  auto statement = prepare(sql);
  statement->bindAll(args);
  statement->run();
  return changes();
}

void Connection::executeScript(std::string_view sql) {
  char* error = nullptr;
  const std::string text(sql);
  if (sqlite::api().exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown failure";
    sqlite::api().free(error);
    const int extended = sqlite::api().extended_errcode(db_);
    throw SqliteError(extended, fmt::format("{} (code {}) while running: {}", message, extended, sql));
  }
}

void Connection::executeScriptOnce(std::string_view sql) {
  auto schemaVersion = [this] {
    auto statement = prepare("PRAGMA schema_version");
    return statement->step() ? statement->readInteger(0) : std::int64_t{-1};
  };
  const auto found = scriptsRun_.find(sql);
  if (found != scriptsRun_.end() && found->second == schemaVersion()) return;
  executeScript(sql);
  scriptsRun_.insert_or_assign(std::string(sql), schemaVersion());
}

std::vector<Row> Connection::select(std::string_view sql, std::span<const SqlValue> args) {
  auto statement = prepare(sql);
  statement->bindAll(args);
  const int count = statement->columnCount();
  auto names = std::make_shared<std::vector<std::string>>();
  names->reserve(count);
  for (int i = 0; i < count; ++i) names->emplace_back(statement->columnName(i));
  std::shared_ptr<const std::vector<std::string>> shared = std::move(names);
  std::vector<Row> rows;
  while (statement->step()) {
    std::vector<SqlValue> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) values.push_back(statement->read(i));
    rows.emplace_back(shared, std::move(values));
  }
  return rows;
}

std::int64_t Connection::changes() const { return sqlite::api().changes64(db_); }
std::int64_t Connection::lastInsertRowId() const { return sqlite::api().last_insert_rowid(db_); }

int Connection::userVersion() {
  auto statement = prepare("PRAGMA user_version");
  return statement->step() ? static_cast<int>(statement->readInteger(0)) : 0;
}

void Connection::setUserVersion(int version) {
  // A pragma takes no bound value; the text is built from an integer only.
  executeScript(fmt::format("PRAGMA user_version = {};", version));
}

void Connection::begin(bool immediate) {
  if (depth_ == 0) {
    execute(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  } else {
    execute(fmt::format("SAVEPOINT s{}", depth_));
  }
  ++depth_;
  pending_.emplace_back();
}

void Connection::commit() {
  if (depth_ == 1) {
    execute("COMMIT");
    for (const auto& update : pending_.back()) addUnique(committed_, update.table, update.kind);
  } else {
    execute(fmt::format("RELEASE s{}", depth_ - 1));
    auto& parent = pending_[pending_.size() - 2];
    for (const auto& update : pending_.back()) addUnique(parent, update.table, update.kind);
  }
  pending_.pop_back();
  --depth_;
}

void Connection::rollback() {
  --depth_;
  pending_.pop_back();
  // A failure such as a full disk may have ended the whole transaction already; then there is nothing
  // left to roll back at any level.
  if (sqlite::api().get_autocommit(db_)) return;
  try {
    if (depth_ == 0) {
      execute("ROLLBACK");
    } else {
      executeScript(fmt::format("ROLLBACK TO s{0}; RELEASE s{0}", depth_));
    }
  } catch (...) {
    // The original failure is the one that matters to the caller.
  }
}

void Connection::notifyUpdate(std::string_view table, UpdateKind kind) {
  addUnique(depth_ > 0 ? pending_.back() : committed_, table, kind);
}

std::vector<TableUpdate> Connection::takeCommittedUpdates() { return std::exchange(committed_, {}); }

void Connection::addUnique(std::vector<TableUpdate>& updates, std::string_view table, UpdateKind kind) {
  const bool known = std::any_of(updates.begin(), updates.end(),
                                 [&](const TableUpdate& u) { return u.kind == kind && u.table == table; });
  if (!known) updates.push_back(TableUpdate{std::string(table), kind});
}

}  // namespace sql
