#pragma once
// The balances and policies tabs of the leave page. `LeaveBalancesTab` shows every employee's balances for
// the year (or, given a staff member, that member's, as on the staff page), one tile per leave type;
// `LeavePoliciesTab` lists the leave policies and lets a leave manager change a policy's days and pay.
//
//   CountedTab{.label = "Balances", .body = ui::view<LeaveBalancesTab>(LeaveBalancesTabProps{.staffId = id})}

#include <cstdint>
#include <optional>

#include "data/models/staff/staff_pay_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct LeaveBalancesTabProps {
  std::optional<std::int64_t> staffId = {};
  bool operator==(const LeaveBalancesTabProps&) const = default;
};

class LeaveBalancesTab final : public ui::ConsumerStatefulViewOf<LeaveBalancesTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::TextController search_;
};

class LeavePoliciesTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> edit(LeavePolicy policy);
};

// One balance tile's bar colour: amber when 2 days or fewer are left, else none (the theme's).
bool leaveBalanceLow(const LeaveBalance& balance);
