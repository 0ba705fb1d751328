/*
 * Keeps queued writes as rows of one SQL table, each holding the full mutation as JSON beside
 * columns copied from it for filtering and sorting. insert and replace fill both through
 * rowValues, and readRecords rebuilds mutations from the JSON alone. Statuses that begin with
 * "held:" stand apart: replace and clear leave such rows, and counts and the notSynced list pass
 * over them. importStoredLists turns lists kept as preference texts into such rows and needs the
 * table to exist beforehand.
 */
#include "data/services/offline_outbox.hpp"

#include <fmt/format.h>

#include <set>
#include <span>

#include "async/log.hpp"
#include "data/services/local_time.hpp"
#include "sql/connection.hpp"
#include "sql/database.hpp"
#include "sql/table.hpp"

namespace offline_outbox {
namespace {

using json = nlohmann::json;

constexpr const char* kStoredListPrefix = "offline.outbox.";
constexpr const char* kUnreadablePrefix = "offline.outbox_unreadable.";

// Times are microseconds since the epoch, so that writes queued within one millisecond keep their order.
constexpr sql::ColumnInfo kColumns[] = {
    {.sqlName = "seq", .memberName = "seq", .kind = sql::ColumnKind::integer},
    {.sqlName = "id", .memberName = "id", .kind = sql::ColumnKind::text, .requiredOnInsert = true},
    {.sqlName = "tenant_schema", .memberName = "tenantSchema", .kind = sql::ColumnKind::text, .requiredOnInsert = true},
    {.sqlName = "status", .memberName = "status", .kind = sql::ColumnKind::text, .requiredOnInsert = true},
    {.sqlName = "entity_type", .memberName = "entityType", .kind = sql::ColumnKind::text, .requiredOnInsert = true},
    {.sqlName = "entity_id", .memberName = "entityId", .kind = sql::ColumnKind::text, .nullable = true},
    {.sqlName = "created_at", .memberName = "createdAt", .kind = sql::ColumnKind::integer, .requiredOnInsert = true},
    {.sqlName = "updated_at", .memberName = "updatedAt", .kind = sql::ColumnKind::integer, .requiredOnInsert = true},
    {.sqlName = "record", .memberName = "record", .kind = sql::ColumnKind::text, .requiredOnInsert = true},
};
// keyColumn is a position in kColumns, so seq has to stay the first entry there.
constexpr sql::TableInfo kTable{.sqlName = "offline_outbox",
                                .dataClassName = "OfflineOutboxRow",
                                .companionClassName = "OfflineOutboxRowCompanion",
                                .columns = kColumns,
                                .keyColumn = 0};

// The index on id is unique across the whole table, not per business, so two outboxes cannot hold
// the same mutation id.
constexpr const char* kIndexes =
    "CREATE UNIQUE INDEX IF NOT EXISTS \"offline_outbox_id\" ON \"offline_outbox\" (\"id\");"
    "CREATE INDEX IF NOT EXISTS \"offline_outbox_status\" ON \"offline_outbox\" (\"tenant_schema\", \"status\", "
    "\"created_at\");"
    "CREATE INDEX IF NOT EXISTS \"offline_outbox_entity\" ON \"offline_outbox\" (\"tenant_schema\", \"entity_type\", "
    "\"entity_id\");";

// seq is not named here, so the database numbers the new row itself.
constexpr const char* kInsert =
    "INSERT INTO \"offline_outbox\" (\"id\", \"tenant_schema\", \"status\", \"entity_type\", \"entity_id\", "
    "\"created_at\", \"updated_at\", \"record\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
// The row stays with the business whose outbox it is in; a row held for a user's next sign-in
// (held_writes.hpp) is not written over.
constexpr const char* kReplace =
    "UPDATE \"offline_outbox\" SET \"status\" = ?3, \"entity_type\" = ?4, \"entity_id\" = ?5, \"created_at\" = ?6, "
    "\"updated_at\" = ?7, \"record\" = ?8 WHERE \"id\" = ?1 AND \"tenant_schema\" = ?2 AND \"status\" NOT LIKE 'held:%'";
// Ends inside its WHERE clause: callers append further conditions and the ordering, and keep ?1
// for the schema.
constexpr const char* kSelectRecords = "SELECT \"record\" FROM \"offline_outbox\" WHERE \"tenant_schema\" = ?1";
constexpr const char* kWaitingStatuses = "('pending', 'processing')";
constexpr const char* kUnacceptedStatuses = "('pending', 'processing', 'failed')";

std::int64_t micros(Timestamp at) { return at.time_since_epoch().count(); }

// The order of the values is that of ?1 to ?8 in both kInsert and kReplace. Moving one here means
// renumbering both statements.
std::vector<sql::SqlValue> rowValues(const std::string& schema, const OfflineMutation& mutation) {
  return {sql::SqlValue(mutation.id),
          sql::SqlValue(schema),
          sql::SqlValue(std::string(offlineMutationStatusName(mutation.status))),
          sql::SqlValue(mutation.entityType),
          sql::SqlValue(mutation.entityId),
          sql::SqlValue(micros(mutation.createdAt)),
          sql::SqlValue(micros(mutation.updatedAt)),
          sql::SqlValue(mutation.toJson().dump())};
}

// The mutations of the selected rows. A row whose record cannot be read is left out (and left in place).
std::vector<OfflineMutation> readRecords(sql::Connection& connection, const std::string& statement,
                                         std::span<const sql::SqlValue> args) {
  std::vector<OfflineMutation> mutations;
  // The try block sits inside the loop so that one unreadable record costs only its own row and
  // the others are still returned.
  for (const auto& row : connection.select(statement, args)) {
    try {
      mutations.push_back(OfflineMutation::fromJson(json::parse(row["record"].asText())));
    } catch (const std::exception& error) {
      async::logWarning("A queued offline write could not be read and is skipped: {}", error.what());
    }
  }
  return mutations;
}

// The elements of one stored list that can be moved, and the rest.
struct ReadList {
  std::vector<OfflineMutation> mutations;
  // Besides elements that do not parse as mutations, the import adds those whose id is already
  // taken by a row with other content.
  json unreadable = json::array();
  bool whole = true;  // false: the text is no JSON array and is kept aside as it is
};

ReadList readStoredList(const std::string& text) {
  ReadList read;
  // With exceptions switched off, broken text gives a discarded value, which is no array either.
  // Broken text and valid JSON of another kind therefore both end with whole set to false, while
  // "[]" stays whole and simply has nothing to move.
  json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_array()) {
    read.whole = false;
    return read;
  }
  // Elements are judged one by one: a list of good, bad, good gives two mutations and one
  // unreadable element.
  for (auto& element : parsed) {
    try {
      read.mutations.push_back(OfflineMutation::fromJson(element));
    } catch (const std::exception&) {
      read.unreadable.push_back(std::move(element));
    }
  }
  return read;
}

}  // namespace

