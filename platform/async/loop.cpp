/*
 * Supplies the loop's shared groundwork: the current-loop pointer, timer cancelling, after-frame
 * hooks and failure reporting. Hooks run through runGuarded, which passes whatever they throw to
 * reportAtBoundary; that uses the current loop's reportError, or the log directly when there is no
 * loop. A LoopAnchor can outlive its loop, and one mutex guards both its loop pointer and its owed
 * entries.
 */
#include "async/loop.hpp"

#include <functional>
#include <stdexcept>
#include <thread>

#include "async/log.hpp"

namespace async {

namespace {
Loop* currentLoop = nullptr;

std::uintptr_t thisThreadId() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }
}  // namespace

void TimerHandle::cancel() {
  if (!state_ || state_->cancelled) return;
  state_->cancelled = true;
  // Moved out before the call, with cancelled already set, so a nested cancel returns at once.
  if (auto onCancel = std::move(state_->onCancel)) {
    state_->onCancel = nullptr;
    onCancel();
  }
}

bool LoopAnchor::post(std::function<void()> fn) {
  // Held through the post as well, so detach cannot finish between the null check and the use of
  // the loop.
  std::lock_guard lock(mutex_);
  if (!loop_) return false;
  loop_->postFromAnyThread(std::move(fn));
  return true;
}

void LoopAnchor::detach() {
  std::lock_guard lock(mutex_);
  loop_ = nullptr;
}

std::uint64_t LoopAnchor::owe() {
  std::lock_guard lock(mutex_);
  const auto id = nextOwed_++;
  owed_.emplace(id, std::chrono::steady_clock::now());
  return id;
}

void LoopAnchor::settle(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  owed_.erase(id);
}

// Once the newest entry is settled, the answer falls back to the newest one still owed.
std::optional<std::chrono::steady_clock::time_point> LoopAnchor::latestOwed() const {
  std::lock_guard lock(mutex_);
  if (owed_.empty()) return std::nullopt;
  // Ids grow with time: the last is the most recent.
  return owed_.rbegin()->second;
}

Loop::Loop() : threadId_(thisThreadId()), anchor_(std::make_shared<LoopAnchor>(this)) {}
Loop::~Loop() {
  anchor_->detach();
  if (currentLoop == this) currentLoop = nullptr;
}

void Loop::afterFrame(std::function<void()> fn) {
  const bool first = frameHooks_.empty();
  frameHooks_.push_back(std::move(fn));
  // Three hooks queued before a frame make one request.
  if (first && frameRequester_) frameRequester_();
}

void Loop::runAfterFrameHooks() {
  // Taken as a batch: a hook added by a running hook finds the list empty, requests another frame
  // and waits for it.
  auto hooks = std::move(frameHooks_);
  frameHooks_.clear();
  for (auto& hook : hooks) runGuarded(hook, "after-frame hook");
}

void Loop::reportError(std::exception_ptr error, const char* where) {
  logMessage(LogLevel::error, fmt::format("Unhandled failure in {}: {}", where, describe(error)));
}

bool Loop::isLoopThread() const { return thisThreadId() == threadId_; }

Loop& Loop::current() {
  if (!currentLoop) throw std::logic_error("no current event loop");
  return *currentLoop;
}
Loop* Loop::currentOrNull() { return currentLoop; }
void Loop::setCurrent(Loop* loop) { currentLoop = loop; }

void Loop::runGuarded(const std::function<void()>& fn, const char* where) {
  try {
    fn();
  } catch (...) {
    reportAtBoundary(std::current_exception(), where);
  }
}

void Loop::reportAtBoundary(std::exception_ptr error, const char* where) noexcept {
  try {
    if (auto* loop = currentOrNull()) {
      loop->reportError(error, where);
      return;
    }
    logMessage(LogLevel::error, fmt::format("Unhandled failure in {}: {}", where, describe(error)));
  } catch (...) {
    // Reporting failed too (no memory, a throwing reporter): the failure is dropped, never rethrown into C.
  }
}

}  // namespace async
