/*
 * Keeps a tree of lasting elements in step with the nodes that describe it. A new node either
 * updates the element in its place, which keeps its state, or replaces it through detach and
 * inflate. Changes only set flags and ask the engine for a build or a layout; layout then caches
 * sizes and paint bounds, which painting uses to skip children and damage to find the area to
 * redraw. Inherited values are found through a chain of links set at attach, and their dependents
 * are recorded on both sides.
 */
#include "ui/element.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include <fmt/format.h>

#include "ui/engine.hpp"
#include "ui/theme.hpp"

namespace ui {

// ---- keys and node names ----

Key::Key(const Key& other) = default;
Key& Key::operator=(const Key& other) = default;
Key::~Key() = default;

// ---- nodes ----

void Node::hold(const NodeBase* node) noexcept {
  if (node) node->holders_.fetch_add(1, std::memory_order_relaxed);
}

// The last holder deletes. The release half publishes each holder's writes and the acquire half
// makes them visible to the one that deletes; taking a hold needs no such order, since the node is
// already held.
void Node::release(const NodeBase* node) noexcept {
  if (node && node->holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node;
}

Node::Node(const Node& other) noexcept : ptr_(other.ptr_) { hold(ptr_); }

Node& Node::operator=(const Node& other) noexcept {
  hold(other.ptr_);  // before the release: `other` may be held only by this node
  release(std::exchange(ptr_, other.ptr_));
  return *this;
}

Node& Node::operator=(Node&& other) noexcept {
  if (this != &other) release(std::exchange(ptr_, std::exchange(other.ptr_, nullptr)));
  return *this;
}

Node::~Node() { release(ptr_); }

std::string Key::describe() const {
  switch (kind_) {
    case Kind::none: return {};
    case Kind::text: return fmt::format("'{}'", text_);
    case Kind::number: return fmt::format("{}", number_);
    case Kind::global: return fmt::format("global#{}", static_cast<const void*>(global_.get()));
  }
  return {};
}

std::size_t Key::hash() const {
  switch (kind_) {
    case Kind::none: return 0;
    case Kind::text: return std::hash<std::string>{}(text_);
    case Kind::number: return std::hash<std::int64_t>{}(number_);
    case Kind::global: return std::hash<const void*>{}(global_.get());
  }
  return 0;
}

std::string kindName(const std::type_info& kind) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(kind.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : kind.name();
  // The marker is 23 characters long and contains a space, which the loop below would take for a
  // separator, so it goes first.
  for (std::size_t at; (at = name.find("(anonymous namespace)::")) != std::string::npos;) name.erase(at, 23);
  // Drop namespaces but keep template arguments readable: "ui::ViewNode<app::Home>" -> "ViewNode<Home>".
  std::string out;
  // The piece read since the last separator. A colon discards it as a namespace; other separators
  // write it out. In "ui::Box" the "ui" is dropped and "Box" is still here at the end, hence the
  // final append.
  std::string word;
  for (char c : name) {
    if (c == ':') {
      word.clear();
      continue;
    }
    if (c == '<' || c == '>' || c == ',' || c == ' ') {
      out += word;
      out += c;
      word.clear();
    } else {
      word += c;
    }
  }
  return out + word;
}

// ---- build context ----

Engine& BuildContext::engine() const { return static_cast<const Element*>(this)->engine(); }
Element& BuildContext::element() { return static_cast<Element&>(*this); }
Size BuildContext::size() const { return static_cast<const Element*>(this)->laidOutSize(); }
bool BuildContext::mounted() const { return static_cast<const Element*>(this)->mounted(); }

const Theme& BuildContext::theme() {
  if (const Theme* theme = inherit<Theme>()) return *theme;
  static const Theme fallback = Theme::light();
  return fallback;
}

const WindowMetrics& BuildContext::metrics() {
  if (const WindowMetrics* metrics = inherit<WindowMetrics>()) return *metrics;
  return engine().metrics();
}

// ---- element lifecycle ----

Element::~Element() = default;

// The links come before mount, because mounting inflates children that read depth_, engine_ and
// inheritedAbove_ from here. inheritedAbove_ skips ordinary ancestors: it is the parent if that is
// inherited, else whatever the parent points to.
void Element::attach(Element* parent, Engine& engine) {
  parent_ = parent;
  engine_ = &engine;
  depth_ = parent ? parent->depth_ + 1 : 0;
  if (parent) inheritedAbove_ = parent->isInherited_ ? parent : parent->inheritedAbove_;
  if (node_.key().isGlobal()) node_.key().global_->element = this;
  mount();
}

void Element::update(Node node) {
  // The new node is in place before didUpdate, so props() already reads from it, while the old one
  // stays alive until the call returns.
  Node old = std::exchange(node_, std::move(node));
  needsLayout_ = true;  // props may change the size; cached children keep theirs
  if (parent_) parent_->markNeedsLayout();
  didUpdate(old);
}

// Children go first, and unmount runs while engine_ is still set, as overrides use it to
// unregister. Afterwards a null engine_ turns late markNeedsBuild calls into no-ops.
void Element::detach() {
  for (auto& child : children_) child->detach();
  unmount();
  for (const Dependency& d : dependencies_) d.inherited->removeDependent(d.slot);
  dependencies_.clear();
  if (node_.key().isGlobal()) {
    auto& state = node_.key().global_;
    // updateChildren attaches new children before it detaches unmatched old ones, so a global key
    // may already point to its new element; that link must survive.
    if (state->element == this) state->element = nullptr;
  }
  if (engine_) engine_->forgetElement(*this);
  engine_ = nullptr;
}

void Element::markNeedsBuild() {
  if (!engine_ || dirty_) return;
  dirty_ = true;
  engine_->scheduleBuild(*this);
}

void Element::rebuildIfDirty() {
  if (!dirty_ || !engine_) return;
  // Cleared before the rebuild, so a mark made during it schedules another one.
  dirty_ = false;
  rebuild();
}

std::unique_ptr<Element> Element::inflate(const Node& node) {
  auto element = node.get()->createElement();
  element->node_ = node;
  element->attach(this, *engine_);
  return element;
}

// The same node means nothing below changed through it, so the whole subtree is skipped. `node`
// must not be empty, since inflate dereferences it; the callers check that.
void Element::updateChild(std::size_t index, const Node& node) {
  auto& slot = children_[index];
  if (slot->node_.sameAs(node)) return;
  if (canUpdate(slot->node_, node)) {
    slot->update(node);
    return;
  }
  slot->detach();
  slot = inflate(node);
  markNeedsLayout();
}

void Element::setSingleChild(const Node& node) {
  if (!node) {
    if (!children_.empty()) {
      for (auto& c : children_) c->detach();
      children_.clear();
      markNeedsLayout();
    }
    return;
  }
  if (children_.empty()) {
    children_.push_back(inflate(node));
    markNeedsLayout();
    return;
  }
  if (children_.size() > 1) {
    for (std::size_t i = 1; i < children_.size(); ++i) children_[i]->detach();
    children_.resize(1);
  }
  updateChild(0, node);
}

void Element::updateChildren(const Nodes& nodes) {
  // Fast path: same length, same kinds and keys in order (the usual rebuild).
  std::size_t count = 0;
  for (const auto& n : nodes) count += n ? 1 : 0;
  if (count == children_.size()) {
    bool aligned = true;
    std::size_t i = 0;
    for (const auto& n : nodes) {
      if (!n) continue;
      if (!canUpdate(children_[i]->node_, n)) {
        aligned = false;
        break;
      }
      ++i;
    }
    if (aligned) {
      i = 0;
      for (const auto& n : nodes) {
        if (n) updateChild(i++, n);
      }
      return;
    }
  }

  // General case: keyed children move with their key; unkeyed ones match by position among the
  // unkeyed old children of the same kind. Everything unmatched is removed.
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return k.hash(); }
  };
  // emplace keeps the first of several old children with the same key; the others stay unmatched
  // and are removed. A repeated key among the new nodes finds its slot already emptied and gets a
  // new element.
  std::unordered_map<Key, std::size_t, KeyHash> keyed;
  std::vector<std::size_t> unkeyed;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i]->node_.key().empty()) {
      unkeyed.push_back(i);
    } else {
      keyed.emplace(children_[i]->node_.key(), i);
    }
  }
  std::vector<std::unique_ptr<Element>> old = std::move(children_);
  children_.clear();
  children_.reserve(count);
  std::size_t nextUnkeyed = 0;
  for (const auto& n : nodes) {
    if (!n) continue;
    std::unique_ptr<Element> reused;
    if (!n.key().empty()) {
      auto found = keyed.find(n.key());
      if (found != keyed.end() && old[found->second] && old[found->second]->node_.kind() == n.kind()) {
        reused = std::move(old[found->second]);
      }
    } else {
      while (nextUnkeyed < unkeyed.size() && !old[unkeyed[nextUnkeyed]]) ++nextUnkeyed;
      // The cursor stays put when the kinds differ: old [Box, Icon] against new [Icon, Box]
      // creates an Icon, reuses the Box and removes the old Icon.
      if (nextUnkeyed < unkeyed.size() && old[unkeyed[nextUnkeyed]]->node_.kind() == n.kind()) {
        reused = std::move(old[unkeyed[nextUnkeyed++]]);
      }
    }
    if (reused) {
      if (!reused->node_.sameAs(n)) reused->update(n);
      children_.push_back(std::move(reused));
    } else {
      children_.push_back(inflate(n));
    }
  }
  for (auto& e : old) {
    if (e) e->detach();
  }
  markNeedsLayout();
}

