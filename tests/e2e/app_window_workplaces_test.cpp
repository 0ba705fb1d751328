// The salon's workplace in a real window against the loopback server, reached by its route: its
// appointments listed, and a second click on "Confirm" while the first is answered sending nothing more.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

// From the workspace, the delivery workplace's deliveries at 1280 by 720, once its vehicles (MW 1234) showed.
void openTheDeliveries(AppWindow& app) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/verticals/logistics/dashboard");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("MW 1234"); }, 10s)) << "the vehicles never showed";
  app.click(find::text("Deliveries").inside(find::key("logistics-tabs")));
}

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

    ASSERT_NO_FATAL_FAILURE(openTheDeliveries(app));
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

// A dispatch day on the delivery workplace: a delivery assigned to a van and a driver from its dialog
// (Escape first sends nothing) whose answer is lost, a delivery marked delivered whose answer is lost while
// the list cannot be read again, and a step answered with no record. Each step pressed again goes under its
// first press's "X-Idempotency-Key" and the server takes it once; the card never shows a step it did not
// take. At 420 wide and dark, Tab reaches every card's controls and nothing is cut.
TEST_F(AppWindowTest, ADispatchDayOnTheDeliveryWorkplaceTakesEachStepOnceThroughLostAnswers) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_deliveryorder", "view_vehicle"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "logistics"}, {"name", "Logistics"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/logistics/vehicles/",
                  json::array({{{"id", 3}, {"registration_number", "MW 1234"}, {"vehicle_type", "Van"}, {"status", "available"}}}));
    struct Deliveries {
      std::mutex lock;
      std::map<int, std::string> status{{7, "pending"}, {8, "in_transit"}, {9, "picked_up"}};
      std::map<std::string, int> taken;  // the steps the server carried out, by key
      int unreadableLists = 0;           // list reads still answered 503
    };
    auto deliveries = std::make_shared<Deliveries>();
    const auto record = [deliveries](int id) {
      const std::map<int, std::pair<std::string, std::string>> people{
          {7, {"SO-1042", "Chikondi Banda"}}, {8, {"SO-1043", "Esi Phiri"}}, {9, {"SO-1044", "Mphatso Tembo"}}};
      return json{{"id", id}, {"order_number", people.at(id).first}, {"recipient_name", people.at(id).second},
                  {"delivery_address", "Area " + std::to_string(id)}, {"status", deliveries->status[id]}};
    };
    server.route("GET", "/api/verticals/logistics/delivery-orders/", [deliveries, record](const httplib::Request&) {
      std::lock_guard guard(deliveries->lock);
      if (deliveries->unreadableLists > 0) {
        --deliveries->unreadableLists;
        return std::pair<int, json>{503, {{"detail", "Service unavailable"}}};
      }
      return std::pair<int, json>{200, {{"count", 3}, {"results", json::array({record(7), record(8), record(9)})}}};
    });
    // A step under a key the server knows is answered with the record as it stands, and not taken again.
    const auto take = [deliveries, record](int id, std::string next) {
      return [deliveries, record, id, next](const httplib::Request& request) {
        std::lock_guard guard(deliveries->lock);
        if (deliveries->taken[request.get_header_value("X-Idempotency-Key")]++ == 0) deliveries->status[id] = next;
        return std::pair<int, json>{200, record(id)};
      };
    };
    const std::string base = "/api/verticals/logistics/delivery-orders/";
    server.route("POST", base + "7/assign/", take(7, "assigned"));
    server.route("POST", base + "8/deliver/", take(8, "delivered"));
    server.route("POST", base + "9/in_transit/", [](const httplib::Request&) { return std::pair<int, json>{200, json::array()}; });
    const auto keysOf = [&server](const std::string& path) {
      std::vector<std::string> keys;
      for (const auto& request : server.requestsTo("POST", path)) keys.push_back(request.header("X-Idempotency-Key"));
      return keys;
    };
    const auto stepsTaken = [deliveries] {
      std::lock_guard guard(deliveries->lock);
      return deliveries->taken.size();
    };

    ASSERT_NO_FATAL_FAILURE(openTheDeliveries(app));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Chikondi Banda") && app.shows("Mphatso Tembo"); }, 10s)) << "no deliveries";
    app.settle();
    app.screenshot("dispatch_1280");

    // Escape in the assignment dialog sends nothing.
    app.click(find::key("logistics-step-7"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("logistics-assign-driver")); }, 5s)) << "no assignment dialog";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("logistics-assign-driver")); }, 5s)) << "Escape kept the dialog";
    EXPECT_TRUE(server.requestsTo(base + "7/assign/").empty()) << "Escape sent the assignment";

    // The van and driver 12, the answer lost: the dialog keeps both and says so; sent again, under its key.
    app.click(find::key("logistics-step-7"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("logistics-assign-vehicle")); }, 5s)) << "no vehicle choice";
    app.click(find::key("logistics-assign-vehicle").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("MW 1234 (Van)")).size() > 0; }, 5s)) << "no van offered";
    app.click(find::text("MW 1234 (Van)").last());
    typeInto(app, "logistics-assign-driver", "12");
    server.loseAnswers("POST", base + "7/assign/", [deliveries](const httplib::Request& request) {
      std::lock_guard guard(deliveries->lock);
      deliveries->taken[request.get_header_value("X-Idempotency-Key")]++;
      deliveries->status[7] = "assigned";
    });
    app.click(find::key("logistics-assign-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("logistics-assign-failure")); }, 15s)) << "the lost answer was not said";
    app.screenshot("assign_lost");
    EXPECT_EQ(keyedFieldText(app, "logistics-assign-driver"), "12");
    server.keepAnswers("POST", base + "7/assign/");
    app.click(find::key("logistics-assign-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("logistics-assign-driver")); }, 15s)) << "the second press did not go";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("logistics-step-7")) && app.shows("Picked Up"); }, 10s));
    {
      const auto sent = server.requestsTo("POST", base + "7/assign/");
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(json::parse(sent[1].body), json::parse(R"({"vehicle_id": 3, "driver_id": 12})"));
      const auto keys = keysOf(base + "7/assign/");
      EXPECT_FALSE(keys[0].empty());
      EXPECT_EQ(keys[0], keys[1]) << "the assignment went again under a new key";
    }
    EXPECT_EQ(stepsTaken(), 1u);

    // Marked delivered, the answer lost and the list not readable: the card still offers the step; pressed
    // again it goes under the same key, and the server takes it once.
    server.loseAnswers("POST", base + "8/deliver/", [deliveries](const httplib::Request& request) {
      std::lock_guard guard(deliveries->lock);
      deliveries->taken[request.get_header_value("X-Idempotency-Key")]++;
      deliveries->status[8] = "delivered";
      deliveries->unreadableLists = 1;
    });
    app.click(find::key("logistics-step-8"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 15s)) << "the lost answer was not said";
    app.screenshot("deliver_lost");
    server.keepAnswers("POST", base + "8/deliver/");
    ASSERT_TRUE(app.spinUntil([&] { return app.takesTaps(find::key("logistics-step-8")); }, 15s)) << "the step stayed held";
    app.click(find::key("logistics-step-8"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("logistics-step-8")) && app.shows("DELIVERED"); }, 15s))
        << "the delivery never showed delivered";
    {
      const auto keys = keysOf(base + "8/deliver/");
      ASSERT_EQ(keys.size(), 2u);
      EXPECT_EQ(keys[0], keys[1]) << "the delivery went again under a new key";
    }
    EXPECT_EQ(stepsTaken(), 2u);

    // With the network down a step needs the server: a connection that ended may have carried it, so the
    // card says it may have been recorded, keeps its step, and nothing reached the server.
    server.setReachable(false);
    const std::size_t pickupsBefore = server.requestsTo(base + "7/pickup/").size();
    app.click(find::key("logistics-step-7"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 60s)) << "the step offline said nothing";
    app.screenshot("step_offline");
    server.setReachable(true);
    EXPECT_EQ(server.requestsTo(base + "7/pickup/").size(), pickupsBefore);
    EXPECT_TRUE(app.spinUntil([&] { return app.takesTaps(find::key("logistics-step-7")); }, 15s)) << "the step stayed held";

    // A step answered with no record: a clear failure, the card kept, nothing else shown as taken.
    app.click(find::key("logistics-step-9"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("logistics-step-9")) && app.takesTaps(find::key("logistics-step-9")); }, 15s));
    app.settle();
    app.screenshot("malformed");
    EXPECT_TRUE(app.shows("PICKED UP"));

    // At 420 wide and dark, by keyboard: every card's step and its "More actions" are reached; nothing cut.
    app.appearance(true);
    app.resize(420, 860);
    app.settle();
    app.screenshot("dispatch_compact_dark");
    for (const std::string id : {"7", "9"}) {
      EXPECT_TRUE(cutShortTexts(app, "logistics-step-" + id).empty()) << id;
      EXPECT_FALSE(tabUntil(app, "logistics-step-" + id, 60).empty());
      EXPECT_TRUE(focusInside(app, "logistics-step-" + id)) << "Tab never reached the step of " << id;
      EXPECT_FALSE(tabUntil(app, "logistics-more-" + id, 60).empty());
      EXPECT_TRUE(focusInside(app, "logistics-more-" + id)) << "Tab never reached the actions of " << id;
    }
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("logistics-sheet-fail")); }, 5s)) << "Enter opened no sheet";
    app.screenshot("sheet_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("logistics-sheet-fail")); }, 5s)) << "Escape kept the sheet";
    EXPECT_TRUE(server.requestsTo(base + "9/fail/").empty());
  });
}

