#pragma once
// The engine handle: owns the element tree of one window and drives frames and input. The GTK view
// and the headless tester each make one around their backend; the application module receives it in its
// entry and calls `runApp`.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "ui/backend.hpp"
#include "ui/element.hpp"
#include "ui/focus.hpp"
#include "ui/gesture.hpp"
#include "ui/theme.hpp"

namespace ui {

class DragRouter;
class HoverTooltips;

class Engine {
 public:
  explicit Engine(Backend& backend);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Backend& backend() const { return backend_; }
  FocusManager& focus() { return focus_; }

  // Shows `root` as the window's content, replacing what was shown.
  void runApp(Node root);
  // Removes the content (its views are disposed).
  void clear();
  Element* root() const { return root_.get(); }

  const WindowMetrics& metrics() const { return metrics_; }
  void setWindowSize(Size size);
  void setTextScale(double scale);
  void setPlatformDark(bool dark);
  // The desktop's clock: 24-hour (the default) or 12-hour with AM and PM. Views that read it through
  // `context.metrics()` are rebuilt when it changes.
  void setUse24HourClock(bool use24Hour);
  bool use24HourClock() const { return metrics_.use24HourClock; }

  // --- return to the foreground ---
  // The window's activity as the desktop reports it; becoming active again after having been inactive
  // is a resume. The first activation is not.
  void setWindowActive(bool active);
  // The system woke from sleep, or the window came back: runs the resume handler.
  void notifyResumed();
  // The module's reaction to a resume (one handler; none by default).
  void setResumeHandler(std::function<void()> handler) { resumeHandler_ = std::move(handler); }

  // --- frames ---
  // Rebuilds dirty views (merged into one pass, parents first), lays out and asks for a paint.
  void drawFrame();
  bool framePending() const { return framePending_; }
  // Whether a frame's build or layout runs now.
  bool inFrame() const { return inFrame_; }
  void paint(Painter& painter);
  // Runs `fn` at the end of the current frame's layout (focus requests of views just built), unless
  // `element` has left the tree by then.
  void afterLayout(Element& element, std::function<void()> fn) { afterLayout_.push_back({&element, std::move(fn)}); }

  // --- input ---
  KeyResult dispatchKey(const KeyEvent& event);
  void dispatchPointer(const PointerEvent& event);
  // The back action (the mouse's back button, or Alt+Left when no control takes it); the application
  // shell sets it to its router's back handling.
  void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }
  // Asked, newest first, for an Escape that no control took (a pushed page with nothing focused on
  // it); a handler answers whether it acted.
  int addEscapeHandler(std::function<bool()> handler);
  void removeEscapeHandler(int id);
  // Pointer drags (see drag.hpp); asked before taps.
  DragRouter& drags() { return *drags_; }
  // Scrolls the innermost scroll view under `position`; false when nothing scrolled.
  bool dispatchScroll(Offset position, Offset delta);
  // The elements under a point, deepest first.
  std::vector<Element*> hitTest(Offset position) const;

  // --- used by elements ---
  void scheduleBuild(Element& element);
  // Asks for a frame in which layout runs.
  void scheduleLayout();
  // Queues an element that was laid out before for a layout of its own in the next frame.
  void scheduleRelayout(Element& element);
  // Repaints the whole window.
  void requestPaint();
  // Repaints one area of the window (window coordinates); in a frame, the areas are sent when it ends.
  void damage(const Rect& area);
  // While held (counted), every repaint is of the whole window: for elements whose painting follows the
  // positions of others (a spotlight around its target).
  void holdWholeRepaints(int delta) { wholeRepaints_ = std::max(0, wholeRepaints_ + delta); }
  void forgetElement(Element& element);
  int frameCount() const { return frames_; }
  // Elements with native controls; the renderer places them after layout and scrolling.
  void registerNative(Element& element) { natives_.push_back(&element); }
  void unregisterNative(Element& element) { std::erase(natives_, &element); }
  void placeNatives() {
    for (Element* e : natives_) e->placeNative();
  }
  // Spinners, shimmering placeholders and other elements whose look follows the clock. While any is
  // registered the renderer calls `animationFrame` once a frame, which repaints the area each one shows
  // (and nothing else).
  void startAnimating(Element& element);
  void stopAnimating(Element& element);
  bool animating() const { return !animating_.empty(); }
  void animationFrame();

 private:
  void requestFrame();
  void mountRoot();
  void layoutPass();
  void relayout(Element& element);
  void sendDamage();

  Backend& backend_;
  WindowMetrics metrics_;
  Node app_;
  std::unique_ptr<Element> root_;
  // Elements waiting for a rebuild (each once, marked `buildQueued_`); an element that leaves the tree is
  // taken out.
  std::vector<Element*> dirty_;
  // The rebuilds of the pass under way; an element that leaves the tree meanwhile is cleared from it.
  std::vector<Element*> batch_;
  // Elements to lay out again, as a heap with the deepest first; an element that leaves the tree is
  // cleared from it.
  struct Relayout {
    int depth;
    Element* element;
  };
  static bool shallower(const Relayout& a, const Relayout& b);
  std::vector<Relayout> relayouts_;
  // The window areas this frame changed (or the whole window).
  std::vector<Rect> damage_;
  bool damageAll_ = false;
  int wholeRepaints_ = 0;
  // Work for the end of the frame's layout, each for an element; an element that leaves the tree is
  // cleared from it (and from the list being run).
  struct AfterLayout {
    Element* element;
    std::function<void()> fn;
  };
  std::vector<AfterLayout> afterLayout_;
  std::vector<AfterLayout> runningAfterLayout_;
  FocusManager focus_;
  PointerRouter pointer_{*this};
  std::unique_ptr<DragRouter> drags_;
  std::unique_ptr<HoverTooltips> tooltips_;
  std::vector<Element*> natives_;
  std::function<void()> backAction_;
  std::function<void()> resumeHandler_;
  bool windowWasActive_ = false;
  bool windowInactive_ = false;
  std::vector<std::pair<int, std::function<bool()>>> escapeHandlers_;
  int nextEscapeHandler_ = 0;
  std::vector<Element*> animating_;
  bool framePending_ = false;
  bool building_ = false;
  bool inFrame_ = false;
  bool resized_ = false;  // the window changed size since the last frame
  int frames_ = 0;
};

// The module's entry: `extern "C" void tavrin_app_main(int argc, const char* const* argv, ui::Engine* engine)`.
using AppEntry = void (*)(int argc, const char* const* argv, Engine* engine);
inline constexpr const char* appEntrySymbol = "tavrin_app_main";

}  // namespace ui
