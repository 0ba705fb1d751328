// The fiscal-link fields of a register and its fiscal-link operations over a scripted server and a real
// local database file: bodies, accepted statuses, failure texts, the stored register, the block mark, the
// offline signing set-up deleted with a replaced link, and the state holder's error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/models/pos_session/register.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/eis_offline_service.hpp"
#include "providers/registers_provider.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Scripted replies and the lookups of sent requests both go through this one address, fixed to
// register 7 with its trailing slash, so a reply and its check cannot drift apart.
std::string path(const char* action) { return std::string("/api/pos-sessions/registers/7/") + action + "/"; }

// Keys in extra replace whole top-level values and are not merged into nested ones. unknown_key
// stands for a field the model does not know, so that tests can see it survive parsing and
// storing.
json registerJson(json extra = json::object()) {
  json value{{"id", 7}, {"name", "Front till"}, {"code", "T1"}, {"mra_eis_enabled", true}, {"unknown_key", "kept"}};
  value.update(extra);
  return value;
}

TEST(RegisterFiscalFields, FlagsTaxpayerAndLocalLink) {
  // Numbers count as set when they are not zero, 2.5 included. Text counts only as "1" or "true",
  // trimmed and in either case, so "yes" is false, as are objects and null.
  const std::pair<json, bool> flags[] = {{"1", true},   {1, true},        {2.5, true},         {true, true},
                                         {" TRUE ", true}, {"yes", false}, {"0", false},        {0, false},
                                         {json::object(), false}, {nullptr, false}};
  for (const auto& [value, expected] : flags) {
    auto r = Register::fromJson({{"mra_eis_config_versions", {{"requires_reactivation", value}}}});
    EXPECT_EQ(r.mraEisRequiresReactivation(), expected) << value;
  }
  EXPECT_FALSE(Register::fromJson(json::object()).mraEisRequiresReactivation());

  auto taxpayer = [](json versions) { return Register::fromJson({{"mra_eis_config_versions", versions}}).mraEisTaxpayerId(); };
  // A key that is present with empty text still wins: the answer is "" and the 99 under the next
  // key is not used. Only an absent or null value passes the search on, as the next two cases
  // show.
  EXPECT_EQ(taxpayer({{"taxpayer_id", ""}, {"invoice_taxpayer_id", "99"}}), "");
  EXPECT_EQ(taxpayer({{"invoice_taxpayer_id", " 12345 "}}), "12345");
  // The null is skipped, and the number 777 found under the last key is turned into text.
  EXPECT_EQ(taxpayer({{"taxpayer_id", nullptr}, {"mra_invoice_taxpayer_id", 777}}), "777");

  // A label alone does not make a link, while a block mark, a site id or stored credentials each
  // do.
  EXPECT_FALSE(Register::fromJson({{"mra_eis_terminal_label", "Till A"}}).hasMraEisLocalLink());
  EXPECT_TRUE(Register::fromJson({{"mra_eis_config_versions", {{"blocked", true}}}}).hasMraEisLocalLink());
  EXPECT_TRUE(Register::fromJson({{"mra_eis_site_id", " "}}).hasMraEisLocalLink());  // untrimmed
  EXPECT_TRUE(Register::fromJson({{"mra_eis_has_credentials", "true"}}).hasMraEisLocalLink());

  // An empty name falls back to "Register", the branch is read from branch_id, and the numeric
  // position 3 becomes the text "3". The open flag stays unset rather than false when the server
  // sends none.
  const auto r = Register::fromJson(registerJson({{"name", ""}, {"branch_id", 4}, {"mra_eis_terminal_position", 3}}));
  EXPECT_EQ(r.name, "Register");
  EXPECT_EQ(r.branch, 4);
  EXPECT_EQ(r.mraEisTerminalPosition, "3");
  EXPECT_EQ(r.isOpen, std::nullopt);
  EXPECT_EQ(r.toJson()["unknown_key"], "kept");
  // The round trip must lose nothing, as a stored register is compared with a parsed one in the
  // tests below.
  EXPECT_EQ(Register::fromJson(r.toJson()), r);
}

TEST(RegisterFiscalFields, ActivationDisplayMessage) {
  // The blank details and the empty title are passed over, so the message is shown. Once that is
  // empty too, the register's own last error is used, trimmed from " Bad TAC ".
  RegisterMraEisActivationResult result{.register_ = Register::fromJson({{"mra_eis_last_error", " Bad TAC "}}),
                                        .statusCode = 200,
                                        .message = "Activated",
                                        .title = "",
                                        .details = "   "};
  EXPECT_EQ(result.displayMessage(), "Activated");
  result.message = "";
  EXPECT_EQ(result.displayMessage(), "Bad TAC");
}

