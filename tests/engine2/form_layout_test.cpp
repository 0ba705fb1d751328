// Forms that do not move under the pointer and show what stops them: measured on the element tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/tester.hpp"
#include "ui/form_errors.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/sidebar.hpp"
#include "ui/step_page.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using ui::testing::Finder;
using ui::testing::Tester;
namespace find = ui::testing::find;

// Gives an empty string when nothing has the focus, so a comparison with a label fails as an
// ordinary expectation instead of reading through null.
std::string focusedLabel(Tester& t) {
  const FocusNode* node = t.focused();
  return node ? node->debugLabel() : std::string();
}

// The key belongs to the whole field, while the focus is held by the EditableText inside it. The
// cast is to a reference, so an element of another kind throws and ends the test.
bool fieldFocused(Tester& t, const std::string& key) {
  return dynamic_cast<EditableElement&>(t.one(find::type<EditableText>().inside(find::key(key)))).focused();
}

// The element's rectangle lies inside the scroll view keyed `scroll`.
bool shownIn(Tester& t, const Finder& target, const std::string& scroll) {
  // Looks at top and bottom alone, with half a pixel of slack for rounding; a target cut off at
  // the side still counts as shown.
  const Rect view = t.rectOf(find::key(scroll));
  const Rect r = t.rectOf(target);
  return r.y >= view.y - 0.5 && r.bottom() <= view.bottom() + 0.5;
}

TEST(FormLayout, ButtonsOfOneSizeStandEquallyHighWhateverTheirFill) {
  for (const Theme& theme : {Theme::light(), Theme::dark()}) {
    Tester t;
    auto on = [] {};
    // The row mixes what could change a button's height: an icon or none, the three variants, no
    // onPressed, and the loading state.
    t.pumpView(ThemeScope{.theme = theme,
                          .child = Row{.gap = 8,
                                       .children = {Button{.key = "filled", .label = "Send materials", .icon = "local_shipping", .onPressed = on},
                                                    Button{.key = "tonal", .label = "Accept", .variant = ButtonVariant::tonal, .onPressed = on},
                                                    Button{.key = "outlined", .label = "Record a cost", .icon = "receipt_long",
                                                           .variant = ButtonVariant::outlined, .onPressed = on},
                                                    Button{.key = "disabled", .label = "Reject", .variant = ButtonVariant::outlined},
                                                    Button{.key = "busy", .label = "Permanent delete", .onPressed = on, .loading = true}}}});
    // The filled button is the measure for the other four, which must match its height and its top
    // exactly.
    const double height = t.rectOf(find::key("filled")).height;
    EXPECT_GE(height, 48);
    for (const char* key : {"tonal", "outlined", "disabled", "busy"}) {
      EXPECT_EQ(t.rectOf(find::key(key)).height, height) << key << (theme.isDark() ? " dark" : " light");
      EXPECT_EQ(t.rectOf(find::key(key)).y, t.rectOf(find::key("filled")).y) << key;
    }
  }
}

