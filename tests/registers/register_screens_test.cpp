// The register screens on the headless tester over the real services, a scripted server and the
// business's local database file: the activation card in each state of its table and its link actions
// (a pending confirmation without a code, re-enabling, a reset that removes the offline signing set-up),
// the emergency force close from the details, the register form's body with and without a known
// integration state, the registers list with its inactive filter and removal, and the fiscal stock
// reports with their retry and the stock pages.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "data/services/eis_offline_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/registers/mra_stock_screen.hpp"
#include "screens/pos/registers/register_detail_screen.hpp"
#include "screens/pos/registers/registers_screen.hpp"
#include "services/screen_services_test.hpp"
#include "support/session_fixtures.hpp"
#include "support/typed_amounts.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
namespace find = ui::testing::find;

constexpr const char* kRegisters = "/api/pos-sessions/registers/";
constexpr const char* kRegister7 = "/api/pos-sessions/registers/7/";
constexpr const char* kIntegrations = "/api/tenant-config/integrations/";

json registerJson(json extra = json::object()) {
  json value{{"id", 7}, {"name", "Front till"}, {"code", "R-7"}, {"is_active", true}, {"opening_float", 50}};
  value.update(extra);
  return value;
}

const json kIntegration{{"id", 1}, {"name", "MRA EIS"}, {"integration_type", "tax_authority"}, {"provider_key", "mra_eis"}, {"is_enabled", true}};

class RegisterScreensTest : public ScreenServicesTest {
 protected:
  // Tall enough for the whole details page without scrolling.
  RegisterScreensTest() : ScreenServicesTest({1280, 2400}) {
    PriceFormatter::configure();
    http->on(Method::head, "/").reply(200, nullptr);  // the connection probe reaches the server
  }
  // The screen uses this fixture's provider container.
  ~RegisterScreensTest() override { endScreenAndDrain(); }

  // Serves the register (list and details), no current session, and the integration switched on.
  void serve(const json& value) {
    const std::string path = std::string(kRegisters) + std::to_string(value["id"].get<int>()) + "/";
    http->on(Method::get, kRegisters).reply(200, json{{"results", {value}}});
    http->on(Method::get, path).reply(200, value);
    http->on(Method::get, path + "current_session/").reply(404, json::object());
    http->on(Method::get, kIntegrations).reply(200, json::array({kIntegration}));
  }
  void start(ui::Node screen) {
    tester.pumpView(ui::Box{});  // the screen of an earlier case goes, with its state
    for (const auto& [key, value] : testsupport::storedBusinessSession({})) keyring.entries[key] = value;
    tester.loop().await(container->read(authProvider.notifier()).loadStoredAuth());
    tester.loop().await(LocalDbService::instance().configureForTenant("acme"));
    // The business's background sync would ask the server for its whole download: it is not part of these
    // screens.
    SyncService::instance().stopSync();
    tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(300));
    ConnectivityService::instance().markReachable();
    tester.pumpView(ui::view<ui::ProviderScope>({.container = container.get(), .child = ui::SnackBarHost{.child = std::move(screen)}}));
    settle();
  }
  // The device keeps a register's fiscal link when an answer leaves it out, so each case of a table
  // takes a register of its own.
  void openDetails(const json& value) {
    serve(value);
    start(ui::view<RegisterDetailScreen>(RegisterDetailScreenProps{.registerId = value["id"].get<int>()}));
  }
  void settle() { settleUntilNoSpinner(30, 600); }
  // The page's parts come from the workers in real time, some with no spinner while they load: the key is
  // waited for (ten seconds of the real clock at most, the screen's own clock kept slow) before the tap.
  void tapKey(const std::string& key) {
    tester.pumpUntil([&] { return tester.exists(find::key(key)); }, std::chrono::milliseconds(1), 1000000, std::chrono::seconds(10));
    tester.tap(find::key(key));
    settle();
  }
  // The active filter of the last list request: its `is_active`, or "(all)".
  std::string activeFilter() {
    const auto sent = http->requestsTo(kRegisters);
    if (sent.empty()) return "(no request)";
    for (const auto& [name, value] : sent.back().query) {
      if (name == "is_active") return value.value_or("");
    }
    return "(all)";
  }
  json lastBody(const std::string& path) {
    const auto sent = http->requestsTo(path);
    return sent.empty() ? json() : json::parse(sent.back().body);
  }

  std::unique_ptr<state::Container> container = std::make_unique<state::Container>();
};

