#pragma once
// The pieces the sidebar, the drawer and the mobile strip are made of: count pills, group sections and
// rows, the user footer and the quick links panel. They receive everything they show.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/navigation_badges.hpp"
#include "app/shell/quick_actions.hpp"
#include "ui/ui.hpp"

struct User;

namespace shell {

// The key of a desktop group section's header.
ui::Key groupHeaderKey(std::string_view groupId);

// "Business owner", "Staff member" or "Team member" for the user in the current business.
std::string roleLine(const User* user);
// The user's avatar from the name and the photo.
ui::Node userAvatar(const User* user, double size);
// The user's name, or "User".
std::string nameLine(const User* user);

struct BadgePill {
  ui::Key key = {};
  int count = 0;
  bool onSelected = false;
  bool warning = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct SidebarTile {
  ui::Key key = {};
  NavItem item = {};
  bool active = false;
  bool dark = false;
  std::optional<int> badge = {};
  std::function<void()> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A group of the desktop sidebar: its header, and its rows while expanded.
struct GroupSection {
  ui::Key key = {};
  NavGroup group = {};
  bool expanded = false;
  std::string path = {};
  NavCounts counts = {};
  bool dark = false;
  ui::Color ground = ui::Color::rgb(0xFFFFFF);  // the sidebar's own background
  std::function<void()> onToggle = {};
  std::function<void(std::string_view route)> onNavigate = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct SidebarFooter {
  ui::Key key = {};
  const User* user = nullptr;
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct QuickActionsPanel {
  ui::Key key = {};
  std::vector<QuickActionItem> actions = {};
  int columns = 3;
  bool dark = false;
  std::function<void(const QuickActionItem&)> onSelect = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The mobile strip: the pages of the selected group as chips; absent for fewer than two pages.
struct GroupStrip {
  ui::Key key = {};
  NavGroup group = {};
  std::string path = {};
  NavCounts counts = {};
  std::function<void(std::string_view route)> onNavigate = {};
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace shell
