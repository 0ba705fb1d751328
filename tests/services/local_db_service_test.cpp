// The local data service on real SQLite files: file names, switching, emptying, the sync queue and the
// recorded refusals, and the shared conversions.
#include <fstream>
#include <iterator>

#include "data/services/held_writes.hpp"
#include "data/services/sync_service.hpp"
#include "services/services_fixture.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "sql/written_rows.hpp"

namespace {

using json = nlohmann::json;

class LocalDbTest : public ServicesTest {
 protected:
  LocalDbService& local() { return LocalDbService::instance(); }
  void queue(const std::string& id, json extra = json::object()) {
    json row = {{"id", id}, {"action", "POST"}, {"path", "/api/warehouse/adjustments/"}, {"entity_type", "stock_adjustment"}};
    row.update(extra);
    loop.await(local().area<LocalSyncQueue>().addToSyncQueue(row));
  }
};

TEST_F(LocalDbTest, OneFilePerBusinessAndSwitchingOnlyWhenTheNameChanges) {
  for (const auto& [schema, file] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::nullopt, "tavrin_public.db"}, {"", "tavrin_public.db"}, {"   ", "tavrin_public.db"},
           {" Acme Shop ", "tavrin_acme_shop.db"}, {"acme-shop", "tavrin_acme_shop.db"}, {"Shop #1/East", "tavrin_shop_1_east.db"},
           {"Café-2", "tavrin_caf_2.db"}, {"my_shop_1", "tavrin_my_shop_1.db"}}) {
    EXPECT_EQ(LocalDbService::databaseNameForTenant(schema), file);
  }

  loop.await(local().init());
  EXPECT_EQ(local().databaseName(), "tavrin_public.db");
  keyring.entries["tenant_schema"] = "Acme Shop";
  loop.await(local().init());
  EXPECT_EQ(local().databaseName(), "tavrin_acme_shop.db");
  queue("a");
  AppDatabase* opened = &local().database();
  loop.await(local().configureForTenant("ACME  shop"));
  EXPECT_EQ(&local().database(), opened);

  loop.await(local().configureForTenant("other"));
  EXPECT_TRUE(loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  loop.await(local().area<LocalSyncQueue>().recordSyncError("x", "Refused", 400));  // creates the side table in this file too
  loop.await(local().configureForTenant("acme shop"));
  EXPECT_EQ(loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()).size(), 1u);
  EXPECT_TRUE(loop.await(local().area<LocalSyncQueue>().getSyncErrors()).empty());
}

// A device that has stored nothing yet (nobody signed in) keeps no data files: the reads of the start and of
// a push pass find nothing without making them, the first write makes each file, and the next run reads it.
TEST_F(LocalDbTest, NoDataFileIsMadeUntilSomethingIsStored) {
  const auto preferences = folder / "preferences.db";
  const auto business = folder / "tavrin_public.db";
  SyncService::reset();
  loop.await(local().init());
  loop.await(SyncService::instance().init());
  ConnectivityService::instance().markReachable();
  loop.await(SyncService::instance().syncPendingActions());
  EXPECT_EQ(loop.await(local().area<LocalSyncQueue>().countSyncQueue()), SessionQueueCounts());
  EXPECT_TRUE(loop.await(OfflineStoreService::instance().getOutbox(true)).empty());
  loop.await(StorageService::whenSaved());
  EXPECT_FALSE(std::filesystem::exists(preferences));
  EXPECT_FALSE(std::filesystem::exists(business));

  loop.await(StorageService::saveString("theme_mode", "dark"));
  queue("a");
  EXPECT_TRUE(std::filesystem::exists(preferences));
  EXPECT_TRUE(std::filesystem::exists(business));
  EXPECT_EQ(loop.await(local().area<LocalSyncQueue>().countSyncQueue()).pending, 1);

  endSyncing(loop, 2);
  StorageService::reset(folder.path());
  LocalDbService::reset(folder.path());
  loop.await(StorageService::init());
  EXPECT_EQ(StorageService::getString("theme_mode"), "dark");
  EXPECT_EQ(loop.await(local().area<LocalSyncQueue>().countSyncQueue()).pending, 1);
}

