/*
 * Loads the active staff for pickers and supplies the small parts that forms build around them:
 * options, the lookup of a chosen member, and a date row with its picker. A dialog's opener calls
 * activeStaffFor, which wraps loadActiveStaff with a lifetime check and an error message. Option
 * values are member ids as text, and staffPickerMember relies on that same form to find the member
 * again.
 */
#include "screens/staff/components/active_staff.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/repositories/modules/staff_repository.hpp"
#include "data/services/failure_text.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/staff/components/staff_member_picker.hpp"

async::Task<std::vector<StaffProfileListItem>> loadActiveStaff(StaffRepository& repository) {
  std::vector<StaffProfileListItem> staff;
  std::vector<StaffProfileListItem> active = co_await repository.getAllStaff("active");
  for (StaffProfileListItem& row : active) {
    // A member who turns up twice is kept once, at the first place: ids 4, 7, 4 give 4, 7. A
    // picker needs this, as the id is the option's value.
    const bool seen = std::any_of(staff.begin(), staff.end(), [&](const StaffProfileListItem& m) { return m.id == row.id; });
    if (!seen) staff.push_back(std::move(row));
  }
  co_return staff;
}

async::Task<std::optional<std::vector<StaffProfileListItem>>> activeStaffFor(ui::StatefulView& opener) {
  const auto alive = opener.lifetime();
  auto repository = ui::containerOf(opener.context()).read(staffRepositoryProvider);
  std::vector<StaffProfileListItem> staff;
  std::optional<std::string> failure;
  try {
    staff = co_await loadActiveStaff(*repository);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // Must come before the context is used for the error. An opener that has gone gets no message,
  // and its caller sees the same empty result as after a failure.
  if (!alive) co_return std::nullopt;
  if (failure) {
    AppSnackBar::showError(opener.context(), *failure);
    co_return std::nullopt;
  }
  // An empty staff list is a success and comes back as an empty vector, which callers can tell
  // from nothing at all.
  co_return staff;
}

ui::Node staffDateRow(ui::BuildContext& context, const std::string& textKey, const std::string& key, std::string text,
                      std::function<void()> onChange) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Row{.gap = 8,
             .children = {Icon{.name = "calendar_today", .size = 18, .color = theme.colors.onSurfaceVariant},
                          Expanded{.child = Text{.key = textKey, .text = std::move(text)}},
                          Button{.key = key, .label = "Change", .variant = ButtonVariant::text, .onPressed = std::move(onChange)}}};
}

async::Task<std::optional<Date>> pickStaffDate(ui::BuildContext& context, Date current, Date today, int daysBack, int daysAhead) {
  // Counting in sys_days carries the range over month ends: 30 days back from 10 March 2025 is 8
  // February 2025.
  const auto day = std::chrono::sys_days(today);
  ui::DatePickerOptions options{.initial = current,
                                .first = Date(day - std::chrono::days(daysBack)),
                                .last = Date(day + std::chrono::days(daysAhead))};
  co_return co_await ui::showDatePicker(context, std::move(options));
}

ui::DropdownOption staffPickerOption(const StaffProfileListItem& member, std::string subtitle) {
  const std::string label = staffChoiceLabel(member);
  return ui::DropdownOption{
      .value = std::to_string(member.id),
      .label = label,
      .subtitle = std::move(subtitle),
      .searchText = fmt::format("{} {} {} {} {}", label, member.employeeId, member.email, member.departmentName, member.positionName)};
}

// The result points into `staff`, so it holds only while that vector lives unchanged. Ids are
// compared as text, so a value that is not a number simply finds nobody.
const StaffProfileListItem* staffPickerMember(const std::vector<StaffProfileListItem>& staff,
                                              const std::optional<std::string>& value) {
  if (!value) return nullptr;
  const auto found = std::find_if(staff.begin(), staff.end(),
                                  [&](const StaffProfileListItem& member) { return std::to_string(member.id) == *value; });
  return found == staff.end() ? nullptr : &*found;
}
