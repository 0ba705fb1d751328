/*
 * Drives the tenant configuration from HTTP answer to stored copy and provider state, with
 * scripted replies and an event loop that the tests advance by hand. The first tests call the
 * repository directly for paging, the offline copy and the removal of credentials. The later ones
 * go through the notifier held in the container, which adds loading, error and write-outcome state
 * and listens for change notices from the sync service that the session fixture installs. A reply
 * must be scripted before the call that needs it, and after a change of session the container is
 * flushed before derived providers are read. The last two tests use the plain session fixture,
 * because they store and restore their own sessions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/routes/guards/action_route_guard.hpp"
#include "core/utils/json_fields.hpp"
#include "screens/shared/can.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "session/session_fixture.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using net::Method;

namespace {

json store(int id) { return {{"id", id}, {"name", "Store " + std::to_string(id)}}; }

// Builds one page whose ids run from first to first + count - 1, so storesPage(101, 99, false)
// holds 101 to 199. Without a next page the field is present but null.
json storesPage(int first, int count, bool next) {
  json rows = json::array();
  for (int i = 0; i < count; ++i) rows.push_back(store(first + i));
  return {{"results", rows}, {"next", next ? json("more") : json(nullptr)}};
}

// The config block carries two recognisable credential values, which the cache test later searches
// for in the stored text.
json integration(const std::string& provider, const std::string& type, bool enabled) {
  return {{"id", 1}, {"name", "EIS"}, {"provider_key", provider}, {"integration_type", type},
          {"is_enabled", enabled}, {"config", {{"api_key", "k-123"}, {"secret", "s-456"}}}};
}

}  // namespace

TEST(ExtractList, FindsTheRowsOfEveryAnswerShape) {
  // Each pair is an answer and the number of rows expected. In the last one data is an object with
  // no list inside, so the search moves on to the top-level items and finds one row.
  const std::vector<std::pair<json, std::size_t>> cases{
      {json::array({1, 2}), 2},
      {{{"results", json::array()}, {"data", json::array({1})}}, 0},  // the first list counts even empty
      {{{"data", {{"items", json::array({1, 2, 3})}}}}, 3},
      {{{"data", json::object()}, {"items", json::array({1})}}, 1},
  };
  for (const auto& [answer, size] : cases) EXPECT_EQ(TenantRepository::extractList(answer).size(), size) << answer;
  // An answer that holds no list is no list of none.
  for (const json& broken : {json{{"count", 3}}, json{{"results", nullptr}}, json{{"data", {{"count", 1}}}}, json("text")}) {
    // Throwing keeps a malformed answer apart from a business that has no rows; a null results
    // field and plain text count as malformed too.
    EXPECT_THROW(TenantRepository::extractList(broken), JsonReadError) << broken;
  }
}

// Signs in and goes online before each test body. The HEAD reply is scripted before connectivity
// starts, and the constructor returns only once the device counts as connected, so a first read
// goes to the server and not to the stored copy.
class TenantConfigTest : public SessionTest {
 protected:
  TenantConfigTest() {
    signIn("acme");
    http->on(Method::head, "/").reply(200, json::object());
    connectivity().init();
    loop.runUntil([this] { return connectivity().isConnected(); });
  }
  TenantRepository repository;
};

// The number of rows decides whether another page is read, not the next field, which is null on
// all three pages. Page 1 is full with 100 rows, so page 2 is asked for; its 99 rows end the
// reading. That gives 199 stores from two requests, and the extra store on page 3 would show up as
// a 200th.
TEST_F(TenantConfigTest, StoresArePagedByHundredsAndKeptForOfflineUse) {
  http->on(Method::get, "/api/tenant-config/stores/", {{"page", "1"}}).reply(200, storesPage(1, 100, false));
  http->on(Method::get, "/api/tenant-config/stores/", {{"page", "2"}}).reply(200, storesPage(101, 99, false));
  http->on(Method::get, "/api/tenant-config/stores/", {{"page", "3"}}).reply(200, storesPage(200, 1, false));
  ASSERT_TRUE(connectivity().isConnected());
  EXPECT_EQ(loop.await(repository.getStores()).size(), 199u);
  EXPECT_EQ(http->requestsTo("/api/tenant-config/stores/").size(), 2u);

  // Clearing the request log here lets the emptiness check below prove that the 199 stores came
  // from the stored copy.
  loop.await(connectivity().setManualOfflineMode(true));
  http->clearRequests();
  EXPECT_EQ(loop.await(repository.getStores()).size(), 199u);
  EXPECT_TRUE(http->requestsTo("/api/tenant-config/stores/").empty());
  // Past thirty days the copy is gone.
  loop.setWallTime(loop.wallNow() + std::chrono::hours(24 * 31));
  // 31 days is one day past the limit. The device is still offline, so the expired copy gives an
  // empty list, not an error.
  EXPECT_TRUE(loop.await(repository.getStores()).empty());
}

TEST_F(TenantConfigTest, IntegrationsCopyLeavesOutTheirCredentials) {
  http->on(Method::get, "/api/tenant-config/integrations/")
      .reply(200, json::array({integration("mra_eis", "tax_authority", true)}));
  ASSERT_EQ(loop.await(repository.getIntegrations()).size(), 1u);
  // The same path now fails, so the second call has to answer from the copy that the first one
  // stored.
  http->on(Method::get, "/api/tenant-config/integrations/").fail(net::FailureKind::connectionError);
  auto cached = loop.await(repository.getIntegrations());
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].providerKey, "mra_eis");
  EXPECT_FALSE(cached[0].config);
  // Nothing of the credentials reached the stored copy.
  const auto key = loop.await(repository.offlineCacheKey(TenantRepository::kIntegrationsCache));
  // The raw stored text is searched instead of the parsed record, so a credential kept under some
  // other field name would be found as well.
  const auto copy = StorageService::getString("offline.cache." + key);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->find("s-456"), std::string::npos);
  EXPECT_EQ(copy->find("k-123"), std::string::npos);
}

TEST_F(TenantConfigTest, EisIntegrationPrefersTheTaxAuthorityEntry) {
  TenantConfigState state;
  EXPECT_FALSE(mraEisIntegrationOf(state));
  // The fiscal entry comes first and is enabled, while the tax authority entry comes second and is
  // disabled. The type therefore outweighs both position and the enabled flag, and the fiscal
  // entry is used only when it stands alone.
  auto other = IntegrationConfig::fromJson(integration("mra_eis", "fiscal", true));
  auto tax = IntegrationConfig::fromJson(integration("mra_eis", "tax_authority", false));
  state.integrations = std::vector{other, tax};
  ASSERT_TRUE(mraEisIntegrationOf(state));
  EXPECT_EQ(mraEisIntegrationOf(state)->integrationType, "tax_authority");
  state.integrations = std::vector{other};
  EXPECT_EQ(mraEisIntegrationOf(state)->integrationType, "fiscal");
}

TEST_F(TenantConfigTest, EisProviderFollowsTheLoadedIntegrations) {
  auto& config = container->read(tenantConfigProvider.notifier());
  // Before any load the answer is false, not an error or a pending value.
  EXPECT_FALSE(container->read(isMraEisIntegrationEnabledProvider));
  http->on(Method::get, "/api/tenant-config/integrations/")
      .reply(200, json::array({integration("mra_eis", "tax_authority", true)}));
  loop.await(config.ensureIntegrationsLoaded());
  container->flush();
  EXPECT_TRUE(container->read(isMraEisIntegrationEnabledProvider));
}

// A failed reload returns nothing to its caller but leaves the earlier record in the state. The
// error text is the detail field of the 500 answer, and isLoading must drop again even on this
// path.
TEST_F(TenantConfigTest, FailedLoadKeepsTheLoadedRecordAndRecordsTheMessage) {
  auto& config = container->read(tenantConfigProvider.notifier());
  http->on(Method::get, "/api/tenant-config/config/1/").reply(200, {{"id", 1}, {"timezone", "Africa/Lusaka"}});
  ASSERT_TRUE(loop.await(config.getTenantConfig()));
  http->on(Method::get, "/api/tenant-config/config/1/").reply(500, {{"detail", "Configuration unavailable"}});
  EXPECT_FALSE(loop.await(config.getTenantConfig()));
  EXPECT_EQ(config.state().config->timezone, "Africa/Lusaka");
  EXPECT_EQ(config.state().error, "Configuration unavailable");
  EXPECT_FALSE(config.state().isLoading);
}

// A branch sent under its dialog's key: the configuration state tells what became of it, so the dialog can
// settle the key. A lost answer (a 503, a time-out) is unknown: the branches are read again, the device stays
// online and the state says it may have been recorded; a refusal is not recorded and says why.
TEST_F(TenantConfigTest, AWriteUnderADialogsKeyTellsWhatBecameOfIt) {
  // One way the server can answer and what must follow from it. An absent error means that the row
  // does not check the error text.
  struct Row {
    const char* name;
    std::function<void()> answer;
    WriteOutcome outcome;
    std::optional<std::string> error;
    bool readAgain;
  };
  const std::vector<Row> rows{
      {"answered", [&] { http->on(Method::post, "/api/tenant-config/stores/").reply(201, store(7)); }, WriteOutcome::recorded,
       std::nullopt, true},
      {"a 503", [&] { http->on(Method::post, "/api/tenant-config/stores/").reply(503, {{"detail", "Busy"}}); },
       WriteOutcome::unknown, "It may have been recorded - check the list before trying again", true},
      {"a time-out", [&] { http->on(Method::post, "/api/tenant-config/stores/").fail(net::FailureKind::receiveTimeout); },
       WriteOutcome::unknown, "It may have been recorded - check the list before trying again", true},
      {"a refusal", [&] { http->on(Method::post, "/api/tenant-config/stores/").reply(400, {{"detail", "Code taken"}}); },
       WriteOutcome::notRecorded, "Code taken", false},
  };
  auto& config = container->read(tenantConfigProvider.notifier());
  // A single short page, so that reading the branches again takes one request.
  http->on(Method::get, "/api/tenant-config/stores/").reply(200, storesPage(1, 1, false));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.answer();
    // The request log grows over all rows, so the count before the call marks where this row's
    // requests begin: sent[reads] is its POST.
    const std::size_t reads = http->requestsTo("/api/tenant-config/stores/").size();
    const std::optional<StoreLocation> made = loop.await(config.createStore({{"name", "North"}}, "branch-given"));
    const auto sent = http->requestsTo("/api/tenant-config/stores/");
    ASSERT_GT(sent.size(), reads);
    EXPECT_EQ(sent[reads].request.method, Method::post);
    EXPECT_EQ(sent[reads].request.headers.get("X-Idempotency-Key"), "branch-given");
    EXPECT_EQ(made.has_value(), row.outcome == WriteOutcome::recorded);
    EXPECT_EQ(config.state().lastWrite, row.outcome);
    if (row.error) {
      ASSERT_TRUE(config.state().error);
      // Compares by substring, so the state may put more words around the expected message.
      EXPECT_NE(config.state().error->find(*row.error), std::string::npos) << *config.state().error;
    }
    // The POST alone brings the log to reads + 1 entries; anything beyond that is the list being
    // read again.
    EXPECT_EQ(sent.size() > reads + 1, row.readAgain) << "the branches read again or not";
    EXPECT_TRUE(connectivity().isConnected()) << "a write's failure marked the device offline";
  }
}

TEST_F(TenantConfigTest, SilentPaymentMethodsFailureKeepsWhatWasHeld) {
  auto& config = container->read(tenantConfigProvider.notifier());
  http->on(Method::get, "/api/tenant-config/payment-methods/").reply(200, json::array({{{"id", 1}, {"name", "Cash"}}}));
  ASSERT_EQ(loop.await(config.getPaymentMethods()).size(), 1u);
  http->on(Method::get, "/api/tenant-config/payment-methods/").reply(400, {{"detail", "Refused"}});
  // The refused call still returns the one method held from before, and the state records no error
  // for it.
  EXPECT_EQ(loop.await(config.getPaymentMethods(true)).size(), 1u);
  EXPECT_FALSE(config.state().error);
}

TEST_F(TenantConfigTest, ChangeNoticeReloadsConfigurationBrandingAndTaxRatesInOrder) {
  auto& config = container->read(tenantConfigProvider.notifier());
  http->on(Method::get, "/api/tenant-config/config/1/").reply(200, {{"id", 1}});
  http->on(Method::get, "/api/tenant-config/branding/1/").reply(200, {{"id", 1}});
  http->on(Method::get, "/api/tenant-config/tax-rates/").reply(200, json::array());
  SyncService::instance().notifyDataChanged("tenant_config");
  // Tax rates are the last of the three reads, so waiting for them means that the whole sequence
  // has run.
  loop.runUntil([&] { return config.state().taxRates.has_value(); });
  std::vector<std::string> order;
  for (const auto& request : http->requests()) {
    // Keeps only API paths, because the HEAD request to the root belongs to connectivity and not
    // to the reload.
    if (request.path.starts_with("/api/")) order.push_back(request.path);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"/api/tenant-config/config/1/", "/api/tenant-config/branding/1/",
                                             "/api/tenant-config/tax-rates/"}));
  http->clearRequests();
  // A notice about another kind of data must not touch the configuration.
  SyncService::instance().notifyDataChanged("invoices");
  loop.runUntilIdle();
  EXPECT_TRUE(http->requestsTo("/api/tenant-config/config/1/").empty());
}

// Change notices that come while a load runs reload once, after the pause (the pause is the notifier's
// own timer, which ends with it, not a paused coroutine holding the notifier past its container).
TEST_F(TenantConfigTest, ANoticeDuringALoadReloadsOnceAfterThePause) {
  auto& config = container->read(tenantConfigProvider.notifier());
  // The delay holds the first load open, so both notices arrive while isLoading is true.
  http->on(Method::get, "/api/tenant-config/config/1/").reply(200, {{"id", 1}}).after(3s);
  http->on(Method::get, "/api/tenant-config/branding/1/").reply(200, {{"id", 1}});
  http->on(Method::get, "/api/tenant-config/tax-rates/").reply(200, json::array());
  // Spawned and not awaited, since awaiting would finish the load before the notices could be
  // sent.
  async::spawn(config.getTenantConfig(), "the first load");
  ASSERT_TRUE(config.state().isLoading);
  SyncService::instance().notifyDataChanged("tenant_config");
  SyncService::instance().notifyDataChanged("tenant_config");
  loop.runUntilIdle();
  loop.advance(500ms);
  EXPECT_EQ(http->requestsTo("/api/tenant-config/config/1/").size(), 1u) << "reloaded before the pause";
  // Ten seconds cover the rest of the 3 s answer and the pause after it. The two configuration
  // requests are the first load and one reload shared by both notices; tax rates are read once, by
  // that reload alone.
  loop.advance(10s);
  loop.runUntil([&] { return config.state().taxRates.has_value(); });
  EXPECT_EQ(http->requestsTo("/api/tenant-config/config/1/").size(), 2u);
  EXPECT_EQ(http->requestsTo("/api/tenant-config/tax-rates/").size(), 1u);
}

// ---- modules and action rights through the providers ----

TEST_F(SessionTest, ModuleKeysAreAbsentWithoutABusinessAndFollowTheSwitchedOnModules) {
  // Nothing is stored yet, so this creates a session without a business. The module keys are then
  // absent, which is different from an empty set.
  auth();
  loop.await(container->read(activeBusinessModulesProvider.future()));
  container->flush();
  EXPECT_FALSE(container->read(activeBusinessModuleKeysProvider));

  storeSession(userJson(), tenantJson(1, "acme"));
  http->on(Method::get, "/api/tenant-config/business-modules/active/")
      .reply(200, json::array({{{"key", " POS "}, {"is_enabled", true}}, {{"key", "bar"}, {"is_enabled", false}}}));
  // storeSession only writes to the keyring, and auth() restores a session just on its first use,
  // so the new one must be loaded explicitly.
  loop.await(auth().loadStoredAuth());
  container->flush();
  loop.await(container->read(activeBusinessModulesProvider.future()));
  container->flush();
  // The key " POS " is trimmed and lower-cased, and bar is left out because it is switched off.
  EXPECT_EQ(container->read(activeBusinessModuleKeysProvider), (std::set<std::string>{"pos"}));
}

TEST_F(SessionTest, ActionRoutesFollowTheSessionsRights) {
  json user = userJson();
  user["tenant_permissions"] = permissionsJson({"change_product"});
  storeSession(user, tenantJson(1, "acme"));
  auth();
  // The single right change_product opens the edit page, even with a trailing slash, but not the
  // create page or the import history. A refused route redirects to its section's page, and
  // nullopt means that the route may open.
  EXPECT_EQ(actionRouteRedirect(*container, "/products/create"), "/products/list");
  EXPECT_EQ(actionRouteRedirect(*container, "/products/12/edit/"), std::nullopt);
  EXPECT_EQ(actionRouteRedirect(*container, "/expenses/import-history"), "/expenses");

  user["tenant_permissions"] = permissionsJson({}, true);
  storeSession(user, tenantJson(1, "acme"));
  loop.await(auth().loadStoredAuth());
  container->flush();
  // The list of rights is empty here and the user is no platform admin, so the access comes from
  // the superuser flag inside the tenant permissions.
  EXPECT_TRUE(container->read(canProvider(AppAction::historicalImport)));
  EXPECT_EQ(actionRouteRedirect(*container, "/products/create"), std::nullopt);
}
