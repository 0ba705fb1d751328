#include "data/models/auth/user.hpp"

#include <algorithm>
#include <tuple>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "data/models/json_field_table.hpp"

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

using field_read::fieldsBy;

constexpr auto textOr(const char* fallback) {
  return [fallback](const json& object, const char* key) { return JsonFields(object).strictText(key, fallback); };
}
constexpr auto flagOr(bool fallback) {
  return [fallback](const json& object, const char* key) { return JsonFields(object).strictFlag(key, fallback); };
}
const auto kOptText = field_read::strictOptText;
const auto kOptTime = fieldsBy<&JsonFields::strictOptTimestamp>;

// A user's rights: the rights object of the answer (see `rightsObjectOf`), none when it has none.
std::optional<TenantPermissions> readRights(const json& object, const char*) {
  const json rights = rightsObjectOf(JsonFields(object));
  if (rights.is_null()) return std::nullopt;
  return TenantPermissions::fromJson(rights);
}

const auto kFields = std::tuple{
    jsonField("id", &User::id, fieldsBy<&JsonFields::requireInteger>),
    jsonField("email", &User::email, fieldsBy<&JsonFields::requireText>),
    jsonField("name", &User::name, textOr("")),
    jsonField("phone", &User::phone, kOptText),
    jsonField("address", &User::address, kOptText),
    jsonField("country", &User::country, kOptText),
    jsonField("user_type", &User::role, [](const json& object, const char* key) {
      return parseUserType(JsonFields(object).strictText(key, "viewer"));
    }, Put::always, [](UserRole role) { return std::string(wireValue(role)); }),
    jsonField("is_active", &User::isActive, flagOr(true)),
    jsonField("is_staff", &User::isStaff, flagOr(false)),
    jsonField("is_superuser", &User::isSuperuser, flagOr(false)),
    jsonField("is_verified", &User::isVerified, flagOr(false)),
    jsonField("avatar", &User::avatar, kOptText),
    jsonField("notifications_enabled", &User::notificationsEnabled, flagOr(true)),
    jsonField("theme_preference", &User::themePreference, textOr("light")),
    jsonField("language", &User::language, textOr("en")),
    jsonField("last_login", &User::lastLogin, kOptTime),
    jsonField("created_at", &User::createdAt, kOptTime),
    jsonField("tenant_permissions", &User::tenantPermissions, readRights, Put::always,
              [](const TenantPermissions& rights) { return rights.toJson(); }),
};

}  // namespace

User User::fromLoginJson(const json& object) {
  requireObject(object, "user");
  return readFields<User>(object, kFields);
}

nlohmann::json User::toJson() const { return writeFields<json>(*this, kFields); }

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
