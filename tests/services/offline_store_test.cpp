// The offline store: the outbox's reading rules and changes, a save that cannot be stored, the cache and
// the snapshot.
#include <fstream>
#include <map>

#include "sql/connection.hpp"

#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;

// The tests call the real store and preference service on a folder of their own and run each task
// to its end with `loop.await`. Time stands still until a test calls `loop.advance`, so ages and
// expiries are exact.
class OfflineStoreTest : public ServicesTest {
 protected:
  // The store takes its current schema from this keyring entry, so the keys and counts expected
  // below belong to "shop" until a test changes the selection.
  OfflineStoreTest() { keyring.entries["tenant_schema"] = "shop"; }
  OfflineStoreService& store() { return OfflineStoreService::instance(); }
  // Queues a create of a unit under the temporary id "-5". The method is given in lower case and
  // is expected back as "POST"; without a key the store uses the new write's own id as its
  // idempotency key.
  std::string enqueue(const std::string& operation, std::optional<std::string> key = std::nullopt) {
    return loop.await(store().enqueueRequest({.method = "post",
                                              .path = "/api/units/",
                                              .entityType = "unit_of_measurement",
                                              .entityId = "-5",
                                              .operation = operation,
                                              .data = json{{"name", "Box"}},
                                              .idempotencyKey = std::move(key)}));
  }
  // The outbox as an earlier version stored it, a list under one preference; the next start moves it.
  void storeOutbox(const json& list, const std::string& schema = "shop") {
    loop.await(StorageService::saveString("offline.outbox." + schema, list.dump()));
    restart();
  }
  // Starts the services again over the same folder. Waiting for the saves comes first, as a change
  // still on its way to the file could be missing after the reset; both singletons are reset
  // before `init` so that nothing held in memory answers for the file.
  void restart() {
    loop.await(StorageService::whenSaved());
    StorageService::reset(folder.path());
    OfflineStoreService::reset();
    loop.await(StorageService::init());
  }
  // The preferences that begin with `prefix`, read from the file.
  std::map<std::string, std::string> storedWithPrefix(const std::string& prefix) {
    // The query below opens the database on its own connection and sees only what has reached the
    // file, so outstanding saves must finish first.
    loop.await(StorageService::whenSaved());
    sql::Connection file(folder / "preferences.db");
    std::map<std::string, std::string> found;
    for (const auto& row : file.select("SELECT key, value FROM preferences")) {
      const std::string key = row["key"].asText();
      // A value is stored as JSON text, so the string is parsed once to get its content. A value
      // under the prefix that is not a string would throw here.
      if (key.starts_with(prefix)) found[key] = json::parse(row["value"].asText()).get<std::string>();
    }
    return found;
  }
};

TEST_F(OfflineStoreTest, StoredMutationsAreReadByTheirRules) {
  storeOutbox(json::array({{{"id", "a"}, {"path", "/api/x/"}, {"method", "patch"}, {"status", "sleeping"},
                            {"created_at", "2024-01-02T03:04:05"}},
                           {{"id", "b"}, {"path", "/api/y/"}, {"status", "failed"}, {"entity_id", 12}}}));
  // Entry "a" carries a status that is not known and leaves out most fields, so it shows the
  // fallback for each; "b" shows a known status and an id given as a number.
  const auto outbox = loop.await(store().getOutbox());
  ASSERT_EQ(outbox.size(), 2u);
  EXPECT_EQ(outbox[0].method, "PATCH");
  EXPECT_EQ(outbox[0].status, OfflineMutationStatus::pending);
  EXPECT_EQ(outbox[0].idempotencyKey, "a");
  // The schema is read from the entry itself: it names none and becomes "public", although its
  // list was stored under "shop".
  EXPECT_EQ(outbox[0].tenantSchema, "public");
  EXPECT_EQ(outbox[0].entityType, "unknown");
  EXPECT_EQ(outbox[0].operation, "sync");
  EXPECT_EQ(outbox[0].createdAt, parseIsoTimestamp("2024-01-02T03:04:05"));
  EXPECT_EQ(outbox[1].entityId, "12");
  EXPECT_EQ(toString(outbox[1].status), "OfflineMutationStatus.failed");

}

