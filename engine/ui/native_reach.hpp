#pragma once
// Native controls (a field's entry, a selectable text's label) take the pointer's presses through windows
// of their own, which lie above everything the engine draws. Where the engine draws something over such a
// control (a sheet or a dialog over the page), the control must let presses through to it.

#include "ui/backend.hpp"
#include "ui/geometry.hpp"

namespace ui {

class Element;
class Engine;

// Whether a press anywhere in `area` (window coordinates) reaches `element`: it is under the area's centre
// and corners, not covered by something drawn above it.
bool reaches(const Engine& engine, const Element& element, const Rect& area);

// A native control that can let presses through; told after each placing.
class PressThrough {
 public:
  virtual ~PressThrough() = default;
  virtual void setReachable(bool reachable) = 0;
};

// After `control` is placed: tells it (when it can let presses through) whether presses reach `element`,
// which shows it, in the part `visible` of it that is shown.
void updateReach(const Engine& engine, const Element& element, const Rect& visible, bool shown, NativeControl& control);

}  // namespace ui
