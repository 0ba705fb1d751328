#pragma once
// The pieces the account pages share: the centred, scrollable card of the public pages, a page with a
// title bar, a hidden-text field with its eye button and the green "done" face.

#include <any>
#include <functional>
#include <string>

#include "screens/shared/page_navigation.hpp"
#include "ui/controls.hpp"
#include "ui/ui.hpp"

// Below this width the cards tighten their margins.
inline constexpr double kAccountCompactWidth = 390;

// One card at most `maxWidth` wide, centred and scrollable on the page's ground.
struct AccountCard {
  ui::Key key = {};
  double maxWidth = 460;
  ui::Nodes children = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A page with a title bar; `onBack` shows the back arrow.
struct TitledPage {
  ui::Key key = {};
  std::string title = {};
  std::function<void()> onBack = {};
  ui::Node body = {};
  bool backEnabled = true;  // the back arrow takes taps
  ui::Node build(ui::BuildContext& context) const;
};

// A single-line hidden-text field with a label and an eye button that toggles `hidden`.
struct HiddenTextField {
  ui::Key key = {};
  ui::TextController* controller = nullptr;
  std::string label = {};
  std::string helper = {};
  std::string error = {};
  bool hidden = true;
  bool enabled = true;
  std::function<void()> onToggle = {};
  std::function<void(const std::string&)> onSubmitted = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A green check of 80 px, a title, a text and one full-width button.
struct DoneFace {
  ui::Key key = {};
  std::string title = {};
  std::string text = {};
  std::string buttonLabel = {};
  std::function<void()> onPressed = {};
  ui::Node build(ui::BuildContext& context) const;
};
