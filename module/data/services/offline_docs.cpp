/*
 * Apart from `hasPending` and `moveToServerId`, the calls on records settle a `Place` (business,
 * schema, entity type), take over old preference texts, and then hold a lock for that schema and
 * type while they work on the table. Two stores are combined: the table has the text, and the
 * outbox decides whether a document is still given, marked as failed, or deleted as stale. Reads
 * first move documents from temporary ids to the server ids known by then. Writes to the table go
 * through `LocalDbService` or `queueThenLocalChange`, tied to the business captured at the start.
 */
#include "data/services/offline_docs.hpp"

#include <map>
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/screen_text.hpp"
#include "data/database/app_database.hpp"
#include "data/local/queued_write.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/storage_service.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<OfflineDocs>& offlineDocsSlot() {
  static std::unique_ptr<OfflineDocs> docs;
  return docs;
}

// Parsing without exceptions gives a discarded value for broken text, which is no object either,
// so broken text, a list and a bare number all end in the same error. `where` names the record in
// it, such as "restaurant_check -5".
json parseOfflineDoc(const std::string& where, const std::string& text) {
  json document = json::parse(text, nullptr, false);
  if (!document.is_object()) throw JsonReadError("The offline record " + where + " is not a JSON object");
  return document;
}

std::string docWhere(const std::string& entityType, const std::string& id) { return entityType + " " + id; }

// ---- statements, each run inside the caller's job or transaction ----

std::optional<std::string> selectDocText(sql::Connection& c, const std::string& entityType, const std::string& id) {
  const std::vector<sql::SqlValue> key{entityType, id};
  for (const auto& row : c.select("SELECT document_json FROM offline_documents WHERE entity_type = ? AND id = ?", key)) {
    if (row["document_json"].isText()) return row["document_json"].asText();
  }
  return std::nullopt;
}

// A new record goes last; a stored one keeps its place.
void upsertDoc(sql::Connection& c, const std::string& entityType, const std::string& id, const std::string& text) {
  const std::vector<sql::SqlValue> values{entityType, id, text};
  // The conflict clause relies on a unique key over (entity_type, id). Updating in place keeps the
  // row's rowid, by which `selectDocs` orders; replacing the row would give it a new one and could
  // move the record to the end of its list.
  c.execute(
      "INSERT INTO offline_documents (entity_type, id, document_json) VALUES (?, ?, ?) "
      "ON CONFLICT (entity_type, id) DO UPDATE SET document_json = excluded.document_json",
      values);
}

void deleteDoc(sql::Connection& c, const std::string& entityType, const std::string& id) {
  const std::vector<sql::SqlValue> key{entityType, id};
  c.execute("DELETE FROM offline_documents WHERE entity_type = ? AND id = ?", key);
}

struct StoredDoc {
  std::string id;
  std::string text;
};

std::vector<StoredDoc> selectDocs(sql::Connection& c, const std::string& entityType) {
  std::vector<StoredDoc> docs;
  const std::vector<sql::SqlValue> key{entityType};
  for (const auto& row : c.select("SELECT id, document_json FROM offline_documents WHERE entity_type = ? ORDER BY rowid", key)) {
    if (row["id"].isText() && row["document_json"].isText()) docs.push_back({row["id"].asText(), row["document_json"].asText()});
  }
  return docs;
}

// Moves the documents under `temporary` (of every entity type) to `server`, the ids inside them too. A
// document the server's id already has is replaced: the moved one holds the later change.
void moveDocs(sql::Connection& c, const std::string& temporary, std::int64_t server) {
  const std::string serverText = std::to_string(server);
  struct Moved {
    std::string entityType;
    std::string text;
  };
  // The rows are gathered before any is changed, so that no update runs while the table is still
  // being read.
  std::vector<Moved> moved;
  const std::vector<sql::SqlValue> key{temporary};
  for (const auto& row : c.select("SELECT entity_type, document_json FROM offline_documents WHERE id = ? ORDER BY rowid", key)) {
    if (!row["entity_type"].isText() || !row["document_json"].isText()) continue;
    const json document = json::parse(row["document_json"].asText(), nullptr, false);
    // Text that does not parse cannot have its ids replaced. It moves as it is, so the record is
    // at least found under the new id.
    const std::string text =
        document.is_discarded() ? row["document_json"].asText() : LocalValues::replaceTemporaryIdInJson(document, temporary, server).dump();
    moved.push_back({row["entity_type"].asText(), text});
  }
  for (const auto& document : moved) {
    // Frees the key first: the update would otherwise collide with a row already under the
    // server's id. With -5 becoming 812, an old row 812 goes, and row -5 becomes 812 and keeps its
    // place in the list.
    deleteDoc(c, document.entityType, serverText);
    const std::vector<sql::SqlValue> values{serverText, document.text, document.entityType, temporary};
    c.execute("UPDATE offline_documents SET id = ?, document_json = ? WHERE entity_type = ? AND id = ?", values);
  }
}

