#pragma once
// The payslips of every employee (the payroll page's "Payslips" tab) or of one (`staffId`, an employee's
// page): a search (only for every employee), the status chips, the count with the net total, and one row
// per payslip passing them; a row opens the payslip's page over the current one. The list is the server's
// first 200; filtering never asks the server.
//
//   ui::view<PayslipsTab>(PayslipsTabProps{.staffId = member.id})

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/models/staff/payroll.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct PayslipsTabProps {
  std::optional<std::int64_t> staffId = {};
  bool operator==(const PayslipsTabProps&) const = default;
};

class PayslipsTab final : public ui::ConsumerStatefulViewOf<PayslipsTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node listView(ui::BuildContext& context, const std::vector<StaffPayrollPeriod>& payslips, bool more);

  std::string status_ = "all";
  std::string search_;  // trimmed and lower-cased
  ui::TextController searchField_;
};
