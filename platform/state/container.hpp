#pragma once
// The provider container and the two ways to use it: `Ref` inside providers, `ConsumerRef` inside views.
//
//   state::Container container;                                 // the root scope owns one
//   const auto& customers = container.read(customersProvider);  // created lazily on first use
//   auto sub = container.listen(authProvider, [](const AuthState* previous, const AuthState& next) {...});
//   container.invalidate(productProvider(12));                  // one family member
//   container.invalidate(productProvider);                      // the whole family
//
// Changes are delivered after the current loop step (one posted flush merges every change of the step):
// dependents rebuild, then listeners and watching views hear of it. Writing a provider's state while another
// provider builds is deferred until that build has finished.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "state/element.hpp"

namespace state {

// Replaces a provider (or a whole family, or one member) in one container, for tests.
class Override {
 public:
  using RecipeFor = std::function<std::shared_ptr<const void>(const detail::ArgKey*)>;
  Override(detail::ProviderKey target, bool wholeFamily, RecipeFor recipe)
      : target_(std::move(target)), wholeFamily_(wholeFamily), recipe_(std::move(recipe)) {}

  bool matches(const detail::ProviderKey& key) const {
    return wholeFamily_ ? key.origin == target_.origin : key == target_;
  }
  bool wholeFamily() const { return wholeFamily_; }
  std::shared_ptr<const void> recipeFor(const detail::ProviderKey& key) const { return recipe_(key.arg.get()); }

 private:
  detail::ProviderKey target_;
  bool wholeFamily_;
  RecipeFor recipe_;
};

// Ends a listening when cancelled or destroyed. Safe to outlive the container.
class ProviderSubscription {
 public:
  ProviderSubscription() = default;
  explicit ProviderSubscription(std::shared_ptr<detail::ListenerNode> node) : node_(std::move(node)) {}
  ProviderSubscription(ProviderSubscription&&) noexcept = default;
  ProviderSubscription& operator=(ProviderSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      node_ = std::move(other.node_);
    }
    return *this;
  }
  ~ProviderSubscription() { cancel(); }

  void cancel();
  bool active() const { return node_ && node_->source; }

 private:
  std::shared_ptr<detail::ListenerNode> node_;
};

// What a view implements to hear that a provider it watches has changed (see ConsumerRef).
class ProviderSubscriber {
 public:
  virtual void providersChanged() = 0;

 protected:
  ~ProviderSubscriber() = default;
};

namespace detail {

// The listener a `listen` call makes: on a provider, called with (previous value or nullptr, value); on a
// selection, with (previous pick or nullptr, pick). A callback taking only the new value is accepted too.
template <typename L, typename F>
std::shared_ptr<ListenerNode> makeListener(const L& listenable, typename L::Origin::Element& source, F&& onChange) {
  if constexpr (L::selective) {
    using R = typename L::Picked;
    typename SelectListener<R>::OnChange callback;
    if constexpr (std::is_invocable_v<F&, const R*, const R&>) {
      callback = std::forward<F>(onChange);
    } else {
      callback = [fn = std::forward<F>(onChange)](const R*, const R& next) { fn(next); };
    }
    auto node = std::make_shared<SelectListener<R>>(
        [listenable](ElementBase& e) { return listenable.pick(static_cast<typename L::Origin::Element&>(e)); },
        [listenable](const R& a, const R& b) { return listenable.same(a, b); }, std::move(callback));
    source.ensureFresh();
    node->prime(source);
    return node;
  } else {
    using V = typename L::Origin::Element::ValueType;
    typename ValueListener<V>::OnChange callback;
    if constexpr (std::is_invocable_v<F&, const V*, const V&>) {
      callback = std::forward<F>(onChange);
    } else {
      callback = [fn = std::forward<F>(onChange)](const V*, const V& next) { fn(next); };
    }
    source.ensureFresh();
    return std::make_shared<ValueListener<V>>(std::move(callback));
  }
}

// Calls a fresh listener once with the current value, as `listen(..., fireImmediately)` asks.
template <typename L>
void fireNow(const L&, typename L::Origin::Element& source, ListenerNode& node) {
  if constexpr (L::selective) {
    auto& select = static_cast<SelectListener<typename L::Picked>&>(node);
    if (select.last()) select.fire(nullptr, *select.last());
  } else {
    using V = typename L::Origin::Element::ValueType;
    if (const V* value = source.currentPtr()) static_cast<ValueListener<V>&>(node).call(nullptr, *value);
  }
}

template <typename P>
concept Family = requires(const P& p) { p.familyOrigin(); };

}  // namespace detail