// An earlier version's stored lists become rows once, in their order; what cannot be read is kept aside.
TEST_F(OfflineStoreTest, StoredListsMoveIntoRowsOnceAndUnreadablePartsAreKeptAside) {
  // Entry "b" has no path and cannot be read as a write; its neighbours must still move, and "a"
  // must stay before "c".
  storeOutbox(json::array({{{"id", "a"}, {"path", "/api/x/"}}, {{"id", "b"}}, {{"id", "c"}, {"path", "/api/z/"}}}));
  loop.await(StorageService::saveString("offline.outbox.other", "{not json"));
  restart();
  const auto outbox = loop.await(store().getOutbox());
  ASSERT_EQ(outbox.size(), 2u);
  EXPECT_EQ(outbox[0].id, "a");
  EXPECT_EQ(outbox[1].id, "c");
  EXPECT_FALSE(StorageService::getString("offline.outbox.shop"));
  // The prefix ends in a dot, so it does not match the "offline.outbox_unreadable." keys checked
  // next.
  EXPECT_TRUE(storedWithPrefix("offline.outbox.").empty());
  const auto shop = storedWithPrefix("offline.outbox_unreadable.shop.");
  const auto other = storedWithPrefix("offline.outbox_unreadable.other.");
  ASSERT_EQ(shop.size(), 1u);
  ASSERT_EQ(other.size(), 1u);
  // Only the entry that failed is kept for "shop", still as a list, while the text of "other" is
  // no JSON at all and is kept whole.
  EXPECT_EQ(json::parse(shop.begin()->second), json::array({{{"id", "b"}}}));
  EXPECT_EQ(other.begin()->second, "{not json");

  // The rows are the outbox from now on: another start adds nothing, and the counts come from them.
  restart();
  EXPECT_EQ(loop.await(store().getOutbox()).size(), 2u);
  loop.await(store().init());
  EXPECT_EQ(store().snapshot().pendingCount, 2);
}

TEST_F(OfflineStoreTest, QueuedWritesKeepTheirKeyThroughTheirLife) {
  const auto id = enqueue("create_unit");
  EXPECT_TRUE(id.starts_with("create_unit-"));
  enqueue("create_unit", "key-1");
  auto pending = loop.await(store().getPendingOutbox());
  ASSERT_EQ(pending.size(), 2u);
  // The write queued without a key carries its own id as the key, and the one queued with "key-1"
  // keeps that.
  EXPECT_EQ(pending[0].idempotencyKey, id);
  EXPECT_EQ(pending[1].idempotencyKey, "key-1");
  EXPECT_EQ(pending[0].method, "POST");
  EXPECT_EQ(store().snapshot().pendingCount, 2);

  // The failure is written straight into the store, without a push, so that the reset has a count
  // and an error to clear. `copyWith` changes the named fields and leaves the key alone.
  loop.await(store().updateMutation(pending[0].copyWith({.status = OfflineMutationStatus::failed, .retryCount = 5,
                                                         .lastError = std::string("Refused")})));
  EXPECT_EQ(store().snapshot().failedCount, 1);
  loop.await(store().resetMutation(id));
  const auto reset = loop.await(store().getPendingOutbox());
  // A reset write is pending again in its old place at the front, with its count and error
  // cleared. Its key stays the same, so a server that had already handled the first try can
  // recognise the second.
  EXPECT_EQ(reset[0].retryCount, 0);
  EXPECT_EQ(reset[0].lastError, "");
  EXPECT_EQ(reset[0].idempotencyKey, id);

  loop.await(store().markSynced(id));
  // A synced write is left out by default and listed only with `true`, hence 1 against 2.
  EXPECT_EQ(loop.await(store().getOutbox()).size(), 1u);
  EXPECT_EQ(loop.await(store().getOutbox(true)).size(), 2u);
  EXPECT_TRUE(store().snapshot().lastSyncedAt);

  // A synced write stays for a week after its last change.
  loop.advance(std::chrono::hours(24 * 6));
  // Six days after the sync the write is inside its week and stays. Two more days make eight, and
  // the next sweep takes it; the other write is just as old but still pending, so one remains.
  loop.await(store().removeSynced());
  EXPECT_EQ(loop.await(store().getOutbox(true)).size(), 2u);
  loop.advance(std::chrono::hours(24 * 2));
  loop.await(store().removeSynced());
  EXPECT_EQ(loop.await(store().getOutbox(true)).size(), 1u);

  // Unknown ids change nothing and publish nothing.
  int published = 0;
  auto listening = store().snapshots().listen([&published](const OfflineSyncSnapshot&) { ++published; });
  loop.await(store().markSynced("nope"));
  loop.await(store().removeMutation("nope"));
  // Snapshots may be delivered later on the loop, so it runs dry before the count is checked;
  // otherwise a late one would go unseen.
  loop.runUntilIdle();
  EXPECT_EQ(published, 0);
  // No failed write is left at this point, yet this call publishes a snapshot, unlike the two
  // calls with unknown ids.
  loop.await(store().clearFailedOutbox());
  loop.runUntilIdle();
  EXPECT_EQ(published, 1);
}

