// The user's own profile, in the workspace (the sign-in pages are the router's own routes).

#include "screens/auth/profile_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

void addProfileRoutes(RouteTable& table) {
  table.page(231, "/shared/profile", "profile", screen<ProfileScreen>(ScreenModule::session));
}

const RouteRegistration kProfileRoutes{RouteShell::business, addProfileRoutes};

}  // namespace

}  // namespace pos_routes
