#pragma once
// The frame of the pages of one payroll record (a pay run, a payslip): the staff page frame under its own
// snack bar host, with a back arrow that goes back in the history or, without one, to the payroll page;
// a skeleton while the record loads and the failure's text when it cannot.
//
//   return payrollDetailFrame<PayRun>(context(), detail, {.key = "pay-run", .title = title, ...},
//                                     [&](const PayRun& run) { return loaded(context, run); });

#include <functional>
#include <string>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "state/async_value.hpp"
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
