#include "data/models/auth/user_role.hpp"

#include "core/utils/text.hpp"

UserRole parseUserType(std::string_view userType) { return userRoleTable.fromWire(lowerText(userType)); }

std::string_view memberText(UserRole role) {
  switch (role) {
    case UserRole::admin: return "UserRole.admin";
    case UserRole::manager: return "UserRole.manager";
    case UserRole::cashier: return "UserRole.cashier";
    case UserRole::stockKeeper: return "UserRole.stockKeeper";
    case UserRole::customer: return "UserRole.customer";
    case UserRole::supplier: return "UserRole.supplier";
    case UserRole::viewer: return "UserRole.viewer";
  }
  return "UserRole.viewer";
}
