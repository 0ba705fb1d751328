#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"

#include <algorithm>

#include "ui/controls.hpp"
#include "ui/drag.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/gesture.hpp"
#include "ui/resizable_sheet.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui/window_theme.hpp"

namespace ui {

// ---- overlay and its layers ----

namespace {

struct OverlayLayer {
  Key key = {};
  std::shared_ptr<OverlayEntry> entry = {};
};

}  // namespace

class OverlayLayerElement final : public ElementOf<OverlayLayer> {
 public:
  // A clear layer takes only the points its content takes.
  bool hitTestSelf(Offset local) const override {
    if (props().entry->opaque()) return Element::hitTestSelf(local);
    const Element* kid = children().empty() ? nullptr : children().front().get();
    return kid && kid->hitTestSelf(local - kid->offset());
  }

 protected:
  void mount() override {
    props().entry->element_ = this;
    rebuild();
  }
  void didUpdate(const Node&) override { rebuild(); }
  void rebuild() override {
    auto& entry = *props().entry;
    setSingleChild(entry.builder_ ? entry.builder_(*this) : Node{});
  }
  void unmount() override {
    if (props().entry->element_ == this) props().entry->element_ = nullptr;
  }
  Size performLayout(const Constraints& c) override {
    if (Element* kid = child()) {
      kid->layout(Constraints::tight(c.biggest()));
      kid->setOffset({});
    }
    return c.biggest();
  }
};

namespace {
std::unique_ptr<Element> createElement(const OverlayLayer&) { return makeElement<OverlayLayerElement>(); }
}  // namespace

void OverlayEntry::remove() {
  if (overlay_) overlay_->remove(*this);
}

void OverlayEntry::markNeedsBuild() {
  if (element_) element_->markNeedsBuild();
}

std::unique_ptr<Element> createElement(const Overlay&) { return makeElement<OverlayElement>(); }

std::shared_ptr<OverlayEntry> OverlayElement::insert(OverlayBuilder builder, bool opaque) {
  auto entry = std::make_shared<OverlayEntry>(std::move(builder), opaque);
  entry->overlay_ = this;
  entry->node_ = OverlayLayer{.key = "overlay-layer-" + std::to_string(nextId_++), .entry = entry};
  entries_.push_back(entry);
  markNeedsBuild();
  return entry;
}

void OverlayElement::remove(OverlayEntry& entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.get() == &entry; });
  if (it == entries_.end()) return;
  std::shared_ptr<OverlayEntry> keep = *it;  // alive until its callbacks ran
  entries_.erase(it);
  keep->overlay_ = nullptr;
  keep->node_ = {};  // the layer's node holds the entry
  markNeedsBuild();
  if (auto removed = std::exchange(keep->onRemoved, {})) removed();
}

void OverlayElement::sync() {
  // What lies under a modal (opaque) layer takes no focus and no keys while that layer is open.
  std::size_t topModal = 0;  // 0: none; else the index of the topmost opaque entry plus one
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->opaque()) topModal = i + 1;
  }
  Nodes nodes;
  nodes.reserve(entries_.size() + 1);
  nodes.push_back(ExcludeFocus{.key = "overlay-content", .excluding = topModal > 0, .child = props().child});
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& entry = entries_[i];
    const Key key = entry->node_.is<OverlayLayer>() ? entry->node_.as<OverlayLayer>().key : Key{};
    nodes.push_back(ExcludeFocus{.key = key, .excluding = i + 1 < topModal, .child = entry->node_});
  }
  updateChildren(nodes);
}

void OverlayElement::unmount() {
  auto entries = std::exchange(entries_, {});
  for (auto& entry : entries) {
    entry->overlay_ = nullptr;
    entry->node_ = {};
    if (auto removed = std::exchange(entry->onRemoved, {})) removed();
  }
}

Size OverlayElement::performLayout(const Constraints& c) {
  const Size size = c.biggest();
  for (const auto& kid : children()) {
    kid->layout(Constraints::tight(size));
    kid->setOffset({});
  }
  return size;
}

std::vector<std::shared_ptr<OverlayEntry>> OverlayElement::entriesAbove(const Element& inside) const {
  // The layer of this overlay that holds `inside`; none when it lies in the content (or elsewhere).
  const OverlayEntry* holder = nullptr;
  bool within = false;
  for (const Element* e = &inside; e; e = e->parent()) {
    if (e == this) {
      within = true;
      break;
    }
    if (const auto* layer = dynamic_cast<const OverlayLayerElement*>(e)) holder = layer->props().entry.get();
  }
  std::vector<std::shared_ptr<OverlayEntry>> above;
  if (!within) return above;
  for (auto it = entries_.rbegin(); it != entries_.rend() && it->get() != holder; ++it) above.push_back(*it);
  return above;
}

OverlayElement* OverlayElement::of(BuildContext& context) {
  for (Element* e = &context.element(); e; e = e->parent()) {
    if (auto* overlay = dynamic_cast<OverlayElement*>(e)) return overlay;
  }
  return nullptr;
}

OverlayElement* OverlayElement::root(BuildContext& context) {
  OverlayElement* found = nullptr;
  for (Element* e = &context.element(); e; e = e->parent()) {
    if (auto* overlay = dynamic_cast<OverlayElement*>(e)) found = overlay;
  }
  return found;
}

// ---- anchored box ----

namespace {

class AnchoredBoxElement final : public ElementOf<AnchoredBox> {
 public:
  bool hitTestSelf(Offset local) const override {
    if (children().empty()) return false;
    const Element& kid = *children().front();
    return Rect{kid.offset().x, kid.offset().y, kid.laidOutSize().width, kid.laidOutSize().height}.contains(local);
  }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  Size performLayout(const Constraints& c) override {
    const Size area = c.biggest();
    Element* kid = child();
    if (!kid) return area;
    const auto& p = props();
    const Size size = kid->layout(Constraints{0, std::max(0.0, area.width - 2 * p.margin), 0,
                                              std::max(0.0, area.height - 2 * p.margin)});
    // This box covers the window from its origin, so window coordinates are local ones.
    const Offset origin = globalOrigin();
    const Rect anchor = p.anchor.translated({-origin.x, -origin.y});
    double x = (p.alignEnd ? anchor.right() - size.width - p.offset.x : anchor.left() + p.offset.x);
    double y = anchor.bottom() + p.offset.y;
    if (y + size.height > area.height - p.margin && anchor.top() - p.offset.y - size.height >= p.margin) {
      y = anchor.top() - p.offset.y - size.height;
    }
    x = std::clamp(x, p.margin, std::max(p.margin, area.width - p.margin - size.width));
    y = std::clamp(y, p.margin, std::max(p.margin, area.height - p.margin - size.height));
    kid->setOffset({x, y});
    return area;
  }

 private:
  Offset globalOrigin() const {
    Offset origin;
    for (const Element* e = parent(); e; e = e->parent()) origin = origin + e->offset();
    return origin + offset();
  }
};

}  // namespace

std::unique_ptr<Element> createElement(const AnchoredBox&) { return makeElement<AnchoredBoxElement>(); }

// ---- placing a pop-up's surface ----

