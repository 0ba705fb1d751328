#pragma once
// Immutable node trees: what a view's `build` returns.
//
// A node kind is a plain aggregate of props, written with designated initialisers:
//
//   ui::Column{.gap = 12, .children = {ui::Text{.text = "Hello"}, ui::Spacer{}}}
//
// A kind is either a composite, which has `Node build(BuildContext&) const` and is expanded into other
// nodes, or a primitive, for which a `createElement(const Props&)` function is found next to the props
// (the engine's own kinds and those of later UI libraries). Every field of a props struct has a default
// member initialiser so that any subset can be named.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ui {

class Element;
class BuildContext;

// Identity of a global key: one per GlobalKey, shared by its copies.
struct GlobalKeyState {
  Element* element = nullptr;
};

// Tells siblings apart across rebuilds. A local key is a text or a number and must be unique among its
// siblings; a global key (`GlobalKey`) is unique in the whole tree and finds its element from outside.
class Key {
 public:
  Key() = default;
  Key(const char* text) : kind_(Kind::text), text_(text) {}             // NOLINT: implicit, keys read like values
  Key(std::string text) : kind_(Kind::text), text_(std::move(text)) {}  // NOLINT
  Key(std::int64_t number) : kind_(Kind::number), number_(number) {}    // NOLINT
  Key(int number) : kind_(Kind::number), number_(number) {}             // NOLINT
  // Every props struct holds a key: its copy and release are calls, not written out wherever props are.
  Key(const Key& other);
  Key(Key&& other) noexcept = default;
  Key& operator=(const Key& other);
  Key& operator=(Key&& other) noexcept = default;
  ~Key();

  bool empty() const { return kind_ == Kind::none; }
  bool isGlobal() const { return kind_ == Kind::global; }
  std::string describe() const;
  bool operator==(const Key& other) const {
    return kind_ == other.kind_ && number_ == other.number_ && text_ == other.text_ && global_ == other.global_;
  }
  std::size_t hash() const;

 private:
  friend class GlobalKey;
  friend class Element;
  enum class Kind : std::uint8_t { none, text, number, global };
  Kind kind_ = Kind::none;
  std::int64_t number_ = 0;
  std::string text_;
  std::shared_ptr<GlobalKeyState> global_;
};

// A global key finds its element and view from anywhere. A keyed subtree that moves to another parent is
// built anew there (its state does not travel with it).
class GlobalKey {
 public:
  GlobalKey() : state_(std::make_shared<GlobalKeyState>()) {}
  operator Key() const {  // NOLINT: used where a key is expected
    Key key;
    key.kind_ = Key::Kind::global;
    key.global_ = state_;
    return key;
  }
  // The element that carries the key, or null when it is not in the tree.
  Element* currentElement() const { return state_->element; }
  // The stateful view of that element, when it is one of type V.
  template <typename V>
  V* currentView() const;

 private:
  std::shared_ptr<GlobalKeyState> state_;
};

class Node;

template <typename P>
concept CompositeProps = requires(const P& props, BuildContext& context) {
  { props.build(context) } -> std::convertible_to<Node>;
};

template <typename P>
concept PrimitiveProps = requires(const P& props) {
  { createElement(props) } -> std::same_as<std::unique_ptr<Element>>;
};

template <typename P>
concept NodeProps = !std::same_as<std::remove_cvref_t<P>, Node> && (CompositeProps<P> || PrimitiveProps<P>);

class NodeBase {
 public:
  NodeBase() = default;
  NodeBase(const NodeBase&) = delete;
  NodeBase& operator=(const NodeBase&) = delete;
  virtual ~NodeBase() = default;
  virtual const std::type_info& kind() const = 0;
  virtual std::unique_ptr<Element> createElement() const = 0;
  // Expands a composite kind; empty for primitives.
  virtual Node buildComposite(BuildContext& context) const = 0;
  Key key;

 private:
  friend class Node;
  // The nodes that share this one (Node counts them).
  mutable std::atomic<std::int32_t> holders_{1};
};

std::unique_ptr<Element> createCompositeElement(const NodeBase& node);

// Finds the props' `createElement` by argument-dependent lookup, so kinds may live in other namespaces.
template <typename P>
std::unique_ptr<Element> createPrimitiveElement(const P& props) {
  return createElement(props);
}

template <typename P>
class NodeOf final : public NodeBase {
 public:
  explicit NodeOf(P&& value) : props(std::move(value)) {
    if constexpr (requires { props.key; }) key = props.key;
  }
  const std::type_info& kind() const override { return typeid(P); }
  std::unique_ptr<Element> createElement() const override {
    if constexpr (CompositeProps<P>) {
      return createCompositeElement(*this);
    } else {
      return createPrimitiveElement(props);
    }
  }
  Node buildComposite(BuildContext& context) const override;
  P props;
};

// A node: a shared, immutable value. Copies are cheap; an empty node builds nothing.
//
// A screen's build writes hundreds of nodes, so each costs little code where it is written and per kind:
// a node of kind P is made by one function (`make`, never inlined; written out in place it moved every
// field of the props inline, about 2 KB of code for a plain Text), and the nodes of all kinds share one
// count of holders in NodeBase, whose copy and release are calls into the engine (a shared pointer per
// kind brought some fifty functions of its own for each kind into every file that made one).
class Node {
 public:
  Node() = default;
  Node(std::nullptr_t) {}  // NOLINT
  template <NodeProps P>
  Node(P props) : ptr_(make(std::move(props))) {}  // NOLINT: nodes convert
  Node(const Node& other) noexcept;
  Node(Node&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Node& operator=(const Node& other) noexcept;
  Node& operator=(Node&& other) noexcept;
  ~Node();

  explicit operator bool() const { return ptr_ != nullptr; }
  const NodeBase* get() const { return ptr_; }
  const std::type_info& kind() const { return ptr_->kind(); }
  const Key& key() const { return ptr_->key; }
  bool is(const std::type_info& type) const { return ptr_ && ptr_->kind() == type; }
  template <typename P>
  bool is() const { return is(typeid(P)); }
  // The props of a node known to be of kind P.
  template <typename P>
  const P& as() const { return static_cast<const NodeOf<P>&>(*ptr_).props; }
  template <typename P>
  const P* tryAs() const { return is<P>() ? &as<P>() : nullptr; }
  bool sameAs(const Node& other) const { return ptr_ == other.ptr_; }

 private:
  template <typename P>
  [[gnu::noinline]] static const NodeBase* make(P&& props) {
    return new NodeOf<P>(std::move(props));
  }
  static void hold(const NodeBase* node) noexcept;
  static void release(const NodeBase* node) noexcept;

  const NodeBase* ptr_ = nullptr;
};

using Nodes = std::vector<Node>;

template <typename P>
Node NodeOf<P>::buildComposite(BuildContext& context) const {
  if constexpr (CompositeProps<P>) {
    return props.build(context);
  } else {
    (void)context;
    return {};
  }
}

// Whether an element made for `a` can take `b`'s props instead of being replaced.
inline bool canUpdate(const Node& a, const Node& b) { return a.kind() == b.kind() && a.key() == b.key(); }

// Readable type name of a node kind, without namespaces ("Column").
std::string kindName(const std::type_info& kind);

}  // namespace ui