TEST_F(LocalDbTest, WritesUnderWayWhenTheBusinessSwitchesFinishInTheirOwnFile) {
  loop.await(local().configureForTenant("acme"));
  queue("a");
  // Both are in flight when the switch starts: the side table is still being created for the refusal.
  auto refusal = local().area<LocalSyncQueue>().recordSyncError("a", "Refused", 400);
  auto removal = local().area<LocalSyncQueue>().removeFromSyncQueue("a");
  auto switched = local().configureForTenant("shop");
  loop.await(std::move(refusal));
  loop.await(std::move(removal));
  loop.await(std::move(switched));
  EXPECT_EQ(local().databaseName(), "tavrin_shop.db");
  EXPECT_TRUE(loop.await(local().area<LocalSyncQueue>().getSyncErrors()).empty());

  loop.await(local().configureForTenant("acme"));
  EXPECT_TRUE(loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  const auto errors = loop.await(local().area<LocalSyncQueue>().getSyncErrors());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.begin()->second.error, "Refused");
}

TEST_F(LocalDbTest, QueueRowsAreWrittenAndReadByTheirRules) {
  loop.await(local().configureForTenant("shop"));
  queue("a", {{"created_at", "1999-01-01T00:00:00"}});
  queue("b", {{"data", nullptr}, {"entity_id", "-42"}, {"status", "processing"}});
  queue("c", {{"status", "failed"}, {"retry_count", 5}});
  EXPECT_THROW(queue("a"), std::exception);  // the id is taken
  EXPECT_THROW(loop.await(local().area<LocalSyncQueue>().addToSyncQueue(json{{"action", "POST"}})), std::invalid_argument);
  EXPECT_THROW(loop.await(local().area<LocalSyncQueue>().addToSyncQueue(json{{"id", "d"}, {"action", "POST"}, {"retry_count", "1"}})),
               std::invalid_argument);

  const auto pending = loop.await(local().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0]["data"], json::object());
  EXPECT_FALSE(pending[0]["created_at"].get<std::string>().starts_with("1999"));
  EXPECT_EQ(pending[1]["status"], "processing");
  EXPECT_EQ(pending[1]["entity_id"], "-42");
  EXPECT_EQ(OfflineStoreService::instance().snapshot().pendingCount, 2);
  EXPECT_EQ(OfflineStoreService::instance().snapshot().failedCount, 1);

  loop.await(local().area<LocalSyncQueue>().recordSyncError("c", "Refused", 409));
  loop.await(local().area<LocalSyncQueue>().resetSyncItem("c"));
  const auto reset = loop.await(local().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(reset.size(), 3u);
  EXPECT_EQ(reset[2]["retry_count"], 0);
  const auto errors = loop.await(local().area<LocalSyncQueue>().getSyncErrors());
  ASSERT_EQ(errors.count("c"), 1u);
  EXPECT_EQ(errors.at("c").httpStatus, 409);
  loop.await(local().area<LocalSyncQueue>().clearSyncError("c"));
  EXPECT_TRUE(loop.await(local().area<LocalSyncQueue>().getSyncErrors()).empty());

  loop.await(local().area<LocalSyncQueue>().removePendingSyncItemsForEntity("-42", "stock_adjustment"));
  EXPECT_EQ(loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()).size(), 2u);
}

TEST_F(LocalDbTest, TemporaryIdentifiersAreRewrittenInWaitingAndFailedRows) {
  loop.await(local().configureForTenant("shop"));
  const json data = {{"product", -7}, {"ref", "-7"}, {"price", -7.0}, {"-7", "key stays"}, {"lines", {{{"id", -7}}}}};
  queue("a", {{"path", "/api/items/-7/receive/-7"}, {"data", data}, {"entity_id", "-7"}});
  queue("b", {{"path", "/api/items/-7/"}, {"data", data}, {"entity_id", "-7"}, {"status", "failed"}});
  loop.await(local().area<LocalSyncQueue>().rewritePendingSyncEntityReferences(88, "-7"));

  const auto rewritten = loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()).at(0);
  EXPECT_EQ(rewritten["path"], "/api/items/88/receive/-7");
  EXPECT_EQ(rewritten["entity_id"], "88");
  EXPECT_EQ(rewritten["data"],
            (json{{"product", 88}, {"ref", "88"}, {"price", -7.0}, {"-7", "key stays"}, {"lines", {{{"id", 88}}}}}));
  // A failed row waits for the user's retry: it must not go out with the temporary id either.
  EXPECT_EQ(loop.await(local().area<LocalSyncQueue>().getFailedSyncItems()).at(0)["path"], "/api/items/88/");
}

