/*
 * Builds the users, the business and the module key sets that rights tests pass to the checks,
 * with fields not set here left at their defaults.
 */
#pragma once
// Users and businesses for the rights tables.

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"

namespace rights_test {

// The permissions object is set even for an empty list, which `businessSuperuser` relies on when
// it dereferences it.
inline User userWith(std::initializer_list<std::string_view> codenames) {
  TenantPermissions rights;
  for (const auto codename : codenames) rights.permissions.emplace_back(codename);
  User user;
  user.id = 1;
  user.tenantPermissions = std::move(rights);
  return user;
}

inline User businessSuperuser() {
  User user = userWith({});
  user.tenantPermissions->isSuperuser = true;
  return user;
}

// Staff access with metadata marked available; tests may change the returned copy freely.
inline Tenant staffBusiness(std::optional<std::string> primaryVerticalKey = std::nullopt) {
  Tenant tenant;
  tenant.id = 7;
  tenant.schemaName = "acme";
  tenant.accessKinds = {"staff"};
  tenant.accessMetadataAvailable = true;
  tenant.primaryVerticalKey = std::move(primaryVerticalKey);
  return tenant;
}

using Keys = std::optional<std::set<std::string>>;

inline Keys keys(std::initializer_list<const char*> values) { return std::set<std::string>(values.begin(), values.end()); }

}  // namespace rights_test