namespace {

// Places its child loosely by `alignment` and claims no point outside it, so the scrim under it gets
// the taps beside the surface.
struct Placed {
  Key key = {};
  Alignment alignment = alignment::center;
  Node child = {};
};

// Takes only the points on its child.
bool onChild(const Element& e, Offset local) {
  if (e.children().empty()) return false;
  const Element& kid = *e.children().front();
  return Rect{kid.offset().x, kid.offset().y, kid.laidOutSize().width, kid.laidOutSize().height}.contains(local);
}

class PlacedElement final : public ElementOf<Placed> {
 public:
  bool hitTestSelf(Offset local) const override { return onChild(*this, local); }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  Size performLayout(const Constraints& c) override {
    const Size size = c.biggest();
    if (Element* kid = child()) kid->setOffset(props().alignment.place(kid->layout(c.loosen()), size));
    return size;
  }
};

std::unique_ptr<Element> createElement(const Placed&) { return makeElement<PlacedElement>(); }

// The strip a snack bar sits in: as wide as it is given and as tall as the bar, the bar at the bottom
// centre; it claims only the bar's points, so what lies beside a narrow bar still takes its clicks.
// A bar never covers the controls in its way: it rises until they are below it, and the strip grows by the
// rise. In a pop-up those are all its controls (its buttons, a field); over a page, the controls fixed in
// place (a bar of actions at its bottom, a floating button), and the last row of a scrolling list or form
// scrolled to its end, which no scrolling moves out from under it; the other controls of a scrolling list
// move out from under it.
struct SnackBarSlot {
  Key key = {};
  Node child = {};
};

// The controls below `content` that take the focus, as rectangles in its coordinates, each cut to what
// shows of it in the scroll views around it: those in no scroll view, those in one, and of those the ones
// whose scroll views are all scrolled to their end (none further to go).
struct ControlsIn {
  std::vector<Rect> fixed;
  std::vector<Rect> scrolling;
  std::vector<Rect> atScrollEnd;
};

ControlsIn controlsIn(Element& content) {
  ControlsIn out;
  const Rect base = content.globalRect();
  visitTree(content, [&](Element& e) {
    auto* focus = dynamic_cast<FocusElement*>(&e);
    if (!focus || !focus->focusNodeOrNull()) return;
    const FocusNode& node = focus->focusNode();
    if (node.isScope() || !node.canRequestFocus || node.skipTraversal || FocusManager::excluded(e)) return;
    Rect shown = e.globalRect();
    bool scrolled = false;
    bool atEnd = true;
    for (Element* up = e.parent(); up && up != &content && !shown.empty(); up = up->parent()) {
      auto* scroll = dynamic_cast<ScrollElement*>(up);
      if (!scroll) continue;
      scrolled = true;
      atEnd = atEnd && scroll->maxOffset().y - scroll->scrollOffset().y < 0.5;
      shown = shown.intersect(up->globalRect());
    }
    shown = shown.intersect(base);
    if (shown.empty()) return;
    const Rect placed = shown.translated({-base.x, -base.y});
    (scrolled ? out.scrolling : out.fixed).push_back(placed);
    if (scrolled && atEnd) out.atScrollEnd.push_back(placed);
  });
  return out;
}

// How far a bar at `bar` (in the content's coordinates) rises so that no control lies under it: above the
// controls in its way, 8 apart. It climbs over up to `rows` rows of them (a dialog's buttons, the field
// above them), at most half the content's height, and never above its top.
double riseOver(const std::vector<Rect>& controls, Rect bar, double height, bool skipUnclearable, int rows = 3) {
  const double start = bar.y;
  const double highest = std::max(0.0, std::min(start, height / 2 - bar.height / 2));
  for (int row = 0; row < rows; ++row) {
    double top = bar.y;
    for (const Rect& control : controls) {
      if (!control.overlaps(bar)) continue;
      const double clear = control.y - 8 - bar.height;
      // Over a page, a control the bar cannot rise above (one that fills the page, a canvas) is left under
      // the bar at its bottom place: risen to the middle it would cover the control's middle instead.
      if (skipUnclearable && clear < highest) continue;
      top = std::min(top, clear);
    }
    if (top >= bar.y) break;
    bar.y = std::max(highest, top);
    if (bar.y == highest) break;
  }
  return start - bar.y;
}

class SnackBarSlotElement final : public ElementOf<SnackBarSlot> {
 public:
  bool hitTestSelf(Offset local) const override { return onChild(*this, local); }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  Size performLayout(const Constraints& c) override {
    Element* kid = child();
    if (!kid) return c.constrain({c.maxWidth, 0});
    const Size bar = kid->layout(c.loosen());
    const Size strip = c.constrain({c.hasBoundedWidth() ? c.maxWidth : bar.width, bar.height});
    const Offset at = alignment::bottomCenter.place(bar, strip);
    double rise = 0;
    // The host's stack lays out the page before the bar: the page's controls are where they will show.
    Element* positioned = parent();
    Element* stack = positioned ? positioned->parent() : nullptr;
    if (stack && !stack->children().empty() && stack->children().front().get() != positioned) {
      Element& content = *stack->children().front();
      const auto& place = positioned->node().as<Positioned>();
      const double height = content.laidOutSize().height;
      const double bottom = place.bottom.value_or(0);
      const Rect inContent{place.left.value_or(0) + at.x, height - bottom - bar.height, bar.width, bar.height};
      const bool overAPage = !find<PopupScope>();
      ControlsIn controls = controlsIn(content);
      if (!overAPage) {
        controls.fixed.insert(controls.fixed.end(), controls.scrolling.begin(), controls.scrolling.end());
        rise = riseOver(controls.fixed, inContent, height, false);
      } else {
        // Over the fixed controls, then over the one row at the foot of a list scrolled to its end.
        rise = riseOver(controls.fixed, inContent, height, true);
        Rect risen = inContent;
        risen.y -= rise;
        rise += riseOver(controls.atScrollEnd, risen, height, true, 1);
      }
    }
    kid->setOffset(at);
    return c.constrain({strip.width, bar.height + rise});
  }
};

std::unique_ptr<Element> createElement(const SnackBarSlot&) { return makeElement<SnackBarSlotElement>(); }

}  // namespace

// How `showSnackBar` reaches a host; and the hosts around it and inside it, whose bars it hides when it
// shows one, so the window shows one bar at a time (a page's inside a frame's, the window's around both,
// the window's around a dialog's).
struct SnackBarChannel {
  std::function<void(SnackBar)> show;
  std::function<void()> hide;
  std::weak_ptr<SnackBarChannel> outer;
  std::vector<std::weak_ptr<SnackBarChannel>> inner;
  std::int64_t shown = 0;  // which bar the host shows (each bar shown has its own number); 0: none
  // A bar asked of a host that this host's pop-up covers, shown here in its stead. `handBack` is called once
  // when it goes: with true when it was pressed, closed, replaced or ended, with false when the pop-up left
  // (the bar then shows where it was asked for, for the rest of its time).
  std::function<void(SnackBar, std::function<void(bool)>)> showFor;
  std::function<void()> reveal;  // shows the bar kept out of sight while a pop-up showed it
  bool aroundPopup = false;  // the host around a dialog's or a sheet's layer: the hosts around it lie under it
};

namespace {

// The window's host: the outermost one above `context`, and from inside a pop-up the one its layer's host
// lies in.
std::shared_ptr<SnackBarChannel> outermostSnackBars(BuildContext& context);
// The snack bar host around a dialog's or a sheet's layer, on `channel`.
Node popupSnackBarHost(std::shared_ptr<SnackBarChannel> channel, Node child);

}  // namespace

// ---- pop-ups ----

struct PopupState {
  AppRouter* router = nullptr;
  std::uint64_t id = 0;
  std::shared_ptr<async::Completer<std::any>> local;
  bool closed = false;
  bool held = false;  // by holdPopup
  int holds = 0;       // the PopupHold alive on it
  bool isHeld() const { return held || holds > 0; }
  std::function<void()> escape;  // what Escape does when a tap outside does not close the pop-up
  std::shared_ptr<SnackBarChannel> bars;  // a dialog's or a sheet's host around its layer

  // Closed from the first request on: the layer stays until the opener resumes, and a press that lands
  // on it meanwhile must find its pop-up closed.
  void close(std::any result) {
    if (closed) return;
    closed = true;
    if (router) {
      router->closePopup(id, std::move(result));
    } else if (local && !local->isCompleted()) {
      local->complete(std::move(result));
    }
  }
};

