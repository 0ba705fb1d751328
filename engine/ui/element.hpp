#pragma once
// The element tree: one element per mounted node. Elements keep view state across rebuilds, reconcile
// new nodes against old ones (by kind, key and position), lay themselves out (constraints go down, sizes
// come up) and paint.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "ui/backend.hpp"
#include "ui/geometry.hpp"
#include "ui/node.hpp"

namespace ui {

class Engine;
class Element;
class InheritedElementBase;
struct Theme;
struct WindowMetrics;

// What a view sees of its place in the tree while it builds.
class BuildContext {
 public:
  virtual ~BuildContext() = default;

  // The nearest value provided by an `Inherited<T>` above, or null; the caller rebuilds when it changes.
  template <typename T>
  const T* inherit();
  // The same, without depending on it.
  template <typename T>
  const T* find() const;

  const Theme& theme();
  const WindowMetrics& metrics();
  Engine& engine() const;
  Element& element();
  // The laid-out size of this element (known after the first layout).
  Size size() const;
  bool mounted() const;

 protected:
  BuildContext() = default;
};

class Element : public BuildContext {
 public:
  Element() = default;
  ~Element() override;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const Node& node() const { return node_; }
  Element* parent() const { return parent_; }
  int depth() const { return depth_; }
  Engine& engine() const { return *engine_; }
  bool mounted() const { return engine_ != nullptr; }
  const std::vector<std::unique_ptr<Element>>& children() const { return children_; }

  // --- lifecycle, driven by the parent ---
  void attach(Element* parent, Engine& engine);
  // Takes a new node of the same kind and key.
  void update(Node node);
  void detach();
  // Rebuilds a dirty composite.
  void rebuildIfDirty();
  void markNeedsBuild();
  bool dirty() const { return dirty_; }

  // --- layout ---
  Size layout(const Constraints& constraints);
  // Asks for this element to be laid out again in the next frame. An element that was laid out before is
  // laid out again with the constraints it had; its parent follows only when its size changes.
  void markNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  const Constraints& constraints() const { return constraints_; }
  Size laidOutSize() const { return size_; }
  // Position relative to the parent element.
  Offset offset() const { return offset_; }
  void setOffset(Offset offset) { offset_ = offset; }
  // Rectangle in window coordinates.
  Rect globalRect() const;

  // --- painting and input ---
  virtual void paint(Painter& painter, Offset origin);
  // Where this element and its descendants may paint, in its own coordinates (known after layout).
  const Rect& paintBounds() const { return paintBounds_; }
  // The part of the window this element's painting can reach: its paint bounds placed in the window and
  // cut by the views around it that clip (empty when none of it can show).
  Rect visibleRect() const;
  // Asks for a repaint of the window area this element shows (hover and pressed looks, scrolling).
  void markNeedsPaint();
  // Whether a point (in this element's coordinates) may reach its children; scroll views clip.
  virtual bool clipsHits() const { return false; }
  // The element's own hit region (its size by default).
  virtual bool hitTestSelf(Offset local) const { return local.x >= 0 && local.y >= 0 && local.x < size_.width && local.y < size_.height; }
  // A short description of this element's props for the tree dump ("text: \"Save\"").
  virtual std::string describe() const { return {}; }
  // Text this element shows (for finding by text); empty when none.
  virtual std::string textContent() const { return {}; }
  virtual std::string tooltip() const { return {}; }
  // Elements that show a native control place it at their window rectangle (after layout or scrolling).
  virtual void placeNative() {}

  void removeDependency(InheritedElementBase* inherited);
  void addDependency(InheritedElementBase* inherited);

 protected:
  // Hooks for subclasses.
  virtual void mount() {}
  virtual void didUpdate(const Node& oldNode) { (void)oldNode; }
  virtual void unmount() {}
  virtual void rebuild() {}
  virtual Size performLayout(const Constraints& constraints);
  // Called when an inherited value this element depends on changed.
  virtual void dependencyChanged() { markNeedsBuild(); }
  // What this element paints itself, in its own coordinates: its rectangle, unless it paints beyond it
  // (shadows, text larger than its box). Children are added to it.
  virtual Rect ownPaintBounds() const { return {0, 0, size_.width, size_.height}; }
  // Whether the painting of the children is cut to this element's rectangle.
  virtual bool clipsPaint() const { return false; }
  // Where paint of the children meant for `area` (window coordinates) shows, for an element at window
  // position `origin`: elsewhere when the element paints its children transformed.
  virtual Rect childPaintArea(const Rect& area, Offset origin) const {
    (void)origin;
    return area;
  }
  // A child's paint bounds grew while this element kept its layout (the child was laid out again at the
  // same size). Returns whether this element's own paint bounds grew with it (own paint bounds that follow
  // the children's are taken again).
  virtual bool childPaintBoundsGrew(const Element& child);

