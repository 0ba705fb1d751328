/*
 * Builds the card of one payslip from the values in the struct, with no state of its own. The
 * card's content is made inside a LayoutBuilder, since the number of amount columns depends on the
 * width the row is given. The card is wrapped in a tap area if there is a tap handler, then in a
 * bottom margin that separates it from the next row.
 */
#include "screens/staff/payroll/payslip_row.hpp"

#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/payroll/pay_run_rules.hpp"

namespace {

ui::Node payslipRowAmount(ui::BuildContext& context, const std::string& label, double amount, bool strong) {
  const ui::Theme& theme = context.theme();
  return ui::SizedBox{
      .width = 120,
      .child = ui::Column{.gap = 2,
                          .crossAxisAlignment = ui::CrossAxisAlignment::end,
                          .mainAxisSize = ui::MainAxisSize::min,
                          .children = {ui::Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}, .maxLines = 1},
                                       ui::Text{.text = hrMoney(amount),
                                                .style = {.size = 14, .weight = strong ? 800 : 500, .color = theme.colors.onSurface},
                                                .maxLines = 1}}}};
}

}  // namespace

ui::Node PayslipRow::build(ui::BuildContext& context) const {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  // The builder below captures copies of the slip, texts and handlers, not the struct itself, so
  // it does not depend on this PayslipRow still existing when layout calls it.
  const StaffPayrollPeriod slip = payslip;
  const std::string details = payslipRowDetails(payslip, showPeriod);
  const std::function<void()> remove = onRemove;
  const bool removable = removeEnabled;
  Node face = LayoutBuilder{.builder = [slip, details, remove, removable](BuildContext& c, const Constraints& constraints) -> Node {
    const Theme& t = c.theme();
    Nodes row{Expanded{.child = Column{
                           .gap = 2,
                           .crossAxisAlignment = CrossAxisAlignment::start,
                           .mainAxisSize = MainAxisSize::min,
                           .children = {Text{.text = slip.displayName(), .style = {.size = 14, .weight = 700, .color = t.colors.onSurface},
                                             .maxLines = 1},
                                        Text{.text = details, .style = {.size = 12, .color = t.colors.onSurfaceVariant}, .maxLines = 1}}}}};
    // In a parent that sets no width limit the maximum is no usable number, so 1000 stands in and
    // the row takes the wide form with all three amounts.
    const double width = constraints.hasBoundedWidth() ? constraints.maxWidth : 1000;
    if (payslipRowWide(width)) {
      row.push_back(payslipRowAmount(c, "Gross", slip.grossPay, false));
      row.push_back(payslipRowAmount(c, "Deductions", slip.deductions, false));
    }
    row.push_back(payslipRowAmount(c, "Net pay", slip.netPay, true));
    row.push_back(StatusPill{.status = slip.status, .label = slip.statusDisplay});
    // A handler decides whether the button exists; removeEnabled merely greys it.
    if (remove) {
      row.push_back(IconButton{.key = "payslip-remove", .icon = "person_remove",
                               .onPressed = remove, .enabled = removable, .tooltip = "Remove from pay run"});
    }
    return Row{.gap = 12, .children = std::move(row)};
  }};
  Node body = Box{.padding = EdgeInsets::symmetric(14, 10), .color = card.color, .border = card.border,
                  .radius = BorderRadius::all(8), .child = std::move(face)};
  // The tap area goes inside the outer padding, so the 8 below the card does not react to taps.
  if (onTap) {
    body = Tappable{.onTap = onTap, .label = payslip.displayName(), .hoverColor = theme.colors.primary.withOpacity(0.05),
                    .radius = BorderRadius::all(8), .child = std::move(body)};
  }
  return Box{.padding = EdgeInsets::only(0, 0, 0, 8), .child = std::move(body)};
}
