#pragma once
// A form field with a small square add button after it, which opens the dialog that creates a missing
// option; and that button alone.

#include <functional>
#include <string>

#include "ui/ui.hpp"

struct QuickAddButton {
  ui::Key key = {};
  std::string tooltip = {};
  std::function<void()> onPressed = {};  // none: faded and inert
  std::string icon = "add";
  double size = 42;

  ui::Node build(ui::BuildContext& context) const;
};

struct QuickAddField {
  ui::Key key = {};
  ui::Node field = {};
  std::string tooltip = {};
  std::function<void()> onPressed = {};
  std::string icon = "add";
  double size = 42;

  ui::Node build(ui::BuildContext& context) const;
};
