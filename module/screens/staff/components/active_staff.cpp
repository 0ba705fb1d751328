#include "screens/staff/components/active_staff.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "data/repositories/modules/staff_repository.hpp"
#include "screens/staff/components/staff_member_picker.hpp"

async::Task<std::vector<StaffProfileListItem>> loadActiveStaff(StaffRepository& repository) {
  constexpr int kMostPages = 100;
  std::vector<StaffProfileListItem> staff;
  for (int page = 1; page <= kMostPages; ++page) {
    std::vector<StaffProfileListItem> rows =
        co_await repository.getStaff(page, std::nullopt, std::string("active"), std::nullopt, std::nullopt);
    const bool full = int(rows.size()) >= StaffRepository::kPageSize;
    for (StaffProfileListItem& row : rows) {
      const bool seen = std::any_of(staff.begin(), staff.end(), [&](const StaffProfileListItem& m) { return m.id == row.id; });
      if (!seen) staff.push_back(std::move(row));
    }
    if (!full) break;
  }
  co_return staff;
}

ui::DropdownOption staffPickerOption(const StaffProfileListItem& member, std::string subtitle) {
  const std::string label = staffChoiceLabel(member);
  return ui::DropdownOption{
      .value = std::to_string(member.id),
      .label = label,
      .subtitle = std::move(subtitle),
      .searchText = fmt::format("{} {} {} {} {}", label, member.employeeId, member.email, member.departmentName, member.positionName)};
}

const StaffProfileListItem* staffPickerMember(const std::vector<StaffProfileListItem>& staff,
                                              const std::optional<std::string>& value) {
  if (!value) return nullptr;
  const auto found = std::find_if(staff.begin(), staff.end(),
                                  [&](const StaffProfileListItem& member) { return std::to_string(member.id) == *value; });
  return found == staff.end() ? nullptr : &*found;
}
