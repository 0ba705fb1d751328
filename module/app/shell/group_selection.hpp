#pragma once
// Which navigation group the workspace shell shows open: one expanded group in the desktop sidebar (or
// none, when the user collapsed it) and the group of the mobile strip, kept in step with the route. The
// ids survive changes of the group list's order; an index alone does not.

#include <optional>
#include <string>
#include <vector>

#include "app/shell/navigation_groups.hpp"

namespace shell {

// The layout of a window width: the sidebar from desktop width, else the drawer; the compact top bar
// below tablet width.
struct ShellLayout {
  bool desktop = false;
  bool usesDrawer = false;
  bool compactTopBar = false;
  bool operator==(const ShellLayout&) const = default;
};
ShellLayout shellLayoutFor(double windowWidth);

class GroupSelection {
 public:
  int desktopIndex = 0;
  int mobileIndex = 0;
  std::optional<std::string> desktopGroupId;
  std::optional<std::string> mobileGroupId;
  std::optional<std::string> lastSyncedPath;

  // The position of the group with the id; -1 for none.
  static int indexForGroupId(const std::vector<NavGroup>& groups, const std::optional<std::string>& id);
  // The group by id, else collapsed (-1) when the user collapsed it, else the route's group, else the
  // current index when it is in range, else the first.
  static int safeGroupIndex(const std::vector<NavGroup>& groups, int current, const std::string& path,
                            const std::optional<std::string>& id);

  // Aligns both selections with the route's group once per path; a path of no item leaves them.
  void syncForPath(const std::vector<NavGroup>& groups, const std::string& path);
  // Before a build: the path's alignment, then both indices made safe.
  void settle(const std::vector<NavGroup>& groups, const std::string& path);
  // A navigation from a group (either layout): both selections move to it.
  void select(const std::vector<NavGroup>& groups, int index);
  // A tap on a sidebar header: collapses the expanded group, or expands another.
  void toggleDesktop(const std::vector<NavGroup>& groups, int index);
};

}  // namespace shell
