/*
 * Follows one press at a time, turns it into a drag, and builds drag sources, drop targets and
 * swiped rows on that. A detector element only carries callbacks; the router remembers the one
 * under the press and calls it as the pointer moves. Drop targets are in the router's list of raw
 * pointers while mounted. A drag source wraps its child in a detector, asks the router for the
 * target under the pointer and tells it about hovering and the drop.
 */
#include "ui/drag.hpp"

#include <algorithm>
#include <cmath>

#include "ui/engine.hpp"
#include "ui/layout.hpp"
#include "ui/overlay.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

// ---- detector ----

class DragElement final : public ElementOf<DragDetector> {
 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
};

std::unique_ptr<Element> createElement(const DragDetector&) { return makeElement<DragElement>(); }

bool showsGrabCursor(const Element& element) {
  const auto* drag = dynamic_cast<const DragElement*>(&element);
  return drag && drag->props().grabCursor;
}

class DropTargetElement final : public ElementOf<DropTarget> {
 public:
  bool accepts(const std::any& data) const { return !props().onWillAccept || props().onWillAccept(data); }
  // Called on each move of a drag over the target, so the early return avoids a rebuild every
  // time.
  void setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    markNeedsBuild();
  }
  // The drag source hands over the drop with the hover still set, so it is cleared here. The
  // callback is copied because it may cause a rebuild that replaces the props holding it.
  void accept(const std::any& data) {
    setHovered(false);
    if (props().onAccept) {
      auto accept = props().onAccept;
      accept(data);
    }
  }

 protected:
  void mount() override {
    engine().drags().addTarget(this);
    rebuild();
  }
  void didUpdate(const Node&) override { rebuild(); }
  void rebuild() override { setSingleChild(props().builder ? props().builder(*this, hovered_) : Node{}); }
  void unmount() override { engine().drags().removeTarget(this); }

 private:
  bool hovered_ = false;
};

std::unique_ptr<Element> createElement(const DropTarget&) { return makeElement<DropTargetElement>(); }

void DragRouter::removeTarget(DropTargetElement* target) { std::erase(targets_, target); }

// Goes by depth in the element tree; of two targets equally deep, the one registered first wins.
DropTargetElement* DragRouter::targetAt(Offset position) const {
  DropTargetElement* best = nullptr;
  for (DropTargetElement* target : targets_) {
    if (target->globalRect().contains(position) && (!best || target->depth() > best->depth())) best = target;
  }
  return best;
}

void DragRouter::forget(Element& element) {
  if (candidate_ == &element) {
    candidate_ = nullptr;
    active_ = false;
  }
}

// A press has two states: candidate_ set and active_ false while it stays within the slop, then
// both set once it is a drag. Only events of the second state return true.
bool DragRouter::dispatch(Engine& engine, const PointerEvent& event) {
  switch (event.kind) {
    case PointerKind::down: {
      candidate_ = nullptr;
      active_ = false;
      if (event.button != 1) return false;
      for (Element* e : engine.hitTest(event.position)) {
        if (auto* drag = dynamic_cast<DragElement*>(e)) {
          candidate_ = drag;
          break;
        }
      }
      details_ = {.start = event.position, .position = event.position};
      return false;
    }
    case PointerKind::move: {
      if (!candidate_) return false;
      const auto& p = candidate_->props();
      details_.delta = event.position - details_.position;
      details_.position = event.position;
      if (!active_) {
        const Offset moved = details_.total();
        // A free drag measures the straight distance, an axis drag only its own direction. With
        // the default slop of 8, a move of (6, 6) is about 8.5 and starts a free drag, but counts
        // as 6 horizontally and does not.
        const double along = !p.axis ? std::hypot(moved.x, moved.y)
                             : *p.axis == Axis::horizontal ? std::abs(moved.x)
                                                            : std::abs(moved.y);
        if (along < p.slop) return false;
        active_ = true;
        // The move that crosses the slop goes to onStart, not to onUpdate. Callbacks run from a
        // copy, since they may rebuild or remove the detector that owns them.
        if (p.onStart) {
          auto start = p.onStart;
          start(details_);
        }
        return true;
      }
      if (candidate_ && candidate_->props().onUpdate) {
        auto update = candidate_->props().onUpdate;
        update(details_);
      }
      return true;
    }
    case PointerKind::up: {
      // Both are reset before the callback, so dragging() is already false inside it. A release
      // within the slop returns false and is left to the taps.
      DragElement* drag = std::exchange(candidate_, nullptr);
      const bool was = std::exchange(active_, false);
      if (!was || !drag) return false;
      details_.delta = event.position - details_.position;
      details_.position = event.position;
      if (drag->props().onEnd) {
        auto end = drag->props().onEnd;
        end(details_);
      }
      return true;
    }
    case PointerKind::cancel:
    case PointerKind::leave: {
      DragElement* drag = std::exchange(candidate_, nullptr);
      const bool was = std::exchange(active_, false);
      if (was && drag && drag->props().onCancel) {
        auto cancel = drag->props().onCancel;
        cancel();
      }
      return was;
    }
  }
  return false;
}

// ---- drag source ----

