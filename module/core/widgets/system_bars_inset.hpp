#pragma once
// Keeps a page clear of the system's status and navigation bars. A desktop window has no such bars, so
// the page shows as it is given; the root view still wraps every routed page in it, which keeps one place
// for insets should a window ever draw under a system bar.

#include "ui/ui.hpp"

struct SystemBarsInset {
  ui::Key key = {};
  ui::Node child = {};

  ui::Node build(ui::BuildContext&) const { return child; }
};
