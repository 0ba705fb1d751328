#pragma once
// Keyboard focus: focus nodes owned by views, placed in the tree with `Focus` / `FocusScope`, and the
// engine's focus manager that routes key events. A key event goes first to the global pre-handlers, then
// to the focused node and up through its ancestors until one handles it; an unhandled Tab moves focus.
// Controls that ask for it draw a focus ring while they have the focus from the keyboard (not after a
// click); `ExcludeFocus` takes a covered page or the content under a modal pop-up out of reach.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.hpp"
#include "ui/keys.hpp"

namespace ui {

class FocusManager;
class FocusElement;
class ExcludeFocusElement;

using KeyHandler = std::function<KeyResult(const KeyEvent& event)>;

class FocusNode {
 public:
  explicit FocusNode(std::string debugLabel = {}) : debugLabel_(std::move(debugLabel)) {}
  virtual ~FocusNode();
  FocusNode(const FocusNode&) = delete;
  FocusNode& operator=(const FocusNode&) = delete;

  // Takes the focus now when the node is in the tree, or as soon as it is placed in it.
  void requestFocus();
  void unfocus();
  bool hasPrimaryFocus() const;
  // This node or one below it has the focus.
  bool hasFocus() const;
  bool attached() const { return element_ != nullptr; }
  // The nearest focus node above this one in the tree.
  FocusNode* parent() const;
  // Its name for the keyboard user: what it was given, else (a tappable with neither label nor tooltip, a
  // toggle without a label) the words shown inside it or beside it.
  std::string debugLabel() const;
  // The element that places this node in the tree (null while it is not in one).
  FocusElement* element() const { return element_; }

  bool canRequestFocus = true;
  bool skipTraversal = false;
  // The nodes below are one Tab stop (a grid of cards): Tab enters at the one holding the focus, else the
  // first, and goes on past all of them; the arrow keys move inside (`gridKeys`).
  bool oneTabStop = false;

  // Called whenever hasFocus changes.
  int addListener(std::function<void()> listener);
  void removeListener(int id);

  virtual bool isScope() const { return false; }

 private:
  friend class FocusManager;
  friend class FocusElement;
  void notify();

  std::string debugLabel_;
  FocusElement* element_ = nullptr;
  FocusManager* manager_ = nullptr;
  bool pendingRequest_ = false;
  bool hadFocus_ = false;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 0;
};

// A focus node that bounds Tab traversal: Tab cycles among the nodes inside it.
class FocusScopeNode : public FocusNode {
 public:
  using FocusNode::FocusNode;
  bool isScope() const override { return true; }
};

struct Focus {
  Key key = {};
  FocusNode* node = nullptr;  // the view's node; when null the element keeps its own
  bool autofocus = false;
  bool canRequestFocus = true;
  bool skipTraversal = false;
  bool oneTabStop = false;  // see FocusNode::oneTabStop
  KeyHandler onKey = {};
  std::function<void(bool focused)> onFocusChange = {};
  std::string debugLabel = {};  // also what type-ahead matches in menus and lists
  // Without a debugLabel, the node is named by the words its child shows (those of a control inside it
  // excepted).
  bool namedByText = false;
  // Without a debugLabel, the node is named by the words laid out beside it (a check box's row): those of
  // the nearest element above it that shows words and holds no other control.
  bool namedByWordsBeside = false;
  // When set, a 2-pixel ring in the theme's primary colour with these corners is drawn around the
  // child while it has the focus from the keyboard.
  std::optional<BorderRadius> ring = {};
  // The ring's colour when the primary colour would not show (a control filled with it).
  std::optional<Color> ringColor = {};
  Node child = {};
};

// A tappable area the keyboard reaches too: Tab stops on it, Enter and Space run `onTap`, and the focus
// ring shows while the keyboard put the focus there. Cards, list entries and custom chips use it in place
// of a bare GestureDetector. Without `onTap` (or when disabled) it takes no focus.
struct Tappable {
  Key key = {};
  std::function<void()> onTap = {};
  std::string label = {};  // its name, what type-ahead matches; the tooltip when empty, else the words it shows
  std::string tooltip = {};
  Color hoverColor = {};
  BorderRadius radius = BorderRadius::all(8);  // of the ring and the hover overlay
  std::optional<Color> ringColor = {};
  bool enabled = true;
  Node child = {};
  Node build(BuildContext& context) const;
};

struct FocusScope {
  Key key = {};
  FocusScopeNode* node = nullptr;
  bool autofocus = false;
  KeyHandler onKey = {};
  Node child = {};
};

// While `excluding`, nothing below takes the focus or sees a key, and Tab skips it; the focus it held is
// given back when it stops excluding (a page uncovered, a pop-up closed) unless something else has it.
struct ExcludeFocus {
  Key key = {};
  bool excluding = true;
  Node child = {};
};

std::unique_ptr<Element> createElement(const Focus&);
std::unique_ptr<Element> createElement(const FocusScope&);
std::unique_ptr<Element> createElement(const ExcludeFocus&);

// Moves the focus among the traversable nodes below `within` (menus and lists): by `step`, or to the
// first (`toFirst`) or last one; false when there is none. `typeAhead` instead moves to the next node
// whose label starts with the text (ignoring case).
bool moveFocusWithin(Element& within, int step);
bool focusEdgeWithin(Element& within, bool toFirst);
bool typeAheadWithin(Element& within, const std::string& prefix);
// Enter, numpad Enter and Space run `action` (buttons, toggles, entries).
KeyHandler activateOn(std::function<void()> action);
// A key handler for menus and lists: arrow keys (along `vertical` or the other axis), Home and End,
// and type-ahead over the entries' labels.
KeyHandler listKeys(BuildContext& within, bool vertical = true);
// A key handler for a grid of `columns` held by `grid`'s node: left and right move by one, up and down by a
// row; up from the first row runs `pastTop` when given. Modified keys are left alone.
KeyHandler gridKeys(FocusNode& grid, int columns, std::function<void()> pastTop = {});

class FocusElement : public Element {
 public:
  explicit FocusElement(bool scope) : scope_(scope) {}
  FocusNode& focusNode() const { return *focus_; }
  // Null once the view's node was destroyed before this element left the tree.
  FocusNode* focusNodeOrNull() const { return focus_; }
  // The words that name it when it is given no name (see Focus::namedByText, namedByWordsBeside); else
  // empty.
  std::string shownName() const;
  KeyResult handleKey(const KeyEvent& event) const;
  std::string describe() const override;
  void paint(Painter& painter, Offset origin) override;
  // The ring is drawn now: the node has the primary focus, the keyboard moved it there and the control
  // asked for a ring.
  bool showsRing() const;

