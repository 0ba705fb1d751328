// The payment methods tab of the business settings page on the headless tester against the loopback
// server: the server's methods with their badges, the add dialog (a mobile-money provider fixes the type;
// a limit that is not a number is refused), a method's page and its save rules, activating a platform
// method for the till only, and a payout request retried after its answer was lost; and the add dialogs of
// the settings page (payment methods, tax profiles, branches) after an add whose answer was lost.
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "data/services/api_service.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/route_params.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::vector<Route> paymentSettingsRoutes() {
  return {Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
          Route{.path = "/settings/general", .builder = [](const router::RouteState& s) {
                  return ui::view<SettingsScreen>(SettingsScreenProps{.tab = route_params::queryNumber(s, "tab").value_or(0)});
                }}};
}

struct PaymentWrite {
  std::string method;
  std::string path;
  json body;
  std::string key;
};

class PaymentMethodsScreenTest : public LoopbackScreenTest {
 protected:
  PaymentMethodsScreenTest() : LoopbackScreenTest({}) {
    for (const auto& [key, value] : testsupport::storedBusinessSession({}, true, true)) keyring.entries[key] = value;
    server.get("/api/tenant-config/config/1/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, {{"id", 1}}); });
    server.get("/api/tenant-config/branding/1/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 1}, {"business_name", "Acme"}});
    });
    server.get("/api/tenants/3/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"}});
    });
    for (const char* path : {"/api/tenant-config/currencies/", "/api/tenant-config/integrations/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    }
    // The tax profiles and branches, unreadable while `listsFail`; an add answers its record.
    server.get("/api/tenant-config/tax-rates/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      if (listsFail) return answer(res, 503, {{"detail", "Busy"}});
      answer(res, 200, json::array());
    });
    server.get("/api/tenant-config/stores/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      if (listsFail) return answer(res, 503, {{"detail", "Busy"}});
      answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
    });
    for (const char* path : {"/api/tenant-config/stores/", "/api/tenant-config/tax-rates/"}) {
      server.post(path, [](const httplib::Request& req, httplib::Response& res) {
        json made = json::parse(req.body);
        made["id"] = 40;
        answer(res, 201, made);
      });
    }
    server.post(R"(/api/tenant-config/(stores/\d+/set_as_headquarters|tax-rates/\d+/set_default)/)",
                [](const httplib::Request&, httplib::Response& res) { answer(res, 200, {{"detail", "ok"}}); });
    server.get("/api/warehouse/warehouses/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
    });
    server.get("/api/tenant-config/notifications/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, {{"id", 1}}); });
    server.get("/api/tenant-config/currencies/get-default/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 404, {{"detail", "Not found"}});
    });
    server.get("/api/tenant-config/payment-methods/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      if (methodsFail || listsFail) return answer(res, 500, {{"detail", "Payment methods are unavailable"}});
      answer(res, 200, methods);
    });
    server.post("/api/tenant-config/payment-methods/", [this](const httplib::Request& req, httplib::Response& res) {
      json made = json::parse(req.body);
      made["id"] = 30;
      std::lock_guard guard(lock);
      if (createRefused) return answer(res, 400, {{"name", json::array({"A payment method with this name exists."})}});
      methods.push_back(made);
      answer(res, 201, made);
    });
    server.patch(R"(/api/tenant-config/payment-methods/\d+/)", [](const httplib::Request& req, httplib::Response& res) {
      json saved = json::parse(req.body);
      saved["id"] = 11;
      answer(res, 200, saved);
    });
    server.post(R"(/api/tenant-config/payment-methods/\d+/set_default/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"detail", "ok"}});
    });
    server.get("/api/payments/platform-methods/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, {{"methods", platformMethods}});
    });
    server.post("/api/payments/platform-methods/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"ok", true}});
    });
    server.get("/api/payments/platform-airtel/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      if (overviewFails) return answer(res, 503, {{"detail", "Busy"}});
      answer(res, 200, overview);
    });
    server.post("/api/payments/platform-airtel/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      if (settingsRefusals-- > 0) return answer(res, 400, {{"payout_msisdn", json::array({"This number has no mobile money account."})}});
      answer(res, 200, overview["account"]);
    });
    // The platform makes one payout per key: a repeat of a key answers the payout it made.
    server.post("/api/payments/platform-airtel/payouts/", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string key = req.get_header_value("X-Idempotency-Key");
      std::lock_guard guard(lock);
      auto [payout, made] = payoutsByKey.try_emplace(key, json{{"payout_number", "PO-" + std::to_string(payoutsByKey.size() + 1)}});
      (void)made;
      answer(res, 201, payout->second);
    });
    server.get("/api/payments/platform-airtel/payouts/", [](const httplib::Request&, httplib::Response& res) {
      json rows = json::array();
      for (int i = 1; i <= 80; ++i) rows.push_back({{"payout_number", "PO-" + std::to_string(i)}, {"amount", "10"}, {"status_label", "Paid"}});
      answer(res, 200, {{"results", rows}});
    });
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~PaymentMethodsScreenTest() override { endScreen(); }

  void open() {
    tester.setWindowSize({1280, 1600});
    startRouter(paymentSettingsRoutes(), "/home");
    appRouter->go("/settings/general?tab=4");
  }
  // Opens the page of the platform's method (14) over an active collection `account` with `balances`, and
  // waits for the control keyed `ready`.
  void openPlatformMethod(json account, json balances, const std::string& ready) {
    {
      std::lock_guard guard(lock);
      methods.push_back({{"id", 14}, {"name", "Airtel via platform"}, {"method_type", "cash"}, {"provider", "platform_airtel"},
                         {"is_active", true}, {"use_at_till", true}, {"use_online", true}});
      overview = {{"available", true}, {"account", std::move(account)}, {"balances", std::move(balances)}};
    }
    open();
    ASSERT_TRUE(waitFor(find::key("payment-method-14"))) << shownTexts();
    tester.tap(find::key("payment-method-14"));
    ASSERT_TRUE(waitFor(find::key(ready))) << shownTexts();
  }
  void type(const std::string& key, const std::string& text) {
    tester.enterText(find::type<ui::EditableText>().inside(find::key(key)), text);
  }
  // Opens a drop-down and picks the entry labelled `label` from its menu.
  void choose(const std::string& key, const std::string& label) {
    tester.tap(find::key(key).first());
    ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text(label)) > 0; })) << shownTexts();
    tester.tap(find::text(label).last());
    tester.pump();
  }
  std::vector<PaymentWrite> writes() {
    std::vector<PaymentWrite> out;
    for (const auto& request : server.requests()) {
      if (request.method == "GET") continue;
      out.push_back({request.method, request.path, json::parse(request.body, nullptr, false), request.header("X-Idempotency-Key")});
    }
    return out;
  }

  std::mutex lock;
  bool methodsFail = false;
  bool listsFail = false;  // the payment methods, tax profiles and branches cannot be read
  bool overviewFails = false;
  bool createRefused = false;
  json methods = json::array({
      {{"id", 11}, {"name", "Cash"}, {"method_type", "cash"}, {"is_default", true}, {"is_active", true}, {"use_at_till", true},
       {"use_online", false}, {"minimum_amount", 1000}, {"reference_label", "Reference"}},
      {{"id", 12}, {"name", "Old cheques"}, {"method_type", "cheque"}, {"method_type_display", ""}, {"is_default", false},
       {"is_active", false}},
  });
  json platformMethods = json::array({{{"key", "airtel"}, {"name", "Airtel Money by the platform"}, {"status", "off"},
                                       {"fee_percent", "2.5"}}});
  json overview = json::object();
  std::map<std::string, json> payoutsByKey;
  int settingsRefusals = 0;  // payout settings refused before one is taken
  std::shared_ptr<testsupport::LosingTransport> losing;
};

