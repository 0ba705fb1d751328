#pragma once
// The business's active staff members, for the pickers of the wage, shift and pay component dialogs: every
// page of the server's staff list under the status "active", whatever the staff list page has loaded or
// filtered. Nobody is chosen for the user.
//
//   const std::vector<StaffProfileListItem> staff = co_await loadActiveStaff(*repository);
//   options.push_back(staffPickerOption(member, staffPickerDetail(member)));

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/staff/staff_profile.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

class StaffRepository;

// Pages of 20 under "status" "active" until a short page (at most 100 pages); a failed page fails the load.
async::Task<std::vector<StaffProfileListItem>> loadActiveStaff(StaffRepository& repository);

// The same for a dialog about to open from `opener`: none when the load failed (its message is shown) or the
// opener has gone meanwhile.
async::Task<std::optional<std::vector<StaffProfileListItem>>> activeStaffFor(ui::StatefulView& opener);

// The row of a form's date: a calendar icon, `text` and a "Change" button keyed `key`.
ui::Node staffDateRow(ui::BuildContext& context, const std::string& textKey, const std::string& key, std::string text,
                      std::function<void()> onChange);
// The date picker from `daysBack` days before `today` to `daysAhead` after it, starting at `current`.
async::Task<std::optional<Date>> pickStaffDate(ui::BuildContext& context, Date current, Date today, int daysBack, int daysAhead);

// The picker's option of a member: the id as value, `full_name` (else `employee_id`) as label, `subtitle`
// under it, and the label, employee id, e-mail, department and position as search text.
ui::DropdownOption staffPickerOption(const StaffProfileListItem& member, std::string subtitle);

// The member in `staff` whose id is the option value `value`; null when there is none.
const StaffProfileListItem* staffPickerMember(const std::vector<StaffProfileListItem>& staff,
                                              const std::optional<std::string>& value);
