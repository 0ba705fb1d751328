// The farm workspaces.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/agribusiness/agribusiness_screen.hpp"

namespace pos_routes {

namespace {

void addAgribusiness(RouteTable& table) {
  // Makes the page builder for one workspace. The name is kept as a bare pointer until the route
  // is opened, so it must be a string literal or live as long. With withTab false, a "tab" in the
  // query is ignored.
  auto workspace = [](const char* name, bool withTab = true) {
    return [name, withTab](const State& s) {
      return screen<AgribusinessScreen>(M::agribusiness,
                                        {arg("key", name), arg("tab", withTab ? queryText(s, "tab") : std::nullopt)});
    };
  };
  const std::string base = "/verticals/agribusiness/";
  table.page(206, base + "dashboard", "vertical-agribusiness", workspace("", false));
  table.redirect(207, base + "getting-started", "vertical-agribusiness-getting-started", base + "dashboard");
  // The twelve names take the numbers 208 to 219 in list order, and 220 belongs to sales. A name
  // added to this list would run into that number, and reordering it would renumber the pages.
  int no = 208;
  for (const char* name : {"crops", "livestock", "poultry", "dairy", "aquaculture", "beekeeping", "mushrooms",
                           "aggregation", "farm-inputs", "labour", "produce", "extension"}) {
    table.page(no++, base + name, "vertical-agribusiness-" + std::string(name), workspace(name));
  }
  table.page(220, base + "sales", "vertical-agribusiness-sales", withWebsiteRequests("farm", workspace("sales")));
  table.page(221, base + "configuration", "vertical-agribusiness-configuration", workspace("configuration", false));
  table.page(222, base + "reports", "vertical-agribusiness-reports", workspace("reports"));
  // Old paths that now open a workspace on a tab.
  table.redirect(223, base + "seasons", "", base + "farms?tab=Seasons");
  // The space in the tab title is percent-encoded because it travels in the query, where the
  // workspace builder reads "tab".
  table.redirect(224, base + "activities", "", base + "crops?tab=Field%20work");
  table.redirect(225, base + "harvests", "", base + "crops?tab=Harvests");
  table.page(226, base + "planning", "vertical-agribusiness-planning", workspace("planning"));
  table.page(227, base + "farms", "vertical-agribusiness-farms", workspace("farms"));
  table.page(228, base + "farmers", "vertical-agribusiness-farmers", workspace("farmers"));
}

// Hands addAgribusiness over by pointer when this constant is initialised; nothing here calls it
// by name.
const RouteRegistration kAgribusinessRoutes{RouteShell::business, addAgribusiness};

}  // namespace

}  // namespace pos_routes