TEST_F(PaymentMethodsScreenTest, ListsTheServersMethodsWithTheirBadgesAndThePlatformsOffer) {
  open();
  ASSERT_TRUE(waitFor(find::text("Old cheques"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Cash")));
  EXPECT_TRUE(tester.exists(find::key("payment-badge-Default").inside(find::key("payment-method-11"))));
  EXPECT_TRUE(tester.exists(find::key("payment-badge-Inactive").inside(find::key("payment-method-12"))));
  // A blank display falls back to the type's own label; the default has no "Set as default".
  EXPECT_TRUE(tester.exists(find::text("Cheque").inside(find::key("payment-method-12"))));
  EXPECT_FALSE(tester.exists(find::key("payment-method-default-11")));
  EXPECT_TRUE(tester.exists(find::key("payment-method-default-12")));
  ASSERT_TRUE(waitFor(find::text("Offered by the platform"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Not activated  ·  fee 2.5%")));
  EXPECT_TRUE(writes().empty());
}

// A list that could not be read is never shown as an empty one: the tab says so, adds nothing (a first
// method would be made the default beside the real one), and shows the methods once a refresh reads them.
TEST_F(PaymentMethodsScreenTest, AFailedFirstReadShowsTheFailureAndAddsNothingUntilTheListIsRead) {
  {
    std::lock_guard guard(lock);
    methodsFail = true;
  }
  open();
  ASSERT_TRUE(waitFor(find::key("settings-payment-methods-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Payment methods are unavailable")));
  EXPECT_FALSE(tester.exists(find::text("No payment methods configured")));
  EXPECT_FALSE(tester.one(find::key("payment-methods-add")).node().as<ui::Button>().enabled);
  tester.tap(find::key("payment-methods-add"));
  tester.pump();
  EXPECT_FALSE(tester.exists(find::key("payment-add-default")));

  {
    std::lock_guard guard(lock);
    methodsFail = false;
  }
  tester.tap(find::key("settings-payment-methods-failure-refresh"));
  ASSERT_TRUE(waitFor(find::text("Old cheques"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("settings-payment-methods-failure")));
  EXPECT_TRUE(tester.one(find::key("payment-methods-add")).node().as<ui::Button>().enabled);
  EXPECT_TRUE(writes().empty());
}

TEST_F(PaymentMethodsScreenTest, AMobileMoneyProviderFixesTheTypeAndALimitThatIsNoNumberIsRefused) {
  open();
  ASSERT_TRUE(waitFor(find::key("payment-methods-add"))) << shownTexts();
  tester.tap(find::key("payment-methods-add"));
  ASSERT_TRUE(waitFor(find::text("Add Payment Method").last())) << shownTexts();
  type("payment-add-name", "  Airtel till ");
  tester.tap(find::key("payment-add-reference"));  // on, then switched off by the provider
  tester.pump();
  choose("payment-add-provider", "Airtel Money");
  ASSERT_TRUE(waitFor(find::key("payment-add-type-note"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Mobile Money").inside(find::key("payment-add-type"))));
  EXPECT_FALSE(tester.exists(find::key("payment-add-reference-label")));
  // The locked chooser opens no menu.
  tester.tap(find::key("payment-add-type").first());
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Bank Transfer"))) << shownTexts();

  type("payment-add-minimum", "abc");
  tester.tap(find::key("payment-add-submit"));
  ASSERT_TRUE(waitFor(find::textContaining("Enter a number"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(writes().empty()) << "a limit that is not a number was sent";

  type("payment-add-minimum", "500");
  tester.tap(find::key("payment-add-submit"));
  ASSERT_TRUE(waitFor(find::text("Payment method added"))) << shownTexts();
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].path, "/api/tenant-config/payment-methods/");
  EXPECT_EQ(sent[0].body, (json{{"name", "Airtel till"}, {"method_type", "mobile_money"}, {"provider", "airtel_money"},
                                {"is_default", false}, {"is_active", true}, {"requires_reference", false},
                                {"reference_label", "Airtel Money Reference"}, {"minimum_amount", 500.0}}));
  ASSERT_TRUE(waitFor(find::text("Airtel till"))) << "the list shows the new method: " << shownTexts();
}

// A refused add is said inside the dialog (the page's messages lie under it), which stays with its entries.
TEST_F(PaymentMethodsScreenTest, ARefusedAddIsSaidInTheDialogThatKeepsItsEntries) {
  {
    std::lock_guard guard(lock);
    createRefused = true;
  }
  open();
  ASSERT_TRUE(waitFor(find::key("payment-methods-add"))) << shownTexts();
  tester.tap(find::key("payment-methods-add"));
  ASSERT_TRUE(waitFor(find::text("Add Payment Method").last())) << shownTexts();
  type("payment-add-name", "Cash");
  tester.tap(find::key("payment-add-submit"));
  ASSERT_TRUE(waitFor(find::textContaining("A payment method with this name exists.").inside(find::key("payment-add-error"))))
      << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("payment-add-submit")));
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("payment-add-name"))).textContent(), "Cash");
  EXPECT_FALSE(tester.exists(find::text("Payment method added")));

  // Corrected after the refusal, the add goes under a new key.
  {
    std::lock_guard guard(lock);
    createRefused = false;
  }
  type("payment-add-name", "Card");
  tester.tap(find::key("payment-add-submit"));
  ASSERT_TRUE(waitFor(find::text("Payment method added"))) << shownTexts();
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body["name"], "Card");
  EXPECT_FALSE(sent[0].key.empty());
  EXPECT_NE(sent[1].key, sent[0].key) << "the corrected add went under the refused one's key";
}

// An add whose answer was lost: the dialog keeps "Card", says it may have been recorded and the same add
// pressed again goes under the first press's key. In a dialog opened again, a name edited after a lost
// answer is held back: nothing more is sent until it is pressed again, the methods having been read again.
TEST_F(PaymentMethodsScreenTest, AnAddWhoseAnswerIsLostKeepsItsKeyAndAnEditIsHeldBack) {
  open();
  ASSERT_TRUE(waitFor(find::key("payment-methods-add"))) << shownTexts();
  tester.tap(find::key("payment-methods-add"));
  ASSERT_TRUE(waitFor(find::text("Add Payment Method").last())) << shownTexts();
  type("payment-add-name", "Card");
  losing->losesNext = 1;
  tester.tap(find::key("payment-add-submit"));
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key("payment-add-error")))) << shownTexts();
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("payment-add-name"))).textContent(), "Card");
  tester.tap(find::key("payment-add-submit"));
  ASSERT_TRUE(waitFor(find::text("Payment method added"))) << shownTexts();
  auto sent = writes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].key.empty());
  EXPECT_EQ(sent[1].key, sent[0].key) << "the same add went under another key";

  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("payment-add-submit")); })) << shownTexts();
  tester.tap(find::key("payment-methods-add"));
  ASSERT_TRUE(waitFor(find::key("payment-add-submit"))) << shownTexts();
  type("payment-add-name", "Bank");
  losing->losesNext = 1;
  tester.tap(find::key("payment-add-submit"));
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key("payment-add-error")))) << shownTexts();
  type("payment-add-name", "Bank 2");
  tester.tap(find::key("payment-add-submit"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again")
                          .inside(find::key("payment-add-error"))))
      << shownTexts();
  pumpFor(std::chrono::milliseconds(100));
  sent = writes();
  ASSERT_EQ(sent.size(), 3u) << "an edited add was sent after a lost answer";
  EXPECT_NE(sent[2].key, sent[0].key);
  // The methods were read again after the lost answer and the user was told: the edited add is one of its own.
  // The first add's "Payment method added" may still show, so the case waits on the add reaching the server.
  tester.tap(find::key("payment-add-submit"));
  ASSERT_TRUE(pumpUntil([&] { return writes().size() == 4u; })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Payment method added"))) << shownTexts();
  sent = writes();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3].body["name"], "Bank 2");
  EXPECT_NE(sent[3].key, sent[2].key);
}

