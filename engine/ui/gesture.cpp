/*
 * Routes pointer events in window coordinates to the detectors a hit test finds, and decides there
 * between tap, double tap, long press and secondary tap. `PointerRouter::dispatch` drives it all:
 * a press picks one target and may start the long-press timer, a move can end the press, and a
 * release makes the tap or waits for a second one. `GestureElement` keeps the hovered and pressed
 * flags, tells the callbacks and paints the overlay. Raw element pointers are held between events,
 * so `forget` has to clear them when an element goes; the recorded places then let `standIn` find
 * its successor.
 */
#include "ui/gesture.hpp"

#include <algorithm>
#include <cmath>

#include "ui/engine.hpp"

namespace ui {

namespace {
constexpr double tapSlop = 18;  // pixels a press may move and still be a tap
}

std::unique_ptr<Element> createElement(const GestureDetector&) { return std::make_unique<GestureElement>(); }

bool GestureElement::handlesTap() const {
  const auto& p = props();
  return p.enabled && (p.onTap || p.onDoubleTap || p.onLongPress || p.onSecondaryTap);
}

// The flag is stored before the callback runs, so a nested call with the same value returns at
// once.
void GestureElement::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  if (props().onHover) props().onHover(hovered);
  if (!props().hoverColor.transparent()) markNeedsPaint();
}

void GestureElement::setPressed(bool pressed) {
  if (pressed == pressed_) return;
  pressed_ = pressed;
  if (props().onPressedChanged) props().onPressedChanged(pressed);
  if (!props().pressedColor.transparent()) markNeedsPaint();
}

void GestureElement::paint(Painter& painter, Offset origin) {
  paintChildren(painter, origin);
  const auto& p = props();
  if (!p.enabled) return;
  // The pressed colour wins over the hover colour; with neither flag set the overlay is
  // transparent and nothing is drawn.
  Color overlay = pressed_ ? p.pressedColor : (hovered_ ? p.hoverColor : Color{});
  if (!overlay.transparent()) {
    painter.drawBox({origin.x, origin.y, laidOutSize().width, laidOutSize().height},
                    BoxDecoration{.color = overlay, .radius = p.overlayRadius});
  }
}

std::string GestureElement::describe() const {
  std::string out;
  const auto& p = props();
  if (p.onTap) out += "tap ";
  if (p.onDoubleTap) out += "double-tap ";
  if (p.onLongPress) out += "long-press ";
  if (!p.enabled) out += "disabled ";
  if (!p.tooltip.empty()) out += "tooltip: \"" + p.tooltip + "\" ";
  if (!out.empty()) out.pop_back();
  return out;
}

// ---- router ----

void PointerRouter::forget(GestureElement* element) {
  // The places stay: a detector mounted in the same place by the same rebuild takes the gesture over.
  if (down_ == element) down_ = nullptr;
  if (lastTap_ == element) lastTap_ = nullptr;
  std::erase(hovered_, element);
}

PointerRouter::Place PointerRouter::placeOf(const GestureElement& element) {
  // Without a key on the way up the loop stops at the root, and the empty key makes `standIn`
  // refuse the place.
  const Element* keyed = &element;
  while (keyed->parent() && keyed->node().key().empty()) keyed = keyed->parent();
  return {keyed->node().key(), element.globalRect()};
}

GestureElement* PointerRouter::standIn(const std::optional<Place>& place, Offset position, int button) const {
  // Only a keyed place is taken as the same control: two unkeyed detectors of one rect may be different ones.
  if (!place || place->key.empty()) return nullptr;
  // The rectangles must be equal, so a detector that a rebuild moved or resized does not take the
  // gesture over.
  GestureElement* found = tapTarget(position, button);
  return found && placeOf(*found) == *place ? found : nullptr;
}

void PointerRouter::endPress() {
  longPressTimer_.cancel();
  if (down_) down_->setPressed(false);
  down_ = nullptr;
  downPlace_.reset();
}

GestureElement* PointerRouter::tapTarget(Offset position, int button) const {
  for (Element* e : engine_.hitTest(position)) {
    auto* g = dynamic_cast<GestureElement*>(e);
    if (!g) continue;
    const auto& p = g->props();
    if (!p.enabled) continue;
    // A detector without a callback for this button is passed over, so one that only watches hover
    // does not keep the press from another in the hit list.
    if (button == 3 ? bool(p.onSecondaryTap) : (p.onTap || p.onDoubleTap || p.onLongPress)) return g;
  }
  return nullptr;
}