// A temporary id: the whole text a number below zero.
std::optional<std::int64_t> negativeIdOf(const std::string& text) {
  // "-12" gives -12; "12", "0" and "draft" give none.
  const std::optional<std::int64_t> id = idFromText(text);
  return id && *id < 0 ? id : std::nullopt;
}

// ---- the preference documents of earlier releases ----

struct PreferenceDocs {
  struct Entry {
    std::string entityType;
    std::string id;
    std::string text;
  };
  std::vector<Entry> entries;      // in index order, type by type
  std::vector<std::string> taken;  // the preference keys to remove once the entries are stored
};

// The readable documents under "offline.docs.<schema>.": those each index lists, in its order. An index
// or a document that does not read is left where it is (and logged); it is not shown either way.
PreferenceDocs readPreferenceDocs(const std::string& schema) {
  const std::string prefix = std::string(OfflineDocs::kKeyPrefix) + schema + ".";
  std::map<std::string, std::string> documentKeys;  // key → entity type
  std::vector<std::string> indexKeys;
  for (const auto& [key, size] : StorageService::textSizesWithPrefix(prefix)) {
    (void)size;
    const std::string rest = key.substr(prefix.size());
    // Tells documents from indexes by the part after the last dot. With the prefix
    // "offline.docs.shop1.", the rest "restaurant_check.-5" is document -5 of restaurant_check,
    // while "restaurant_check" alone is that type's index. A type with a dot of its own still
    // counts as an index as long as its last part is no number.
    const auto dot = rest.rfind('.');
    if (dot != std::string::npos && idFromText(rest.substr(dot + 1))) {
      documentKeys[key] = rest.substr(0, dot);
    } else {
      indexKeys.push_back(key);
    }
  }
  PreferenceDocs docs;
  for (const auto& indexKey : indexKeys) {
    const std::string entityType = indexKey.substr(prefix.size());
    const json index = json::parse(StorageService::getString(indexKey).value_or("[]"), nullptr, false);
    if (!index.is_array()) {
      async::logWarning("The offline records index {} is not a JSON list; it is left as it is", indexKey);
      continue;
    }
    bool whole = true;
    for (const auto& element : index) {
      // The id must come out as it is spelled in the document's key: a number -5 in the index
      // becomes "-5", through its JSON form if `json_value::text` gives nothing.
      const std::string id = json_value::text(element).value_or(element.dump());
      const std::string documentKey = indexKey + "." + id;
      const auto text = StorageService::getString(documentKey);
      // A listed document without a text is passed over and does not keep the index from being
      // removed.
      if (!text) continue;
      if (!json::parse(*text, nullptr, false).is_object()) {
        async::logWarning("The offline record {} is not a JSON object; it is left as it is", documentKey);
        // Taken off the map so that the loop at the end does not mark this text for removal. With
        // `whole` false the index stays too and goes on listing it.
        documentKeys.erase(documentKey);
        whole = false;
        continue;
      }
      docs.entries.push_back({entityType, id, *text});
      docs.taken.push_back(documentKey);
      documentKeys.erase(documentKey);
    }
    if (whole) docs.taken.push_back(indexKey);
  }
  // Documents no index lists were never shown: nothing to take over.
  for (const auto& [key, entityType] : documentKeys) {
    (void)entityType;
    docs.taken.push_back(key);
  }
  return docs;
}

}  // namespace

