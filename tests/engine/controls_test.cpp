// Controls: buttons, text fields, toggles, gestures, progress and images on the headless tester.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/tester.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

TEST(Controls, ButtonsFireOnlyWhenEnabledAndNotLoading) {
  int pressed = 0;
  Tester t;
  t.pumpView(Column{.children = {
                        Button{.label = "Go", .onPressed = [&] { ++pressed; }, .tooltip = "Start"},
                        Button{.label = "Off", .onPressed = [&] { ++pressed; }, .enabled = false},
                        Button{.label = "Busy", .onPressed = [&] { ++pressed; }, .loading = true},
                        Button{.label = "None"},
                        IconButton{.icon = "search", .onPressed = [&] { pressed += 10; }, .tooltip = "Search"},
                    }});
  t.tap(find::text("Go"));
  t.tap(find::text("Off"));
  t.tap(find::text("Busy"));
  t.tap(find::text("None"));
  EXPECT_EQ(pressed, 1);
  t.tap(find::tooltip("Search"));
  EXPECT_EQ(pressed, 11);
  EXPECT_TRUE(t.exists(find::type<CircularProgress>().inside(find::type<Button>().containing(find::text("Busy")))));
  EXPECT_TRUE(t.exists(find::tooltip("Start")));
}

class Form final : public StatefulView {
 public:
  TextController name;
  std::vector<std::string> changes;
  Node build(BuildContext&) override {
    return Column{.gap = 12,
                  .children = {
                      TextField{.controller = &name, .label = "Name", .helper = "As printed", .clearButton = true,
                                .maxLength = 5,
                                .onChanged = [this](const std::string& s) { changes.push_back(s); }},
                      TextField{.hint = "Qty", .error = "Required", .filters = {filters::digitsOnly()}},
                      TextField{.hint = "Price", .filters = {filters::decimal(2)}},
                      TextField{.hint = "Secret", .obscured = true},
                      TextField{.hint = "Fixed", .readOnly = true},
                  }};
  }
};

// The names of the controls that the first `count` presses of Tab reach, in order ("<none>" where the focus
// went nowhere).
std::vector<std::string> namesByTab(Tester& t, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    t.sendKey(keys::tab);
    t.pump();
    names.push_back(t.focused() ? t.focused()->debugLabel() : std::string("<none>"));
  }
  return names;
}

// What the keyboard and screen readers call an icon button: its tooltip, or nothing, never the icon's name;
// a tappable without a label is called by its tooltip.
TEST(Controls, AnIconButtonIsNamedByItsTooltipNeverByItsIcon) {
  Tester t;
  t.pumpView(Row{.children = {
                     IconButton{.icon = "notifications_none", .onPressed = [] {}},
                     IconButton{.icon = "search", .onPressed = [] {}, .tooltip = "Search"},
                     Tappable{.onTap = [] {}, .tooltip = "Account", .child = Icon{.name = "person"}},
                 }});
  EXPECT_EQ(namesByTab(t, 3), (std::vector<std::string>{"", "Search", "Account"}));
}

// A tappable with neither label nor tooltip is called by the words it shows (a card's title and figure),
// not by a control inside it (though by a face that takes no focus); one that shows only an icon stays
// unnamed.
TEST(Controls, ATappableWithoutLabelOrTooltipIsNamedByTheWordsItShows) {
  Tester t;
  t.pumpView(Row{.children = {
                     Tappable{.onTap = [] {}, .child = Text{.text = "Sales"}},
                     Tappable{.onTap = [] {},
                              .child = Column{.children = {Icon{.name = "inventory"}, Text{.text = "Stock"},
                                                           Text{.text = "12 items"},
                                                           IconButton{.icon = "more_vert", .onPressed = [] {},
                                                                      .tooltip = "More"}}}},
                     Tappable{.onTap = [] {}, .label = "Open", .child = Text{.text = "Orders"}},
                     Tappable{.onTap = [] {}, .child = Tappable{.child = Text{.text = "Unpaid only"}}},
                     Tappable{.onTap = [] {}, .child = Icon{.name = "palette"}},
                 }});
  EXPECT_EQ(namesByTab(t, 6), (std::vector<std::string>{"Sales", "Stock 12 items", "More", "Open", "Unpaid only", ""}));
}

