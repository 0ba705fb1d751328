// The tax and currency tab and the branding tab of the business settings page on the headless tester,
// against the loopback server: the rules and the default currency (made from a preset, activated, made the
// default, followed by the default-currency read), what a failed configuration read keeps from being
// written, the tax profile dialog and menu, and the branding save as JSON or as a form with a favicon.
#include <cairo.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/services/native/file_dialogs.hpp"
#include "embedding/channel_registry.hpp"
#include "providers/tenant_config_provider.hpp"
#include "providers/theme_provider.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/route_params.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// The symbol of the default currency as the root reads it, above the page.
std::vector<Route> taxSettingsRoutes() {
  // The probe text stands outside the settings page and watches the provider itself, so a change
  // in it proves that the shared default currency was read again, not just that the page updated
  // its own state. The tests pick the tab through the query, as in "?tab=3".
  return {Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
          Route{.path = "/settings/general", .builder = [](const router::RouteState& s) -> ui::Node {
                  return ui::Column{
                      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                      .children = {ui::consumer([](ui::BuildContext&, state::ConsumerRef& ref) -> ui::Node {
                                     const auto& currency = ref.watch(defaultCurrencyProvider);
                                     // During a load the probe shows "money unknown" even if an
                                     // earlier value is still held. Two null checks follow because
                                     // a finished read may itself hold no currency.
                                     const auto* value = currency.isLoading() ? nullptr : currency.valueOrNull();
                                     return ui::Text{.key = "currency-probe",
                                                     .text = value && *value ? "money in " + (*value)->symbol : "money unknown"};
                                   }),
                                   ui::Expanded{.child = ui::view<SettingsScreen>(SettingsScreenProps{
                                                    .tab = route_params::queryNumber(s, "tab").value_or(0)})}}};
                }}};
}

// The id is the character code of the first letter: MWK gets 77, ZMW 90 and zmw 122. Two
// currencies that start with the same letter would share an id.
json currencyJson(const std::string& code, const std::string& name, const std::string& symbol, bool active, bool isDefault) {
  return {{"id", static_cast<int>(code[0])}, {"iso_code", code}, {"name", name}, {"symbol", symbol},
          {"is_active", active}, {"is_default", isDefault}};
}

