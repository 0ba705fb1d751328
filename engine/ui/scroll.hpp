#pragma once
// Scroll views: one or two axes, a controller with offset, extent, listeners and animated scrolling,
// and scroll-into-view for any element inside.

#include <functional>
#include <vector>

#include "async/loop.hpp"
#include "ui/element.hpp"

namespace ui {

class ScrollElement;

class ScrollController {
 public:
  ScrollController() = default;
  explicit ScrollController(double initialOffset) : initial_(initialOffset) {}
  ~ScrollController();
  ScrollController(const ScrollController&) = delete;
  ScrollController& operator=(const ScrollController&) = delete;

  bool attached() const { return element_ != nullptr; }
  // Along the scroll view's main axis: vertical for two-axis views, unless the controller is the view's
  // `horizontalController`.
  double offset() const;
  double maxExtent() const;
  double viewportExtent() const;
  void jumpTo(double offset);
  // Moves to `offset` over `duration` (ease-out), one step per 16 ms on the loop.
  void animateTo(double offset, async::Duration duration);
  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  friend class ScrollElement;
  void notify();
  ScrollElement* element_ = nullptr;
  bool horizontal_ = false;  // the axis it follows in the view it is bound to
  double initial_ = 0;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 0;
  async::ScopedTimer animation_;
};

enum class ScrollAxes { vertical, horizontal, both };

struct Scroll {
  Key key = {};
  ScrollAxes axes = ScrollAxes::vertical;
  ScrollController* controller = nullptr;
  // A two-axis view's sideways offset (its `controller` follows the vertical one); ignored otherwise.
  ScrollController* horizontalController = nullptr;
  // Vertically, a floating button over the view from below adds room for itself after the bottom padding.
  EdgeInsets padding = {};
  Node child = {};
};

std::unique_ptr<Element> createElement(const Scroll&);

class ScrollElement final : public ElementOf<Scroll> {
 public:
  ~ScrollElement() override;
  Offset scrollOffset() const { return offset_; }
  Offset maxOffset() const;
  Size viewport() const { return laidOutSize(); }
  // Moves by `delta` (clamped); true when the offset changed.
  bool scrollBy(Offset delta);
  void scrollTo(Offset offset);
  // Scrolls so that `rect` (in this view's content coordinates) is visible, above the lowest `bottomInset`
  // of the view where something floats over it.
  void reveal(const Rect& rect, double bottomInset = 0);
  bool clipsHits() const override { return true; }
  bool clipsPaint() const override { return true; }
  void paint(Painter& painter, Offset origin) override;
  std::string describe() const override;
  ScrollController* controller() const { return props().controller; }

 protected:
  void mount() override;
  void didUpdate(const Node& old) override;
  void unmount() override;
  Size performLayout(const Constraints& c) override;

 private:
  friend class ScrollController;
  void bind();
  void bindSlot(ScrollController*& slot, ScrollController* controller, bool horizontal);
  void release(ScrollController* controller);
  void applyOffset();
  ScrollController* bound_ = nullptr;
  ScrollController* boundSideways_ = nullptr;
  Offset offset_;
  Size content_;
  double foot_ = 0;  // kept free below the content for a floating button over the view
};

// Whether a layer of a stack is a floating button placed from the stack's bottom (a vertical scroll view
// in a layer below it keeps room at its foot to scroll its last row clear of the button).
bool holdsFloatingButton(const Element& layer);

// Scrolls every scroll view around `context` so its element is in view.
void ensureVisible(BuildContext& context);

}  // namespace ui
