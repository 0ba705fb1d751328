#include "ui/focus.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ui/engine.hpp"
#include "ui/scroll.hpp"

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
    focus_->canRequestFocus = p.canRequestFocus;
    focus_->skipTraversal = p.skipTraversal;
  }
  setSingleChild(child);
  if (fresh && autofocus) {
    FocusNode* target = focus_;
    engine().afterLayout([this, target] {
      if (focus_ != target || !mounted()) return;
      // Autofocus only when nothing in the enclosing scope has the focus yet.
      FocusNode* scope = nullptr;
      for (FocusNode* p = target->parent(); p; p = p->parent()) {
        if (p->isScope()) {
          scope = p;
          break;
        }
      }
      FocusNode* primary = engine().focus().primaryFocus();
      const bool scopeFocused = primary && (scope ? scope->hasFocus() : true);
      if (!scopeFocused) target->requestFocus();
    });
  }
}

// What takes the focus scrolls into view (Tab down a long form), once the frame's layout is done.
void FocusElement::revealAfterLayout() {
  std::weak_ptr<bool> alive = alive_;
  engine().afterLayout([this, alive] {
    if (alive.lock() && mounted() && focus_ && focus_->hasPrimaryFocus()) ensureVisible(*this);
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
  return fmt::format("{}{}", label.empty() ? "" : fmt::format("'{}' ", label),
                     focus_ && focus_->hasPrimaryFocus() ? "focused" : "");
}

// ---- FocusManager ----

void FocusManager::attached(FocusNode& node) {
  if (node.pendingRequest_) {
    node.pendingRequest_ = false;
    requestFocus(node);
  }
}

void FocusManager::detached(FocusNode& node) {
  if (primary_ == &node) setPrimary(nullptr);
  node.hadFocus_ = false;
}

void FocusManager::requestFocus(FocusNode& node) {
  if (!node.element_) {
    node.pendingRequest_ = true;
    return;
  }
  if (!node.canRequestFocus) return;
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
  std::vector<FocusNode*> out;
  Element* start = scope && scope->element_ ? static_cast<Element*>(scope->element_) : root_;
  if (!start) return out;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (auto* f = dynamic_cast<FocusElement*>(&e); f && &e != start && f->focusNodeOrNull()) {
      FocusNode& n = f->focusNode();
      if (n.isScope()) return;  // a nested scope is traversed on its own
      if (n.canRequestFocus && !n.skipTraversal) out.push_back(&n);
    }
    for (const auto& c : e.children()) walk(*c);
  };
  walk(*start);
  return out;
}

bool FocusManager::move(int step) {
  FocusNode* scope = nullptr;
  for (FocusNode* n = primary_ ? primary_->parent() : nullptr; n; n = n->parent()) {
    if (n->isScope()) {
      scope = n;
      break;
    }
  }
  auto order = traversalOrder(scope);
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
