/*
 * Turns the shell's counts into badge numbers and labels, and narrows the group list to a search
 * text. badgeCountFor maps one item to its count and groupBadgeTotal adds that up over a group, so
 * a total agrees with the pills on its items. workflowOpenCount reads a single number out of a
 * JSON summary. No state is kept between calls.
 */
#include "app/shell/navigation_badges.hpp"

#include <cmath>

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"

namespace shell {
namespace {

// A float is cut toward zero, so 3.9 gives 3; infinity, NaN and values that are not numbers, the
// string "3" included, give none.
std::optional<int> whole(const nlohmann::json& value) {
  if (value.is_number_integer()) return static_cast<int>(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return static_cast<int>(value.get<std::uint64_t>());
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return static_cast<int>(std::trunc(number));
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> badgeCountFor(const NavItem& item, const NavCounts& counts) {
  if (!item.badgeKey) return std::nullopt;
  int count = 0;
  if (*item.badgeKey == "cart") count = counts.cart;
  else if (*item.badgeKey == "lowStock") count = counts.lowStock;
  else if (*item.badgeKey == "workflows") count = counts.workflows;
  else if (*item.badgeKey == "notifications") count = counts.notifications;
  if (count > 0) return count;
  return std::nullopt;
}

int groupBadgeTotal(const NavGroup& group, const NavCounts& counts) {
  int total = 0;
  for (const NavItem& item : group.items) total += badgeCountFor(item, counts).value_or(0);
  return total;
}

int workflowOpenCount(const nlohmann::json& summary) {
  if (!summary.is_object()) return 0;
  const nlohmann::json* value = nullptr;
  // A null "open_count" counts as missing and lets "total_open" have its turn. One of another
  // unusable type is still picked, and the code then goes straight to the sum by type.
  if (auto it = summary.find("open_count"); it != summary.end() && !it->is_null()) {
    value = &*it;
  } else if (auto total = summary.find("total_open"); total != summary.end()) {
    value = &*total;
  }
  if (value != nullptr) {
    if (auto number = whole(*value)) return *number;
  }
  auto byType = summary.find("by_workflow_type");
  if (byType == summary.end() || !byType->is_object()) return 0;
  int sum = 0;
  for (const auto& type : *byType) {
    // Entries of an unexpected shape are skipped one by one, so the others still add to the sum.
    if (!type.is_object()) continue;
    auto states = type.find("states");
    if (states == type.end() || !states->is_array()) continue;
    for (const auto& state : *states) {
      if (!state.is_object()) continue;
      if (auto count = state.find("count"); count != state.end()) sum += whole(*count).value_or(0);
    }
  }
  return sum;
}

std::vector<NavGroup> filteredGroups(const std::vector<NavGroup>& groups, std::string_view search) {
  const std::string needle = lowerText(trimView(search));
  if (needle.empty()) return groups;
  std::vector<NavGroup> result;
  for (const NavGroup& group : groups) {
    // A match on the group's label keeps all its items, even those that do not match themselves.
    if (lowerText(group.label).find(needle) != std::string::npos) {
      result.push_back(group);
      continue;
    }
    NavGroup narrowed{group.id, group.label, group.moduleKey, group.icon, group.selectedIcon, {}};
    for (const NavItem& item : group.items) {
      if (lowerText(item.label).find(needle) != std::string::npos) narrowed.items.push_back(item);
    }
    if (!narrowed.items.empty()) result.push_back(std::move(narrowed));
  }
  return result;
}

std::string badgeLabel(int count, int cap) {
  // With a cap of 10, a count of 9 gives "9" and 10 gives "9+".
  if (count < cap) return std::to_string(count);
  return std::to_string(cap - 1) + "+";
}

}  // namespace shell