TEST_F(PaymentMethodsScreenTest, AMethodsPageRefusesAnActiveMethodOfferedNowhereAndSendsBothLimits) {
  open();
  ASSERT_TRUE(waitFor(find::key("payment-method-edit-11"))) << shownTexts();
  tester.tap(find::key("payment-method-edit-11"));
  ASSERT_TRUE(waitFor(find::key("payment-page-save"))) << shownTexts();
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("payment-page-minimum"))).textContent(), "1000.0");
  // Cash cannot be taken online: the switch shows off and cannot be changed.
  EXPECT_TRUE(tester.exists(find::text("Needs an online checkout: Stripe, or Airtel Money collected by the platform")));
  tester.tap(find::key("payment-page-till"));
  tester.pump();
  tester.tap(find::key("payment-page-save"));
  ASSERT_TRUE(waitFor(find::text("Choose where customers can pay with it, or switch it off."))) << shownTexts();
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(writes().empty());

  tester.tap(find::key("payment-page-active"));
  type("payment-page-minimum", "");
  tester.tap(find::key("payment-page-save"));
  ASSERT_TRUE(waitFor(find::text("Payment method saved"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("payment-page-save")); })) << "the page closes after a save";
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PATCH");
  EXPECT_EQ(sent[0].path, "/api/tenant-config/payment-methods/11/");
  EXPECT_EQ(sent[0].body, (json{{"name", "Cash"}, {"method_type", "cash"}, {"provider", ""}, {"is_active", false},
                                {"use_at_till", false}, {"use_online", false}, {"requires_reference", false},
                                {"reference_label", "Reference"}, {"minimum_amount", nullptr}, {"maximum_amount", nullptr}}));
}

