// The event stream: event lines, reconnection back-off, the data-changed signal and refusals.
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// A type that is missing, null or empty rejects the whole event, while an id that is no whole
// number is merely dropped: "42" becomes 42, but "abc" and 7.5 leave the id empty and the event
// stands.
TEST(RealtimeEventTest, ParsesDataLines) {
  EXPECT_EQ(RealtimeEvent::tryParse(R"( {"type": "stock", "id": "42", "op": "update"} )"),
            (RealtimeEvent{"stock", 42, "update"}));
  EXPECT_EQ(RealtimeEvent::tryParse(R"({"type": "user", "id": 7})"), (RealtimeEvent{"user", 7, std::nullopt}));
  EXPECT_EQ(RealtimeEvent::tryParse(R"({"type": "user", "id": "abc"})"), (RealtimeEvent{"user", std::nullopt, std::nullopt}));
  EXPECT_EQ(RealtimeEvent::tryParse(R"({"type": "user", "id": 7.5})"), (RealtimeEvent{"user", std::nullopt, std::nullopt}));
  for (const char* bad : {R"({"type": ""})", R"({"id": 1})", "[1]", "not json", R"({"type": null})"}) {
    EXPECT_FALSE(RealtimeEvent::tryParse(bad)) << bad;
  }
}

// One splitter takes all three chunks, because what it keeps between pushes is what is under test.
TEST(EventLineSplitterTest, SplitsAtEveryLineBreakAcrossChunks) {
  EventLineSplitter splitter;
  EXPECT_EQ(splitter.push("data: a\r"), std::vector<std::string>{"data: a"});
  // The leading "\n" completes the "\r" that ended the chunk before, so it yields no empty line.
  // The unfinished "data: " is held back until the next push brings "c".
  EXPECT_EQ(splitter.push("\ndata: b\n: comment\rdata: "), (std::vector<std::string>{"data: b", ": comment"}));
  EXPECT_EQ(splitter.push("c\r\n\r\n"), (std::vector<std::string>{"data: c", ""}));
}

TEST(RealtimeBackoffTest, DoublesFromTwoToThirtySeconds) {
  // The index is the number of failures: 0 and 1 both wait 2 seconds, 4 waits 16, and 5 would
  // double to 32 but is held at 30.
  const std::vector<int> expected{2, 2, 4, 8, 16, 30, 30};
  for (int failures = 0; failures < 7; ++failures) {
    EXPECT_EQ(RealtimeService::backoffDelay(failures), std::chrono::seconds(expected[failures])) << failures;
  }
}

// The service is a single shared instance, so the cases that start it stop it at their end; left
// running, it would go on into the next case.
class RealtimeTest : public ServicesTest {
 protected:
  RealtimeTest() {
    signIn("acme");
    connectivity().markReachable();
  }
  RealtimeService& realtime() { return RealtimeService::instance(); }
  std::size_t connections() { return http->requestsTo(RealtimeService::kPath).size(); }
};