// The fields below are the server's state. The handlers read them at the time of each request, on
// the server's threads, so the JSON values are reached under the lock and the failure flags are
// atomic. A test sets its starting values before it calls open, while no request is under way. The
// writing handlers for currencies and tax rates change the state, so that a later read returns
// what was saved.
class TaxSettingsScreenTest : public LoopbackScreenTest {
 protected:
  TaxSettingsScreenTest() : LoopbackScreenTest({}) {
    // The signed-in session is put in the keyring before a test starts the screen.
    for (const auto& [key, value] : testsupport::storedBusinessSession({}, true, true)) keyring.entries[key] = value;
    server.get("/api/tenant-config/config/1/", [this](const httplib::Request&, httplib::Response& res) {
      // The flag is looked at on every request, so a test can let the first read fail, clear the
      // flag and have the refresh succeed.
      if (configFails) return answer(res, 500, {{"detail", "Configuration is unavailable"}});
      // Negative stock and loyalty are left out of this answer. The save test relies on both
      // starting as off.
      answer(res, 200, {{"id", 1}, {"low_stock_alert_threshold", 7}, {"prices_include_tax", true}});
    });
    server.get("/api/tenant-config/branding/1/", [this](const httplib::Request&, httplib::Response& res) {
      if (brandingFails) return answer(res, 500, {{"detail", "Branding is unavailable"}});
      std::lock_guard guard(lock);
      answer(res, 200, branding);
    });
    server.get("/api/tenants/3/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"}});
    });
    // Empty answers for records that these tests do not look at.
    for (const char* path : {"/api/tenant-config/payment-methods/", "/api/tenant-config/integrations/", "/api/warehouse/warehouses/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    }
    server.get("/api/tenant-config/stores/", [](const httplib::Request&, httplib::Response& res) {
      // This list comes in pages; a null "next" marks the last one.
      answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
    });
    server.get("/api/tenant-config/notifications/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, {{"id", 1}}); });
    server.get("/api/tenant-config/tax-rates/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, taxRates);
    });
    server.get("/api/tenant-config/currencies/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, currencies);
    });
    // Looks the default up in the present list instead of keeping a copy, so a set_default request
    // shows in the next read. With no currency marked the answer is 404.
    server.get("/api/tenant-config/currencies/get-default/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      for (const auto& currency : currencies) {
        if (currency["is_default"] == true) return answer(res, 200, currency);
      }
      answer(res, 404, {{"detail", "Not found"}});
    });

    // Echoes the rules that were sent. The configuration read above stays as it was, so the saved
    // rules are checked in the request body.
    server.patch("/api/tenant-config/config/1/", [this](const httplib::Request& req, httplib::Response& res) {
      json saved = json::parse(req.body);
      saved["id"] = 1;
      reply(res, "PATCH /api/tenant-config/config/1/", 200, saved);
    });
    server.post("/api/tenant-config/currencies/", [this](const httplib::Request& req, httplib::Response& res) {
      json created = json::parse(req.body);
      created["id"] = 90;
      // A refused creation must leave the list alone. On success the list grows before the handler
      // returns, and httplib sends the response after that, so a read prompted by the answer
      // already finds the new currency.
      if (reply(res, "POST /api/tenant-config/currencies/", 201, created)) {
        std::lock_guard guard(lock);
        currencies.push_back(created);
      }
    });
    // The pattern takes one path segment as the code. The fixed body is what the client gets for
    // any code; the list entry is what really changes.
    server.patch(R"(/api/tenant-config/currencies/[^/]+/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (!reply(res, "PATCH " + req.path, 200, json{{"iso_code", "ZMW"}, {"is_active", true}})) return;
      std::lock_guard guard(lock);
      for (auto& currency : currencies) {
        // The comparison is exact, so a currency stored as zmw is activated only through a path
        // with the lower-case code.
        if ("/api/tenant-config/currencies/" + currency["iso_code"].get<std::string>() + "/" == req.path) currency["is_active"] = true;
      }
    });
    server.post(R"(/api/tenant-config/currencies/[^/]+/set_default/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (!reply(res, "POST " + req.path, 200, json{{"detail", "ok"}})) return;
      std::lock_guard guard(lock);
      for (auto& currency : currencies) {
        // Every entry is assigned, not just the match, so the former default loses its mark in the
        // same step. Otherwise get-default could keep returning the earlier entry.
        currency["is_default"] = "/api/tenant-config/currencies/" + currency["iso_code"].get<std::string>() + "/set_default/" == req.path;
      }
    });
    // The stored profile is exactly what the dialog sent plus an id, so the line shown afterwards
    // comes from the submitted values.
    server.post("/api/tenant-config/tax-rates/", [this](const httplib::Request& req, httplib::Response& res) {
      json created = json::parse(req.body);
      created["id"] = 7;
      answer(res, 201, created);
      std::lock_guard guard(lock);
      taxRates.push_back(created);
    });
    server.patch(R"(/api/tenant-config/tax-rates/\d+/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (archivedElsewhere) {
        // Archived on another device just before: this change is refused as a conflict.
        std::lock_guard guard(lock);
        // The list changes before the refusal is sent, so a client that reads the profiles again
        // after the 409 finds them archived.
        for (auto& tax : taxRates) tax["is_active"] = false;
        return answer(res, 409, {{"detail", "This tax profile was changed by someone else."}});
      }
      answer(res, 200, {{"id", 2}, {"name", "Zero rated"}});
      std::lock_guard guard(lock);
      const json change = json::parse(req.body);
      for (auto& tax : taxRates) {
        // Merges the sent fields into the stored profile, so a body with only is_active leaves
        // name, code and rate untouched.
        if ("/api/tenant-config/tax-rates/" + std::to_string(tax["id"].get<int>()) + "/" == req.path) tax.update(change);
      }
    });
    // Only answers: the is_default marks in the stored profiles stay as they are. The tests judge
    // this call by its request and by the message shown.
    server.post(R"(/api/tenant-config/tax-rates/\d+/set_default/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"detail", "ok"}});
    });
    // Answers with the stored branding, not with what was sent, so the branding tests look at the
    // request for the saved values.
    server.patch("/api/tenant-config/branding/1/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, branding);
    });
  }
  // The screen has to stop here and not in the base class: this class's fields are destroyed
  // before the base destructor runs, and a late request would have a handler use them. The
  // registry is shared by the whole process, so a file dialog handler left in it would reach the
  // next test.
  ~TaxSettingsScreenTest() override {
    endScreen();
    engine::ChannelRegistry::instance().reset();
  }

  // Compares the method and path as one exact text with the request chosen to fail. The false
  // result tells the handler to leave its stored state unchanged; the detail sent with the 400 is
  // the text the tests expect on the page.
  bool reply(httplib::Response& res, const std::string& what, int status, const json& body) {
    if (what == refuse) {
      answer(res, 400, {{"detail", "Refused: " + what}});
      return false;
    }
    answer(res, status, body);
    return true;
  }

  // Starts on the home route and then navigates, so the page is entered the way a user enters it.
  // The ASSERT macros leave only this helper when they fail, not the test that called it; the same
  // holds for the other helpers here.
  void open(const std::string& location) {
    tester.setWindowSize({1280, 2600});
    startRouter(taxSettingsRoutes(), "/home");
    appRouter->go(location);
    ASSERT_TRUE(waitFor(find::key("settings-refresh"))) << shownTexts();
  }
  // The key sits on the field around the editable text, hence the nested search. The new text
  // replaces the old one: a test that enters 100.5 and then 16.5 sends 16.5.
  void type(const std::string& key, const std::string& text) {
    tester.enterText(find::type<ui::EditableText>().inside(find::key(key)), text);
  }
  // The label must be the option's whole text, since several options can match one search:
  // "kwacha" fits both the Malawian and the Zambian currency.
  void chooseCurrency(const std::string& search, const std::string& label) {
    tester.tap(find::key("settings-currency").first());
    ASSERT_TRUE(waitFor(find::hint("Search currencies"))) << shownTexts();
    tester.enterText(find::hint("Search currencies"), search);
    // One frame for the list to filter before the option is tapped.
    tester.pump();
    tester.tap(find::text(label));
    // Waits until the picker has closed, so that the caller's next tap lands on the page beneath
    // it.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::hint("Search currencies")); }));
  }
  void chooseFromMenu(const std::string& menu, const std::string& entry) {
    tester.tap(find::key(menu));
    ASSERT_TRUE(waitFor(find::text(entry))) << shownTexts();
    tester.tap(find::text(entry));
  }
  // Everything but GET counts as a write, in order of arrival. A request that nobody expected
  // therefore breaks the exact comparisons in the tests.
  std::vector<testsupport::RecordedRequest> written() {
    std::vector<testsupport::RecordedRequest> out;
    for (auto& request : server.requests()) {
      if (request.method != "GET") out.push_back(request);
    }
    return out;
  }
  std::vector<std::string> writeLines() {
    std::vector<std::string> lines;
    for (const auto& request : written()) lines.push_back(request.method + " " + request.path);
    return lines;
  }
  std::string probe() { return tester.one(find::key("currency-probe")).textContent(); }

  std::atomic<bool> configFails{false};
  std::atomic<bool> brandingFails{false};
  std::atomic<bool> archivedElsewhere{false};  // a tax profile's change is refused as a conflict
  std::mutex lock;
  // One active default, so the probe starts at "money in MK" and any other currency has to be
  // created or added by the test.
  json currencies = json::array({currencyJson("MWK", "Malawian Kwacha", "MK", true, true)});
  json taxRates = json::array();
  json branding = {{"id", 1}, {"business_name", "Acme"}, {"color_primary", "#2563EB"}, {"color_secondary", "#7C3AED"},
                   {"color_accent", "#10B981"}, {"font_family_ui", "Inter"}, {"font_family_receipt", "Courier New"}};
  // Method and path of the request to refuse, as in "POST /api/tenant-config/currencies/". The
  // handlers read it without the lock, so it is set before the page opens.
  std::string refuse;
};

