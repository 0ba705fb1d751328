#pragma once
// The small pill-shaped badge of a table or tab tile of the front-of-house pages.
//
//   FrontBadgePill{.badge = {"2 ready", green}}

#include <string>

#include "screens/verticals/restaurant/front_rules.hpp"
#include "ui/ui.hpp"

// The badge's text in its colour on a 15 % tint of it.
struct FrontBadgePill {
  ui::Key key = {};
  FrontBadge badge = {};
  ui::Node build(ui::BuildContext& context) const;
};
