// Starting and stopping syncing, the push timer, reconnection, the scheduling of downloads, the server's
// events and the change notices.

#include <gtest/gtest.h>

#include "sql/errors.hpp"
#include "sync/sync_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// The log interleaves what the two kinds of pass do: the server route below adds "push" and the
// sync service under test is handed the same vector for its downloads, so one comparison checks
// both which passes ran and in what order.
class SchedulingTest : public SyncTest {
 protected:
  SchedulingTest() {
    sync->log = &log;
    // A waiting write the server never takes: every push pass sends it once and it stays waiting.
    http->on(Method::post, "/api/units/").handle([this](const net::Request&) {
      // The 503 leaves the write in the queue, so each push pass finds it again and leaves exactly
      // one entry.
      log.push_back("push");
      net::FakeAnswer answer;
      answer.status = 503;
      return answer;
    });
    enqueue("POST", "/api/units/", {{"name", "Box"}});
  }
  // Empties the log as it reads it, so each check sees only what happened since the one before.
  std::vector<std::string> takeLog() { return std::exchange(log, {}); }
  // Lets snapshot refreshes still reading the sync queue on the database's thread, or the outbox on the
  // preferences database's, publish.
  void settle() {
    for (int round = 0; round < 3; ++round) drainDatabases(loop);
  }
  // The log once it holds `count` entries and the passes have ended (the database works on its own thread).
  std::vector<std::string> logAfter(std::size_t count) {
    // Waits for at least `count` entries, then for both passes to end, and returns everything
    // logged: a pass too many shows up as an extra entry and fails the caller's comparison.
    loop.runUntil([&] { return log.size() >= count; });
    loop.runUntil([&] { return !sync->pushRunning() && !sync->pullRunning(); });
    loop.runUntilIdle();
    return takeLog();
  }
  std::vector<std::string> log;
};