// A label longer than its button's room wraps inside the button's box (the compact dialog's picker of a
// dish ran past the dialog's edge); one that fits leaves its button as wide and as high as in a row that
// gives it all the room it asks.
TEST(FormLayout, AButtonsLongLabelWrapsInsideItsBoxAndOneThatFitsKeepsItsSize) {
  Tester t({420, 600});
  auto on = [] {};
  const std::string longLabel = "From the menu (its stock and cost follow it)";
  // Three kinds of room: "long" is stretched to the 260 of the column, "short" may be narrower
  // because Align loosens the width, and "free" lies in a sideways scroll that sets no limit.
  // "free" shows the size the same button takes when nothing presses on it.
  t.pumpView(Align{
      .alignment = alignment::topLeft,
      .child = SizedBox{
          .width = 260,
          .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = {Button{.key = "long", .label = longLabel, .icon = "restaurant_menu",
                                              .variant = ButtonVariant::outlined, .onPressed = on},
                                       Align{.alignment = alignment::centerLeft,
                                             .child = Button{.key = "short", .label = "Save", .icon = "check", .onPressed = on}},
                                       Scroll{.axes = ScrollAxes::horizontal,
                                              .child = Button{.key = "free", .label = "Save", .icon = "check", .onPressed = on}}}}}});
  const Rect button = t.rectOf(find::key("long"));
  const Rect label = t.rectOf(find::type<Text>().inside(find::key("long")));
  const auto& text = dynamic_cast<const TextElement&>(t.one(find::type<Text>().inside(find::key("long"))));
  EXPECT_FALSE(text.textLayout().truncated);
  // Two lines together with no truncation mean the label wrapped; a label cut to one line would
  // keep within the box as well.
  EXPECT_GE(text.textLayout().lines, 2);
  EXPECT_LE(button.right(), 260.5);
  EXPECT_GE(label.x, button.x);
  EXPECT_LE(label.right(), button.right());
  EXPECT_LE(label.bottom(), button.bottom());
  // Same label and icon in both, so any difference would come from the room they are given.
  EXPECT_EQ(t.rectOf(find::key("short")).size(), t.rectOf(find::key("free")).size());
  EXPECT_EQ(dynamic_cast<const TextElement&>(t.one(find::type<Text>().inside(find::key("short")))).textLayout().lines, 1);
}

TEST(FormLayout, LabelledFieldsOfEveryKindInOneRowShareTheirTopAndHeight) {
  const std::vector<DropdownOption> types{{.value = "nrc", .label = "National ID"}, {.value = "passport", .label = "Passport"}};
  for (double width : {1280.0, 420.0}) {
    // Declared before the tester and so destroyed after it: the field in the tree keeps a pointer
    // to this controller.
    TextController number;
    Tester t({width, 720});
    // The row aligns its children at the start and does not stretch them, so equal heights must
    // come from the fields themselves.
    t.pumpView(Box{.padding = EdgeInsets::all(16),
                   .child = Row{.gap = 12,
                                .crossAxisAlignment = CrossAxisAlignment::start,
                                .children = {Expanded{.child = Box{.key = "type", .child = Dropdown{.value = "nrc", .options = types, .label = "Type"}}},
                                             Expanded{.child = Box{.key = "number", .child = TextField{.controller = &number, .label = "Number"}}},
                                             Expanded{.child = Box{.key = "unit", .child = SearchableDropdownField{.options = types,
                                                                                                                  .labelText = "Unit"}}}}}});
    const Rect type = t.rectOf(find::key("type"));
    for (const char* key : {"number", "unit"}) {
      const Rect other = t.rectOf(find::key(key));
      EXPECT_EQ(other.y, type.y) << key << " at " << width;
      // The height may differ by one pixel, the top not at all.
      EXPECT_NEAR(other.height, type.height, 1) << key << " at " << width;
    }
    // The shown texts sit on one line across the row.
    const Rect chosen = t.rectOf(find::text("National ID"));
    const Rect typed = t.rectOf(find::type<EditableText>());
    EXPECT_NEAR(chosen.center().y, typed.center().y, 1) << width;
    // Filling the text field, which floats its label, moves nothing.
    const Rect field = t.rectOf(find::key("number"));
    t.enterText(find::type<EditableText>(), "AB123");
    t.pumpAndSettle();
    EXPECT_EQ(t.rectOf(find::key("number")), field) << width;
    EXPECT_EQ(t.rectOf(find::type<EditableText>()).y, typed.y) << width;
  }
}