TEST_F(TaxSettingsScreenTest, APresetBecomesTheDefaultAfterTheRulesAndMoneyFollowsIt) {
  open("/settings/general?tab=3");
  ASSERT_TRUE(waitFor(find::text("Tax, Currency & Stock Alerts"))) << shownTexts();
  // The first default must have arrived before the save. Otherwise its late read could be taken
  // for the one that follows the change.
  ASSERT_TRUE(pumpUntil([&] { return probe() == "money in MK"; })) << probe();
  type("settings-field-Low Stock Alert Threshold", " 25 ");
  tester.tap(find::key("settings-switch-Allow Negative Stock"));
  chooseCurrency("zambian", "ZMW - Zambian Kwacha");
  // Counted right before the save, so a higher count later can only come from reads after this
  // point.
  const std::size_t defaultReads = server.requestsTo("/api/tenant-config/currencies/get-default/").size();
  tester.tap(find::key("settings-tax-save"));
  ASSERT_TRUE(waitFor(find::text("Settings saved"))) << shownTexts();

  // The rules go first, then the currency is created, and only then made the default, since
  // set_default needs a currency that exists. No activation request appears because the preset is
  // created active.
  EXPECT_EQ(writeLines(), (std::vector<std::string>{"PATCH /api/tenant-config/config/1/", "POST /api/tenant-config/currencies/",
                                                    "POST /api/tenant-config/currencies/ZMW/set_default/"}));
  const auto sent = written();
  // All four rules are sent, not just the two that were changed. The typed " 25 " arrives as the
  // number 25, and prices_include_tax keeps the value that was read.
  EXPECT_EQ(json::parse(sent[0].body), (json{{"prices_include_tax", true}, {"allow_negative_stock_sales", true},
                                             {"loyalty_enabled", false}, {"low_stock_alert_threshold", 25}}));
  // The preset is created with is_default false; the separate set_default request makes the
  // change, so the server can clear the former default.
  EXPECT_EQ(json::parse(sent[1].body),
            (json{{"iso_code", "ZMW"}, {"name", "Zambian Kwacha"}, {"symbol", "K"}, {"symbol_position", "before"},
                  {"decimal_places", 2}, {"thousands_separator", ","}, {"decimal_separator", "."}, {"is_default", false},
                  {"is_active", true}, {"exchange_rate", 1.0}, {"auto_update_rate", false}, {"rate_source", ""}}));
  // The default currency is read again, without a restart, and what shows money follows it.
  ASSERT_TRUE(pumpUntil([&] { return probe() == "money in K"; })) << probe();
  EXPECT_GT(server.requestsTo("/api/tenant-config/currencies/get-default/").size(), defaultReads);
  EXPECT_FALSE(tester.view<SettingsScreen>().saving());
}

