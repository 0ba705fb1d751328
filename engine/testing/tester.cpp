/*
 * Drives an element tree in virtual time: finders query it, actions send pointer, scroll and key
 * events to the engine, and `frame` then draws until nothing more is due. A finder holds a match
 * function plus an optional chain of list filters, and walks the current tree whenever it is
 * evaluated. Actions turn a finder into a point or a field through `one`, which throws unless
 * exactly one element matches. A `frame` may rebuild the tree, so elements found before it should
 * be looked up again afterwards.
 */
#include "testing/tester.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ui/decoded_images.hpp"
#include "ui/utf8.hpp"

namespace ui::testing {

// ---- finders ----

namespace {

// Pre-order walk: a parent is listed before its children and siblings keep their order, which is
// the order that `first`, `last` and `at` count in.
void collect(Element& e, const Finder::Match& match, std::vector<Element*>& out) {
  if (match(e)) out.push_back(&e);
  for (const auto& c : e.children()) collect(*c, match, out);
}

// Starts at the parent, so an element is not below itself, and `inside` does not accept an element
// as its own ancestor.
bool isBelow(const Element* e, const Element* ancestor) {
  for (const Element* p = e->parent(); p; p = p->parent()) {
    if (p == ancestor) return true;
  }
  return false;
}

}  // namespace

std::vector<Element*> Finder::evaluate(Element* root) const {
  std::vector<Element*> out;
  if (!root) return out;
  collect(*root, match_, out);
  return filter_ ? filter_(root, std::move(out)) : out;
}

// Wraps the filter built so far, so refinements run in the order they were chained:
// `inside(x).first()` picks among the matches under x, while `first().inside(x)` takes the first
// match of the whole tree and then drops it if it is not under x.
Finder Finder::inside(const Finder& ancestor) const {
  Finder next = *this;
  auto previous = filter_;
  next.filter_ = [previous, ancestor](Element* root, std::vector<Element*> list) {
    if (previous) list = previous(root, std::move(list));
    const auto above = ancestor.evaluate(root);
    std::erase_if(list, [&](Element* e) {
      return std::none_of(above.begin(), above.end(), [&](Element* a) { return isBelow(e, a); });
    });
    return list;
  };
  next.description_ = description_ + " inside " + ancestor.description();
  return next;
}

Finder Finder::containing(const Finder& descendant) const {
  Finder next = *this;
  auto previous = filter_;
  // Without a `descendant` match `none_of` holds for every element, so the list ends up empty.
  next.filter_ = [previous, descendant](Element* root, std::vector<Element*> list) {
    if (previous) list = previous(root, std::move(list));
    const auto below = descendant.evaluate(root);
    std::erase_if(list, [&](Element* e) {
      return std::none_of(below.begin(), below.end(), [&](Element* d) { return isBelow(d, e); });
    });
    return list;
  };
  next.description_ = description_ + " containing " + descendant.description();
  return next;
}

Finder Finder::pick(int index, const std::string& label) const {
  Finder next = *this;
  auto previous = filter_;
  next.filter_ = [previous, index](Element* root, std::vector<Element*> list) {
    if (previous) list = previous(root, std::move(list));
    const int size = int(list.size());
    // Negative indices count from the end: with three matches, -1 becomes 3 - 1 = 2, the last one.
    // An index out of range, such as 3 or -4, gives an empty list, which `one` reports as zero
    // found.
    const int at = index < 0 ? size + index : index;
    if (at < 0 || at >= size) return std::vector<Element*>{};
    return std::vector<Element*>{list[std::size_t(at)]};
  };
  next.description_ = label + " of " + description_;
  return next;
}

namespace find {

Finder text(const std::string& text) {
  return Finder(
      [text](const Element& e) {
        return (dynamic_cast<const TextElement*>(&e) || dynamic_cast<const EditableElement*>(&e)) &&
               e.textContent() == text;
      },
      fmt::format("text \"{}\"", text));
}

Finder textContaining(const std::string& part) {
  return Finder(
      [part](const Element& e) {
        return (dynamic_cast<const TextElement*>(&e) || dynamic_cast<const EditableElement*>(&e)) &&
               e.textContent().find(part) != std::string::npos;
      },
      fmt::format("text containing \"{}\"", part));
}

Finder key(const Key& key) {
  return Finder([key](const Element& e) { return e.node().key() == key; }, "key " + key.describe());
}

Finder icon(const std::string& name) {
  return Finder([name](const Element& e) { return e.node().is<Icon>() && e.node().as<Icon>().name == name; },
                "icon " + name);
}

Finder tooltip(const std::string& text) {
  return Finder([text](const Element& e) { return e.tooltip() == text; }, fmt::format("tooltip \"{}\"", text));
}

Finder hint(const std::string& hint) {
  return Finder(
      [hint](const Element& e) {
        if (auto* f = e.node().tryAs<TextField>()) return f->hint == hint || f->label == hint;
        return false;
      },
      fmt::format("text field \"{}\"", hint));
}

Finder where(std::function<bool(const Element&)> predicate, std::string description) {
  return Finder(std::move(predicate), std::move(description));
}

Finder kind(const std::type_info& kind) {
  return Finder([&kind](const Element& e) { return e.node().is(kind); }, "type " + kindName(kind));
}

}  // namespace find

// ---- tester ----

Tester::Tester(Size window) : engine_(std::make_unique<Engine>(backend_)) {
  engine_->setWindowSize(window);
  // The lambda uses `backend_`, so the destructor has to remove it: members are destroyed in
  // reverse order, and `loop_` outlives `backend_`.
  loop_.setFrameRequester([this] { backend_.requestFrame(); });
}

// The tree goes first, while loop and backend still exist; draining the loop then runs what the
// teardown posted.
Tester::~Tester() {
  engine_->clear();
  DecodedImageCache::instance().clear();  // the next test's files may reuse these names
  loop_.runUntilIdle();
  loop_.setFrameRequester({});
}

// Repeats because a frame or an after-frame hook may ask for another frame. Ten rounds are the
// ceiling, so a tree that requests a frame every time still returns control to the caller.
void Tester::frame() {
  for (int i = 0; i < 10; ++i) {
    loop_.runUntilIdle();
    const bool wanted = backend_.takeFrameRequest() || engine_->framePending() || loop_.hasAfterFrameHooks();
    if (!wanted) return;
    engine_->drawFrame();
    engine_->placeNatives();
    CheckingPainter painter;
    engine_->paint(painter);
    if (!painter.balanced()) fail("painting left a save, an opacity or a scale open");
    loop_.frame();
  }
}

void Tester::pumpView(Node root) {
  engine_->runApp(std::move(root));
  frame();
}

void Tester::setWindowSize(Size size) {
  engine_->setWindowSize(size);
  frame();
}

void Tester::setTextScale(double scale) {
  engine_->setTextScale(scale);
  frame();
}

void Tester::pump(async::Duration duration) {
  loop_.advance(duration);
  frame();
}

// The limit is virtual time: at 16 ms a pump, the default 10 s is used up after 625 pumps. A timer
// that keeps rearming itself therefore ends in a failure and not in an endless loop.
void Tester::pumpAndSettle(async::Duration limit) {
  const auto start = loop_.now();
  auto& images = DecodedImageCache::instance();
  frame();
  while (loop_.pendingTimers() > 0 || engine_->framePending() || loop_.pendingPosts() > 0 || images.pending() > 0) {
    if (loop_.now() - start >= limit) fail("pumpAndSettle: still busy after the time limit");
    // Images decode on their worker, in real time: their answers are waited for.
    if (images.pending() > 0 && loop_.pendingPosts() == 0) {
      // Ends on the first post as well, because posted work needs the next `pump` to run.
      loop_.runUntil([&] { return images.pending() == 0 || loop_.pendingPosts() > 0; }, std::chrono::seconds(10));
    }
    pump(std::chrono::milliseconds(16));
  }
}

// `frames` bounds the pumps and `realLimit` the wall clock, since other threads do not follow
// virtual time. `done` is tested before the first pump and may be called several times per round,
// so it should be cheap and free of side effects.
bool Tester::pumpUntil(const std::function<bool()>& done, async::Duration step, int frames,
                       std::chrono::milliseconds realLimit, const std::function<void()>& eachFrame) {
  const auto deadline = std::chrono::steady_clock::now() + realLimit;
  for (int frame = 0; frame < frames && !done() && std::chrono::steady_clock::now() < deadline; ++frame) {
    pump(step);
    if (eachFrame) eachFrame();
    if (done()) break;
    // A frame is not spent while an answer is owed: on a busy machine a loopback answer can take seconds,
    // and the frames would run out long before it came. The wait ends when work arrives or the loop stops
    // holding for it.
    if (loop_.owesForeignWork()) {
      while (loop_.owesForeignWork() && !loop_.waitForOtherThreads(std::chrono::milliseconds(20)) &&
             std::chrono::steady_clock::now() < deadline) {
      }
    } else {
      loop_.waitForOtherThreads(std::chrono::milliseconds(3));
    }
  }
  return done();
}

std::vector<Element*> Tester::findAll(const Finder& finder) const { return finder.evaluate(engine_->root()); }

Element& Tester::one(const Finder& finder) const {
  auto found = findAll(finder);
  if (found.size() != 1) fail(fmt::format("expected one {}, found {}", finder.description(), found.size()));
  return *found.front();
}

namespace {

// A hit on a descendant counts, as when a button's label lies under the point; a hit on an
// ancestor alone does not, since the target itself was missed.
bool reachedAt(Engine& engine, Element& target, Offset point) {
  const auto hits = engine.hitTest(point);
  return std::find(hits.begin(), hits.end(), &target) != hits.end() ||
         std::any_of(hits.begin(), hits.end(), [&](Element* e) { return isBelow(e, &target); });
}

}  // namespace

bool Tester::tappable(const Finder& finder) const {
  const auto found = findAll(finder);
  return found.size() == 1 && reachedAt(*engine_, *found.front(), found.front()->globalRect().center());
}

Offset Tester::tapPoint(const Finder& finder) {
  Element& target = one(finder);
  const Offset point = target.globalRect().center();
  if (!reachedAt(*engine_, target, point)) {
    fail(fmt::format("{} at ({:g}, {:g}) is hidden or outside the window", finder.description(), point.x, point.y));
  }
  return point;
}

// Work that the press posts runs before the release, but no frame is drawn between the two.
void Tester::tapAt(Offset position) {
  engine_->dispatchPointer({.kind = PointerKind::down, .position = position});
  loop_.runUntilIdle();
  engine_->dispatchPointer({.kind = PointerKind::up, .position = position});
  frame();
}

void Tester::tap(const Finder& finder) { tapAt(tapPoint(finder)); }

// The point is computed once: the first tap may rebuild or move the target, and the second must
// land in the same place.
void Tester::doubleTap(const Finder& finder) {
  const Offset p = tapPoint(finder);
  tapAt(p);
  pump(std::chrono::milliseconds(100));
  tapAt(p);
}

void Tester::longPress(const Finder& finder) {
  const Offset p = tapPoint(finder);
  engine_->dispatchPointer({.kind = PointerKind::down, .position = p});
  // Advancing virtual time by the full timeout while the pointer is down lets the press timer fire
  // before the release.
  pump(longPressTimeout);
  engine_->dispatchPointer({.kind = PointerKind::up, .position = p});
  frame();
}

void Tester::secondaryTap(const Finder& finder) {
  const Offset p = tapPoint(finder);
  engine_->dispatchPointer({.kind = PointerKind::down, .position = p, .button = 3});
  engine_->dispatchPointer({.kind = PointerKind::up, .position = p, .button = 3});
  frame();
}

void Tester::hoverAt(Offset position) {
  engine_->dispatchPointer({.kind = PointerKind::move, .position = position});
  frame();
}

void Tester::hover(const Finder& finder) { hoverAt(tapPoint(finder)); }

void Tester::scroll(const Finder& finder, Offset delta) {
  engine_->dispatchScroll(one(finder).globalRect().center(), delta);
  frame();
}

// Accepts the field itself or an element around it; of several fields inside, the first one
// visited is taken.
EditableElement& Tester::fieldOf(const Finder& finder) {
  Element& found = one(finder);
  if (auto* field = dynamic_cast<EditableElement*>(&found)) return *field;
  EditableElement* inner = nullptr;
  visitTree(found, [&](Element& e) {
    if (!inner) inner = dynamic_cast<EditableElement*>(&e);
  });
  if (!inner) fail(finder.description() + " is not a text field and holds none");
  return *inner;
}

void Tester::enterText(const Finder& finder, const std::string& text) {
  EditableElement& field = fieldOf(finder);
  if (FocusNode* node = field.props().focusNode) node->requestFocus();
  frame();
  // The element may have been rebuilt by the focus change; find it again.
  EditableElement& current = fieldOf(finder);
  current.userEdit(text);
  frame();
}

EditableElement* Tester::focusedField() const {
  FocusNode* node = focused();
  if (!node) return nullptr;
  EditableElement* found = nullptr;
  visitTree(*engine_->root(), [&](Element& e) {
    if (auto* field = dynamic_cast<EditableElement*>(&e); field && field->props().focusNode == node) found = field;
  });
  return found;
}

// The engine gets the event first, so its handlers win over text editing; the editing below runs
// for ignored events other than releases.
KeyResult Tester::sendKeyEvent(const KeyEvent& event) {
  KeyResult result = engine_->dispatchKey(event);
  if (result == KeyResult::ignored && event.kind != KeyEventKind::up) {
    // What the native entry does with keys nobody handled.
    if (EditableElement* field = focusedField()) {
      const std::string text = field->controller().text();
      // A selection is replaced by what is typed, and a backspace removes it, as in the native entry.
      const int start = field->controller().selectionStart();
      const int cursor = field->controller().selectionEnd();
      const bool selected = start < cursor;
      // Positions count characters while `text` is stored in bytes, hence the utf8 helpers. In
      // "héllo" with 1 to 3 selected, typing X keeps "h", skips to byte 4 and gives "hXlo".
      // Without a selection `start` equals `cursor`, and the same call inserts.
      auto replaced = [&](int from, const std::string& with) {
        return utf8::prefix(text, std::size_t(from)) + with + text.substr(utf8::byteOffset(text, std::size_t(cursor)));
      };
      if (event.key == keys::enter || event.key == keys::numpadEnter) {
        if (field->props().multiline) {
          field->userEdit(replaced(start, "\n"), start + 1);
        } else {
          field->submit();
        }
        result = KeyResult::handled;
      } else if (event.key == keys::backspace) {
        if (selected) {
          field->userEdit(replaced(start, {}), start);
        } else if (cursor > 0) {
          // With "abc" and the cursor at 2, `from` is 1: "a" and "c" are kept and the cursor moves
          // to 1. At position 0 nothing is edited, yet the key still counts as handled.
          field->userEdit(replaced(cursor - 1, {}), cursor - 1);
        }
        result = KeyResult::handled;
      } else if (!event.character.empty() && !event.modifiers.control && !event.modifiers.alt) {
        field->userEdit(replaced(start, event.character), start + int(utf8::length(event.character)));
        result = KeyResult::handled;
      }
    }
  }
  frame();
  return result;
}

// An explicit `character` wins; otherwise one is derived from the key's name. Shift changes just a
// to z ('a' is 97, 97 - 32 = 65 is 'A'), so a shifted symbol must be passed in. The result is that
// of the press.
KeyResult Tester::sendKey(LogicalKey key, Modifiers modifiers, const std::string& character) {
  std::string typed = character;
  if (typed.empty() && key.isCharacter() && !modifiers.control && !modifiers.alt) {
    typed = key.name() == "Space" ? " " : key.name();
    if (modifiers.shift && typed.size() == 1 && typed[0] >= 'a' && typed[0] <= 'z') typed[0] = char(typed[0] - 32);
  }
  const KeyResult result = sendKeyEvent({.kind = KeyEventKind::down, .key = key, .character = typed,
                                         .modifiers = modifiers, .timestamp = loop_.now()});
  sendKeyEvent({.kind = KeyEventKind::up, .key = key, .modifiers = modifiers, .timestamp = loop_.now()});
  return result;
}

// Continuation bytes stay with their lead byte, so "é", two bytes in UTF-8, is sent as one key
// press.
void Tester::typeText(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i + 1;
    while (j < text.size() && utf8::isContinuation(static_cast<unsigned char>(text[j]))) ++j;
    const std::string ch = text.substr(i, j - i);
    const unsigned char c = static_cast<unsigned char>(ch[0]);
    LogicalKey key = ch.size() == 1 ? LogicalKey::character(c) : LogicalKey{0};
    sendKey(key, {.shift = c >= 'A' && c <= 'Z'}, ch);
    i = j;
  }
}

namespace {

void dumpInto(const Element& e, int indent, std::string& out) {
  const Rect r = e.globalRect();
  std::string line(std::size_t(indent) * 2, ' ');
  line += kindName(e.node().kind());
  if (!e.node().key().empty()) line += " key=" + e.node().key().describe();
  const std::string props = e.describe();
  if (!props.empty()) line += " " + props;
  line += fmt::format(" [{:g},{:g} {:g}x{:g}]\n", r.x, r.y, r.width, r.height);
  out += line;
  for (const auto& c : e.children()) dumpInto(*c, indent + 1, out);
}

}  // namespace

std::string Tester::dump() const {
  std::string out;
  if (engine_->root()) dumpInto(*engine_->root(), 0, out);
  return out;
}

void Tester::fail(const std::string& message) const { throw TesterError(message + "\n" + dump()); }

}  // namespace ui::testing
