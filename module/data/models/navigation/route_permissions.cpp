/*
 * Decides from a path and the user's codenames whether a page of the business workspace may be
 * opened. hasPermissionForRoute walks a fixed sequence of path tests and the first match gives the
 * answer, so narrower prefixes must stand above wider ones. Industry paths are split at their
 * slashes and answered from the table of vertical rights, with finer rules for hospitality pages.
 * Nothing is kept between calls: the tables are compile-time constants and the rights are asked of
 * the user each time.
 */
#include "data/models/navigation/route_permissions.hpp"

#include <algorithm>
#include <vector>

#include "data/models/navigation/business_home.hpp"
#include "core/utils/text.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"

namespace route_permissions {
namespace {

// The spans in verticalRights point into these arrays, so they need static storage. The declared
// size must equal the number of names: a larger one still compiles and fills the rest with empty
// codenames, which would then be tested too.
constexpr std::array<std::string_view, 5> restaurantCodenames{
    "view_servicecheck", "view_kitchenorder", "view_diningtable", "view_tablereservation", "view_recipe"};
constexpr std::array<std::string_view, 3> hospitalityCodenames{"view_stay", "view_room", "view_event"};
// Both names also stand in the restaurant list, so a user who holds either one can open the bar
// and the restaurant module.
constexpr std::array<std::string_view, 2> barCodenames{"view_servicecheck", "view_kitchenorder"};
// Serves two rows below, manufacturing and bakery. As view_recipe is in the restaurant list too,
// that one codename opens three modules.
constexpr std::array<std::string_view, 2> productionCodenames{"view_productionbatch", "view_recipe"};
constexpr std::array<std::string_view, 2> constructionCodenames{"view_project", "view_certificate"};
constexpr std::array<std::string_view, 2> salonCodenames{"view_salonappointment", "view_servicemenuitem"};
// view_pharmacyservice is in servicesCodenames as well, so its holder also passes the test for
// "/services".
constexpr std::array<std::string_view, 6> pharmacyCodenames{
    "view_prescription", "view_drugprofile", "view_dispensarylog", "view_insurer", "view_drugbatch",
    "view_pharmacyservice"};
constexpr std::array<std::string_view, 30> agribusinessCodenames{
    "view_farmer", "view_farmergroup", "view_farm", "view_fieldplot", "view_season", "view_cropcycle",
    "view_farminput", "view_farmactivity", "view_harvestrecord", "view_producebatch",
    "view_aggregationcentre", "view_farmerdelivery", "view_producegrading", "view_farmerpayment",
    "view_livestockherd", "view_livestockanimal", "view_livestockhealthrecord", "view_aquaculturepond",
    "view_fishstockingrecord", "view_apiary", "view_hive", "view_hiveinspection", "view_honeyharvest",
    "view_mushroomroom", "view_mushroombatch", "view_mushroomharvest", "view_extensionvisit",
    "view_advisorymessage", "view_weatheradvisory", "view_commoditysale"};
constexpr std::array<std::string_view, 2> healthCodenames{"view_patientprofile", "view_clinicalappointment"};
constexpr std::array<std::string_view, 2> logisticsCodenames{"view_deliveryorder", "view_vehicle"};

struct VerticalRights {
  std::string_view key;
  Codenames codenames;
};

// canAccessVertical stops at the first equal key, so a second row with the same key would have no
// effect. A key without a row is refused even to the business superuser.
constexpr std::array<VerticalRights, 11> verticalRights{{
    {"restaurant", restaurantCodenames},
    {"hospitality", hospitalityCodenames},
    {"bar", barCodenames},
    {"manufacturing", productionCodenames},
    {"construction", constructionCodenames},
    {"salon", salonCodenames},
    {"pharmacy", pharmacyCodenames},
    {"bakery", productionCodenames},
    {"agribusiness", agribusinessCodenames},
    {"health", healthCodenames},
    {"logistics", logisticsCodenames},
}};

bool isOneOf(std::string_view path, std::initializer_list<std::string_view> paths) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

bool startsWithAny(std::string_view path, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [path](std::string_view prefix) { return startsWith(path, prefix); });
}

// Asks for the superuser flag itself, so holding codenames cannot replace it; a user whose
// tenantPermissions is unset is refused.
bool isBusinessSuperuser(const User* user) {
  return user != nullptr && user->tenantPermissions && user->tenantPermissions->isSuperuser;
}

// Tests the lists from left to right and stops at the first that matches. The spans only view the
// lists, which is enough for a temporary array written in the call, as it lives until the call's
// full expression ends.
template <typename... Lists>
bool hasAnyOf(const User* user, const Lists&... lists) {
  return (hasAny(user, Codenames(lists)) || ...);
}

// Empty pieces are kept so that positions stay fixed: the leading slash makes piece 0 empty, and
// "/verticals/bar" gives "", "verticals" and "bar". The pieces are views into the caller's text
// and must not outlive it.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    pieces.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return pieces;
    start = slash + 1;
  }
}