// One way through the currency step of a save. A null search leaves the picker alone and a null
// refused lets every request succeed. The expected writes are listed in order, and the shown text
// is also what the test waits for before it compares them.
struct CurrencyStepCase {
  const char* name;
  json currencies;
  const char* search;  // none: the default stays chosen
  const char* label;
  const char* refused;
  std::vector<std::string> written;
  const char* shown;
};

class CurrencyStepTest : public TaxSettingsScreenTest, public ::testing::WithParamInterface<CurrencyStepCase> {};

// The step sends the fewest requests: create if the business lacks the currency, activate if it is
// inactive, set as default if it is not. A currency that needs none of these leaves only the rules
// to be written.
TEST_P(CurrencyStepTest, WritesOnlyWhatTheChosenCurrencyLacks) {
  const CurrencyStepCase& c = GetParam();
  // Both values must be in place before the page opens, because opening it starts the reads.
  currencies = c.currencies;
  refuse = c.refused ? c.refused : "";
  open("/settings/general?tab=3");
  ASSERT_TRUE(waitFor(find::text("Tax, Currency & Stock Alerts"))) << shownTexts();
  if (c.search) chooseCurrency(c.search, c.label);
  // Taken after the picker has been used and before the save, so that only reads caused by the
  // save can raise it.
  const std::size_t currencyReads = server.requestsTo("/api/tenant-config/currencies/").size();
  tester.tap(find::key("settings-tax-save"));
  ASSERT_TRUE(waitFor(find::text(c.shown))) << shownTexts();
  EXPECT_EQ(writeLines(), c.written);
  EXPECT_FALSE(tester.view<SettingsScreen>().saving());
  // For a refused request the check is that the server's reason is on the page and that the form
  // is no longer saving.
  if (!c.refused) {
    EXPECT_GT(server.requestsTo("/api/tenant-config/currencies/").size(), currencyReads) << "the list is read again";
  }
}

