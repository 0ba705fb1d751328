// The payment modal on the headless tester over the real services: the business's methods from the
// scripted server, the pad and the keyboard, change and the exact-amount check, the delivery fee, hold,
// and cancel while the terminal is processing.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/terminal/payment_modal.hpp"
#include "services/screen_services_test.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
namespace find = ui::testing::find;

json methodRow(int id, const char* name, const char* type, int order, bool isDefault = false) {
  return {{"id", id}, {"name", name}, {"method_type", type}, {"display_order", order}, {"is_default", isDefault},
          {"is_active", true}, {"use_at_till", true}};
}

class PaymentModalTest : public ScreenServicesTest {
 protected:
  PaymentModalTest() : ScreenServicesTest({1280, 720}) { PriceFormatter::configure(); }
  // The modal's callbacks write to this fixture's members.
  ~PaymentModalTest() override { endScreenAndDrain(); }

  void scriptMethods(json rows) {
    http->on(Method::get, "/api/tenant-config/payment-methods/").reply(200, std::move(rows));
    methodsScripted = true;
  }

  void show(double total, double tax = 0, bool processing = false) {
    PaymentModal modal{.total = total,
                       .tax = tax,
                       .isProcessing = processing,
                       .onCancel = [this] { ++cancels; },
                       .onHold = [this]() -> async::Task<bool> {
                         ++holds;
                         co_return holdSucceeds;
                       },
                       .onConfirm = [this](PaymentSelection selection) { confirmed.push_back(std::move(selection)); }};
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = modal}));
    settle();
    // The business's methods arrive from the workers; wait for them, not for a count of frames.
    if (methodsScripted) {
      ASSERT_TRUE(waitUntil([this] { return methodsLoaded(); }, 400));
    }
  }
  bool methodsLoaded() {
    return ui::containerOf(tester.one(find::key("pad-total"))).read(tenantConfigProvider).paymentMethods.has_value();
  }

  void press(const std::string& keys) {
    for (char c : keys) {
      if (c == '\n') tester.sendKey(ui::keys::enter);
      else tester.sendKey(ui::LogicalKey::character(static_cast<char32_t>(c)), {}, std::string(1, c));
      tester.pump();
    }
  }

  bool methodsScripted = false;
  int cancels = 0;
  int holds = 0;
  bool holdSucceeds = false;
  std::vector<PaymentSelection> confirmed;
};

class SmallScreenPaymentTest : public PaymentModalTest {
 protected:
  SmallScreenPaymentTest() { tester.setWindowSize({1024, 600}); }
};

// On a 1024 by 600 screen the amounts stay in view above the scrolling part of the panel.
TEST_F(SmallScreenPaymentTest, TenderedAndChangeShowWithoutScrolling) {
  scriptMethods(json::array({methodRow(1, "Cash", "cash", 1, true), methodRow(2, "Card", "card", 2)}));
  show(60);
  press("100");
  settle();
  for (const char* key : {"pad-total", "pad-tendered", "pad-change"}) {
    ASSERT_TRUE(tester.exists(find::key(key))) << key;
    const ui::Rect at = tester.rectOf(find::key(key));
    EXPECT_LE(at.y + at.height, 600.0) << key;
    EXPECT_GE(at.y, 0.0) << key;
  }
  EXPECT_TRUE(tester.exists(find::text("MK 40.00").inside(find::key("payment-amounts"))));
}

// A phone's panel at 420 by 720: every key of the pad shows whole above the actions, clipped by no
// scrolling part, and presses on its rows count.
TEST_F(PaymentModalTest, AtACompactWidthThePadShowsWholeAboveTheActions) {
  scriptMethods(json::array({methodRow(1, "Cash", "cash", 1, true), methodRow(2, "Card", "card", 2)}));
  {
    tester.setWindowSize({420, 720});
    show(60);
    const ui::Rect complete = tester.rectOf(find::key("payment-complete"));
    for (const char* key : {"pad-7", "pad-9", "pad-C", "pad-0", "pad-backspace"}) {
      ui::Element& found = tester.one(find::key(key));
      const ui::Rect at = found.globalRect();
      EXPECT_LE(at.bottom(), complete.y) << key << " lies below the actions";
      EXPECT_GE(at.y, 0) << key;
      for (const ui::Element* up = found.parent(); up; up = up->parent()) {
        if (!dynamic_cast<const ui::ScrollElement*>(up)) continue;
        const ui::Rect view = up->globalRect();
        EXPECT_TRUE(at.y >= view.y && at.bottom() <= view.bottom()) << key << " is cut by the scrolling part";
      }
    }
    tester.tap(find::key("pad-C"));
    tester.tap(find::key("pad-0"));
    tester.tap(find::key("pad-7"));
    tester.tap(find::key("pad-0"));
    settle();
    EXPECT_TRUE(tester.exists(find::text("MK 10.00").inside(find::key("payment-amounts")))) << "the keys' 70 gave no change";
  }
}

