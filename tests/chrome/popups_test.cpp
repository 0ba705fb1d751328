#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chrome/keyboard_steps.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"
#include "ui/step_sheet.hpp"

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
  showSnackBar(home, {.message = "Saved", .duration = 2s});
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Register at least one medicine before capturing prescriptions.")));
  EXPECT_FALSE(t.exists(find::tooltip("Dismiss"))) << "a bar with a time-out has no close button";
  t.pump(2100ms);
  EXPECT_FALSE(t.exists(find::text("Saved")));
}

// The body of a three-page sheet: the first page holds a button that opens a sheet over this one, and
// it may be left once "Ready" was pressed.
struct Herd {
  bool ready = false;
  int finished = 0;
  std::optional<async::Task<std::optional<int>>> inner;
};

Node herdSheet(BuildContext&, Herd& herd) {
  return StepSheet{
      .title = "New herd",
      .steps = {"Animals", "Health", "Check"},
      .page = [&herd](BuildContext&, int step) -> Node {
        if (step != 0) return Text{.text = step == 1 ? "Health page" : "Check page"};
        return Builder{.builder = [&herd](BuildContext& c) -> Node {
          return Column{.children = {
                            Button{.label = "Ready", .onPressed = [&herd] { herd.ready = true; }},
                            Button{.label = "Add breed",
                                   .onPressed = [&herd, &c] {
                                     herd.inner.emplace(showBottomSheet<int>(c, {}, [](BuildContext&) -> Node {
                                       return Button{.label = "Inner", .onPressed = [] {}};
                                     }));
                                   }}}};
        }};
      },
      .canAdvance = [&herd](int step) { return step != 0 || herd.ready; },
      .onFinish = [&herd] { ++herd.finished; }};
}

TEST(StepSheet, WalksForwardAndBackAndASheetOverItClosesFirst) {
  Tester t({400, 800});
  t.pumpView(Center{.child = Text{.text = "Home"}});
  Herd herd;
  auto sheet = showBottomSheet<int>(t.one(find::text("Home")), {}, [&](BuildContext& c) { return herdSheet(c, herd); });
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Step 1 of 3: Animals"))) << "a narrow window spells out the step";
  EXPECT_FALSE(t.exists(find::key("step-sheet-back")));

  t.tap(find::text("Next"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add breed"))) << "the step's check holds it";
  t.tap(find::text("Ready"));
  t.tap(find::text("Next"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Health page")));
  t.tap(find::text("Check"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Health page"))) << "the bar does not go forward";
  t.tap(find::text("Next"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Check page")));
  EXPECT_FALSE(t.exists(find::text("Next")));
  t.tap(find::text("Save"));
  EXPECT_EQ(herd.finished, 1);
  t.tap(find::text("Back"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Step 2 of 3: Health")));
  t.tap(find::text("Animals"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add breed"))) << "a done step on the bar goes back to it";

  // A sheet opened from the sheet, by the keyboard: Escape closes it alone and the focus comes back.
  for (int i = 0; i < 8 && focusedLabel(t) != "Add breed"; ++i) press(t, keys::tab);
  ASSERT_EQ(focusedLabel(t), "Add breed");
  press(t, keys::enter);
  ASSERT_TRUE(t.exists(find::text("Inner")));
  EXPECT_EQ(press(t, keys::escape), KeyResult::handled);
  ASSERT_TRUE(herd.inner && herd.inner->ready());
  EXPECT_FALSE(t.exists(find::text("Inner")));
  EXPECT_FALSE(sheet.ready());
  EXPECT_TRUE(t.exists(find::text("New herd")));
  EXPECT_EQ(focusedLabel(t), "Add breed");
  press(t, keys::escape);
  ASSERT_TRUE(sheet.ready());
  EXPECT_EQ(sheet.get(), std::nullopt);
  EXPECT_FALSE(t.exists(find::text("New herd")));
}

}  // namespace