class RegisterFiscalLinkTest : public ServicesTest {
 protected:
  // The database is configured for the same tenant, "acme", that the keyring keys in these tests
  // are built with. The signing service is reset last, so that it keeps no set-up from an earlier
  // test.
  RegisterFiscalLinkTest() {
    signIn("acme");
    loop.await(api().loadTenantSchema());
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    EisOfflineService::reset();
  }
  // This body runs before the repository member and the base fixture are destroyed, so work still
  // queued on the loop finishes while they exist.
  ~RegisterFiscalLinkTest() override { loop.runUntilIdle(); }

  // Gives the latest body sent to the address, or a null value when nothing was sent. The
  // comparison then fails with a readable message instead of calling back() on an empty list.
  json sentBody(const std::string& to) {
    auto sent = http->requestsTo(to);
    return sent.empty() ? json() : json::parse(sent.back().body);
  }
  // Reads the local database, so it shows what an operation stored and not merely what it
  // returned.
  std::optional<Register> cached() { return loop.await(repository.getCachedRegister(7)); }

  POSSessionRepository repository;
};

TEST_F(RegisterFiscalLinkTest, ActivationSendsItsBodyStoresTheRegisterAndDropsTheOfflineSetUp) {
  const std::string setUpKey = EisOfflineService::storageKey("acme", 7);
  // Only the presence of the entry is checked, so an empty object is enough to show that a new
  // link deletes the old set-up.
  keyring.entries[setUpKey] = "{}";
  // A 202 counts as success here. The message " " is blank, so the result's message comes from the
  // error, "Pending", while the text for display comes from the trimmed details.
  http->on(Method::post, path("activate-mra-eis-terminal"))
      .reply(202, {{"register", registerJson({{"mra_eis_terminal_id", "T-9"}})}, {"message", " "}, {"error", "Pending"},
                   {"details", " Confirm with the same TAC "}});
  const json environment{{"platform", {{"osName", "linux"}, {"osVersion", "unknown"}, {"osBuild", "unknown"}}}};
  // The activation code goes out exactly as typed, spaces included, but the label is trimmed to
  // "Till A".
  auto result = loop.await(repository.activateRegisterMraEisTerminal(7, " TAC-1 ", environment, "  Till A  "));
  EXPECT_EQ(sentBody(path("activate-mra-eis-terminal")),
            (json{{"activation_code", " TAC-1 "}, {"terminal_label", "Till A"}, {"environment", environment}}));
  EXPECT_EQ(result.statusCode, 202);
  EXPECT_EQ(result.message, "Pending");
  EXPECT_EQ(result.displayMessage(), "Confirm with the same TAC");
  EXPECT_EQ(cached()->mraEisTerminalId, "T-9");
  EXPECT_EQ(keyring.entries.count(setUpKey), 0u);

  // An empty environment and a blank label leave their keys out of the body altogether instead of
  // sending empty values.
  loop.await(repository.activateRegisterMraEisTerminal(7, "TAC-2", json::object(), "   "));
  EXPECT_EQ(sentBody(path("activate-mra-eis-terminal")), (json{{"activation_code", "TAC-2"}}));

  // The activation above removed the entry, so it is put back to show that disconnecting deletes
  // it by itself.
  keyring.entries[setUpKey] = "{}";
  // This reply is the register itself, not wrapped under "register" as in the activation, and it
  // is read as well.
  http->on(Method::post, path("disconnect-mra-eis-terminal")).reply(200, registerJson({{"mra_eis_enabled", false}}));
  EXPECT_FALSE(loop.await(repository.disconnectRegisterMraEisTerminal(7, false)).mraEisEnabled);
  EXPECT_EQ(sentBody(path("disconnect-mra-eis-terminal")), (json{{"clear_credentials", false}}));
  EXPECT_EQ(keyring.entries.count(setUpKey), 0u);
}

