// The shared offline-write routine and the offline documents, on the sync fixture: the real outbox in the
// preferences database, the real API client against a scripted server, and a push pass after queueing.

#include <gtest/gtest.h>

#include "data/services/offline_ids.hpp"
#include "data/services/offline_writes.hpp"
#include "providers/modules/sync_provider.hpp"
#include "state/container.hpp"
#include "sync/sync_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

class OfflineWritesTest : public SyncTest {
 protected:
  OfflineWritesTest() {
    TemporaryIds::reset();
    OfflineWrites::reset();
    OfflineDocs::reset();
  }

  OfflineWrites& writes() { return OfflineWrites::instance(); }
  OfflineDocs& docs() { return OfflineDocs::instance(); }

  OfflineWrites::Write roomStatus(std::string id, std::string path) {
    return {.entityId = std::move(id),
            .entityType = "hotel_room",
            .method = "PATCH",
            .operation = "room_status",
            .path = std::move(path),
            .data = json{{"status", "clean"}}};
  }
  WriteOutcome write(OfflineWrites::Write w) { return loop.await(writes().write(std::move(w))); }
  std::string keyOf(const net::FakeTransport::SentRequest& request) {
    return request.request.headers.get("X-Idempotency-Key").value_or("");
  }
  void failMutation(const std::string& id) {
    loop.await(offline().updateMutation(mutation(id).copyWith({.status = OfflineMutationStatus::failed, .retryCount = 5})));
  }
};

TEST_F(OfflineWritesTest, OnlineWritesGoOutWithTheirKeyAndTheServerAnswer) {
  http->on(Method::patch, "/api/verticals/hospitality/rooms/7/").reply(200, {{"id", 7}, {"status", "clean"}});
  const auto outcome = write(roomStatus("7", "/api/verticals/hospitality/rooms/7/"));
  EXPECT_FALSE(outcome.queued);
  EXPECT_FALSE(outcome.mutationId);
  EXPECT_EQ(outcome.data, (nlohmann::ordered_json{{"id", 7}, {"status", "clean"}}));
  const auto sent = sentTo("/api/verticals/hospitality/rooms/7/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(keyOf(sent[0]).starts_with("w")) << keyOf(sent[0]);
  EXPECT_TRUE(loop.await(offline().getOutbox(true)).empty());
}

// Unreachable: queued with the failed attempt's key (and the waiting body when given); a refusal reaches
// the caller and queues nothing.
TEST_F(OfflineWritesTest, AFailedSendIsQueuedWithItsKeyOnlyWhenTheServerWasOutOfReach) {
  struct Case {
    const char* name;
    std::function<void(net::FakeRoute&)> answer;
    bool queued;
  };
  const Case cases[] = {
      {"connect time-out", [](net::FakeRoute& r) { r.fail(net::FailureKind::connectTimeout); }, true},
      {"503", [](net::FakeRoute& r) { r.reply(503, json::object()); }, true},
      {"refusal", [](net::FakeRoute& r) { r.reply(400, {{"detail", "Room is occupied"}}); }, false},
  };
  int room = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/api/verticals/hospitality/rooms/" + std::to_string(++room) + "/";
    c.answer(http->on(Method::patch, path));
    auto w = roomStatus(std::to_string(room), path);
    w.waitingData = json{{"status", "clean"}, {"_offline", true}};
    if (!c.queued) {
      EXPECT_EQ(failureOf(writes().write(std::move(w))), "Room is occupied");
      EXPECT_TRUE(loop.await(offline().getOutbox(true)).empty());
      continue;
    }
    const auto outcome = write(std::move(w));
    ASSERT_TRUE(outcome.queued);
    const auto queued = mutation(*outcome.mutationId);
    EXPECT_EQ(queued.idempotencyKey, keyOf(sentTo(path).at(0)));
    EXPECT_EQ(queued.data, (json{{"status", "clean"}, {"_offline", true}}));
    EXPECT_EQ(queued.entityId, std::to_string(room));
    loop.await(offline().removeMutation(queued.id));
  }
}

