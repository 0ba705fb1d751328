/*
 * Builds the absolute addresses of the actions on one register, all through a single helper that
 * differs only in the action name. The base address comes from `ApiEndpoints::getUrl`, so
 * `ApiEndpoints::setBaseUrl` governs these addresses as well.
 */
#include "core/config/register_endpoints.hpp"

#include <fmt/format.h>

#include "core/config/api_endpoints.hpp"

namespace {

// `name` is a bare path segment, since both slashes around it are added here: 4 with
// "mra-eis-ping" gives the base address followed by "/api/pos-sessions/registers/4/mra-eis-ping/".
std::string action(std::int64_t id, const char* name) {
  return ApiEndpoints::getUrl(fmt::format("/api/pos-sessions/registers/{}/{}/", id, name));
}

}  // namespace

// The segments are written out because they can't be derived from the method names: some put the
// verb first, as here, others begin with "mra-eis".
std::string RegisterEndpointExtension::activateRegisterMraEisTerminal(Id id) { return action(id, "activate-mra-eis-terminal"); }
std::string RegisterEndpointExtension::disconnectRegisterMraEisTerminal(Id id) { return action(id, "disconnect-mra-eis-terminal"); }
std::string RegisterEndpointExtension::refreshRegisterMraEisToken(Id id) { return action(id, "refresh-mra-eis-token"); }
std::string RegisterEndpointExtension::syncRegisterMraEisConfig(Id id) { return action(id, "sync-mra-eis-config"); }
std::string RegisterEndpointExtension::pingRegisterMraEis(Id id) { return action(id, "mra-eis-ping"); }
std::string RegisterEndpointExtension::registerMraEisBlockStatus(Id id) { return action(id, "mra-eis-block-status"); }
std::string RegisterEndpointExtension::registerMraEisUnblockStatus(Id id) { return action(id, "mra-eis-unblock-status"); }
std::string RegisterEndpointExtension::registerMraEisLastOfflineTransaction(Id id) { return action(id, "mra-eis-last-offline-transaction"); }
std::string RegisterEndpointExtension::registerMraEisLastOnlineTransaction(Id id) { return action(id, "mra-eis-last-online-transaction"); }
std::string RegisterEndpointExtension::registerMraEisVoidReceipts(Id id) { return action(id, "mra-eis-void-receipts"); }
// The verb leads in the method name but follows "mra-eis" in the path.
std::string RegisterEndpointExtension::cancelRegisterMraEisReceipt(Id id) { return action(id, "mra-eis-cancel-receipt"); }
std::string RegisterEndpointExtension::downloadRegisterMraEisProducts(Id id) { return action(id, "download-mra-eis-products"); }
std::string RegisterEndpointExtension::validateRegisterMraEisVat5(Id id) { return action(id, "validate-mra-eis-vat5"); }
std::string RegisterEndpointExtension::validateRegisterMraEisAuthorizationCode(Id id) { return action(id, "validate-mra-eis-authorization-code"); }
std::string RegisterEndpointExtension::registerMraEisTinAuthorizationRequirement(Id id) { return action(id, "mra-eis-tin-authorization-requirement"); }
