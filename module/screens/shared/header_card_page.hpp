#pragma once
// A page under a header card (badge icon, title, subtitle and actions) over the body, centred and at most
// 1280 wide, compact below 640, with an optional floating button over it: the staff, HR and payroll pages
// and the owner-tax page.
//
//   HeaderCardPage{.title = "Payroll", .actions = {ui::Button{.label = "New pay run"}}, .body = runs}

#include <optional>
#include <string>

#include "ui/ui.hpp"

// The header card: radius 8 and a thin border, light or dark.
struct HeaderCardDecoration {
  ui::Color color = {};
  ui::Border border = {};
  ui::BorderRadius radius = {};
};
HeaderCardDecoration headerCardDecoration(bool dark);

// A circle `size` across filled with the colour at 10 %, holding the icon in the colour.
ui::Node tintedIconBubble(ui::BuildContext& context, const std::string& icon, std::optional<ui::Color> color = {},
                          double iconSize = 20, double size = 40);

// The subtitle of a page that gives none.
inline constexpr const char* headerCardDefaultSubtitle = "People records, attendance, wages and payroll controls.";

struct HeaderCardPage {
  ui::Key key = {};
  std::string title = {};
  std::optional<std::string> subtitle = {};
  ui::Nodes actions = {};
  ui::Node body = {};
  ui::Node floatingButton = {};
  ui::Node build(ui::BuildContext& context) const;
};
