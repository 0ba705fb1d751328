#pragma once
// The role of a signed-in user, as the server's "user_type".

#include <string_view>

#include "core/utils/enum_table.hpp"

enum class UserRole { admin, manager, cashier, stockKeeper, customer, supplier, viewer };

inline constexpr auto userRoleTable = makeEnumTable(UserRole::viewer, {
    {UserRole::admin, "admin", "Admin"},
    {UserRole::manager, "manager", "Manager"},
    {UserRole::cashier, "cashier", "Cashier"},
    {UserRole::stockKeeper, "stock_keeper", "Stock Keeper"},
    {UserRole::stockKeeper, "stockkeeper", "Stock Keeper"},
    {UserRole::customer, "customer", "Customer"},
    {UserRole::supplier, "supplier", "Supplier"},
    {UserRole::viewer, "viewer", "Viewer"},
});

// The role named by a "user_type" in any letter case; an unknown type reads as viewer.
UserRole parseUserType(std::string_view userType);

inline std::string_view wireValue(UserRole role) { return userRoleTable.wire(role); }
inline std::string_view displayLabel(UserRole role) { return userRoleTable.label(role); }
// "UserRole." followed by the member's name ("UserRole.stockKeeper").
std::string_view memberText(UserRole role);
