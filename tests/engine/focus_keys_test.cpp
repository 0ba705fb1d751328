// Focus traversal and key routing: pre-handlers first, then the focused node and its ancestors.

#include <gtest/gtest.h>

#include "testing/tester.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// A page with a shortcut node around two fields and a button, logging the keys the page sees.
class Page final : public StatefulView {
 public:
  std::vector<std::string> seen;
  std::vector<std::string> submitted;
  FocusNode pageNode{"page shortcuts"};
  FocusNode first{"first"};
  TextController firstText;

  Node build(BuildContext&) override {
    return Focus{.node = &pageNode,
                 .autofocus = true,
                 .onKey =
                     [this](const KeyEvent& e) {
                       if (e.kind != KeyEventKind::down) return KeyResult::ignored;
                       seen.push_back(e.key.name());
                       return e.key == keys::escape || e.key == keys::f2 ? KeyResult::handled : KeyResult::ignored;
                     },
                 .child = Column{.gap = 8,
                                 .children = {
                                     TextField{.controller = &firstText, .focusNode = &first, .hint = "First",
                                               .action = TextInputAction::next,
                                               .onSubmitted = [this](const std::string& s) { submitted.push_back(s); }},
                                     TextField{.hint = "Second"},
                                     Button{.label = "Save", .onPressed = [this] { submitted.push_back("save"); }},
                                 }}};
  }
};

TEST(FocusKeys, AutofocusThenTabCyclesInTreeOrderAndShiftTabGoesBack) {
  Tester t;
  t.pumpView(view<Page>());
  auto& page = t.view<Page>();
  EXPECT_TRUE(page.pageNode.hasPrimaryFocus());

  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    t.sendKey(keys::tab);
    order.push_back(t.focused()->debugLabel());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"first", "Second", "Save", "page shortcuts"}));
  t.sendKey(keys::tab, {.shift = true});
  EXPECT_EQ(t.focused()->debugLabel(), "Save");
}

TEST(FocusKeys, EscapeFromInsideATextFieldReachesThePage) {
  Tester t;
  t.pumpView(view<Page>());
  auto& page = t.view<Page>();
  t.enterText(find::hint("First"), "abc");
  ASSERT_TRUE(page.first.hasPrimaryFocus());
  EXPECT_TRUE(page.pageNode.hasFocus());  // an ancestor of the focused field

  EXPECT_EQ(t.sendKey(keys::escape), KeyResult::handled);
  EXPECT_EQ(page.seen.back(), "Escape");
  // Keys the page ignores still type into the field.
  t.typeText("d");
  EXPECT_EQ(page.firstText.text(), "abcd");
  EXPECT_EQ(page.seen.back(), "d");
}

TEST(FocusKeys, EnterSubmitsAndNextMovesFocus) {
  Tester t;
  t.pumpView(view<Page>());
  auto& page = t.view<Page>();
  t.enterText(find::hint("First"), "42");
  t.sendKey(keys::enter);
  EXPECT_EQ(page.submitted, std::vector<std::string>{"42"});
  EXPECT_EQ(t.focused()->debugLabel(), "Second");
  EXPECT_EQ(page.seen.back(), "Enter");  // the page saw Enter before the field took it
}

TEST(FocusKeys, GlobalPreHandlerSeesKeysFirstAndMayConsumeThem) {
  Tester t;
  t.pumpView(view<Page>());
  auto& page = t.view<Page>();
  std::vector<KeyEvent> pre;
  const int id = t.engine().focus().addPreHandler([&](const KeyEvent& e) {
    pre.push_back(e);
    return e.key == keys::f2 ? KeyResult::handled : KeyResult::ignored;
  });
  t.loop().advance(std::chrono::milliseconds(250));
  t.sendKey(keys::f2);
  EXPECT_TRUE(page.seen.empty());  // consumed before the page
  ASSERT_EQ(pre.size(), 2u);
  EXPECT_EQ(pre[0].kind, KeyEventKind::down);
  EXPECT_EQ(pre[1].kind, KeyEventKind::up);
  EXPECT_EQ(pre[0].timestamp, t.loop().now());

  t.engine().focus().removePreHandler(id);
  t.sendKey(keys::f2);
  EXPECT_EQ(page.seen, std::vector<std::string>{"F2"});
}

