#pragma once
// A thread that runs closures one at a time in FIFO order. `run` hands back the closure's result to the
// awaiting coroutine, which resumes on the loop thread, never on the worker.

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "async/task.hpp"

namespace async {

class Worker {
 public:
  explicit Worker(std::string name = "worker");
  // Runs what is still queued, then joins the thread.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues a closure; fire and forget (a failure escaping it is logged).
  void post(std::function<void()> job);

  template <typename F, typename R = std::invoke_result_t<F&>>
  Task<R> run(F job) {
    RunAwaiter<F, R> awaiter{this, &job, nullptr, {}, nullptr, {}};
    co_return co_await awaiter;
  }

  bool onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  // Stops taking work, runs what is queued and joins. Called by the destructor.
  void stop();

 private:
  template <typename F, typename R>
  struct RunAwaiter {
    using Stored = std::conditional_t<std::is_void_v<R>, Unit, R>;
    Worker* worker;
    F* job;
    std::shared_ptr<LoopAnchor> loop;
    std::optional<Stored> result;
    std::exception_ptr error;
    ForeignWork owed;  // until the result is back on the loop thread

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      loop = Loop::current().anchor();
      owed = Loop::current().expectForeignWork();
      worker->post([this, handle] {
        try {
          if constexpr (std::is_void_v<R>) {
            (*job)();
            result.emplace();
          } else {
            result.emplace((*job)());
          }
        } catch (...) {
          error = std::current_exception();
        }
        // A loop destroyed meanwhile (a test ending) drops the resume instead of touching freed memory.
        loop->post([handle] { handle.resume(); });
      });
    }
    R await_resume() {
      owed.release();
      if (error) std::rethrow_exception(error);
      if constexpr (!std::is_void_v<R>) return std::move(*result);
    }
  };

  void loop();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace async