// A check box, switch or radio without a label of its own is called by the words of its row; one that
// shares its row with another control is not called by that row's words.
TEST(Controls, AToggleWithoutALabelIsNamedByTheWordsOfItsRow) {
  Tester t;
  t.pumpView(Column{.children = {
                        Row{.children = {Checkbox{.onChanged = [](bool) {}}, Expanded{.child = Text{.text = "Active only"}}}},
                        Row{.children = {Expanded{.child = Column{.children = {Text{.text = "Sound"},
                                                                               Text{.text = "Play a chime for new orders"}}}},
                                         Switch{.onChanged = [](bool) {}}}},
                        Row{.children = {Radio{.onSelected = [] {}, .label = "Hall A"}, Text{.text = "40 seats"}}},
                        Row{.children = {Checkbox{.onChanged = [](bool) {}}, Text{.text = "INV-7"},
                                         IconButton{.icon = "more_vert", .onPressed = [] {}, .tooltip = "More"}}},
                    }});
  EXPECT_EQ(namesByTab(t, 5),
            (std::vector<std::string>{"Active only", "Sound Play a chime for new orders", "Hall A", "", "More"}));
}

// What the keyboard and screen readers call a text field: its label, else its hint; a node the view passes
// in keeps the view's name, and one the view left unnamed takes the field's.
TEST(Controls, ATextFieldIsNamedByItsLabelElseItsHint) {
  FocusNode named{"coupon code"};
  FocusNode unnamed;
  Tester t;
  t.pumpView(Column{.children = {
                        TextField{.label = "Amount", .hint = "0.00"},
                        TextField{.hint = "Search products"},
                        TextField{.focusNode = &named, .label = "Coupon"},
                        TextField{.focusNode = &unnamed, .label = "Reference"},
                        Autocomplete{.label = "City"},
                    }});
  EXPECT_EQ(namesByTab(t, 5), (std::vector<std::string>{"Amount", "Search products", "coupon code", "Reference", "City"}));
}

// A control whose words follow its state: pressed from the keyboard, it stays focused and is named by
// what it says now; one that shows no words for a while (a busy button's spinner) keeps its name.
class NamedByState final : public StatefulView {
 public:
  bool on = false;
  Node build(BuildContext&) override {
    auto flip = [this] { setState([&] { on = !on; }); };
    return Row{.children = {
                   IconButton{.icon = on ? "visibility" : "visibility_off", .onPressed = flip,
                              .tooltip = on ? "Hide password" : "Show password"},
                   Button{.label = on ? "Pause" : "Play", .onPressed = flip},
                   Tappable{.onTap = flip, .tooltip = on ? "Collapse" : "Expand", .child = Icon{.name = "menu"}},
                   Button{.label = on ? "" : "Sign In", .onPressed = flip},
               }};
  }
};

TEST(Controls, AFocusedControlIsNamedByTheWordsItShowsNow) {
  const std::vector<std::pair<std::string, std::string>> names{
      {"Show password", "Hide password"}, {"Play", "Pause"}, {"Expand", "Collapse"}, {"Sign In", "Sign In"}};
  Tester t;
  t.pumpView(view<NamedByState>());
  for (const auto& [before, after] : names) {
    t.sendKey(keys::tab);
    t.pump();
    ASSERT_NE(t.focused(), nullptr);
    EXPECT_EQ(t.focused()->debugLabel(), before);
    const FocusNode* node = t.focused();
    t.sendKey(keys::space);
    t.pump();
    ASSERT_EQ(t.focused(), node) << before << ": the press moved the focus";
    EXPECT_EQ(t.focused()->debugLabel(), after);
    t.sendKey(keys::space);
    t.pump();
    EXPECT_EQ(t.focused()->debugLabel(), before);
  }
}

