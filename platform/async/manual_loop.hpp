#pragma once
// A loop for tests: virtual time that moves only when the test says so.
//
//   async::ManualLoop loop;             // becomes the current loop for its lifetime
//   auto task = fetch();                // eager: runs to its first suspension
//   loop.advance(30s);                  // fires due timers in time order, draining posted work between
//   EXPECT_EQ(loop.await(task), 42);    // runs until the task is ready and returns its value

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "async/loop.hpp"

namespace async {

class ManualLoop final : public Loop {
 public:
  ManualLoop();
  ~ManualLoop() override;

  void post(std::function<void()> fn) override;
  void postFromAnyThread(std::function<void()> fn) override;
  TimerHandle startTimer(Duration delay, std::function<void()> fn, bool repeat = false) override;
  TimePoint now() const override { return now_; }
  WallTime wallNow() const override { return wallStart_ + (now_ - start_); }
  void reportError(std::exception_ptr error, const char* where) override;

  // Sets the wall clock (the monotonic clock is unaffected).
  void setWallTime(WallTime time) { wallStart_ = time - (now_ - start_); }

  // Runs posted work (and work posted by it) until none is left. Timers do not fire.
  void runUntilIdle();
  // Moves virtual time forward by `d`, firing due timers in time order (ties in start order) and
  // draining posted work before and after each.
  void advance(Duration d);
  // Fires the next due timer whatever its delay; false when none is pending.
  bool advanceToNextTimer();
  // Runs posted work, fires the after-frame hooks, and runs posted work again: one frame.
  void frame();

  // Runs posted work and waits (in real time, up to `realTimeout`) for work posted from other threads
  // until `done()` holds. Virtual time does not move. Returns whether `done()` held.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout = std::chrono::seconds(30));
  // As runUntil, but looks at `done()` after every piece of posted work, so that it stops at a state that
  // work already waiting would move past (a first page shown before the whole list arrives).
  bool runUntilInPassing(const std::function<bool()>& done, std::chrono::milliseconds realTimeout = std::chrono::seconds(30));
  // Waits in real time, up to `realTimeout`, until another thread posts work (a worker's or the HTTP
  // transport's result); returns at once when some is already waiting. Runs nothing. Returns whether work
  // from another thread is waiting.
  bool waitForOtherThreads(std::chrono::milliseconds realTimeout);

  // Runs until `task` is ready (see runUntil) and returns its value, rethrowing its failure.
  template <typename TaskType>
  decltype(auto) await(TaskType& task) {
    runUntil([&] { return task.ready(); });
    return task.get();
  }
  template <typename TaskType>
  auto await(TaskType&& task) {
    runUntil([&] { return task.ready(); });
    return std::move(task).take();
  }

  // While another thread owes the loop a result (async::ForeignWork: a worker's job, an HTTP answer), virtual
  // time holds before a timer fires: the loop waits in real time for the result, until it has been owed for
  // `realCap`. A result that late is late for the code too (a server holding its answer on purpose, a hung
  // job): time goes on. A test of what happens while an answer is late may turn the hold off (work handed
  // out while it is off is not waited for once it is on again).
  void holdClockForForeignWork(bool hold, std::chrono::milliseconds realCap = std::chrono::seconds(2)) {
    holdForForeign_ = hold;
    foreignCap_ = realCap;
    anchor()->setHoldsClock(hold);
  }

  // Whether another thread owes the loop a result that the clock still holds for (see above).
  bool owesForeignWork() const;

  std::size_t pendingTimers() const { return timers_.size(); }
  std::size_t pendingPosts() const { return posted_.size(); }
  // Messages of failures that escaped closures, timers and detached tasks since the last call.
  std::vector<std::string> takeErrors() { return std::exchange(errors_, {}); }

 private:
  struct TimerEntry {
    std::function<void()> fn;
    Duration interval;
    bool repeat;
    std::shared_ptr<TimerState> state;
  };
  using TimerKey = std::pair<TimePoint, std::uint64_t>;

  void drainForeign();
  void awaitForeignWork();
  bool runOnePosted();
  // Waits a few milliseconds at most for work from other threads; false once `deadline` has passed.
  bool waitBeforeLookingAgain(std::chrono::steady_clock::time_point deadline);
  void fire(std::map<TimerKey, TimerEntry>::iterator it);

  TimePoint start_;
  TimePoint now_;
  WallTime wallStart_;
  std::deque<std::function<void()>> posted_;
  std::map<TimerKey, TimerEntry> timers_;
  std::uint64_t nextSeq_ = 0;
  std::vector<std::string> errors_;

  std::mutex foreignMutex_;
  std::condition_variable foreignReady_;
  std::vector<std::function<void()>> foreign_;

  bool holdForForeign_ = true;
  std::chrono::milliseconds foreignCap_{std::chrono::seconds(2)};

  Loop* previous_;
};

}  // namespace async
