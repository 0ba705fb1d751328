#pragma once
// The headless tester: the real element tree, layout, focus and gestures on a ManualLoop, without a
// display. Module tests drive screens through it:
//
//   ui::testing::Tester t;
//   t.pumpView(ui::view<LoginScreen>());
//   t.enterText(find::hint("Email"), "ana@example.com");
//   t.tap(find::text("Sign in"));
//   t.pumpAndSettle();
//   EXPECT_TRUE(t.exists(find::text("Welcome")));
//
// Failures throw `TesterError` with a dump of the tree in the message.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "async/manual_loop.hpp"
#include "testing/headless_backend.hpp"
#include "ui/ui.hpp"

namespace ui::testing {

class TesterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A query over the element tree; evaluated when used, so it follows rebuilds.
class Finder {
 public:
  using Match = std::function<bool(const Element&)>;
  Finder(Match match, std::string description) : match_(std::move(match)), description_(std::move(description)) {}

  // Only matches below an element matched by `ancestor`.
  Finder inside(const Finder& ancestor) const;
  // Only matches that have an element matched by `descendant` below them.
  Finder containing(const Finder& descendant) const;
  Finder first() const { return pick(0, "first"); }
  Finder last() const { return pick(-1, "last"); }
  Finder at(int index) const { return pick(index, fmt::format("#{}", index)); }

  std::vector<Element*> evaluate(Element* root) const;
  const std::string& description() const { return description_; }

 private:
  Finder pick(int index, const std::string& label) const;
  Match match_;
  std::function<std::vector<Element*>(Element*, std::vector<Element*>)> filter_;
  std::string description_;
};

namespace find {
// Text shown by a Text, or typed into a text field.
Finder text(const std::string& text);
Finder textContaining(const std::string& part);
Finder key(const Key& key);
Finder icon(const std::string& name);
Finder tooltip(const std::string& text);
// Text fields by their hint or label.
Finder hint(const std::string& hint);
Finder where(std::function<bool(const Element&)> predicate, std::string description);
Finder kind(const std::type_info& kind);
// Elements of a node kind (`type<Button>()`) or of a stateful view (`type<LoginScreen>()`).
template <typename P>
Finder type() {
  if constexpr (std::is_base_of_v<StatefulView, P>) {
    return kind(typeid(ViewNode<P>));
  } else {
    return kind(typeid(P));
  }
}
}  // namespace find

class Tester {
 public:
  explicit Tester(Size window = {1280, 720});
  ~Tester();

  async::ManualLoop& loop() { return loop_; }
  Engine& engine() { return *engine_; }
  HeadlessBackend& backend() { return backend_; }

  // Shows `root` and pumps one frame.
  void pumpView(Node root);
  void setWindowSize(Size size);
  void setTextScale(double scale);
  // Moves virtual time by `duration` (timers fire), then draws a frame if one is due.
  void pump(async::Duration duration = async::Duration::zero());
  // Pumps in 16 ms steps until no frame, timer, posted work or image decoding is left; fails after `limit`.
  void pumpAndSettle(async::Duration limit = std::chrono::seconds(10));
  // Pumps frames of `step` until `done` holds, for work that other threads (workers, the HTTP transport,
  // a server) post back: between frames it waits for such work, going on as soon as some arrives, and for
  // at most a few milliseconds when none does, so timers keep their pace. Gives up after `frames` frames
  // or `realLimit` of real time; returns whether `done` held. `eachFrame` runs after every frame.
  bool pumpUntil(const std::function<bool()>& done, async::Duration step = std::chrono::milliseconds(16),
                 int frames = 1000, std::chrono::milliseconds realLimit = std::chrono::seconds(30),
                 const std::function<void()>& eachFrame = {});

  // --- finding ---
  std::vector<Element*> findAll(const Finder& finder) const;
  // Exactly one match, or a TesterError.
  Element& one(const Finder& finder) const;
  bool exists(const Finder& finder) const { return !findAll(finder).empty(); }
  // Whether a tap would reach the one element `finder` matches: it shows, and nothing covers its centre.
  bool tappable(const Finder& finder) const;
  std::size_t count(const Finder& finder) const { return findAll(finder).size(); }
  Rect rectOf(const Finder& finder) const { return one(finder).globalRect(); }
  // The stateful view of the one element matched.
  template <typename V>
  V& view(const Finder& finder) const {
    auto* element = dynamic_cast<StatefulElement*>(&one(finder));
    V* v = element ? dynamic_cast<V*>(&element->view()) : nullptr;
    if (!v) fail("not a view of the requested type: " + finder.description());
    return *v;
  }
  template <typename V>
  V& view() const {
    return view<V>(find::type<V>());
  }

  // --- acting ---
  void tap(const Finder& finder);
  void tapAt(Offset position);
  void doubleTap(const Finder& finder);
  void longPress(const Finder& finder);
  void secondaryTap(const Finder& finder);
  void hover(const Finder& finder);
  void hoverAt(Offset position);
  void scroll(const Finder& finder, Offset delta);
  // Focuses the text field matched (or the one inside it) and replaces its text as a user would.
  void enterText(const Finder& finder, const std::string& text);
  // Sends a key down (and up); an unhandled key edits the focused text field as the native entry would.
  KeyResult sendKey(LogicalKey key, Modifiers modifiers = {}, const std::string& character = {});
  KeyResult sendKeyEvent(const KeyEvent& event);
  // Types each character as a key press.
  void typeText(const std::string& text);
  FocusNode* focused() const { return engine_->focus().primaryFocus(); }
  EditableElement* focusedField() const;

  // A textual dump of the tree with kinds, props and rectangles.
  std::string dump() const;
  [[noreturn]] void fail(const std::string& message) const;

 private:
  void frame();
  Offset tapPoint(const Finder& finder);
  EditableElement& fieldOf(const Finder& finder);

  async::ManualLoop loop_;
  HeadlessBackend backend_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace ui::testing
