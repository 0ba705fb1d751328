#pragma once
// The frame of the pages of one payroll record (a pay run, a payslip): the staff page frame under its own
// snack bar host, with a back arrow that goes back in the history or, without one, to the payroll page;
// a skeleton while the record loads and the failure's text when it cannot.
//
//   return payrollDetailFrame<PayRun>(context(), detail, {.key = "pay-run", .title = title, ...},
//                                     [&](const PayRun& run) { return loaded(context, run); });

#include <functional>
#include <string>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "state/async_value.hpp"
#include "ui/action_bar.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

struct PayrollDetailFrame {
  std::string key = {};            // "<key>-page", "-back", "-loading", "-failed"
  std::string title = {};
  std::string backTooltip = "Back";
  std::string failureTitle = {};
  ui::Nodes actions = {};          // after the back arrow
};

// Back in the history when there is a page to go back to, else "/staff/payroll".
void payrollDetailBack(ui::BuildContext& context);

ui::Node payrollDetailPage(ui::BuildContext& context, PayrollDetailFrame frame, ui::Node body);
ui::Node payrollDetailLoading(ui::BuildContext& context, const std::string& key);
ui::Node payrollDetailFailed(const std::string& key, const std::string& title, const std::string& message);

// The header card of a payroll record's page, keyed `key` + "-header": the period in bold (`key` + "-period")
// over its details line (`detailsKey`) with the status pill (`key` + "-status") at the right, then the
// `extra` rows, a progress bar while busy (`key` + "-busy") and the action bar (`key` + "-actions").
struct PayrollHeaderCard {
  std::string key = {};
  std::string period = {};
  double periodSize = 16;
  std::string detailsKey = {};
  std::string details = {};
  std::string status = {};
  std::string statusLabel = {};
  ui::Nodes extra = {};
  bool busy = false;
  std::vector<ui::BarAction> actions = {};
  int maxVisible = 3;
};
ui::Node payrollHeaderCard(ui::BuildContext& context, PayrollHeaderCard header);

// The bar actions of a page's action items (label, icon, primary, enabled, and `destructive` where the item
// has one); an enabled one runs `perform` with its action.
template <typename Item, typename Perform>
std::vector<ui::BarAction> payrollBarActions(const std::vector<Item>& items, Perform perform) {
  std::vector<ui::BarAction> bar;
  for (const Item& item : items) {
    ui::BarAction action{.label = item.label, .icon = item.icon, .primary = item.primary};
    if constexpr (requires { item.destructive; }) action.destructive = item.destructive;
    if (item.enabled) action.onPressed = [perform, chosen = item.action] { perform(chosen); };
    bar.push_back(std::move(action));
  }
  return bar;
}

template <typename T>
ui::Node payrollDetailFrame(ui::BuildContext& context, const state::AsyncValue<T>& value, PayrollDetailFrame frame,
                            const std::function<ui::Node(const T&)>& loaded) {
  ui::Node body = value.when([&](const T& record) -> ui::Node { return loaded(record); },
                             [&](std::exception_ptr, const std::string& message) -> ui::Node {
                               return payrollDetailFailed(frame.key, frame.failureTitle, message);
                             },
                             [&]() -> ui::Node { return payrollDetailLoading(context, frame.key); });
  return payrollDetailPage(context, std::move(frame), std::move(body));
}
