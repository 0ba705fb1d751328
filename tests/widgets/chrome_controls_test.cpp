/*
 * Drives segmented buttons, a tab strip and an expansion panel through taps and keys, and checks
 * what is shown and what their callbacks report. Each test pumps a view into its own tester; the
 * keyboard steps depend on where the earlier keys left the focus, so their order matters.
 */
#include <gtest/gtest.h>

#include "testing/tester.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

TEST(SegmentedButtons, KeyboardReachesTheEnabledSegmentsOnly) {
  Tester t;
  std::string selected = "day";
  // The callback changes only the local string, so the view has to be built and pumped again
  // before the control shows the new selection.
  auto build = [&] {
    return Center{.child = SegmentedButtons{.segments = {{.value = "day", .label = "Day", .icon = "today"},
                                                         {.value = "week", .label = "Week", .enabled = false},
                                                         {.value = "month", .label = "Month"}},
                                            .selected = selected,
                                            .onChanged = [&](const std::string& v) { selected = v; }}};
  };
  t.pumpView(build());
  EXPECT_TRUE(t.exists(find::icon("today")));
  t.tap(find::text("Week"));
  EXPECT_EQ(selected, "day") << "a disabled segment takes no tap";

  t.sendKey(keys::tab);
  t.sendKey(keys::tab);  // past "Day", over the disabled "Week"
  t.sendKey(keys::enter);
  EXPECT_EQ(selected, "month");
  t.pumpView(build());
  // Focus is still on "Month" after the second pump; the left arrow passes over the disabled
  // "Week" to "Day", and space selects it.
  t.sendKey(keys::arrowLeft);
  t.sendKey(keys::space);
  EXPECT_EQ(selected, "day");
}

TEST(TabStrip, ShowsABadgeForCountsAboveZero) {
  Tester t;
  t.pumpView(TabStrip{.tabs = {{.label = "Requests", .badge = 3}, {.label = "Balances", .badge = 0}, {.label = "Calendar"}}});
  // Of the badges 3, 0 and unset, just the first is drawn.
  EXPECT_EQ(t.count(find::key("badge")), 1u);
  EXPECT_TRUE(t.exists(find::text("3").inside(find::key("badge"))));
}

TEST(ExpansionPanel, ACardOpensFromItsHeaderByTapOrKey) {
  Tester t;
  std::vector<bool> changes;
  t.pumpView(Column{.children = {ExpansionPanel{.leading = Icon{.name = "key"},
                                                .title = "Sales",
                                                .subtitle = "4 permissions",
                                                .trailing = Text{.text = "2 selected"},
                                                .card = true,
                                                .onExpansionChanged = [&](bool open) { changes.push_back(open); },
                                                .child = Text{.text = "body"}}}});
  EXPECT_TRUE(t.exists(find::icon("key")));
  EXPECT_TRUE(t.exists(find::text("2 selected")));
  EXPECT_FALSE(t.exists(find::text("body")));
  // The tap lands on the trailing text, not the title, to show that this part of the header opens
  // the panel too.
  t.tap(find::text("2 selected"));
  EXPECT_TRUE(t.exists(find::text("body")));
  t.sendKey(keys::tab);
  t.sendKey(keys::enter);
  EXPECT_FALSE(t.exists(find::text("body")));
  // The callback receives the new state: true from the tap, then false from Enter.
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

// A long title is cut to one line while the panel is closed and shows whole once it is open.
TEST(ExpansionPanel, ALongTitleShowsWholeOnceOpen) {
  // The narrow window is what makes the title too long for one line.
  Tester t({360, 640});
  const std::string title = "Planned upkeep on Sunday night between two and four in the morning";
  t.pumpView(Column{.children = {ExpansionPanel{.title = title, .subtitle = "30 Dec 2026", .card = true,
                                                .child = Text{.text = "body"}}}});
  // The element is looked up on each call, so the second reading comes from the layout after the
  // tap. The cast to a reference throws if the element found is not a text element.
  auto cut = [&] { return dynamic_cast<const TextElement&>(t.one(find::text(title))).textLayout().truncated; };
  EXPECT_TRUE(cut()) << "closed, the title takes more than its one line";
  t.tap(find::text(title));
  ASSERT_TRUE(t.exists(find::text("body")));
  EXPECT_FALSE(cut()) << "the open panel still cuts its title short";
}

}  // namespace