// ---- layout ----

Size Element::layout(const Constraints& constraints) {
  // Equal constraints with no pending change end the walk here, so untouched subtrees cost
  // nothing.
  if (!needsLayout_ && constraints == constraints_) return size_;
  constraints_ = constraints;
  size_ = performLayout(constraints);
  needsLayout_ = false;
  laidOut_ = true;
  updatePaintBounds();
  return size_;
}

void Element::markNeedsLayout() {
  needsLayout_ = true;
  if (!engine_) return;
  // An element never laid out is laid out by its parent, which placed it and asked for its own layout;
  // so is one whose parent waits for layout itself.
  if (laidOut_ && !layoutQueued_ && !(parent_ && parent_->needsLayout_)) {
    layoutQueued_ = true;
    engine_->scheduleRelayout(*this);
  } else {
    engine_->scheduleLayout();
  }
}

Size Element::performLayout(const Constraints& constraints) {
  if (children_.empty()) return constraints.smallest();
  return layoutSingleChild(constraints);
}

// Every child gets the full constraints at offset zero; the size is the last one's, or the
// smallest allowed without children.
Size Element::layoutSingleChild(const Constraints& constraints) {
  Size size = constraints.smallest();
  for (auto& c : children_) {
    size = c->layout(constraints);
    c->setOffset({});
  }
  return size;
}

