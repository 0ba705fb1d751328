#pragma once
// The walkthrough's card layer: the dimmed window, a frame around the target, a pointer bubble towards it
// and the step's card, placed by `coachGeometry` for the window it is laid out in (so it follows a resize).
// The hub shows it in the root overlay, above every route and dialog.
//
//   root->insert([=](ui::BuildContext&) { return PharmacyCoachOverlay{.step = step, .index = 4, .count = 18, ...}; });

#include <functional>

#include "screens/verticals/pharmacy/screens/walkthrough_rules.hpp"
#include "ui/ui.hpp"

struct PharmacyCoachOverlay {
  ui::Key key = {};
  pharmacy::CoachStep step = {};
  // What the step frames; a target not shown (or not laid out) centres the card with no frame or pointer.
  ui::GlobalKey target = {};
  int index = 0;
  int count = 0;
  std::function<void()> onSkip = {};
  std::function<void()> onBack = {};  // none on the first step: no "Back"
  std::function<void()> onNext = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The window rectangle of what `target` carries, once it has been laid out; else none.
std::optional<ui::Rect> coachTargetRect(const ui::GlobalKey& target);
