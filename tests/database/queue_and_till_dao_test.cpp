/*
 * Runs the DAOs for the sync queue, offline orders, till sessions, registers, held carts and
 * drawer movements, and checks what they return and what they leave in the tables. A test hands a
 * member function and its arguments to `dao().call`, and `await` yields the result or throws the
 * failure. Rows go in as companions, where a field left out means the column is not stated.
 * Statements within a test build on one another, so the expected lists and counts depend on their
 * order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "database/database_fixture.hpp"
#include "sql/errors.hpp"

namespace {

// Keeps the order of the rows, so a comparison checks the query's sorting as well as its
// selection.
std::vector<std::string> keys(const auto& rows) {
  std::vector<std::string> result;
  for (const auto& r : rows) result.push_back(r.id);
  return result;
}

class SyncDaoTest : public DatabaseFixture {
 protected:
  SyncDao& dao() { return db->syncDao(); }
  void enqueue(std::string id, std::int64_t createdAt, std::string status, std::optional<std::string> entityId = "7",
               std::int64_t retries = 0) {
    await(dao().call(&SyncDao::enqueue, SyncQueueTableCompanion::insert(std::move(id), "POST", "/api/orders/orders/", "order", at(createdAt),
                                                        {.entityId = std::move(entityId), .retryCount = retries,
                                                         .status = std::move(status)})));
  }
};

// The replay list holds pending and processing items, oldest first; the issues list holds failed
// ones, newest first.
TEST_F(SyncDaoTest, TheReplayListAndTheIssuesList) {
  enqueue("late", 30, "pending");
  enqueue("early", 10, "processing");
  enqueue("middle", 20, "failed");
  enqueue("newest-failed", 40, "failed");
  // Statuses match by exact case: with the lowest time, 5, this row would head the replay list if
  // "Pending" counted as "pending".
  enqueue("odd", 5, "Pending");
  EXPECT_EQ(keys(await(dao().call(&SyncDao::getPendingItems))), (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(keys(await(dao().call(&SyncDao::getFailedItems))), (std::vector<std::string>{"newest-failed", "middle"}));

  // Both failed rows turn pending and take their places by creation time: 10, 20, 30, 40. A second
  // call finds none left and returns 0.
  EXPECT_EQ(await(dao().call(&SyncDao::retryFailedItems)), 2);
  EXPECT_EQ(keys(await(dao().call(&SyncDao::getPendingItems))), (std::vector<std::string>{"early", "middle", "late", "newest-failed"}));
  EXPECT_EQ(await(dao().call(&SyncDao::retryFailedItems)), 0);
  EXPECT_TRUE(await(dao().call(&SyncDao::updateStatus, "late", "failed")));
  EXPECT_FALSE(await(dao().call(&SyncDao::updateStatus, "missing", "failed")));
  // Only "late" is failed by now, so one of the five rows goes and four stay, "odd" among them.
  EXPECT_EQ(await(dao().call(&SyncDao::clearFailedItems)), 1);
  EXPECT_EQ(count("sync_queue"), 4);
}

TEST_F(SyncDaoTest, RetriesPayloadRewritesAndRemovals) {
  enqueue("a", 1, "processing", "-5", 4);
  EXPECT_TRUE(await(dao().call(&SyncDao::incrementRetry, "a")));
  EXPECT_FALSE(await(dao().call(&SyncDao::incrementRetry, "missing")));
  auto stored = await(dao().call(&SyncDao::getPendingItems)).at(0);
  EXPECT_EQ(stored.retryCount, 5);

  // The null entity id is a value to write, unlike a field left out of a companion: the stored
  // "-5" is cleared. A rewrite does not restart the retry count.
  EXPECT_TRUE(await(dao().call(&SyncDao::updateRequestPayload, "a", "/api/products/12/", R"({"id":12})", std::nullopt)));
  stored = await(dao().call(&SyncDao::getPendingItems)).at(0);
  EXPECT_EQ(stored.path, "/api/products/12/");
  EXPECT_EQ(stored.data, R"({"id":12})");
  EXPECT_EQ(stored.entityId, std::nullopt);
  EXPECT_EQ(stored.status, "processing");
  EXPECT_EQ(stored.retryCount, 5);

  enqueue("b", 2, "pending", "12");
  enqueue("c", 3, "pending", std::nullopt);
  // "a" has 12 in its path but no entity id any more, and "c" never had one, so only "b" matches
  // on type and id.
  EXPECT_EQ(await(dao().call(&SyncDao::removeItemsForEntity, "order", "12")), 1);
  EXPECT_EQ(await(dao().call(&SyncDao::removeItemsForEntity, "product", "12")), 0);
  EXPECT_EQ(await(dao().call(&SyncDao::removeItem, "c")), 1);
  EXPECT_EQ(await(dao().call(&SyncDao::removeItem, "c")), 0);
}

TEST_F(SyncDaoTest, ARepeatedQueueIdFailsOnTheKeyAndChangesNothing) {
  enqueue("same", 1, "pending");
  // `EXPECT_THROW` would check the type alone; the catch gives access to the extended code, which
  // tells the primary key from other constraints.
  try {
    enqueue("same", 2, "failed");
    FAIL();
  } catch (const sql::SqliteError& error) {
    EXPECT_EQ(error.code(), 1555);  // SQLITE_CONSTRAINT_PRIMARYKEY
  }
  EXPECT_EQ(await(dao().call(&SyncDao::getPendingItems)).at(0).createdAt, at(1));
}

TEST_F(SyncDaoTest, OfflineOrdersAreKeptByCheckoutKey) {
  const std::string key = "sale-0123456789abcdef0123456789abcdef";
  await(dao().call(&SyncDao::saveOfflineOrder, OfflineOrdersTableCompanion::insert(key, R"({"id":"a"})", at(10))));
  EXPECT_EQ(keys(await(dao().call(&SyncDao::getUnsyncedOrders))), (std::vector<std::string>{key}));
  // Saving under a key already present replaces the order's data, time and flag, where `enqueue`
  // would fail. With `synced` set the order also leaves the unsynced list.
  await(dao().call(&SyncDao::saveOfflineOrder, OfflineOrdersTableCompanion::insert(key, R"({"id":"b"})", at(20), {.synced = true})));
  const auto stored = await(dao().call(&SyncDao::getOrderByKey, key));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->orderData, R"({"id":"b"})");
  EXPECT_EQ(stored->createdAt, at(20));
  EXPECT_TRUE(stored->synced);
  // JSON carries milliseconds: 20 seconds become 20000.
  EXPECT_EQ(stored->toJson()["createdAt"], 20000);
  EXPECT_TRUE(await(dao().call(&SyncDao::getUnsyncedOrders)).empty());
  EXPECT_EQ(await(dao().call(&SyncDao::getOrderByKey, "SALE-0123456789abcdef0123456789abcdef")), std::nullopt);
  EXPECT_TRUE(await(dao().call(&SyncDao::markOrderSynced, key)));  // already synced: still matched
  EXPECT_FALSE(await(dao().call(&SyncDao::markOrderSynced, "missing")));
  EXPECT_EQ(await(dao().call(&SyncDao::deleteOfflineOrder, key)), 1);
  EXPECT_EQ(await(dao().call(&SyncDao::deleteOfflineOrder, key)), 0);
}

class SessionDaoTest : public DatabaseFixture {
 protected:
  SessionDao& dao() { return db->sessionDao(); }
  void session(std::int64_t id, std::int64_t registerId, std::int64_t cashier, std::string status, std::int64_t openedAt) {
    await(dao().call(&SessionDao::upsertSession, PosSessionsTableCompanion::insert(registerId, cashier, at(openedAt),
                                                                {.id = id, .status = std::move(status)})));
  }
  // Keeps "no row" as an empty value, so a lookup that finds nothing can be compared without being
  // dereferenced.
  std::optional<std::int64_t> idOf(const std::optional<PosSessionsTableData>& row) {
    return row ? std::optional(row->id) : std::nullopt;
  }
};

TEST_F(SessionDaoTest, TheActiveSessionOfARegisterOrCashier) {
  session(1, 10, 100, "open", 1000);
  session(2, 10, 101, "open", 2000);
  session(3, 11, 100, "paused", 3000);
  for (const std::string status : {"closing", "pending_approval", "closed", "voided"}) {
    // Opened last, at 9000, on register 10 by cashier 100: a row here that counted as active would
    // win those lookups.
    session(10 + static_cast<std::int64_t>(status.size()), 10, 100, status, 9000);
  }
  EXPECT_EQ(idOf(await(dao().call(&SessionDao::getActiveSession))), 2);  // paused does not count here
  // The narrowed lookups count paused sessions too and take the latest opening: register 10 has 1
  // and 2 and gives 2; cashier 100 has 1 and 3 and gives 3.
  EXPECT_EQ(idOf(await(dao().call(&SessionDao::getActiveSessionForRegister, 10))), 2);
  EXPECT_EQ(idOf(await(dao().call(&SessionDao::getActiveSessionForRegister, 11))), 3);
  EXPECT_EQ(idOf(await(dao().call(&SessionDao::getActiveSessionForCashier, 100))), 3);
  // Both parts must match on one row: session 2 is later on the register and 3 is later for the
  // cashier, yet only 1 has the pair.
  EXPECT_EQ(idOf(await(dao().call(&SessionDao::getActiveSessionForRegisterAndCashier, SessionDao::RegisterAndCashier{.registerId = 10, .cashierId = 100}))), 1);
  EXPECT_EQ(idOf(await(dao().call(&SessionDao::getActiveSessionForRegisterAndCashier, SessionDao::RegisterAndCashier{.registerId = 11, .cashierId = 101}))), std::nullopt);
  EXPECT_EQ(idOf(await(dao().call(&SessionDao::getActiveSessionForCashier, 999))), std::nullopt);
}

TEST_F(SessionDaoTest, ClosingASessionChangesOnlyItsStatus) {
  await(dao().call(&SessionDao::upsertSession, PosSessionsTableCompanion::insert(
      10, 100, at(1000), {.id = 1, .closingCash = std::optional<double>(12.5), .dataJson = R"({"id":1})"})));
  // The method takes no status and writes "closed". It stamps no closing time, so `closedAt` stays
  // empty.
  EXPECT_TRUE(await(dao().call(&SessionDao::updateSessionStatus, 1)));
  EXPECT_FALSE(await(dao().call(&SessionDao::updateSessionStatus, 2)));
  const auto stored = await(dao().call(&SessionDao::getSessionById, 1));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, "closed");
  EXPECT_EQ(stored->closingCash, 12.5);
  EXPECT_EQ(stored->closedAt, std::nullopt);
  EXPECT_EQ(stored->dataJson, R"({"id":1})");
}

TEST_F(SessionDaoTest, RegistersAndParkedCarts) {
  await(dao().call(&SessionDao::upsertRegisters, std::vector{RegistersTableCompanion::insert("Till 1", "T1", {.id = 1}),
                               RegistersTableCompanion::insert("Till 2", "T2", {.id = 2, .isActive = false})}));
  // The same id changes the name in place. Till 2 is inactive: the list leaves it out, but a
  // lookup by id still finds it.
  await(dao().call(&SessionDao::upsertRegisters, std::vector{RegistersTableCompanion::insert("Front till", "T1", {.id = 1})}));
  const auto registers = await(dao().call(&SessionDao::getRegisters));
  ASSERT_EQ(registers.size(), 1u);
  EXPECT_EQ(registers[0].name, "Front till");
  EXPECT_TRUE(await(dao().call(&SessionDao::getRegisterById, 2)).has_value());

  auto cart = [](std::int64_t id, std::int64_t sessionId) {
    return HeldOrdersTableCompanion::insert(sessionId, 0, at(5), at(5), at(5), {.id = id, .label = "Table 4"});
  };
  await(dao().call(&SessionDao::upsertHeldOrders, std::vector{cart(-1700000000000, 1), cart(2, 1), cart(3, 2)}));
  EXPECT_EQ(await(dao().call(&SessionDao::getHeldOrders, std::nullopt)).size(), 3u);
  EXPECT_EQ(await(dao().call(&SessionDao::getHeldOrders, 1)).size(), 2u);
  // An abandoned cart drops out of the list, so session 1 goes from two carts to one. Only the
  // status is written, not the time it was abandoned.
  EXPECT_TRUE(await(dao().call(&SessionDao::updateHeldOrderStatus, 2, "abandoned")));
  EXPECT_FALSE(await(dao().call(&SessionDao::updateHeldOrderStatus, 9, "abandoned")));
  EXPECT_EQ(await(dao().call(&SessionDao::getHeldOrders, 1)).size(), 1u);
  EXPECT_TRUE(row("SELECT abandoned_at FROM held_orders WHERE id = 2")["abandoned_at"].isNull());
}

TEST_F(SessionDaoTest, DrawerMovements) {
  auto movement = [](std::string id, std::int64_t createdAt, CashMovementsTableCompanion others = {}) {
    return CashMovementsTableCompanion::insert(std::move(id), 1, 0, "cash_in", 5.0, "", at(createdAt), std::move(others));
  };
  await(dao().call(&SessionDao::insertMovement, movement("77", 20, {.serverId = std::int64_t{77}, .synced = true})));
  await(dao().call(&SessionDao::insertMovement, movement("cm_1", 10, {.approvalStatus = "queued"})));
  await(dao().call(&SessionDao::insertMovement, movement("77", 30, {.notes = "counted"})));  // server_id absent: kept
  const auto listed = await(dao().call(&SessionDao::getCashMovements, 1));
  // Oldest first: "cm_1" at 10 precedes "77", whichever of its two times that row holds. The
  // second write of "77" updated the row and did not add one.
  EXPECT_EQ(keys(listed), (std::vector<std::string>{"cm_1", "77"}));
  EXPECT_EQ(listed[1].serverId, 77);
  EXPECT_EQ(listed[1].notes, "counted");
  EXPECT_TRUE(await(dao().call(&SessionDao::getCashMovements, 2)).empty());

  // Reconciliation: the server's copy written and the client row removed, together or not at all.
  auto reconcile = db->transaction([&](sql::Connection& c) {
    // The overloads that take a connection run inside the caller's transaction, so both writes
    // share its fate. "78" has the client row's time, 10, and so takes its place ahead of "77".
    SessionDao::insertMovement(c, movement("78", 10, {.serverId = std::int64_t{78}, .synced = true}));
    EXPECT_EQ(SessionDao::deleteMovement(c, "cm_1"), 1);
  });
  await(reconcile);
  EXPECT_EQ(keys(await(dao().call(&SessionDao::getCashMovements, 1))), (std::vector<std::string>{"78", "77"}));
  EXPECT_EQ(await(dao().call(&SessionDao::deleteMovement, "cm_1")), 0);
}

}  // namespace