void createTable(sql::Migrator& migrator) {
  migrator.createTable(kTable);
  // Runs after the table is created, because the indexes refer to it.
  migrator.connection().executeScript(kIndexes);
}

std::int64_t importStoredLists(sql::Connection& connection, std::string_view preferencesTable) {
  const std::string prefix = kStoredListPrefix;
  // Every key that begins with the prefix sorts between it and the prefix with its last character raised.
  std::string end = prefix;
  // Raising "." gives "/", so the range runs from "offline.outbox." up to "offline.outbox/". Keys
  // under kUnreadablePrefix fall outside it, since "_" sorts after "/", and a later import does
  // not take them for lists.
  end.back() = static_cast<char>(end.back() + 1);
  const std::string select = fmt::format("SELECT \"key\", \"value\" FROM \"{}\" WHERE \"key\" >= ?1 AND \"key\" < ?2",
                                         preferencesTable);
  const sql::SqlValue range[] = {sql::SqlValue(prefix), sql::SqlValue(end)};
  const auto rows = connection.select(select, range);
  if (rows.empty()) return 0;

  // Overwrites a value already stored under the key, since a conflict would otherwise fail and
  // undo the whole move.
  const std::string upsert = fmt::format(
      "INSERT INTO \"{0}\" (\"key\", \"value\") VALUES (?1, ?2) ON CONFLICT (\"key\") DO UPDATE SET \"value\" = "
      "excluded.\"value\"",
      preferencesTable);
  const std::string erase = fmt::format("DELETE FROM \"{}\" WHERE \"key\" = ?1", preferencesTable);
  // One time serves the whole move; the schema in the key keeps the entries of different
  // businesses apart.
  const std::string asideTime = std::to_string(micros(wallClockNow()));
  std::int64_t moved = 0;
  connection.transaction([&] {
    for (const auto& row : rows) {
      const std::string key = row["key"].asText();
      // The range query guarantees the prefix, so the rest of the key is the schema:
      // "offline.outbox.shop" gives "shop".
      const std::string schema = key.substr(prefix.size());
      const json value = json::parse(row["value"].asText(), nullptr, false);
      ReadList read;
      // A list is encoded twice: the preference value is a JSON string, and the content of that
      // string is the JSON array. The outer layer is taken off here, the inner one in
      // readStoredList.
      if (value.is_string()) {
        read = readStoredList(value.get_ref<const std::string&>());
      } else {
        read.whole = false;
      }
      for (const auto& mutation : read.mutations) {
        // The row belongs to the business under whose key the list was found, as its reads did.
        const sql::SqlValue id[] = {sql::SqlValue(mutation.id)};
        // Searched without the schema, because ids are unique over all businesses. Rows inserted
        // earlier in this transaction are seen as well, so a mutation that stands twice in one
        // list is added once.
        const auto held = readRecords(connection, "SELECT \"record\" FROM \"offline_outbox\" WHERE \"id\" = ?1", id);
        // A row with equal content takes neither branch: it is not inserted, counted or kept
        // aside. Three elements of which one is already held that way add 2 to moved.
        if (held.empty()) {
          insert(connection, schema, mutation);
          ++moved;
        } else if (held.front().toJson() != mutation.toJson()) {
          read.unreadable.push_back(json::parse(mutation.toJson().dump()));  // another write under that id: kept aside
        }
      }
      const bool keepAside = !read.whole || !read.unreadable.empty();
      if (keepAside) {
        // Elements kept aside are encoded twice again, array to text and text to JSON string, so
        // the entry has the same form as a stored list.
        const std::string asideKey = kUnreadablePrefix + schema + "." + asideTime;
        // A text that is no list is kept as it was stored; otherwise the elements that were not moved.
        const std::string kept = read.whole ? json(read.unreadable.dump()).dump() : row["value"].asText();
        const sql::SqlValue args[] = {sql::SqlValue(asideKey), sql::SqlValue(kept)};
        connection.execute(upsert, args);
        async::logWarning("Part of the stored offline outbox of a business could not be read; it is kept under {}",
                          asideKey);
      }
      // Reached for unreadable lists too, since their content now stands under the aside key. The
      // next import then finds no list and returns 0.
      const sql::SqlValue args[] = {sql::SqlValue(key)};
      connection.execute(erase, args);
    }
  });
  return moved;
}