TEST_F(RegisterFiscalLinkTest, StatusesAndAnswersDecideTheFailureText) {
  // Replies are used in order. The refresh takes 202 but not 201, even though both carry a valid
  // register, and with no error text in the reply the operation's general text is shown.
  http->on(Method::post, path("refresh-mra-eis-token")).reply(202, registerJson()).reply(201, registerJson());
  EXPECT_TRUE(loop.await(repository.refreshRegisterMraEisToken(7)).id);
  EXPECT_EQ(failureOf(repository.refreshRegisterMraEisToken(7)), "Fiscal terminal token refresh failed");

  // A good status with a body that is not an object fails on its shape, while a refused status
  // gives the server's own detail.
  http->on(Method::post, path("sync-mra-eis-config")).reply(200, json::array({1})).reply(400, {{"detail", "Terminal revoked"}});
  EXPECT_EQ(failureOf(repository.syncRegisterMraEisConfig(7)), "Invalid register response");
  EXPECT_EQ(failureOf(repository.syncRegisterMraEisConfig(7)), "Terminal revoked");

  // The ping needs both a 200 and an object: the array fails on its shape, and the 202 fails on
  // its status although its body is an object.
  http->on(Method::post, path("mra-eis-ping")).reply(200, json::array()).reply(202, json::object());
  EXPECT_EQ(failureOf(repository.pingRegisterMraEis(7)), "Fiscal terminal ping failed");
  EXPECT_EQ(failureOf(repository.pingRegisterMraEis(7)), "Fiscal terminal ping failed");

  // The reason is sent untrimmed, and the blank last argument is left out. The caller gets the
  // reply as it came, nesting included.
  http->on(Method::post, path("mra-eis-cancel-receipt")).reply(200, {{"response", {{"data", {{"approvalStatus", 1}}}}}});
  auto reply = loop.await(repository.cancelRegisterMraEisReceipt(7, "R-1", " wrong item ", "   "));
  EXPECT_EQ(reply["response"]["data"]["approvalStatus"], 1);
  EXPECT_EQ(sentBody(path("mra-eis-cancel-receipt")), (json{{"receipt_number", "R-1"}, {"reason", " wrong item "}}));

  http->on(Method::post, path("mra-eis-void-receipts")).reply(200, {{"register", registerJson({{"code", "T7"}})}});
  loop.await(repository.getRegisterMraEisVoidReceipts(7));
  // The call named no page, so these are the defaults of the operation.
  EXPECT_EQ(sentBody(path("mra-eis-void-receipts")), (json{{"page", 1}, {"page_size", 20}}));
  EXPECT_EQ(cached()->code, "T7");  // the reply's register is stored

  // The code differs from the stored "T7", so a register stored by mistake would show in the check
  // below.
  http->on(Method::post, path("validate-mra-eis-vat5")).reply(200, {{"register", registerJson({{"code", "VAT"}})}});
  loop.await(repository.validateRegisterMraEisVat5(7, "P-1", "C-2", 2.5));
  EXPECT_EQ(sentBody(path("validate-mra-eis-vat5")),
            (json{{"project_number", "P-1"}, {"certificate_number", "C-2"}, {"quantity", 2.5}}));
  EXPECT_EQ(cached()->code, "T7");  // the VAT5 check stores nothing
}

// A link write answered with a success that holds no register of its own (none, one without the server's
// id, another register's, no object) may have been taken: it is not stored or returned as the register, and
// the press again goes under the first press's key. So does a cancellation answered with no object.
TEST_F(RegisterFiscalLinkTest, ASuccessWithoutTheRegisterKeepsTheKeyAndStoresNothing) {
  const json answers[] = {json::object(), json{{"message", "Activated"}}, json{{"register", {{"name", "Front till"}}}},
                          json{{"register", registerJson({{"id", 8}})}}, json::array({registerJson()})};
  // Lists the keys in sending order. A request without the header gives an empty text, which the
  // check for a non-empty key catches; otherwise two missing keys would pass as equal.
  const auto keys = [this](const std::string& to) {
    std::vector<std::string> sent;
    for (const auto& request : http->requestsTo(to)) sent.push_back(request.request.headers.get("X-Idempotency-Key").value_or(""));
    return sent;
  };
  for (const json& answer : answers) {
    // Taken anew in each round, because the successful retry of the round before has stored its
    // register.
    const std::optional<Register> stored = cached();
    http->on(Method::post, path("activate-mra-eis-terminal")).reply(200, answer).reply(200, registerJson({{"mra_eis_terminal_id", "T-1"}}));
    // Sent requests pile up over the rounds, so this round's two are found by offset: in the third
    // round four came before, and its own are at 4 and 5.
    const std::size_t before = keys(path("activate-mra-eis-terminal")).size();
    EXPECT_NE(failureOf(repository.activateRegisterMraEisTerminal(7, "TAC-1", json::object(), "")), "(no failure)") << answer;
    EXPECT_EQ(cached(), stored) << answer;
    // One of the answers carries register 8, which must not be stored under its own id either.
    EXPECT_EQ(loop.await(repository.getCachedRegister(8)), std::nullopt) << answer;
    // The retry repeats the first press's arguments exactly, as it stands for the same press made
    // again.
    EXPECT_EQ(loop.await(repository.activateRegisterMraEisTerminal(7, "TAC-1", json::object(), "")).register_.mraEisTerminalId, "T-1");
    const auto sent = keys(path("activate-mra-eis-terminal"));
    ASSERT_EQ(sent.size(), before + 2) << answer;
    EXPECT_FALSE(sent[before].empty());
    EXPECT_EQ(sent[before + 1], sent[before]) << answer;
  }

  // An array fails the cancellation, while an object is accepted even when its response is empty.
  http->on(Method::post, path("mra-eis-cancel-receipt")).reply(200, json::array()).reply(200, {{"response", json::object()}});
  EXPECT_NE(failureOf(repository.cancelRegisterMraEisReceipt(7, "R-1", "Wrong buyer", "")), "(no failure)");
  loop.await(repository.cancelRegisterMraEisReceipt(7, "R-1", "Wrong buyer", ""));
  const auto cancelled = keys(path("mra-eis-cancel-receipt"));
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[1], cancelled[0]);
}