TEST(FormLayout, SelectingASidebarEntryChangesNoEntrysBox) {
  // The four entries are the same in every build apart from which one is active; -1 matches no
  // index and leaves none active.
  auto bar = [](int active) {
    std::vector<SidebarItem> items;
    for (int i = 0; i < 4; ++i) {
      items.push_back({.key = Key("item-" + std::to_string(i)), .icon = "home", .label = "Entry " + std::to_string(i),
                       .description = "What entry " + std::to_string(i) + " holds", .active = i == active});
    }
    return Sidebar{.sections = {{.title = "Console", .items = std::move(items)}}};
  };
  for (const Theme& theme : {Theme::light(), Theme::dark()}) {
    Tester t({1280, 720});
    t.pumpView(ThemeScope{.theme = theme, .child = bar(0)});
    // Settling before measuring keeps a selection effect still under way out of the rectangles.
    t.pumpAndSettle();
    std::vector<Rect> before;
    // The reference is taken with entry 0 active, so the later builds also show that losing the
    // selection changes no box.
    for (int i = 0; i < 4; ++i) before.push_back(t.rectOf(find::key("item-" + std::to_string(i))));
    for (int active : {1, 3, -1}) {
      t.pumpView(ThemeScope{.theme = theme, .child = bar(active)});
      t.pumpAndSettle();
      // The boxes must match exactly although the active entry drops its description: its height
      // cannot depend on that line being there.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(t.rectOf(find::key("item-" + std::to_string(i))), before[std::size_t(i)]) << active << " " << i;
      // With 1 or -1 active the description of entry 3 is there; with 3 active it is gone.
      EXPECT_EQ(t.exists(find::text("What entry 3 holds")), active != 3) << "the active entry shows no description";
    }
  }
}

TEST(FormLayout, ATextKeepsTheRoomOfItsLeastLinesWhenEmpty) {
  Tester t;
  // All four use size 13, so their heights differ by their lines and not by the font.
  t.pumpView(Column{.children = {Text{.key = "empty", .style = {.size = 13}, .minLines = 1},
                                 Text{.key = "line", .text = "Chosen: Ann Banda", .style = {.size = 13}, .minLines = 1},
                                 Text{.key = "two", .style = {.size = 13}, .minLines = 2},
                                 Text{.key = "none", .style = {.size = 13}}}});
  const double line = t.rectOf(find::key("line")).height;
  EXPECT_GT(line, 0);
  EXPECT_EQ(t.rectOf(find::key("empty")).height, line);
  // Compared with one and a half lines and not two, so that spacing between lines does not decide
  // the result.
  EXPECT_GT(t.rectOf(find::key("two")).height, line * 1.5);
}

TEST(FormLayout, ASpacerBesideAShortFlexibleReachesTheFarEnd) {
  Tester t({1000, 200});
  // The fixed boxes take 210 and the three gaps 30, which leaves 760 for the Flexible and the
  // Spacer. The short text does not use up its half of 380, and the Spacer has to take what it
  // leaves, or "actions" would stop short of 1000.
  t.pumpView(Row{.key = "bar",
                 .gap = 10,
                 .children = {Flexible{.child = Text{.text = "Tenants"}}, SizedBox{.width = 90, .height = 20}, Spacer{},
                              SizedBox{.key = "actions", .width = 120, .height = 40}}});
  EXPECT_DOUBLE_EQ(t.rectOf(find::key("actions")).right(), 1000);
  // A Flexible too long for its share is still cut to it.
  t.pumpView(Row{.children = {Flexible{.child = SizedBox{.key = "long", .width = 900}}, Spacer{},
                              SizedBox{.key = "end", .width = 100}}});
  // 1000 less the fixed 100 leaves 900, shared equally: 450 for the child that asks for 900.
  EXPECT_DOUBLE_EQ(t.rectOf(find::key("long")).width, 450);
  EXPECT_DOUBLE_EQ(t.rectOf(find::key("end")).right(), 1000);
}

