#include <gtest/gtest.h>

#include <thread>

#include "async/glib_loop.hpp"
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
    const int value = co_await worker.run([] { return 41; });
    co_return value + 1;
  };
  const auto start = async::Clock::now();
  auto task = body();
  int repeats = 0;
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
  std::thread other([&] { loop.postFromAnyThread([&] { ran = true; }); });
  loop.runUntil([&] { return ran; });
  other.join();
  EXPECT_TRUE(ran);
}

}  // namespace
