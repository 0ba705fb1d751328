/*
 * Checks how the session creates a business and deletes an account, and how the server's answers
 * to registration and creation are read. The session tests store a signed-in session before they
 * first call auth(), script the server's answers by path, and then judge by the session state, the
 * recorded requests, the keyring and the local databases. Polling runs on the manual loop's clock,
 * so a test advances it by exact amounts and waits minutes of it without real delay. Creation
 * reports failure as false with the text in session().error, while deletion returns the text
 * itself, or nothing on success.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "data/local/sync/local_sync_queue.hpp"
#include "session/session_fixture.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using net::Method;

// ---- answer records ----

TEST(AccountAnswers, RegistrationAnswersReadTolerantly) {
  // Odd fields do not spoil the answer: "soon" is no date and leaves expiresAt empty, and the
  // number 123456 becomes text.
  auto pending = RegisterResponse::fromJson(
      {{"success", true}, {"verification_required", true}, {"email", "ann@example.com"}, {"expires_at", "soon"},
       {"debug_code", 123456}});
  EXPECT_TRUE(pending.verificationRequired);
  EXPECT_FALSE(pending.expiresAt);
  EXPECT_EQ(pending.debugCode, "123456");
  // The code is read but not written back, so a serialised answer does not carry it.
  EXPECT_FALSE(pending.toJson().contains("debug_code"));
  EXPECT_FALSE(RegisterResponse::fromJson(json::object()).success);
}

TEST(AccountAnswers, CreationAnswerTakesItsIdentityFromData) {
  // Two shapes are accepted: the identity nested under "data", where the id may be text ("42"
  // becomes 42), or at the top level with the id as "id".
  auto queued = CreateTenantResponse::fromJson(
      {{"success", true}, {"task_id", "t-1"}, {"data", {{"tenant_id", "42"}, {"schema_name", "acme"}}}});
  EXPECT_EQ(queued.taskId, "t-1");
  EXPECT_EQ(queued.tenantId, 42);
  EXPECT_EQ(queued.schemaName, "acme");
  auto direct = CreateTenantResponse::fromJson({{"id", 9}, {"schema_name", "beta"}});
  EXPECT_EQ(direct.tenantId, 9);
  EXPECT_EQ(direct.schemaName, "beta");
  // Success is not inferred from an id: without the field it stays false.
  EXPECT_FALSE(direct.success);
}

// ---- business creation ----

class CreateTenantTest : public SessionTest {
 protected:
  CreateTenantTest() {
    storeSession(userJson());
    auth();
    // The list the session fetches again after a creation. Its id 17 for the schema "acme" appears
    // in no other answer, so a test that ends with 17 must have looked it up here.
    http->on(Method::get, "/api/tenants/my_tenants/").reply(200, json::array({tenantJson(17, "acme")}));
  }
  // The second argument is the idempotency key, which is sent as the X-Idempotency-Key header.
  async::Task<bool> create() { return auth().createTenant({{"business_name", "Acme"}}, "business-1"); }
};

TEST_F(CreateTenantTest, CreatedAtOnceNeedsNoPolling) {
  // The answer carries the whole business, so its id and schema are taken from it and no status is
  // asked for.
  http->on(Method::post, "/api/auth/create-tenant/")
      .reply(201, {{"success", true}, {"tenant", tenantJson(5, "fresh")}});
  EXPECT_TRUE(loop.await(create()));
  EXPECT_EQ(http->requestsTo("/api/auth/create-tenant/").at(0).request.headers.get("X-Idempotency-Key"), "business-1");
  EXPECT_EQ(session().lastCreatedTenantId, 5);
  EXPECT_EQ(session().lastCreatedTenantSchema, "fresh");
  EXPECT_TRUE(http->requestsTo("/api/auth/tenant-status/t-1/").empty());
}

TEST_F(CreateTenantTest, ReadySetupGivesTheIdOfTheStatusOrOfTheListBySchema) {
  http->on(Method::post, "/api/auth/create-tenant/")
      .reply(202, {{"success", true}, {"task_id", "t-1"}, {"schema_name", "acme"}});
  auto& status = http->on(Method::get, "/api/auth/tenant-status/t-1/");
  status.reply(200, {{"status", "pending"}}).reply(200, {{"status", "ready"}});
  auto task = create();
  // Pins the first check to 700 ms after the start: none at 699, one at 700. The second falls
  // within the following second and gets "ready".
  loop.advance(699ms);
  EXPECT_EQ(status.hits(), 0u);
  loop.advance(1ms);
  EXPECT_EQ(status.hits(), 1u);
  loop.advance(1s);
  EXPECT_TRUE(loop.await(task));
  // Neither answer named an id: the refreshed list has the business of that schema.
  EXPECT_EQ(session().lastCreatedTenantId, 17);
}

TEST_F(CreateTenantTest, FailedSetupStopsPollingWithTheServersText) {
  http->on(Method::post, "/api/auth/create-tenant/").reply(202, {{"success", true}, {"task_id", "t-1"}});
  auto& status = http->on(Method::get, "/api/auth/tenant-status/t-1/");
  // Four pending answers and the failed one make the 5 hits below. The 20 s leave time for more
  // checks, so the count also shows that a failure ends the polling.
  for (int i = 0; i < 4; ++i) status.reply(200, {{"status", "pending"}});
  status.reply(200, {{"status", "failed"}, {"error", "Schema could not be created"}});
  auto task = create();
  loop.advance(20s);
  EXPECT_FALSE(loop.await(task));
  EXPECT_EQ(status.hits(), 5u);
  EXPECT_EQ(session().error, "Schema could not be created");
}

TEST_F(CreateTenantTest, SetupThatNeverEndsGivesUpAfterThirtyChecks) {
  http->on(Method::post, "/api/auth/create-tenant/").reply(202, {{"success", true}, {"task_id", "t-1"}});
  // One scripted answer serves every check, so the setup stays pending for as long as it is asked.
  auto& status = http->on(Method::get, "/api/auth/tenant-status/t-1/").reply(200, {{"status", "pending"}});
  auto task = create();
  // Has to cover all thirty checks; the count below would come out short if the time ended first.
  loop.advance(120s);
  EXPECT_FALSE(loop.await(task));
  EXPECT_EQ(status.hits(), 30u);
  EXPECT_EQ(session().error,
            "Setting up your business is taking longer than expected. Please check back in a moment.");
}

// Signed out while the new business is being set up: the polling ends, and neither the business nor a
// failure of it reaches the sign-in page's state.
TEST_F(CreateTenantTest, ASignOutEndsTheSetUpPollingAndLeavesNothingOfIt) {
  http->on(Method::post, "/api/auth/create-tenant/").reply(202, {{"success", true}, {"task_id", "t-1"}});
  http->on(Method::post, "/api/auth/logout/").reply(200, json::object());
  auto& status = http->on(Method::get, "/api/auth/tenant-status/t-1/").reply(200, {{"status", "pending"}});
  auto task = create();
  // Brings the polling to its first check, so that the sign-out falls between two checks while the
  // creation is still waiting.
  loop.advance(700ms);
  ASSERT_EQ(status.hits(), 1u);
  loop.await(auth().logout());
  loop.advance(120s);
  EXPECT_FALSE(loop.await(task));
  EXPECT_EQ(status.hits(), 1u);
  EXPECT_EQ(session().error, std::nullopt);
  // Compares the whole state, so a created business or a loading flag left behind would show too.
  EXPECT_EQ(session(), AuthState::signedOut());
}

TEST_F(CreateTenantTest, RefusedCreationKeepsTheAnswersMessage) {
  // The body decides, not the status: a 202 with success false is a refusal, and the loading flag
  // has to fall with it.
  http->on(Method::post, "/api/auth/create-tenant/").reply(202, {{"success", false}, {"message", "Name taken"}});
  EXPECT_FALSE(loop.await(create()));
  EXPECT_EQ(session().error, "Name taken");
  EXPECT_FALSE(session().isLoading);
}

// ---- account deletion ----

TEST_F(SessionTest, RefusedAccountDeletionChangesNothing) {
  storeSession(userJson(), tenantJson(1, "acme"));
  // Answers the connectivity probe. Deletion needs a connection, so the test waits until the
  // service reports one before it goes on.
  http->on(Method::head, "/").reply(200, json::object());
  connectivity().init();
  loop.runUntil([this] { return connectivity().isConnected(); });
  auth();
  // Drops what starting the session recorded, so that the check below sees only calls made by the
  // deletion.
  sync->calls.clear();
  http->on(Method::post, "/api/auth/delete-account/").reply(400, {{"error", "Wrong password"}});
  EXPECT_EQ(loop.await(auth().deleteAccount("nope")), "Wrong password");
  EXPECT_TRUE(session().isLoggedIn);
  EXPECT_TRUE(sync->calls.empty());
  EXPECT_TRUE(keyring.entries.contains("auth_token"));

  http->on(Method::post, "/api/auth/delete-account/").reply(200, json::object());
  // A deletion has to advance the epoch exactly once, hence a comparison with the value just
  // before it.
  const auto before = epoch();
  EXPECT_EQ(loop.await(auth().deleteAccount("right")), std::nullopt);
  EXPECT_EQ(session(), AuthState::signedOut());
  EXPECT_EQ(epoch(), before + 1);
  EXPECT_TRUE(keyring.entries.empty());
  EXPECT_EQ(LocalDbService::instance().databaseName(), "tavrin_public.db");
}

// The deleted account's traces go from the file of every business it worked in on the device, not only the
// one in use: its waiting writes and its copies; a write held there for another user stays.
TEST_F(SessionTest, AccountDeletionEmptiesEveryBusinessFileOnTheDevice) {
  auto& local = LocalDbService::instance();
  // The writes go into the file of "shop" first. The session then opens "acme", which the
  // assertion on the database name confirms, so the deletion has to reach a file that is not in
  // use.
  loop.await(local.configureForTenant("shop"));
  for (const char* id : {"mine", "theirs"}) {
    loop.await(local.area<LocalSyncQueue>().addToSyncQueue({{"id", id}, {"action", "POST"}, {"path", "/api/customers/"}}));
  }
  // Held for user 9, while the session belongs to user 7. This is the row that must survive.
  loop.await(local.database().customStatement("UPDATE sync_queue SET status = 'held:9:pending' WHERE id = 'theirs'"));
  // An error recorded for the deleted user's write has to disappear along with the write.
  loop.await(local.area<LocalSyncQueue>().recordSyncError("mine", "Refused", 400));
  storeSession(userJson(), tenantJson(1, "acme"));
  http->on(Method::head, "/").reply(200, json::object());
  connectivity().init();
  loop.runUntil([this] { return connectivity().isConnected(); });
  auth();
  ASSERT_EQ(local.databaseName(), "tavrin_acme.db");
  http->on(Method::post, "/api/auth/delete-account/").reply(200, json::object());
  EXPECT_EQ(loop.await(auth().deleteAccount("right")), std::nullopt);

  loop.await(local.configureForTenant("shop"));
  const auto rows = loop.await(local.database().customSelect("SELECT id, status FROM sync_queue"));
  // Fatal on purpose: the lines below index the first row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"].asText(), "theirs");
  EXPECT_EQ(rows[0]["status"].asText(), "held:9:pending");
  EXPECT_TRUE(loop.await(local.area<LocalSyncQueue>().getSyncErrors()).empty());
}

TEST_F(SessionTest, AccountDeletionOfflineSendsNothing) {
  storeSession(userJson(), tenantJson(1, "acme"));
  auth();
  // Going offline by choice is enough: deletion is refused with this text before any request, so
  // the password does not leave the device.
  loop.await(connectivity().setManualOfflineMode(true));
  EXPECT_EQ(loop.await(auth().deleteAccount("secret")),
            "Connect to the internet to delete your account. Turn off \"Work offline\" if it is on.");
  EXPECT_TRUE(http->requestsTo("/api/auth/delete-account/").empty());
}

TEST(AccountAnswers, SessionTextForLogsHoldsNoAddress) {
  AuthState state;
  // The user has an email and a name to leak; the text may show only the id, and the businesses
  // only as a count.
  state.user = User::fromLoginJson(userJson());
  state.tenants = std::vector<Tenant>{};
  EXPECT_EQ(state.toString(), "AuthState(isLoading: false, isLoggedIn: false, user: #7, tenants: 0, error: null)");
}
