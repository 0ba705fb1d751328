#pragma once
// What one connection wrote to a set of tables, as a mark a reader keeps beside what it read: the same
// mark later means that no row of those tables was inserted, updated or deleted since, by this connection
// (every row it touched counts, rolled back ones too) or by a commit of another connection to the file.
// Worker thread, as every use of a Connection.
//
//   const sql::WriteMark before = sql::writeMark(c, {"products", "stock_items"});
//   ... read ...
//   if (sql::writeMark(c, {"products", "stock_items"}) == before) { /* nothing of them changed */ }

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "sql/connection.hpp"

namespace sql {

struct WriteMark {
  std::uint64_t connection = 0;  // which connection counted (a file opened again counts anew)
  std::int64_t otherCommits = -1;  // PRAGMA data_version: moves with every commit of another connection
  std::uint64_t rows = 0;  // rows of the tables this connection wrote since it opened
  std::int64_t uncounted = 0;  // rows of any table it changed that were not counted by table (a whole-table DELETE)
  bool operator==(const WriteMark&) const = default;
};

WriteMark writeMark(Connection& c, std::initializer_list<std::string_view> tables);

}  // namespace sql
