// The approval workflows: the page of one workflow instance.

#include "screens/shared/route_table.hpp"
#include "screens/workflows/workflow_detail_screen.hpp"

namespace pos_routes {

using M = ScreenModule;

namespace {

void addWorkflowRoutes(RouteTable& table) {
  // After "/workflows/audit" (146), so "audit" is never taken for an instance.
  table.page(147, "/workflows/:id", "workflow-detail", [](const State& s) {
    return screen<WorkflowDetailScreen>(M::workflows, {arg("workflowId", s.param("id"))});
  });
}

const RouteRegistration kWorkflowRoutes{RouteShell::business, addWorkflowRoutes};

}  // namespace

}  // namespace pos_routes
