#pragma once
// The navigation groups of the business workspace: the constant tables of groups and items, which of them
// a user sees (switched-on modules, rights, industry modules, the EIS link, the portals), their order, and
// which item the current path makes active.
//
// Everything here is pure computation over constant tables; icons are names of the bundled icon font.
// Module keys are the business's switched-on module keys as the session publishes them; absent (or an empty
// set) means no module information, and then only rights decide.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct Tenant;
struct User;

namespace shell {

using ModuleKeys = std::optional<std::set<std::string>>;

struct NavItem {
  std::string_view icon;
  std::string_view selectedIcon;
  std::string_view label;
  std::string_view route;
  std::optional<std::string_view> moduleKey = {};
  std::vector<std::string_view> moduleKeys = {};
  std::optional<std::string_view> badgeKey = {};
  std::optional<std::string_view> permission = {};
  std::vector<std::string_view> anyPermissions = {};
  bool superuserOnly = false;
  bool requiresEisLink = false;
  bool selfService = false;

  bool operator==(const NavItem&) const = default;
};

struct NavGroup {
  std::string_view id;
  std::string_view label;
  std::string_view moduleKey;
  std::string_view icon;
  std::string_view selectedIcon;
  std::vector<NavItem> items;

  bool operator==(const NavGroup&) const = default;
};

struct ActiveNav {
  std::size_t group = 0;
  std::size_t item = 0;
  bool operator==(const ActiveNav&) const = default;
};

// The twenty-two groups in their fixed order (the industry groups among them are never shown themselves).
const std::vector<NavGroup>& navGroups();
// The industry modules' workspace groups, in the industry order, each with the id "workspace-<key>".
struct VerticalWorkspaceGroup {
  std::string_view key;
  NavGroup group;
};
const std::vector<VerticalWorkspaceGroup>& verticalWorkspaceGroups();
// The routes of every item of `navGroups`, in table order (duplicates kept).
const std::vector<std::string_view>& allNavRoutes();

// Trimmed, lower-cased, an industry alias mapped to its key; none for nothing left.
std::optional<std::string> normalizeModuleKey(std::optional<std::string_view> key);
// Every key normalised, nones dropped; none in place of no keys.
ModuleKeys normalizeActiveModuleKeys(const ModuleKeys& keys);
// The industry module of the first workspace group: the primary key when it has a workspace, else the
// first switched-on industry in the industry order; none otherwise.
std::optional<std::string> resolveWorkspaceVertical(const ModuleKeys& normalizedKeys,
                                                    std::optional<std::string_view> primaryVerticalKey);
bool isNavGroupModuleActive(const NavGroup& group, const std::set<std::string>& normalizedKeys);
// The group narrowed to the items the user may see; none when no item is left.
std::optional<NavGroup> visibleGroupForUser(const NavGroup& group, const User* user, const ModuleKeys& normalizedKeys,
                                            const Tenant* tenant, bool eisLinked);
// The ordered list of visible groups: workspace groups first, then the general groups.
std::vector<NavGroup> filterGroups(const User* user, const ModuleKeys& moduleKeys, const Tenant* tenant, bool eisLinked,
                                   std::optional<std::string_view> primaryVerticalKey);

bool isNavRouteActive(std::string_view path, std::string_view route);
// The item whose route is active on the path, the longest route winning (the first of equal ones).
std::optional<ActiveNav> findActive(const std::vector<NavGroup>& groups, std::string_view path);
// Whether any item of the group is active on the path.
bool groupHoldsActive(const NavGroup& group, std::string_view path);

// The business's superuser and staff flags of the user's rights; false without rights.
bool isBusinessSuperuser(const User* user);
bool isBusinessStaff(const User* user);

}  // namespace shell