 protected:
  void mount() override;
  void didUpdate(const Node& old) override;
  void unmount() override;
  Size performLayout(const Constraints& c) override { return layoutSingleChild(c); }

 private:
  friend class FocusNode;
  void bind(FocusNode* node);
  void applyProps();
  void revealAfterLayout();
  bool scope_;
  std::unique_ptr<FocusNode> own_;
  FocusNode* focus_ = nullptr;
  int listener_ = -1;
};

class FocusManager {
 public:
  FocusNode* primaryFocus() const { return primary_; }
  void requestFocus(FocusNode& node);
  void unfocus(FocusNode& node);
  void clear();

  // Moves focus to the next (or previous) traversable node of the current scope; false when there is none.
  bool focusNext();
  bool focusPrevious();

  // Sees every key event before the focused control; may consume it.
  int addPreHandler(KeyHandler handler);
  void removePreHandler(int id);

  KeyResult dispatch(const KeyEvent& event);

  // Focus nodes in traversal order inside `scope` (the root when null).
  std::vector<FocusNode*> traversalOrder(FocusNode* scope) const;
  // The same below an element (nested scopes included, excluded parts left out); `passedBy`, a node Tab
  // otherwise passes by, is kept in its place.
  std::vector<FocusNode*> traversalOrderBelow(Element& start, const FocusNode* passedBy = nullptr) const;
  void setRoot(Element* root) { root_ = root; }

  // Focus rings show after keyboard input and hide after a pointer press.
  bool highlightVisible() const { return highlight_; }
  void setHighlightVisible(bool visible);
  // Whether an `ExcludeFocus` above `element` excludes it now.
  static bool excluded(const Element& element);

  // The end of a frame. With `relaidOut` (the window changed size, so layouts built controls again in other
  // places): when the focused control left the tree in the frame and nothing holds the focus now, the one
  // built in its stead takes it, found by the key nearest above it and its label.
  void frameEnded(bool relaidOut);

 private:
  friend class FocusElement;
  friend class FocusNode;
  friend class ExcludeFocusElement;
  void attached(FocusNode& node);
  void detached(FocusNode& node);
  void setPrimary(FocusNode* node);
  bool move(int step);

  Element* root_ = nullptr;
  FocusNode* primary_ = nullptr;
  std::vector<std::pair<int, KeyHandler>> preHandlers_;
  int nextHandler_ = 0;
  bool highlight_ = false;
  std::vector<ExcludeFocusElement*> excluders_;
  // The focused control that left the tree in this frame: the key nearest above it (itself included) and
  // its node's label.
  struct Left {
    Key key;
    std::string label;
  };
  std::optional<Left> left_;
};

}  // namespace ui