TEST_F(PaymentMethodsScreenTest, APlatformMethodActivatedForTheTillOnlyIsSentSoUnderAKey) {
  open();
  ASSERT_TRUE(waitFor(find::key("platform-method-activate-airtel"))) << shownTexts();
  tester.tap(find::key("platform-method-activate-airtel"));
  ASSERT_TRUE(waitFor(find::text("Activate Airtel Money by the platform"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Fee 2.5% per payment. The platform confirms it before customers can pay with it.")));
  // Both cleared: refused, nothing sent.
  tester.tap(find::key("platform-activate-till"));
  tester.tap(find::key("platform-activate-online"));
  tester.pump();
  tester.tap(find::key("platform-activate-confirm"));
  ASSERT_TRUE(waitFor(find::text("Choose the till, online, or both."))) << shownTexts();
  EXPECT_TRUE(writes().empty());

  tester.tap(find::key("platform-activate-till"));
  tester.pump();
  {
    std::lock_guard guard(lock);
    platformMethods[0]["status"] = "waiting";
    platformMethods[0]["use_at_till"] = true;
    platformMethods[0]["use_online"] = false;
  }
  tester.tap(find::key("platform-activate-confirm"));
  ASSERT_TRUE(waitFor(find::text("Activated - waiting for the platform to confirm"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Waiting for the platform  ·  till  ·  fee 2.5%"))) << shownTexts();
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/api/payments/platform-methods/");
  EXPECT_EQ(sent[0].body, (json{{"key", "airtel"}, {"action", "activate"}, {"use_at_till", true}, {"use_online", false}}));
  EXPECT_FALSE(sent[0].key.empty());
  // The business's methods are read again: the platform's method may have made one.
  EXPECT_GE(server.requestsTo("/api/tenant-config/payment-methods/").size(), 2u);
}

// The payout settings are sent with their dialog open: refused, the dialog says why and keeps the number typed.
TEST_F(PaymentMethodsScreenTest, RefusedPayoutSettingsKeepTheirDialogAndTheNumberTyped) {
  {
    std::lock_guard guard(lock);
    settingsRefusals = 1;
  }
  ASSERT_NO_FATAL_FAILURE(openPlatformMethod({{"status", "active"}, {"status_label", "Active"}, {"payout_msisdn", "0991000111"},
                                              {"payout_schedule", "daily"}, {"minimum_payout", "1000"}},
                                             {{"available", "0"}}, "platform-payout-settings"));
  tester.tap(find::key("platform-payout-settings"));
  ASSERT_TRUE(waitFor(find::key("payout-number"))) << shownTexts();
  type("payout-number", "0992000222");
  tester.tap(find::key("payout-settings-save"));
  ASSERT_TRUE(waitFor(find::key("payout-settings-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("This number has no mobile money account."))) << shownTexts();
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("payout-number"))).textContent(), "0992000222");
  tester.tap(find::key("payout-settings-save"));
  ASSERT_TRUE(waitFor(find::text("Payout settings saved"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("payout-number")); }));
  std::vector<json> bodies;
  for (const auto& write : writes()) {
    if (write.method == "POST" && write.path == "/api/payments/platform-airtel/") bodies.push_back(write.body);
  }
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], (json{{"payout_schedule", "daily"}, {"minimum_payout", "1000"}, {"payout_msisdn", "0992000222"}}));
  EXPECT_EQ(bodies[1], bodies[0]);
}

TEST_F(PaymentMethodsScreenTest, APayoutRequestWhoseAnswerWasLostIsSaidInItsDialogAndSentAgainMakesOnePayout) {
  ASSERT_NO_FATAL_FAILURE(openPlatformMethod({{"status", "active"}, {"status_label", "Active"}, {"fee_percent", "2.5"},
                                              {"payout_msisdn", "0991000111"}, {"payout_schedule", "daily"}},
                                             {{"available", "1500.00"}, {"on_hold", 0}, {"waiting_for_customers", "x"}, {"in_payout", 0}},
                                             "platform-request-payout"));
  EXPECT_TRUE(tester.exists(find::key("payment-page-offered")));
  EXPECT_FALSE(tester.exists(find::key("payment-page-section-Taking payment")));
  EXPECT_TRUE(tester.exists(find::text("Active  ·  fee 2.5% per payment")));
  EXPECT_TRUE(tester.exists(find::text("Paid out to 0991000111, every day")));

  // The request goes with its dialog open: the platform makes the payout and its answer never comes back;
  // the dialog says so inside itself, keeps the amount and its key, and the collection is read again.
  losing->losesNext = 1;
  auto overviewReads = [&] {
    std::size_t reads = 0;
    for (const auto& request : server.requestsTo("/api/payments/platform-airtel/")) reads += request.method == "GET";
    return reads;
  };
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("platform-request-payout")); })) << shownTexts();
  tester.tap(find::key("platform-request-payout"));
  ASSERT_TRUE(waitFor(find::key("payout-request-confirm"))) << shownTexts();
  EXPECT_EQ(typedIn("payout-amount"), "1500.00");
  const std::size_t readsBefore = overviewReads();
  tester.tap(find::key("payout-request-confirm"));
  ASSERT_TRUE(waitFor(find::key("payout-request-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("It may have been recorded - check the list before trying again").inside(find::key("payout-request-failure"))));
  EXPECT_EQ(typedIn("payout-amount"), "1500.00");
  ASSERT_TRUE(pumpUntil([&] { return overviewReads() > readsBefore; })) << "the collection read again";
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(payoutsByKey.size(), 1u);
  }
  tester.tap(find::key("payout-request-confirm"));
  ASSERT_TRUE(waitFor(find::text("Payout requested"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("payout-request-confirm")); })) << "closed once requested";
  std::vector<std::string> keys;
  for (const auto& write : writes()) {
    if (write.path != "/api/payments/platform-airtel/payouts/") continue;
    EXPECT_EQ(write.body, (json{{"amount", "1500.00"}}));
    keys.push_back(write.key);
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[0], keys[1]);
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(payoutsByKey.size(), 1u);
  }

  // The payouts history loads when first opened and lists the first 50 of its 80 rows.
  ASSERT_TRUE(waitFor(find::text("Payouts"))) << shownTexts();
  EXPECT_TRUE(server.requestsTo("/api/payments/platform-airtel/payouts/").size() == 2u) << "nothing is read before it is opened";
  tester.tap(find::text("Payouts"));
  ASSERT_TRUE(waitFor(find::key("history-row-49"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("history-row-50")));
}

