#pragma once
// The dialog options of a page opened over the whole window (a document viewer, a conversation, a portal's
// request): no margin and no corners, and as wide as the window whatever its size, also after the window is
// resized while the page is open (a width taken from the window when it opened would keep the old one).
//
//   co_await ui::openDialog(context, fullWindowPage(), std::move(page));

#include <limits>

#include "ui/overlay.hpp"

inline ui::DialogOptions fullWindowPage() {
  constexpr double kAsWideAsTheWindow = std::numeric_limits<double>::infinity();
  return ui::DialogOptions{.width = kAsWideAsTheWindow, .minWidth = 0, .maxWidth = kAsWideAsTheWindow, .heightFactor = 1, .margin = 0,
                           .radius = 0};
}
