#pragma once
// The landing page of a user in a business, the kind of access the user has there, and the vocabulary
// of the industry modules (their canonical keys, aliases, order and dashboards).
//
// Every operation is pure: it reads only its arguments. The business and the user may be absent (null);
// `activeModuleKeys` are the business's switched-on module keys, absent when there is no module
// information.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct Tenant;
struct User;

class BusinessHome {
 public:
  struct VerticalDashboard {
    std::string_view key;
    std::string_view route;
  };

  // The industry modules with their dashboards, in the fixed order of preference.
  static constexpr std::array<VerticalDashboard, 11> verticalDashboards{{
      {"hospitality", "/verticals/hospitality/dashboard"},
      {"restaurant", "/verticals/restaurant/dashboard"},
      {"bar", "/verticals/bar/dashboard"},
      {"manufacturing", "/verticals/manufacturing/dashboard"},
      {"construction", "/verticals/construction/dashboard"},
      {"salon", "/verticals/salon/dashboard"},
      {"pharmacy", "/verticals/pharmacy/dashboard"},
      {"bakery", "/verticals/bakery/dashboard"},
      {"agribusiness", "/verticals/agribusiness/dashboard"},
      {"health", "/verticals/health/dashboard"},
      {"logistics", "/verticals/logistics/dashboard"},
  }};

  // The user's home route in the business.
  static std::string routeForTenantAccess(const Tenant* tenant, const User* user,
                                          const std::optional<std::set<std::string>>& activeModuleKeys = std::nullopt);

  // The key trimmed and lower-cased, with an alias replaced by its canonical key; none when that leaves
  // nothing. A key that names no industry module is returned as it is after trimming and lower-casing.
  static std::optional<std::string> canonicalVerticalKey(std::optional<std::string_view> key);
  // The key, once canonical, names an industry module of `verticalDashboards`.
  static bool isVertical(std::string_view key);

  // The user works in the business as staff: the business is theirs (owner flag or access kind "owner"),
  // they are its superuser (access kind "superuser"), or their rights there carry the business superuser
  // flag or at least one codename. The access kind "staff" alone grants nothing.
  static bool hasTenantStaffWorkspaceAccess(const Tenant* tenant, const User* user);
  // "/customer-portal" or "/supplier-portal" when the business gives the user a portal (the customer
  // portal first); without access metadata the user's role decides. None otherwise.
  static std::optional<std::string> portalRouteForTenant(const Tenant* tenant, const User* user);
  // Staff workspace access or a portal.
  static bool hasTenantWorkspaceAccess(const Tenant* tenant, const User* user);
  static bool canAccessCustomerPortal(const Tenant* tenant, const User* user);
  static bool canAccessSupplierPortal(const Tenant* tenant, const User* user);
};
