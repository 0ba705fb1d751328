/*
 * Removes from a local table the rows whose positive id a given set lacks, and reports the change
 * to the table's watchers.
 */
#include "data/local/server_rows.hpp"

#include <vector>

std::int64_t pruneServerRows(sql::Connection& c, const std::string& table, const std::set<std::int64_t>& keep) {
  std::int64_t removed = 0;
  for (const auto& row : c.select("SELECT id FROM " + table + " WHERE id > 0")) {
    const std::int64_t id = row["id"].asInteger();
    if (keep.contains(id)) continue;
    const std::vector<sql::SqlValue> key{id};
    removed += c.execute("DELETE FROM " + table + " WHERE id = ?", key);
  }
  // One notice covers all the deletions; none goes out when nothing was removed.
  if (removed > 0) c.notifyUpdate(table, sql::UpdateKind::remove);
  return removed;
}
