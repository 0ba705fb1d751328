#include "ui/consumer_view.hpp"

namespace ui {

void ProviderScope::initState() {
  if (!props().container) owned_ = std::make_unique<state::Container>(props().overrides);
}

state::Container& ProviderScope::container() const { return props().container ? *props().container : *owned_; }

Node ProviderScope::build(BuildContext&) {
  return Inherited<ProviderContainerRef>{.value = {&container()}, .child = props().child};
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
