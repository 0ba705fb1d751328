#pragma once
// The context of a chain of coroutines: a value that follows a task into the tasks it awaits and back, so
// that work issued anywhere inside it can tell that it belongs to it (a database transaction uses it to
// admit the statements of its own body and hold back everyone else's).
//
// The context is set for a synchronous scope (`TaskContextScope`); a coroutine started inside the scope
// runs in it until its first suspension, and every resumption through the loop that it schedules while in
// the context (a finished task resuming its awaiter, `yield`, `resumeIn`) carries the context along. A
// resumption that something else schedules (a timer, a completer completed elsewhere, a worker) runs
// without it unless the awaiting code restores it with `resumeIn`.

#include <coroutine>
#include <memory>

namespace async {

using TaskContext = std::shared_ptr<const void>;

// The context of the code running now (empty outside any).
const TaskContext& currentTaskContext();

// Sets the context for a synchronous scope and restores the previous one.
class TaskContextScope {
 public:
  explicit TaskContextScope(TaskContext context);
  ~TaskContextScope();
  TaskContextScope(const TaskContextScope&) = delete;
  TaskContextScope& operator=(const TaskContextScope&) = delete;

 private:
  TaskContext previous_;
};

namespace detail {
void resumeInContext(std::coroutine_handle<> handle, TaskContext context);
}

// Continues the awaiting coroutine in a later step of the loop, in `context`.
struct ResumeIn {
  TaskContext context;
  explicit ResumeIn(TaskContext value) : context(std::move(value)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const { detail::resumeInContext(handle, context); }
  void await_resume() const noexcept {}
};

}  // namespace async