TEST_F(LocalDbTest, ClearingEmptiesEveryTableAndKeepsThem) {
  loop.await(local().configureForTenant("shop"));
  queue("a");
  loop.await(local().area<LocalSyncQueue>().recordSyncError("a", "Refused", std::nullopt));
  loop.await(local().database().customStatement("CREATE TABLE \"odd\"\"name\" (v TEXT)"));
  loop.await(local().database().customStatement("INSERT INTO \"odd\"\"name\" VALUES ('x')"));
  loop.await(local().clearAllData());
  const auto count = [&](const std::string& table) {
    return loop.await(local().database().customSelect("SELECT COUNT(*) AS n FROM " + table))[0]["n"].asInteger();
  };
  EXPECT_EQ(count("sync_queue"), 0);
  EXPECT_EQ(count("sync_item_errors"), 0);
  EXPECT_EQ(count("\"odd\"\"name\""), 0);
  EXPECT_EQ(OfflineStoreService::instance().snapshot().pendingCount, 0);
}

// An expired session's writes are held in the file of every business on the device, the open one and each
// other, and the user's next sign-in to a business releases that business's. A file that is no database
// fails on its own: the others are still held, and its bytes stay as they were; files of other names are
// left alone.
TEST_F(LocalDbTest, AnExpiredSessionsWritesAreHeldInEveryBusinessFile) {
  loop.await(local().configureForTenant("acme"));
  queue("a");
  queue("a2", {{"status", "failed"}});
  loop.await(local().configureForTenant("shop"));
  queue("b", {{"status", "processing"}});
  const std::string garbage = "not a database, and kept as it is";
  for (const char* name : {"tavrin_broken.db", "notes.db"}) {
    std::ofstream(folder / name, std::ios::binary) << garbage;
  }
  const auto statuses = [&] {
    std::map<std::string, std::string> found;
    for (const auto& row : loop.await(local().database().customSelect("SELECT id, status FROM sync_queue"))) {
      found[row["id"].asText()] = row["status"].asText();
    }
    return found;
  };
  EXPECT_ANY_THROW(loop.await(held_writes::holdFor(7)));
  EXPECT_EQ(statuses(), (std::map<std::string, std::string>{{"b", "held:7:pending"}}));
  loop.await(local().configureForTenant("acme"));
  EXPECT_EQ(statuses(), (std::map<std::string, std::string>{{"a", "held:7:pending"}, {"a2", "held:7:failed"}}));
  for (const char* name : {"tavrin_broken.db", "notes.db"}) {
    std::ifstream file(folder / name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), garbage) << name;
  }

  EXPECT_FALSE(loop.await(held_writes::claimFor(7, "acme")));
  EXPECT_EQ(statuses(), (std::map<std::string, std::string>{{"a", "pending"}, {"a2", "failed"}}));
  loop.await(local().configureForTenant("shop"));
  EXPECT_EQ(statuses(), (std::map<std::string, std::string>{{"b", "held:7:pending"}}));
}

// A business file names the user whose session claimed it last: another user's claim empties its copies
// but the queue, the same user's keeps them. A file no claim named yet keeps them for whoever comes first.
TEST_F(LocalDbTest, AClaimByAnotherUserThanTheFilesLastEmptiesItsCopies) {
  loop.await(local().configureForTenant("acme"));
  queue("a");
  const auto addCustomer = [&] {
    loop.await(local().database().customStatement("INSERT INTO customers (id, first_name, last_name) VALUES (9, 'Grace', 'Phiri')"));
  };
  const auto held = [&] {
    const auto count = [&](const char* table) {
      return loop.await(local().database().customSelect(std::string("SELECT COUNT(*) AS n FROM ") + table))[0]["n"].asInteger();
    };
    return std::make_pair(count("customers"), count("sync_queue"));
  };
  addCustomer();
  struct Claim {
    std::int64_t user;
    bool emptied;
  };
  // The owner is written when it changes only: a claim by the file's owner leaves "local_meta" unwritten.
  const auto ownerWrites = [&] {
    auto mark = [](sql::Connection& c) { return sql::writeMark(c, {"local_meta"}); };
    return loop.await(local().lease()->run(mark));
  };
  for (const Claim claim : {Claim{7, false}, Claim{7, false}, Claim{8, true}, Claim{8, false}, Claim{7, true}}) {
    SCOPED_TRACE("user " + std::to_string(claim.user));
    const sql::WriteMark before = ownerWrites();
    const bool sameOwner = loop.await(local().database().customSelect(
        "SELECT 1 FROM local_meta WHERE id = 'owner_user_id' AND value = '" + std::to_string(claim.user) + "'")).size() == 1;
    EXPECT_EQ(loop.await(held_writes::claimFor(claim.user, "acme")), claim.emptied);
    EXPECT_EQ(held(), std::make_pair(claim.emptied ? std::int64_t{0} : std::int64_t{1}, std::int64_t{1}));
    EXPECT_EQ(ownerWrites() == before, sameOwner);
    if (claim.emptied) addCustomer();
  }
  const auto owner = loop.await(local().database().customSelect("SELECT value FROM local_meta WHERE id = 'owner_user_id'"));
  ASSERT_EQ(owner.size(), 1u);
  EXPECT_EQ(owner[0]["value"].asText(), "7");
}

