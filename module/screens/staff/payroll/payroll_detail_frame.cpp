#include "screens/staff/payroll/payroll_detail_frame.hpp"

#include "core/widgets/opener_scope.hpp"

void payrollDetailBack(ui::BuildContext& context) {
  auto* router = routerOf(context);
  if (!router) return;
  if (router->canPop()) {
    router->pop();
  } else {
    router->go("/staff/payroll");
  }
}

ui::Node payrollDetailPage(ui::BuildContext& context, PayrollDetailFrame frame, ui::Node body) {
  ui::BuildContext* at = &context;
  ui::Nodes actions{ui::IconButton{.key = frame.key + "-back", .icon = "arrow_back",
                                   .onPressed = [at] { payrollDetailBack(*at); }, .tooltip = frame.backTooltip}};
  for (auto& action : frame.actions) actions.push_back(std::move(action));
  return ui::SnackBarHost{.child = HeaderCardPage{.key = frame.key + "-page", .title = frame.title, .actions = std::move(actions),
                                                  .body = std::move(body)}};
}

ui::Node payrollDetailLoading(ui::BuildContext& context, const std::string& key) {
  return ui::Box{.key = key + "-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}};
}

ui::Node payrollDetailFailed(const std::string& key, const std::string& title, const std::string& message) {
  return StaffEmptyState{.key = key + "-failed", .icon = "error_outline", .title = title, .message = withoutExceptionPrefix(message)};
}
