#pragma once
// Building blocks for work that must not overlap, repeat too often, or outlive its owner.

#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"

namespace async {

// Runs the latest call's action `delay` after the last call: each call restarts the wait.
class Debouncer {
 public:
  explicit Debouncer(Duration delay) : delay_(delay) {}
  void call(std::function<void()> action) { timer_ = Loop::current().startTimer(delay_, std::move(action)); }
  void cancel() { timer_.cancel(); }
  bool pending() const { return timer_.active(); }

 private:
  Duration delay_;
  ScopedTimer timer_;
};

// Merges a burst of calls into one run, a fixed `delay` after the first call of the burst. The action of
// the latest call is the one that runs.
class BurstMerger {
 public:
  explicit BurstMerger(Duration delay) : delay_(delay) {}
  void call(std::function<void()> action) {
    action_ = std::move(action);
    if (timer_.active()) return;
    timer_ = Loop::current().startTimer(delay_, [this] {
      auto action = std::exchange(action_, {});
      if (action) action();
    });
  }
  void cancel() {
    timer_.cancel();
    action_ = nullptr;
  }
  bool pending() const { return timer_.active(); }

 private:
  Duration delay_;
  std::function<void()> action_;
  ScopedTimer timer_;
};

// One shared run for concurrent callers: while a run is in flight, callers wait for its result.
template <typename T>
class SingleFlight {
 public:
  Task<T> run(std::function<Task<T>()> work) {
    if (state_->inFlight) return state_->inFlight->task();
    state_->inFlight.emplace();
    // Take the waiter before starting: work that finishes at once clears the slot before drive returns.
    auto waiter = state_->inFlight->task();
    drive(invokeKeepingAlive(std::move(work)), state_);
    return waiter;
  }
  bool running() const { return state_->inFlight.has_value(); }

 private:
  struct State {
    std::optional<Completer<T>> inFlight;
  };
  static detail::Detached drive(Task<T> task, std::shared_ptr<State> state) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        auto done = *std::exchange(state->inFlight, std::nullopt);
        done.complete();
      } else {
        auto value = co_await std::move(task);
        auto done = *std::exchange(state->inFlight, std::nullopt);
        done.complete(std::move(value));
      }
    } catch (...) {
      // Cleared before waking the waiters, so a caller that retries starts a new run.
      if (state->inFlight) {
        auto done = *std::exchange(state->inFlight, std::nullopt);
        done.fail(std::current_exception());
      }
    }
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Runs a job; a request made while it runs makes it run once more afterwards (however many requests came).
class RerunRunner {
 public:
  explicit RerunRunner(std::function<Task<void>()> job);
  // Completes when the run that covers this request has finished; fails with the last pass's failure.
  Task<void> run();
  bool running() const { return state_->running; }
  bool rerunPending() const { return state_->rerun; }

 private:
  struct State {
    std::function<Task<void>()> job;
    bool running = false;
    bool rerun = false;
    std::optional<Completer<void>> done;
  };
  static detail::Detached drive(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// A mutex for coroutines: the holder keeps the guard across awaits; waiters queue in FIFO order.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        mutex_ = std::exchange(other.mutex_, nullptr);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    void unlock() {
      if (auto* mutex = std::exchange(mutex_, nullptr)) mutex->release();
    }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_ = nullptr;
  };

  Task<Guard> lock();
  bool locked() const { return locked_; }

 private:
  struct LockAwaiter {
    AsyncMutex* mutex;
    bool await_ready() {
      if (mutex->locked_) return false;
      mutex->locked_ = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> handle) { mutex->waiters_.push_back(handle); }
    void await_resume() const noexcept {}
  };
  void release();

  bool locked_ = false;
  std::deque<std::coroutine_handle<>> waiters_;
};

// Runs asynchronous jobs one at a time, in the order they were queued.
class SerialQueue {
 public:
  template <typename F>
  auto run(F job) -> decltype(job()) {
    auto guard = co_await mutex_.lock();
    co_return co_await job();
  }
  bool busy() const { return mutex_.locked(); }

 private:
  AsyncMutex mutex_;
};

