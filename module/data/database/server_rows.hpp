#pragma once
// Rows of a local table that the server's complete download no longer lists.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "sql/connection.hpp"

class AppDatabase;

// A complete read of one server list, as the device's copy of it is pruned. Texts are the callers' fixed
// names and conditions, never outside input; values are bound.
struct ServerList {
  // The local table.
  std::string table;
  // The ids the server listed (and those the caller keeps besides: rows written while the read ran).
  std::set<std::int64_t> listed;
  // The condition the list's rows meet when the table holds more than the list ("warehouse_id = ?").
  std::string within = {};
  std::vector<sql::SqlValue> values = {};
  // The list's path on the server ("/api/warehouse/stock-takes/"): a row named by a queued write still
  // waiting to be sent to "<path><id>/…" stays.
  std::string path = {};
  // Tables whose rows belong to a row of the list (table, column naming its id): they go with it.
  std::vector<std::pair<std::string, std::string>> dependents = {};
  // Rows made on the device (negative ids) go too unless listed: the caller lists those whose write still
  // waits.
  bool deviceRowsToo = false;
};

// Deletes the positive ids of the list's rows that are not listed, one statement per row, in one
// transaction, and tells the tables' watchers; negative ids are rows made on the device and stay. Answers
// how many rows went.
std::int64_t pruneServerRows(sql::Connection& c, const ServerList& list);
// The same for a table that holds one list only, without queued writes of its own.
std::int64_t pruneServerRows(sql::Connection& c, const std::string& table, const std::set<std::int64_t>& keep);
// The same on the database's worker.
async::Task<std::int64_t> pruneServerList(std::shared_ptr<AppDatabase> db, ServerList list);

// This device's writes of one list's rows, noted as each is stored: a read of the server begun before a
// write (`mark`) keeps what the write stored, which its answer may not list yet.
class ServerRowWrites {
 public:
  std::uint64_t mark() const { return writes_; }
  void note(std::int64_t id) { writtenAt_[id] = ++writes_; }
  // The ids written after `mark`.
  std::set<std::int64_t> since(std::uint64_t mark) const;
  // `listed` and the ids written after `mark`: what a read begun at `mark` keeps.
  std::set<std::int64_t> keptBy(std::set<std::int64_t> listed, std::uint64_t mark) const;

 private:
  std::uint64_t writes_ = 0;
  std::map<std::int64_t, std::uint64_t> writtenAt_;
};