// The business and entity type a call works on, taken once per call.
struct OfflineDocs::Place {
  BusinessScope scope;
  std::string schema;
  std::string entityType;
  // One lock per schema and entity type: calls on two types do not wait for each other, calls on
  // two records of one type do. The line break keeps the two parts apart, so that "a" with "bc"
  // differs from "ab" with "c".
  std::string lockKey() const { return schema + "\n" + entityType; }
  // The business's local store; fails as a business switch when it is no longer the open one.
  std::shared_ptr<AppDatabase> database() const {
    if (!scope.database || !scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    return scope.database;
  }
};

OfflineDocs& OfflineDocs::instance() {
  auto& docs = offlineDocsSlot();
  if (!docs) docs = std::make_unique<OfflineDocs>();
  return *docs;
}

// The new instance starts with new locks and empty sets, so the takeover and the search for
// orphans run again for each business.
void OfflineDocs::reset() { offlineDocsSlot() = std::make_unique<OfflineDocs>(); }

async::Task<OfflineDocs::Place> OfflineDocs::placeOf(std::string entityType) {
  BusinessScope scope = co_await BusinessScope::captureLoaded();
  // Copied out before `scope` is moved into the place on the next line.
  std::string schema = scope.schema.value_or("public");
  Place place{.scope = std::move(scope), .schema = std::move(schema), .entityType = std::move(entityType)};
  co_await takeOverPreferences(place);
  co_return place;
}

async::Task<void> OfflineDocs::takeOverPreferences(const Place& place) {
  // Without an open store there is nowhere to put the documents. The texts stay and nothing is
  // noted as done, so a later call tries again.
  if (!place.scope.database) co_return;
  // The file's generation is part of the mark, so a store file with another generation gets its
  // own takeover.
  const std::string done = place.schema + "\n" + std::to_string(LocalDbService::instance().fileGeneration());
  // A copy of the shared pointer: the set stays valid over the waits below even if the instance is
  // replaced.
  const auto takenOver = takenOver_;
  if (takenOver->contains(done)) co_return;
  PreferenceDocs docs = readPreferenceDocs(place.schema);
  if (!docs.entries.empty()) {
    // A document the table has already is the later one: kept. Run again after an interruption, this
    // stores nothing twice.
    auto store = [&docs](sql::Connection& c) {
      for (const auto& entry : docs.entries) {
        const std::vector<sql::SqlValue> values{entry.entityType, entry.id, entry.text};
        c.execute("INSERT OR IGNORE INTO offline_documents (entity_type, id, document_json) VALUES (?, ?, ?)", values);
        if (const auto id = negativeIdOf(entry.id)) TemporaryIds::instance().noteInUse(*id);
      }
      return true;
    };
    co_await LocalDbService::instance().writeJobInScope(place.scope, store);
  }
  // The order matters: the entries are stored first, then the texts removed, and the mark set
  // last. A failure in between leaves the remaining texts and no mark, and the next call starts
  // over.
  for (auto& key : docs.taken) co_await StorageService::remove(std::move(key));
  takenOver->insert(done);
}

async::Task<void> OfflineDocs::save(std::string entityType, std::int64_t id, json document) {
  // This change reports success each time, so the refusal branch of `saveWith` is not reached and
  // its text can stay empty.
  auto unchanged = []() -> async::Task<bool> { co_return true; };
  std::string refused;
  co_await saveWith(std::move(entityType), id, std::move(document), unchanged, std::move(refused));
}

async::Task<void> OfflineDocs::saveWith(std::string entityType, std::int64_t id, json document,
                                        std::function<async::Task<bool>()> change, std::string refused) {
  const Place place = co_await placeOf(std::move(entityType));
  const std::string text = std::to_string(id);
  TemporaryIds::instance().noteInUse(id);
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.lockKey());
  // Encoded before the transaction opens: a text that is not valid UTF-8 makes `dump` throw, and
  // here nothing has been written yet.
  const std::string stored = document.dump();
  auto body = [&]() -> async::Task<void> {
    // The document's statement first: a wait on the outbox may resume outside the transaction.
    auto write = [&](sql::Connection& c) { upsertDoc(c, place.entityType, text, stored); };
    co_await place.database()->run(write);
    // The document's statement has already run at this point. Throwing, rather than returning, is
    // what makes the transaction undo it.
    if (!co_await change()) throw ApiException(refused);
  };
  co_await LocalDbService::instance().writeInScope(place.scope, body);
}

