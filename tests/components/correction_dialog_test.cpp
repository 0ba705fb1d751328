/*
 * Opens the dialog that asks for a correction reason from a small host view, and checks the banner
 * shown on corrected records. The host starts the question on a button press and stores the
 * outcome in static fields, which the test reads after each settled step. Confirming yields the
 * trimmed text, and backing out yields no value.
 */
#include "screens/shared/correction_dialog.hpp"

#include <gtest/gtest.h>

#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;

// The fields are static so the test can read them without finding the view. They outlive it, so
// another test using this view would start with the old values.
class Asker final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.label = "Reverse", .onPressed = [this] {
      // Cleared on each press so that a second question can't pass on the first one's answer.
      answered = false;
      ui::spawnFor(*this, askCorrectionReason(context(), "Reverse invoice", "The stock comes back.", "Reverse this invoice?"),
                   [](std::optional<std::string> reason) {
                     answered = true;
                     answer = std::move(reason);
                   });
    }};
  }
  static inline bool answered = false;
  static inline std::optional<std::string> answer;
};

TEST(CorrectionReason, ConfirmsOnlyAReasonAndTrimsIt) {
  ui::testing::Tester tester({1280, 720});
  tester.pumpView(ui::view<Asker>());
  tester.tap(find::text("Reverse"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("Reverse this invoice?")));

  // Spaces alone count as no reason.
  tester.enterText(find::hint("What was wrong?"), "   ");
  tester.pumpAndSettle();
  tester.tap(find::text("Reverse invoice"));  // disabled: the dialog stays
  tester.pumpAndSettle();
  EXPECT_FALSE(Asker::answered);

  tester.enterText(find::hint("What was wrong?"), "  Wrong price  ");
  tester.pumpAndSettle();
  tester.tap(find::text("Reverse invoice"));
  tester.pumpAndSettle();
  EXPECT_TRUE(Asker::answered);
  EXPECT_EQ(Asker::answer, "Wrong price");

  tester.tap(find::text("Reverse"));
  tester.pumpAndSettle();
  tester.tap(find::text("Back"));
  tester.pumpAndSettle();
  EXPECT_TRUE(Asker::answered);
  // The answer still held "Wrong price" from the first round, so an empty one proves that Back
  // reported its own result.
  EXPECT_EQ(Asker::answer, std::nullopt);
  EXPECT_FALSE(tester.exists(find::text("Reverse this invoice?")));
}

TEST(CorrectionBanner, MarksVoidedRecords) {
  ui::testing::Tester tester({800, 600});
  tester.pumpView(CorrectionBanner{.text = "Corrects receipt R-9, which was reversed.", .voided = true});
  EXPECT_TRUE(tester.exists(find::icon("block")));
  // Leaving voided unset gives the history icon in place of the block one.
  tester.pumpView(CorrectionBanner{.text = "Corrected by receipt R-10."});
  EXPECT_TRUE(tester.exists(find::icon("history")));
  EXPECT_TRUE(tester.exists(find::text("Corrected by receipt R-10.")));
}

}  // namespace
