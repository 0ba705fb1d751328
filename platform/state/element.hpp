#pragma once
// The container's nodes. One element per created provider (or family member): it holds the value, the
// providers it watches (dependencies), the providers watching it (dependents) and its listeners.
//
// Screen code never touches elements; it uses providers through `Ref`, `ConsumerRef` and `Container`.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/coordination.hpp"
#include "state/hashing.hpp"

namespace state {

class Container;
class ElementBase;

namespace detail {

// A family argument, type-erased with its hash.
struct ArgKey {
  virtual ~ArgKey() = default;
  virtual bool equals(const ArgKey& other) const = 0;
  std::size_t hash = 0;
};

template <typename A>
struct TypedArgKey final : ArgKey {
  explicit TypedArgKey(A v) : value(std::move(v)) { hash = hashValueOf(value); }
  // Keys are compared only within one family, so `other` has the same argument type.
  bool equals(const ArgKey& other) const override { return static_cast<const TypedArgKey&>(other).value == value; }
  A value;
};

// Identity of a provider: the provider's (or family's) definition, and the argument of a family member.
struct ProviderKey {
  const void* origin = nullptr;
  std::shared_ptr<const ArgKey> arg;

  std::size_t hash() const {
    std::size_t seed = std::hash<const void*>{}(origin);
    if (arg) combineHash(seed, arg->hash);
    return seed;
  }
  bool operator==(const ProviderKey& other) const {
    if (origin != other.origin) return false;
    if (arg == other.arg) return true;
    return arg && other.arg && arg->hash == other.arg->hash && arg->equals(*other.arg);
  }
};

struct ProviderKeyHash {
  std::size_t operator()(const ProviderKey& key) const { return key.hash(); }
};

// One listening on an element. The element calls `changed` when it delivers a change; `source` is cleared
// once the listening ends or the element goes away.
class ListenerNode {
 public:
  virtual ~ListenerNode() = default;
  virtual void changed(ElementBase& source) = 0;

  ElementBase* source = nullptr;
  bool active = true;
};

class CallbackListener final : public ListenerNode {
 public:
  explicit CallbackListener(std::function<void()> fn) : fn_(std::move(fn)) {}
  void changed(ElementBase&) override { fn_(); }

 private:
  std::function<void()> fn_;
};

// Fires when the picked part of an element's value changes, with the previous and the new pick.
template <typename R>
class SelectListener final : public ListenerNode {
 public:
  using Pick = std::function<std::optional<R>(ElementBase&)>;
  using Same = std::function<bool(const R&, const R&)>;
  using OnChange = std::function<void(const R*, const R&)>;

  SelectListener(Pick pick, Same same, OnChange onChange)
      : pick_(std::move(pick)), same_(std::move(same)), onChange_(std::move(onChange)) {}

  // Takes the current pick as the baseline, without firing.
  void prime(ElementBase& element) { last_ = pick_(element); }
  const std::optional<R>& last() const { return last_; }
  void fire(const R* previous, const R& next) { onChange_(previous, next); }

  void changed(ElementBase& element) override {
    std::optional<R> next = pick_(element);
    if (!next) return;
    if (last_ && same_(*last_, *next)) return;
    std::optional<R> previous = std::exchange(last_, std::move(next));
    onChange_(previous ? &*previous : nullptr, *last_);
  }

 private:
  Pick pick_;
  Same same_;
  OnChange onChange_;
  std::optional<R> last_;
};

// Handed to builders as `Ref`: which element they build for, whether it still exists, and whether that
// build is still the current one (an asynchronous build overtaken by a rebuild may still read, but no
// longer watches or listens).
struct RefCore {
  ElementBase* element = nullptr;
  async::LifetimeToken alive;
  bool stale = false;

  ElementBase* live() const { return alive ? element : nullptr; }
};

}  // namespace detail

class ElementBase {
 public:
  ElementBase(Container& container, detail::ProviderKey key, std::string name, bool autoDispose);
  virtual ~ElementBase();
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  const std::string& name() const { return name_; }
  const detail::ProviderKey& key() const { return key_; }
  bool isAutoDispose() const { return autoDispose_; }
  bool disposed() const { return disposed_; }
  Container& container() const { return container_; }

  // Builds the value when it was never built or is out of date.
  void ensureFresh();
  // Marks the value out of date: rebuilt in the next flush when something observes it, else on next read.
  void invalidate();
  // Its changes start its watchers' asynchronous values afresh: it is a scope, or its own value was
  // started afresh by a scope's change.
  bool passesScope() const { return scope_ || passScope_; }
  // A scope it watches changed: its next build starts afresh.
  void leaveScope() { scopeLeft_ = true; }
  // Something watches or listens to it.
  bool observed() const { return !dependents_.empty() || !listeners_.empty(); }
  std::size_t dependentCount() const { return dependents_.size(); }
  std::size_t listenerCount() const;

  // Graph maintenance, used by refs.
  void addDependency(ElementBase& source);
  void addListener(std::shared_ptr<detail::ListenerNode> node);
  void removeListener(detail::ListenerNode& node);
  // A listening made by this element's build; it ends when the element rebuilds or is disposed.
  void adoptListening(std::shared_ptr<detail::ListenerNode> node) { ownListenings_.push_back(std::move(node)); }
  void addDisposer(std::function<void()> fn) { disposers_.push_back(std::move(fn)); }
  // The ref handed to the current build.
  const std::shared_ptr<detail::RefCore>& refCore() const { return refCore_; }

