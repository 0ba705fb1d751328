/*
 * Drives the pickers and form fields through a headless tester and checks what they show and
 * report. A test builds a view, sends taps, keys, text or raw pointer events, pumps frames so the
 * change reaches the tree, then looks at the texts on screen, the recorded callbacks or the answer
 * of a dialog. The pure rules behind the widgets (filtering, slider values, colour conversion) are
 * called directly, without a view. The dropdown tests share one list of countries, whose order and
 * disabled entry their expectations rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"
#include "ui/canvas.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// The tests depend on the order and on each entry's peculiarity: "euro" is found only in
// Portugal's search text, "kingdom" in Spain only through its subtitle, the disabled entry stands
// between two that can be chosen, and the last label holds the same words as the third in reverse.
// Changing an entry changes what several tests expect.
std::vector<DropdownOption> countries() {
  return {{.value = "pt", .label = "Portugal", .searchText = "351 eur euro"},
          {.value = "es", .label = "Spain", .subtitle = "Kingdom of Spain"},
          {.value = "gb", .label = "United Kingdom", .enabled = false},
          {.value = "uk", .label = "Kingdom United"}};
}

TEST(Pickers, FilterMatchesTheTrimmedQueryAsOnePieceOfLabelSubtitleAndSearchText) {
  auto labels = [](const std::vector<DropdownOption>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o.label);
    return out;
  };
  // The spaces round the query are dropped and case is ignored, so "  EURO " finds "351 eur euro".
  EXPECT_EQ(labels(filterOptions(countries(), "  EURO ")), (std::vector<std::string>{"Portugal"}));
  // "Kingdom United" has both words but not this phrase, so it stays out. The disabled option is
  // still listed: filtering does not look at whether an option can be chosen.
  EXPECT_EQ(labels(filterOptions(countries(), "united kingdom")), (std::vector<std::string>{"United Kingdom"}));
  // Matches keep the order of the list, whichever of the label or the subtitle matched.
  EXPECT_EQ(labels(filterOptions(countries(), "kingdom")),
            (std::vector<std::string>{"Spain", "United Kingdom", "Kingdom United"}));
  EXPECT_EQ(filterOptions(countries(), "").size(), 4u);
  // Only the outer spaces are dropped; the one inside the label counts, so the joined words match
  // nothing.
  EXPECT_TRUE(filterOptions(countries(), "unitedkingdom").empty());
}

TEST(Pickers, SearchableFieldPicksInASheetOnPhonesAndADialogElsewhere) {
  // The two widths lie on either side of the limit: 479 gives the sheet and 480 already the
  // dialog. Everything else must work alike in both, so the whole exchange runs once for each.
  for (double width : {479.0, 480.0}) {
    Tester t({width, 800});
    std::vector<std::optional<std::string>> changes;
    t.pumpView(Box{.padding = EdgeInsets::all(16),
                   .child = Column{.children = {SearchableDropdownField{.options = countries(),
                                                                        .value = "pt",
                                                                        .onChanged = [&](const auto& v) { changes.push_back(v); },
                                                                        .labelText = "Country"}}}});
    EXPECT_TRUE(t.exists(find::text("Portugal")));
    t.tap(find::text("Portugal"));
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(find::type<SheetHandle>()), width < 480) << width;
    EXPECT_TRUE(t.exists(find::icon("check_circle"))) << "the chosen option is marked";
    // Leaves Spain, United Kingdom and Kingdom United in the list; Portugal then remains only as
    // the text of the field beneath.
    t.enterText(find::hint("Search options"), "kingdom");
    t.pump();
    EXPECT_EQ(t.count(find::text("Portugal")), 1u) << "only the field itself still shows it";
    t.tap(find::text("United Kingdom"));  // disabled: nothing happens
    t.pumpAndSettle();
    EXPECT_TRUE(changes.empty());
    t.tap(find::text("Spain"));
    t.pumpAndSettle();
    EXPECT_EQ(changes, (std::vector<std::optional<std::string>>{"es"}));
    // The view is not rebuilt with a new value, so this text comes from the choice the field
    // itself keeps, although it was given "pt".
    EXPECT_TRUE(t.exists(find::text("Spain")));
    EXPECT_FALSE(t.exists(find::hint("Search options")));
  }
}

// Without the pointer: Tab stops on the field, Enter opens the picker, Tab and the arrows move through
// the entries (a disabled one is skipped) and Enter picks; Enter in the search takes the first entry that
// can be chosen.
TEST(Pickers, TheSearchablePickerWorksByKeyboard) {
  Tester t({1280, 800});
  std::vector<std::optional<std::string>> changes;
  t.pumpView(Column{.children = {SearchableDropdownField{.options = countries(), .value = "pt",
                                                         .onChanged = [&](const auto& v) { changes.push_back(v); },
                                                         .labelText = "Country"}}});
  // Gives an empty string when nothing has the focus, so a lost focus fails as a readable
  // comparison and not as a null pointer.
  auto focused = [&] {
    const FocusNode* node = t.engine().focus().primaryFocus();
    return node ? node->debugLabel() : std::string();
  };
  t.sendKey(keys::tab);
  EXPECT_EQ(focused(), "Country");
  // The focus ring goes round the outline under the label that sits on it: no box is drawn over the
  // label's text once it is painted.
  t.pump();
  const Rect label = t.rectOf(find::text("Country"));
  // A point three quarters down the label, at its middle: for a label 16 high starting at 4 it is
  // at 16. A box covering this point would run across the label's text.
  const Offset onOutline{label.center().x, label.y + label.height * 0.75};
  const auto ops = ui::testing::recordPaint(t).ops();
  std::optional<std::size_t> text, lastBox;
  // The operations come in paint order, so a higher index lies on top of a lower one.
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // The label is recognised by its position and not by its text, with half a unit of tolerance
    // for rounding.
    if (ops[i].kind == ui::testing::RecordedOp::Kind::text && std::abs(ops[i].textOrigin.x - label.x) < 0.5 &&
        std::abs(ops[i].textOrigin.y - label.y) < 0.5) {
      text = i;
    }
    // Overwritten by each later match, so after the loop it names the topmost box over that point.
    if (ops[i].kind == ui::testing::RecordedOp::Kind::box && ops[i].bounds().contains(onOutline)) lastBox = i;
  }
  // Both indexes are dereferenced next, so the test has to stop here if either was not found.
  ASSERT_TRUE(text && lastBox) << "the label or the outline is not painted";
  EXPECT_GT(*text, *lastBox) << "the focus ring is drawn across the field's label";
  t.sendKey(keys::enter);
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::hint("Search options")));
  // The search has the focus when the picker opens; one Tab leaves it for the first entry.
  t.sendKey(keys::tab);
  EXPECT_EQ(focused(), "Portugal");
  t.sendKey(keys::arrowDown);
  EXPECT_EQ(focused(), "Spain");
  // United Kingdom follows Spain in the list but is disabled, so the arrow goes on to the entry
  // after it.
  t.sendKey(keys::arrowDown);
  EXPECT_EQ(focused(), "Kingdom United");
  t.sendKey(keys::arrowUp);
  EXPECT_EQ(focused(), "Spain");
  t.sendKey(keys::enter);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::hint("Search options")));
  EXPECT_EQ(changes, (std::vector<std::optional<std::string>>{"es"}));

  // The focus is back on the field, which Enter opens again.
  EXPECT_EQ(focused(), "Country");
  t.sendKey(keys::enter);
  t.pumpAndSettle();
  // "united" matches the disabled United Kingdom first and Kingdom United second. Enter must pass
  // over the first, which is why "uk" is reported and not "gb".
  t.enterText(find::hint("Search options"), "united");
  t.sendKey(keys::enter);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::hint("Search options")));
  EXPECT_EQ(changes, (std::vector<std::optional<std::string>>{"es", "uk"}));
}

TEST(Pickers, SearchCanBeClearedAndValuesCompareByTheGivenRule) {
  Tester t({1280, 800});
  std::vector<std::optional<std::string>> changes;
  // With a missing value on either side, the two are equal only if both are missing. Otherwise the
  // form of std::equal that takes both ends is used, which also returns false for different
  // lengths, so "e" does not pass for "es".
  auto sameIgnoringCase = [](const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a == b;
    return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                      [](char x, char y) { return std::tolower(x) == std::tolower(y); });
  };
  // Builds the same field anew for each pump, so that only the value differs between the two.
  auto field = [&](std::string value) {
    return SearchableDropdownField{.options = countries(), .value = value,
                                   .onChanged = [&](const auto& v) { changes.push_back(v); },
                                   .labelText = "Country", .compareValues = sameIgnoringCase};
  };
  t.pumpView(field("ES"));
  EXPECT_TRUE(t.exists(find::text("Spain")));  // "ES" is the same value as "es"
  t.pumpView(field("es"));                     // the same value again: the field keeps its own
  t.tap(find::text("Spain"));
  t.pumpAndSettle();
  // The mark in the list follows the given comparison or the field's value, and must be there
  // after both pumps.
  EXPECT_TRUE(t.exists(find::icon("check_circle")));
  // The clear button exists only while there is a query: absent here, present after "euro", and
  // gone again once it was pressed.
  EXPECT_FALSE(t.exists(find::tooltip("Clear search")));
  t.enterText(find::hint("Search options"), "euro");
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Kingdom United")));
  t.tap(find::tooltip("Clear search"));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Kingdom United")));
  EXPECT_FALSE(t.exists(find::tooltip("Clear search")));
  t.tap(find::tooltip("Close"));
  t.pumpAndSettle();
  // Neither a new value from outside nor closing the picker without a choice is reported as a
  // change.
  EXPECT_TRUE(changes.empty());
}

TEST(Pickers, FormValidatesEveryFieldAndResetsThem) {
  FormController form;  // outlives the tester's fields
  Tester t;
  // A returned text is the error to show; an empty optional means the value is accepted.
  auto required = [](const std::optional<std::string>& v) -> std::optional<std::string> {
    if (!v) return "Choose one";
    return std::nullopt;
  };
  // The first field starts empty and the second with "es", so the first validation fails for one
  // field only and the errors can be counted.
  t.pumpView(Form{.controller = &form,
                  .child = Column{.children = {SearchableDropdownField{.key = "a", .options = countries(), .labelText = "First", .validator = required},
                                               SearchableDropdownField{.key = "b", .options = countries(), .value = "es",
                                                                       .labelText = "Second", .clearable = true, .validator = required}}}});
  EXPECT_EQ(form.fieldCount(), 2u);
  EXPECT_FALSE(form.validate());
  t.pump();
  EXPECT_EQ(t.count(find::text("Choose one")), 1u);
  // Only the second field is clearable, so this tooltip is unique. After it both fields are empty
  // and both must fail.
  t.tap(find::tooltip("Clear"));
  t.pump();
  // Validation must not stop at the first failing field; if it did, only one message would be
  // counted below.
  EXPECT_FALSE(form.validate());
  t.pump();
  EXPECT_EQ(t.count(find::text("Choose one")), 2u) << "every field shows its error";
  form.reset();
  t.pump();
  EXPECT_EQ(t.count(find::text("Choose one")), 0u);
  // The reset puts back the value the field started with, not an empty one: the cleared "es" is
  // Spain again.
  EXPECT_TRUE(t.exists(find::text("Spain")));
}

TEST(Pickers, DatePickerKeepsToItsBounds) {
  using namespace std::chrono;
  Tester t;
  t.pumpView(Center{.child = Text{.text = "Home"}});
  // The range runs over a month's end, so the lower bound is tried in March and the upper one in
  // April.
  DatePickerOptions options{.initial = 2026y / March / 10, .first = 2026y / March / 5, .last = 2026y / April / 2};
  // The dialog opens from the element showing "Home", and its answer becomes ready only once a day
  // is accepted. Until then ready() tells that a tap was refused.
  auto picked = showDatePicker(t.one(find::text("Home")), options);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("March 2026")));
  t.tap(find::text("4"));  // before the first day
  t.pumpAndSettle();
  EXPECT_FALSE(picked.ready());
  t.tap(find::tooltip("Next month"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("April 2026")));
  t.tap(find::text("3"));  // after the last
  t.pumpAndSettle();
  EXPECT_FALSE(picked.ready());
  // The last day itself belongs to the range, so this tap is accepted and closes the question.
  t.tap(find::text("2"));
  t.pumpAndSettle();
  ASSERT_TRUE(picked.ready());
  EXPECT_EQ(picked.get(), Date(2026y / April / 2));
}

TEST(Pickers, SliderSnapsToDivisionsAndStepperKeepsItsBounds) {
  // Four divisions of 0 to 100 give steps of 25. The fraction 0.4 is 40, which is 10 from 50 and
  // 15 from 25, so it goes to 50; 0.3 is 30 and goes to 25.
  EXPECT_DOUBLE_EQ(sliderValue({.min = 0, .max = 100, .divisions = 4}, 0.4), 50);
  EXPECT_DOUBLE_EQ(sliderValue({.min = 0, .max = 100, .divisions = 4}, 0.3), 25);
  // A fraction past the end is held at 1, which gives the maximum, 20. Without divisions nothing
  // is rounded.
  EXPECT_DOUBLE_EQ(sliderValue({.min = 10, .max = 20}, 1.5), 20);
  Tester t({400, 300});
  double level = 0;
  t.pumpView(Column{.children = {Slider{.value = 0, .min = 0, .max = 100, .divisions = 10,
                                        .onChanged = [&](double v) { level = v; }}}});
  const Rect track = t.rectOf(find::type<Canvas>());
  // The scale starts 10 inside the canvas and ends 10 before its right edge, hence the width less
  // 20 below. The press is at its very start, value 0.
  t.engine().dispatchPointer({.kind = PointerKind::down, .position = {track.x + 10, track.center().y}});
  t.engine().dispatchPointer({.kind = PointerKind::move, .position = {track.x + 20, track.center().y}});
  // 62 % of the scale is 62, and ten divisions of 0 to 100 make that 60.
  t.engine().dispatchPointer({.kind = PointerKind::move, .position = {track.x + 10 + (track.width - 20) * 0.62, track.center().y}});
  t.engine().dispatchPointer({.kind = PointerKind::up, .position = {track.x + 10 + (track.width - 20) * 0.62, track.center().y}});
  EXPECT_DOUBLE_EQ(level, 60) << "dragged to 62 % of the track, snapped to a tenth";
  double value = 1;
  t.pumpView(Center{.child = NumberStepper{.value = value, .min = 0, .max = 2, .onChanged = [&](double v) { value = v; }}});
  t.tap(find::tooltip("Decrease"));
  EXPECT_DOUBLE_EQ(value, 0);
  // The stepper is given 2, while `value` is still 0 from the step before. A callback of any kind
  // would overwrite that 0, so its staying shows that none ran.
  t.pumpView(Center{.child = NumberStepper{.value = 2, .min = 0, .max = 2, .onChanged = [&](double v) { value = v; }}});
  t.tap(find::tooltip("Increase"));
  EXPECT_DOUBLE_EQ(value, 0) << "at the maximum the + does nothing";
}

TEST(Pickers, RangeTimeAndColourPickersAnswerWhatWasChosen) {
  using namespace std::chrono;
  Tester t;
  t.pumpView(Center{.child = Text{.text = "Home"}});
  DatePickerOptions month{.initial = 2026y / June / 1};
  auto range = showDateRangePicker(t.one(find::text("Home")), month);
  t.pumpAndSettle();
  // Two taps make the range: the first does not finish it, and the second, although earlier,
  // becomes its start.
  t.tap(find::text("20"));
  t.tap(find::text("12"));  // before the first tap: the range is ordered
  t.pumpAndSettle();
  ASSERT_TRUE(range.ready());
  EXPECT_EQ(range.get(), (DateRange{2026y / June / 12, 2026y / June / 20}));

  auto time = showTimePicker(t.one(find::text("Home")), {.initial = {9, 55}});
  t.pumpAndSettle();
  // The first "Increase" belongs to the hours and the last to the minutes, so 9:55 becomes 10:55:
  // the minutes neither pass their end nor carry into the hour.
  t.tap(find::tooltip("Increase").first());
  t.tap(find::tooltip("Increase").last());  // 55 + 5 is past the last minute: stays
  t.pump();
  t.tap(find::text("Select"));
  t.pumpAndSettle();
  ASSERT_TRUE(time.ready());
  EXPECT_EQ(time.get(), (TimeOfDay{10, 55}));

  // The conversion to HSV and back must be exact for each of these. Grey, black and white have no
  // saturation and so no hue of their own, which is where a division by the colour range would go
  // wrong.
  for (Color c : {Color::rgb(0x2563EB), Color::rgb(0xEF4444), Color::rgb(0x10B981), Color::rgb(0x808080), black, white}) {
    EXPECT_EQ(fromHsv(toHsv(c)), c) << c.hex();
  }
  EXPECT_NEAR(toHsv(Color::rgb(0x00FF00)).hue, 120, 1e-9);
  auto colour = showColorPicker(t.one(find::text("Home")), {.initial = Color::rgb(0xEF4444), .presets = {Color::rgb(0x10B981)}});
  t.pumpAndSettle();
  // A preset is found by its hex code as tooltip. The picker starts with another colour, so the
  // answer shows that the preset was taken over.
  t.tap(find::tooltip("#10B981"));
  t.pump();
  t.tap(find::text("Select"));
  t.pumpAndSettle();
  ASSERT_TRUE(colour.ready());
  EXPECT_EQ(colour.get(), Color::rgb(0x10B981));
}

TEST(Pickers, AutocompleteListsSuggestionsUnderTheFieldAndTakesTheChosenOne) {
  Tester t;
  std::string picked;
  const std::vector<std::string> cities{"Lisbon", "Lille", "Lima", "Porto"};
  t.pumpView(Column{.children = {Autocomplete{.hint = "City",
                                              .suggestions = [&](const std::string& q) {
                                                std::vector<std::string> out;
                                                for (const auto& c : cities) {
                                                  // Searching backwards from position 0 can only match
                                                  // at the start, so this is a prefix test: "Li" keeps
                                                  // Lisbon, Lille and Lima. It is case sensitive, and
                                                  // an empty query would keep all four.
                                                  if (c.rfind(q, 0) == 0) out.push_back(c);
                                                }
                                                return out;
                                              },
                                              .onSelected = [&](const std::string& s) { picked = s; }}}});
  t.enterText(find::hint("City"), "Li");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Lisbon")));
  EXPECT_TRUE(t.exists(find::text("Lima")));
  EXPECT_FALSE(t.exists(find::text("Porto")));
  t.tap(find::text("Lima"));
  t.pump();
  EXPECT_EQ(picked, "Lima");
  // Choosing closes the list, so the suggestions not taken are gone as well.
  EXPECT_FALSE(t.exists(find::text("Lisbon")));
  EXPECT_EQ(t.count(find::text("Lima")), 1u) << "the field now holds it";
}

}  // namespace

namespace {

// The fields differ in what could stretch them: an icon alone, an icon with a button of size 36,
// and neither. The button must fit within the height that the plain field has anyway.
TEST(Fields, TextFieldsOfOneKindHaveOneHeightWhateverTheirPrefixOrSuffix) {
  ui::testing::Tester t;
  t.pumpView(ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                        .children = {ui::TextField{.key = "plain", .label = "Email", .prefixIcon = "mail_outline"},
                                     ui::TextField{.key = "eye",
                                                   .label = "Password",
                                                   .suffix = ui::IconButton{.icon = "visibility", .onPressed = [] {}, .size = 36},
                                                   .prefixIcon = "lock_outline",
                                                   .obscured = true},
                                     ui::TextField{.key = "bare", .hint = "Search"}}});
  namespace find = ui::testing::find;
  const double plain = t.rectOf(find::key("plain")).height;
  EXPECT_DOUBLE_EQ(t.rectOf(find::key("eye")).height, plain);
  // Without a label there is no room kept for it above the border: 8 less.
  EXPECT_DOUBLE_EQ(t.rectOf(find::key("bare")).height, plain - 8);
}

}  // namespace
