#pragma once
// The route guard: for every navigation, whether the wanted path may be shown or where the user goes
// instead — sign-in for visitors, the platform console for a platform administrator without a business,
// business selection or creation, the portal of a portal-only user, the no-access page, and the route
// permission table with the extra route rules below it (a refused route leads to the business home).
//
// The decision is pure: it reads the session as it is at the moment of the call and keeps nothing.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct Tenant;
struct User;

// What the guard reads of the session; the pointers may be null (no user, no business list, no business).
struct GuardSession {
  bool isSigningOut = false;
  bool isLoading = false;
  bool isLoggedIn = false;
  const User* user = nullptr;
  const std::vector<Tenant>* tenants = nullptr;
  const Tenant* currentTenant = nullptr;
  // The business's switched-on module keys; none when there is no module information.
  std::optional<std::set<std::string>> activeModuleKeys = {};
};

class AuthGuard {
 public:
  // The location to go to instead of `path` (without its query, which comes decoded in `query`), or none
  // to show it. A user who may view customers opens a customer portal path that names "customer_id" (the
  // preview of that customer) without a portal of their own; one who may view suppliers, likewise a
  // supplier portal path that names "supplier_id".
  static std::optional<std::string> redirect(std::string_view path, const GuardSession& session,
                                             const std::map<std::string, std::string>& query = {});

  // Whether a signed-in user of the business may open `path` (without its query): the route permission
  // table and the extra route rules, as `redirect` applies them. The sidebar offers only what this allows.
  static bool allowsRoute(std::string_view path, const Tenant* tenant, const User* user,
                          const std::optional<std::set<std::string>>& activeModuleKeys);

  // The five sign-in pages open to visitors.
  static bool isPublicAuthRoute(std::string_view path);
  // No business, or one whose schema name (trimmed, lower-cased) is empty, "public" or "public tenant".
  static bool hasNoBusinessSchema(const Tenant* tenant);
};
