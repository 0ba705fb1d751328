#pragma once
// One SQLite connection. It lives on the database's worker thread: every member is called there, by the
// jobs that `Database` runs (see database.hpp). Jobs are plain synchronous functions of a Connection, so
// several of them compose inside one transaction.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql/row.hpp"
#include "sql/statement.hpp"
#include "sql/value.hpp"

struct sqlite3;

namespace sql {

enum class UpdateKind { insert, update, remove };

// A change notice: a table, by its SQL name, and what happened to it.
struct TableUpdate {
  std::string table;
  UpdateKind kind = UpdateKind::update;
  bool operator==(const TableUpdate&) const = default;
};

class Connection {
 public:
  // A statement borrowed from the cache; reset and returned when the lease ends.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Statement& operator*() const { return *statement_; }
    Statement* operator->() const { return statement_; }

   private:
    friend class Connection;
    Lease(Statement* statement, bool* leased, std::unique_ptr<Statement> owned);
    Statement* statement_;
    bool* leased_;
    std::unique_ptr<Statement> owned_;
  };

  // Opens (creating when missing) the file. Throws SqliteError.
  explicit Connection(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A prepared statement for `sql`, from the cache (a statement already in use gives a fresh one).
  Lease prepare(std::string_view sql);

  // A statement whose text depends only on a table, an operation and which columns a row holds: the text
  // is built once per shape, and the statement comes from the cache.
  struct Shape {
    const void* table;
    int operation;
    std::uint64_t columns;
    bool operator==(const Shape&) const = default;
  };
  Lease prepareShaped(const Shape& shape, const std::function<std::string()>& build);

  // Runs one statement with bound values; returns the number of rows it changed.
  std::int64_t execute(std::string_view sql, std::span<const SqlValue> args = {});
  // Runs one or more statements without parameters (no cache).
  void executeScript(std::string_view sql);
  // The same for a script that may run again (CREATE … IF NOT EXISTS), parsed and run only when it has not
  // run on this connection since the file's schema last changed: a rolled-back CREATE, or a change made by
  // another connection, runs it again.
  void executeScriptOnce(std::string_view sql);
  // Runs a select; rows come back as column name → value.
  std::vector<Row> select(std::string_view sql, std::span<const SqlValue> args = {});

  std::int64_t changes() const;
  std::int64_t lastInsertRowId() const;
  int userVersion();
  void setUserVersion(int version);

  // Runs `body` in a transaction: BEGIN / COMMIT at the outermost level, a SAVEPOINT inside another
  // transaction. A failure rolls back this level and propagates outward. `immediate` takes the write lock
  // at the start of an outermost transaction.
  template <typename F>
  auto transaction(F&& body, bool immediate = false) -> decltype(body()) {
    begin(immediate);
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        commit();
      } else {
        auto result = body();
        commit();
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }
  bool inTransaction() const { return depth_ > 0; }
  int transactionDepth() const { return depth_; }

  // One level of a transaction that spans several jobs: BEGIN (IMMEDIATE when asked) at the outermost level,
  // a SAVEPOINT inside one. Each begin is ended by exactly one commit or rollback of the same level; a failed
  // commit leaves the level open for its rollback.
  void begin(bool immediate);
  void commit();
  void rollback();

  // Records a change of a table. Inside a transaction it is kept until the outermost commit (and dropped
  // by a rollback of its level); outside, it counts as committed at once.
  void notifyUpdate(std::string_view table, UpdateKind kind);
  // The committed notices since the last call, each table and kind once.
  std::vector<TableUpdate> takeCommittedUpdates();

  sqlite3* handle() const { return db_; }

 private:
  struct CachedStatement {
    Statement statement;
    bool leased = false;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  struct ShapeHash {
    std::size_t operator()(const Shape& shape) const {
      std::size_t hash = std::hash<const void*>{}(shape.table);
      hash = hash * 31 + static_cast<std::size_t>(shape.operation);
      return hash * 1000003 + std::hash<std::uint64_t>{}(shape.columns);
    }
  };

  static void addUnique(std::vector<TableUpdate>& updates, std::string_view table, UpdateKind kind);

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<CachedStatement>, TextHash, std::equal_to<>> cache_;
  // Statements by shape, so a batch of rows of one shape finds its statement without hashing its text.
  std::unordered_map<Shape, std::unique_ptr<CachedStatement>, ShapeHash> shapes_;
  // The scripts executeScriptOnce ran, with the schema version they left.
  std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>> scriptsRun_;
  int depth_ = 0;
  std::vector<std::vector<TableUpdate>> pending_;  // one list per open transaction level
  std::vector<TableUpdate> committed_;
};

}  // namespace sql
