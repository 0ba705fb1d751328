#pragma once
// Scroll bars that stay visible beside a scroll view, and a tab controller shared by a tab bar and the
// swiping view of the tab bodies.
//
//   ui::Scrollbar{.controller = &rows, .child = ui::Scroll{.controller = &rows, .child = table}}
//   ui::SwipeTabView{.controller = &tabs, .children = {overview, history}}

#include <functional>
#include <vector>

#include "async/loop.hpp"
#include "ui/element.hpp"
#include "ui/scroll.hpp"

namespace ui {

// One listener on a controller (a scroll or tab controller, anything with addListener/removeListener),
// moved to another controller with `listen` and removed with `reset` (the owner calls it in `dispose`).
template <typename C>
class ListenerSlot {
 public:
  ListenerSlot() = default;
  ListenerSlot(const ListenerSlot&) = delete;
  ListenerSlot& operator=(const ListenerSlot&) = delete;
  ~ListenerSlot() { reset(); }
  void listen(C* controller, std::function<void()> listener) {
    reset();
    controller_ = controller;
    if (controller_) id_ = controller_->addListener(std::move(listener));
  }
  void reset() {
    if (controller_ && id_ >= 0) controller_->removeListener(id_);
    controller_ = nullptr;
    id_ = -1;
  }
  C* get() const { return controller_; }

 private:
  C* controller_ = nullptr;
  int id_ = -1;
};

// Where the thumb of a scroll bar sits along a track of `track` pixels: its start and length. A view
// with nothing to scroll gives a length of 0 (no thumb).
struct ScrollThumb {
  double start = 0;
  double length = 0;
  bool operator==(const ScrollThumb&) const = default;
};
ScrollThumb scrollThumb(double offset, double maxExtent, double viewport, double track, double minLength = 24);

// A bar along one edge of `child` that follows `controller` (and only it: a scroll view nested inside
// with a controller of its own does not move it). The thumb is fully rounded and can be dragged.
struct Scrollbar {
  Key key = {};
  ScrollController* controller = nullptr;
  Axis axis = Axis::vertical;  // vertical: at the right edge; horizontal: along the bottom
  double thickness = 8;
  bool alwaysVisible = true;  // false: shown only while the pointer is over the view
  Node child = {};
  Node build(BuildContext& context) const;
};

// Whether a sideways view at `offset` of `maxExtent` can scroll further left and right.
struct ScrollArrowFlags {
  bool canScrollLeft = false;
  bool canScrollRight = false;
  bool operator==(const ScrollArrowFlags&) const = default;
};
ScrollArrowFlags scrollArrowFlags(double offset, double maxExtent);
// Where an arrow press of `step` (negative: to the left) goes from `offset`, kept within 0..maxExtent.
double scrollArrowTarget(double offset, double step, double maxExtent);

// Lays arrow buttons over a sideways-scrolling `child` driven by `controller` (which it never owns),
// shown only while the view can scroll that way; a press scrolls by `step` over 250 ms.
struct HorizontalScrollArrows {
  Key key = {};
  ScrollController* controller = nullptr;
  Node child = {};
  double step = 180;
  Node build(BuildContext& context) const;
};

// `child` in a sideways scroll view of its own, with the arrows of `HorizontalScrollArrows` while it
// overflows: a strip of tabs or chips whose hidden end shows that it is there and is one press away.
struct SidewaysScroll {
  Key key = {};
  EdgeInsets padding = {};
  Node child = {};
  double step = 180;
  Node build(BuildContext& context) const;
};

// The selected tab of a tab bar and of the view of its bodies. A change made with `animateTo` is
// "changing" until its animation ends; listeners hear both the start and the end.
class TabController {
 public:
  explicit TabController(int length, int initialIndex = 0);
  TabController(const TabController&) = delete;
  TabController& operator=(const TabController&) = delete;

  int length() const { return length_; }
  int index() const { return index_; }
  int previousIndex() const { return previous_; }
  bool indexIsChanging() const { return changing_; }
  // Selects `index` (clamped) at once.
  void setIndex(int index);
  // Selects `index` (clamped) with an animation of `duration`.
  void animateTo(int index, async::Duration duration = std::chrono::milliseconds(200));
  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  void notify();
  int length_ = 1;
  int index_ = 0;
  int previous_ = 0;
  bool changing_ = false;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 0;
  async::ScopedTimer animation_;
};

// The body of the selected tab; a horizontal swipe of more than a fifth of the width (at least 48
// pixels) moves to the next or previous tab.
struct SwipeTabView {
  Key key = {};
  TabController* controller = nullptr;
  Nodes children = {};
  Node build(BuildContext& context) const;
};

}  // namespace ui
