// The payment modal's rules: the pad, the delivery fee, the amount checks in whole cents, the till's
// methods, the derived amounts, and the fiscal metadata with its checks against a fake register.
#include <gtest/gtest.h>

#include "async/manual_loop.hpp"
#include "screens/pos/terminal/fiscal_buyer_details.hpp"
#include "screens/pos/terminal/payment_modal.hpp"
#include "till_panels/panel_fixtures.hpp"

namespace {

using json = nlohmann::json;
using panels_test::method;

TEST(PaymentRules, PadValuesEditTheTenderedText) {
  struct Case {
    std::string before;
    std::vector<std::string> values;
    std::string after;
  };
  // The first row step by step: "0" stays "0", 5 replaces it, the point gives "5.", the second
  // point changes nothing, 2 gives "5.2". Names are matched without regard to case or surrounding
  // blanks, as " Clear " shows. "10" is ignored as a whole rather than typed as two digits.
  const std::vector<Case> cases{
      {"0", {"0", "5", ".", ".", "2"}, "5.2"},  // a second point is ignored; "0" is replaced by a digit
      {"12", {"C"}, ""},
      {"12", {" Clear "}, ""},
      {"12", {"backspace"}, "1"},
      {"12", {"\u232b"}, "1"},
      {"12", {"-"}, "1"},
      {"", {"del"}, ""},  // nothing to remove
      {"7", {"x", "10"}, "7"},  // not a pad value
      {"0", {"."}, "0."},
  };
  for (const Case& c : cases) {
    std::string text = c.before;
    // Each value is applied to the result of the one before, as a row of key presses would be.
    for (const auto& value : c.values) text = applyPadValue(text, value);
    EXPECT_EQ(text, c.after) << c.before;
  }
}

TEST(PaymentRules, DeliveryFeeTexts) {
  const std::string format = "Enter a non-negative amount with up to 2 decimal places";
  // No error means the text is accepted, and an empty or blank fee is accepted too. A point needs
  // a digit after it, so "12." is refused, and nine whole digits are too many. A comma passes
  // before a group of three digits ("1,250.5") but not as a decimal sign ("12,50").
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"", std::nullopt},          {"  ", std::nullopt},  {"12.5", std::nullopt}, {" 12.50 ", std::nullopt},
      {"12.345", format},          {"-1", format},        {"1e3", format},        {"123456789", format},
      {"12.", format},             {"abc", format},       {"12,50", format},      {"1,250.5", std::nullopt},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(validateDeliveryFee(text), error) << text;
}

TEST(PaymentRules, AmountsAreComparedInWholeCents) {
  const PaymentMethodConfig cash = method(1, "Cash", "cash");
  const PaymentMethodConfig card = method(2, "Card", "card");
  const PaymentMethodConfig credit = method(3, "On account", "store_credit");
  const std::string shortCash = "Cash tendered is less than total";
  const std::string mismatch = "Payment amount must match the total due";
  // The rows point at the three methods above, which must stay alive until the loop has ended.
  struct Case {
    const PaymentMethodConfig* method;
    double due;
    double tendered;
    std::optional<std::string> problem;
  };
  // Cash may exceed the amount due but not fall short of it; a card must match it exactly in
  // either direction. 100.004 rounds to 10000 cents and passes for 100, while 100.01 is 10001
  // cents and does not.
  const std::vector<Case> cases{
      {&cash, 60, 100, std::nullopt},
      {&cash, 60, 50, shortCash},
      {&cash, 0.30, 0.10 + 0.20, std::nullopt},  // 0.30000000000000004 against 0.3: the same 30 cents
      {&cash, 0, 0, std::nullopt},
      {&card, 100, 100.004, std::nullopt},  // both 10000 cents
      {&card, 100, 100.01, mismatch},
      {&card, 100, 99.99, mismatch},
      {&card, 0.30, 0.10 + 0.20, std::nullopt},
      {&credit, 100, 0, std::nullopt},  // credit takes no tender
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paymentAmountProblem(*c.method, c.due, c.tendered), c.problem) << c.method->name << " " << c.tendered;
  }
}

