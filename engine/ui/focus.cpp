#include "ui/focus.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "async/loop.hpp"
#include "ui/controls.hpp"
#include "ui/engine.hpp"
#include "ui/gesture.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace ui {

// ---- FocusNode ----

FocusNode::~FocusNode() {
  if (manager_) manager_->detached(*this);
  if (element_) element_->focus_ = nullptr;
}

void FocusNode::requestFocus() {
  if (manager_ && element_) {
    manager_->requestFocus(*this);
  } else {
    pendingRequest_ = true;
  }
}

void FocusNode::unfocus() {
  pendingRequest_ = false;
  if (manager_) manager_->unfocus(*this);
}

bool FocusNode::hasPrimaryFocus() const { return manager_ && manager_->primaryFocus() == this; }

bool FocusNode::hasFocus() const {
  if (!manager_) return false;
  for (FocusNode* n = manager_->primaryFocus(); n; n = n->parent()) {
    if (n == this) return true;
  }
  return false;
}

FocusNode* FocusNode::parent() const {
  if (!element_) return nullptr;
  for (Element* e = element_->parent(); e; e = e->parent()) {
    if (auto* f = dynamic_cast<FocusElement*>(e); f && f->focusNodeOrNull()) return f->focusNodeOrNull();
  }
  return nullptr;
}

int FocusNode::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void FocusNode::removeListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void FocusNode::notify() {
  const bool now = hasFocus();
  if (now == hadFocus_) return;
  hadFocus_ = now;
  auto copy = listeners_;  // a listener may remove itself
  for (auto& [id, fn] : copy) fn();
}

// ---- Focus elements ----

std::unique_ptr<Element> createElement(const Focus&) { return std::make_unique<FocusElement>(false); }
std::unique_ptr<Element> createElement(const FocusScope&) { return std::make_unique<FocusElement>(true); }

// ---- excluded parts ----

class ExcludeFocusElement final : public ElementOf<ExcludeFocus> {
 public:
  bool excluding() const { return excluding_; }
  // Takes the points its child takes (a clear overlay layer stays clear).
  bool hitTestSelf(Offset local) const override {
    const Element* kid = children().empty() ? nullptr : children().front().get();
    return kid && kid->hitTestSelf(local - kid->offset());
  }
  // Keeps the focus that a node below asked for (or had) until this part is reachable again.
  void keep(FocusNode* node) { saved_ = node; }
  void forget(FocusNode& node) {
    if (saved_ == &node) saved_ = nullptr;
  }

 protected:
  void mount() override {
    engine().focus().excluders_.push_back(this);
    apply();
  }
  void didUpdate(const Node&) override { apply(); }
  void unmount() override {
    std::erase(engine().focus().excluders_, this);
    saved_ = nullptr;
  }
  Size performLayout(const Constraints& c) override { return layoutSingleChild(c); }

 private:
  void apply() {
    const bool now = props().excluding;
    FocusManager& manager = engine().focus();
    if (now && !excluding_) {
      excluding_ = true;
      FocusNode* primary = manager.primaryFocus();
      if (primary && primary->element() && below(*primary->element())) {
        saved_ = primary;
        manager.setPrimary(nullptr);
      }
    } else if (!now && excluding_) {
      excluding_ = false;
      // After this frame's layout, when what covered this part (a pop-up's nodes) has left the tree.
      engine().afterLayout(*this, [this] {
        if (excluding_ || !saved_) return;
        FocusNode* node = std::exchange(saved_, nullptr);
        if (!engine().focus().primaryFocus()) engine().focus().requestFocus(*node);
      });
      engine().scheduleLayout();
    }
    setSingleChild(props().child);
  }
  bool below(const Element& e) const {
    for (const Element* p = &e; p; p = p->parent()) {
      if (p == this) return true;
    }
    return false;
  }
  bool excluding_ = false;
  FocusNode* saved_ = nullptr;
};

std::unique_ptr<Element> createElement(const ExcludeFocus&) { return makeElement<ExcludeFocusElement>(); }

namespace {

ExcludeFocusElement* excluderOf(const Element& element) {
  for (const Element* e = element.parent(); e; e = e->parent()) {
    if (auto* x = dynamic_cast<const ExcludeFocusElement*>(e); x && x->excluding()) {
      return const_cast<ExcludeFocusElement*>(x);
    }
  }
  return nullptr;
}

}  // namespace

