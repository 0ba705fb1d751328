#pragma once
// Side navigation: a rail of destinations with one selected, and a sidebar of grouped entries that glides
// between its full width (icons, labels, section titles) and a narrow strip of icons whose labels show as
// tooltips. Tab reaches each entry, the arrow keys, Home and End move among them, Enter and Space open one.
//
//   ui::Sidebar{.collapsed = collapsed_, .onToggle = [this] { setState([&] { collapsed_ = !collapsed_; }); },
//               .sections = {{.title = "Billing", .items = {{.icon = "swap_horiz", .label = "Payments",
//                                                            .active = true, .onTap = open}}}}}

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "ui/animation.hpp"
#include "ui/element.hpp"

namespace ui {

struct RailDestination {
  Key key = {};  // none: "rail-" and the label
  std::string icon = {};
  std::string selectedIcon = {};  // none: `icon`
  std::string label = {};
};

// A vertical list of destinations; the selected one is tinted, its icon in the accent colour and its label
// bold. Extended, icon and label sit side by side; otherwise the label sits small under the icon.
struct NavigationRail {
  Key key = {};
  std::vector<RailDestination> destinations = {};
  std::optional<int> selected = {};  // none (or out of range): no entry is marked
  std::function<void(int index)> onSelected = {};
  bool extended = true;
  std::optional<double> width = {};  // default 280 extended, 80 otherwise
  std::optional<Color> accent = {};  // default: the theme's primary colour
  std::optional<Color> background = {};
  Node leading = {};  // above the entries
  Node build(BuildContext& context) const;
};

struct SidebarItem {
  Key key = {};  // none: "sidebar-" and the label
  std::string icon = {};
  std::string activeIcon = {};  // none: `icon`
  std::string label = {};
  std::string description = {};  // a second line under an inactive entry's label while expanded
                                 // (the active entry keeps the line's room)
  bool active = false;
  int badge = 0;  // a count pill after the label, or on the icon's corner when collapsed; 0 shows none
  int badgeMax = 99;
  std::optional<Color> badgeColor = {};  // default: the theme's error colour
  std::function<void()> onTap = {};
};

struct SidebarSection {
  std::string title = {};  // an upper-case heading while expanded, a thin line while collapsed
  std::vector<SidebarItem> items = {};
};

// Builds a part of the sidebar for its look: `compact` while only the icons show.
using SidebarPart = std::function<Node(BuildContext& context, bool compact)>;

// The width glides between `width` and `collapsedWidth` whenever `collapsed` changes; the labels show
// once it is three quarters of the way open and go as soon as it starts to close. The active entry is
// filled with the theme's primary colour. Its text and icons follow its own background (`dark`), not the
// theme.
struct Sidebar {
  Key key = {};
  bool collapsed = false;
  std::function<void()> onToggle = {};  // none: no collapse button
  double width = 260;
  double collapsedWidth = 64;
  async::Duration duration = std::chrono::milliseconds(220);
  Curve curve = Curve::easeInOut;
  std::optional<Color> background = {};  // default: the theme's surface
  std::optional<bool> dark = {};         // default: whether white text reads better on the background
  SidebarPart header = {};               // beside the collapse button (above it when compact)
  std::vector<SidebarSection> sections = {};
  SidebarPart footer = {};  // under a thin line at the bottom
  std::string collapseTooltip = "Collapse sidebar";
  std::string expandTooltip = "Expand sidebar";
  Node build(BuildContext& context) const;
};

}  // namespace ui
