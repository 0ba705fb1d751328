/*
 * Checks the virtual clock that the other loop tests rest on. advance() moves time forward from
 * timer to timer, firing each one due and draining posted work before the next, and then stops at
 * the end of the requested window. Frame hooks stand apart from time and wait for frame().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "async/manual_loop.hpp"

using namespace std::chrono_literals;

namespace {

TEST(ManualLoop, FiresTimersInTimeOrderThenStartOrder) {
  async::ManualLoop loop;
  std::vector<std::string> fired;
  // The returned handles are dropped and the timers still fire; only a ScopedTimer ties a timer to
  // an object's lifetime.
  loop.startTimer(30ms, [&] { fired.push_back("c"); });
  loop.startTimer(10ms, [&] { fired.push_back("a"); });
  loop.startTimer(10ms, [&] { fired.push_back("b"); });
  loop.advance(29ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
  loop.advance(1ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ManualLoop, DrainsPostedWorkBetweenTimersAndTimeIsThatOfTheTimer) {
  async::ManualLoop loop;
  const auto start = loop.now();
  std::vector<std::string> events;
  loop.startTimer(10ms, [&] {
    events.push_back("t10");
    // The closure runs before t20 and reads 10 ms, not the 1 s asked of advance(): the clock
    // stands at the timer being fired.
    loop.post([&] { events.push_back("post@" + std::to_string((loop.now() - start) / 1ms)); });
  });
  loop.startTimer(20ms, [&] { events.push_back("t20"); });
  loop.advance(1s);
  EXPECT_EQ(events, (std::vector<std::string>{"t10", "post@10", "t20"}));
  EXPECT_EQ(loop.now() - start, 1s);
}

TEST(ManualLoop, RepeatingTimerCanCancelItselfFromItsCallback) {
  async::ManualLoop loop;
  int count = 0;
  // Declared before the timer starts because the callback captures it by reference. The timer
  // fires at 5, 10 and 15 ms, and the cancel at 15 ms prevents the one at 20 ms.
  async::TimerHandle handle;
  handle = loop.startTimer(
      5ms,
      [&] {
        if (++count == 3) handle.cancel();
      },
      true);
  loop.advance(100ms);
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(handle.active());
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(ManualLoop, TimerStartedByATimerWithinTheWindowFires) {
  async::ManualLoop loop;
  int fired = 0;
  // The inner timer counts from the outer one's firing at 10 ms, so it is due at 20 ms. Counted
  // from the end of the window it would be 29 ms.
  loop.startTimer(10ms, [&] { loop.startTimer(10ms, [&] { ++fired; }); });
  loop.advance(19ms);
  EXPECT_EQ(fired, 0);
  loop.advance(1ms);
  EXPECT_EQ(fired, 1);
}

TEST(ManualLoop, ScopedTimerCancelsOnDestructionAndReplacement) {
  async::ManualLoop loop;
  // The callbacks add 1, 10 and 100, so the sum shows which of them ran.
  int fired = 0;
  {
    async::ScopedTimer timer = loop.startTimer(10ms, [&] { ++fired; });
  }
  async::ScopedTimer replaced = loop.startTimer(10ms, [&] { fired += 10; });
  replaced = loop.startTimer(10ms, [&] { fired += 100; });
  loop.advance(10ms);
  EXPECT_EQ(fired, 100);
}

TEST(ManualLoop, AfterFrameHooksRunOnTheNextFrame) {
  async::ManualLoop loop;
  int requested = 0;
  loop.setFrameRequester([&] { ++requested; });
  int ran = 0;
  loop.afterFrame([&] { ++ran; });
  loop.afterFrame([&] { ++ran; });
  // Two hooks ask for one frame between them, and that frame runs both.
  EXPECT_EQ(requested, 1);
  EXPECT_EQ(ran, 0);
  loop.frame();
  EXPECT_EQ(ran, 2);
}

TEST(ManualLoop, WallClockMovesWithVirtualTime) {
  async::ManualLoop loop;
  const auto wall = loop.wallNow();
  loop.advance(90s);
  EXPECT_EQ(loop.wallNow() - wall, 90s);
}

}  // namespace
