#pragma once
// The slide-in navigation of windows narrower than the desktop: profile row, quick links, module search,
// the groups and the footer actions. Every choice closes the drawer; the shell acts on the choice the
// drawer closed with.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/navigation_badges.hpp"
#include "app/shell/quick_actions.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

struct User;

namespace shell {

struct DrawerChoice {
  enum class Kind { quickAction, navigate, profile, settings, switchBusiness, logOut };
  Kind kind = Kind::navigate;
  std::string route = {};
  int groupIndex = -1;
  std::optional<QuickActionItem> action = {};
};

struct AppNavigationDrawerProps {
  std::vector<NavGroup> groups;
  std::string path;
  const User* user = nullptr;
  std::optional<std::string> businessName;
  NavCounts counts;
  std::vector<QuickActionItem> quickActions;
  bool offersSettings = false;
};

class AppNavigationDrawer final : public ui::StatefulViewOf<AppNavigationDrawerProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The groups open when the drawer opens: the first holding the active item, else the first one.
  static std::set<std::string> initialExpandedIds(const std::vector<NavGroup>& groups, std::string_view path);

 protected:
  void initState() override;

 private:
  void choose(DrawerChoice choice);
  ui::Node groupBlock(ui::BuildContext& context, const NavGroup& group);

  std::set<std::string> expandedIds_;
  std::string search_;
  ui::TextController searchField_;
};

}  // namespace shell
