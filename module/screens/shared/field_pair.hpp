#pragma once
// Two controls of a form side by side, or one above the other where the form is too narrow for both at
// half its width (their labels and values would be cut short): a dialog at the compact width, a phone.
// A row of more controls, each with its share of the width, goes side by side and one above the other
// at the same width.
//
//   parts.push_back(fieldPair(DialogTextField{...}, Dropdown{...}));
//   parts.push_back(fieldRow({{nameField, 2}, {phoneField, 2}, {titleField, 1}}));

#include <utility>
#include <vector>

#include "ui/layout.hpp"
#include "ui/ui.hpp"

// The width from which `fieldPair` and `fieldRow` set their controls side by side.
inline constexpr double kFieldPairSideBySide = 560;
// Whether `fieldPair` given `width` sets them side by side.
inline bool fieldPairSideBySide(double width) { return width >= kFieldPairSideBySide; }
// Two controls side by side (each half of the width less 8) from 560 wide or where the width is not bounded,
// else one above the other, 14 apart. An empty one leaves the other alone at the whole width.
ui::Node fieldPair(ui::Node first, ui::Node second);
// The controls side by side, each taking its share (the int) of the width, 16 apart, where `fieldPair` sets
// two side by side; else one above the other, 14 apart.
ui::Node fieldRow(std::vector<std::pair<ui::Node, int>> cells);
