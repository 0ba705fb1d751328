#pragma once
// Task<T>: an eager C++20 coroutine. Calling a coroutine runs it at once up to its first suspension;
// `co_await task` resumes the awaiting coroutine through the current loop once the task completes.
// Failures are exceptions and travel to whoever awaits. A task is awaited (or read) once.
//
//   async::Task<int> answer() { co_await async::sleep(1s); co_return 42; }
//
// Dropping a Task that has not finished detaches it: the coroutine runs on and frees itself.
//
// A lambda that is a coroutine keeps its captures in the closure object, not in the coroutine frame: keep
// the closure alive while the task runs (`auto body = [&]() -> Task<> {...}; auto task = body();`), never
// `[&]() -> Task<> {...}()`. Coroutine parameters taken by value are safe.
//
// GCC 12 destroys a braced aggregate temporary in a co_await expression twice: name the awaiter
// (`Awaiter awaiter{state}; co_await awaiter;`) or give it a constructor, never `co_await Awaiter{state}`.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "async/cancellation.hpp"
#include "async/loop.hpp"

namespace async {

// A task read before it finished, or a completer dropped unfulfilled.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(const std::string& message = "Operation timed out") : std::runtime_error(message) {}
};

struct Unit {
  bool operator==(const Unit&) const = default;
};

namespace detail {

// Resumes `handle` through the current loop (inline when there is no loop, as at shutdown).
void resumeLater(std::coroutine_handle<> handle);
// Throws StateError(what): called from every await of a task, so the throw is not written out at each.
[[noreturn]] void throwStateError(const char* what);

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  bool finished = false;
  bool taskAlive = true;

  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) noexcept {
      auto& promise = handle.promise();
      promise.finished = true;
      auto continuation = std::exchange(promise.continuation, {});
      const bool alive = promise.taskAlive;
      if (!alive) handle.destroy();  // nobody will read the result
      if (continuation) resumeLater(continuation);
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct TaskPromise : PromiseBase {
  std::optional<T> value;
  template <typename U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct TaskPromise<void> : PromiseBase {
  void return_void() noexcept {}
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::TaskPromise<T> {
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
  };
  using Handle = std::coroutine_handle<promise_type>;
  using value_type = T;

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { release(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool ready() const { return handle_ && handle_.promise().finished; }
  bool failed() const { return ready() && handle_.promise().error; }
  std::exception_ptr error() const { return ready() ? handle_.promise().error : nullptr; }

  // The result of a finished task; rethrows its failure.
  decltype(auto) get() & {
    check();
    if constexpr (!std::is_void_v<T>) return static_cast<T&>(*handle_.promise().value);
  }
  T take() && {
    check();
    if constexpr (!std::is_void_v<T>) return std::move(*handle_.promise().value);
  }

  auto operator co_await() && noexcept { return Awaiter{handle_}; }
  auto operator co_await() & noexcept { return Awaiter{handle_}; }

 private:
  struct Awaiter {
    Handle handle;
    bool await_ready() const noexcept { return !handle || handle.promise().finished; }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { handle.promise().continuation = awaiting; }
    T await_resume() {
      if (!handle) detail::throwStateError("awaited an empty task");
      auto& promise = handle.promise();
      if (promise.error) std::rethrow_exception(promise.error);
      if constexpr (!std::is_void_v<T>) return std::move(*promise.value);
    }
  };

  explicit Task(Handle handle) : handle_(handle) {}

  void check() const {
    if (!handle_) detail::throwStateError("read an empty task");
    auto& promise = handle_.promise();
    if (!promise.finished) detail::throwStateError("read a task that has not finished");
    if (promise.error) std::rethrow_exception(promise.error);
  }

  void release() {
    if (!handle_) return;
    auto& promise = handle_.promise();
    if (promise.finished) {
      handle_.destroy();
    } else {
      promise.taskAlive = false;
      promise.continuation = {};
    }
    handle_ = {};
  }

  Handle handle_;
};

// A task that has already finished.
template <typename T>
Task<std::decay_t<T>> ready(T value) {
  co_return value;
}
inline Task<void> ready() { co_return; }
template <typename T>
Task<T> failed(std::exception_ptr error) {
  const std::suspend_never start;
  co_await start;
  std::rethrow_exception(error);
}

// Calls a task factory and keeps the factory (a lambda's captures) alive until the task has finished.
// Use it wherever a caller's factory is invoked and its task may outlive the caller's copy.
template <typename F, typename... Args>
auto invokeKeepingAlive(F factory, Args... args) -> decltype(factory(args...)) {
  co_return co_await factory(std::move(args)...);
}

namespace detail {
// A fire-and-forget coroutine frame that frees itself.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };
};
}  // namespace detail

// Starts a task nobody awaits. A failure that escapes it is reported to the loop (logged), never lost.
template <typename T>
void spawn(Task<T> task, const char* what = "detached task") {
  [](Task<T> owned, const char* label) -> detail::Detached {
    try {
      co_await std::move(owned);
    } catch (...) {
      Loop::reportAtBoundary(std::current_exception(), label);
    }
  }(std::move(task), what);
}

// A value that arrives later. Any number of tasks may wait for it; each gets a copy.
template <typename T = void>
class Completer {
  using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;
  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    bool completed() const { return value.has_value() || error; }
  };

 public:
  Completer() : state_(std::make_shared<State>()) {}

  bool isCompleted() const { return state_->completed(); }

  template <typename U = T>
    requires(!std::is_void_v<U>)
  void complete(U value) {
    if (state_->completed()) throw StateError("completer completed twice");
    state_->value.emplace(std::move(value));
    wake();
  }
  template <typename U = T>
    requires std::is_void_v<U>
  void complete() {
    if (state_->completed()) throw StateError("completer completed twice");
    state_->value.emplace();
    wake();
  }
  void fail(std::exception_ptr error) {
    if (state_->completed()) throw StateError("completer completed twice");
    state_->error = std::move(error);
    wake();
  }
  template <typename E>
  void failWith(E error) {
    fail(std::make_exception_ptr(std::move(error)));
  }

  Task<T> task() const { return waitFor(state_); }

 private:
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->completed(); }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    void await_resume() const noexcept {}
  };

  static Task<T> waitFor(std::shared_ptr<State> state) {
    Awaiter awaiter{state};
    co_await awaiter;
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) co_return *state->value;
  }

  void wake() {
    auto waiters = std::move(state_->waiters);
    state_->waiters.clear();
    for (auto handle : waiters) detail::resumeLater(handle);
  }

  std::shared_ptr<State> state_;
};

// Completes after `delay` on the current loop. With a token, a cancel ends the wait at once with `Cancelled`
// and stops the timer.
Task<void> sleep(Duration delay, CancellationToken token = {});

// Resumes the awaiting coroutine in a later step of the loop.
struct Yield {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const { detail::resumeLater(handle); }
  void await_resume() const noexcept {}
};
inline Yield yield() { return {}; }

}  // namespace async
