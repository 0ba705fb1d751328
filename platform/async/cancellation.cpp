/*
 * Registers and runs the callbacks kept in the state that a source shares with its tokens.
 */
#include "async/cancellation.hpp"

namespace async {

CancellationRegistration CancellationToken::onCancel(std::function<void()> fn) const {
  if (!state_) return {};
  if (state_->cancelled) {
    fn();
    return {};
  }
  const auto id = state_->nextId++;
  state_->callbacks.emplace(id, std::move(fn));
  // Held weakly, so a leftover registration neither keeps the state alive nor touches a destroyed
  // one.
  return CancellationRegistration([weak = std::weak_ptr(state_), id] {
    if (auto state = weak.lock()) state->callbacks.erase(id);
  });
}

void CancellationSource::cancel(std::string reason, std::string detail) {
  if (state_->cancelled) return;
  state_->cancelled = true;
  state_->reason = std::move(reason);
  state_->detail = std::move(detail);
  // Moved out first: a callback that drops a registration then can't erase from the map being
  // walked.
  auto callbacks = std::move(state_->callbacks);
  state_->callbacks.clear();
  for (auto& [id, fn] : callbacks) fn();
}

}  // namespace async
