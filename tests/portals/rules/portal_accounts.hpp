#pragma once
// The businesses and signed-in users the portal mode tables are tried with, and the shape of one case.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"

namespace portal_accounts {

// Business 3 ("acme") offering the given portal types; without access metadata when `metadata` is false.
inline Tenant businessWith(std::vector<std::string> portalTypes, bool metadata = true) {
  Tenant tenant;
  tenant.id = 3;
  tenant.schemaName = "acme";
  tenant.accessMetadataAvailable = metadata;
  tenant.portalTypes = std::move(portalTypes);
  return tenant;
}

// "ann@example.com" of that role holding the given rights in the business.
inline User userWith(std::vector<std::string> rights, UserRole role = UserRole::admin) {
  User user;
  user.email = "ann@example.com";
  user.role = role;
  user.tenantPermissions = TenantPermissions{.isSuperuser = false, .groups = {}, .permissions = std::move(rights)};
  return user;
}

// For one portal: the businesses with it, with none and without metadata, and the users without rights,
// with the right to view that portal's people, and of that portal's role.
struct Accounts {
  Tenant portal;
  Tenant staffOnly;
  Tenant noMetadata;
  User plain;
  User viewer;
  User portalRole;
};
inline Accounts accountsFor(const std::string& portalType, const std::string& viewRight, UserRole portalRole) {
  return {.portal = businessWith({portalType}),
          .staffOnly = businessWith({}),
          .noMetadata = businessWith({}, false),
          .plain = userWith({}),
          .viewer = userWith({viewRight}),
          .portalRole = userWith({}, portalRole)};
}

// One row of a mode table: who, in which business, with which identifier in the address, gets `mode`.
template <typename Mode>
struct ModeCase {
  const char* name;
  const Tenant* tenant;
  const User* user;
  std::optional<std::int64_t> id;
  Mode mode;
};

}  // namespace portal_accounts
