// The delivery workplace in a real window against the loopback server, driven as a dispatcher drives it:
// working offline, through refusals in the server's words and a server error, across a switch of business
// with a step on its way, and with lists that are slow, do not read or are empty. At the end the server
// holds each business's steps once.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace app_window {
namespace {

// The deliveries of acme (7 assigned, 8 picked up) and of shop (21 pending) as their server keeps them,
// told apart by "X-Tenant-Schema". A step is carried out once under its "X-Idempotency-Key" and answered
// with the delivery; `answers` gives the next answers of a step ("<id> <action>") instead, without taking it.
struct Dispatch {
  std::mutex lock;
  std::map<int, std::string> status{{7, "assigned"}, {8, "picked_up"}, {21, "pending"}};
  std::set<std::string> keys;
  std::vector<std::string> steps;  // "<business> <id> <action> <body>", in the order carried out
  std::map<std::string, std::vector<std::pair<int, json>>> answers;
  testsupport::HeldAnswers stepHeld;
  testsupport::HeldAnswers listHeld;
  bool brokenList = false;
  bool emptyList = false;

  json record(int id) {
    const std::map<int, std::pair<std::string, std::string>> people{
        {7, {"SO-1042", "Chikondi Banda"}}, {8, {"SO-1043", "Esi Phiri"}}, {21, {"SH-0021", "Bo Tembo"}}};
    return {{"id", id}, {"order_number", people.at(id).first}, {"recipient_name", people.at(id).second},
            {"delivery_address", "Area " + std::to_string(id)}, {"status", status[id]}, {"vehicle", nullptr}, {"driver_id", nullptr}};
  }
  std::vector<std::string> taken() {
    std::lock_guard guard(lock);
    return steps;
  }
  // Carries out the step once under its key; the caller holds `lock`.
  void take(const httplib::Request& request, int id, const std::string& action, const std::string& after) {
    if (keys.insert(request.get_header_value("X-Idempotency-Key")).second) {
      steps.push_back(request.get_header_value("X-Tenant-Schema") + " " + std::to_string(id) + " " + action + " " +
                      json::parse(request.body).dump());
      status[id] = after;
    }
  }
  std::string statusOf(int id) {
    std::lock_guard guard(lock);
    return status[id];
  }
};

void serveDispatch(AccountServer& server, const std::shared_ptr<Dispatch>& dispatch) {
  server.grantAlso({"view_deliveryorder", "view_vehicle"});
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 1}, {"key", "logistics"}, {"name", "Logistics"}, {"is_enabled", true}, {"is_active", true}}}));
  server.route("GET", "/api/verticals/logistics/vehicles/", [](const httplib::Request& request) {
    const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
    return std::pair<int, json>{200, json::array({{{"id", acme ? 3 : 31}, {"registration_number", acme ? "MW 1234" : "SH 9"},
                                                   {"vehicle_type", acme ? "Van" : "Motorcycle"}, {"status", "available"}}})};
  });
  server.route("GET", "/api/verticals/logistics/delivery-orders/", [dispatch](const httplib::Request& request) {
    dispatch->listHeld.waitWhileHeld();
    const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
    std::lock_guard guard(dispatch->lock);
    if (dispatch->brokenList) {
      json broken = dispatch->record(21);
      broken["vehicle"] = {{"id", 31}};
      return std::pair<int, json>{200, json::array({broken})};
    }
    if (dispatch->emptyList) return std::pair<int, json>{200, {{"count", 0}, {"results", json::array()}}};
    json list = acme ? json::array({dispatch->record(7), dispatch->record(8)}) : json::array({dispatch->record(21)});
    return std::pair<int, json>{200, {{"count", list.size()}, {"results", list}}};
  });
  const std::map<std::string, std::string> next{{"assign", "assigned"}, {"pickup", "picked_up"}, {"in_transit", "in_transit"},
                                                {"deliver", "delivered"}, {"fail", "failed"}};
  for (int id : {7, 8, 21}) {
    for (const auto& [action, after] : next) {
      server.route("POST", "/api/verticals/logistics/delivery-orders/" + std::to_string(id) + "/" + action + "/",
                   [dispatch, id, action = action, after = after](const httplib::Request& request) {
                     dispatch->stepHeld.waitWhileHeld();
                     std::lock_guard guard(dispatch->lock);
                     auto& queued = dispatch->answers[std::to_string(id) + " " + action];
                     if (!queued.empty()) {
                       const auto answer = queued.front();
                       queued.erase(queued.begin());
                       return answer;
                     }
                     dispatch->take(request, id, action, after);
                     return std::pair<int, json>{200, dispatch->record(id)};
                   });
    }
  }
}

