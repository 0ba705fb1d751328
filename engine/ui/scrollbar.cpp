/*
 * Draws a draggable scrollbar and left and right arrow buttons over scrolling content, and
 * switches tab pages by swipe. Each view listens to a controller and turns its changes into a
 * rebuild; input goes the other way, from a drag or tap to the controller, whose notification then
 * updates the view. Extents are known only after layout, and layout notifies no listener, so the
 * scrollbar and the arrows also read their controller after a frame. The thumb and arrow
 * arithmetic sits in free functions that hold no state.
 */
#include "ui/scrollbar.hpp"

#include <algorithm>
#include <cmath>

#include "ui/drag.hpp"
#include "ui/focus.hpp"
#include "ui/gesture.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

// The thumb's share of the track equals the view's share of the content. A viewport of 400, an
// extent of 600 and a track of 400 give a length of 160 if `minLength` allows it; the other 240 is
// its travel, so offset 300 starts it at 120.
ScrollThumb scrollThumb(double offset, double maxExtent, double viewport, double track, double minLength) {
  // Written as negations so that NaN is turned away too. The result is an empty thumb, which the
  // scrollbar doesn't draw.
  if (!(maxExtent > 0.5) || !(viewport > 0) || !(track > 0)) return {};
  const double content = viewport + maxExtent;
  // On a track shorter than `minLength` the lower bound drops to the track, since std::clamp needs
  // its bounds in order.
  const double length = std::clamp(track * viewport / content, std::min(minLength, track), track);
  const double travel = track - length;
  const double share = std::clamp(offset / maxExtent, 0.0, 1.0);
  return {travel * share, length};
}

namespace {

// What the controller reported last. The comparison lets refresh() skip a rebuild when nothing has
// moved.
struct ScrollbarMetrics {
  double offset = 0, maxExtent = 0, viewport = 0;
  bool operator==(const ScrollbarMetrics&) const = default;
};

class ScrollbarView final : public StatefulViewOf<Scrollbar> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const Theme& theme = context.theme();
    // Reads the extents this build's layout produces. If they differ, refresh() sets state and the
    // view builds again; once they hold still it does nothing, which ends the cycle.
    afterFrame([this] { refresh(); });
    const bool isVertical = p.axis == Axis::vertical;
    // `dragging_` keeps the bar up when the pointer leaves the view in the middle of a drag.
    const bool show = p.alwaysVisible || hovered_ || dragging_;
    Nodes layers{p.child};
    if (show && metrics_.maxExtent > 0.5) {
      // Leaves 2 free at each end; the positions below add the first 2 back.
      const double track = std::max(0.0, trackLength_ - 4);
      const ScrollThumb thumb = scrollThumb(metrics_.offset, metrics_.maxExtent, metrics_.viewport, track);
      if (thumb.length > 0) {
        const Color color = theme.colors.onSurface.withOpacity(dragging_ ? 0.55 : 0.35);
        // Both the end and the cancel of a drag clear `dragging_`; if either were left out, the
        // bar could stay visible and dark.
        Node bar = DragDetector{.axis = p.axis,
                                .slop = 0,
                                .onStart = [this](const DragDetails&) { setState([&] { dragging_ = true; }); },
                                .onUpdate = [this, track, thumb](const DragDetails& d) { dragBy(vertical() ? d.delta.y : d.delta.x, track - thumb.length); },
                                .onEnd = [this](const DragDetails&) { setState([&] { dragging_ = false; }); },
                                .onCancel = [this] { setState([&] { dragging_ = false; }); },
                                .child = Box{.color = color, .radius = BorderRadius::all(p.thickness / 2)}};
        if (isVertical) {
          layers.push_back(Positioned{.top = 2 + thumb.start, .right = 2, .width = p.thickness, .height = thumb.length,
                                      .child = std::move(bar)});
        } else {
          layers.push_back(Positioned{.left = 2 + thumb.start, .bottom = 2, .width = thumb.length, .height = p.thickness,
                                      .child = std::move(bar)});
        }
      }
    }
    Node stack = Stack{.fit = StackFit::expand, .children = std::move(layers)};
    if (p.alwaysVisible) return stack;
    // Wraps the content together with the bar, so hovering anywhere over the view shows it.
    return GestureDetector{.onHover = [this](bool on) { setState([&] { hovered_ = on; }); }, .child = std::move(stack)};
  }

 protected:
  void initState() override { listen(); }
  void didUpdateProps(const Scrollbar& old) override {
    if (old.controller != props().controller) listen();
  }
  void dispose() override { controller_.reset(); }

 private:
  bool vertical() const { return props().axis == Axis::vertical; }
  void listen() { controller_.listen(props().controller, [this] { refresh(); }); }
  // Runs as the controller's listener and after frames. A missing or unattached controller gives
  // all zeros, which hides the bar.
  void refresh() {
    // A callback left over from a frame can arrive after the view is gone.
    if (!mounted()) return;
    ScrollbarMetrics next;
    if (ScrollController* c = controller_.get(); c && c->attached()) next = {c->offset(), c->maxExtent(), c->viewportExtent()};
    const Size size = context().size();
    const double track = vertical() ? size.height : size.width;
    if (next == metrics_ && track == trackLength_) return;
    setState([&] {
      metrics_ = next;
      trackLength_ = track;
    });
  }
  // Scales thumb pixels up to content distance: with an extent of 600 and a travel of 240, 10
  // pixels scroll by 25. A thumb that fills its track has no travel, and the check also prevents a
  // division by zero.
  void dragBy(double pixels, double travel) {
    ScrollController* c = controller_.get();
    if (!c || !c->attached() || travel <= 0) return;
    const double max = c->maxExtent();
    c->jumpTo(std::clamp(c->offset() + pixels * max / travel, 0.0, max));
  }

  ListenerSlot<ScrollController> controller_;
  ScrollbarMetrics metrics_;
  // The view's full length along the axis, before build() takes off the margins.
  double trackLength_ = 0;
  bool hovered_ = false;
  bool dragging_ = false;
};

}  // namespace

