/*
 * Checks how payment methods are named and classified, how the payments recorded on a sale are
 * reduced to tenders that add up to its total, and how the split payment form shares a total
 * between methods. Method codes are normalised first, so "Store Credit" and "store_credit" are
 * treated alike. In the form the last row is never typed into here: it takes what the rows above
 * leave, and whether the form can be confirmed depends on every row. The form tests configure
 * PriceFormatter first, because the expected texts contain formatted amounts.
 */
#include "data/models/tenant/payment_method_utils.hpp"
#include "screens/shared/split_payment_form.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "components/payment_method_fixture.hpp"

#include "core/utils/price_formatter.hpp"

namespace {

using nlohmann::json;

TEST(PaymentMethods, CodesLabelsAndIcons) {
  using namespace PaymentMethodUtils;
  // A missing or blank method counts as cash, which is also why isCash("") holds further down.
  EXPECT_EQ(normalize(std::nullopt), "cash");
  EXPECT_EQ(normalize("   "), "cash");
  EXPECT_EQ(normalize(" Bank-Transfer "), "bank_transfer");
  EXPECT_EQ(normalize("Mobile Money"), "mobile_money");
  EXPECT_EQ(label("Bank Transfer"), "Bank Transfer");
  EXPECT_EQ(label("airtel_money"), "Airtel Money");
  EXPECT_EQ(label("__airtel__money"), "Airtel Money");
  // The second argument is a display text that is used unless it is blank. A code with a fixed
  // label ignores it: external_card stays "Card" even when "Visa" is given.
  EXPECT_EQ(label("wallet", "E-Wallet"), "E-Wallet");
  EXPECT_EQ(label("wallet", "  "), "Wallet");
  EXPECT_EQ(label("external_card", "Visa"), "Card");
  // A name that is not blank wins, trimmed; otherwise the label of the code is shown.
  EXPECT_EQ(display("  ", "store_credit"), "Customer Credit");
  EXPECT_EQ(display(" Till 2 ", "cash"), "Till 2");

  auto unnamed = activeMethod(1, " ", "wallet");
  unnamed.methodTypeDisplay = "E-Wallet";
  EXPECT_EQ(configLabel(unnamed), "E-Wallet");
  EXPECT_TRUE(isCash(""));
  EXPECT_TRUE(isCredit("Store Credit"));
  EXPECT_FALSE(requiresTenderEntry(activeMethod(1, "", "credit")));
  // The code mobile_money is the one that counts as manual here, in any spelling that normalises
  // to it; the code manual_mobile_money does not.
  EXPECT_TRUE(isManualMobileMoney(activeMethod(1, "", "Mobile-Money")));
  EXPECT_FALSE(isManualMobileMoney(activeMethod(1, "", "manual_mobile_money")));

  EXPECT_EQ(icon("card"), "credit_card");
  // A provider name can change the icon of a code, and an unknown code gets a general one.
  EXPECT_EQ(icon("card", "Flutterwave"), "public");
  EXPECT_EQ(icon("something_new"), "payment");
}

TEST(PaymentMethods, SplitTendersNeverExceedTheTotal) {
  using PaymentMethodUtils::splitTenders;
  // The two rows add up to 120, so the second is cut to the 40 still open. Its amount comes as
  // text and is read all the same.
  EXPECT_EQ(splitTenders(json::parse(R"([{"payment_method":"Cash","amount":60},
                                          {"payment_method":"card","amount":"60","method_name":" Visa "}])"),
                         100),
            (std::vector<Tender>{{60, "cash", "Cash"}, {40, "card", "Visa"}}));
  // The 70 that no row accounts for becomes a tender of its own with an empty code, so the parts
  // still add up to the total.
  EXPECT_EQ(splitTenders(json::parse(R"([{"payment_method":"cash","amount":30}])"), 100),
            (std::vector<Tender>{{30, "cash", "Cash"}, {70, "", "Not recorded"}}));
  EXPECT_EQ(splitTenders(json("not a list"), 50), (std::vector<Tender>{{50, "", "Not recorded"}}));
  // Skipped: a split marker, no method, unreadable, zero or negative amounts, non-objects.
  EXPECT_EQ(splitTenders(json::parse(R"([{"payment_method":"split","amount":10}, {"amount":10},
                                          {"payment_method":"card","amount":"ten"},
                                          {"payment_method":"card","amount":-5}, 7,
                                          {"payment_method":"card","amount":20}])"),
                         20),
            (std::vector<Tender>{{20, "card", "Card"}}));

  // Each method left out fails for its own reason: inactive, not used at the till, without an id,
  // or store credit. Cash and Card remain, in the order given.
  auto inactive = activeMethod(3, "Old", "cash");
  inactive.isActive = false;
  auto offline = activeMethod(4, "Web", "online");
  offline.useAtTill = false;
  PaymentMethodConfig noId = activeMethod(5, "No id", "cash");
  noId.id.reset();
  const auto offered = splitPaymentMethods(
      {activeMethod(1, "Cash", "cash"), inactive, offline, noId, activeMethod(6, "Credit", "store_credit"), activeMethod(2, "Card", "card")});
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[1].name, "Card");
}

