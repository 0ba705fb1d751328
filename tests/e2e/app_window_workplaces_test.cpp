// The salon, clinic, delivery and bakery workplaces in a real window against the loopback server, reached by
// their routes: their cards wide and compact, light and dark, and a day of each of the salon, the clinic and
// the delivery workplace, each step taken once through lost answers, refusals and the network down.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

// The "X-Idempotency-Key" of each POST to `path`, in order.
std::vector<std::string> keysSentTo(AccountServer& server, const std::string& path) {
  std::vector<std::string> keys;
  for (const auto& request : server.requestsTo("POST", path)) keys.push_back(request.header("X-Idempotency-Key"));
  return keys;
}

// From the workspace, the workplace at `route` at 1280 by 720.
void openWorkplace(AppWindow& app, const std::string& route) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go(route);
}

// From the workspace, the delivery workplace's deliveries at 1280 by 720, once its vehicles (MW 1234) showed.
void openTheDeliveries(AppWindow& app) {
  ASSERT_NO_FATAL_FAILURE(openWorkplace(app, "/verticals/logistics/dashboard"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("MW 1234"); }, 10s)) << "the vehicles never showed";
  app.click(find::text("Deliveries").inside(find::key("logistics-tabs")));
}

// A workplace's appointments as its server keeps them. A step (POST <path><id>/<action>/) is carried out
// once under its "X-Idempotency-Key" and answered with the appointment; under a key the server knows, it is
// answered with the appointment as it stands and not taken again. A refusal set for "<id> <action>" answers
// its next press without taking it; while `serverErrors` lasts a step is answered 500 without being taken.
struct Appointments {
  using Answer = std::pair<int, json>;
  // The status after `action` taken from `from`.
  using Next = std::function<std::string(const std::string& action, const std::string& from)>;
  // The appointment as the server answers it, called with the lock held.
  using Record = std::function<json(const Appointments&, int id)>;

  Appointments(std::string path, std::map<int, std::string> statuses, Next next, Record record)
      : path(std::move(path)), status(std::move(statuses)), next(std::move(next)), record(std::move(record)) {}

  // Routes the steps `actions` of every appointment, and the list of those whose status is in `active`.
  static void serve(AccountServer& server, const std::shared_ptr<Appointments>& book, const std::vector<std::string>& actions,
                    std::set<std::string> active) {
    server.route("GET", book->path, [book, active](const httplib::Request&) {
      std::lock_guard guard(book->lock);
      json list = json::array();
      for (const auto& [id, status] : book->status) {
        if (active.contains(status)) list.push_back(book->record(*book, id));
      }
      return Answer{200, {{"count", list.size()}, {"results", list}}};
    });
    for (const auto& entry : book->status) {
      for (const std::string& action : actions) {
        const int id = entry.first;
        server.route("POST", book->stepPath(id, action), [book, id, action](const httplib::Request& request) {
          std::lock_guard guard(book->lock);
          if (book->serverErrors > 0) {
            --book->serverErrors;
            return Answer{500, {{"detail", "Internal server error"}}};
          }
          const std::string step = std::to_string(id) + " " + action;
          if (const auto refusal = book->refusals.find(step); refusal != book->refusals.end()) {
            const Answer answer = refusal->second;
            book->refusals.erase(refusal);
            return answer;
          }
          book->carryOut(request, id, action);
          return Answer{200, book->record(*book, id)};
        });
      }
    }
  }

  std::string stepPath(int id, const std::string& action) const { return path + std::to_string(id) + "/" + action + "/"; }
  // The next `action` of `id` is taken and its answer lost.
  static void loseNext(AccountServer& server, const std::shared_ptr<Appointments>& book, int id, const std::string& action) {
    server.loseAnswers("POST", book->stepPath(id, action), [book, id, action](const httplib::Request& request) {
      std::lock_guard guard(book->lock);
      book->carryOut(request, id, action);
    });
  }
  std::string statusOf(int id) {
    std::lock_guard guard(lock);
    return status[id];
  }
  void failNext(int count) {
    std::lock_guard guard(lock);
    serverErrors = count;
  }
  void refuseNext(int id, const std::string& action, Answer answer) {
    std::lock_guard guard(lock);
    refusals[std::to_string(id) + " " + action] = std::move(answer);
  }

