/*
 * Reads users, groups, permissions, audit entries and dashboard figures from JSON whose shape may
 * vary. The rbac_json functions turn a possibly missing value into a plain one and fall back on a
 * default instead of failing for a wrong kind. The fromJson methods look members up through member
 * and memberOr, pass the pointer on to these functions, and fill gaps from a second key or from
 * nested rows.
 */
#include "data/models/access/rbac_records.hpp"

#include <charconv>
#include <cmath>

#include "core/utils/text.hpp"

using nlohmann::json;

namespace rbac_json {

std::string stringValue(const json* value, const std::string& fallback) {
  if (value == nullptr || value->is_null()) return fallback;
  // A value that is not text is given as its JSON text: 7 becomes "7" and true becomes "true". An
  // empty text takes the fallback, just as null does.
  std::string text = value->is_string() ? value->get<std::string>() : value->dump();
  return text.empty() ? fallback : text;
}

std::int64_t intValue(const json* value) {
  if (value == nullptr) return 0;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // Cuts towards zero: 2.7 gives 2 and -2.7 gives -2.
    return std::isfinite(number) ? static_cast<std::int64_t>(std::trunc(number)) : 0;
  }
  if (value->is_string()) {
    const std::string text = trimText(value->get<std::string>());
    std::int64_t parsed = 0;
    // from_chars does not accept a leading plus, so it is stepped over: "+12" reads as 12.
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), parsed);
    // The whole text must be used up, so "12abc" gives 0; a number too large for 64 bits also
    // gives 0.
    if (error == std::errc() && end == text.data() + text.size() && begin != end) return parsed;
  }
  return 0;
}

bool boolValue(const json* value) {
  if (value == nullptr) return false;
  if (value->is_boolean()) return value->get<bool>();
  // Any number but zero is true. Of the texts only "true" counts, in any case, so the text "1" is
  // false.
  if (value->is_number()) return value->get<double>() != 0;
  if (value->is_string()) return lowerText(value->get<std::string>()) == "true";
  return false;
}

