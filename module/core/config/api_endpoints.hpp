#pragma once
// Paths of the REST server's endpoints.
//
// Server paths begin with "/api/", name the module and the resource, and end with "/". Record identifiers
// are inserted in decimal (negative identifiers of records made offline included); currency codes,
// business identifiers, provider names and actions are inserted as given.
//
// Two forms: the relative builders return the server path ("/api/orders/invoices/12/pay-from-deposit/"),
// which the HTTP client joins to its base address; the absolute builders return `getUrl` of the path, a
// full address that the HTTP client sends unchanged.

#include <cstdint>
#include <string>
#include <string_view>

class ApiEndpoints {
 public:
  using Id = std::int64_t;

  // The base address for the process, as last given to `setBaseUrl` (before the first call, the
  // configured address of `ApiConfig::getBaseUrl`).
  static const std::string& baseUrl();
  // Keeps the address, with exactly one trailing "/" removed when it ends with one.
  static void setBaseUrl(std::string_view address);
  // `baseUrl` followed directly by the path, which begins with "/".
  static std::string getUrl(std::string_view path);

  // Relative builders.
  static std::string currentSupplierRfqDecline(Id id);
  static std::string currentSupplierPurchaseOrderReject(Id id);
  static std::string currentSupplierPurchaseOrderConfirm(Id id);
  static std::string currentCustomerQuotationReject(Id id);
  static std::string currentCustomerQuotationAccept(Id id);
  static std::string purchaseOrderReject(Id id);
  static std::string purchaseOrderConfirm(Id id);
  static std::string invoicePayFromDeposit(Id id);
  // The actions in use: "convert-to-order", "convert-to-invoice", "cancel", "reject", "accept", "mark-sent".
  static std::string quotationAction(Id id, std::string_view action);
  static std::string salesExchangeComplete(Id id);
  static std::string customerDepositCancel(Id id);
  static std::string customerDepositRefund(Id id);
  static std::string rbacRemoveUserFromBusiness(Id id);
  // One user's access in the business.
  static std::string rbacUserPermission(Id id);
  // The report identifier percent-encoded, so that it stays one path segment.
  static std::string runReport(std::string_view reportId);
  static std::string socialAuthStart(std::string_view provider);

  // Absolute builders: currencies.
  static std::string defaultCurrency();
  static std::string currencyDetail(std::string_view code);
  static std::string setDefaultCurrency(std::string_view code);

  // Absolute builders: tax rates.
  static std::string defaultTaxRate();
  static std::string activeTaxRates();
  static std::string taxRateDetail(Id id);
  static std::string setDefaultTaxRate(Id id);

  // Absolute builders: stores.
  static std::string defaultStore();
  static std::string activeStores();
  static std::string storeDetail(Id id);
  static std::string setDefaultStore(Id id);

  // Absolute builders: integrations.
  static std::string integrationDetail(Id id);
  static std::string testIntegration(Id id);

  // Absolute builders: payment methods.
  static std::string paymentMethodDetail(Id id);
  static std::string setDefaultPaymentMethod(Id id);

  // Absolute builders: registers and the revenue authority's e-invoicing.
  static std::string pingRegisterMraEis(Id registerId);
  static std::string registerMraEisUnblockStatus(Id registerId);
  static std::string registerMraEisTinAuthorizationRequirement(Id registerId);

  // Absolute builders: businesses and the platform console (business identifiers are texts).
  static std::string tenantDetail(std::string_view tenantId);
  static std::string tenantFullConfigById(std::string_view tenantId);
  static std::string tenantInitializeConfigsById(std::string_view tenantId);
  static std::string tenantAddDomain(std::string_view tenantId);
  static std::string tenantRemoveDomain(std::string_view tenantId);
  static std::string tenantDeactivate(std::string_view tenantId);
  static std::string tenantReactivate(std::string_view tenantId);
  static std::string tenantForceDelete(std::string_view tenantId);
  static std::string tenantPlatformSummary();
  static std::string tenantPlatformUsers();
  static std::string tenantPlatformUserDeactivate(Id userId);
  static std::string tenantPlatformUserReactivate(Id userId);
  static std::string tenantPlatformUserForceDelete(Id userId);
  static std::string tenantPlatformUserGroups(Id userId);
  static std::string tenantPlatformGroups();
  static std::string tenantPlatformPaymentMethods();
  static std::string tenantPlatformPaymentMethodSetDefault(Id id);
  static std::string tenantPlatformPaymentMethodActivate(Id id);
  static std::string tenantPlatformPaymentMethodDeactivate(Id id);
};
