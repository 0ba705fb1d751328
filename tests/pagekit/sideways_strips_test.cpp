// The sideways strips of tabs and chips at a compact width: where an item lies beyond an edge an arrow
// shows it, and a press of the arrow brings the last item into view.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screens/platform/platform_kit.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/page_sections.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "testing/tester.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scrollbar.hpp"

namespace {

namespace find = ui::testing::find;

// "Items" must stay first and "History" last: the tests below look for these two by name to tell
// which end of a strip is in view.
const std::vector<std::string> kLabels = {"Items", "Payments", "Details", "Shipping", "Returns", "History"};

TEST(SidewaysStrips, AtACompactWidthAnArrowShowsTheHiddenEndAndBringsItIntoView) {
  // Declared before the cases because the tab bar's builder captures it by reference and runs
  // later, inside the loop. Its length has to match the number of tabs built from the labels.
  ui::TabController tabs(int(kLabels.size()));
  struct Case {
    const char* name;
    std::function<ui::Node()> strip;
    // Most builders lengthen each label with " and more" so that six items overflow 420; the two
    // tab cases keep the bare label and name "History" themselves.
    std::string last = "History and more";
    std::size_t ownRightChevrons = 0;  // drawn by the strip itself, between its items
  };
  const Case cases[] = {
      {"tab view",
       [] {
         std::vector<ui::TabItem> items;
         for (const auto& label : kLabels) items.push_back({.label = label, .icon = "list_alt"});
         return ui::TabView{.tabs = items, .onSelected = [](int) {}, .pageBuilder = [](ui::BuildContext&, int) -> ui::Node { return ui::Text{.text = "page"}; }};
       },
       "History"},
      {"counted tab bar",
       [&tabs] {
         std::vector<CountedTab> items;
         for (const auto& label : kLabels) items.push_back({.label = label, .icon = "list_alt", .body = ui::Text{.text = label}});
         return CountedTabBar{.controller = &tabs, .tabs = items};
       },
       "History"},
      {"choice chips",
       [] {
         std::vector<std::pair<std::string, std::string>> options;
         for (const auto& label : kLabels) options.emplace_back(label, label + " and more");
         return ChoiceChipRow{.options = options, .onChanged = [](const std::string&) {}};
       }},
      {"module chips",
       [] {
         ui::Nodes chips;
         for (const auto& label : kLabels) chips.push_back(ui::Chip{.label = label + " and more", .onPressed = [] {}});
         return ModuleChipStrip{.chips = chips};
       }},
      {"platform filter",
       [] {
         std::vector<std::pair<std::string, std::string>> options;
         for (const auto& label : kLabels) options.emplace_back(label, label + " and more");
         return PlatformSegmentedFilter{.selected = "Items", .options = options, .onChanged = [](const std::string&) {}};
       }},
      {"agribusiness process steps",
       [] {
         std::vector<AgriProcessStep> steps;
         for (std::size_t i = 0; i < kLabels.size(); ++i) steps.push_back({.label = kLabels[i] + " and more", .list = i});
         // Six steps have five chevrons between them, hence size() - 1 as this strip's own count.
         return AgriProcessStrip{.steps = steps, .inset = 12};
       },
       "History and more", kLabels.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::Tester t({420, 720});
    t.pumpView(ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .children = {ui::Box{.key = "strip", .height = 120, .child = c.strip()}}});
    t.pumpAndSettle();
    const std::string& last = c.last;
    // Chevrons the strip draws between its items use the same icon as the arrow, so only a count
    // above its own proves an arrow. For the process steps that means a sixth chevron; for the
    // others, a first.
    const auto arrowRight = [&] { return t.count(find::icon("chevron_right")) > c.ownRightChevrons; };
    const auto inView = [&] {
      const ui::Rect at = t.rectOf(find::text(last));
      // The 420 is the tester's width, so the item must lie wholly inside the window; a partly cut
      // one does not count.
      return at.x >= 0 && at.right() <= 420;
    };
    // These two stop the test early: with a strip that fits, or one with no arrow, the presses
    // below would show nothing.
    ASSERT_FALSE(inView()) << "the strip fits at 420: the case proves nothing";
    ASSERT_TRUE(arrowRight()) << "nothing shows the items beyond the right edge";
    EXPECT_FALSE(t.exists(find::icon("chevron_left")));
    // Eight presses are the ceiling, so an arrow that does nothing ends in a failed check and not
    // in an endless loop.
    for (int press = 0; press < 8 && !inView(); ++press) {
      // The last match is taken so that the tap reaches the scroll arrow and not one of the
      // chevrons between process steps.
      t.tap(find::icon("chevron_right").last());
      t.pumpAndSettle();
    }
    EXPECT_TRUE(inView()) << "the arrow never brought the last item into view";
    EXPECT_TRUE(t.exists(find::icon("chevron_left"))) << "nothing shows the items before";
    // The count is taken afresh here. At the end of the strip only its own chevrons may remain.
    EXPECT_FALSE(arrowRight()) << "an arrow past the end";
  }
}

// A strip's key names one element, so a finder by the key reaches the strip once, and a press of its arrow
// moves it by one step.
TEST(SidewaysStrips, ItsKeyNamesOneElementAndAPressOfItsArrowScrollsOnce) {
  ui::testing::Tester t({420, 720});
  ui::Nodes chips;
  for (const auto& label : kLabels) chips.push_back(ui::Chip{.label = label + " and more", .onPressed = [] {}});
  t.pumpView(ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                        .children = {ui::SidewaysScroll{.key = "chips", .child = ui::Row{.gap = 8, .children = chips}, .step = 100}}});
  t.pumpAndSettle();
  // Two elements with the same key would make the lookups by key below ambiguous, so the test
  // stops here if that happens.
  ASSERT_EQ(t.count(find::key("chips")), 1u) << "the key is on more than one element";
  const double strip = t.rectOf(find::key("chips")).x;
  const auto first = [&] { return t.rectOf(find::text("Items and more")).x; };
  const double before = first();
  t.tap(find::icon("chevron_right").inside(find::key("chips")));
  t.pumpAndSettle();
  // The content moves left, so the first chip's x falls by exactly the step of 100. A press
  // handled twice would give 200.
  EXPECT_DOUBLE_EQ(before - first(), 100) << "one press, one step";
  // Only the chips travel; the element that carries the key must not shift with them.
  EXPECT_DOUBLE_EQ(t.rectOf(find::key("chips")).x, strip) << "the strip itself stays";
}

}  // namespace