// Another amount after a payout whose answer was lost waits until the collection was read again: while that
// read fails it is held however often it is pressed, and the first amount again asks under the first key.
TEST_F(PaymentMethodsScreenTest, AnotherPayoutAmountWaitsUntilTheCollectionWasReadAgain) {
  ASSERT_NO_FATAL_FAILURE(openPlatformMethod({{"status", "active"}, {"status_label", "Active"}, {"fee_percent", "2.5"},
                                              {"payout_msisdn", "0991000111"}, {"payout_schedule", "daily"}},
                                             {{"available", "1500.00"}, {"on_hold", 0}, {"waiting_for_customers", "x"}, {"in_payout", 0}},
                                             "platform-request-payout"));
  tester.tap(find::key("platform-request-payout"));
  ASSERT_TRUE(waitFor(find::key("payout-request-confirm"))) << shownTexts();
  {
    std::lock_guard guard(lock);
    overviewFails = true;
  }
  losing->losesNext = 1;
  tester.tap(find::key("payout-request-confirm"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("payout-request-failure"))))
      << shownTexts();
  type("payout-amount", "900");
  for (int press = 1; press <= 2; ++press) {
    tester.tap(find::key("payout-request-confirm"));
    ASSERT_TRUE(waitFor(find::textContaining("payout").inside(find::key("payout-request-failure")))) << shownTexts();
  }
  type("payout-amount", "1500.00");
  tester.tap(find::key("payout-request-confirm"));
  ASSERT_TRUE(waitFor(find::text("Payout requested"))) << shownTexts();
  std::vector<PaymentWrite> payouts;
  for (const auto& write : writes()) {
    if (write.path == "/api/payments/platform-airtel/payouts/") payouts.push_back(write);
  }
  ASSERT_EQ(payouts.size(), 2u) << "another amount was asked for while the collection was not read again";
  EXPECT_EQ(payouts[1].body, (json{{"amount", "1500.00"}}));
  EXPECT_FALSE(payouts[0].key.empty());
  EXPECT_EQ(payouts[1].key, payouts[0].key);
}

