#pragma once
// The role of a signed-in user, as the server's "user_type".

#include <string_view>

#include "data/models/auth/vocabularies.hpp"

// The role named by a "user_type" in any letter case; an unknown type reads as viewer.
UserRole parseUserType(std::string_view userType);

inline std::string_view wireValue(UserRole role) { return userRoleTable.wire(role); }
inline std::string_view displayLabel(UserRole role) { return userRoleTable.label(role); }
// "UserRole." followed by the member's name ("UserRole.stockKeeper").
std::string_view memberText(UserRole role);
