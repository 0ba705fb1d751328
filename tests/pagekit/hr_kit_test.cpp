/*
 * Checks the staff screens' shared pieces: the text and colour helpers by their return values, the
 * widgets by pumping them into a headless tester and looking for texts, icons, keys and positions.
 * Several cases sit right at a width where the layout changes. After a tap the tests pump again
 * before they look, since the tree shows the result only then.
 */
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_ui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/tester.hpp"
#include "ui/overlay.hpp"

namespace find = ui::testing::find;
using namespace std::chrono;

TEST(HrTextTest, TitlesPeriodsDatesAndStatusColours) {
  // Underscores separate words, empty pieces are dropped, and just the first letter of a word is
  // raised, so "PAID" keeps its capitals.
  for (const auto& [code, title] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"__a__b", "A B"}, {"on_leave", "On Leave"}, {"full_time", "Full Time"}, {"PAID", "PAID"}}) {
    EXPECT_EQ(codeTitle(code), title) << code;
  }
  // The start leaves out what it shares with the end: the month when both fall in the same one,
  // and the year even when it differs, as in 28 Dec - 3 Jan 2026. A missing start turns the whole
  // period into "-".
  EXPECT_EQ(hrPeriod(2026y / January / 1d, 2026y / January / 31d), "1 - 31 Jan 2026");
  EXPECT_EQ(hrPeriod(2026y / March / 5d, 2026y / March / 5d), "5 - 5 Mar 2026");
  EXPECT_EQ(hrPeriod(2025y / December / 28d, 2026y / January / 3d), "28 Dec - 3 Jan 2026");
  EXPECT_EQ(hrPeriod(std::nullopt, 2026y / January / 3d), "-");
  EXPECT_EQ(isoDateAsText("2026-03-05"), "5 Mar 2026");
  EXPECT_EQ(isoDateAsText("2026-03-05T10:20:00"), "5 Mar 2026");
  // Text that is not a date comes back unchanged.
  EXPECT_EQ(isoDateAsText("next week"), "next week");
  // Upper-case "PAID" gets the same colour as an unknown word.
  EXPECT_EQ(statusPillColor("PAID"), ui::Color::argb(0xFF64748B));
  EXPECT_EQ(statusPillColor("whatever"), ui::Color::argb(0xFF64748B));
  EXPECT_EQ(statusPillColor("clocked_in"), ui::Color::argb(0xFF3B82F6));
  EXPECT_EQ(statusPillColor("on_break"), ui::Color::argb(0xFFF59E0B));
  ui::testing::Tester t;
  t.pumpView(StatusPill{.status = "on_leave"});
  EXPECT_TRUE(t.exists(find::text("On Leave")));
}

namespace {

// The callbacks keep a reference to pressed, so it must outlive the returned actions. The order
// matters, because the layout checks name actions by index: 1 and 3 are primary, and 4 has no
// callback.
std::vector<ui::BarAction> fiveActions(std::vector<std::string>& pressed) {
  auto press = [&pressed](std::string name) { return [&pressed, name] { pressed.push_back(name); }; };
  return {{.label = "Edit", .icon = "edit", .onPressed = press("Edit")},
          {.label = "Approve", .icon = "check", .onPressed = press("Approve"), .primary = true},
          {.label = "Export", .icon = "download", .onPressed = press("Export")},
          {.label = "Pay", .icon = "payments", .onPressed = press("Pay"), .primary = true},
          {.label = "Delete", .icon = "delete", .destructive = true}};
}

}  // namespace