async::Task<std::any> openPopup(BuildContext& context, router::PopupKind kind, OverlayBuilder layer, bool dismissible) {
  OverlayElement* overlay = OverlayElement::root(context);
  if (!overlay) throw std::logic_error("a pop-up needs an overlay above the page that opens it");
  auto state = std::make_shared<PopupState>();
  if (const PopupScope* scope = context.find<PopupScope>(); scope && scope->state) {
    state->router = scope->state->router;
  } else if (const RoutePageInfo* page = context.find<RoutePageInfo>()) {
    state->router = page->router;
  }
  std::optional<async::Task<std::any>> pending;
  std::weak_ptr<PopupState> weak = state;
  if (state->router) {
    auto popup = state->router->pushPopup(kind, [weak] {
      const auto open = weak.lock();
      return open && open->isHeld();
    });
    state->id = popup.id;
    pending.emplace(std::move(popup.result));
  } else {
    state->local = std::make_shared<async::Completer<std::any>>();
    pending.emplace(state->local->task());
  }
  // A dialog or a sheet covers the hosts under it: the bars they are asked for meanwhile are shown in its
  // layer, above its barrier, where they are seen.
  if (kind != router::PopupKind::menu) {
    state->bars = std::make_shared<SnackBarChannel>();
    state->bars->aroundPopup = true;
    if (auto window = outermostSnackBars(context)) state->bars->outer = window;
  }
  // The root overlay sits above the application's theme: the pop-up takes the theme of the page that
  // opened it (dark mode included), and follows the window's as it changes when the page showed that one.
  const Theme* openerTheme = context.find<Theme>();
  Theme theme = openerTheme ? *openerTheme : Theme::light();
  const WindowTheme* window = context.find<WindowTheme>();
  const bool followsWindow = openerTheme && window && window->theme == *openerTheme;
  auto entry = overlay->insert([weak, dismissible, theme, followsWindow, layer = std::move(layer)](BuildContext& at) -> Node {
    auto alive = weak.lock();
    if (!alive) return Node{};
    // The pop-up takes the focus (its scope, not a control in it), so Tab cycles inside it and
    // Escape reaches it; Escape closes it when a tap outside would, else runs the content's own Escape
    // action (`onPopupEscape`), if it set one.
    KeyHandler escape = [weak, dismissible](const KeyEvent& e) {
      if (e.key != keys::escape || e.modifiers != Modifiers{}) return KeyResult::ignored;
      if (e.kind != KeyEventKind::down) return KeyResult::handled;
      auto open = weak.lock();
      if (!open || open->isHeld() || open->closed) return KeyResult::handled;
      if (dismissible) {
        open->close({});
      } else if (open->escape) {
        const std::function<void()> action = open->escape;  // the action may set another while it runs
        action();
      }
      return KeyResult::handled;
    };
    Theme shown = theme;
    if (followsWindow) {
      if (const WindowTheme* now = at.inherit<WindowTheme>(); now && now->theme) shown = *now->theme;
    }
    Node content = Builder{.builder = [layer](BuildContext& inside) { return layer(inside); }};
    // Inside the pop-up's scope: Tab reaches the bar's buttons, and Escape from them still closes the pop-up.
    if (alive->bars) content = popupSnackBarHost(alive->bars, std::move(content));
    // Not a ThemeScope: the window's look stays the application's to decide.
    return Inherited<Theme>{
        .value = std::move(shown),
        .child = Inherited<PopupScope>{
            .value = {alive},
            .child = FocusScope{.autofocus = true, .onKey = std::move(escape), .child = std::move(content)}}};
  });
  entry->snackBars = [weak]() -> std::shared_ptr<SnackBarChannel> {
    auto open = weak.lock();
    if (!open || open->closed || !open->bars || !open->bars->show) return nullptr;
    return open->bars;
  };
  // Should the overlay go first (the window closes), the pop-up ends as dismissed.
  entry->onRemoved = [weak] {
    if (auto alive = weak.lock()) alive->close({});
  };
  std::any result = co_await std::move(*pending);
  state->closed = true;
  entry->onRemoved = {};
  entry->remove();
  co_return result;
}

bool closePopup(BuildContext& context, std::any result) { return popupOf(context).close(std::move(result)); }

bool PopupHandle::close(std::any result) const {
  if (!state_ || state_->closed) return false;
  state_->close(std::move(result));
  return true;
}

void holdPopup(BuildContext& context, bool held) {
  if (const PopupScope* scope = context.find<PopupScope>(); scope && scope->state) scope->state->held = held;
}

PopupHold::PopupHold(BuildContext& context) {
  if (const PopupScope* scope = context.find<PopupScope>(); scope && scope->state) {
    state_ = scope->state;
    ++state_->holds;
  }
}

PopupHold::~PopupHold() {
  if (state_) --state_->holds;
}

void onPopupEscape(BuildContext& context, std::function<void()> action) {
  if (const PopupScope* scope = context.find<PopupScope>(); scope && scope->state) scope->state->escape = std::move(action);
}

bool dismissPopup(BuildContext& context) {
  const PopupScope* scope = context.find<PopupScope>();
  if (scope && scope->state && scope->state->isHeld()) return false;
  return closePopup(context);
}

bool PopupHandle::isOpen() const { return state_ && !state_->closed; }

bool isPopupHeld(BuildContext& context) {
  const PopupScope* scope = context.find<PopupScope>();
  return scope && scope->state && scope->state->isHeld();
}

PopupHandle popupOf(BuildContext& context) {
  PopupHandle handle;
  if (const PopupScope* scope = context.find<PopupScope>()) handle.state_ = scope->state;
  return handle;
}

namespace {

// The scrim behind a modal pop-up; a tap closes the pop-up when allowed.
Node barrier(bool dismissible, Color color) {
  return Builder{.builder = [dismissible, color](BuildContext& context) -> Node {
    return GestureDetector{.onTap = dismissible ? std::function<void()>([&context] { dismissPopup(context); })
                                                : std::function<void()>{},
                           .child = Box{.color = color}};
  }};
}

Color scrimColor(const Theme& theme) { return theme.isDark() ? Color::argb(0x99000000) : Color::argb(0x66000000); }

std::vector<Shadow> raised(double elevation) {
  return {Shadow{.color = Color::argb(0x33000000), .offset = {0, elevation / 2}, .blur = elevation * 2}};
}

// A dialog's surface (a raised, clipped box) centred over the scrim.
Node dialogLayer(const Theme& theme, bool dismissible, Box surface) {
  surface.shadows = raised(24);
  surface.clip = true;
  return Stack{.fit = StackFit::expand,
               .children = {barrier(dismissible, scrimColor(theme)), Placed{.child = std::move(surface)}}};
}

}  // namespace

// ---- dialogs ----

async::Task<std::any> openDialog(BuildContext& context, DialogOptions options, OverlayBuilder builder) {
  return openPopup(context, router::PopupKind::dialog, [options, builder](BuildContext& c) -> Node {
    const Theme& theme = c.theme();
    const Size window = c.metrics().size;
    const double room = std::max(0.0, window.width - 2 * options.margin);
    const double maxWidth = std::min(options.width.value_or(options.maxWidth), room);
    const double minWidth = std::min(options.width.value_or(options.minWidth), maxWidth);
    const double maxHeight = std::max(0.0, std::min(window.height * options.heightFactor, window.height - 2 * options.margin));
    return dialogLayer(theme, options.barrierDismissible,
                       Box{.minWidth = minWidth,
                           .maxWidth = maxWidth,
                           .maxHeight = maxHeight,
                           .color = options.background.value_or(theme.colors.surface),
                           .radius = BorderRadius::all(options.radius),
                           .child = builder(c)});
  }, options.barrierDismissible);
}

