#include "screens/shared/placeholder_page.hpp"

#include "async/task.hpp"
#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/router_view.hpp"
#include "ui/text.hpp"
#include "ui/view.hpp"

namespace {

constexpr const char* kPlaceholderHeadline = "This part of the program is not available yet.";
constexpr const char* kPlaceholderExplanation =
    "It will come with a later version. Nothing has been changed; go back to carry on where you were.";

}  // namespace

// Tells the user that this part of the program is not available yet, offers the way back, and names the
// route in small print.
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
    ui::Nodes message{
        ui::Text{.text = kPlaceholderHeadline, .style = {.size = 20, .weight = 600}, .align = ui::TextAlign::center},
        ui::Text{.text = kPlaceholderExplanation, .align = ui::TextAlign::center},
    };
    if (router) {
      bar.push_back(ui::IconButton{.key = "placeholder-back", .icon = "arrow_back", .onPressed = back, .tooltip = "Back"});
      message.push_back(ui::Button{.key = "placeholder-go-back", .label = "Go back", .icon = "arrow_back", .onPressed = back});
    }
    // The page's name, small, for a user who reports what they tried to open.
    message.push_back(ui::Text{.text = "Page: " + title, .style = {.size = 12}, .align = ui::TextAlign::center});
    return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                      .children = {ui::Box{.padding = ui::EdgeInsets::all(8), .child = ui::Row{.gap = 8, .children = std::move(bar)}},
                                   ui::Expanded{.child = ui::Center{.child = ui::Column{
                                                    .gap = 12,
                                                    .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                    .mainAxisSize = ui::MainAxisSize::min,
                                                    .children = std::move(message)}}}}};
  }};
}
