#include "core/widgets/opener_scope.hpp"

#include "ui/consumer_view.hpp"

ui::AppRouter* routerOf(ui::BuildContext& context) {
  if (const auto* page = context.find<ui::RoutePageInfo>(); page && page->router) return page->router;
  if (const auto* frame = context.find<FrameRouter>()) return frame->router;
  return nullptr;
}

ui::OverlayBuilder withOpenerScopes(ui::BuildContext& opener, ui::OverlayBuilder builder, ui::AppRouter* router) {
  if (router == nullptr) router = routerOf(opener);
  // The pop-up holds its share of the opener's container, so the container lives as long as the opener's
  // scope or the pop-up, whichever goes last: closing the opener's page under an open sheet leaves the
  // sheet's views on a container that is still there.
  const auto* scope = opener.find<ui::ProviderContainerRef>();
  ui::ProviderContainerRef container = scope ? *scope : ui::ProviderContainerRef{};
  return [router, container = std::move(container), builder = std::move(builder)](ui::BuildContext& context) -> ui::Node {
    return ui::Inherited<ui::ProviderContainerRef>{
        .value = container, .child = ui::Inherited<FrameRouter>{.value = {router}, .child = builder(context)}};
  };
}

std::function<ui::Node(ui::Node)> openerProviders(ui::BuildContext& opener) {
  const ui::ProviderContainerRef* scope = opener.find<ui::ProviderContainerRef>();
  std::shared_ptr<state::Container> keep = scope ? scope->owner : nullptr;
  state::Container* container = scope ? scope->container : nullptr;
  return [keep, container](ui::Node child) -> ui::Node {
    if (keep) return ui::view<ui::ProviderScope>({.shared = keep, .child = std::move(child)});
    return ui::view<ui::ProviderScope>({.container = container, .child = std::move(child)});
  };
}