TEST_F(PaymentMethodsScreenTest, ANarrowListFoldsTheRowActionsIntoAMenu) {
  tester.setWindowSize({700, 1400});
  startRouter(paymentSettingsRoutes(), "/home");
  appRouter->go("/settings/general?tab=4");
  ASSERT_TRUE(waitFor(find::key("payment-method-menu-12").first())) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("payment-method-delete-12")));
  tester.tap(find::key("payment-method-menu-12").first());
  ASSERT_TRUE(waitFor(find::text("Set as default"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Edit")));
  tester.tap(find::text("Set as default"));
  ASSERT_TRUE(waitFor(find::text("Default payment method updated"))) << shownTexts();
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].path, "/api/tenant-config/payment-methods/12/set_default/");
}

struct HeldAddCase {
  const char* name;
  int tab;
  const char* add;
  std::vector<std::pair<std::string, std::string>> fields;  // the first content, typed field by field
  std::string changedField;
  std::string changedText;
  const char* submit;
  const char* failure;
  const char* createPath;
  const char* added;
};

void PrintTo(const HeldAddCase& c, std::ostream* out) { *out << c.name; }

class SettingsAddTest : public PaymentMethodsScreenTest, public ::testing::WithParamInterface<HeldAddCase> {
 protected:
  // The case's dialog opened from its tab and its first content typed.
  void openAndFill(const HeldAddCase& c) {
    tester.setWindowSize({1280, 1600});
    startRouter(paymentSettingsRoutes(), "/home");
    appRouter->go("/settings/general?tab=" + std::to_string(c.tab));
    ASSERT_TRUE(waitFor(find::key(c.add))) << shownTexts();
    tester.tap(find::key(c.add));
    ASSERT_TRUE(waitFor(find::key(c.submit))) << shownTexts();
    for (const auto& [field, text] : c.fields) type(field, text);
  }
};

