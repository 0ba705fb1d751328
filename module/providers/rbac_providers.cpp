#include "providers/rbac_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"

namespace {

constexpr const char* kAccessChanges = "user group permission";

}  // namespace

const state::FutureProvider<std::vector<RbacUser>> rbacUsersProvider{
    [](state::Ref ref) -> async::Task<std::vector<RbacUser>> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, kAccessChanges);
      auto repository = ref.read(rbacRepositoryProvider);
      co_return co_await repository->getUsers();
    },
    {.name = "rbacUsers"}};

const state::FutureProvider<std::vector<RbacGroup>> rbacGroupsProvider{
    [](state::Ref ref) -> async::Task<std::vector<RbacGroup>> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, kAccessChanges);
      auto repository = ref.read(rbacRepositoryProvider);
      co_return co_await repository->getGroups();
    },
    {.name = "rbacGroups"}};

const state::FutureProvider<RbacDashboard> rbacDashboardProvider{
    [](state::Ref ref) -> async::Task<RbacDashboard> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, kAccessChanges);
      auto repository = ref.read(rbacRepositoryProvider);
      co_return co_await repository->getDashboard();
    },
    {.name = "rbacDashboard"}};

const state::FutureProvider<std::vector<RbacPermission>> rbacPermissionsProvider{
    [](state::Ref ref) -> async::Task<std::vector<RbacPermission>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(rbacRepositoryProvider);
      co_return co_await repository->getPermissions();
    },
    {.name = "rbacPermissions"}};
