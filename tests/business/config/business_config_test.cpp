// The business configuration: the writes with the statuses each accepts, the state holder's protocol
// around them, the store, tax rate and module reads behind the providers, and record equality.
#include <gtest/gtest.h>

#include "net/curl_transport.hpp"
#include "providers/tenant_config_provider.hpp"
#include "session/session_fixture.hpp"
#include "support/loopback_server.hpp"

using nlohmann::json;
using net::Method;

namespace {

// The name follows from the id, so 4 gives "Store 4". By default the store is active and is not
// the headquarters.
json storeJson(int id, bool active = true, bool headquarters = false) {
  return {{"id", id}, {"name", "Store " + std::to_string(id)}, {"is_active", active}, {"is_headquarters", headquarters}};
}

// The tests go in at two levels: `repository` is called directly to see which answers it accepts
// or turns into an exception, and config() shows what the state holder makes of them in its state.
// Both work over the scripted transport `http`, on which a later on() for the same method and path
// sets the answers that follow. goOffline() and goOnline() set the manual mode, under which reads
// are served from the copy kept on the device.
class BusinessConfigTest : public SessionTest {
 protected:
  BusinessConfigTest() {
    signIn("acme");
    // Answers the connectivity check. It is scripted before init(), and the constructor then waits
    // for the connection, so no test begins while the device still counts as offline.
    http->on(Method::head, "/").reply(200, json::object());
    connectivity().init();
    loop.runUntil([this] { return connectivity().isConnected(); });
  }
  void goOffline() { loop.await(connectivity().setManualOfflineMode(true)); }
  void goOnline() { loop.await(connectivity().setManualOfflineMode(false)); }
  std::vector<std::int64_t> idsOf(const std::vector<StoreLocation>& stores) {
    std::vector<std::int64_t> ids;
    // A store without an id becomes 0, so it shows up in a comparison instead of being dropped.
    for (const auto& store : stores) ids.push_back(store.id.value_or(0));
    return ids;
  }
  TenantConfigNotifier& config() { return container->read(tenantConfigProvider.notifier()); }