TEST_F(SchedulingTest, StartRunsAFirstRoundAndStartingTwiceKeepsOneDriverOfEachKind) {
  sync->startSync();
  EXPECT_EQ(logAfter(2), (std::vector<std::string>{"push", "pull"}));
  // The baseline for the second start, which must add no listener of its own.
  const auto connectivityListeners = connectivity().onConnectionChange().listenerCount();

  // No time has passed since the first download, so only a forced round can log "pull" here.
  sync->startSync();
  EXPECT_EQ(logAfter(2), (std::vector<std::string>{"push", "pull"})) << "the first round is forced";
  EXPECT_EQ(connectivity().onConnectionChange().listenerCount(), connectivityListeners);
  EXPECT_EQ(RealtimeService::instance().events().listenerCount(), 1u);
  EXPECT_EQ(RealtimeService::instance().documentsChanged().listenerCount(), 1u);
  EXPECT_TRUE(RealtimeService::instance().running());

  // One tick of the timer: a second timer left by the second start would add another push, and a
  // tick that also downloaded would add "pull".
  loop.advance(SyncService::kPushInterval);
  EXPECT_EQ(logAfter(1), (std::vector<std::string>{"push"}));

  sync->stopSync();
  EXPECT_FALSE(RealtimeService::instance().running());
  EXPECT_EQ(RealtimeService::instance().events().listenerCount(), 0u);
  loop.advance(SyncService::kPushInterval * 3);
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(SchedulingTest, TheTimerWaitsOfflineAndReconnectionPushesThenDownloads) {
  sync->startSync();
  // Drops the first round's entries; its download starts the 900 seconds that matter below.
  logAfter(2);

  connectivity().markOffline();
  // Longer than the 900 seconds between downloads, so the reconnection below is due a download as
  // well as a push.
  loop.advance(std::chrono::seconds(1000));
  settle();
  EXPECT_TRUE(takeLog().empty());
  EXPECT_FALSE(sync->snapshot().isOnline);

  connectivity().markReachable();
  EXPECT_EQ(logAfter(2), (std::vector<std::string>{"push", "pull"}));
  settle();
  EXPECT_TRUE(sync->snapshot().isOnline);

  // Not forced: within 900 seconds of the last download only the push runs.
  connectivity().markOffline();
  connectivity().markReachable();
  EXPECT_EQ(logAfter(1), (std::vector<std::string>{"push"}));

  // Only 80 seconds after the download made on reconnection, so this tick pushes without
  // downloading.
  loop.advance(std::chrono::seconds(80));  // the timer's next tick, 1080 s after the start
  EXPECT_EQ(logAfter(1), (std::vector<std::string>{"push"}));
}

class DownloadTest : public SyncTest {
 protected:
  int everyTypeNotices = 0;
  // A notice of type "*" passes every type filter, so listening for "order" is enough; the check
  // on the type keeps single order notices out of the count.
  async::Subscription notices = sync->changesFor("order").listen([this](const RealtimeEvent& e) {
    if (e.type == "*") ++everyTypeNotices;
  });
  void pull(bool force = false) {
    loop.await(sync->syncDataFromServer(force));
    // Lets the notice sent at the end of the download reach the listener before the test reads the
    // counter.
    loop.runUntilIdle();
  }
};

TEST_F(DownloadTest, KeepsNineHundredSecondsBetweenUnforcedDownloadsUntilStopped) {
  pull();
  loop.advance(std::chrono::seconds(899));
  pull();
  EXPECT_EQ(sync->pulls, 1);
  // 899 + 1 = 900 seconds: the limit itself is already enough for a new download.
  loop.advance(std::chrono::seconds(1));
  pull();
  EXPECT_EQ(sync->pulls, 2);
  pull(true);
  EXPECT_EQ(sync->pulls, 3);
  // Stopping forgets the time of the last download, so the unforced call right after it runs at
  // once.
  sync->stopSync();
  pull();
  EXPECT_EQ(sync->pulls, 4);
  EXPECT_EQ(everyTypeNotices, 4) << "every started download ends with a notice of every type";
}

TEST_F(DownloadTest, DoesNotStartWithoutATokenOrOffline) {
  // A run that finds no token in the keyring.
  keyring.entries.erase("auth_token");
  StorageService::reset(folder.path());
  loop.await(StorageService::init());
  pull(true);
  // With the token back, being offline is the only reason left for the second forced call to be
  // refused.
  signIn();
  connectivity().markOffline();
  pull(true);
  EXPECT_EQ(sync->pulls, 0);
  EXPECT_EQ(everyTypeNotices, 0);
}

TEST_F(DownloadTest, CallsDuringADownloadQueueOneMoreAndWaitForIt) {
  // Holds the download open until completed, so that calls can be made while it is surely running.
  auto release = std::make_shared<async::Completer<void>>();
  sync->onPull = [release](std::uint64_t) { return release->task(); };
  auto first = sync->syncDataFromServer();
  loop.runUntil([&] { return sync->pulls == 1; });
  auto unforced = sync->syncDataFromServer();
  auto again = sync->syncDataFromServer();
  loop.runUntilIdle();
  EXPECT_FALSE(unforced.ready());
  release->complete();
  loop.await(first);
  // Read without running the loop again: the first call ends only once the queued round has been
  // dealt with, so all three are ready together.
  EXPECT_TRUE(unforced.ready());
  EXPECT_TRUE(again.ready());
  EXPECT_EQ(sync->pulls, 1) << "the queued download is not forced and the last one was just now";

  // The completed one would let the next download end at once, leaving no time to make calls
  // during it.
  release = std::make_shared<async::Completer<void>>();
  sync->onPull = [release](std::uint64_t) { return release->task(); };
  auto forced = sync->syncDataFromServer(true);
  loop.runUntil([&] { return sync->pulls == 2; });
  auto plain = sync->syncDataFromServer();
  // One forced call among the waiting ones makes the shared queued download forced: pulls goes
  // from 2 to 3, not to 4.
  auto forcedToo = sync->syncDataFromServer(true);
  release->complete();
  loop.await(forced);
  EXPECT_TRUE(plain.ready());
  EXPECT_TRUE(forcedToo.ready());
  EXPECT_EQ(sync->pulls, 3) << "one more, forced, for all the calls made during the download";
}

TEST_F(DownloadTest, PublishesTheProblemsOfTheLastDownloadOfTheSameGeneration) {
  std::vector<std::vector<std::string>> published;
  auto subscription = sync->pullProblemChanges().listen([&](const std::vector<std::string>& p) { published.push_back(p); });
  sync->onPull = [this](std::uint64_t) -> async::Task<void> {
    sync->notePullProblem("Customers", std::make_exception_ptr(std::runtime_error("Exception: Server error: 500")));
    // A local store's failure is said in the user's words, never the database's.
    sync->notePullProblem("Stock", std::make_exception_ptr(sql::SqliteError(2067, "UNIQUE constraint failed: stock.id")));
    // The co_return after it makes the lambda a coroutine, so the error lands in the returned task
    // instead of leaving the call itself. It is listed as "Refresh", and its 130 characters are
    // cut to 117 plus "...", 120 in all.
    throw std::runtime_error(std::string(130, 'x'));
    co_return;
  };
  pull(true);
  const std::vector<std::string> problems{"Customers: Server error: 500",
                                          "Stock: The data kept on this device could not be read or saved. Please try again.",
                                          "Refresh: " + std::string(117, 'x') + "..."};
  EXPECT_EQ(sync->pullProblems(), problems);
  // The three problems are published together, once, when the download ends.
  ASSERT_EQ(published.size(), 1u);

  // A download cut off by stopSync publishes nothing and announces nothing.
  auto release = std::make_shared<async::Completer<void>>();
  sync->onPull = [release](std::uint64_t) { return release->task(); };
  auto cut = sync->syncDataFromServer(true);
  // The stop must fall inside the second download, so wait until it has begun.
  loop.runUntil([&] { return sync->pulls == 2; });
  sync->stopSync();
  release->complete();
  loop.await(cut);
  loop.runUntilIdle();
  EXPECT_EQ(sync->pullProblems(), problems);
  // The one notice is from the first download, which failed and was still announced.
  EXPECT_EQ(everyTypeNotices, 1);

  sync->onPull = nullptr;
  pull(true);
  EXPECT_TRUE(sync->pullProblems().empty());
  // The clean download publishes its empty list, so listeners can clear what they show; the one
  // cut off added nothing.
  EXPECT_EQ(published.size(), 2u);
}

TEST_F(SyncTest, ServerEventsBecomeNoticesAndStockEventsAWaitedReRead) {
  sync->startSync();
  // The first download ends with its own "*" notice, which must be gone before the listener below
  // is added.
  loop.runUntil([&] { return sync->pulls == 1 && !sync->pullRunning(); });
  loop.runUntilIdle();
  std::vector<RealtimeEvent> received;
  auto subscription = sync->changes().listen([&](const RealtimeEvent& e) { received.push_back(e); });
  auto& realtime = RealtimeService::instance();
  // Stock events that name a line are held back and gathered: 5, 6 and 5 again become one re-read
  // of {5, 6}. The one without an id has nothing to re-read and is passed on as a notice.
  realtime.events().announce({"stock", 5, "update"});
  realtime.events().announce({"stock", 6, "update"});
  realtime.events().announce({"stock", 5, "update"});
  realtime.events().announce({"stock", std::nullopt, std::nullopt});
  realtime.events().announce({"order", 3, "create"});
  realtime.documentsChanged().announce({});
  loop.runUntilIdle();
  EXPECT_EQ(received, (std::vector<RealtimeEvent>{{"stock", std::nullopt, std::nullopt}, {"order", 3, "create"}, {"*", {}, {}}}));

  // The re-read is due 600 milliseconds after the events: nothing at 599, one batch at 600.
  loop.advance(std::chrono::milliseconds(599));
  EXPECT_TRUE(sync->stockRefreshes.empty());
  loop.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(sync->stockRefreshes, (std::vector<std::vector<std::int64_t>>{{5, 6}}));

  realtime.events().announce({"stock", 7, "update"});
  loop.runUntilIdle();
  sync->stopSync();
  loop.advance(std::chrono::seconds(1));
  EXPECT_EQ(sync->stockRefreshes.size(), 1u);
}

TEST_F(SyncTest, ChangesForFiltersByExactTypeWords) {
  std::vector<std::string> orders, payments;
  auto a = sync->changesFor("order invoice payment").listen([&](const RealtimeEvent& e) { orders.push_back(e.type); });
  auto b = sync->changesFor("order payment").listen([&](const RealtimeEvent& e) { payments.push_back(e.type); });
  // Words are compared whole and with their case, so "invoices" and "Order" reach no one, while
  // "*" reaches both listeners.
  for (const char* type : {"invoice", "invoices", "*", "payment", "Order"}) sync->notifyDataChanged(type);
  loop.runUntilIdle();
  EXPECT_EQ(orders, (std::vector<std::string>{"invoice", "*", "payment"}));
  EXPECT_EQ(payments, (std::vector<std::string>{"*", "payment"}));
}

}  // namespace