// A wizard's body at `step` of three: its page in the shared page area, Back from the second step, and
// Next, or Save on the last.
Node wizardAt(BuildContext& context, int step) {
  Nodes fields;
  // The middle step has two fields and the others seven, so a page that shrank to its content
  // would pull the buttons up on step 1.
  for (int i = 0; i < (step == 1 ? 2 : 7); ++i) fields.push_back(SizedBox{.height = 56, .child = Text{.text = "Field " + std::to_string(i)}});
  Nodes buttons;
  if (step > 0) buttons.push_back(Button{.key = "back", .label = "Back", .onPressed = [] {}});
  // Pushes the forward button to the right edge whether or not Back is there.
  buttons.push_back(Spacer{});
  // The last step changes both key and label, so a finder has to choose "save" or "next" by the
  // step.
  buttons.push_back(Button{.key = step == 2 ? "save" : "next", .label = step == 2 ? "Save" : "Next", .onPressed = [] {}});
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = "New herd"},
                             stepPage(context, step, Column{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}),
                             Row{.gap = 8, .children = std::move(buttons)}}};
}

TEST(FormLayout, AWizardsButtonsKeepTheirPlaceFromStepToStep) {
  for (Size window : {Size{1280, 720}, Size{420, 820}}) {
    // Where each step's buttons stand, the step shown in a dialog of its own.
    auto buttonsAt = [window](int step) {
      // A fresh tester for each step, so no position can be carried over from the step before.
      Tester t(window);
      t.pumpView(Center{.child = Text{.text = "Home"}});
      auto pending = showResponsiveDialog<int>(t.one(find::text("Home")), {},
                                               [step](BuildContext& c) -> Node { return wizardAt(c, step); });
      t.pumpAndSettle();
      const Rect forward = t.rectOf(find::key(step == 2 ? "save" : "next"));
      // Step 0 has no Back button; its empty Rect only fills the pair and is not compared.
      const Rect back = step > 0 ? t.rectOf(find::key("back")) : Rect{};
      return std::pair{forward, back};
    };
    const auto [first, none] = buttonsAt(0);
    const auto [second, back] = buttonsAt(1);
    const auto [last, lastBack] = buttonsAt(2);
    EXPECT_EQ(second, first) << "a short step moves nothing, at " << window.width;
    EXPECT_EQ(last.right(), first.right()) << window.width;
    // "Save" and "Next" differ in width, so the last step is compared by its right edge and its
    // middle, while "Next" on the first two steps must match as a whole rectangle.
    EXPECT_EQ(last.center().y, first.center().y) << window.width;
    EXPECT_EQ(lastBack, back) << window.width;
  }
}

// A dialog whose buttons sit at its bottom, with a snack bar host of its own around its body.
Node dialogWithButtons() {
  // The Builder supplies a context below this host, and that is the one showSnackBar is given, so
  // the bar belongs to the dialog and not to the page behind it.
  return SnackBarHost{.child = Builder{.builder = [](BuildContext& c) -> Node {
    return Column{.gap = 12,
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {Expanded{.child = Text{.text = "Count the shelf"}},
                               Row{.mainAxisAlignment = MainAxisAlignment::end,
                                   .children = {Button{.key = "continue", .label = "Continue", .onPressed = [&c] {
                                                  showSnackBar(c, SnackBar{.message = "Counts saved on this device."});
                                                }}}}}};
  }}};
}

