// The keys of offline writes, the temporary identifiers, and the event of a push pass that found outbox
// writes, on the sync fixture: the real outbox in the preferences database, the real API client against a
// scripted server.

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
  OfflineWritesTest() { OfflineWrites::reset(); }
};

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