// The cases differ in what is stored. An inactive ZMW is activated before it is made the default.
// A stored zmw is offered under the preset's label, yet its request path uses the stored spelling.
// When the creation is refused, no set_default follows; when set_default is refused, the creation
// has already been made and stays.
INSTANTIATE_TEST_SUITE_P(
    Currencies, CurrencyStepTest,
    ::testing::Values(
        CurrencyStepCase{"AlreadyTheDefault", json::array({currencyJson("MWK", "Malawian Kwacha", "MK", true, true)}), nullptr, nullptr,
                         nullptr, {"PATCH /api/tenant-config/config/1/"}, "Settings saved"},
        CurrencyStepCase{"Inactive",
                         json::array({currencyJson("MWK", "Malawian Kwacha", "MK", true, true),
                                      currencyJson("ZMW", "Kwacha", "K", false, false)}),
                         "kwacha", "ZMW - Kwacha (K)", nullptr,
                         {"PATCH /api/tenant-config/config/1/", "PATCH /api/tenant-config/currencies/ZMW/",
                          "POST /api/tenant-config/currencies/ZMW/set_default/"},
                         "Settings saved"},
        // The business keeps the code in lower case: the preset's code still finds it, nothing is created.
        CurrencyStepCase{"StoredInLowerCase",
                         json::array({currencyJson("MWK", "Malawian Kwacha", "MK", true, true),
                                      currencyJson("zmw", "Kwacha", "K", true, false)}),
                         "zambian", "ZMW - Zambian Kwacha", nullptr,
                         {"PATCH /api/tenant-config/config/1/", "POST /api/tenant-config/currencies/zmw/set_default/"},
                         "Settings saved"},
        // The list read after the refusal does not hide the server's reason.
        CurrencyStepCase{"CreationRefused", json::array({currencyJson("MWK", "Malawian Kwacha", "MK", true, true)}), "zambian",
                         "ZMW - Zambian Kwacha", "POST /api/tenant-config/currencies/",
                         {"PATCH /api/tenant-config/config/1/", "POST /api/tenant-config/currencies/"},
                         "Refused: POST /api/tenant-config/currencies/"},
        CurrencyStepCase{"SetDefaultRefused", json::array({currencyJson("MWK", "Malawian Kwacha", "MK", true, true)}), "zambian",
                         "ZMW - Zambian Kwacha", "POST /api/tenant-config/currencies/ZMW/set_default/",
                         {"PATCH /api/tenant-config/config/1/", "POST /api/tenant-config/currencies/",
                          "POST /api/tenant-config/currencies/ZMW/set_default/"},
                         "Refused: POST /api/tenant-config/currencies/ZMW/set_default/"}),
    [](const ::testing::TestParamInfo<CurrencyStepCase>& info) { return std::string(info.param.name); });

TEST_F(TaxSettingsScreenTest, NoRuleIsWrittenWhileTheConfigurationIsUnreadOrTheThresholdIsNoWholeNumber) {
  configFails = true;
  open("/settings/general?tab=3");
  ASSERT_TRUE(waitFor(find::key("settings-tax-failure"))) << shownTexts();
  // The tap must do nothing here: the switches show defaults that were never read, and saving them
  // would overwrite the real rules.
  tester.tap(find::key("settings-tax-save"));
  // There is no event to wait for when nothing should happen, so this gives a mistaken request
  // time to reach the server.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(writeLines().empty()) << "switches that were never read were saved";

  configFails = false;
  tester.tap(find::key("settings-tax-failure-refresh"));
  // Both conditions are needed, since the save button can be there while the failure is still
  // shown.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("settings-tax-save")) && !tester.exists(find::key("settings-tax-failure")); }));
  // A fraction and a negative number get the same message, as the parser gives no value for
  // either.
  for (const char* threshold : {"2.5", "-1"}) {
    type("settings-field-Low Stock Alert Threshold", threshold);
    tester.tap(find::key("settings-tax-save"));
    ASSERT_TRUE(waitFor(find::text("Low stock threshold must be a whole number"))) << threshold;
  }
  // Blanks count as an empty field and get the message for a missing value, not the one for a
  // wrong number.
  type("settings-field-Low Stock Alert Threshold", "  ");
  tester.tap(find::key("settings-tax-save"));
  ASSERT_TRUE(waitFor(find::text("Low Stock Alert Threshold is required"))) << shownTexts();
  // The server keeps its record for the whole test, so this covers the failed read and all three
  // refused thresholds.
  EXPECT_TRUE(writeLines().empty());
}

