#pragma once
// One staff member's page at "/staff/<id>": the header card (avatar, name, details, status and the five
// actions, each following the user's rights as they change), and six tabs: Profile, Pay, Leave,
// Attendance (the latest 60 records), Payslips and Advances & loans. Refresh reloads the profile and the
// data of every tab; a removal goes back to the staff list.
//
//   ui::view<StaffDetailScreen>(StaffDetailProps{.id = 7})

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "data/models/staff/attendance.hpp"
#include "data/models/staff/staff_pay_records.hpp"
#include "data/models/staff/staff_profile.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scrollbar.hpp"

struct StaffDetailActionItem {
  std::string label;
  std::string icon;
  bool primary = false;
  bool destructive = false;
  bool enabled = false;
  bool operator==(const StaffDetailActionItem&) const = default;
};
// The header's five actions in order: "Edit details", "Request leave", "Advance or loan", "Change status",
// "Remove". `mayEdit`: the right to add staff; `mayPayroll`: the right to prepare payroll.
std::vector<StaffDetailActionItem> staffDetailActions(bool mayEdit, bool mayPayroll);

// The "Compensation" facts of the Pay tab, in order; the rates only when above 0.
std::vector<std::pair<std::string, std::string>> staffPayFacts(const StaffProfile& profile);
// "Paid into": bank, account name, account number, mobile money.
std::vector<std::pair<std::string, std::string>> staffPaidIntoFacts(const StaffProfile& profile);
// A component's effective amount: "10.00% of basic", else money.
std::string staffComponentAmount(const StaffPayComponent& component);

struct StaffAttendanceFigures {
  double regularHours = 0;
  double overtimeHours = 0;
  int notYetApproved = 0;  // closed and not approved
};
StaffAttendanceFigures staffAttendanceFigures(const std::vector<StaffAttendance>& records);

struct StaffDetailProps {
  std::int64_t id = 0;
  bool operator==(const StaffDetailProps&) const = default;
};

class StaffDetailScreen final : public ui::ConsumerStatefulViewOf<StaffDetailProps> {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node header(ui::BuildContext& context, const StaffProfile& profile);
  ui::Node tabBody(ui::BuildContext& context, const StaffProfile& profile, int tab);
  ui::Node profileTab(ui::BuildContext& context, const StaffProfile& profile);
  ui::Node payTab(ui::BuildContext& context, const StaffProfile& profile);
  ui::Node attendanceTab(ui::BuildContext& context);
  async::Task<void> _refresh();
  async::Task<void> _requestLeave();
  async::Task<void> _deleteStaff(StaffProfile profile);

  ui::TabController tabs_{6};
  int tabListener_ = -1;
};
