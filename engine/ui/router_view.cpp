#include "ui/router_view.hpp"

#include <map>
#include <string>

#include "async/task.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace ui {

namespace {
// A page keyed by its stack entry, so it keeps its element (and state) while pages come and go above it.
struct RoutePage {
  Key key = {};
  Node child = {};
  Node build(BuildContext&) const { return child; }
};
}  // namespace

void RouterView::initState() {
  attach();
  escapeHandler_ = context().engine().addEscapeHandler([this] { return escape(); });
}

bool RouterView::escape() {
  AppRouter* router = props().router;
  if (!router) return false;
  int pages = 0;
  for (const auto& layer : router->layers()) {
    if (!layer.popup) pages += int(layer.pages.size());
  }
  // Only a pop-up or a pushed page: Escape never walks back through the history.
  if (!router->topPopup() && pages < 2) return false;
  async::spawn(router->backDispatcher().dispatch(), "escape");
  return true;
}

void RouterView::didUpdateProps(const RouterViewProps& old) {
  if (old.router != props().router) attach();
}

void RouterView::dispose() {
  listening_.cancel();
  context().engine().removeEscapeHandler(escapeHandler_);
}

void RouterView::attach() {
  listening_.cancel();
  if (props().router) listening_ = props().router->changes().addListener([this] { setState(); });
}

Node RouterView::build(BuildContext& context) {
  AppRouter* router = props().router;
  if (!router) return Node{};
  const Color background = context.theme().scaffoldBackground;
  const std::vector<AppRouter::Layer>& all = router->layers();
  std::size_t topLayer = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i].popup && !all[i].pages.empty()) topLayer = i;
  }
  Nodes layers;
  std::map<std::string, int> chainUses;
  for (std::size_t l = 0; l < all.size(); ++l) {
    const auto& layer = all[l];
    if (layer.popup || layer.pages.empty()) continue;
    const bool firstLayer = layers.empty();
    Nodes pages;
    for (std::size_t i = 0; i < layer.pages.size(); ++i) {
      const auto& entry = layer.pages[i];
      Node page = router->buildPage(entry);
      // Without an error page of the application's, the failure's text ("Page not found: /x").
      if (!page && entry.route < 0) page = Center{.child = Text{.text = entry.state.error}};
      page = Inherited<RoutePageInfo>{.value = {router, entry.id}, .child = std::move(page)};
      // A page pushed over another hides it and takes every point over it.
      if (i > 0) page = Box{.color = background, .child = std::move(page)};
      // Only the top page takes the focus; a covered one gets its focus back when it is uncovered.
      const bool covered = l != topLayer || i + 1 != layer.pages.size();
      pages.push_back(RoutePage{.key = static_cast<std::int64_t>(entry.id),
                                .child = ExcludeFocus{.excluding = covered, .child = std::move(page)}});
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
    if (!firstLayer) content = Box{.color = background, .child = std::move(content)};
    layers.push_back(RoutePage{.key = std::move(key), .child = std::move(content)});
  }
  return Stack{.fit = StackFit::expand, .children = std::move(layers)};
}

Node routerView(AppRouter& router, Key key) { return view<RouterView>({.router = &router}, std::move(key)); }

}  // namespace ui