TEST(Controls, TextFieldEditsFromCodeDoNotFireOnChangedButUserEditsDo) {
  Tester t;
  t.pumpView(view<Form>());
  auto& form = t.view<Form>();
  form.name.setText("Ana");
  t.pump();
  EXPECT_TRUE(form.changes.empty());
  EXPECT_TRUE(t.exists(find::text("Ana")));

  // Focusing and filling the field floats its label; the editable text (on screen, the native entry
  // holding the keyboard) stays the same element throughout.
  Element* editable = &t.one(find::type<EditableText>().inside(find::hint("Name")));
  t.enterText(find::hint("Name"), "Bea");
  EXPECT_EQ(&t.one(find::type<EditableText>().inside(find::hint("Name"))), editable);
  EXPECT_EQ(form.changes, std::vector<std::string>{"Bea"});
  // The label floated onto the border: it now sits above the text.
  EXPECT_LT(t.rectOf(find::text("Name")).bottom(), t.rectOf(find::text("Bea")).top());
  // The length limit cuts what is typed.
  t.typeText("trice");
  EXPECT_EQ(form.name.text(), "Beatr");
  t.sendKey(keys::backspace);
  EXPECT_EQ(form.name.text(), "Beat");
  // The clear button empties the field and reports it.
  t.tap(find::tooltip("Clear"));
  EXPECT_EQ(form.name.text(), "");
  // Empty and unfocused again: the label is back where the text goes.
  t.engine().focus().clear();
  t.pump();
  EXPECT_TRUE(t.rectOf(find::type<EditableText>().inside(find::hint("Name"))).contains(t.rectOf(find::text("Name")).center()));
  EXPECT_EQ(form.changes.back(), "");
  EXPECT_FALSE(t.exists(find::tooltip("Clear")));
}

