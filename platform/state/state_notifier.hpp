#pragma once
// State holders: a StateNotifier<S> owns an immutable state value and publishes every new one to the
// container (each setState notifies, equal or not). StateController<T> is the holder of a StateProvider.
//
//   class CartNotifier : public state::SafeStateNotifier<CartState> {
//    public:
//     CartNotifier() : SafeStateNotifier(CartState{}) {}
//     void add(Line line) { auto next = state(); next.lines.push_back(std::move(line)); setState(std::move(next)); }
//   };
//
// An asynchronous operation that may outlive the provider keeps the notifier alive with
// `auto self = shared_from_this();` before its first await.

#include <memory>
#include <utility>

#include "async/task.hpp"

namespace state {

template <typename N>
class NotifierElement;
template <typename T>
class StateProviderElement;

namespace detail {
// Where a holder publishes its new state: its element.
template <typename S>
class StateSink {
 public:
  virtual void publishState(std::shared_ptr<const S> state) = 0;

 protected:
  ~StateSink() = default;
};
}  // namespace detail

template <typename S>
class StateNotifier : public std::enable_shared_from_this<StateNotifier<S>> {
 public:
  using StateType = S;

  explicit StateNotifier(S initial) : state_(std::make_shared<const S>(std::move(initial))) {}
  virtual ~StateNotifier() = default;
  StateNotifier(const StateNotifier&) = delete;
  StateNotifier& operator=(const StateNotifier&) = delete;

  const S& state() const { return *state_; }
  // False once the container has disposed the notifier.
  bool mounted() const { return !disposed_; }

 protected:
  // Replaces the state and notifies. After disposal this fails with async::StateError.
  virtual void setState(S next) {
    if (disposed_) throw async::StateError("state set on a notifier after it was disposed");
    store(std::move(next));
  }
  // Stores the state; publishes it while the notifier is attached to its provider.
  void store(S next) {
    state_ = std::make_shared<const S>(std::move(next));
    if (sink_) sink_->publishState(state_);
  }
  // Called once when the container disposes the notifier (or replaces it on a rebuild).
  virtual void dispose() {}

 private:
  template <typename N>
  friend class NotifierElement;

  const std::shared_ptr<const S>& statePointer() const { return state_; }
  void attach(detail::StateSink<S>* sink) { sink_ = sink; }
  void detachAndDispose() {
    if (disposed_) return;
    sink_ = nullptr;
    disposed_ = true;
    dispose();
  }

  std::shared_ptr<const S> state_;
  detail::StateSink<S>* sink_ = nullptr;
  bool disposed_ = false;
};

// A notifier that keeps working after disposal: the state given then is stored and read back, and nobody
// is notified. Work that finishes late (a load, an upload) may still set and read it.
template <typename S>
class SafeStateNotifier : public StateNotifier<S> {
 public:
  using StateNotifier<S>::StateNotifier;

 protected:
  void setState(S next) override { this->store(std::move(next)); }
};

// The writable state of a StateProvider.
template <typename T>
class StateController {
 public:
  const T& state() const { return *state_; }
  void setState(T next) {
    state_ = std::make_shared<const T>(std::move(next));
    if (sink_) sink_->publishState(state_);
  }
  template <typename F>
  void update(F&& change) {
    setState(change(state()));
  }

 private:
  template <typename U>
  friend class StateProviderElement;

  std::shared_ptr<const T> state_;
  detail::StateSink<T>* sink_ = nullptr;
};

}  // namespace state
