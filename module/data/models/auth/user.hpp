#pragma once
// The signed-in user, with its rights in the current business.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/auth/tenant_permissions.hpp"
#include "data/models/auth/user_role.hpp"

struct User {
  std::int64_t id = 0;
  std::string email;
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> country;
  UserRole role = UserRole::viewer;
  bool isActive = true;
  bool isStaff = false;
  // The platform administrator flag; it grants no rights in a business.
  bool isSuperuser = false;
  bool isVerified = false;
  std::optional<std::string> avatar;
  bool notificationsEnabled = true;
  std::string themePreference = "light";
  std::string language = "en";
  std::optional<Timestamp> lastLogin;
  std::optional<Timestamp> createdAt;
  std::optional<TenantPermissions> tenantPermissions;

  // Reads the user of a sign-in, registration or profile answer, or the stored copy. The rights come from
  // "tenant_permissions" or "permissions" (an object), else from "effective_permissions" and "groups" on the
  // user object itself. Strict about types: "id" must be an integer, "email" a text, flags booleans,
  // optional texts texts, time stamps ISO 8601 texts; anything else throws JsonReadError.
  static User fromLoginJson(const nlohmann::json& object);
  // Every field under its key ("user_type" for the role, "tenant_permissions" for the rights); absent
  // values as null.
  nlohmann::json toJson() const;

  // A copy with the rights replaced (none removes them).
  User withPermissions(std::optional<TenantPermissions> permissions) const;
  // A copy with the rights replaced when some are given, kept otherwise.
  User copyWith(std::optional<TenantPermissions> permissions) const;

  // False without rights; true for the business's superuser; otherwise through the codename's aliases.
  bool hasPermission(std::string_view codename) const;
  // True when any of the codenames passes; false for an empty list.
  bool hasAnyPermission(std::initializer_list<std::string_view> codenames) const;
  bool hasAnyPermission(const std::vector<std::string>& codenames) const;
  bool canViewReports() const;
  bool canViewOrders() const;

  // The name up to its first blank (the whole name without one).
  std::string firstName() const;

  bool operator==(const User&) const = default;
};