TEST_F(RealtimeTest, EventsArriveAndStreamsThatCloseAtOnceBackOff) {
  // The one script answers all connections of the case; lastStream() is asked again each time
  // because a reconnection brings a new stream.
  auto& stream = http->on(Method::get, RealtimeService::kPath).replyStream(200, {{"Content-Type", "text/event-stream"}});
  std::vector<RealtimeEvent> events;
  int signals = 0;
  auto onEvent = realtime().events().listen([&events](const RealtimeEvent& e) { events.push_back(e); });
  auto onSignal = realtime().documentsChanged().listen([&signals](const async::Unit&) { ++signals; });
  realtime().start();
  loop.runUntilIdle();
  ASSERT_EQ(connections(), 1u);
  const auto sent = http->requestsTo(RealtimeService::kPath).front().request;
  EXPECT_EQ(sent.headers.get("Accept"), "text/event-stream");
  EXPECT_EQ(sent.headers.get("X-Tenant-Schema"), "acme");
  EXPECT_EQ(sent.receiveTimeout, std::chrono::milliseconds(45000));

  // The id is cut between "4" and "2" and the line break between "\r" and "\n"; the expected 42
  // shows the pieces joined before parsing. The "broken" line gives no event and does not end the
  // stream.
  stream.lastStream()->push("data: {\"type\":\"stock\",\"id\":\"4");
  stream.lastStream()->push("2\"}\r");
  stream.lastStream()->push("\ndata: {\"type\":\"user\"}\ndata: broken\n");
  loop.runUntilIdle();
  EXPECT_EQ(events, (std::vector<RealtimeEvent>{{"stock", 42, std::nullopt}, {"user", std::nullopt, std::nullopt}}));
  loop.advance(900ms);
  // Two events arrived together and gave one signal.
  EXPECT_EQ(signals, 1);

  // Closed at once, again and again: waits of 2, 4, 8, 16 and 30 seconds.
  std::vector<std::size_t> afterWaits;
  stream.lastStream()->finish();
  // Each wait is checked from both sides: 1 ms before its end the count has not moved, and the
  // last millisecond brings the connection, which is closed at once. So the counts seen run from 1
  // to 6, and the sixth wait makes the seventh connection.
  for (int wait : {2, 4, 8, 16, 30, 30}) {
    loop.advance(std::chrono::seconds(wait) - 1ms);
    afterWaits.push_back(connections());
    loop.advance(1ms);
    stream.lastStream()->finish();
  }
  EXPECT_EQ(afterWaits, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(connections(), 7u);
  EXPECT_EQ(signals, 2);  // one more connection came after a quiet spell of 45 seconds

  // A connection that lasts longer than 20 seconds resets the delay to 2 seconds.
  loop.advance(30s);
  ASSERT_EQ(connections(), 8u);
  // 25 seconds is past the 20 that reset the delay and under the request's receive limit of 45.
  // Without the reset the next connection would take 30 seconds, not 2.
  loop.advance(25s);
  stream.lastStream()->finish();
  loop.advance(2s);
  EXPECT_EQ(connections(), 9u);
  realtime().stop();
}

TEST_F(RealtimeTest, OfflineDropsTheConnectionAndComingBackReconnectsAtOnce) {
  auto& stream = http->on(Method::get, RealtimeService::kPath).replyStream();
  realtime().start();
  loop.runUntilIdle();
  loop.await(connectivity().setManualOfflineMode(true));
  loop.runUntilIdle();
  EXPECT_TRUE(stream.lastStream()->abandoned());
  // Longer than the longest back-off of 30 seconds, so a retry still scheduled would show in the
  // count.
  loop.advance(60s);
  EXPECT_EQ(connections(), 1u);  // waits while offline

  // Scripted before manual offline mode ends, so that a check of the server finds an answer.
  http->on(Method::head, "/").reply(200, nullptr);
  loop.await(connectivity().setManualOfflineMode(false));
  loop.runUntilIdle();
  // No time was advanced, so the reconnection did not wait for a back-off.
  EXPECT_EQ(connections(), 2u);
  realtime().stop();
}

TEST_F(RealtimeTest, GoingOfflineDuringAPendingConnectKeepsTheServiceRunning) {
  // The answer comes 10 seconds after the request, which leaves room to go offline before there is
  // a stream.
  auto& stream = http->on(Method::get, RealtimeService::kPath).replyStream().after(10s);
  realtime().start();
  loop.runUntilIdle();
  ASSERT_EQ(connections(), 1u);
  connectivity().markOffline();  // the connection is still being made
  loop.runUntilIdle();
  EXPECT_TRUE(realtime().running());
  // Covers the moment the first answer was due, at 10 seconds, as well as the longest back-off;
  // neither leads to a new request while offline.
  loop.advance(60s);
  EXPECT_EQ(connections(), 1u);

  connectivity().markReachable();
  loop.runUntilIdle();
  EXPECT_EQ(connections(), 2u);
  // Lets the second connection's delayed answer arrive; its stream must be held open, not dropped
  // on account of the first attempt.
  loop.advance(10s);
  ASSERT_NE(stream.lastStream(), nullptr);
  EXPECT_FALSE(stream.lastStream()->abandoned());
  realtime().stop();
}

TEST_F(RealtimeTest, ForbiddenStopsUntilTheNextStart) {
  http->on(Method::get, RealtimeService::kPath).reply(403, {{"detail", "No access"}});
  realtime().start();
  loop.runUntilIdle();
  EXPECT_FALSE(realtime().running());
  // Four times the longest back-off: a 403 is not retried like a closed stream.
  loop.advance(120s);
  EXPECT_EQ(connections(), 1u);
  realtime().start();
  loop.runUntilIdle();
  // The new start makes one attempt, is refused again, and the count stays at 2.
  EXPECT_EQ(connections(), 2u);
  realtime().stop();
}

}  // namespace