bool FocusManager::excluded(const Element& element) { return excluderOf(element) != nullptr; }

void FocusManager::setHighlightVisible(bool visible) { highlight_ = visible; }

void FocusElement::bind(FocusNode* node) {
  if (node == focus_) return;
  if (focus_) {
    if (listener_ >= 0) focus_->removeListener(listener_);
    if (focus_->manager_) focus_->manager_->detached(*focus_);
    focus_->element_ = nullptr;
    focus_->manager_ = nullptr;
  }
  focus_ = node;
  listener_ = -1;
  if (!focus_) return;
  focus_->element_ = this;
  focus_->manager_ = &engine().focus();
  listener_ = focus_->addListener([this] {
    const Node& n = node_;
    if (focus_->hasPrimaryFocus()) revealAfterLayout();
    if (n.is<Focus>() && n.as<Focus>().onFocusChange) n.as<Focus>().onFocusChange(focus_->hasFocus());
  });
  engine().focus().attached(*focus_);
}

void FocusElement::applyProps() {
  FocusNode* wanted = nullptr;
  bool autofocus = false;
  Node child;
  if (scope_) {
    const auto& p = node_.as<FocusScope>();
    wanted = p.node;
    autofocus = p.autofocus;
    child = p.child;
  } else {
    const auto& p = node_.as<Focus>();
    wanted = p.node;
    autofocus = p.autofocus;
    child = p.child;
  }
  if (!wanted) {
    if (!own_) {
      const std::string label = scope_ ? std::string() : node_.as<Focus>().debugLabel;
      own_ = scope_ ? std::make_unique<FocusScopeNode>() : std::make_unique<FocusNode>(label);
    }
    wanted = own_.get();
  }
  const bool fresh = wanted != focus_;
  bind(wanted);
  if (!scope_) {
    const auto& p = node_.as<Focus>();
    // A node of the element's own is named by the control as it is built now, so a button whose label or
    // tooltip follows its state ("Show password" / "Hide password") is announced by what it says. A node
    // the view passes in keeps the name the view gave it, and a control that shows no words for a while (a
    // busy button's spinner) keeps the name it had.
    if (own_ && focus_ == own_.get() && !p.debugLabel.empty()) own_->debugLabel_ = p.debugLabel;
    // A node passed in without a name (a text field's own, or one its view made unnamed) takes the
    // control's.
    if (focus_ != own_.get() && focus_->debugLabel_.empty()) focus_->debugLabel_ = p.debugLabel;
    focus_->canRequestFocus = p.canRequestFocus;
    focus_->skipTraversal = p.skipTraversal;
    focus_->oneTabStop = p.oneTabStop;
  }
  setSingleChild(child);
  if (fresh && autofocus) {
    FocusNode* target = focus_;
    engine().afterLayout(*this, [this, target] {
      if (focus_ != target) return;
      // Autofocus only when nothing in the enclosing scope has the focus yet.
      FocusNode* scope = nullptr;
      for (FocusNode* p = target->parent(); p; p = p->parent()) {
        if (p->isScope()) {
          scope = p;
          break;
        }
      }
      FocusNode* primary = engine().focus().primaryFocus();
      // A scope that holds the focus itself (a pop-up just opened) has nothing focused inside yet.
      const bool scopeFocused = primary && (scope ? scope->hasFocus() && primary != scope : true);
      if (!scopeFocused) target->requestFocus();
    });
  }
}

// What takes the focus scrolls into view (Tab down a long form), once the frame's layout is done.
void FocusElement::revealAfterLayout() {
  engine().afterLayout(*this, [this] {
    if (focus_ && focus_->hasPrimaryFocus()) ensureVisible(*this);
  });
  engine().scheduleLayout();
}

void FocusElement::mount() { applyProps(); }

void FocusElement::didUpdate(const Node&) { applyProps(); }

void FocusElement::unmount() { bind(nullptr); }

KeyResult FocusElement::handleKey(const KeyEvent& event) const {
  const KeyHandler& handler = scope_ ? node_.as<FocusScope>().onKey : node_.as<Focus>().onKey;
  return handler ? handler(event) : KeyResult::ignored;
}

