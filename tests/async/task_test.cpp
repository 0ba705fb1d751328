/*
 * Checks how coroutine tasks start, suspend, fail and combine under a virtual clock. A task runs
 * at once up to its first suspension; from there a timer or a completer queues its continuation on
 * the ManualLoop, and advance, runUntilIdle or await carries it on. Each test declares the loop
 * before its tasks, since sleep is handed no loop, and being declared first it is also destroyed
 * last. Failures either come out of get() or await, or, with nobody to receive them, collect in
 * the loop for takeErrors.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "async/combinators.hpp"
#include "async/manual_loop.hpp"
#include "async/task.hpp"

using namespace std::chrono_literals;

namespace {

async::Task<int> immediate(int value) { co_return value; }

async::Task<int> afterSleep(int value, async::Duration delay) {
  co_await async::sleep(delay);
  co_return value;
}

// The message is taken by value so that the coroutine frame owns it; a reference to the caller's
// temporary would dangle once the sleep suspends.
async::Task<void> throwsAfter(async::Duration delay, std::string message) {
  co_await async::sleep(delay);
  throw std::runtime_error(message);
}

TEST(Task, RunsEagerlyUntilItsFirstSuspension) {
  async::ManualLoop loop;
  std::vector<std::string> steps;
  // The captures live in the closure object, not in the coroutine frame, so the closure has to
  // stay in a named variable until the coroutine has finished.
  auto body = [&]() -> async::Task<void> {
    steps.push_back("start");
    co_await async::sleep(10ms);
    steps.push_back("resumed");
  };
  auto task = body();
  EXPECT_EQ(steps, std::vector<std::string>{"start"});
  EXPECT_FALSE(task.ready());
  loop.advance(10ms);
  EXPECT_TRUE(task.ready());
  EXPECT_EQ(steps, (std::vector<std::string>{"start", "resumed"}));
}

TEST(Task, SynchronousTaskIsReadyAtOnce) {
  async::ManualLoop loop;
  auto task = immediate(7);
  ASSERT_TRUE(task.ready());
  EXPECT_EQ(task.get(), 7);
}

TEST(Task, ExceptionsTravelThroughAwaits) {
  async::ManualLoop loop;
  auto outer = []() -> async::Task<std::string> {
    try {
      // The exception is thrown 5 ms later in the inner coroutine, kept in its task and rethrown
      // at this co_await, so an ordinary catch around it works.
      co_await throwsAfter(5ms, "Failed to load");
    } catch (const std::runtime_error& e) {
      co_return std::string("caught: ") + e.what();
    }
    co_return "not reached";
  };
  auto task = outer();
  loop.advance(5ms);
  EXPECT_EQ(task.get(), "caught: Failed to load");
}

TEST(Task, ContinuationResumesThroughTheLoopNotInline) {
  async::ManualLoop loop;
  async::Completer<int> completer;
  bool resumed = false;
  auto body = [&]() -> async::Task<void> {
    co_await completer.task();
    resumed = true;
  };
  auto waiter = body();
  // complete() only queues the waiter. Code that follows it can rely on no awaiting coroutine
  // having run in between.
  completer.complete(3);
  EXPECT_FALSE(resumed) << "the awaiting coroutine must not run inside complete()";
  loop.runUntilIdle();
  EXPECT_TRUE(resumed);
  EXPECT_TRUE(waiter.ready());
}

TEST(Task, DroppedTaskRunsOnAndFreesItself) {
  async::ManualLoop loop;
  int finished = 0;
  // The task object is gone at the end of its block while the coroutine still sleeps. The frame
  // therefore cannot belong to the task alone: it lives on until the body ends at 1 s.
  auto body = [&]() -> async::Task<void> {
    co_await async::sleep(1s);
    ++finished;
  };
  { auto task = body(); }
  loop.advance(1s);
  EXPECT_EQ(finished, 1);
}

TEST(Task, SpawnReportsAnEscapedFailureAndTheLoopGoesOn) {
  async::ManualLoop loop;
  // No one awaits this task, so its exception ends up in the loop's error list instead of leaving
  // advance().
  async::spawn(throwsAfter(1ms, "boom"));
  int later = 0;
  loop.post([&] { ++later; });
  loop.advance(1ms);
  EXPECT_EQ(later, 1);
  EXPECT_EQ(loop.takeErrors(), std::vector<std::string>{"boom"});
}

TEST(Task, FailureInPostedClosureIsReportedNotFatal) {
  async::ManualLoop loop;
  int ran = 0;
  loop.post([] { throw std::runtime_error("closure failed"); });
  loop.post([&] { ++ran; });
  loop.runUntilIdle();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(loop.takeErrors(), std::vector<std::string>{"closure failed"});
}

TEST(Completer, WakesEveryWaiterWithTheSameValue) {
  async::ManualLoop loop;
  async::Completer<std::string> completer;
  // Both tasks are taken before completion and each gets the value. A completer can be completed
  // once; the second attempt throws.
  auto a = completer.task();
  auto b = completer.task();
  completer.complete("shared");
  EXPECT_EQ(loop.await(a), "shared");
  EXPECT_EQ(loop.await(b), "shared");
  EXPECT_THROW(completer.complete("again"), async::StateError);
}

TEST(Combinators, WhenAllKeepsOrderAndReportsTheFirstFailureInListOrder) {
  async::ManualLoop loop;
  std::vector<async::Task<int>> tasks;
  // The tasks finish in the order 3, 2, 1 (at once, 10 ms, 30 ms), yet the results keep the order
  // of the list.
  tasks.push_back(afterSleep(1, 30ms));
  tasks.push_back(afterSleep(2, 10ms));
  tasks.push_back(immediate(3));
  auto all = async::whenAll(std::move(tasks));
  loop.advance(30ms);
  EXPECT_EQ(all.get(), (std::vector<int>{1, 2, 3}));

  std::vector<async::Task<void>> failing;
  // "third" fails first, at 10 ms, but "second" stands earlier in the list, so its failure at 20
  // ms is the one rethrown. whenAll thus has to wait for the remaining tasks after a failure.
  failing.push_back(throwsAfter(20ms, "second"));
  failing.push_back(throwsAfter(10ms, "third"));
  auto both = async::whenAll(std::move(failing));
  loop.advance(20ms);
  ASSERT_TRUE(both.ready());
  EXPECT_THROW(
      {
        try {
          both.get();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "second");
          // Rethrown so that the outer EXPECT_THROW sees the type after the message has been
          // checked here.
          throw;
        }
      },
      std::runtime_error);
}

TEST(Combinators, WhenAllOfDifferentTypesGivesATuple) {
  async::ManualLoop loop;
  auto text = []() -> async::Task<std::string> { co_return "a"; };
  auto both = async::whenAll(afterSleep(4, 5ms), text());
  loop.advance(5ms);
  auto [number, letter] = both.get();
  EXPECT_EQ(number, 4);
  EXPECT_EQ(letter, "a");
}

TEST(Combinators, WhenAnyCancelsTheLosersTimer) {
  async::ManualLoop loop;
  std::vector<std::function<async::Task<int>(async::CancellationToken)>> racers;
  // This racer ignores its token and wins at 10 ms. The other passes its token to sleep, which is
  // what lets the win remove its one-hour timer.
  racers.push_back([](async::CancellationToken) { return afterSleep(1, 10ms); });
  racers.push_back([](async::CancellationToken token) -> async::Task<int> {
    co_await async::sleep(1h, token);
    co_return 2;
  });
  auto first = async::whenAny(std::move(racers));
  EXPECT_EQ(loop.pendingTimers(), 2u);
  loop.advance(10ms);
  ASSERT_TRUE(first.ready());
  // The result is a pair: the winner's index in the list, then its value.
  EXPECT_EQ(first.get().first, 0u);
  EXPECT_EQ(first.get().second, 1);
  EXPECT_EQ(loop.pendingTimers(), 0u) << "the loser's timer must be cancelled";
}

TEST(Combinators, TimeoutAbandonsSlowWorkAndCancelsItsOwnTimerOnSuccess) {
  async::ManualLoop loop;
  auto slow = async::timeout(afterSleep(1, 10s), 2s, "Too slow");
  loop.advance(2s);
  ASSERT_TRUE(slow.ready());
  EXPECT_THROW(slow.get(), async::TimeoutError);

  // The clock stands at 2 s here, so quick ends at 3 s, before its limit at 4 s. The slow work
  // sleeps until 10 s, and the last advance, to 13 s, goes past that.
  auto quick = async::timeout(afterSleep(5, 1s), 2s);
  loop.advance(1s);
  EXPECT_EQ(quick.get(), 5);
  loop.advance(10s);  // the abandoned slow work finishes on its own
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(Combinators, TimeoutCancellingStopsTheWork) {
  async::ManualLoop loop;
  bool sawCancel = false;
  // At 3 s the token is cancelled and the sleep throws Cancelled inside the work. The work passes
  // that on, but the caller gets TimeoutError.
  auto task = async::timeoutCancelling<int>(
      [&](async::CancellationToken token) -> async::Task<int> {
        try {
          co_await async::sleep(1h, token);
        } catch (const async::Cancelled&) {
          sawCancel = true;
          throw;
        }
        co_return 1;
      },
      3s);
  loop.advance(3s);
  ASSERT_TRUE(task.ready());
  EXPECT_TRUE(sawCancel);
  EXPECT_THROW(task.get(), async::TimeoutError);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(Cancellation, CancelledSleepFailsWithTheReason) {
  async::ManualLoop loop;
  async::CancellationSource source;
  auto task = async::sleep(1h, source.token());
  source.cancel("Sign-out");
  // No time passes: cancelling queues the failure, and one run of the loop delivers it with its
  // reason.
  loop.runUntilIdle();
  ASSERT_TRUE(task.ready());
  try {
    task.get();
    FAIL() << "expected Cancelled";
  } catch (const async::Cancelled& e) {
    EXPECT_EQ(e.reason(), "Sign-out");
  }
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

}  // namespace
