#pragma once
// Cooperative cancellation: a source cancels, tokens observe.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>

namespace async {

// The failure of cancelled work. `reason` is the message shown to the user when one was given.
class Cancelled : public std::runtime_error {
 public:
  explicit Cancelled(std::string reason = {}, std::string detail = {})
      : std::runtime_error(reason.empty() ? "Request cancelled" : reason),
        reason_(std::move(reason)), detail_(std::move(detail)) {}
  const std::string& reason() const { return reason_; }
  const std::string& detail() const { return detail_; }

 private:
  std::string reason_;
  std::string detail_;
};

// Removes its callback from the token when destroyed.
class CancellationRegistration {
 public:
  CancellationRegistration() = default;
  explicit CancellationRegistration(std::function<void()> remove) : remove_(std::move(remove)) {}
  CancellationRegistration(CancellationRegistration&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
  CancellationRegistration& operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
      reset();
      remove_ = std::exchange(other.remove_, {});
    }
    return *this;
  }
  ~CancellationRegistration() { reset(); }
  void reset() {
    if (auto remove = std::exchange(remove_, {})) remove();
  }

 private:
  std::function<void()> remove_;
};

namespace detail {
struct CancellationState {
  bool cancelled = false;
  std::string reason;
  std::string detail;
  std::uint64_t nextId = 0;
  std::map<std::uint64_t, std::function<void()>> callbacks;
};
}  // namespace detail

class CancellationToken {
 public:
  // A token that is never cancelled.
  CancellationToken() = default;

  bool cancelled() const { return state_ && state_->cancelled; }
  bool canBeCancelled() const { return static_cast<bool>(state_); }
  std::string reason() const { return state_ ? state_->reason : std::string(); }
  void throwIfCancelled() const {
    if (cancelled()) throw Cancelled(state_->reason, state_->detail);
  }
  // Runs `fn` when the source cancels (at once when it already has), until the registration is dropped.
  [[nodiscard]] CancellationRegistration onCancel(std::function<void()> fn) const;

 private:
  friend class CancellationSource;
  explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::CancellationState> state_;
};

class CancellationSource {
 public:
  CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}
  CancellationToken token() const { return CancellationToken(state_); }
  bool cancelled() const { return state_->cancelled; }
  // Cancels once; later calls do nothing. Callbacks run synchronously, in registration order.
  void cancel(std::string reason = {}, std::string detail = {});

 private:
  std::shared_ptr<detail::CancellationState> state_;
};

}  // namespace async
