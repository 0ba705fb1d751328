/*
 * Checks the helpers that merge, share or order asynchronous work, at the exact millisecond where
 * their behaviour changes. The tests that wait create a ManualLoop first, and timers and sleeping
 * coroutines then move only when advance() is called, so a wait of one second costs no real time.
 * Counters and logs captured by reference show how often the work ran and in which order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/manual_loop.hpp"

using namespace std::chrono_literals;

namespace {

// The second call at 249 ms moves the end of the wait from 250 to 499 ms. Nothing has run at 498,
// and only the second action runs at 499.
TEST(Debouncer, EachCallRestartsTheWait) {
  async::ManualLoop loop;
  async::Debouncer debouncer(250ms);
  std::vector<int> runs;
  debouncer.call([&] { runs.push_back(1); });
  loop.advance(249ms);
  debouncer.call([&] { runs.push_back(2); });
  loop.advance(249ms);
  EXPECT_TRUE(runs.empty());
  loop.advance(1ms);
  EXPECT_EQ(runs, std::vector<int>{2});
  EXPECT_FALSE(debouncer.pending());
}

// The end stays at 400 ms after the first call; the call at 399 ms only swaps the action.
TEST(BurstMerger, FiresAFixedTimeAfterTheFirstCallWithTheLatestAction) {
  async::ManualLoop loop;
  async::BurstMerger merger(400ms);
  std::vector<int> runs;
  merger.call([&] { runs.push_back(1); });
  loop.advance(399ms);
  merger.call([&] { runs.push_back(2); });  // inside the burst: does not restart the wait
  loop.advance(1ms);
  EXPECT_EQ(runs, std::vector<int>{2});
  merger.call([&] { runs.push_back(3); });  // a new burst
  loop.advance(400ms);
  EXPECT_EQ(runs, (std::vector<int>{2, 3}));
}

TEST(SingleFlight, ConcurrentCallersShareOneRunAndOneResult) {
  async::ManualLoop loop;
  async::SingleFlight<int> flight;
  int started = 0;
  // A lambda's captures live in the lambda object and not in the coroutine, so the object is kept
  // in a variable that outlasts the runs.
  auto work = [&]() -> async::Task<int> {
    ++started;
    co_await async::sleep(1s);
    // Read after the sleep, so 10 stands for the first run and 20 for the second.
    co_return started * 10;
  };
  auto a = flight.run(work);
  auto b = flight.run(work);
  EXPECT_TRUE(flight.running());
  loop.advance(1s);
  EXPECT_EQ(a.get(), 10);
  EXPECT_EQ(b.get(), 10);
  EXPECT_EQ(started, 1);
  auto c = flight.run(work);  // a new run after the first finished
  loop.advance(1s);
  EXPECT_EQ(c.get(), 20);
}

TEST(SingleFlight, WorkThatFinishesAtOnceGivesItsResult) {
  async::ManualLoop loop;
  async::SingleFlight<int> flight;
  // Never suspends, so the work can end before run() returns, and the flight must still be free
  // afterwards.
  auto now = []() -> async::Task<int> { co_return 7; };
  auto task = flight.run(now);
  EXPECT_EQ(loop.await(task), 7);
  EXPECT_FALSE(flight.running());
}

TEST(SingleFlight, FailureReachesEveryWaiterAndTheNextCallRetries) {
  async::ManualLoop loop;
  async::SingleFlight<int> flight;
  bool fail = true;
  auto work = [&]() -> async::Task<int> {
    co_await async::sleep(1ms);
    if (fail) throw std::runtime_error("refused");
    co_return 1;
  };
  auto a = flight.run(work);
  auto b = flight.run(work);
  loop.advance(1ms);
  EXPECT_THROW(a.get(), std::runtime_error);
  EXPECT_THROW(b.get(), std::runtime_error);
  // Changed only after both waiters have failed, because the work reads it after its sleep.
  fail = false;
  auto c = flight.run(work);
  loop.advance(1ms);
  EXPECT_EQ(c.get(), 1);
}

TEST(RerunRunner, RequestsDuringARunCauseExactlyOneMoreRun) {
  async::ManualLoop loop;
  int runs = 0;
  async::RerunRunner runner([&]() -> async::Task<void> {
    ++runs;
    co_await async::sleep(1s);
  });
  auto first = runner.run();
  auto second = runner.run();
  auto third = runner.run();
  EXPECT_EQ(runs, 1);
  loop.advance(1s);
  EXPECT_EQ(runs, 2);
  // The second request came during the first run, so only the run that starts after it may answer
  // it.
  EXPECT_FALSE(second.ready());
  loop.advance(1s);
  EXPECT_TRUE(first.ready());
  EXPECT_TRUE(third.ready());
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(runner.running());
}

TEST(AsyncMutex, SerialisesHoldersInFifoOrder) {
  async::ManualLoop loop;
  async::SerialQueue queue;
  std::vector<std::string> log;
  auto job = [&](std::string name, async::Duration d) {
    return queue.run([&log, name, d]() -> async::Task<void> {
      log.push_back(name + "+");
      co_await async::sleep(d);
      log.push_back(name + "-");
    });
  };
  // The longest job goes first; run side by side, b and c would end before a.
  auto a = job("a", 30ms);
  auto b = job("b", 10ms);
  auto c = job("c", 10ms);
  loop.advance(1s);
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-"}));
  EXPECT_FALSE(queue.busy());
}

TEST(Generation, StampFromBeforeARaiseIsStale) {
  async::Generation generation;
  const auto stamp = generation.current();
  EXPECT_TRUE(generation.isCurrent(stamp));
  generation.raise();
  EXPECT_FALSE(generation.isCurrent(stamp));
}

// The pattern for work that resumes after its owner is gone.
TEST(Lifetime, WorkResumingAfterItsOwnerIsGoneTouchesNothing) {
  async::ManualLoop loop;
  struct Owner {
    async::Lifetime lifetime;
    int* rows;
    async::Task<void> load() {
      // Taken before the sleep and kept in the coroutine, since the owner's members cannot be read
      // once it is gone.
      auto alive = lifetime.token();
      co_await async::sleep(1s);
      if (!alive) co_return;
      *rows = 5;
    }
  };
  int rows = 0;
  auto owner = std::make_unique<Owner>();
  owner->rows = &rows;
  auto task = owner->load();
  owner.reset();
  loop.advance(1s);
  EXPECT_TRUE(task.ready());
  EXPECT_EQ(rows, 0);
}

}  // namespace
