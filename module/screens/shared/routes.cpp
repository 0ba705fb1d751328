// The pages the route table draws itself.

#include "screens/shared/route_table.hpp"
#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"

namespace pos_routes {

namespace {

// "/workspace/no-access": the business offers no page this user can open.
ui::Node noAccessPage(const RoutePages& pages) {
  // The button's handler outlives this call, so it captures its own copy of the function instead
  // of the `pages` reference.
  auto router = pages.router;
  return ui::Center{.child = ui::Column{
                        .gap = 16,
                        .crossAxisAlignment = ui::CrossAxisAlignment::center,
                        .mainAxisSize = ui::MainAxisSize::min,
                        .children = {ui::Text{.text = "This workspace could not be opened.", .align = ui::TextAlign::center},
                                     ui::Button{.label = "Choose a business",
                                                .onPressed = [router] {
                                                  // The router is asked for at the press, not while
                                                  // the page is drawn; with an empty function the
                                                  // press does nothing.
                                                  if (router) router().go("/auth/tenant-selection");
                                                }}},
                    }};
}

void addSharedRoutes(RouteTable& table) {
  auto pages = table.pages();
  // Added as a ready route because this page is drawn here and has no screen request to build
  // from. The number 2 must stay unique within the table, or take throws.
  table.add(2, Route{.path = "/workspace/no-access",
                     .name = "workspace-no-access",
                     .builder = [pages](const State&) { return noAccessPage(*pages); }});
}

const RouteRegistration kSharedRoutes{RouteShell::business, addSharedRoutes};

}  // namespace

}  // namespace pos_routes