// One `AsyncMutex` per key: holders of one key run one at a time in FIFO order, different keys do not wait
// for each other. A key's mutex is made on first use and dropped once nobody holds or waits for it. The
// KeyedMutex must outlive its guards.
//
//   auto guard = co_await locks.lock("offline.docs.shop.hotel_room");
//   ... read, change and store the document ...
class KeyedMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)), inner_(std::move(other.inner_)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        owner_ = std::exchange(other.owner_, nullptr);
        key_ = std::move(other.key_);
        inner_ = std::move(other.inner_);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    void unlock() {
      inner_.unlock();
      if (auto* owner = std::exchange(owner_, nullptr)) owner->leave(key_);
    }

   private:
    friend class KeyedMutex;
    Guard(KeyedMutex* owner, std::string key, AsyncMutex::Guard inner)
        : owner_(owner), key_(std::move(key)), inner_(std::move(inner)) {}
    KeyedMutex* owner_ = nullptr;
    std::string key_;
    AsyncMutex::Guard inner_;
  };

  KeyedMutex() = default;
  KeyedMutex(const KeyedMutex&) = delete;
  KeyedMutex& operator=(const KeyedMutex&) = delete;

  Task<Guard> lock(std::string key);
  bool locked(const std::string& key) const;
  // The keys held or waited for.
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    AsyncMutex mutex;
    int users = 0;  // the holder and the waiters
  };
  void leave(const std::string& key);

  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries_;
};

// A counter raised to invalidate work in flight: take a stamp before awaiting, compare after.
class Generation {
 public:
  using Stamp = std::uint64_t;
  Stamp current() const { return value_; }
  Stamp raise() { return ++value_; }
  bool isCurrent(Stamp stamp) const { return stamp == value_; }

 private:
  Stamp value_ = 0;
};

// Tells work that resumes after an await whether its owner still exists.
//
//   class Screen { async::Lifetime lifetime_; ...
//     async::Task<void> load() {
//       auto alive = lifetime_.token();
//       auto data = co_await fetch();
//       if (!alive) co_return;   // the screen was closed meanwhile: touch nothing
//       rows_ = data; }
class LifetimeToken {
 public:
  LifetimeToken() = default;
  bool alive() const { return flag_ && *flag_; }
  explicit operator bool() const { return alive(); }

 private:
  friend class Lifetime;
  explicit LifetimeToken(std::shared_ptr<const bool> flag) : flag_(std::move(flag)) {}
  std::shared_ptr<const bool> flag_;
};

class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }
  LifetimeToken token() const { return LifetimeToken(flag_); }
  // Ends the lifetime early (e.g. on dispose); tokens report dead from now on.
  void end() { *flag_ = false; }
  bool alive() const { return *flag_; }

 private:
  std::shared_ptr<bool> flag_ = std::make_shared<bool>(true);
};

namespace detail {
void reportUnlessGone(const LifetimeToken& alive, std::exception_ptr error, const char* what);
}

// Starts `task` for the owner behind `alive`; once the task is done, `then(result)` runs only while the
// owner still exists, so the continuation may use the owner's members. A failure is reported to the loop
// while the owner exists and dropped (logged) after it is gone.
//
//   async::spawnFor(lifetime_.token(), repository.load(), [this](Rows rows) { rows_ = std::move(rows); });
template <typename T, typename Then>
void spawnFor(LifetimeToken alive, Task<T> task, Then then, const char* what = "task of an owner") {
  [](LifetimeToken token, Task<T> owned, Then next, const char* label) -> detail::Detached {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(owned);
        if (token) next();
      } else {
        auto result = co_await std::move(owned);
        if (token) next(std::move(result));
      }
    } catch (...) {
      detail::reportUnlessGone(token, std::current_exception(), label);
    }
  }(std::move(alive), std::move(task), std::move(then), what);
}

template <typename T>
void spawnFor(LifetimeToken alive, Task<T> task, const char* what = "task of an owner") {
  spawnFor(std::move(alive), std::move(task), [](auto&&...) {}, what);
}

}  // namespace async
