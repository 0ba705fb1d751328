// The notifications and integrations tabs of the business settings page on the headless tester against the
// loopback server: the alert switches stay unsaved until the business's own settings were read; the sender
// is saved with nulls for blanks; the payment gateway dialog refuses a first Stripe save without its key,
// sends the secrets in the write body only (never in the log or the local files) and empties its fields;
// the EIS dialog saves a new record after reading the integrations again, and the row disables it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "data/services/api_service.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/route_params.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Whether any file below `root` holds `text`.
bool anyFileHolds(const std::filesystem::path& root, const std::string& text) {
  // Opening a root that does not exist sets this code and gives the end iterator instead of
  // throwing, so a folder that was not created counts as holding nothing.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
    // Folders are walked into by the iterator itself; the text is looked for in regular files.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The whole file is read in binary mode, so text lying between null bytes, as in a database
    // file, is found too. The match is byte for byte: an encoded copy would not be seen. The extra
    // parentheses round the first argument keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

// A request other than a GET as the loopback server received it. `body` is a discarded JSON value
// when the request body was empty or not JSON, so a test that expects no body has to look at the
// raw request.
struct Write {
  std::string method;
  std::string path;
  json body;
};

// The signed-in settings page with a stub for what it reads and writes. The integrations handlers
// share `integrations` as the server's state: a POST adds to it, a PATCH changes it and the next
// GET shows the result, so a test can follow a link through several saves.
class IntegrationsScreenTest : public LoopbackScreenTest {
 protected:
  IntegrationsScreenTest() : LoopbackScreenTest({}) {
    // The keyring is filled before open() starts the router, so the stored session is there when
    // the app first looks for it.
    for (const auto& [key, value] : testsupport::storedBusinessSession({}, true, true)) keyring.entries[key] = value;
    server.get("/api/tenant-config/config/1/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, {{"id", 1}}); });
    server.get("/api/tenant-config/branding/1/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 1}, {"business_name", "Acme"}, {"email_from_name", "Acme Sales"}, {"email_from_address", "sales@acme.test"}});
    });
    // Answers with what was sent plus the id and the name, so a null sender name comes back as
    // null. The GET stub above keeps giving the first address whatever was saved.
    server.patch("/api/tenant-config/branding/1/", [](const httplib::Request& req, httplib::Response& res) {
      json saved = json::parse(req.body);
      saved["id"] = 1;
      saved["business_name"] = "Acme";
      answer(res, 200, saved);
    });
    server.get("/api/tenants/3/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"}, {"country", "MW"}});
    });
    for (const char* path : {"/api/tenant-config/currencies/", "/api/tenant-config/payment-methods/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    }
    server.get("/api/tenant-config/tax-rates/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"name", "VAT"}, {"code", "VAT16"}, {"rate", 16.5}, {"is_active", true}}}));
    });
    server.get("/api/tenant-config/stores/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
    });
    // The flag is looked at on each request, so a test can let the first load fail and the refresh
    // succeed. The good answer names a single flag, which leaves the others to the page's
    // defaults.
    server.get("/api/tenant-config/notifications/", [this](const httplib::Request&, httplib::Response& res) {
      if (notificationsFail) return answer(res, 500, {{"detail", "Server error"}});
      answer(res, 200, {{"id", 1}, {"notify_low_stock", true}});
    });
    server.patch("/api/tenant-config/notifications/", [](const httplib::Request& req, httplib::Response& res) {
      json saved = json::parse(req.body);
      saved["id"] = 1;
      answer(res, 200, saved);
    });
    server.post("/api/tenant-config/notifications/test_email/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"detail", "sent"}});
    });
    server.get("/api/tenant-config/currencies/get-default/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 404, {{"detail", "Not found"}});
    });
    server.get("/api/tenant-config/integrations/", [this](const httplib::Request&, httplib::Response& res) {
      // The handlers run on the HTTP server's own threads while the test body also touches
      // `integrations`, so both sides take this lock.
      std::lock_guard guard(lock);
      // The credentials are put into a copy. The stored rows stay without them, yet the page
      // receives a marker that must not turn up in the log or in a local file.
      json rows = integrations;
      // A careless server that reads the secrets back out.
      for (auto& row : rows) {
        if (row["integration_type"] == "payment_gateway") row["credentials"] = {{"secret_key", "echoed-secret"}};
      }
      answer(res, 200, rows);
    });
    // Each created link gets id 40, which is why the tests expect the following change at
    // ".../integrations/40/". The credentials that were sent are replaced by the marker before
    // answering, so finding the marker later points to the answer and finding a typed secret
    // points to the request.
    server.post("/api/tenant-config/integrations/", [this](const httplib::Request& req, httplib::Response& res) {
      json made = json::parse(req.body);
      made.erase("credentials");
      made["id"] = 40;
      made["credentials"] = {{"secret_key", "echoed-secret"}};  // a careless server echoing the secret back
      std::lock_guard guard(lock);
      json kept = made;
      kept.erase("credentials");
      integrations.push_back(kept);
      answer(res, 201, made);
    });
    // Merges the change into the row key by key at the top level: a sent "config" replaces the old
    // one whole, while keys that were not sent stay. Credentials are dropped, and an id without a
    // row gets a 404.
    server.patch(R"(/api/tenant-config/integrations/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      const json change = json::parse(req.body);
      std::lock_guard guard(lock);
      for (auto& row : integrations) {
        // The id is compared as text because the path capture is text: the row with id 9 matches
        // ".../integrations/9/".
        if (std::to_string(row["id"].get<int>()) != std::string(req.matches[1])) continue;
        for (const auto& [key, value] : change.items()) {
          if (key != "credentials") row[key] = value;
        }
        return answer(res, 200, row);
      }
      answer(res, 404, {{"detail", "Not found"}});
    });
  }
  // The destructor body runs before `lock` and `integrations` are destroyed, so the screen ends
  // while the state its requests reach through the handlers still exists. The gateway test has
  // called endScreen() once already by then.
  ~IntegrationsScreenTest() override { endScreen(); }

  // Starts at "/home" and then goes to the tab by its query, so open(6) leads to
  // "/settings/general?tab=6". The tests use 6 for notifications and 7 for integrations; a missing
  // number falls back to tab 0, the profile. Server state that the first load should see has to be
  // set before this call.
  void open(int tab) {
    tester.setWindowSize({1280, 1800});
    startRouter({Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
                 Route{.path = "/settings/general",
                       .builder = [](const router::RouteState& s) {
                         return ui::view<SettingsScreen>(SettingsScreenProps{.tab = route_params::queryNumber(s, "tab").value_or(0)});
                       }}},
                "/home");
    appRouter->go("/settings/general?tab=" + std::to_string(tab));
  }
  // The key sits on the field around the editable text, so the finder looks inside it.
  void type(const std::string& key, const std::string& text) {
    tester.enterText(find::type<ui::EditableText>().inside(find::key(key)), text);
  }
  // Reads the controller, which gives the raw text with its spaces, not a trimmed or saved value.
  // The cast relies on the finder matching EditableText elements.
  std::string fieldText(const std::string& key) {
    return static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key(key)))).controller().text();
  }
  // The writes in order of arrival since the test began, so sent[0] is the first. Reads are left
  // out because their number is not what these tests check.
  std::vector<Write> writes() {
    std::vector<Write> out;
    for (const auto& request : server.requests()) {
      // The last argument turns parse exceptions off: the test email's empty body gives a
      // discarded value instead of ending the test with a throw.
      if (request.method != "GET") out.push_back({request.method, request.path, json::parse(request.body, nullptr, false)});
    }
    return out;
  }

  // Guards `integrations`. Hold it briefly and not while pumping the tester: a handler waiting for
  // it could not answer the page.
  std::mutex lock;
  bool notificationsFail = false;
  // The links the server holds, kept without credentials. It starts empty, so the rows first offer
  // to connect.
  json integrations = json::array();
};

