/*
 * Lays out one set of five actions at several widths and button limits, then checks which stay as
 * buttons, which move into the menu and what a press runs. The expected lists state both
 * membership and order: a list sorted by screen position must come back unchanged. Colour and
 * opacity are read from the recorded painting. Every case has its own tester and press log, so no
 * press carries over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/action_bar.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// How a label is painted: its colour and the opacity it is drawn at.
ui::testing::RecordedOp paintedText(Tester& t, const std::string& label) {
  // The op is matched by where it is drawn, within half a pixel of the label's rectangle, not by
  // its string. With no match the test is marked failed and a default op is returned, so the
  // caller's checks still run.
  const Rect at = t.rectOf(find::text(label));
  for (const auto& op : ui::testing::recordPaint(t).texts()) {
    if (std::abs(op.textOrigin.x - at.x) < 0.5 && std::abs(op.textOrigin.y - at.y) < 0.5) return op;
  }
  ADD_FAILURE() << label << " is not painted";
  return {};
}

// Sorts its own copy of the labels, by x for the bar and by y for the menu.
std::vector<std::string> byPosition(Tester& t, std::vector<std::string> labels, bool horizontal) {
  std::sort(labels.begin(), labels.end(), [&](const std::string& a, const std::string& b) {
    const Rect ra = t.rectOf(find::text(a)), rb = t.rectOf(find::text(b));
    return horizontal ? ra.x < rb.x : ra.y < rb.y;
  });
  return labels;
}

TEST(ActionBar, FoldsByWidthPrimaryFirstIntoMore) {
  struct Case {
    double width;
    int maxVisible;
    BarAlignment alignment;
    std::vector<std::string> buttons;  // in the order shown
    std::vector<std::string> more;     // the menu's entries, in order
  };
  // At 600 wide the limit is 3 but two buttons show: Approve and Pay, the primary ones, go ahead
  // of Edit although Edit is declared first. The rest keep their declared order in the menu.
  const Case cases[]{
      {400, 3, BarAlignment::end, {"Approve"}, {"Pay", "Edit", "Archive", "Delete"}},
      {600, 3, BarAlignment::start, {"Approve", "Pay"}, {"Edit", "Archive", "Delete"}},
      {1000, 3, BarAlignment::end, {"Approve", "Pay", "Edit"}, {"Archive", "Delete"}},
      {1000, 5, BarAlignment::start, {"Approve", "Pay", "Edit", "Archive", "Delete"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.width)) + " wide, at most " + std::to_string(c.maxVisible));
    std::vector<std::string> pressed;
    // The name is copied into each callback, while the log is held by reference and is declared
    // before the tester so that it outlives it.
    auto press = [&pressed](std::string name) { return [&pressed, name] { pressed.push_back(name); }; };
    const std::vector<BarAction> actions{
        {.label = "Edit", .icon = "edit", .onPressed = press("Edit")},
        {.label = "Approve", .icon = "check", .onPressed = press("Approve"), .primary = true},
        {.label = "Archive", .icon = "archive"},  // disabled
        {.label = "Pay", .icon = "payments", .onPressed = press("Pay"), .primary = true},
        {.label = "Delete", .icon = "delete", .onPressed = press("Delete"), .destructive = true},
    };
    // The window is wider than every case, so the box alone sets the bar's width, and the top-left
    // placement makes x run from 0 to that width.
    Tester t({1280, 720});
    t.pumpView(Align{.alignment = alignment::topLeft,
                     .child = Box{.width = c.width,
                                  .child = ActionBar{.actions = actions, .maxVisible = c.maxVisible, .alignment = c.alignment}}});
    const Color error = Theme::light().colors.error;

    EXPECT_EQ(t.count(find::type<Button>()), c.buttons.size());
    for (const auto& label : c.buttons) EXPECT_TRUE(t.exists(find::key("action-" + label))) << label;
    EXPECT_EQ(byPosition(t, c.buttons, true), c.buttons);
    const Rect first = t.rectOf(find::key("action-" + c.buttons.front()));
    // When actions are folded, the menu's control is the rightmost item, so it is what must touch
    // the end edge.
    const Rect last = c.more.empty() ? t.rectOf(find::key("action-" + c.buttons.back())) : t.rectOf(find::key("more-actions"));
    if (c.alignment == BarAlignment::start) {
      EXPECT_NEAR(first.x, 0, 0.5);
    } else {
      EXPECT_NEAR(last.right(), c.width, 0.5);
    }

    if (c.more.empty()) {
      EXPECT_FALSE(t.exists(find::key("more-actions")));
      EXPECT_EQ(paintedText(t, "Delete").textColor, error);
      // Archive has no callback, so its tap must leave the log with Delete alone.
      t.tap(find::key("action-Archive"));
      t.tap(find::key("action-Delete"));
      EXPECT_EQ(pressed, std::vector<std::string>{"Delete"});
      continue;
    }
    EXPECT_TRUE(t.exists(find::tooltip("More actions")));
    t.tap(find::key("more-actions"));
    t.pumpAndSettle();
    EXPECT_EQ(byPosition(t, c.more, false), c.more);
    EXPECT_LT(paintedText(t, "Archive").opacity, 1);
    EXPECT_EQ(paintedText(t, "Edit").opacity, 1) << "only the disabled entry is greyed";
    EXPECT_EQ(paintedText(t, "Delete").textColor, error);
    EXPECT_NE(paintedText(t, "Edit").textColor, error);

    t.tap(find::text("Archive"));  // disabled: the menu stays open, nothing runs
    t.pumpAndSettle();
    EXPECT_TRUE(pressed.empty());
    t.tap(find::text("Delete"));
    t.pumpAndSettle();
    EXPECT_EQ(pressed, std::vector<std::string>{"Delete"});
    EXPECT_FALSE(t.exists(find::text("Archive"))) << "the menu closed";
  }
}

}  // namespace