async::Task<OfflineDocs::Queued> OfflineDocs::queue(BusinessScope scope, OfflineStoreService::Request request,
                                                    Change change, Base base) {
  // The place has its own copies of the scope and the entity type, because both `scope` and
  // `request` are needed again for the queueing at the end, where `request` is moved away.
  Place place{.scope = scope, .schema = scope.schema.value_or("public"), .entityType = request.entityType};
  co_await takeOverPreferences(place);
  const std::string id = request.entityId.value_or("");
  if (const auto temporary = negativeIdOf(id)) TemporaryIds::instance().noteInUse(*temporary);
  // Before the lock: the base may read the record's document itself.
  std::optional<json> fallback;
  if (base) fallback = co_await base();
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.lockKey());
  const std::shared_ptr<AppDatabase> db = place.database();
  // Read before the transaction: the document the change starts from. Nothing else writes it meanwhile
  // (the lock), and reading it here keeps the outbox's wait the transaction's only one.
  auto read = [&place, &id](sql::Connection& c) { return selectDocText(c, place.entityType, id); };
  std::optional<json> stored;
  if (const auto text = co_await db->run(read)) {
    // A document whose writes were all accepted is stale: the change starts afresh.
    if (co_await OfflineStoreService::instance().hasUnacceptedWrite(place.entityType, id, place.schema)) {
      // A stored text that is no JSON object fails the call here, before the transaction, so
      // nothing is queued.
      stored = parseOfflineDoc(docWhere(place.entityType, id), *text);
    }
  }
  // The stored document wins over the base. The base counts when there is no row, or when the
  // row's writes have all been accepted.
  if (!stored) stored = std::move(fallback);
  // The mark belongs to the copies given to callers and is worked out anew on each read. Stored,
  // it would still show a record as failed after its write was retried.
  if (stored && stored->is_object()) stored->erase(kSyncFailedMark);
  Queued queued;
  auto then = [&](const std::string& mutationId) -> async::Task<void> {
    // `change` gets a copy of the start document, so `stored` is still whole for the case below in
    // which it makes none. The mark is erased from the result too, since a change may build on a
    // document that was given out with it.
    queued.document = change(stored, mutationId);
    if (queued.document && queued.document->is_object()) queued.document->erase(kSyncFailedMark);
    if (!queued.document) {
      // No document to store: the row is left alone, the write stays queued, and the caller gets
      // the document the change started from.
      queued.document = std::move(stored);
      co_return;
    }
    auto write = [&place, &id, text = queued.document->dump()](sql::Connection& c) { upsertDoc(c, place.entityType, id, text); };
    co_await db->run(write);
  };
  // `then` runs within this call and refers to its locals. The lock is held until the call
  // returns, so no other call that takes it sees the type between the read above and the commit.
  queued.mutationId = co_await queueThenLocalChange(scope, std::move(request), then);
  co_return queued;
}

async::Task<std::set<std::string>> OfflineDocs::failedIds(const Place& place) {
  std::set<std::string> ids;
  // The failed writes are asked for without a schema, so the business is matched here along with
  // the entity type. Writes that name no record are passed over.
  for (const auto& mutation : co_await OfflineStoreService::instance().getFailedOutbox()) {
    if (mutation.tenantSchema == place.schema && mutation.entityType == place.entityType && mutation.entityId) {
      ids.insert(*mutation.entityId);
    }
  }
  co_return ids;
}

async::Task<void> OfflineDocs::followServerIds(const Place& place) {
  const std::shared_ptr<AppDatabase> db = place.database();
  auto temporary = [&place](sql::Connection& c) {
    std::vector<std::int64_t> ids;
    const std::vector<sql::SqlValue> key{place.entityType};
    // The pattern only narrows the rows; `negativeIdOf` decides. "-5" passes both, "-draft" only
    // the pattern.
    for (const auto& row : c.select("SELECT id FROM offline_documents WHERE entity_type = ? AND id LIKE '-%'", key)) {
      if (!row["id"].isText()) continue;
      if (const auto id = negativeIdOf(row["id"].asText())) ids.push_back(*id);
    }
    return ids;
  };
  std::map<std::int64_t, std::int64_t> moves;
  for (const std::int64_t id : co_await db->run(temporary)) {
    TemporaryIds::instance().noteInUse(id);
    // An id of zero or above is the server's and gives a move, such as -5 to 812. A negative
    // result means the record has no server id yet, and its document stays where it is.
    if (const std::int64_t server = co_await OfflineIds::resolve(id); server >= 0) moves[id] = server;
  }
  if (moves.empty()) co_return;
  auto move = [&moves](sql::Connection& c) {
    for (const auto& [from, to] : moves) moveDocs(c, std::to_string(from), to);
    return true;
  };
  // The ids were resolved beforehand, as that waits on other work. All moves then go into a single
  // job, which is skipped when there are none.
  co_await LocalDbService::instance().writeJobInScope(place.scope, move);
}

