#pragma once
// The shift schedule at "/staff/shifts": the business's scheduled shifts as the server lists them, and
// "Schedule", which books a shift for one of the active staff from a template or at custom times. One
// press, one shift: "Create" sends once, under a key that a retry of the same shift keeps. The dialog sends
// while it is open: a refusal or an unknown outcome is said inside it and keeps what was typed (the list
// reloads after an unknown outcome). What was typed also stays with the page until it is recorded, so the
// dialog closed and opened again brings it back under the same key.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/staff/hr_records.hpp"
#include "ui/consumer_view.hpp"

// "Morning (07:00 - 15:00)", the times on the desktop's clock; the name alone without times.
std::string shiftTemplateLabel(const StaffShiftTemplate& shiftTemplate, bool use24Hour);
// The tile's second line: date, "start - end" on the desktop's clock, template and notes, the non-empty
// ones joined by " - ".
std::string shiftTileDetail(const StaffScheduledShift& shift, bool use24Hour);

// What "Create" answers.
struct ShiftChoice {
  std::int64_t staffId = 0;
  std::optional<std::int64_t> templateId = {};
  Date date{};
  std::string start = {};
  std::string end = {};
  std::string notes = {};
};

// The shift being booked from the page: the key of its create and what was typed, kept until it is
// recorded. Shared with the dialog's send, which may outlast the page.
struct ShiftDraft {
  WriteKey key{"scheduled-shift"};
  std::optional<ShiftChoice> typed;
};

class ShiftScheduleScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> _showCreateShiftDialog();

  bool busy_ = false;
  std::shared_ptr<ShiftDraft> draft_ = std::make_shared<ShiftDraft>();
};