// ---- bottom sheets ----

Node SheetHandle::build(BuildContext& context) const {
  return Box{.padding = EdgeInsets::only(0, 10, 0, 6),
             .alignment = alignment::center,
             .child = Box{.width = 40, .height = 4, .color = context.theme().colors.outline,
                          .radius = BorderRadius::all(2)}};
}

namespace {

// A sheet that follows a downward drag and closes when let go past a quarter of its height.
struct DraggableSheet {
  bool draggable = true;
  Node sheet = {};
};

class DraggableSheetView final : public StatefulViewOf<DraggableSheet> {
 public:
  Node build(BuildContext&) override {
    Node moved = Box{.margin = EdgeInsets::only(0, offset_, 0, -offset_), .child = props().sheet};
    if (!props().draggable) return moved;
    return DragDetector{.axis = Axis::vertical,
                        .onUpdate = [this](const DragDetails& d) { setState([&] { offset_ = std::max(0.0, offset_ + d.delta.y); }); },
                        .onEnd = [this](const DragDetails&) { release(); },
                        .onCancel = [this] { setState([&] { offset_ = 0; }); },
                        .child = moved};
  }

 private:
  void release() {
    // A held sheet springs back.
    if (offset_ > context().size().height / 4 && dismissPopup(context())) return;
    setState([&] { offset_ = 0; });
  }
  double offset_ = 0;
};

}  // namespace

async::Task<std::any> openBottomSheet(BuildContext& context, SheetOptions options, OverlayBuilder builder) {
  return openPopup(context, router::PopupKind::sheet, [options, builder](BuildContext& c) -> Node {
    const Theme& theme = c.theme();
    const Size window = c.metrics().size;
    const double maxHeight = window.height * std::clamp(options.maxHeightFactor, 0.0, 1.0);
    std::optional<double> height;
    if (options.initialHeightFactor) height = std::min(maxHeight, window.height * *options.initialHeightFactor);
    Node body = builder(c);
    Node content = options.showHandle
                       ? Node(Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .children = {SheetHandle{}, Flexible{.child = body}}})
                       : body;
    return Stack{.fit = StackFit::expand,
                 .children = {barrier(options.barrierDismissible, scrimColor(theme)),
                              Placed{.alignment = alignment::bottomCenter,
                                     .child = view<DraggableSheetView>(DraggableSheet{
                                         .draggable = options.barrierDismissible,
                                         .sheet = Box{.width = infinity,
                                                      .height = height,
                                                      .maxHeight = maxHeight,
                                                      .color = options.background.value_or(theme.colors.surface),
                                                      .radius = BorderRadius::top(options.radius),
                                                      .shadows = raised(12),
                                                      .clip = true,
                                                      .child = content}})}}};
  }, options.barrierDismissible);
}

// ---- resizable sheets ----

SheetDragSplit splitSheetDrag(double height, double minHeight, double maxHeight, double deltaY) {
  const double low = std::min(minHeight, maxHeight);
  const double next = std::clamp(height - deltaY, low, std::max(low, maxHeight));
  // What the height took of the drag (down shrinks it); the rest goes to the list.
  return {next, deltaY + (next - height)};
}

namespace {

struct ResizableSheetProps {
  ResizableSheetOptions options = {};
  OverlayBuilder builder = {};
};

class ResizableSheetView final : public StatefulViewOf<ResizableSheetProps> {
 public:
  Node build(BuildContext& context) override {
    const ResizableSheetOptions& options = props().options;
    const Theme& theme = context.theme();
    const double window = context.metrics().size.height;
    minHeight_ = window * std::clamp(options.minHeightFactor, 0.0, 1.0);
    maxHeight_ = std::max(minHeight_, window * std::clamp(options.maxHeightFactor, 0.0, 1.0));
    if (!height_) height_ = window * std::clamp(options.initialHeightFactor, 0.0, 1.0);
    height_ = std::clamp(*height_, minHeight_, maxHeight_);
    resizer_->resize = [this](double deltaY) { return resizeBy(deltaY); };
    Node body = props().builder ? props().builder(context) : Node{};
    Nodes parts;
    if (options.showHandle) {
      parts.push_back(DragDetector{.key = "resizable-sheet-handle", .axis = Axis::vertical,
                                   .onUpdate = [this](const DragDetails& d) { dragHandle(d.delta.y); },
                                   .onEnd = [this](const DragDetails&) { release(); },
                                   .onCancel = [this] { setState([&] { overshoot_ = 0; }); },
                                   .child = Box{.color = Color::argb(0x00000000), .child = SheetHandle{}}});
    }
    parts.push_back(Expanded{.child = Inherited<ResizableSheetScope>{.value = {.resizer = resizer_}, .child = std::move(body)}});
    return Box{.key = "resizable-sheet", .margin = EdgeInsets::only(0, overshoot_, 0, -overshoot_), .width = infinity,
               .height = *height_,
               .color = options.background.value_or(theme.colors.surface), .radius = BorderRadius::top(options.radius),
               .shadows = raised(12), .clip = true,
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(parts)}};
  }

  double resizeBy(double deltaY) {
    const SheetDragSplit split = splitSheetDrag(height_.value_or(minHeight_), minHeight_, maxHeight_, deltaY);
    if (split.height != height_) setState([&] { height_ = split.height; });
    return split.leftover;
  }

 private:
  void dragHandle(double deltaY) {
    if (overshoot_ > 0) {
      const double back = std::min(overshoot_, std::max(0.0, -deltaY));
      setState([&] { overshoot_ -= back; });
      deltaY += back;
      if (overshoot_ > 0) {
        if (deltaY > 0) setState([&] { overshoot_ += deltaY; });
        return;
      }
    }
    const double leftover = resizeBy(deltaY);
    if (leftover > 0 && props().options.barrierDismissible) setState([&] { overshoot_ += leftover; });
  }

  void release() {
    if (overshoot_ > minHeight_ / 4 && props().options.barrierDismissible && dismissPopup(context())) return;
    setState([&] { overshoot_ = 0; });
  }

  std::optional<double> height_;
  double minHeight_ = 0;
  double maxHeight_ = 0;
  double overshoot_ = 0;  // how far the handle was dragged below the smallest height
  std::shared_ptr<SheetResizer> resizer_ = std::make_shared<SheetResizer>();
};

}  // namespace

async::Task<std::any> openResizableSheet(BuildContext& context, ResizableSheetOptions options, OverlayBuilder builder) {
  return openPopup(context, router::PopupKind::sheet, [options, builder](BuildContext& c) -> Node {
    return Stack{.fit = StackFit::expand,
                 .children = {barrier(options.barrierDismissible, scrimColor(c.theme())),
                              Placed{.alignment = alignment::bottomCenter,
                                     .child = view<ResizableSheetView>(ResizableSheetProps{.options = options, .builder = builder})}}};
  }, options.barrierDismissible);
}

Node SheetDragArea::build(BuildContext& context) const {
  const ResizableSheetScope* scope = context.inherit<ResizableSheetScope>();
  std::shared_ptr<SheetResizer> resizer = scope ? scope->resizer : nullptr;
  ScrollController* list = controller;
  return DragDetector{.key = key, .axis = Axis::vertical,
                      .onUpdate = [resizer, list](const DragDetails& d) {
                        const double leftover = resizer && resizer->resize ? resizer->resize(d.delta.y) : d.delta.y;
                        if (leftover == 0 || !list || !list->attached()) return;
                        list->jumpTo(std::clamp(list->offset() - leftover, 0.0, std::max(0.0, list->maxExtent())));
                      },
                      .child = child};
}

// ---- responsive dialogs ----

