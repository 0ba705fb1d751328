// The business's configuration on the wire: its reads with the offline copies they keep, its writes, and
// the platform console's calls.

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/tenant_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Wire;

// Checks the requests for a business's own settings and for the platform console, in three tests:
// reads, writes and console calls. Each registers the answers its calls need and then hands a
// table of calls and expected wires to expectCases. The reads also name the storage entries that
// the answer should leave for offline use, under a prefix holding the business's schema, acme. The
// writes and the console's changes instead have a required key in common, which no call here
// passes, so it has to come from the repository side.
class TenantContractTest : public contract::ContractTest {
 protected:
  // A new fixture object is built for each of the three tests, so they do not share this
  // repository object.
  TenantRepository repository;
};

// The answers come in three shapes, and the repository has to read each: a single object, a bare
// array, and a page with results and next. Changing the shape of an answer here changes what is
// being tested, even when the wire stays the same.
TEST_F(TenantContractTest, ConfigurationReadsAndTheirOfflineCopies) {
  // One store serves the list, the headquarters and the active stores. It is both headquarters and
  // active, so it is a fitting reply to all three.
  const json store{{"id", 4}, {"name", "Main"}, {"code", "HQ"}, {"is_headquarters", true}, {"is_active", true}};
  // The configuration and the branding are read at the fixed id 1, which the calls do not take as
  // an argument. It is not the business's id, which is 7 in this test.
  answer("GET", "/api/tenant-config/config/1/", 200, {{"id", 1}});
  // The branding is stored for offline reading, and its case names the entry expected.
  answer("GET", "/api/tenant-config/branding/1/", 200, {{"id", 1}, {"primary_color", "#123456"}});
  answer("GET", "/api/tenant-config/notifications/", 200, {{"id", 1}});
  answer("GET", "/api/tenant-config/currencies/get-default/", 200, {{"id", 1}, {"currency_code", "MWK"}});
  // The schema name in this record, acme, is the same one that appears in the expected storage
  // entries.
  answer("GET", "/api/tenants/7/", 200, {{"id", 7}, {"name", "Acme"}, {"schema_name", "acme"}});
  // The null next marks the last page, which fits the single GET that the stores case expects.
  answer("GET", "/api/tenant-config/stores/", 200, {{"results", json::array({store})}, {"next", nullptr}});
  // This list is a bare array without a page around it, and its case expects a GET with no query.
  answer("GET", "/api/tenant-config/integrations/", 200,
         json::array({{{"id", 5}, {"name", "Mail"}, {"provider", "smtp"}, {"config", {{"password", "x"}}}}}));
  answer("GET", "/api/tenant-config/payment-methods/", 200, json::array({{{"id", 6}, {"name", "Cash"}}}));
  // The full list and the active list give the same row, yet they are kept under two entries, the
  // active one ending in .active. One list must not overwrite the other, because they can differ
  // in general.
  answer("GET", "/api/tenant-config/business-modules/", 200, json::array({{{"id", 1}, {"module_key", "pos"}}}));
  answer("GET", "/api/tenant-config/business-modules/active/", 200, json::array({{{"id", 1}, {"module_key", "pos"}}}));
  // The default rate is one object, while the active rates below are an array, even though both
  // hold the same rate, 16.5.
  answer("GET", "/api/tenant-config/tax-rates/default/", 200, {{"id", 3}, {"name", "VAT"}, {"rate", 16.5}});
  answer("GET", "/api/tenant-config/tax-rates/active/", 200, json::array({{{"id", 3}, {"name", "VAT"}, {"rate", 16.5}}}));
  // The headquarters answer is a single store, but its case names the same storage entry as the
  // store lists.
  answer("GET", "/api/tenant-config/stores/headquarters/", 200, store);
  answer("GET", "/api/tenant-config/stores/active/", 200, json::array({store}));

  using Keys = std::set<std::string>;
  // The fourth member of a case, where given, is the set of storage entries expected for it. The
  // stores, headquarters and active stores cases share tenant_config.stores, whereas the two
  // module cases have an entry each. Queries differ by list: stores are fetched with page and
  // page_size, currencies and tax rates with page_size alone, and active stores with no query. The
  // flag of getBusinessModules picks the path, so true reads business-modules/active/ and adds no
  // filter to the query.
  expectCases({
      {"configuration", [&]() -> async::Task<void> { co_await repository.getTenantConfig(); },
       {{"GET", "/api/tenant-config/config/1/"}}, Keys{}},
      {"branding", [&]() -> async::Task<void> { co_await repository.getTenantBranding(); },
       {{"GET", "/api/tenant-config/branding/1/"}}, Keys{"offline.cache.acme:tenant_config.branding"}},
      {"notification settings", [&]() -> async::Task<void> { co_await repository.getNotificationConfig(); },
       {{"GET", "/api/tenant-config/notifications/"}}, Keys{}},
      {"default currency", [&]() -> async::Task<void> { co_await repository.getDefaultCurrency(); },
       {{"GET", "/api/tenant-config/currencies/get-default/"}}},
      {"business record", [&]() -> async::Task<void> { co_await repository.getTenantById(7); },
       {{"GET", "/api/tenants/7/"}}},
      {"currencies", [&]() -> async::Task<void> { co_await repository.getCurrencies(); },
       {{"GET", "/api/tenant-config/currencies/", {"page_size"}}}},
      {"tax rates", [&]() -> async::Task<void> { co_await repository.getTaxRates(); },
       {{"GET", "/api/tenant-config/tax-rates/", {"page_size"}}}},
      {"stores", [&]() -> async::Task<void> { co_await repository.getStores(); },
       {{"GET", "/api/tenant-config/stores/", {"page", "page_size"}}}, Keys{"offline.cache.acme:tenant_config.stores"}},
      {"integrations", [&]() -> async::Task<void> { co_await repository.getIntegrations(); },
       {{"GET", "/api/tenant-config/integrations/"}}, Keys{"offline.cache.acme:tenant_config.integrations"}},
      {"payment methods", [&]() -> async::Task<void> { co_await repository.getPaymentMethods(); },
       {{"GET", "/api/tenant-config/payment-methods/", {"page_size"}}},
       Keys{"offline.cache.acme:tenant_config.payment_methods"}},
      {"modules", [&]() -> async::Task<void> { co_await repository.getBusinessModules(false); },
       {{"GET", "/api/tenant-config/business-modules/", {"page_size"}}},
       Keys{"offline.cache.acme:tenant_config.business_modules"}},
      {"active modules", [&]() -> async::Task<void> { co_await repository.getBusinessModules(true); },
       {{"GET", "/api/tenant-config/business-modules/active/", {"page_size"}}},
       Keys{"offline.cache.acme:tenant_config.business_modules.active"}},
      {"default tax rate", [&]() -> async::Task<void> { co_await repository.getDefaultTaxRate(); },
       {{"GET", "/api/tenant-config/tax-rates/default/"}}},
      {"active tax rates", [&]() -> async::Task<void> { co_await repository.getActiveTaxRates(); },
       {{"GET", "/api/tenant-config/tax-rates/active/", {"page_size"}}},
       Keys{"offline.cache.acme:tenant_config.tax_rates.active"}},
      {"headquarters", [&]() -> async::Task<void> { co_await repository.getHeadquarters(); },
       {{"GET", "/api/tenant-config/stores/headquarters/"}}, Keys{"offline.cache.acme:tenant_config.stores"}},
      {"active stores", [&]() -> async::Task<void> { co_await repository.getActiveStores(); },
       {{"GET", "/api/tenant-config/stores/active/"}}, Keys{"offline.cache.acme:tenant_config.stores"}},
  });
}

