#pragma once
// A portal page on the headless tester over the program's route table and the loopback server, with the
// login the test stores.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/routes/pos_routes.hpp"
#include "app/shell/business_shell.hpp"
#include "support/loopback_screen_test.hpp"

// Business 3, "Acme Ltd" (schema "acme"), offering the portal of that type to logins of that kind.
inline nlohmann::json portalBusiness(const std::string& portalType) {
  return {{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"},
          {"primary_vertical_key", "retail"}, {"portal_types", {portalType}}, {"access_kinds", {portalType}}};
}

class PortalScreenTest : public LoopbackScreenTest {
 protected:
  PortalScreenTest() : LoopbackScreenTest({}) { tester.setWindowSize({1280, 900}); }

  // The stored login: `user` signed in to `business`.
  void storeLogin(const nlohmann::json& business, const nlohmann::json& user) {
    keyring.entries["user_data"] = user.dump();
    keyring.entries["current_tenant"] = business.dump();
  }
  // The route table in the business frame, at `location`.
  void openRoutes(const std::string& location) {
    PosRouteBuilders builders;
    builders.router = [this]() -> ui::AppRouter& { return *appRouter; };
    builders.businessShell = businessShellFrame(builders.router);
    startRouter(PosRoutes::routes(std::move(builders)), location);
  }
};
