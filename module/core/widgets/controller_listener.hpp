#pragma once
// One listener on a controller (a scroll, tab or text controller) for as long as this object lives. A view
// declares it right after the controller it listens to, so the listener goes before the controller does.
//
//   ui::TabController tabs_{2};
//   ControllerListener<ui::TabController> tabListener_{tabs_, [this, alive = lifetime()] { if (alive) setState(); }};

#include <functional>
#include <utility>

#include "ui/scrollbar.hpp"

template <typename C>
class ControllerListener {
 public:
  ControllerListener(C& controller, std::function<void()> listener) { slot_.listen(&controller, std::move(listener)); }

 private:
  ui::ListenerSlot<C> slot_;
};