TEST_F(RegisterFiscalLinkTest, TheBlockMarkIsSetOnceOnACachedRegister) {
  // With nothing cached there is no register to mark, and the call must not create one.
  loop.await(repository.rememberMraBlock(7, "Blocked by MRA"));
  EXPECT_EQ(cached(), std::nullopt);

  http->on(Method::post, path("sync-mra-eis-config")).reply(200, registerJson());
  // The sync stores the register, which gives the next mark something to be written on.
  loop.await(repository.syncRegisterMraEisConfig(7));
  // The fixed clock makes the stored block time predictable down to the microsecond.
  loop.setWallTime(*parseIsoTimestamp("2025-03-07T14:05:09.123456Z"));
  loop.await(repository.rememberMraBlock(7, "Sale refused: blocked by MRA"));
  auto blocked = cached();
  ASSERT_TRUE(blocked);
  EXPECT_TRUE(blocked->mraEisBlocked());
  EXPECT_TRUE(blocked->hasMraEisLocalLink());
  EXPECT_EQ(blocked->mraEisBlockingReason(), "Sale refused: blocked by MRA");
  const std::string at = blocked->mraEisConfigVersions["blocked_at"];
  // Equal length shows that all six decimals are kept and that no zone suffix was added; the next
  // check compares the moment itself.
  EXPECT_EQ(at.size(), std::string("2025-03-07T14:05:09.123456").size());
  EXPECT_EQ(parseIsoTimestamp(at), parseIsoTimestamp("2025-03-07T14:05:09.123456Z"));  // local, no zone
  EXPECT_EQ(blocked->toJson()["unknown_key"], "kept");

  // The clock moves on so that a second write would change the time as well as the reason. The
  // first block keeps both.
  loop.advance(1h);
  loop.await(repository.rememberMraBlock(7, "Another refusal"));
  EXPECT_EQ(cached()->mraEisBlockingReason(), "Sale refused: blocked by MRA");
  EXPECT_EQ(cached()->mraEisConfigVersions["blocked_at"], at);
}

TEST_F(RegisterFiscalLinkTest, TheStateHolderKeepsTheLastFailureUntilASuccess) {
  auto notifier = std::make_shared<RegistersNotifier>(std::make_shared<POSSessionRepository>());
  http->on(Method::post, path("refresh-mra-eis-token")).reply(500, {{"error", "EIS is down"}}).reply(200, registerJson());
  // The failure does not reach the caller as an exception: the result is empty and the text is
  // left in the state.
  EXPECT_EQ(loop.await(notifier->refreshRegisterMraEisToken(7)), std::nullopt);
  EXPECT_EQ(notifier->state().error, "EIS is down");
  auto refreshed = loop.await(notifier->refreshRegisterMraEisToken(7));
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(notifier->state().error, std::nullopt);
  // The refreshed register enters the state's list although no list was loaded before.
  ASSERT_EQ(notifier->state().registers.size(), 1u);

  // A returned register keeps its place; another goes first.
  std::vector<Register> list{Register::fromJson({{"id", 1}}), Register::fromJson({{"id", 7}, {"name", "Old"}})};
  // Register 7 is second in the list, so its new version must be found at index 1.
  auto upserted = RegistersNotifier::_upsertRegister(list, *refreshed);
  EXPECT_EQ(upserted[1].name, "Front till");
  EXPECT_EQ(RegistersNotifier::_upsertRegister(list, Register::fromJson({{"id", 9}}))[0].id, 9);
}

}  // namespace