TEST(FormLayout, ASnackBarSitsAboveTheButtonsOfADialogAndTheFixedControlsOfAPage) {
  for (Size window : {Size{1280, 720}, Size{420, 820}}) {
    Tester t(window);
    t.pumpView(Center{.child = Text{.text = "Home"}});
    DialogOptions options{.maxWidth = 480};
    auto pending = showDialog<int>(t.one(find::text("Home")), options, [](BuildContext&) { return dialogWithButtons(); });
    t.pumpAndSettle();
    // Taken before the bar appears; the same rectangle is compared afterwards to show that the bar
    // did not push the button away.
    const Rect button = t.rectOf(find::key("continue"));
    t.tap(find::key("continue"));
    t.pump();
    // The bar's box ends 12 below its text.
    const double barBottom = t.rectOf(find::text("Counts saved on this device.")).bottom() + 12;
    EXPECT_LE(barBottom, button.y + 0.5) << "the bar is over the button, not on it, at " << window.width;
    // The lower limit keeps the bar near: without it, one at the top of the dialog would pass as
    // well.
    EXPECT_GE(barBottom, button.y - 24) << "just over it";
    EXPECT_EQ(t.rectOf(find::key("continue")), button);
    // The button still takes the press.
    t.tap(find::key("continue"));
    t.pump();
    EXPECT_TRUE(t.exists(find::text("Counts saved on this device.")));
  }
  // Over a page: above a bar fixed at its bottom (a till's Pay bar), and above the control at the foot of
  // a scrolling form, which no scrolling brings out from under it, at both widths; a control further up a
  // scrolling list moves out from under it, and the bar keeps its place at the bottom.
  enum class Place { fixed, formFoot, midList };
  // Both windows are 720 high, so the limits below hold for either width.
  for (Size window : {Size{1280, 720}, Size{420, 720}}) {
    for (const Place place : {Place::fixed, Place::formFoot, Place::midList}) {
      Tester t(window);
      t.pumpView(SnackBarHost{.child = Builder{.builder = [place](BuildContext& c) -> Node {
        Node button = Button{.key = "page-button", .label = "Pay",
                             .onPressed = [&c] { showSnackBar(c, SnackBar{.message = "Order #7 completed"}); }, .expand = true};
        // For the two scrolling cases a 900 high block puts the button below the window at first.
        // The room of 400 or 0 after it is what tells a list that can scroll on from a form at its
        // end.
        Node bottom = place == Place::fixed
                          ? Node(Align{.alignment = alignment::bottomCenter, .child = SizedBox{.width = 600, .child = std::move(button)}})
                          : Node(Scroll{.child = Column{.mainAxisSize = MainAxisSize::min,
                                                        .children = {SizedBox{.height = 900}, std::move(button),
                                                                     SizedBox{.height = place == Place::midList ? 400.0 : 0.0}}}});
        return Box{.padding = EdgeInsets::all(8), .child = bottom};
      }}});
      // To the form's end; in the list, to where the button stands at the bottom with more below it.
      if (place == Place::formFoot) t.scroll(find::type<Scroll>(), {0, 1000});
      // The button starts at 8 + 900 = 908 and 250 of scrolling brings it to 658. It may then be
      // up to 54 high and still end within 712, as the check below demands.
      if (place == Place::midList) t.scroll(find::type<Scroll>(), {0, 250});
      t.pumpAndSettle();
      const Rect button = t.rectOf(find::key("page-button"));
      // The button must end between 660 and 712, the stretch where a bar at its usual place would
      // meet it; outside that the expectations could pass without the bar having given way.
      ASSERT_GT(button.bottom(), 720 - 16 - 44) << "the button lies clear of the bar: the case proves nothing";
      ASSERT_LE(button.bottom(), 720 - 8) << "the button is out of sight: the case proves nothing";
      t.tap(find::key("page-button"));
      t.pump();
      const double barBottom = t.rectOf(find::text("Order #7 completed")).bottom() + 12;
      if (place == Place::midList) {
        // The bar ends at 704, its ordinary place 16 above the window's bottom, even though it
        // lies over the button here.
        EXPECT_NEAR(barBottom, 720 - 16, 1) << "a bar over a scrolling list keeps its place, at " << window.width;
      } else {
        EXPECT_LE(barBottom, button.y + 0.5) << "the bar covers the page's last button at " << window.width
                                             << (place == Place::formFoot ? " at a form's foot" : "");
        // A second press at the button's middle while the bar is up: it has to be free to take the
        // pointer.
        t.tap(find::key("page-button"));
        t.pump();
        EXPECT_TRUE(t.exists(find::text("Order #7 completed")));
      }
    }
  }
  // A fixed control the bar cannot rise above (one that fills the page) keeps the bar at its bottom place,
  // not risen to cover the control's middle.
  for (Size window : {Size{1280, 720}, Size{420, 720}}) {
    Tester t(window);
    t.pumpView(SnackBarHost{.child = Builder{.builder = [](BuildContext& c) -> Node {
      // With expand and nothing else in the host, the button fills the page and leaves no room
      // above it for the bar.
      return Button{.key = "whole-page", .label = "Edit",
                    .onPressed = [&c] { showSnackBar(c, SnackBar{.message = "Customer updated successfully"}); }, .expand = true};
    }}});
    t.pumpAndSettle();
    t.tap(find::key("whole-page"));
    t.pump();
    const Rect text = t.rectOf(find::text("Customer updated successfully"));
    // The text ends near 692 and the box 12 lower, at 704, as over the scrolling list.
    EXPECT_NEAR(text.bottom() + 12, 720 - 16, 1) << "at " << window.width;
    t.tap(find::key("whole-page"));
    t.pump();
  }
}

