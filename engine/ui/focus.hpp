#pragma once
// Keyboard focus: focus nodes owned by views, placed in the tree with `Focus` / `FocusScope`, and the
// engine's focus manager that routes key events. A key event goes first to the global pre-handlers, then
// to the focused node and up through its ancestors until one handles it; an unhandled Tab moves focus.

#include <functional>
#include <string>
#include <vector>

#include "ui/element.hpp"
#include "ui/keys.hpp"

namespace ui {

class FocusManager;
class FocusElement;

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
  const std::string& debugLabel() const { return debugLabel_; }

  bool canRequestFocus = true;
  bool skipTraversal = false;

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
  KeyHandler onKey = {};
  std::function<void(bool focused)> onFocusChange = {};
  std::string debugLabel = {};
  Node child = {};
};

struct FocusScope {
  Key key = {};
  FocusScopeNode* node = nullptr;
  bool autofocus = false;
  KeyHandler onKey = {};
  Node child = {};
};

std::unique_ptr<Element> createElement(const Focus&);
std::unique_ptr<Element> createElement(const FocusScope&);

class FocusElement : public Element {
 public:
  explicit FocusElement(bool scope) : scope_(scope) {}
  FocusNode& focusNode() const { return *focus_; }
  // Null once the view's node was destroyed before this element left the tree.
  FocusNode* focusNodeOrNull() const { return focus_; }
  KeyResult handleKey(const KeyEvent& event) const;
  std::string describe() const override;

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
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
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
  void setRoot(Element* root) { root_ = root; }

 private:
  friend class FocusElement;
  friend class FocusNode;
  void attached(FocusNode& node);
  void detached(FocusNode& node);
  void setPrimary(FocusNode* node);
  bool move(int step);

  Element* root_ = nullptr;
  FocusNode* primary_ = nullptr;
  std::vector<std::pair<int, KeyHandler>> preHandlers_;
  int nextHandler_ = 0;
};

}  // namespace ui
