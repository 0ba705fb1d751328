/*
 * Defines the four access control reads as tenant reads, each bound at compile time to one method
 * of the repository that `rbacRepositoryProvider` makes.
 */
#include "providers/rbac_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

namespace {

// A named array, because a string literal cannot itself be a template argument.
constexpr char kAccessChanges[] = "user group permission";

}  // namespace

decltype(rbacUsersProvider) rbacUsersProvider =
    tenantRead<rbacRepositoryProvider, &RbacRepository::getUsers, kAccessChanges>({.name = "rbacUsers"});

decltype(rbacGroupsProvider) rbacGroupsProvider =
    tenantRead<rbacRepositoryProvider, &RbacRepository::getGroups, kAccessChanges>({.name = "rbacGroups"});

decltype(rbacDashboardProvider) rbacDashboardProvider =
    tenantRead<rbacRepositoryProvider, &RbacRepository::getDashboard, kAccessChanges>({.name = "rbacDashboard"});

// Passes no change types, so a "permission" notice leaves this list as it was read.
decltype(rbacPermissionsProvider) rbacPermissionsProvider =
    tenantRead<rbacRepositoryProvider, &RbacRepository::getPermissions>({.name = "rbacPermissions"});
