#pragma once
// The rows of the offline outbox: one row per queued write in the table "offline_outbox" of the
// preferences database, beside the preferences themselves (they share its worker, its file and its
// lifetime: clearing the preferences clears the outbox too). A row holds the mutation's JSON object and,
// for the queries, its business, status, entity and times. `seq` gives the order in which the writes were
// queued.
//
// Every function here is a synchronous job of the preferences database's connection: it runs on that
// database's worker, never on the UI thread. The OfflineStoreService sends them.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/services/offline_store_service.hpp"

namespace sql {
class Connection;
class Migrator;
}  // namespace sql

namespace offline_outbox {

// Creates the table and its indexes (a new preferences database, or one of an earlier version).
void createTable(sql::Migrator& migrator);

// Moves the outbox lists an earlier version kept as preference texts ("offline.outbox." + schema) into
// rows, in their stored order, in one transaction with the removal of those texts. A mutation already
// held as a row (same id, same content) is not added twice. What cannot be read — a text that is not a
// JSON array, or single elements that are no mutation — is kept aside under
// "offline.outbox_unreadable." + schema + "." + the time of the move, and logged; it is never dropped.
// `preferencesTable` names the key-value table. Gives the number of mutations moved. Throws on an SQL
// failure (nothing is changed then).
std::int64_t importStoredLists(sql::Connection& connection, std::string_view preferencesTable);

enum class Selection {
  all,         // every mutation, in queued order
  notSynced,   // all but the synced ones, in queued order
  waiting,     // pending and processing, oldest created first
  failed,      // failed, most recently changed first
};
std::vector<OfflineMutation> list(sql::Connection& connection, const std::string& schema, Selection selection);
// The mutation with that id in the business's outbox, whatever its status.
std::optional<OfflineMutation> find(sql::Connection& connection, const std::string& schema, const std::string& id);

// Adds the mutation at the end of the outbox of `schema`.
void insert(sql::Connection& connection, const std::string& schema, const OfflineMutation& mutation);
// Writes `mutation` over the row of `schema` with the same id (the row stays in that outbox); false when
// there is none.
bool replace(sql::Connection& connection, const std::string& schema, const OfflineMutation& mutation);
// Deletes the row of `schema` with that id; false when there is none.
bool remove(sql::Connection& connection, const std::string& schema, const std::string& id);
// Deletes the failed rows of `schema`.
void removeFailed(sql::Connection& connection, const std::string& schema);
// Deletes the synced rows of `schema` changed at or before `cutOff`. Gives the temporary (negative) entity
// ids of the deleted rows that no remaining row of `schema` names.
std::vector<std::string> removeSyncedBefore(sql::Connection& connection, const std::string& schema, Timestamp cutOff);
// Deletes every row of every business but those held for a user's next sign-in (held_writes.hpp).
void clear(sql::Connection& connection);

// `Counts` is declared with the service, which keeps the last counts read.
Counts counts(sql::Connection& connection, const std::string& schema);
// Whether `schema` holds a write of that entity that has not been accepted: pending, processing, or
// failed and waiting for the user.
bool holdsUnacceptedWrite(sql::Connection& connection, const std::string& schema, const std::string& entityType,
                          const std::string& entityId);
// The entity ids of that type with such a write in `schema`.
std::set<std::string> entitiesWithUnacceptedWrites(sql::Connection& connection, const std::string& schema,
                                                  const std::string& entityType);
// The negative entity ids the rows of every business name.
std::vector<std::int64_t> temporaryEntityIds(sql::Connection& connection);

}  // namespace offline_outbox
