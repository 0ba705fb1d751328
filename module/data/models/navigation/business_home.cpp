/*
 * Picks the route a user lands on in a business. `routeForTenantAccess` settles access first:
 * without a business or staff access the answer is a portal or the no-access page. Staff then go
 * to the primary industry module if they may open it, else to the best ranked switched-on module
 * open to them, else to a general page chosen by their rights. Industry keys pass through
 * `canonicalVerticalKey` before they are ranked or checked for rights, so aliases and canonical
 * keys behave alike there. Nothing is kept between calls.
 */
#include "data/models/navigation/business_home.hpp"

#include <algorithm>
#include <vector>

#include "data/models/navigation/route_permissions.hpp"
#include "core/utils/text.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"

namespace {

using route_permissions::hasAny;

constexpr std::string_view noAccessRoute = "/workspace/no-access";

// An alias is compared with text already trimmed and lower-cased, so it has to be stored in that
// form to match.
struct VerticalAlias {
  std::string_view alias;
  std::string_view key;
};

// The lookup is done once and its result is not looked up again, so the right-hand key must
// already be a key of `verticalDashboards`.
constexpr std::array<VerticalAlias, 33> verticalAliases{{
    {"agri", "agribusiness"},          {"agri_business", "agribusiness"}, {"agri-business", "agribusiness"},
    {"agriculture", "agribusiness"},   {"agricultural", "agribusiness"},  {"agro", "agribusiness"},
    {"agro_business", "agribusiness"}, {"agro-business", "agribusiness"}, {"farm", "agribusiness"},
    {"farming", "agribusiness"},       {"farm_supply", "agribusiness"},   {"farm-supply", "agribusiness"},
    {"hotel", "hospitality"},          {"lodge", "hospitality"},          {"guest_house", "hospitality"},
    {"guesthouse", "hospitality"},     {"motel", "hospitality"},          {"resort", "hospitality"},
    {"pub", "bar"},                    {"lounge", "bar"},                 {"tavern", "bar"},
    {"nightclub", "bar"},              {"factory", "manufacturing"},      {"manufacturer", "manufacturing"},
    {"processing", "manufacturing"},   {"workshop", "manufacturing"},     {"contractor", "construction"},
    {"building", "construction"},      {"civil_works", "construction"},   {"chemist", "pharmacy"},
    {"drugstore", "pharmacy"},         {"drug_store", "pharmacy"},        {"medical_store", "pharmacy"},
}};

bool contains(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// An absent set counts as not switched on here, unlike the `!activeModuleKeys ||` tests further
// down, which let missing module information pass.
bool hasKey(const std::optional<std::set<std::string>>& keys, std::string_view key) {
  return keys && keys->contains(std::string(key));
}

// The index doubles as the module's rank, lower being preferred: "hospitality" gives 0 and "bar"
// gives 2. Reordering `verticalDashboards` therefore changes where users land.
std::optional<std::size_t> positionInOrder(std::string_view key) {
  const auto& order = BusinessHome::verticalDashboards;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i].key == key) return i;
  }
  return std::nullopt;
}

// The industry rights of the home route: those of the route table, except that the pharmacy needs a
// dispensing codename (batch and service viewers may open its pages but do not land there).
bool canAccessVertical(const User* user, std::string_view key) {
  if (key == "pharmacy") {
    return hasAny(user, {"view_prescription", "view_drugprofile", "view_dispensarylog", "view_insurer"});
  }
  return route_permissions::canAccessVertical(user, key);
}

// The page of an industry module where the user works: waiters and cooks of a restaurant or bar who
// neither see reports nor take orders go to their service or kitchen page, everyone else to the dashboard.
std::string workplace(const User* user, std::string_view key) {
  // Either codename skips this block, so a bar user with "create_order" and "view_servicecheck"
  // gets the dashboard, while one with "view_servicecheck" alone gets the tabs page.
  if (!hasAny(user, {"view_reports", "create_order"})) {
    const bool serves = hasAny(user, {"view_servicecheck"});
    if (key == "restaurant") return serves ? "/verticals/restaurant/service" : "/verticals/restaurant/kitchen";
    if (key == "bar") return serves ? "/verticals/bar/tabs" : "/verticals/bar/orders";
  }
  const auto position = positionInOrder(key);
  // A key without a dashboard gives an empty string, not the no-access route.
  return position ? std::string(BusinessHome::verticalDashboards[*position].route) : std::string();
}

