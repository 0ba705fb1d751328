#include "core/config/api_endpoints.hpp"

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "core/config/api_config.hpp"

namespace {

class ApiEndpointsTest : public testing::Test {
 protected:
  void SetUp() override { ApiEndpoints::setBaseUrl("https://server.test"); }
  void TearDown() override { ApiEndpoints::setBaseUrl(ApiConfig::getBaseUrl()); }
};

TEST_F(ApiEndpointsTest, BaseUrlLosesExactlyOneTrailingSlash) {
  ApiEndpoints::setBaseUrl("https://a.test/");
  EXPECT_EQ(ApiEndpoints::baseUrl(), "https://a.test");
  EXPECT_EQ(ApiEndpoints::getUrl("/api/x/"), "https://a.test/api/x/");
  ApiEndpoints::setBaseUrl("https://a.test//");
  EXPECT_EQ(ApiEndpoints::baseUrl(), "https://a.test/");
  EXPECT_EQ(ApiEndpoints::getUrl("/api/x/"), "https://a.test//api/x/");
  ApiEndpoints::setBaseUrl("https://a.test");
  EXPECT_EQ(ApiEndpoints::getUrl("/api/x/"), "https://a.test/api/x/");
}

TEST_F(ApiEndpointsTest, RelativeBuilders) {
  using E = ApiEndpoints;
  const std::pair<std::string, const char*> cases[] = {
      {E::currentSupplierRfqDecline(4), "/api/purchases/suppliers/me/rfqs/4/decline/"},
      {E::currentSupplierPurchaseOrderReject(4), "/api/purchases/suppliers/me/purchase_orders/4/reject/"},
      {E::currentSupplierPurchaseOrderConfirm(4), "/api/purchases/suppliers/me/purchase_orders/4/confirm/"},
      {E::currentCustomerQuotationReject(5), "/api/customers/customers/me/quotations/5/reject/"},
      {E::currentCustomerQuotationAccept(5), "/api/customers/customers/me/quotations/5/accept/"},
      {E::purchaseOrderReject(6), "/api/purchases/purchase-orders/6/reject/"},
      {E::purchaseOrderConfirm(6), "/api/purchases/purchase-orders/6/confirm/"},
      {E::invoicePayFromDeposit(7), "/api/orders/invoices/7/pay-from-deposit/"},
      {E::quotationAction(8, "convert-to-invoice"), "/api/orders/quotations/8/convert-to-invoice/"},
      {E::salesExchangeComplete(9), "/api/orders/exchanges/9/complete/"},
      {E::customerDepositCancel(10), "/api/orders/customer-deposits/10/cancel/"},
      {E::customerDepositRefund(10), "/api/orders/customer-deposits/10/refund/"},
      {E::rbacRemoveUserFromBusiness(11), "/api/rbac/users/11/remove-from-business/"},
      {E::rbacUserPermission(12), "/api/rbac/user-permissions/12/"},
      {E::socialAuthStart("google"), "/api/auth/social/google/start/"},
      {E::runReport("sales_summary"), "/api/reports/run/sales_summary/"},
      {E::runReport("stock/by warehouse"), "/api/reports/run/stock%2Fby%20warehouse/"},
      {E::runReport("a&b?c=d#é"), "/api/reports/run/a%26b%3Fc%3Dd%23%C3%A9/"},
      {E::runReport("keep-_.!~*'()"), "/api/reports/run/keep-_.!~*'()/"},
      {E::purchaseOrderConfirm(-1700000000123456), "/api/purchases/purchase-orders/-1700000000123456/confirm/"},
  };
  for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

TEST_F(ApiEndpointsTest, AbsoluteBuildersJoinTheBaseUrl) {
  using E = ApiEndpoints;
  const std::pair<std::string, const char*> cases[] = {
      {E::defaultCurrency(), "/api/tenant-config/currencies/get-default/"},
      {E::currencyDetail("MWK"), "/api/tenant-config/currencies/MWK/"},
      {E::setDefaultCurrency("USD"), "/api/tenant-config/currencies/USD/set_default/"},
      {E::defaultTaxRate(), "/api/tenant-config/tax-rates/default/"},
      {E::activeTaxRates(), "/api/tenant-config/tax-rates/active/"},
      {E::taxRateDetail(3), "/api/tenant-config/tax-rates/3/"},
      {E::setDefaultTaxRate(3), "/api/tenant-config/tax-rates/3/set_default/"},
      {E::defaultStore(), "/api/tenant-config/stores/headquarters/"},
      {E::activeStores(), "/api/tenant-config/stores/active/"},
      {E::storeDetail(2), "/api/tenant-config/stores/2/"},
      {E::setDefaultStore(2), "/api/tenant-config/stores/2/set_as_headquarters/"},
      {E::integrationDetail(5), "/api/tenant-config/integrations/5/"},
      {E::testIntegration(5), "/api/tenant-config/integrations/5/test_connection/"},
      {E::paymentMethodDetail(6), "/api/tenant-config/payment-methods/6/"},
      {E::setDefaultPaymentMethod(6), "/api/tenant-config/payment-methods/6/set_default/"},
      {E::pingRegisterMraEis(7), "/api/pos-sessions/registers/7/mra-eis-ping/"},
      {E::registerMraEisUnblockStatus(7), "/api/pos-sessions/registers/7/mra-eis-unblock-status/"},
      {E::registerMraEisTinAuthorizationRequirement(7),
       "/api/pos-sessions/registers/7/mra-eis-tin-authorization-requirement/"},
      {E::tenantDetail("t-1"), "/api/tenants/t-1/"},
      {E::tenantFullConfigById("t-1"), "/api/tenants/t-1/full_config/"},
      {E::tenantInitializeConfigsById("t-1"), "/api/tenants/t-1/initialize_configs/"},
      {E::tenantAddDomain("t-1"), "/api/tenants/t-1/add_domain/"},
      {E::tenantRemoveDomain("t-1"), "/api/tenants/t-1/remove_domain/"},
      {E::tenantDeactivate("t-1"), "/api/tenants/t-1/deactivate/"},
      {E::tenantReactivate("t-1"), "/api/tenants/t-1/reactivate/"},
      {E::tenantForceDelete("t-1"), "/api/tenants/t-1/force-delete/"},
      {E::tenantPlatformSummary(), "/api/tenants/platform-summary/"},
      {E::tenantPlatformUsers(), "/api/tenants/platform-users/"},
      {E::tenantPlatformUserDeactivate(8), "/api/tenants/platform-users/8/deactivate/"},
      {E::tenantPlatformUserReactivate(8), "/api/tenants/platform-users/8/reactivate/"},
      {E::tenantPlatformUserForceDelete(8), "/api/tenants/platform-users/8/force-delete/"},
      {E::tenantPlatformUserGroups(8), "/api/tenants/platform-users/8/groups/"},
      {E::tenantPlatformGroups(), "/api/tenants/platform-groups/"},
      {E::tenantPlatformPaymentMethods(), "/api/tenants/platform-payment-methods/"},
      {E::tenantPlatformPaymentMethodSetDefault(9), "/api/tenants/platform-payment-methods/9/set-default/"},
      {E::tenantPlatformPaymentMethodActivate(9), "/api/tenants/platform-payment-methods/9/activate/"},
      {E::tenantPlatformPaymentMethodDeactivate(9), "/api/tenants/platform-payment-methods/9/deactivate/"},
  };
  for (const auto& [built, path] : cases) EXPECT_EQ(built, std::string("https://server.test") + path);
}

TEST(ApiConfig, EnvironmentOverridesTheBuiltInAddress) {
  unsetenv("TAVRIN_API_BASE_URL");
  EXPECT_EQ(ApiConfig::getBaseUrl(), TAVRIN_API_BASE_URL);
  setenv("TAVRIN_API_BASE_URL", " http://127.0.0.1:8000 ", 1);
  EXPECT_EQ(ApiConfig::getBaseUrl(), "http://127.0.0.1:8000");
  setenv("TAVRIN_API_BASE_URL", "  ", 1);
  EXPECT_EQ(ApiConfig::getBaseUrl(), TAVRIN_API_BASE_URL);
  unsetenv("TAVRIN_API_BASE_URL");
  EXPECT_EQ(ApiConfig::builtInBaseUrl(), TAVRIN_API_BASE_URL);
}

}  // namespace
