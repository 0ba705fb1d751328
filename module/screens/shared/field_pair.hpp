#pragma once
// Two controls of a form side by side, or one above the other where the form is too narrow for both at
// half its width (their labels and values would be cut short): a dialog at the compact width, a phone.
//
//   parts.push_back(fieldPair(DialogTextField{...}, Dropdown{...}));

#include "ui/layout.hpp"
#include "ui/ui.hpp"

// The width from which `fieldPair` sets its two controls side by side.
inline constexpr double kFieldPairSideBySide = 560;
// Whether `fieldPair` given `width` sets them side by side.
inline bool fieldPairSideBySide(double width) { return width >= kFieldPairSideBySide; }
// Two controls side by side (each half of the width less 8) from 560 wide or where the width is not bounded,
// else one above the other, 14 apart.
ui::Node fieldPair(ui::Node first, ui::Node second);
