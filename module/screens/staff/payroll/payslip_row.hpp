#pragma once
// The row of one payslip: the name and a details line at the left; gross, deductions and net pay at the
// right when the row is wider than 680 (only the net pay when narrower); the status chip; and, when given,
// the "Remove from pay run" button. The pay-run page, the payslips tab and the employee's own payslips
// share it.
//
//   PayslipRow{.payslip = slip, .onTap = [=] { open(slip.id); }, .showPeriod = true}

#include <functional>

#include "data/models/staff/payroll.hpp"
#include "ui/ui.hpp"

struct PayslipRow {
  ui::Key key = {};
  StaffPayrollPeriod payslip = {};
  std::function<void()> onTap = {};     // none: the row does not react to taps
  std::function<void()> onRemove = {};  // none: no remove button
  bool removeEnabled = true;            // the remove button is shown greyed when false
  bool showPeriod = false;              // the pay period in place of the employee number
  ui::Node build(ui::BuildContext& context) const;
};
