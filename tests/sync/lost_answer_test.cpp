// Queued writes whose replay reached the server but whose answer never came back, while the device stays
// connected: they go again soon under their own keys, paced, without waiting for the push timer or the
// user's "Sync now".

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sync/sync_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using namespace std::chrono_literals;

// The server's side: the keys it has taken, and the loop times each key was sent at. While `losing`, the
// answer to a key's first send never comes back (the connection drops after the server took the write);
// `losingAll` drops the answer to every send.
struct KeyedServer {
  std::set<std::string> taken;
  std::map<std::string, std::vector<async::Duration>> sends;
  bool losing = true;
  bool losingAll = false;

  void serve(net::FakeTransport& http, async::ManualLoop& loop, Method method, const std::string& path) {
    const auto start = loop.now();
    http.on(method, path).handle([this, &loop, start](const net::Request& request) {
      const std::string key = request.headers.get("X-Idempotency-Key").value_or("");
      sends[key].push_back(loop.now() - start);
      const bool first = taken.insert(key).second;
      net::FakeAnswer answer;
      if (losingAll || (losing && first)) {
        answer.failure = net::FailureKind::receiveTimeout;
      } else {
        answer.status = 201;
        answer.body = json{{"id", static_cast<int>(taken.size())}}.dump();
      }
      return answer;
    });
  }
  std::size_t sendsOf(const std::string& key) const {
    const auto found = sends.find(key);
    return found == sends.end() ? 0 : found->second.size();
  }
};

class LostAnswerTest : public SyncTest {
 protected:
  void idle() {
    loop.runUntil([&] { return !sync->pushRunning() && !sync->pullRunning(); });
    loop.runUntilIdle();
  }
  // Moves the clock on one second at a time, each pass let to its end, until `done` holds or `limit` passed.
  void advanceUntil(const std::function<bool()>& done, async::Duration limit) {
    for (async::Duration moved{}; moved < limit && !done(); moved += 1s) {
      loop.advance(1s);
      idle();
    }
  }
  // A customer's row queued 20 seconds ago and a sale's 10 seconds ago: the customer's goes first.
  void queueCustomerThenSale() {
    queue({{"id", "refused-customer"}, {"action", "POST"}, {"path", "/api/customers/customers/"}, {"data", {{"phone", "0999"}}},
           {"entity_type", "customer"}},
          20);
    queue({{"id", "queued-sale"}, {"action", "POST"}, {"path", "/api/orders/orders/"}, {"data", {{"total", 7}}},
           {"entity_type", "order"}},
          10);
  }
  KeyedServer server;
};

TEST_F(LostAnswerTest, WritesWhoseAnswersWereLostGoAgainSoonUnderTheirKeysAndARefusedOneDoesNot) {
  server.serve(*http, loop, Method::post, "/api/units/");
  server.serve(*http, loop, Method::post, "/api/orders/orders/");
  http->on(Method::post, "/api/customers/customers/").reply(422, {{"detail", "This phone number is already in use."}});
  const auto unit = enqueue("POST", "/api/units/", {{"name", "Box"}}, "unit", std::nullopt, "unit-key");
  queueCustomerThenSale();

  sync->startSync();
  loop.runUntil([&] { return server.sendsOf("queued-sale") == 1; });
  idle();
  ASSERT_EQ(server.sendsOf("unit-key"), 1u);
  EXPECT_EQ(mutation(unit).status, OfflineMutationStatus::pending);
  ASSERT_TRUE(row("queued-sale"));
  EXPECT_EQ((*row("queued-sale"))["retry_count"], 0) << "a lost answer counted as a refusal";
  EXPECT_EQ((*row("refused-customer"))["status"], "failed");

  // Short of the push timer's first tick: only the pass that follows a lost answer sends them again.
  const auto gone = [&] { return !row("queued-sale") && mutation(unit).status == OfflineMutationStatus::synced; };
  advanceUntil(gone, 119s);
  ASSERT_TRUE(gone()) << "the writes whose answers were lost wait for the push timer";
  EXPECT_EQ(server.sendsOf("unit-key"), 2u);
  EXPECT_EQ(server.sendsOf("queued-sale"), 2u);
  EXPECT_EQ(server.taken.size(), 2u) << "the server holds a write more than once";
  EXPECT_EQ(sentTo("/api/customers/customers/").size(), 1u) << "the refused write was sent again";
  EXPECT_EQ((*row("refused-customer"))["status"], "failed");
  EXPECT_EQ(sync->followUps.size(), 1u);
  EXPECT_FALSE(sync->lostAnswerRetryDue());
}

