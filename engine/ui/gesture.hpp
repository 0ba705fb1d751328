#pragma once
// Pointer input: taps, double taps, long presses, hover and the pressed look.

#include <functional>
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

// Turns pointer events into gestures on the detectors under the pointer.
class PointerRouter {
 public:
  explicit PointerRouter(Engine& engine) : engine_(engine) {}
  void dispatch(const PointerEvent& event);
  void forget(GestureElement* element);

 private:
  GestureElement* tapTarget(Offset position, int button) const;
  void updateHover(Offset position, bool inside);

  Engine& engine_;
  GestureElement* down_ = nullptr;
  Offset downAt_;
  int downButton_ = 1;
  bool longPressed_ = false;
  async::ScopedTimer longPressTimer_;
  GestureElement* lastTap_ = nullptr;
  async::ScopedTimer singleTapTimer_;
  std::vector<GestureElement*> hovered_;
};

}  // namespace ui
