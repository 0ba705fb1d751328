/*
 * Drives the split payment dialog through a page with one button, which opens it over 100 with a
 * cash and a card method and keeps its answer in a static field. One test follows the remaining
 * sum up to the JSON answer, the other what the amount field accepts. Both configure the price
 * format first, since the expected texts carry MK and two decimals.
 */
#include "screens/shared/split_payment_dialog.hpp"

#include <gtest/gtest.h>

#include "components/payment_method_fixture.hpp"

#include "core/utils/price_formatter.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

class SplitPaymentDialogTestOpener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.label = "Split", .onPressed = [this] {
      ui::spawnFor(*this, showSplitPaymentDialog(context(), {activeMethod(1, "Cash", "cash"), activeMethod(2, "Card", "card")}, 100),
                   [](std::optional<json> answer) { result = std::move(answer); });
    }};
  }
  // Static, so that a test can read the answer without holding the page. It is empty until a
  // dialog has finished.
  static inline std::optional<json> result;
};

// The dialog over 100, split between cash and card.
void openTheSplit(ui::testing::Tester& tester) {
  tester.pumpView(ui::view<SplitPaymentDialogTestOpener>());
  tester.tap(find::text("Split"));
  tester.pumpAndSettle();
}

TEST(SplitPaymentDialog, SplitsOneHundredIntoCashAndCard) {
  PriceFormatter::configure();
  ui::testing::Tester tester({1280, 720});
  openTheSplit(tester);
  ASSERT_TRUE(tester.exists(find::text("Split payment \u00b7 MK 100.00")));
  EXPECT_TRUE(tester.exists(find::text("Remaining payment: MK 100.00")));
  EXPECT_FALSE(tester.exists(find::tooltip("Remove payment")));

  tester.tap(find::text("Confirm payments"));  // nothing collected yet: stays open
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("Split payment \u00b7 MK 100.00")));

  // first() picks the cash line: the 40 typed here comes back as the cash amount in the answer.
  tester.enterText(find::hint("Amount collected").first(), "40");
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Remaining payment: MK 60.00")));
  tester.tap(find::text("Confirm payments"));
  tester.pumpAndSettle();
  ASSERT_TRUE(SplitPaymentDialogTestOpener::result);
  // Only the 40 was typed. The card gets the remaining 100 - 40 = 60 without an entry, and both
  // amounts are written as text with two decimals.
  EXPECT_EQ(*SplitPaymentDialogTestOpener::result, json::parse(R"([
      {"payment_method_config_id":1,"payment_method":"cash","method_name":"Cash","amount":"40.00","reference":""},
      {"payment_method_config_id":2,"payment_method":"card","method_name":"Card","amount":"60.00","reference":""}])"));
}

// The amount takes only what reads as an amount: letters and a third decimal are refused as typed, so
// the field never shows what the split does not count.
TEST(SplitPaymentDialog, AnAmountTakesOnlyWhatReadsAsOne) {
  PriceFormatter::configure();
  ui::testing::Tester tester({1280, 720});
  openTheSplit(tester);
  tester.tap(find::hint("Amount collected").first());
  tester.typeText("1x2.345");
  tester.pumpAndSettle();
  // Each key is judged by itself: the x and the final 5 are dropped from 1x2.345, which leaves
  // 12.34 and a remainder of 100 - 12.34 = 87.66.
  EXPECT_TRUE(tester.exists(find::text("12.34")));
  EXPECT_TRUE(tester.exists(find::text("Remaining payment: MK 87.66")));
}

}  // namespace
