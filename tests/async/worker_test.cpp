#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "async/glib_loop.hpp"
#include "async/manual_loop.hpp"
#include "async/worker.hpp"

namespace {

TEST(Worker, ResultsArriveOnTheLoopThreadInFifoOrder) {
  async::ManualLoop loop;
  async::Worker worker("test");
  const auto loopThread = std::this_thread::get_id();
  std::vector<int> order;
  auto body = [&]() -> async::Task<void> {
    for (int i = 0; i < 5; ++i) {
      auto work = [&worker] {
        EXPECT_TRUE(worker.onWorkerThread());
        return std::this_thread::get_id();
      };
      const auto ranOn = co_await worker.run(work);
      EXPECT_NE(ranOn, loopThread);
      EXPECT_EQ(std::this_thread::get_id(), loopThread);
      order.push_back(i);
    }
  };
  auto task = body();
  loop.await(task);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Worker, FailureOnTheWorkerIsRethrownToTheAwaiter) {
  async::ManualLoop loop;
  async::Worker worker("test");
  auto task = worker.run([]() -> int { throw std::runtime_error("disk full"); });
  EXPECT_THROW(loop.await(task), std::runtime_error);
}

// A test's virtual clock waits for a result a worker owes before it fires a timer: a time-out races the job
// as it would in real use, not the test machine's load. With the hold off, the time-out wins.
TEST(Worker, VirtualTimeHoldsWhileAJobIsOutUnlessTheHoldIsOff) {
  for (const bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "held" : "not held");
    async::ManualLoop loop;
    loop.holdClockForForeignWork(hold, std::chrono::seconds(5));
    async::Worker worker("test");
    bool timedOut = false;
    bool answered = false;
    auto timeout = loop.startTimer(std::chrono::milliseconds(50), [&] { timedOut = !answered; });
    auto slow = [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return 7;
    };
    auto body = [&]() -> async::Task<void> {
      EXPECT_EQ(co_await worker.run(slow), 7);
      answered = true;
    };
    auto task = body();
    loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(timedOut, !hold);
    loop.await(task);
    EXPECT_TRUE(answered);
  }
}

// A job that outlives the cap lets time move on: a hung worker cannot stall a test for ever.
TEST(Worker, TheHoldGivesUpAfterItsCap) {
  async::ManualLoop loop;
  loop.holdClockForForeignWork(true, std::chrono::milliseconds(100));
  async::Worker worker("test");
  bool fired = false;
  auto timer = loop.startTimer(std::chrono::milliseconds(10), [&] { fired = true; });
  auto hung = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
  auto task = worker.run(hung);
  const auto started = std::chrono::steady_clock::now();
  loop.advance(std::chrono::milliseconds(20));
  EXPECT_TRUE(fired);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  loop.await(task);
}

// A job out is counted only for a loop that holds its clock for it: the real loop, and a test loop with the
// hold off, take no token per hop.
TEST(Worker, OnlyALoopThatHoldsItsClockCountsTheJobsOut) {
  auto jobOutIsCounted = [](async::Loop& loop, const std::function<void(const std::function<bool()>&)>& runUntil) {
    async::Worker worker("test");
    std::promise<void> release;
    auto gate = release.get_future().share();
    auto job = [gate] { gate.wait(); };
    auto task = worker.run(job);
    const bool counted = loop.anchor()->latestOwed().has_value();
    release.set_value();
    runUntil([&] { return task.ready(); });
    EXPECT_FALSE(loop.anchor()->latestOwed().has_value());
    return counted;
  };
  {
    async::GLibLoop loop;
    EXPECT_FALSE(jobOutIsCounted(loop, [&](const std::function<bool()>& done) { loop.runUntil(done); }));
  }
  for (const bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "held" : "not held");
    async::ManualLoop loop;
    loop.holdClockForForeignWork(hold);
    EXPECT_EQ(jobOutIsCounted(loop, [&](const std::function<bool()>& done) { loop.runUntil(done); }), hold);
  }
}

TEST(Worker, DestructorRunsQueuedJobsBeforeJoining) {
  int ran = 0;
  {
    async::Worker worker("test");
    for (int i = 0; i < 100; ++i) worker.post([&ran] { ++ran; });
  }
  EXPECT_EQ(ran, 100);
}

}  // namespace
