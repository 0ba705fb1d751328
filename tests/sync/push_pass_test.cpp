// The push pass as a whole and the replay of the outbox: order, idempotency keys, attempts, held-back
// mutations and the rewrite of temporary identifiers, one pass at a time, and the generation check.

#include <gtest/gtest.h>

#include "sync/sync_fixture.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

class PushPassTest : public SyncTest {};

TEST_F(PushPassTest, ReplaysTheOutboxThenTheQueueOldestFirstWithTheirKeys) {
  http->on(Method::post, "/api/units/").reply(201, {{"id", 3}});
  http->on(Method::put, "/api/price-lists/4/").reply(200, json::object());
  http->on(Method::post, "/api/inventory/adjustments/").reply(201, json::object());
  http->on(Method::patch, "/api/products/9/").reply(200, json::object());
  const auto first = enqueue("POST", "/api/units/", {{"name", "Box"}}, "unit", std::nullopt, "unit-key");
  const auto second = enqueue("PUT", "/api/price-lists/4/", {{"name", "Retail"}});
  queue({{"id", "row-new"}, {"action", "patch"}, {"path", "/api/products/9/"}, {"data", {{"price", 2}}}, {"entity_type", "product"}}, 10);
  queue({{"id", "row-old"}, {"action", "create"}, {"path", "/api/inventory/adjustments/"}, {"data", {{"qty", 1}}},
         {"entity_type", "stock_adjustment"}},
        60);

  push();

  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /api/units/", "PUT /api/price-lists/4/", "POST /api/inventory/adjustments/",
                                              "PATCH /api/products/9/"}));
  const auto key = [](const net::FakeTransport::SentRequest& r) { return r.request.headers.get("X-Idempotency-Key").value_or(""); };
  EXPECT_EQ(key(sentTo("/api/units/")[0]), "unit-key");
  EXPECT_EQ(key(sentTo("/api/price-lists/4/")[0]), second);
  EXPECT_EQ(key(sentTo("/api/inventory/adjustments/")[0]), "row-old");
  EXPECT_EQ(key(sentTo("/api/products/9/")[0]), "row-new");
  EXPECT_EQ(mutation(first).status, OfflineMutationStatus::synced);
  EXPECT_EQ(mutation(second).status, OfflineMutationStatus::synced);
  EXPECT_FALSE(row("row-old"));
  EXPECT_FALSE(row("row-new"));
  EXPECT_EQ(sync->followUps.size(), 2u);
  EXPECT_TRUE(sync->snapshot().lastSyncedAt.has_value());
  EXPECT_FALSE(sync->snapshot().isSyncing);
  EXPECT_EQ(sync->snapshot().pendingCount, 0);
  // The time of the last accepted write is stored as the pass ends.
  EXPECT_TRUE(StorageService::getString(std::string(OfflineStoreService::kLastSyncedKey) + ".acme").has_value());
}

TEST_F(PushPassTest, RewritesTemporaryIdentifiersOnceTheCreateIsAccepted) {
  const std::string temporary = "-1734567890123456";
  http->on(Method::post, "/api/pharmacy/patients/").reply(201, {{"data", {{"id", 41}}}});
  http->on(Method::patch, "/api/pharmacy/patients/41/").reply(200, json::object());
  http->on(Method::post, "/api/pharmacy/prescriptions/").reply(201, {{"id", "77"}});
  // Earlier than the create: held back in this pass, rewritten, sent by the next.
  const auto early = enqueue("PATCH", "/api/pharmacy/patients/" + temporary + "/", {{"name", "Ann"}});
  const auto create = enqueue("POST", "/api/pharmacy/patients/", {{"name", "Ann"}}, "patient", temporary);
  const auto later = enqueue("POST", "/api/pharmacy/prescriptions/", {{"patient", std::stoll(temporary)}}, "prescription");
  const auto quoted = enqueue("POST", "/api/pharmacy/prescriptions/", {{"note", temporary}, {"patient_ref", temporary}});
  const auto small = enqueue("POST", "/api/pharmacy/prescriptions/", {{"patient", -12345}});
  // Refers to a record whose create is not queued: held back, without an attempt.
  const auto orphan = enqueue("POST", "/api/pharmacy/refills/", {{"prescription", -1734567890999999}});

  push();

  EXPECT_EQ(mutation(early).status, OfflineMutationStatus::pending);
  EXPECT_EQ(mutation(early).retryCount, 0);
  EXPECT_EQ(mutation(early).path, "/api/pharmacy/patients/41/");
  EXPECT_EQ(mutation(create).status, OfflineMutationStatus::synced);
  EXPECT_EQ(mutation(later).status, OfflineMutationStatus::synced);
  EXPECT_EQ(mutation(later).data, (json{{"patient", 41}}));
  EXPECT_EQ(mutation(quoted).data, (json{{"note", "41"}, {"patient_ref", "41"}}));
  EXPECT_EQ(mutation(small).status, OfflineMutationStatus::synced);
  const auto prescriptions = sentTo("/api/pharmacy/prescriptions/");
  ASSERT_EQ(prescriptions.size(), 3u);
  EXPECT_EQ(json::parse(prescriptions[0].body), (json{{"patient", 41}}));
  EXPECT_EQ(loop.await(OfflineIds::resolve(std::stoll(temporary))), 41);
  EXPECT_TRUE(sentTo("/api/pharmacy/patients/41/").empty());
  EXPECT_TRUE(sentTo("/api/pharmacy/refills/").empty());
  EXPECT_EQ(mutation(orphan).status, OfflineMutationStatus::pending);
  EXPECT_EQ(mutation(orphan).retryCount, 0);

  push();
  EXPECT_EQ(sentTo("/api/pharmacy/patients/41/").size(), 1u);
  EXPECT_EQ(mutation(early).status, OfflineMutationStatus::synced);
}