Node Scrollbar::build(BuildContext&) const { return view<ScrollbarView>(*this, key); }

// ---- tabs ----

TabController::TabController(int length, int initialIndex)
    : length_(std::max(1, length)), index_(std::clamp(initialIndex, 0, std::max(1, length) - 1)), previous_(index_) {}

// Switches at once and ends a running change. Setting the index that is already being animated to
// still notifies, so listeners learn that `changing_` is false again.
void TabController::setIndex(int index) {
  index = std::clamp(index, 0, length_ - 1);
  animation_.cancel();
  const bool wasChanging = changing_;
  changing_ = false;
  if (index == index_ && !wasChanging) return;
  previous_ = index_;
  index_ = index;
  notify();
}

// The index changes right away and only `changing_` lasts for `duration`, so listeners are called
// twice: at the start and at the end. Asking for the current index does nothing and lets a running
// change finish.
void TabController::animateTo(int index, async::Duration duration) {
  index = std::clamp(index, 0, length_ - 1);
  if (index == index_) return;
  if (duration <= async::Duration::zero()) return setIndex(index);
  previous_ = index_;
  index_ = index;
  changing_ = true;
  notify();
  animation_ = async::Loop::current().startTimer(duration, [this] {
    changing_ = false;
    notify();
  });
}

int TabController::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void TabController::removeListener(int id) {
  std::erase_if(listeners_, [id](const auto& e) { return e.first == id; });
}

void TabController::notify() {
  // The copy lets a listener add or remove listeners while the round is running.
  auto copy = listeners_;
  for (auto& [id, fn] : copy) fn();
}

namespace {

class SwipeTabViewState final : public StatefulViewOf<SwipeTabView> {
 public:
  Node build(BuildContext&) override {
    const auto& p = props();
    if (p.children.empty()) return {};
    // The controller's length is set apart from the number of children, so its index is limited to
    // those that exist. Without a controller the first child shows.
    const int index = p.controller ? std::clamp(p.controller->index(), 0, int(p.children.size()) - 1) : 0;
    // The layout supplies the width that swiped() measures against. The box is keyed by index, so
    // another page is not taken for the same element with new content.
    return LayoutBuilder{.builder = [this, index](BuildContext&, const Constraints& c) -> Node {
      const double width = c.hasBoundedWidth() ? c.maxWidth : 600;
      return DragDetector{.axis = Axis::horizontal,
                          .onEnd = [this, width](const DragDetails& d) { swiped(d.total().x, width); },
                          .child = Box{.key = Key(index), .child = props().children[std::size_t(index)]}};
    }};
  }

 protected:
  void initState() override { listen(); }
  void didUpdateProps(const SwipeTabView& old) override {
    if (old.controller != props().controller) listen();
  }
  void dispose() override { controller_.reset(); }

 private:
  void listen() { controller_.listen(props().controller, [this] { setState(); }); }
  // A swipe counts from a fifth of the width, but not below 48: 80 for a width of 400, 48 for a
  // width of 200. Dragging left goes to the next page; past either end animateTo() clamps to the
  // current index and nothing happens.
  void swiped(double dx, double width) {
    TabController* c = controller_.get();
    if (!c || std::abs(dx) < std::max(48.0, width / 5)) return;
    c->animateTo(c->index() + (dx < 0 ? 1 : -1));
  }
  ListenerSlot<TabController> controller_;
};

}  // namespace

Node SwipeTabView::build(BuildContext&) const { return view<SwipeTabViewState>(*this, key); }

