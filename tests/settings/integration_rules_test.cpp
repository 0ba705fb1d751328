// The rules of the integrations tab: the gateway bodies by provider and saved record (secrets only when
// typed), the EIS record's flags and defaults, the address switch between environments, and the tax
// profile choices of the EIS dialog.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "screens/settings/integration_rules.hpp"

namespace {

using json = nlohmann::json;

IntegrationConfig record(const json& object) { return IntegrationConfig::fromJson(object); }

// Compares whole request bodies, so an unexpected key fails as surely as a missing one. This is
// how a blank secret sent as an empty string would be noticed.
TEST(PaymentGatewayBody, CarriesSecretsOnlyWhenTyped) {
  struct Case {
    const char* what;
    PaymentGatewayForm form;
    json expected;
  };
  // Padded values show the trimming, and " mwk " is also upper-cased to MWK. A blank base address
  // is still sent as an empty string, while a blank public key is left out.
  PaymentGatewayForm stripe{.provider = "stripe", .baseUrl = " ", .key = " sk_live_1 ", .webhookSecret = "whsec_2 ",
                            .publicKey = "", .currency = " mwk ", .checkoutTitle = " Shop ", .notes = " n "};
  // Both secrets are blank, so the credentials object is missing altogether instead of being sent
  // empty.
  PaymentGatewayForm stripeBlank{.provider = "stripe", .environment = "sandbox", .currency = "usd"};
  // The webhook secret is filled in although this provider does not use it, and it must not reach
  // the body. The blank key is dropped while the public key remains, so credentials holds that one
  // entry.
  PaymentGatewayForm paystack{.provider = "paystack", .enabled = false, .environment = "sandbox", .baseUrl = " https://api.ps ",
                              .key = "", .webhookSecret = "ignored", .publicKey = " pk ", .currency = "", .fallbackEmail = "a@b.c"};
  PaymentGatewayForm dpoNoKey{.provider = "dpo", .currency = "MWK"};
  const std::vector<Case> cases{
      {"stripe with both secrets",
       stripe,
       {{"name", "Stripe Payment Gateway"}, {"integration_type", "payment_gateway"}, {"provider_key", "stripe"}, {"is_enabled", true},
        {"config", {{"environment", "production"}, {"base_url", ""}, {"currency", "MWK"}, {"checkout_title", "Shop"}}},
        {"credentials", {{"secret_key", "sk_live_1"}, {"webhook_secret", "whsec_2"}}},
        {"notes", "n"}}},
      {"a saved stripe with blank secrets sends no credentials",
       stripeBlank,
       {{"name", "Stripe Payment Gateway"}, {"integration_type", "payment_gateway"}, {"provider_key", "stripe"}, {"is_enabled", true},
        {"config", {{"environment", "sandbox"}, {"base_url", ""}, {"currency", "USD"}}},
        {"notes", ""}}},
      {"another provider: api key, public key, no webhook secret, the formatter's currency when blank",
       paystack,
       {{"name", "Paystack Payment Gateway"}, {"integration_type", "payment_gateway"}, {"provider_key", "paystack"}, {"is_enabled", false},
        {"config", {{"environment", "sandbox"}, {"base_url", "https://api.ps"}, {"currency", "ZMW"}, {"fallback_email", "a@b.c"}}},
        {"credentials", {{"public_key", "pk"}}},
        {"notes", ""}}},
      {"another provider without any key",
       dpoNoKey,
       {{"name", "DPO Pay Payment Gateway"}, {"integration_type", "payment_gateway"}, {"provider_key", "dpo"}, {"is_enabled", true},
        {"config", {{"environment", "production"}, {"base_url", ""}, {"currency", "MWK"}}},
        {"notes", ""}}},
  };
  // ZMW is the fallback currency and appears only in the Paystack body, whose own currency is
  // blank.
  for (const auto& c : cases) EXPECT_EQ(paymentGatewayBody(c.form, "ZMW"), c.expected) << c.what;
}

TEST(PaymentGatewayForm, ValidatesAndFillsPerProvider) {
  // A first Stripe save needs its key; a saved one and other providers do not; the currency always.
  EXPECT_EQ(paymentGatewayErrors({.provider = "stripe", .currency = "MWK"}, false).key, "Secret key is required");
  // The second argument tells whether a record is already saved. A blank key then passes, in line
  // with a body that leaves blank secrets out.
  EXPECT_FALSE(paymentGatewayErrors({.provider = "stripe", .currency = "MWK"}, true).any());
  EXPECT_FALSE(paymentGatewayErrors({.provider = "pesapal", .currency = "MWK"}, false).any());
  // Spaces alone count as blank, and a saved record does not excuse a missing currency.
  EXPECT_EQ(paymentGatewayErrors({.provider = "pesapal", .currency = "  "}, true).currency, "Currency is required");

  // Only an enabled Paystack gateway: the row is connected, Stripe opens empty, Paystack shows its record.
  const std::vector<IntegrationConfig> list{
      record({{"id", 4}, {"integration_type", "payment_gateway"}, {"provider_key", "paystack"}, {"is_enabled", true}, {"notes", "main"},
              {"config", {{"environment", "sandbox"}, {"base_url", "https://x"}, {"currency", "kes"}, {"logo_url", nullptr}}}}),
      record({{"id", 5}, {"integration_type", "tax_authority"}, {"provider_key", "stripe"}, {"is_enabled", true}})};
  // Only the first record counts as a gateway. The second is enabled and has the stripe key, but
  // its type is tax_authority.
  EXPECT_TRUE(_hasEnabledPaymentGateway(list));
  // With no matching gateway record the form opens with its defaults and the currency passed in.
  const PaymentGatewayForm stripe = paymentGatewayFormFor(list, "stripe", "MWK");
  EXPECT_TRUE(stripe.enabled);
  EXPECT_EQ(stripe.environment, "production");
  EXPECT_EQ(stripe.currency, "MWK");
  EXPECT_EQ(stripe.notes, "");
  const PaymentGatewayForm paystack = paymentGatewayFormFor(list, "paystack", "MWK");
  EXPECT_EQ(paystack.environment, "sandbox");
  EXPECT_EQ(paystack.baseUrl, "https://x");
  // The form shows the currency as stored, in lower case; upper-casing happens only when the body
  // is built.
  EXPECT_EQ(paystack.currency, "kes");
  // A null in the stored config becomes an empty field.
  EXPECT_EQ(paystack.logoUrl, "");
  EXPECT_EQ(paystack.notes, "main");
  // The secret fields open empty, so saving without typing in them sends no credentials.
  EXPECT_TRUE(paystack.key.empty() && paystack.webhookSecret.empty() && paystack.publicKey.empty());
  // The tax authority record alone leaves the row unconnected, although it is enabled.
  EXPECT_FALSE(_hasEnabledPaymentGateway({list[1]}));
}

// The two expected texts differ only in the address and the space after it, so the sentence still
// reads properly when the address is left out.
TEST(StripeWebhookNote, LeavesOutAnUnsetAddress) {
  EXPECT_EQ(stripeWebhookNote("https://pay.example/api/payments/webhooks/stripe/"),
            "In Stripe (Developers > Webhooks) add the endpoint https://pay.example/api/payments/webhooks/stripe/ for the "
            "checkout.session events, then paste its signing secret above.");
  EXPECT_EQ(stripeWebhookNote(""),
            "In Stripe (Developers > Webhooks) add the endpoint for the checkout.session events, then paste its signing secret above.");
}

// A boolean is taken as it is, and a string is true only if it spells true in any letter case. The
// fallback is used for null and for numbers, not for an unknown string.
TEST(MraEisRecord, ReadsFlagsTolerantly) {
  struct Case {
    json value;
    bool fallback;
    bool expected;
  };
  // "yes" gives false although its fallback is true, whereas the number 1 follows its fallback
  // both ways: true with true, false with false.
  const std::vector<Case> cases{{true, false, true},  {false, true, false}, {"yes", true, false}, {"TRUE", false, true},
                                {"True", false, true}, {1, true, true},     {1, false, false},   {nullptr, true, true}};
  for (const auto& c : cases) {
    const json config{{"flag", c.value}};
    EXPECT_EQ(_boolConfig(config, "flag", c.fallback), c.expected) << c.value.dump();
  }
  // A record without any config block gives the fallback as well.
  EXPECT_TRUE(_boolConfig(std::nullopt, "flag", true));
  // Numbers are turned into text, so an identifier stored as 12 still fills a text field; null
  // reads as empty.
  EXPECT_EQ(_stringConfig(json{{"n", 12}, {"s", "t"}, {"z", nullptr}}, "n"), "12");
  EXPECT_EQ(_stringConfig(json{{"z", nullptr}}, "z"), "");
}

TEST(MraEisRecord, FindsTheRecordAndFillsTheForm) {
  const IntegrationConfig other = record({{"id", 1}, {"integration_type", "fiscal"}, {"provider_key", "mra_eis"}});
  const IntegrationConfig proper = record({{"id", 2}, {"integration_type", "tax_authority"}, {"provider_key", "mra_eis"}});
  // The tax authority record wins although it comes second. The fiscal one is accepted only when
  // there is no better match.
  EXPECT_EQ(_findMraEisIntegrationIn({other, proper})->id, 2);
  EXPECT_EQ(_findMraEisIntegrationIn({other})->id, 1);
  EXPECT_FALSE(_findMraEisIntegrationIn({}).has_value());

  // For MW the row shows even with no record. Elsewhere it needs an enabled one: the record named
  // proper has no is_enabled field, so ZM hides the row.
  EXPECT_TRUE(showsMraEisRow("MW", std::nullopt));
  EXPECT_FALSE(showsMraEisRow("ZM", proper));
  EXPECT_TRUE(showsMraEisRow("ZM", record({{"provider_key", "mra_eis"}, {"is_enabled", true}})));

  ::setenv("TAVRIN_MRA_EIS_SANDBOX_URL", "https://uat.eis.test", 1);
  ::setenv("TAVRIN_MRA_EIS_PRODUCTION_URL", "https://eis.test", 1);
  // Without a record the form starts disabled in the sandbox, and its address comes from the
  // environment variable set just above.
  const MraEisForm fresh = mraEisFormFor(std::nullopt);
  EXPECT_EQ(fresh, (MraEisForm{.enabled = false, .environment = "sandbox", .baseUrl = "https://uat.eis.test", .autoSubmit = false,
                               .submitCreditNotes = true, .includeQr = true, .requireProductLink = false}));
  // The config has no base_url, so the address falls back to the default of the stored
  // environment, here production. The other values go through the tolerant readers: the number 123
  // becomes text, "yes" reads as false and "TRUE" as true.
  const MraEisForm stored = mraEisFormFor(record(
      {{"id", 2}, {"provider_key", "mra_eis"}, {"is_enabled", true}, {"notes", "x"},
       {"config", {{"environment", "production"}, {"tin", 123}, {"include_qr_on_receipts", "yes"}, {"auto_submit_invoices", "TRUE"},
                   {"submit_credit_notes", 0}}}}));
  EXPECT_EQ(stored.baseUrl, "https://eis.test");
  EXPECT_EQ(stored.tin, "123");
  EXPECT_FALSE(stored.includeQr);
  EXPECT_TRUE(stored.autoSubmit);
  // The stored 0 is a number and not a boolean, so the default of true stands.
  EXPECT_TRUE(stored.submitCreditNotes);

  // Switching the environment replaces a blank or default address only.
  EXPECT_EQ(mraBaseUrlAfterSwitch("https://uat.eis.test", "production"), "https://eis.test");
  // An address of spaces only is treated as blank and gets the default of the new environment.
  EXPECT_EQ(mraBaseUrlAfterSwitch(" ", "production"), "https://eis.test");
  EXPECT_EQ(mraBaseUrlAfterSwitch("https://eis.test", "sandbox"), "https://uat.eis.test");
  // An address the user typed matches neither default, so the switch leaves it alone.
  EXPECT_EQ(mraBaseUrlAfterSwitch("https://own.test", "production"), "https://own.test");
  ::unsetenv("TAVRIN_MRA_EIS_SANDBOX_URL");
  ::unsetenv("TAVRIN_MRA_EIS_PRODUCTION_URL");
  // The same call gave the sandbox address earlier, so the variables are read at each call and not
  // kept from the first. Removing them also keeps them from later tests in the same process.
  EXPECT_EQ(mraEisFormFor(std::nullopt).baseUrl, "");
}

TEST(MraEisRecord, SaveNeedsAddressAndTinOnlyWhenEnabled) {
  // A TIN of spaces counts as missing, and the one message covers either field.
  EXPECT_EQ(mraEisSaveError({.enabled = true, .baseUrl = "https://eis.test", .tin = " "}), "Base URL and taxpayer TIN are required.");
  EXPECT_EQ(mraEisSaveError({.enabled = true, .baseUrl = "", .tin = "1"}), "Base URL and taxpayer TIN are required.");
  // A disabled record can be saved with nothing filled in.
  EXPECT_FALSE(mraEisSaveError({.enabled = false}).has_value());
  // Fields not named here keep the form's defaults, which is why credit notes and the QR code are
  // on and automatic submission is off in the expected body.
  const json body = mraEisBody({.enabled = false, .environment = "production", .baseUrl = " https://eis.test ", .tin = " 77 ",
                                .defaultTaxRateId = "VAT16", .notes = " n "});
  // Blank texts such as the invoice prefix and the zero and exempt rate ids are sent as empty
  // strings, unlike the gateway body, which omits its blank optional fields.
  EXPECT_EQ(body, (json{{"name", "Malawi Revenue Authority EIS"},
                        {"integration_type", "tax_authority"},
                        {"provider_key", "mra_eis"},
                        {"is_enabled", false},
                        {"config",
                         {{"environment", "production"}, {"base_url", "https://eis.test"}, {"tin", "77"}, {"invoice_prefix", ""},
                          {"default_tax_rate_id", "VAT16"}, {"zero_tax_rate_id", ""}, {"exempt_tax_rate_id", ""},
                          {"auto_submit_invoices", false}, {"submit_credit_notes", true}, {"include_qr_on_receipts", true},
                          {"require_product_mra_link", false}, {"send_message_hash", true}, {"require_register_mapping", true},
                          {"generate_offline_signature_on_retry", true}, {"country", "MW"}, {"currency", "MWK"}}},
                        {"notes", "n"}}));
}

TEST(MraTaxProfiles, OffersEachActiveCodeOnceAndKeepsASavedOne) {
  const auto tax = [](const json& object) { return TaxConfiguration::fromJson(object); };
  // The profiles cover how an item gets its value. The first uses its external rate id, trimmed to
  // A, in place of its code vat. The second has code A and is dropped as a duplicate, so the
  // earlier one stays. The third has a blank code and falls back to its id, 3. The fourth is
  // inactive.
  const std::vector<TaxConfiguration> profiles{
      tax({{"id", 1}, {"name", "VAT"}, {"code", "vat"}, {"external_rate_id", " A "}, {"rate", 16.5}, {"is_active", true}, {"is_default", true}}),
      tax({{"id", 2}, {"name", "VAT copy"}, {"code", "A"}, {"rate", 16}, {"is_active", true}}),
      tax({{"id", 3}, {"name", "Zero"}, {"code", " "}, {"rate", 0}, {"rate_display", " 0 % "}, {"is_active", true}}),
      tax({{"id", 4}, {"name", "Old"}, {"code", "OLD"}, {"rate", 5}, {"is_active", false}}),
  };
  struct Case {
    const char* saved;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  // The label joins name, rate, value and a default mark. The rate 16.5 is shown with two decimals
  // as 16.50%, but a rate_display from the record replaces that, trimmed from " 0 % " to 0 %.
  const std::vector<std::pair<std::string, std::string>> base{
      {"", "Choose one"}, {"A", "VAT • 16.50% • A • Default"}, {"3", "Zero • 0 % • 3"}};
  auto withSaved = base;
  // The saved OLD belongs to the inactive profile and is not among the choices, so it is added at
  // the end under its bare code. The saved " A " matches an offered value after trimming and adds
  // nothing.
  withSaved.push_back({"OLD", "OLD (saved value)"});
  const std::vector<Case> cases{{"", base}, {" A ", base}, {"OLD", withSaved}};
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> shown;
    // The question mark stands for an item with no value at all, so it cannot pass for the first
    // choice, whose value is an empty string.
    for (const auto& item : _taxRateDropdownItems(profiles, "Choose one", c.saved)) shown.push_back({item.value.value_or("?"), item.label});
    EXPECT_EQ(shown, c.expected) << c.saved;
  }
}

}  // namespace
