/*
 * Picks or creates the provider container for a subtree and passes it down as an inherited value,
 * paired with a share of its ownership, which containerOf and the consumer views look up.
 */
#include "ui/consumer_view.hpp"

namespace ui {

void ProviderScope::initState() {
  if (props().shared) {
    owned_ = props().shared;
  } else if (!props().container) {
    owned_ = std::make_shared<state::Container>(props().overrides);
  }
}

state::Container& ProviderScope::container() const { return props().container ? *props().container : *owned_; }

Node ProviderScope::build(BuildContext& context) {
  std::shared_ptr<state::Container> owner = owned_;
  // A container given by pointer must not travel with this scope's own share. The owner comes from
  // the nearest scope above, and only if that holds the same container; otherwise it stays null.
  if (props().container) {
    owner.reset();
    const auto* above = context.find<ProviderContainerRef>();
    if (above && above->container == props().container) owner = above->owner;
  }
  return Inherited<ProviderContainerRef>{.value = {&container(), std::move(owner)}, .child = props().child};
}

Node providerScope(Node child, std::vector<state::Override> overrides) {
  return view<ProviderScope>({.overrides = std::move(overrides), .child = std::move(child)});
}

state::Container& containerOf(BuildContext& context) {
  auto* scope = context.find<ProviderContainerRef>();
  if (!scope || !scope->container) throw async::StateError("no provider scope above this view");
  return *scope->container;
}

Node Consumer::build(BuildContext& context) {
  return props().builder ? props().builder(context, ref()) : Node{};
}

Node consumer(std::function<Node(BuildContext&, state::ConsumerRef&)> builder, Key key) {
  return view<Consumer>({.builder = std::move(builder)}, std::move(key));
}

}  // namespace ui