// The steps of `id` that reached the server, each with its key.
std::vector<std::string> keysOf(AccountServer& server, int id, const std::string& action) {
  std::vector<std::string> keys;
  for (const auto& request : server.requestsTo("POST", "/api/verticals/logistics/delivery-orders/" + std::to_string(id) + "/" + action + "/")) {
    keys.push_back(request.header("X-Idempotency-Key"));
  }
  return keys;
}

}  // namespace

// A dispatcher's day at 1280 by 720: a failure report chosen by keyboard with the server lost keeps its reason
// and goes once with the server back; a pickup on its way
// while the dispatcher switches to shop shows nothing of acme in shop; shop's pending delivery is assigned
// from its dialog by keyboard to shop's own vehicle through a 500 and a 422 said in the server's words, the
// driver kept; the list left while it is slow, one that does not read and an empty one. At the end acme's
// server holds one pickup and one failure, shop's one assignment.
TEST_F(AppWindowTest, ADispatchersDayWithTheServerLostAcrossASwitchOfBusinessAndThroughRefusalsTakesEachStepOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto dispatch = std::make_shared<Dispatch>();
    serveDispatch(server, dispatch);
    const testsupport::ReleasedAtTheEnd steps{dispatch->stepHeld};
    const testsupport::ReleasedAtTheEnd lists{dispatch->listHeld};
    const std::string base = "/api/verticals/logistics/delivery-orders/";
    const auto openDeliveries = [&](const std::string& shown) {
      appRouterOf(app).go("/verticals/logistics/dashboard");
      app.waitUntil([&] { return app.shows(find::key("logistics-tabs")); }, "the delivery workplace");
      app.click(find::text("Deliveries").inside(find::key("logistics-tabs")));
      app.waitUntil([&] { return app.shows(shown); }, "the deliveries with " + shown);
      app.settle(server);
    };
    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    openDeliveries("Esi Phiri");
    app.screenshot("dispatch_acme");

    // The failure report with the server lost: said inside the dialog, the reason kept, nothing reached the
    // server; with the server back the same dialog sends it, once.
    server.setReachable(false);
    app.click(find::key("logistics-more-8"));
    app.waitUntil([&] { return app.shows(find::key("logistics-sheet-fail")); }, "the sheet of the delivery picked up");
    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "logistics-sheet-fail"));
    app.waitUntil([&] { return app.shows(find::key("logistics-fail-reason")); }, "the reason dialog");
    app.type("Gate locked");
    app.click(find::key("logistics-fail-confirm"));
    app.waitUntil([&] { return app.shows(find::key("logistics-fail-failure")); }, "the failure report without the server to be said");
    EXPECT_EQ(keyedFieldText(app, "logistics-fail-reason"), "Gate locked");
    app.screenshot("fail_offline");
    EXPECT_TRUE(server.requestsTo("POST", base + "8/fail/").empty());
    server.setReachable(true);
    app.waitUntil([&] { return app.takesTaps(find::key("logistics-fail-confirm")); }, "Confirm to take a press again");
    app.click(find::key("logistics-fail-confirm"));
    app.waitUntil([&] { return !app.shows(find::key("logistics-fail-reason")) && app.shows("FAILED"); }, "the delivery to show failed");

    // The pickup on its way when the dispatcher switches to shop: nothing of acme shows in shop.
    dispatch->stepHeld.hold(true);
    app.waitUntil([&] { return app.takesTaps(find::key("logistics-step-7")); }, "the pickup to take a press");
    app.click(find::key("logistics-step-7"));
    app.waitUntil([&] { return !server.requestsTo("POST", base + "7/pickup/").empty(); }, "the pickup to reach the server");
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    dispatch->stepHeld.hold(false);
    app.waitUntil([&] { return dispatch->statusOf(7) == "picked_up"; }, "acme's server to take the pickup");
    openDeliveries("Bo Tembo");
    app.screenshot("dispatch_shop");
    EXPECT_FALSE(app.shows("Chikondi Banda")) << "acme's delivery shows in shop";
    EXPECT_FALSE(app.shows(find::textContaining("Failed: "))) << "acme's step is said in shop";

    // Shop's pending delivery assigned by keyboard to shop's van and driver 4: a 500, then a 422 in the
    // server's words, each said inside the dialog with the driver kept; then driver 5.
    {
      std::lock_guard guard(dispatch->lock);
      dispatch->answers["21 assign"] = {{500, {{"detail", "Internal server error"}}},
                                        {422, {{"driver_id", json::array({"Driver 4 is off duty."})}}}};
    }
    app.click(find::key("logistics-step-21"));
    app.waitUntil([&] { return app.shows(find::key("logistics-assign-vehicle")); }, "the assignment dialog");
    app.click(find::key("logistics-assign-vehicle").first());
    app.waitUntil([&] { return app.shows(find::text("SH 9 (Motorcycle)")); }, "shop's vehicle offered");
    EXPECT_FALSE(app.shows(find::textContaining("MW 1234"))) << "acme's vehicle is offered in shop";
    app.click(find::text("SH 9 (Motorcycle)").last());
    typeInto(app, "logistics-assign-driver", "4");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return server.requestsTo("POST", base + "21/assign/").size() == 1; }, "Enter in the driver field to send the assignment");
    app.waitUntil([&] { return app.shows(find::key("logistics-assign-failure")); }, "the server error to be said");
    EXPECT_EQ(keyedFieldText(app, "logistics-assign-driver"), "4");
    app.waitUntil([&] { return app.takesTaps(find::key("logistics-assign-confirm")); }, "Assign to take a press again");
    app.click(find::key("logistics-assign-confirm"));
    app.waitUntil([&] { return app.shows(find::textContaining("Driver 4 is off duty.")); }, "the refusal in the server's words");
    app.screenshot("assign_refused");
    EXPECT_EQ(keyedFieldText(app, "logistics-assign-driver"), "4");
    replaceIn(app, "logistics-assign-driver", "5");
    app.click(find::key("logistics-assign-confirm"));
    app.waitUntil([&] { return !app.shows(find::key("logistics-assign-driver")) && app.shows("ASSIGNED"); }, "the delivery to show assigned");

    // The list left while it is slow, then read again: one that does not read says so with "Retry"; an empty
    // one says there are none.
    dispatch->listHeld.hold(true);
    app.click(find::key("logistics-refresh").first());
    app.settle();
    appRouterOf(app).go("/");
    app.settle();
    dispatch->listHeld.hold(false);
    {
      std::lock_guard guard(dispatch->lock);
      dispatch->brokenList = true;
    }
    appRouterOf(app).go("/verticals/logistics/dashboard");
    app.waitUntil([&] { return app.shows(find::key("logistics-tabs")); }, "the delivery workplace again");
    app.click(find::text("Deliveries").inside(find::key("logistics-tabs")));
    app.waitUntil([&] { return app.shows(find::key("logistics-deliveries-error")); }, "the list that does not read to be said");
    app.screenshot("deliveries_unreadable");
    {
      std::lock_guard guard(dispatch->lock);
      dispatch->brokenList = false;
      dispatch->emptyList = true;
    }
    app.click(find::key("logistics-deliveries-error-retry"));
    app.waitUntil([&] { return app.shows("No delivery orders yet."); }, "the empty list");
    app.appearance(true);
    app.resize(420, 860);
    app.settle();
    app.screenshot("deliveries_empty_compact_dark");

    EXPECT_EQ(dispatch->taken(), (std::vector<std::string>{"acme 8 fail {\"reason\":\"Gate locked\"}", "acme 7 pickup {}",
                                                            "shop 21 assign {\"driver_id\":5,\"vehicle_id\":31}"}));
    for (const auto& request : server.requestsTo("POST", base + "21/assign/")) EXPECT_EQ(request.header("X-Tenant-Schema"), "shop");
    for (const auto& request : server.requestsTo("POST", base + "7/pickup/")) EXPECT_EQ(request.header("X-Tenant-Schema"), "acme");
  });
}