// The set is sorted by name, not by preference, so the loop goes through all of it and keeps the
// lowest rank. With {"bar", "hotel"} it first takes bar at rank 2, then "hotel" becomes
// "hospitality" at rank 0 and replaces it, provided the user may open both.
std::optional<std::string> firstSwitchedOnVertical(const User* user,
                                                   const std::optional<std::set<std::string>>& activeModuleKeys) {
  if (!activeModuleKeys) return std::nullopt;
  std::optional<std::size_t> best;
  for (const auto& moduleKey : *activeModuleKeys) {
    const auto key = BusinessHome::canonicalVerticalKey(moduleKey);
    if (!key) continue;
    const auto position = positionInOrder(*key);
    // General modules such as "documents" have no rank and drop out here. Rights are checked last,
    // and only for a module that would beat the current best.
    if (position && (!best || *position < *best) && canAccessVertical(user, *key)) best = position;
  }
  if (!best) return std::nullopt;
  return workplace(user, BusinessHome::verticalDashboards[*best].key);
}

// The first matching check decides, so the order of the checks is the order of preference: a user
// with both till and inventory codenames lands on the terminal.
std::string moduleDashboardByRights(const User* user, const std::optional<std::set<std::string>>& activeModuleKeys) {
  using namespace route_permissions;
  if (hasAny(user, {"view_posdashboard", "view_pos_dashboard"})) return "/pos/dashboard";
  if (hasAny(user, tillCodenames)) return "/pos/terminal";
  if (hasAny(user, inventoryCodenames)) return "/inventory/dashboard";
  if (hasAny(user, servicesCodenames)) return "/services/dashboard";
  if (hasAny(user, {"view_customer"})) return "/customers/list";
  if (hasAny(user, salesCodenames)) return "/sales/dashboard";
  if (user != nullptr && user->canViewReports()) return "/reports";
  if (hasAny(user, {"view_purchases", "view_supplier", "view_purchaseorder", "view_goodsreceipt",
                    "view_supplierinvoice"})) {
    return "/purchases/dashboard";
  }
  static constexpr std::array<std::string_view, 4> ledger{"view_account", "view_accounting", "view_journalentry",
                                                         "add_journalentry"};
  static constexpr std::array<std::string_view, 3> assets{"view_asset", "add_asset", "change_asset"};
  static constexpr std::array<std::string_view, 4> expenses{"view_expense", "add_expense", "change_expense",
                                                           "approve_expense"};
  if (hasAny(user, ledger) || hasAny(user, assets) || hasAny(user, expenses)) {
    // Ledger rights come before assets and assets before expenses, so "view_asset" with
    // "add_expense" leads to the assets page.
    if (hasAny(user, ledger)) return "/accounting";
    if (hasAny(user, assets)) return "/assets";
    return "/expenses";
  }
  static constexpr std::array<std::string_view, 3> documents{"view_document", "add_document", "change_document"};
  if (hasAny(user, documents) || hasAny(user, {"view_workflow", "change_workflow", "approve_workflow"})) {
    // Without module information the documents module counts as switched on.
    const bool documentsOn = !activeModuleKeys || activeModuleKeys->contains("documents");
    return documentsOn && hasAny(user, documents) ? "/documents" : "/workflows";
  }
  if (hasAny(user, {"view_staffprofile", "view_staff", "manage_staff"})) return "/staff/overview";
  return std::string(noAccessRoute);
}

// No business at all gives false, so the user's role can stand in for access metadata only when a
// business is present.
bool withoutAccessMetadata(const Tenant* tenant) { return tenant != nullptr && !tenant->accessMetadataAvailable; }

bool hasRole(const User* user, UserRole role) { return user != nullptr && user->role == role; }

}  // namespace

// " Guest_House " becomes "guest_house" and then "hospitality"; "salon" matches no alias and comes
// back unchanged.
std::optional<std::string> BusinessHome::canonicalVerticalKey(std::optional<std::string_view> key) {
  if (!key) return std::nullopt;
  std::string normalised = lowerText(trimView(*key));
  if (normalised.empty()) return std::nullopt;
  for (const auto& entry : verticalAliases) {
    if (entry.alias == normalised) return std::string(entry.key);
  }
  return normalised;
}