void PointerRouter::updateHover(Offset position, bool inside) {
  std::vector<GestureElement*> now;
  if (inside) {
    for (Element* e : engine_.hitTest(position)) {
      if (auto* g = dynamic_cast<GestureElement*>(e)) now.push_back(g);
    }
  }
  // `hovered_` is replaced before any callback runs, and the detectors left are told before those
  // entered.
  auto before = hovered_;
  hovered_ = now;
  for (GestureElement* g : before) {
    if (std::find(now.begin(), now.end(), g) == now.end()) g->setHovered(false);
  }
  for (GestureElement* g : now) {
    if (std::find(before.begin(), before.end(), g) == before.end()) g->setHovered(true);
  }
}

void PointerRouter::dispatch(const PointerEvent& event) {
  switch (event.kind) {
    case PointerKind::down: {
      updateHover(event.position, true);
      if (event.button == 1) {
        // Taken before any callback runs: one may rebuild the detectors under the point.
        std::vector<std::function<void(Offset)>> presses;
        for (Element* e : engine_.hitTest(event.position)) {
          auto* g = dynamic_cast<GestureElement*>(e);
          if (g && g->props().enabled && g->props().onDown) presses.push_back(g->props().onDown);
        }
        for (auto& press : presses) press(event.position);
      }
      // The old place goes first, so a press that hits no detector cannot be completed by an
      // earlier one's place.
      downPlace_.reset();
      down_ = tapTarget(event.position, event.button);
      downAt_ = event.position;
      downButton_ = event.button;
      longPressed_ = false;
      if (!down_) return;
      downPlace_ = placeOf(*down_);
      down_->setPressed(true);
      if (down_->props().onLongPress && event.button == 1) {
        longPressTimer_ = async::Loop::current().startTimer(longPressTimeout, [this] {
          // A rebuild during the hold may have unmounted the pressed detector; its successor gets
          // the long press.
          if (!down_) down_ = standIn(downPlace_, downAt_, downButton_);
          if (!down_ || !down_->props().onLongPress) return;
          // Tells the release that follows to make no tap.
          longPressed_ = true;
          down_->setPressed(false);
          auto action = down_->props().onLongPress;
          action();
        });
      }
      return;
    }
    case PointerKind::move: {
      updateHover(event.position, true);
      // Tests the place and not `down_`, which is null after a rebuild. The distance is a straight
      // line: 12 right and 12 down is about 17 and still a tap, 13 and 13 is about 18.4 and ends
      // it.
      if (downPlace_ && std::hypot(event.position.x - downAt_.x, event.position.y - downAt_.y) > tapSlop) endPress();
      return;
    }
    case PointerKind::up: {
      longPressTimer_.cancel();
      GestureElement* target = down_ ? down_ : standIn(downPlace_, event.position, downButton_);
      // Cleared before the callbacks below, so the press is over by the time they run.
      down_ = nullptr;
      downPlace_.reset();
      if (!target) return;
      target->setPressed(false);
      if (longPressed_) return;
      // Released outside the detector: no tap.
      if (!target->globalRect().contains(event.position)) return;
      const auto& p = target->props();
      if (downButton_ == 3) {
        if (p.onSecondaryTap) {
          auto action = p.onSecondaryTap;
          action();
        }
        return;
      }
      // With a double-tap callback the single tap is held back: a second release within the
      // timeout makes the double tap, otherwise the timer delivers `onTap`.
      if (p.onDoubleTap) {
        const Place place = placeOf(*target);
        // The second tap counts on the same element or, if that one was forgotten, on an element
        // at the same keyed place.
        if (singleTapTimer_.active() && (lastTap_ == target || (!lastTap_ && !place.key.empty() && lastTapPlace_ == place))) {
          singleTapTimer_.cancel();
          lastTap_ = nullptr;
          lastTapPlace_.reset();
          auto action = p.onDoubleTap;
          action();
          return;
        }
        // A single tap waits until a second one can no longer come.
        lastTap_ = target;
        lastTapPlace_ = place;
        lastTapAt_ = event.position;
        singleTapTimer_ = async::Loop::current().startTimer(doubleTapTimeout, [this] {
          GestureElement* tapped = lastTap_ ? lastTap_ : standIn(lastTapPlace_, lastTapAt_, 1);
          lastTap_ = nullptr;
          lastTapPlace_.reset();
          if (tapped && tapped->props().onTap) {
            auto action = tapped->props().onTap;
            action();
          }
        });
        return;
      }
      if (p.onTap) {
        auto action = p.onTap;  // the callback may rebuild and replace the detector's props
        action();
      }
      return;
    }
    case PointerKind::cancel:
      endPress();
      return;
    case PointerKind::leave:
      // Only hover ends here; a press in progress goes on.
      updateHover(event.position, false);
      return;
  }
}

}  // namespace ui
