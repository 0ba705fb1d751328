#pragma once
// The attendance page at "/staff/attendance": who is on shift now (with their clock-out), the finished
// shifts waiting for approval before payroll, and the attendance history. The first and last tabs read
// the shared attendance list; "To approve" has its own read of up to 200 unapproved shifts.

#include <cstdint>
#include <vector>

#include "data/models/staff/attendance.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The unapproved finished shifts of the "To approve" tab, in the server's order.
struct TimesheetsToApprove {
  std::vector<StaffAttendance> records = {};
  bool capped = false;  // the server's page was full: more unapproved shifts may wait beyond it
  bool operator==(const TimesheetsToApprove&) const = default;
};

class AttendanceScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

// The body of the "To approve" tab over a list, with the search, ticks and approval; the page builds it
// from its own read (exposed for the benchmark of its redraws).
struct TimesheetApprovalProps {
  TimesheetsToApprove list = {};
};
class TimesheetApprovalView final : public ui::ConsumerStatefulViewOf<TimesheetApprovalProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  void toggle(std::int64_t id, bool ticked);
  void approve(std::vector<std::int64_t> ids);
  async::Task<void> run(std::vector<std::int64_t> ids);

  std::vector<std::int64_t> selected_;  // in the order ticked
  bool busy_ = false;
  ui::TextController search_;
};
