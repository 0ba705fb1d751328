/*
 * Runs the async layer on a real GLib main context, with a worker and a second thread, so time is
 * real and is checked only as a lower bound. Callbacks run while the loop or the context is being
 * turned, which lets a test set everything up first.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include "async/glib_loop.hpp"
#include "async/manual_loop.hpp"
#include "async/task.hpp"
#include "async/worker.hpp"

using namespace std::chrono_literals;

namespace {

TEST(GLibLoop, RunsPostsTimersAndCoroutinesForReal) {
  async::GLibLoop loop;
  async::Worker worker("glib-test");
  std::vector<std::string> events;
  loop.post([&] { events.push_back("post"); });
  auto body = [&]() -> async::Task<int> {
    co_await async::sleep(20ms);
    events.push_back("slept");
    auto answer = [] { return 41; };
    const int value = co_await worker.run(answer);
    co_return value + 1;
  };
  const auto start = async::Clock::now();
  auto task = body();
  int repeats = 0;
  // The callback cancels the timer through this variable, which is set by the time the loop first
  // runs it.
  async::TimerHandle repeating = loop.startTimer(5ms, [&] {
    if (++repeats == 3) repeating.cancel();
  }, true);
  loop.runUntil([&] { return task.ready() && repeats == 3; });
  EXPECT_GE(async::Clock::now() - start, 20ms);
  EXPECT_EQ(task.get(), 42);
  EXPECT_EQ(events, (std::vector<std::string>{"post", "slept"}));
  EXPECT_FALSE(repeating.active());
}

TEST(GLibLoop, PostFromAnotherThreadWakesTheContext) {
  async::GLibLoop loop;
  bool ran = false;
  // The other thread only posts; the flag is written by the loop, on the thread that reads it.
  std::thread other([&] { loop.postFromAnyThread([&] { ran = true; }); });
  loop.runUntil([&] { return ran; });
  other.join();
  EXPECT_TRUE(ran);
}

// At namespace scope because a plain C callback cannot capture; the test resets it.
int failingCalls = 0;
gboolean failingIdle(gpointer) {
  ++failingCalls;
  throw std::runtime_error("the callback failed");
}
gboolean markIdle(gpointer done) {
  *static_cast<bool*>(done) = true;
  return G_SOURCE_REMOVE;
}

// A C callback that throws never unwinds through GLib: the failure goes to the current loop, the source
// ends (the fallback answer is G_SOURCE_REMOVE) and the context goes on.
TEST(GLibLoop, AFailureInACallbackFromGLibIsReportedAndTheContextGoesOn) {
  async::ManualLoop loop;  // the current loop, which keeps what is reported to it
  failingCalls = 0;
  g_idle_add(async::guardedEntry<&failingIdle>, nullptr);
  bool later = false;
  g_idle_add(async::guardedEntry<&markIdle>, &later);
  // FALSE makes each turn return at once when nothing is ready, and the limit of ten keeps a lost
  // callback from hanging the test.
  for (int i = 0; i < 10 && !later; ++i) g_main_context_iteration(nullptr, FALSE);
  // Further turns would call the failing source again if it were still attached.
  for (int i = 0; i < 3; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(later);
  EXPECT_EQ(failingCalls, 1);
  const auto errors = loop.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.front().find("the callback failed"), std::string::npos);
}

}  // namespace
