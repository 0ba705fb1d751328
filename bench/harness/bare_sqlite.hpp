#pragma once
// The bare sqlite3 baselines open their files as the store opens its own (kLocalStoreSetup: a
// write-ahead log synced at its checkpoints, synchronous = NORMAL, a 5 s busy time-out), so that a ratio
// compares the work done and not the journal.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/database/local_store_setup.hpp"
#include "harness/median.hpp"

namespace bench {

inline void checkSqlite(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    throw std::runtime_error(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  }
}

// `file` opened (created if missing) for reading and writing with the store's settings and open flags (no
// connection mutex: one thread uses a connection at a time, as the store's worker does).
inline sqlite3* openBare(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  checkSqlite(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr), db);
  sqlite3_extended_result_codes(db, 1);
  checkSqlite(sqlite3_exec(db, kLocalStoreSetup, nullptr, nullptr, nullptr), db);
  return db;
}

// Statements prepared once on one connection and finalised together, as the store keeps its own: each is
// bound again and run at every use.
class KeptStatements {
 public:
  explicit KeptStatements(sqlite3* db) : db_(db) {}
  ~KeptStatements() {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  }
  KeptStatements(const KeptStatements&) = delete;
  KeptStatements& operator=(const KeptStatements&) = delete;

  sqlite3_stmt* prepare(const char* text) {
    sqlite3_stmt* statement = nullptr;
    checkSqlite(sqlite3_prepare_v2(db_, text, -1, &statement, nullptr), db_);
    statements_.push_back(statement);
    return statement;
  }
  // One step of `statement` (a write, or the first row of a read), then reset with its bindings kept.
  void run(sqlite3_stmt* statement) const {
    const int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    checkSqlite(code, db_);
  }

 private:
  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
};

// Runs `sql` and reads every column of every row as text, as a reader that decodes all of them would;
// returns the number of rows.
inline int readAllRows(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  checkSqlite(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
  int rows = 0;
  std::size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const unsigned char* text = sqlite3_column_text(statement, column);
      bytes += text != nullptr ? static_cast<std::size_t>(sqlite3_column_bytes(statement, column)) : 0;
    }
    ++rows;
  }
  sqlite3_finalize(statement);
  volatile std::size_t read = bytes;  // kept, so the reads are not optimised away
  (void)read;
  return rows;
}

// Steps `statement` to its end and parses each row's "data_json" column, as a store that reads the rows'
// stored copies would; the statement is reset, keeping its bindings.
inline std::vector<nlohmann::json> readStoredCopies(sqlite3_stmt* statement) {
  std::vector<nlohmann::json> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const int columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i) {
      if (std::string_view(sqlite3_column_name(statement, i)) == "data_json") {
        rows.push_back(nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
      }
    }
  }
  sqlite3_reset(statement);
  return rows;
}

// Reads a page of 20 stored copies through `statement` once an iteration, `bind` setting its parameters
// first, and reports the median time as `median_ms` (a short page fails the run); then closes the
// statement and the database.
template <typename Bind>
void timeStoredPage(benchmark::State& state, sqlite3* db, sqlite3_stmt* statement, Bind bind) {
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    bind(statement);
    const std::vector<nlohmann::json> rows = readStoredCopies(statement);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (rows.size() != 20) state.SkipWithError("short page");
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  state.counters["median_ms"] = median(times);
}

// The database file and its log and shared-memory index.
inline void removeDatabaseFile(const std::filesystem::path& file) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

}  // namespace bench
