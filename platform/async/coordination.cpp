/*
 * Merges repeated job requests into reruns and hands coroutine locks from holder to waiter. The
 * detached drive coroutine shares ownership of the RerunRunner's state, so that state outlasts the
 * runner while a run is going. KeyedMutex adds a user count to one AsyncMutex per key: lock raises
 * it before waiting and leave lowers it. A keyed guard frees the inner mutex before it calls
 * leave, because leave may destroy that mutex.
 */
#include "async/coordination.hpp"

#include "async/log.hpp"

namespace async {

namespace detail {
void reportUnlessGone(const LifetimeToken& alive, std::exception_ptr error, const char* what) {
  if (!alive) {
    logDebug("{} failed after its owner was gone: {}", what, describe(error));
    return;
  }
  Loop::reportAtBoundary(std::move(error), what);
}
}  // namespace detail

RerunRunner::RerunRunner(std::function<Task<void>()> job) : state_(std::make_shared<State>()) {
  state_->job = std::move(job);
}

Task<void> RerunRunner::run() {
  if (state_->running) {
    // Three calls during one pass set the same flag, so together they cost one more pass.
    state_->rerun = true;
    return state_->done->task();
  }
  state_->running = true;
  state_->done.emplace();
  auto task = state_->done->task();
  drive(state_);
  return task;
}

detail::Detached RerunRunner::drive(std::shared_ptr<State> state) {
  std::exception_ptr lastError;
  do {
    state->rerun = false;
    lastError = nullptr;
    try {
      co_await state->job();
    } catch (...) {
      lastError = std::current_exception();
    }
  } while (state->rerun);
  // Cleared, with the completer moved out, before waiters are woken: one that calls run again then
  // starts a new run.
  state->running = false;
  auto done = *std::exchange(state->done, std::nullopt);
  if (lastError) {
    done.fail(lastError);
  } else {
    done.complete();
  }
}

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  LockAwaiter awaiter{this};
  co_await awaiter;
  co_return Guard(this);
}

void AsyncMutex::release() {
  if (waiters_.empty()) {
    locked_ = false;
    return;
  }
  // Ownership passes straight to the next waiter; the mutex stays locked.
  auto next = waiters_.front();
  waiters_.pop_front();
  detail::resumeLater(next);
}

Task<KeyedMutex::Guard> KeyedMutex::lock(std::string key) {
  auto& slot = entries_[key];
  if (!slot) slot = std::make_unique<Entry>();
  // The entry stays while it has users, so the pointer holds across the wait.
  Entry* entry = slot.get();
  ++entry->users;
  AsyncMutex::Guard inner;
  try {
    inner = co_await entry->mutex.lock();
  } catch (...) {
    // Takes back the count raised above, since no guard exists to do it.
    leave(key);
    throw;
  }
  co_return Guard(this, std::move(key), std::move(inner));
}

bool KeyedMutex::locked(const std::string& key) const {
  auto it = entries_.find(key);
  return it != entries_.end() && it->second->mutex.locked();
}

void KeyedMutex::leave(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  if (--it->second->users == 0) entries_.erase(it);
}

}  // namespace async