std::string FocusElement::describe() const {
  std::string label = focus_ ? focus_->debugLabel() : std::string();
  if (label.empty() && !scope_) label = node_.as<Focus>().debugLabel;
  return fmt::format("{}{}{}", label.empty() ? "" : fmt::format("'{}' ", label),
                     focus_ && focus_->hasPrimaryFocus() ? "focused" : "", showsRing() ? " ring" : "");
}

namespace {

// A control the keyboard reaches.
bool isControl(const Element& element) {
  const auto* focus = dynamic_cast<const FocusElement*>(&element);
  const FocusNode* node = focus ? focus->focusNodeOrNull() : nullptr;
  return node && node->canRequestFocus && !node->skipTraversal;
}

int controlsIn(const Element& element) {
  int count = isControl(element) ? 1 : 0;
  for (const auto& child : element.children()) count += controlsIn(*child);
  return count;
}

void collectShownWords(const Element& element, std::string& out) {
  for (const auto& child : element.children()) {
    // A control inside (a card's menu button) has a name of its own; a face that takes no focus (a chip
    // that only shows a flag) is part of this one.
    if (isControl(*child)) continue;
    if (dynamic_cast<const TextElement*>(child.get())) {
      const std::string words = child->textContent();
      if (words.empty()) continue;
      if (!out.empty()) out += ' ';
      out += words;
      continue;
    }
    collectShownWords(*child, out);
  }
}

}  // namespace

std::string FocusElement::shownName() const {
  if (scope_) return {};
  const Focus& p = node_.as<Focus>();
  std::string words;
  if (p.namedByText) collectShownWords(*this, words);
  if (!p.namedByWordsBeside) return words;
  // Up to the nearest element that shows words, while this is the only control below it; never past
  // another focus node (a list, a pop-up).
  for (const Element* up = parent(); up && !dynamic_cast<const FocusElement*>(up); up = up->parent()) {
    if (controlsIn(*up) > 1) break;
    collectShownWords(*up, words);
    if (!words.empty()) break;
  }
  return words;
}

std::string FocusNode::debugLabel() const {
  if (!debugLabel_.empty() || !element_) return debugLabel_;
  return element_->shownName();
}

bool FocusElement::showsRing() const {
  return !scope_ && node_.as<Focus>().ring && focus_ && focus_->hasPrimaryFocus() &&
         engine().focus().highlightVisible();
}

void FocusElement::paint(Painter& painter, Offset origin) {
  paintChildren(painter, origin);
  if (!showsRing()) return;
  const Theme* theme = find<Theme>();
  const Color color = node_.as<Focus>().ringColor.value_or(theme ? theme->colors.primary : Theme::light().colors.primary);
  const Size size = laidOutSize();
  // Drawn on the control's own edge, so a clipping list or card does not cut it away.
  painter.drawBox({origin.x, origin.y, size.width, size.height},
                  BoxDecoration{.border = {color, 2}, .radius = *node_.as<Focus>().ring});
}

namespace {

std::string focusLabel(const FocusNode& node) {
  if (!node.debugLabel().empty() || !node.element()) return node.debugLabel();
  const Node& n = node.element()->node();
  return n.is<Focus>() ? n.as<Focus>().debugLabel : std::string();
}

// Whether the focused control edits text (its keys are its own, not type-ahead).
bool editsText(const FocusNode* node) {
  if (!node || !node->element()) return false;
  bool found = false;
  visitTree(*node->element(), [&](Element& e) { found = found || dynamic_cast<EditableElement*>(&e) != nullptr; });
  return found;
}

}  // namespace

// ---- FocusManager ----

void FocusManager::attached(FocusNode& node) {
  if (node.pendingRequest_) {
    node.pendingRequest_ = false;
    requestFocus(node);
  }
}

namespace {

// The key nearest above `element` (itself included); none when no element up to the root has one.
std::optional<Key> nearestKey(const Element& element) {
  for (const Element* e = &element; e; e = e->parent()) {
    if (!e->node().key().empty()) return e->node().key();
  }
  return std::nullopt;
}

}  // namespace

