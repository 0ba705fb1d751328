#include "data/models/auth/user.hpp"

#include <algorithm>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"

namespace {

using nlohmann::json;

// The rights object of a user answer, or a null when it has none.
json rightsObjectOf(const JsonFields& fields) {
  for (const auto key : {"tenant_permissions", "permissions"}) {
    if (const json* rights = fields.find(key); rights && rights->is_object()) return *rights;
  }
  if (const json* effective = fields.find("effective_permissions"); effective && effective->is_array()) {
    const json* groups = fields.find("groups");
    return {{"is_staff", fields.value("is_staff").is_null() ? json(false) : fields.value("is_staff")},
            {"is_superuser", fields.value("is_superuser").is_null() ? json(false) : fields.value("is_superuser")},
            {"permissions", *effective},
            {"groups", groups ? *groups : json::array()}};
  }
  return nullptr;
}

json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json optionalTimestamp(const std::optional<Timestamp>& instant) {
  return instant ? json(formatIsoTimestamp(*instant)) : json(nullptr);
}

}  // namespace

User User::fromLoginJson(const json& object) {
  requireObject(object, "user");
  const JsonFields fields(object);
  const nlohmann::json rights = rightsObjectOf(fields);

  User user;
  user.id = fields.requireInteger("id");
  user.email = fields.requireText("email");
  user.name = fields.strictText("name");
  user.phone = fields.strictOptText("phone");
  user.address = fields.strictOptText("address");
  user.country = fields.strictOptText("country");
  user.role = parseUserType(fields.strictText("user_type", "viewer"));
  user.isActive = fields.strictFlag("is_active", true);
  user.isStaff = fields.strictFlag("is_staff", false);
  user.isSuperuser = fields.strictFlag("is_superuser", false);
  user.isVerified = fields.strictFlag("is_verified", false);
  user.avatar = fields.strictOptText("avatar");
  user.notificationsEnabled = fields.strictFlag("notifications_enabled", true);
  user.themePreference = fields.strictText("theme_preference", "light");
  user.language = fields.strictText("language", "en");
  user.lastLogin = fields.strictOptTimestamp("last_login");
  user.createdAt = fields.strictOptTimestamp("created_at");
  if (!rights.is_null()) user.tenantPermissions = TenantPermissions::fromJson(rights);
  return user;
}

nlohmann::json User::toJson() const {
  return {
      {"id", id},
      {"email", email},
      {"name", name},
      {"phone", optionalText(phone)},
      {"address", optionalText(address)},
      {"country", optionalText(country)},
      {"user_type", wireValue(role)},
      {"is_active", isActive},
      {"is_staff", isStaff},
      {"is_superuser", isSuperuser},
      {"is_verified", isVerified},
      {"avatar", optionalText(avatar)},
      {"notifications_enabled", notificationsEnabled},
      {"theme_preference", themePreference},
      {"language", language},
      {"last_login", optionalTimestamp(lastLogin)},
      {"created_at", optionalTimestamp(createdAt)},
      {"tenant_permissions", tenantPermissions ? tenantPermissions->toJson() : nlohmann::json(nullptr)},
  };
}

User User::withPermissions(std::optional<TenantPermissions> permissions) const {
  User copy = *this;
  copy.tenantPermissions = std::move(permissions);
  return copy;
}

User User::copyWith(std::optional<TenantPermissions> permissions) const {
  return permissions ? withPermissions(std::move(permissions)) : *this;
}

bool User::hasPermission(std::string_view codename) const {
  return tenantPermissions && tenantPermissions->hasPermission(codename);
}

bool User::hasAnyPermission(std::initializer_list<std::string_view> codenames) const {
  return std::any_of(codenames.begin(), codenames.end(),
                     [this](std::string_view codename) { return hasPermission(codename); });
}

bool User::hasAnyPermission(const std::vector<std::string>& codenames) const {
  return std::any_of(codenames.begin(), codenames.end(),
                     [this](const std::string& codename) { return hasPermission(codename); });
}

bool User::canViewReports() const {
  return hasAnyPermission({"view_report", "view_reports", "export_reports", "export_report"});
}

bool User::canViewOrders() const { return hasPermission("view_order"); }

std::string User::firstName() const { return name.substr(0, name.find(' ')); }