// Each write is expected as one request with a key, whether or not it has a body. Answers are
// registered by method and path, so a path may appear twice, as stores/3/ does for its update and
// its delete.
TEST_F(TenantContractTest, ConfigurationWrites) {
  // A plain record that answers the creates and updates of tax rates, stores, integrations and
  // payment methods. Its id, 3, is the one the update and delete paths use.
  const json record{{"id", 3}, {"name", "Thing"}};
  // Updates use PATCH with just the changed field in the body, so a case that sends business_name
  // expects that one name and no others.
  answer("PATCH", "/api/tenant-config/config/1/", 200, {{"id", 1}});
  answer("PATCH", "/api/tenant-config/branding/1/", 200, {{"id", 1}});
  answer("PATCH", "/api/tenant-config/notifications/", 200, {{"id", 1}});
  answer("POST", "/api/tenant-config/currencies/", 201, {{"id", 2}, {"currency_code", "ZAR"}});
  // A currency is addressed by its code and not by its id: the record has id 2, but the path ends
  // in ZAR.
  answer("PATCH", "/api/tenant-config/currencies/ZAR/", 200, {{"id", 2}, {"currency_code", "ZAR"}});
  answer("POST", "/api/tenant-config/tax-rates/", 201, record);
  answer("PATCH", "/api/tenant-config/tax-rates/3/", 200, record);
  answer("POST", "/api/tenant-config/stores/", 201, record);
  answer("PATCH", "/api/tenant-config/stores/3/", 200, record);
  // The reply has status 204 and no content, so the repository has to accept a delete that returns
  // no record.
  answer("DELETE", "/api/tenant-config/stores/3/", 204, nullptr);
  answer("POST", "/api/tenant-config/integrations/", 201, record);
  answer("PATCH", "/api/tenant-config/integrations/3/", 200, record);
  answer("POST", "/api/tenant-config/payment-methods/", 201, record);
  answer("PATCH", "/api/tenant-config/payment-methods/3/", 200, record);
  answer("DELETE", "/api/tenant-config/payment-methods/3/", 204, nullptr);
  // Setting up the modules answers a list, here an empty one, which the call must accept as a
  // success.
  answer("POST", "/api/tenant-config/business-modules/initialize/", 200, json::array());
  // The business record lives under /api/tenants/ and not under /api/tenant-config/ like the other
  // answers in this test.
  answer("PATCH", "/api/tenants/7/", 200, {{"id", 7}, {"name", "Acme"}, {"schema_name", "acme"}});

  using Keys = std::set<std::string>;
  // Builds a body with one field, so changes("symbol") gives {"symbol": "x"}. The value is a
  // filler, as the wires compare field names. The doubled braces are what make it an object and
  // not an array of two strings.
  const auto changes = [](const char* key) { return json{{key, "x"}}; };
  // Actions without data are expected as a POST with an empty body, the meaning being in the path:
  // setDefaultTaxRate(3) goes to tax-rates/3/set_default/. Two calls map less directly.
  // setDefaultStore(3) ends in set_as_headquarters, and setBusinessModuleEnabled turns its flag
  // into the path, with true giving pos/enable/ and false giving pos/disable/. Ids are numbers
  // here except in updateTenantById, which takes its id as text.
  expectCases({
      {"configuration", [&]() -> async::Task<void> { co_await repository.updateTenantConfig(changes("business_name")); },
       {{"PATCH", "/api/tenant-config/config/1/", {}, {"business_name"}, contract::Key::required}}, Keys{}},
      {"branding as a form",
       [&]() -> async::Task<void> {
         // Branding is sent as a multipart form, unlike the JSON bodies around it. The form is
         // created inside the coroutine, so each run starts with a fresh one.
         net::Multipart form;
         // The wire lists form fields by name in the same way as JSON fields, so primary_color is
         // expected just as it would be in a JSON body.
         form.field("primary_color", "#654321");
         // The form is handed over by move and must not be used after this call.
         co_await repository.updateTenantBranding(std::move(form));
       },
       {{"PATCH", "/api/tenant-config/branding/1/", {}, {"primary_color"}, contract::Key::required}}},
      {"notification settings",
       [&]() -> async::Task<void> { co_await repository.updateNotificationConfig(changes("smtp_host")); },
       {{"PATCH", "/api/tenant-config/notifications/", {}, {"smtp_host"}, contract::Key::required}}},
      {"test e-mail", [&]() -> async::Task<void> { co_await repository.testEmailConfig(); },
       {{"POST", "/api/tenant-config/notifications/test_email/", {}, {}, contract::Key::required}}},
      {"currency create", [&]() -> async::Task<void> { co_await repository.createCurrency(changes("currency_code")); },
       {{"POST", "/api/tenant-config/currencies/", {}, {"currency_code"}, contract::Key::required}}},
      {"currency update", [&]() -> async::Task<void> { co_await repository.updateCurrency("ZAR", changes("symbol")); },
       {{"PATCH", "/api/tenant-config/currencies/ZAR/", {}, {"symbol"}, contract::Key::required}}},
      {"default currency", [&]() -> async::Task<void> { co_await repository.setDefaultCurrency("ZAR"); },
       {{"POST", "/api/tenant-config/currencies/ZAR/set_default/", {}, {}, contract::Key::required}}},
      {"tax rate create", [&]() -> async::Task<void> { co_await repository.createTaxRate(changes("name")); },
       {{"POST", "/api/tenant-config/tax-rates/", {}, {"name"}, contract::Key::required}}},
      {"tax rate update", [&]() -> async::Task<void> { co_await repository.updateTaxRate(3, changes("name")); },
       {{"PATCH", "/api/tenant-config/tax-rates/3/", {}, {"name"}, contract::Key::required}}},
      {"default tax rate", [&]() -> async::Task<void> { co_await repository.setDefaultTaxRate(3); },
       {{"POST", "/api/tenant-config/tax-rates/3/set_default/", {}, {}, contract::Key::required}}},
      {"store create", [&]() -> async::Task<void> { co_await repository.createStore(changes("name")); },
       {{"POST", "/api/tenant-config/stores/", {}, {"name"}, contract::Key::required}}},
      {"store update", [&]() -> async::Task<void> { co_await repository.updateStore(3, changes("name")); },
       {{"PATCH", "/api/tenant-config/stores/3/", {}, {"name"}, contract::Key::required}}},
      {"store delete", [&]() -> async::Task<void> { co_await repository.deleteStore(3); },
       {{"DELETE", "/api/tenant-config/stores/3/", {}, {}, contract::Key::required}}},
      {"headquarters", [&]() -> async::Task<void> { co_await repository.setDefaultStore(3); },
       {{"POST", "/api/tenant-config/stores/3/set_as_headquarters/", {}, {}, contract::Key::required}}},
      {"integration create", [&]() -> async::Task<void> { co_await repository.createIntegration(changes("provider")); },
       {{"POST", "/api/tenant-config/integrations/", {}, {"provider"}, contract::Key::required}}},
      {"integration update", [&]() -> async::Task<void> { co_await repository.updateIntegration(3, changes("name")); },
       {{"PATCH", "/api/tenant-config/integrations/3/", {}, {"name"}, contract::Key::required}}},
      {"integration test", [&]() -> async::Task<void> { co_await repository.testIntegration(3); },
       {{"POST", "/api/tenant-config/integrations/3/test_connection/", {}, {}, contract::Key::required}}},
      {"payment method create", [&]() -> async::Task<void> { co_await repository.createPaymentMethod(changes("name")); },
       {{"POST", "/api/tenant-config/payment-methods/", {}, {"name"}, contract::Key::required}}},
      {"payment method update",
       [&]() -> async::Task<void> { co_await repository.updatePaymentMethod(3, changes("name")); },
       {{"PATCH", "/api/tenant-config/payment-methods/3/", {}, {"name"}, contract::Key::required}}},
      {"payment method delete", [&]() -> async::Task<void> { co_await repository.deletePaymentMethod(3); },
       {{"DELETE", "/api/tenant-config/payment-methods/3/", {}, {}, contract::Key::required}}},
      {"default payment method", [&]() -> async::Task<void> { co_await repository.setDefaultPaymentMethod(3); },
       {{"POST", "/api/tenant-config/payment-methods/3/set_default/", {}, {}, contract::Key::required}}},
      {"module on", [&]() -> async::Task<void> { co_await repository.setBusinessModuleEnabled("pos", true); },
       {{"POST", "/api/tenant-config/business-modules/pos/enable/", {}, {}, contract::Key::required}}},
      {"module off", [&]() -> async::Task<void> { co_await repository.setBusinessModuleEnabled("pos", false); },
       {{"POST", "/api/tenant-config/business-modules/pos/disable/", {}, {}, contract::Key::required}}},
      {"modules set up", [&]() -> async::Task<void> { co_await repository.initializeBusinessModules(); },
       {{"POST", "/api/tenant-config/business-modules/initialize/", {}, {}, contract::Key::required}}},
      {"business record", [&]() -> async::Task<void> { co_await repository.updateTenantById("7", changes("name")); },
       {{"PATCH", "/api/tenants/7/", {}, {"name"}, contract::Key::required}}},
  });
}

