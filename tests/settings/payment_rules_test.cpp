// The payment settings' rules: what choosing a provider sets, the labels of types and providers, where an
// active method must be offered, typed limits, and how the platform's answers read.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "screens/settings/payment_method_tables.hpp"
#include "screens/settings/payment_settings.hpp"
#include "screens/settings/platform_payments.hpp"

namespace {

using json = nlohmann::json;

// Each row is called with "cheque" as the type already chosen, so a row expecting "cheque" shows
// that the provider left the type alone. That happens for the empty provider and for "acme_pay". A
// key outside the table is put before " Reference" unchanged, while a listed one brings its own
// wording, as with "Stripe Transaction".
TEST(PaymentRules, EveryProviderSetsItsTypeAndReferenceLabel) {
  struct Case {
    std::string provider;
    std::string type;
    std::string label;
  };
  const std::vector<Case> cases{
      {"", "cheque", "Reference"},
      {"dpo", "online", "DPO Pay Reference"},
      {"pesapal", "online", "Pesapal Reference"},
      {"cellulant_tingg", "online", "Cellulant Tingg Reference"},
      {"yo_payments", "mobile_money", "Yo! Payments Reference"},
      {"flutterwave", "online", "Flutterwave Reference"},
      {"paystack", "online", "Paystack Reference"},
      {"stripe", "online", "Stripe Transaction"},
      {"paypal", "online", "PayPal Reference"},
      {"airtel_money", "mobile_money", "Airtel Money Reference"},
      {"tnm_mpamba", "mobile_money", "TNM Mpamba Reference"},
      {"visa", "card", "Visa Reference"},
      {"mastercard", "card", "Mastercard Reference"},
      {"amex", "card", "American Express Reference"},
      {"mpesa", "mobile_money", "M-Pesa Reference"},
      {"national_bank", "bank_transfer", "National Bank Reference"},
      {"standard_bank", "bank_transfer", "Standard Bank Reference"},
      {"fdh_bank", "bank_transfer", "FDH Bank Reference"},
      {"nbs_bank", "bank_transfer", "NBS Bank Reference"},
      // Outside the table: the platform's collection is mobile money; another key keeps the type.
      {"platform_airtel", "mobile_money", "platform_airtel Reference"},
      {"acme_pay", "cheque", "acme_pay Reference"},
  };
  for (const Case& c : cases) {
    // The whole struct is compared, so each row also checks that choosing a provider leaves the
    // reference optional. The provider key is streamed because the rows share one assertion, and a
    // failure would not name its row otherwise.
    EXPECT_EQ(_defaultsForPaymentProvider(c.provider, "cheque"),
              (_PaymentProviderDefaults{.methodType = c.type, .requiresReference = false, .referenceLabel = c.label}))
        << c.provider;
  }
  // Nineteen is the empty "manual" entry plus eighteen named providers, the same ones as the rows
  // above without the last two. A provider added to the table needs a row here, a new count here
  // and new dropdown counts in the next test.
  EXPECT_EQ(paymentProviders().size(), 19u);
}

TEST(PaymentRules, LabelsAndChoices) {
  EXPECT_EQ(_paymentTypeLabel("bank_transfer"), "Bank transfer");
  // The key is trimmed, its underscores become spaces and its first letter is raised: "
  // store_credit " gives "Store credit". "__" has no letters left after that, so it gets the same
  // fallback as an empty key.
  EXPECT_EQ(_paymentTypeLabel(" store_credit "), "Store credit");
  EXPECT_EQ(_paymentTypeLabel("__"), "Payment method");
  EXPECT_EQ(_paymentTypeLabel(""), "Payment method");

  // A saved provider outside the table is listed last, by its key; one in the table or none adds nothing.
  const auto extra = _providerDropdownItems(paymentProviders(), "platform_airtel");
  // Twenty is the nineteen table entries plus the saved key. Without the extra entry, a method
  // saved with a provider outside the table would have no matching choice in its dropdown.
  ASSERT_EQ(extra.size(), 20u);
  EXPECT_EQ(extra.back().value, std::optional<std::string>("platform_airtel"));
  EXPECT_EQ(extra.back().label, "platform_airtel");
  EXPECT_EQ(extra.front().value, std::optional<std::string>(""));
  EXPECT_EQ(extra.front().label, "Manual / None");
  EXPECT_EQ(_providerDropdownItems(paymentProviders(), "stripe").size(), 19u);
  EXPECT_EQ(_providerDropdownItems(paymentProviders(), "").size(), 19u);

  std::vector<std::string> gateways;
  // The vectors are compared whole, so the order of the gateways counts as well as their presence.
  // "yo_payments" belongs here although its method type is "mobile_money", so this list can't be
  // derived by picking the providers whose type is "online".
  for (const auto& choice : onlineGatewayProviders()) gateways.emplace_back(choice.value);
  EXPECT_EQ(gateways, (std::vector<std::string>{"dpo", "pesapal", "cellulant_tingg", "yo_payments", "flutterwave", "paystack",
                                                "stripe", "paypal"}));
}

TEST(PaymentRules, AnActiveMethodIsOfferedAtTheTillOrOnlineThroughAnOnlineProvider) {
  // `saves` is the expected outcome: true means paymentPlacementError returns nothing. The rule
  // binds active methods; both inactive rows pass, even the one that is online through "visa",
  // which an active method is refused for.
  struct Case {
    bool active, till, online;
    std::string provider;
    bool saves;
  };
  const std::vector<Case> cases{
      {true, true, false, "", true},
      {true, false, true, "stripe", true},
      {true, false, true, "platform_airtel", true},
      {true, false, false, "stripe", false},
      // Online through a provider that cannot take online payments does not count.
      {true, false, true, "visa", false},
      {true, false, true, "", false},
      {false, false, false, "", true},
      {false, false, true, "visa", true},
  };
  for (const Case& c : cases) {
    // "platform_airtel" is accepted for online use although the gateway list in the test above
    // does not hold it, so the placement check has to accept more than that list. With the till
    // on, the provider does not matter: the first row saves with none.
    const auto refusal = paymentPlacementError(c.active, c.till, c.online, c.provider);
    EXPECT_EQ(!refusal.has_value(), c.saves) << c.active << c.till << c.online << " " << c.provider;
    if (refusal) {
      EXPECT_EQ(*refusal, "Choose where customers can pay with it, or switch it off.");
    }
  }
}

// A typed limit has three outcomes: blank text is valid with no value, a number is valid with its
// value after trimming, and other text is invalid. The `valid` flag is what keeps the first and
// the last apart, since neither carries a usable number.
TEST(PaymentRules, TypedLimits) {
  EXPECT_EQ(readTypedLimit("  "), (TypedLimit{.valid = true, .value = std::nullopt}));
  EXPECT_EQ(readTypedLimit(" 1500.5 "), (TypedLimit{.valid = true, .value = 1500.5}));
  // Text that is not a number is refused, never read as no limit.
  EXPECT_FALSE(readTypedLimit("abc").valid);
  EXPECT_TRUE(limitFieldError("abc").has_value());
  EXPECT_FALSE(limitFieldError("").has_value());
  // A whole number is written with one decimal, so 1000 becomes "1000.0" and not "1000". A missing
  // limit becomes empty text, which the field check above accepts.
  EXPECT_EQ(limitFieldText(1000), "1000.0");
  EXPECT_EQ(limitFieldText(2.5), "2.5");
  EXPECT_EQ(limitFieldText(std::nullopt), "");
}

TEST(PlatformPaymentRules, OverviewAnswersGiveThePanelState) {
  // An account object decides before "available" is looked at: the rows with a status carry no
  // "available" at all. An account that is null or plain text counts as no account, and then
  // "available" must be the boolean true, so "yes" is not enough. An account with no status is
  // shown as waiting.
  struct Case {
    json overview;
    CollectionPanelState state;
  };
  const std::vector<Case> cases{
      {json::object(), CollectionPanelState::notOffered},
      {{{"available", false}, {"account", nullptr}}, CollectionPanelState::notOffered},
      {{{"available", "yes"}}, CollectionPanelState::notOffered},
      {{{"available", true}}, CollectionPanelState::canAskForIt},
      {{{"available", true}, {"account", "none"}}, CollectionPanelState::canAskForIt},
      {{{"account", {{"status", "active"}}}}, CollectionPanelState::active},
      {{{"account", {{"status", "suspended"}}}}, CollectionPanelState::suspended},
      {{{"account", {{"status", "requested"}}}}, CollectionPanelState::waiting},
      {{{"account", json::object()}}, CollectionPanelState::waiting},
  };
  for (const Case& c : cases) EXPECT_EQ(collectionPanelStateOf(c.overview), c.state) << c.overview.dump();

  // Amounts may arrive as numbers or as text, and both must give the same kind of value. Text that
  // is no number, and null, become 0 instead of throwing, so one bad field does not stop the
  // panel.
  EXPECT_EQ(platformAmount(json(0)), 0);
  EXPECT_EQ(platformAmount(json("1500.50")), 1500.5);
  EXPECT_EQ(platformAmount(json(250)), 250);
  EXPECT_EQ(platformAmount(json("lots")), 0);
  EXPECT_EQ(platformAmount(json(nullptr)), 0);
}

TEST(PlatformPaymentRules, LinesAndBodies) {
  // Without a payout number the line is just the schedule, and a missing schedule reads "when you
  // ask". With a number, "daily" turns into "every day" and "weekly" into "every Monday", and a
  // name is put in brackets when there is one.
  EXPECT_EQ(payoutDestinationLine(json::object()), "when you ask");
  EXPECT_EQ(payoutDestinationLine({{"payout_msisdn", "0991000111"}, {"payout_schedule", "daily"}}), "Paid out to 0991000111, every day");
  EXPECT_EQ(payoutDestinationLine({{"payout_msisdn", "0991000111"}, {"payout_name", "Jane Banda"}, {"payout_schedule", "weekly"}}),
            "Paid out to 0991000111 (Jane Banda), every Monday");

  // The till flag is true here yet the line leaves it out, because the places are listed for a
  // method that is active or waiting and not for one that is off. The fee may be text or a number:
  // "2.5" gives 2.5% and 2 gives 2%.
  EXPECT_EQ(offeredMethodLine({{"status", "off"}, {"use_at_till", true}, {"fee_percent", "2.5"}}), "Not activated  ·  fee 2.5%");
  EXPECT_EQ(offeredMethodLine({{"status", "active"}, {"use_at_till", true}, {"use_online", false}, {"fee_percent", 2}}),
            "Active  ·  till  ·  fee 2%");
  EXPECT_EQ(offeredMethodLine({{"status", "waiting"}, {"use_online", true}, {"fee_percent", "3"}}),
            "Waiting for the platform  ·  online  ·  fee 3%");

  // The number goes only when it was changed.
  EXPECT_EQ(payoutSettingsBody("daily", " 2000 ", "0991000111", "0991000111"),
            (json{{"payout_schedule", "daily"}, {"minimum_payout", "2000"}}));
  // The typed number is trimmed before it is compared and sent. The minimum payout stays text in
  // the body, "1000" and not 1000.
  EXPECT_EQ(payoutSettingsBody("weekly", "1000", " 0888000222 ", "0991000111"),
            (json{{"payout_schedule", "weekly"}, {"minimum_payout", "1000"}, {"payout_msisdn", "0888000222"}}));
  // Blanks over an empty saved number count as no change, so the body has no payout_msisdn key
  // instead of an empty one.
  EXPECT_EQ(payoutSettingsBody("on_request", "1000", "  ", ""), (json{{"payout_schedule", "on_request"}, {"minimum_payout", "1000"}}));

  // Empty parts are dropped with their separator, so a blank msisdn leaves no gap. The fee of 2 is
  // not shown while the payment is pending; the successful payment below shows its fee.
  const auto payment = collectionHistoryLines({{"order_number", "ORD-7"}, {"amount", "100"}, {"status", "pending"},
                                               {"status_label", "Pending"}, {"msisdn", ""}, {"fee", "2"}});
  EXPECT_EQ(payment.second, "Pending");
  const auto paid = collectionHistoryLines({{"status", "success"}, {"status_label", "Paid"}, {"msisdn", "0991"}, {"fee", 2}});
  // The check stops before the amount, so the way money is formatted can change without breaking
  // this test.
  EXPECT_TRUE(paid.second.starts_with("Paid  ·  0991  ·  fee ")) << paid.second;
  const auto payout = payoutHistoryLines({{"payout_number", "PO-1"}, {"status_label", "Failed"}, {"reference", ""},
                                          {"failure_reason", "Number not registered"}});
  EXPECT_EQ(payout.second, "Failed  ·  Number not registered");
  EXPECT_TRUE(payout.first.starts_with("PO-1  ")) << payout.first;
}

}  // namespace
