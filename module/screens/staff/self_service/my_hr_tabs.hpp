#pragma once
// The six tabs of the employee's own HR page (screens/staff/self_service/my_hr_screen.hpp), each watching
// its one self-service value: a skeleton during the first load, the load-error view on failure, the
// previous data while reloading. Withdrawals and clock presses go through the page's `perform`.

#include "ui/consumer_view.hpp"

class MyHrScreen;

struct MyHrTabProps {
  MyHrScreen* page = nullptr;
  bool busy = false;  // a write of the page runs: its buttons are disabled
  bool operator==(const MyHrTabProps&) const = default;
};

// Profile, clock, figures, this week's shifts and the emergency contact.
class MyHomeTab final : public ui::ConsumerStatefulViewOf<MyHrTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

// This year's balances (once the summary is there) and the leave requests.
class MyLeaveTab final : public ui::ConsumerStatefulViewOf<MyHrTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

// The payslips; one opens its PDF in the document viewer.
class MyPayslipsTab final : public ui::ConsumerStatefulViewOf<MyHrTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

class MyClaimsTab final : public ui::ConsumerStatefulViewOf<MyHrTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

// The limits and the employee's advances and loans.
class MyMoneyTab final : public ui::ConsumerStatefulViewOf<MyHrTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

class MyAttendanceTab final : public ui::ConsumerStatefulViewOf<MyHrTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