// The hospitality right suffices whatever modules are active. Otherwise restaurant or bar must be
// both active and permitted: a user with just view_diningtable gets in when "restaurant" is
// active, but not when "bar" alone is, since the bar list lacks that codename.
bool canOpenHospitalityDashboard(const User* user, const std::optional<std::set<std::string>>& activeModuleKeys) {
  if (canAccessVertical(user, "hospitality")) return true;
  if (!activeModuleKeys) return false;
  for (const std::string_view key : {"restaurant", "bar"}) {
    if (activeModuleKeys->contains(std::string(key)) && canAccessVertical(user, key)) return true;
  }
  return false;
}

bool canOpenHospitalityPage(const std::vector<std::string_view>& pieces, const User* user,
                            const std::optional<std::set<std::string>>& activeModuleKeys) {
  const std::string_view page = pieces[3];
  // For "/verticals/hospitality/stays/new" piece 4 is "new", so view_stay and add_stay are both
  // required; "/verticals/hospitality/stays/12" asks for view_stay alone.
  const bool creating = pieces.size() > 4 && pieces[4] == "new";
  if (page == "dashboard") return canOpenHospitalityDashboard(user, activeModuleKeys);
  if (page == "front-desk" || page == "reservations") return hasAny(user, {"view_stay"});
  if (page == "stays") return creating ? hasAny(user, {"view_stay"}) && hasAny(user, {"add_stay"})
                                       : hasAny(user, {"view_stay"});
  if (page == "rooms") return hasAny(user, {"view_room"});
  if (page == "events") return creating ? hasAny(user, {"view_event"}) && hasAny(user, {"add_event"})
                                        : hasAny(user, {"view_event"});
  if (page == "configuration") return hasAny(user, {"change_hospitalitysettings"});
  // Pages not named above, and the empty page of "/verticals/hospitality/", fall back to the
  // module's right.
  return canAccessVertical(user, "hospitality");
}

// A path below "/verticals/": piece 2 of the path split at every "/" is the industry key, piece 3 the page.
bool canOpenVerticalPath(std::string_view path, const User* user,
                         const std::optional<std::set<std::string>>& activeModuleKeys) {
  const auto pieces = splitPath(path);
  // The size test guarantees the piece 3 that canOpenHospitalityPage reads unchecked;
  // "/verticals/hospitality" has three pieces and is judged by the module's row instead.
  if (pieces.size() > 3 && pieces[2] == "hospitality") return canOpenHospitalityPage(pieces, user, activeModuleKeys);
  // The bare "/verticals/" names no industry module and stays open.
  if (pieces.size() == 3 && pieces[2].empty()) return true;
  return canAccessVertical(user, pieces[2]);
}

}  // namespace

bool hasAny(const User* user, Codenames codenames) {
  if (user == nullptr) return false;
  return std::any_of(codenames.begin(), codenames.end(),
                     [user](std::string_view codename) { return user->hasPermission(codename); });
}

bool hasAny(const User* user, std::initializer_list<std::string_view> codenames) {
  return hasAny(user, Codenames(codenames.begin(), codenames.size()));
}

bool canAccessVertical(const User* user, std::string_view key) {
  for (const auto& row : verticalRights) {
    if (row.key == key) return hasAny(user, row.codenames);
  }
  return false;
}