double clampModalHeightFactor(double factor) { return std::clamp(factor, 0.5, 0.98); }

ModalFrame desktopModalFrame(Size window, const ResponsiveDialogOptions& options) {
  const bool desktop = window.width >= ResponsiveBreakpoints::desktopMin;
  const double margin = desktop ? 64 : 32;
  const double available = std::clamp(window.width - 2 * margin, 0.0, std::max(0.0, window.width));
  const double preferred = options.desktopMaxWidth.value_or(desktop ? 960 : 860);
  const double floor = std::min(available, 360.0);
  const double maxWidth = std::clamp(preferred, floor, std::max(floor, available));
  const double minWidth = std::clamp(options.desktopMinWidth.value_or(360), floor, std::max(floor, maxWidth));
  return {minWidth, maxWidth, window.height * clampModalHeightFactor(options.desktopHeightFactor)};
}

// ---- dialog faces ----

namespace {

// Set by a sheet that shows a dialog's content: dialogs built inside fill the sheet without chrome.
struct DialogChrome {
  bool suppressed = false;
  bool operator==(const DialogChrome&) const = default;
};

bool chromeSuppressed(BuildContext& context) {
  const DialogChrome* chrome = context.inherit<DialogChrome>();
  return chrome && chrome->suppressed;
}

// A dialog's surface: raised and rounded, or flat and square without chrome.
Node dialogSurface(BuildContext& context, EdgeInsets padding, Node child) {
  const Theme& theme = context.theme();
  const bool flat = chromeSuppressed(context);
  return Box{.padding = padding,
             .width = infinity,
             .color = theme.colors.surface,
             .radius = flat ? BorderRadius{} : BorderRadius::all(16),
             .shadows = flat ? std::vector<Shadow>{} : raised(24),
             .clip = true,
             .child = std::move(child)};
}

TextStyle dialogTitleStyle(const Theme& theme) {
  return theme.text.titleLarge.merge({.weight = 700, .color = theme.colors.onSurface});
}

}  // namespace

Node AlertDialog::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  Nodes parts;
  if (!icon.empty()) parts.push_back(Icon{.name = icon, .size = 28, .color = theme.colors.primary});
  if (!title.empty()) parts.push_back(Text{.text = title, .style = dialogTitleStyle(theme)});
  // The content takes the room the dialog has left (a scrolling content scrolls in it), so the actions
  // stay on screen however long the content grows (an error line added, a field that wraps).
  if (content) parts.push_back(Flexible{.child = content});
  if (!actions.empty()) {
    parts.push_back(Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end, .children = actions});
  }
  return dialogSurface(context, EdgeInsets::all(24),
                       Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                              .mainAxisSize = MainAxisSize::min, .children = std::move(parts)});
}

Node Dialog::build(BuildContext& context) const { return dialogSurface(context, {}, child); }

namespace {

Node alertDialogSheet(const AlertDialog& dialog) {
  return Builder{.builder = [dialog](BuildContext& c) -> Node {
    const Theme& theme = c.theme();
    Nodes parts{SheetHandle{}};
    if (!dialog.icon.empty()) {
      parts.push_back(Box{.padding = EdgeInsets::only(20, 8, 20, 0),
                          .alignment = alignment::centerLeft,
                          .child = Icon{.name = dialog.icon, .size = 28, .color = theme.colors.primary}});
    }
    if (!dialog.title.empty()) {
      parts.push_back(Box{.padding = EdgeInsets::only(20, 8, 20, 10), .child = Text{.text = dialog.title, .style = dialogTitleStyle(theme)}});
    }
    if (dialog.content) parts.push_back(Box{.padding = EdgeInsets::only(20, 4, 20, 16), .child = dialog.content});
    if (!dialog.actions.empty()) {
      parts.push_back(Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min,
                             .children = {Box{.height = 1, .color = theme.dividerColor.withOpacity(0.65 * theme.dividerColor.opacity())},
                                          Box{.padding = EdgeInsets::only(16, 12, 16, 16),
                                              .child = Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end,
                                                            .children = dialog.actions}}}});
    }
    return Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = std::move(parts)}};
  }};
}

Node genericSheetBody(const Node& child) {
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {SheetHandle{}, Flexible{.child = Scroll{.padding = EdgeInsets::only(16, 6, 16, 16), .child = child}}}};
}

Node suppressedDialogSheet(const Node& content) {
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {SheetHandle{},
                             Flexible{.child = Inherited<DialogChrome>{.value = {.suppressed = true},
                                                                       .child = Scroll{.child = content}}}}};
}

}  // namespace

Node responsiveSheetBody(const Node& content) {
  if (content.is<AlertDialog>()) return alertDialogSheet(content.as<AlertDialog>());
  if (content.is<Dialog>()) return genericSheetBody(content.as<Dialog>().child);
  return suppressedDialogSheet(content);
}

async::Task<std::any> openResponsiveDialog(BuildContext& context, ResponsiveDialogOptions options,
                                           OverlayBuilder builder) {
  const Size window = context.metrics().size;
  if (ResponsiveBreakpoints::isMobile(window.width)) {
    SheetOptions sheet{.barrierDismissible = options.barrierDismissible,
                       .showHandle = false,  // each sheet body draws its own
                       .maxHeightFactor = clampModalHeightFactor(options.mobileHeightFactor)};
    return openBottomSheet(context, sheet, [builder](BuildContext& c) -> Node { return responsiveSheetBody(builder(c)); });
  }
  return openPopup(context, router::PopupKind::dialog, [options, builder](BuildContext& c) -> Node {
    const Theme& theme = c.theme();
    const ModalFrame frame = desktopModalFrame(c.metrics().size, options);
    Node content = builder(c);
    // The box itself is transparent: the dialog draws its own surface.
    if (!content.is<AlertDialog>() && !content.is<Dialog>()) content = Dialog{.child = std::move(content)};
    return Stack{.fit = StackFit::expand,
                 .children = {barrier(options.barrierDismissible, scrimColor(theme)),
                              Placed{.child = Box{.width = frame.maxWidth,
                                                  .minWidth = frame.minWidth,
                                                  .maxWidth = frame.maxWidth,
                                                  .maxHeight = frame.maxHeight,
                                                  .child = std::move(content)}}}};
  }, options.barrierDismissible);
}

// ---- menus ----

Rect anchorOf(BuildContext& context) { return context.element().globalRect(); }

namespace {

Node menuRow(BuildContext& c, const MenuEntry& entry, bool first) {
  const Theme& theme = c.theme();
  if (entry.divider) return Divider{.space = 9};
  const Color fg = entry.destructive ? theme.colors.error : theme.colors.onSurface;
  Nodes row;
  if (!entry.icon.empty()) row.push_back(Icon{.name = entry.icon, .size = 18, .color = fg});
  row.push_back(Expanded{.child = Text{.text = entry.label, .style = {.color = fg}, .maxLines = 1}});
  if (entry.checked) row.push_back(Icon{.name = "check", .size = 18, .color = theme.colors.primary});
  std::string value = entry.value;
  auto choose = entry.enabled ? std::function<void()>([&c, value] { closePopup(c, value); }) : std::function<void()>{};
  // The first entry that can be chosen takes the focus when the menu opens (its ring shows only when the
  // keyboard opened it), so the arrow keys start there.
  return Focus{.autofocus = first,
               .canRequestFocus = entry.enabled,
               .skipTraversal = !entry.enabled,
               .onKey = entry.enabled ? activateOn(choose) : KeyHandler{},
               .debugLabel = entry.label,
               .ring = BorderRadius::all(6),
               .child = GestureDetector{.onTap = choose,
                                        .hoverColor = fg.withOpacity(0.08),
                                        .pressedColor = fg.withOpacity(0.14),
                                        .enabled = entry.enabled,
                                        .child = Box{.padding = EdgeInsets::symmetric(14, 10),
                                                     .minHeight = 40,
                                                     .opacity = entry.enabled ? 1.0 : 0.38,
                                                     .child = Row{.gap = 12, .children = std::move(row)}}}};
}

}  // namespace