async::Task<void> OfflineDocs::withdrawOrphans(const Place& place) {
  const std::string done = place.lockKey() + "\n" + std::to_string(LocalDbService::instance().fileGeneration());
  const auto reconciled = reconciled_;
  if (reconciled->contains(done)) co_return;
  auto& store = OfflineStoreService::instance();
  std::vector<OfflineMutation> creates;
  for (auto& mutation : co_await store.getPendingOutbox(place.schema)) {
    // Only writes still pending under a temporary id are candidates, whatever their operation. One
    // being sent or one that failed is left alone.
    if (mutation.entityType != place.entityType || mutation.status != OfflineMutationStatus::pending) continue;
    if (mutation.entityId && negativeIdOf(*mutation.entityId)) creates.push_back(std::move(mutation));
  }
  if (!creates.empty()) {
    const std::shared_ptr<AppDatabase> db = place.database();
    auto ids = [&place](sql::Connection& c) {
      std::set<std::string> stored;
      for (const auto& doc : selectDocs(c, place.entityType)) stored.insert(doc.id);
      return stored;
    };
    // With documents -5 and -6 and waiting writes for -5 and -7, only the write for -7 is taken
    // back.
    const std::set<std::string> documented = co_await db->run(ids);
    for (const auto& mutation : creates) {
      if (documented.contains(*mutation.entityId)) continue;
      // False means the write could not be taken back any more; it then stays in the outbox and
      // nothing is logged.
      if (co_await store.cancelPending(mutation.id, place.schema)) {
        async::logWarning("A queued {} of {} {} had no local copy (the program ended while saving it) and was taken back",
                          mutation.operation, place.entityType, *mutation.entityId);
      }
    }
  }
  // Set only after a complete pass: an exception above leaves the type unmarked, and the next list
  // checks again.
  reconciled->insert(done);
}

// The caller must hold the place's lock, because this may move and delete rows between its waits.
async::Task<std::optional<json>> OfflineDocs::readLocked(const Place& place, const std::string& id) {
  if (!place.scope.database) co_return std::nullopt;
  // Runs before the lookup, so a record asked for by a temporary id that has since been resolved
  // gives none here: its document is now under the server's id.
  co_await followServerIds(place);
  const std::shared_ptr<AppDatabase> db = place.database();
  auto read = [&place, &id](sql::Connection& c) { return selectDocText(c, place.entityType, id); };
  const auto text = co_await db->run(read);
  if (!text) co_return std::nullopt;
  if (co_await OfflineStoreService::instance().hasUnacceptedWrite(place.entityType, id, place.schema)) {
    json document = parseOfflineDoc(docWhere(place.entityType, id), *text);
    // Set on the copy that is given out; the stored text stays without it.
    if ((co_await failedIds(place)).contains(id)) document[kSyncFailedMark] = true;
    co_return document;
  }
  auto drop = [&place, &id](sql::Connection& c) {
    deleteDoc(c, place.entityType, id);
    return true;
  };
  // The row has no unaccepted write left, so it goes without being parsed: a stale document with
  // broken text is dropped and does not fail the read.
  co_await LocalDbService::instance().writeJobInScope(place.scope, drop);
  co_return std::nullopt;
}

async::Task<std::optional<json>> OfflineDocs::read(std::string entityType, std::int64_t id) {
  const Place place = co_await placeOf(std::move(entityType));
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.lockKey());
  co_return co_await readLocked(place, std::to_string(id));
}