// Working offline by choice, the dispatcher marks a delivery picked up: the step needs the server and goes
// to it; the list read after it shows the delivery as the server now holds it, not the copy saved before
// the step, so the card offers the next step and not the one taken. The server holds one pickup.
TEST_F(AppWindowTest, AStepTakenWhileWorkingOfflineShowsTheDeliveryAsTheServerHoldsIt) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto dispatch = std::make_shared<Dispatch>();
    serveDispatch(server, dispatch);
    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    appRouterOf(app).go("/verticals/logistics/dashboard");
    app.waitUntil([&] { return app.shows(find::key("logistics-tabs")); }, "the delivery workplace");
    app.click(find::text("Deliveries").inside(find::key("logistics-tabs")));
    app.waitUntil([&] { return app.shows("Esi Phiri"); }, "the deliveries");
    app.settle(server);

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::key("logistics-step-7"));
    app.waitUntil([&] { return dispatch->statusOf(7) == "picked_up"; }, "the server to take the pickup");
    app.waitUntil([&] { return !app.shows("ASSIGNED") && app.all(find::text("PICKED UP")).size() == 2; },
                  "the card to show the delivery picked up");
    app.settle(server);
    app.screenshot("pickup_working_offline");
    EXPECT_EQ(server.requestsTo("POST", "/api/verticals/logistics/delivery-orders/7/pickup/").size(), 1u);
    EXPECT_EQ(dispatch->taken(), std::vector<std::string>{"acme 7 pickup {}"});
  });
}

}  // namespace app_window

