#include "ui/engine.hpp"

#include <algorithm>

#include "async/loop.hpp"
#include "ui/drag.hpp"
#include "ui/native_reach.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/window_theme.hpp"

namespace ui {

namespace {

// The root of every tree: hands the window metrics down and gives the content the whole window.
class RootElement final : public InheritedElementBase {
 public:
  const std::type_info& valueType() const override { return typeid(WindowMetrics); }
  const void* value() const override { return &metrics_; }
  void setMetrics(const WindowMetrics& metrics) {
    if (metrics == metrics_) return;
    metrics_ = metrics;
    notifyDependents();
    markNeedsLayout();
  }
  void setContent(const Node& content) { setSingleChild(content); }

 private:
  WindowMetrics metrics_;
};

struct RootNode {
  Key key = {};
};

std::unique_ptr<Element> createElement(const RootNode&) { return std::make_unique<RootElement>(); }

}  // namespace

Engine::Engine(Backend& backend)
    : backend_(backend), drags_(std::make_unique<DragRouter>()), tooltips_(std::make_unique<HoverTooltips>(*this)) {}

Engine::~Engine() {
  tooltips_->hide();
  clear();
}

void Engine::mountRoot() {
  if (root_) return;
  Node node = RootNode{};
  root_ = node.get()->createElement();
  root_->node_ = node;
  static_cast<RootElement&>(*root_).setMetrics(metrics_);
  root_->attach(nullptr, *this);
  focus_.setRoot(root_.get());
}

void Engine::runApp(Node root) {
  mountRoot();
  app_ = std::move(root);
  // The root overlay holds pop-ups, tooltips and drag images above every route; snack bars asked for
  // outside any page's host show at the window's bottom. Above it the window's theme, which pop-ups follow.
  static_cast<RootElement&>(*root_).setContent(WindowThemeHolder{.child = Overlay{.child = SnackBarHost{.child = app_}}});
  requestFrame();
}

void Engine::clear() {
  if (!root_) return;
  tooltips_->hide();
  focus_.clear();
  root_->detach();
  root_.reset();
  dirty_.clear();
  relayouts_.clear();
  damage_.clear();
  damageAll_ = false;
  app_ = {};
  focus_.setRoot(nullptr);
}

void Engine::setWindowSize(Size size) {
  resized_ = resized_ || !(metrics_.size == size);
  metrics_.size = size;
  if (root_) static_cast<RootElement&>(*root_).setMetrics(metrics_);
  requestFrame();
}

void Engine::setTextScale(double scale) {
  metrics_.textScale = scale;
  if (root_) static_cast<RootElement&>(*root_).setMetrics(metrics_);
  requestFrame();
}

void Engine::setPlatformDark(bool dark) {
  metrics_.platformDark = dark;
  if (root_) static_cast<RootElement&>(*root_).setMetrics(metrics_);
  requestFrame();
}

void Engine::setUse24HourClock(bool use24Hour) {
  if (metrics_.use24HourClock == use24Hour) return;
  metrics_.use24HourClock = use24Hour;
  if (root_) static_cast<RootElement&>(*root_).setMetrics(metrics_);
  requestFrame();
}

void Engine::setWindowActive(bool active) {
  if (!active) {
    windowInactive_ = windowWasActive_;
    return;
  }
  const bool resumed = windowInactive_;
  windowWasActive_ = true;
  windowInactive_ = false;
  if (resumed) notifyResumed();
}

void Engine::notifyResumed() {
  if (resumeHandler_) resumeHandler_();
}

void Engine::scheduleBuild(Element& element) {
  if (!element.buildQueued_) {
    element.buildQueued_ = true;
    dirty_.push_back(&element);
  }
  requestFrame();
}

void Engine::scheduleLayout() { requestFrame(); }

bool Engine::shallower(const Relayout& a, const Relayout& b) { return a.depth < b.depth; }

void Engine::scheduleRelayout(Element& element) {
  relayouts_.push_back({element.depth(), &element});
  std::push_heap(relayouts_.begin(), relayouts_.end(), shallower);
  requestFrame();
}

void Engine::requestPaint() { backend_.requestPaint(); }

void Engine::damage(const Rect& area) {
  if (wholeRepaints_ > 0) {
    if (inFrame_) {
      damageAll_ = true;
    } else {
      backend_.requestPaint();
    }
    return;
  }
  const Rect inWindow = area.intersect({0, 0, metrics_.size.width, metrics_.size.height});
  if (inWindow.empty()) return;
  if (inFrame_) {
    damage_.push_back(inWindow);
  } else {
    backend_.requestPaintArea(inWindow);
  }
}

void Engine::sendDamage() {
  auto areas = std::exchange(damage_, {});
  if (std::exchange(damageAll_, false)) {
    backend_.requestPaint();
    return;
  }
  // Many small areas go as the one rectangle around them.
  constexpr std::size_t mostAreas = 16;
  if (areas.size() > mostAreas) {
    Rect all;
    for (const Rect& r : areas) all = all.united(r);
    areas = {all};
  }
  for (const Rect& r : areas) backend_.requestPaintArea(r);
}

// Lays out what asked for it. Each queued element is laid out again with the constraints it had, deepest
// first; only when its size changes does its parent follow (an element whose parent is itself waiting is
// left to the parent). The root then takes the window's size.
void Engine::layoutPass() {
  const Constraints window = Constraints::tight(metrics_.size);
  // Layout may ask for more layout (a layout builder that builds); a few rounds settle it.
  constexpr int maxRounds = 4;
  for (int round = 0; round < maxRounds; ++round) {
    while (!relayouts_.empty()) {
      std::pop_heap(relayouts_.begin(), relayouts_.end(), shallower);
      Element* e = relayouts_.back().element;
      relayouts_.pop_back();
      if (!e) continue;
      e->layoutQueued_ = false;
      if (!e->needsLayout_ || !e->parent_ || e->parent_->needsLayout_) continue;
      relayout(*e);
    }
    if (root_->needsLayout_ || !(root_->constraints_ == window)) damageAll_ = true;
    root_->layout(window);
    if (relayouts_.empty()) break;
  }
}

void Engine::relayout(Element& e) {
  const Rect before = e.visibleRect();
  const Size size = e.size_;
  e.layout(e.constraints_);
  if (!(e.size_ == size)) {
    // The parent places its children again (and repaints what moved).
    e.parent_->markNeedsLayout();
    return;
  }
  // The parent's layout holds; paint bounds that grew are carried up as far as they reach.
  for (Element* c = &e; c->parent_ && c->parent_->childPaintBoundsGrew(*c); c = c->parent_) {
  }
  const Rect after = e.visibleRect();
  if (before.overlaps(after) || before.empty() || after.empty()) {
    damage(before.united(after));
  } else {
    damage(before);
    damage(after);
  }
}

void Engine::requestFrame() {
  if (framePending_ || inFrame_) return;
  framePending_ = true;
  backend_.requestFrame();
}

void Engine::forgetElement(Element& element) {
  // Whether or not it is still dirty: a view updated by its parent rebuilds at once and stays listed.
  if (element.buildQueued_) {
    std::erase(dirty_, &element);
    element.buildQueued_ = false;
  }
  if (element.layoutQueued_) {
    for (Relayout& r : relayouts_) {
      if (r.element == &element) r.element = nullptr;
    }
    element.layoutQueued_ = false;
  }
  std::replace(batch_.begin(), batch_.end(), &element, static_cast<Element*>(nullptr));
  for (auto* list : {&afterLayout_, &runningAfterLayout_}) {
    for (AfterLayout& a : *list) {
      if (a.element == &element) a.element = nullptr;
    }
  }
  if (auto* gesture = dynamic_cast<GestureElement*>(&element)) pointer_.forget(gesture);
  drags_->forget(element);
  stopAnimating(element);
}

void Engine::drawFrame() {
  if (!root_) {
    framePending_ = false;
    return;
  }
  // However the frame ends (a failure in layout leaves through here too), its flags are reset, so the
  // next change asks for a frame again.
  struct FrameFlags {
    Engine& engine;
    bool ended = false;
    ~FrameFlags() {
      if (ended) return;
      engine.building_ = false;
      engine.inFrame_ = false;
      engine.framePending_ = false;
      engine.batch_.clear();
      engine.damageAll_ = true;  // what a failed frame changed is not known: the next one repaints all
    }
  } flags{*this};
  inFrame_ = true;
  // One pass for every rebuild requested since the last frame, parents first; views dirtied by this
  // pass (a parent's rebuild updating them) join the same pass.
  building_ = true;
  // A view that asks for a rebuild from its own build would never let the frame end: after a few passes
  // what is still dirty waits for the next frame, and the window stays responsive.
  constexpr int maxPasses = 8;
  for (int pass = 0; pass < maxPasses && !dirty_.empty(); ++pass) {
    batch_ = std::exchange(dirty_, {});
    for (Element* e : batch_) e->buildQueued_ = false;
    std::sort(batch_.begin(), batch_.end(), [](Element* a, Element* b) { return a->depth() < b->depth(); });
    // A parent's rebuild may remove a later element of the batch from the tree: it is cleared, not run.
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      if (Element* e = batch_[i]) e->rebuildIfDirty();
    }
    batch_.clear();
  }
  building_ = false;
  layoutPass();
  inFrame_ = false;
  framePending_ = false;
  flags.ended = true;
  ++frames_;
  // A callback may remove elements whose callbacks come later: those are cleared, not run.
  runningAfterLayout_ = std::exchange(afterLayout_, {});
  for (std::size_t i = 0; i < runningAfterLayout_.size(); ++i) {
    if (!runningAfterLayout_[i].element) continue;
    auto fn = std::move(runningAfterLayout_[i].fn);
    fn();
  }
  runningAfterLayout_.clear();
  // A control that a resize's layouts built again elsewhere keeps the focus it had.
  focus_.frameEnded(std::exchange(resized_, false));
  // Work that this frame's callbacks asked for goes into the next one.
  if (!dirty_.empty() || !relayouts_.empty()) requestFrame();
  sendDamage();
}

