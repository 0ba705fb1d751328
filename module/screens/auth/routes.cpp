// The user's own profile, in the workspace (the sign-in pages are the router's own routes).

#include "screens/auth/profile_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

const RouteRegistration kProfileRoutes{RouteShell::business, [](RouteTable& table) {
  table.page(231, "/shared/profile", "profile", screen<ProfileScreen>(ScreenModule::session));
}};

}  // namespace pos_routes