TEST(PaymentRules, TillMethodsAreActiveTillMethodsByOrderElseBuiltInCash) {
  // Both excluded methods have order 0, so either would come first in the list if its flag were
  // overlooked.
  PaymentMethodConfig hidden = method(9, "Web only", "card", 0);
  hidden.useAtTill = false;
  PaymentMethodConfig off = method(8, "Old", "cash", 0);
  off.isActive = false;
  PaymentMethodConfig mobile = method(3, "Mobile", "mobile_money", 1);
  mobile.isDefault = true;
  // Mobile and Cash share order 1 and Mobile is given first, so the sort has to be stable to keep
  // it ahead. Card, given first of all, moves to the end with order 2.
  const auto methods = tillPaymentMethods({method(1, "Card", "card", 2), hidden, mobile, off, method(2, "Cash", "cash", 1)});
  ASSERT_EQ(methods.size(), 3u);
  EXPECT_EQ(methods[0].name, "Mobile");  // equal orders keep the configuration's order
  EXPECT_EQ(methods[1].name, "Cash");
  EXPECT_EQ(methods[2].name, "Card");
  EXPECT_EQ(defaultPaymentMethod(methods).name, "Mobile");
  // A method with an id uses that id, as text, for its key.
  EXPECT_EQ(paymentMethodKey(methods[0]), "3");

  // Neither of these can be used at the till, so the list would be empty. A single built-in Cash
  // takes their place, which leaves a default to choose.
  const auto fallback = tillPaymentMethods({off, hidden});
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0].name, "Cash");
  // The built-in method has no configured id, so its key is the text "cash" instead.
  EXPECT_FALSE(fallback[0].id);
  EXPECT_EQ(paymentMethodKey(fallback[0]), "cash");
  EXPECT_TRUE(fallback[0].isDefault);
  EXPECT_EQ(fallback[0].color, "#16A34A");
}

TEST(PaymentRules, ReliefSupplyDeliveryFeeAndDepositMakeTheAmountDue) {
  // Relief supply takes the tax off and the delivery fee is added afterwards: 1150 - 150 + 20 =
  // 1020.
  PaymentAmounts relief{.total = 1150, .tax = 150, .deliveryFee = 20, .reliefSupply = true};
  EXPECT_DOUBLE_EQ(relief.effectiveTotal(), 1020);
  // 100 - 150 would be -50.
  PaymentAmounts taxOnly{.total = 100, .tax = 150, .reliefSupply = true};
  EXPECT_DOUBLE_EQ(taxOnly.saleTotal(), 0);  // never below 0

  // The deposit covers no more than the sale: of the 500 available, 300 is used and nothing is
  // left to pay.
  PaymentAmounts deposit{.total = 300, .useDeposit = true, .depositBalance = 500};
  EXPECT_DOUBLE_EQ(deposit.depositUsed(), 300);
  EXPECT_DOUBLE_EQ(deposit.effectiveTotal(), 0);
  // A balance smaller than the sale is used up whole: 300 - 120 leaves 180 due.
  deposit.depositBalance = 120;
  EXPECT_DOUBLE_EQ(deposit.depositUsed(), 120);
  EXPECT_DOUBLE_EQ(deposit.effectiveTotal(), 180);
  // The balance of 120 is still there, but with the switch off it does not count.
  deposit.useDeposit = false;
  EXPECT_DOUBLE_EQ(deposit.depositUsed(), 0);
}

// ---- fiscal metadata ----

Register fiscalRegister() {
  // Both the integration flag and the credentials are set, which makes the register fiscal. A test
  // that needs a plain one clears a flag on its copy. The id 7 turns up again in the recorded
  // requests.
  Register r;
  r.id = 7;
  r.name = "Front";
  r.mraEisEnabled = true;
  r.mraEisHasCredentials = true;
  return r;
}

// Stands in for the register's three remote checks. The replies preset here let a buyer pass, an
// absent reply plays a failed check, and asked records the requests in the order they come.
struct FakeRegisterChecks {
  std::optional<json> tinReply = json{{"data", json::object()}};
  std::optional<json> codeReply = json{{"data", json::object()}};
  std::optional<json> vat5Reply = json::object();
  std::vector<std::string> asked;

  // The lambdas are coroutines that reach the fake through their closures, so the returned checks
  // and the fake must both live until the task has ended. A reply is read when its check runs, so
  // a test can set it at any time before build().
  FiscalChecks checks() {
    return FiscalChecks{
        .tinAuthorizationRequirement = [this](std::int64_t id, std::string tin) -> async::Task<FiscalChecks::Reply> {
          asked.push_back("tin " + std::to_string(id) + " " + tin);
          co_return tinReply;
        },
        .authorizationCode = [this](std::int64_t, std::string code) -> async::Task<FiscalChecks::Reply> {
          asked.push_back("code " + code);
          co_return codeReply;
        },
        .vat5 = [this](std::int64_t, std::string project, std::string certificate, double quantity) -> async::Task<FiscalChecks::Reply> {
          // std::to_string writes a double with six decimals, so 2.5 is recorded as "2.500000".
          asked.push_back("vat5 " + project + " " + certificate + " " + std::to_string(quantity));
          co_return vat5Reply;
        }};
  }
};