std::vector<OfflineMutation> list(sql::Connection& connection, const std::string& schema, Selection selection) {
  std::string statement = kSelectRecords;
  switch (selection) {
    case Selection::all:
      // No condition on the status, so held rows are part of this selection.
      statement += " ORDER BY \"seq\"";
      break;
    case Selection::notSynced:
      // A write held for another user's next sign-in is not this session's (held_writes.hpp).
      statement += " AND \"status\" <> 'synced' AND \"status\" NOT LIKE 'held:%' ORDER BY \"seq\"";
      break;
    case Selection::waiting:
      // Creation time decides before queue position, and seq settles equal times: rows created at
      // 5, 3 and 3 come out as the two 3s in queued order, then the 5.
      statement += fmt::format(" AND \"status\" IN {} ORDER BY \"created_at\", \"seq\"", kWaitingStatuses);
      break;
    case Selection::failed:
      statement += " AND \"status\" = 'failed' ORDER BY \"updated_at\" DESC, \"seq\"";
      break;
  }
  const sql::SqlValue args[] = {sql::SqlValue(schema)};
  return readRecords(connection, statement, args);
}

std::optional<OfflineMutation> find(sql::Connection& connection, const std::string& schema, const std::string& id) {
  // The schema comes first because kSelectRecords binds it to ?1; remove binds the same two values
  // the other way round.
  const sql::SqlValue args[] = {sql::SqlValue(schema), sql::SqlValue(id)};
  auto found = readRecords(connection, std::string(kSelectRecords) + " AND \"id\" = ?2", args);
  // Also empty when the row exists but its record cannot be read, because readRecords leaves such
  // a row out.
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

void insert(sql::Connection& connection, const std::string& schema, const OfflineMutation& mutation) {
  const auto args = rowValues(schema, mutation);
  connection.execute(kInsert, args);
}

bool replace(sql::Connection& connection, const std::string& schema, const OfflineMutation& mutation) {
  const auto args = rowValues(schema, mutation);
  // The result is the number of changed rows. It is zero as well when the id belongs to another
  // business or the row is held. seq is not updated, so a replaced row keeps its place in the
  // queue.
  return connection.execute(kReplace, args) > 0;
}

bool remove(sql::Connection& connection, const std::string& schema, const std::string& id) {
  const sql::SqlValue args[] = {sql::SqlValue(id), sql::SqlValue(schema)};
  // Unlike replace and clear, this does not look at the status, so a held row with that id is
  // deleted too.
  return connection.execute("DELETE FROM \"offline_outbox\" WHERE \"id\" = ?1 AND \"tenant_schema\" = ?2", args) > 0;
}

void removeFailed(sql::Connection& connection, const std::string& schema) {
  const sql::SqlValue args[] = {sql::SqlValue(schema)};
  connection.execute("DELETE FROM \"offline_outbox\" WHERE \"tenant_schema\" = ?1 AND \"status\" = 'failed'", args);
}

std::vector<std::string> removeSyncedBefore(sql::Connection& connection, const std::string& schema, Timestamp cutOff) {
  const sql::SqlValue args[] = {sql::SqlValue(schema), sql::SqlValue(micros(cutOff))};
  // Shared by the query and the delete below, so that the ids collected are exactly those of the
  // rows deleted.
  constexpr const char* kOld = "\"tenant_schema\" = ?1 AND \"status\" = 'synced' AND \"updated_at\" <= ?2";
  // The order matters: ids are collected while the rows still exist, and checked after the delete
  // so that the deleted rows do not count as remaining. An old synced row for "-5" beside a
  // pending one for "-5" gives nothing; without the pending row, "-5" is returned.
  return connection.transaction([&] {
    std::set<std::string> gone;
    for (const auto& row : connection.select(
             fmt::format("SELECT DISTINCT \"entity_id\" FROM \"offline_outbox\" WHERE {} AND \"entity_id\" LIKE '-%'", kOld),
             args)) {
      gone.insert(row["entity_id"].asText());
    }
    connection.execute(fmt::format("DELETE FROM \"offline_outbox\" WHERE {}", kOld), args);
    std::vector<std::string> forgotten;
    for (const auto& id : gone) {
      const sql::SqlValue named[] = {sql::SqlValue(schema), sql::SqlValue(id)};
      // Any remaining row keeps the id in use, whatever its status or entity type.
      const auto still = connection.select(
          "SELECT 1 FROM \"offline_outbox\" WHERE \"tenant_schema\" = ?1 AND \"entity_id\" = ?2 LIMIT 1", named);
      if (still.empty()) forgotten.push_back(id);
    }
    return forgotten;
  });
}

void clear(sql::Connection& connection) {
  connection.execute("DELETE FROM \"offline_outbox\" WHERE \"status\" NOT LIKE 'held:%'");
}

Counts counts(sql::Connection& connection, const std::string& schema) {
  const sql::SqlValue args[] = {sql::SqlValue(schema)};
  Counts counts;
  // Works on the status column without reading the records, so a row that list skips as unreadable
  // is still counted. Two pending, one processing and one failed row give waiting 3 and failed 1.
  for (const auto& row : connection.select(
           "SELECT \"status\", COUNT(*) AS \"n\", MAX(\"updated_at\") AS \"last\" FROM \"offline_outbox\" "
           "WHERE \"tenant_schema\" = ?1 GROUP BY \"status\"",
           args)) {
    const std::string status = row["status"].asText();
    const std::int64_t n = row["n"].asInteger();
    if (status == "failed") {
      counts.failed += n;
    } else if (status == "synced") {
      // Synced rows are not counted; only their newest change time is taken. Without such rows
      // lastSynced keeps its initial value.
      counts.lastSynced = Timestamp(std::chrono::microseconds(row["last"].asInteger()));
    } else if (status.starts_with("held:")) {
      continue;  // held for another user's next sign-in (held_writes.hpp)
    } else {
      counts.waiting += n;  // pending, processing, and any other name, which reads as pending
    }
  }
  return counts;
}

bool holdsUnacceptedWrite(sql::Connection& connection, const std::string& schema, const std::string& entityType,
                          const std::string& entityId) {
  const sql::SqlValue args[] = {sql::SqlValue(schema), sql::SqlValue(entityType), sql::SqlValue(entityId)};
  // One matching row is enough. A row without an entity id cannot match, as a comparison with NULL
  // is not true in SQL.
  return !connection
              .select(fmt::format("SELECT 1 FROM \"offline_outbox\" WHERE \"tenant_schema\" = ?1 AND \"entity_type\" = ?2 "
                                  "AND \"entity_id\" = ?3 AND \"status\" IN {} LIMIT 1",
                                  kUnacceptedStatuses),
                      args)
              .empty();
}

std::set<std::string> entitiesWithUnacceptedWrites(sql::Connection& connection, const std::string& schema,
                                                  const std::string& entityType) {
  const sql::SqlValue args[] = {sql::SqlValue(schema), sql::SqlValue(entityType)};
  std::set<std::string> ids;
  // Writes that name no entity are filtered out in the query, as they have no id to give.
  for (const auto& row : connection.select(
           fmt::format("SELECT DISTINCT \"entity_id\" FROM \"offline_outbox\" WHERE \"tenant_schema\" = ?1 AND "
                       "\"entity_type\" = ?2 AND \"entity_id\" IS NOT NULL AND \"status\" IN {}",
                       kUnacceptedStatuses),
           args)) {
    ids.insert(row["entity_id"].asText());
  }
  return ids;
}

std::vector<std::int64_t> temporaryEntityIds(sql::Connection& connection) {
  std::vector<std::int64_t> ids;
  for (const auto& row :
       connection.select("SELECT DISTINCT \"entity_id\" FROM \"offline_outbox\" WHERE \"entity_id\" LIKE '-%'")) {
    const std::string text = row["entity_id"].asText();
    // The LIKE pattern only asks for a leading minus, so "-abc" arrives here and makes stoll
    // throw, as does a number beyond 64 bits. Catching inside the loop drops that one text and
    // goes on with the next.
    try {
      std::size_t used = 0;
      const std::int64_t id = std::stoll(text, &used);
      // stoll stops at the first character that is no digit: for "-12x" it uses 3 of 4 characters,
      // so the text is left out. "-0" is read in full but is not below zero.
      if (used == text.size() && id < 0) ids.push_back(id);
    } catch (const std::exception&) {
      // Not an integer: no identifier the allocator could hand out.
    }
  }
  return ids;
}

}  // namespace offline_outbox
