/*
 * Builds the pieces that payrollDetailFrame assembles for one payroll record: the loading, failure
 * or loaded body is chosen first, then payrollDetailPage puts it under the title, the back arrow
 * and a snack bar host. The header card comes from a separate call. No state is kept between
 * calls, so the nodes depend on the arguments and the context alone.
 */
#include "screens/staff/payroll/payroll_detail_frame.hpp"

#include "core/widgets/opener_scope.hpp"

// Does nothing when the context has no router. A page reached straight by its path has no history
// to pop, so the arrow leads to the payroll page instead of staying dead.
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
  // The press handler runs after this function has returned, so it keeps the context's address;
  // the context must outlive the button.
  ui::BuildContext* at = &context;
  ui::Nodes actions{ui::IconButton{.key = frame.key + "-back", .icon = "arrow_back",
                                   .onPressed = [at] { payrollDetailBack(*at); }, .tooltip = frame.backTooltip}};
  // The frame was passed by value, so its actions can be moved out; the arrow is already in the
  // list and stays first.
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

ui::Node payrollHeaderCard(ui::BuildContext& context, PayrollHeaderCard header) {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  Nodes rows{Row{.gap = 12,
                 .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.child = Column{
                                  .gap = 4,
                                  .crossAxisAlignment = CrossAxisAlignment::start,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.key = header.key + "-period",
                                                    .text = header.period,
                                                    .style = {.size = header.periodSize, .weight = 700, .color = theme.colors.onSurface}},
                                               Text{.key = header.detailsKey, .text = header.details,
                                                    .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                              StatusPill{.key = header.key + "-status", .status = header.status, .label = header.statusLabel}}}};
  for (auto& row : header.extra) rows.push_back(std::move(row));
  if (header.busy) rows.push_back(LinearProgress{.key = header.key + "-busy"});
  // The bar is added even when there are no actions, and after the busy line, so it stays the last
  // row.
  rows.push_back(ActionBar{.key = header.key + "-actions", .actions = std::move(header.actions), .maxVisible = header.maxVisible,
                           .alignment = BarAlignment::end});
  return Box{.key = header.key + "-header", .padding = EdgeInsets::all(16), .color = card.color, .border = card.border,
             .radius = BorderRadius::all(8),
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}