TEST(FocusKeys, ButtonActivatesWithEnterAndFocusListenersFire) {
  Tester t;
  t.pumpView(view<Page>());
  auto& page = t.view<Page>();
  int changes = 0;
  page.first.addListener([&] { ++changes; });
  page.first.requestFocus();
  page.first.unfocus();
  EXPECT_EQ(changes, 2);

  page.first.requestFocus();
  t.sendKey(keys::tab);
  t.sendKey(keys::tab);
  ASSERT_EQ(t.focused()->debugLabel(), "Save");
  t.sendKey(keys::enter);
  EXPECT_EQ(page.submitted, std::vector<std::string>{"save"});
}

TEST(FocusKeys, TabScrollsTheNewlyFocusedFieldIntoView) {
  ScrollController controller;
  Nodes fields;
  for (int i = 0; i < 20; ++i) fields.push_back(TextField{.key = i, .hint = "field " + std::to_string(i)});
  Tester t({400, 300});
  t.pumpView(Scroll{.controller = &controller, .child = Column{.gap = 10, .children = fields}});
  t.enterText(find::hint("field 0"), "a");
  for (int i = 0; i < 8; ++i) t.sendKey(keys::tab);
  const Rect focused = t.rectOf(find::hint("field 8"));
  EXPECT_GT(controller.offset(), 0);
  EXPECT_GE(focused.y, 0);
  EXPECT_LE(focused.bottom(), 300);
}

// Tab cycles inside a scope that holds the focus; from outside (the focus lost, or in the chrome around a
// page that is a scope) Tab reaches the scope as one stop and then goes on inside it.
TEST(FocusKeys, TabStaysInsideAFocusScopeAndGetsIntoItFromOutside) {
  FocusScopeNode dialog{"dialog"};
  FocusNode inDialog{"in dialog"};
  FocusNode outside{"outside"};
  Tester t;
  t.pumpView(Column{.children = {TextField{.focusNode = &outside, .hint = "outside"},
                                 FocusScope{.node = &dialog,
                                            .child = Column{.children = {TextField{.focusNode = &inDialog, .hint = "a"},
                                                                         TextField{.hint = "b"}}}}}});
  inDialog.requestFocus();
  t.sendKey(keys::tab);
  t.sendKey(keys::tab);
  EXPECT_TRUE(inDialog.hasPrimaryFocus());

  outside.requestFocus();
  t.sendKey(keys::tab);
  EXPECT_TRUE(dialog.hasPrimaryFocus()) << "Tab from outside never reached the scope";
  t.sendKey(keys::tab);
  EXPECT_TRUE(inDialog.hasPrimaryFocus());
  t.sendKey(keys::tab);
  t.sendKey(keys::tab);
  EXPECT_TRUE(inDialog.hasPrimaryFocus()) << "Tab left the scope it got into";
}