TEST_F(RegisterScreensTest, TheActivationCardShowsEachStateOfItsTable) {
  struct Case {
    json extra;
    std::string main;
    std::string help;  // empty: no code field
    std::string box;   // the status box's key, when one shows
  };
  int id = 20;
  const json linked{{"mra_eis_terminal_id", "T-1"}, {"mra_eis_has_credentials", true}};
  const auto with = [&](json extra) {
    json value = linked;
    value.update(extra);
    return value;
  };
  for (const Case& c : std::vector<Case>{
           {json::object(), "Activate Terminal", "Paste the TAC issued by MRA after this terminal is approved in the MRA portal.", ""},
           {with({{"mra_eis_config_versions", {{"activation_confirmation_pending", true}}}}), "Complete Confirmation",
            "Paste the same TAC used earlier. This completes the final MRA confirmation step.", ""},
           {with({{"mra_eis_config_versions", {{"requires_mra_reset", true}}}}), "Activate New TAC",
            "Use a fresh TAC only after MRA resets or reissues this terminal.", ""},
           {with({{"mra_eis_config_versions", {{"requires_reactivation", "1"}}}}), "Reactivate Terminal",
            "A fresh TAC is required before fiscal sales can resume on this register.", ""},
           {with({{"mra_eis_enabled", false}}), "Enable Link", "", "mra-paused-box"},
           {with({{"mra_eis_enabled", true}}), "Already Active", "", "mra-active-box"},
       }) {
    container = std::make_unique<state::Container>();
    http->clearRequests();
    json value = registerJson(c.extra);
    value["id"] = ++id;
    openDetails(value);
    SCOPED_TRACE(c.main);
    // The card comes when the register's read is back from its worker, on the real clock.
    EXPECT_TRUE(tester.pumpUntil([&] { return tester.exists(find::text(c.main)); }, std::chrono::milliseconds(1), 1000000,
                                 std::chrono::seconds(10)));
    EXPECT_TRUE(tester.exists(find::text("Terminal activation")));
    EXPECT_EQ(tester.exists(find::key("mra-code-field")), !c.help.empty());
    if (!c.help.empty()) {
      EXPECT_TRUE(tester.exists(find::text(c.help)));
    }
    if (!c.box.empty()) {
      EXPECT_TRUE(tester.exists(find::key(c.box)));
    }
    // The tools and the certification card come with a local link only.
    EXPECT_EQ(tester.exists(find::text("Fiscal operations")), c.extra.contains("mra_eis_terminal_id"));
    if (c.main == "Already Active") {
      // The terminal position and taxpayer are missing: the warning stands beside the active box.
      EXPECT_TRUE(tester.exists(find::key("mra-missing-details")));
      tapKey("mra-activate");
      EXPECT_TRUE(http->requestsTo(std::string(kRegisters) + std::to_string(id) + "/activate-mra-eis-terminal/").empty());
    }
  }
}

TEST_F(RegisterScreensTest, APendingConfirmationNeedsTheCodeAndEnableLinkSendsNone) {
  const std::string activate = std::string(kRegister7) + "activate-mra-eis-terminal/";
  openDetails(registerJson({{"mra_eis_terminal_id", "T-1"}, {"mra_eis_config_versions", {{"activation_confirmation_pending", true}}}}));
  tapKey("mra-activate");
  EXPECT_TRUE(waitFor(find::text("Enter the same TAC used for activation to complete MRA confirmation.")));
  EXPECT_TRUE(http->requestsTo(activate).empty());

  // A confirmation answered as still pending keeps the typed code and says so, whatever the server wrote.
  http->on(Method::post, activate)
      .reply(200, {{"register", registerJson({{"mra_eis_terminal_id", "T-1"}, {"mra_eis_config_versions", {{"activation_confirmation_pending", true}}}})},
                   {"message", "Saved"}});
  tester.enterText(find::key("mra-code-field"), " TAC-1 ");
  tapKey("mra-activate");
  EXPECT_TRUE(waitFor(find::text("MRA credentials saved. Complete confirmation with the same TAC.")));
  EXPECT_EQ(lastBody(activate)["activation_code"], "TAC-1");
  EXPECT_EQ(lastBody(activate)["terminal_label"], "Front till");
  EXPECT_EQ(lastBody(activate)["environment"]["platform"]["osName"], "linux");
  EXPECT_TRUE(tester.exists(find::text(" TAC-1 ")));

  container = std::make_unique<state::Container>();
  http->clearRequests();
  const json paused = registerJson({{"id", 8}, {"mra_eis_terminal_id", "T-1"}, {"mra_eis_enabled", false}});
  openDetails(paused);
  json enabled = paused;
  enabled["mra_eis_enabled"] = true;
  const std::string activate8 = std::string(kRegisters) + "8/activate-mra-eis-terminal/";
  http->on(Method::post, activate8).reply(200, enabled);
  tapKey("mra-activate");
  EXPECT_TRUE(waitFor(find::text("Fiscal terminal link enabled for this register.")));
  EXPECT_EQ(lastBody(activate8)["activation_code"], "");
  EXPECT_TRUE(tester.exists(find::text("Already Active")));
}

TEST_F(RegisterScreensTest, ResettingTheLinkClearsCredentialsAndTheOfflineSigningSetUp) {
  const std::string key = EisOfflineService::storageKey("acme", 7);
  keyring.entries[key] = R"({"secret_key":"k","taxpayer_id":1,"terminal_position":1,"validation_base_url":"u","next_serial":3,"clock_offset_ms":0})";
  const json linked = registerJson({{"mra_eis_terminal_id", "T-1"}, {"mra_eis_enabled", true}, {"mra_eis_has_credentials", true}});
  openDetails(linked);
  const std::string disconnect = std::string(kRegister7) + "disconnect-mra-eis-terminal/";

  tapKey("mra-reset");
  ASSERT_TRUE(tester.exists(find::text("Reset local EIS link?")));
  tapKey("confirm-cancel");
  EXPECT_TRUE(http->requestsTo(disconnect).empty());
  EXPECT_TRUE(keyring.entries.count(key));

  http->on(Method::post, disconnect).reply(200, registerJson());
  tapKey("mra-reset");
  tapKey("confirm-ok");
  EXPECT_TRUE(waitFor(find::text("Fiscal terminal reset locally. A new MRA TAC is required before reactivation.")));
  EXPECT_EQ(lastBody(disconnect), (json{{"clear_credentials", true}}));
  EXPECT_FALSE(keyring.entries.count(key));
  EXPECT_TRUE(tester.exists(find::text("Activate Terminal")));

  // A refused request keeps the card and says why.
  container = std::make_unique<state::Container>();
  openDetails(linked);
  http->on(Method::post, std::string(kRegister7) + "sync-mra-eis-config/").reply(400, {{"detail", "Terminal not known"}});
  tapKey("mra-sync");
  EXPECT_TRUE(waitFor(find::text("Terminal not known")));
  EXPECT_TRUE(tester.exists(find::text("Already Active")));
}

