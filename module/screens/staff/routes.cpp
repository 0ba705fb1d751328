// Staff, HR self-service and payroll.

#include <array>

#include "screens/shared/route_table.hpp"
#include "screens/staff/attendance/attendance_screen.hpp"
#include "screens/staff/attendance/clock_in_screen.hpp"
#include "screens/staff/commissions_screen.hpp"
#include "screens/staff/departments_screen.hpp"
#include "screens/staff/hr_overview_screen.hpp"
#include "screens/staff/leave/leave_requests_screen.hpp"
#include "screens/staff/payroll/pay_run_detail_screen.hpp"
#include "screens/staff/payroll/payslip_detail_screen.hpp"
#include "screens/staff/payroll_screen.hpp"
#include "screens/staff/self_service/my_hr_screen.hpp"
#include "screens/staff/shift_schedule_screen.hpp"
#include "screens/staff/staff_detail_screen.hpp"
#include "screens/staff/staff_list_screen.hpp"

namespace pos_routes {

namespace {

// "/me": the tab named by query `tab`, by its position in the list; an unknown name opens the first.
int myHrTab(const State& s) {
  // The position is what the screen receives, so moving a name changes the tab an address opens:
  // "claims" gives 3.
  static constexpr std::array<std::string_view, 6> tabs{"home", "leave", "payslips", "claims", "money", "attendance"};
  // A missing query reads as "home" and is found at 0, the same tab the fallback below gives an
  // unknown name.
  const auto name = queryText(s, "tab").value_or("home");
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i] == name) return static_cast<int>(i);
  }
  return 0;
}

// Adds the staff, self-service and payroll pages to the table. The descriptions of the staff list
// and the payroll page are kept in variables because the detail routes below take them as well.
void addStaffRoutes(RouteTable& table) {
  auto staffList = screen<StaffListScreen>(M::staff);
  // Makes a description of the payroll page with a fixed tab. The inner function ignores the
  // address and holds its own copy of `tab`, as it is called after this one has returned.
  auto payroll = [](std::optional<std::string> tab) -> Describe {
    return [tab](const State&) { return screen<PayrollScreen>(M::payroll, {arg("tab", tab)}); };
  };
  table.page(117, "/staff/list", "staff-list", staffList);
  table.page(119, "/staff/attendance", "staff-attendance", screen<AttendanceScreen>(M::staff));
  table.page(120, "/staff/clock-in", "staff-clock-in", screen<ClockInScreen>(M::staff));
  table.page(121, "/staff/departments", "staff-departments", screen<DepartmentsScreen>(M::staff));
  table.page(122, "/staff/shifts", "staff-shifts", screen<ShiftScheduleScreen>(M::staff));
  // Opens on position 0 whatever the address says; this page takes no tab from the query.
  table.page(123, "/staff/leave-requests", "staff-leave-requests", [](const State&) {
    return screen<LeaveRequestsScreen>(M::staff, {arg("tab", 0)});
  });
  table.page(124, "/staff/commissions", "staff-commissions", screen<CommissionsScreen>(M::staff));
  table.page(125, "/me", "my-hr", [](const State& s) { return screen<MyHrScreen>(M::staff, {arg("tab", myHrTab(s))}); });
  table.page(126, "/staff/overview", "staff-overview", screen<HrOverviewScreen>(M::staff));
  // Here the tab travels as text and the screen finds its position, while "/me" passes a number
  // worked out beforehand.
  table.page(127, "/staff/payroll", "staff-payroll", [](const State& s) {
    return screen<PayrollScreen>(M::payroll, {arg("tab", queryText(s, "tab"))});
  });
  // Without a name the payroll page falls to its first tab, the pay runs; the payslip route below
  // names its own.
  table.page(128, "/staff/payroll/runs/:id", "staff-pay-run",
             detail(M::payroll, screenName<PayRunDetailScreen>(), "payRunId", payroll(std::nullopt)));
  table.page(129, "/staff/payroll/payslips/:id", "staff-payslip",
             detail(M::payroll, screenName<PayslipDetailScreen>(), "payslipId", payroll("payslips")));
  // By its shape this pattern also fits "/staff/list" or "/staff/payroll"; it is added after those
  // fixed addresses.
  table.page(232, "/staff/:id", "staff-detail", detail(M::staff, screenName<StaffDetailScreen>(), "staffId", staffList));
}

// `addStaffRoutes` is local to this namespace block, so this object is the one way the table gets
// to it.
const RouteRegistration kStaffRoutes{RouteShell::business, addStaffRoutes};

}  // namespace

}  // namespace pos_routes