TEST_F(OfflineStoreTest, AClaimTakesTheWaitingWriteWithTheEditsFoldedInSinceItWasListed) {
  const auto id = enqueue("create_unit");
  // What a push pass listed, then an edit folded into the waiting create before the pass takes it.
  const auto listed = loop.await(store().getWaitingMutation(id));
  ASSERT_TRUE(listed);
  EXPECT_TRUE(loop.await(store().overlayPendingData(id, json{{"name", "Crate"}})));

  // The claim answers with the write as stored now, not as listed: the data is "Crate", although
  // `listed` was read when it was still "Box". A pass that sent its listed copy would lose the
  // edit.
  const auto claimed = loop.await(store().claimWaitingMutation(id));
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->status, OfflineMutationStatus::processing);
  EXPECT_EQ(claimed->data, (json{{"name", "Crate"}}));
  EXPECT_EQ(claimed->idempotencyKey, listed->idempotencyKey);
  // Taken: later edits are refused and the stored write is the one being sent.
  EXPECT_FALSE(loop.await(store().overlayPendingData(id, json{{"name", "Box"}})));
  EXPECT_FALSE(loop.await(store().cancelPending(id)));
  // A claimed write can still be read by its id. Its data shows that the refused edit to "Box"
  // left no trace.
  const auto stored = loop.await(store().getWaitingMutation(id));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->data, (json{{"name", "Crate"}}));

  // Only a waiting write can be claimed.
  loop.await(store().markSynced(id));
  EXPECT_FALSE(loop.await(store().claimWaitingMutation(id)));
  EXPECT_FALSE(loop.await(store().claimWaitingMutation("nope")));
}

TEST_F(OfflineStoreTest, ConcurrentWritesAreNotLostAndKeepTheirOrderAcrossARestart) {
  keyring.delay = std::chrono::milliseconds(5);  // each schema read waits, so the writes interleave
  std::vector<async::Task<std::string>> writes;
  for (int i = 0; i < 5; ++i) {
    // The tasks are kept and not awaited here, so all five are under way together, each held up by
    // the keyring delay.
    writes.push_back(store().enqueueRequest(
        {.method = "POST", .path = "/api/x/" + std::to_string(i) + "/", .entityType = "x", .operation = "op"}));
  }
  std::vector<std::string> ids;
  for (auto& write : writes) {
    while (!write.ready()) loop.advance(std::chrono::milliseconds(1));
    ids.push_back(loop.await(write));
  }
  // The delay is lifted before the restart, so the later schema reads finish without the clock
  // being moved.
  keyring.delay = {};
  restart();
  std::vector<std::string> stored;
  for (const auto& mutation : loop.await(store().getOutbox())) stored.push_back(mutation.id);
  // `ids` is in the order of the calls, so this one comparison catches a lost write as well as a
  // changed order.
  EXPECT_EQ(stored, ids);
  EXPECT_EQ(loop.await(store().getPendingOutbox()).front().path, "/api/x/0/");

  // Clearing the preferences (signing out) clears the outbox with them.
  loop.await(StorageService::clearAll());
  EXPECT_TRUE(loop.await(store().getOutbox(true)).empty());
}

TEST_F(OfflineStoreTest, AWriteThatCannotBeStoredFailsToTheWriter) {
  const auto blocked = folder / "blocked";
  // A plain file takes the name that the storage path needs as a folder, so nothing can be created
  // at "blocked/inside".
  std::ofstream(blocked) << "not a folder";
  StorageService::reset(blocked / "inside");
  // Starting over the blocked path does not throw; the failure shows when something has to be
  // written.
  loop.await(StorageService::init());
  const std::string message = failureOf(store().enqueueRequest({.method = "POST", .path = "/api/x/", .entityType = "x", .operation = "op"}));
  EXPECT_TRUE(message.starts_with("Failed to")) << message;
  // The refused write must not linger in the outbox, since its writer has been told that it
  // failed.
  EXPECT_TRUE(loop.await(store().getOutbox()).empty());
}