// A fiscal link write whose answer was lost says it may have been recorded and reads the register again;
// pressed again, it goes under the first attempt's key. One refused as a conflict says the refusal and
// reads the register again too.
TEST_F(RegisterScreensTest, AFiscalLinkWriteOfUnknownOutcomeOrConflictReadsTheRegisterAgain) {
  openDetails(registerJson());
  const std::string activate = std::string(kRegister7) + "activate-mra-eis-terminal/";
  http->on(Method::post, activate).fail(net::FailureKind::receiveTimeout);
  tester.enterText(find::key("mra-code-field"), "TAC-1");
  std::size_t reads = http->requestsTo(kRegister7).size();
  tapKey("mra-activate");
  EXPECT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_TRUE(waitUntil([&] { return http->requestsTo(kRegister7).size() > reads; })) << "the register was not read again";

  json linked = registerJson({{"mra_eis_terminal_id", "T-1"}, {"mra_eis_enabled", true}, {"mra_eis_has_credentials", true}});
  http->on(Method::post, activate).reply(200, linked);
  tapKey("mra-activate");
  EXPECT_TRUE(waitFor(find::text("Fiscal terminal activated for this register.")));
  std::vector<std::string> keys;
  for (const auto& sent : http->requestsTo(activate)) keys.push_back(sent.request.headers.get("X-Idempotency-Key").value_or(""));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[0], keys[1]);

  http->on(Method::get, kRegister7).reply(200, linked);
  http->on(Method::post, std::string(kRegister7) + "sync-mra-eis-config/").reply(409, {{"detail", "The terminal was reset on another device."}});
  reads = http->requestsTo(kRegister7).size();
  tapKey("mra-sync");
  EXPECT_TRUE(waitFor(find::text("The terminal was reset on another device.")));
  EXPECT_TRUE(waitUntil([&] { return http->requestsTo(kRegister7).size() > reads; })) << "the register was not read again";
}

// A failed cancellation is said inside the dialog, beside what was typed, whether the server refused it or
// its answer was lost; the dialog stays with the input for the next try.
TEST_F(RegisterScreensTest, AFailedReceiptCancellationIsSaidInsideItsDialog) {
  openDetails(registerJson({{"mra_eis_terminal_id", "T-1"}, {"mra_eis_enabled", true}}));
  const std::string cancel = std::string(kRegister7) + "mra-eis-cancel-receipt/";
  const auto typed = [&](const char* key) {
    return static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key(key)))).controller().text();
  };
  tapKey("mra-tool-cancel-receipt");
  tester.enterText(find::key("mra-cancel-receipt"), "R-9");
  tester.enterText(find::key("mra-cancel-reason"), "Wrong buyer");

  http->on(Method::post, cancel).reply(422, {{"detail", "Receipt R-9 is already cancelled."}});
  tapKey("mra-cancel-submit");
  EXPECT_TRUE(waitFor(find::text("Receipt R-9 is already cancelled.").inside(find::key("mra-cancel-failure"))));

  http->on(Method::post, cancel).fail(net::FailureKind::receiveTimeout);
  tapKey("mra-cancel-submit");
  EXPECT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("mra-cancel-failure"))));
  EXPECT_FALSE(tester.exists(find::text("Receipt R-9 is already cancelled.").inside(find::key("mra-cancel-failure"))));
  EXPECT_EQ(http->requestsTo(cancel).size(), 2u);
  EXPECT_TRUE(tester.exists(find::key("mra-cancel-submit")));
  EXPECT_EQ(typed("mra-cancel-receipt"), "R-9");
  EXPECT_EQ(typed("mra-cancel-reason"), "Wrong buyer");
}

// The tools run one at a time: a request that meets another tool on its way is not sent, and says why (a
// dialog that sent it shows that text, an empty one would leave it saying nothing).
TEST_F(RegisterScreensTest, AFiscalRequestThatMeetsAnotherToolRunningIsNotSentAndSaysWhy) {
  openDetails(registerJson({{"mra_eis_terminal_id", "T-1"}, {"mra_eis_enabled", true}}));
  const std::string ping = std::string(kRegister7) + "mra-eis-ping/";
  const std::string cancel = std::string(kRegister7) + "mra-eis-cancel-receipt/";
  http->on(Method::post, ping).reply(200, json{{"response", json::object()}}).after(std::chrono::seconds(20));
  tapKey("mra-tool-ping");
  ASSERT_TRUE(waitFor(find::key("mra-tool-progress"))) << "the ping never started";

  auto& sheet = tester.view<RegisterDetailsSheet>();
  RegisterDetailsSheet::ToolCall cancelling = [](RegistersNotifier& n, std::int64_t id, std::exception_ptr* failure) {
    return n.cancelRegisterMraEisReceipt(id, "R-9", "Wrong buyer", "", failure);
  };
  auto told = sheet._sendMraTool(std::move(cancelling), "MRA EIS receipt cancellation request submitted.", {}, true);
  tester.pumpUntil([&] { return told.ready(); }, std::chrono::milliseconds(1), 1000000, std::chrono::seconds(10));
  ASSERT_TRUE(told.ready());
  EXPECT_EQ(told.get(), std::optional<std::string>("Another fiscal action is still running. Try again when it has finished."));
  EXPECT_TRUE(http->requestsTo(cancel).empty()) << "a second fiscal request went out while one ran";
  EXPECT_TRUE(tester.pumpUntil([&] { return !tester.exists(find::key("mra-tool-progress")); }, std::chrono::milliseconds(100), 400))
      << "the ping never ended";
}

