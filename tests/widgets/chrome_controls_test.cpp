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
  t.sendKey(keys::arrowLeft);
  t.sendKey(keys::space);
  EXPECT_EQ(selected, "day");
}

TEST(TabStrip, ShowsABadgeForCountsAboveZero) {
  Tester t;
  t.pumpView(TabStrip{.tabs = {{.label = "Requests", .badge = 3}, {.label = "Balances", .badge = 0}, {.label = "Calendar"}}});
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
  t.tap(find::text("2 selected"));
  EXPECT_TRUE(t.exists(find::text("body")));
  t.sendKey(keys::tab);
  t.sendKey(keys::enter);
  EXPECT_FALSE(t.exists(find::text("body")));
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

}  // namespace
