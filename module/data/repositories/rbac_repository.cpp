#include "data/repositories/rbac_repository.hpp"

#include "core/config/api_endpoints.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/shared_decisions.hpp"

using nlohmann::json;


namespace {

// A 2xx status the operation does not take fails with its own text.
void expectStatus(const ApiResponse& answer, std::initializer_list<int> accepted, const char* failure) {
  for (const int status : accepted) {
    if (answer.status == status) return;
  }
  throw ApiException(failure);
}

// The same for a write whose record may come back or not: a success without a body is taken too (its record
// is read again, or a create's outcome is unknown).
void expectStatusOrNoBody(const ApiResponse& answer, std::initializer_list<int> accepted, const char* failure) {
  if (!(isSuccessStatus(answer.status) && answer.data.is_null())) expectStatus(answer, accepted, failure);
}

template <typename Record>
std::vector<Record> recordsOf(const json& answer) {
  std::vector<Record> records;
  for (const json& row : RbacRepository::listOf(answer)) records.push_back(Record::fromJson(row));
  return records;
}

json intList(const std::vector<std::int64_t>& values) { return json(values); }

}  // namespace

UserAccessUpdate UserAccessUpdate::of(const RbacUserAccess& read, const RbacUserAccess& edited) {
  UserAccessUpdate update{
      .isStaff = edited.isStaff, .isSuperuser = edited.isSuperuser, .groupIds = edited.groupIds, .permissionIds = std::nullopt};
  std::vector<std::int64_t> permissions = edited.directPermissionIds();
  if (read.hasDirectPermissions || !permissions.empty()) update.permissionIds = std::move(permissions);
  return update;
}

json UserAccessUpdate::toJson() const {
  json body{{"is_staff", isStaff}, {"is_superuser", isSuperuser}, {"group_ids", groupIds}};
  if (permissionIds) body["permission_ids"] = *permissionIds;
  return body;
}

std::vector<json> RbacRepository::listOf(const json& answer) {
  const json* rows = &answer;
  if (answer.is_object()) {
    const auto results = answer.find("results");
    rows = results == answer.end() ? nullptr : &*results;
  }
  return rbac_json::mapList(rows);
}

async::Task<std::vector<RbacUser>> RbacRepository::getUsers() {
  const auto answer = co_await apiService.get("/api/auth/users/");
  expectStatus(answer, {200}, "Failed to load users");
  co_return recordsOf<RbacUser>(answer.data);
}

async::Task<std::vector<RbacGroup>> RbacRepository::getGroups() {
  const auto answer = co_await apiService.get("/api/rbac/groups/");
  expectStatus(answer, {200}, "Failed to load groups");
  co_return recordsOf<RbacGroup>(answer.data);
}

async::Task<std::vector<RbacPermission>> RbacRepository::getPermissions() {
  const auto answer = co_await apiService.get("/api/rbac/permissions/");
  expectStatus(answer, {200}, "Failed to load permissions");
  co_return recordsOf<RbacPermission>(answer.data);
}

async::Task<RbacDashboard> RbacRepository::getDashboard() {
  const auto answer = co_await apiService.get("/api/rbac/dashboard/");
  expectStatus(answer, {200}, "Failed to load access dashboard");
  const json data = answer.data;
  co_return RbacDashboard::fromJson(rbac_json::map(&data));
}

async::Task<RbacUserAccess> RbacRepository::getUserAccess(std::int64_t userId) {
  const auto answer = co_await apiService.get(ApiEndpoints::rbacUserPermission(userId));
  expectStatus(answer, {200}, "Failed to load user access");
  co_return RbacUserAccess::fromJson(answer.data);
}