class FiscalMetadataTest : public ::testing::Test {
 protected:
  // Drives the task to its end on the manual loop, so a test gets a plain result. The flag log
  // starts afresh on each call, but the recorded requests do not: a test that builds more than
  // once clears them itself.
  FiscalMetadataResult build(std::optional<Register> active, FiscalBuyerEntries entries) {
    validatingSeen.clear();
    auto report = [this](bool on) { validatingSeen.push_back(on); };
    return loop.await(buildFiscalMetadata(std::move(active), std::move(entries), fake.checks(), report));
  }
  async::ManualLoop loop;
  FakeRegisterChecks fake;
  std::vector<bool> validatingSeen;
};

TEST_F(FiscalMetadataTest, NotFiscalRegisterGivesAnEmptyMapWhateverTheSwitches) {
  Register plain = fiscalRegister();
  plain.mraEisHasCredentials = false;
  // On a fiscal register these entries would be refused for the missing TIN. Here the register
  // decides before the entries are looked at.
  const auto result = build(plain, {.isB2b = true, .isReliefSupply = true});
  ASSERT_TRUE(result.metadata);
  // An empty map means there is nothing to send; a refusal is told apart by having no metadata at
  // all.
  EXPECT_EQ(result.metadata->dump(), "{}");
  EXPECT_TRUE(build(std::nullopt, {.isB2b = true}).metadata.has_value());
  EXPECT_TRUE(fake.asked.empty());
}

TEST_F(FiscalMetadataTest, BusinessBuyerWithARequiredCodeInFixedKeyOrder) {
  // This reply nests its data under "response" and the next one has it at the top, so both shapes
  // are used in one run.
  fake.tinReply = json{{"response", {{"data", {{"tinExists", true}, {"requiresAuthorizationCode", true}}}}}};
  fake.codeReply = json{{"data", {{"isValidAuthorizationCode", true}}}};
  const auto result = build(fiscalRegister(), {.isB2b = true, .buyerTin = " 1002 ", .buyerName = " Acme ", .buyerAuthorizationCode = "AB1"});
  ASSERT_TRUE(result.metadata) << result.message;
  // Comparing the text pins the order of the keys. A plain nlohmann::json would sort them by name
  // and put buyer_authorization_code first. The TIN and the name have lost their blanks.
  EXPECT_EQ(result.metadata->dump(),
            R"({"transaction_type":"b2b","buyer_tin":"1002","buyer_name":"Acme","buyer_authorization_code":"AB1"})");
  // The code is asked about only after the TIN reply, and the TIN goes out already trimmed.
  EXPECT_EQ(fake.asked, (std::vector<std::string>{"tin 7 1002", "code AB1"}));
  // Two requests, yet the flag goes up once and down once: it spans the whole run of checks.
  EXPECT_EQ(validatingSeen, (std::vector<bool>{true, false}));
}

TEST_F(FiscalMetadataTest, ConsumerReliefSupplyCarriesTheCertificateWithAQuantityNumber) {
  // The quantity is typed text with blanks around it and comes out as the JSON number 2.5, without
  // quotes. With the business switch off, the type is b2c and no buyer keys are written.
  const auto result = build(fiscalRegister(), {.isReliefSupply = true, .vat5ProjectNumber = "P1", .vat5Certificate = "C9",
                                               .vat5Quantity = " 2.5 "});
  ASSERT_TRUE(result.metadata) << result.message;
  EXPECT_EQ(result.metadata->dump(),
            R"({"transaction_type":"b2c","is_relief_supply":true,"vat5_certificate_details":{"projectNumber":"P1","certificateNumber":"C9","quantity":2.5}})");
}

