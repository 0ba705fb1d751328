/*
 * Runs the session holder against a fake keyring, scripted HTTP answers and a recording sync
 * double, on a loop whose clock the test moves by hand. A typical case seeds the keyring and the
 * answers, awaits a notifier call, then compares what must agree on the current business: session
 * state, stored keys, request schema, local database name and sync calls. The epoch is a counter
 * that the switch and sign-out cases expect to rise by exactly one. Seeding comes before the
 * notifier call that reads it. LocalDbService, StorageService and ApiReadCache are reached as
 * process-wide state, so their contents matter beyond the container.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>

#include "core/services/app_lifecycle.hpp"
#include "session/session_fixture.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using net::Method;

namespace {

// A missing key gives nullopt, which keeps "not stored" apart from a stored JSON null. Text that
// is not JSON makes json::parse throw, which fails the calling test.
std::optional<json> stored(const FakeKeyring& keyring, const std::string& key) {
  auto it = keyring.entries.find(key);
  if (it == keyring.entries.end()) return std::nullopt;
  return json::parse(it->second);
}

}  // namespace

// ---- restore ----

TEST_F(SessionTest, RestoreWithoutTokenOrUserIsSignedOutAndLeavesStorage) {
  // Half a session: a token with no user beside it.
  keyring.entries["auth_token"] = "access-1";
  auth();
  loop.await(auth().loadStoredAuth());
  EXPECT_EQ(session(), AuthState::signedOut());
  // An incomplete session is left alone, whereas a stored user that cannot be read gets its stores
  // erased, as a later case shows.
  EXPECT_EQ(keyring.entries.at("auth_token"), "access-1");
}

TEST_F(SessionTest, RestoreOfPlatformAdministratorWithoutBusiness) {
  storeSession(userJson(7, true));
  // A leftover entry that the restore has to remove, although it opens no business.
  keyring.entries["tenant_data"] = "{}";
  loop.await(auth().loadStoredAuth());
  EXPECT_TRUE(session().isLoggedIn);
  EXPECT_FALSE(session().currentTenant);
  EXPECT_TRUE(session().user->isSuperuser);
  EXPECT_FALSE(keyring.entries.contains("tenant_data"));
  // Without a business the device works on the public database and the sync's last instruction is
  // to stop.
  EXPECT_EQ(LocalDbService::instance().databaseName(), "tavrin_public.db");
  EXPECT_EQ(sync->calls.back(), "stop");
}

TEST_F(SessionTest, RestoreOfUserWithoutBusinessLeadsToSelection) {
  storeSession(userJson());
  // The list holds a single business, and still none is opened: the restore leaves the choice to
  // the user.
  keyring.entries["user_tenants"] = json::array({tenantJson(1, "acme")}).dump();
  loop.await(auth().loadStoredAuth());
  EXPECT_TRUE(session().isLoggedIn);
  EXPECT_FALSE(session().currentTenant);
  ASSERT_TRUE(session().tenants);
  EXPECT_EQ(session().tenants->size(), 1u);
}

TEST_F(SessionTest, RestoreOfStoredBusinessOpensItAndMergesItIntoTheList) {
  // The business to open, 2, is missing from the stored list, which holds only 1. The restore must
  // append it, so both the session's list and the stored one become [1, 2].
  storeSession(userJson(), tenantJson(2, "beta", ""));
  keyring.entries["user_tenants"] = json::array({tenantJson(1, "acme")}).dump();
  // The blank industry key asks the server for the list; the server cannot be reached.
  http->on(Method::get, "/api/tenants/my_tenants/").fail(net::FailureKind::connectionError);
  loop.await(auth().loadStoredAuth());

  ASSERT_TRUE(session().currentTenant);
  EXPECT_EQ(session().currentTenant->schemaName, "beta");
  EXPECT_EQ(api().tenantSchema(), "beta");
  EXPECT_EQ(LocalDbService::instance().databaseName(), "tavrin_beta.db");
  EXPECT_EQ(sync->calls.back(), "start");
  // Must stop the test on failure, since the next check indexes the second element.
  ASSERT_EQ(session().tenants->size(), 2u);
  EXPECT_EQ((*session().tenants)[1].id, 2);
  EXPECT_EQ(stored(keyring, "user_tenants")->size(), 2u);
}

TEST_F(SessionTest, UnreadableStoredUserErasesTheStoresAndSignsOut) {
  // The id is text instead of a number, which makes the stored user unreadable although the token
  // and the business are fine.
  storeSession({{"id", "seven"}, {"email", "ann@example.com"}}, tenantJson(2, "beta"));
  loop.await(auth().loadStoredAuth());
  // The erasing sign-out may still be under way when the restore returns, so the flag has to drop
  // before the state is compared with a plain signed-out one.
  loop.runUntil([this] { return !session().isSigningOut; });
  EXPECT_EQ(session(), AuthState::signedOut());
  EXPECT_FALSE(keyring.entries.contains("auth_token"));
  EXPECT_FALSE(keyring.entries.contains("user_data"));
}

// A stored session that cannot be read ends as a sign-out does: what its reads saved on the device goes with
// it, so that the next user of the business, offline, is served nothing of it.
TEST_F(SessionTest, UnreadableStoredSessionErasesItsSavedReads) {
  // Ann's session read beta's deliveries.
  signIn("beta");
  // The read has to go out as beta's, so that its saved copy belongs to the business whose stored
  // session is broken further down.
  api().setTenantSchema("beta");
  http->on(Method::get, "/api/verticals/logistics/delivery-orders/").reply(200, {{"results", json::array({{{"id", 7}}})}});
  loop.await(api().get("/api/verticals/logistics/delivery-orders/"));
  // The answer arriving does not mean that the copy is on disk; the count below needs the write
  // finished.
  loop.await(ApiReadCache::instance().whenSaved());
  api().clearTenantSchema();
  // Counts the entries of the saved reads folder. A missing folder counts as 0, so the final check
  // holds whether the erasing removes the files or the folder itself.
  const auto savedCopies = [this] {
    const auto saved = folder / "saved_reads";
    if (!std::filesystem::exists(saved)) return 0;
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(saved), std::filesystem::directory_iterator()));
  };
  // Without a copy here, the 0 at the end would prove nothing.
  ASSERT_EQ(savedCopies(), 1);

  storeSession({{"id", "seven"}, {"email", "ann@example.com"}}, tenantJson(2, "beta"));
  loop.await(auth().loadStoredAuth());
  loop.runUntil([this] { return !session().isSigningOut; });
  // Waits for the cache's outstanding disk work again, this time so that the erasing is counted.
  loop.await(ApiReadCache::instance().whenSaved());
  EXPECT_EQ(session(), AuthState::signedOut());
  EXPECT_EQ(savedCopies(), 0);
}

// ---- sign-in ----

TEST_F(SessionTest, LoginStoresTheSessionWithoutABusiness) {
  // A session with an open business is already stored, so the checks at the end show that the
  // login removes the old business keys and does not merely leave them unwritten.
  storeSession(userJson(), tenantJson(2, "beta"));
  auth();
  http->on(Method::post, "/api/auth/login/")
      .reply(200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"user", userJson()},
                   {"tenants", json::array({tenantJson(1, "acme")})}});
  // Drops the keyring calls logged so far, so that only the login's own writes are counted.
  keyring.log.clear();
  EXPECT_TRUE(loop.await(auth().login("ann@example.com", "secret")));
  EXPECT_TRUE(session().isLoggedIn);
  EXPECT_FALSE(session().currentTenant);
  EXPECT_EQ(keyring.entries.at("auth_token"), "access-2");
  // One owner stores the session: each of its keys is written once.
  for (const char* key : {"auth_token", "refresh_token", "user_data", "user_tenants"}) {
    EXPECT_EQ(keyring.count(std::string("write ") + key), 1) << key;
  }
  // The loop above proves one write for each of the four keys; a total of 4 proves that no other
  // key was written. rfind with position 0 tests for the prefix "write".
  EXPECT_EQ(std::count_if(keyring.log.begin(), keyring.log.end(), [](const auto& call) { return call.rfind("write", 0) == 0; }), 4);
  EXPECT_FALSE(keyring.entries.contains("current_tenant"));
  EXPECT_FALSE(keyring.entries.contains("tenant_schema"));
  EXPECT_EQ(LocalDbService::instance().databaseName(), "tavrin_public.db");
}

TEST_F(SessionTest, RefusedLoginKeepsTheServersMessage) {
  auth();
  http->on(Method::post, "/api/auth/login/").reply(400, {{"error", "Invalid email or password"}});
  EXPECT_FALSE(loop.await(auth().login("ann@example.com", "wrong")));
  EXPECT_FALSE(session().isLoggedIn);
  // A refusal must also end the loading state, or the sign-in page would keep waiting.
  EXPECT_FALSE(session().isLoading);
  EXPECT_EQ(session().error, "Invalid email or password");
}

TEST_F(SessionTest, ALoginTheKeyringCannotKeepFailsWithTheReason) {
  auth();
  http->on(Method::post, "/api/auth/login/")
      .reply(200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"user", userJson()},
                   {"tenants", json::array()}});
  // Set after the server's good answer is arranged, so the storing is the step that fails.
  keyring.failing = true;
  EXPECT_FALSE(loop.await(auth().login("ann@example.com", "secret")));
  // Not signed in (so no business creation page for a session that cannot work), and told why.
  EXPECT_FALSE(session().isLoggedIn);
  EXPECT_FALSE(session().isLoading);
  EXPECT_EQ(session().error, StorageService::kSecureWriteFailed);
}

TEST_F(SessionTest, SocialSessionThatFailsStoresNoTokens) {
  auth();
  http->on(Method::get, "/api/auth/social/session/").reply(500, {{"detail", "Session lookup failed"}});
  EXPECT_FALSE(loop.await(auth().completeSocialLogin("social-access", "social-refresh")));
  EXPECT_EQ(session().error, "Session lookup failed");
  // The pair serves the lookup's header but is not kept: a failed lookup must leave nothing that a
  // later start could restore.
  EXPECT_FALSE(keyring.entries.contains("auth_token"));
  EXPECT_FALSE(keyring.entries.contains("refresh_token"));
  // The check went out with the pair it was given.
  EXPECT_EQ(http->requestsTo("/api/auth/social/session/").back().request.headers.get("Authorization"),
            "Bearer social-access");
}

// ---- business switch ----

class SwitchTest : public SessionTest {
 protected:
  // The session is stored before the notifier is first reached, so each test begins inside acme
  // (1) with beta (2) as the other choice.
  SwitchTest() {
    storeSession(userJson(), tenantJson(1, "acme"));
    keyring.entries["user_tenants"] = json::array({tenantJson(1, "acme"), tenantJson(2, "beta")}).dump();
    auth();
    // Forgets what the sync was told during set-up; the tests compare the whole list of calls
    // exactly.
    sync->calls.clear();
  }
  // With nullopt the answer carries no "permissions" key, and the switch then has to read the
  // rights with a second request.
  void answerSwitch(std::optional<json> permissions) {
    json body{{"access", "access-beta"}, {"refresh", "refresh-beta"}, {"tenant", tenantJson(2, "beta")}};
    if (permissions) body["permissions"] = *permissions;
    http->on(Method::post, "/api/auth/switch-tenant/").reply(200, body);
  }
};

TEST_F(SwitchTest, SwitchMovesEverythingToTheNewBusinessAndRaisesTheEpochLast) {
  answerSwitch(std::nullopt);
  http->on(Method::get, "/api/auth/current-permissions/").reply(200, permissionsJson({"view_product"}));
  const auto before = epoch();
  std::vector<std::int64_t> epochsSeen;
  // Notes the epoch at the moment listeners are told of a state whose business is 2.
  auto watcher = container->listen(authProvider, [&](const AuthState& next) {
    if (next.currentTenant && next.currentTenant->id == 2) epochsSeen.push_back(container->read(tenantEpochProvider));
  });

  EXPECT_TRUE(loop.await(auth().switchTenant(2)));
  loop.runUntilIdle();
  EXPECT_EQ(epoch(), before + 1);
  EXPECT_EQ(session().currentTenant->schemaName, "beta");
  EXPECT_TRUE(session().user->hasPermission("view_product"));
  EXPECT_EQ(api().tenantSchema(), "beta");
  EXPECT_EQ(keyring.entries.at("tenant_schema"), "beta");
  EXPECT_EQ(keyring.entries.at("auth_token"), "access-beta");
  EXPECT_EQ(LocalDbService::instance().databaseName(), "tavrin_beta.db");
  // The exact list matters: the sync stops before the business changes and starts once, in the new
  // one.
  EXPECT_EQ(sync->calls, (std::vector<std::string>{"stop", "start"}));
  // The rights were read in the business being entered.
  EXPECT_EQ(http->requestsTo("/api/auth/current-permissions/").back().request.headers.get("X-Tenant-Schema"), "beta");
  // The switch answer went without business headers.
  EXPECT_FALSE(http->requestsTo("/api/auth/switch-tenant/").back().request.headers.contains("X-Tenant-Schema"));
  // Shows that a state with business 2 was announced to listeners.
  ASSERT_FALSE(epochsSeen.empty());
  EXPECT_EQ(session().tenants->size(), 2u);
}

TEST_F(SwitchTest, RefusedSwitchKeepsThePreviousBusinessPair) {
  http->on(Method::post, "/api/auth/switch-tenant/").reply(403, {{"detail", "You do not have access to this business."}});
  const auto before = epoch();
  EXPECT_FALSE(loop.await(auth().switchTenant(2)));
  EXPECT_EQ(session().error, "You do not have access to this business.");
  EXPECT_EQ(session().currentTenant->schemaName, "acme");
  // The epoch stays put because the business did; a rise would signal a change that never
  // happened.
  EXPECT_EQ(epoch(), before);
  EXPECT_EQ(api().tenantSchema(), "acme");
  EXPECT_EQ(keyring.entries.at("tenant_schema"), "acme");
  EXPECT_EQ(LocalDbService::instance().databaseName(), "tavrin_acme.db");
  EXPECT_EQ(sync->calls, (std::vector<std::string>{"stop"}));
}

// The server accepts the switch and then fails the rights read. That read goes out under beta's
// schema, so by then the headers have moved from acme to beta and must be moved back, as must the
// database.
TEST_F(SwitchTest, FailedRightsReadRestoresThePreviousBusinessHeaders) {
  answerSwitch(std::nullopt);
  http->on(Method::get, "/api/auth/current-permissions/").reply(500, {{"detail", "Server exploded"}});
  EXPECT_FALSE(loop.await(auth().switchTenant(2)));
  EXPECT_EQ(session().error, "Server exploded");
  EXPECT_EQ(api().tenantSchema(), "acme");
  EXPECT_EQ(LocalDbService::instance().databaseName(), "tavrin_acme.db");
}

// ---- sign-out ----

TEST_F(SwitchTest, SignOutRunsEveryStepAfterAServerThatDoesNotAnswer) {
  // The answer is due after 30s of loop time, far beyond the 5s the test grants the sign-out.
  http->on(Method::post, "/api/auth/logout/").reply(200, json::object()).after(30s);
  const auto before = epoch();
  // Kept rather than awaited, so the state can be examined while the server call is still
  // outstanding.
  auto task = auth().logout();
  // The sign-out is marked on the device first (on the preferences' worker), then the server is called.
  ASSERT_TRUE(loop.runUntil([&] { return !http->requestsTo("/api/auth/logout/").empty(); }));
  EXPECT_TRUE(session().isSigningOut);
  // Already raised before the server answers. The same value is expected at the end, so the whole
  // sign-out raises it once.
  EXPECT_EQ(epoch(), before + 1);
  // A second sign-out while the first runs does nothing.
  loop.await(auth().logout());
  EXPECT_EQ(http->requestsTo("/api/auth/logout/").size(), 1u);

  // Five seconds are enough for the sign-out to stop waiting and run its local steps.
  loop.advance(5s);
  loop.await(task);
  EXPECT_EQ(session(), AuthState::signedOut());
  EXPECT_EQ(epoch(), before + 1);
  EXPECT_TRUE(keyring.entries.empty());
  EXPECT_EQ(LocalDbService::instance().databaseName(), "tavrin_public.db");
  // Accepts both an unset schema and an empty one as "no business".
  EXPECT_EQ(api().schemaInUse().value_or(""), "");
  EXPECT_EQ(sync->calls.front(), "stop");
  // The abandoned sign-out call still ends.
  loop.advance(30s);
}

TEST_F(SwitchTest, ASignOutTheKeyringCannotClearIsFinishedAtEachStartUntilTheTokensAreGone) {
  http->on(Method::post, "/api/auth/logout/").reply(200, json::object());
  // The user lookup would succeed, so a signed-out result after a restart cannot be put down to a
  // failed lookup.
  http->on(Method::get, "/api/auth/me/").reply(200, userJson());
  keyring.refusingDeletes = true;
  loop.await(auth().logout());
  EXPECT_EQ(session(), AuthState::signedOut());
  // The session reads signed out while the token is still on the device. The "sign_out_begun" mark
  // is what remembers the unfinished clearing.
  ASSERT_EQ(keyring.entries.at("auth_token"), "access-1");
  EXPECT_EQ(StorageService::getString("sign_out_begun"), "1");

  // The program starts again on the same device: the mark is read from the preferences' file.
  auto restart = [&] {
    // Order matters: owed work settles first, then the old container goes and its remaining work
    // runs out, and only then is storage reset and read again. The keyring object is untouched, so
    // its entries outlive the restart as they would on a device.
    settleOwedWork(loop);
    container = std::make_unique<state::Container>();
    loop.runUntilIdle();
    StorageService::reset(folder.path());
    loop.await(StorageService::init());
    auth();
  };
  restart();
  EXPECT_EQ(session(), AuthState::signedOut());
  // Deletes are still refused, so the mark has to survive this start and cause another attempt at
  // the next one.
  EXPECT_EQ(StorageService::getString("sign_out_begun"), "1");
  EXPECT_TRUE(keyring.entries.contains("auth_token"));

  // With deletes working, the next start finishes the job: both tokens go, and the mark goes with
  // them.
  keyring.refusingDeletes = false;
  restart();
  EXPECT_EQ(session(), AuthState::signedOut());
  EXPECT_FALSE(keyring.entries.contains("auth_token"));
  EXPECT_FALSE(keyring.entries.contains("refresh_token"));
  EXPECT_EQ(StorageService::getString("sign_out_begun"), std::nullopt);
}

TEST_F(SwitchTest, ForcedSignOutAfterRefusedRefreshDoesNotCallTheServer) {
  http->on(Method::get, "/api/products/").reply(401, {{"detail", "Token expired"}});
  // The refresh is refused as well, so a 401 cannot be repaired with a new token and ends in a
  // forced sign-out.
  http->on(Method::post, "/api/auth/token/refresh/").reply(401, {{"detail", "Token is invalid"}});
  std::string failure = failureOf(api().post("/api/products/", json::object()));
  loop.runUntilIdle();
  (void)failure;
  http->on(Method::post, "/api/products/").reply(401, {{"detail", "Token expired"}});
  failure = failureOf(api().post("/api/products/", json::object()));
  loop.runUntilIdle();
  // Starts from the plain signed-out state and changes only the error, so the comparison also
  // catches any other field left over from the session.
  AuthState expected = AuthState::signedOut();
  expected.error = AuthNotifier::kSessionExpired;  // the sign-in page says why
  EXPECT_EQ(session(), expected);
  EXPECT_TRUE(http->requestsTo("/api/auth/logout/").empty());
  EXPECT_TRUE(keyring.entries.empty());
}

TEST_F(SwitchTest, AnswerOfAnEndedSessionIsRefused) {
  // Due at 2s. The sign-out comes before that and the clock then moves 3s, so the answer falls due
  // after its session has ended.
  http->on(Method::get, "/api/auth/profile/").reply(200, userJson()).after(2s);
  http->on(Method::post, "/api/auth/logout/").reply(200, json::object());
  auto pending = api().get("/api/auth/profile/");
  loop.runUntilIdle();
  loop.await(auth().logout());
  loop.advance(3s);
  EXPECT_EQ(failureOf(std::move(pending)), "Request cancelled");
}

// ---- context refresh ----

TEST_F(SwitchTest, ContextRefreshGivesUpWhenTheBusinessChangesMeanwhile) {
  // The refresh asks the switch endpoint for the business already open. The 2s delay leaves room
  // for the sign-out to land before the answer.
  http->on(Method::post, "/api/auth/switch-tenant/")
      .reply(200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", tenantJson(1, "acme")},
                   {"permissions", permissionsJson({"view_product"})}})
      .after(2s);
  http->on(Method::post, "/api/auth/logout/").reply(200, json::object());
  auto refresh = auth().refreshCurrentBusinessContext();
  loop.runUntilIdle();
  loop.await(auth().logout());
  loop.advance(3s);
  EXPECT_FALSE(loop.await(refresh));
  EXPECT_EQ(session(), AuthState::signedOut());
  // The late answer must not write the user back after the sign-out erased it.
  EXPECT_FALSE(keyring.entries.contains("user_data"));
}

TEST_F(SwitchTest, ContextRefreshAppliesTheFreshBusinessAndKeepsTheStoredTokens) {
  http->on(Method::post, "/api/auth/switch-tenant/")
      .reply(200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", tenantJson(1, "acme")},
                   {"permissions", permissionsJson({"view_product"})}});
  http->on(Method::get, "/api/tenants/my_tenants/").reply(200, json::array({tenantJson(1, "acme")}));
  // This list has add_order and the one in the switch answer does not, so finding that right in
  // the session proves that the fetched rights were applied.
  http->on(Method::get, "/api/auth/current-permissions/").reply(200, permissionsJson({"view_product", "add_order"}));
  EXPECT_TRUE(loop.await(auth().refreshCurrentBusinessContext()));
  loop.runUntilIdle();
  EXPECT_EQ(session().token, "access-2");
  // The new token lives in the session only: access-2 in memory, access-1 still in the keyring.
  EXPECT_EQ(keyring.entries.at("auth_token"), "access-1");
  EXPECT_TRUE(session().user->hasPermission("add_order"));
  // Local changes are pushed before the forced pull, and the regular sync starts after both.
  EXPECT_EQ(sync->calls, (std::vector<std::string>{"push", "pull forced", "start"}));
}

TEST(PermissionChoice, FetchedRightsNeverShrinkTheSessionsRights) {
  // Builds view_thing0, view_thing1 and so on, so a longer list contains every right of a shorter
  // one.
  auto rights = [](int count, bool superuser = false) {
    TenantPermissions permissions;
    permissions.isSuperuser = superuser;
    for (int i = 0; i < count; ++i) permissions.permissions.push_back("view_thing" + std::to_string(i));
    return permissions;
  };
  struct Case {
    std::optional<TenantPermissions> present;
    TenantPermissions fetched;
    bool expected;
  };
  // No present rights: anything fetched is taken, even an empty set. Otherwise superuser status
  // outweighs the count (a superuser with 0 listed rights beats 5, and 0 fetched with superuser
  // beats 2), and between ordinary users the longer list wins: 39 against 40 is refused, 41 is
  // taken.
  const std::vector<Case> cases{
      {std::nullopt, rights(0), true},
      {rights(0), rights(3), true},
      {rights(3), rights(0), false},
      {rights(0, true), rights(5), false},
      {rights(2), rights(0, true), true},
      {rights(40), rights(39), false},
      {rights(40), rights(41), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(AuthNotifier::shouldUseFetchedTenantPermissions(cases[i].present, cases[i].fetched), cases[i].expected)
        << "case " << i;
  }
}

// ---- rights refresh ----

TEST_F(SwitchTest, ReturnsToTheForegroundRefreshRightsAtMostOnceAMinute) {
  http->on(Method::get, "/api/auth/current-permissions/").reply(200, permissionsJson({"view_product"}));
  AppLifecycle::instance().notifyResumed();
  loop.runUntilIdle();
  AppLifecycle::instance().notifyResumed();
  loop.runUntilIdle();
  EXPECT_EQ(http->requestsTo("/api/auth/current-permissions/").size(), 1u);
  EXPECT_TRUE(session().user->hasPermission("view_product"));
  // One second past the minute. The requests counted are 1 after the first return, still 1 after
  // the immediate second, and 2 after this one.
  loop.advance(61s);
  AppLifecycle::instance().notifyResumed();
  loop.runUntilIdle();
  EXPECT_EQ(http->requestsTo("/api/auth/current-permissions/").size(), 2u);
}

TEST_F(SwitchTest, ModuleEventsRefreshRightsAndForeignUserEventsDoNot) {
  http->on(Method::get, "/api/auth/current-permissions/").reply(200, permissionsJson({"view_product"}));
  // Announces a change to user 99, who is not the one signed in.
  RealtimeService::instance().events().announce({"user", 99, {}});
  loop.runUntilIdle();
  EXPECT_TRUE(http->requestsTo("/api/auth/current-permissions/").empty());
  // Names no particular record, and still triggers exactly one read of the rights.
  RealtimeService::instance().events().announce({"business_module", {}, {}});
  loop.runUntilIdle();
  EXPECT_EQ(http->requestsTo("/api/auth/current-permissions/").size(), 1u);
}

// The server access calls the session back when a session is refused. A rebuilt session holder takes that
// call over, the old one's going does not take it away, and once the holders are gone nothing calls back.
TEST_F(SwitchTest, TheRefusedSessionHandlerFollowsTheLiveSessionHolder) {
  // Discards the current holder; the next auth() builds its replacement, which must have the
  // handler by then.
  container->invalidate(authProvider);
  auth();
  ASSERT_TRUE(static_cast<bool>(api().onUnauthorized)) << "the rebuilt holder lost the handler";
  http->on(Method::get, "/api/products/").reply(401, {{"detail", "Token expired"}});
  http->on(Method::post, "/api/auth/token/refresh/").reply(401, {{"detail", "Token is invalid"}});
  (void)failureOf(api().get("/api/products/"));
  loop.runUntilIdle();
  EXPECT_FALSE(session().isLoggedIn) << "a refused session did not sign the rebuilt holder out";
  // Destroys the holder together with its container, after which the handler must be empty.
  container.reset();
  loop.runUntilIdle();
  EXPECT_FALSE(static_cast<bool>(api().onUnauthorized)) << "the handler outlived its holder";
  container = std::make_unique<state::Container>();
}