TEST(HrActionBarTest, FoldsWhatDoesNotFitIntoMore) {
  std::vector<std::string> pressed;
  const auto actions = fiveActions(pressed);
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::Align{.alignment = ui::alignment::topLeft,
                       .child = ui::Box{.width = 800, .child = ui::ActionBar{.actions = actions, .maxVisible = 3}}});
  // More is not counted among the three buttons. The primary actions take the first places, then
  // Edit as the first of the rest.
  EXPECT_EQ(t.count(find::type<ui::Button>()), 3u);
  for (const char* shown : {"Approve", "Pay", "Edit"}) EXPECT_TRUE(t.exists(find::text(shown))) << shown;
  EXPECT_TRUE(t.exists(find::text("More")));
  EXPECT_TRUE(t.exists(find::tooltip("More actions")));
  t.tap(find::text("More"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Export")));
  t.tap(find::text("Delete"));  // no callback: greyed out, cannot be chosen
  t.pumpAndSettle();
  EXPECT_TRUE(pressed.empty());
  // More is not opened again here, so the menu has to stay open after the tap on Delete.
  t.tap(find::text("Export"));
  t.pumpAndSettle();
  EXPECT_EQ(pressed, std::vector<std::string>{"Export"});

  const ui::ActionBarLayout narrow = ui::actionBarLayout(400, actions, 3);
  EXPECT_EQ(narrow.buttons, std::vector<int>{1});
  // Overflow keeps the same ranking: Pay as the remaining primary action, then Edit, Export and
  // Delete in their given order.
  EXPECT_EQ(narrow.overflow, (std::vector<int>{3, 0, 2, 4}));
  // With unlimited width the limit of 4 alone decides, and one of the five actions still folds
  // away.
  EXPECT_EQ(ui::actionBarLayout(ui::infinity, actions, 4).buttons.size(), 4u);
  t.pumpView(ui::ActionBar{});
  EXPECT_FALSE(t.exists(find::type<ui::Button>()));
}

TEST(HrKitTest, StepperGridsAndFacts) {
  ui::testing::Tester t;
  // Steps count from 0, so current = 2 means steps 0 and 1 are ticked while the other two show
  // their numbers, 3 and 4. A value of 4 ticks all four, and -1 ticks none.
  t.pumpView(HrStepper{.current = 2});
  EXPECT_EQ(t.count(find::icon("check")), 2u);
  EXPECT_TRUE(t.exists(find::text("3")));
  EXPECT_TRUE(t.exists(find::text("4")));
  t.pumpView(HrStepper{.current = 4});
  EXPECT_EQ(t.count(find::icon("check")), 4u);
  t.pumpView(HrStepper{.current = -1});
  EXPECT_EQ(t.count(find::icon("check")), 0u);
  // Where the labels do not all fit, the current step's alone shows (the last one's once all are done), and
  // every step stays in sight.
  struct Case {
    double width;
    int current;
    std::vector<std::string> labels;
  };
  for (const Case& c : {Case{800, 1, {"Draft", "Approval", "Approved", "Paid"}}, Case{364, 1, {"Approval"}},
                        Case{364, 4, {"Paid"}}, Case{364, -1, {}}}) {
    t.pumpView(ui::Align{.alignment = ui::alignment::topLeft,
                         .child = ui::Box{.width = c.width, .child = HrStepper{.current = c.current}}});
    for (const char* label : {"Draft", "Approval", "Approved", "Paid"}) {
      // Labels missing from the case must be absent from the page too, not just left unchecked.
      const bool wanted = std::find(c.labels.begin(), c.labels.end(), label) != c.labels.end();
      EXPECT_EQ(t.exists(find::text(label)), wanted) << c.width << ", step " << c.current << ": " << label;
      if (wanted) {
        // The box starts at the left edge, so its width is also the x of its right edge.
        EXPECT_LE(t.rectOf(find::text(label)).right(), c.width) << c.width << ": " << label << " out of sight";
      }
    }
    EXPECT_LE(t.rectOf(find::key("step-3")).right(), c.width) << c.width << ": the last step out of sight";
  }
  EXPECT_EQ(kpiGridColumns(500, 4), 2);
  EXPECT_EQ(kpiGridColumns(700, 4), 3);
  EXPECT_EQ(kpiGridColumns(1000, 4), 4);
  // The two widths straddle the switch: facts stack at 560 and share a line from 561. The empty
  // phone number shows as "-".
  for (double width : {560.0, 561.0}) {
    t.pumpView(ui::Align{.alignment = ui::alignment::topLeft,
                         .child = ui::Box{.width = width, .child = FactList{.facts = {{"Name", "Ana"}, {"Phone", ""}}}}});
    const bool sideBySide = t.rectOf(find::text("Phone")).y == t.rectOf(find::text("Name")).y;
    EXPECT_EQ(sideBySide, width > 560) << width;
    EXPECT_TRUE(t.exists(find::text("-")));
  }
}

TEST(HrTabbedPageTest, OpensOnTheClampedTabAndActionsFollowTheSettledTab) {
  auto page = [](int initial) {
    return HrTabbedPage{.title = "Leave",
                        .tabs = {{.label = "Requests", .icon = "event", .body = ui::Text{.text = "body 0"}, .count = 3},
                                 {.label = "Balances", .icon = "wallet", .body = ui::Text{.text = "body 1"}, .count = 0},
                                 {.label = "Calendar", .icon = "calendar_month", .body = ui::Text{.text = "body 2"}}},
                        .initialIndex = initial,
                        .actionsBuilder = [](int tab) { return ui::Nodes{ui::Text{.text = "actions " + std::to_string(tab)}}; }};
  };
  ui::testing::Tester t({1280, 720});
  // There are three tabs, so 7 is clamped to index 2, and -3 further down to 0.
  t.pumpView(page(7));
  EXPECT_TRUE(t.exists(find::text("body 2")));
  EXPECT_TRUE(t.exists(find::text("actions 2")));
  EXPECT_EQ(t.count(find::key("badge")), 1u);  // counts of 0 or none show no badge
  // Another view takes the first page away, so the next one opens anew and its initialIndex
  // counts.
  t.pumpView(ui::Text{.text = "gone"});
  t.pumpView(page(-3));
  EXPECT_TRUE(t.exists(find::text("body 0")));
  t.tap(find::text("Balances"));
  // One frame is enough for the new body, but the actions are checked only once the tab change has
  // settled.
  t.pump();
  EXPECT_TRUE(t.exists(find::text("body 1")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("actions 1")));
  EXPECT_TRUE(t.exists(find::text(headerCardDefaultSubtitle)));
  // At 639 wide the header drops the default subtitle that it shows at 1280.
  ui::testing::Tester compact({639, 720});
  compact.pumpView(page(0));
  EXPECT_FALSE(compact.exists(find::text(headerCardDefaultSubtitle)));
}
