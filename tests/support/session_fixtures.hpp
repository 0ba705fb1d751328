#pragma once
// Server answers and stored secure-store entries of a signed-in session, shared by the tests that sign
// a user in against a scripted or loopback server and by those that start from a stored session.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

// The user of a sign-in answer ("user").
inline nlohmann::json signInUserJson(bool superuser = false) {
  return {{"id", 7}, {"email", "ana@example.com"}, {"name", "Ana"}, {"user_type", "admin"},
          {"is_superuser", superuser}, {"is_verified", true}};
}

// A business of a sign-in answer's "tenants" list, named `name` ("<name> Ltd" as its business name).
inline nlohmann::json businessJson(std::int64_t id, const std::string& name, bool owner) {
  return {{"id", id}, {"name", name}, {"business_name", name + " Ltd"}, {"email", name + "@example.com"},
          {"schema_name", name}, {"is_owner", owner}};
}

// The secure-store entries of a user signed in to the retail business "Acme Ltd" (schema "acme") with
// the given rights there, as the session code writes them.
inline std::map<std::string, std::string> storedBusinessSession(const std::vector<std::string>& codenames,
                                                                bool staff = true, bool superuser = false) {
  const nlohmann::json user{
      {"id", 7}, {"email", "ann@example.com"}, {"name", "Ann Banda"}, {"is_superuser", false},
      {"tenant_permissions", {{"is_staff", staff}, {"is_superuser", superuser}, {"permissions", codenames}}}};
  const nlohmann::json tenant{{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"},
                              {"primary_vertical_key", "retail"}, {"access_kinds", {"staff"}}};
  return {{"auth_token", "access-1"},
          {"refresh_token", "refresh-1"},
          {"user_data", user.dump()},
          {"current_tenant", tenant.dump()},
          {"tenant_schema", "acme"}};
}

}  // namespace testsupport