async::Task<std::optional<std::string>> showMenu(BuildContext& context, MenuOptions options) {
  auto pending = openPopup(context, router::PopupKind::menu, [options](BuildContext& c) -> Node {
    const Theme& theme = c.theme();
    Nodes rows;
    bool firstPending = true;
    for (const auto& entry : options.entries) {
      const bool first = firstPending && entry.enabled && !entry.divider;
      if (first) firstPending = false;
      rows.push_back(Builder{.builder = [entry, first](BuildContext& b) { return menuRow(b, entry, first); }});
    }
    return Stack{.fit = StackFit::expand,
                 .children = {barrier(true, Color{}),
                              AnchoredBox{.anchor = options.anchor,
                                          .offset = options.offset,
                                          .alignEnd = options.alignEnd,
                                          .child = Box{.padding = EdgeInsets::symmetric(0, 6),
                                                       .minWidth = options.minWidth,
                                                       .maxWidth = options.maxWidth,
                                                       .color = theme.colors.surface,
                                                       .border = {theme.colors.outline.withOpacity(0.5), 1},
                                                       .radius = BorderRadius::all(12),
                                                       .shadows = raised(8),
                                                       .clip = true,
                                                       .child = Builder{.builder = [rows = std::move(rows)](BuildContext& inside) -> Node {
                                                         // Below the pop-up's scope, so the entries are within reach.
                                                         return Focus{.canRequestFocus = false,
                                                                      .skipTraversal = true,
                                                                      .onKey = listKeys(inside),
                                                                      .child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                      .mainAxisSize = MainAxisSize::min,
                                                                                                      .children = rows}}};
                                                       }}}}}};
  });
  return typedResult<std::string>(std::move(pending));
}

// ---- drawer ----

async::Task<std::any> openDrawer(BuildContext& context, DrawerOptions options, OverlayBuilder builder) {
  return openPopup(context, router::PopupKind::sheet, [options, builder](BuildContext& c) -> Node {
    const Theme& theme = c.theme();
    return Stack{.fit = StackFit::expand,
                 .children = {barrier(options.barrierDismissible, scrimColor(theme)),
                              Positioned{.left = 0, .top = 0, .bottom = 0,
                                         .width = std::min(options.width, c.metrics().size.width * 0.85),
                                         .child = Box{.color = options.background.value_or(theme.colors.surface),
                                                      .radius = {0, 16, 16, 0},
                                                      .shadows = raised(16),
                                                      .clip = true,
                                                      .child = builder(c)}}}};
  }, options.barrierDismissible);
}

// ---- snack bars ----

Color snackBarColor(SnackBarKind kind) {
  switch (kind) {
    case SnackBarKind::success: return Color::argb(0xFF10B981);
    case SnackBarKind::error: return Color::argb(0xFFEF4444);
    case SnackBarKind::warning: return Color::argb(0xFFF59E0B);
    case SnackBarKind::info: return Color::argb(0xFF3B82F6);
    case SnackBarKind::plain: break;
  }
  return Color::rgb(0x1F2937);
}

std::string snackBarIcon(SnackBarKind kind) {
  switch (kind) {
    case SnackBarKind::success: return "check_circle";
    case SnackBarKind::error: return "error";
    case SnackBarKind::warning: return "warning";
    case SnackBarKind::info: return "info";
    case SnackBarKind::plain: break;
  }
  return {};
}

namespace {

struct SnackBarHostRef {
  std::shared_ptr<SnackBarChannel> channel = {};
  bool operator==(const SnackBarHostRef&) const = default;
};

Node snackBarFace(BuildContext& context, const SnackBar& bar, std::function<void()> onAction, std::function<void()> onClose) {
  const Color background = bar.background.value_or(snackBarColor(bar.kind));
  // White where it reads (4.5:1 or better), else a near-black: on the amber, green, red and blue fills.
  const Color fg = readableOn(background);
  Nodes row;
  const std::string icon = bar.icon.empty() ? snackBarIcon(bar.kind) : bar.icon;
  if (!icon.empty()) row.push_back(Icon{.name = icon, .size = 20, .color = fg});
  row.push_back(Expanded{.child = Text{.text = bar.message, .style = {.weight = 600, .color = fg}}});
  if (!bar.actionLabel.empty()) {
    row.push_back(Button{.label = bar.actionLabel, .variant = ButtonVariant::text, .onPressed = std::move(onAction),
                         .foreground = fg});
  }
  if (bar.persistent) {
    row.push_back(IconButton{.key = "snack-bar-close", .icon = "close", .onPressed = std::move(onClose), .tooltip = "Dismiss",
                             .size = 32, .iconSize = 18, .color = fg, .radius = 16});
  }
  (void)context;
  return Box{.padding = EdgeInsets::symmetric(16, 12),
             .maxWidth = bar.maxWidth,
             .color = background,
             .radius = BorderRadius::all(12),
             .shadows = raised(6),
             .child = Row{.gap = 10, .children = std::move(row)}};
}

struct SnackBarHostProps {
  Node child = {};
  std::shared_ptr<SnackBarChannel> channel = {};  // a pop-up's, made before its layer; none: its own
};

class SnackBarHostView final : public StatefulViewOf<SnackBarHostProps> {
 public:
  Node build(BuildContext& context) override {
    Nodes layers{props().child};
    if (current_ && !covered_) {
      layers.push_back(Positioned{
          .key = generation_,
          .left = 16,
          .right = 16,
          .bottom = 16,
          .child = SnackBarSlot{.child = snackBarFace(
                                    context, *current_,
                                    [this] {
                                      auto action = current_ ? current_->onAction : std::function<void()>{};
                                      hide();
                                      if (action) action();
                                    },
                                    [this] { hide(); })}});
    }
    // The window's host and its shells' fill their space; a host inside a pop-up's surface (a sheet's, a
    // dialog's own) takes the room its content takes, so the surface sizes to its content. A pop-up's own
    // host spans its whole layer.
    const bool inSurface = !props().channel && context.find<PopupScope>() != nullptr;
    return Inherited<SnackBarHostRef>{
        .value = {channel_},
        .child = Stack{.fit = inSurface ? StackFit::passthrough : StackFit::expand, .clip = false, .children = std::move(layers)}};
  }

 protected:
  void initState() override {
    if (props().channel) channel_ = props().channel;
    channel_->show = [this](SnackBar bar) { show(std::move(bar), {}); };
    channel_->hide = [this] { hide(); };
    channel_->showFor = [this](SnackBar bar, std::function<void(bool)> handBack) { show(std::move(bar), std::move(handBack)); };
    channel_->reveal = [this] {
      if (covered_) setState([&] { covered_ = false; });
    };
    std::shared_ptr<SnackBarChannel> around = channel_->outer.lock();
    if (const SnackBarHostRef* ref = context().find<SnackBarHostRef>(); ref && ref->channel) around = ref->channel;
    if (around) {
      std::erase_if(around->inner, [](const std::weak_ptr<SnackBarChannel>& host) { return host.expired(); });
      around->inner.push_back(channel_);
      channel_->outer = around;
    }
  }
  void dispose() override {
    channel_->show = {};
    channel_->hide = {};
    channel_->showFor = {};
    channel_->reveal = {};
    channel_->shown = 0;
    timer_.cancel();
    // What this host showed above it goes with it; what it showed for a host it covered goes back there.
    if (auto sent = std::exchange(sentTo_, {}).lock(); sent && sent->shown == sent_ && sent->hide) sent->hide();
    if (auto back = std::exchange(handBack_, {})) back(false);
  }

