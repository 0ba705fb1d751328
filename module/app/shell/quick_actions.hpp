#pragma once
// The quick links of the sidebar and the drawer: a fixed set of shortcuts to the most used pages, listed
// when one of their modules is switched on, and greyed with a lock when the user lacks their rights.

#include <string_view>
#include <vector>

#include "app/shell/navigation_groups.hpp"
#include "ui/geometry.hpp"

namespace shell {

struct QuickActionItem {
  std::string_view icon;
  std::string_view label;
  std::string_view route;
  ui::Color color;
  bool enabled = false;

  bool operator==(const QuickActionItem&) const = default;
};

// The actions of the switched-on modules (all of them without module information), in their fixed order.
std::vector<QuickActionItem> resolveQuickActions(const User* user, const ModuleKeys& moduleKeys);

// The position of the first group holding an item whose route is exactly `route`; -1 when none does.
int groupIndexForRoute(const std::vector<NavGroup>& groups, std::string_view route);

// The warning a disabled action shows.
std::string noPermissionMessage(const QuickActionItem& action);

}  // namespace shell