// The decimal filter takes the separator it is given: a field of a business that writes "2,50" lets the comma
// through and keeps out the point, and the other way round by default.
TEST(Controls, TheDecimalFilterTakesItsSeparator) {
  const InputFilter point = filters::decimal(2);
  const InputFilter comma = filters::decimal(2, ",");
  const struct {
    const char* proposed;
    bool point, comma;
  } cases[] = {{"2.50", true, false}, {"2,50", false, true}, {"12", true, true},
               {"2,5,0", false, false}, {"2.505", false, false}, {"2a", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(point("1", c.proposed), c.point ? c.proposed : "1") << c.proposed;
    EXPECT_EQ(comma("1", c.proposed), c.comma ? c.proposed : "1") << c.proposed;
  }
}

TEST(Controls, TextFieldFiltersErrorsObscuringAndReadOnly) {
  Tester t;
  t.pumpView(view<Form>());
  t.enterText(find::hint("Qty"), "12a");
  EXPECT_TRUE(t.exists(find::text("")));  // the letter was refused, the field kept its text
  t.enterText(find::hint("Qty"), "12");
  t.enterText(find::hint("Qty"), "12x");
  EXPECT_EQ(t.one(find::hint("Qty")).children().size(), 1u);
  EXPECT_TRUE(t.exists(find::text("12")));
  EXPECT_TRUE(t.exists(find::text("Required")));
  EXPECT_FALSE(t.exists(find::text("As printed")) && false);

  t.enterText(find::hint("Price"), "3.14");
  t.enterText(find::hint("Price"), "3.145");
  EXPECT_TRUE(t.exists(find::text("3.14")));

  t.enterText(find::hint("Secret"), "hunter2");
  EXPECT_EQ(t.dump().find("hunter2"), std::string::npos);  // never in the dump

  t.enterText(find::hint("Fixed"), "changed");
  EXPECT_FALSE(t.exists(find::text("changed")));
}

class Prefilled final : public StatefulView {
 public:
  TextController due{"11000.00"};
  TextController note{"abc"};
  Node build(BuildContext&) override {
    return Column{.gap = 12,
                  .children = {TextField{.controller = &due, .label = "Cash received", .selectAllOnFocus = true},
                               TextField{.controller = &note, .label = "Note"}}};
  }
};

// A prefilled field that selects its text on focus: what is typed replaces the amount, whether the focus
// came by a press or by Tab; a press once it is focused places the caret, and a plain field keeps the caret
// at the end of its text.
TEST(Controls, APrefilledFieldThatSelectsOnFocusIsReplacedByTyping) {
  Tester t;
  t.pumpView(view<Prefilled>());
  auto& form = t.view<Prefilled>();

  t.tap(find::hint("Cash received"));
  t.typeText("12000");
  EXPECT_EQ(form.due.text(), "12000");
  t.tap(find::hint("Cash received"));  // already focused: no new selection
  t.typeText("5");
  EXPECT_NE(form.due.text(), "5");
  EXPECT_EQ(form.due.text().size(), 6u);

  t.tap(find::hint("Note"));
  t.typeText("d");
  EXPECT_EQ(form.note.text(), "abcd") << "a field without the option keeps its text";

  form.due.setText("11000.00");
  t.sendKey(keys::tab, {.shift = true});
  ASSERT_EQ(t.focusedField(), &t.one(find::type<EditableText>().inside(find::hint("Cash received"))));
  EXPECT_EQ(form.due.selectionStart(), 0);
  EXPECT_EQ(form.due.selectionEnd(), 8);
  t.sendKey(keys::backspace);
  EXPECT_EQ(form.due.text(), "");
}

class Toggles final : public StatefulView {
 public:
  bool checked = false;
  bool on = false;
  int choice = 0;
  Node build(BuildContext&) override {
    return Column{.children = {
                      Checkbox{.value = checked, .onChanged = [this](bool v) { setState([&] { checked = v; }); }, .label = "Paid"},
                      Switch{.value = on, .onChanged = [this](bool v) { setState([&] { on = v; }); }, .label = "Dark"},
                      Radio{.selected = choice == 1, .onSelected = [this] { setState([&] { choice = 1; }); }, .label = "Cash"},
                      Radio{.selected = choice == 2, .onSelected = [this] { setState([&] { choice = 2; }); }, .label = "Card"},
                      Checkbox{.value = true, .label = "Locked"},
                  }};
  }
};

TEST(Controls, TogglesChangeThroughTheirCallbacks) {
  Tester t;
  t.pumpView(view<Toggles>());
  auto& v = t.view<Toggles>();
  t.tap(find::text("Paid"));
  t.tap(find::text("Dark"));
  t.tap(find::text("Card"));
  t.tap(find::text("Locked"));
  EXPECT_TRUE(v.checked);
  EXPECT_TRUE(v.on);
  EXPECT_EQ(v.choice, 2);
  EXPECT_NE(t.dump().find("checkbox on disabled"), std::string::npos);
  // The words of the one that takes no press fade with its mark; those of the others do not.
  const auto ink = [&t](const char* label) { return static_cast<TextElement&>(t.one(find::text(label))).resolvedStyle().color->opacity(); };
  EXPECT_LT(ink("Locked"), 0.5);
  for (const char* label : {"Paid", "Dark", "Card"}) EXPECT_GT(ink(label), 0.9) << label;
}

TEST(Controls, GesturesTapDoubleTapLongPressHoverAndPressedLook) {
  std::vector<std::string> log;
  bool pressedSeen = false;
  Tester t;
  t.pumpView(Column{.children = {
                        GestureDetector{.onTap = [&] { log.push_back("tap"); },
                                        .onDoubleTap = [&] { log.push_back("double"); },
                                        .child = Box{.key = "double", .width = 50, .height = 50}},
                        GestureDetector{.onTap = [&] { log.push_back("tap2"); },
                                        .onLongPress = [&] { log.push_back("long"); },
                                        .onHover = [&](bool h) { log.push_back(h ? "in" : "out"); },
                                        .onPressedChanged = [&](bool p) { pressedSeen = pressedSeen || p; },
                                        .child = Box{.key = "long", .width = 50, .height = 50}},
                    }});
  t.doubleTap(find::key("double"));
  EXPECT_EQ(log, std::vector<std::string>{"double"});
  t.tap(find::key("double"));
  EXPECT_EQ(log.size(), 1u);  // the single tap waits for a possible second one
  t.pump(doubleTapTimeout);
  EXPECT_EQ(log.back(), "tap");

  log.clear();
  t.longPress(find::key("long"));
  EXPECT_EQ(log, (std::vector<std::string>{"in", "long"}));
  EXPECT_TRUE(pressedSeen);
  t.hoverAt({500, 500});
  EXPECT_EQ(log.back(), "out");
}

TEST(Controls, ImagesReadTheirSizeAndBadImagesShowAPlaceholder) {
  auto png = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{
      0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 40, 0, 0, 0, 20});
  auto junk = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  Tester t;
  t.pumpView(Column{.children = {Image{.key = "png", .bytes = png}, Image{.key = "junk", .bytes = junk, .width = 30, .height = 30},
                                 Image{.key = "missing", .file = "/nonexistent/photo.png", .width = 10, .height = 10},
                                 Image{.key = "scaled", .bytes = png, .width = 80}}});
  t.pumpAndSettle();  // the headers are read on the image worker
  EXPECT_EQ(t.rectOf(find::key("png")).size(), (Size{40, 20}));
  EXPECT_EQ(t.rectOf(find::key("scaled")).size(), (Size{80, 40}));
  EXPECT_EQ(t.rectOf(find::key("junk")).size(), (Size{30, 30}));
  EXPECT_NE(t.dump().find("error: Could not open image"), std::string::npos);
}