void Engine::paint(Painter& painter) {
  if (root_) root_->paint(painter, {});
}

void Engine::startAnimating(Element& element) {
  if (std::find(animating_.begin(), animating_.end(), &element) != animating_.end()) return;
  animating_.push_back(&element);
  if (animating_.size() == 1) backend_.setAnimating(true);
}

void Engine::stopAnimating(Element& element) {
  const auto found = std::find(animating_.begin(), animating_.end(), &element);
  if (found == animating_.end()) return;
  animating_.erase(found);
  if (animating_.empty()) backend_.setAnimating(false);
}

void Engine::animationFrame() {
  for (Element* e : animating_) e->markNeedsPaint();
}

int Engine::addEscapeHandler(std::function<bool()> handler) {
  escapeHandlers_.emplace_back(nextEscapeHandler_, std::move(handler));
  return nextEscapeHandler_++;
}

void Engine::removeEscapeHandler(int id) {
  std::erase_if(escapeHandlers_, [id](const auto& entry) { return entry.first == id; });
}

KeyResult Engine::dispatchKey(const KeyEvent& event) {
  // Keyboard use shows the focus ring (a lone modifier does not).
  if (event.kind == KeyEventKind::down && event.key != keys::shift && event.key != keys::control &&
      event.key != keys::alt && event.key != keys::meta && !focus_.highlightVisible()) {
    focus_.setHighlightVisible(true);
    requestPaint();
  }
  const KeyResult result = focus_.dispatch(event);
  if (result == KeyResult::ignored && event.kind == KeyEventKind::down && event.key == keys::escape &&
      event.modifiers == Modifiers{}) {
    auto handlers = escapeHandlers_;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
      if (it->second()) return KeyResult::handled;
    }
  }
  if (result == KeyResult::ignored && event.kind == KeyEventKind::down && event.key == keys::arrowLeft &&
      event.modifiers.alt && !event.modifiers.control && !event.modifiers.shift && backAction_) {
    auto action = backAction_;
    action();
    return KeyResult::handled;
  }
  return result;
}

