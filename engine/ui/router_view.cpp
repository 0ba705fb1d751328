#include "ui/router_view.hpp"

#include <map>
#include <string>

#include "ui/layout.hpp"
#include "ui/text.hpp"

namespace ui {

namespace {
// A page keyed by its stack entry, so it keeps its element (and state) while pages come and go above it.
struct RoutePage {
  Key key = {};
  Node child = {};
  Node build(BuildContext&) const { return child; }
};
}  // namespace

void RouterView::initState() { attach(); }

void RouterView::didUpdateProps(const RouterViewProps& old) {
  if (old.router != props().router) attach();
}

void RouterView::dispose() { listening_.cancel(); }

void RouterView::attach() {
  listening_.cancel();
  if (props().router) listening_ = props().router->changes().addListener([this] { setState(); });
}

Node RouterView::build(BuildContext&) {
  AppRouter* router = props().router;
  if (!router) return Node{};
  Nodes layers;
  std::map<std::string, int> chainUses;
  for (const auto& layer : router->layers()) {
    if (layer.popup || layer.pages.empty()) continue;
    Nodes pages;
    for (const auto& entry : layer.pages) {
      Node page = router->buildPage(entry);
      // Without an error page of the application's, the failure's text ("Page not found: /x").
      if (!page && entry.route < 0) page = Center{.child = Text{.text = entry.state.error}};
      pages.push_back(RoutePage{.key = static_cast<std::int64_t>(entry.id),
                                .child = Inherited<RoutePageInfo>{.value = {router, entry.id}, .child = std::move(page)}});
    }
    // Always stacks, so a push or a pop never changes the shape of the tree below.
    Node content = Stack{.fit = StackFit::expand, .children = std::move(pages)};
    const auto& top = layer.pages.back().state;
    for (auto it = layer.shells.rbegin(); it != layer.shells.rend(); ++it) content = router->buildShell(*it, top, content);
    // A layer inside shells is known by its shell chain, so a `go` between pages of one shell keeps the
    // shell's frame and state; a root layer by its first page.
    std::string key = "layer-" + std::to_string(layer.pages.front().id);
    if (!layer.shells.empty()) {
      std::string chain = "shell";
      for (int shell : layer.shells) chain += "-" + std::to_string(shell);
      key = chain + "#" + std::to_string(chainUses[chain]++);
    }
    layers.push_back(RoutePage{.key = std::move(key), .child = std::move(content)});
  }
  return Stack{.fit = StackFit::expand, .children = std::move(layers)};
}

Node routerView(AppRouter& router, Key key) { return view<RouterView>({.router = &router}, std::move(key)); }

}  // namespace ui
