/*
 * Checks the snack bars that report how a write ended, first as plain values and then as shown on
 * a pumped page. The value checks need no view and pin message, kind and background. The shown
 * checks capture the BuildContext that a Builder hands out, show a bar through it and pump frames
 * before looking for its text.
 */
#include "core/widgets/app_snack_bar.hpp"

#include <gtest/gtest.h>

#include "data/services/saved_or_kept.hpp"
#include "testing/tester.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

TEST(AppSnackBarTest, KindsHaveTheirColoursAndANewMessageReplacesTheShownOne) {
  EXPECT_EQ(AppSnackBar::success("Saved").background, ui::Color::argb(0xFF10B981));
  EXPECT_EQ(AppSnackBar::error("Failed").background, ui::Color::argb(0xFFEF4444));
  EXPECT_EQ(AppSnackBar::warning("Careful").background, ui::Color::argb(0xFFF59E0B));
  EXPECT_EQ(AppSnackBar::info("Note").background, ui::Color::argb(0xFF3B82F6));
  EXPECT_TRUE(AppSnackBar::info("Note").actionLabel.empty());

  ui::testing::Tester t;
  // The builder sets this during pumpView, so it may be dereferenced only after that call and
  // while the tester still holds the page.
  ui::BuildContext* context = nullptr;
  t.pumpView(ui::Builder{.builder = [&](ui::BuildContext& c) {
    context = &c;
    return ui::Text{.text = "Page"};
  }});
  AppSnackBar::showSuccess(*context, "First saved");
  t.pump();
  // Sent while the first bar is still up: the newer message must take its place, not queue behind
  // it. The extra 300 ms gives the change time to finish before the texts are checked.
  AppSnackBar::showSuccess(*context, "Second saved");
  t.pump();
  t.pump(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.exists(find::text("Second saved")));
  EXPECT_FALSE(t.exists(find::text("First saved")));
}

// A write that waits on the device is said as kept on the warning look, never on the success one.
TEST(AppSnackBarTest, AKeptWriteIsShownAsAWarningAndADoneOneAsASuccess) {
  const std::string kept = "Saved on this device. It will sync when you are back online.";
  struct Case {
    ui::SnackBar bar;
    std::string message;
    ui::SnackBarKind kind;
    ui::Color background;
  };
  // The flag says whether the write was kept on the device. If so, savedOrKeptBar drops the given
  // message for the kept text, while doneOrKeptText joins the two with a full stop and a space.
  const Case cases[] = {
      {savedOrKeptBar(false, "Payment recorded successfully"), "Payment recorded successfully", ui::SnackBarKind::success,
       ui::Color::argb(0xFF10B981)},
      {savedOrKeptBar(true, "Payment recorded successfully"), kept, ui::SnackBarKind::warning, ui::Color::argb(0xFFF59E0B)},
      {keptOrDoneBar(false, doneOrKeptText(false, "Counted: Tea - 12")), "Counted: Tea - 12", ui::SnackBarKind::success,
       ui::Color::argb(0xFF10B981)},
      {keptOrDoneBar(true, doneOrKeptText(true, "Counted: Tea - 12")), "Counted: Tea - 12. " + kept, ui::SnackBarKind::warning,
       ui::Color::argb(0xFFF59E0B)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bar.message, c.message);
    EXPECT_EQ(c.bar.kind, c.kind) << c.message;
    EXPECT_EQ(c.bar.background, c.background) << c.message;
  }

  ui::testing::Tester t;
  ui::BuildContext* context = nullptr;
  t.pumpView(ui::Builder{.builder = [&](ui::BuildContext& c) {
    context = &c;
    return ui::Text{.text = "Page"};
  }});
  showSavedOrKept(*context, true, "Request for quotation created.");
  t.pump();
  t.pump(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.exists(find::text(kept)));
  EXPECT_FALSE(t.exists(find::text("Request for quotation created.")));
}

}  // namespace
