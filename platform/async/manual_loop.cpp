/*
 * Runs posted closures and timers on the calling thread, with now_ a plain variable that moves
 * only as timers fire or an advance ends. Work from other threads lands in foreign_ under a mutex
 * and is moved to posted_, which takes no lock, before each closure runs. Timers sit in a map
 * ordered by due time and then start number, so the first entry is the next to fire. Before firing
 * one, the loop may wait in real time for results other threads owe it.
 */
#include "async/manual_loop.hpp"

#include <algorithm>

#include "async/log.hpp"

namespace async {

ManualLoop::ManualLoop()
    : start_(TimePoint{} + std::chrono::hours(1000)),
      now_(start_),
      // A fixed wall time keeps tests repeatable: 2026-01-15 09:00:00 UTC.
      wallStart_(WallTime{} + std::chrono::seconds(1768467600)),
      previous_(Loop::currentOrNull()) {
  anchor()->setHoldsClock(holdForForeign_);
  Loop::setCurrent(this);
}

ManualLoop::~ManualLoop() {
  // Comes first because a worker may still post through the anchor: the queues must be out of its
  // reach before they are destroyed.
  detachAnchor();
  // Closures still queued are dropped, not run.
  timers_.clear();
  posted_.clear();
  if (Loop::currentOrNull() == this) Loop::setCurrent(previous_);
}

void ManualLoop::post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

void ManualLoop::postFromAnyThread(std::function<void()> fn) {
  {
    std::lock_guard lock(foreignMutex_);
    foreign_.push_back(std::move(fn));
  }
  foreignReady_.notify_all();
}

TimerHandle ManualLoop::startTimer(Duration delay, std::function<void()> fn, bool repeat) {
  if (delay < Duration::zero()) delay = Duration::zero();
  auto state = std::make_shared<TimerState>();
  const TimerKey key{now_ + delay, nextSeq_++};
  timers_.emplace(key, TimerEntry{std::move(fn), delay, repeat, state});
  // Cancelling drops the entry so that pendingTimers() tells the truth.
  state->onCancel = [this, seq = key.second, due = key.first] {
    auto it = timers_.find(TimerKey{due, seq});
    if (it != timers_.end()) timers_.erase(it);
  };
  return TimerHandle(state);
}

void ManualLoop::reportError(std::exception_ptr error, const char* where) {
  errors_.push_back(describe(error));
  Loop::reportError(error, where);
}

void ManualLoop::drainForeign() {
  std::vector<std::function<void()>> foreign;
  {
    std::lock_guard lock(foreignMutex_);
    foreign.swap(foreign_);
  }
  // Foreign work goes behind what is already posted.
  for (auto& fn : foreign) posted_.push_back(std::move(fn));
}

bool ManualLoop::runOnePosted() {
  drainForeign();
  if (posted_.empty()) return false;
  auto fn = std::move(posted_.front());
  // Taken off the queue before it runs, since the closure may post more or run the loop itself.
  posted_.pop_front();
  runGuarded(fn, "posted closure");
  return true;
}

void ManualLoop::runUntilIdle() {
  while (runOnePosted()) {
  }
}

// Does not test for cancellation: it relies on onCancel having erased a cancelled timer's entry.
// The entry leaves the map before its callback runs.
void ManualLoop::fire(std::map<TimerKey, TimerEntry>::iterator it) {
  auto entry = std::move(it->second);
  const TimePoint due = it->first.first;
  timers_.erase(it);
  now_ = std::max(now_, due);
  // The next due time counts from this one, not from now_, so a repeating timer does not drift:
  // advance(10s) from its start fires a 3s timer at 3, 6 and 9 and leaves it due at 12. The
  // one-tick minimum keeps a zero interval moving forward, so advance can end.
  if (entry.repeat) {
    // Re-arm before running, so the callback may cancel its own timer.
    const TimerKey next{due + std::max(entry.interval, Duration(1)), nextSeq_++};
    auto state = entry.state;
    state->onCancel = [this, seq = next.second, nextDue = next.first] {
      auto found = timers_.find(TimerKey{nextDue, seq});
      if (found != timers_.end()) timers_.erase(found);
    };
    // Runs a copy, because a callback that cancels its own timer erases the map entry holding the
    // other.
    auto fn = entry.fn;
    timers_.emplace(next, TimerEntry{std::move(entry.fn), entry.interval, true, state});
    runGuarded(fn, "timer");
  } else {
    entry.state->finished = true;
    entry.state->onCancel = nullptr;
    runGuarded(entry.fn, "timer");
  }
}

bool ManualLoop::owesForeignWork() const {
  if (!holdForForeign_) return false;
  const auto owed = anchor()->latestOwed();
  // Measured in real time: with a cap of 2s, a result asked for at 10s holds the clock until 12s,
  // and a newer request extends the hold.
  return owed && std::chrono::steady_clock::now() < *owed + foreignCap_;
}

void ManualLoop::awaitForeignWork() {
  if (!holdForForeign_) return;
  while (true) {
    runUntilIdle();
    const auto owed = anchor()->latestOwed();
    if (!owed) return;
    const auto now = std::chrono::steady_clock::now();
    const auto late = *owed + foreignCap_;
    if (now >= late) return;
    // A result is dropped on the loop thread as it is taken, but a worker may also drop one as it gives up:
    // look again every few milliseconds, not only when work arrives.
    std::unique_lock lock(foreignMutex_);
    foreignReady_.wait_until(lock, std::min(late, now + std::chrono::milliseconds(2)), [this] { return !foreign_.empty(); });
  }
}

void ManualLoop::advance(Duration d) {
  const TimePoint target = now_ + d;
  runUntilIdle();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    awaitForeignWork();
    // The wait ran posted work, which may have cancelled this timer or started an earlier one.
    if (timers_.empty() || timers_.begin()->first.first > target) break;
    fire(timers_.begin());
    runUntilIdle();
  }
  now_ = std::max(now_, target);
  runUntilIdle();
}

bool ManualLoop::advanceToNextTimer() {
  runUntilIdle();
  awaitForeignWork();
  if (timers_.empty()) return false;
  fire(timers_.begin());
  runUntilIdle();
  return true;
}

void ManualLoop::frame() {
  runUntilIdle();
  runAfterFrameHooks();
  runUntilIdle();
}

bool ManualLoop::waitBeforeLookingAgain(std::chrono::steady_clock::time_point deadline) {
  const auto now = std::chrono::steady_clock::now();
  // The deadline is tested before the wait, so callers get one more look at their condition after
  // the last wait.
  if (now >= deadline) return false;
  // What `done` looks at may also change on another thread without posting here (a server recording a
  // request): look again every few milliseconds, not only when work arrives.
  std::unique_lock lock(foreignMutex_);
  foreignReady_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(2)), [this] { return !foreign_.empty(); });
  return true;
}

bool ManualLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + realTimeout;
  while (true) {
    runUntilIdle();
    if (done()) return true;
    if (!waitBeforeLookingAgain(deadline)) return false;
  }
}

bool ManualLoop::runUntilInPassing(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + realTimeout;
  while (!done()) {
    // Runs one closure between looks at done(); the deadline is tested only when nothing is left
    // to run.
    if (runOnePosted()) continue;
    if (!waitBeforeLookingAgain(deadline)) return false;
  }
  return true;
}

bool ManualLoop::waitForOtherThreads(std::chrono::milliseconds realTimeout) {
  std::unique_lock lock(foreignMutex_);
  return foreignReady_.wait_for(lock, realTimeout, [this] { return !foreign_.empty(); });
}

}  // namespace async
