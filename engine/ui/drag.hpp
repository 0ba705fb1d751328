#pragma once
// Dragging: a detector of pointer drags (along one axis or free), drag sources whose drag image follows
// the pointer in the root overlay and drop targets that accept what is dropped on them, and a row that is
// swiped away (a list reordered by dragging its rows is in reorderable_list.hpp). Once a press moves past
// the slop, it is a drag and no longer a tap.

#include <any>
#include <functional>
#include <optional>
#include <vector>

#include "ui/element.hpp"
#include "ui/gesture.hpp"

namespace ui {

struct DragDetails {
  Offset start = {};     // window coordinates of the press
  Offset position = {};  // where the pointer is now
  Offset delta = {};     // since the last update
  Offset total() const { return position - start; }
};

struct DragDetector {
  Key key = {};
  std::optional<Axis> axis = {};  // none: any direction
  double slop = 8;
  bool grabCursor = false;  // the window shows an open hand over it, a closed one while it drags
  std::function<void(const DragDetails&)> onStart = {};
  std::function<void(const DragDetails&)> onUpdate = {};
  std::function<void(const DragDetails&)> onEnd = {};
  std::function<void()> onCancel = {};
  Node child = {};
};

std::unique_ptr<Element> createElement(const DragDetector&);
// Whether `element` is a drag detector that asks for the grab cursor.
bool showsGrabCursor(const Element& element);

class DragElement;
class DropTargetElement;

// Per engine: turns pointer events into drags (the engine asks it before taps).
class DragRouter {
 public:
  // True while a drag takes the events (taps then see a cancel).
  bool dispatch(Engine& engine, const PointerEvent& event);
  void forget(Element& element);
  void addTarget(DropTargetElement* target) { targets_.push_back(target); }
  void removeTarget(DropTargetElement* target);
  // The innermost drop target under `position`, if any.
  DropTargetElement* targetAt(Offset position) const;
  bool dragging() const { return active_; }

 private:
  DragElement* candidate_ = nullptr;
  bool active_ = false;
  DragDetails details_;
  std::vector<DropTargetElement*> targets_;
};

// A drag source: dragging it shows `feedback` under the pointer and offers `data` to drop targets.
struct Draggable {
  Key key = {};
  std::any data = {};
  Node feedback = {};  // none: nothing follows the pointer
  std::optional<Axis> axis = {};
  std::function<void()> onDragStarted = {};
  std::function<void(bool accepted)> onDragEnd = {};
  Node child = {};
  Node build(BuildContext& context) const;
};

struct DropTarget {
  Key key = {};
  std::function<bool(const std::any& data)> onWillAccept = {};  // none: accepts everything
  std::function<void(const std::any& data)> onAccept = {};
  // Builds the child; `hovered` while an acceptable drag is over it.
  std::function<Node(BuildContext&, bool hovered)> builder = {};
};

std::unique_ptr<Element> createElement(const DropTarget&);

// A row that slides sideways under a drag and is removed (onRemoved) when let go past `threshold` of its
// width; it slides back otherwise.
struct SwipeToRemove {
  Key key = {};
  double threshold = 0.4;
  Color background = Color::rgb(0xEF4444);
  std::string icon = "delete";
  std::function<void()> onRemoved = {};
  Node child = {};
  Node build(BuildContext& context) const;
};

}  // namespace ui