bool hasPermissionForRoute(std::string_view path, const Tenant* tenant, const User* user,
                           const std::optional<std::set<std::string>>& activeModuleKeys) {
  // Compared whole and answered before any right is looked at, so these open without a user too.
  if (isOneOf(path, {"/workspace/no-access", "/shared/profile", "/business/switch"})) return true;
  if (startsWith(path, "/customer-portal")) return BusinessHome::canAccessCustomerPortal(tenant, user);
  if (startsWith(path, "/supplier-portal")) return BusinessHome::canAccessSupplierPortal(tenant, user);
  if (path == "/pos/dashboard") return hasAny(user, {"view_posdashboard", "view_pos_dashboard"});
  if (startsWith(path, "/pos/setup")) return isBusinessSuperuser(user);
  if (isOneOf(path, {"/pos/terminal", "/pos/cart", "/pos/checkout"})) return hasAny(user, tillCodenames);
  if (startsWith(path, "/pos/session/open")) return hasAny(user, {"open_session", "add_possession"});
  if (startsWith(path, "/pos/session/close")) return hasAny(user, {"close_session", "change_possession"});
  if (startsWith(path, "/pos/session/held-orders")) return hasAny(user, {"view_heldorder"});
  if (startsWith(path, "/pos/session/cash-movements")) return hasAny(user, {"view_cashmovement"});
  if (startsWith(path, "/pos/session/z-report")) return hasAny(user, {"view_cashreconciliation"});
  if (startsWith(path, "/pos/session/history")) return hasAny(user, {"view_possession"});
  if (startsWith(path, "/pos/reports")) {
    return hasAny(user, {"view_posdashboard", "view_pos_dashboard", "view_possession", "view_cashreconciliation"});
  }
  if (startsWith(path, "/reports")) return hasAny(user, {"view_report", "view_reports", "export_reports", "export_report"});
  // Must stay above the wider "/system" and "/admin" row, which accepts platformCodenames: a
  // holder of view_auditlog who is not a superuser is refused "/system/audit" here, though that
  // codename would pass the later row.
  if (startsWithAny(path, {"/settings", "/system/overview", "/system/access-control", "/system/users",
                           "/system/groups", "/system/permissions", "/system/audit", "/admin/settings",
                           "/admin/workflows", "/admin/access-control", "/admin/users", "/admin/groups",
                           "/admin/permissions"})) {
    return isBusinessSuperuser(user);
  }
  // Stands before "/notifications", which is open to everyone and would otherwise answer for it.
  if (startsWith(path, "/notifications/low-stock")) {
    return hasAnyOf(user, inventoryCodenames, std::array<std::string_view, 2>{"view_lowstockalert", "change_lowstockalert"});
  }
  if (startsWith(path, "/notifications")) return true;
  if (startsWithAny(path, {"/inventory", "/warehouse", "/products"})) return hasAny(user, inventoryCodenames);
  if (startsWithAny(path, {"/sales", "/orders", "/customers", "/discounts"})) {
    return hasAnyOf(user, salesCodenames, std::array<std::string_view, 2>{"add_promotion", "change_promotion"});
  }
  if (startsWith(path, "/services")) return hasAny(user, servicesCodenames);
  if (startsWith(path, "/purchases")) {
    return hasAny(user, {"view_purchases", "view_supplier", "view_purchaseorder", "view_goodsreceipt",
                         "view_supplierinvoice", "view_purchasepayment"});
  }
  if (startsWith(path, "/accounting")) return hasAny(user, {"view_account", "view_accounting"});
  if (startsWith(path, "/expenses")) return hasAny(user, {"view_expense", "add_expense", "change_expense", "approve_expense"});
  // Stands before "/documents", so that view_businessdocument does not open the designer.
  if (startsWith(path, "/documents/designer")) return hasAny(user, {"manage_settings", "change_tenantbranding"});
  if (startsWith(path, "/documents")) {
    return hasAny(user, {"view_businessdocument", "add_businessdocument", "change_businessdocument", "manage_settings"});
  }
  if (startsWith(path, "/assets")) return hasAny(user, {"view_asset", "add_asset", "change_asset"});
  if (startsWith(path, "/workflows")) return hasAny(user, {"view_workflow", "change_workflow", "approve_workflow"});
  if (startsWith(path, "/staff")) return hasAny(user, {"view_staffprofile", "view_staff", "manage_staff"});
  if (startsWithAny(path, {"/system", "/admin"})) return hasAny(user, platformCodenames);
  if (startsWith(path, "/verticals/")) return canOpenVerticalPath(path, user, activeModuleKeys);
  // A path that matches no row is open, even without a user, so a new area that needs a right
  // needs a row above. "/verticals" without a trailing slash ends here as well.
  return true;
}

}  // namespace route_permissions