namespace {

class DraggableView final : public StatefulViewOf<Draggable> {
 public:
  Node build(BuildContext&) override {
    const auto& p = props();
    return DragDetector{.axis = p.axis,
                        .grabCursor = true,
                        .onStart = [this](const DragDetails& d) { start(d); },
                        .onUpdate = [this](const DragDetails& d) { move(d); },
                        .onEnd = [this](const DragDetails& d) { end(d); },
                        .onCancel = [this] { finish(false); },
                        .child = Box{.opacity = dragging_ ? 0.4 : 1.0, .child = p.child}};
  }

 protected:
  void dispose() override {
    if (entry_) std::exchange(entry_, nullptr)->remove();
  }

 private:
  // grab_ is the point inside the source where the press landed. With the source at (100, 50) and
  // a press at (110, 60) it is (10, 10), so a pointer at (200, 80) puts the feedback at (190, 70).
  void start(const DragDetails& d) {
    const Rect rect = context().element().globalRect();
    grab_ = d.start - rect.origin();
    size_ = rect.size();
    at_ = d.position;
    setState([&] { dragging_ = true; });
    if (props().onDragStarted) props().onDragStarted();
    if (props().feedback) {
      if (OverlayElement* overlay = OverlayElement::root(context())) {
        // Reads at_ and grab_ each time it runs, so move only has to mark the entry for a rebuild.
        // It captures this view, hence the removal in dispose.
        entry_ = overlay->insert([this](BuildContext&) -> Node {
          return Stack{.children = {Positioned{.left = at_.x - grab_.x, .top = at_.y - grab_.y, .child = props().feedback}}};
        }, false);
      }
    }
    hover(d.position);
  }
  void move(const DragDetails& d) {
    at_ = d.position;
    if (entry_) entry_->markNeedsBuild();
    hover(d.position);
  }
  void hover(Offset position) {
    DropTargetElement* target = context().engine().drags().targetAt(position);
    // A refusal by the innermost target means no target; one around it is not asked.
    if (target && !target->accepts(props().data)) target = nullptr;
    if (hovered_ && hovered_ != target && hovered_->mounted()) hovered_->setHovered(false);
    hovered_ = target;
    if (hovered_) hovered_->setHovered(true);
  }
  void end(const DragDetails& d) {
    // The release may be at a new position. Taking the target out of hovered_ keeps finish from
    // clearing its hover, which accept does itself; onDragEnd runs before onAccept.
    hover(d.position);
    DropTargetElement* target = std::exchange(hovered_, nullptr);
    const bool accepted = target != nullptr;
    finish(accepted);
    if (target) target->accept(props().data);
  }
  void finish(bool accepted) {
    if (hovered_ && hovered_->mounted()) hovered_->setHovered(false);
    hovered_ = nullptr;
    if (entry_) std::exchange(entry_, nullptr)->remove();
    setState([&] { dragging_ = false; });
    if (props().onDragEnd) props().onDragEnd(accepted);
  }

  std::shared_ptr<OverlayEntry> entry_;
  DropTargetElement* hovered_ = nullptr;
  Offset grab_, at_;
  Size size_;
  bool dragging_ = false;
};

}  // namespace

Node Draggable::build(BuildContext&) const { return view<DraggableView>(*this, key); }

// ---- swipe to remove ----

namespace {

class SwipeView final : public StatefulViewOf<SwipeToRemove> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    // With a width of 0 the limit would be 0 and a row at rest would count as past it. At 300 wide
    // and the default threshold the limit is 120, either way.
    const double width = std::max(1.0, context.size().width);
    const bool past = std::abs(offset_) >= p.threshold * width;
    return DragDetector{.axis = Axis::horizontal,
                        .onUpdate = [this](const DragDetails& d) { setState([&] { offset_ += d.delta.x; }); },
                        .onEnd = [this](const DragDetails&) { release(); },
                        .onCancel = [this] { setState([&] { offset_ = 0; }); },
                        .child = Stack{.children = {
                            Positioned{.left = 0, .top = 0, .right = 0, .bottom = 0,
                                       .child = Box{.padding = EdgeInsets::symmetric(20, 0),
                                                    .alignment = offset_ < 0 ? alignment::centerRight : alignment::centerLeft,
                                                    .color = offset_ == 0 ? Color{} : p.background.withOpacity(past ? 1.0 : 0.7),
                                                    .child = offset_ == 0 ? Node{} : Node(Icon{.name = p.icon, .color = white})}},
                            Box{.margin = EdgeInsets::only(offset_, 0, -offset_, 0), .child = p.child}}}};
  }

 private:
  // Past the limit the offset is kept, so the row does not slide back while its owner takes it
  // out.
  void release() {
    const double width = std::max(1.0, context().size().width);
    if (std::abs(offset_) >= props().threshold * width) {
      if (props().onRemoved) props().onRemoved();
      return;
    }
    setState([&] { offset_ = 0; });
  }
  // Positive to the right. Used as left margin and, negated, as right margin, so 30 gives 30 and
  // -30: the row moves without changing width.
  double offset_ = 0;
};

}  // namespace

Node SwipeToRemove::build(BuildContext&) const { return view<SwipeView>(*this, key); }

}  // namespace ui
