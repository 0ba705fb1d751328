#pragma once
// Navigation chrome: page header with actions and an overflow menu, tab strip with counts and badges over a
// tab body, chips, badges, segmented buttons, floating action buttons, expansion panels and cards, and a
// step indicator.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.hpp"
#include "ui/overlay.hpp"

namespace ui {

struct AppBar {
  Key key = {};
  std::string title = {};
  std::string subtitle = {};
  Node leading = {};
  Nodes actions = {};
  std::vector<MenuEntry> overflow = {};  // shown behind a "more" button
  std::function<void(const std::string& value)> onOverflow = {};
  Node build(BuildContext& context) const;
};

struct TabItem {
  std::string label = {};
  std::optional<int> count = {};  // shown in a pill after the label
  std::string icon = {};
  int badge = 0;                     // above 0: the number in a filled badge after the label
  std::optional<Color> badgeColor = {};  // none: amber
};

struct TabStrip {
  Key key = {};
  std::vector<TabItem> tabs = {};
  int selected = 0;
  std::function<void(int)> onSelected = {};
  Node build(BuildContext& context) const;
};

// The strip over the selected tab's page; Ctrl+Tab and Ctrl+Shift+Tab move between tabs.
struct TabView {
  Key key = {};
  std::vector<TabItem> tabs = {};
  int selected = 0;
  std::function<void(int)> onSelected = {};
  std::function<Node(BuildContext&, int)> pageBuilder = {};
  Node build(BuildContext& context) const;
};

struct Chip {
  Key key = {};
  std::string label = {};
  std::string icon = {};
  bool selected = false;
  std::function<void()> onPressed = {};  // filter and choice chips
  std::function<void()> onRemove = {};   // a removable chip shows a close button
  std::optional<Color> tint = {};        // selected colour; default the theme's primary
  std::optional<int> count = {};
  Node build(BuildContext& context) const;
};

// "9+" above 9 (or `max`).
std::string badgeText(int count, int max = 9);

struct Badge {
  Key key = {};
  int count = 0;  // 0 hides the badge
  int max = 9;
  std::optional<Color> color = {};
  Node child = {};
  Node build(BuildContext& context) const;
};

struct Segment {
  std::string value = {};
  std::string label = {};
  std::string icon = {};
  bool enabled = true;  // a disabled segment is greyed and takes no tap, key or focus
};

// Each segment a stop for Tab, chosen with Enter or Space; the arrow keys move between the segments.
struct SegmentedButtons {
  Key key = {};
  std::vector<Segment> segments = {};
  std::string selected = {};
  std::function<void(const std::string&)> onChanged = {};
  Node build(BuildContext& context) const;
};

// Round with only an icon; extended (icon and label) when `label` is set.
struct FloatingActionButton {
  Key key = {};
  std::string icon = "add";
  std::string label = {};
  std::function<void()> onPressed = {};
  std::string tooltip = {};
  std::optional<Color> background = {};  // the theme's primary colour when absent
  std::optional<Color> foreground = {};  // its on-primary colour when absent
  Node build(BuildContext& context) const;
};

// A header that opens and closes the child below it (a tap, or Enter or Space on the focused header).
// As a card it sits in a bordered, rounded surface; `leading` goes before the titles and `trailing` before the
// chevron.
struct ExpansionPanel {
  Key key = {};
  Node leading = {};
  std::string title = {};
  std::string subtitle = {};
  Node trailing = {};
  bool card = false;
  bool initiallyExpanded = false;
  std::function<void(bool expanded)> onExpansionChanged = {};
  Node child = {};
  Node build(BuildContext& context) const;
};

// Numbered steps with the current one highlighted and the done ones checked.
struct StepIndicator {
  Key key = {};
  std::vector<std::string> steps = {};
  int current = 0;
  std::function<void(int)> onStepTapped = {};  // only done steps can be tapped
  Node build(BuildContext& context) const;
};

}  // namespace ui
