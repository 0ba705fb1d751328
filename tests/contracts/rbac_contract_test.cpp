// The access control's calls on the wire: users, groups, permissions, one user's access, invitations,
// new users, removal from the business and the default groups.

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/rbac_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Wire;

// Drives the access-control repository call by call and checks the requests each one sends. The
// test first sets answers for calls on user 4, on groups and on new or invited users, then hands a
// table of named calls to expectCases, which the contract fixture provides. A table row pairs a
// coroutine that makes one repository call with the method, path, body fields and key rule
// expected on the wire. The reads list only a method and path, while the writes also require a
// key.
class RbacContractTest : public contract::ContractTest {
 protected:
  RbacRepository repository;
};

TEST_F(RbacContractTest, AccessControlCalls) {
  // Used as the answer to both the GET and the PATCH of user 4, so the read and the update are
  // given the same record.
  const json access{{"user_id", 4}, {"is_staff", true}, {"groups", json::array()}};
  const json group{{"id", 2}, {"name", "Cashiers"}};
  answer("GET", "/api/rbac/user-permissions/4/", 200, access);
  answer("PATCH", "/api/rbac/user-permissions/4/", 200, access);
  answer("POST", "/api/rbac/groups/", 201, group);
  answer("PATCH", "/api/rbac/groups/2/", 200, group);
  // A 204 carries no content, so the body is null here, unlike the other answers, which are JSON
  // objects.
  answer("DELETE", "/api/rbac/groups/2/", 204, nullptr);
  answer("POST", "/api/rbac/users/invite/", 201, {{"detail", "sent"}});
  answer("POST", "/api/rbac/users/create/", 201, {{"id", 6}});

  // Staff status, groups and permissions are set here and the superuser flag is not, yet the
  // "access update" row expects is_superuser among the body's fields as well.
  UserAccessUpdate update;
  update.isStaff = true;
  update.groupIds = std::vector<std::int64_t>{2};
  // An empty list is assigned rather than the field being left alone: the update still has to name
  // permission_ids, which is how a user's last direct permission can be taken away.
  update.permissionIds = std::vector<std::int64_t>{};
  const std::vector<std::int64_t> both{1, 2};
  const std::vector<std::int64_t> first{1};
  // The lambdas capture by reference, so update, both and first have to outlive the calls; they
  // do, being locals of this test. The expected lists hold field names, not values: the invite row
  // expects "email" but does not itself say what becomes of the spaces around the address.
  expectCases({
      {"users", [&]() -> async::Task<void> { co_await repository.getUsers(); }, {{"GET", "/api/auth/users/"}}},
      {"groups", [&]() -> async::Task<void> { co_await repository.getGroups(); }, {{"GET", "/api/rbac/groups/"}}},
      {"permissions", [&]() -> async::Task<void> { co_await repository.getPermissions(); },
       {{"GET", "/api/rbac/permissions/"}}},
      {"dashboard", [&]() -> async::Task<void> { co_await repository.getDashboard(); }, {{"GET", "/api/rbac/dashboard/"}}},
      {"user access", [&]() -> async::Task<void> { co_await repository.getUserAccess(4); },
       {{"GET", "/api/rbac/user-permissions/4/"}}},
      {"access update", [&]() -> async::Task<void> { co_await repository.updateUserAccess(4, update); },
       {{"PATCH", "/api/rbac/user-permissions/4/", {}, {"group_ids", "is_staff", "is_superuser", "permission_ids"}, contract::Key::required}}},
      {"remove from the business", [&]() -> async::Task<void> { co_await repository.removeUserFromBusiness(4, true); },
       {{"DELETE", "/api/rbac/users/4/remove-from-business/", {}, {"delete_staff_profile"}, contract::Key::required}}},
      {"invite", [&]() -> async::Task<void> { co_await repository.inviteUser(" ann@example.com "); },
       {{"POST", "/api/rbac/users/invite/", {}, {"email"}, contract::Key::required}}},
      {"new user",
       [&]() -> async::Task<void> { co_await repository.createUser("bo@example.com", "Bo", "s3cret!", "+265 1"); },
       {{"POST", "/api/rbac/users/create/", {}, {"email", "name", "password", "phone"}, contract::Key::required}}},
      {"default groups", [&]() -> async::Task<void> { co_await repository.initializeDefaults(); },
       {{"POST", "/api/rbac/initialize/", {}, {}, contract::Key::required}}},
      {"group create", [&]() -> async::Task<void> { co_await repository.createGroup("Cashiers", "Till", both); },
       {{"POST", "/api/rbac/groups/", {}, {"description", "name", "permission_ids"}, contract::Key::required}}},
      {"group update", [&]() -> async::Task<void> { co_await repository.updateGroup(2, "Cashiers", "Till", first); },
       {{"PATCH", "/api/rbac/groups/2/", {}, {"description", "name", "permission_ids"}, contract::Key::required}}},
      {"group delete", [&]() -> async::Task<void> { co_await repository.deleteGroup(2); },
       {{"DELETE", "/api/rbac/groups/2/", {}, {}, contract::Key::required}}},
  });
}

}  // namespace
