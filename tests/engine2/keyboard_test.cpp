/*
 * Sends keys, clicks and text to views mounted in a Tester and checks where the focus lands, which
 * focus ring is painted and how pop-ups and pushed pages take input and give it back. The focus is
 * compared by debug label, and rings are read by painting the engine into a painter that keeps
 * nothing but ring-shaped boxes. The dialog and menu tests hold on to the pending task and look at
 * it after a key, since a ready task means that the pop-up has closed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/tester.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// Records the rings drawn: unfilled 2-pixel borders in the primary colour, or in the light theme's filled
// button's label colour.
class RingPainter final : public Painter {
 public:
  void save() override {}
  void restore() override {}
  void clip(const Rect&, const BorderRadius&) override {}
  void beginOpacity(double) override {}
  void endOpacity() override {}
  void beginScale(const Rect&, const Rect&, double) override {}
  void endScale() override {}
  // A box counts when its border is exactly 2 wide, its fill is transparent and its border has one
  // of two light-theme colours; a filled box or one with another border width is passed over. The
  // colours come from Theme::light(), so a view painted under a different theme could show a ring
  // that is not recorded.
  void drawBox(const Rect& rect, const BoxDecoration& d) override {
    const Color c = d.border.color;
    if (d.border.width == 2 && d.color.transparent() &&
        (c == Theme::light().colors.primary || c == Theme::light().filledButton.foreground)) {
      rings.push_back(rect);
      colors.push_back(c);
    }
  }
  void drawText(const TextLayout&, Offset, Color) override {}
  void drawImage(const ImageData&, const Rect&) override {}
  void strokeArc(Offset, double, double, double, double, Color) override {}
  void strokePolyline(const std::vector<Offset>&, double, Color) override {}
  void drawNative(NativeControl&) override {}
  // Filled together in drawBox, so colors[i] is the colour of rings[i], in paint order.
  std::vector<Rect> rings;
  std::vector<Color> colors;
};

// Paints the current tree into a fresh painter, so the answer holds the rings of this moment and
// nothing from earlier calls. It pumps no frame itself: settle first after a change.
std::vector<Rect> ringsOf(Tester& t) {
  RingPainter painter;
  t.engine().paint(painter);
  return painter.rings;
}

std::vector<Color> ringColorsOf(Tester& t) {
  RingPainter painter;
  t.engine().paint(painter);
  return painter.colors;
}

std::string focusedLabel(Tester& t) { return t.focused() ? t.focused()->debugLabel() : std::string("<none>"); }

// The result is taken before the frames run; pumpAndSettle then lets rebuilds, focus moves and
// pop-up changes finish, so callers can check the tree straight away.
KeyResult press(Tester& t, LogicalKey key, Modifiers modifiers = {}) {
  const KeyResult result = t.sendKey(key, modifiers);
  t.pumpAndSettle();
  return result;
}

TEST(Keyboard, FocusRingShowsForTabNotForClicks) {
  Tester t;
  int presses = 0;
  // All three controls raise the same counter, so its value tells how many activations arrived in
  // total: Space on Add makes 1, Enter on Agree 2, the click on One 3.
  t.pumpView(Column{.children = {Button{.label = "One", .onPressed = [&] { ++presses; }},
                                 IconButton{.icon = "add", .onPressed = [&] { ++presses; }, .tooltip = "Add"},
                                 Checkbox{.value = false, .onChanged = [&](bool) { ++presses; }, .label = "Agree"}}});
  EXPECT_TRUE(ringsOf(t).empty());

  press(t, keys::tab);
  EXPECT_EQ(focusedLabel(t), "One");
  auto rings = ringsOf(t);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0], t.rectOf(find::type<Button>()));

  // The filled button's ring is drawn in its label's colour: in the primary colour it would vanish into the fill.
  ASSERT_EQ(ringColorsOf(t).size(), 1u);
  EXPECT_EQ(ringColorsOf(t)[0], Theme::light().filledButton.foreground);
  EXPECT_NE(ringColorsOf(t)[0], Theme::light().filledButton.background);

  // Through every kind of control, and Space or Enter works the focused one.
  press(t, keys::tab);
  EXPECT_EQ(focusedLabel(t), "Add");
  EXPECT_EQ(ringsOf(t).size(), 1u);
  press(t, keys::space);
  press(t, keys::tab);
  EXPECT_EQ(focusedLabel(t), "Agree");
  press(t, keys::enter);
  EXPECT_EQ(presses, 2);

  // A click hides the ring (the focus stays where it was); the keyboard brings it back.
  t.tap(find::text("One"));
  t.pumpAndSettle();
  EXPECT_EQ(presses, 3);
  EXPECT_TRUE(ringsOf(t).empty());
  // The focus is still on Agree, so one step back is Add. Had the click moved it to One, the step
  // back would not land there.
  press(t, keys::tab, {.shift = true});
  EXPECT_EQ(focusedLabel(t), "Add");
  EXPECT_EQ(ringsOf(t).size(), 1u);
}

TEST(Keyboard, ATappableCardTakesTheFocusAndWorksWithEnterAndSpace) {
  Tester t;
  int taps = 0;
  // Inert sits between two views that take the focus, so the second Tab landing on After shows
  // that it was skipped.
  t.pumpView(Column{.children = {Tappable{.key = "card", .onTap = [&] { ++taps; }, .label = "Card",
                                          .child = SizedBox{.width = 120, .height = 40}},
                                 Tappable{.label = "Inert", .child = SizedBox{.width = 120, .height = 40}},
                                 Button{.label = "After", .onPressed = [] {}}}});
  press(t, keys::tab);
  EXPECT_EQ(focusedLabel(t), "Card");
  auto rings = ringsOf(t);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0], t.rectOf(find::key("card")));
  press(t, keys::enter);
  press(t, keys::space);
  EXPECT_EQ(taps, 2);
  // One without a tap is no stop for Tab.
  press(t, keys::tab);
  EXPECT_EQ(focusedLabel(t), "After");
  // A click works the card without a ring.
  t.tap(find::key("card"));
  t.pumpAndSettle();
  EXPECT_EQ(taps, 3);
  EXPECT_TRUE(ringsOf(t).empty());
}

// The Builder supplies a context inside the page or dialog being built, from which `open` starts
// the pop-up. The button keeps that context by reference, so a press is valid only while the
// Builder is mounted; `open` and `label` are copied into the closure.
Node opener(std::function<void(BuildContext&)> open, std::string label = "Open") {
  return Builder{.builder = [open, label](BuildContext& c) -> Node {
    return Button{.label = label, .onPressed = [open, &c] { open(c); }};
  }};
}

TEST(Keyboard, EscapeClosesTheTopPopupAndTheFocusGoesBack) {
  Tester t;
  // Both stay empty until the callbacks below start the pop-ups; emplace then stores each pending
  // task where the test can poll it.
  std::optional<async::Task<std::optional<int>>> dialog;
  std::optional<async::Task<std::optional<std::string>>> menu;
  t.pumpView(Column{.children = {opener([&](BuildContext& c) {
                                   dialog.emplace(showDialog<int>(c, {}, [&](BuildContext&) -> Node {
                                     return Column{.children = {opener(
                                                                    [&](BuildContext& inside) {
                                                                      menu.emplace(showMenu(inside, {.entries = {{.value = "a", .label = "Alpha"}}}));
                                                                    },
                                                                    "Menu"),
                                                                Button{.label = "Other", .onPressed = [] {}}}};
                                   }));
                                 }),
                                 Button{.label = "Below", .onPressed = [] {}}}});
  press(t, keys::tab);
  press(t, keys::enter);
  ASSERT_TRUE(t.exists(find::text("Menu")));
  // Tab stays inside the dialog: the page below takes no focus.
  for (const char* expected : {"Menu", "Other", "Menu"}) {
    press(t, keys::tab);
    EXPECT_EQ(focusedLabel(t), expected);
  }
  press(t, keys::enter);
  ASSERT_TRUE(t.exists(find::text("Alpha")));

  EXPECT_EQ(press(t, keys::escape), KeyResult::handled);
  ASSERT_TRUE(menu && menu->ready());
  // A dismissal completes the task with no value, whereas choosing the entry would give "a".
  EXPECT_EQ(menu->get(), std::nullopt);
  EXPECT_FALSE(t.exists(find::text("Alpha")));
  EXPECT_TRUE(t.exists(find::text("Menu")));
  // Each Escape takes away one layer and returns the focus to the button that opened it: first
  // Menu, then Open.
  EXPECT_EQ(focusedLabel(t), "Menu");

  press(t, keys::escape);
  ASSERT_TRUE(dialog && dialog->ready());
  EXPECT_FALSE(t.exists(find::text("Menu")));
  EXPECT_EQ(focusedLabel(t), "Open");
}

TEST(Keyboard, EscapeLeavesADialogThatMayNotBeDismissedOpen) {
  Tester t;
  t.pumpView(Center{.child = Text{.text = "Home"}});
  auto pending = showDialog<int>(t.one(find::text("Home")), {.barrierDismissible = false},
                                 [](BuildContext&) { return Text{.text = "Busy"}; });
  t.pumpAndSettle();
  // Escape is reported as handled although the dialog stays: the pop-up uses up the key.
  EXPECT_EQ(press(t, keys::escape), KeyResult::handled);
  EXPECT_FALSE(pending.ready());
  EXPECT_TRUE(t.exists(find::text("Busy")));
}

TEST(Keyboard, ArrowsHomeEndAndTypeAheadMoveThroughAMenu) {
  Tester t;
  t.pumpView(Center{.child = Text{.text = "Home"}});
  // The divider and the disabled Copy have a place in the list but take no focus, which leaves
  // four of the six entries to reach: Cut, Paste, Print and Delete.
  MenuOptions options{.entries = {{.value = "cut", .label = "Cut"},
                                  {.divider = true},
                                  {.value = "copy", .label = "Copy", .enabled = false},
                                  {.value = "paste", .label = "Paste"},
                                  {.value = "print", .label = "Print"},
                                  {.value = "delete", .label = "Delete", .destructive = true}}};
  auto chosen = showMenu(t.one(find::text("Home")), options);
  t.pumpAndSettle();
  EXPECT_EQ(focusedLabel(t), "Cut");  // the first entry that can be chosen

  struct Step {
    LogicalKey key;
    // The text the key types, which the type-ahead matches against labels; empty for the
    // navigation keys.
    std::string character;
    std::string expected;
  };
  const Step steps[] = {
      {keys::arrowDown, "", "Paste"},  // the divider and the disabled entry are skipped
      {keys::arrowDown, "", "Print"},
      {keys::arrowUp, "", "Paste"},
      {keys::end, "", "Delete"},
      {keys::arrowDown, "", "Delete"},  // stays at the end
      {keys::home, "", "Cut"},
      {LogicalKey::character('p'), "p", "Paste"},
      {LogicalKey::character('r'), "r", "Print"},  // "pr" within a second
  };
  // Each step moves the time on by 100 ms, so r comes well within the second after p and extends
  // the prefix to "pr". Taken alone, r would match no label here.
  for (const auto& step : steps) {
    t.sendKey(step.key, {}, step.character);
    t.pump(std::chrono::milliseconds(100));
    EXPECT_EQ(focusedLabel(t), step.expected) << step.key.name();
  }
  // Without the wait the d would extend "pr" to "prd", with which no label starts.
  t.pump(std::chrono::seconds(2));  // a pause starts a new prefix
  t.sendKey(LogicalKey::character('d'), {}, "d");
  t.pumpAndSettle();
  EXPECT_EQ(focusedLabel(t), "Delete");
  press(t, keys::enter);
  ASSERT_TRUE(chosen.ready());
  // The task gives the entry's value, not its label "Delete".
  EXPECT_EQ(chosen.get(), "delete");
}

TEST(Keyboard, APushedPageTakesAllInputAndEscapeLeavesIt) {
  int belowTaps = 0;
  // The test owns both and lends them to the TextField by pointer, so it can read the text and
  // compare the focused node with &field even while the page is covered.
  TextController text;
  FocusNode field;
  using Route = router::Route<Node>;
  ui::AppRouter appRouter({
      .routes = {Route{.path = "/home",
                       .builder = [&](const router::RouteState&) -> Node {
                         return Column{.children = {TextField{.controller = &text, .focusNode = &field, .hint = "Name"},
                                                    Button{.label = "Below", .onPressed = [&] { ++belowTaps; }}}};
                       }},
                 Route{.path = "/detail",
                       .builder = [](const router::RouteState&) -> Node {
                         // This page has no control that takes the focus, so a Tab could only find
                         // one on the covered page, which must not get it.
                         return Align{.alignment = alignment::bottomCenter, .child = Text{.text = "Detail"}};
                       }}},
      .initialLocation = "/home",
  });
  Tester t;  // after the router and the field's controller: its views leave first
  appRouter.start();
  t.pumpView(routerView(appRouter));
  t.enterText(find::hint("Name"), "Ana");
  // Measured while the page is uncovered, because the later tap goes to the bare position where
  // the button was drawn and not through a finder.
  const Rect below = t.rectOf(find::text("Below"));
  // Nothing is pushed: Escape does nothing.
  EXPECT_EQ(press(t, keys::escape), KeyResult::ignored);

  auto pushed = appRouter.push("/detail");
  t.pumpAndSettle();
  EXPECT_EQ(t.focused(), nullptr);
  t.tapAt(below.center());
  t.pumpAndSettle();
  EXPECT_EQ(belowTaps, 0);
  press(t, keys::tab);
  EXPECT_EQ(t.focused(), nullptr);
  t.typeText("xyz");
  EXPECT_EQ(text.text(), "Ana");
  // A request from the covered page waits until the page is uncovered.
  field.requestFocus();
  EXPECT_EQ(t.focused(), nullptr);

  EXPECT_EQ(press(t, keys::escape), KeyResult::handled);
  EXPECT_EQ(appRouter.location(), "/home");
  EXPECT_EQ(t.focused(), &field);
  t.tap(find::text("Below"));
  // One, not two: the tap made while the page was covered was dropped, not kept for later.
  EXPECT_EQ(belowTaps, 1);
}

}  // namespace