class HeldCreatesTest : public SettingsAddTest {};

// An add whose answer was lost while the list it changed cannot be read again: other content is held back
// however often it is pressed, also after a read of another list came back, and the first content pressed
// again goes under the first press's key.
TEST_P(HeldCreatesTest, OtherContentWaitsForTheListWhileTheSameGoesUnderTheFirstKey) {
  const HeldAddCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(openAndFill(c));
  {
    std::lock_guard guard(lock);
    listsFail = true;
  }
  losing->losesNext = 1;
  tester.tap(find::key(c.submit));
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key(c.failure)))) << shownTexts();

  // Other content: held at its first press, and still held after a read of another list came back.
  type(c.changedField, c.changedText);
  tester.tap(find::key(c.submit));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again").inside(find::key(c.failure))))
      << shownTexts();
  EXPECT_EQ(tester.loop().await(ApiService::instance().get("/api/tenant-config/currencies/")).status, 200);
  tester.tap(find::key(c.submit));

  // The first content again is a retry of the first press.
  for (const auto& [field, text] : c.fields) type(field, text);
  tester.tap(find::key(c.submit));
  ASSERT_TRUE(waitFor(find::text(c.added))) << shownTexts();
  std::vector<PaymentWrite> sent;
  for (const auto& write : writes()) {
    if (write.method == "POST" && write.path == c.createPath) sent.push_back(write);
  }
  ASSERT_EQ(sent.size(), 2u) << "other content was sent while the list was not read again";
  EXPECT_FALSE(sent[0].key.empty());
  EXPECT_EQ(sent[1].key, sent[0].key);
  EXPECT_EQ(sent[1].body, sent[0].body);
}

