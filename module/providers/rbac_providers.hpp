#pragma once
// The access control lists of the current business, over `RbacRepository`. Users, groups and the summary
// reload after change notices of users, groups and permissions; every list reloads for a new business.

#include <memory>
#include <vector>

#include "data/repositories/rbac_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider rbacRepositoryProvider{[](state::Ref&) { return std::make_shared<RbacRepository>(); },
                                                    {.name = "rbacRepository"}};

extern const state::FutureProvider<std::vector<RbacUser>> rbacUsersProvider;
extern const state::FutureProvider<std::vector<RbacGroup>> rbacGroupsProvider;
extern const state::FutureProvider<RbacDashboard> rbacDashboardProvider;
extern const state::FutureProvider<std::vector<RbacPermission>> rbacPermissionsProvider;
