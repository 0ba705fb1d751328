/*
 * Detects and strips the portal login's keys at the top level of a body; both functions use one
 * list, so they agree on what counts.
 */
#include "data/models/access/portal_login.hpp"

namespace {

constexpr const char* kPortalLoginKeys[] = {"create_user_account", "account_password"};

}  // namespace

bool asksForPortalLogin(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  for (const char* key : kPortalLoginKeys) {
    // Presence alone counts, even with a null or false value.
    if (body.contains(key)) return true;
  }
  return false;
}

nlohmann::json withoutPortalLogin(nlohmann::json body) {
  if (!body.is_object()) return body;
  for (const char* key : kPortalLoginKeys) body.erase(key);
  return body;
}
