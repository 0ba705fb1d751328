#pragma once
// The access control of the current business: its users, groups and permissions, one user's access,
// invitations and new users, removal from the business and the server's default groups.
//
// Failures reach the caller as `ApiException`s carrying the message for the user: the HTTP client's
// message for a refused or failed request, the operation's own text for a 2xx answer it does not accept.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/access/rbac_records.hpp"
#include "data/repositories/base_repository.hpp"

// A user's access as a save sends it: the staff and owner flags, the groups and the direct permissions.
struct UserAccessUpdate {
  bool isStaff = false;
  bool isSuperuser = false;
  std::vector<std::int64_t> groupIds;
  // None only for an access read without its direct permissions and saved with none chosen: such a read
  // cannot say which ones the user has, so its save never replaces them with an empty list.
  std::optional<std::vector<std::int64_t>> permissionIds;

  // The access as edited, to save over the one read.
  static UserAccessUpdate of(const RbacUserAccess& read, const RbacUserAccess& edited);
  // The PATCH body: is_staff, is_superuser, group_ids and permission_ids (the last as said above).
  nlohmann::json toJson() const;
  bool operator==(const UserAccessUpdate&) const = default;
};

class RbacRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  async::Task<std::vector<RbacUser>> getUsers();
  async::Task<std::vector<RbacGroup>> getGroups();
  async::Task<std::vector<RbacPermission>> getPermissions();
  async::Task<RbacDashboard> getDashboard();

  async::Task<RbacUserAccess> getUserAccess(std::int64_t userId);
  async::Task<RbacUserAccess> updateUserAccess(std::int64_t userId, UserAccessUpdate update);
  async::Task<nlohmann::json> removeUserFromBusiness(std::int64_t userId, bool deleteStaffProfile);

  async::Task<nlohmann::json> inviteUser(std::string email);
  // The name and phone go only when not blank, the password only when not empty (as typed).
  async::Task<nlohmann::json> createUser(std::string email, std::string name, std::string password, std::string phone);
  async::Task<nlohmann::json> initializeDefaults();

  async::Task<RbacGroup> createGroup(std::string name, std::string description, std::vector<std::int64_t> permissionIds);
  async::Task<RbacGroup> updateGroup(std::int64_t groupId, std::string name, std::string description,
                                     std::vector<std::int64_t> permissionIds);
  // True for 200 and 204, false for another 2xx answer.
  async::Task<bool> deleteGroup(std::int64_t groupId);

  // The rows of a list answer: the answer, or its "results", when that is a list; its objects only.
  static std::vector<nlohmann::json> listOf(const nlohmann::json& answer);
};
