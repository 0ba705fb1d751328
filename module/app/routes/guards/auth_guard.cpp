/*
 * Runs a fixed chain of checks in which the first one that applies decides: sign-out, loading,
 * sign-in, platform administrator, choice of business, portal, workspace access, permission table,
 * extra rules. Later steps rely on earlier ones, for example on a current business being present.
 * A page that a step redirects to must be let through by that step or an earlier one, or
 * navigation would go round in circles. The extra rules are one table shared by redirect and
 * allowsRoute, so both judge them alike.
 */
#include "app/routes/guards/auth_guard.hpp"

#include <array>
#include <functional>
#include <initializer_list>

#include "data/models/navigation/business_home.hpp"
#include "data/models/navigation/route_permissions.hpp"
#include "core/utils/text.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"

namespace {

constexpr std::array<std::string_view, 5> publicAuthRoutes{"/auth/login", "/auth/register", "/auth/verify-email",
                                                            "/auth/forgot-password", "/auth/reset-password"};
// These need no permission, but the list is read only after the sign-in, business and portal
// checks; without a current business, /business/switch still redirects.
constexpr std::array<std::string_view, 5> alwaysOpenRoutes{"/workspace/no-access", "/shared/profile",
                                                            "/business/switch", "/auth/tenant-selection",
                                                            "/business/create"};

bool startsWithAny(std::string_view path, std::initializer_list<std::string_view> prefixes) {
  for (auto prefix : prefixes) {
    if (path.starts_with(prefix)) return true;
  }
  return false;
}

// Whole paths are compared: "/auth/login" is in the public list, "/auth/login/x" is not.
bool contains(std::span<const std::string_view> list, std::string_view path) {
  for (auto entry : list) {
    if (entry == path) return true;
  }
  return false;
}

bool hasBusinesses(const GuardSession& s) { return s.tenants && !s.tenants->empty(); }

// Rights within the current business, unlike the user's own isSuperuser flag, which the platform
// pages ask for. A missing user or missing permissions count as no.
bool businessSuperuser(const User* user) {
  return user && user->tenantPermissions && user->tenantPermissions->isSuperuser;
}

// One extra rule: the paths it covers, what it requires there, and where a refusal leads (none: home).
struct RouteRule {
  std::function<bool(std::string_view)> covers;
  std::function<bool(const User*)> allows;
  std::optional<std::string_view> target;
};

std::function<bool(const User*)> anyOf(std::initializer_list<std::string_view> codenames) {
  // Copied because the initializer list's array ends with the calling expression, while the
  // returned function lives as long as the rule table.
  std::vector<std::string_view> list(codenames);
  return [list](const User* user) { return route_permissions::hasAny(user, route_permissions::Codenames(list)); };
}

const std::vector<RouteRule>& routeRules() {
  // Built on the first call and kept, so the rule pointers handed out by refusingRule stay valid.
  static const std::vector<RouteRule> rules{
      {[](auto p) { return p.starts_with("/manager"); },
       anyOf({"manage_staff", "change_staffprofile", "manage_settings", "change_tenantgroup"}), {}},
      {[](auto p) { return startsWithAny(p, {"/staff/manage", "/staff/edit"}); },
       anyOf({"change_staffprofile", "add_staffprofile"}), {}},
      {[](auto p) { return p.starts_with("/staff") && !startsWithAny(p, {"/staff/manage", "/staff/create", "/staff/edit"}); },
       anyOf({"view_staffprofile", "view_staff", "manage_staff"}), {}},
      {[](auto p) { return p.starts_with("/warehouse/"); },
       anyOf({"view_inventory", "view_stockitem", "view_warehouse", "manage_stock", "change_stockitem"}), {}},
      {[](auto p) {
         // These paths need stock-changing rights; those under /warehouse/ must satisfy the
         // viewing rule above as well.
         return startsWithAny(p, {"/warehouse/transfers", "/warehouse/packaging", "/warehouse/processing",
                                  "/warehouse/mra-eis-stock", "/warehouse/stock-takes"}) ||
                p == "/warehouse/warehouses/create" ||
                (p.starts_with("/warehouse/warehouses/") && p.ends_with("/edit")) ||
                (p.starts_with("/products/") && p.ends_with("/stock-adjustment"));
       },
       anyOf({"manage_stock", "change_stockitem", "add_stockadjustment", "change_stockadjustment"}), {}},
      {[](auto p) { return p == "/reports/export"; }, anyOf({"export_report", "export_reports"}), "/reports"},
      {[](auto p) { return p.starts_with("/sessions/approve"); }, anyOf({"approve_session"}), "/sessions"},
      {[](auto p) { return p.starts_with("/orders/refund"); }, anyOf({"refund_order"}), "/orders"},
      {[](auto p) { return p.starts_with("/orders/void"); }, anyOf({"void_order", "delete_order"}), "/orders"},
      {[](auto p) {
         return p == "/products/create" || p == "/products/bulk-import" ||
                (p.starts_with("/products/") && p.ends_with("/edit"));
       },
       anyOf({"add_product", "change_product"}), "/products/list"},
      {[](auto p) { return p.starts_with("/purchases/approve"); }, anyOf({"approve_purchase_order"}), "/purchases"},
      {[](auto p) { return p.starts_with("/system/platform"); },
       [](const User* user) { return user && user->isSuperuser; }, "/system/overview"},
      {[](auto p) {
         return startsWithAny(p, {"/system/access-control", "/system/users", "/system/groups", "/system/permissions",
                                  "/admin/access-control", "/admin/users", "/admin/groups", "/admin/permissions"}) ||
                p == "/staff/create";
       },
       businessSuperuser, {}},
      {[](auto p) { return startsWithAny(p, {"/settings", "/system/overview", "/admin/settings", "/admin/workflows"}); },
       businessSuperuser, {}},
  };
  return rules;
}

// The first extra rule that covers the path and refuses the user, or null.
const RouteRule* refusingRule(std::string_view path, const User* user) {
  for (const RouteRule& rule : routeRules()) {
    // Rules add up rather than override each other: /warehouse/transfers must pass two of them.
    // Their order only settles whose target is used when several refuse.
    if (rule.covers(path) && !rule.allows(user)) return &rule;
  }
  return nullptr;
}

}  // namespace

