/*
 * Drives a sidebar and a navigation rail with taps, keys and timed frames. Each is wrapped in a
 * small page that owns the state: a callback changes a field inside setState, and the next build
 * passes it down again. The tests then compare what is shown, measured or focused with the
 * counters and lists the pages keep. Stepping the frames by hand lets the sidebar be examined in
 * the middle of its glide as well as at both ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chrome/keyboard_steps.hpp"
#include "testing/tester.hpp"
#include "ui/sidebar.hpp"
#include "ui/text.hpp"

namespace {

using namespace ui;
using namespace std::chrono_literals;
using ui::testing::Tester;
namespace find = ui::testing::find;

using chrome_test::focusedLabel;
using chrome_test::press;

// A sidebar beside a page, collapsed and expanded by its own button.
class SidebarPage final : public StatefulView {
 public:
  // The sidebar doesn't flip its own state: onToggle changes the field and the rebuild passes the
  // new value in. The Payments entry counts its taps, while Invoices is the active one and does
  // nothing when chosen.
  Node build(BuildContext&) override {
    return Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
               .children = {Sidebar{.key = "nav",
                                    .collapsed = collapsed,
                                    .onToggle = [this] { setState([&] { collapsed = !collapsed; }); },
                                    .header = [](BuildContext&, bool compact) -> Node {
                                      // An empty node when compact, so the title leaves the tree
                                      // altogether, unlike the footer, which swaps to a shorter
                                      // text.
                                      return compact ? Node{} : Node(Text{.text = "Console"});
                                    },
                                    .sections = {{.title = "Billing",
                                                  .items = {{.icon = "swap_horiz", .label = "Payments",
                                                             .description = "Collections and payouts", .badge = 120,
                                                             .onTap = [this] { ++opened; }},
                                                            {.icon = "receipt", .label = "Invoices", .description = "Issued invoices", .active = true, .onTap = [] {}}}}},
                                    .footer = [](BuildContext&, bool compact) -> Node {
                                      return Text{.text = compact ? "SA" : "Super Admin"};
                                    }},
                            Expanded{.child = Text{.text = "Page"}}}};
  }
  bool collapsed = false;
  // Changed without setState because build doesn't read it; only the tests do.
  int opened = 0;
};

TEST(Sidebar, GlidesToIconsWithTooltipsAndBackToLabels) {
  Tester t;
  t.pumpView(view<SidebarPage>());
  auto& page = t.view<SidebarPage>();
  // Measured afresh on each call, so it can follow the glide.
  auto width = [&] { return t.rectOf(find::key("nav")).width; };
  EXPECT_DOUBLE_EQ(width(), 260);
  // The section title "Billing" is looked up in capitals and the badge of 120 as "99+", since
  // find::text has to match what the sidebar shows and not what it was given.
  for (const char* shown : {"Console", "BILLING", "Payments", "Collections and payouts", "99+", "Super Admin"}) {
    EXPECT_TRUE(t.exists(find::text(shown))) << shown;
  }
  EXPECT_FALSE(t.exists(find::tooltip("Payments")));
  EXPECT_FALSE(t.exists(find::text("Issued invoices"))) << "the active entry has no second line";

  t.tap(find::tooltip("Collapse sidebar"));
  // Stops partway on purpose: the width must lie strictly between 260 and 64, which a jump
  // straight to the end would fail.
  t.pump(100ms);
  EXPECT_GT(width(), 64);
  EXPECT_LT(width(), 260);
  EXPECT_FALSE(t.exists(find::text("Payments"))) << "labels leave as the sidebar starts to close";
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(width(), 64);
  for (const char* gone : {"Console", "BILLING", "Payments", "Invoices", "Super Admin"}) {
    EXPECT_FALSE(t.exists(find::text(gone))) << gone;
  }
  EXPECT_TRUE(t.exists(find::tooltip("Payments")));
  EXPECT_TRUE(t.exists(find::tooltip("Invoices")));
  EXPECT_TRUE(t.exists(find::text("99+"))) << "the count sits on the icon";
  EXPECT_TRUE(t.exists(find::text("SA")));
  // With the label gone, the tooltip is what identifies the entry, and tapping it must still run
  // the entry's onTap.
  t.tap(find::tooltip("Payments"));
  EXPECT_EQ(page.opened, 1);

  t.tap(find::tooltip("Expand sidebar"));
  // Still early in the opening glide; the labels are expected back only once it has settled.
  t.pump(48ms);
  EXPECT_FALSE(t.exists(find::text("Payments"))) << "no squeezed labels early in the glide";
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(width(), 260);
  EXPECT_TRUE(t.exists(find::text("Payments")));
  EXPECT_FALSE(t.exists(find::tooltip("Payments")));
}

TEST(Sidebar, TabReachesEachEntryAndTheArrowKeysMoveAmongThem) {
  Tester t;
  t.pumpView(view<SidebarPage>());
  press(t, keys::tab);
  EXPECT_EQ(focusedLabel(t), "Collapse sidebar");
  press(t, keys::tab);
  EXPECT_EQ(focusedLabel(t), "Payments");
  press(t, keys::arrowDown);
  EXPECT_EQ(focusedLabel(t), "Invoices");
  // Goes back to Payments before Enter, because Invoices has an empty onTap and would leave the
  // counter at 0.
  press(t, keys::arrowUp);
  press(t, keys::enter);
  EXPECT_EQ(t.view<SidebarPage>().opened, 1);
}

// A rail whose selection the page keeps.
class RailPage final : public StatefulView {
 public:
  // A choice travels from onSelected into the field and back through the rebuild, so the highlight
  // moves only if the page accepts it.
  Node build(BuildContext&) override {
    return Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
               .children = {NavigationRail{.key = "rail",
                                           .destinations = {{.icon = "business", .label = "Business Profile"},
                                                            {.icon = "palette", .label = "Branding"},
                                                            {.icon = "payments", .label = "Tax & Currency"}},
                                           .selected = selected,
                                           .onSelected = [this](int i) {
                                             // Keeps every choice in order, so a test notices an
                                             // extra or repeated selection that the last index
                                             // alone would hide.
                                             picks.push_back(i);
                                             setState([&] { selected = i; });
                                           }},
                            Expanded{.child = Text{.text = "Section"}}}};
  }
  // Takes effect on screen only after the next pump, so callers must let the window settle before
  // checking.
  void clearSelection() { setState([&] { selected = std::nullopt; }); }
  // Index into the destinations; empty means that no entry is marked.
  std::optional<int> selected = 0;
  std::vector<int> picks;
};

TEST(NavigationRail, TheKeyboardMovesAmongEntriesAndSelectsOne) {
  Tester t;
  t.pumpView(view<RailPage>());
  auto& page = t.view<RailPage>();
  // Reads the weight after styles are resolved, which is how the selected entry (700) differs from
  // the others (500). The cast to a reference throws if the match is no text element.
  auto weight = [&](const std::string& label) {
    return dynamic_cast<TextElement&>(t.one(find::text(label))).resolvedStyle().resolvedWeight();
  };
  EXPECT_DOUBLE_EQ(t.rectOf(find::key("rail")).width, 280);
  EXPECT_EQ(weight("Business Profile"), 700);
  EXPECT_EQ(weight("Tax & Currency"), 500);

  press(t, keys::tab);
  EXPECT_EQ(focusedLabel(t), "Business Profile");
  press(t, keys::arrowDown);
  press(t, keys::arrowDown);
  EXPECT_EQ(focusedLabel(t), "Tax & Currency");
  press(t, keys::enter);
  // A single pick shows that the two arrow presses moved the focus without selecting.
  EXPECT_EQ(page.picks, std::vector<int>{2});
  EXPECT_EQ(weight("Tax & Currency"), 700);
  EXPECT_EQ(weight("Business Profile"), 500);
  EXPECT_EQ(focusedLabel(t), "Tax & Currency") << "the focus stays on the chosen entry";

  press(t, keys::home);
  EXPECT_EQ(focusedLabel(t), "Business Profile");
  // End goes to index 2 and the arrow up to 1, so Space adds 1 after the earlier 2.
  press(t, keys::end);
  press(t, keys::arrowUp);
  press(t, keys::space);
  EXPECT_EQ(page.picks, (std::vector<int>{2, 1}));

  // A section without an entry marks none.
  page.clearSelection();
  t.pumpAndSettle();
  for (const char* label : {"Business Profile", "Branding", "Tax & Currency"}) EXPECT_EQ(weight(label), 500) << label;
}

}  // namespace
