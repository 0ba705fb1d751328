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

// The delivery, clinic and bakery workplaces looked at wide and compact, light and dark: their cards keep
// their names, statuses and next steps in sight; a delivery marked failed from its sheet by the keyboard
// says the server's refusal inside its dialog and goes once the reason is sent again.
TEST_F(AppWindowTest, TheDeliveryClinicAndBakeryCardsInARealWindowAndAFailureReasonKeptThroughARefusal) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_deliveryorder", "view_vehicle", "view_patientprofile", "view_clinicalappointment",
                               "view_productionbatch", "view_recipe"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "logistics"}, {"name", "Logistics"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 2}, {"key", "health"}, {"name", "Health"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 3}, {"key", "bakery"}, {"name", "Bakery"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/logistics/vehicles/",
                  json::array({{{"id", 3}, {"registration_number", "MW 1234"}, {"vehicle_type", "Van"}, {"status", "on_trip"}}}));
    auto refusals = std::make_shared<std::atomic<int>>(1);
    auto failed = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/verticals/logistics/delivery-orders/", [failed](const httplib::Request&) {
      json list = json::array({{{"id", 7}, {"order_number", "SO-1042"}, {"recipient_name", "Chikondi Banda-Mwale"},
                                {"delivery_address", "Plot 12, Area 47 Sector 3, Lilongwe, opposite the filling station"},
                                {"status", *failed ? "failed" : "in_transit"}},
                               {{"id", 8}, {"recipient_name", "Esi"}, {"delivery_address", "Area 3"}, {"status", "pending"}}});
      return std::pair<int, json>{200, {{"count", 2}, {"results", list}}};
    });
    server.route("POST", "/api/verticals/logistics/delivery-orders/7/fail/", [refusals, failed](const httplib::Request&) {
      if (refusals->fetch_sub(1) > 0) return std::pair<int, json>{400, {{"detail", "A delivery in transit needs the driver's note."}}};
      *failed = true;
      return std::pair<int, json>{200, {{"id", 7}, {"status", "failed"}}};
    });
    server.answer("/api/verticals/health/patients/",
                  json::array({{{"id", 17}, {"national_id", "MW-88-2231"}, {"blood_group", "O+"},
                                {"allergies", "Penicillin, sulfonamides, latex and shellfish"}}}));
    server.answer("/api/verticals/health/appointments/",
                  json::array({{{"id", 1}, {"patient_name", "Bo Tembo"}, {"status", "in_progress"}, {"scheduled_at", "2026-12-30T09:05:00"},
                                {"notes", "Follow-up on the blood pressure readings of last month"}}}));
    server.answer("/api/verticals/bakery/recipes/",
                  json::array({{{"id", 5}, {"name", "Sourdough country loaf"}, {"yield_quantity", 12}, {"prep_time_minutes", 20},
                                {"bake_time_minutes", 45}}}));
    server.answer("/api/verticals/bakery/batches/",
                  json::array({{{"id", 1}, {"recipe_name", "Sourdough country loaf"}, {"status", "in_progress"}, {"planned_quantity", 24},
                                {"scheduled_for", "2026-12-30"}}}));

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/logistics/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("MW 1234"); }, 10s)) << "the vehicles never showed";
    app.click(find::text("Deliveries").inside(find::key("logistics-tabs")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Chikondi Banda-Mwale") && app.shows("Delivered"); }, 10s)) << "no deliveries";
    app.settle();
    darkAndCompact(app, "logistics");
    EXPECT_TRUE(cutShortTexts(app, "logistics-step-7").empty());

    // The card's sheet from its "More actions" button, "Mark Failed" and the reason typed.
    app.click(find::key("logistics-more-7"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("logistics-sheet-fail")); }, 5s)) << "no sheet";
    app.click(find::key("logistics-sheet-fail"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("logistics-fail-reason")); }, 5s)) << "no reason dialog";
    app.type("Nobody home");
    app.click(find::key("logistics-fail-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("logistics-fail-failure")); }, 10s)) << "the refusal was not said";
    EXPECT_TRUE(app.shows("A delivery in transit needs the driver's note."));
    expectSaidInView(app, "logistics-fail-failure", "logistics_fail_refused");
    app.click(find::key("logistics-fail-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("FAILED") && !app.shows(find::key("logistics-fail-reason")); }, 10s))
        << "the second press did not go";
    const auto fails = server.requestsTo("/api/verticals/logistics/delivery-orders/7/fail/");
    ASSERT_EQ(fails.size(), 2u);
    EXPECT_EQ(json::parse(fails[1].body), json::parse(R"({"reason": "Nobody home"})"));

    appRouterOf(app).go("/verticals/health/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("MW-88-2231"); }, 10s)) << "the patients never showed";
    darkAndCompact(app, "clinic_patients");
    app.click(find::text("Appointments").inside(find::key("health-tabs")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Bo Tembo"); }, 10s)) << "the appointments never showed";
    app.settle();
    darkAndCompact(app, "clinic_appointments");
    EXPECT_TRUE(cutShortTexts(app, "health-step-1").empty());

    appRouterOf(app).go("/verticals/bakery/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sourdough country loaf"); }, 10s)) << "the recipes never showed";
    app.click(find::text("Production").inside(find::key("bakery-tabs")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("IN PROGRESS"); }, 10s)) << "the batches never showed";
    app.settle();
    darkAndCompact(app, "bakery_batches");
  });
}

}  // namespace
}  // namespace app_window
