#pragma once
// The page of one payslip at "/staff/payroll/payslips/<id>": the period, numbers and status with the
// actions (the PDF, e-mailing it, a one-off deduction and a recalculation while its run is open, its pay
// run), the three figures, the earnings beside the deductions (stacked at 760 and narrower), and the facts.
// A server action reloads the payslip and the payroll values and says what came of it; a failure keeps
// the page as it was.
//
//   ui::view<PayslipDetailScreen>(PayslipDetailProps{.id = 5})

#include <cstdint>

#include "async/task.hpp"
#include "data/models/staff/payroll.hpp"
#include "screens/staff/payroll/pay_run_rules.hpp"
#include "ui/consumer_view.hpp"

struct PayslipDetailProps {
  std::int64_t id = 0;
  bool operator==(const PayslipDetailProps&) const = default;
};

class PayslipDetailScreen final : public ui::ConsumerStatefulViewOf<PayslipDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool busy() const { return busy_; }

 private:
  ui::Node loaded(ui::BuildContext& context, const StaffPayrollPeriod& payslip, bool mayManage);
  void perform(const StaffPayrollPeriod& payslip, PayslipAction action);

  // Runs one server action of the page (the deduction asks for its amount first).
  async::Task<void> _act(StaffPayrollPeriod payslip, PayslipAction action);

  bool busy_ = false;
};
