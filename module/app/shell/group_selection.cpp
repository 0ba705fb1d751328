/*
 * Tracks the selected navigation group for the sidebar and the mobile strip, each as an index with
 * a group id. Groups can come and go between builds, so settle() finds the index again from the
 * id. A new path moves both selections to its group; until the next one, select() and
 * toggleDesktop() have the say.
 */
#include "app/shell/group_selection.hpp"

#include "ui/theme.hpp"

namespace shell {

ShellLayout shellLayoutFor(double windowWidth) {
  const bool desktop = ui::ResponsiveBreakpoints::isDesktop(windowWidth);
  return {.desktop = desktop, .usesDrawer = !desktop, .compactTopBar = ui::ResponsiveBreakpoints::isMobile(windowWidth)};
}

int GroupSelection::indexForGroupId(const std::vector<NavGroup>& groups, const std::optional<std::string>& id) {
  if (!id) return -1;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].id == *id) return static_cast<int>(i);
  }
  return -1;
}

int GroupSelection::safeGroupIndex(const std::vector<NavGroup>& groups, int current, const std::string& path,
                                   const std::optional<std::string>& id) {
  // The id wins over the index: with groups a, b, c and "c" selected at 2, losing b gives 1.
  if (const int byId = indexForGroupId(groups, id); byId >= 0) return byId;
  // No index and no id means folded by the user, which must not reopen.
  if (current < 0 && !id) return -1;
  if (auto active = findActive(groups, path)) return static_cast<int>(active->group);
  if (current < 0 || current >= static_cast<int>(groups.size())) return 0;
  return current;
}

void GroupSelection::syncForPath(const std::vector<NavGroup>& groups, const std::string& path) {
  // A path without a group keeps the selection but still counts as synced.
  if (auto active = findActive(groups, path)) {
    desktopIndex = mobileIndex = static_cast<int>(active->group);
    desktopGroupId = mobileGroupId = std::string(groups[active->group].id);
  }
  lastSyncedPath = path;
}

void GroupSelection::settle(const std::vector<NavGroup>& groups, const std::string& path) {
  if (lastSyncedPath != path) syncForPath(groups, path);
  desktopIndex = safeGroupIndex(groups, desktopIndex, path, desktopGroupId);
  mobileIndex = safeGroupIndex(groups, mobileIndex, path, mobileGroupId);
}

void GroupSelection::select(const std::vector<NavGroup>& groups, int index) {
  std::optional<std::string> id;
  if (index >= 0 && index < static_cast<int>(groups.size())) id = std::string(groups[index].id);
  desktopIndex = mobileIndex = index;
  desktopGroupId = mobileGroupId = id;
}

void GroupSelection::toggleDesktop(const std::vector<NavGroup>& groups, int index) {
  // Folding clears the id too, or settle() would reopen the group.
  if (index == desktopIndex) {
    desktopIndex = -1;
    desktopGroupId.reset();
    return;
  }
  desktopIndex = index;
  desktopGroupId.reset();
  if (index >= 0 && index < static_cast<int>(groups.size())) desktopGroupId = std::string(groups[index].id);
}

}  // namespace shell
