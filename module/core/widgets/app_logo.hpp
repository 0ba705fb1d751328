#pragma once
// The product logo: the logo image of the assets folder (its dark-contrast variant on a dark theme), or a
// drawn logo when no image can be loaded.

#include <string>

#include "ui/ui.hpp"

struct AppLogo {
  ui::Key key = {};
  double height = 64;
  double width = 192;
  ui::EdgeInsets padding = {};
  double borderRadius = 8;
  ui::Alignment alignment = ui::alignment::center;
  bool forceDarkVariant = false;

  ui::Node build(ui::BuildContext& context) const;

  // The image file shown: the dark variant when asked for and present, else the standard logo when
  // present; empty when neither can be found.
  static std::string imageFile(bool dark);
};

// The drawn logo: a blue-to-violet tile with a white store icon and the word "Tavrin".
struct LogoFallback {
  ui::Key key = {};
  double width = 192;
  double height = 64;
  double borderRadius = 8;

  ui::Node build(ui::BuildContext& context) const;
};
