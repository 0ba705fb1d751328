#pragma once
// Picks one staff member from the server's staff list (not only the rows a staff list page has loaded):
// a search field whose words go to the server as "search", and the first page of matches as choices.
// Nobody is chosen until the user picks a row, unless the caller passes a member in.
//
//   ui::view<StaffMemberPicker>(StaffMemberPickerProps{.keyPrefix = "clock-in-staff", .chosen = chosen_,
//                                                      .onChanged = [this](StaffChoice c) { ... }})

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "data/models/staff/staff_profile.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct StaffChoice {
  std::int64_t id = 0;
  std::string label = {};  // empty while the member's row has not been seen
  bool operator==(const StaffChoice&) const = default;
};

struct StaffState;

// Whether the business has no staff member at all, as the staff list knows it: loaded, unfiltered, empty.
bool staffListKnowsNobody(const StaffState& staff);

// The name a member is offered under: `full_name`, else `employee_id`.
std::string staffChoiceLabel(const StaffProfileListItem& member);

struct StaffMemberPickerProps {
  std::string keyPrefix = "staff-picker";
  std::string label = "Staff Member";
  std::optional<StaffChoice> chosen = {};
  std::function<void(StaffChoice)> onChanged = {};
  bool enabled = true;
};

class StaffMemberPicker final : public ui::ConsumerStatefulViewOf<StaffMemberPickerProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  void search();
  async::Task<void> load(std::string query, int ticket);

  ui::TextController query_;
  async::Debouncer delay_{std::chrono::milliseconds(250)};
  std::vector<StaffProfileListItem> matches_;
  bool loading_ = true;
  bool more_ = false;
  std::optional<std::string> failure_;
  int ticket_ = 0;
};
