#pragma once
// The clock-in page at "/staff/clock-in": a manager (or a shared device) picks a staff member from the
// server's staff list, adds notes and clocks them in. One press, one clock-in: the button is off while it
// runs, and a retry of the same member and notes goes under the first attempt's key.

#include <optional>
#include <string>

#include "core/utils/write_key.hpp"
#include "screens/staff/components/staff_member_picker.hpp"
#include "ui/consumer_view.hpp"

class ClockInScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  void clockIn();
  async::Task<void> run(StaffChoice member, std::string notes);

  std::optional<StaffChoice> chosen_;
  ui::TextController notes_;
  bool busy_ = false;
  WriteKey key_{"clock-in"};
};