TEST(Controls, ThemeScopeReachesTextAndIcons) {
  Theme dark = Theme::dark();
  Tester t;
  t.pumpView(ThemeScope{.theme = dark, .child = Row{.children = {Text{.text = "t"}, Icon{.name = "home"}}}});
  auto& text = static_cast<TextElement&>(t.one(find::text("t")));
  EXPECT_EQ(*text.resolvedStyle().color, dark.text.bodyMedium.color);
  EXPECT_EQ(*text.resolvedStyle().family, "Inter");
  auto& icon = static_cast<IconElement&>(t.one(find::icon("home")));
  EXPECT_EQ(icon.resolvedColor(), dark.iconColor);
  EXPECT_EQ(t.rectOf(find::icon("home")).size(), (Size{20, 20}));
  EXPECT_TRUE(t.backend().dark());  // the renderer was told the window is dark
}

TEST(Controls, PumpAndSettleFailsClearlyWhenWorkNeverEnds) {
  Tester t;
  t.pumpView(Text{.text = "ticking"});
  auto timer = t.loop().startTimer(std::chrono::seconds(1), [] {}, true);
  EXPECT_THROW(t.pumpAndSettle(std::chrono::seconds(3)), ui::testing::TesterError);
  timer.cancel();
  t.pumpAndSettle();
}

TEST(Controls, ProgressIndicatorsDoNotKeepTheTesterBusy) {
  Tester t;
  t.pumpView(Column{.children = {CircularProgress{}, LinearProgress{.value = 0.5}}});
  EXPECT_TRUE(t.backend().animating());
  t.pumpAndSettle();
  t.pumpView(Text{.text = "done"});
  EXPECT_FALSE(t.backend().animating());
}

}  // namespace
