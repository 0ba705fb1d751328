/*
 * Carries events from a producer to its listeners through closures posted to the current loop, so
 * a producer does not run a listener inside its own call. State lives behind shared pointers
 * without locks, so it belongs to the loop thread; subscriptions hold it weakly and may outlive
 * it. A controller buffers events and posts one step that drains them into the handlers. Derived
 * streams only wrap those handlers, and do so when someone listens. A reader turns the handlers
 * back into a queue that a coroutine waits on.
 */
#pragma once
// Change streams.
//
// Broadcast<T>: any number of listeners, no replay; an announcement is delivered after the announcing step
// returns, to the listeners subscribed when it was made and still subscribed then.
//
// Stream<T>: a single-subscriber stream fed by a StreamController: events before the listener arrives are
// buffered; data, errors and the end are delivered in order, each in a later step. `where`, `distinct` and
// `map` make derived streams. StreamReader pulls events with `co_await reader.next()`.

#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "async/task.hpp"

namespace async {

// Ends a listening when cancelled or destroyed.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  // Exchanged rather than moved: a moved-from std::function may still hold its target, and the
  // source's destructor would then cancel the listening just handed over.
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    // Emptied before the call, so the closure runs once even if it leads back here, and the local
    // copy keeps it alive while it runs.
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <typename T>
class Broadcast {
 public:
  Subscription listen(std::function<void(const T&)> onEvent) {
    auto listener = std::make_shared<Listener>(Listener{std::move(onEvent), true});
    const auto id = state_->nextId++;
    state_->listeners.emplace(id, listener);
    // The closure keeps the listener itself, because announcements already posted hold it too:
    // erasing it from the map would not stop those, clearing the flag does.
    return Subscription([weak = std::weak_ptr(state_), id, listener] {
      listener->active = false;
      if (auto state = weak.lock()) state->listeners.erase(id);
    });
  }

  // The listeners are copied now and checked again at delivery. If A and B listen, 5 is announced,
  // then C subscribes and B cancels before the step runs, only A gets 5. The posted step holds the
  // listeners and not the state, so it delivers even if the broadcast is gone by then. With
  // listeners present, a current loop is required.
  void announce(T event) {
    if (state_->listeners.empty()) return;
    std::vector<std::shared_ptr<Listener>> targets;
    targets.reserve(state_->listeners.size());
    for (auto& [id, listener] : state_->listeners) targets.push_back(listener);
    Loop::current().post([targets = std::move(targets), event = std::move(event)] {
      for (auto& listener : targets) {
        if (listener->active) listener->onEvent(event);
      }
    });
  }

  std::size_t listenerCount() const { return state_->listeners.size(); }
  bool hasListeners() const { return !state_->listeners.empty(); }

 private:
  struct Listener {
    std::function<void(const T&)> onEvent;
    bool active;
  };
  struct State {
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::shared_ptr<Listener>> listeners;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

template <typename T>
struct StreamHandlers {
  // The controller skips a handler that is empty; an error that meets no onError is dropped.
  std::function<void(T)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

// Holds nothing but the function that starts a listening. Copies and derived streams therefore
// share one source, and with a controller behind it only one of them can be listened to.
template <typename T>
class Stream {
 public:
  using ListenFunction = std::function<Subscription(StreamHandlers<T>)>;

  Stream() = default;
  explicit Stream(ListenFunction listen) : listen_(std::move(listen)) {}

  bool valid() const { return static_cast<bool>(listen_); }

  Subscription listen(std::function<void(T)> onData, std::function<void(std::exception_ptr)> onError = {},
                      std::function<void()> onDone = {}) const {
    if (!listen_) throw StateError("listened to an empty stream");
    return listen_(StreamHandlers<T>{std::move(onData), std::move(onError), std::move(onDone)});
  }

  // Captures the source function by value, so the derived stream does not depend on this object's
  // lifetime. Errors and the end pass through untouched.
  Stream<T> where(std::function<bool(const T&)> keep) const {
    auto source = listen_;
    return Stream<T>([source, keep](StreamHandlers<T> handlers) {
      auto onData = handlers.onData;
      handlers.onData = [onData, keep](T value) {
        if (keep(value)) onData(std::move(value));
      };
      return source(std::move(handlers));
    });
  }

  // Drops an event equal to the one delivered before it.
  Stream<T> distinct() const {
    auto source = listen_;
    return Stream<T>([source](StreamHandlers<T> handlers) {
      // Made anew for each listening, so no value carries over from an earlier one. The events 1,
      // 1, 2, 1 come out as 1, 2, 1, since only the last delivered value is compared.
      auto last = std::make_shared<std::optional<T>>();
      auto onData = handlers.onData;
      handlers.onData = [onData, last](T value) {
        if (*last && **last == value) return;
        *last = value;
        onData(std::move(value));
      };
      return source(std::move(handlers));
    });
  }

  template <typename F, typename R = std::invoke_result_t<F, T>>
  Stream<R> map(F transform) const {
    auto source = listen_;
    return Stream<R>([source, transform](StreamHandlers<R> handlers) {
      auto onData = handlers.onData;
      // The handlers are rebuilt because the source delivers T while the listener takes R; only
      // the data handler differs.
      return source(StreamHandlers<T>{[onData, transform](T value) { onData(transform(std::move(value))); },
                                      std::move(handlers.onError), std::move(handlers.onDone)});
    });
  }

 private:
  ListenFunction listen_;
};

// The writing end of a single-subscriber stream.
template <typename T>
class StreamController {
 public:
  StreamController() : state_(std::make_shared<State>()) {}