void FocusManager::detached(FocusNode& node) {
  if (primary_ == &node) {
    // Its element leaves in a frame (the tree above is still whole): what it was is kept for `frameEnded`.
    left_.reset();
    if (node.element_ && node.element_->engine().inFrame()) {
      if (auto key = nearestKey(*node.element_)) left_ = Left{std::move(*key), node.debugLabel()};
    }
    setPrimary(nullptr);
  }
  for (ExcludeFocusElement* x : excluders_) x->forget(node);
  node.hadFocus_ = false;
}

void FocusManager::requestFocus(FocusNode& node) {
  if (!node.element_) {
    node.pendingRequest_ = true;
    return;
  }
  if (!node.canRequestFocus) return;
  // A covered page (or the content under a modal pop-up) gets it back once it is reachable again.
  if (ExcludeFocusElement* x = excluderOf(*node.element_)) {
    x->keep(&node);
    return;
  }
  setPrimary(&node);
}

void FocusManager::unfocus(FocusNode& node) {
  if (node.hasFocus()) setPrimary(nullptr);
}

void FocusManager::clear() { setPrimary(nullptr); }

void FocusManager::setPrimary(FocusNode* node) {
  if (node == primary_) return;
  std::vector<FocusNode*> affected;
  for (FocusNode* n = primary_; n; n = n->parent()) affected.push_back(n);
  primary_ = node;
  for (FocusNode* n = primary_; n; n = n->parent()) affected.push_back(n);
  for (FocusNode* n : affected) n->notify();
}

std::vector<FocusNode*> FocusManager::traversalOrder(FocusNode* scope) const {
  Element* start = scope && scope->element_ ? static_cast<Element*>(scope->element_) : root_;
  if (!start) return {};
  return traversalOrderBelow(*start);
}

std::vector<FocusNode*> FocusManager::traversalOrderBelow(Element& start, const FocusNode* passedBy) const {
  std::vector<FocusNode*> out;
  if (excluded(start)) return out;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (auto* x = dynamic_cast<ExcludeFocusElement*>(&e); x && x->excluding()) return;
    if (auto* f = dynamic_cast<FocusElement*>(&e); f && &e != &start && f->focusNodeOrNull()) {
      FocusNode& n = f->focusNode();
      if (n.isScope()) {
        // A nested scope is traversed on its own once it holds the focus; from outside it is one stop, its
        // own node, so that Tab still gets into it.
        if (n.canRequestFocus && !n.skipTraversal && !n.hasFocus()) out.push_back(&n);
        return;
      }
      if (n.canRequestFocus && (!n.skipTraversal || &n == passedBy)) out.push_back(&n);
      if (n.oneTabStop) {
        // One stop for all below: the one holding the focus, else the first.
        const std::vector<FocusNode*> inside = traversalOrderBelow(e, passedBy);
        const auto held = std::find(inside.begin(), inside.end(), primary_);
        if (held != inside.end()) out.push_back(*held);
        else if (!inside.empty()) out.push_back(inside.front());
        return;
      }
    }
    for (const auto& c : e.children()) walk(*c);
  };
  walk(start);
  return out;
}

namespace {

// The topmost scope that can be reached (the newest pop-up's), for Tab when nothing has the focus.
FocusNode* topReachableScope(Element* root) {
  FocusNode* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (auto* x = dynamic_cast<ExcludeFocusElement*>(&e); x && x->excluding()) return;
    if (auto* f = dynamic_cast<FocusElement*>(&e); f && f->focusNodeOrNull() && f->focusNode().isScope()) {
      found = f->focusNodeOrNull();
    }
    for (const auto& c : e.children()) walk(*c);
  };
  if (root) walk(*root);
  return found;
}

}  // namespace

void FocusManager::frameEnded(bool relaidOut) {
  const std::optional<Left> left = std::exchange(left_, std::nullopt);
  if (!relaidOut || !left || primary_ || !root_) return;
  FocusNode* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (found) return;
    if (auto* x = dynamic_cast<ExcludeFocusElement*>(&e); x && x->excluding()) return;
    if (auto* f = dynamic_cast<FocusElement*>(&e); f && f->focusNodeOrNull()) {
      FocusNode& n = f->focusNode();
      const auto key = nearestKey(e);
      if (n.canRequestFocus && key && *key == left->key && n.debugLabel() == left->label) {
        found = &n;
        return;
      }
    }
    for (const auto& c : e.children()) walk(*c);
  };
  walk(*root_);
  if (found) setPrimary(found);
}