  const std::string path;
  std::mutex lock;
  std::map<int, std::string> status;
  std::map<std::string, int> taken;           // the steps carried out, by key
  std::vector<std::string> steps;             // "<id> <action> <body> from <status>", in the order taken
  std::map<std::string, Answer> refusals;     // by "<id> <action>", each answering one press
  int serverErrors = 0;
  const Next next;
  const Record record;

 private:
  void carryOut(const httplib::Request& request, int id, const std::string& action) {
    if (taken[request.get_header_value("X-Idempotency-Key")]++ > 0) return;
    std::string& now = status[id];
    steps.push_back(std::to_string(id) + " " + action + " " + json::parse(request.body).dump() + " from " + now);
    now = next(action, now);
  }
};

// At 420 wide and dark: the cards `ids` of the workplace `prefix` keep their steps whole, and Tab reaches
// each one's step and its "More actions".
void cardsByKeyboardCompactDark(AppWindow& app, const std::string& prefix, const std::vector<std::string>& ids,
                                const std::string& stage) {
  app.appearance(true);
  app.resize(420, 860);
  app.settle();
  app.screenshot(stage);
  for (const std::string& id : ids) {
    EXPECT_TRUE(cutShortTexts(app, prefix + "-step-" + id).empty()) << id;
    EXPECT_FALSE(tabUntil(app, prefix + "-step-" + id, 60).empty());
    EXPECT_TRUE(focusInside(app, prefix + "-step-" + id)) << "Tab never reached the step of " << id;
    EXPECT_FALSE(tabUntil(app, prefix + "-more-" + id, 60).empty());
    EXPECT_TRUE(focusInside(app, prefix + "-more-" + id)) << "Tab never reached the actions of " << id;
  }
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
      const auto keys = keysSentTo(server, base + "7/assign/");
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
      const auto keys = keysSentTo(server, base + "8/deliver/");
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
    cardsByKeyboardCompactDark(app, "logistics", {"7", "9"}, "dispatch_compact_dark");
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

// A salon's day at the front desk against a server that takes a step once under its "X-Idempotency-Key":
// "New Appointment" only says booking is not here yet; a client confirmed with the answer lost, then marked
// arrived (a step of its own, not a retry of the confirmation), started and checked out against order 42
// (the field's refusals first, then Enter in the field, the answer lost and the checkout pressed again); a
// second client's start answered 500 and pressed again, then finished; a no-show's cancellation asked first
// and refused in the server's words; a walk-in's finish offline. At the end the server holds each step
// once. At 420 wide and dark the keyboard reaches every card's controls and Escape closes the checkout dialog;
// the service menu shows each service's length.
TEST_F(AppWindowTest, ASalonDayTakesEachStepOnceThroughLostAnswersRefusalsAndOffline) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_salonappointment", "view_servicemenuitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "salon"}, {"name", "Salon"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/salon/services/",
                  json::array({{{"id", 11}, {"name", "Cut and blow-dry"}, {"category", "hair"}, {"duration_minutes", 45}},
                               {{"id", 12}, {"name", "Gel manicure"}, {"category", "nails"}}}));
    const std::map<int, std::array<std::string, 3>> clients{{1, {"Ann Phiri", "0999 111", "2026-12-30T09:30:00"}},
                                                            {2, {"Bo Tembo", "0888 222", "2026-12-30T10:00:00"}},
                                                            {3, {"Chisomo Banda", "", ""}},
                                                            {4, {"Dalitso Mvula", "0999 444", "2026-12-30T11:15:00"}}};
    const auto next = [](const std::string& action, const std::string& from) -> std::string {
      if (action == "checkout") return "completed";
      if (action == "cancel") return "cancelled";
      const std::map<std::string, std::string> after{
          {"scheduled", "confirmed"}, {"confirmed", "arrived"}, {"arrived", "in_progress"}, {"in_progress", "completed"}};
      return after.at(from);
    };
    const auto record = [clients](const Appointments& book, int id) {
      const auto& [name, phone, at] = clients.at(id);
      return json{{"id", id}, {"client_name", name}, {"client_phone", phone}, {"status", book.status.at(id)}, {"staff_id", 5},
                  {"service_ids", json::array({11})}, {"scheduled_at", at}};
    };
    const std::string base = "/api/verticals/salon/appointments/";
    auto salon = std::make_shared<Appointments>(
        base, std::map<int, std::string>{{1, "scheduled"}, {2, "arrived"}, {3, "in_progress"}, {4, "scheduled"}}, next, record);
    Appointments::serve(server, salon, {"advance", "checkout", "cancel"}, {"scheduled", "confirmed", "arrived", "in_progress"});
    salon->refuseNext(4, "cancel", {422, {{"detail", "A cancellation needs a day's notice; mark the visit missed instead."}}});

    ASSERT_NO_FATAL_FAILURE(openWorkplace(app, "/verticals/salon/dashboard"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Ann Phiri") && app.shows("Dalitso Mvula"); }, 10s)) << "no appointments";
    app.settle();
    app.screenshot("salon_day_1280");
    EXPECT_TRUE(app.shows("09:30"));

    // Booking is not offered: the button says so and sends nothing.
    app.click(find::key("salon-new-appointment"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Appointment booking form coming soon."); }, 5s)) << "no hint";
    EXPECT_TRUE(server.requestsTo("POST", base).empty());

    // Ann confirmed, the answer lost: the card says it may have been recorded and shows the list read again.
    Appointments::loseNext(server, salon, 1, "advance");
    app.click(find::key("salon-step-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 15s)) << "the lost answer was not said";
    server.keepAnswers("POST", base + "1/advance/");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mark Arrived") && app.takesTaps(find::key("salon-step-1")); }, 15s))
        << "the list read again did not show her confirmed";
    app.screenshot("confirm_lost");

    // She arrives: marking her arrived is a step of its own, taken by the server; so are her start and the
    // checkout.
    app.click(find::key("salon-step-1"));
    ASSERT_TRUE(app.spinUntil([&] { return salon->statusOf(1) == "arrived"; }, 15s)) << "marking her arrived was not taken";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Start").inside(find::key("salon-step-1"))); }, 15s));
    app.click(find::key("salon-step-1"));
    ASSERT_TRUE(app.spinUntil([&] { return salon->statusOf(1) == "in_progress" && app.shows(find::text("Complete").inside(find::key("salon-step-1"))); }, 15s))
        << "her start was not taken";
    {
      const auto keys = keysSentTo(server, base + "1/advance/");
      ASSERT_EQ(keys.size(), 3u);
      EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 3u) << "two steps went under one key";
    }

    // Checkout with order 42: a blank field and 12a are refused in the dialog and send nothing; the answer
    // lost keeps the number, and the checkout pressed again goes under its first key.
    app.click(find::key("salon-more-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("salon-sheet-checkout")); }, 5s)) << "no sheet";
    app.click(find::key("salon-sheet-checkout"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("salon-checkout-field")); }, 5s)) << "no checkout dialog";
    app.click(find::key("salon-checkout-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enter the POS order ID."); }, 5s)) << "a blank field was not refused";
    typeInto(app, "salon-checkout-field", "12a");
    app.click(find::key("salon-checkout-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("The POS order ID must be a whole number."); }, 5s)) << "12a was not refused";
    EXPECT_TRUE(server.requestsTo("POST", base + "1/checkout/").empty());
    replaceIn(app, "salon-checkout-field", " 42 ");
    Appointments::loseNext(server, salon, 1, "checkout");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("salon-checkout-failure")); }, 15s)) << "the lost answer was not said";
    expectSaidInView(app, "salon-checkout-failure", "salon_checkout_lost");
    EXPECT_EQ(keyedFieldText(app, "salon-checkout-field"), " 42 ");
    server.keepAnswers("POST", base + "1/checkout/");
    app.click(find::key("salon-checkout-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("salon-checkout-field")) && !app.shows("Ann Phiri"); }, 15s))
        << "the checkout pressed again did not close the dialog";
    {
      const auto checkouts = server.requestsTo("POST", base + "1/checkout/");
      ASSERT_EQ(checkouts.size(), 2u);
      EXPECT_EQ(json::parse(checkouts[1].body), json::parse(R"({"order_id": 42})"));
      const auto keys = keysSentTo(server, base + "1/checkout/");
      EXPECT_EQ(keys[0], keys[1]) << "the checkout went again under a new key";
    }

    // Bo's start answered 500: it may have been recorded; pressed again it goes under the same key. Then
    // finished without an order.
    salon->failNext(1);
    app.click(find::key("salon-step-2"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 15s)) << "the 500 was not said";
    ASSERT_TRUE(app.spinUntil([&] { return app.takesTaps(find::key("salon-step-2")); }, 15s)) << "the step stayed held";
    EXPECT_EQ(salon->statusOf(2), "arrived");
    app.click(find::key("salon-step-2"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Complete").inside(find::key("salon-step-2"))) &&
                                           app.takesTaps(find::key("salon-step-2")); }, 15s)) << "his start was not shown";
    {
      const auto keys = keysSentTo(server, base + "2/advance/");
      ASSERT_EQ(keys.size(), 2u);
      EXPECT_EQ(keys[0], keys[1]) << "the start went again under a new key";
    }
    app.click(find::key("salon-step-2"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Bo Tembo"); }, 15s)) << "his finished service stayed on the list";

    // Dalitso did not come: the cancellation asks first ("Keep" sends nothing), and the server's refusal is
    // said in its words; the card stays.
    app.click(find::key("salon-more-4"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("salon-sheet-cancel")); }, 5s)) << "no sheet";
    app.click(find::key("salon-sheet-cancel"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cancel the appointment of Dalitso Mvula?"); }, 5s)) << "no question";
    app.click(find::key("salon-cancel-no"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("salon-cancel")); }, 5s));
    EXPECT_TRUE(server.requestsTo("POST", base + "4/cancel/").empty()) << "Keep sent the cancellation";
    app.click(find::key("salon-more-4"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("salon-sheet-cancel")); }, 5s)) << "no sheet";
    app.click(find::key("salon-sheet-cancel"));
    app.click(find::key("salon-cancel-yes"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("needs a day's notice")); }, 15s)) << "the refusal was not said";
    app.screenshot("cancel_refused");
    EXPECT_TRUE(app.shows("Dalitso Mvula"));

    // The walk-in's finish with the network down: it may have been recorded, nothing reached the server,
    // and the step is offered again once the server is back.
    server.setReachable(false);
    app.click(find::key("salon-step-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 60s)) << "the step offline said nothing";
    server.setReachable(true);
    EXPECT_TRUE(keysSentTo(server, base + "3/advance/").empty());
    EXPECT_TRUE(app.spinUntil([&] { return app.takesTaps(find::key("salon-step-3")); }, 15s)) << "the step stayed held";

    // At 420 wide and dark, by keyboard: the cards' steps and "More actions" are reached; the checkout
    // dialog opened from the sheet closes on Escape, sending nothing.
    cardsByKeyboardCompactDark(app, "salon", {"3", "4"}, "salon_day_compact_dark");
    for (const std::string id : {"3", "4"}) EXPECT_TRUE(cutShortTexts(app, "salon-appointment-" + id).empty()) << id;
    app.click(find::key("salon-more-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("salon-sheet-checkout")); }, 5s)) << "no sheet";
    app.click(find::key("salon-sheet-checkout"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("salon-checkout-field")); }, 5s)) << "no checkout dialog";
    app.screenshot("salon_checkout_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("salon-checkout-field")); }, 5s)) << "Escape kept the dialog";
    EXPECT_TRUE(server.requestsTo("POST", base + "3/checkout/").empty());

    // The service menu by category, with each service's length (30 minutes when the server gives none).
    app.click(find::text("Services").inside(find::key("salon-tabs")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cut and blow-dry") && app.shows("Gel manicure"); }, 10s)) << "no services";
    app.settle();
    app.screenshot("salon_services_compact_dark");
    EXPECT_TRUE(app.shows("45 min") && app.shows("30 min") && app.shows("Nails"));
    EXPECT_TRUE(cutShortTexts(app, "salon-services-page").empty());

    std::lock_guard guard(salon->lock);
    EXPECT_EQ(salon->steps, (std::vector<std::string>{"1 advance {} from scheduled", "1 advance {} from confirmed", "1 advance {} from arrived",
                                                      R"(1 checkout {"order_id":42} from in_progress)", "2 advance {} from arrived",
                                                      "2 advance {} from in_progress"}));
  });
}


// A clinic's day at the reception against a server that takes a step once under its "X-Idempotency-Key":
// the patients looked at; a patient confirmed with the answer lost, then started and completed without an
// order (Escape, and 12a refused on Enter, first send nothing; the completion answered 500 and pressed
// again); a second patient's completion against order 42 refused as a conflict in the server's words, then
// made against order 43; a no-show asked first and refused in the server's words, a cancellation kept; a
// start offline, pressed again once the server is back. At the end the server holds each step once. At 420
// wide and dark the keyboard reaches every card's controls, Enter opens a card's sheet and Escape closes it.
TEST_F(AppWindowTest, AClinicDayTakesEachStepOnceThroughLostAnswersRefusalsAndOffline) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_patientprofile", "view_clinicalappointment"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "health"}, {"name", "Health"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/health/patients/",
                  json::array({{{"id", 17}, {"national_id", "MW-88-2231"}, {"blood_group", "O+"}, {"allergies", "Penicillin"},
                                {"customer_id", 4}},
                               {{"id", 18}, {"national_id", ""}, {"customer_id", nullptr}}}));
    const auto next = [](const std::string& action, const std::string&) {
      const std::map<std::string, std::string> after{
          {"confirm", "confirmed"}, {"start", "in_progress"}, {"complete", "completed"}, {"no_show", "no_show"}, {"cancel", "cancelled"}};
      return after.at(action);
    };
    const auto record = [](const Appointments& book, int id) {
      const std::map<int, std::string> patients{{1, "Bo Tembo"}, {2, "Ann Phiri"}, {3, "Chisomo Banda"}, {4, "Dalitso Mvula"}};
      return json{{"id", id}, {"patient", 16 + id}, {"patient_name", patients.at(id)}, {"clinician_id", 5}, {"order_id", nullptr},
                  {"status", book.status.at(id)}, {"scheduled_at", "2026-12-30T0" + std::to_string(id + 5) + ":05:00"},
                  {"notes", id == 1 ? "Blood pressure review" : ""}};
    };
    const std::string base = "/api/verticals/health/appointments/";
    auto clinic = std::make_shared<Appointments>(
        base, std::map<int, std::string>{{1, "scheduled"}, {2, "in_progress"}, {3, "confirmed"}, {4, "scheduled"}}, next, record);
    Appointments::serve(server, clinic, {"confirm", "start", "complete", "no_show", "cancel"}, {"scheduled", "confirmed", "in_progress"});
    clinic->refuseNext(4, "no_show", {422, {{"detail", "A patient is marked absent only after the appointment's time."}}});

    ASSERT_NO_FATAL_FAILURE(openWorkplace(app, "/verticals/health/dashboard"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("MW-88-2231") && app.shows("Patient #18"); }, 10s)) << "no patients";
    EXPECT_TRUE(app.shows("Blood group: O+"));
    EXPECT_TRUE(app.shows("Allergies: Penicillin"));
    app.click(find::text("Appointments").inside(find::key("health-tabs")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Bo Tembo") && app.shows("Dalitso Mvula"); }, 10s)) << "no appointments";
    app.settle();
    app.screenshot("clinic_day_1280");

    // Bo confirmed, the answer lost: the card says it may have been recorded and shows the list read again;
    // he is started, and "Complete" opens its dialog without sending anything.
    Appointments::loseNext(server, clinic, 1, "confirm");
    app.click(find::key("health-step-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 15s)) << "the lost answer was not said";
    server.keepAnswers("POST", base + "1/confirm/");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Start").inside(find::key("health-step-1"))) &&
                                           app.takesTaps(find::key("health-step-1")); }, 15s))
        << "the list read again did not show him confirmed";
    app.click(find::key("health-step-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Complete").inside(find::key("health-step-1"))) &&
                                           app.takesTaps(find::key("health-step-1")); }, 15s)) << "his start was not shown";
    EXPECT_EQ(clinic->statusOf(1), "in_progress");
    app.click(find::key("health-step-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("health-complete-field")); }, 5s)) << "no completion dialog";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("health-complete-field")); }, 5s)) << "Escape kept the dialog";

    // Completed without an order: 12a is refused in the dialog; the blank field answered 500 may have been
    // recorded, keeps the dialog, and pressed again goes under its first key.
    app.click(find::key("health-step-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("health-complete-field")); }, 5s)) << "no completion dialog";
    typeInto(app, "health-complete-field", "12a");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("The POS order ID must be a whole number."); }, 5s)) << "12a was not refused";
    EXPECT_TRUE(server.requestsTo("POST", base + "1/complete/").empty());
    replaceIn(app, "health-complete-field", "");
    clinic->failNext(1);
    app.click(find::key("health-complete-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("health-complete-failure")); }, 15s)) << "the 500 was not said";
    expectSaidInView(app, "health-complete-failure", "clinic_complete_500");
    app.click(find::key("health-complete-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("health-complete-field")) && !app.shows("Bo Tembo"); }, 15s))
        << "the completion pressed again did not close the dialog";
    {
      const auto completions = server.requestsTo("POST", base + "1/complete/");
      ASSERT_EQ(completions.size(), 2u);
      EXPECT_EQ(json::parse(completions[1].body), json::parse(R"({"order_id": null})"));
      EXPECT_EQ(completions[0].header("X-Idempotency-Key"), completions[1].header("X-Idempotency-Key"));
    }

    // Ann completed against order 42, refused as a conflict in the server's words: the dialog says them and
    // keeps the number; completed against order 43 instead.
    clinic->refuseNext(2, "complete", {409, {{"detail", "Order 42 is linked to another visit."}}});
    app.click(find::key("health-step-2"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("health-complete-field")); }, 5s)) << "no completion dialog";
    typeInto(app, "health-complete-field", " 42 ");
    app.click(find::key("health-complete-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Order 42 is linked to another visit.")); }, 15s))
        << "the refusal was not said";
    app.screenshot("complete_refused");
    EXPECT_EQ(keyedFieldText(app, "health-complete-field"), " 42 ");
    replaceIn(app, "health-complete-field", "43");
    app.click(find::key("health-complete-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("health-complete-field")) && !app.shows("Ann Phiri"); }, 15s))
        << "the completion against 43 did not close the dialog";
    EXPECT_EQ(server.requestsTo("POST", base + "2/complete/").size(), 2u);

    // Dalitso did not come: the no-show asks first, naming him, and the server's refusal is said in its words;
    // the card stays. His cancellation kept ("Keep") sends nothing.
    app.click(find::key("health-more-4"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("health-sheet-no-show")); }, 5s)) << "no sheet";
    app.click(find::key("health-sheet-no-show"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mark Dalitso Mvula as not having come?"); }, 5s)) << "no question";
    app.click(find::key("health-no-show-yes"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("only after the appointment's time")); }, 15s))
        << "the refusal was not said";
    app.screenshot("no_show_refused");
    EXPECT_TRUE(app.shows("Dalitso Mvula"));
    app.click(find::key("health-more-4"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("health-sheet-cancel")); }, 5s)) << "no sheet";
    app.click(find::key("health-sheet-cancel"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cancel the appointment of Dalitso Mvula?"); }, 5s)) << "no question";
    app.click(find::key("health-cancel-no"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("health-cancel")); }, 5s));
    EXPECT_TRUE(server.requestsTo("POST", base + "4/cancel/").empty()) << "Keep sent the cancellation";

    // Chisomo's start with the network down: it may have been recorded and nothing reached the server;
    // back online, pressed again, it is taken.
    server.setReachable(false);
    app.click(find::key("health-step-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 60s)) << "the step offline said nothing";
    server.setReachable(true);
    EXPECT_TRUE(keysSentTo(server, base + "3/start/").empty());
    ASSERT_TRUE(app.spinUntil([&] { return app.takesTaps(find::key("health-step-3")); }, 15s)) << "the step stayed held";
    app.click(find::key("health-step-3"));
    ASSERT_TRUE(app.spinUntil([&] { return clinic->statusOf(3) == "in_progress"; }, 15s)) << "her start was not taken";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Complete").inside(find::key("health-step-3"))); }, 15s));

    // At 420 wide and dark, by keyboard: the cards' steps and "More actions" are reached; Enter opens the
    // sheet and Escape closes it, sending nothing.
    cardsByKeyboardCompactDark(app, "health", {"3", "4"}, "clinic_day_compact_dark");
    for (const std::string id : {"3", "4"}) EXPECT_TRUE(cutShortTexts(app, "health-appointment-" + id).empty()) << id;
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("health-sheet-no-show")); }, 5s)) << "Enter opened no sheet";
    app.screenshot("clinic_sheet_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("health-sheet-no-show")); }, 5s)) << "Escape kept the sheet";

    std::lock_guard guard(clinic->lock);
    EXPECT_EQ(clinic->steps, (std::vector<std::string>{"1 confirm {} from scheduled", "1 start {} from confirmed",
                                                       R"(1 complete {"order_id":null} from in_progress)",
                                                       R"(2 complete {"order_id":43} from in_progress)", "3 start {} from confirmed"}));
    EXPECT_EQ(clinic->status, (std::map<int, std::string>{{1, "completed"}, {2, "completed"}, {3, "in_progress"}, {4, "scheduled"}}));
  });
}

}  // namespace
}  // namespace app_window