async::Task<RbacUserAccess> RbacRepository::updateUserAccess(std::int64_t userId, UserAccessUpdate update) {
  try {
    const auto answer = co_await sendWrite(apiService, net::Method::patch, ApiEndpoints::rbacUserPermission(userId), update.toJson());
    expectStatusOrNoBody(answer, {200}, "Failed to update user access");
    // Changed without the access sent back: it is read again.
    auto readAgain = [this, userId]() -> async::Task<RbacUserAccess> { co_return co_await getUserAccess(userId); };
    co_return co_await recordOrReadAgain<RbacUserAccess>(json(answer.data), readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<json> RbacRepository::removeUserFromBusiness(std::int64_t userId, bool deleteStaffProfile) {
  try {
    const json body{{"delete_staff_profile", deleteStaffProfile}};
    const auto answer = co_await sendDelete(apiService, ApiEndpoints::rbacRemoveUserFromBusiness(userId), body);
    expectStatus(answer, {200, 204}, "Failed to remove user from business");
    const json data = answer.data;
    co_return rbac_json::map(&data);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<json> RbacRepository::inviteUser(std::string email) {
  const json body{{"email", trimText(email)}};
  const auto answer = co_await sendWrite(apiService, net::Method::post, "/api/rbac/users/invite/", body);
  expectStatus(answer, {200, 201}, "Failed to send invitation");
  const json data = answer.data;
  co_return rbac_json::map(&data);
}

async::Task<json> RbacRepository::createUser(std::string email, std::string name, std::string password, std::string phone) {
  json body{{"email", trimText(email)}};
  if (!trimView(name).empty()) body["name"] = trimText(name);
  if (!trimView(phone).empty()) body["phone"] = trimText(phone);
  if (!password.empty()) body["password"] = password;
  const auto answer = co_await sendWrite(apiService, net::Method::post, "/api/rbac/users/create/", body);
  expectStatus(answer, {200, 201}, "Failed to create user");
  const json data = answer.data;
  co_return rbac_json::map(&data);
}

async::Task<json> RbacRepository::initializeDefaults() {
  const auto answer = co_await sendWrite(apiService, net::Method::post, "/api/rbac/initialize/");
  expectStatus(answer, {200, 201}, "Failed to initialize access control");
  const json data = answer.data;
  co_return rbac_json::map(&data);
}

async::Task<RbacGroup> RbacRepository::createGroup(std::string name, std::string description,
                                                   std::vector<std::int64_t> permissionIds) {
  const json body{{"name", name}, {"description", description}, {"permission_ids", intList(permissionIds)}};
  // A group made without being sent back (no body, or an object without its id) may have been made: pressed
  // again it goes under the same key.
  std::function<void(const json&)> isGroup = [](const json& answer) { (void)createdRecordBody(answer); };
  const json made =
      co_await ProductionRepository::decidedWrite(apiService, net::Method::post, "/api/rbac/groups/", body, std::move(isGroup));
  co_return RbacGroup::fromJson(made);
}

async::Task<RbacGroup> RbacRepository::updateGroup(std::int64_t groupId, std::string name, std::string description,
                                                   std::vector<std::int64_t> permissionIds) {
  const json body{{"name", name}, {"description", description}, {"permission_ids", intList(permissionIds)}};
  const auto answer = co_await sendWrite(apiService, net::Method::patch, "/api/rbac/groups/" + std::to_string(groupId) + "/", body);
  expectStatusOrNoBody(answer, {200}, "Failed to update group");
  // Changed without the group sent back: it is read again among the groups.
  auto readAgain = [this, groupId]() -> async::Task<RbacGroup> {
    co_return listedOrUnknown(co_await getGroups(), [groupId](const RbacGroup& group) { return group.id == groupId; });
  };
  co_return co_await recordOrReadAgain<RbacGroup>(json(answer.data), readAgain);
}

async::Task<bool> RbacRepository::deleteGroup(std::int64_t groupId) {
  const auto answer = co_await sendDeleteReadBack(apiService, "/api/rbac/groups/" + std::to_string(groupId) + "/");
  co_return answer.status == 200 || answer.status == 204;
}