std::vector<std::string> stringList(const json* value) {
  std::vector<std::string> texts;
  if (value == nullptr || !value->is_array()) return texts;
  for (const json& element : *value) {
    std::string text = stringValue(&element);
    // Null and empty elements are dropped, so the result may be shorter than the array and
    // positions need not match.
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<std::int64_t> ids(const json* value) {
  std::vector<std::int64_t> found;
  if (value == nullptr || !value->is_array()) return found;
  for (const json& element : *value) {
    const json* item = &element;
    // Takes bare ids and objects with an id alike: [3, {"id": 4}, "5", {}] gives 3, 4 and 5. What
    // has no positive id is left out.
    if (element.is_object()) {
      const auto id = element.find("id");
      item = id == element.end() ? nullptr : &*id;
    }
    if (const std::int64_t id = intValue(item); id > 0) found.push_back(id);
  }
  return found;
}

std::vector<json> mapList(const json* value) {
  std::vector<json> rows;
  if (value == nullptr || !value->is_array()) return rows;
  for (const json& element : *value) {
    if (element.is_object()) rows.push_back(element);
  }
  return rows;
}

// Gives an empty object for anything else, so that callers can look up members in the result
// without a check.
json map(const json* value) { return value != nullptr && value->is_object() ? *value : json::object(); }

}  // namespace rbac_json

namespace {

using namespace rbac_json;

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The first member, or the second when the first is absent or null.
const json* memberOr(const json& object, const char* first, const char* second) {
  const json* value = member(object, first);
  // Only absent or null moves on to the second key; an empty text or list under the first is kept.
  return value != nullptr && !value->is_null() ? value : member(object, second);
}

std::string text(const json& object, const char* key) { return stringValue(member(object, key)); }

}  // namespace

RbacPermission RbacPermission::fromJson(const json& object) {
  return {.id = intValue(member(object, "id")),
          .name = text(object, "name"),
          .codename = text(object, "codename"),
          .description = text(object, "description"),
          .category = text(object, "category"),
          .categoryDisplay = text(object, "category_display"),
          .action = text(object, "action"),
          .actionDisplay = text(object, "action_display")};
}

// The flags and groups come from the nested tenant_permissions, the rest from the object itself.
// An absent is_active means active, while a null one reads as false.
RbacUser RbacUser::fromJson(const json& object) {
  const json access = map(member(object, "tenant_permissions"));
  const std::vector<json> groups = mapList(member(access, "groups"));
  RbacUser user{.id = intValue(member(object, "id")),
                .email = text(object, "email"),
                .name = text(object, "name"),
                .phone = text(object, "phone"),
                .isActive = member(object, "is_active") == nullptr || boolValue(member(object, "is_active")),
                .isVerified = boolValue(member(object, "is_verified")),
                .isStaff = boolValue(member(access, "is_staff")),
                .isSuperuser = boolValue(member(access, "is_superuser")),
                .groupIds = ids(member(access, "group_ids")),
                .groupNames = stringList(member(access, "group_names"))};
  // Ids and names fall back on the group rows separately, so an answer that has only group_ids
  // still gets its names from the rows.
  if (user.groupIds.empty()) {
    for (const json& group : groups) user.groupIds.push_back(intValue(member(group, "id")));
  }
  if (user.groupNames.empty()) {
    for (const json& group : groups) user.groupNames.push_back(text(group, "name"));
  }
  return user;
}

// A name of blanks only counts as empty; otherwise it is returned untrimmed.
std::string RbacUser::displayName() const { return trimView(name).empty() ? email : name; }

RbacGroup RbacGroup::fromJson(const json& object) {
  RbacGroup group{.id = intValue(member(object, "id")),
                  .name = text(object, "name"),
                  .description = text(object, "description"),
                  .permissionIds = ids(member(object, "permission_ids")),
                  .permissionCount = intValue(member(object, "permission_count")),
                  .userCount = intValue(member(object, "user_count"))};
  for (const json& row : mapList(member(object, "permissions"))) group.permissions.push_back(RbacPermission::fromJson(row));
  // Runs after the permissions are read, since it takes their ids when the answer lists none
  // itself.
  if (group.permissionIds.empty()) {
    for (const auto& permission : group.permissions) group.permissionIds.push_back(permission.id);
  }
  return group;
}

RbacUserAccess RbacUserAccess::fromJson(const json& object) {
  // Works on a copy, because the nested members are merged into it below.
  json source = map(&object);
  const json inner = map(member(source, "permissions"));
  if (!inner.empty()) {
    // The nested value wins: an outer is_staff of false with a nested one of true reads as true.
    // Without a "permissions" object the outer members stand as they are.
    for (const auto& [key, value] : inner.items()) source[key] = value;
  }
  RbacUserAccess access{.isStaff = boolValue(member(source, "is_staff")),
                        .isSuperuser = boolValue(member(source, "is_superuser")),
                        .groupIds = ids(member(source, "group_ids"))};
  if (access.groupIds.empty()) {
    // Only objects are read here; group names or numbers in the list give no id.
    for (const json& row : mapList(memberOr(source, "groups_details", "groups"))) {
      access.groupIds.push_back(RbacGroup::fromJson(row).id);
    }
  }
  const json* direct = memberOr(source, "direct_permissions", "permissions_details");
  // Tells an answer with an empty list, which sets this to true, from one that sent no list at
  // all.
  access.hasDirectPermissions = direct != nullptr && direct->is_array();
  for (const json& row : mapList(direct)) access.directPermissions.push_back(RbacPermission::fromJson(row));
  return access;
}

std::vector<std::int64_t> RbacUserAccess::directPermissionIds() const {
  std::vector<std::int64_t> found;
  for (const auto& permission : directPermissions) found.push_back(permission.id);
  return found;
}

RbacAuditLog RbacAuditLog::fromJson(const json& object) {
  // The second key serves only when the first is absent or null; an empty email does not bring in
  // the name.
  const auto either = [&object](const char* first, const char* second) { return stringValue(memberOr(object, first, second)); };
  return {.id = intValue(member(object, "id")),
          .action = text(object, "action"),
          .actionDisplay = text(object, "action_display"),
          .performedBy = either("performed_by_email", "performed_by_name"),
          .targetUser = either("target_user_email", "target_user"),
          .targetGroup = either("target_group_name", "target_group"),
          .targetRole = either("target_role_name", "target_role"),
          .createdAt = text(object, "created_at")};
}

RbacDashboard RbacDashboard::fromJson(const json& object) {
  RbacDashboard dashboard{.totalPermissions = intValue(member(object, "total_permissions")),
                          .totalGroups = intValue(member(object, "total_groups")),
                          .totalUsersWithPermissions = intValue(member(object, "total_users_with_permissions")),
                          .groupsByUserCount = mapList(member(object, "groups_by_user_count"))};
  const json byCategory = map(member(object, "permissions_by_category"));
  for (const auto& [category, count] : byCategory.items()) {
    // A category whose count cannot be read stays in the map with 0.
    dashboard.permissionsByCategory[category] = intValue(&count);
  }
  for (const json& row : mapList(member(object, "recent_audit_logs"))) {
    dashboard.recentAuditLogs.push_back(RbacAuditLog::fromJson(row));
  }
  return dashboard;
}