// A bakery's morning on its production tab: a planned loaf batch started from its sheet whose answer is lost
// (the server started it: the list reads it again and shows it in progress), and an in-progress batch
// completed from its dialog: a quantity that does not read sends nothing, a 500 and then a lost answer are
// said inside the dialog, which keeps the 22 typed, and the press again goes under the first key. The
// server starts and completes each batch once; Escape closes the dialog; at 420 wide and dark nothing is cut.
TEST_F(AppWindowTest, ABakerysMorningStartsAndCompletesEachBatchOnceThroughLostAnswers) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "view_recipe"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 3}, {"key", "bakery"}, {"name", "Bakery"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/bakery/recipes/",
                  json::array({{{"id", 5}, {"name", "Sourdough loaf"}, {"yield_quantity", 12}, {"prep_time_minutes", 20},
                                {"bake_time_minutes", 45}}}));
    struct Batches {
      std::mutex lock;
      std::map<int, std::string> status{{1, "planned"}, {2, "in_progress"}};
      std::map<std::string, int> taken;  // the steps the server carried out, by path and key
      int serverErrors = 0;              // completions still answered 500
    };
    auto batches = std::make_shared<Batches>();
    const auto record = [batches](int id) {
      return json{{"id", id}, {"recipe", 5}, {"recipe_name", id == 1 ? "Sourdough loaf" : "Rye loaf"},
                  {"status", batches->status[id]}, {"planned_quantity", 24}};
    };
    server.route("GET", "/api/verticals/bakery/batches/", [batches, record](const httplib::Request&) {
      std::lock_guard guard(batches->lock);
      return std::pair<int, json>{200, json::array({record(1), record(2)})};
    });
    const std::string base = "/api/verticals/bakery/batches/";
    // A step under a key the server knows is not taken again.
    const auto take = [batches](int id, std::string next) {
      return [batches, id, next](const httplib::Request& request) {
        std::lock_guard guard(batches->lock);
        if (batches->taken[request.path + " " + request.get_header_value("X-Idempotency-Key")]++ == 0) batches->status[id] = next;
      };
    };
    server.route("POST", base + "1/start/", [take, record, batches](const httplib::Request& request) {
      take(1, "in_progress")(request);
      std::lock_guard guard(batches->lock);
      return std::pair<int, json>{200, record(1)};
    });
    server.route("POST", base + "2/complete/", [take, record, batches](const httplib::Request& request) {
      {
        std::lock_guard guard(batches->lock);
        if (batches->serverErrors > 0) {
          --batches->serverErrors;
          return std::pair<int, json>{500, {{"detail", "Server error"}}};
        }
      }
      take(2, "completed")(request);
      std::lock_guard guard(batches->lock);
      return std::pair<int, json>{200, record(2)};
    });
    const auto keysOf = [&server](const std::string& path) {
      std::vector<std::string> keys;
      for (const auto& request : server.requestsTo("POST", path)) keys.push_back(request.header("X-Idempotency-Key"));
      return keys;
    };

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/bakery/dashboard");
    app.waitUntil([&] { return app.shows("Sourdough loaf"); }, "the recipes");
    app.click(find::text("Production").inside(find::key("bakery-tabs")));
    app.waitUntil([&] { return app.shows("PLANNED") && app.shows("IN PROGRESS"); }, "the batches");
    app.settle(server);
    app.screenshot("bakery_morning");

    // Started, the answer lost: said, and the list shows what the server holds.
    server.loseAnswers("POST", base + "1/start/", take(1, "in_progress"));
    app.click(find::key("bakery-more-1"));
    app.waitUntil([&] { return app.shows(find::key("bakery-start")); }, "the planned batch's sheet");
    app.click(find::key("bakery-start"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the lost start to be said");
    app.waitUntil([&] { return !app.shows("PLANNED"); }, "the list to show the batch the server started");
    server.keepAnswers("POST", base + "1/start/");
    app.screenshot("start_lost");

    // The completion: a quantity that does not read sends nothing.
    app.click(find::key("bakery-more-2"));
    app.waitUntil([&] { return app.shows(find::key("bakery-complete")); }, "the in-progress batch's sheet");
    app.click(find::key("bakery-complete"));
    app.waitUntil([&] { return app.shows(find::key("bakery-actual")); }, "the completion dialog");
    EXPECT_EQ(keyedFieldText(app, "bakery-actual"), "24");
    replaceIn(app, "bakery-actual", "2x");
    app.click(find::key("bakery-complete-confirm"));
    app.settle(server);
    EXPECT_TRUE(app.shows(find::key("bakery-actual")));
    EXPECT_TRUE(server.requestsTo("POST", base + "2/complete/").empty()) << "a quantity that does not read was sent";

    // 22 made: a 500, then a lost answer, each said inside the dialog, which keeps the 22.
    replaceIn(app, "bakery-actual", "22");
    {
      std::lock_guard guard(batches->lock);
      batches->serverErrors = 1;
    }
    app.click(find::key("bakery-complete-confirm"));
    app.waitUntil([&] { return app.shows(find::key("bakery-complete-failure")); }, "the server error to be said");
    EXPECT_EQ(keyedFieldText(app, "bakery-actual"), "22");
    server.loseAnswers("POST", base + "2/complete/", take(2, "completed"));
    app.click(find::key("bakery-complete-confirm"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded").inside(find::key("bakery-complete-failure"))); },
                  "the lost completion to be said");
    EXPECT_EQ(keyedFieldText(app, "bakery-actual"), "22");
    app.screenshot("complete_lost");
    server.keepAnswers("POST", base + "2/complete/");
    app.waitUntil([&] { return app.takesTaps(find::key("bakery-complete-confirm")); }, "Complete to take a press again");
    app.click(find::key("bakery-complete-confirm"));
    app.waitUntil([&] { return !app.shows(find::key("bakery-actual")) && app.shows("COMPLETED"); }, "the batch to show completed");
    {
      const auto sent = server.requestsTo("POST", base + "2/complete/");
      ASSERT_EQ(sent.size(), 3u);
      for (const auto& post : sent) EXPECT_EQ(json::parse(post.body), json::parse(R"({"actual_quantity": 22.0})"));
      const auto keys = keysOf(base + "2/complete/");
      EXPECT_EQ(keys[1], keys[2]) << "the completion went again under a new key";
      std::lock_guard guard(batches->lock);
      int completions = 0;
      int starts = 0;
      for (const auto& [taken, times] : batches->taken) (taken.find("/complete/") != std::string::npos ? completions : starts) += 1;
      EXPECT_EQ(starts, 1);
      EXPECT_EQ(completions, 1);
      EXPECT_EQ(batches->status[1], "in_progress");
      EXPECT_EQ(batches->status[2], "completed");
    }

    // Escape closes the completion dialog of the batch started, sending nothing; at 420 wide and dark
    // nothing of the cards is cut.
    app.click(find::key("bakery-more-1"));
    app.waitUntil([&] { return app.shows(find::key("bakery-complete")); }, "the started batch's sheet");
    app.click(find::key("bakery-complete"));
    app.waitUntil([&] { return app.shows(find::key("bakery-actual")); }, "the second completion dialog");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("bakery-actual")); }, "Escape to close the dialog");
    EXPECT_TRUE(server.requestsTo("POST", base + "1/complete/").empty());
    app.appearance(true);
    app.resize(420, 860);
    app.settle();
    app.screenshot("bakery_compact_dark");
    for (const std::string id : {"1", "2"}) EXPECT_TRUE(cutShortTexts(app, "bakery-batch-" + id).empty()) << id;
  });
}

}  // namespace
}  // namespace app_window