const std::vector<HeldAddCase> kSettingsAdds{
    HeldAddCase{"branch", 5, "branch-add", {{"branch-name", "Lilongwe Branch"}, {"branch-email", "branch@acme.mw"}}, "branch-name",
                "Zomba Branch", "branch-submit", "branch-error", "/api/tenant-config/stores/", "Branch added"},
    HeldAddCase{"taxProfile", 3, "tax-add", {{"tax-name", "Standard VAT"}, {"tax-rate", "16.5"}}, "tax-rate", "17", "tax-submit",
                "tax-dialog-error", "/api/tenant-config/tax-rates/", "Tax profile added"},
    HeldAddCase{"paymentMethod", 4, "payment-methods-add", {{"payment-add-name", "Card"}}, "payment-add-name", "Bank",
                "payment-add-submit", "payment-add-error", "/api/tenant-config/payment-methods/", "Payment method added"}};

INSTANTIATE_TEST_SUITE_P(SettingsAdds, HeldCreatesTest, ::testing::ValuesIn(kSettingsAdds),
                         [](const ::testing::TestParamInfo<HeldAddCase>& info) { return std::string(info.param.name); });

class EnterAddsTest : public SettingsAddTest {};

// Enter in the last one-line field typed adds the entry, as the dialog's submit button does, once.
TEST_P(EnterAddsTest, EnterInAOneLineFieldAddsIt) {
  const HeldAddCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(openAndFill(c));
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(waitFor(find::text(c.added))) << shownTexts();
  std::size_t creates = 0;
  for (const auto& write : writes()) creates += write.method == "POST" && write.path == c.createPath;
  EXPECT_EQ(creates, 1u);
}

INSTANTIATE_TEST_SUITE_P(SettingsAdds, EnterAddsTest, ::testing::ValuesIn(kSettingsAdds),
                         [](const ::testing::TestParamInfo<HeldAddCase>& info) { return std::string(info.param.name); });

}  // namespace