TEST_F(FiscalMetadataTest, RefusalsStopAtTheFirstAndSayWhy) {
  const std::string vat5Missing = "VAT5 project number, certificate number and quantity are required for relief supply.";
  // requests is how many checks may have been asked by the time of the refusal, which shows where
  // the run stopped.
  struct Case {
    const char* name;
    FiscalBuyerEntries entries;
    std::optional<json> tinReply;
    std::optional<json> codeReply;
    std::optional<json> vat5Reply;
    std::string message;
    std::size_t requests;
  };
  // A reply with empty data contains no objection, so a row using it passes that check and goes on
  // to the next.
  const json none = json{{"data", json::object()}};
  // A required code that was left empty is refused after the TIN request alone, while a wrong code
  // costs a second one. Quantities that are zero or not a number are refused before anything is
  // asked. In the last row the VAT5 numbers are missing as well, but the buyer comes first and
  // only that message is given.
  const std::vector<Case> cases{
      {"empty TIN", {.isB2b = true, .buyerTin = "  "}, none, none, none, "Buyer TIN is required for B2B fiscal sales.", 0},
      {"TIN check failed", {.isB2b = true, .buyerTin = "1"}, std::nullopt, none, none, "Buyer TIN could not be checked with MRA.", 1},
      {"TIN unknown", {.isB2b = true, .buyerTin = "1"}, json{{"data", {{"tinExists", false}}}}, none, none,
       "Buyer TIN was not found by MRA.", 1},
      {"code needed", {.isB2b = true, .buyerTin = "1"}, json{{"data", {{"requiresAuthorizationCode", true}}}}, none, none,
       "This buyer TIN requires an MRA authorization code.", 1},
      {"code check failed", {.isB2b = true, .buyerTin = "1", .buyerAuthorizationCode = "X"}, none, std::nullopt, none,
       "Buyer authorization code could not be validated by MRA.", 2},
      {"code invalid", {.isB2b = true, .buyerTin = "1", .buyerAuthorizationCode = "X"}, none,
       json{{"data", {{"isValidAuthorizationCode", false}}}}, none, "Buyer authorization code is not valid.", 2},
      {"quantity 0", {.isReliefSupply = true, .vat5ProjectNumber = "P", .vat5Certificate = "C", .vat5Quantity = "0"}, none, none,
       none, vat5Missing, 0},
      {"quantity not a number", {.isReliefSupply = true, .vat5ProjectNumber = "P", .vat5Certificate = "C", .vat5Quantity = "two"},
       none, none, none, vat5Missing, 0},
      {"VAT5 check failed", {.isReliefSupply = true, .vat5ProjectNumber = "P", .vat5Certificate = "C", .vat5Quantity = "1"}, none,
       none, std::nullopt, "VAT5 certificate could not be validated by MRA.", 1},
      {"buyer refused before VAT5", {.isB2b = true, .isReliefSupply = true, .buyerTin = "1", .vat5Quantity = "1"},
       json{{"data", {{"tinExists", false}}}}, none, none, "Buyer TIN was not found by MRA.", 1},
  };
  for (const Case& c : cases) {
    // One fake serves the whole table, so the log is cleared and the three replies are set anew
    // for each row.
    fake.asked.clear();
    fake.tinReply = c.tinReply;
    fake.codeReply = c.codeReply;
    fake.vat5Reply = c.vat5Reply;
    const auto result = build(fiscalRegister(), c.entries);
    EXPECT_FALSE(result.metadata) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
    EXPECT_EQ(fake.asked.size(), c.requests) << c.name;
    // The flag never stays set after a refusal.
    EXPECT_TRUE(validatingSeen.empty() || !validatingSeen.back()) << c.name;
  }
  // A reply without the existence entry passes it.
  fake.asked.clear();
  // This reply does not ask for an authorization code either, so the empty code is no obstacle.
  fake.tinReply = json{{"data", {{"other", 1}}}};
  EXPECT_TRUE(build(fiscalRegister(), {.isB2b = true, .buyerTin = "1"}).metadata);
}

TEST_F(FiscalMetadataTest, ReplyDataIsReadFromResponseThenData) {
  // When both places hold data, the one under "response" wins.
  EXPECT_EQ(fiscalReplyData(json{{"response", {{"data", {{"a", 1}}}}}, {"data", {{"b", 2}}}}), (json{{"a", 1}}));
  // A "response" that is not an object is passed over and the top-level data is used.
  EXPECT_EQ(fiscalReplyData(json{{"response", "x"}, {"data", {{"b", 2}}}}), (json{{"b", 2}}));
  // Data of the wrong kind, or a reply that is not an object, gives an empty object, so a caller
  // can look for entries without checking the type first.
  EXPECT_EQ(fiscalReplyData(json{{"data", 3}}), json::object());
  EXPECT_EQ(fiscalReplyData(json::array()), json::object());
}

}  // namespace
