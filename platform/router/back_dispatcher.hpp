#pragma once
// Back requests (the Escape key, the mouse's back button): a tree of dispatchers. A dispatcher asks its
// children first — the one that last took priority before the others — and then its own callbacks, the
// latest first; the first callback that answers true has handled the request.
//
//   auto child = router.backDispatcher().createChild();
//   auto id = child->addCallback([&]() -> async::Task<bool> { co_return co_await onBack(); });
//   async::Loop::current().afterFrame([child] { child->takePriority(); });

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "async/task.hpp"

namespace router {

class BackDispatcher : public std::enable_shared_from_this<BackDispatcher> {
 public:
  using Callback = std::function<async::Task<bool>()>;
  using CallbackId = std::uint64_t;

  class Key {
    friend class BackDispatcher;
    Key() = default;
  };
  explicit BackDispatcher(Key) {}

  static std::shared_ptr<BackDispatcher> createRoot() { return std::make_shared<BackDispatcher>(Key{}); }

  std::shared_ptr<BackDispatcher> createChild();
  // This dispatcher is asked before its siblings from now on.
  void takePriority();
  // The parent stops asking `child`.
  void forget(const std::shared_ptr<BackDispatcher>& child);

  CallbackId addCallback(Callback callback);
  void removeCallback(CallbackId id);
  bool hasCallbacks() const { return !callbacks_.empty(); }

  // True when a callback handled the request.
  async::Task<bool> dispatch();

 private:
  std::weak_ptr<BackDispatcher> parent_;
  std::vector<std::shared_ptr<BackDispatcher>> children_;  // the last one is asked first
  std::vector<std::pair<CallbackId, Callback>> callbacks_;
  CallbackId nextId_ = 1;
};

}  // namespace router