TEST_F(RegisterScreensTest, FiscalToolsPromptAndReportTheirReplies) {
  openDetails(registerJson({{"mra_eis_terminal_id", "T-1"}, {"mra_eis_enabled", true}}));
  const std::string tin = std::string(kRegister7) + "mra-eis-tin-authorization-requirement/";
  tapKey("mra-tool-tin");
  tapKey("mra-prompt-continue");
  EXPECT_TRUE(waitFor(find::text("Buyer TIN is required.")));
  EXPECT_TRUE(http->requestsTo(tin).empty());

  http->on(Method::post, tin).reply(200, {{"response", {{"data", {{"tin", "123"}, {"tinExists", true}, {"requiresAuthorizationCode", false}}}}}});
  tapKey("mra-tool-tin");
  tester.enterText(find::key("mra-prompt-field"), " 123 ");
  tapKey("mra-prompt-continue");
  EXPECT_TRUE(waitFor(find::text("Buyer TIN 123 does not require an authorization code.")));
  EXPECT_EQ(lastBody(tin), (json{{"tin", "123"}}));

  // A cancellation without its receipt number is refused on the field, and one the server fails keeps
  // what was typed, in the dialog, for the next try.
  const std::string cancel = std::string(kRegister7) + "mra-eis-cancel-receipt/";
  const auto typed = [&](const char* key) {
    return static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key(key)))).controller().text();
  };
  tapKey("mra-tool-cancel-receipt");
  tester.enterText(find::key("mra-cancel-reason"), "Wrong buyer");
  tapKey("mra-cancel-submit");
  EXPECT_TRUE(waitFor(find::text("Fiscal receipt number is required.")));
  EXPECT_TRUE(http->requestsTo(cancel).empty());
  EXPECT_EQ(typed("mra-cancel-reason"), "Wrong buyer");

  http->on(Method::post, cancel).reply(503, {{"detail", "MRA is down"}});
  tester.enterText(find::key("mra-cancel-receipt"), " R-9 ");
  EXPECT_FALSE(tester.exists(find::text("Fiscal receipt number is required.")));
  tapKey("mra-cancel-submit");
  ASSERT_EQ(http->requestsTo(cancel).size(), 1u);
  EXPECT_TRUE(tester.exists(find::key("mra-cancel-submit")));
  EXPECT_EQ(typed("mra-cancel-receipt"), " R-9 ");
  EXPECT_EQ(typed("mra-cancel-reason"), "Wrong buyer");

  http->on(Method::post, cancel).reply(200, {{"response", {{"data", {{"approvalStatus", 1}}}}}});
  tapKey("mra-cancel-submit");
  EXPECT_TRUE(waitFor(find::text("Fiscal receipt cancellation submitted. Status: 1.")));
  EXPECT_FALSE(tester.exists(find::key("mra-cancel-submit")));
  EXPECT_EQ(lastBody(cancel), (json{{"receipt_number", "R-9"}, {"reason", "Wrong buyer"}}));

  http->on(Method::post, std::string(kRegister7) + "mra-eis-last-offline-transaction/")
      .reply(200, {{"response", {{"data", json::object()}, {"remark", "Nothing yet"}}}});
  tapKey("mra-tool-last-offline");
  EXPECT_TRUE(tester.exists(find::text("MRA returned no transaction. Nothing yet")));
  EXPECT_TRUE(tester.exists(find::key("mra-evidence-raw")));
  tapKey("mra-evidence-close");
  EXPECT_FALSE(tester.exists(find::key("mra-evidence-raw")));
}

// A tool's reply whose register holds no id (or is another register) is not taken for this register: the
// page keeps its link and its tools.
TEST_F(RegisterScreensTest, AToolReplyWithoutThisRegisterLeavesThePageItsRegister) {
  openDetails(registerJson({{"mra_eis_terminal_id", "T-1"}, {"mra_eis_enabled", true}}));
  const std::string ping = std::string(kRegister7) + "mra-eis-ping/";
  for (const json& sent : {json{{"name", "Front till"}}, registerJson({{"id", 8}})}) {
    http->on(Method::post, ping).reply(200, {{"register", sent}, {"message", "Pong"}});
    tapKey("mra-tool-ping");
    EXPECT_TRUE(waitFor(find::text("Pong"))) << sent;
    EXPECT_TRUE(tester.exists(find::text("Linked to MRA EIS"))) << sent;
    EXPECT_TRUE(tester.exists(find::key("mra-tools-card"))) << sent;
  }
}