  TenantRepository repository;
};

// Each write accepts only its own statuses; another 2xx status fails with its own text, and a refusal
// keeps the server's message and status.
TEST_F(BusinessConfigTest, WritesAcceptOnlyTheirOwnStatuses) {
  struct Case {
    Method method;
    std::string path;
    int status;
    std::function<async::Task<void>()> call;
    std::string failure;  // empty: accepted
  };
  // The calls return different record types. Awaiting them inside a Task<void> drops the result
  // and gives the whole table one type. The captures live in the function object and not in the
  // running coroutine, so the entry in `cases` must outlive the task, which it does here.
  auto run = [this](auto task) -> std::function<async::Task<void>()> {
    return [this, task]() -> async::Task<void> { co_await task(repository); };
  };
  const json body{{"name", "X"}};
  // The accepted status differs from write to write: 200 is refused for a new store but taken for
  // a new currency, and 201 is refused for a store update. An entry with 201 next to one with 200
  // for the same path shows both sides of the rule.
  const std::vector<Case> cases{
      {Method::post, "/api/tenant-config/stores/", 200, run([body](TenantRepository& r) { return r.createStore(body); }),
       "Failed to create store"},
      {Method::post, "/api/tenant-config/stores/", 201, run([body](TenantRepository& r) { return r.createStore(body); }), ""},
      {Method::post, "/api/tenant-config/payment-methods/", 200,
       run([body](TenantRepository& r) { return r.createPaymentMethod(body); }), "Failed to create payment method"},
      {Method::post, "/api/tenant-config/currencies/", 200, run([body](TenantRepository& r) { return r.createCurrency(body); }), ""},
      {Method::post, "/api/tenant-config/tax-rates/", 201, run([body](TenantRepository& r) { return r.createTaxRate(body); }), ""},
      {Method::post, "/api/tenant-config/integrations/", 201,
       run([body](TenantRepository& r) { return r.createIntegration(body); }), ""},
      {Method::delete_, "/api/tenant-config/stores/4/", 200, run([](TenantRepository& r) { return r.deleteStore(4); }),
       "Failed to delete store"},
      {Method::delete_, "/api/tenant-config/payment-methods/4/", 204,
       run([](TenantRepository& r) { return r.deletePaymentMethod(4); }), ""},
      {Method::patch, "/api/tenant-config/stores/4/", 201, run([body](TenantRepository& r) { return r.updateStore(4, body); }),
       "Failed to update store"},
      {Method::patch, "/api/tenant-config/config/1/", 204,
       run([body](TenantRepository& r) { return r.updateTenantConfig(body); }), "Failed to update business config"},
      {Method::patch, "/api/tenant-config/currencies/MWK/", 200,
       run([body](TenantRepository& r) { return r.updateCurrency("MWK", body); }), ""},
      {Method::post, "/api/tenant-config/currencies/MWK/set_default/", 200,
       run([](TenantRepository& r) { return r.setDefaultCurrency("MWK"); }), ""},
      {Method::post, "/api/tenant-config/stores/4/set_as_headquarters/", 202,
       run([](TenantRepository& r) { return r.setDefaultStore(4); }), "Failed to set default store"},
  };
  for (const auto& c : cases) {
    // This one body has the fields that the different records need, an iso_code for currencies
    // among them, so that the status alone decides the outcome.
    http->on(c.method, c.path).reply(c.status, {{"id", 4}, {"name", "X"}, {"iso_code", "MWK"}});
    EXPECT_EQ(failureOf(c.call()), c.failure.empty() ? "(no failure)" : c.failure) << c.path << " " << c.status;
  }

  http->on(Method::post, "/api/tenant-config/stores/").reply(400, {{"detail", "Code already used."}});
  // Caught by hand, because failureOf() gives the text alone and the status is to be checked too.
  // Any other type of exception escapes the catch and fails the test.
  try {
    loop.await(repository.createStore(body));
    ADD_FAILURE() << "a refusal was taken for success";
  } catch (const ApiException& error) {
    EXPECT_STREQ(error.what(), "Code already used.");
    EXPECT_EQ(error.status(), 400);
  }
}

TEST_F(BusinessConfigTest, BusinessRecordUpdateGoesWithoutBusinessHeadersAndModuleSwitchReadsItsData) {
  http->on(Method::patch, "/api/tenants/12/").reply(200, {{"id", 12}, {"name", "Acme"}, {"schema_name", "acme"}});
  EXPECT_EQ(loop.await(repository.updateTenantById("12", {{"name", "Acme"}})).id, 12);
  // The fixture is signed in to "acme", so the header would normally be there. Its absence shows
  // that this call leaves it out on purpose.
  EXPECT_EQ(http->requestsTo("/api/tenants/12/").at(0).request.headers.get("X-Tenant-Schema"), std::nullopt);

  // The outer key is a decoy: when "data" holds a module, that module is read and the fields
  // around it are ignored.
  http->on(Method::post, "/api/tenant-config/business-modules/restaurant/enable/")
      .reply(200, {{"data", {{"key", "restaurant"}, {"is_enabled", true}}}, {"key", "outer"}});
  EXPECT_EQ(loop.await(repository.setBusinessModuleEnabled("restaurant", true)).key, "restaurant");
  http->on(Method::post, "/api/tenant-config/business-modules/bar/disable/")
      .reply(200, {{"data", json::object()}, {"key", "bar"}, {"is_enabled", false}});
  // With an empty "data" object the fields around it are used, so the key is still "bar".
  EXPECT_EQ(loop.await(repository.setBusinessModuleEnabled("bar", false)).key, "bar");
  // A text is no module: it is not taken for a module of defaults.
  http->on(Method::post, "/api/tenant-config/business-modules/bar/enable/").replyText(200, "ok");
  EXPECT_THROW(loop.await(repository.setBusinessModuleEnabled("bar", true)), std::exception);
  // A key is one path segment, whatever it holds.
  http->on(Method::post, "/api/tenant-config/business-modules/a%2F..%2Fb/enable/").reply(200, json::object());
  // The slashes are sent as %2F, so "a/../b" stays one segment. Sent as they are, they would make
  // it a different path on the server.
  loop.await(repository.setBusinessModuleEnabled("a/../b", true));
  EXPECT_EQ(http->requestsTo("/api/tenant-config/business-modules/a%2F..%2Fb/enable/").size(), 1u);
}

// The state holder: a failed write leaves the records and lists, a later success clears the error, and a
// write whose reload fails still succeeds with the loader's message standing.
TEST_F(BusinessConfigTest, StateHolderWritesFollowTheLoadingProtocol) {
  http->on(Method::get, "/api/tenant-config/payment-methods/").reply(200, json::array({{{"id", 1}, {"name", "Cash"}}}));
  // Loads a list of one method, the baseline against which the failed writes below are compared.
  loop.await(config().getPaymentMethods());
  http->on(Method::patch, "/api/tenant-config/config/1/").reply(200, {{"id", 1}, {"timezone", "Africa/Blantyre"}});
  ASSERT_TRUE(loop.await(config().updateTenantConfig({{"timezone", "Africa/Blantyre"}})));
  EXPECT_EQ(config().state().config->timezone, "Africa/Blantyre");

  http->on(Method::post, "/api/tenant-config/payment-methods/").reply(400, {{"detail", "Name taken."}});
  // A refused write returns nothing and does not throw. The server's text goes into the state, and
  // the loading mark must be taken back.
  EXPECT_FALSE(loop.await(config().createPaymentMethod({{"name", "Cash"}})));
  EXPECT_EQ(config().state().error, "Name taken.");
  EXPECT_FALSE(config().state().isLoading);
  EXPECT_EQ(config().state().paymentMethods->size(), 1u);
  EXPECT_EQ(config().state().config->timezone, "Africa/Blantyre");

  http->on(Method::post, "/api/tenant-config/payment-methods/").reply(201, {{"id", 2}, {"name", "Airtel Money"}});
  // The write succeeds, but the read of the list that follows it fails.
  http->on(Method::get, "/api/tenant-config/payment-methods/").reply(500, {{"detail", "List unavailable"}});
  const auto created = loop.await(config().createPaymentMethod({{"name", "Airtel Money"}}));
  // The result tells about the write alone, so the caller gets the new method even though `error`
  // holds the message of the failed reload.
  ASSERT_TRUE(created);
  EXPECT_EQ(created->name, "Airtel Money");
  EXPECT_EQ(config().state().error, "List unavailable");
  // The failed reload leaves the old list of one in place: the new method is not added to it by
  // hand.
  EXPECT_EQ(config().state().paymentMethods->size(), 1u);

  http->on(Method::post, "/api/tenant-config/payment-methods/2/set_default/").reply(200, json::object());
  http->on(Method::get, "/api/tenant-config/payment-methods/")
      .reply(200, json::array({{{"id", 1}, {"name", "Cash"}}, {{"id", 2}, {"name", "Airtel Money"}}}));
  EXPECT_TRUE(loop.await(config().setDefaultPaymentMethod(2)));
  // Both the write and its reload succeed this time, which clears the message left from before and
  // brings the list to two.
  EXPECT_FALSE(config().state().error);
  EXPECT_EQ(config().state().paymentMethods->size(), 2u);
}

// A settings write answered 200 without the settings (an empty object, a message, no body) reads them again
// rather than keeping a record of blanks; a read again that holds no settings leaves the outcome open.
TEST_F(BusinessConfigTest, ASettingsWriteAnsweredWithoutTheSettingsReadsThemAgain) {
  // The three forms of an answer without settings: an empty object, a message, and JSON null.
  for (const json& answered : {json::object(), json{{"detail", "Saved."}}, json()}) {
    http->on(Method::patch, "/api/tenant-config/config/1/").reply(200, answered);
    http->on(Method::get, "/api/tenant-config/config/1/").reply(200, {{"id", 1}, {"timezone", "Africa/Blantyre"}});
    ASSERT_TRUE(loop.await(config().updateTenantConfig({{"timezone", "Africa/Blantyre"}}))) << answered.dump();
    EXPECT_EQ(config().state().config->timezone, "Africa/Blantyre") << answered.dump();

    http->on(Method::patch, "/api/tenant-config/notifications/").reply(200, answered);
    http->on(Method::get, "/api/tenant-config/notifications/").reply(200, {{"id", 1}, {"email_enabled", true}, {"smtp_port", 465}});
    ASSERT_TRUE(loop.await(config().updateNotificationConfig({{"smtp_port", 465}}))) << answered.dump();
    EXPECT_EQ(config().state().notificationConfig->smtpPort, 465) << answered.dump();
    // The write sent smtp_port alone, so email_enabled can have come from nowhere but the second
    // read.
    EXPECT_TRUE(config().state().notificationConfig->emailEnabled) << answered.dump();
  }
  // Three rounds with one write and one read each make six. Requests of both methods to the path
  // are counted.
  EXPECT_EQ(http->requestsTo("/api/tenant-config/config/1/").size(), 6u);

  http->on(Method::patch, "/api/tenant-config/config/1/").reply(200, {{"detail", "Saved."}});
  // Neither the write nor the read again returns settings, so it cannot be told whether the change
  // was stored, and the failure says so.
  http->on(Method::get, "/api/tenant-config/config/1/").reply(200, {{"detail", "x"}});
  EXPECT_EQ(failureOf(repository.updateTenantConfig({{"timezone", "Africa/Lusaka"}})),
            "It may have been recorded - check the list before trying again");

  http->on(Method::patch, "/api/tenant-config/config/1/").reply(200, {{"id", 1}, {"timezone", "Africa/Lusaka"}});
  ASSERT_TRUE(loop.await(config().updateTenantConfig({{"timezone", "Africa/Lusaka"}})));
  EXPECT_EQ(config().state().config->timezone, "Africa/Lusaka");
  // The failed attempt above added a write and a read, which makes eight. The last write was
  // answered with the settings and needed no read, so the total is nine and not ten.
  EXPECT_EQ(http->requestsTo("/api/tenant-config/config/1/").size(), 9u);
}

// The branding saved and answered 200 without it (a form with a logo, or a map) is read again rather than
// kept as blank branding; a read again that holds none of it leaves the outcome open.
TEST_F(BusinessConfigTest, BrandingAnsweredWithoutItIsReadAgain) {
  const std::string path = "/api/tenant-config/branding/1/";
  // Builds a new form for each call, because the form is moved into the request body.
  const auto withLogo = [] {
    net::Multipart form;
    form.field("business_name", "Acme Bakery");
    // The length is given explicitly, as for any binary content: these are four bytes, the first
    // of them outside ASCII.
    form.fileBytes("logo", "logo.png", std::string("\x89PNG", 4), "image/png");
    return RequestBody(std::move(form));
  };
  for (const json& answered : {json::object(), json{{"detail", "Saved."}}, json()}) {
    http->on(Method::patch, path).reply(200, answered);
    http->on(Method::get, path).reply(200, {{"id", 1}, {"business_name", "Acme Bakery"}, {"color_primary", "#225577"}});
    ASSERT_TRUE(loop.await(config().updateTenantBranding(withLogo()))) << answered.dump();
    ASSERT_TRUE(config().state().branding) << answered.dump();
    EXPECT_EQ(config().state().branding->businessName, "Acme Bakery") << answered.dump();
    // The colour is not part of the form that was sent, so it proves that the branding came from
    // the read.
    EXPECT_EQ(config().state().branding->colorPrimary, "#225577") << answered.dump();
  }
  http->on(Method::patch, path).reply(200, {{"detail", "Saved."}});
  http->on(Method::get, path).reply(200, {{"detail", "x"}});
  EXPECT_EQ(failureOf(repository.updateTenantBranding(json{{"business_name", "Acme"}})),
            "It may have been recorded - check the list before trying again");
  // The failed write went through the repository directly, so the state holder still has the
  // branding of the last round.
  EXPECT_EQ(config().state().branding->businessName, "Acme Bakery");
}

// Branding with images goes as a multipart form whose boundary the server can read, even though the
// caller names the bare content type.
TEST_F(BusinessConfigTest, BrandingFormKeepsItsBoundaryOnTheWire) {
  // A real server and the real transport are used here, since the boundary is written when the
  // request is sent and a scripted transport would not parse the form.
  testsupport::LoopbackServer server;
  server.patch("/api/tenant-config/branding/1/", [](const httplib::Request& request, httplib::Response& response) {
    // The fields can be found only if the server was able to split the body, which takes the
    // boundary from the Content-Type header. A form it cannot read gets a 400, and the awaited
    // call would then throw.
    const bool read = request.has_file("business_name") && request.get_file_value("business_name").content == "Acme" &&
                      request.has_file("logo");
    const bool map = request.get_header_value("Content-Type") == "application/json";
    response.status = read || map ? 200 : 400;
    response.set_content(read || map ? R"({"id":1,"business_name":"Acme"})" : R"({"detail":"unreadable form"})", "application/json");
  });
  ApiService::reset(std::make_shared<net::CurlTransport>());
  ApiEndpoints::setBaseUrl(server.url());
  TenantRepository wire;  // on the new client
  net::Multipart form;
  form.field("business_name", "Acme");
  form.fileBytes("logo", "logo.png", std::string("\x89PNG", 4), "image/png");
  const auto branding = loop.await(wire.updateTenantBranding(std::move(form)));
  EXPECT_EQ(branding.businessName, "Acme");
  const auto sent = server.requestsTo("/api/tenant-config/branding/1/");
  ASSERT_EQ(sent.size(), 1u);
  // With 0 as the start, rfind() looks at the beginning alone, so this checks that the header
  // starts with the type and a boundary.
  EXPECT_EQ(sent[0].header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u) << sent[0].header("Content-Type");
  // A map goes as JSON.
  loop.await(wire.updateTenantBranding(json{{"business_name", "Acme"}}));
  EXPECT_EQ(server.requestsTo("/api/tenant-config/branding/1/").back().header("Content-Type"), "application/json");
  // Puts the usual address and the scripted transport back, because both are shared settings and
  // the local server ends with this test.
  ApiEndpoints::setBaseUrl(ApiConfig::getBaseUrl());
  ApiService::reset(http);
}

TEST_F(BusinessConfigTest, HeadquartersAndDefaultStoreFromTheServerOrTheCopy) {
  // The copy: A inactive, B the headquarters.
  http->on(Method::get, "/api/tenant-config/stores/active/")
      .reply(200, json::array({storeJson(1, false), storeJson(2, true, true)}));
  // The server's answer is passed on as it is, with the inactive store. Offline, the same method
  // filters the copy, which is why the list below holds store 2 alone.
  ASSERT_EQ(loop.await(repository.getActiveStores()).size(), 2u);
  goOffline();
  EXPECT_EQ(loop.await(repository.getHeadquarters())->id, 2);
  EXPECT_EQ(loop.await(repository.getDefaultStore())->id, 2);
  EXPECT_EQ(idsOf(loop.await(repository.getActiveStores())), (std::vector<std::int64_t>{2}));
  goOnline();

  // Another 2xx than 200: none, the copy untouched; 200: the headquarters first in the copy.
  http->on(Method::get, "/api/tenant-config/stores/headquarters/").reply(204, json(nullptr));
  // A 204 means that there is no headquarters, so the copy is not asked, although store 2 is
  // marked as one in it.
  EXPECT_FALSE(loop.await(repository.getHeadquarters()));
  http->on(Method::get, "/api/tenant-config/stores/headquarters/").reply(200, storeJson(3, true, true));
  EXPECT_EQ(loop.await(repository.getHeadquarters())->id, 3);
  http->on(Method::get, "/api/tenant-config/stores/headquarters/").fail(net::FailureKind::connectionError);
  // The connection fails, so the copy answers. Stores 2 and 3 are both marked as headquarters
  // there, and 3 is returned because it was put in front.
  EXPECT_EQ(loop.await(repository.getHeadquarters())->id, 3);
  // The failed connection may count as being offline, so the device is marked reachable again for
  // the reads that follow.
  connectivity().markReachable();

  // An empty active list keeps the copy.
  http->on(Method::get, "/api/tenant-config/stores/active/").reply(200, json::array());
  EXPECT_TRUE(loop.await(repository.getActiveStores()).empty());

  // 404: the default store comes from the active stores; the headquarters from the copy.
  http->on(Method::get, "/api/tenant-config/stores/headquarters/").reply(404, {{"detail", "No headquarters."}});
  http->on(Method::get, "/api/tenant-config/stores/active/").reply(200, json::array({storeJson(7), storeJson(8)}));
  // This read also renews the copy with stores 7 and 8, on which the next line depends, so the two
  // must stay in this order.
  EXPECT_EQ(loop.await(repository.getDefaultStore())->id, 7);
  // Neither store in the copy is marked as headquarters, and the first of them is taken.
  EXPECT_EQ(loop.await(repository.getHeadquarters())->id, 7);
}

TEST_F(BusinessConfigTest, HeadquartersFailureWithoutACopyReachesTheStateHoldersError) {
  // The same 404 as in the test above, but with no copy to fall back on, so the server's message
  // comes through.
  http->on(Method::get, "/api/tenant-config/stores/headquarters/").reply(404, {{"detail", "No headquarters."}});
  EXPECT_EQ(failureOf(repository.getHeadquarters()), "No headquarters.");
  EXPECT_FALSE(loop.await(config().getHeadquarters()));
  EXPECT_EQ(config().state().error, "No headquarters.");
  // The failed read must not leave an empty list behind, which would look like a business without
  // stores.
  EXPECT_FALSE(config().state().stores);
}

// Offline, the active tax rates are the last list the server gave; without one the read fails rather
// than claiming the business has no taxes.
TEST_F(BusinessConfigTest, ActiveTaxRatesServeTheKeptListOrFail) {
  http->on(Method::get, "/api/tenant-config/tax-rates/active/").fail(net::FailureKind::connectionError);
  // There is no kept list yet, so the lost connection has to surface as a failure.
  EXPECT_NE(failureOf(repository.getActiveTaxRates()), "(no failure)");
  connectivity().markReachable();
  http->on(Method::get, "/api/tenant-config/tax-rates/active/")
      .reply(200, {{"results", json::array({{{"id", 1}, {"name", "VAT"}, {"rate", "16.5"}}})}});
  ASSERT_EQ(loop.await(container->read(activeTaxRatesProvider.future())).size(), 1u);
  const auto query = http->requestsTo("/api/tenant-config/tax-rates/active/").back().query;
  // The query is a list of pairs whose value may be missing, hence the optional in the pair looked
  // for. The large page is there to get the rates in a single request.
  EXPECT_NE(std::find(query.begin(), query.end(), std::pair<std::string, std::optional<std::string>>{"page_size", "1000"}),
            query.end());
  http->on(Method::get, "/api/tenant-config/tax-rates/active/").fail(net::FailureKind::connectionError);
  // The provider holds the result of its first read. Without this it would return that one, and
  // the kept list would not be tried.
  container->invalidate(activeTaxRatesProvider);
  const auto rates = loop.await(container->read(activeTaxRatesProvider.future()));
  ASSERT_EQ(rates.size(), 1u);
  EXPECT_EQ(rates[0].name, "VAT");
}

TEST_F(BusinessConfigTest, BusinessModulesAreSetUpOnceWhenTheBusinessHasNone) {
  // The fixture's sign-in sets the schema for requests but stores no session, so the provider sees
  // no current business and sends nothing.
  EXPECT_TRUE(loop.await(container->read(businessModulesProvider.future())).empty());  // no business yet
  EXPECT_TRUE(http->requestsTo("/api/tenant-config/business-modules/").empty());

  // The session must be in the store before loadStoredAuth() reads it, and flush() then lets the
  // providers take in the new business.
  storeSession(userJson(), tenantJson(1, "acme"));
  loop.await(auth().loadStoredAuth());
  container->flush();
  http->on(Method::get, "/api/tenant-config/business-modules/").reply(200, json::array());
  http->on(Method::post, "/api/tenant-config/business-modules/initialize/").reply(200, json::array());
  container->invalidate(businessModulesProvider);
  // Drops what was sent during the sign-in, so that the counts below belong to this one read.
  http->clearRequests();
  EXPECT_TRUE(loop.await(container->read(businessModulesProvider.future())).empty());
  EXPECT_EQ(http->requestsTo("/api/tenant-config/business-modules/initialize/").size(), 1u);
  // One read finds no modules, the set-up follows, and a second read fetches the result. That one
  // is empty as well, and the set-up is still not repeated.
  EXPECT_EQ(http->requestsTo("/api/tenant-config/business-modules/").size(), 2u);
}

TEST_F(BusinessConfigTest, EnsureIntegrationsLeavesTheLoadingStateAlone) {
  http->on(Method::get, "/api/tenant-config/config/1/").reply(500, {{"detail", "earlier"}});
  // Fails on purpose, to leave a message in the state that the next call could overwrite.
  loop.await(config().getTenantConfig());
  http->on(Method::get, "/api/tenant-config/integrations/").reply(500, {{"detail", "down"}});
  loop.await(config().ensureIntegrationsLoaded());
  // The integrations failed with "down", but this loader keeps that out of the shared error, so
  // the earlier message stands.
  EXPECT_EQ(config().state().error, "earlier");
  EXPECT_FALSE(config().state().isLoading);
}

TEST(ConfigurationRecords, EqualByValue) {
  // Time stamps are given: a record read without them is stamped with the time of reading.
  const json hours{{"id", 1}, {"weekday", 1}, {"created_at", "2026-01-01T08:00:00Z"}, {"updated_at", "2026-01-01T08:00:00Z"}};
  const json store{{"id", 1}, {"name", "Main"}, {"business_hours", json::array({hours})},
                   {"created_at", "2026-01-01T08:00:00Z"}, {"updated_at", "2026-01-01T10:00:00Z"}};
  json later = store;
  // The time of the last change counts in the comparison: the two stores are the same in
  // everything else.
  later["updated_at"] = "2026-01-02T10:00:00Z";
  EXPECT_EQ(StoreLocation::fromJson(store), StoreLocation::fromJson(store));
  EXPECT_NE(StoreLocation::fromJson(store), StoreLocation::fromJson(later));
  json otherHours = store;
  // Changed one level down, in the opening hours, to show that the comparison goes into the nested
  // records and not just their number.
  otherHours["business_hours"][0]["weekday"] = 2;
  EXPECT_NE(StoreLocation::fromJson(store), StoreLocation::fromJson(otherHours));
}

}  // namespace