Rect Element::globalRect() const {
  Offset origin;
  for (const Element* e = this; e; e = e->parent_) origin = origin + e->offset_;
  return {origin.x, origin.y, size_.width, size_.height};
}

// ---- painting ----

void Element::updatePaintBounds() {
  // In this element's own coordinates. Children must be laid out and placed by now: one with
  // bounds 50 x 30 at offset (80, 20) extends a 100 x 40 element to 130 x 50, unless it clips.
  Rect bounds = ownPaintBounds();
  if (!clipsPaint()) {
    for (const auto& c : children_) bounds = bounds.united(c->paintBounds_.translated(c->offset_));
  }
  paintBounds_ = bounds;
}

// Only enlarges; shrinking waits for the next layout. False means the bounds here are unchanged.
bool Element::childPaintBoundsGrew(const Element& child) {
  if (clipsPaint()) return false;
  const Rect grown = paintBounds_.united(ownPaintBounds()).united(child.paintBounds_.translated(child.offset_));
  if (grown == paintBounds_) return false;
  paintBounds_ = grown;
  return true;
}

Rect Element::visibleRect() const {
  const Rect global = globalRect();
  Rect visible = paintBounds_.translated(global.origin());
  // Walking up, each ancestor's window origin is the one below it less that one's offset.
  Offset origin = global.origin() - offset_;
  // Each clipping ancestor cuts the area down to its own rectangle, and the walk stops once
  // nothing is left to see.
  for (const Element* e = parent_; e && !visible.empty(); e = e->parent_) {
    visible = e->childPaintArea(visible, origin);
    if (e->clipsPaint()) visible = visible.intersect({origin.x, origin.y, e->size_.width, e->size_.height});
    origin = origin - e->offset_;
  }
  return visible;
}

