#pragma once
// The counts the navigation shows as badges, and the drawer's module search.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/shell/navigation_groups.hpp"

namespace shell {

// The four counts the shell gathers; each 0 while its source has no value.
struct NavCounts {
  int cart = 0;
  int lowStock = 0;
  int workflows = 0;
  int notifications = 0;
  bool operator==(const NavCounts&) const = default;
};

// The item's count by its badge key; none for no key, another key or a count of 0.
std::optional<int> badgeCountFor(const NavItem& item, const NavCounts& counts);
// The sum of the group's item badges.
int groupBadgeTotal(const NavGroup& group, const NavCounts& counts);
// The open workflow count of a workflow summary object ("open_count", else "total_open", else the sum of
// the state counts by workflow type); 0 for anything else.
int workflowOpenCount(const nlohmann::json& summary);
// The groups narrowed by the drawer's search text (case-insensitive, trimmed; blank keeps all).
std::vector<NavGroup> filteredGroups(const std::vector<NavGroup>& groups, std::string_view search);

// A count as a badge shows it: the number below `cap`, else "<cap-1>+" ("9+", "99+").
std::string badgeLabel(int count, int cap);

}  // namespace shell