TEST_F(OfflineStoreTest, CacheKeysAndEntries) {
  json first = json::object();
  first["b"] = json::array({{{"y", 2}, {"x", 1}}});
  first["a"] = 1;
  // The query was filled with "b" before "a" and "y" before "x", but the key lists names sorted at
  // each depth. Equal queries thus share one entry, while lists keep their order.
  EXPECT_EQ(loop.await(store().cacheKey("customers.detail.7", first)), R"(shop:customers.detail.7:{"a":1,"b":[{"x":1,"y":2}]})");
  EXPECT_EQ(loop.await(store().cacheKey("customers.detail.7")), "shop:customers.detail.7");
  loop.await(StorageService::clearCurrentTenantSelection());
  EXPECT_EQ(loop.await(store().cacheKey("x")), "public:x");

  loop.await(StorageService::saveString("offline.cache.bad", "{not json"));
  // An entry that cannot be parsed counts as a miss, and reading it also removes it.
  EXPECT_FALSE(loop.await(store().getCache("bad")));
  EXPECT_FALSE(StorageService::getString("offline.cache.bad"));
  loop.await(StorageService::saveString("offline.cache.odd", R"({"key": "odd", "data": 1, "expires_at": "soon"})"));
  EXPECT_TRUE(loop.await(store().getCache("odd")));  // an unreadable expiry never expires
}

TEST_F(OfflineStoreTest, TheCacheIsSweptOfExpiredEntriesAndKeptWithinItsByteLimit) {
  loop.await(store().putCache("shop:short", 1, std::chrono::minutes(1)));
  loop.await(store().putCache("shop:kept", 2));
  loop.await(StorageService::saveString("offline.cache.shop:bad", "{not json"));
  loop.await(StorageService::saveString("theme_mode", "dark"));
  loop.advance(std::chrono::minutes(2));
  // Starting the store does the sweep: the entry that lived one minute is two minutes old, and the
  // unreadable one goes without being asked for.
  loop.await(store().init());
  EXPECT_FALSE(StorageService::getString("offline.cache.shop:short"));
  EXPECT_FALSE(StorageService::getString("offline.cache.shop:bad"));
  EXPECT_TRUE(StorageService::getString("offline.cache.shop:kept"));
  EXPECT_EQ(StorageService::getString("theme_mode"), "dark");  // other keys are not the cache's

  // Three entries of 3 MiB: the third passes the limit, and the entries cached first make room.
  const std::string large(3 * 1024 * 1024, 'x');
  for (const char* key : {"shop:a", "shop:b", "shop:c"}) {
    // Each entry gets a caching time of its own, which settles which one is the oldest when room
    // is needed.
    loop.advance(std::chrono::seconds(1));
    loop.await(store().putCache(key, large));
  }
  EXPECT_FALSE(StorageService::getString("offline.cache.shop:a"));
  EXPECT_TRUE(StorageService::getString("offline.cache.shop:b"));
  EXPECT_TRUE(StorageService::getString("offline.cache.shop:c"));
  // Age decides and not size: this tiny entry was cached before the large ones, so it goes along
  // with "shop:a". The 6 MiB of "b" and "c" fit.
  EXPECT_FALSE(StorageService::getString("offline.cache.shop:kept"));
}

TEST_F(OfflineStoreTest, TemporaryIdentifiersResolveOnceRemembered) {
  EXPECT_EQ(loop.await(OfflineIds::resolve(5)), 5);
  // A temporary id with no remembered pair comes back unchanged, so a caller can tell by the sign
  // that it is still temporary.
  EXPECT_EQ(loop.await(OfflineIds::resolve(-9)), -9);
  loop.await(OfflineIds::remember(-9, 120));
  EXPECT_EQ(loop.await(OfflineIds::resolve(-9)), 120);
  EXPECT_EQ(StorageService::getString("offline.ids.shop.-9"), "120");
  loop.await(StorageService::saveString("offline.ids.shop.-3", "abc"));
  // A stored value that is not a number is treated as no pair.
  EXPECT_EQ(loop.await(OfflineIds::resolve(-3)), -3);
}