void Engine::dispatchPointer(const PointerEvent& event) {
  // A press of the pointer hides the focus ring until the keyboard is used again.
  if (event.kind == PointerKind::down && focus_.highlightVisible()) {
    focus_.setHighlightVisible(false);
    requestPaint();
  }
  // The side buttons (8 back, 9 forward) are no clicks: back is the back action, forward does nothing.
  tooltips_->pointer(event);
  if (event.button == 8 || event.button == 9) {
    if (event.button == 8 && event.kind == PointerKind::down && backAction_) {
      auto action = backAction_;
      action();
    }
    return;
  }
  if (drags_->dispatch(*this, event)) {
    // A drag took the press: it is no tap.
    pointer_.dispatch({.kind = PointerKind::cancel, .position = event.position, .button = event.button});
    if (event.kind == PointerKind::move) pointer_.dispatch(event);  // hover follows the pointer
    return;
  }
  pointer_.dispatch(event);
}

namespace {

// A point reaches an element only inside its bounds, so a miss skips the whole subtree.
void collectHits(Element& e, Offset local, std::vector<Element*>& out) {
  if (!e.hitTestSelf(local)) return;
  const auto& children = e.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const std::size_t before = out.size();
    collectHits(**it, local - (*it)->offset(), out);
    if (out.size() != before) break;  // the topmost child that was hit takes the point
  }
  out.push_back(&e);
}

}  // namespace

std::vector<Element*> Engine::hitTest(Offset position) const {
  std::vector<Element*> out;
  if (root_) collectHits(*root_, position, out);
  return out;
}

bool reaches(const Engine& engine, const Element& element, const Rect& area) {
  const double inset = std::min({1.0, area.width / 2, area.height / 2});
  const Offset points[] = {area.center(),
                           {area.x + inset, area.y + inset},
                           {area.right() - inset, area.y + inset},
                           {area.x + inset, area.bottom() - inset},
                           {area.right() - inset, area.bottom() - inset}};
  for (const Offset& point : points) {
    const auto hits = engine.hitTest(point);
    if (std::find(hits.begin(), hits.end(), &element) == hits.end()) return false;
  }
  return true;
}

void updateReach(const Engine& engine, const Element& element, const Rect& visible, bool shown, NativeControl& control) {
  if (auto* through = dynamic_cast<PressThrough*>(&control)) through->setReachable(shown && reaches(engine, element, visible));
}

bool Engine::dispatchScroll(Offset position, Offset delta) {
  for (Element* e : hitTest(position)) {
    if (auto* scroll = dynamic_cast<ScrollElement*>(e); scroll && scroll->scrollBy(delta)) return true;
  }
  return false;
}

}  // namespace ui
