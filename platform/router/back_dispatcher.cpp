#include "router/back_dispatcher.hpp"

#include <algorithm>

namespace router {

std::shared_ptr<BackDispatcher> BackDispatcher::createChild() {
  auto child = std::make_shared<BackDispatcher>(Key{});
  child->parent_ = weak_from_this();
  children_.insert(children_.begin(), child);  // a new child waits behind those that took priority
  return child;
}

void BackDispatcher::takePriority() {
  auto parent = parent_.lock();
  if (!parent) return;
  auto self = shared_from_this();
  std::erase(parent->children_, self);
  parent->children_.push_back(self);
  parent->takePriority();
}

void BackDispatcher::forget(const std::shared_ptr<BackDispatcher>& child) {
  std::erase(children_, child);
  if (child) child->parent_.reset();
}

BackDispatcher::CallbackId BackDispatcher::addCallback(Callback callback) {
  const auto id = nextId_++;
  callbacks_.emplace_back(id, std::move(callback));
  return id;
}

void BackDispatcher::removeCallback(CallbackId id) {
  std::erase_if(callbacks_, [id](const auto& entry) { return entry.first == id; });
}

async::Task<bool> BackDispatcher::dispatch() {
  auto self = shared_from_this();
  // Snapshots: a callback may add or remove dispatchers and callbacks.
  auto children = children_;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (co_await (*it)->dispatch()) co_return true;
  }
  auto callbacks = callbacks_;
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
    if (co_await async::invokeKeepingAlive(it->second)) co_return true;
  }
  co_return false;
}

}  // namespace router
