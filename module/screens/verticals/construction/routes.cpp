// Construction: the dashboard, projects, certificates and wage sheets.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/construction/certificate_screen.hpp"
#include "screens/verticals/construction/construction_screen.hpp"
#include "screens/verticals/construction/project_screen.hpp"
#include "screens/verticals/construction/wage_sheet_screen.hpp"

namespace pos_routes {

namespace {

// The dashboard, projects and certificates pages are one ConstructionScreen opened with tab 0, 1
// or 2, while a single project, certificate or wage sheet has a screen of its own, opened by the
// id in its path.
void addConstruction(RouteTable& table) {
  // Builds the screen for a given tab number, so the numbers passed below have to agree with what
  // ConstructionScreen takes as "tab".
  auto construction = byArgument<int>(M::construction, screenName<ConstructionScreen>(), "tab");
  table.redirect(173, "/verticals/construction", "", "/verticals/construction/dashboard");
  table.page(174, "/verticals/construction/dashboard", "vertical-construction",
             withWebsiteRequests("construction", construction(0)));
  table.page(175, "/verticals/construction/projects", "vertical-construction-projects", construction(1));
  // An id that does not read as a number becomes projectId 0 and the screen still opens;
  // "/projects/12" gives projectId 12, and the page starts on tab 0.
  table.page(176, "/verticals/construction/projects/:id", "vertical-construction-project", [](const State& s) {
    return screen(M::construction, screenName<ProjectScreen>(), {arg("projectId", pathNumber(s, "id").value_or(0)), arg("tab", 0)});
  });
  table.page(177, "/verticals/construction/certificates", "vertical-construction-billing", construction(2));
  table.page(178, "/verticals/construction/certificates/:id", "vertical-construction-certificate",
             recordOrZero(M::construction, screenName<CertificateScreen>(), "certificateId"));
  table.page(179, "/verticals/construction/wage-sheets/:id", "vertical-construction-wage-sheet",
             recordOrZero(M::construction, screenName<WageSheetScreen>(), "wageSheetId"));
}

// Hands addConstruction over for the business shell; nothing else in this file refers to the
// function.
const RouteRegistration kConstructionRoutes{RouteShell::business, addConstruction};

}  // namespace

}  // namespace pos_routes