TEST_F(RegisterScreensTest, ForceCloseUsesTheExpectedCashAndMarksTheSessionUncounted) {
  const json session{{"id", 42}, {"session_number", "S-42"}, {"register", 7}, {"register_name", "Front till"}, {"opened_by", 7},
                     {"status", "open"}, {"opened_at", "2024-05-01T08:00:00Z"}, {"opening_cash", 50}, {"expected_cash", 150.25}};
  http->on(Method::get, std::string(kRegister7) + "current_session/").reply(200, session);
  http->on(Method::get, kRegisters).reply(200, json{{"results", {registerJson()}}});
  http->on(Method::get, kRegister7).reply(200, registerJson());
  start(ui::view<RegisterDetailScreen>(RegisterDetailScreenProps{.registerId = 7}));
  ASSERT_TRUE(tester.exists(find::text("Session Active")));

  const std::string path = "/api/pos-sessions/sessions/42/force-close/";
  tapKey("register-force-close");
  ASSERT_TRUE(tester.exists(find::text("Force Close Session?")));
  EXPECT_TRUE(tester.exists(find::textContaining("Session S-42 will be closed immediately.")));
  tapKey("confirm-cancel");
  EXPECT_TRUE(http->requestsTo(path).empty());

  http->on(Method::post, path).reply(400, {{"detail", "Session is locked"}});
  tapKey("register-force-close");
  tapKey("confirm-ok");
  EXPECT_TRUE(waitFor(find::text("Failed to close session: Session is locked")));
  EXPECT_TRUE(tester.exists(find::text("Session Active")));

  json closed = session;
  closed["status"] = "closed";
  http->on(Method::post, path).reply(200, closed);
  http->on(Method::get, std::string(kRegister7) + "current_session/").reply(404, json::object());
  tapKey("register-force-close");
  tapKey("confirm-ok");
  EXPECT_TRUE(waitFor(find::text("Session force closed")));
  EXPECT_EQ(lastBody(path), (json{{"closing_cash", 150.25},
                                  {"reason", "Force closed by administrator from register management"},
                                  {"closing_notes", "closed without a count"}}));
  EXPECT_TRUE(tester.exists(find::text("Ready for Session")));
  EXPECT_FALSE(tester.exists(find::key("register-force-close")));
}

// A force close refused as a conflict (closed on another device meanwhile) says the refusal and reads the
// register's session again, which shows it ended.
TEST_F(RegisterScreensTest, AForceCloseRefusedAsAConflictReadsTheRegistersSessionAgain) {
  const json session{{"id", 42}, {"session_number", "S-42"}, {"register", 7}, {"register_name", "Front till"}, {"opened_by", 7},
                     {"status", "open"}, {"opened_at", "2024-05-01T08:00:00Z"}, {"opening_cash", 50}, {"expected_cash", 150.25}};
  const std::string current = std::string(kRegister7) + "current_session/";
  http->on(Method::get, current).reply(200, session);
  http->on(Method::get, kRegisters).reply(200, json{{"results", {registerJson()}}});
  http->on(Method::get, kRegister7).reply(200, registerJson());
  start(ui::view<RegisterDetailScreen>(RegisterDetailScreenProps{.registerId = 7}));
  ASSERT_TRUE(tester.exists(find::text("Session Active")));

  http->on(Method::post, "/api/pos-sessions/sessions/42/force-close/").reply(409, {{"detail", "The session was closed on another device."}});
  http->on(Method::get, current).reply(404, json::object());
  const std::size_t reads = http->requestsTo(current).size();
  tapKey("register-force-close");
  tapKey("confirm-ok");
  EXPECT_TRUE(waitFor(find::text("Failed to close session: The session was closed on another device.")));
  EXPECT_TRUE(waitUntil([&] { return http->requestsTo(current).size() > reads; })) << "the session was not read again";
  EXPECT_TRUE(waitFor(find::text("Ready for Session")));
}