 private:
  // Hides the bars of the hosts inside `channel`, and of theirs.
  static void hideInner(const SnackBarChannel& channel) {
    for (const auto& held : channel.inner) {
      const auto host = held.lock();
      if (!host) continue;
      if (host->hide) host->hide();
      hideInner(*host);
    }
  }
  // The host of the topmost dialog or sheet open above this one, where a bar asked for here is seen: the
  // dialog's own host when its content has one, else the one around its layer.
  std::shared_ptr<SnackBarChannel> coveringHost() {
    OverlayElement* overlay = OverlayElement::root(context());
    if (!overlay) return nullptr;
    for (const auto& entry : overlay->entriesAbove(context().element())) {
      std::shared_ptr<SnackBarChannel> host = entry->snackBars ? entry->snackBars() : nullptr;
      if (!host) continue;
      for (bool deeper = true; deeper;) {
        deeper = false;
        for (auto it = host->inner.rbegin(); it != host->inner.rend(); ++it) {
          if (auto kid = it->lock(); kid && kid->showFor) {
            host = kid;
            deeper = true;
            break;
          }
        }
      }
      return host->showFor ? host : nullptr;
    }
    return nullptr;
  }
  // Shows `bar` here, or, while a dialog or a sheet covers this host, keeps it out of sight and has that
  // pop-up show it. A bar shown for another host (`handBack`) is not passed on again.
  void show(SnackBar bar, std::function<void(bool)> handBack) {
    // One bar at a time: the hosts around this one and inside it hide theirs; for a bar shown in another's
    // stead, only those in the pop-up (the one it was asked of lies under it and keeps it out of sight).
    const bool inStead = static_cast<bool>(handBack);
    for (auto around = inStead && channel_->aroundPopup ? nullptr : channel_->outer.lock(); around;
         around = inStead && around->aroundPopup ? nullptr : around->outer.lock()) {
      if (around->hide) around->hide();
    }
    hideInner(*channel_);
    hide();
    std::shared_ptr<SnackBarChannel> covering = inStead ? nullptr : coveringHost();
    const auto duration = bar.duration;
    const bool persistent = bar.persistent;
    setState([&] {
      current_ = std::move(bar);
      covered_ = covering != nullptr;
      ++generation_;
    });
    channel_->shown = generation_;
    handBack_ = std::move(handBack);
    if (!persistent && duration > async::Duration::zero()) {
      timer_ = async::Loop::current().startTimer(duration, [this] { hide(); });
    }
    if (!covering) return;
    covering->showFor(*current_, [self = std::weak_ptr<SnackBarChannel>(channel_), mine = generation_](bool dismissed) {
      const auto host = self.lock();
      if (!host || host->shown != mine) return;
      if (dismissed && host->hide) host->hide();
      if (!dismissed && host->reveal) host->reveal();
    });
    sentTo_ = covering;
    sent_ = covering->shown;
  }
  void hide() {
    timer_.cancel();
    if (!current_) return;
    channel_->shown = 0;
    keepFocusAround();
    auto sent = std::exchange(sentTo_, {}).lock();
    auto back = std::exchange(handBack_, {});
    setState([&] {
      current_.reset();
      covered_ = false;
    });
    // The same bar shown above this host goes too (unless another took its place there), and the host it
    // was shown for lets go of it.
    if (sent && sent->shown == sent_ && sent->hide) sent->hide();
    if (back) back(true);
  }
  // A bar that leaves with the focus on one of its buttons hands it to the focus scope around this host (a
  // dialog's), so Escape and Tab still reach what the bar was shown over.
  void keepFocusAround() {
    const Element& host = context().element();
    FocusManager& focus = host.engine().focus();
    const FocusNode* primary = focus.primaryFocus();
    if (!primary || !primary->element()) return;
    bool onBar = false;
    const Element* e = primary->element();
    for (; e && e != &host; e = e->parent()) onBar = onBar || dynamic_cast<const SnackBarSlotElement*>(e);
    if (!onBar || !e) return;
    for (Element* up = host.parent(); up; up = up->parent()) {
      auto* scope = dynamic_cast<FocusElement*>(up);
      if (scope && scope->focusNodeOrNull() && scope->focusNode().isScope()) {
        scope->focusNode().requestFocus();
        return;
      }
    }
  }

  std::shared_ptr<SnackBarChannel> channel_ = std::make_shared<SnackBarChannel>();
  std::optional<SnackBar> current_;
  bool covered_ = false;  // a pop-up over this host shows the bar
  std::int64_t generation_ = 0;
  async::ScopedTimer timer_;
  std::weak_ptr<SnackBarChannel> sentTo_;  // the host that shows the bar in its stead
  std::int64_t sent_ = 0;
  std::function<void(bool)> handBack_;  // of a bar shown for a host this one covers
};

std::shared_ptr<SnackBarChannel> outermostSnackBars(BuildContext& context) {
  std::shared_ptr<SnackBarChannel> channel;
  const Element* from = &context.element();
  while (const InheritedElementBase* found = findInherited(from, typeid(SnackBarHostRef))) {
    channel = static_cast<const SnackBarHostRef*>(found->value())->channel;
    from = found->parent();
    if (!from) break;
  }
  while (channel) {
    auto outer = channel->outer.lock();
    if (!outer) break;
    channel = std::move(outer);
  }
  return channel;
}

Node popupSnackBarHost(std::shared_ptr<SnackBarChannel> channel, Node child) {
  return view<SnackBarHostView>(SnackBarHostProps{.child = std::move(child), .channel = std::move(channel)});
}

}  // namespace

Node SnackBarHost::build(BuildContext&) const { return view<SnackBarHostView>(SnackBarHostProps{.child = child}, key); }

void showSnackBar(BuildContext& context, SnackBar bar) {
  // The hosts of a pop-up that is closing go with its layer: a bar asked of one then shows in the window's
  // host (above whatever pop-up is still open), where it is seen.
  if (const PopupScope* scope = context.find<PopupScope>(); scope && scope->state && scope->state->closed) {
    if (const auto window = outermostSnackBars(context); window && window->show) {
      window->show(std::move(bar));
      return;
    }
  }
  if (const SnackBarHostRef* host = context.find<SnackBarHostRef>(); host && host->channel->show) {
    host->channel->show(std::move(bar));
  }
}

void hideSnackBar(BuildContext& context) {
  if (const SnackBarHostRef* host = context.find<SnackBarHostRef>(); host && host->channel->hide) host->channel->hide();
}

SnackBarMessenger windowSnackBars(BuildContext& context) {
  SnackBarMessenger messenger;
  messenger.channel_ = outermostSnackBars(context);
  return messenger;
}

void SnackBarMessenger::show(SnackBar bar) const {
  if (channel_ && channel_->show) channel_->show(std::move(bar));
}

void SnackBarMessenger::hide() const {
  if (channel_ && channel_->hide) channel_->hide();
}

// ---- tooltips ----

namespace {

// A tooltip's face next to `anchor`, inside the window, in the theme of the element it explains (the
// root overlay lies outside the application's theme).
Node tooltipFace(const Element& explained, Rect anchor, const std::string& message) {
  const Theme* found = explained.find<Theme>();
  const Theme theme = found ? *found : Theme::light();
  const bool dark = theme.isDark();
  return AnchoredBox{.anchor = anchor,
                     .offset = {0, 6},
                     .child = Inherited<Theme>{.value = theme,
                                               .child = Box{.padding = EdgeInsets::symmetric(10, 6),
                                                      .maxWidth = 320,
                                                      .color = dark ? Color::rgb(0xE2E8F0) : Color::rgb(0x1E293B),
                                                      .radius = BorderRadius::all(6),
                                                      .child = Text{.text = message,
                                                                    .style = {.size = 12, .color = dark ? black : white}}}}};
}

OverlayElement* rootOverlayOf(Element* root) {
  for (Element* e = root; e; e = e->children().empty() ? nullptr : e->children().front().get()) {
    if (auto* overlay = dynamic_cast<OverlayElement*>(e)) return overlay;
  }
  return nullptr;
}

}  // namespace