  void add(T value) { push(std::in_place_index<0>, std::move(value)); }
  void addError(std::exception_ptr error) { push(std::in_place_index<1>, std::move(error)); }
  void close() {
    if (state_->closed) return;
    state_->closed = true;
    // The end queues behind events already added, so the listener gets those first.
    push(std::in_place_index<2>);
  }
  bool isClosed() const { return state_->closed; }
  bool hasListener() const { return state_->listening; }
  // Called when the listener cancels its subscription (before the stream ended).
  void onCancel(std::function<void()> fn) { state_->onCancel = std::move(fn); }

  Stream<T> stream() const {
    return Stream<T>([state = state_](StreamHandlers<T> handlers) {
      // This flag is not reset by a cancel, so a second listen throws even when the first listener
      // has gone.
      if (state->listened) throw StateError("stream already listened to");
      state->listened = true;
      state->listening = true;
      state->handlers = std::move(handlers);
      // Delivers what was added before the listener came.
      schedule(state);
      return Subscription([weak = std::weak_ptr(state)] {
        auto state = weak.lock();
        // Also false once the end was delivered, so dropping the subscription of a finished stream
        // does not call onCancel.
        if (!state || !state->listening) return;
        state->listening = false;
        state->handlers = {};
        state->buffer.clear();
        // Called last and taken out first: anything it adds is discarded by push, and it cannot
        // run twice.
        if (auto onCancel = std::exchange(state->onCancel, {})) onCancel();
      });
    });
  }

 private:
  struct Done {};
  using Event = std::variant<T, std::exception_ptr, Done>;
  struct State {
    std::deque<Event> buffer;
    StreamHandlers<T> handlers;
    std::function<void()> onCancel;
    bool listened = false;
    bool listening = false;
    bool closed = false;
    // True from when a drain step is posted until it starts, so several adds in a row share one
    // step.
    bool scheduled = false;
  };

  // Events are built in place in the buffer (moving a variant that holds `Done` trips GCC 12's
  // maybe-uninitialized warning in optimised builds).
  template <typename... Args>
  void push(Args&&... args) {
    if (state_->listened && !state_->listening) return;  // cancelled: nobody will read
    state_->buffer.emplace_back(std::forward<Args>(args)...);
    if (state_->listening) schedule(state_);
  }

  // Takes the shared state instead of using the controller, so events already scheduled are
  // delivered even if the controller is destroyed first.
  static void schedule(const std::shared_ptr<State>& state) {
    if (state->scheduled || state->buffer.empty()) return;
    state->scheduled = true;
    Loop::current().post([state] {
      // Cleared before draining, so an add made by a handler may post another step. If this loop
      // has already delivered that event, the extra step finds the buffer empty.
      state->scheduled = false;
      while (state->listening && !state->buffer.empty()) {
        auto event = std::move(state->buffer.front());
        state->buffer.pop_front();
        // Copy the handler: a handler may cancel the subscription, which clears them.
        if (auto* value = std::get_if<T>(&event)) {
          if (auto onData = state->handlers.onData) onData(std::move(*value));
        } else if (auto* error = std::get_if<std::exception_ptr>(&event)) {
          if (auto onError = state->handlers.onError) onError(*error);
        } else {
          // Marked as ended before onDone runs, so a cancel from inside onDone does nothing.
          state->listening = false;
          auto onDone = std::move(state->handlers.onDone);
          state->handlers = {};
          state->onCancel = nullptr;
          if (onDone) onDone();
        }
      }
    });
  }

  std::shared_ptr<State> state_;
};

// Pulls events from a stream: next() gives the next value, nullopt at the end, and rethrows an error.
template <typename T>
class StreamReader {
 public:
  // Listens at once, so events arriving before the first next() are queued. The handlers hold the
  // shared state and not the reader.
  explicit StreamReader(const Stream<T>& stream) : state_(std::make_shared<State>()) {
    subscription_ = stream.listen(
        [state = state_](T value) {
          state->events.push_back(std::move(value));
          wake(*state);
        },
        [state = state_](std::exception_ptr error) {
          state->events.push_back(std::move(error));
          wake(*state);
        },
        [state = state_] {
          state->done = true;
          wake(*state);
        });
  }

  // Call it again only after the previous call has finished, as there is room for one waiter. The
  // local copy of the state keeps the queue alive while the coroutine is suspended, even if the
  // reader goes away.
  Task<std::optional<T>> next() {
    auto state = state_;
    Awaiter awaiter{state};
    co_await awaiter;
    // Events are looked at before the end: with 7 queued and the stream done, the first call gives
    // 7 and the second nullopt.
    if (state->events.empty()) co_return std::nullopt;
    auto event = std::move(state->events.front());
    state->events.pop_front();
    // Already taken off the queue, so an error is thrown once and the next call goes on with the
    // following event.
    if (auto* error = std::get_if<std::exception_ptr>(&event)) std::rethrow_exception(*error);
    co_return std::move(std::get<T>(event));
  }

  void cancel() { subscription_.cancel(); }

 private:
  struct State {
    std::deque<std::variant<T, std::exception_ptr>> events;
    bool done = false;
    std::coroutine_handle<> waiter;
  };
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return !state->events.empty() || state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    void await_resume() const noexcept {}
  };
  static void wake(State& state) {
    // The handle is cleared as it is taken, so a second event arriving before the coroutine runs
    // is only queued and does not resume it twice.
    if (auto waiter = std::exchange(state.waiter, {})) detail::resumeLater(waiter);
  }

  std::shared_ptr<State> state_;
  Subscription subscription_;
};

}  // namespace async
