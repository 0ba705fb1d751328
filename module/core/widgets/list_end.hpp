#pragma once
// Where a scrolled list asks for its next page: once it is shown and scrolled to within a distance of its
// end.

#include "ui/scroll.hpp"

inline constexpr double kNextPageDistance = 200;

inline bool nearListEnd(const ui::ScrollController& scroll, double distance = kNextPageDistance) {
  return scroll.attached() && scroll.offset() >= scroll.maxExtent() - distance;
}