class Container {
 public:
  explicit Container(std::vector<Override> overrides = {});
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // The value of a provider (or a selection, `.notifier()`, `.future()`), created and built when needed.
  template <typename L>
  decltype(auto) read(const L& listenable) {
    return listenable.extract(elementOf(listenable.origin()));
  }

  // Calls `onChange(previous, next)` after each delivered change until the subscription ends.
  template <typename L, typename F>
  [[nodiscard]] ProviderSubscription listen(const L& listenable, F&& onChange, bool fireImmediately = false) {
    auto& source = elementOf(listenable.origin());
    auto node = detail::makeListener(listenable, source, std::forward<F>(onChange));
    source.addListener(node);
    if (fireImmediately) detail::fireNow(listenable, source, *node);
    return ProviderSubscription(std::move(node));
  }

  // Marks a provider, a family member or every member of a family out of date.
  template <typename P>
  void invalidate(const P& provider) {
    if constexpr (detail::Family<P>) {
      invalidateOrigin(provider.familyOrigin());
    } else {
      if (auto* element = find(provider.key())) element->invalidate();
    }
  }

  // Whether the provider has been created (and not disposed).
  template <typename P>
  bool exists(const P& provider) const {
    return findConst(provider.key()) != nullptr;
  }
  std::size_t size() const { return elements_.size(); }

  // Delivers pending changes now: rebuilds out-of-date observed providers, calls listeners, disposes
  // auto-dispose providers nobody observes. Runs by itself after the current loop step.
  void flush();
  bool flushPending() const { return !dirty_.empty() || !changed_.empty() || !disposeChecks_.empty(); }

  // The element of a provider handle, created on first use (an override may supply its recipe).
  template <typename H>
  typename H::Element& elementOf(const H& handle) {
    using E = typename H::Element;
    if (auto* found = find(handle.key())) return static_cast<E&>(*found);
    auto recipe = handle.recipe();
    if (const Override* replacement = overrideFor(handle.key())) {
      recipe = std::static_pointer_cast<const typename H::Recipe>(replacement->recipeFor(handle.key()));
    }
    checkUsable();
    const std::optional<std::size_t> limit = handle.key().arg ? recipe->options.familyLimit : std::nullopt;
    auto& adopted = static_cast<E&>(adopt(std::make_unique<E>(*this, handle.key(), std::move(recipe))));
    if (limit) limitFamily(adopted, *limit);
    return adopted;
  }

 private:
  friend class ElementBase;

  ElementBase* find(const detail::ProviderKey& key);
  const ElementBase* findConst(const detail::ProviderKey& key) const;
  const Override* overrideFor(const detail::ProviderKey& key) const;
  ElementBase& adopt(std::unique_ptr<ElementBase> element);
  void checkUsable() const;
  void invalidateOrigin(const void* origin);
  // Queues for disposal the oldest unobserved members of `fresh`'s family beyond `limit`.
  void limitFamily(const ElementBase& fresh, std::size_t limit);

  void queueDirty(ElementBase& element);
  void queueChange(ElementBase& element);
  void queueDisposeCheck(ElementBase& element);
  void scheduleFlush();
  void disposeUnobserved();
  void beginBuild(ElementBase& element);
  void endBuild();
  bool mustDeferWrite(const ElementBase& target) const;
  void deferWrite(std::function<void()> write);

  std::unordered_map<detail::ProviderKey, std::unique_ptr<ElementBase>, detail::ProviderKeyHash> elements_;
  std::vector<Override> overrides_;
  std::deque<ElementBase*> dirty_;
  std::vector<ElementBase*> changed_;
  std::vector<ElementBase*> disposeChecks_;
  std::vector<ElementBase*> buildStack_;
  std::vector<std::function<void()>> deferredWrites_;
  std::uint64_t nextSequence_ = 0;
  bool flushScheduled_ = false;
  bool flushing_ = false;
  bool destroying_ = false;
  async::Lifetime lifetime_;
};

// A provider's handle on the container, given to its build. Copyable: a notifier may keep it. After the
// provider is disposed every use but `mounted()` fails with async::StateError.
class Ref {
 public:
  explicit Ref(std::shared_ptr<detail::RefCore> core) : core_(std::move(core)) {}