TEST_F(IntegrationsScreenTest, UnreadNotificationSettingsAreNeverSavedOverTheBusinesss) {
  notificationsFail = true;
  open(6);
  ASSERT_TRUE(waitFor(find::text("Save Notifications"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("settings-notifications-failure")));
  tester.tap(find::key("settings-save-notifications"));
  // Gives a request that should not have been sent the time to reach the server; checked at once,
  // an empty list would prove little.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(writes().empty());

  // Cleared before the tap, since the refresh asks the server straight away.
  notificationsFail = false;
  tester.tap(find::key("settings-notifications-failure-refresh"));
  ASSERT_TRUE(pumpUntil([&] {
    return tester.exists(find::key("settings-switch-Daily Sales Summary")) && !tester.exists(find::key("settings-notifications-failure"));
  })) << shownTexts();
  // Loaded: a flag the server left out starts off.
  tester.tap(find::key("settings-switch-Daily Sales Summary"));
  tester.tap(find::key("settings-save-notifications"));
  ASSERT_TRUE(waitFor(find::text("Notification settings saved"))) << shownTexts();
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PATCH");
  EXPECT_EQ(sent[0].path, "/api/tenant-config/notifications/");
  // The write carries all five flags, not just the changed one: low stock is true from the server,
  // the daily summary went from false to true by the tap, and the other three were filled in as
  // false.
  EXPECT_EQ(sent[0].body, (json{{"notify_low_stock", true}, {"notify_new_order", false}, {"notify_payment_received", false},
                                {"notify_daily_summary", true}, {"notify_session_variance", false}}));
}

TEST_F(IntegrationsScreenTest, TheSenderSavesNullForABlankAndTheTestEmailSendsNoFields) {
  open(6);
  ASSERT_TRUE(waitFor(find::key("settings-field-Sender Name"))) << shownTexts();
  EXPECT_EQ(fieldText("settings-field-Sender Name"), "Acme Sales");
  // Two spaces count as a blank and are sent as null; the spaces round the address are trimmed
  // from the write.
  type("settings-field-Sender Name", "  ");
  type("settings-field-Sender Email", " news@acme.test ");
  // Tapped before the save, which makes the test email sent[0] and the sender sent[1].
  tester.tap(find::key("settings-test-email"));
  ASSERT_TRUE(waitFor(find::text("Test email sent"))) << shownTexts();
  tester.tap(find::key("settings-save-email"));
  ASSERT_TRUE(waitFor(find::text("Email settings saved"))) << shownTexts();
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].path, "/api/tenant-config/notifications/test_email/");
  EXPECT_TRUE(server.requestsTo("/api/tenant-config/notifications/test_email/").front().body.empty());
  EXPECT_EQ(sent[1].path, "/api/tenant-config/branding/1/");
  // Full equality also shows that no other branding field, such as the business name, goes along.
  EXPECT_EQ(sent[1].body, (json{{"email_from_name", nullptr}, {"email_from_address", "news@acme.test"}}));
  // The profile tab shows the same address.
  tester.tap(find::key("settings-rail-0"));
  ASSERT_TRUE(waitFor(find::key("settings-field-Business Email"))) << shownTexts();
  // The spaces are still there although the write was trimmed, so this field shows the text typed
  // on the other tab and not the address the server answered with.
  EXPECT_EQ(fieldText("settings-field-Business Email"), " news@acme.test ");
}