bool BusinessHome::isVertical(std::string_view key) {
  const auto canonical = canonicalVerticalKey(key);
  // A result from `canonicalVerticalKey` is not proof of an industry module, since unknown keys
  // pass through it; the rank lookup decides.
  return canonical && positionInOrder(*canonical).has_value();
}

bool BusinessHome::hasTenantStaffWorkspaceAccess(const Tenant* tenant, const User* user) {
  if (tenant != nullptr &&
      (tenant->isOwner || contains(tenant->accessKinds, "owner") || contains(tenant->accessKinds, "superuser"))) {
    return true;
  }
  // This part does not look at the business, so the user's own rights can grant staff access even
  // when `tenant` is null.
  if (user == nullptr || !user->tenantPermissions) return false;
  return user->tenantPermissions->isSuperuser || !user->tenantPermissions->permissions.empty();
}

std::optional<std::string> BusinessHome::portalRouteForTenant(const Tenant* tenant, const User* user) {
  if (tenant != nullptr && contains(tenant->portalTypes, "customer")) return "/customer-portal";
  if (tenant != nullptr && contains(tenant->portalTypes, "supplier")) return "/supplier-portal";
  // Reached only when the business lists neither portal type, so a listed portal wins over the
  // role: a "supplier" entry sends a user with the customer role to the supplier portal.
  if (withoutAccessMetadata(tenant)) {
    if (hasRole(user, UserRole::customer)) return "/customer-portal";
    if (hasRole(user, UserRole::supplier)) return "/supplier-portal";
  }
  return std::nullopt;
}

bool BusinessHome::hasTenantWorkspaceAccess(const Tenant* tenant, const User* user) {
  return hasTenantStaffWorkspaceAccess(tenant, user) || portalRouteForTenant(tenant, user).has_value();
}

// Each portal is judged on its own. A business that lists both types passes this check and the
// supplier one, although `portalRouteForTenant` would name only the customer portal.
bool BusinessHome::canAccessCustomerPortal(const Tenant* tenant, const User* user) {
  return (tenant != nullptr && contains(tenant->portalTypes, "customer")) ||
         (withoutAccessMetadata(tenant) && hasRole(user, UserRole::customer));
}

bool BusinessHome::canAccessSupplierPortal(const Tenant* tenant, const User* user) {
  return (tenant != nullptr && contains(tenant->portalTypes, "supplier")) ||
         (withoutAccessMetadata(tenant) && hasRole(user, UserRole::supplier));
}

std::string BusinessHome::routeForTenantAccess(const Tenant* tenant, const User* user,
                                               const std::optional<std::set<std::string>>& activeModuleKeys) {
  // This has to come first: staff access can hold through the user's rights alone, and the
  // business is dereferenced below.
  if (tenant == nullptr) return std::string(noAccessRoute);
  // The portal is considered only for users without staff access, so someone with both lands in
  // the workspace.
  if (!hasTenantStaffWorkspaceAccess(tenant, user)) {
    return portalRouteForTenant(tenant, user).value_or(std::string(noAccessRoute));
  }

  // The canonical form lets a business stored as "Hotel" match the "hospitality" comparisons
  // below.
  const auto primary = canonicalVerticalKey(tenant->primaryVerticalKey);
  // A hotel that also runs a restaurant or bar receives that staff on its own dashboard, which the route
  // table opens to them.
  if (primary == "hospitality" && hasKey(activeModuleKeys, "hospitality") &&
      ((hasKey(activeModuleKeys, "restaurant") && canAccessVertical(user, "restaurant")) ||
       (hasKey(activeModuleKeys, "bar") && canAccessVertical(user, "bar")))) {
    return "/verticals/hospitality/dashboard";
  }
  // Switched on counts for the hospitality module only; any other primary module opens by rights alone.
  if (primary && canAccessVertical(user, *primary) &&
      (*primary != "hospitality" || !activeModuleKeys || activeModuleKeys->contains("hospitality"))) {
    return workplace(user, *primary);
  }
  // Reached when there is no primary key, the user may not open that module, or hospitality is
  // primary but not among the switched-on modules.
  if (auto route = firstSwitchedOnVertical(user, activeModuleKeys)) return std::move(*route);
  return moduleDashboardByRights(user, activeModuleKeys);
}