// A sign-out the user chose deletes the waiting writes of the business in use, both queues', which it asked
// about; those waiting in another business on the device are held for the user, and are the user's again
// at the next sign-in there.
TEST_F(LocalDbTest, AChosenSignOutDeletesTheWritesOfTheBusinessInUseAndHoldsTheOthers) {
  const auto enterWithWrites = [&](const std::string& schema) {
    loop.await(StorageService::saveCurrentTenantSchema(schema));
    loop.await(local().configureForTenant(schema));
    queue(schema + "-queued");
    loop.await(OfflineStoreService::instance().enqueueRequest(
        {.method = "post", .path = "/api/warehouse/adjustments/", .entityType = "stock_adjustment", .operation = "create"}));
  };
  const auto waiting = [&] {
    std::set<std::string> ids;
    for (const auto& row : loop.await(local().area<LocalSyncQueue>().getPendingSyncItems())) ids.insert(row["id"].get<std::string>());
    return std::make_pair(ids, loop.await(OfflineStoreService::instance().getOutbox()).size());
  };
  enterWithWrites("shop");
  enterWithWrites("acme");
  loop.await(held_writes::clearSessionData(local(), 7));
  loop.await(StorageService::clearAll());

  loop.await(StorageService::saveCurrentTenantSchema("acme"));
  EXPECT_FALSE(loop.await(held_writes::claimFor(7, "acme")));
  EXPECT_EQ(waiting(), std::make_pair(std::set<std::string>{}, std::size_t{0}));
  loop.await(StorageService::saveCurrentTenantSchema("shop"));
  loop.await(local().configureForTenant("shop"));
  EXPECT_FALSE(loop.await(held_writes::claimFor(7, "shop")));
  EXPECT_EQ(waiting(), std::make_pair(std::set<std::string>{"shop-queued"}, std::size_t{1}));
}

// A held write keeps the server's refusal through another user's session in its business: that user's
// claim empties the copies, and that user's sign-out deletes that user's own writes with their refusals,
// of both queues. Back to the write's user, the refused write is listed with the server's words.
TEST_F(LocalDbTest, AHeldWriteKeepsItsRefusalThroughAnotherUsersSession) {
  loop.await(StorageService::saveCurrentTenantSchema("acme"));
  loop.await(local().configureForTenant("acme"));
  auto& refusals = local().area<LocalSyncQueue>();
  queue("mine", {{"status", "failed"}});
  loop.await(refusals.recordSyncError("mine", "Tea leaves 500g is being counted in an open stock take.", 422));
  loop.await(held_writes::holdFor(7));
  const auto refused = [&] {
    std::set<std::string> ids;
    for (const auto& [id, refusal] : loop.await(refusals.getSyncErrors())) ids.insert(id);
    return ids;
  };

  EXPECT_TRUE(loop.await(held_writes::claimFor(8, "acme")));
  EXPECT_EQ(refused(), (std::set<std::string>{"mine"}));
  queue("theirs", {{"status", "failed"}});
  loop.await(refusals.recordSyncError("theirs", "Refused", 409));
  loop.await(OfflineStoreService::instance().enqueueRequest(
      {.method = "post", .path = "/api/customers/customers/", .entityType = "customer", .operation = "create"}));
  const auto outbox = loop.await(OfflineStoreService::instance().getOutbox());
  ASSERT_EQ(outbox.size(), 1u);
  loop.await(refusals.recordSyncError(outbox.front().id, "Refused", 400));
  loop.await(held_writes::clearSessionData(local(), 8));
  EXPECT_EQ(refused(), (std::set<std::string>{"mine"}));

  loop.await(held_writes::claimFor(7, "acme"));
  const auto issues = loop.await(SyncService::instance().listSyncIssues());
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].id, "mine");
  EXPECT_TRUE(issues[0].isFailed());
  EXPECT_EQ(issues[0].reason, "Tea leaves 500g is being counted in an open stock take.");
  EXPECT_EQ(issues[0].httpStatus, 422);
  EXPECT_EQ(describeSyncProblem(issues[0]).title, "The server refused it");
}

