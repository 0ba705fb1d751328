#pragma once
// A user's rights in one business, and the one rule by which every rights check of the program decides.
//
// Rights are permission codenames: a verb and a model ("add_product"), optionally after an application
// label and a dot ("products.add_product"). The server names one right in several forms, so a requested
// codename is compared through its aliases (`permissionAliases`) with every granted codename.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// A permission group of the user's rights.
struct Group {
  std::int64_t id = 0;
  std::string name;
  std::vector<std::string> permissions;

  // Never fails: a missing or unreadable id is 0; the name is "name", else "label"; the codenames are
  // those of "permissions", else "permission_details", else "permissions_details".
  static Group fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const Group&) const = default;
};

struct TenantPermissions {
  bool isStaff = false;
  // The business's superuser: every check passes.
  bool isSuperuser = false;
  std::vector<Group> groups;
  // Every granted codename, without duplicates, sorted by character code.
  std::vector<std::string> permissions;

  // Reads the groups and every codename the answer names in any of its forms. Unreadable elements are
  // skipped; only "is_staff" and "is_superuser" must be booleans when present (JsonReadError otherwise).
  static TenantPermissions fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  // True for the superuser; otherwise when a granted codename equals one of the requested codename's
  // aliases, or ends with "." followed by one.
  bool hasPermission(std::string_view codename) const;
  std::set<std::string> permissionCodenames() const;

  bool operator==(const TenantPermissions&) const = default;
};

// The codenames a JSON value names: a text trimmed; an object's "codename" (or "code", "permission",
// "name"), and also "<label>.<codename>" when it has an application label ("content_type", "category",
// "app_label", up to its first dot) and the codename no dot of its own; each element of a list in turn;
// the text form of a number or boolean.
std::vector<std::string> permissionStrings(const nlohmann::json& value);

// The aliases of a requested codename in order of first appearance: the codename itself, its base
// (after the last dot), the verb synonyms, the two fixed alias tables, and the base without its first
// word when that word is not a verb.
std::vector<std::string> permissionAliases(std::string_view codename);

// Whether one granted codename satisfies a request through one of its aliases.
bool codenameMatches(std::string_view granted, const std::vector<std::string>& aliases);

// An integer as is; another number truncated; a text holding a whole number; anything else 0.
std::int64_t intValue(const nlohmann::json& value);
