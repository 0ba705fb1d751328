#pragma once
// The page area of a wizard and the line under a narrow window's step bar. A wizard's steps share one
// page height, so its Back, Next and Save buttons stay where they are as the steps change.

#include <string>
#include <vector>

#include "ui/element.hpp"

namespace ui {

// The page area of a wizard, for a Column in a pop-up: each step's page scrolls in one height,
// `heightFactor` of the window's (less when the pop-up has less room), so the buttons under it keep their
// place from step to step. A page of its own per step: its scrolling starts afresh on each.
Node stepPage(BuildContext& context, int step, Node page, double heightFactor = 0.62);

// "Step 2 of 4: Health": the line under a narrow window's step bar.
std::string stepCaption(const std::vector<std::string>& steps, int step);

}  // namespace ui
