#pragma once
// What the front-of-house pages share on screen: going to a route or pushing it from a page, and the small
// pill-shaped badge of a table or tab tile.
//
//   frontPush(context(), checkRoute(check.id));
//   FrontBadgePill{.badge = {"2 ready", green}}

#include <string>

#include "screens/verticals/restaurant/front_rules.hpp"
#include "ui/ui.hpp"

// Replaces the page stack with `location`; nothing without a router.
void frontGo(ui::BuildContext& context, const std::string& location);
// Pushes `location` over the page; nothing without a router.
void frontPush(ui::BuildContext& context, const std::string& location);

// The badge's text in its colour on a 15 % tint of it.
struct FrontBadgePill {
  ui::Key key = {};
  FrontBadge badge = {};
  ui::Node build(ui::BuildContext& context) const;
};