  // Reads a provider and rebuilds this one when it changes (a selection: when the pick changes).
  template <typename L>
  decltype(auto) watch(const L& listenable) const {
    ElementBase& self = element();
    auto& source = self.container().elementOf(listenable.origin());
    if (!core_->stale) {
      if constexpr (L::selective) {
        // Called by the source as it delivers a change, so the source is there.
        auto node = detail::makeListener(listenable, source, [core = core_, from = &source](const auto*, const auto&) {
          if (auto* element = core->live(); element && !core->stale) {
            if (from->passesScope()) element->leaveScope();
            element->invalidate();
          }
        });
        source.addListener(node);
        self.adoptListening(std::move(node));
      } else {
        source.ensureFresh();
        self.addDependency(source);
      }
    }
    return listenable.extract(source);
  }

  // Reads without depending on it.
  template <typename L>
  decltype(auto) read(const L& listenable) const {
    return element().container().read(listenable);
  }

  // Listens until this provider rebuilds or is disposed. A build that was overtaken does not listen.
  template <typename L, typename F>
  void listen(const L& listenable, F&& onChange, bool fireImmediately = false) const {
    ElementBase& self = element();
    if (core_->stale) return;
    auto& source = self.container().elementOf(listenable.origin());
    auto node = detail::makeListener(listenable, source, std::forward<F>(onChange));
    source.addListener(node);
    self.adoptListening(node);
    if (fireImmediately) detail::fireNow(listenable, source, *node);
  }

  template <typename P>
  void invalidate(const P& provider) const {
    element().container().invalidate(provider);
  }
  // Rebuilds this provider (in the next flush, or at its next read).
  void invalidateSelf() const { element().invalidate(); }
  // Runs `fn` when this provider rebuilds or is disposed (at once for a build that was overtaken).
  void onDispose(std::function<void()> fn) const {
    if (!core_->live() || core_->stale) {
      fn();
      return;
    }
    element().addDisposer(std::move(fn));
  }

  // The provider still exists and this is its current build.
  bool mounted() const { return core_->live() && !core_->stale; }
  Container& container() const { return element().container(); }

 private:
  ElementBase& element() const {
    auto* element = core_->live();
    if (!element) throw async::StateError("a provider's ref was used after the provider was disposed");
    return *element;
  }
  std::shared_ptr<detail::RefCore> core_;
};

// A view's handle on the container. The view calls beginBuild/endBuild around its build; watches made in
// a build last until the end of the next one, and a change of any of them calls
// `subscriber.providersChanged()` once until the next build.
class ConsumerRef {
 public:
  ConsumerRef(Container& container, ProviderSubscriber& subscriber) : container_(container), subscriber_(subscriber) {}
  ~ConsumerRef() { clear(); }
  ConsumerRef(const ConsumerRef&) = delete;
  ConsumerRef& operator=(const ConsumerRef&) = delete;

  void beginBuild() {
    ++epoch_;
    notified_ = false;
  }
  // Ends the watches the last build did not renew.
  void endBuild();
  // Ends every watch (the view is unmounted).
  void clear();

  template <typename L>
  decltype(auto) watch(const L& listenable) {
    auto& source = container_.elementOf(listenable.origin());
    if constexpr (L::selective) {
      auto node = detail::makeListener(listenable, source, [this](const auto*, const auto&) { onChange(); });
      source.addListener(node);
      watches_.push_back(Watch{&source, std::move(node), epoch_, true});
    } else {
      source.ensureFresh();
      renewOrAdd(source);
    }
    return listenable.extract(source);
  }

  template <typename L>
  decltype(auto) read(const L& listenable) {
    return container_.read(listenable);
  }
  template <typename L, typename F>
  [[nodiscard]] ProviderSubscription listen(const L& listenable, F&& onChange, bool fireImmediately = false) {
    return container_.listen(listenable, std::forward<F>(onChange), fireImmediately);
  }
  template <typename P>
  void invalidate(const P& provider) {
    container_.invalidate(provider);
  }

  Container& container() const { return container_; }
  std::size_t watchCount() const { return watches_.size(); }

 private:
  struct Watch {
    ElementBase* source;
    std::shared_ptr<detail::ListenerNode> node;
    std::uint64_t epoch;
    bool selective;
  };
  void renewOrAdd(ElementBase& source);
  void onChange();

  Container& container_;
  ProviderSubscriber& subscriber_;
  std::vector<Watch> watches_;
  std::uint64_t epoch_ = 0;
  bool notified_ = false;
};

}  // namespace state
