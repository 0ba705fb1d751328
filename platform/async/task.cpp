#include "async/task.hpp"

namespace async {

namespace detail {

void resumeLater(std::coroutine_handle<> handle) {
  if (auto* loop = Loop::currentOrNull()) {
    loop->post([handle] { handle.resume(); });
  } else {
    handle.resume();
  }
}

void Detached::promise_type::unhandled_exception() noexcept {
  Loop::reportAtBoundary(std::current_exception(), "detached coroutine");
}

}  // namespace detail

namespace {

struct SleepAwaiter {
  Duration delay;
  CancellationToken token;
  TimerHandle timer;
  CancellationRegistration registration;
  bool cancelled = false;

  bool await_ready() const noexcept { return token.cancelled(); }
  void await_suspend(std::coroutine_handle<> handle) {
    timer = Loop::current().startTimer(delay, [this, handle] {
      registration.reset();
      handle.resume();
    });
    registration = token.onCancel([this, handle] {
      cancelled = true;
      timer.cancel();
      detail::resumeLater(handle);
    });
  }
  void await_resume() {
    registration.reset();
    if (cancelled || token.cancelled()) token.throwIfCancelled();
  }
};

}  // namespace

Task<void> sleep(Duration delay, CancellationToken token) {
  SleepAwaiter awaiter{delay, std::move(token), {}, {}};
  co_await awaiter;
}

}  // namespace async
