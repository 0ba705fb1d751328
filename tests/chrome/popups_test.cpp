/*
 * Runs snack bars and bottom sheets through a Tester and checks when they leave the window and
 * what they report back. Snack bars are shown from an element below the SnackBarHost, and the
 * bar's action counts into a local variable. Sheets hand back a task that becomes ready on
 * closing, so the tests can tell which of two nested sheets has ended.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chrome/keyboard_steps.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;
using namespace std::chrono_literals;
using ui::testing::Tester;
namespace find = ui::testing::find;

using chrome_test::focusedLabel;
using chrome_test::press;

TEST(SnackBar, APersistentBarStaysUntilItsActionOrCloseAndOtherBarsReplaceIt) {
  Tester t;
  t.pumpView(SnackBarHost{.child = Center{.child = Text{.text = "Home"}}});
  Element& home = t.one(find::text("Home"));
  int added = 0;
  // Shows the bar and pumps one frame so that it can be found at once. The action holds a
  // reference to the counter, which therefore has to outlive the bar.
  auto persistent = [&](const std::string& message) {
    showSnackBar(home, {.message = message, .kind = SnackBarKind::info, .persistent = true,
                        .actionLabel = "Add medicine", .onAction = [&] { ++added; }});
    t.pump();
  };

  persistent("Register a medicine before receiving batches.");
  t.pump(24h);
  ASSERT_TRUE(t.exists(find::text("Register a medicine before receiving batches.")));
  t.tap(find::text("Add medicine"));
  t.pump();
  EXPECT_EQ(added, 1);
  EXPECT_FALSE(t.exists(find::text("Register a medicine before receiving batches.")));

  persistent("Create a product before registering a medicine.");
  t.tap(find::tooltip("Dismiss"));
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Create a product before registering a medicine.")));
  EXPECT_EQ(added, 1) << "closing is no action";

  // Replaced by a bar with a time-out, which then ends as its own duration says.
  persistent("Register at least one medicine before capturing prescriptions.");
  // The persistent bar is still up here, so this call tests replacement and not a plain first
  // showing.
  showSnackBar(home, {.message = "Saved", .duration = 2s});
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Register at least one medicine before capturing prescriptions.")));
  EXPECT_FALSE(t.exists(find::tooltip("Dismiss"))) << "a bar with a time-out has no close button";
  // Pumps just past the two seconds the bar was given.
  t.pump(2100ms);
  EXPECT_FALSE(t.exists(find::text("Saved")));
}

TEST(Sheets, ASheetOpenedFromASheetClosesFirstAndTheFocusGoesBack) {
  Tester t({400, 800});
  t.pumpView(Center{.child = Text{.text = "Home"}});
  // Declared before the sheet because the builders capture it by reference. The outer optional is
  // empty until the button is pressed; the one inside the task is empty when the sheet closes
  // without a value.
  std::optional<async::Task<std::optional<int>>> inner;
  auto sheet = showBottomSheet<int>(t.one(find::text("Home")), {}, [&inner](BuildContext&) -> Node {
    // The Builder supplies a context inside the first sheet, and the inner sheet is opened from
    // that one instead of from the page.
    return Builder{.builder = [&inner](BuildContext& c) -> Node {
      return Column{.children = {Text{.text = "New herd"},
                                 Button{.label = "Add breed", .onPressed = [&inner, &c] {
                                          inner.emplace(showBottomSheet<int>(c, {}, [](BuildContext&) -> Node {
                                            return Button{.label = "Inner", .onPressed = [] {}};
                                          }));
                                        }}}};
    }};
  });
  t.pumpAndSettle();

  // Opened by the keyboard: Escape closes the inner sheet alone and the focus comes back.
  for (int i = 0; i < 8 && focusedLabel(t) != "Add breed"; ++i) press(t, keys::tab);
  // The loop gives up after eight tabs, so an unreachable button fails here instead of hanging the
  // test.
  ASSERT_EQ(focusedLabel(t), "Add breed");
  press(t, keys::enter);
  ASSERT_TRUE(t.exists(find::text("Inner")));
  EXPECT_EQ(press(t, keys::escape), KeyResult::handled);
  // Testing the optional first keeps ready() from being called on an empty one if Enter opened
  // nothing.
  ASSERT_TRUE(inner && inner->ready());
  EXPECT_FALSE(t.exists(find::text("Inner")));
  EXPECT_FALSE(sheet.ready());
  EXPECT_TRUE(t.exists(find::text("New herd")));
  EXPECT_EQ(focusedLabel(t), "Add breed");
  press(t, keys::escape);
  ASSERT_TRUE(sheet.ready());
  // Read only after the ready check above; Escape ends the sheet with no value.
  EXPECT_EQ(sheet.get(), std::nullopt);
  EXPECT_FALSE(t.exists(find::text("New herd")));
}

}  // namespace
