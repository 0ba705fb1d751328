// The activity feeds' paging and the payment methods' form without a screen: the next offset read from a
// page's "next" address, a further page's rows joined without repeats, a saved method read into the
// editor's form (an unknown state reads as inactive, the server's secrets never), and the body sent for a
// form (secrets only when typed, codes upper-cased, the fee's default).

#include <gtest/gtest.h>

#include "screens/platform/platform_activity_screen.hpp"
#include "screens/platform/platform_payment_methods_screen.hpp"
#include "screens/platform/platform_values.hpp"

namespace console_activity_rules_test {

using json = nlohmann::json;

// A null, a missing "next", and an answer that is an array all give an empty optional rather than
// an error, so a caller can treat an empty optional as "no further page".
TEST(ConsoleActivityRules, TheNextOffsetComesOnlyFromAReadableOffsetParameter) {
  // The first two rows put the parameter last and first in the query, and as an absolute and a
  // relative address. So "?limit=20&offset=40" must give 40, not the 20 of its neighbour.
  const std::vector<std::pair<json, std::optional<std::int64_t>>> cases{
      {{{"next", "https://api.test/api/tenants/platform-audit/?limit=20&offset=40"}}, 40},
      {{{"next", "/api/tenants/platform-audit/?offset=20&search=ada"}}, 20},
      {{{"next", "/api/tenants/platform-audit/?page=2"}}, std::nullopt},
      {{{"next", "/api/tenants/platform-audit/?offset=abc"}}, std::nullopt},
      {{{"next", "/api/tenants/platform-audit/?offset="}}, std::nullopt},
      {{{"next", "/api/tenants/platform-audit/"}}, std::nullopt},
      {{{"next", nullptr}}, std::nullopt},
      {json::object(), std::nullopt},
      {json::array(), std::nullopt},
  };
  for (const auto& [answer, offset] : cases) EXPECT_EQ(platformNextOffset(answer), offset) << answer.dump();
}

TEST(ConsoleActivityRules, AFurtherPageAddsOnlyRowsNotShownBefore) {
  // These rows stand for what is already on screen, and their order has to survive the join.
  const std::vector<json> shown{{{"id", 1}, {"title", "a"}}, {{"id", 2}, {"title", "b"}}};
  // Six candidates, two of which may be added. The second id 3 is dropped because ids added from
  // this same answer count as seen too, and "1" as text equals the number 1 already shown. A row
  // without an id can't be compared, so it is kept, while a plain string is no row at all.
  const json results = json::array({{{"id", 2}, {"title", "b again"}},
                                     {{"id", 3}, {"title", "c"}},
                                     {{"id", 3}, {"title", "c twice in one answer"}},
                                     {{"title", "no id"}},
                                     "not a row",
                                     {{"id", "1"}, {"title", "the first row again, its id as text"}}});
  const std::vector<json> rows = platformAppendRows(shown, results);
  std::vector<std::string> titles;
  // Reading "title" this way relies on each joined row being an object that has one; a string let
  // through would make the subscript throw.
  for (const json& row : rows) titles.push_back(row["title"].get<std::string>());
  EXPECT_EQ(titles, (std::vector<std::string>{"a", "b", "c", "no id"}));
  // An answer that isn't a list adds nothing, so joining it to an empty feed stays empty.
  EXPECT_TRUE(platformAppendRows({}, json("no list")).empty());
}

TEST(ConsoleActivityRules, AnAuditRowsSubtitleLeavesOutABlankTargetAndAnUnreadableTime) {
  // Only the actor remains, with no separator left dangling where the blank target and the
  // unreadable time would have stood.
  EXPECT_EQ(platformAuditSubtitle({{"actor", "ada@x.test"}, {"target", "  "}, {"occurred_at", "never"}}), "ada@x.test");
  EXPECT_EQ(platformAuditSubtitle({{"actor", "ada@x.test"}, {"target", "tenant 4"}}), "ada@x.test · tenant 4");
  EXPECT_EQ(platformActivityTime(json("not a time")), "");
  EXPECT_EQ(platformActivityTime(json(nullptr)), "");
}

TEST(ConsolePaymentMethodRules, ASavedMethodFillsTheFormButNeverItsSecrets) {
  // Two of the three secrets are typed beforehand and the PIN is left alone, so the test can tell
  // a carried-over value from an empty one.
  PlatformMethodForm typed;
  typed.clientSecret = "typed-secret";
  typed.callbackPrivateKey = "typed-key";
  // The values are deliberately loose: padding around the provider, "yes" for a flag, a number for
  // the fee, and "UAT" as environment. "is_active" and a top-level currency are absent, and
  // "client_secret" is planted in the settings to show that it isn't read.
  const json saved{{"id", 7}, {"provider", " airtel_money "}, {"display_name", "Mobile money"}, {"is_default", "yes"},
                   {"offered_to_businesses", true}, {"business_fee_percent", 3.5}, {"instructions", "Dial in"},
                   {"safe_config", {{"client_id", "cid"}, {"country", "ZM"}, {"currency", "ZMW"}, {"environment", "UAT"},
                                    {"client_secret", "server-secret"}}}};
  const PlatformMethodForm form = platformMethodForm(saved, typed);
  EXPECT_EQ(form.provider, "airtel_money");
  // "UAT" is folded into "sandbox"; the form does not hold the server's own word.
  EXPECT_EQ(form.environment, "sandbox");
  EXPECT_FALSE(form.active);  // no "is_active": the switch agrees with the card's "inactive"
  EXPECT_TRUE(form.isDefault);
  EXPECT_TRUE(form.offered);
  // The number 3.5 becomes the text "3.5", without being padded to two decimals like the default
  // "2.50".
  EXPECT_EQ(form.fee, "3.5");
  EXPECT_EQ(form.displayName, "Mobile money");
  EXPECT_EQ(form.currency, "ZMW");  // from the saved settings when the method names none
  EXPECT_EQ(form.clientId, "cid");
  EXPECT_EQ(form.country, "ZM");
  EXPECT_EQ(form.instructions, "Dial in");
  // The typed value wins over "server-secret". Filling the form from a saved method must not wipe
  // what the user has already entered.
  EXPECT_EQ(form.clientSecret, "typed-secret");
  EXPECT_EQ(form.callbackPrivateKey, "typed-key");
  EXPECT_EQ(form.disbursementPin, "");

  // With "safe_config" as a string there are no settings to read, so the environment, currency,
  // country and fee fall back to defaults. The typed form may be left out of the call.
  const PlatformMethodForm bare = platformMethodForm({{"provider", "bank_transfer"}, {"safe_config", "broken"}, {"is_active", "1"}});
  EXPECT_TRUE(bare.active);
  EXPECT_EQ(bare.environment, "production");
  EXPECT_EQ(bare.currency, "MWK");
  EXPECT_EQ(bare.country, "MW");
  EXPECT_EQ(bare.fee, "2.50");
  EXPECT_EQ(bare.clientId, "");
  EXPECT_EQ(platformProviderLabel("bank_transfer"), "Bank Transfer");
  EXPECT_FALSE(platformProviderIsGateway("bank_transfer"));
  // A method that doesn't state whether it is active counts as inactive here as well, which keeps
  // the card and the form's switch in step.
  EXPECT_FALSE(platformMethodActive({{"provider", "airtel_money"}}));
}

TEST(ConsolePaymentMethodRules, TheBodySendsOnlyTypedSecretsAndUpperCasedCodes) {
  // The provider and the three switches are not set here, so "airtel_money", active, not default
  // and not offered in the expected body are defaults. A new form therefore starts active, unlike
  // a saved method with no state.
  PlatformMethodForm form;
  form.displayName = "  Mobile money ";
  form.currency = " mwk ";
  form.country = "mw";
  form.clientId = "";
  form.fee = " ";
  form.environment = "sandbox";
  form.disbursementPin = " 1234 ";
  form.clientSecret = "   ";
  const json body = platformMethodBody(form);
  // The whole object is compared, so an unexpected key fails the test. That is how the blank
  // client secret and the untouched callback key are shown to be left out, whereas an empty
  // "client_id" is still sent. The PIN goes out trimmed as "1234", and the blank fee as "2.50".
  EXPECT_EQ(body, (json{{"provider", "airtel_money"},
                        {"display_name", "Mobile money"},
                        {"currency", "MWK"},
                        {"supported_currencies", {"MWK"}},
                        {"config", {{"currency", "MWK"}, {"client_id", ""}, {"environment", "sandbox"}, {"country", "MW"},
                                    {"disbursement_pin", "1234"}}},
                        {"public_config", {{"checkout", "ussd_push"}, {"needs_phone", true}}},
                        {"instructions", ""},
                        {"offered_to_businesses", false},
                        {"business_fee_percent", "2.50"},
                        {"is_active", true},
                        {"is_default", false}}));

  // The same form is reused with its sandbox environment, country and PIN still filled in, plus a
  // typed secret and the offer switched on. For a bank transfer none of these may reach the body:
  // the config keeps the currency alone, and the offer is sent as false.
  form.provider = "bank_transfer";
  form.offered = true;
  form.clientSecret = "s3cret";
  const json other = platformMethodBody(form);
  EXPECT_EQ(other["config"], (json{{"currency", "MWK"}}));
  EXPECT_EQ(other["offered_to_businesses"], false);
  EXPECT_EQ(other["public_config"], json::object());
}

}  // namespace console_activity_rules_test