TEST_F(OfflineWritesTest, WritesWaitInTheOutboxWhenTheyMayNotGoOut) {
  http->on(Method::post, "/api/verticals/restaurant/checks/-1734567890123456/items/").reply(201, json::object());
  http->on(Method::patch, "/api/verticals/hospitality/rooms/7/").reply(200, json::object());

  // A path naming a record that has only a temporary identifier: queued, and the pass it starts skips it.
  const auto item = write({.entityId = "-1734567890123456",
                           .entityType = "restaurant_check",
                           .method = "POST",
                           .operation = "add_item",
                           .path = "/api/verticals/restaurant/checks/-1734567890123456/items/",
                           .data = json{{"product", 3}}});
  EXPECT_TRUE(item.queued);
  loop.runUntil([this] { return !sync->pushRunning(); });
  EXPECT_TRUE(sentTo("/api/verticals/restaurant/checks/-1734567890123456/items/").empty());
  EXPECT_EQ(mutation(*item.mutationId).retryCount, 0);

  // An earlier write of the record not yet accepted, waiting or failed: the later one queues behind it.
  loop.await(connectivity().setManualOfflineMode(true));
  const auto first = write(roomStatus("7", "/api/verticals/hospitality/rooms/7/"));
  EXPECT_TRUE(first.queued);  // manual offline mode
  loop.await(connectivity().setManualOfflineMode(false));
  connectivity().markReachable();
  failMutation(*first.mutationId);
  const std::string firstKey = mutation(*first.mutationId).idempotencyKey;
  const auto second = write(roomStatus("7", "/api/verticals/hospitality/rooms/7/"));
  EXPECT_TRUE(second.queued);
  // The second never goes out first: a pass the write started may retry the failed one, nothing else.
  const auto sent = sentTo("/api/verticals/hospitality/rooms/7/");
  if (!sent.empty()) {
    EXPECT_EQ(keyOf(sent.front()), firstKey);
  }
  // Another record goes out as usual.
  http->on(Method::patch, "/api/verticals/hospitality/rooms/8/").reply(200, json::object());
  EXPECT_FALSE(write(roomStatus("8", "/api/verticals/hospitality/rooms/8/")).queued);
}

// Two writes of one record started together: the second waits for the first, so when the first ends up
// queued the second queues behind it instead of reaching the server first.
TEST_F(OfflineWritesTest, ConcurrentWritesOfOneRecordDoNotOvertakeEachOther) {
  http->on(Method::patch, "/api/verticals/hospitality/rooms/7/").fail(net::FailureKind::receiveTimeout).after(std::chrono::seconds(2));
  auto first = writes().write(roomStatus("7", "/api/verticals/hospitality/rooms/7/"));
  auto second = writes().write(roomStatus("7", "/api/verticals/hospitality/rooms/7/"));
  while (!second.ready()) loop.advance(std::chrono::milliseconds(100));
  const std::string firstKey = mutation(*loop.await(first).mutationId).idempotencyKey;
  EXPECT_TRUE(loop.await(second).queued);
  // Only the first write went out (its own attempt, and its replay by the pass it started).
  for (const auto& request : sentTo("/api/verticals/hospitality/rooms/7/")) EXPECT_EQ(keyOf(request), firstKey);
  const auto waiting = loop.await(offline().getPendingOutbox());
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].id, *loop.await(first).mutationId);
  // The passes the queued writes started replay them against the same slow answer: syncing stops, and
  // what is still in flight ends on the loop's clock before the fixture goes.
  SyncService::instance().stopSync();
  for (int step = 0; step < 50 || SyncService::instance().pushRunning(); ++step) loop.advance(std::chrono::milliseconds(100));
}

TEST_F(OfflineWritesTest, KeysAndTemporaryIdentifiersAreUnique) {
  const auto a = writes().newKey();
  const auto b = writes().newKey();
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("w"));
  const auto first = writes().newTemporaryId();
  const auto second = writes().newTemporaryId();  // the same microsecond of the manual loop's clock
  EXPECT_EQ(second, first - 1);
}

TEST(TemporaryIdsTest, StrictlyDecreasingAndPastEveryIdentifierInUse) {
  std::int64_t now = 1'000'000;
  TemporaryIds ids([&now] { return now; });
  EXPECT_EQ(ids.next(), -1'000'000);
  EXPECT_EQ(ids.next(), -1'000'001);  // same microsecond
  now = 2'000'000;
  EXPECT_EQ(ids.next(), -2'000'000);
  now = 5;  // the clock set back: still below every earlier one
  EXPECT_EQ(ids.next(), -2'000'001);

  // A new run whose clock stands where an earlier run's records were made steps past their identifiers.
  TemporaryIds restarted([] { return std::int64_t{3'000'000}; });
  restarted.noteInUse(-3'000'000);
  restarted.noteInUse(-3'000'001);
  restarted.noteInUse(12);  // a server identifier is no concern
  EXPECT_EQ(restarted.next(), -3'000'002);
}