// Covers the calls that act across businesses. Reads name no key, while each POST, PATCH and
// DELETE requires one. Business ids are passed as text, such as "7", and user and payment method
// ids as numbers, but both end up as plain path segments.
TEST_F(TenantContractTest, PlatformConsoleCalls) {
  // The same record answers the list, the full configuration, and the deactivate and reactivate
  // actions.
  const json tenant{{"id", 7}, {"name", "Acme"}, {"schema_name", "acme"}};
  // One page with one row, shared by the platform users, groups and payment methods. Its null next
  // means the lists end after the first GET.
  const json oneRow{{"results", json::array({{{"id", 1}, {"name", "Row"}}})}, {"next", nullptr}, {"count", 1}};
  // The answer is for the GET alone. Marking notifications as read posts to the same path and is
  // told apart by its method and its as_of body field.
  answer("GET", "/api/tenants/platform-notifications/", 200, {{"unread_count", 0}, {"results", json::array()}});
  answer("GET", "/api/tenants/platform-summary/", 200, {{"tenants", 1}});
  answer("GET", "/api/tenants/", 200, {{"results", json::array({tenant})}, {"next", nullptr}, {"count", 1}});
  // The full configuration wraps the business in a tenant field, unlike the actions below, which
  // answer the bare record.
  answer("GET", "/api/tenants/7/full_config/", 200, {{"tenant", tenant}});
  answer("POST", "/api/tenants/7/deactivate/", 200, tenant);
  answer("POST", "/api/tenants/7/reactivate/", 200, tenant);
  // Adding a domain answers the domain and not the business it was added to.
  answer("POST", "/api/tenants/7/add_domain/", 201, {{"domain", "shop.example.com"}});
  answer("GET", "/api/tenants/platform-users/", 200, oneRow);
  answer("GET", "/api/tenants/platform-groups/", 200, oneRow);
  answer("GET", "/api/tenants/platform-payment-methods/", 200, oneRow);
  // The create answers id 2, which is the id that the later update, default, activate and
  // deactivate cases use.
  answer("POST", "/api/tenants/platform-payment-methods/", 201, {{"id", 2}});

  // The lambda captures this list by reference, so it must stay alive until expectCases returns.
  // It is sent as a single field, group_ids.
  const std::vector<std::int64_t> groups{1, 2};
  // Shared by the create and the update of a collection method, which therefore expect the same
  // body, name, and differ in method and path.
  const json bank{{"name", "Bank"}};
  // The first argument of getPlatformActivity becomes the path segment. An offset of 20 with the
  // search "bo" gives both query names, while an empty search is left out and an offset of 0 is
  // still sent. Three deletes carry a body: the two force deletes repeat the schema name or the
  // e-mail as a confirmation, and the domain removal names its domain. The default action is
  // spelled set-default here, with a hyphen, but set_default under the tenant configuration, so
  // the two paths cannot be built by one rule.
  expectCases({
      {"activity feed", [&]() -> async::Task<void> { co_await repository.getPlatformActivity("platform-audit", false, 20, "bo"); },
       {{"GET", "/api/tenants/platform-audit/", {"offset", "search"}}}},
      {"business feed",
       [&]() -> async::Task<void> { co_await repository.getPlatformActivity("business-announcements", true, 0, ""); },
       {{"GET", "/api/tenants/business-announcements/", {"offset"}}}},
      {"notifications", [&]() -> async::Task<void> { co_await repository.getPlatformNotifications(40); },
       {{"GET", "/api/tenants/platform-notifications/", {"offset"}}}},
      {"notifications read", [&]() -> async::Task<void> { co_await repository.markPlatformNotificationsRead("2026-12-27T10:00:00Z"); },
       {{"POST", "/api/tenants/platform-notifications/", {}, {"as_of"}, contract::Key::required}}},
      {"announcement", [&]() -> async::Task<void> { co_await repository.publishPlatformAnnouncement("Hello", "All well"); },
       {{"POST", "/api/tenants/platform-announcements/", {}, {"message", "title"}, contract::Key::required}}},
      {"announcement withdrawn", [&]() -> async::Task<void> { co_await repository.withdrawPlatformAnnouncement(8); },
       {{"POST", "/api/tenants/platform-announcements/8/withdraw/", {}, {}, contract::Key::required}}},
      {"summary", [&]() -> async::Task<void> { co_await repository.getPlatformSummary(); },
       {{"GET", "/api/tenants/platform-summary/"}}},
      {"businesses", [&]() -> async::Task<void> { co_await repository.getAllTenants(); },
       {{"GET", "/api/tenants/", {"page", "page_size"}}}},
      {"full configuration", [&]() -> async::Task<void> { co_await repository.getTenantFullConfigById("7"); },
       {{"GET", "/api/tenants/7/full_config/"}}},
      {"deactivate", [&]() -> async::Task<void> { co_await repository.deactivateTenant("7"); },
       {{"POST", "/api/tenants/7/deactivate/", {}, {}, contract::Key::required}}},
      {"reactivate", [&]() -> async::Task<void> { co_await repository.reactivateTenant("7"); },
       {{"POST", "/api/tenants/7/reactivate/", {}, {}, contract::Key::required}}},
      {"force delete", [&]() -> async::Task<void> { co_await repository.forceDeleteTenant("7", "acme"); },
       {{"DELETE", "/api/tenants/7/force-delete/", {}, {"confirm_schema_name"}, contract::Key::required}}},
      {"add domain", [&]() -> async::Task<void> { co_await repository.addDomainToTenant("7", "shop.example.com", true); },
       {{"POST", "/api/tenants/7/add_domain/", {}, {"domain", "is_primary"}, contract::Key::required}}},
      {"remove domain", [&]() -> async::Task<void> { co_await repository.removeDomainFromTenant("7", "shop.example.com"); },
       {{"DELETE", "/api/tenants/7/remove_domain/", {}, {"domain"}, contract::Key::required}}},
      {"set up configuration", [&]() -> async::Task<void> { co_await repository.initializeTenantConfigsById("7"); },
       {{"POST", "/api/tenants/7/initialize_configs/", {}, {}, contract::Key::required}}},
      {"platform users", [&]() -> async::Task<void> { co_await repository.getPlatformUsers(); },
       {{"GET", "/api/tenants/platform-users/", {"page", "page_size"}}}},
      {"platform groups", [&]() -> async::Task<void> { co_await repository.getPlatformGroups(); },
       {{"GET", "/api/tenants/platform-groups/", {"page", "page_size"}}}},
      {"user deactivate", [&]() -> async::Task<void> { co_await repository.deactivatePlatformUser(4); },
       {{"POST", "/api/tenants/platform-users/4/deactivate/", {}, {}, contract::Key::required}}},
      {"user reactivate", [&]() -> async::Task<void> { co_await repository.reactivatePlatformUser(4); },
       {{"POST", "/api/tenants/platform-users/4/reactivate/", {}, {}, contract::Key::required}}},
      {"user groups", [&]() -> async::Task<void> { co_await repository.updatePlatformUserGroups(4, groups); },
       {{"PATCH", "/api/tenants/platform-users/4/groups/", {}, {"group_ids"}, contract::Key::required}}},
      {"user force delete", [&]() -> async::Task<void> { co_await repository.forceDeletePlatformUser(4, "bo@example.com"); },
       {{"DELETE", "/api/tenants/platform-users/4/force-delete/", {}, {"confirm_email"}, contract::Key::required}}},
      {"collection methods", [&]() -> async::Task<void> { co_await repository.getPlatformPaymentMethods(); },
       {{"GET", "/api/tenants/platform-payment-methods/", {"page", "page_size"}}}},
      {"collection method create",
       [&]() -> async::Task<void> { co_await repository.createPlatformPaymentMethod(bank); },
       {{"POST", "/api/tenants/platform-payment-methods/", {}, {"name"}, contract::Key::required}}},
      {"collection method update",
       [&]() -> async::Task<void> { co_await repository.updatePlatformPaymentMethod(2, bank); },
       {{"PATCH", "/api/tenants/platform-payment-methods/2/", {}, {"name"}, contract::Key::required}}},
      {"collection method default", [&]() -> async::Task<void> { co_await repository.setDefaultPlatformPaymentMethod(2); },
       {{"POST", "/api/tenants/platform-payment-methods/2/set-default/", {}, {}, contract::Key::required}}},
      {"collection method on", [&]() -> async::Task<void> { co_await repository.activatePlatformPaymentMethod(2); },
       {{"POST", "/api/tenants/platform-payment-methods/2/activate/", {}, {}, contract::Key::required}}},
      {"collection method off", [&]() -> async::Task<void> { co_await repository.deactivatePlatformPaymentMethod(2); },
       {{"POST", "/api/tenants/platform-payment-methods/2/deactivate/", {}, {}, contract::Key::required}}},
  });
}

}  // namespace