async::Task<std::vector<json>> OfflineDocs::all(std::string entityType) {
  const Place place = co_await placeOf(std::move(entityType));
  // With no open store the list is simply empty, whereas `save` and `queue` fail in that case
  // through `Place::database`.
  if (!place.scope.database) co_return std::vector<json>{};
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.lockKey());
  // Before `followServerIds`, on purpose: that may move a document from "-5" to "812", and a write
  // still waiting under "-5" would then look like one without a document and be taken back.
  co_await withdrawOrphans(place);
  co_await followServerIds(place);
  const std::shared_ptr<AppDatabase> db = place.database();
  auto read = [&place](sql::Connection& c) { return selectDocs(c, place.entityType); };
  const std::vector<StoredDoc> stored = co_await db->run(read);
  if (stored.empty()) co_return std::vector<json>{};
  // One outbox read for the whole type; the stale documents are dropped on the way.
  const auto waiting = co_await OfflineStoreService::instance().entitiesWithUnacceptedWrites(place.entityType, place.schema);
  std::set<std::string> failed;
  if (!waiting.empty()) failed = co_await failedIds(place);
  std::vector<json> documents;
  std::vector<std::string> stale;
  for (const auto& doc : stored) {
    // The same rule as in `readLocked`, for the whole list: with -5, 7 and 9 stored and writes
    // waiting for -5 and 9, those two are given in stored order and 7 is dropped.
    if (!waiting.contains(doc.id)) {
      stale.push_back(doc.id);
      continue;
    }
    // One document that is no JSON object fails the whole list. The stale rows then stay as well,
    // since they are deleted only after this loop.
    documents.push_back(parseOfflineDoc(docWhere(place.entityType, doc.id), doc.text));
    if (failed.contains(doc.id)) documents.back()[kSyncFailedMark] = true;
  }
  if (!stale.empty()) {
    auto drop = [&place, &stale](sql::Connection& c) {
      for (const auto& id : stale) deleteDoc(c, place.entityType, id);
      return true;
    };
    co_await LocalDbService::instance().writeJobInScope(place.scope, drop);
  }
  co_return documents;
}

// Deletes the document only. Writes of the record stay in the outbox and are still sent; `discard`
// is the call that takes them back. A record without a document is no failure.
async::Task<void> OfflineDocs::remove(std::string entityType, std::int64_t id) {
  const Place place = co_await placeOf(std::move(entityType));
  if (!place.scope.database) co_return;
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.lockKey());
  const std::string text = std::to_string(id);
  auto drop = [&place, &text](sql::Connection& c) {
    deleteDoc(c, place.entityType, text);
    return true;
  };
  co_await LocalDbService::instance().writeJobInScope(place.scope, drop);
}

async::Task<bool> OfflineDocs::hasPending(std::string entityType, std::optional<std::string> id) {
  // Asks the outbox alone, so it needs neither the lock nor an open local store.
  if (!id) co_return false;
  co_return co_await OfflineStoreService::instance().hasUnacceptedWrite(std::move(entityType), std::move(*id));
}

async::Task<void> OfflineDocs::discard(std::string entityType, std::int64_t id) {
  const Place place = co_await placeOf(std::move(entityType));
  const std::string text = std::to_string(id);
  auto& store = OfflineStoreService::instance();
  const auto locks = locks_;
  auto guard = co_await locks->lock(place.lockKey());
  std::vector<OfflineMutation> writes;
  for (auto& mutation : co_await store.getPendingOutbox(place.schema)) {
    // A write that names no record never equals `text`, so it is not touched.
    if (mutation.entityType != place.entityType || mutation.entityId != text) continue;
    // Checked while the list is still being gathered, so this refusal comes before anything has
    // been taken back.
    if (mutation.status == OfflineMutationStatus::processing) {
      throw ApiException("This record is being sent to the server. Try again in a moment.");
    }
    writes.push_back(std::move(mutation));
  }
  for (const auto& mutation : writes) {
    // Taken for sending since it was listed: what the server gets is no longer this device's to take back.
    if (!co_await store.cancelPending(mutation.id, place.schema)) {
      throw ApiException("This record is being sent to the server. Try again in a moment.");
    }
  }
  for (const auto& mutation : co_await store.getFailedOutbox()) {
    if (mutation.tenantSchema == place.schema && mutation.entityType == place.entityType && mutation.entityId == text) {
      co_await store.removeMutation(mutation.id);
    }
  }
  // Without a local store the outbox has still been cleared; there is just no document to delete.
  if (!place.scope.database) co_return;
  auto drop = [&place, &text](sql::Connection& c) {
    deleteDoc(c, place.entityType, text);
    return true;
  };
  // The document goes last: if taking back a write fails, the record keeps its local copy.
  co_await LocalDbService::instance().writeJobInScope(place.scope, drop);
}

async::Task<void> OfflineDocs::moveToServerId(std::int64_t temporaryId, std::int64_t serverId) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // Not an error: a document left under its temporary id is moved by `followServerIds` at the next
  // read of its type. The move covers every entity type with that id, so no single type's lock is
  // taken.
  if (!scope.database || !scope.isCurrent()) co_return;
  const std::string temporary = std::to_string(temporaryId);
  auto move = [&temporary, serverId](sql::Connection& c) {
    moveDocs(c, temporary, serverId);
    return true;
  };
  co_await LocalDbService::instance().writeJobInScope(scope, move);
}
