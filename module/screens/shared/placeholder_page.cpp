#include "screens/shared/placeholder_page.hpp"

#include "async/task.hpp"
#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/router_view.hpp"
#include "ui/text.hpp"
#include "ui/view.hpp"

ui::Node placeholderPage(const ScreenRequest& request) {
  const std::string title = request.route;
  return ui::Builder{.builder = [title](ui::BuildContext& context) -> ui::Node {
    // The back action of the window (a pushed page closes, else the previous page or home), so the page
    // is never a dead end.
    const ui::RoutePageInfo* page = context.find<ui::RoutePageInfo>();
    ui::AppRouter* router = page ? page->router : nullptr;
    auto back = [router] {
      if (router) async::spawn(router->backDispatcher().dispatch(), "placeholder back");
    };
    ui::Nodes bar;
    if (router) bar.push_back(ui::IconButton{.key = "placeholder-back", .icon = "arrow_back", .onPressed = back, .tooltip = "Back"});
    return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                      .children = {ui::Box{.padding = ui::EdgeInsets::all(8), .child = ui::Row{.gap = 8, .children = std::move(bar)}},
                                   ui::Expanded{.child = ui::Center{.child = ui::Text{.text = title, .style = {.size = 20}}}}}};
  }};
}
