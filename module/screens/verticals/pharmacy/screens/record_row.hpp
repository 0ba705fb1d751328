#pragma once
// The row the pharmacy's record lists share: a tinted round icon, the stacked lines beside it and, at the
// end, the badges or buttons, in the card box with 10 below it.

#include <string>

#include "ui/ui.hpp"

namespace pharmacy {

// The icon in a circle of its colour's 12 % tint.
ui::Node roundIcon(ui::Color tone, const std::string& icon, double size = 40);

ui::Node recordRow(ui::Key key, bool dark, ui::Color tone, const std::string& icon, ui::Nodes lines, ui::Nodes end);

}  // namespace pharmacy