TEST_F(RegisterScreensTest, TheFormSendsTheFiscalSwitchOnlyWhenTheIntegrationStateIsKnown) {
  struct Case {
    std::string name;
    bool integrationsAnswer;
    json extra;
    std::optional<bool> enabled;  // none: the key is left out
    std::optional<std::string> label;
  };
  int id = 30;
  const json linked{{"mra_eis_has_credentials", true}, {"mra_eis_enabled", true}, {"mra_eis_terminal_label", " Till A "}};
  json reactivate = linked;
  reactivate["mra_eis_config_versions"] = {{"requires_reactivation", true}};
  // The unknown case comes first: a list loaded once is kept on the device and known from then on.
  for (const Case& c : std::vector<Case>{{"unknown", false, linked, std::nullopt, std::nullopt},
                                         {"known", true, linked, true, "Till A"},
                                         {"needs reactivation", true, reactivate, false, "Till A"},
                                         {"no terminal", true, json{{"mra_eis_enabled", true}}, false, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    container = std::make_unique<state::Container>();
    http->clearRequests();
    json value = registerJson(c.extra);
    value["id"] = ++id;
    const std::string path = std::string(kRegisters) + std::to_string(id) + "/";
    http->on(Method::get, kRegisters).reply(200, json{{"results", {value}}});
    if (c.integrationsAnswer) {
      http->on(Method::get, kIntegrations).reply(200, json::array({kIntegration}));
    } else {
      http->on(Method::get, kIntegrations).reply(500, {{"detail", "Down"}});
    }
    http->on(Method::patch, path).reply(200, value);
    start(ui::view<RegistersScreen>());
    tapKey("register-edit-" + std::to_string(id));
    ASSERT_TRUE(tester.exists(find::text("Edit Register")));
    tester.enterText(find::key("register-float"), "12.5");
    tapKey("register-form-save");
    EXPECT_TRUE(waitFor(find::text("Register updated successfully")));
    const json body = lastBody(path);
    EXPECT_EQ(body["opening_float"], 12.5);
    EXPECT_EQ(body["name"], "Front till");
    EXPECT_EQ(body.contains("mra_eis_enabled"), c.enabled.has_value());
    if (c.enabled) {
      EXPECT_EQ(body["mra_eis_enabled"], *c.enabled);
    }
    EXPECT_EQ(body.contains("mra_eis_terminal_label"), c.label.has_value());
    if (c.label) {
      EXPECT_EQ(body["mra_eis_terminal_label"], *c.label);
    }
  }
}

TEST_F(RegisterScreensTest, TheFormRefusesBadInputBeforeSending) {
  http->on(Method::get, kRegisters).reply(200, json{{"results", {registerJson()}}});
  http->on(Method::get, kIntegrations).reply(200, json::array());
  http->on(Method::post, kRegisters).reply(400, {{"name", {"A register with this name exists."}}});
  start(ui::view<RegistersScreen>());
  tapKey("registers-new");
  ASSERT_TRUE(tester.exists(find::text("New Register")));
  tester.enterText(find::key("register-float"), "12abc");
  tapKey("register-form-save");
  EXPECT_TRUE(tester.exists(find::text("Required")));
  EXPECT_TRUE(tester.exists(find::text("Enter a valid number")));
  // The list's own read may still be on its way on a busy machine: it is waited for, then nothing but reads went.
  ASSERT_TRUE(tester.pumpUntil([&] { return !http->requestsTo(kRegisters).empty(); }, std::chrono::milliseconds(1), 1000000,
                               std::chrono::seconds(10)));
  for (const auto& sent : http->requestsTo(kRegisters)) EXPECT_EQ(sent.request.method, Method::get);

  tester.enterText(find::key("register-name"), "Back till");
  tester.enterText(find::key("register-float"), "");
  tapKey("register-form-save");
  EXPECT_TRUE(tester.exists(find::key("register-form-error")));
  EXPECT_TRUE(tester.exists(find::text("New Register")));  // the sheet stays open with what was typed
  const json body = lastBody(kRegisters);
  EXPECT_EQ(body["opening_float"], 0);
  EXPECT_FALSE(body.contains("mra_eis_enabled"));  // no integration is known to be on... nor known to be off
}

// The register's float is shown and read under the business's separators, under either convention: what
// reads there is sent as that amount, what does not is refused with nothing sent.
TEST_F(RegisterScreensTest, TheFloatIsWrittenAndReadWithTheBusinessesSeparators) {
  const std::string path = std::string(kRegisters) + "7/";
  http->on(Method::get, kRegisters).reply(200, json{{"results", {registerJson({{"opening_float", 1250.5}})}}});
  http->on(Method::get, kIntegrations).reply(200, json::array());
  http->on(Method::patch, path).reply(200, registerJson());
  const auto floatText = [&] {
    return static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key("register-float"))))
        .controller()
        .text();
  };
  for (const auto convention : {typed_amounts::Convention::dotDecimal, typed_amounts::Convention::commaDecimal}) {
    const typed_amounts::ScopedConvention scoped(convention);
    for (const typed_amounts::Case& c : typed_amounts::decimalCases()) {
      SCOPED_TRACE(std::string(typed_amounts::nameOf(convention)) + " " + c.text);
      container = std::make_unique<state::Container>();
      http->clearRequests();
      start(ui::view<RegistersScreen>());
      tapKey("register-edit-7");
      ASSERT_TRUE(tester.exists(find::text("Edit Register")));
      EXPECT_EQ(floatText(), convention == typed_amounts::Convention::dotDecimal ? "1250.50" : "1250,50");
      tester.enterText(find::key("register-float"), c.text);
      tapKey("register-form-save");
      if (const auto amount = c.under(convention)) {
        EXPECT_TRUE(waitFor(find::text("Register updated successfully")));
        EXPECT_EQ(lastBody(path)["opening_float"], *amount);
      } else {
        EXPECT_TRUE(tester.exists(find::text("Enter a valid number")));
        for (const auto& sent : http->requestsTo(path)) EXPECT_NE(sent.request.method, Method::patch) << "a float that does not read was sent";
        tapKey("register-form-cancel");
      }
    }
  }
}