// The snapshot's counts add the business's sync queue to its outbox. A write to the sync queue refreshes
// them without reading the outbox again while nothing changed it; every change of the outbox, by its own
// store or by the storage (an earlier version's lists imported on opening, the preferences cleared), is
// seen by the refresh after the next queued write.
TEST_F(LocalDbTest, TheSnapshotCountsBothQueuesThroughEveryChangeOfTheOutbox) {
  loop.await(StorageService::saveCurrentTenantSchema("shop"));
  loop.await(local().configureForTenant("shop"));
  auto& offline = OfflineStoreService::instance();
  using Counts = std::pair<std::int64_t, std::int64_t>;  // pending, failed
  const auto counts = [&offline] { return std::pair(offline.snapshot().pendingCount, offline.snapshot().failedCount); };
  const auto outboxWrite = [&] {
    return loop.await(offline.enqueueRequest(
        {.method = "POST", .path = "/api/units/", .entityType = "unit_of_measurement", .operation = "create_unit"}));
  };

  queue("a");
  EXPECT_EQ(counts(), Counts(1, 0));
  const std::string first = outboxWrite();
  queue("b");
  EXPECT_EQ(counts(), Counts(3, 0));
  auto waiting = loop.await(offline.getOutbox());
  ASSERT_EQ(waiting.size(), 1u);
  loop.await(offline.updateMutation(waiting[0].copyWith({.status = OfflineMutationStatus::failed})));
  queue("c");
  EXPECT_EQ(counts(), Counts(3, 1));
  loop.await(offline.removeMutation(first));
  queue("d");
  EXPECT_EQ(counts(), Counts(4, 0));

  // Two writes of an earlier version's list, moved into the outbox when the storage opens again.
  loop.await(StorageService::saveString("offline.outbox.shop",
                                        json::array({{{"id", "old-1"}, {"path", "/api/x/"}}, {{"id", "old-2"}, {"path", "/api/y/"}}}).dump()));
  loop.await(StorageService::whenSaved());
  StorageService::reset(folder.path());
  loop.await(StorageService::init());
  queue("e");
  EXPECT_EQ(counts(), Counts(7, 0));

  loop.await(StorageService::clearPreferences());
  queue("f");
  EXPECT_EQ(counts(), Counts(6, 0));
  outboxWrite();
  queue("g");
  EXPECT_EQ(counts(), Counts(8, 0));
}

TEST(LocalDbConversions, LooseValuesConvertByTheSharedRules) {
  using L = LocalDbService;
  EXPECT_EQ(L::toInt(json{{"id", "7"}}), 7);
  EXPECT_EQ(L::toInt(3.9), 3);
  EXPECT_EQ(L::toInt("3.9"), std::nullopt);
  EXPECT_EQ(L::toInt(nullptr), std::nullopt);
  EXPECT_TRUE(L::toBool("  TRUE "));
  EXPECT_FALSE(L::toBool("yes"));
  EXPECT_TRUE(L::toBool("yes", true));
  EXPECT_TRUE(L::toBool(2));
  EXPECT_FALSE(L::toBool("0", true));
  EXPECT_EQ(L::toDouble("abc"), 0);
  EXPECT_EQ(L::toDouble("2.5"), 2.5);
  EXPECT_EQ(L::toNullableDouble("  "), std::nullopt);
  EXPECT_EQ(L::toText(12.0), "12.0");
  EXPECT_EQ(L::toText(nullptr, "none"), "none");
  EXPECT_EQ(L::toText(json::array({1, "a", true})), "[1, a, true]");
  EXPECT_EQ(L::toText(json{{"a", 1}}), "{a: 1}");
  EXPECT_EQ(L::toNullableDateTime("2024-01-15 08:30:00Z"), parseIsoTimestamp("2024-01-15T08:30:00Z"));
  EXPECT_EQ(L::toNullableDateTime("later"), std::nullopt);
  EXPECT_EQ(L::safeJsonMap("[1]"), json::object());
  EXPECT_EQ(L::decodeJsonMap("[1]"), json::array({1}));
  EXPECT_EQ(L::decodeJsonMap("{"), json::object());
}

}  // namespace