void Element::markNeedsPaint() {
  if (engine_) engine_->damage(visibleRect());
}

void Element::paint(Painter& painter, Offset origin) { paintChildren(painter, origin); }

void Element::paintChild(Painter& painter, Offset origin, Element& child, const std::optional<Rect>& clip) {
  const Offset at = origin + child.offset_;
  if (clip) {
    const Rect b = child.paintBounds_.translated(at);
    // Written so that bounds that are not numbers are painted rather than skipped.
    if (b.right() <= clip->x || b.x >= clip->right() || b.bottom() <= clip->y || b.y >= clip->bottom()) return;
  }
  child.paint(painter, at);
}

void Element::paintChildren(Painter& painter, Offset origin) {
  // Without a clip the optional is empty and no child is skipped.
  const std::optional<Rect> clip = painter.clipBounds();
  for (auto& c : children_) paintChild(painter, origin, *c, clip);
}

// ---- inherited values ----

void Element::addDependency(InheritedElementBase* inherited) {
  for (const Dependency& d : dependencies_) {
    if (d.inherited == inherited) return;
  }
  dependencies_.push_back({inherited, inherited->addDependent(this)});
}

void Element::removeDependency(InheritedElementBase* inherited) {
  std::erase_if(dependencies_, [inherited](const Dependency& d) { return d.inherited == inherited; });
}

InheritedElementBase::InheritedElementBase() { isInherited_ = true; }

std::size_t InheritedElementBase::addDependent(Element* e) {
  dependents_.push_back(e);
  return dependents_.size() - 1;
}

// Fills the gap with the last dependent instead of shifting the list. Removing slot 1 of 4 moves
// the one in slot 3 there, and its own record must then say 1, or its later removal would hit the
// wrong entry.
void InheritedElementBase::removeDependent(std::size_t slot) {
  Element* last = dependents_.back();
  dependents_.pop_back();
  if (slot == dependents_.size()) return;
  dependents_[slot] = last;
  for (Dependency& d : last->dependencies_) {
    if (d.inherited == this) d.slot = slot;
  }
}

void InheritedElementBase::notifyDependents() {
  // The loop runs over the live list, so dependencyChanged must not add or remove dependents of
  // this element.
  for (Element* e : dependents_) e->dependencyChanged();
}

void InheritedElementBase::unmount() {
  // Drops the records on the other side too, so a later detach there does not call into this
  // element.
  for (Element* e : dependents_) e->removeDependency(this);
  dependents_.clear();
}

// The nearest match wins, and the search starts above `from`, so an inherited element does not
// find itself. The cast holds because attach links only elements whose isInherited_ is set, which
// the InheritedElementBase constructor does. Types must match exactly.
const InheritedElementBase* findInherited(const Element* from, const std::type_info& type) {
  for (const Element* e = from->inheritedAbove_; e; e = e->inheritedAbove_) {
    auto* inherited = static_cast<const InheritedElementBase*>(e);
    if (inherited->valueType() == type) return inherited;
  }
  return nullptr;
}

// Parents come before their children, whose list is read after the visit.
void visitTree(Element& root, const std::function<void(Element&)>& visit) {
  visit(root);
  for (const auto& c : root.children()) visitTree(*c, visit);
}

}  // namespace ui