// A long form in a scroll view: the fields keyed "f0" to "f11".
Node longForm(std::vector<std::unique_ptr<TextController>>& controllers, const std::vector<std::string>& errors, Node extra = {}) {
  // The number of errors sets the number of fields, so `controllers` must hold at least as many.
  // The fields keep plain pointers to them, and the caller has to keep the vector alive as long as
  // the tree.
  Nodes fields;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    fields.push_back(TextField{.key = Key("f" + std::to_string(i)), .controller = controllers[i].get(),
                               .label = "Field " + std::to_string(i), .error = errors[i]});
  }
  // An extra node goes below the last field, where the 300 high view does not reach without
  // scrolling.
  if (extra) fields.push_back(extra);
  // Align loosens the window's constraints, so the box really is 600 by 300 and the form has to
  // scroll inside it.
  return Align{.alignment = alignment::topLeft,
               .child = Box{.width = 600, .height = 300,
             .child = Scroll{.key = "form", .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}}};
}

TEST(FormLayout, AFailedSubmitBringsItsFirstErrorIntoViewWithTheFocus) {
  std::vector<std::unique_ptr<TextController>> controllers;
  // The controllers are held by pointer and made before the tester, so their addresses stay put
  // and they outlive the tree.
  for (int i = 0; i < 12; ++i) controllers.push_back(std::make_unique<TextController>());
  Tester t({1280, 720});
  std::vector<std::string> errors(12);
  t.pumpView(longForm(controllers, errors));
  // The ninth index must start out of view, or the later check would pass without any scrolling.
  EXPECT_FALSE(shownIn(t, find::key("f9"), "form"));
  errors[9] = "Enter a quantity.";
  errors[11] = "Enter a price.";
  // The errors have to be in the tree before revealFirstError is called, since it is handed an
  // element and not the list of errors.
  t.pumpView(longForm(controllers, errors));
  revealFirstError(t.one(find::key("form")));
  t.pumpAndSettle();
  EXPECT_TRUE(shownIn(t, find::key("f9"), "form")) << "the first error, the error line with it";
  EXPECT_TRUE(shownIn(t, find::text("Enter a quantity."), "form"));
  EXPECT_TRUE(fieldFocused(t, "f9"));
  // The later error is shown too but must not take the focus from the first.
  EXPECT_FALSE(fieldFocused(t, "f11"));
  // With no error shown nothing moves and the focus stays.
  std::fill(errors.begin(), errors.end(), std::string());
  t.pumpView(longForm(controllers, errors));
  // Same call on a form without errors: it must leave the focus on f9, where the earlier reveal
  // put it.
  revealFirstError(t.one(find::key("form")));
  t.pumpAndSettle();
  EXPECT_TRUE(fieldFocused(t, "f9"));
}