// A new register whose answer was lost keeps the sheet open with what was typed and reads the list again:
// saved again as it was, it goes under the same key; changed, it is held back until the list has been
// looked at, and the save after that is a write of its own.
TEST_F(RegisterScreensTest, ANewRegisterWhoseAnswerWasLostGoesAgainUnderItsKey) {
  http->on(Method::get, kRegisters).reply(200, json{{"results", {registerJson()}}});
  http->on(Method::get, kIntegrations).reply(200, json::array());
  http->on(Method::post, kRegisters).fail(net::FailureKind::receiveTimeout);
  start(ui::view<RegistersScreen>());
  const auto listReads = [this] {
    std::size_t reads = 0;
    for (const auto& sent : http->requestsTo(kRegisters)) reads += sent.request.method == Method::get ? 1 : 0;
    return reads;
  };
  const auto keysSent = [this] {
    std::vector<std::string> keys;
    for (const auto& sent : http->requestsTo(kRegisters)) {
      if (sent.request.method == Method::post) keys.push_back(sent.request.headers.get("X-Idempotency-Key").value_or(""));
    }
    return keys;
  };
  tapKey("registers-new");
  tester.enterText(find::key("register-name"), "Back till");
  for (int press = 0; press < 2; ++press) {
    const std::size_t reads = listReads();
    tapKey("register-form-save");
    EXPECT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
    EXPECT_TRUE(tester.exists(find::text("New Register")));
    EXPECT_TRUE(tester.pumpUntil([&] { return listReads() > reads; }, std::chrono::milliseconds(1), 1000000, std::chrono::seconds(10)));
  }
  std::vector<std::string> keys = keysSent();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]);

  tester.enterText(find::key("register-name"), "Back till 2");
  tapKey("register-form-save");
  EXPECT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again")));
  EXPECT_EQ(keysSent().size(), 2u);

  http->on(Method::post, kRegisters).reply(201, registerJson({{"id", 8}, {"name", "Back till 2"}}));
  tapKey("register-form-save");
  EXPECT_TRUE(waitFor(find::text("Register created successfully")));
  keys = keysSent();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_NE(keys[2], keys[0]);
}

// A new register answered with a success that holds no register is not said as created: the sheet stays
// with what was typed, and the press again goes under the same key; an edit answered so reads the register
// again rather than listing a register without its id.
TEST_F(RegisterScreensTest, ARegisterAnsweredWithoutItsRecordIsNotSaidAsSaved) {
  http->on(Method::get, kRegisters).reply(200, json{{"results", {registerJson()}}});
  http->on(Method::get, kRegister7).reply(200, registerJson({{"name", "Front till (server)"}}));
  http->on(Method::get, kIntegrations).reply(200, json::array());
  http->on(Method::post, kRegisters).reply(201, {{"detail", "Created."}}).reply(201, registerJson({{"id", 8}, {"name", "Back till"}}));
  start(ui::view<RegistersScreen>());
  tapKey("registers-new");
  tester.enterText(find::key("register-name"), "Back till");
  tapKey("register-form-save");
  EXPECT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_FALSE(tester.exists(find::text("Register created successfully")));
  EXPECT_TRUE(tester.exists(find::text("New Register")));
  tapKey("register-form-save");
  EXPECT_TRUE(waitFor(find::text("Register created successfully")));
  std::vector<std::string> keys;
  for (const auto& sent : http->requestsTo(kRegisters)) {
    if (sent.request.method == Method::post) keys.push_back(sent.request.headers.get("X-Idempotency-Key").value_or(""));
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1], keys[0]);

  auto& notifier = container->read(registersProvider.notifier());
  http->on(Method::patch, kRegister7).reply(200, {{"detail", "Updated."}});
  const auto updated = tester.loop().await(notifier.updateRegister(7, json{{"name", "Front till"}}, "edit-1"));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->id, 7);
  EXPECT_EQ(updated->name, "Front till (server)");
  for (const auto& listed : notifier.state().registers) EXPECT_TRUE(listed.id) << "a register without its id is listed";
}

TEST_F(RegisterScreensTest, TheListHidesInactiveRegistersAndRemovesThroughTheServer) {
  const json open = registerJson({{"is_open", true}, {"is_active", false}, {"store_name", "Mall"}, {"current_cashier", "Ann"}});
  const json hidden = registerJson({{"id", 8}, {"name", "Old till"}, {"is_active", false}});
  const json ready = registerJson({{"id", 9}, {"name", "Side till"}, {"mra_eis_terminal_id", "T-9"}, {"mra_eis_enabled", true}});
  http->on(Method::get, kRegisters).reply(200, json{{"results", {open, hidden, ready}}});
  http->on(Method::get, kIntegrations).reply(200, json::array({kIntegration}));
  start(ui::view<RegistersScreen>());
  // The fiscal link's badge waits for the integrations' own answer, which has no spinner.
  ASSERT_TRUE(tester.pumpUntil([&] { return tester.exists(find::text("READY")); }, std::chrono::milliseconds(1), 1000000,
                               std::chrono::seconds(10)));
  EXPECT_FALSE(tester.exists(find::text("Old till")));
  EXPECT_FALSE(tester.exists(find::text("Front till")));
  EXPECT_TRUE(tester.exists(find::text("MRA T-9")));
  EXPECT_EQ(activeFilter(), "true");

  tapKey("registers-toggle-inactive");
  EXPECT_TRUE(tester.exists(find::text("Old till")));
  EXPECT_TRUE(tester.exists(find::text("OPEN")));  // open wins over inactive
  EXPECT_TRUE(tester.exists(find::text("INACTIVE")));
  EXPECT_TRUE(tester.exists(find::text("Mall")));
  EXPECT_TRUE(tester.exists(find::text("Cashier: Ann")));
  EXPECT_EQ(activeFilter(), "(all)");

  http->on(Method::delete_, "/api/pos-sessions/registers/9/").reply(400, {{"detail", "Register is in use"}});
  tapKey("register-delete-9");
  ASSERT_TRUE(tester.exists(find::text("Delete / deactivate register")));
  tapKey("confirm-ok");
  EXPECT_TRUE(waitFor(find::text("Register is in use")));
  EXPECT_TRUE(tester.exists(find::text("Side till")));

  http->on(Method::delete_, "/api/pos-sessions/registers/9/").reply(204, nullptr);
  http->on(Method::get, kRegisters).reply(200, json{{"results", {open, hidden}}});
  tapKey("register-delete-9");
  tapKey("confirm-ok");
  EXPECT_TRUE(waitFor(find::text("Register removed from active registers")));
  EXPECT_FALSE(tester.exists(find::text("Side till")));
}