TEST(SplitPayment, LastRowTakesTheRemainder) {
  PriceFormatter::configure();
  SplitPaymentForm form({activeMethod(1, "Cash", "cash"), activeMethod(2, "Card", "card")}, 100);
  EXPECT_EQ(form.title(), "Split payment \u00b7 MK 100.00");
  EXPECT_EQ(form.amountText(0), "");
  EXPECT_EQ(form.remainderLine(), "Remaining payment: MK 100.00");
  EXPECT_FALSE(form.canConfirm());
  // With only two rows neither can go, since one row would no longer be a split.
  EXPECT_FALSE(form.canRemove(0));

  form.enterAmount(0, "40");
  EXPECT_EQ(form.amountText(0), "40.00");
  EXPECT_EQ(form.remainderLine(), "Remaining payment: MK 60.00");
  ASSERT_TRUE(form.canConfirm());
  // Amounts leave the form as text with two decimals, the remainder of the last row included.
  EXPECT_EQ(form.result(), json::parse(R"([
      {"payment_method_config_id":1,"payment_method":"cash","method_name":"Cash","amount":"40.00","reference":""},
      {"payment_method_config_id":2,"payment_method":"card","method_name":"Card","amount":"60.00","reference":""}])"));

  // 120 against a total of 100 would leave the last row -20, so the form reports the excess and
  // cannot be confirmed.
  form.enterAmount(0, "120");
  EXPECT_EQ(form.remainderLine(), "Over the total by MK 20.00");
  EXPECT_FALSE(form.canConfirm());

  // Text that cannot be read as an amount gives 0 cents: a third decimal, a letter, a minus or too
  // many digits. "1,250.5" passes because its comma groups thousands, while the one in "12,5" does
  // not. 0.29 guards the rounding: 0.29 * 100 is slightly under 29 in a double, and cutting it off
  // would give 28.
  const struct {
    const char* text;
    std::int64_t cents;
  } amounts[] = {{"12.345", 0}, {"12a", 0}, {"12,5", 0}, {" 7 ", 700}, {"0.29", 29}, {"-3", 0},
                 {"1,250.5", 125050}, {"1234567890123", 0}, {"", 0}};
  for (const auto& a : amounts) EXPECT_EQ(splitAmountCents(a.text), a.cents) << a.text;
}

TEST(SplitPayment, RowsLimitsAndReferencesByMethod) {
  PriceFormatter::configure();
  auto card = activeMethod(2, "Card", "card");
  card.minimumAmount = 5;
  auto mobile = activeMethod(3, "Mobile", "mobile_money");
  mobile.requiresReference = true;
  mobile.referenceLabel = "Transaction ID";
  SplitPaymentForm form({activeMethod(1, "Cash", "cash"), card, mobile}, 20);

  // 17 of 20 leaves 3.00 for Card, below its minimum of 5, so limits apply to the remainder as
  // well.
  form.enterAmount(0, "17");
  EXPECT_EQ(form.limitsLine(1), "Allowed amount: MK 5.00 and above");
  EXPECT_FALSE(form.canConfirm());

  ASSERT_TRUE(form.canAdd());
  form.add();  // Mobile goes before the last row
  ASSERT_EQ(form.rowCount(), 3u);
  EXPECT_EQ(form.method(1).name, "Mobile");
  EXPECT_TRUE(form.canRemove(0));
  EXPECT_TRUE(form.canRemove(1));
  // The last row holds the remainder and stays, and with all three methods in use there is none
  // left to add.
  EXPECT_FALSE(form.canRemove(2));
  EXPECT_FALSE(form.showsAdd());
  // The second argument is a position in the method list, not a row. Mobile, at 2, is taken by row
  // 1, while a row can keep its own method.
  EXPECT_FALSE(form.selectable(0, 2));
  EXPECT_TRUE(form.selectable(0, 0));

  form.enterAmount(0, "10");
  form.enterAmount(1, "4");
  form.setReference(1, "  TX-9 ");
  EXPECT_EQ(form.reference(1), "TX-9");
  EXPECT_TRUE(form.canConfirm());  // Card takes 6.00

  // Removing the mobile row drops its reference; it never passes to the method that takes its place.
  form.remove(1);
  ASSERT_EQ(form.rowCount(), 2u);
  // Cash keeps its 10, so Card's remainder grows from 6.00 to 10.00.
  EXPECT_EQ(form.amountCents(1), 1000);
  form.chooseMethod(0, 2);
  EXPECT_EQ(form.method(0).name, "Mobile");
  EXPECT_EQ(form.reference(0), "");
  EXPECT_FALSE(form.canConfirm());
  form.setReference(0, "TX-10");
  form.chooseMethod(0, 0);  // changing a row's method drops the reference of the method it had
  form.chooseMethod(0, 2);
  EXPECT_EQ(form.reference(0), "");

  auto capped = activeMethod(4, "Card", "card");
  capped.maximumAmount = 3;
  SplitPaymentForm over({activeMethod(1, "Cash", "cash"), capped}, 10);
  // A maximum without a minimum is shown as a range from zero.
  EXPECT_EQ(over.limitsLine(1), "Allowed amount: MK 0.00 to MK 3.00");

  // A total of 0.02 holds at most two rows.
  SplitPaymentForm tiny({activeMethod(1, "Cash", "cash"), activeMethod(2, "Card", "card"), activeMethod(3, "Bank", "bank_transfer")},
                        0.02);
  // A third method is still unused, so the add button shows, but each row needs at least 0.01 and
  // a third has nothing to take.
  EXPECT_TRUE(tiny.showsAdd());
  EXPECT_FALSE(tiny.canAdd());
}

}  // namespace
