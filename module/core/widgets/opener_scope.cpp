#include "core/widgets/opener_scope.hpp"

#include "ui/consumer_view.hpp"

ui::AppRouter* routerOf(ui::BuildContext& context) {
  if (const auto* page = context.find<ui::RoutePageInfo>(); page && page->router) return page->router;
  if (const auto* frame = context.find<FrameRouter>()) return frame->router;
  return nullptr;
}

ui::OverlayBuilder withOpenerScopes(ui::BuildContext& opener, ui::OverlayBuilder builder, ui::AppRouter* router) {
  if (router == nullptr) router = routerOf(opener);
  const auto* scope = opener.find<ui::ProviderContainerRef>();
  state::Container* container = scope ? scope->container : nullptr;
  return [router, container, builder = std::move(builder)](ui::BuildContext& context) -> ui::Node {
    return ui::Inherited<ui::ProviderContainerRef>{
        .value = {container}, .child = ui::Inherited<FrameRouter>{.value = {router}, .child = builder(context)}};
  };
}