// A resize whose layout builds the page's controls again in other places (a wide row, a narrow column)
// leaves the focus on the control built in the focused one's stead, inside a scope too, so typing and Tab
// go on from there.
TEST(FocusKeys, AResizeThatBuildsTheControlsAgainElsewhereKeepsTheFocusOnTheSameControl) {
  TextController search;
  Tester t({1280, 720});
  t.pumpView(FocusScope{.key = "till", .autofocus = true, .child = LayoutBuilder{.builder = [&search](BuildContext&, const Constraints& c) -> Node {
    Node field = TextField{.key = "search", .controller = &search, .hint = "Search"};
    Node pay = Button{.key = "pay", .label = "Pay", .onPressed = [] {}};
    if (c.maxWidth >= 640) return Row{.children = {Expanded{.child = std::move(field)}, std::move(pay)}};
    return Column{.children = {Box{.child = std::move(field)}, Box{.child = std::move(pay)}}};
  }}});
  const auto focusedIn = [&t](const char* key) {
    const FocusNode* focused = t.focused();
    const Element* inside = &t.one(find::key(key));
    for (const Element* e = focused ? focused->element() : nullptr; e; e = e->parent()) {
      if (e == inside) return true;
    }
    return false;
  };
  t.tap(find::key("search"));
  t.typeText("br");
  ASSERT_TRUE(focusedIn("search"));

  t.setWindowSize({420, 820});
  t.pump();
  ASSERT_TRUE(t.exists(find::type<Column>())) << "the narrow layout was not built";
  EXPECT_TRUE(focusedIn("search")) << "the resize lost the focus";
  t.typeText("ead");
  EXPECT_EQ(search.text(), "bread");
  t.sendKey(keys::tab);
  EXPECT_TRUE(focusedIn("pay"));

  t.setWindowSize({1280, 720});
  t.pump();
  EXPECT_TRUE(focusedIn("pay")) << "the resize back lost the focus";
}

// A grid of cards is one Tab stop: Tab enters at the first card (or the one holding the focus) and goes on
// past the others; the arrow keys move inside, a row at a time up and down, and up from the first row
// leaves by its own way.
TEST(FocusKeys, AGridIsOneTabStopAndTheArrowsMoveInsideIt) {
  FocusNode grid{"grid"};
  int pastTop = 0;
  Nodes cards;
  for (const char* label : {"a", "b", "c", "d", "e"}) cards.push_back(Button{.label = label, .onPressed = [] {}});
  Tester t;
  t.pumpView(Column{.children = {Button{.label = "before", .onPressed = [] {}},
                                 Focus{.node = &grid, .canRequestFocus = false, .skipTraversal = true, .oneTabStop = true,
                                       .onKey = gridKeys(grid, 2, [&pastTop] { ++pastTop; }),
                                       .child = Column{.children = std::move(cards)}},
                                 Button{.label = "after", .onPressed = [] {}}}});
  const auto press = [&](LogicalKey key, Modifiers modifiers = {}) {
    t.sendKey(key, modifiers);
    return t.focused() ? t.focused()->debugLabel() : std::string("(none)");
  };
  EXPECT_EQ(press(keys::tab), "before");
  EXPECT_EQ(press(keys::tab), "a");
  EXPECT_EQ(press(keys::arrowRight), "b");
  EXPECT_EQ(press(keys::arrowDown), "d");
  EXPECT_EQ(press(keys::arrowDown), "d") << "down past the last row moved the focus";
  EXPECT_EQ(press(keys::arrowLeft), "c");
  EXPECT_EQ(press(keys::tab), "after") << "Tab stopped on another card of the grid";
  EXPECT_EQ(press(keys::tab, {.shift = true}), "a");
  EXPECT_EQ(press(keys::arrowUp), "a");
  EXPECT_EQ(pastTop, 1);
  EXPECT_EQ(press(keys::tab, {.shift = true}), "before");
}

struct ToggleProps {
  FocusNode* node = nullptr;
};

class Toggle final : public StatefulViewOf<ToggleProps> {
 public:
  bool show = true;
  void hide() {
    setState([&] { show = false; });
  }
  Node build(BuildContext&) override {
    return show ? Node(Focus{.node = props().node, .child = Text{.text = "x"}}) : Node(Text{.text = "y"});
  }
};

TEST(FocusKeys, RequestBeforeMountTakesEffectOnMountAndRemovalDropsFocus) {
  FocusNode late{"late"};
  late.requestFocus();
  Tester t;
  t.pumpView(view<Toggle>({.node = &late}));
  EXPECT_TRUE(late.hasPrimaryFocus());
  t.view<Toggle>().hide();
  t.pump();
  EXPECT_FALSE(late.hasPrimaryFocus());
  EXPECT_EQ(t.focused(), nullptr);
}

}  // namespace