// A removal refused because the register moved on elsewhere (a 409): the refusal's text, and the registers
// read again so the list shows the register as the server holds it.
TEST_F(RegisterScreensTest, ARemovalRefusedAsAConflictReadsTheRegistersAgain) {
  const json ready = registerJson({{"id", 9}, {"name", "Side till"}});
  http->on(Method::get, kRegisters).reply(200, json{{"results", {ready}}});
  http->on(Method::get, kIntegrations).reply(200, json::array({kIntegration}));
  http->on(Method::delete_, "/api/pos-sessions/registers/9/").reply(409, {{"detail", "Side till was changed by someone else."}});
  start(ui::view<RegistersScreen>());
  ASSERT_TRUE(tester.pumpUntil([&] { return tester.exists(find::key("register-delete-9")); }, std::chrono::milliseconds(1), 1000000,
                               std::chrono::seconds(10)));
  settle();
  const auto reads = [&] {
    std::size_t count = 0;
    for (const auto& sent : http->requestsTo("/api/pos-sessions/registers/")) count += sent.request.method == Method::get ? 1 : 0;
    return count;
  };
  const std::size_t before = reads();
  tapKey("register-delete-9");
  tapKey("confirm-ok");
  EXPECT_TRUE(waitFor(find::text("Side till was changed by someone else.")));
  EXPECT_GT(reads(), before) << "the registers were not read again after the conflict";
}

TEST_F(RegisterScreensTest, FiscalStockReportsRetryAndStockPages) {
  const std::string base = "/api/warehouse/mra-eis/stock/";
  const json refused{{"id", 1}, {"operation", "transfer"}, {"operation_display", "Transfer"}, {"summary", "10 to Site A"},
                     {"status", "failed"}, {"status_display", "Refused"}, {"error", "Unknown item"}, {"attempts", 3}};
  const json accepted{{"id", 2}, {"operation", "adjustment"}, {"operation_display", "Adjustment"}, {"status", "sent"},
                      {"status_display", "Accepted"}, {"error", "old error"}, {"attempts", 1}};
  http->on(Method::get, base + "reports/").reply(200, {{"results", {accepted, refused}}});
  http->on(Method::get, base + "summary/").reply(200, {{"waiting", 2}, {"refused", 0}});
  start(ui::view<MraStockScreen>());
  EXPECT_TRUE(tester.exists(find::text("Waiting (2)")));
  EXPECT_TRUE(tester.exists(find::text("Refused")));
  EXPECT_TRUE(tester.exists(find::text("3 attempts")));
  EXPECT_TRUE(tester.exists(find::key("report-retry-1")));
  EXPECT_FALSE(tester.exists(find::key("report-retry-2")));  // accepted: no button, no error text
  EXPECT_FALSE(tester.exists(find::text("old error")));

  json sent = refused;
  sent["status"] = "sent";
  http->on(Method::post, base + "reports/1/retry/").reply(200, sent);
  tapKey("report-retry-1");
  EXPECT_TRUE(waitFor(find::text("MRA accepted it")));

  http->on(Method::get, base + "reports/", {{"status", "failed"}}).reply(200, {{"results", json::array()}});
  tapKey("report-filter-Refused");
  EXPECT_TRUE(tester.exists(find::text("Nothing refused by MRA.")));

  const auto page = [](int number, int count) {
    json lines = json::array();
    for (int i = 0; i < count; ++i) {
      lines.push_back({{"barcode", "B" + std::to_string(number * 100 + i)}, {"name", "Item"}, {"mra_quantity", 10.5},
                       {"business_quantity", 12}, {"cause", i == 0 ? "differs" : "same"}});
    }
    return json{{"results", lines}, {"total", 25}, {"page", number}, {"page_size", 10}};
  };
  // Pages as the server sizes them (short ones here, so that the button stays in the window).
  http->on(Method::get, base + "inventory/", {{"page", "1"}}).reply(200, page(1, 10));
  http->on(Method::get, base + "inventory/", {{"page", "2"}}).reply(200, page(2, 10));
  http->on(Method::get, base + "inventory/", {{"page", "3"}}).reply(200, page(3, 5));
  tester.tap(find::text("EIS warehouse"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Load more (10 of 25)")));
  EXPECT_TRUE(tester.exists(find::text("1 differ from MRA")));
  tapKey("stock-load-more");
  EXPECT_TRUE(tester.exists(find::text("Load more (20 of 25)")));
  tapKey("stock-load-more");
  EXPECT_FALSE(tester.exists(find::key("stock-load-more")));
  EXPECT_TRUE(tester.exists(find::text("3 differ from MRA")));
  EXPECT_TRUE(tester.exists(find::text("1.5 more at Acme Ltd")));
}

}  // namespace
