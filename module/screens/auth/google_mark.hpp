#pragma once
// The "G" mark of the Google button.

#include "ui/ui.hpp"

struct GoogleMark {
  ui::Key key = {};
  double size = 19;
  ui::Node build(ui::BuildContext& context) const;
};
