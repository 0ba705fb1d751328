#pragma once
// The staff pages' pieces beside their page frame (screens/shared/header_card_page.hpp): an empty state and
// a figure tile.

#include <string>

#include "screens/shared/header_card_page.hpp"
#include "ui/ui.hpp"

bool staffUiIsDark(ui::BuildContext& context);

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
