/*
 * Builds server addresses as text and sends nothing. Two small joiners put an identifier or a text
 * between a fixed prefix and suffix; the first group of builders returns that path as it is, and
 * the rest pass it through `getUrl`, which puts the base address in front. The base address is one
 * string shared by the whole process, so `setBaseUrl` has to run before absolute addresses are
 * built: a finished string keeps the base it was made with.
 */
#include "core/config/api_endpoints.hpp"

#include <fmt/format.h>

#include "core/config/api_config.hpp"
#include "core/utils/text.hpp"

namespace {

// Paths bring their own leading "/", so one left at the end of the base would be doubled. Just one
// is removed: "host/" becomes "host", but "host//" becomes "host/". The empty check comes first
// because `back()` needs at least one character.
std::string withoutOneTrailingSlash(std::string_view address) {
  if (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return std::string(address);
}

// A static local is set up at the first call, so the configuration is read once and later changes
// to the environment go unnoticed. The reference is writable, and `setBaseUrl` assigns through it.
std::string& storedBaseUrl() {
  static std::string address = withoutOneTrailingSlash(ApiConfig::getBaseUrl());
  return address;
}

// "/api/<prefix><id><suffix>", the identifier in decimal.
std::string idPath(std::string_view prefix, ApiEndpoints::Id id, std::string_view suffix = "/") {
  // Nothing is put between the parts, so the prefix must end with "/":
  // "/api/rbac/user-permissions/" with 12 and the default suffix gives
  // "/api/rbac/user-permissions/12/".
  return fmt::format("{}{}{}", prefix, id, suffix);
}

// The text goes in unencoded; a caller whose text may hold "/", "?" or spaces has to encode it
// first, as `runReport` does.
std::string textPath(std::string_view prefix, std::string_view text, std::string_view suffix = "/") {
  return fmt::format("{}{}{}", prefix, text, suffix);
}

}  // namespace

// The text behind this reference changes with the next `setBaseUrl`; copy it to keep the present
// address.
const std::string& ApiEndpoints::baseUrl() { return storedBaseUrl(); }

// The shortened copy is complete before the stored string is overwritten, so `address` may itself
// be a view of `baseUrl()`. Surrounding blanks are kept, unlike those of the configured address.
void ApiEndpoints::setBaseUrl(std::string_view address) { storedBaseUrl() = withoutOneTrailingSlash(address); }

std::string ApiEndpoints::getUrl(std::string_view path) { return baseUrl() + std::string(path); }

std::string ApiEndpoints::currentSupplierRfqDecline(Id id) {
  return idPath("/api/purchases/suppliers/me/rfqs/", id, "/decline/");
}
std::string ApiEndpoints::currentSupplierPurchaseOrderReject(Id id) {
  return idPath("/api/purchases/suppliers/me/purchase_orders/", id, "/reject/");
}
std::string ApiEndpoints::currentSupplierPurchaseOrderConfirm(Id id) {
  return idPath("/api/purchases/suppliers/me/purchase_orders/", id, "/confirm/");
}
std::string ApiEndpoints::currentCustomerQuotationReject(Id id) {
  return idPath("/api/customers/customers/me/quotations/", id, "/reject/");
}
std::string ApiEndpoints::currentCustomerQuotationAccept(Id id) {
  return idPath("/api/customers/customers/me/quotations/", id, "/accept/");
}
// A separate route from `currentSupplierPurchaseOrderReject`, and spelled differently:
// "purchase-orders" here, "purchase_orders" under "suppliers/me". The two spellings are not
// interchangeable.
std::string ApiEndpoints::purchaseOrderReject(Id id) { return idPath("/api/purchases/purchase-orders/", id, "/reject/"); }
std::string ApiEndpoints::purchaseOrderConfirm(Id id) {
  return idPath("/api/purchases/purchase-orders/", id, "/confirm/");
}
std::string ApiEndpoints::invoicePayFromDeposit(Id id) {
  return idPath("/api/orders/invoices/", id, "/pay-from-deposit/");
}
// The action becomes a path segment without being checked against a list: 7 with "cancel" gives
// "/api/orders/quotations/7/cancel/".
std::string ApiEndpoints::quotationAction(Id id, std::string_view action) {
  return fmt::format("/api/orders/quotations/{}/{}/", id, action);
}
std::string ApiEndpoints::salesExchangeComplete(Id id) { return idPath("/api/orders/exchanges/", id, "/complete/"); }
std::string ApiEndpoints::customerDepositCancel(Id id) {
  return idPath("/api/orders/customer-deposits/", id, "/cancel/");
}
std::string ApiEndpoints::customerDepositRefund(Id id) {
  return idPath("/api/orders/customer-deposits/", id, "/refund/");
}
std::string ApiEndpoints::rbacRemoveUserFromBusiness(Id id) {
  return idPath("/api/rbac/users/", id, "/remove-from-business/");
}
std::string ApiEndpoints::rbacUserPermission(Id id) { return idPath("/api/rbac/user-permissions/", id); }
// Encoding comes before joining, so a "/" inside the identifier turns into "%2F" while those of
// the path itself stay.
std::string ApiEndpoints::runReport(std::string_view reportId) {
  return textPath("/api/reports/run/", encodeUriComponent(reportId));
}
std::string ApiEndpoints::socialAuthStart(std::string_view provider) {
  return textPath("/api/auth/social/", provider, "/start/");
}

std::string ApiEndpoints::defaultCurrency() { return getUrl("/api/tenant-config/currencies/get-default/"); }
std::string ApiEndpoints::currencyDetail(std::string_view code) {
  return getUrl(textPath("/api/tenant-config/currencies/", code));
}
// The action is "set_default" with an underscore here, but "set-default" for the platform payment
// methods further down.
std::string ApiEndpoints::setDefaultCurrency(std::string_view code) {
  return getUrl(textPath("/api/tenant-config/currencies/", code, "/set_default/"));
}

std::string ApiEndpoints::defaultTaxRate() { return getUrl("/api/tenant-config/tax-rates/default/"); }
std::string ApiEndpoints::activeTaxRates() { return getUrl("/api/tenant-config/tax-rates/active/"); }
std::string ApiEndpoints::taxRateDetail(Id id) { return getUrl(idPath("/api/tenant-config/tax-rates/", id)); }
std::string ApiEndpoints::setDefaultTaxRate(Id id) {
  return getUrl(idPath("/api/tenant-config/tax-rates/", id, "/set_default/"));
}

// The default store is the one the server calls headquarters, hence the different words in this
// path and in `setDefaultStore`.
std::string ApiEndpoints::defaultStore() { return getUrl("/api/tenant-config/stores/headquarters/"); }
std::string ApiEndpoints::activeStores() { return getUrl("/api/tenant-config/stores/active/"); }
std::string ApiEndpoints::storeDetail(Id id) { return getUrl(idPath("/api/tenant-config/stores/", id)); }
std::string ApiEndpoints::setDefaultStore(Id id) {
  return getUrl(idPath("/api/tenant-config/stores/", id, "/set_as_headquarters/"));
}

std::string ApiEndpoints::integrationDetail(Id id) { return getUrl(idPath("/api/tenant-config/integrations/", id)); }
std::string ApiEndpoints::testIntegration(Id id) {
  return getUrl(idPath("/api/tenant-config/integrations/", id, "/test_connection/"));
}

std::string ApiEndpoints::paymentMethodDetail(Id id) {
  return getUrl(idPath("/api/tenant-config/payment-methods/", id));
}
std::string ApiEndpoints::setDefaultPaymentMethod(Id id) {
  return getUrl(idPath("/api/tenant-config/payment-methods/", id, "/set_default/"));
}

// This and the next two builders give the same addresses as their namesakes in
// `RegisterEndpointExtension`, so a changed path must be changed in both places.
std::string ApiEndpoints::pingRegisterMraEis(Id registerId) {
  return getUrl(idPath("/api/pos-sessions/registers/", registerId, "/mra-eis-ping/"));
}
std::string ApiEndpoints::registerMraEisUnblockStatus(Id registerId) {
  return getUrl(idPath("/api/pos-sessions/registers/", registerId, "/mra-eis-unblock-status/"));
}
std::string ApiEndpoints::registerMraEisTinAuthorizationRequirement(Id registerId) {
  return getUrl(idPath("/api/pos-sessions/registers/", registerId, "/mra-eis-tin-authorization-requirement/"));
}

std::string ApiEndpoints::tenantDetail(std::string_view tenantId) { return getUrl(textPath("/api/tenants/", tenantId)); }
std::string ApiEndpoints::tenantFullConfigById(std::string_view tenantId) {
  return getUrl(textPath("/api/tenants/", tenantId, "/full_config/"));
}
std::string ApiEndpoints::tenantInitializeConfigsById(std::string_view tenantId) {
  return getUrl(textPath("/api/tenants/", tenantId, "/initialize_configs/"));
}
std::string ApiEndpoints::tenantAddDomain(std::string_view tenantId) {
  return getUrl(textPath("/api/tenants/", tenantId, "/add_domain/"));
}
std::string ApiEndpoints::tenantRemoveDomain(std::string_view tenantId) {
  return getUrl(textPath("/api/tenants/", tenantId, "/remove_domain/"));
}
std::string ApiEndpoints::tenantDeactivate(std::string_view tenantId) {
  return getUrl(textPath("/api/tenants/", tenantId, "/deactivate/"));
}
std::string ApiEndpoints::tenantReactivate(std::string_view tenantId) {
  return getUrl(textPath("/api/tenants/", tenantId, "/reactivate/"));
}
// Hyphenated, unlike "add_domain" and "full_config" on the same resource.
std::string ApiEndpoints::tenantForceDelete(std::string_view tenantId) {
  return getUrl(textPath("/api/tenants/", tenantId, "/force-delete/"));
}
std::string ApiEndpoints::tenantPlatformSummary() { return getUrl("/api/tenants/platform-summary/"); }
std::string ApiEndpoints::tenantPlatformUsers() { return getUrl("/api/tenants/platform-users/"); }
std::string ApiEndpoints::tenantPlatformUserDeactivate(Id userId) {
  return getUrl(idPath("/api/tenants/platform-users/", userId, "/deactivate/"));
}
std::string ApiEndpoints::tenantPlatformUserReactivate(Id userId) {
  return getUrl(idPath("/api/tenants/platform-users/", userId, "/reactivate/"));
}
std::string ApiEndpoints::tenantPlatformUserForceDelete(Id userId) {
  return getUrl(idPath("/api/tenants/platform-users/", userId, "/force-delete/"));
}
std::string ApiEndpoints::tenantPlatformUserGroups(Id userId) {
  return getUrl(idPath("/api/tenants/platform-users/", userId, "/groups/"));
}
std::string ApiEndpoints::tenantPlatformGroups() { return getUrl("/api/tenants/platform-groups/"); }
std::string ApiEndpoints::tenantPlatformPaymentMethods() { return getUrl("/api/tenants/platform-payment-methods/"); }
std::string ApiEndpoints::tenantPlatformPaymentMethodSetDefault(Id id) {
  return getUrl(idPath("/api/tenants/platform-payment-methods/", id, "/set-default/"));
}
std::string ApiEndpoints::tenantPlatformPaymentMethodActivate(Id id) {
  return getUrl(idPath("/api/tenants/platform-payment-methods/", id, "/activate/"));
}
std::string ApiEndpoints::tenantPlatformPaymentMethodDeactivate(Id id) {
  return getUrl(idPath("/api/tenants/platform-payment-methods/", id, "/deactivate/"));
}
