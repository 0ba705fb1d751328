#pragma once
// The one UI-thread event loop every timer, network and database completion runs on.
//
// `Loop` is the interface; `GLibLoop` runs it on the GLib main context, `ManualLoop` runs it in tests with
// virtual time. One loop is "current" for the process: coroutines resume through it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace async {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;
using TimePoint = Clock::time_point;
using WallClock = std::chrono::system_clock;
using WallTime = WallClock::time_point;

using namespace std::chrono_literals;

// Shared by a loop's timer entry and every handle to it.
struct TimerState {
  bool cancelled = false;
  bool finished = false;  // a one-shot timer that fired
  std::function<void()> onCancel;  // lets the loop drop its entry early
};

// A non-owning, copyable handle to a started timer. Cancelling is idempotent and safe from the timer's own
// callback (a repeating timer then stops).
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}

  void cancel();
  // True while the timer may still fire.
  bool active() const { return state_ && !state_->cancelled && !state_->finished; }

 private:
  std::shared_ptr<TimerState> state_;
};

// Owns a timer and cancels it when destroyed or replaced.
class ScopedTimer {
 public:
  ScopedTimer() = default;
  ScopedTimer(TimerHandle handle) : handle_(std::move(handle)) {}  // NOLINT: implicit on purpose
  ScopedTimer(ScopedTimer&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  ScopedTimer& operator=(ScopedTimer&& other) noexcept {
    if (this != &other) {
      handle_.cancel();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;
  ~ScopedTimer() { handle_.cancel(); }

  void cancel() { handle_.cancel(); }
  bool active() const { return handle_.active(); }

 private:
  TimerHandle handle_;
};

class Loop;

// Lets other threads post to a loop that may be destroyed meanwhile: once the loop is gone, posts are
// dropped instead of reaching freed memory.
class LoopAnchor {
 public:
  explicit LoopAnchor(Loop* loop) : loop_(loop) {}
  // Posts `fn` to the loop if it still exists; returns whether it did.
  bool post(std::function<void()> fn);
  void detach();

  // When the most recent of the results other threads still owe the loop was asked for (see ForeignWork);
  // none when nothing is owed.
  std::optional<std::chrono::steady_clock::time_point> latestOwed() const;

  // Whether the loop holds its clock for results other threads owe it (a test's virtual clock). Only then
  // is what is owed counted: a loop on the real clock takes no lock for it on each hop to a worker.
  void setHoldsClock(bool holds) { holdsClock_.store(holds, std::memory_order_relaxed); }
  bool holdsClock() const { return holdsClock_.load(std::memory_order_relaxed); }

 private:
  friend class ForeignWork;
  std::uint64_t owe();
  void settle(std::uint64_t id);

  std::atomic<bool> holdsClock_{false};
  mutable std::mutex mutex_;
  Loop* loop_;
  std::uint64_t nextOwed_ = 0;
  std::map<std::uint64_t, std::chrono::steady_clock::time_point> owed_;
};

// A result another thread owes the loop: a worker's job, an HTTP answer. It counts as owed from when it is
// made until it is dropped, which its owner does once the result has reached the loop. A test loop's
// virtual clock holds for a while when a result is owed, so a time-out fires in a test as the code would
// see it fire, not sooner because the machine is busy. For a loop that does not hold its clock the token
// is empty.
class ForeignWork {
 public:
  ForeignWork() = default;
  explicit ForeignWork(std::shared_ptr<LoopAnchor> anchor) {
    if (anchor && anchor->holdsClock()) {
      anchor_ = std::move(anchor);
      id_ = anchor_->owe();
    }
  }
  ForeignWork(ForeignWork&& other) noexcept : anchor_(std::move(other.anchor_)), id_(other.id_) {}
  ForeignWork& operator=(ForeignWork&& other) noexcept {
    if (this != &other) {
      release();
      anchor_ = std::move(other.anchor_);
      id_ = other.id_;
    }
    return *this;
  }
  ForeignWork(const ForeignWork&) = delete;
  ForeignWork& operator=(const ForeignWork&) = delete;
  ~ForeignWork() { release(); }

  void release() {
    if (auto anchor = std::exchange(anchor_, nullptr)) anchor->settle(id_);
  }

 private:
  std::shared_ptr<LoopAnchor> anchor_;
  std::uint64_t id_ = 0;
};

class Loop {
 public:
  virtual ~Loop();

  // Runs `fn` after the current step returns, in FIFO order. Loop thread only.
  virtual void post(std::function<void()> fn) = 0;
  // Same, from any thread.
  virtual void postFromAnyThread(std::function<void()> fn) = 0;
  // Runs `fn` once after `delay`, or every `delay` when `repeat` is set.
  virtual TimerHandle startTimer(Duration delay, std::function<void()> fn, bool repeat = false) = 0;
  // Monotonic and wall clocks. Virtual in `ManualLoop`.
  virtual TimePoint now() const = 0;
  virtual WallTime wallNow() const = 0;

  // Runs `fn` once after the next frame has been drawn. The renderer calls `runAfterFrameHooks` after each
  // frame; `setFrameRequester` lets it schedule a frame when a hook arrives and none is pending.
  void afterFrame(std::function<void()> fn);
  void runAfterFrameHooks();
  bool hasAfterFrameHooks() const { return !frameHooks_.empty(); }
  void setFrameRequester(std::function<void()> requester) { frameRequester_ = std::move(requester); }

  // A failure that escaped a posted closure, a timer or a detached task. Logged; the loop goes on.
  virtual void reportError(std::exception_ptr error, const char* where);

  bool isLoopThread() const;
  // For threads that post back results: the anchor stays valid after the loop is gone.
  const std::shared_ptr<LoopAnchor>& anchor() const { return anchor_; }
  // Counts a result another thread will post back until the returned token is dropped.
  ForeignWork expectForeignWork() const { return ForeignWork(anchor_); }

  // The process's current loop; `current()` fails when none is set.
  static Loop& current();
  static Loop* currentOrNull();
  static void setCurrent(Loop* loop);

  // Reports a failure that reached a boundary to C code: to the current loop, else to the log. Never throws.
  static void reportAtBoundary(std::exception_ptr error, const char* where) noexcept;

 protected:
  Loop();
  // Runs one closure, catching and reporting what escapes it.
  void runGuarded(const std::function<void()>& fn, const char* where);
  // Stops other threads' posts through the anchor; loops call it first thing in their destructor.
  void detachAnchor() { anchor_->detach(); }

 private:
  std::vector<std::function<void()>> frameHooks_;
  std::function<void()> frameRequester_;
  std::uintptr_t threadId_;
  std::shared_ptr<LoopAnchor> anchor_;
};

// Sets a loop as current for a scope and restores the previous one.
class CurrentLoopScope {
 public:
  explicit CurrentLoopScope(Loop& loop) : previous_(Loop::currentOrNull()) { Loop::setCurrent(&loop); }
  ~CurrentLoopScope() { Loop::setCurrent(previous_); }
  CurrentLoopScope(const CurrentLoopScope&) = delete;
  CurrentLoopScope& operator=(const CurrentLoopScope&) = delete;

 private:
  Loop* previous_;
};

// Runs `fn` where C code called in (a GLib source, a GTK signal or virtual function, a GIO callback): no
// exception leaves it, since unwinding through C frames ends the process. A failure is reported (see
// `Loop::reportAtBoundary`) and `fallback` is returned in place of the result.
//
//   static gboolean onDraw(GtkWidget* w, cairo_t* cr) { return async::guarded("draw", [&] { ...; return FALSE; }, FALSE); }
template <typename F, typename R>
R guarded(const char* where, F&& fn, R fallback) noexcept {
  try {
    return fn();
  } catch (...) {
    Loop::reportAtBoundary(std::current_exception(), where);
    return fallback;
  }
}
template <typename F>
void guarded(const char* where, F&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    Loop::reportAtBoundary(std::current_exception(), where);
  }
}

// `guardedEntry<&onChanged>` is the function `onChanged` run through `guarded`, to hand to C where a plain
// function pointer goes: `g_signal_connect(entry, "changed", G_CALLBACK((async::guardedEntry<&onChanged>)), this)`.
// A failure returns a value-initialised result (FALSE, G_SOURCE_REMOVE, nullptr).
template <auto Fn>
struct GuardedEntry;
template <typename R, typename... A, R (*Fn)(A...)>
struct GuardedEntry<Fn> {
  static R call(A... args) noexcept {
    if constexpr (std::is_void_v<R>) {
      guarded(__PRETTY_FUNCTION__, [&] { Fn(args...); });
    } else {
      return guarded(__PRETTY_FUNCTION__, [&] { return Fn(args...); }, R{});
    }
  }
};
template <auto Fn>
inline constexpr auto guardedEntry = &GuardedEntry<Fn>::call;

}  // namespace async