TEST_F(IntegrationsScreenTest, GatewaySecretsGoInTheWriteBodyOnly) {
  // Started before the page opens, so that every exchange of this test falls within the capture.
  testsupport::LogCapture capture;

  open(7);
  ASSERT_TRUE(waitFor(find::key("integration-payment gateway-connect"))) << shownTexts();
  tester.tap(find::key("integration-payment gateway-connect"));
  ASSERT_TRUE(waitFor(find::key("gateway-dialog"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Secret Key")));
  tester.tap(find::key("gateway-test"));
  // Said in the dialog: the page's messages lie under it.
  ASSERT_TRUE(waitFor(find::text("Save the payment gateway before testing.").inside(find::key("gateway-error")))) << shownTexts();
  tester.tap(find::key("gateway-save"));
  ASSERT_TRUE(waitFor(find::text("Secret key is required"))) << shownTexts();
  // Covers both taps: neither the test nor the refused save sent a write.
  EXPECT_TRUE(writes().empty());

  type("gateway-key", "sk_live_TOPSECRET1");
  type("gateway-webhook-secret", "whsec_TOPSECRET2");
  // Typed in lower case to show that the write carries it in upper case: "usd" becomes "USD".
  type("gateway-currency", "usd");
  tester.tap(find::key("gateway-save"));
  ASSERT_TRUE(waitFor(find::text("Stripe settings saved"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("gateway-dialog")); }));
  ASSERT_TRUE(waitFor(find::text("Connected"))) << shownTexts();

  const auto sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/api/tenant-config/integrations/");
  EXPECT_EQ(sent[0].body["credentials"], (json{{"secret_key", "sk_live_TOPSECRET1"}, {"webhook_secret", "whsec_TOPSECRET2"}}));
  EXPECT_EQ(sent[0].body["config"]["currency"], "USD");

  // A reopened dialog starts with empty secrets and says a blank one keeps the saved one.
  tester.tap(find::key("integration-payment gateway-edit"));
  ASSERT_TRUE(waitFor(find::text("Leave blank to keep the saved key"))) << shownTexts();
  // The server's answers held a secret key by now, so an empty field also shows that the dialog
  // does not fill it from them.
  EXPECT_EQ(fieldText("gateway-key"), "");
  EXPECT_EQ(fieldText("gateway-webhook-secret"), "");
  tester.tap(find::key("gateway-save"));
  // Waits for the second write rather than the saved message, which may still be on the screen
  // from the first save.
  ASSERT_TRUE(pumpUntil([&] { return writes().size() == 2; })) << shownTexts();
  EXPECT_EQ(writes()[1].method, "PATCH");
  EXPECT_EQ(writes()[1].path, "/api/tenant-config/integrations/40/");
  // The key is absent, not null or empty, so a blank field cannot be taken for an order to clear
  // the saved secrets.
  EXPECT_FALSE(writes()[1].body.contains("credentials"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("gateway-dialog")); }));
  // Leaves time for late log lines and file writes. The screen then ends before the capture stops
  // and the files are searched, so that what it does while closing is checked too.
  pumpFor(std::chrono::milliseconds(400));
  endScreen();

  const std::string log = capture.stop();
  // Without this the searches below would also pass on a capture that had recorded nothing.
  EXPECT_NE(log.find("/api/tenant-config/integrations/"), std::string::npos) << "the exchanges were logged";
  // The first two are the endings of the typed secrets, so a copy that lost or masked just its
  // beginning is still found.
  for (const char* secret : {"TOPSECRET1", "TOPSECRET2", "echoed-secret"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_FALSE(anyFileHolds(folder.path(), secret)) << secret;
    // The user data folder is searched as well when the variable is set; g_getenv gives null when
    // it is not.
    if (const char* data = g_getenv("XDG_DATA_HOME")) {
      EXPECT_FALSE(anyFileHolds(data, secret)) << secret;
    }
  }
}

TEST_F(IntegrationsScreenTest, TheEisLinkIsSavedOnceAndDisabledFromItsRow) {
  ::setenv("TAVRIN_MRA_EIS_SANDBOX_URL", "https://uat.eis.test", 1);
  open(7);
  ASSERT_TRUE(waitFor(find::key("integration-malawi revenue authority eis-connect"))) << shownTexts();
  // Another device saved the record meanwhile: the save updates it instead of making a second one.
  {
    // Added after the page read its links, so the row still says connect while the server has a
    // record. The block ends the lock before the tap, because the dialog's read needs it in the
    // handler.
    std::lock_guard guard(lock);
    integrations.push_back({{"id", 9}, {"integration_type", "tax_authority"}, {"provider_key", "mra_eis"}, {"is_enabled", false},
                            {"config", {{"tin", "1001"}}}});
  }
  tester.tap(find::key("integration-malawi revenue authority eis-connect"));
  ASSERT_TRUE(waitFor(find::key("mra-dialog"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Business setup saved")));
  // This number exists only in the record added above, so the dialog must have read the links
  // again.
  EXPECT_EQ(fieldText("mra-tin"), "1001");
  tester.tap(find::text("Advanced connection settings"));
  ASSERT_TRUE(waitFor(find::key("mra-base-url"))) << shownTexts();
  // The record has no base_url, so the address comes from the environment variable set at the
  // start of the test.
  EXPECT_EQ(fieldText("mra-base-url"), "https://uat.eis.test");
  // The record was off, so one tap turns it on, as the write shows below.
  tester.tap(find::key("mra-enabled"));
  tester.tap(find::key("mra-save"));
  ASSERT_TRUE(waitFor(find::text("MRA EIS settings saved"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("mra-dialog")); }));
  auto sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PATCH");
  EXPECT_EQ(sent[0].path, "/api/tenant-config/integrations/9/");
  EXPECT_EQ(sent[0].body["is_enabled"], true);
  EXPECT_EQ(sent[0].body["config"]["base_url"], "https://uat.eis.test");

  ASSERT_TRUE(waitFor(find::key("integration-malawi revenue authority eis-disconnect"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Enabled")));
  tester.tap(find::key("integration-malawi revenue authority eis-disconnect"));
  ASSERT_TRUE(waitFor(find::text("MRA EIS disabled for this business"))) << shownTexts();
  sent = writes();
  ASSERT_EQ(sent.size(), 2u);
  // Disabling sends the flag alone, so the stub's merge leaves the saved config as it was.
  EXPECT_EQ(sent[1].body, (json{{"is_enabled", false}}));
  ::unsetenv("TAVRIN_MRA_EIS_SANDBOX_URL");
}

// An EIS link whose create was recorded but whose answer was lost: the dialog stays and says it may have been
// recorded, the links are read again, and the next save changes the link the server made instead of making a
// second one (or holding the save back).
TEST_F(IntegrationsScreenTest, AnEisLinkWhoseAnswerWasLostIsChangedNotMadeAgain) {
  ::setenv("TAVRIN_MRA_EIS_SANDBOX_URL", "https://uat.eis.test", 1);
  // Wraps the fixture's transport and is installed before open(), so the page's requests pass
  // through it from the first one on.
  auto losing = std::make_shared<testsupport::LosingTransport>(transport);
  ApiService::reset(losing);
  ApiEndpoints::setBaseUrl(server.url());
  open(7);
  ASSERT_TRUE(waitFor(find::key("integration-malawi revenue authority eis-connect"))) << shownTexts();
  tester.tap(find::key("integration-malawi revenue authority eis-connect"));
  ASSERT_TRUE(waitFor(find::key("mra-dialog"))) << shownTexts();
  type("mra-tin", "1001");
  // Set once the page and the dialog have loaded, so that the loss falls on the save and not on an
  // earlier read.
  losing->losesNext = 1;
  tester.tap(find::key("mra-save"));
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("mra-dialog")));
  EXPECT_EQ(fieldText("mra-tin"), "1001");
  // The POST handler had stored link 40 before its answer was lost. The links read after the
  // failure contain it, which turns this second save into a PATCH.
  tester.tap(find::key("mra-save"));
  ASSERT_TRUE(waitFor(find::text("MRA EIS settings saved"))) << shownTexts();
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].path, "/api/tenant-config/integrations/");
  EXPECT_EQ(sent[1].method, "PATCH");
  EXPECT_EQ(sent[1].path, "/api/tenant-config/integrations/40/");
  // Taken after the last wait, for a direct look at the server's rows: two writes, but a single
  // link.
  std::lock_guard guard(lock);
  EXPECT_EQ(integrations.size(), 1u) << "the server holds more than one link";
  ::unsetenv("TAVRIN_MRA_EIS_SANDBOX_URL");
}

}  // namespace
