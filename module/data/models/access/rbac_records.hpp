#pragma once
// The records of a business's access control as the server's access endpoints answer them: its users,
// groups, permissions, one user's access, the summary and the audit entries. Every reader is tolerant:
// a missing or mistyped member gives the empty text, 0, false or an empty list, never a failure.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/utils/json.hpp"

struct RbacPermission {
  std::int64_t id = 0;
  std::string name = {};
  std::string codename = {};
  std::string description = {};
  std::string category = {};
  std::string categoryDisplay = {};
  std::string action = {};
  std::string actionDisplay = {};

  static RbacPermission fromJson(const nlohmann::json& object);
  bool operator==(const RbacPermission&) const = default;
};

struct RbacUser {
  std::int64_t id = 0;
  std::string email = {};
  std::string name = {};
  std::string phone = {};
  bool isActive = true;
  bool isVerified = false;
  bool isStaff = false;
  bool isSuperuser = false;
  std::vector<std::int64_t> groupIds = {};
  std::vector<std::string> groupNames = {};

  // The rights come from "tenant_permissions".
  static RbacUser fromJson(const nlohmann::json& object);
  // The name when it is not blank, else the e-mail.
  std::string displayName() const;
  bool operator==(const RbacUser&) const = default;
};

struct RbacGroup {
  std::int64_t id = 0;
  std::string name = {};
  std::string description = {};
  std::vector<RbacPermission> permissions = {};
  std::vector<std::int64_t> permissionIds = {};
  std::int64_t permissionCount = 0;
  std::int64_t userCount = 0;

  static RbacGroup fromJson(const nlohmann::json& object);
  bool operator==(const RbacGroup&) const = default;
};

struct RbacUserAccess {
  bool isStaff = false;
  bool isSuperuser = false;
  std::vector<std::int64_t> groupIds = {};
  std::vector<RbacPermission> directPermissions = {};
  // Whether the answer named the user's direct permissions at all. A save of an access read without
  // them must not send an empty list in their place.
  bool hasDirectPermissions = false;

  // The members of an object under "permissions" are laid over the answer's own.
  static RbacUserAccess fromJson(const nlohmann::json& object);
  std::vector<std::int64_t> directPermissionIds() const;
  bool operator==(const RbacUserAccess&) const = default;
};

struct RbacAuditLog {
  std::int64_t id = 0;
  std::string action = {};
  std::string actionDisplay = {};
  std::string performedBy = {};
  std::string targetUser = {};
  std::string targetGroup = {};
  std::string targetRole = {};
  std::string createdAt = {};  // as the server wrote it

  static RbacAuditLog fromJson(const nlohmann::json& object);
  bool operator==(const RbacAuditLog&) const = default;
};

struct RbacDashboard {
  std::int64_t totalPermissions = 0;
  std::int64_t totalGroups = 0;
  std::int64_t totalUsersWithPermissions = 0;
  std::map<std::string, std::int64_t> permissionsByCategory = {};
  std::vector<nlohmann::json> groupsByUserCount = {};
  std::vector<RbacAuditLog> recentAuditLogs = {};

  static RbacDashboard fromJson(const nlohmann::json& object);
  bool operator==(const RbacDashboard&) const = default;
};

// The tolerant readers the records share, for the repository's own reading of answers.
namespace rbac_json {
std::string stringValue(const nlohmann::json* value, const std::string& fallback = {});
std::int64_t intValue(const nlohmann::json* value);
bool boolValue(const nlohmann::json* value);
std::vector<std::string> stringList(const nlohmann::json* value);
std::vector<std::int64_t> ids(const nlohmann::json* value);
std::vector<nlohmann::json> mapList(const nlohmann::json* value);
nlohmann::json map(const nlohmann::json* value);
}  // namespace rbac_json
