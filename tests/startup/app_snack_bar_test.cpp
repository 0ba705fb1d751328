#include "core/widgets/app_snack_bar.hpp"

#include <gtest/gtest.h>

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
  ui::BuildContext* context = nullptr;
  t.pumpView(ui::Builder{.builder = [&](ui::BuildContext& c) {
    context = &c;
    return ui::Text{.text = "Page"};
  }});
  AppSnackBar::showSuccess(*context, "First saved");
  t.pump();
  AppSnackBar::showSuccess(*context, "Second saved");
  t.pump();
  t.pump(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.exists(find::text("Second saved")));
  EXPECT_FALSE(t.exists(find::text("First saved")));
}

}  // namespace
