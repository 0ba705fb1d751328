/*
 * Resumes coroutines through the current loop while keeping their task context, a thread-local
 * value that is saved with the posted step and put back around the resume. Sleeping builds on
 * this: a timer and a cancellation compete to resume one handle, and whichever comes first disarms
 * the other.
 */
#include "async/task.hpp"

#include "async/task_context.hpp"

namespace async {

namespace {
thread_local TaskContext currentContext;
}  // namespace

const TaskContext& currentTaskContext() { return currentContext; }

// Scopes must end in reverse order of creation, since each puts back the value it replaced.
TaskContextScope::TaskContextScope(TaskContext context) : previous_(std::exchange(currentContext, std::move(context))) {}
TaskContextScope::~TaskContextScope() { currentContext = std::move(previous_); }

namespace detail {

void resumeInContext(std::coroutine_handle<> handle, TaskContext context) {
  if (auto* loop = Loop::currentOrNull()) {
    loop->post([handle, context = std::move(context)] {
      TaskContextScope scope(context);
      handle.resume();
    });
  } else {
    // With no current loop the coroutine runs right here, inside the caller's step.
    TaskContextScope scope(std::move(context));
    handle.resume();
  }
}

// The resumed coroutine goes on in the context of the code that scheduled it.
void resumeLater(std::coroutine_handle<> handle) { resumeInContext(handle, currentContext); }

void throwStateError(const char* what) { throw StateError(what); }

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
      // Dropped before resuming, so a later cancel cannot resume the handle again.
      registration.reset();
      handle.resume();
    });
    registration = token.onCancel([this, handle] {
      cancelled = true;
      timer.cancel();
      // Posted, so the sleeper does not run inside the code that cancels.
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
