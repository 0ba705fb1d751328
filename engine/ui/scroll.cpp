/*
 * Keeps a view's scroll offset, lays its content out beyond the view's edges and lets controllers
 * read and move it. While a controller is bound the offset lives in the element; an unbound
 * controller keeps its own in `initial_`, and bindSlot() hands the value over in both directions.
 * Moves of a bound view pass through scrollTo(), which clamps them to the extents of the last
 * layout, then repaints and tells the controllers. Layout clamps the offset as well, but tells no
 * listener. The helpers search the stacks around a view for layers floating over its foot.
 */
#include "ui/scroll.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/engine.hpp"
#include "ui/layout.hpp"
#include "ui/navigation_chrome.hpp"

namespace ui {

// ---- controller ----

ScrollController::~ScrollController() {
  // release() still writes to this controller through bindSlot(), so it has to run while the
  // members are alive; it also clears the element's pointer to it.
  if (element_) element_->release(this);
}

double ScrollController::offset() const {
  if (!element_) return initial_;
  return horizontal_ ? element_->scrollOffset().x : element_->scrollOffset().y;
}

double ScrollController::maxExtent() const {
  if (!element_) return 0;
  return horizontal_ ? element_->maxOffset().x : element_->maxOffset().y;
}

double ScrollController::viewportExtent() const {
  if (!element_) return 0;
  return horizontal_ ? element_->viewport().width : element_->viewport().height;
}

// Without an element the value is stored unclamped: bindSlot() copies it to the view later, and
// the next layout brings it into range.
void ScrollController::jumpTo(double offset) {
  animation_.cancel();
  if (!element_) {
    initial_ = offset;
    return;
  }
  // Starts from the whole offset, so the other axis of a two-axis view stays where it is.
  Offset at = element_->scrollOffset();
  (horizontal_ ? at.x : at.y) = offset;
  element_->scrollTo(at);
}

// Each step works out its position from the time elapsed, not from the number of ticks, so late
// ticks don't stretch the animation. From 0 to 200, half the duration gives 1 - 0.5^3 = 0.875, an
// offset of 175.
void ScrollController::animateTo(double target, async::Duration duration) {
  animation_.cancel();
  if (!element_ || duration <= async::Duration::zero()) {
    jumpTo(target);
    return;
  }
  const double from = offset();
  const auto start = async::Loop::current().now();
  animation_ = async::Loop::current().startTimer(
      std::chrono::milliseconds(16),
      [this, from, target, start, duration] {
        const double t =
            std::min(1.0, double((async::Loop::current().now() - start).count()) / double(duration.count()));
        const double eased = 1 - std::pow(1 - t, 3);
        // The view can be unmounted, or the controller bound elsewhere, between two ticks; with no
        // element left the timer stops itself.
        if (!element_) return animation_.cancel();
        Offset at = element_->scrollOffset();
        (horizontal_ ? at.x : at.y) = from + (target - from) * eased;
        element_->scrollTo(at);
        if (t >= 1) animation_.cancel();
      },
      true);
}

int ScrollController::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void ScrollController::removeListener(int id) {
  std::erase_if(listeners_, [id](const auto& e) { return e.first == id; });
}

// Runs over a copy, because a listener may add or remove listeners. One removed during the round
// is still called in that round.
void ScrollController::notify() {
  auto copy = listeners_;
  for (auto& [id, fn] : copy) fn();
}

// ---- element ----

std::unique_ptr<Element> createElement(const Scroll&) { return makeElement<ScrollElement>(); }

ScrollElement::~ScrollElement() = default;

// Puts `controller` in `slot` and moves the offset with it. The same controller on the same axis
// is left alone, so an ordinary update doesn't reset anything; on a changed axis it carries its
// offset over to the new one.
void ScrollElement::bindSlot(ScrollController*& slot, ScrollController* controller, bool horizontal) {
  if (slot == controller && (!slot || slot->horizontal_ == horizontal)) return;
  if (slot) {
    // Has to come before `element_` is cleared: offset() reads the element and would otherwise
    // return the old `initial_`.
    slot->initial_ = slot->offset();
    slot->element_ = nullptr;
  }
  slot = controller;
  if (slot) {
    // A controller follows one view at a time. The view it leaves saves its offset into
    // `initial_`, which this view then takes over.
    if (slot->element_ && slot->element_ != this) slot->element_->release(slot);
    slot->element_ = this;
    slot->horizontal_ = horizontal;
    (horizontal ? offset_.x : offset_.y) = slot->initial_;
  }
}

void ScrollElement::bind() {
  const auto& p = props();
  ScrollController* sideways = p.axes == ScrollAxes::both && p.horizontalController != p.controller ? p.horizontalController : nullptr;
  // Without this the controller now going sideways would be bound first, then detached again when
  // the second bindSlot() call clears the main slot's old entry.
  if (bound_ && bound_ == sideways) bindSlot(bound_, nullptr, false);  // the two swapped places
  bindSlot(boundSideways_, sideways, true);
  bindSlot(bound_, p.controller, p.axes == ScrollAxes::horizontal);
}

void ScrollElement::release(ScrollController* controller) {
  if (bound_ == controller) bindSlot(bound_, nullptr, false);
  if (boundSideways_ == controller) bindSlot(boundSideways_, nullptr, true);
}

void ScrollElement::mount() {
  bind();
  setSingleChild(props().child);
}

void ScrollElement::didUpdate(const Node&) {
  bind();
  setSingleChild(props().child);
}

// Controllers may outlive the view: they take their offsets with them and no longer point at this
// element.
void ScrollElement::unmount() {
  bindSlot(bound_, nullptr, false);
  bindSlot(boundSideways_, nullptr, true);
}

Offset ScrollElement::maxOffset() const {
  const Size view = laidOutSize();
  return {std::max(0.0, content_.width - view.width), std::max(0.0, content_.height - view.height)};
}

namespace {

// The floating button somewhere in `element`'s first few levels, or null.
const Element* floatingButtonWithin(const Element& element, int levels) {
  if (element.node().is<FloatingActionButton>()) return &element;
  if (levels == 0) return nullptr;
  for (const auto& kid : element.children()) {
    if (const Element* found = floatingButtonWithin(*kid, levels - 1)) return found;
  }
  return nullptr;
}

// The room a floating button placed over `scroll` from below (in a later layer of a stack around it) takes
// at the view's foot: its distance from the bottom, its height and 16 to spare. A view scrolled inside an
// outer vertical one leaves that room to the outer one.
double floatingButtonFoot(const Element& scroll) {
  // `below` is the child of `up` on the path down to the view, so in each stack only the layers
  // after it lie over the view.
  for (const Element* below = &scroll; below->parent(); below = below->parent()) {
    const Element& up = *below->parent();
    if (up.node().is<Scroll>() && up.node().as<Scroll>().axes != ScrollAxes::horizontal) return 0;
    if (!up.node().is<Stack>()) continue;
    double foot = 0;
    bool over = false;
    for (const auto& layer : up.children()) {
      if (layer.get() == below) {
        over = true;
        continue;
      }
      if (!over || !holdsFloatingButton(*layer)) continue;
      // A layer that has no height yet counts as 56 high. With a `bottom` of 16 that makes 16 + 56
      // + 16 = 88.
      const double height = layer->laidOutSize().height > 0 ? layer->laidOutSize().height : 56;
      foot = std::max(foot, *layer->node().as<Positioned>().bottom + height + 16);
    }
    // The nearest stack with such a button decides; outer stacks are not added to it.
    if (foot > 0) return foot;
  }
  return 0;
}

}  // namespace

// `bottom` has to be set, not just the button found: floatingButtonFoot() dereferences it after
// this check.
bool holdsFloatingButton(const Element& layer) {
  return layer.node().is<Positioned>() && layer.node().as<Positioned>().bottom && floatingButtonWithin(layer, 5);
}

// The child gets unlimited room along the scrolled axes. `foot_` is found first because it counts
// as content height and so lengthens the vertical extent.
Size ScrollElement::performLayout(const Constraints& c) {
  const auto& p = props();
  const bool vertical = p.axes != ScrollAxes::horizontal;
  const bool horizontal = p.axes != ScrollAxes::vertical;
  foot_ = vertical ? floatingButtonFoot(*this) : 0;
  Constraints inner{vertical && !horizontal ? c.minWidth : 0, horizontal ? infinity : c.maxWidth,
                    horizontal && !vertical ? c.minHeight : 0, vertical ? infinity : c.maxHeight};
  inner = inner.deflate(p.padding);
  // A view that doesn't scroll sideways makes its child fill the width: 400 with 16 of padding on
  // both sides gives 368. With unbounded width the minimum is 0.
  if (!horizontal) inner.minWidth = std::max(0.0, c.maxWidth < infinity ? c.maxWidth - p.padding.horizontal() : 0);
  Size childSize;
  if (Element* kid = child()) childSize = kid->layout(inner);
  content_ = {childSize.width + p.padding.horizontal(), childSize.height + p.padding.vertical() + foot_};
  const Size size = c.constrain(content_);
  // Keep the offset in range now that the extents are known (without a layout pass recursion).
  const Offset max{std::max(0.0, content_.width - size.width), std::max(0.0, content_.height - size.height)};
  // Uses the new size, which is not returned yet, instead of maxOffset(). If content in a 400 high
  // view shrinks from 1000 to 500, an offset of 600 becomes 100.
  offset_ = {std::clamp(offset_.x, 0.0, max.x), std::clamp(offset_.y, 0.0, max.y)};
  if (Element* kid = child()) kid->setOffset({p.padding.left - offset_.x, p.padding.top - offset_.y});
  return size;
}

void ScrollElement::applyOffset() {
  if (Element* kid = child()) kid->setOffset({props().padding.left - offset_.x, props().padding.top - offset_.y});
  // Native controls inside move with the content; what shows changes only inside the view.
  engine().placeNatives();
  markNeedsPaint();
  // Listeners come last, so they already read the new offset and find the child moved.
  if (bound_) bound_->notify();
  if (boundSideways_) boundSideways_->notify();
}

void ScrollElement::scrollTo(Offset target) {
  const Offset max = maxOffset();
  const auto& p = props();
  Offset next{p.axes == ScrollAxes::vertical ? 0 : std::clamp(target.x, 0.0, max.x),
              p.axes == ScrollAxes::horizontal ? 0 : std::clamp(target.y, 0.0, max.y)};
  // An unchanged offset causes no repaint and no notification, so a listener that sets the same
  // position again doesn't loop.
  if (next == offset_) return;
  offset_ = next;
  applyOffset();
}

bool ScrollElement::scrollBy(Offset delta) {
  const Offset before = offset_;
  // A vertical-only view also scrolls with a horizontal wheel turned into vertical (shift-wheel aside).
  scrollTo(offset_ + delta);
  // Compares after clamping: a delta of 50 with 20 left moves by 20 and returns true; at the end
  // it returns false.
  return !(before == offset_);
}

// The far edges are handled first and the near edges last, so a rectangle larger than the view
// shows its top left. With 320 shown from offset 0, a rectangle from 500 to 540 gives 220; one
// from 500 to 900 first gives 580, then 500.
void ScrollElement::reveal(const Rect& rect, double bottomInset) {
  const Size view = laidOutSize();
  const double shownHeight = std::max(0.0, view.height - bottomInset);
  Offset target = offset_;
  if (rect.bottom() > offset_.y + shownHeight) target.y = rect.bottom() - shownHeight;
  if (rect.top() < target.y) target.y = rect.top();
  if (rect.right() > offset_.x + view.width) target.x = rect.right() - view.width;
  if (rect.left() < target.x) target.x = rect.left();
  scrollTo(target);
}

void ScrollElement::paint(Painter& painter, Offset origin) {
  painter.save();
  painter.clip({origin.x, origin.y, laidOutSize().width, laidOutSize().height}, {});
  paintChildren(painter, origin);
  painter.restore();
}

std::string ScrollElement::describe() const {
  return fmt::format("offset: {:g},{:g} max: {:g},{:g}", offset_.x, offset_.y, maxOffset().x, maxOffset().y);
}

namespace {

// How much of the bottom of `scroll`'s view the layers placed over it in a stack (a floating button, a
// snack bar) cover in the columns `target` spans, with 8 to spare: what is revealed ends above them. A
// layer that starts in the upper half of the view (one laid over all of it) is not counted.
double coveredFoot(Element& scroll, const Rect& target) {
  const Rect view = scroll.globalRect();
  double inset = 0;
  // Goes on to the root, and the largest inset found in any stack counts.
  for (Element* below = &scroll; below->parent(); below = below->parent()) {
    Element& up = *below->parent();
    if (!up.node().is<Stack>()) continue;
    bool over = false;
    for (const auto& layer : up.children()) {
      if (layer.get() == below) {
        over = true;
        continue;
      }
      if (!over || !layer->node().is<Positioned>() || layer->children().empty()) continue;
      // Measures the layer's child, the part that is actually placed, hence the check for children
      // above.
      const Rect placed = layer->children().front()->globalRect();
      if (placed.empty() || !placed.overlaps(view)) continue;
      if (placed.right() <= target.x || placed.x >= target.right()) continue;
      if (placed.y < view.y + view.height / 2) continue;
      // A view ending at 800 with a layer starting at 720 gives 80 + 8 = 88.
      inset = std::max(inset, view.bottom() - placed.y + 8);
    }
  }
  return inset;
}

}  // namespace

// Works from the innermost view outwards and measures the target again for each one, since
// scrolling an inner view has moved it for the outer ones.
void ensureVisible(BuildContext& context) {
  Element& target = context.element();
  for (Element* e = target.parent(); e; e = e->parent()) {
    auto* scroll = dynamic_cast<ScrollElement*>(e);
    if (!scroll) continue;
    // The target's rectangle in the scroll view's content coordinates.
    const Rect inView = target.globalRect();
    const Rect viewRect = scroll->globalRect();
    // Adding the offset undoes the current scrolling: a view at y 100, a target at 350 and an
    // offset of 200 give 450.
    const Rect content{inView.x - viewRect.x + scroll->scrollOffset().x, inView.y - viewRect.y + scroll->scrollOffset().y,
                       inView.width, inView.height};
    scroll->reveal(content, coveredFoot(*scroll, inView));
  }
}

}  // namespace ui