struct AttemptCase {
  int status;
  int attemptsUntilFailed;
  std::optional<int> recordedStatus;
};

TEST_F(PushPassTest, RefusalsEndAtTheFifthAttemptOrAtOnceWhenFinal) {
  const AttemptCase cases[] = {{422, 1, 422}, {409, 1, 409}, {429, 5, 429}, {500, 5, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string path = "/api/units/" + std::to_string(c.status) + "/";
    http->on(Method::put, path).reply(c.status, {{"detail", "Refused"}});
    const auto id = enqueue("PUT", path, {{"name", "Box"}});
    for (int attempt = 1; attempt <= 6; ++attempt) push();
    EXPECT_EQ(sentTo(path).size(), static_cast<std::size_t>(c.attemptsUntilFailed));
    const auto m = mutation(id);
    EXPECT_EQ(m.status, OfflineMutationStatus::failed);
    EXPECT_EQ(m.retryCount, c.attemptsUntilFailed);
    EXPECT_EQ(m.lastError, "Refused");
    ASSERT_TRUE(recordedError(id));
    EXPECT_EQ(recordedError(id)->httpStatus, c.recordedStatus);
  }
}

TEST_F(PushPassTest, AnUnreachableServerLeavesTheOutboxWaitingButStillTriesTheQueue) {
  http->on(Method::post, "/api/units/").fail(net::FailureKind::connectionError);
  http->on(Method::post, "/api/price-lists/").reply(201, json::object());
  http->on(Method::post, "/api/inventory/adjustments/").reply(201, json::object());
  const auto first = enqueue("POST", "/api/units/", {{"name", "Box"}});
  const auto second = enqueue("POST", "/api/price-lists/", {{"name", "Retail"}});
  queue({{"id", "row-1"}, {"action", "POST"}, {"path", "/api/inventory/adjustments/"}, {"data", json::object()}});

  push();

  EXPECT_EQ(mutation(first).status, OfflineMutationStatus::pending);
  EXPECT_EQ(mutation(first).retryCount, 0);
  EXPECT_TRUE(sentTo("/api/price-lists/").empty());
  EXPECT_EQ(mutation(second).status, OfflineMutationStatus::pending);
  EXPECT_FALSE(row("row-1"));
}

TEST_F(PushPassTest, CallsDuringAPassAskForExactlyOneMore) {
  http->on(Method::post, "/api/units/").reply(503, json::object()).after(5s);
  enqueue("POST", "/api/units/", {{"name", "Box"}});
  auto pass = sync->syncPendingActions();
  loop.runUntil([&] { return sentTo("/api/units/").size() == 1; });
  EXPECT_TRUE(sync->pushRunning());
  auto second = sync->syncPendingActions();
  auto third = sync->syncPendingActions();
  EXPECT_TRUE(second.ready());
  EXPECT_TRUE(third.ready());
  loop.advance(5s);
  loop.await(pass);
  loop.runUntil([&] { return sentTo("/api/units/").size() == 2; });
  loop.advance(5s);
  loop.runUntil([&] { return !sync->pushRunning(); });
  loop.advance(5s);
  loop.runUntilIdle();
  EXPECT_EQ(sentTo("/api/units/").size(), 2u);
  EXPECT_FALSE(sync->pushRunning());
}

TEST_F(PushPassTest, StopSyncDuringAPassLetsTheRequestInFlightFinishAndSendsNothingMore) {
  http->on(Method::post, "/api/units/").reply(201, {{"id", 5}}).after(5s);
  http->on(Method::post, "/api/price-lists/").reply(201, json::object());
  http->on(Method::post, "/api/inventory/adjustments/").reply(201, json::object());
  const auto inFlight = enqueue("POST", "/api/units/", {{"name", "Box"}});
  const auto next = enqueue("POST", "/api/price-lists/", {{"name", "Retail"}});
  queue({{"id", "row-1"}, {"action", "POST"}, {"path", "/api/inventory/adjustments/"}, {"data", json::object()}});
  int signals = 0;
  auto subscription = sync->outboxSynced().listen([&](const async::Unit&) { ++signals; });

  auto pass = sync->syncPendingActions();
  loop.runUntil([&] { return sentTo("/api/units/").size() == 1; });
  ASSERT_TRUE(sync->snapshot().isSyncing);
  sync->stopSync();
  loop.advance(5s);
  loop.await(pass);
  loop.runUntilIdle();

  EXPECT_EQ(mutation(inFlight).status, OfflineMutationStatus::synced);
  EXPECT_EQ(mutation(next).status, OfflineMutationStatus::pending);
  EXPECT_TRUE(sentTo("/api/price-lists/").empty());
  EXPECT_TRUE(row("row-1"));
  EXPECT_EQ(signals, 0);
  EXPECT_TRUE(sync->snapshot().isSyncing) << "the old generation's final snapshot is not published";
}

TEST_F(PushPassTest, ABusinessSwitchDuringAPassWritesNothingIntoEitherBusinessAfterIt) {
  http->on(Method::post, "/api/units/").reply(400, {{"detail", "Refused"}}).after(5s);
  http->on(Method::post, "/api/inventory/adjustments/").reply(400, {{"detail", "Refused"}}).after(5s);
  const auto outboxed = enqueue("POST", "/api/units/", {{"name", "Box"}});
  queue({{"id", "row-1"}, {"action", "POST"}, {"path", "/api/inventory/adjustments/"}, {"data", json::object()}});

  auto pass = sync->syncPendingActions();
  loop.runUntil([&] { return sentTo("/api/units/").size() == 1; });
  EXPECT_EQ(sentTo("/api/units/").front().request.headers.get("X-Tenant-Schema"), "acme");
  api().setTenantSchema("shop");
  loop.await(localDb().configureForTenant("shop"));
  loop.advance(5s);
  loop.await(pass);
  loop.runUntilIdle();

  EXPECT_TRUE(sentTo("/api/inventory/adjustments/").empty());
  EXPECT_TRUE(loop.await(localDb().area<LocalSyncQueue>().getSyncErrors()).empty());
  EXPECT_TRUE(loop.await(localDb().area<LocalSyncQueue>().getPendingSyncItems()).empty());

  // Back in the first business: the write waits for its next pass, with no refusal recorded.
  api().setTenantSchema("acme");
  loop.await(localDb().configureForTenant("acme"));
  EXPECT_EQ(mutation(outboxed).retryCount, 0);
  EXPECT_NE(mutation(outboxed).status, OfflineMutationStatus::failed);
  EXPECT_FALSE(recordedError(outboxed));
  ASSERT_TRUE(row("row-1"));
  EXPECT_EQ((*row("row-1"))["retry_count"], 0);
}

TEST_F(PushPassTest, SignalsOutboxSyncedAfterAPassThatFoundMutationsEvenWhenAllWereRefused) {
  http->on(Method::post, "/api/units/").reply(422, {{"detail", "Invalid"}});
  int signals = 0;
  auto subscription = sync->outboxSynced().listen([&](const async::Unit&) { ++signals; });
  push();
  loop.runUntilIdle();
  EXPECT_EQ(signals, 0);
  enqueue("POST", "/api/units/", {{"name", "Box"}});
  push();
  loop.runUntilIdle();
  EXPECT_EQ(signals, 1);
}

TEST_F(PushPassTest, FailedItemsOfBothQueuesAreRetriedOrCleared) {
  http->on(Method::post, "/api/units/").reply(422, {{"detail", "Invalid"}});
  http->on(Method::post, "/api/inventory/adjustments/").reply(422, {{"detail", "Invalid"}});
  const auto unit = enqueue("POST", "/api/units/", {{"name", "Box"}});
  queue({{"id", "row-1"}, {"action", "POST"}, {"path", "/api/inventory/adjustments/"}, {"data", json::object()}});
  push();
  ASSERT_EQ(sync->snapshot().failedCount, 2);

  loop.await(sync->retryFailedActions());
  EXPECT_EQ(sentTo("/api/units/").size(), 2u);
  EXPECT_EQ(sentTo("/api/inventory/adjustments/").size(), 2u);
  EXPECT_EQ(mutation(unit).retryCount, 1) << "counted from zero again";
  EXPECT_EQ((*row("row-1"))["retry_count"], 1);

  loop.await(sync->clearFailedActions());
  EXPECT_EQ(loop.await(offline().getOutbox(true)).size(), 0u);
  EXPECT_FALSE(row("row-1"));
  EXPECT_EQ(sync->snapshot().failedCount, 0);
}

// Writes still waiting when the program ends, one of each queue being sent as it stopped, wait in the
// files for the next start: the database is closed, everything is made anew over the same folder and
// keyring, and the first pass sends each write once, outbox first then the queue oldest first, each under
// its own key. A refused one waits for the user; the rest go on and the waiting count falls to nothing.
TEST_F(PushPassTest, WritesQueuedWhenTheProgramEndsReplayOnceEachAfterTheNextStart) {
  const auto unit = enqueue("POST", "/api/units/", {{"name", "Box"}}, "unit", std::nullopt, "unit-key");
  loop.await(offline().updateMutation(mutation(unit).copyWith({.status = OfflineMutationStatus::processing})));
  queue({{"id", "adjust-1"}, {"action", "POST"}, {"path", "/api/warehouse/adjustments/"}, {"data", {{"quantity_change", -3}}},
         {"entity_type", "stock_adjustment"}},
        60);
  queue({{"id", "price-1"}, {"action", "PATCH"}, {"path", "/api/products/12/"}, {"data", {{"selling_price", 4.5}}},
         {"entity_type", "product"}, {"entity_id", "12"}},
        40);
  queue({{"id", "adjust-2"}, {"action", "POST"}, {"path", "/api/warehouse/adjustments/"}, {"data", {{"quantity_change", 5}}},
         {"entity_type", "stock_adjustment"}},
        20);
  std::vector<sql::SqlValue> sending{sql::SqlValue(std::string("adjust-1"))};
  loop.await(localDb().database().customStatement("UPDATE sync_queue SET status = 'processing' WHERE id = ?", std::move(sending)));
  ASSERT_TRUE(sent().empty());

  // The program ends and starts again over the same files.
  sync->stopSync();
  loop.runUntilIdle();
  loop.await(localDb().configureForTenant(std::nullopt));
  loop.await(StorageService::whenSaved());
  LocalDbService::reset(folder.path());
  StorageService::reset(folder.path());
  OfflineStoreService::reset();
  loop.await(StorageService::init());
  loop.await(LocalDbService::instance().configureForTenant("acme"));
  sync = std::make_shared<ProbedSync>();
  SyncService::reset(sync);
  loop.runUntilIdle();

  http->on(Method::post, "/api/units/").reply(201, {{"id", 3}});
  http->on(Method::post, "/api/warehouse/adjustments/").reply(201, {{"id", 501}});
  http->on(Method::patch, "/api/products/12/").reply(409, {{"detail", "The price was changed by someone else."}});
  push();
  push();  // a second pass finds nothing more to send

  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /api/units/", "POST /api/warehouse/adjustments/", "PATCH /api/products/12/",
                                              "POST /api/warehouse/adjustments/"}));
  std::vector<std::string> keys;
  for (const auto& request : http->requests()) {
    if (request.path != RealtimeService::kPath) keys.push_back(request.request.headers.get("X-Idempotency-Key").value_or(""));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"unit-key", "adjust-1", "price-1", "adjust-2"}));
  EXPECT_EQ(json::parse(sentTo("/api/warehouse/adjustments/")[0].body), (json{{"quantity_change", -3}}));
  EXPECT_EQ(mutation(unit).status, OfflineMutationStatus::synced);
  EXPECT_FALSE(row("adjust-1"));
  EXPECT_FALSE(row("adjust-2"));
  EXPECT_EQ((*row("price-1"))["status"], "failed");
  EXPECT_EQ(recordedError("price-1")->httpStatus, 409);
  EXPECT_EQ(sync->snapshot().pendingCount, 0);
  EXPECT_EQ(sync->snapshot().failedCount, 1);
}

TEST_F(PushPassTest, OfflinePublishesTheSnapshotAndSendsNothing) {
  enqueue("POST", "/api/units/", {{"name", "Box"}});
  connectivity().markOffline();
  push();
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(sync->snapshot().isOnline);
  EXPECT_EQ(sync->snapshot().pendingCount, 1);
}

}  // namespace