bool FocusManager::move(int step) {
  FocusNode* scope = nullptr;
  // A focused scope (a pop-up that took the focus on opening) is the scope its Tab cycles in.
  for (FocusNode* n = primary_; n; n = n->parent()) {
    if (n->isScope()) {
      scope = n;
      break;
    }
  }
  // A node Tab passes by may hold the focus (a message revealed after a failed submit): Tab goes on from
  // its place.
  const FocusNode* passedBy = primary_ && primary_->skipTraversal ? primary_ : nullptr;
  Element* start = scope && scope->element_ ? static_cast<Element*>(scope->element_) : root_;
  auto order = start ? traversalOrderBelow(*start, passedBy) : std::vector<FocusNode*>{};
  if (passedBy && order.size() == 1 && order.front() == passedBy) return false;
  if (order.empty() && !primary_) {
    if (FocusNode* top = topReachableScope(root_)) order = traversalOrder(top);
  }
  if (order.empty()) return false;
  auto at = std::find(order.begin(), order.end(), primary_);
  std::size_t next;
  if (at == order.end()) {
    next = step > 0 ? 0 : order.size() - 1;
  } else {
    const auto size = long(order.size());
    next = std::size_t(((at - order.begin()) + step + size) % size);
  }
  setPrimary(order[next]);
  return true;
}

bool FocusManager::focusNext() { return move(1); }

// ---- moving inside menus and lists ----

KeyHandler gridKeys(FocusNode& grid, int columns, std::function<void()> pastTop) {
  columns = std::max(1, columns);
  return [&grid, columns, pastTop = std::move(pastTop)](const KeyEvent& event) {
    if (event.kind == KeyEventKind::up || event.modifiers.control || event.modifiers.alt || event.modifiers.shift) {
      return KeyResult::ignored;
    }
    int step = 0;
    if (event.key == keys::arrowLeft) step = -1;
    if (event.key == keys::arrowRight) step = 1;
    if (event.key == keys::arrowUp) step = -columns;
    if (event.key == keys::arrowDown) step = columns;
    FocusElement* element = grid.element();
    if (step == 0 || !element) return KeyResult::ignored;
    FocusManager& manager = element->engine().focus();
    const auto order = manager.traversalOrderBelow(*element);
    const auto at = std::find(order.begin(), order.end(), manager.primaryFocus());
    if (at == order.end()) return KeyResult::ignored;
    const long next = static_cast<long>(at - order.begin()) + step;
    if (next < 0) {
      if (step == -columns && pastTop) pastTop();
      return KeyResult::handled;
    }
    if (next < static_cast<long>(order.size())) order[static_cast<std::size_t>(next)]->requestFocus();
    return KeyResult::handled;
  };
}

bool moveFocusWithin(Element& within, int step) {
  FocusManager& manager = within.engine().focus();
  auto order = manager.traversalOrderBelow(within);
  if (order.empty()) return false;
  auto at = std::find(order.begin(), order.end(), manager.primaryFocus());
  std::size_t next;
  if (at == order.end()) {
    next = step > 0 ? 0 : order.size() - 1;
  } else {
    // Stops at the ends instead of wrapping, as menus and lists do.
    next = std::size_t(std::clamp<long>((at - order.begin()) + step, 0, long(order.size()) - 1));
  }
  order[next]->requestFocus();
  return true;
}

bool focusEdgeWithin(Element& within, bool toFirst) {
  auto order = within.engine().focus().traversalOrderBelow(within);
  if (order.empty()) return false;
  (toFirst ? order.front() : order.back())->requestFocus();
  return true;
}

