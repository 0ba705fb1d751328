#pragma once
// Combinators over tasks: all of them, the first of them, and time limits.

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "async/task.hpp"

namespace async {

// Waits for every task, in order. The first failure in list order is rethrown, after all have finished.
template <typename T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
  std::vector<T> results;
  results.reserve(tasks.size());
  std::exception_ptr firstError;
  for (auto& task : tasks) {
    try {
      results.push_back(co_await std::move(task));
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
  co_return results;
}

inline Task<void> whenAll(std::vector<Task<void>> tasks) {
  std::exception_ptr firstError;
  for (auto& task : tasks) {
    try {
      co_await std::move(task);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

// Heterogeneous form: co_await whenAll(loadA(), loadB()) gives a tuple.
template <typename A, typename B, typename... Rest>
  requires(!std::is_void_v<A> && !std::is_void_v<B>)
Task<std::tuple<A, B, Rest...>> whenAll(Task<A> a, Task<B> b, Task<Rest>... rest) {
  std::exception_ptr firstError;
  auto take = [&firstError](auto& task) -> Task<std::optional<typename std::decay_t<decltype(task)>::value_type>> {
    try {
      co_return co_await std::move(task);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
      co_return std::nullopt;
    }
  };
  auto ra = co_await take(a);
  auto rb = co_await take(b);
  std::tuple<std::optional<Rest>...> rr{co_await take(rest)...};
  if (firstError) std::rethrow_exception(firstError);
  co_return std::apply(
      [&](auto&... r) { return std::tuple<A, B, Rest...>(std::move(*ra), std::move(*rb), std::move(*r)...); }, rr);
}

namespace detail {
template <typename T, typename Result>
Detached settleInto(Task<T> task, Completer<Result> completer, std::size_t index) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      if (!completer.isCompleted()) completer.complete(index);
    } else {
      auto value = co_await std::move(task);
      if (!completer.isCompleted()) completer.complete(Result{index, std::move(value)});
    }
  } catch (...) {
    if (!completer.isCompleted()) completer.fail(std::current_exception());
  }
}
template <typename T>
using AnyResult = std::conditional_t<std::is_void_v<T>, std::size_t, std::pair<std::size_t, T>>;
}  // namespace detail

// The first task to finish wins, with its index (and value); the others are abandoned and run on.
template <typename T>
Task<detail::AnyResult<T>> whenAny(std::vector<Task<T>> tasks) {
  if (tasks.empty()) throw StateError("whenAny of no tasks");
  Completer<detail::AnyResult<T>> first;
  for (std::size_t i = 0; i < tasks.size(); ++i) detail::settleInto(std::move(tasks[i]), first, i);
  co_return co_await first.task();
}

// Same, for work that can be cancelled: each factory gets a token, and the losers' tokens are cancelled as
// soon as a winner is known (a loser waiting on a timer stops its timer).
template <typename T>
Task<detail::AnyResult<T>> whenAny(std::vector<std::function<Task<T>(CancellationToken)>> starters) {
  if (starters.empty()) throw StateError("whenAny of no tasks");
  Completer<detail::AnyResult<T>> first;
  std::vector<CancellationSource> sources(starters.size());
  for (std::size_t i = 0; i < starters.size(); ++i) {
    if (first.isCompleted()) break;
    detail::settleInto(invokeKeepingAlive(starters[i], sources[i].token()), first, i);
  }
  auto result = first.task();
  std::exception_ptr error;
  std::optional<detail::AnyResult<T>> value;
  try {
    value.emplace(co_await std::move(result));
  } catch (...) {
    error = std::current_exception();
  }
  for (auto& source : sources) source.cancel();
  if (error) std::rethrow_exception(error);
  co_return std::move(*value);
}

// Fails with TimeoutError when `task` has not finished within `limit`. The task is abandoned, not stopped.
template <typename T>
Task<T> timeout(Task<T> task, Duration limit, std::string message = "Operation timed out") {
  if (task.ready()) co_return co_await std::move(task);
  Completer<T> outcome;
  ScopedTimer timer = Loop::current().startTimer(limit, [outcome, message]() mutable {
    if (!outcome.isCompleted()) outcome.fail(std::make_exception_ptr(TimeoutError(message)));
  });
  [](Task<T> owned, Completer<T> done) -> detail::Detached {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(owned);
        if (!done.isCompleted()) done.complete();
      } else {
        auto value = co_await std::move(owned);
        if (!done.isCompleted()) done.complete(std::move(value));
      }
    } catch (...) {
      if (!done.isCompleted()) done.fail(std::current_exception());
    }
  }(std::move(task), outcome);
  co_return co_await outcome.task();
}

// Starts `work` with a token and cancels it when `limit` passes first; then fails with TimeoutError once the
// work has ended.
template <typename T>
Task<T> timeoutCancelling(std::function<Task<T>(CancellationToken)> work, Duration limit,
                          std::string message = "Operation timed out") {
  CancellationSource source;
  auto timedOut = std::make_shared<bool>(false);
  ScopedTimer timer = Loop::current().startTimer(limit, [source, timedOut, message]() mutable {
    *timedOut = true;
    source.cancel(message);
  });
  auto task = invokeKeepingAlive(std::move(work), source.token());
  try {
    co_return co_await std::move(task);
  } catch (...) {
    if (*timedOut) throw TimeoutError(message);
    throw;
  }
}

}  // namespace async