class OfflineDocsTest : public OfflineWritesTest {
 protected:
  std::string queue(const std::string& id) {
    return enqueue("PATCH", "/api/verticals/hospitality/rooms/" + id + "/", {{"status", "clean"}}, "hotel_room", id);
  }
  std::vector<std::string> index() {
    return json::parse(StorageService::getString("offline.docs.acme.hotel_room").value_or("[]")).get<std::vector<std::string>>();
  }
};

TEST_F(OfflineDocsTest, ADocumentLivesUntilItsWriteIsAccepted) {
  const auto create = queue("-5");
  loop.await(docs().save("hotel_room", -5, {{"id", -5}, {"name", "Old"}}));
  loop.await(docs().save("hotel_room", -5, {{"id", -5}, {"name", "Suite"}}));
  EXPECT_EQ(index(), (std::vector<std::string>{"-5"}));
  EXPECT_EQ(loop.await(docs().read("hotel_room", -5)), (json{{"id", -5}, {"name", "Suite"}}));

  // A failed write keeps the document until it is accepted or discarded.
  failMutation(create);
  EXPECT_TRUE(loop.await(docs().read("hotel_room", -5)));
  EXPECT_TRUE(loop.await(docs().hasPending("hotel_room", "-5")));
  EXPECT_FALSE(loop.await(docs().hasPending("hotel_room", std::nullopt)));

  loop.await(offline().markSynced(create));
  EXPECT_FALSE(loop.await(docs().read("hotel_room", -5)));
  EXPECT_TRUE(index().empty());
  EXPECT_FALSE(StorageService::getString("offline.docs.acme.hotel_room.-5"));
}

TEST_F(OfflineDocsTest, AllGivesTheLiveDocumentsInIndexOrderAndDiscardKeepsFailedWrites) {
  queue("-3");
  const auto failed = queue("-1");
  queue("-1");
  loop.await(docs().save("hotel_room", -3, {{"id", -3}}));
  loop.await(docs().save("hotel_room", -2, {{"id", -2}}));  // nothing waits for it: dropped on reading
  loop.await(docs().save("hotel_room", -1, {{"id", -1}}));
  EXPECT_EQ(loop.await(docs().all("hotel_room")), (std::vector<json>{{{"id", -3}}, {{"id", -1}}}));
  EXPECT_EQ(index(), (std::vector<std::string>{"-3", "-1"}));

  failMutation(failed);
  loop.await(docs().discard("hotel_room", -1));
  EXPECT_FALSE(StorageService::getString("offline.docs.acme.hotel_room.-1"));
  const auto left = loop.await(offline().getOutbox());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1].id, failed);
}

TEST_F(OfflineDocsTest, AnUnreadableIndexFailsTheSaveAndIsLeftAsItWas) {
  loop.await(StorageService::saveString("offline.docs.acme.hotel_room", "{\"not\": \"a list\"}"));
  EXPECT_NE(failureOf(docs().save("hotel_room", -1, {{"id", -1}})), "(no failure)");
  EXPECT_EQ(StorageService::getString("offline.docs.acme.hotel_room"), "{\"not\": \"a list\"}");
  EXPECT_FALSE(StorageService::getString("offline.docs.acme.hotel_room.-1"));
}

TEST_F(OfflineWritesTest, OfflineSyncedFiresAfterAPassThatFoundOutboxWrites) {
  http->on(Method::patch, "/api/verticals/hospitality/rooms/7/").reply(200, json::object());
  state::Container container;
  int events = 0;
  auto listening = container.listen(offlineSyncedProvider, [&events](const auto& value) {
    if (value.hasValue()) ++events;
  });
  push();  // nothing waiting: no event
  loop.runUntilIdle();
  EXPECT_EQ(events, 0);
  enqueue("PATCH", "/api/verticals/hospitality/rooms/7/", {{"status", "clean"}}, "hotel_room", "7");
  push();
  loop.runUntilIdle();
  EXPECT_EQ(events, 1);
}

}  // namespace
