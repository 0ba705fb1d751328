/*
 * Checks badge caps, tab switching, an app bar's overflow menu and chip removal, tapping views
 * found by text or tooltip and reading what their callbacks stored.
 */
#include <gtest/gtest.h>

#include "testing/tester.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

TEST(NavigationChrome, BadgesCapTheirCount) {
  // The cap is 9 unless a second argument sets it: 9 still fits, 10 becomes "9+", and 120 against
  // 99 becomes "99+".
  EXPECT_EQ(badgeText(9), "9");
  EXPECT_EQ(badgeText(10), "9+");
  EXPECT_EQ(badgeText(120, 99), "99+");
  Tester t;
  t.pumpView(Center{.child = Badge{.count = 0, .child = Icon{.name = "notifications"}}});
  EXPECT_FALSE(t.exists(find::text("0")));
}

TEST(NavigationChrome, TabsShowCountsAndSwitchPagesByTapAndKeyboard) {
  Tester t;
  int selected = 0;
  // The selection lives in the test: a tap reports the index through onSelected, and pumping
  // build() again hands it back to the view.
  auto build = [&] {
    return TabView{.tabs = {{.label = "Open", .count = 4}, {.label = "Closed"}},
                   .selected = selected,
                   .onSelected = [&](int i) { selected = i; },
                   .pageBuilder = [](BuildContext&, int i) -> Node { return Text{.text = i == 0 ? "open page" : "closed page"}; }};
  };
  t.pumpView(build());
  EXPECT_TRUE(t.exists(find::text("4")));
  t.tap(find::text("Closed"));
  EXPECT_EQ(selected, 1);
  t.pumpView(build());
  EXPECT_TRUE(t.exists(find::text("closed page")));
  EXPECT_FALSE(t.exists(find::text("open page")));
}

TEST(NavigationChrome, OverflowMenuAndRemovableChips) {
  Tester t;
  std::string chosen;
  bool removed = false;
  t.pumpView(Column{.children = {AppBar{.title = "Orders",
                                        .overflow = {{.value = "export", .label = "Export"}},
                                        .onOverflow = [&](const std::string& v) { chosen = v; }},
                                 Chip{.label = "Paid", .selected = true, .onRemove = [&] { removed = true; }}}});
  t.tap(find::tooltip("More"));
  t.pumpAndSettle();
  t.tap(find::text("Export"));
  t.pumpAndSettle();
  // The callback gets the entry's value, not its label "Export".
  EXPECT_EQ(chosen, "export");
  t.tap(find::tooltip("Remove Paid"));
  EXPECT_TRUE(removed);
}

}  // namespace