bool AuthGuard::isPublicAuthRoute(std::string_view path) { return contains(publicAuthRoutes, path); }

bool AuthGuard::hasNoBusinessSchema(const Tenant* tenant) {
  if (!tenant) return true;
  // Normalised before comparing, so " Public " counts as having no business schema.
  const std::string schema = lowerText(trimView(tenant->schemaName));
  return schema.empty() || schema == "public" || schema == "public tenant";
}

std::optional<std::string> AuthGuard::redirect(std::string_view p, const GuardSession& s,
                                               const std::map<std::string, std::string>& query) {
  const User* user = s.user;
  const Tenant* tenant = s.currentTenant;
  const bool platformAdminWithoutBusiness = user && user->isSuperuser && hasNoBusinessSchema(tenant);
  // Worked out only where a step needs it, since many paths are decided without the home route.
  auto home = [&] { return BusinessHome::routeForTenantAccess(tenant, user, s.activeModuleKeys); };

  if (s.isSigningOut) {
    // The sign-in page itself must pass, or it would redirect to itself until sign-out ends.
    if (p == "/auth/login") return std::nullopt;
    return "/auth/login";
  }
  // No redirect while the session is still loading: here it means undecided, and a signed-in user
  // is not thrown out to the sign-in page early.
  if (s.isLoading) return std::nullopt;
  if (!s.isLoggedIn) {
    if (isPublicAuthRoute(p)) return std::nullopt;
    // The wanted path is encoded so that it stays one parameter value.
    return "/auth/login?redirect=" + encodeUriComponent(p);
  }
  if (isPublicAuthRoute(p)) {
    if (platformAdminWithoutBusiness) return "/system/platform";
    if (tenant) return home();
    if (hasBusinesses(s)) return "/auth/tenant-selection";
    return "/business/create";
  }
  if (platformAdminWithoutBusiness) {
    if (p.starts_with("/system/platform")) return std::nullopt;
    return "/system/platform";
  }
  // Decided before the check for a current business, because that check sends users to these two
  // pages. Selection with nothing to select leads on to creation.
  if (p == "/auth/tenant-selection" || p == "/business/create") {
    if (p == "/auth/tenant-selection" && !hasBusinesses(s)) return "/business/create";
    return std::nullopt;
  }
  // From here on the current business is not null.
  if (!tenant) return hasBusinesses(s) ? "/auth/tenant-selection" : "/business/create";

  // A user with no staff access but a portal in this business stays inside the portal.
  if (!BusinessHome::hasTenantStaffWorkspaceAccess(tenant, user)) {
    // Without a portal the user falls through to the general checks, which end at the no-access
    // page or a permitted one.
    if (auto portal = BusinessHome::portalRouteForTenant(tenant, user)) {
      const bool portalPath = p.starts_with("/customer-portal") || p.starts_with("/supplier-portal");
      if (portalPath && route_permissions::hasPermissionForRoute(p, tenant, user, s.activeModuleKeys)) return std::nullopt;
      if (p == "/business/switch" || p == "/shared/profile") return std::nullopt;
      return portal;
    }
  }

  if (contains(alwaysOpenRoutes, p)) return std::nullopt;
  // Must follow the open list, which contains /workspace/no-access; otherwise that page would
  // redirect to itself.
  if (!BusinessHome::hasTenantWorkspaceAccess(tenant, user)) return "/workspace/no-access";
  const bool customerPreview = p.starts_with("/customer-portal") && query.contains("customer_id") && user &&
                               user->hasAnyPermission({"view_customer"});
  const bool supplierPreview = p.starts_with("/supplier-portal") && query.contains("supplier_id") && user &&
                               user->hasAnyPermission({"view_supplier"});
  // A preview skips only the permission table; the extra rules are still asked.
  if (!customerPreview && !supplierPreview && !route_permissions::hasPermissionForRoute(p, tenant, user, s.activeModuleKeys)) {
    std::string target = home();
    // When home is the very page refused, going there would repeat the same refusal, so the
    // no-access page ends it.
    if (target == p) return "/workspace/no-access";
    return target;
  }
  if (const RouteRule* refused = refusingRule(p, user)) return refused->target ? std::string(*refused->target) : home();
  return std::nullopt;
}

bool AuthGuard::allowsRoute(std::string_view path, const Tenant* tenant, const User* user,
                            const std::optional<std::set<std::string>>& activeModuleKeys) {
  // Some rules compare the whole path, so "/reports/export?x=1" must be cut to "/reports/export"
  // to meet its rule.
  if (const auto query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  return route_permissions::hasPermissionForRoute(path, tenant, user, activeModuleKeys) && refusingRule(path, user) == nullptr;
}