bool typeAheadWithin(Element& within, const std::string& prefix) {
  if (prefix.empty()) return false;
  FocusManager& manager = within.engine().focus();
  auto order = manager.traversalOrderBelow(within);
  if (order.empty()) return false;
  auto lower = [](std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string wanted = lower(prefix);
  const auto at = std::find(order.begin(), order.end(), manager.primaryFocus());
  // A first letter looks past the current entry (pressing it again cycles); more letters may keep it.
  std::size_t start = at == order.end() ? 0 : std::size_t(at - order.begin()) + (prefix.size() == 1 ? 1 : 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    FocusNode* n = order[(start + i) % order.size()];
    if (lower(focusLabel(*n)).starts_with(wanted)) {
      n->requestFocus();
      return true;
    }
  }
  return false;
}

KeyHandler activateOn(std::function<void()> action) {
  return [action = std::move(action)](const KeyEvent& event) {
    if (event.kind != KeyEventKind::down) return KeyResult::ignored;
    if (event.key == keys::enter || event.key == keys::numpadEnter || event.key == keys::space) {
      if (action) action();
      return KeyResult::handled;
    }
    return KeyResult::ignored;
  };
}

Node Tappable::build(BuildContext&) const {
  const bool live = enabled && bool(onTap);
  return Focus{.canRequestFocus = live,
               .skipTraversal = !live,
               .onKey = live ? activateOn(onTap) : KeyHandler{},
               // Without a label of its own it is named by its tooltip, else by the words it shows.
               .debugLabel = label.empty() ? tooltip : label,
               .namedByText = true,
               .ring = radius,
               .ringColor = ringColor,
               .child = GestureDetector{.onTap = onTap,
                                        .hoverColor = hoverColor,
                                        .overlayRadius = radius,
                                        .enabled = enabled,
                                        .tooltip = tooltip,
                                        .child = child}};
}

KeyHandler listKeys(BuildContext& within, bool vertical) {
  struct Typed {
    std::string text;
    async::TimePoint last{};
  };
  auto typed = std::make_shared<Typed>();
  Element* element = &within.element();
  return [element, vertical, typed](const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyResult::ignored;
    const Modifiers none{};
    const bool plain = e.modifiers == none || e.modifiers == Modifiers{.shift = true};
    if (!element->mounted() || !plain) return KeyResult::ignored;
    const LogicalKey back = vertical ? keys::arrowUp : keys::arrowLeft;
    const LogicalKey forward = vertical ? keys::arrowDown : keys::arrowRight;
    bool moved = false;
    if (e.key == forward && e.modifiers == none) {
      moved = moveFocusWithin(*element, 1);
    } else if (e.key == back && e.modifiers == none) {
      moved = moveFocusWithin(*element, -1);
    } else if ((e.key == keys::home || e.key == keys::end) && e.modifiers == none) {
      moved = focusEdgeWithin(*element, e.key == keys::home);
    } else if (!e.character.empty() && e.key != keys::space && static_cast<unsigned char>(e.character[0]) >= 0x20 &&
               !editsText(element->engine().focus().primaryFocus())) {
      // Letters typed within a second of each other make one prefix.
      const async::TimePoint now = async::Loop::current().now();
      if (now - typed->last > std::chrono::seconds(1)) typed->text.clear();
      typed->last = now;
      typed->text += e.character;
      typeAheadWithin(*element, typed->text);
      return KeyResult::handled;
    }
    return moved ? KeyResult::handled : KeyResult::ignored;
  };
}
bool FocusManager::focusPrevious() { return move(-1); }

int FocusManager::addPreHandler(KeyHandler handler) {
  preHandlers_.emplace_back(nextHandler_, std::move(handler));
  return nextHandler_++;
}

void FocusManager::removePreHandler(int id) {
  std::erase_if(preHandlers_, [id](const auto& entry) { return entry.first == id; });
}

KeyResult FocusManager::dispatch(const KeyEvent& event) {
  auto handlers = preHandlers_;
  for (auto& [id, handler] : handlers) {
    if (handler(event) == KeyResult::handled) return KeyResult::handled;
  }
  std::vector<FocusElement*> chain;
  for (FocusNode* n = primary_; n; n = n->parent()) chain.push_back(n->element_);
  for (FocusElement* e : chain) {
    if (e->handleKey(event) == KeyResult::handled) return KeyResult::handled;
  }
  if (event.key == keys::tab && event.kind != KeyEventKind::up && !event.modifiers.control &&
      !event.modifiers.alt) {
    return (event.modifiers.shift ? focusPrevious() : focusNext()) ? KeyResult::handled : KeyResult::ignored;
  }
  return KeyResult::ignored;
}

}  // namespace ui
