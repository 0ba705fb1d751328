/*
 * Prunes a local table down to the ids the server listed, sparing rows that a queued write still
 * names. The queue is read first, inside the same transaction as the deletes, and watchers are
 * notified after the last delete. ServerRowWrites numbers this device's writes, so that a caller
 * can add the ids written since a read began to those it keeps.
 */
#include "data/database/server_rows.hpp"

#include <cctype>

#include "data/database/app_database.hpp"

namespace {

// The ids named right after `path` by the queued writes still waiting to be sent.
std::set<std::int64_t> queuedIds(sql::Connection& c, const std::string& path) {
  std::set<std::int64_t> ids;
  if (path.empty()) return ids;
  const std::vector<sql::SqlValue> prefix{static_cast<std::int64_t>(path.size()), path};
  for (const auto& row : c.select("SELECT path FROM sync_queue WHERE status IN ('pending', 'processing', 'failed') "
                                  "AND substr(path, 1, ?) = ?",
                                  prefix)) {
    if (!row["path"].isText()) continue;
    const std::string& queued = row["path"].asText();
    std::size_t end = path.size();
    while (end < queued.size() && std::isdigit(static_cast<unsigned char>(queued[end]))) ++end;
    // At most 18 digits are accepted, which keeps stoll within 64 bits; a path without a digit
    // after the prefix names no row.
    if (end == path.size() || end - path.size() > 18) continue;
    // With the prefix "/a/", both "/a/12" and "/a/12/lines" give 12, while "/a/12x" is passed
    // over.
    if (end < queued.size() && queued[end] != '/') continue;
    ids.insert(std::stoll(queued.substr(path.size(), end - path.size())));
  }
  return ids;
}

}  // namespace

std::int64_t pruneServerRows(sql::Connection& c, const ServerList& list) {
  return c.transaction([&] {
    const std::set<std::int64_t> queued = queuedIds(c, list.path);
    const std::string within = list.within.empty() ? std::string() : " AND (" + list.within + ")";
    std::int64_t removed = 0;
    bool dependentsWent = false;
    const std::string rows = list.deviceRowsToo ? " WHERE 1" : " WHERE id > 0";
    for (const auto& row : c.select("SELECT id FROM " + list.table + rows + within, list.values)) {
      if (!row["id"].isInteger()) continue;
      const std::int64_t id = row["id"].asInteger();
      if (list.listed.contains(id) || queued.contains(id)) continue;
      const std::vector<sql::SqlValue> key{id};
      for (const auto& [table, column] : list.dependents) {
        // The delete stands to the left of ||, so it still runs for the next dependent table once
        // the flag is true.
        dependentsWent = c.execute("DELETE FROM " + table + " WHERE " + column + " = ?", key) > 0 || dependentsWent;
      }
      // The row of this list only, where the table's key is more than its id.
      std::vector<sql::SqlValue> where = key;
      where.insert(where.end(), list.values.begin(), list.values.end());
      removed += c.execute("DELETE FROM " + list.table + " WHERE id = ?" + within, where);
    }
    if (removed > 0) c.notifyUpdate(list.table, sql::UpdateKind::remove);
    if (dependentsWent) {
      for (const auto& dependent : list.dependents) c.notifyUpdate(dependent.first, sql::UpdateKind::remove);
    }
    return removed;
  });
}

std::int64_t pruneServerRows(sql::Connection& c, const std::string& table, const std::set<std::int64_t>& keep) {
  return pruneServerRows(c, ServerList{.table = table, .listed = keep});
}

async::Task<std::int64_t> pruneServerList(std::shared_ptr<AppDatabase> db, ServerList list) {
  // The closure borrows `list`, which lives in the coroutine's frame until the run is over.
  auto work = [&list](sql::Connection& c) { return pruneServerRows(c, list); };
  co_return co_await db->run(work);
}

std::set<std::int64_t> ServerRowWrites::keptBy(std::set<std::int64_t> listed, std::uint64_t mark) const {
  listed.merge(since(mark));
  return listed;
}

std::set<std::int64_t> ServerRowWrites::since(std::uint64_t mark) const {
  std::set<std::int64_t> ids;
  if (mark >= writes_) return ids;
  for (const auto& [id, at] : writtenAt_) {
    // An id noted as write 5 is returned for mark 4 but not for mark 5, since the mark is the
    // number of writes made before the read.
    if (at > mark) ids.insert(id);
  }
  return ids;
}
