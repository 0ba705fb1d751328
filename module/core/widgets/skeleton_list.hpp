#pragma once
// A placeholder list of grey rows, shown while data loads.

#include "ui/ui.hpp"

struct SkeletonList {
  ui::Key key = {};
  int itemCount = 6;
  double itemHeight = 72;
  double margin = 16;

  ui::Node build(ui::BuildContext& context) const;
};
