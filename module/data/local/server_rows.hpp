#pragma once
// Rows of a local table that the server's complete download no longer lists.

#include <cstdint>
#include <set>
#include <string>

#include "sql/connection.hpp"

// Deletes the positive ids of `table` that are not in `keep`, one statement per row, and tells the table's
// watchers; negative ids are rows made on the device and stay. `table` is one of the callers' fixed names.
// Answers how many rows went.
std::int64_t pruneServerRows(sql::Connection& c, const std::string& table, const std::set<std::int64_t>& keep);