namespace {

// ScrollArrowsView fills these fields by position, so their order matters: swapping `icon` and
// `label` would still compile.
struct ScrollArrowButton {
  std::string icon;
  std::string label;
  bool isDark = false;
  std::function<void()> onTap;
  Node build(BuildContext&) const {
    return Tappable{.onTap = onTap,
                    .label = label,
                    .radius = BorderRadius::all(14),
                    .child = Box{.padding = EdgeInsets::all(3),
                                 .color = isDark ? Color::argb(0x8C000000) : Color::argb(0xEBFFFFFF),
                                 .shadows = {Shadow{.color = Color::argb(0x33000000), .offset = {0, 1}, .blur = 3}},
                                 .circle = true,
                                 .child = Icon{.name = icon, .size = 18, .color = isDark ? Color::argb(0xB3FFFFFF) : Color::argb(0x8A000000)}}};
  }
};

class ScrollArrowsView final : public StatefulViewOf<HorizontalScrollArrows> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const bool dark = context.theme().isDark();
    Nodes layers{p.child};
    // An arrow exists only while there is room to scroll its way, so at an end it leaves the
    // content beneath free.
    if (flags_.canScrollLeft) {
      layers.push_back(Positioned{.left = 0, .top = 0, .bottom = 0,
                                  .child = Align{.alignment = alignment::centerLeft,
                                                 .child = ScrollArrowButton{"chevron_left", "Scroll left", dark, [this] { press(-1); }}}});
    }
    if (flags_.canScrollRight) {
      layers.push_back(Positioned{.top = 0, .right = 0, .bottom = 0,
                                  .child = Align{.alignment = alignment::centerRight,
                                                 .child = ScrollArrowButton{"chevron_right", "Scroll right", dark, [this] { press(1); }}}});
    }
    return Stack{.children = std::move(layers)};
  }

 protected:
  void initState() override {
    listen();
    // Before the first layout the controller has no extent to report, so the flags are worked out
    // after the frame.
    afterFrame([this] { recheck(); });
  }
  void didUpdateProps(const HorizontalScrollArrows& old) override {
    if (old.controller != props().controller) listen();
    // A new child can change the extent without any scrolling, and then no listener call would
    // come.
    afterFrame([this] { recheck(); });
  }
  void dispose() override { controller_.reset(); }

 private:
  void listen() { controller_.listen(props().controller, [this] { recheck(); }); }
  void recheck() {
    ScrollController* c = controller_.get();
    if (!c || !c->attached()) return;
    const ScrollArrowFlags next = scrollArrowFlags(c->offset(), c->maxExtent());
    // Most scroll steps leave both flags as they were; only a change rebuilds the view.
    if (next == flags_) return;
    setState([&] { flags_ = next; });
  }
  void press(int direction) {
    ScrollController* c = controller_.get();
    if (!c || !c->attached()) return;
    // Counts from where the view is now, not from where a running animation is heading: with a
    // step of 200, a second press at offset 50 aims at 250, not 400.
    c->animateTo(scrollArrowTarget(c->offset(), direction * props().step, c->maxExtent()), std::chrono::milliseconds(250));
  }

  ListenerSlot<ScrollController> controller_;
  ScrollArrowFlags flags_;
};

class SidewaysScrollView final : public StatefulViewOf<SidewaysScroll> {
 public:
  Node build(BuildContext&) override {
    const auto& p = props();
    return HorizontalScrollArrows{
        .controller = &controller_,
        .child = Scroll{.axes = ScrollAxes::horizontal, .controller = &controller_, .padding = p.padding, .child = p.child},
        .step = p.step};
  }

 private:
  // Held in the view's state, so the offset survives rebuilds and the arrows and the scroll view
  // share one controller.
  ScrollController controller_;
};

}  // namespace

// Within 1 of an end counts as being there, so rounding doesn't leave an arrow showing: with an
// extent of 300 the right arrow goes at 299.
ScrollArrowFlags scrollArrowFlags(double offset, double maxExtent) {
  return {.canScrollLeft = offset > 1, .canScrollRight = maxExtent > 0 && offset < maxExtent - 1};
}

double scrollArrowTarget(double offset, double step, double maxExtent) {
  // The inner max keeps the bounds in order for a negative extent. From 250 a step of 200 with an
  // extent of 300 stops at 300.
  return std::clamp(offset + step, 0.0, std::max(0.0, maxExtent));
}

Node HorizontalScrollArrows::build(BuildContext&) const { return view<ScrollArrowsView>(*this); }

// The key stays on this node's own element: the view it builds takes none, so the key names one element.
Node SidewaysScroll::build(BuildContext&) const { return view<SidewaysScrollView>(*this); }

}  // namespace ui