TEST_F(PaymentModalTest, CashOfOneHundredOnSixtyGivesFortyChange) {
  scriptMethods(json::array({methodRow(1, "Cash", "cash", 0, true), methodRow(2, "Card", "card", 1)}));
  show(60);
  ASSERT_TRUE(tester.exists(find::text("Due: MK 60.00")));
  ASSERT_TRUE(tester.exists(find::text("Enter cash received; change is calculated")));

  press("50");
  EXPECT_TRUE(tester.exists(find::key("pad-remaining")));
  EXPECT_TRUE(tester.exists(find::text("MK 10.00")));
  press("\n");  // short: refused
  EXPECT_TRUE(waitFor(find::text("Cash tendered is less than total")));
  EXPECT_TRUE(confirmed.empty());

  tester.sendKey(ui::keys::backspace);
  tester.sendKey(ui::keys::backspace);
  press("100");
  EXPECT_TRUE(tester.exists(find::key("pad-change")));
  EXPECT_TRUE(tester.exists(find::text("MK 40.00")));
  press("\n");
  settle();
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(confirmed[0].methodType, "cash");
  EXPECT_EQ(confirmed[0].methodName, "Cash");
  EXPECT_DOUBLE_EQ(confirmed[0].amountTendered, 100);
  ASSERT_TRUE(confirmed[0].method);
  EXPECT_EQ(confirmed[0].method->id, 1);
  EXPECT_EQ(confirmed[0].fiscalMetadata, json::object());  // no session, no fiscal register
}

// The tender typed on the keyboard with the business's separators: its grouping separator groups, its
// decimal separator (or a keypad's point) is the point.
TEST_F(PaymentModalTest, TheTenderIsTypedWithTheBusinesssSeparators) {
  struct Case {
    std::string grouping;
    std::string decimal;
    std::string typed;
    double tendered;
  };
  const std::vector<Case> cases{
      {",", ".", "10,000", 10000},    {",", ".", "1,234.5", 1234.5}, {"\u00a0", ",", "1 234,5", 1234.5},
      {"\u00a0", ",", "1234.5", 1234.5}, {".", ",", "1.234,5", 1234.5}, {"'", ".", "1'250.75", 1250.75},
  };
  scriptMethods(json::array({methodRow(1, "Cash", "cash", 0, true)}));
  show(60);
  for (const Case& c : cases) {
    PriceFormatter::configure(PriceFormatter::Settings{.thousandsSeparator = c.grouping, .decimalSeparator = c.decimal});
    tester.tap(find::key("pad-C"));
    settle();
    const std::size_t before = confirmed.size();
    press(c.typed + "\n");
    settle();
    ASSERT_EQ(confirmed.size(), before + 1) << c.typed;
    EXPECT_DOUBLE_EQ(confirmed.back().amountTendered, c.tendered) << c.typed;
  }
  PriceFormatter::configure();
}

TEST_F(PaymentModalTest, CardMustMatchTheTotalToTheCent) {
  scriptMethods(json::array({methodRow(1, "Cash", "cash", 0), methodRow(2, "Card", "card", 1, true)}));
  show(100);
  // A non-cash default opens with the amount due filled in: Enter completes at once.
  EXPECT_TRUE(tester.exists(find::text("Confirm payment outside POS, then record the amount")));
  tester.tap(find::key("pad-C"));
  press("100.01\n");
  EXPECT_TRUE(waitFor(find::text("Payment amount must match the total due")));
  EXPECT_TRUE(confirmed.empty());

  tester.tap(find::key("pad-C"));
  press("100.004\n");  // the same 10000 cents
  settle();
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(confirmed[0].methodName, "Card");
}

TEST_F(PaymentModalTest, DeliveryFeeErrorBlocksCompleteAndFieldsKeepTheirKeys) {
  scriptMethods(json::array({methodRow(1, "Cash", "cash", 0, true)}));
  show(60);
  tester.enterText(find::key("payment-delivery-fee"), "12.345");
  settle();
  EXPECT_TRUE(tester.exists(find::text("Enter a non-negative amount with up to 2 decimal places")));
  // The focused field keeps its keys: Enter does not complete, Escape still cancels.
  press("\n");
  settle();
  EXPECT_TRUE(confirmed.empty());
  tester.sendKey(ui::keys::escape);
  EXPECT_EQ(cancels, 1);

  tester.enterText(find::key("payment-delivery-fee"), "");
  settle();
  EXPECT_FALSE(tester.exists(find::text("Enter a non-negative amount with up to 2 decimal places")));
  tester.enterText(find::key("payment-delivery-fee"), "5");
  settle();
  EXPECT_TRUE(tester.exists(find::text("Due: MK 65.00")));
}

TEST_F(PaymentModalTest, WithoutTillMethodsOnlyTheBuiltInCashIsOffered) {
  scriptMethods(json::array());
  show(20);
  EXPECT_TRUE(tester.exists(find::key("payment-method-cash")));
  // Named after its type, the method's card names it once.
  EXPECT_EQ(tester.count(find::text("Cash").inside(find::key("payment-methods"))), 1u);
  EXPECT_FALSE(tester.exists(find::key("payment-split")));
  tester.tap(find::key("payment-method-cash"));  // focus comes back to the modal
  settle();
  press("20\n");
  settle();
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_FALSE(confirmed[0].method);
  EXPECT_EQ(confirmed[0].methodName, "Cash");
}

TEST_F(PaymentModalTest, FailedHoldKeepsTheModalWithFocusAndProcessingStopsEverything) {
  scriptMethods(json::array({methodRow(1, "Cash", "cash", 0, true), methodRow(2, "Card", "card", 1)}));
  show(30);
  EXPECT_TRUE(tester.exists(find::key("payment-split")));  // two methods to split over
  tester.sendKey(ui::keys::f8);
  settle();
  EXPECT_EQ(holds, 1);
  press("30\n");  // the keys reach the modal again
  settle();
  EXPECT_EQ(confirmed.size(), 1u);

  show(30, 0, true);
  tester.sendKey(ui::keys::escape);
  tester.sendKey(ui::keys::f8);
  press("\n");
  settle();
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(confirmed.size(), 1u);
  EXPECT_TRUE(tester.exists(find::text("Processing sale...")));
}

}  // namespace
