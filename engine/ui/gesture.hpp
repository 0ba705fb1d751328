#pragma once
// Pointer input: taps, double taps, long presses, hover and the pressed look.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "ui/element.hpp"

namespace ui {

enum class PointerKind { down, move, up, cancel, leave };

struct PointerEvent {
  PointerKind kind = PointerKind::down;
  Offset position = {};  // window coordinates
  int button = 1;        // 1 primary, 3 secondary
};

inline constexpr async::Duration doubleTapTimeout = std::chrono::milliseconds(300);
inline constexpr async::Duration longPressTimeout = std::chrono::milliseconds(500);

struct GestureDetector {
  Key key = {};
  std::function<void()> onTap = {};
  std::function<void()> onDoubleTap = {};
  std::function<void()> onLongPress = {};
  std::function<void()> onSecondaryTap = {};
  std::function<void(bool hovered)> onHover = {};
  std::function<void(bool pressed)> onPressedChanged = {};
  // A primary press inside it (window coordinates), when the button goes down: before any tap is decided,
  // and whatever takes the tap (text fields take the focus from it).
  std::function<void(Offset position)> onDown = {};
  // Painted over the child while hovered / pressed (the pressed look).
  Color hoverColor = {};
  Color pressedColor = {};
  BorderRadius overlayRadius = {};
  bool enabled = true;
  std::string tooltip = {};
  Node child = {};
};

std::unique_ptr<Element> createElement(const GestureDetector&);

class GestureElement final : public ElementOf<GestureDetector> {
 public:
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }
  bool handlesTap() const;
  void setHovered(bool hovered);
  void setPressed(bool pressed);
  void paint(Painter& painter, Offset origin) override;
  std::string describe() const override;
  std::string tooltip() const override { return props().tooltip; }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  Size performLayout(const Constraints& c) override { return layoutSingleChild(c); }

 private:
  bool hovered_ = false;
  bool pressed_ = false;
};

// Turns pointer events into gestures on the detectors under the pointer. A rebuild between a press and its
// release (or during a single tap's wait for a second one) may unmount the detector and mount another in
// its place: the gesture goes on with the one mounted under the pointer with the same key (a key there is) and rect.
class PointerRouter {
 public:
  explicit PointerRouter(Engine& engine) : engine_(engine) {}
  void dispatch(const PointerEvent& event);
  void forget(GestureElement* element);

 private:
  // Where a detector was: the key of the nearest keyed element from it up and its rect in the window.
  struct Place {
    Key key;
    Rect rect;
    bool operator==(const Place&) const = default;
  };
  static Place placeOf(const GestureElement& element);
  GestureElement* tapTarget(Offset position, int button) const;
  // The detector taking `button`'s taps at `position` when it stands where `place` says, else none.
  GestureElement* standIn(const std::optional<Place>& place, Offset position, int button) const;
  void updateHover(Offset position, bool inside);
  void endPress();

  Engine& engine_;
  GestureElement* down_ = nullptr;
  std::optional<Place> downPlace_;
  Offset downAt_;
  int downButton_ = 1;
  bool longPressed_ = false;
  async::ScopedTimer longPressTimer_;
  GestureElement* lastTap_ = nullptr;
  std::optional<Place> lastTapPlace_;
  Offset lastTapAt_;
  async::ScopedTimer singleTapTimer_;
  std::vector<GestureElement*> hovered_;
};

}  // namespace ui