TEST_F(LostAnswerTest, PassesAfterLostAnswersArePacedResetAndEndWithSyncing) {
  server.losingAll = true;
  server.serve(*http, loop, Method::post, "/api/orders/orders/");
  queue({{"id", "sale-1"}, {"action", "POST"}, {"path", "/api/orders/orders/"}, {"data", {{"total", 7}}}, {"entity_type", "order"}});
  const auto sendsOfSale = [&] { return server.sends["sale-1"]; };

  sync->startSync();
  loop.runUntil([&] { return server.sendsOf("sale-1") == 1; });
  idle();
  advanceUntil([] { return false; }, 200s);
  // 5 s after the first send, then twice as long each time up to 60 s; the push timer ticks at 120 s.
  EXPECT_EQ(sendsOfSale(), (std::vector<async::Duration>{0s, 5s, 15s, 35s, 75s, 120s, 180s}));

  // Offline nothing goes; back online the reconnection's pass goes at once and the pause starts short again.
  connectivity().markOffline();
  advanceUntil([] { return false; }, 300s);
  EXPECT_EQ(server.sendsOf("sale-1"), 7u);
  EXPECT_FALSE(sync->lostAnswerRetryDue());
  connectivity().markReachable();
  loop.runUntil([&] { return server.sendsOf("sale-1") > 7; });
  idle();
  advanceUntil([&] { return server.sendsOf("sale-1") == 10; }, 100s);
  auto sends = sendsOfSale();
  ASSERT_EQ(sends.size(), 10u);
  EXPECT_EQ(sends[8] - sends[7], 5s);
  EXPECT_EQ(sends[9] - sends[8], 10s);

  // Through at last: the next lost answer starts from the short pause again.
  server.losingAll = false;
  advanceUntil([&] { return !row("sale-1"); }, 30s);
  ASSERT_FALSE(row("sale-1"));
  EXPECT_FALSE(sync->lostAnswerRetryDue());
  server.losingAll = true;
  queue({{"id", "sale-2"}, {"action", "POST"}, {"path", "/api/orders/orders/"}, {"data", {{"total", 8}}}, {"entity_type", "order"}});
  push();
  idle();
  advanceUntil([&] { return server.sendsOf("sale-2") == 2; }, 100s);
  ASSERT_EQ(server.sendsOf("sale-2"), 2u);
  EXPECT_EQ(server.sends["sale-2"][1] - server.sends["sale-2"][0], 5s);

  // A sign-out or a switch of business stops syncing: nothing more goes.
  sync->stopSync();
  EXPECT_FALSE(sync->lostAnswerRetryDue());
  advanceUntil([] { return false; }, 600s);
  EXPECT_EQ(server.sendsOf("sale-2"), 2u);
}

// A write the server refused with a status that is not final (too many requests, a server error) waits in
// the same queue, older than a sale whose answer keeps being lost. The passes after the lost answers send
// the sale alone: the refused write goes at the ordinary passes only (the start's, then the push timer's),
// one attempt counted per send, and a pass that got no answer signals no list to read again.
class LostAnswerBesideARefusalTest : public LostAnswerTest, public ::testing::WithParamInterface<int> {};

TEST_P(LostAnswerBesideARefusalTest, OnlyTheLostWriteGoesAgainSoonAndTheRefusedOneKeepsItsOwnAttempts) {
  server.losingAll = true;
  server.serve(*http, loop, Method::post, "/api/orders/orders/");
  std::vector<async::Duration> refusedSends;
  const auto start = loop.now();
  http->on(Method::post, "/api/customers/customers/").handle([&, start](const net::Request&) {
    refusedSends.push_back(loop.now() - start);
    net::FakeAnswer answer;
    answer.status = GetParam();
    answer.body = json{{"detail", "Try again later."}}.dump();
    return answer;
  });
  queueCustomerThenSale();
  int signals = 0;
  auto subscription = sync->outboxSynced().listen([&](const async::Unit&) { ++signals; });

  sync->startSync();
  loop.runUntil([&] { return server.sendsOf("queued-sale") == 1; });
  idle();
  advanceUntil([] { return false; }, 200s);

  EXPECT_EQ(server.sends["queued-sale"], (std::vector<async::Duration>{0s, 5s, 15s, 35s, 75s, 120s, 180s}));
  EXPECT_EQ(refusedSends, (std::vector<async::Duration>{0s, 120s})) << "the refused write went with the lost one";
  ASSERT_TRUE(row("refused-customer"));
  EXPECT_EQ((*row("refused-customer"))["retry_count"], 2) << "attempts counted other than once per send";
  EXPECT_EQ((*row("refused-customer"))["status"], "pending");
  ASSERT_TRUE(row("queued-sale"));
  EXPECT_EQ((*row("queued-sale"))["retry_count"], 0);
  EXPECT_EQ(signals, 2) << "a pass that only lost its answers had the lists read again";

  // Through at last (the push timer's next tick and the pass after the last lost answer fall together):
  // the sale leaves the queue, no pass after a lost answer is due, and the refused write still waits.
  server.losingAll = false;
  advanceUntil([&] { return !row("queued-sale"); }, 60s);
  ASSERT_FALSE(row("queued-sale"));
  EXPECT_EQ(server.sendsOf("queued-sale"), 8u);
  EXPECT_FALSE(sync->lostAnswerRetryDue());
  ASSERT_TRUE(row("refused-customer"));
  EXPECT_EQ((*row("refused-customer"))["retry_count"], static_cast<int>(refusedSends.size()));
}

INSTANTIATE_TEST_SUITE_P(NotFinalStatuses, LostAnswerBesideARefusalTest, ::testing::Values(429, 500));

}  // namespace