// A remembered pair goes when the accepted create leaves the outbox, unless a write that stays names it.
TEST_F(OfflineStoreTest, RememberedIdentifiersGoWithTheirAcceptedWrites) {
  const auto at = [](const char* time) { return std::string(time); };
  storeOutbox(json::array({{{"id", "a"}, {"path", "/api/units/"}, {"status", "synced"}, {"entity_id", "-9"},
                            {"updated_at", at("2000-01-01T00:00:00")}},
                           {{"id", "b"}, {"path", "/api/units/"}, {"status", "synced"}, {"entity_id", "-4"},
                            {"updated_at", at("2000-01-01T00:00:00")}},
                           {{"id", "c"}, {"path", "/api/units/-4/"}, {"status", "failed"}, {"entity_id", "-4"}}}));
  loop.await(OfflineIds::remember(-9, 120));
  loop.await(OfflineIds::remember(-4, 121));
  // Both synced writes were last changed in 2000, far beyond the week, so the sweep takes "a" and
  // "b"; the failed "c" stays whatever its age.
  loop.await(store().removeSynced());
  EXPECT_EQ(loop.await(store().getOutbox(true)).size(), 1u);
  EXPECT_EQ(loop.await(OfflineIds::resolve(-9)), -9);
  // Write "c" names -4 in its path and its entity id, so the pair must outlive "b"; without it "c"
  // could no longer be pointed at 121.
  EXPECT_EQ(loop.await(OfflineIds::resolve(-4)), 121);
}

// The sync queue's counts in the snapshot: a count read before a newer one was shown (a refresh that began
// before a discard and ended after it) does not bring back what the newer one took away, and a change of
// the outbox keeps the queue's counts beside its own.
TEST_F(OfflineStoreTest, TheSnapshotKeepsTheNewestCountsOfTheSyncQueue) {
  // A ticket is drawn before counting and marks how old the count is: the one drawn later is the
  // newer, in whatever order the refreshes end.
  const std::uint64_t beforeDiscard = store().queueCountTicket();
  const std::uint64_t afterDiscard = store().queueCountTicket();
  loop.await(store().refreshSnapshot({.extraPendingCount = 0, .extraFailedCount = 0, .queueCountedAt = afterDiscard}));
  // This count of 1 failed arrives last but holds the older ticket, so the 0 already shown stands.
  loop.await(store().refreshSnapshot({.extraPendingCount = 0, .extraFailedCount = 1, .queueCountedAt = beforeDiscard}));
  EXPECT_EQ(store().snapshot().failedCount, 0);

  loop.await(store().refreshSnapshot(
      {.extraPendingCount = 2, .extraFailedCount = 1, .queueCountedAt = store().queueCountTicket()}));
  enqueue("create");
  // Two from the queue and the one just enqueued make 3; the enqueue passes no queue counts and
  // must not reset them.
  EXPECT_EQ(store().snapshot().pendingCount, 3);
  EXPECT_EQ(store().snapshot().failedCount, 1);

  // Another business starts from its own counts.
  loop.await(StorageService::saveSecure("tenant_schema", "other"));
  // No counts are passed, so the queue's 2 and 1 would still show if they were not tied to the
  // schema they were counted for. The write waiting under "shop" is not counted either.
  loop.await(store().refreshSnapshot());
  EXPECT_EQ(store().snapshot().pendingCount, 0);
  EXPECT_EQ(store().snapshot().failedCount, 0);
}

}  // namespace

namespace {

TEST(OfflineMutationTest, WritesItsKeysInOrderAndOnlyThoseWithValues) {
  OfflineMutation mutation;
  mutation.id = "create_unit-1-a";
  mutation.tenantSchema = "shop";
  mutation.path = "/api/units/";
  mutation.idempotencyKey = "create_unit-1-a";
  mutation.createdAt = *parseIsoTimestamp("2024-01-15T08:30:00.250");
  mutation.updatedAt = *parseIsoTimestamp("2024-01-15T08:30:00.250125");
  const auto written = mutation.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  // The unset entity id and the empty error give no key, while a retry count at its default is
  // still written.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "tenant_schema", "method", "path", "data", "entity_type", "operation",
                                            "status", "retry_count", "idempotency_key", "created_at", "updated_at"}));
  EXPECT_EQ(written["created_at"], "2024-01-15T08:30:00.250");
  // The fraction has three digits for whole milliseconds and six when microseconds are present, so
  // no precision is lost.
  EXPECT_EQ(written["updated_at"], "2024-01-15T08:30:00.250125");
  // Parsing into a plain `nlohmann::json` sorts the keys, so reading back cannot depend on the
  // order they were written in.
  EXPECT_EQ(OfflineMutation::fromJson(nlohmann::json::parse(written.dump())), mutation);
}

}  // namespace