  // Reconciles one child slot against a node: keeps, updates, replaces or removes it.
  void updateChild(std::size_t index, const Node& node);
  // Reconciles all children against nodes (empty nodes are skipped).
  void updateChildren(const Nodes& nodes);
  void setSingleChild(const Node& node);
  Element* child() const { return children_.empty() ? nullptr : children_.front().get(); }
  // Lays out the only child with the same constraints and takes its size.
  Size layoutSingleChild(const Constraints& constraints);
  // Paints the children that can show inside the painter's clip.
  void paintChildren(Painter& painter, Offset origin);
  // Paints one child (at `origin` plus its offset) unless its paint bounds lie outside `clip`.
  static void paintChild(Painter& painter, Offset origin, Element& child, const std::optional<Rect>& clip);

  Node node_;

 private:
  friend class BuildContext;
  friend class Engine;
  friend class InheritedElementBase;
  friend const InheritedElementBase* findInherited(const Element* from, const std::type_info& type);
  std::unique_ptr<Element> inflate(const Node& node);
  void updatePaintBounds();

  Element* parent_ = nullptr;
  Element* inheritedAbove_ = nullptr;  // nearest inherited-value element above
  Engine* engine_ = nullptr;
  std::vector<std::unique_ptr<Element>> children_;
  // The inherited values this element depends on, each with this element's place among its dependents (so
  // leaving one costs the same however many elements depend on it).
  struct Dependency {
    InheritedElementBase* inherited;
    std::size_t slot;
  };
  std::vector<Dependency> dependencies_;
  Constraints constraints_{-1, -1, -1, -1};
  Size size_;
  Offset offset_;
  Rect paintBounds_;
  int depth_ = 0;
  bool dirty_ = false;
  bool needsLayout_ = true;
  bool laidOut_ = false;       // laid out at least once
  bool layoutQueued_ = false;  // waits in the engine's relayout queue
  bool buildQueued_ = false;   // waits in the engine's rebuild list (a view that rebuilt at once, while
                               // updated, stays there no longer dirty)
  bool isInherited_ = false;
};

// An element for a node kind with props P: `props()` reads the current node's props.
template <typename P>
class ElementOf : public Element {
 public:
  using Element::Element;
  const P& props() const { return node_.template as<P>(); }
};

// The usual body of a kind's `createElement`: `return makeElement<TextElement>();`.
template <typename E>
std::unique_ptr<Element> makeElement() {
  return std::make_unique<E>();
}

// ---- inherited values ----

class InheritedElementBase : public Element {
 public:
  InheritedElementBase();
  virtual const std::type_info& valueType() const = 0;
  virtual const void* value() const = 0;
  // Dependents are kept unordered: one leaving hands its place to the last.
  std::size_t addDependent(Element* e);
  void removeDependent(std::size_t slot);

 protected:
  void notifyDependents();
  void unmount() override;
  Size performLayout(const Constraints& c) override { return layoutSingleChild(c); }

 private:
  std::vector<Element*> dependents_;
};

// Provides a value to every descendant: `context.inherit<T>()` finds the nearest one and rebuilds the
// caller when it changes (values that compare equal do not notify).
template <typename T>
struct Inherited {
  Key key = {};
  T value = {};
  Node child = {};
};

template <typename T>
class InheritedElement final : public InheritedElementBase {
 public:
  const std::type_info& valueType() const override { return typeid(T); }
  const void* value() const override { return &node_.template as<Inherited<T>>().value; }

 protected:
  void mount() override { setSingleChild(node_.template as<Inherited<T>>().child); }
  void didUpdate(const Node& old) override {
    bool changed = true;
    if constexpr (requires(const T& a) { a == a; }) {
      changed = !(old.template as<Inherited<T>>().value == node_.template as<Inherited<T>>().value);
    }
    if (changed) notifyDependents();
    setSingleChild(node_.template as<Inherited<T>>().child);
  }
};

template <typename T>
std::unique_ptr<Element> createElement(const Inherited<T>&) {
  return std::make_unique<InheritedElement<T>>();
}

const InheritedElementBase* findInherited(const Element* from, const std::type_info& type);

template <typename T>
const T* BuildContext::inherit() {
  auto* self = static_cast<Element*>(this);
  auto* found = const_cast<InheritedElementBase*>(findInherited(self, typeid(T)));
  if (!found) return nullptr;
  self->addDependency(found);
  return static_cast<const T*>(found->value());
}

template <typename T>
const T* BuildContext::find() const {
  auto* found = findInherited(static_cast<const Element*>(this), typeid(T));
  return found ? static_cast<const T*>(found->value()) : nullptr;
}

// Walks an element and its descendants depth-first (parents before children).
void visitTree(Element& root, const std::function<void(Element&)>& visit);

}  // namespace ui