// An amount field as forms have it: a currency prefix and text already in it; and notes below.
class AmountForm final : public StatefulView {
 public:
  TextController amount{"5000"};
  FocusNode amountNode{"amount"};
  bool enabled = true;
  void disable() {
    setState([&] { enabled = false; });
  }
  Node build(BuildContext&) override {
    return Column{.gap = 14,
                  .children = {TextField{.key = "amount", .controller = &amount, .focusNode = &amountNode,
                                         .prefix = Text{.text = "MK"}, .enabled = enabled, .action = TextInputAction::next},
                               TextField{.key = "notes", .hint = "Notes", .multiline = true, .maxLines = 2}}};
  }
};

// A press anywhere in a text field's box — its prefix, its padding, its outline — focuses it; the caret goes
// between the characters nearest to the press over the text's width (also in the padding above or below it),
// and to the end beside it. A press near the top over the prefix, then one in the middle, both leave the
// field focused with the digits typed in it.
TEST(FocusKeys, APressAnywhereInAFieldsBoxFocusesItWithTheCaretAtThePress) {
  Tester t({1280, 720});
  t.pumpView(view<AmountForm>());
  auto& form = t.view<AmountForm>();
  // The outlined box: the field's box holding the prefix and the text.
  const Rect box = t.rectOf(find::type<GestureDetector>().inside(find::key("amount")));
  const Rect text = t.rectOf(find::type<EditableText>().inside(find::key("amount")));
  ASSERT_GT(text.y - box.y, 5) << "the text starts below the box's top";
  auto& editable = static_cast<EditableElement&>(t.one(find::type<EditableText>().inside(find::key("amount"))));
  const double charWidth = resolveTextStyle(editable, {}).resolvedSize() * ui::testing::HeadlessBackend::charWidthFactor;
  struct Press {
    const char* where;
    Offset at;
    int caret;
  };
  const std::vector<Press> presses{
      {"5 px inside the top, over the prefix", {box.x + 12, box.y + 5}, 4},
      {"on the outline's corner", {box.x + 0.5, box.y + 0.5}, 4},
      {"in the top padding over the first digit's left half", {text.x + 2, box.y + 3}, 0},
      {"in the bottom padding, between the second and third digits", {text.x + 2 * charWidth + 1, box.bottom() - 3}, 2},
      {"in the right padding", {box.right() - 4, box.y + box.height / 2}, 4},
      {"in the middle of the text", {text.x + 3 * charWidth - 2, text.y + text.height / 2}, 3},
  };
  for (const Press& press : presses) {
    form.amountNode.unfocus();
    t.pump();
    t.tapAt(press.at);
    EXPECT_TRUE(form.amountNode.hasPrimaryFocus()) << press.where;
    EXPECT_EQ(form.amount.selectionStart(), press.caret) << press.where;
    EXPECT_EQ(form.amount.selectionEnd(), press.caret) << press.where;
  }

  // The reported sequence: near the top over the prefix, then the middle; typing goes into the field.
  form.amountNode.unfocus();
  t.tapAt({box.x + 12, box.y + 5});
  t.tapAt(text.center());
  ASSERT_TRUE(form.amountNode.hasPrimaryFocus());
  t.typeText("7");
  EXPECT_EQ(form.amount.text(), "50007");

  // A multi-line field's caret goes to its end; a disabled field takes no focus.
  const Rect notes = t.rectOf(find::type<GestureDetector>().inside(find::key("notes")));
  t.tapAt({notes.x + 6, notes.y + 4});
  EXPECT_EQ(t.focusedField(), &static_cast<EditableElement&>(t.one(find::type<EditableText>().inside(find::key("notes")))));
  form.disable();
  t.pump();
  t.tapAt({box.x + 12, box.y + 5});
  EXPECT_FALSE(form.amountNode.hasPrimaryFocus());
}