TEST(FormLayout, AFormsValidationFocusesItsFirstWrongFieldInReadingOrder) {
  FormController form;
  Tester t({1280, 720});
  const std::vector<DropdownOption> units{{.value = "kg", .label = "Kilogram"}};
  // A validator returns no value when the choice is fine and the message when nothing is chosen.
  // Both dropdowns start unchosen, so both fail.
  auto required = [](const std::optional<std::string>& v) { return v ? std::nullopt : std::optional<std::string>("Choose the unit"); };
  Nodes fields;
  // Eight rows of 60 make 480, more than the 300 high view, so both dropdowns start below its edge
  // and validation has to scroll.
  for (int i = 0; i < 8; ++i) fields.push_back(SizedBox{.height = 60, .child = Text{.text = "Row " + std::to_string(i)}});
  fields.push_back(SearchableDropdownField{.options = units, .labelText = "Unit", .validator = required});
  fields.push_back(SearchableDropdownField{.options = units, .labelText = "Pack unit", .validator = required});
  t.pumpView(Form{.controller = &form,
                  .child = Align{.alignment = alignment::topLeft, .child = Box{.width = 600, .height = 300, .child = Scroll{.key = "form", .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                             .mainAxisSize = MainAxisSize::min,
                                                                                             .children = std::move(fields)}}}}});
  EXPECT_FALSE(form.validate());
  t.pumpAndSettle();
  // Both fields are wrong, and "Unit" stands before "Pack unit" in the form.
  EXPECT_EQ(focusedLabel(t), "Unit");
  // Both fields show the same message, so the finder takes the first match.
  EXPECT_TRUE(shownIn(t, find::text("Choose the unit").first(), "form"));
}

TEST(FormLayout, AnActionsMessageShowsBesideItsButtonInViewWithTheFocus) {
  for (const Theme& theme : {Theme::light(), Theme::dark()}) {
    std::vector<std::unique_ptr<TextController>> controllers;
    for (int i = 0; i < 12; ++i) controllers.push_back(std::make_unique<TextController>());
    Tester t({1280, 720});
    std::optional<std::string> failure;
    // Captures `failure` by reference, so calling it again after the message is set builds the
    // same form with the error in it.
    auto build = [&] {
      return ThemeScope{.theme = theme,
                        .child = longForm(controllers, std::vector<std::string>(12),
                                          Row{.gap = 8,
                                              .children = {Expanded{.child = ActionError{.key = "finish-error", .message = failure}},
                                                           Button{.key = "finish", .label = "Finish work order", .onPressed = [] {}}}})};
    };
    t.pumpView(build());
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(find::icon("error_outline")));
    // Kept to compare pointers after the rebuild; it is not read through, and it may be null.
    const FocusNode* before = t.focused();
    failure = "Not enough in stock: Maize grain.";
    t.pumpView(build());
    t.pumpAndSettle();
    EXPECT_TRUE(shownIn(t, find::text("Not enough in stock: Maize grain."), "form"));
    EXPECT_TRUE(shownIn(t, find::key("finish"), "form"));
    // The message itself takes the focus, and its debug label is the message's own text.
    EXPECT_EQ(focusedLabel(t), "Not enough in stock: Maize grain.");
    EXPECT_NE(t.focused(), before);
    const Rect message = t.rectOf(find::key("finish-error"));
    const Rect button = t.rectOf(find::key("finish"));
    EXPECT_LE(message.right(), button.x) << "beside the button";
    // Together with the check on the right edge: the message lies to the left and reaches below
    // the button's top, so it is not simply stacked above it.
    EXPECT_GT(message.bottom(), button.y);
    // Tab goes on from the message to the button, and does not stop on the message again.
    t.sendKey(keys::tab);
    EXPECT_EQ(focusedLabel(t), "Finish work order");
  }
}

}  // namespace
