// The approval workflows: the inbox, the activity log, the page of one workflow instance and the
// workflows' settings.

#include "screens/shared/route_table.hpp"
#include "screens/workflows/workflow_audit_screen.hpp"
#include "screens/workflows/workflow_detail_screen.hpp"
#include "screens/workflows/workflow_settings_screen.hpp"
#include "screens/workflows/workflows_screen.hpp"

namespace pos_routes {

namespace {

void addWorkflowRoutes(RouteTable& table) {
  table.page(145, "/workflows", "workflows", screen<WorkflowsScreen>(M::workflows));
  table.page(146, "/workflows/audit", "workflow-audit", screen<WorkflowAuditScreen>(M::workflows));
  // After "/workflows/audit" (146), so "audit" is never taken for an instance.
  table.page(147, "/workflows/:id", "workflow-detail", [](const State& s) {
    return screen<WorkflowDetailScreen>(M::workflows, {arg("workflowId", s.param("id"))});
  });
  table.page(69, "/settings/workflows", "workflow-settings", screen<WorkflowSettingsScreen>(M::workflows));
}

const RouteRegistration kWorkflowRoutes{RouteShell::business, addWorkflowRoutes};

}  // namespace

}  // namespace pos_routes
