#pragma once
// The page frame of the staff, HR and payroll pages: a header card (badge icon, title, subtitle and
// actions) over the body, centred and at most 1280 wide, compact below 640, with an optional floating
// button over it.
//
//   StaffPageScaffold{.title = "Payroll", .actions = {ui::Button{.label = "New pay run"}}, .body = runs}

#include <optional>
#include <string>

#include "ui/ui.hpp"

bool staffUiIsDark(ui::BuildContext& context);

// The card of the staff pages: radius 8 and a thin border, light or dark.
struct StaffCardDecoration {
  ui::Color color = {};
  ui::Border border = {};
  ui::BorderRadius radius = {};
};
StaffCardDecoration staffUiCardDecoration(bool dark);

// A circle `size` across filled with the colour at 10 %, holding the icon in the colour.
ui::Node staffUiIconBubble(ui::BuildContext& context, const std::string& icon, std::optional<ui::Color> color = {},
                           double iconSize = 20, double size = 40);

inline constexpr const char* staffDefaultSubtitle = "People records, attendance, wages and payroll controls.";

// Centred in the room it has: the icon at 48 in the theme's outline colour, the title, then the message.
struct StaffEmptyState {
  ui::Key key = {};
  std::string icon = {};
  std::string title = {};
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One figure tile of the staff pages (the page kit's stat card in the primary colour).
struct StaffMetricTile {
  ui::Key key = {};
  std::string label = {};
  std::string value = {};
  std::string icon = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct StaffPageScaffold {
  ui::Key key = {};
  std::string title = {};
  std::optional<std::string> subtitle = {};
  ui::Nodes actions = {};
  ui::Node body = {};
  ui::Node floatingButton = {};
  ui::Node build(ui::BuildContext& context) const;
};
