// The salon's workplace in a real window against the loopback server, reached by its route: its
// appointments listed, and a second click on "Confirm" while the first is answered sending nothing more.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

TEST_F(AppWindowTest, TheSalonListsItsAppointmentsAndConfirmsOnceForTwoClicksInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_salonappointment", "view_servicemenuitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto status = std::make_shared<std::atomic<int>>(0);  // 0 scheduled, 1 confirmed
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "salon"}, {"name", "Salon"}, {"is_enabled", true}, {"is_active", true}}}));
    server.route("GET", "/api/verticals/salon/appointments/", [status](const httplib::Request&) {
      json ann{{"id", 1}, {"client_name", "Ann Phiri"}, {"client_phone", "0999 111"}, {"status", *status == 0 ? "scheduled" : "confirmed"},
               {"scheduled_at", "2026-12-30T09:05:00"}};
      return std::pair<int, json>{200, {{"count", 1}, {"results", json::array({ann})}}};
    });
    server.answer("/api/verticals/salon/services/", json::array({{{"id", 11}, {"name", "Cut"}, {"category", "hair"}}}));
    // The step is answered late, so that both clicks land while it is under way.
    server.route("POST", "/api/verticals/salon/appointments/1/advance/", [status](const httplib::Request&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      *status = 1;
      return std::pair<int, json>{200, {{"id", 1}, {"status", "confirmed"}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/salon/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Ann Phiri") && app.shows("Confirm"); }, 10s)) << "the appointments never showed";
    EXPECT_TRUE(app.shows("09:05"));
    app.screenshot("salon_1280");

    app.click(find::key("salon-step-1"));
    app.click(find::key("salon-step-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mark Arrived"); }, 15s)) << "the list did not reload after the step";
    EXPECT_EQ(server.requestsTo("/api/verticals/salon/appointments/1/advance/").size(), 1u);
  });
}

// The salon of one business, switched away from inside it and signed out of inside it: the other
// business's salon lists its own appointments only, and none of the first business's show again. Looked at
// wide and compact, light and dark.
TEST_F(AppWindowTest, TheSalonSwitchedAwayFromOrSignedOutOfShowsNoAppointmentOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_salonappointment", "view_servicemenuitem"});
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "salon"}, {"name", "Salon"}, {"is_enabled", true}, {"is_active", true}}}));
    server.route("GET", "/api/verticals/salon/appointments/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      json one{{"id", acme ? 1 : 2}, {"client_name", acme ? "Ann Phiri" : "Bo Tembo"}, {"client_phone", "0999 111"},
               {"status", "scheduled"}, {"scheduled_at", "2026-12-30T09:05:00"}};
      return std::pair<int, json>{200, {{"count", 1}, {"results", json::array({one})}}};
    });
    server.answer("/api/verticals/salon/services/", json::array({{{"id", 11}, {"name", "Cut"}, {"category", "hair"}}}));
    switchAwayAndSignOut(app, server, "/verticals/salon/dashboard", "salon", "Ann Phiri", "Bo Tembo");
  });
}

}  // namespace
}  // namespace app_window