namespace app_window {

// Steps whose answers are lost after the server took them, at the compact width in dark: the pickup pressed
// on its card says it may have been recorded and the list shows the delivery as the server holds it, with no
// second pickup offered; the failure report kept open by Escape while it is on its way, then lost, says so
// inside its dialog with the reason kept, and Confirm pressed again goes under the first press's key. The
// server holds one pickup and one failure.
TEST_F(AppWindowTest, DeliveryStepsWhoseAnswersWereLostAreTakenOnceAndTheListShowsWhatTheServerHolds) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto dispatch = std::make_shared<Dispatch>();
    serveDispatch(server, dispatch);
    const testsupport::ReleasedAtTheEnd steps{dispatch->stepHeld};
    const std::string base = "/api/verticals/logistics/delivery-orders/";
    const auto lose = [&](int id, const std::string& action, const std::string& after) {
      server.loseAnswers("POST", base + std::to_string(id) + "/" + action + "/", [dispatch, id, action, after](const httplib::Request& request) {
        std::lock_guard guard(dispatch->lock);
        dispatch->take(request, id, action, after);
      });
    };
    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.resize(420, 860);
    app.appearance(true);
    appRouterOf(app).go("/verticals/logistics/dashboard");
    app.waitUntil([&] { return app.shows(find::key("logistics-tabs")); }, "the delivery workplace");
    app.click(find::text("Deliveries").inside(find::key("logistics-tabs")));
    app.waitUntil([&] { return app.shows("Esi Phiri"); }, "the deliveries");
    app.settle(server);

    // The tab strip lines up with the cards under it, clear of the window's edges.
    const auto within = [&](const std::string& where) {
      const ui::Rect strip = app.all(find::key("logistics-tabs")).front()->globalRect();
      const ui::Rect card = app.all(find::key("logistics-delivery-7")).front()->globalRect();
      EXPECT_GE(strip.x, card.x) << where;
      EXPECT_LE(strip.x + strip.width, card.x + card.width) << where;
    };
    within("at the compact width");
    app.resize(1280, 720);
    app.settle();
    within("at 1280 by 720");
    app.resize(420, 860);
    app.settle();

    lose(7, "pickup", "picked_up");
    app.click(find::key("logistics-step-7"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the lost pickup to be said");
    app.waitUntil([&] { return app.all(find::text("PICKED UP")).size() == 2; }, "the list to show the pickup the server took");
    server.keepAnswers("POST", base + "7/pickup/");
    app.settle(server);
    app.screenshot("pickup_lost_compact_dark");
    EXPECT_EQ(keysOf(server, 7, "pickup").size(), 1u);

    // The failure report: Escape while it is on its way keeps the dialog; its answer lost, it says so inside.
    lose(8, "fail", "failed");
    dispatch->stepHeld.hold(true);
    app.click(find::key("logistics-more-8"));
    app.waitUntil([&] { return app.shows(find::key("logistics-sheet-fail")); }, "the sheet of the delivery picked up");
    app.click(find::key("logistics-sheet-fail"));
    app.waitUntil([&] { return app.shows(find::key("logistics-fail-reason")); }, "the reason dialog");
    app.type("Nobody home");
    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "logistics-fail-confirm", 10));
    app.waitUntil([&] { return keysOf(server, 8, "fail").size() == 1; }, "the failure report to reach the server");
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_TRUE(app.shows(find::key("logistics-fail-reason"))) << "Escape closed the dialog while its report was on its way";
    dispatch->stepHeld.hold(false);
    app.waitUntil([&] { return app.shows(find::key("logistics-fail-failure")); }, "the lost failure report to be said in its dialog");
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded")));
    EXPECT_EQ(keyedFieldText(app, "logistics-fail-reason"), "Nobody home");
    app.screenshot("fail_lost_compact_dark");
    server.keepAnswers("POST", base + "8/fail/");
    app.waitUntil([&] { return app.takesTaps(find::key("logistics-fail-confirm")); }, "Confirm to take a press again");
    app.click(find::key("logistics-fail-confirm"));
    app.waitUntil([&] { return !app.shows(find::key("logistics-fail-reason")) && app.shows("FAILED"); }, "the delivery to show failed");

    const auto failKeys = keysOf(server, 8, "fail");
    ASSERT_EQ(failKeys.size(), 2u);
    EXPECT_EQ(failKeys[0], failKeys[1]) << "the press again went under a key of its own";
    EXPECT_EQ(dispatch->taken(), (std::vector<std::string>{"acme 7 pickup {}", "acme 8 fail {\"reason\":\"Nobody home\"}"}));
  });
}

}  // namespace app_window
