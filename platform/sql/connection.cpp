#include "sql/connection.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "sql/errors.hpp"
#include "sql/sqlite_library.hpp"

namespace sql {

namespace {
// Cached statements beyond this count are dropped (those not in use) before a new one is added.
constexpr std::size_t kCacheLimit = 256;

}  // namespace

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
}

Connection::~Connection() {
  shapes_.clear();
  cache_.clear();  // statements are finalized before the connection closes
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
