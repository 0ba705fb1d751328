#include "screens/shared/page_navigation.hpp"

#include "core/widgets/opener_scope.hpp"
#include "ui/router_view.hpp"

void goFromPage(ui::BuildContext& context, const std::string& location) {
  if (auto* router = routerOf(context)) router->go(location);
}

void pushFromPage(ui::BuildContext& context, const std::string& location) {
  if (auto* router = routerOf(context)) async::spawn(router->push(location), "push");
}

void closePage(ui::BuildContext& context) { closePageOr(context, "/auth/login"); }

void closePageOr(ui::BuildContext& context, const std::string& fallback, std::any result) {
  // A page pushed over this one since it began (while its save ran) stays on top: this page leaves from
  // under it, where a plain pop would close the newer page instead.
  if (const auto* page = context.find<ui::RoutePageInfo>();
      page && page->router && !page->router->topPopup() && !page->router->isCurrent(page->pageId) &&
      page->router->remove(page->pageId, result)) {
    return;
  }
  auto* router = routerOf(context);
  if (router && !router->pop(std::move(result))) router->go(fallback);
}