TEST_F(TaxSettingsScreenTest, TheFirstTaxProfileIsProposedAsAnActiveDefaultAndItsChecksStopTheSave) {
  open("/settings/general?tab=3");
  ASSERT_TRUE(waitFor(find::text("No tax rates configured yet"))) << shownTexts();
  tester.tap(find::key("tax-add"));
  ASSERT_TRUE(waitFor(find::text("Add Tax Profile"))) << shownTexts();
  // Submitting the untouched dialog reports the name and the rate together, not one after the
  // other.
  tester.tap(find::key("tax-submit"));
  ASSERT_TRUE(waitFor(find::text("Name is required"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Enter a rate from 0 to 100")));
  // A blank code is derived from the name, and the Code field says when that is too long.
  type("tax-name", "Municipal services levy 2026");
  type("tax-rate", "100.5");
  tester.tap(find::key("tax-submit"));
  // The derived code would be MUNICIPAL_SERVICES_LEVY_2026, 28 characters against the limit of 20.
  // The rate of 100.5 is above the range and is reported in the same pass.
  ASSERT_TRUE(waitFor(find::text("Code must be 20 characters or less"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Enter a rate from 0 to 100")));

  type("tax-name", "Standard VAT 16.5%");
  type("tax-rate", "16.5");
  // Default is on for the first profile; Active switched off under it is refused at submit.
  tester.tap(find::key("tax-default"));
  tester.tap(find::key("tax-active"));
  tester.tap(find::key("tax-default"));
  tester.tap(find::key("tax-submit"));
  ASSERT_TRUE(waitFor(find::text("The default tax profile must stay active"))) << shownTexts();
  EXPECT_TRUE(writeLines().empty());

  // The same three taps in the same order now turn Active back on and end with Default on.
  tester.tap(find::key("tax-default"));
  tester.tap(find::key("tax-active"));
  tester.tap(find::key("tax-default"));
  tester.tap(find::key("tax-submit"));
  ASSERT_TRUE(waitFor(find::text("Tax profile added"))) << shownTexts();
  ASSERT_EQ(writeLines(), (std::vector<std::string>{"POST /api/tenant-config/tax-rates/"}));
  // The body holds every field of the dialog, also those never touched, such as the type, the
  // scope and the receipt switch. The rate is sent as a number and the code in its derived form.
  EXPECT_EQ(json::parse(written()[0].body),
            (json{{"name", "Standard VAT 16.5%"}, {"code", "STANDARD_VAT_16_5"}, {"external_rate_id", ""}, {"tax_type", "vat"},
                  {"rate", 16.5}, {"apply_to", "all"}, {"is_inclusive", false}, {"is_default", true}, {"is_active", true},
                  {"display_on_receipt", true}, {"description", ""}}));
  // The line is put together from the stored profile: the rate with two decimals because it is not
  // whole, then the labels for type and scope, then the code.
  ASSERT_TRUE(waitFor(find::text("16.50% • VAT • All products and services • STANDARD_VAT_16_5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("chip-Default")));
}

TEST_F(TaxSettingsScreenTest, TheMenuArchivesReactivatesAndMakesDefaultThroughTheServer) {
  // Each profile leaves something out. The first has neither type nor scope and is shown as VAT
  // for all products and services; the second has a type without a label, which is shown as
  // stored.
  taxRates = json::array({{{"id", 1}, {"name", "VAT"}, {"code", "vat"}, {"rate", 16}, {"is_default", true}, {"is_active", true}},
                          {{"id", 2}, {"name", "Zero rated"}, {"code", "zero"}, {"rate", 0}, {"tax_type", "luxury"}, {"is_active", true}},
                          {{"id", 3}, {"name", "Old levy"}, {"code", ""}, {"rate", 2.5}, {"is_active", false}}});
  open("/settings/general?tab=3");
  ASSERT_TRUE(waitFor(find::text("16% • VAT • All products and services • VAT"))) << shownTexts();
  // The stored code "zero" is shown in capitals.
  EXPECT_TRUE(tester.exists(find::text("0% • luxury • All products and services • ZERO")));
  EXPECT_TRUE(tester.exists(find::key("chip-Archived")));

  // Archiving asks for confirmation first, while reactivating and making default below go to the
  // server at once.
  chooseFromMenu("tax-actions-2", "Archive");
  ASSERT_TRUE(waitFor(find::key("tax-archive-confirm"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Archive Zero rated?")));
  tester.tap(find::key("tax-archive-confirm"));
  ASSERT_TRUE(waitFor(find::text("Tax profile archived"))) << shownTexts();
  chooseFromMenu("tax-actions-3", "Reactivate");
  ASSERT_TRUE(waitFor(find::text("Tax profile reactivated"))) << shownTexts();
  // An archived profile does not offer this entry, so finding it shows that the page took over the
  // reactivated state.
  chooseFromMenu("tax-actions-3", "Make default");
  ASSERT_TRUE(waitFor(find::text("Default tax rate updated"))) << shownTexts();
  const auto sent = written();
  ASSERT_EQ(writeLines(), (std::vector<std::string>{"PATCH /api/tenant-config/tax-rates/2/", "PATCH /api/tenant-config/tax-rates/3/",
                                                    "POST /api/tenant-config/tax-rates/3/set_default/"}));
  // Only the changed flag is sent, so archiving cannot overwrite other fields of the profile with
  // older values.
  EXPECT_EQ(json::parse(sent[0].body), (json{{"is_active", false}}));
  EXPECT_EQ(json::parse(sent[1].body), (json{{"is_active", true}}));

  // The default's rate is edited as a decimal number.
  chooseFromMenu("tax-actions-1", "Edit");
  ASSERT_TRUE(waitFor(find::text("Edit Tax Profile"))) << shownTexts();
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("tax-rate"))).textContent(), "16.0");
}

// An archive refused because the profile was archived on another device (a 409): the refusal's text, and the
// profiles read again, so the menu offers what the server now allows.
TEST_F(TaxSettingsScreenTest, AnArchiveRefusedAsAConflictShowsTheProfilesTheServerHolds) {
  taxRates = json::array({{{"id", 2}, {"name", "Zero rated"}, {"code", "zero"}, {"rate", 0}, {"is_active", true}}});
  // The profile is still active when the page reads it, so the menu offers Archive. The handler
  // archives it only once the change arrives.
  archivedElsewhere = true;
  open("/settings/general?tab=3");
  ASSERT_TRUE(waitFor(find::key("tax-actions-2"))) << shownTexts();
  // Lets the opening reads finish, so that none of them is counted as the read after the refusal.
  ASSERT_TRUE(settle());
  const std::size_t reads = server.requestsTo("/api/tenant-config/tax-rates/").size();
  chooseFromMenu("tax-actions-2", "Archive");
  ASSERT_TRUE(waitFor(find::key("tax-archive-confirm"))) << shownTexts();
  tester.tap(find::key("tax-archive-confirm"));
  // Looks for part of a text, so words around the server's reason do not matter.
  ASSERT_TRUE(waitFor(find::textContaining("This tax profile was changed by someone else."))) << shownTexts();
  ASSERT_TRUE(settle());
  EXPECT_GT(server.requestsTo("/api/tenant-config/tax-rates/").size(), reads) << "the profiles were not read again";
  // The profile read again is archived: the menu offers to reactivate it.
  archivedElsewhere = false;
  chooseFromMenu("tax-actions-2", "Reactivate");
  ASSERT_TRUE(waitFor(find::text("Tax profile reactivated"))) << shownTexts();
  EXPECT_EQ(json::parse(written().back().body), (json{{"is_active", true}}));
}

TEST_F(TaxSettingsScreenTest, AColourThatIsNoHexValueIsRefusedUntilTheDialogAppliesOne) {
  // Three kinds of stored value: a text that is no colour, a valid colour with alpha, and a font
  // that is not among the choices.
  branding["color_primary"] = "blue";
  branding["color_secondary"] = "#802563EB";
  branding["font_family_ui"] = "Arial";
  open("/settings/general?tab=1");
  ASSERT_TRUE(waitFor(find::text("Brand Colors"))) << shownTexts();
  // The field shows the stored text as it is, so the user can see which value is refused.
  EXPECT_TRUE(tester.exists(find::text("blue").inside(find::key("brand-color-Primary Color"))));
  // The picker falls back to Inter for display only; the save below still sends Arial.
  EXPECT_TRUE(tester.exists(find::text("Inter").inside(find::key("brand-font-UI Font"))));
  tester.tap(find::key("settings-branding-save"));
  ASSERT_TRUE(waitFor(find::text("Brand colors must be valid hex values, like #2563EB"))) << shownTexts();
  EXPECT_TRUE(writeLines().empty());

  tester.tap(find::key("brand-color-Primary Color"));
  ASSERT_TRUE(waitFor(find::key("brand-color-dialog"))) << shownTexts();
  // The dialog cannot start from "blue", so it opens with the grey that normalising gives for
  // invalid texts.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("brand-color-hex"))).textContent(), "#CBD5E1");
  // An invalid entry keeps the dialog open with its message, so the next text goes into the same
  // field.
  type("brand-color-hex", "zz");
  tester.tap(find::key("brand-color-apply"));
  ASSERT_TRUE(waitFor(find::text("Enter a valid hex color"))) << shownTexts();
  type("brand-color-hex", "2563eb");
  tester.tap(find::key("brand-color-apply"));
  // What was typed as 2563eb is kept in its normalised form, with the # and in capitals.
  ASSERT_TRUE(waitFor(find::text("#2563EB").inside(find::key("brand-color-Primary Color")))) << shownTexts();

  tester.tap(find::key("settings-branding-save"));
  ASSERT_TRUE(waitFor(find::text("Branding saved"))) << shownTexts();
  const auto sent = written();
  ASSERT_EQ(writeLines(), (std::vector<std::string>{"PATCH /api/tenant-config/branding/1/"}));
  // Compares only the start of the header, since parameters such as a character set may follow.
  EXPECT_EQ(sent[0].header("Content-Type").rfind("application/json", 0), 0u);
  // The 8-digit colour goes back as it came; the font outside the list too.
  EXPECT_EQ(json::parse(sent[0].body), (json{{"color_primary", "#2563EB"}, {"color_secondary", "#802563EB"}, {"color_accent", "#10B981"},
                                             {"font_family_ui", "Arial"}, {"font_family_receipt", "Courier New"}}));
}

TEST_F(TaxSettingsScreenTest, SavingWithOnlyAFaviconSendsAFormWithOneFilePart) {
  // The blank in the name and the .png ending both matter later, when the name of the uploaded
  // part is compared.
  const std::string picture = (std::filesystem::path(folder.path()) / "tab icon.png").string();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 300);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.1, 0.4, 0.9);
  cairo_paint(cr);
  // The drawing context can go before the file is written, because the surface is a separate
  // object that lives until its own destroy call.
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(surface, picture.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  // Stands in for the native file dialog and answers every call on the channel with the picture's
  // path. The path is captured by value, so the handler holds its own copy. It must be registered
  // before the choose button is tapped.
  engine::ChannelRegistry::instance().registerHandler(FileDialogs::kChannel, [picture](const std::string&, const json&) -> async::Task<json> {
    co_return json(picture);
  });

  open("/settings/general?tab=1");
  ASSERT_TRUE(waitFor(find::key("brand-favicon-choose"))) << shownTexts();
  tester.tap(find::key("brand-favicon-choose"));
  ASSERT_TRUE(waitFor(find::key("brand-favicon-clear"))) << shownTexts();
  // The two images are picked separately; choosing a favicon must not mark a logo as chosen.
  EXPECT_FALSE(tester.exists(find::key("brand-logo-clear")));
  tester.tap(find::key("settings-branding-save"));
  ASSERT_TRUE(waitFor(find::text("Branding saved"))) << shownTexts();

  const auto sent = written();
  ASSERT_EQ(writeLines(), (std::vector<std::string>{"PATCH /api/tenant-config/branding/1/"}));
  // The boundary differs from request to request, so only the part before it is compared.
  EXPECT_EQ(sent[0].header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u) << sent[0].header("Content-Type");
  std::map<std::string, std::string> fields;
  std::vector<std::string> fileParts;
  for (const auto& part : sent[0].files) {
    // A part without a file name is a plain form field. Separating the two kinds lets each be
    // compared in full, so an extra field or a second file fails the test.
    if (part.filename.empty()) {
      fields[part.name] = part.content;
    } else {
      fileParts.push_back(part.name + " " + part.filename + " " + part.content_type);
      // These three bytes open a JPEG file. The picked picture was a PNG, so this shows that it
      // was converted and not merely renamed.
      EXPECT_EQ(part.content.substr(0, 3), "\xFF\xD8\xFF") << "the picture prepared as a JPEG";
    }
  }
  EXPECT_EQ(fields, (std::map<std::string, std::string>{{"color_primary", "#2563EB"}, {"color_secondary", "#7C3AED"},
                                                        {"color_accent", "#10B981"}, {"font_family_ui", "Inter"},
                                                        {"font_family_receipt", "Courier New"}}));
  // The ending changes from .png to .jpg along with the content, and the rest of the name keeps
  // its blank.
  EXPECT_EQ(fileParts, (std::vector<std::string>{"favicon tab icon.jpg image/jpeg"}));
  // The clear button is there only while an image is picked, so its going shows that the choice
  // was dropped after the save.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("brand-favicon-clear")); })) << "the picked image is forgotten";
}

TEST_F(TaxSettingsScreenTest, AnUnreadBrandingKeepsItsSaveOffWhileTheSidebarStyleAppliesAtOnce) {
  brandingFails = true;
  open("/settings/general?tab=1");
  ASSERT_TRUE(waitFor(find::key("settings-branding-failure"))) << shownTexts();
  tester.tap(find::key("settings-branding-save"));
  // Again nothing to wait for, so a wrong request gets some time to arrive before the check.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(writeLines().empty()) << "default colours were saved over a branding that was never read";

  // The sidebar style needs neither the branding read nor the save button, so it works although
  // the branding failed.
  tester.tap(find::key("sidebar-style-deep_slate"));
  ASSERT_TRUE(waitFor(find::text("Sidebar background updated"))) << shownTexts();
  EXPECT_EQ(providers().read(sidebarBackgroundStyleProvider), SidebarBackgroundStyle::deepSlate);
  EXPECT_TRUE(tester.exists(find::key("sidebar-style-deep_slate-selected")));
  // The style is applied on this device through its provider, and the server receives no write for
  // it.
  EXPECT_TRUE(writeLines().empty());
}

}  // namespace
