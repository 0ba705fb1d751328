#include "router/change_notifier.hpp"

#include <vector>

namespace router {

void ChangeNotifier::Listening::cancel() {
  if (auto listeners = state_.lock(); listeners && id_) listeners->erase(id_);
  state_.reset();
  id_ = 0;
}

ChangeNotifier::Listening ChangeNotifier::addListener(std::function<void()> listener) {
  const auto id = nextId_++;
  listeners_->emplace(id, std::move(listener));
  return Listening(listeners_, id);
}

void ChangeNotifier::notifyListeners() {
  std::vector<std::uint64_t> ids;
  ids.reserve(listeners_->size());
  for (const auto& [id, fn] : *listeners_) ids.push_back(id);
  auto keep = listeners_;  // a listener may destroy the notifier's owner
  for (auto id : ids) {
    auto it = keep->find(id);
    if (it == keep->end()) continue;
    auto fn = it->second;
    fn();
  }
}

}  // namespace router