 protected:
  // Computes the value: the first build and every rebuild.
  virtual void performBuild() = 0;
  // Hands a delivered change to the listeners (typed), then forgets the previous value.
  virtual void forgetPrevious() = 0;
  // Kind-specific teardown at disposal (a notifier's dispose, a stream's subscription).
  virtual void teardown() {}

  // The value changed: dependents become out of date now, listeners hear of it in the next flush.
  void changed();
  // A change is waiting to be delivered.
  bool changePending() const { return queuedChange_; }
  // A fresh ref for a new asynchronous build; the previous one turns stale.
  void renewRef();
  async::LifetimeToken aliveToken() const { return lifetime_.token(); }
  // Marks the element a scope (see `ProviderOptions::scope`).
  void setScope(bool scope) { scope_ = scope; }
  // Whether a scope this element watches changed since its last build began; asks once.
  bool takeScopeLeft() { return std::exchange(scopeLeft_, false); }
  // Whether a write to this element has to wait until another provider's build has finished.
  bool mustDeferWrite() const;
  void deferWrite(std::function<void()> write);

  Container& container_;

 private:
  friend class Container;

  struct Dependency {
    ElementBase* source;
    std::uint64_t epoch;
  };

  void rebuild();
  void deliver();
  void endListeningsAndDisposers();
  void dispose();
  void removeDependent(ElementBase* dependent);
  void compactListeners();

  async::Lifetime lifetime_;
  detail::ProviderKey key_;
  std::string name_;
  bool autoDispose_;
  std::uint64_t sequence_ = 0;

  std::vector<Dependency> dependencies_;
  std::vector<ElementBase*> dependents_;
  std::vector<std::shared_ptr<detail::ListenerNode>> listeners_;
  std::vector<std::shared_ptr<detail::ListenerNode>> ownListenings_;
  std::vector<std::function<void()>> disposers_;
  std::shared_ptr<detail::RefCore> refCore_;

  std::uint64_t buildEpoch_ = 0;
  int notifying_ = 0;
  bool built_ = false;
  bool dirty_ = false;
  bool building_ = false;
  bool disposed_ = false;
  bool queuedDirty_ = false;
  bool queuedChange_ = false;
  bool queuedDisposeCheck_ = false;
  bool listenersNeedCompaction_ = false;
  bool scope_ = false;      // a change of it starts its watchers' asynchronous values afresh
  bool scopeLeft_ = false;  // a scope it watches changed since its last build began
  bool passScope_ = false;  // its last build started afresh: its changes say so to its watchers
};

// An element whose value is a V, kept behind a shared pointer so the value last seen by listeners stays
// alive until they have heard of the change.
template <typename V>
class ValueElement : public ElementBase {
 public:
  using ValueType = V;
  using ElementBase::ElementBase;

  // The current value, built when needed; rethrows a failed build.
  const V& value() {
    ensureFresh();
    if (!current_) {
      if (error_) std::rethrow_exception(error_);
      throw async::StateError("provider '" + name() + "' has no value");
    }
    return *current_;
  }
  const V* currentPtr() const { return current_.get(); }
  const V* previousPtr() const { return previous_.get(); }

 protected:
  // Replaces the value. With `skipEqual`, an equal value changes nothing.
  void publish(std::shared_ptr<const V> next, bool skipEqual = false) {
    if (this->disposed()) return;
    if (mustDeferWrite()) {
      deferWrite([alive = aliveToken(), this, next = std::move(next), skipEqual]() mutable {
        if (alive) publish(std::move(next), skipEqual);
      });
      return;
    }
    if constexpr (requires(const V& a) { a == a; }) {
      if (skipEqual && current_ && next && *current_ == *next) return;
    }
    error_ = nullptr;
    replace(std::move(next));
  }
  // The build failed: no value; reading rethrows `error`.
  void publishError(std::exception_ptr error) {
    if (this->disposed()) return;
    error_ = std::move(error);
    replace(nullptr);
  }
  void forgetPrevious() override { previous_.reset(); }

 private:
  void replace(std::shared_ptr<const V> next) {
    if (!observed()) {
      current_ = std::move(next);
      return;
    }
    // The first change since the last delivery keeps the value listeners saw.
    if (!changePending()) previous_ = std::move(current_);
    current_ = std::move(next);
    changed();
  }
  std::shared_ptr<const V> current_;
  std::shared_ptr<const V> previous_;
  std::exception_ptr error_;
};

// Fires with the previous value (nullptr when there was none) and the new one.
template <typename V>
class ValueListener final : public detail::ListenerNode {
 public:
  using OnChange = std::function<void(const V*, const V&)>;
  explicit ValueListener(OnChange onChange) : onChange_(std::move(onChange)) {}
  void changed(ElementBase& source) override {
    auto& element = static_cast<ValueElement<V>&>(source);
    if (const V* next = element.currentPtr()) onChange_(element.previousPtr(), *next);
  }
  void call(const V* previous, const V& next) { onChange_(previous, next); }

 private:
  OnChange onChange_;
};

}  // namespace state
