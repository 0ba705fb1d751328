#pragma once
// A list of listeners told, synchronously, that something changed. The router's change notifications and
// its refresh source use it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace router {

class ChangeNotifier {
 public:
  // Removes its listener when destroyed; safe to outlive the notifier.
  class Listening {
   public:
    Listening() = default;
    Listening(Listening&& other) noexcept
        : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
    Listening& operator=(Listening&& other) noexcept {
      if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
      }
      return *this;
    }
    ~Listening() { cancel(); }
    void cancel();

   private:
    friend class ChangeNotifier;
    Listening(std::weak_ptr<std::map<std::uint64_t, std::function<void()>>> listeners, std::uint64_t id)
        : state_(std::move(listeners)), id_(id) {}
    std::weak_ptr<std::map<std::uint64_t, std::function<void()>>> state_;
    std::uint64_t id_ = 0;
  };

  [[nodiscard]] Listening addListener(std::function<void()> listener);
  // Calls the listeners present now, in the order they were added; a listener removed meanwhile is skipped.
  void notifyListeners();
  bool hasListeners() const { return !listeners_->empty(); }

 private:
  std::shared_ptr<std::map<std::uint64_t, std::function<void()>>> listeners_ =
      std::make_shared<std::map<std::uint64_t, std::function<void()>>>();
  std::uint64_t nextId_ = 1;
};

}  // namespace router