HoverTooltips::~HoverTooltips() { hide(); }

std::pair<const Element*, std::string> HoverTooltips::under(Offset position) const {
  for (const Element* e : engine_.hitTest(position)) {
    std::string text = e->tooltip();
    if (!text.empty()) return {e, std::move(text)};
  }
  return {nullptr, {}};
}

void HoverTooltips::pointer(const PointerEvent& event) {
  if (event.kind != PointerKind::move) {
    hide();
    target_ = nullptr;
    return;
  }
  position_ = event.position;
  auto [element, text] = under(event.position);
  if (element == target_ && text == text_) return;
  hide();
  target_ = element;
  text_ = std::move(text);
  if (target_) timer_ = async::Loop::current().startTimer(wait, [this] { show(); });
}

void HoverTooltips::show() {
  // The element may have gone meanwhile: it must still be the one under the pointer.
  auto [element, text] = under(position_);
  if (!element || element != target_ || text != text_) return;
  OverlayElement* overlay = rootOverlayOf(engine_.root());
  if (!overlay) return;
  Node face = tooltipFace(*element, element->globalRect(), text);
  entry_ = overlay->insert([face](BuildContext&) { return face; }, false);
}

void HoverTooltips::hide() {
  timer_.cancel();
  if (entry_) std::exchange(entry_, nullptr)->remove();
}

namespace {

class TooltipView final : public StatefulViewOf<Tooltip> {
 public:
  Node build(BuildContext&) override {
    return GestureDetector{.onHover = [this](bool hovered) { hovered ? arm() : disarm(); }, .child = props().child};
  }

 protected:
  void dispose() override { disarm(); }

 private:
  void arm() {
    if (props().message.empty()) return;
    timer_ = async::Loop::current().startTimer(props().wait, [this] { show(); });
  }
  void show() {
    OverlayElement* overlay = OverlayElement::root(context());
    if (!overlay) return;
    const Rect anchor = context().element().globalRect();
    const std::string message = props().message;
    Node face = tooltipFace(context().element(), anchor, message);
    entry_ = overlay->insert([face](BuildContext&) { return face; }, false);
  }
  void disarm() {
    timer_.cancel();
    if (entry_) std::exchange(entry_, nullptr)->remove();
  }
  async::ScopedTimer timer_;
  std::shared_ptr<OverlayEntry> entry_;
};

}  // namespace

Node Tooltip::build(BuildContext&) const { return view<TooltipView>(*this, key); }

// ---- in-page modal panel ----

Node ModalPanel::build(BuildContext&) const {
  if (!open) return Stack{.fit = StackFit::expand, .children = {child}};
  auto dismiss = onDismiss;
  return Stack{.fit = StackFit::expand,
               .children = {child,
                            GestureDetector{.onTap = dismiss, .child = Box{.color = scrim}},
                            Align{.alignment = alignment, .child = panel}}};
}

// ---- spotlight ----

namespace {

class SpotlightElement final : public ElementOf<Spotlight> {
 public:
  void paint(Painter& painter, Offset origin) override {
    const Size size = laidOutSize();
    const auto& p = props();
    const Rect hole = holeRect();
    const BoxDecoration shade{.color = p.scrim};
    // Four bands around the hole, then the hole's outline.
    painter.drawBox({origin.x, origin.y, size.width, std::max(0.0, hole.y)}, shade);
    painter.drawBox({origin.x, origin.y + hole.bottom(), size.width, std::max(0.0, size.height - hole.bottom())}, shade);
    painter.drawBox({origin.x, origin.y + hole.y, std::max(0.0, hole.x), hole.height}, shade);
    painter.drawBox({origin.x + hole.right(), origin.y + hole.y, std::max(0.0, size.width - hole.right()), hole.height},
                    shade);
    painter.drawBox(hole.translated(origin), BoxDecoration{.border = {white, 2}, .radius = BorderRadius::all(p.radius)});
    paintChildren(painter, origin);
  }
  // The highlighted rectangle in this element's coordinates (empty while the target is not shown).
  Rect holeRect() const {
    const auto& p = props();
    Element* target = p.target.currentElement();
    if (!target) return {};
    const Rect r = target->globalRect();
    const Rect own = globalRect();
    return {r.x - own.x - p.padding, r.y - own.y - p.padding, r.width + 2 * p.padding, r.height + 2 * p.padding};
  }

 protected:
  // The hole follows its target wherever that moves, so what changes is repainted whole.
  void mount() override {
    engine().holdWholeRepaints(1);
    sync();
  }
  void unmount() override { engine().holdWholeRepaints(-1); }
  void didUpdate(const Node&) override { sync(); }
  Size performLayout(const Constraints& c) override {
    const Size size = c.biggest();
    const auto& kids = children();
    if (!kids.empty()) {
      kids[0]->layout(Constraints::tight(size));
      kids[0]->setOffset({});
    }
    if (kids.size() > 1) {
      const Rect hole = holeRect();
      const Size card = kids[1]->layout(Constraints{0, std::max(0.0, size.width - 32), 0, size.height});
      double y = hole.bottom() + 12;
      if (y + card.height > size.height - 16) y = std::max(16.0, hole.top() - 12 - card.height);
      const double x = std::clamp(hole.x, 16.0, std::max(16.0, size.width - 16 - card.width));
      kids[1]->setOffset({x, y});
    }
    return size;
  }

 private:
  void sync() {
    const auto& p = props();
    updateChildren({GestureDetector{.onTap = p.onTapOutside, .child = Box{}}, p.card});
  }
};

}  // namespace

std::unique_ptr<Element> createElement(const Spotlight&) { return makeElement<SpotlightElement>(); }

// ---- leave guard ----

namespace {

class LeaveGuardView final : public StatefulViewOf<LeaveGuard> {
 public:
  Node build(BuildContext&) override { return props().child; }

 protected:
  void initState() override {
    const RoutePageInfo* page = context().find<RoutePageInfo>();
    if (!page || !page->router) return;
    page_ = *page;
    parent_ = page->router->backDispatcherPointer();
    dispatcher_ = page->router->backDispatcherPointer()->createChild();
    callbackId_ = dispatcher_->addCallback([this, alive = lifetime()]() -> async::Task<bool> {
      if (!alive) return async::ready(false);
      return ask(alive);
    });
    afterFrame([dispatcher = dispatcher_] { dispatcher->takePriority(); });
  }
  void dispose() override {
    if (!dispatcher_) return;
    dispatcher_->removeCallback(callbackId_);
    // The router may have gone before its pages are taken down (a window closing, a router replaced).
    if (auto parent = parent_.lock()) parent->forget(dispatcher_);
  }

 private:
  // Handled (true) means the page stays.
  async::Task<bool> ask(async::LifetimeToken alive) {
    if (!alive || !page_.isCurrent() || !props().mayLeave) co_return false;
    auto question = props().mayLeave;
    const bool leave = co_await question();
    if (!alive) co_return true;
    if (leave) page_.router->pop();
    co_return true;
  }

  RoutePageInfo page_;
  std::weak_ptr<router::BackDispatcher> parent_;
  std::shared_ptr<router::BackDispatcher> dispatcher_;
  router::BackDispatcher::CallbackId callbackId_ = 0;
};

}  // namespace

Node LeaveGuard::build(BuildContext&) const { return view<LeaveGuardView>(*this, key); }

}  // namespace ui
