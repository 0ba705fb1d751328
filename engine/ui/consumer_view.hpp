#pragma once
// Views that watch providers, and the scope that holds the provider container.
//
//   runApp(ui::providerScope(ui::view<RootView>()));
//
//   class CustomerListScreen : public ui::ConsumerStatefulView {
//     ui::Node build(ui::BuildContext&) override {
//       const auto& customers = watch(customersProvider);      // rebuilds when it changes
//       return ui::Button{.label = "Refresh", .onPressed = [this] { invalidate(customersProvider); }};
//     }
//   };
//
// A view rebuilds at most once per frame however many watched providers changed. Watches not renewed by
// a build end after the step, so an auto-dispose provider unwatched and watched again in one rebuild stays.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "state/provider.hpp"
#include "ui/view.hpp"

namespace ui {

// What the scope provides to the views below it: the container, and the share of its ownership that keeps
// it alive (none for a container owned outside every scope, which outlives the views).
struct ProviderContainerRef {
  state::Container* container = nullptr;
  std::shared_ptr<state::Container> owner = {};
  bool operator==(const ProviderContainerRef&) const = default;
};

struct ProviderScopeProps {
  // Replacements for tests; used when the scope makes its own container.
  std::vector<state::Override> overrides = {};
  // A container owned elsewhere; without one the scope owns a container for its lifetime. When it is the
  // container of the scope above, that scope's share of it is passed on.
  state::Container* container = nullptr;
  // A container this scope keeps alive with its other holders (a pop-up with the scope that opened it).
  std::shared_ptr<state::Container> shared = {};
  Node child = {};
};

class ProviderScope final : public StatefulViewOf<ProviderScopeProps> {
 public:
  state::Container& container() const;
  Node build(BuildContext& context) override;

 protected:
  void initState() override;

 private:
  std::shared_ptr<state::Container> owned_;
};

Node providerScope(Node child, std::vector<state::Override> overrides = {});

// The container of the nearest scope above `context` (without depending on it); fails when there is none.
state::Container& containerOf(BuildContext& context);

// Watching for a stateful view; `Base` is StatefulView or StatefulViewOf<Props>.
template <typename Base>
class ConsumerViewBase : public Base, private state::ProviderSubscriber {
 protected:
  // The provider's value; this view rebuilds when it (or the selected part) changes.
  template <typename L>
  decltype(auto) watch(const L& listenable) {
    return consumer().watch(listenable);
  }
  template <typename L>
  decltype(auto) read(const L& listenable) {
    return consumer().read(listenable);
  }
  // Listens until the subscription is dropped (keep it as a member; the view's end drops it).
  template <typename L, typename F>
  [[nodiscard]] state::ProviderSubscription listen(const L& listenable, F&& onChange, bool fireImmediately = false) {
    return consumer().listen(listenable, std::forward<F>(onChange), fireImmediately);
  }
  template <typename P>
  void invalidate(const P& provider) {
    consumer().invalidate(provider);
  }
  state::Container& container() { return consumer().container(); }
  // The ref itself, for helpers that take one.
  state::ConsumerRef& ref() { return consumer(); }

  void willBuild() override {
    // Depends on the scope, so a scope that changes its container rebuilds this view with the new one.
    useScope(this->context().template inherit<ProviderContainerRef>());
    consumer_->beginBuild();
    if (sweepPosted_) return;
    sweepPosted_ = true;
    async::Loop::current().post([alive = std::weak_ptr<bool>(sweepGuard_), this] {
      if (!alive.lock()) return;
      sweepPosted_ = false;
      if (consumer_) consumer_->endBuild();
    });
  }
  void willUnmount() override {
    if (consumer_) consumer_->clear();
    consumer_.reset();
    sweepGuard_.reset();
  }

 private:
  void providersChanged() override { this->markNeedsBuild(); }

  state::ConsumerRef& consumer() {
    if (!consumer_) useScope(this->context().template find<ProviderContainerRef>());
    return *consumer_;
  }
  void useScope(const ProviderContainerRef* scope) {
    if (!scope || !scope->container) throw async::StateError("a view uses providers without a provider scope above it");
    if (consumer_ && &consumer_->container() == scope->container) return;
    state::ProviderSubscriber& subscriber = *this;
    consumer_ = std::make_unique<state::ConsumerRef>(*scope->container, subscriber);
  }

  std::unique_ptr<state::ConsumerRef> consumer_;
  std::shared_ptr<bool> sweepGuard_ = std::make_shared<bool>(true);
  bool sweepPosted_ = false;
};

// A view with its own state that watches providers.
using ConsumerStatefulView = ConsumerViewBase<StatefulView>;
template <typename P>
using ConsumerStatefulViewOf = ConsumerViewBase<StatefulViewOf<P>>;
// A view that only shows provider values (no state of its own); the same machinery.
using ConsumerView = ConsumerViewBase<StatefulView>;
template <typename P>
using ConsumerViewOf = ConsumerViewBase<StatefulViewOf<P>>;

struct ConsumerProps {
  std::function<Node(BuildContext&, state::ConsumerRef&)> builder = {};
};

// An inline piece that watches providers: `ui::consumer([](auto& context, auto& ref) {...})`.
class Consumer final : public ConsumerViewOf<ConsumerProps> {
 public:
  Node build(BuildContext& context) override;
};

Node consumer(std::function<Node(BuildContext&, state::ConsumerRef&)> builder, Key key = {});

}  // namespace ui
