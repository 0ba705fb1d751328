#pragma once
// Which workspace paths and industry modules the signed-in user may open.
//
// The route guard asks `hasPermissionForRoute` on every staff navigation and for portal paths. Every rights
// test is an any-of test over codenames (`User::hasPermission`, so the business superuser passes each), and
// without a user each of them is false. Industry keys in paths are compared as they stand: no trimming,
// lower-casing or aliases.

#include <array>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

struct Tenant;
struct User;

namespace route_permissions {

using Codenames = std::span<const std::string_view>;

// Codename lists shared by the route table and the choice of the home route.
inline constexpr std::array<std::string_view, 9> inventoryCodenames{
    "view_inventory", "view_stockitem", "view_warehouse", "manage_stock", "add_product",
    "change_product", "delete_product", "import_product", "export_product"};

inline constexpr std::array<std::string_view, 16> servicesCodenames{
    "view_service", "view_businessservice", "view_servicerecord", "view_service_record",
    "add_service", "add_businessservice", "add_servicerecord", "add_service_record",
    "change_service", "change_businessservice", "change_servicerecord", "change_service_record",
    "bill_servicerecord", "bill_service_record", "view_pharmacyservice", "view_servicemenuitem"};

inline constexpr std::array<std::string_view, 10> salesCodenames{
    "view_salesdashboard", "view_sales_dashboard", "view_salesreport", "view_sales_report", "view_invoice",
    "view_customer", "view_promotion", "view_discount", "view_loyaltytier", "view_loyaltyprogram"};

inline constexpr std::array<std::string_view, 6> tillCodenames{
    "add_order", "create_order", "change_order", "edit_order", "open_session", "add_possession"};

inline constexpr std::array<std::string_view, 12> platformCodenames{
    "manage_settings", "change_tenant", "manage_admin", "view_tenantgroup", "change_tenantgroup",
    "view_permission", "change_permission", "view_auditlog", "view_audit_log", "view_audit_logs",
    "view_activitylog", "view_activity_log"};

// True when the user holds any of the codenames; false without a user or for an empty list.
bool hasAny(const User* user, Codenames codenames);
bool hasAny(const User* user, std::initializer_list<std::string_view> codenames);

// Whether the user holds any codename of the industry module's row; false for any other key and
// without a user.
bool canAccessVertical(const User* user, std::string_view key);

// Whether the user may open the path (without its query) of the business workspace. The business and
// the user may be absent; `activeModuleKeys` (absent = no module information) counts only for the
// hospitality dashboard.
bool hasPermissionForRoute(std::string_view path, const Tenant* tenant, const User* user,
                           const std::optional<std::set<std::string>>& activeModuleKeys);

}  // namespace route_permissions
