// The restaurant's front of house in a real window against the loopback server: the service floor, a free
// table seated from the keyboard into its check and back with Escape, the bookings and the dashboard, each
// wide, dark and at a compact width; a check sent, paid and split; the kitchen screen and a new table booking.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

struct FloorRun {
  std::mutex lock;
  std::vector<json> opened;
};

json floorTable(int id, const std::string& name, const std::string& status, int capacity) {
  return {{"id", id}, {"number", std::to_string(id)}, {"name", name}, {"status", status}, {"capacity", capacity}};
}

TEST_F(AppWindowTest, TheServiceFloorSeatsAFreeTableIntoItsCheckInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "view_diningtable", "view_tablereservation"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto floor = std::make_shared<FloorRun>();
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/tables/",
                  json::array({floorTable(1, "Window", "available", 2), floorTable(2, "Patio", "occupied", 4),
                               floorTable(3, "Garden", "available", 6), floorTable(4, "Bar side", "cleaning", 2)}));
    server.route("GET", "/api/verticals/restaurant/checks/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"results", json::array({{{"id", 9}, {"number", "C-9"}, {"check_type", "table"}, {"table", 2},
                                                                   {"table_name", "Patio"}, {"status", "open"}, {"guests", 3},
                                                                   {"totals", {{"total", 4200}}}, {"counts", {{"ready", 1}}}}})}}};
    });
    server.route("POST", "/api/verticals/restaurant/checks/", [floor](const httplib::Request& req) {
      std::lock_guard guard(floor->lock);
      floor->opened.push_back(json::parse(req.body, nullptr, false));
      return std::pair<int, json>{201, {{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 1}, {"status", "open"}}};
    });
    server.answer("/api/verticals/restaurant/checks/77/",
                  {{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 1}, {"table_name", "Window"},
                   {"status", "open"}, {"guests", 2}, {"label", "Ann"}, {"items", json::array()}, {"totals", {{"total", 0}}}});
    server.answer("/api/verticals/restaurant/reservations/", json::array());
    server.answer("/api/verticals/restaurant/kitchen-orders/", json::array());
    json hourly = json::array();
    for (int hour = 0; hour < 24; ++hour) hourly.push_back({{"hour", hour}, {"orders", hour == 13 ? 6 : hour == 19 ? 4 : 0}});
    server.answer("/api/verticals/restaurant/dashboard/",
                  {{"tables_available", 2}, {"tables_occupied", 1}, {"tables_reserved", 0}, {"active_kitchen_tickets", 1},
                   {"pending_reservations", 0}, {"today_dine_in_orders", 3}, {"today_dine_in_revenue", "12600.00"},
                   {"today_takeaway_orders", 1}, {"today_takeaway_revenue", "1800.00"},
                   {"daily", json::array({{{"date", isoDay(1)}, {"dine_in", 9000}, {"takeaway", 1200}},
                                          {{"date", isoDay(0)}, {"dine_in", 12600}, {"takeaway", 1800}}})},
                   {"hourly", hourly}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/verticals/restaurant/service");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("service-table-3")) && app.shows("1 ready"); }, 10s))
        << "the floor never showed";
    app.screenshot("service_1280");
    darkAndCompact(app, "service");

    // The free table, seated by a click and then the keyboard alone: its name typed, Enter sends.
    app.click(find::key("service-table-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("seat-name")); }, 5s)) << "no seat dialog";
    app.screenshot("seat_dialog");
    ASSERT_TRUE(app.spinUntil([&] { return focusInside(app, "seat-name"); }, 5s)) << "the name field does not have the keyboard";
    app.type("Ann");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/verticals/restaurant/checks/77"; }, 10s))
        << "the check never opened: " << router->location();
    {
      std::lock_guard guard(floor->lock);
      ASSERT_EQ(floor->opened.size(), 1u);
      EXPECT_EQ(floor->opened[0]["table"], 1);
      EXPECT_EQ(floor->opened[0]["check_type"], "table");
      EXPECT_EQ(floor->opened[0]["label"], "Ann");
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("C-77")); }, 10s)) << "the check page is empty";
    app.screenshot("seated_check");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/verticals/restaurant/service"; }, 10s))
        << "Escape left the check open: " << router->location();

    // The bookings and the dashboard, from their addresses.
    router->go("/verticals/restaurant/reservations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No bookings found"); }, 10s))
        << "the bookings never showed";
    app.screenshot("reservations_1280");
    darkAndCompact(app, "reservations");
    router->go("/verticals/restaurant/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Tables occupied") && app.shows("2 available"); }, 10s)) << "the dashboard never showed";
    app.screenshot("restaurant_dashboard_1280");
    darkAndCompact(app, "restaurant_dashboard");
  });
}

// The floor read, then answered with no list of tables: the read says it failed and offers to try again;
// tried again with the server lost, the floor shows the tables read first, under the strip that says they
// are what was saved.
TEST_F(AppWindowTest, AFloorAnsweredWithNoListFailsItsReadAndTheFloorReadBeforeShowsOnceTheServerIsLost) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "view_diningtable"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto malformed = std::make_shared<std::atomic<bool>>(false);
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.route("GET", "/api/verticals/restaurant/tables/", [malformed](const httplib::Request&) {
      if (malformed->load()) return std::pair<int, json>{200, {{"detail", "The floor is being rearranged."}}};
      return std::pair<int, json>{200, json::array({floorTable(1, "Window", "available", 2), floorTable(3, "Garden", "available", 6)})};
    });
    server.answer("/api/verticals/restaurant/checks/", {{"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/restaurant/service");
    app.waitUntil([&] { return app.shows(find::key("service-table-3")); }, "the floor");

    malformed->store(true);
    app.click(find::tooltip("Refresh").first());
    app.waitUntil([&] { return app.shows("Could not load the tables"); }, "the floor answered with no list to fail its read");
    EXPECT_FALSE(app.shows(find::key("service-table-3"))) << "the floor answered with no list still shows tables";
    app.screenshot("service_floor_no_list");

    server.setReachable(false);
    app.click(find::text("Try again"));
    app.waitUntil([&] { return app.shows(find::key("offline-data-banner")) && app.shows(find::key("service-table-3")); },
                  "the floor read first to show under the offline strip");
    EXPECT_TRUE(app.shows(find::textContaining("Offline. Showing what was saved")));
    EXPECT_TRUE(app.shows(find::key("service-table-1")));
    EXPECT_FALSE(app.shows("Could not load the tables"));
    app.settle();
    app.screenshot("service_floor_saved_copy");
  });
}

// A check with a juice and a steak, sent: the juice's station is a bar station, so the send says it went to
// the kitchen and the bar. Then paid while the server is out of reach: the check says it is paid and waits
// to sync, offers no second payment, and once the server is back the payment reaches it once, under its
// client key.
TEST_F(AppWindowTest, ASendNamesItsStationsAndAPaymentOutOfReachIsMadeOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "change_servicecheck", "view_diningtable"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto sent = std::make_shared<std::atomic<bool>>(false);
    auto check = [sent] {
      const std::string status = sent->load() ? "sent" : "pending";
      json juice{{"id", 201}, {"product", 5}, {"name", "Mango juice"}, {"quantity", 1}, {"line_total", 1500}, {"course", 1}, {"status", status}};
      json steak{{"id", 202}, {"product", 6}, {"name", "Steak"}, {"quantity", 1}, {"line_total", 9500}, {"course", 1}, {"status", status}};
      if (sent->load()) {
        juice["station_name"] = "Juice bar";
        steak["station_name"] = "Grill";
      }
      return json{{"id", 78}, {"number", "C-78"}, {"check_type", "table"}, {"table", 1}, {"table_name", "Window"}, {"status", "open"},
                  {"guests", 2}, {"items", json::array({juice, steak})},
                  {"totals", {{"subtotal", 11000}, {"total", 11000}}},
                  {"counts", {{"items", 2}, {"pending", sent->load() ? 0 : 2}, {"in_kitchen", sent->load() ? 2 : 0}}}};
    };
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/stations/",
                  json::array({{{"id", 1}, {"name", "Grill"}, {"categories", json::array({3})}, {"is_default", true}, {"is_bar", false}},
                               {{"id", 2}, {"name", "Juice bar"}, {"categories", json::array({8})}, {"is_default", false}, {"is_bar", true}}}));
    server.route("GET", "/api/verticals/restaurant/checks/78/", [check](const httplib::Request&) { return std::pair<int, json>{200, check()}; });
    server.route("POST", "/api/verticals/restaurant/checks/78/send/", [sent, check](const httplib::Request&) {
      *sent = true;
      return std::pair<int, json>{200, check()};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    // The cashier's session, opened at the till.
    router->go("/pos/terminal");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("gate-submit")) && app.shows("Opening Cash (MK)"); })) << "no session gate";
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the till never opened";
    router->go("/verticals/restaurant/checks/78");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mango juice") && app.shows(find::key("check-send")); }, 10s)) << "no check";
    app.screenshot("check_to_send");
    app.click(find::key("check-send"));
    ASSERT_TRUE(app.waitFor("Sent to the kitchen and the bar")) << "the send does not name where its lines went";
    app.screenshot("check_sent");

    app.waitUntil([&] { return app.shows(find::key("check-pay")) && app.takesTaps(find::key("check-pay")); }, "the check to be payable");
    // By keyboard: Tab from the menu's search reaches Pay in a few presses (the menu's dishes are one stop)
    // and Enter opens the dialog; Tab selects the cash received for typing over and goes on to the payment's
    // button; Escape leaves the dialog with nothing sent.
    app.click(find::key("menu-search"));
    const std::vector<std::string> passed = tabUntil(app, "check-pay", 8);
    ASSERT_TRUE(focusInside(app, "check-pay")) << "Tab from the menu's search does not reach Pay in a few presses: "
                                               << ::testing::PrintToString(passed);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("pay-submit")); }, "Enter to open the payment dialog");
    for (int i = 0; i < 6 && !focusInside(app, "pay-received"); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "pay-received")) << "Tab never reaches the cash received";
    EXPECT_TRUE(app.focusedFieldSelectsAll()) << app.focusedFieldState();
    for (int i = 0; i < 6 && !focusInside(app, "pay-submit"); ++i) app.press(GDK_KEY_Tab);
    app.screenshot("pay_dialog_by_keyboard");
    EXPECT_TRUE(focusInside(app, "pay-submit")) << "Tab never reaches Take payment";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("pay-submit")); }, "Escape to leave the payment dialog");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("/api/orders/orders/").empty()) << "Escape sent the payment";
    server.setReachable(false);
    app.click(find::key("check-pay"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("pay-submit")); }, 10s)) << "no payment dialog";
    app.screenshot("pay_dialog_out_of_reach");  // the cash received starts at the total
    // What the guest handed over, typed into the field: it replaces the total instead of following it.
    typeInto(app, "pay-received", "12000");
    ASSERT_TRUE(app.waitFor("Change: MK 1,000.00")) << "the typed amount did not replace the prefilled total";
    darkAndCompact(app, "pay_dialog");
    app.click(find::key("pay-submit"));
    app.waitUntil([&] { return app.shows("This check is paid (waiting to sync)."); }, "the check to say its payment waits to sync");
    app.settle();
    app.screenshot("paid_out_of_reach");
    EXPECT_TRUE(server.requestsTo("/api/orders/orders/").empty());
    EXPECT_FALSE(app.shows(find::key("check-pay")) && app.takesTaps(find::key("check-pay"))) << "a second payment is offered";

    server.setReachable(true);
    app.waitUntil([&] { return !server.requestsTo("/api/orders/orders/").empty(); }, "the payment to reach the server", 60s);
    app.settle(server);
    app.screenshot("paid_synced");
    const auto paid = server.requestsTo("/api/orders/orders/");
    ASSERT_EQ(paid.size(), 1u) << "the payment was made more than once";
    const json body = json::parse(paid[0].body, nullptr, false);
    EXPECT_EQ(paid[0].header("X-Idempotency-Key"), body.value("client_key", std::string())) << body.dump();
  });
}

// The kitchen screen of one business, switched away from and signed out of inside it, shows only its own
// business's tickets; then a ticket started while the server is out of reach moves on at once and its start
// reaches the server once when it is back.
TEST_F(AppWindowTest, TheKitchenShowsItsOwnBusinessTicketsAndAStartOutOfReachGoesOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_kitchenorder", "change_kitchenorder"});
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/stations/", json::array());
    auto started = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/verticals/restaurant/kitchen-orders/", [started](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      json ticket{{"id", acme ? 31 : 32}, {"table_number", acme ? "4" : "9"}, {"status", started->load() ? "preparing" : "new"},
                  {"course_label", "Mains"}, {"station", "Grill"}, {"guests", 2}, {"server_name", "Ann Phiri"},
                  {"created_at", "2026-12-30T12:00:00Z"},
                  {"items", json::array({{{"id", 1}, {"product_name", acme ? "Grilled chambo" : "Beef stew"}, {"quantity", 2}}})}};
      return std::pair<int, json>{200, json::array({ticket})};
    });
    server.route("POST", "/api/verticals/restaurant/kitchen-orders/31/advance/", [started](const httplib::Request&) {
      *started = true;
      return std::pair<int, json>{200, {{"id", 31}, {"status", "preparing"}}};
    });
    switchAwayAndSignOut(app, server, "/verticals/restaurant/kitchen", "kitchen", "2 x Grilled chambo", "2 x Beef stew");

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("kitchen-start-31")); }, 10s)) << "no start on acme's ticket";
    server.setReachable(false);
    // The board's 10-second reload finds the server gone and the strip above the page pushes the board down;
    // the start is pressed once that has happened, not while the strip may come in between the press and
    // its release.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("offline-data-banner")); }, 30s)) << "the board never went to its saved copy";
    app.settle();
    app.click(find::key("kitchen-start-31"));
    app.waitUntil([&] { return app.shows("Preparing") && !app.shows(find::key("kitchen-start-31")); },
                  "the started ticket to show it is being prepared");
    app.settle();
    app.screenshot("started_out_of_reach");
    EXPECT_TRUE(server.requestsTo("/api/verticals/restaurant/kitchen-orders/31/advance/").empty());
    server.setReachable(true);
    app.waitUntil([&] { return !server.requestsTo("/api/verticals/restaurant/kitchen-orders/31/advance/").empty(); },
                  "the start to reach the server", 60s);
    app.settle(server);
    app.screenshot("started_synced");
    const auto advanced = server.requestsTo("/api/verticals/restaurant/kitchen-orders/31/advance/");
    ASSERT_EQ(advanced.size(), 1u) << "the start was sent more than once";
    EXPECT_EQ(json::parse(advanced[0].body, nullptr, false), json({{"status", "preparing"}}));
    EXPECT_FALSE(advanced[0].header("X-Idempotency-Key").empty());
    EXPECT_TRUE(app.shows("Preparing"));
  });
}

// A new table booking: the form left with Escape sends nothing; filled again and created, its answer lost
// (see `loseACreate`), the same booking pressed again goes under the first press's key.
TEST_F(AppWindowTest, ATableBookingEscapedSendsNothingAndItsLostAnswerIsRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_tablereservation", "add_tablereservation", "change_tablereservation", "view_diningtable"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/tables/", json::array({floorTable(1, "Window", "available", 2), floorTable(3, "Garden", "available", 6)}));
    server.answer("/api/verticals/restaurant/reservations/", json::array());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/restaurant/reservations");
    app.waitUntil([&] { return app.shows("No bookings found"); }, "the bookings");

    app.click(find::key("bookings-new"));
    app.waitUntil([&] { return app.shows(find::key("booking-guest")); }, "the booking form");
    typeInto(app, "booking-guest", "Ann");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("booking-guest")); }, "Escape to close the booking form");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", "/api/verticals/restaurant/reservations/").empty()) << "Escape sent the booking";

    app.click(find::key("bookings-new"));
    app.waitUntil([&] { return app.shows(find::key("booking-guest")); }, "the booking form again");
    typeInto(app, "booking-guest", "Mary Phiri");
    app.click(find::text("Select a table"));
    app.waitUntil([&] { return app.shows("Garden"); }, "the table picker");
    app.click(find::text("Garden"));
    app.waitUntil([&] { return !app.shows("Search tables"); }, "the table picker to close");
    app.settle(server);
    app.screenshot("booking_form");
    darkAndCompact(app, "booking_form");
    loseACreate(app, server,
                {.stage = "booking",
                 .path = "/api/verticals/restaurant/reservations/",
                 .answer = {201, {{"id", 5}, {"table", 3}, {"status", "pending"}, {"guest_name", "Mary Phiri"}, {"party_size", 2}}},
                 .reloaded = "/api/verticals/restaurant/reservations/",
                 .press = [&] { app.click(find::key("booking-save")); },
                 .entries = [&] { return keyedFieldText(app, "booking-guest") + " | " + keyedFieldText(app, "booking-party"); },
                 .mayHaveBeenRecorded = "It may have been recorded",
                 .edit = {},
                 .heldBack = {},
                 .closed = [&] { return !app.shows(find::key("booking-save")); }},
                false);
    const auto sent = server.requestsTo("POST", "/api/verticals/restaurant/reservations/");
    ASSERT_FALSE(sent.empty());
    const json body = json::parse(sent.back().body, nullptr, false);
    EXPECT_EQ(body.value("table", 0), 3) << body.dump();
    EXPECT_EQ(body.value("guest_name", std::string()), "Mary Phiri") << body.dump();
  });
}

// The workspace at 1280, on check 79 with its mango juice shown and nothing more loading.
void openMangoCheck(AppWindow& app, AccountServer& server) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/verticals/restaurant/checks/79");
  app.waitUntil([&] { return app.shows("Mango juice") && app.shows(find::key("check-more")); }, "the check");
  app.settle(server);
}

// A check split whose answer is lost (the server made the new check): the check does not say the server could
// not be reached, but that the split may have been made, and reads itself again, so it shows the juice gone to
// the new check instead of offering it to be split off a second time.
TEST_F(AppWindowTest, ASplitWhoseAnswerIsLostSaysItMayHaveBeenMadeAndShowsWhatTheServerHolds) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "change_servicecheck", "view_diningtable"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto records = std::make_shared<KeyedRecords>();
    auto check = [records] {
      json juice{{"id", 201}, {"product", 5}, {"name", "Mango juice"}, {"quantity", 1}, {"line_total", 1500}, {"course", 1}, {"status", "sent"}};
      json steak{{"id", 202}, {"product", 6}, {"name", "Steak"}, {"quantity", 1}, {"line_total", 9500}, {"course", 1}, {"status", "sent"}};
      const bool split = records->count() > 0;
      return json{{"id", 79}, {"number", "C-79"}, {"check_type", "table"}, {"table", 1}, {"table_name", "Window"}, {"status", "open"},
                  {"guests", 2}, {"items", split ? json::array({steak}) : json::array({juice, steak})},
                  {"totals", {{"subtotal", split ? 9500 : 11000}, {"total", split ? 9500 : 11000}}}};
    };
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.route("GET", "/api/verticals/restaurant/checks/79/", [check](const httplib::Request&) { return std::pair<int, json>{200, check()}; });
    const std::string splitPath = "/api/verticals/restaurant/checks/79/split/";
    server.loseAnswers("POST", splitPath, [records](const httplib::Request& req) { records->take(req); });
    ASSERT_NO_FATAL_FAILURE(openMangoCheck(app, server));
    const std::size_t readsBefore = server.requestsTo("GET", "/api/verticals/restaurant/checks/79/").size();
    app.click(find::key("check-more"));
    app.click(find::key("more-split"));
    app.click(find::key("split-line-201"));
    app.waitUntil([&] { return app.takesTaps(find::key("split-submit")); }, "the split to be pressable");
    app.click(find::key("split-submit"));
    app.waitUntil([&] { return !server.requestsTo("POST", splitPath).empty(); }, "the split to be sent");
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the check to say the split may have been made");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/verticals/restaurant/checks/79/").size() > readsBefore; },
                  "the check to read itself again after the lost answer");
    app.waitUntil([&] { return !app.shows("Mango juice"); }, "the check to show the juice moved off it");
    app.settle(server);
    app.screenshot("split_answer_lost");
    EXPECT_FALSE(server.requestsTo("POST", splitPath).front().header("X-Idempotency-Key").empty()) << "the split carries no key";
    EXPECT_FALSE(app.shows(find::textContaining("Could not reach"))) << "a split that may have been made is called a failure";
    EXPECT_EQ(records->count(), 1u);
  });
}

// A merge the server refuses is said inside the picker with its text, in sight and whole, wide and at 420,
// light and dark; the picker stays for another choice and the check keeps its lines.
TEST_F(AppWindowTest, ARefusedMergeIsSaidInsideItsPicker) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "change_servicecheck", "view_diningtable"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json check{{"id", 79}, {"number", "C-79"}, {"check_type", "table"}, {"table", 1}, {"table_name", "Window"}, {"status", "open"},
                     {"guests", 2},
                     {"items", json::array({{{"id", 201}, {"product", 5}, {"name", "Mango juice"}, {"quantity", 1}, {"line_total", 1500},
                                             {"course", 1}, {"status", "sent"}}})},
                     {"totals", {{"subtotal", 1500}, {"total", 1500}}}};
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/checks/79/", check);
    server.answer("/api/verticals/restaurant/checks/",
                  {{"results", json::array({check, {{"id", 80}, {"number", "C-80"}, {"check_type", "tab"}, {"label", "Jo"},
                                                    {"status", "open"}, {"totals", {{"total", 900}}}}})}});
    const std::string mergePath = "/api/verticals/restaurant/checks/79/merge/";
    server.route("POST", mergePath, [](const httplib::Request&) {
      return std::pair{400, json{{"detail", "A check with a payment cannot be merged."}}};
    });
    ASSERT_NO_FATAL_FAILURE(openMangoCheck(app, server));
    app.click(find::key("check-more"));
    app.waitUntil([&] { return app.shows(find::key("more-merge")); }, "the check's menu");
    app.click(find::key("more-merge"));
    app.waitUntil([&] { return app.shows(find::key("merge-check-80")); }, "the checks to merge");
    app.click(find::key("merge-check-80"));
    app.waitUntil([&] { return app.shows(find::key("merge-check-failure")); }, "the refusal said in the picker");
    EXPECT_TRUE(app.shows(find::text("A check with a payment cannot be merged."))) << "not the server's text";
    EXPECT_TRUE(app.shows(find::key("merge-check-80"))) << "the picker closed";
    expectSaidInView(app, "merge-check-failure", "merge_refused");
    app.resize(420, 820);
    app.settle();
    app.screenshot("merge_refused_compact_light");
    EXPECT_EQ(server.requestsTo("POST", mergePath).size(), 1u);
    EXPECT_EQ(json::parse(server.requestsTo("POST", mergePath).front().body), (json{{"source", 80}}));
  });
}

// A preparation time whose answer is lost (the server took it): the kitchen says it may have been saved, not
// that the server could not be reached, and reads its tickets again, so the card shows the time it holds.
TEST_F(AppWindowTest, APrepTimeWhoseAnswerIsLostSaysItMayHaveBeenSavedAndReadsTheTicketsAgain) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_kitchenorder", "change_kitchenorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto timed = std::make_shared<std::atomic<bool>>(false);
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/stations/", json::array());
    server.route("GET", "/api/verticals/restaurant/kitchen-orders/", [timed](const httplib::Request&) {
      json ticket{{"id", 31}, {"table_number", "4"}, {"status", "preparing"}, {"station", "Grill"},
                  {"created_at", "2026-12-30T12:00:00Z"},
                  {"items", json::array({{{"id", 1}, {"product_name", "Grilled chambo"}, {"quantity", 2}}})}};
      if (timed->load()) ticket["prep_update"] = "Fresh batch on the grill";
      return std::pair<int, json>{200, json::array({ticket})};
    });
    const std::string prepPath = "/api/verticals/restaurant/kitchen-orders/31/prep-time/";
    server.loseAnswers("POST", prepPath, [timed](const httplib::Request&) { *timed = true; });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/restaurant/kitchen");
    app.waitUntil([&] { return app.shows(find::key("kitchen-prep-31")); }, "the ticket's prep button");
    app.click(find::key("kitchen-prep-31"));
    app.waitUntil([&] { return app.shows(find::key("kitchen-prep-note")); }, "the preparation time dialog");
    typeInto(app, "kitchen-prep-note", "Fresh batch on the grill");
    app.click(find::key("kitchen-prep-save"));
    app.waitUntil([&] { return !server.requestsTo("POST", prepPath).empty(); }, "the time to be sent");
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the kitchen to say the time may have been saved");
    app.waitUntil([&] { return app.shows("Fresh batch on the grill"); }, "the card to show the time the server took");
    app.settle(server);
    app.screenshot("prep_answer_lost");
    EXPECT_FALSE(app.shows(find::textContaining("Could not reach"))) << "a time that may have been saved is called a failure";
    const json body = json::parse(server.requestsTo("POST", prepPath).front().body, nullptr, false);
    EXPECT_EQ(body, json({{"minutes", 15}, {"note", "Fresh batch on the grill"}, {"auto_alert", false}}));
  });
}

// The workspace at 1280 with the cashier's session opened at the till, then the check at `route`.
void openTheTillThenTheCheck(AppWindow& app, const std::string& route) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  ui::AppRouter& router = appRouterOf(app);
  router.go("/pos/terminal");
  app.waitUntil([&] { return app.shows(find::key("gate-submit")); }, "the session gate");
  app.click(find::key("gate-submit"));
  app.waitUntil([&] { return app.shows("Fanta 500ml"); }, "the till to open");
  router.go(route);
}

// The server's side of one table's service: check 81 and what has been done to it, each write recorded once
// per key.
struct ServiceRun {
  std::mutex lock;
  bool juiceVoided = false;
  std::int64_t table = 1;
  bool steakSplitOff = false;
  int voidAnswers = 0;
  KeyedRecords voids, moves, payments;

  json check() {
    std::lock_guard guard(lock);
    json juice{{"id", 201}, {"product", 5}, {"name", "Mango juice"}, {"quantity", 1}, {"line_total", 1500}, {"course", 1},
               {"status", juiceVoided ? "voided" : "sent"}};
    if (juiceVoided) juice["void_reason"] = "Wrong item";
    json steak{{"id", 202}, {"product", 6}, {"name", "Steak"}, {"quantity", 1}, {"line_total", 9500}, {"course", 1}, {"status", "sent"}};
    json chambo{{"id", 203}, {"product", 7}, {"name", "Grilled chambo"}, {"quantity", 2}, {"line_total", 24000}, {"course", 2},
                {"status", "sent"}, {"notes", "No chilli"}};
    json items = json::array({juice});
    if (!steakSplitOff) items.push_back(steak);
    items.push_back(chambo);
    const double total = (juiceVoided ? 0 : 1500) + (steakSplitOff ? 0 : 9500) + 24000;
    return {{"id", 81}, {"number", "C-81"}, {"check_type", "table"}, {"table", table}, {"table_name", table == 1 ? "Window" : "Garden"},
            {"status", "open"}, {"guests", 3}, {"items", items}, {"totals", {{"subtotal", total}, {"total", total}}},
            {"counts", {{"items", items.size() - (juiceVoided ? 1 : 0)}, {"pending", 0}, {"in_kitchen", items.size()}}}};
  }
};

// A table's service under a business that writes "1 234,50": a dish the kitchen has is voided with a reason
// and the server takes it but answers 500, and the same void pressed again goes under its key; the party is
// moved to another table whose answer is lost, the steak split off onto a check of its own, and the rest paid
// in cash and by card, its answer lost too: each write is one record on the server.
TEST_F(AppWindowTest, ATablesVoidMoveSplitAndTwoWayPaymentAreEachRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "change_servicecheck", "view_diningtable"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto service = std::make_shared<ServiceRun>();
    writeDecimalsWithAComma(server);
    const auto method = [](int id, const char* name, const char* type, bool isDefault) {
      return json{{"id", id}, {"name", name}, {"method_type", type}, {"display_order", id}, {"is_default", isDefault},
                  {"is_active", true}, {"use_at_till", true}};
    };
    server.answer("/api/tenant-config/payment-methods/", json::array({method(1, "Cash", "cash", true), method(2, "Card", "card", false)}));
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.route("GET", "/api/verticals/restaurant/tables/", [service](const httplib::Request&) {
      std::lock_guard guard(service->lock);
      return std::pair<int, json>{200, json::array({floorTable(1, "Window", service->table == 1 ? "occupied" : "available", 4),
                                                    floorTable(3, "Garden", service->table == 3 ? "occupied" : "available", 6)})};
    });
    server.route("GET", "/api/verticals/restaurant/checks/", [service](const httplib::Request&) {
      return std::pair<int, json>{200, {{"results", json::array({service->check()})}}};
    });
    server.route("GET", "/api/verticals/restaurant/checks/81/", [service](const httplib::Request&) {
      return std::pair<int, json>{200, service->check()};
    });
    // The void: taken each time its key is new; the first answer is a 500 all the same.
    server.route("POST", "/api/verticals/restaurant/checks/81/items/201/void/", [service](const httplib::Request& req) {
      service->voids.take(req);
      bool failed = false;
      {
        std::lock_guard guard(service->lock);
        service->juiceVoided = true;
        failed = service->voidAnswers++ == 0;
      }
      if (failed) return std::pair<int, json>{500, {{"detail", "Server error."}}};
      return std::pair<int, json>{200, service->check()};
    });
    server.loseAnswers("POST", "/api/verticals/restaurant/checks/81/transfer/", [service](const httplib::Request& req) {
      service->moves.take(req);
      std::lock_guard guard(service->lock);
      service->table = 3;
    });
    server.route("POST", "/api/verticals/restaurant/checks/81/split/", [service](const httplib::Request&) {
      {
        std::lock_guard guard(service->lock);
        service->steakSplitOff = true;
      }
      return std::pair<int, json>{200, {{"new_check", {{"id", 82}, {"number", "C-82"}, {"check_type", "table"}, {"table", 3},
                                                      {"status", "open"}, {"totals", {{"total", 9500}}}}}}};
    });
    // The payment: the first answer is lost, the next ones come through.
    const std::string payPath = "/api/orders/orders/split-checkout/";
    server.loseAnswers("POST", payPath, [service, &server, payPath](const httplib::Request& req) {
      service->payments.take(req);
      server.keepAnswers("POST", payPath);
    });
    server.route("POST", payPath, [service](const httplib::Request& req) {
      service->payments.take(req);
      return std::pair<int, json>{201, {{"id", 90}, {"order_number", "ORD-0090"}, {"status", "completed"}, {"total", 24000},
                                        {"items", json::array()}, {"created_at", "2024-05-01T09:00:00Z"}}};
    });

    ASSERT_NO_FATAL_FAILURE(openTheTillThenTheCheck(app, "/verticals/restaurant/checks/81"));
    app.waitUntil([&] { return app.shows("Mango juice") && app.shows(find::key("check-more")); }, "the check");
    app.settle(server);
    app.screenshot("service_check");
    darkAndCompact(app, "service_check");

    // The juice, already with the kitchen, voided with a quick reason; Escape first leaves its dialog unsent.
    const std::string voidPath = "/api/verticals/restaurant/checks/81/items/201/void/";
    app.click(find::key("line-201"));
    app.waitUntil([&] { return app.shows(find::key("line-void")); }, "the line's actions");
    app.click(find::key("line-void"));
    app.waitUntil([&] { return app.shows(find::key("reason-quick-1")); }, "the void's reason dialog");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("reason-dialog")); }, "Escape to leave the void's dialog");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", voidPath).empty()) << "Escape sent the void";
    app.click(find::key("line-201"));
    app.waitUntil([&] { return app.shows(find::key("line-void")); }, "the line's actions again");
    app.click(find::key("line-void"));
    app.waitUntil([&] { return app.shows(find::key("reason-quick-1")); }, "the void's reason dialog again");
    app.click(find::key("reason-quick-1"));
    app.waitUntil([&] { return app.takesTaps(find::key("reason-void")); }, "the void to be pressable");
    app.click(find::key("reason-void"));
    app.waitUntil([&] { return app.shows(find::text("It may have been recorded - check the list before trying again").inside(find::key("reason-failure"))); },
                  "the void to say it may have been recorded");
    EXPECT_EQ(keyedFieldText(app, "reason-field"), "Wrong item") << "the reason was lost";
    app.settle(server);
    app.screenshot("void_unknown");
    app.waitUntil([&] { return app.takesTaps(find::key("reason-void")); }, "the void to be pressable again");
    app.click(find::key("reason-void"));
    app.waitUntil([&] { return !app.shows(find::key("reason-dialog")); }, "the void to be taken");
    app.settle(server);
    {
      const auto voids = server.requestsTo("POST", voidPath);
      ASSERT_EQ(voids.size(), 2u);
      EXPECT_EQ(json::parse(voids[1].body, nullptr, false), json({{"reason", "Wrong item"}}));
      EXPECT_EQ(voids[0].header("X-Idempotency-Key"), voids[1].header("X-Idempotency-Key")) << "the void pressed again took a new key";
      EXPECT_EQ(service->voids.count(), 1u) << "the juice was voided twice";
    }

    // The party moves to the garden; the answer is lost, the picker says so and the check shows where it is.
    const std::string movePath = "/api/verticals/restaurant/checks/81/transfer/";
    app.click(find::key("check-more"));
    app.waitUntil([&] { return app.shows(find::key("more-transfer")); }, "the check's menu");
    app.click(find::key("more-transfer"));
    app.waitUntil([&] { return app.shows(find::key("move-table-3")); }, "the free tables");
    app.screenshot("move_picker");
    app.click(find::key("move-table-3"));
    app.waitUntil([&] { return !server.requestsTo("POST", movePath).empty(); }, "the move to be sent");
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, "the move to say it may have been made");
    app.settle(server);
    app.screenshot("move_answer_lost");
    if (app.shows(find::key("move-table-3"))) {
      app.click(find::key("move-table-3"));
      app.settle(server);
    }
    {
      const auto moves = server.requestsTo("POST", movePath);
      EXPECT_EQ(json::parse(moves.front().body, nullptr, false), json({{"table", 3}}));
      EXPECT_FALSE(moves.front().header("X-Idempotency-Key").empty());
      EXPECT_EQ(service->moves.count(), 1u) << "the party was moved twice";
    }
    if (app.shows(find::key("move-table-3"))) app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("move-table-3")); }, "Escape to close the picker");
    app.waitUntil([&] { return app.shows(find::textContaining("Garden").inside(find::key("check-app-bar"))); },
                  "the check to show its new table");

    // The steak goes to a check of its own; this one stays.
    app.click(find::key("check-more"));
    app.waitUntil([&] { return app.shows(find::key("more-split")); }, "the check's menu again");
    app.click(find::key("more-split"));
    app.waitUntil([&] { return app.shows(find::key("split-line-202")); }, "the split dialog");
    app.click(find::key("split-line-202"));
    // Split takes a press only once a line is ticked.
    app.waitUntil([&] { return app.takesTaps(find::key("split-submit")); }, "the split to be pressable");
    app.click(find::key("split-submit"));
    app.waitUntil([&] { return app.shows(find::key("split-stay")); }, "the split's result");
    // The split reads the check, the open checks and the tables again: "Stay here" is pressed once those
    // reads have landed and the page under the result is drawn, and once it takes a press.
    app.settle(server);
    app.waitUntil([&] { return app.takesTaps(find::key("split-stay")); }, "\"Stay here\" to be pressable");
    app.screenshot("split_result");
    app.click(find::key("split-stay"));
    app.waitUntil([&] { return !app.shows("Steak") && !app.shows(find::key("split-stay")); }, "the steak to leave this check");
    app.settle(server);

    // The rest, 24 000, paid 1 234,50 in cash and the remainder by card; the answer is lost.
    app.waitUntil([&] { return app.takesTaps(find::key("check-pay")); }, "the check to be payable");
    app.click(find::key("check-pay"));
    app.waitUntil([&] { return app.shows(find::key("pay-split")); }, "the payment dialog with its split");
    app.click(find::key("pay-split"));
    app.waitUntil([&] { return app.shows("Confirm payments"); }, "the split payment dialog");
    typeInto(app, "split-amount-1", "1 234,50");
    app.settle();
    app.screenshot("split_payment");
    darkAndCompact(app, "split_payment");
    app.click(find::text("Confirm payments"));
    app.waitUntil([&] { return !server.requestsTo("POST", payPath).empty(); }, "the payment to be sent");
    app.waitUntil([&] { return service->payments.count() == 1 && server.requestsTo("POST", payPath).size() >= 2; },
                  "the payment to be sent again once the server answers", 90s);
    app.settle(server);
    app.screenshot("paid");
    const auto paid = server.requestsTo("POST", payPath);
    const json body = json::parse(paid.front().body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << paid.front().body;
    EXPECT_EQ(body.value("restaurant_check_id", json()), 81);
    EXPECT_EQ(body.value("paid_amount", json()), "24000.00");
    ASSERT_EQ(body.value("payment_tenders", json::array()).size(), 2u) << body.dump();
    EXPECT_EQ(body["payment_tenders"][0].value("amount", ""), "1234.50");
    EXPECT_EQ(body["payment_tenders"][1].value("amount", ""), "22765.50");
    EXPECT_EQ(body["payment_tenders"][0].value("payment_method_config_id", json()), 1);
    EXPECT_EQ(body["payment_tenders"][1].value("payment_method_config_id", json()), 2);
    // Booked to the till's open session, whose figures at close take it in.
    EXPECT_EQ(body.value("session_id", json()), 40);
    for (const auto& sent : paid) EXPECT_EQ(sent.header("X-Idempotency-Key"), "check-pay-81");
    EXPECT_EQ(service->payments.count(), 1u);
  });
}

// Check 83's lines as the server holds them: each add and send taken once per key.
struct OrderRun {
  std::mutex lock;
  json lines = json::array();
  int addAnswers = 0;
  int sendAnswers = 0;
  std::string status = "open";
  KeyedRecords adds, sends, bills;

  json check() {
    std::lock_guard guard(lock);
    double total = 0;
    int pending = 0;
    for (const json& line : lines) {
      total += line.value("line_total", 0.0);
      if (line.value("status", "") == "pending") ++pending;
    }
    return {{"id", 83}, {"number", "C-83"}, {"check_type", "table"}, {"table", 1}, {"table_name", "Window"}, {"status", status},
            {"guests", 2}, {"items", lines}, {"totals", {{"subtotal", total}, {"total", total}}},
            {"counts", {{"items", lines.size()}, {"pending", pending}, {"in_kitchen", static_cast<int>(lines.size()) - pending}}}};
  }
};

// Two rounds of ordering at a table, by the menu and its dialog: a drink with a modifier, a note and its course
// is refused (422) with the server's words inside the dialog, which keeps every choice, and taken when pressed
// again; a starter added by its card; the send holds the mains back, and its malformed answer is a clear error
// on the check, which reads what the server holds, so the starter is not offered to be sent again.
TEST_F(AppWindowTest, TwoRoundsAreOrderedARefusalKeepsTheDishAndAMalformedSendIsSaidClearly) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "change_servicecheck", "view_diningtable"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto order = std::make_shared<OrderRun>();
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/products/100/modifiers/",
                  json::array({{{"id", 4}, {"name", "Garnish"}, {"is_active", true}, {"min_select", 0}, {"max_select", 1},
                                {"modifiers", json::array({{{"id", 12}, {"name", "Extra lime"}, {"price", 200}, {"is_active", true}}})}}}));
    server.answer("/api/verticals/restaurant/products/101/modifiers/", json::array());
    server.route("GET", "/api/verticals/restaurant/checks/83/", [order](const httplib::Request&) {
      return std::pair<int, json>{200, order->check()};
    });
    const std::string addPath = "/api/verticals/restaurant/checks/83/add_items/";
    server.route("POST", addPath, [order](const httplib::Request& req) {
      {
        std::lock_guard guard(order->lock);
        if (order->addAnswers++ == 0) return std::pair<int, json>{422, {{"detail", "Fanta 500ml has run out at the bar."}}};
      }
      const bool fresh = order->adds.take(req);
      const json body = json::parse(req.body, nullptr, false);
      {
        std::lock_guard guard(order->lock);
        for (const json& line : body.value("items", json::array())) {
          if (!fresh) break;
          const bool fanta = line.value("product", 0) == 100;
          order->lines.push_back({{"id", 300 + order->lines.size()}, {"product", line.value("product", 0)},
                                  {"name", fanta ? "Fanta 500ml" : "Bread loaf"}, {"quantity", line.value("quantity", 1)},
                                  {"line_total", fanta ? 700 : 650}, {"course", line.value("course", 1)},
                                  {"notes", line.value("notes", "")}, {"status", "pending"}});
        }
      }
      return std::pair<int, json>{200, order->check()};
    });
    const std::string sendPath = "/api/verticals/restaurant/checks/83/send/";
    server.route("POST", sendPath, [order](const httplib::Request& req) {
      order->sends.take(req);
      std::lock_guard guard(order->lock);
      for (json& line : order->lines) {
        if (line.value("course", 1) == 1) line["status"] = "sent";
      }
      // The first answer is no check at all.
      if (order->sendAnswers++ == 0) return std::pair<int, json>{200, json::array({"sent"})};
      return std::pair<int, json>{200, json()};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/restaurant/checks/83");
    app.waitUntil([&] { return app.shows(find::key("menu-product-100")) && app.shows(find::key("check-more")); }, "the check's menu");
    app.settle(server);

    // The drink: its dialog, Escape first (nothing sent), then a garnish, a note and the mains.
    app.click(find::key("menu-product-100").first());
    app.waitUntil([&] { return app.shows(find::key("add-option-12")); }, "the drink's dialog");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("add-option-12")); }, "Escape to leave the drink's dialog");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", addPath).empty()) << "Escape sent the drink";
    app.click(find::key("menu-product-100").first());
    app.waitUntil([&] { return app.shows(find::key("add-option-12")); }, "the drink's dialog again");
    app.click(find::key("add-option-12"));
    app.click(find::key("course-chip-2"));
    typeInto(app, "add-note", "Half sugar");
    app.settle();
    app.screenshot("add_dialog");
    darkAndCompact(app, "add_dialog");
    app.click(find::key("add-submit"));
    app.waitUntil([&] { return app.shows(find::key("add-failure")); }, "the refusal said in the dialog");
    EXPECT_TRUE(app.shows(find::text("Fanta 500ml has run out at the bar.").inside(find::key("add-failure")))) << "not the server's words";
    EXPECT_EQ(keyedFieldText(app, "add-note"), "Half sugar") << "the note was lost";
    expectSaidInView(app, "add-failure", "add_refused");
    app.waitUntil([&] { return app.takesTaps(find::key("add-submit")); }, "the drink to be pressable again");
    app.click(find::key("add-submit"));
    app.waitUntil([&] { return !app.shows(find::key("add-option-12")); }, "the drink to be added");
    app.waitUntil([&] { return app.shows(find::text("Fanta 500ml").inside(find::key("check-panel"))); }, "the drink on the check");
    {
      const auto adds = server.requestsTo("POST", addPath);
      ASSERT_EQ(adds.size(), 2u);
      const json body = json::parse(adds[1].body, nullptr, false);
      ASSERT_TRUE(body.is_object()) << adds[1].body;
      EXPECT_EQ(body["items"], json::parse(R"([{"product":100,"quantity":1,"modifiers":[12],"notes":"Half sugar","course":2}])"));
    }

    // The second round: a starter by its card.
    app.click(find::key("menu-course-1"));
    app.click(find::key("menu-product-101").first());
    app.waitUntil([&] { return app.shows(find::text("Bread loaf").inside(find::key("check-panel"))); }, "the starter on the check");
    app.settle(server);
    app.screenshot("two_rounds");
    EXPECT_EQ(order->adds.count(), 2u);

    // Sent with the mains held back; the first answer is malformed.
    app.click(find::key("check-send"));
    app.waitUntil([&] { return app.shows(find::key("send-first")); }, "the send's choice");
    app.screenshot("send_choice");
    app.click(find::key("send-first"));
    app.waitUntil([&] { return !server.requestsTo("POST", sendPath).empty(); }, "the send to go");
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the malformed answer to be said as a send that may have been made");
    app.waitUntil([&] { return app.shows(find::text("Send 1")); }, "the check to show the starter the server sent");
    app.settle(server);
    app.screenshot("send_malformed");
    EXPECT_FALSE(app.shows(find::textContaining("Sent to the kitchen"))) << "a malformed answer was called a success";
    const auto sends = server.requestsTo("POST", sendPath);
    ASSERT_FALSE(sends.empty());
    EXPECT_EQ(json::parse(sends[0].body, nullptr, false), json({{"fire_courses", {1}}}));
    EXPECT_EQ(order->sends.count(), 1u);
  });
}

// A table's check in the middle of service, in acme, then in shop switched to from inside it, then in acme
// after signing out and in again: each business shows its own check and never the other's. Then, at the compact
// width, the keyboard alone goes from the check's menu to its bill and its actions.
TEST_F(AppWindowTest, ACheckMidServiceShowsOnlyItsBusinessAndIsWorkedByKeyboardAtACompactWidth) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_servicecheck", "add_servicecheck", "change_servicecheck", "view_diningtable"});
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.route("GET", "/api/verticals/restaurant/checks/81/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      json line{{"id", acme ? 201 : 301}, {"product", 5}, {"name", acme ? "Grilled chambo" : "Beef stew"}, {"quantity", 2},
                {"line_total", 24000}, {"course", 1}, {"status", "sent"}};
      return std::pair<int, json>{200, {{"id", 81}, {"number", acme ? "C-81" : "S-81"}, {"check_type", "table"}, {"table", 1},
                                        {"table_name", acme ? "Window" : "Terrace"}, {"status", "open"}, {"guests", 2},
                                        {"items", json::array({line})}, {"totals", {{"subtotal", 24000}, {"total", 24000}}},
                                        {"counts", {{"items", 1}, {"pending", 0}, {"in_kitchen", 1}}}}};
    });
    switchAwayAndSignOut(app, server, "/verticals/restaurant/checks/81", "check", "Grilled chambo", "Beef stew");

    app.resize(420, 820);
    app.waitUntil([&] { return app.shows(find::key("check-tabs")); }, "the check's tabs at the compact width");
    app.settle(server);
    // From the menu's search: the bill's button, then the check's own controls, each by Tab and Enter.
    app.click(find::key("menu-search"));
    const auto toBill = tabUntil(app, "to-the-bill", 8);
    ASSERT_TRUE(focusInside(app, "to-the-bill")) << "Tab never reached the bill: " << ::testing::PrintToString(toBill);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("check-panel")); }, "Enter to open the bill");
    const auto toPay = tabUntil(app, "check-pay", 30);
    ASSERT_TRUE(focusInside(app, "check-pay")) << "Tab never reached Pay on the bill: " << ::testing::PrintToString(toPay);
    const auto toMore = tabUntil(app, "check-more", 30);
    ASSERT_TRUE(focusInside(app, "check-more")) << "Tab never reached the check's menu: " << ::testing::PrintToString(toMore);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("more-transfer")); }, "Enter to open the check's menu");
    app.screenshot("check_menu_compact");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("more-transfer")); }, "Escape to close the check's menu");
    EXPECT_TRUE(app.shows(find::key("check-panel"))) << "Escape out of the menu left the check";
    app.screenshot("check_keyboard_compact");
  });
}

// A table paid in cash under a business that writes "1 234,50": the cash received typed so covers the total;
// Enter in it takes the payment; the server refuses it (422) and the dialog says its words and keeps the
// amount; Enter pressed twice once the server takes it makes one order under the check's key.
TEST_F(AppWindowTest, ACashPaymentTypedUnderTheBusinessSeparatorsIsRefusedInItsDialogAndThenMadeOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "change_servicecheck", "view_diningtable"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/checks/84/",
                  {{"id", 84}, {"number", "C-84"}, {"check_type", "table"}, {"table", 1}, {"table_name", "Window"}, {"status", "open"},
                   {"guests", 2},
                   {"items", json::array({{{"id", 401}, {"product", 7}, {"name", "Grilled chambo"}, {"quantity", 1},
                                           {"line_total", 1234.5}, {"course", 1}, {"status", "served"}}})},
                   {"totals", {{"subtotal", 1234.5}, {"total", 1234.5}}}, {"counts", {{"items", 1}, {"pending", 0}, {"in_kitchen", 1}}}});
    auto answers = std::make_shared<std::atomic<int>>(0);
    auto orders = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/orders/orders/", [answers, orders](const httplib::Request& req) {
      if ((*answers)++ == 0) return std::pair<int, json>{422, {{"detail", "The till's session was closed on another device."}}};
      orders->take(req);
      return std::pair<int, json>{201, {{"id", 91}, {"order_number", "ORD-0091"}, {"status", "completed"}, {"total", 1234.5},
                                        {"items", json::array()}, {"created_at", "2024-05-01T09:00:00Z"}}};
    });
    ASSERT_NO_FATAL_FAILURE(openTheTillThenTheCheck(app, "/verticals/restaurant/checks/84"));
    ui::AppRouter* router = &appRouterOf(app);
    app.waitUntil([&] { return app.takesTaps(find::key("check-pay")); }, "the check to be payable");
    app.click(find::key("check-pay"));
    app.waitUntil([&] { return app.shows(find::key("pay-received")); }, "the payment dialog");
    replaceIn(app, "pay-received", "1 234,50");
    app.waitUntil([&] { return app.shows("Change: MK 0,00"); }, "the typed cash to cover the total");
    // Enter in the cash received takes the payment as the dialog's button does.
    ASSERT_TRUE(focusInside(app, "pay-received"));
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("pay-failure")); }, "the refusal said in the dialog");
    EXPECT_TRUE(app.shows(find::text("The till's session was closed on another device.").inside(find::key("pay-failure"))));
    EXPECT_EQ(keyedFieldText(app, "pay-received"), "1 234,50") << "the amount was lost";
    expectSaidInView(app, "pay-failure", "cash_refused");
    app.waitUntil([&] { return app.takesTaps(find::key("pay-submit")); }, "the payment to be pressable again");
    // Pressed twice, it is taken once.
    ASSERT_TRUE(focusInside(app, "pay-received"));
    app.press(GDK_KEY_Return);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return router->location() != "/verticals/restaurant/checks/84"; }, "the paid check to give way to its order");
    app.settle(server);
    const auto paid = server.requestsTo("POST", "/api/orders/orders/");
    ASSERT_EQ(paid.size(), 2u);
    const json body = json::parse(paid[1].body, nullptr, false);
    EXPECT_EQ(body.value("paid_amount", json()), "1234.50") << paid[1].body;
    EXPECT_EQ(body.value("payment_method", json()), "cash");
    EXPECT_EQ(body.value("session_id", json()), 40);
    EXPECT_EQ(paid[1].header("X-Idempotency-Key"), "check-pay-84");
    EXPECT_EQ(orders->count(), 1u);
  });
}

// The bar's tabs as the server holds them: each tab opened under its key, the first one numbered T-81.
struct BarTabs {
  std::mutex lock;
  std::map<std::string, json> opened;  // by key

  // The tab the server opens for `body` under `key`, once for each key.
  json open(const std::string& key, const json& body) {
    std::lock_guard guard(lock);
    if (!opened.contains(key)) {
      opened[key] = json{{"id", 81}, {"number", "T-81"}, {"check_type", "tab"}, {"status", "open"}, {"guests", body.value("guests", 1)},
                         {"label", body.value("label", "")}, {"items", json::array()}, {"totals", {{"total", 0}}},
                         {"opened_at", "2026-12-30T20:00:00"}};
    }
    return opened[key];
  }
  json list() {
    std::lock_guard guard(lock);
    json results = json::array();
    for (const auto& [key, tab] : opened) results.push_back(tab);
    return {{"results", results}};
  }
};

// The bar module on, the tab T-81 read by its id and no kitchen orders; then the tabs page, at 1280 (none
// when the workspace never showed).
ui::AppRouter* openTheBarTabs(AppWindow& app, AccountServer& server, const std::shared_ptr<BarTabs>& tabs) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 1}, {"key", "bar"}, {"name", "Bar"}, {"is_enabled", true}, {"is_active", true}}}));
  server.route("GET", "/api/verticals/restaurant/checks/81/", [tabs](const httplib::Request&) {
    std::lock_guard guard(tabs->lock);
    if (tabs->opened.empty()) return std::pair<int, json>{404, {{"detail", "Not found."}}};
    return std::pair<int, json>{200, tabs->opened.begin()->second};
  });
  server.answer("/api/verticals/restaurant/kitchen-orders/", json::array());
  if (!app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) {
    ADD_FAILURE() << "the workspace shell never showed";
    return nullptr;
  }
  app.focusWindow();
  app.resize(1280, 720);
  ui::AppRouter* router = &appRouterOf(app);
  router->go("/verticals/bar/tabs");
  return router;
}

// From the empty tabs page: a tab opened for "Sam, red shirt" whose opening answer is lost, so that it opens
// on its page waiting on the device.
void openSamsTabWaiting(AppWindow& app, ui::AppRouter& router) {
  app.click(find::key("bar-no-tabs-open"));
  app.waitUntil([&] { return app.shows(find::key("guest-name")); }, "the tab's dialog");
  typeInto(app, "guest-name", "Sam, red shirt");
  app.click(find::key("guest-submit"));
  app.waitUntil([&] { return router.location().starts_with("/verticals/bar/tabs/") && app.shows(find::textContaining("Waiting to sync")); },
                "the tab to open waiting on the device");
}

// A bar's night: the first tab opened from the empty tabs page, its name typed ("Sam, red shirt"); the
// answer is lost after the server opened it: the tab opens waiting on the device, and once synced it has
// gone again under its first key, so the server holds one tab. Back on the tabs page the tab shows once,
// wide and at 420 dark.
TEST_F(AppWindowTest, ABarTabWhoseOpeningAnswerIsLostWaitsOnTheDeviceAndIsOpenedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto tabs = std::make_shared<BarTabs>();
    server.route("GET", "/api/verticals/restaurant/checks/", [tabs](const httplib::Request&) {
      return std::pair<int, json>{200, tabs->list()};
    });
    // A tab under a key the server knows is answered with that tab, and not opened again.
    const auto open = [tabs](const httplib::Request& request) {
      return tabs->open(request.get_header_value("X-Idempotency-Key"), json::parse(request.body, nullptr, false));
    };
    server.route("POST", "/api/verticals/restaurant/checks/", [open](const httplib::Request& request) {
      return std::pair<int, json>{201, open(request)};
    });
    ui::AppRouter* router = openTheBarTabs(app, server, tabs);
    ASSERT_NE(router, nullptr);
    app.waitUntil([&] { return app.shows(find::key("bar-no-tabs")); }, "the empty tabs page");
    app.settle(server);
    app.screenshot("bar_no_tabs");

    // The answer lost after the server opened it: the tab waits on the device under its key and opens there.
    server.loseAnswers("POST", "/api/verticals/restaurant/checks/", [open](const httplib::Request& request) { open(request); });
    ASSERT_NO_FATAL_FAILURE(openSamsTabWaiting(app, *router));
    app.screenshot("bar_tab_waiting");
    server.keepAnswers("POST", "/api/verticals/restaurant/checks/");
    const auto posts = [&server] { return server.requestsTo("POST", "/api/verticals/restaurant/checks/"); };
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "1 pending", [&] { return posts().size() >= 2; }));
    {
      const auto sent = posts();
      for (const auto& post : sent) EXPECT_EQ(post.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "the tab went under a new key";
      const json body = json::parse(sent.back().body, nullptr, false);
      EXPECT_EQ(body.value("check_type", ""), "tab");
      EXPECT_EQ(body.value("label", ""), "Sam, red shirt");
      std::lock_guard guard(tabs->lock);
      EXPECT_EQ(tabs->opened.size(), 1u);
    }
    app.settle(server);
    app.screenshot("bar_tab_page");

    router->go("/verticals/bar/tabs");
    app.waitUntil([&] { return app.shows(find::key("bar-tab-81")) && !app.shows(find::textContaining("Waiting to sync")); },
                  "the server's tab alone on the tabs page");
    EXPECT_EQ(app.all(find::text("Sam, red shirt")).size(), 1u) << "the tab shows twice";
    EXPECT_FALSE(app.shows(find::key("bar-no-tabs")));
    app.appearance(true);
    app.resize(420, 860);
    app.settle();
    app.screenshot("bar_tabs_compact_dark");
    EXPECT_TRUE(cutShortTexts(app, "bar-tab-81").empty());
  });
}

// A tab opened from the empty tabs page whose opening answer is lost after the server opened it, and then
// the answer to its replay too, while the bar stays connected. Nobody presses "Sync now": back on the tabs
// page the tab shows once, the server's, having gone under its first key, and the server holds one tab.
TEST_F(AppWindowTest, ABarTabWhoseOpeningAndReplayAnswersAreLostShowsOnceByItself) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const std::string checks = "/api/verticals/restaurant/checks/";
    auto tabs = std::make_shared<BarTabs>();
    server.route("GET", checks, [tabs](const httplib::Request&) { return std::pair<int, json>{200, tabs->list()}; });
    const auto open = [tabs](const httplib::Request& request) {
      return tabs->open(request.get_header_value("X-Idempotency-Key"), json::parse(request.body, nullptr, false));
    };
    server.route("POST", checks, [open](const httplib::Request& request) { return std::pair<int, json>{201, open(request)}; });
    ui::AppRouter* router = openTheBarTabs(app, server, tabs);
    ASSERT_NE(router, nullptr);
    app.waitUntil([&] { return app.shows(find::key("bar-no-tabs")); }, "the empty tabs page");

    // The opening's answer and its replay's are lost after the server opened the tab; answers come after that.
    auto lost = std::make_shared<std::atomic<int>>(0);
    server.loseAnswers("POST", checks, [open, lost, &server, checks](const httplib::Request& request) {
      open(request);
      if (++*lost == 2) server.keepAnswers("POST", checks);
    });
    ASSERT_NO_FATAL_FAILURE(openSamsTabWaiting(app, *router));
    router->go("/verticals/bar/tabs");
    const auto posts = [&server, checks] { return server.requestsTo("POST", checks); };
    app.waitUntil([&] { return *lost >= 2; }, "the replay of the opening to be sent");
    app.screenshot("bar_tab_replay_answer_lost");
    app.waitUntil([&] {
      return posts().size() >= 3 && app.shows(find::key("bar-tab-81")) && !app.shows(find::textContaining("Waiting to sync"));
    }, "the server's tab alone on the tabs page, without Sync now");
    app.settle(server);
    darkAndCompact(app, "bar_tab_once");
    EXPECT_EQ(app.all(find::text("Sam, red shirt")).size(), 1u) << "the tab shows twice";
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 3u) << "the opening went other than once and twice again";
    for (const auto& post : sent) EXPECT_EQ(post.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "the tab went under a new key";
    std::lock_guard guard(tabs->lock);
    EXPECT_EQ(tabs->opened.size(), 1u) << "the server holds the tab other than once";
  });
}

// The bar's tabs page and dashboard say that the server's answers could not be read rather than show no
// tabs or figures of none; then a tab refused in the server's words keeps its name in the dialog, and the
// one opened next is on the server once and on the dashboard, dark and at 420 wide.
TEST_F(AppWindowTest, TheBarSaysItsAnswersWereUnreadableAndARefusedTabKeepsItsName) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "view_reports"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto tabs = std::make_shared<BarTabs>();
    auto malformed = std::make_shared<std::atomic<bool>>(true);
    writeDecimalsWithAComma(server);
    server.route("GET", "/api/verticals/restaurant/checks/", [tabs, malformed](const httplib::Request&) {
      if (*malformed) return std::pair<int, json>{200, {{"results", 5}}};
      return std::pair<int, json>{200, tabs->list()};
    });
    server.route("GET", "/api/verticals/restaurant/bar/summary/", [tabs, malformed](const httplib::Request&) {
      if (*malformed) return std::pair<int, json>{200, json("oops")};
      std::lock_guard guard(tabs->lock);
      return std::pair<int, json>{200, {{"open_tabs", tabs->opened.size()}, {"today_revenue", 1250.5}, {"daily", json::array()},
                                        {"top_drinks", json::array()}}};
    });
    server.route("POST", "/api/verticals/restaurant/checks/", [tabs](const httplib::Request& request) {
      const json body = json::parse(request.body, nullptr, false);
      if (!body.is_object() || body.value("label", "") == "Sam") {
        return std::pair<int, json>{400, {{"label", json::array({"A tab named Sam is already open."})}}};
      }
      return std::pair<int, json>{201, tabs->open(request.get_header_value("X-Idempotency-Key"), body)};
    });
    ui::AppRouter* router = openTheBarTabs(app, server, tabs);
    ASSERT_NE(router, nullptr);
    app.waitUntil([&] { return app.shows(find::textContaining("Try again")) || app.shows(find::key("bar-no-tabs")); }, "the tabs page");
    app.settle(server);
    app.screenshot("bar_tabs_malformed");
    EXPECT_FALSE(app.shows(find::key("bar-no-tabs"))) << "a malformed list showed as no tabs";
    router->go("/verticals/bar/dashboard");
    app.waitUntil([&] { return app.shows(find::textContaining("Try again")) || app.shows(find::key("bar-takings")); }, "the dashboard");
    app.settle(server);
    app.screenshot("bar_dashboard_malformed");
    EXPECT_FALSE(app.shows(find::key("bar-takings"))) << "a malformed summary showed as figures";
    *malformed = false;
    router->go("/verticals/bar/tabs");
    app.waitUntil([&] { return app.shows(find::key("bar-no-tabs")); }, "the empty tabs page");
    app.settle(server);

    app.click(find::key("bar-no-tabs-open"));
    app.waitUntil([&] { return app.shows(find::key("guest-name")); }, "the tab's dialog");
    typeInto(app, "guest-name", "Sam");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("already open")); }, "the refusal in the server's words");
    app.settle(server);
    app.screenshot("bar_tab_refused");
    EXPECT_EQ(keyedFieldText(app, "guest-name"), "Sam");
    replaceIn(app, "guest-name", "Sam, red shirt");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return router->location() == "/verticals/bar/tabs/81"; }, "the tab's page");
    app.settle(server);
    app.screenshot("bar_tab_opened");
    {
      const auto sent = server.requestsTo("POST", "/api/verticals/restaurant/checks/");
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(json::parse(sent.back().body, nullptr, false).value("label", ""), "Sam, red shirt");
      std::lock_guard guard(tabs->lock);
      EXPECT_EQ(tabs->opened.size(), 1u);
    }
    router->go("/verticals/bar/dashboard");
    app.waitUntil([&] { return app.shows(find::key("bar-longest-81")); }, "the tab on the dashboard");
    app.settle(server);
    darkAndCompact(app, "bar_dashboard");
  });
}


// The server's answer that the business runs the restaurant.
void serveTheRestaurant(AccountServer& server) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
}

// The workspace at 1280, gone to the page at `route`.
void openTheRestaurantAt(AppWindow& app, const std::string& route) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go(route);
}

// The floor as the server holds it for the table form's walk: the tables it lists, each create it took once
// under its key.
struct FloorTables {
  std::mutex lock;
  std::vector<json> tables;
  KeyedRecords creates;

  json listed() {
    std::lock_guard guard(lock);
    return json(tables);
  }
  void add(json table) {
    std::lock_guard guard(lock);
    tables.push_back(std::move(table));
  }
};

// The floor plan's table form, saved by Enter or its button: a new table refused in the
// server's words keeps what was typed; its create whose answer is lost says it may have been recorded, has the
// floor read again and holds changed entries back; a create answered with no table does not say it was added;
// an edit, and a table marked available, whose answers are lost say they may have been saved and have the floor
// read again. The server ends with one table of each number.
TEST_F(AppWindowTest, TheTableFormSaysWhatTheServerMayHoldAndTheFloorEndsWithOneTableOfEachNumber) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_diningtable", "add_diningtable", "change_diningtable", "view_servicecheck"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto floor = std::make_shared<FloorTables>();
    floor->tables = {floorTable(1, "Window", "cleaning", 2), floorTable(3, "Garden", "available", 6)};
    serveTheRestaurant(server);
    server.route("GET", "/api/verticals/restaurant/tables/", [floor](const httplib::Request&) { return std::pair<int, json>{200, floor->listed()}; });
    server.answer("/api/verticals/restaurant/dining-areas/", json::array());
    server.answer("/api/verticals/restaurant/reservations/", json::array());
    server.answer("/api/verticals/restaurant/checks/", {{"results", json::array()}});

    ASSERT_NO_FATAL_FAILURE(openTheRestaurantAt(app, "/verticals/restaurant/floor-plan"));
    app.waitUntil([&] { return app.shows(find::key("floor-table-3")); }, "the floor plan");
    app.settle(server);
    app.screenshot("floor_plan_1280");

    app.click(find::key("floor-add-table"));
    app.waitUntil([&] { return app.shows(find::key("table-form-number")); }, "the table form");
    typeInto(app, "table-form-number", "7");
    typeInto(app, "table-form-name", "Terrace corner");
    replaceIn(app, "table-form-seats", "6");
    auto entries = [&] {
      return keyedFieldText(app, "table-form-number") + " | " + keyedFieldText(app, "table-form-name") + " | " +
             keyedFieldText(app, "table-form-seats");
    };
    app.settle(server);
    darkAndCompact(app, "table_form");

    // Refused in the server's words: they are said and what was typed stays.
    server.route("POST", "/api/verticals/restaurant/tables/", [](const httplib::Request&) {
      return std::pair<int, json>{422, {{"number", json::array({"A table with this number already exists."})}}};
    });
    const std::string typed = entries();
    ASSERT_TRUE(focusInside(app, "table-form-seats"));
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("A table with this number already exists.")); },
                  "Enter in the form to save it, refused in the server's words");
    EXPECT_EQ(entries(), typed) << "the refused form lost what was typed";

    loseACreate(app, server,
                {.stage = "table_form",
                 .path = "/api/verticals/restaurant/tables/",
                 .answer = {201, floorTable(7, "Terrace corner", "available", 6)},
                 .recorded = [floor] { floor->add(floorTable(7, "Terrace corner", "available", 6)); },
                 .reloaded = "/api/verticals/restaurant/tables/",
                 .press = [&] { app.click(find::key("table-form-save")); },
                 .entries = entries,
                 .mayHaveBeenRecorded = "It may have been recorded",
                 .edit = [&] { replaceIn(app, "table-form-name", "Terrace"); },
                 .closed = [&] { return !app.shows(find::key("table-form-save")); }},
                true);
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("table-form-save")); }, "Escape to close the table form");
    app.waitUntil([&] { return app.shows(find::key("floor-table-7")); }, "the table the server may hold on the floor");

    // Answered with no table: not said to be added; the floor shows what the server holds.
    server.keepAnswers("POST", "/api/verticals/restaurant/tables/");
    server.route("POST", "/api/verticals/restaurant/tables/", [floor](const httplib::Request& request) {
      if (floor->creates.take(request)) floor->add(floorTable(8, "Bar side", "available", 2));
      return std::pair<int, json>{200, {{"detail", "Created."}}};
    });
    app.click(find::key("floor-add-table"));
    app.waitUntil([&] { return app.shows(find::key("table-form-number")); }, "the table form again");
    typeInto(app, "table-form-number", "8");
    typeInto(app, "table-form-name", "Bar side");
    replaceIn(app, "table-form-seats", "2");
    app.click(find::key("table-form-save"));
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "a create answered with no table to say it may be there");
    EXPECT_FALSE(app.shows(find::textContaining("Table added"))) << "a create answered with no table was said to be added";
    EXPECT_TRUE(app.shows(find::key("table-form-save"))) << "the form closed over a create answered with no table";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("table-form-save")) && app.shows(find::key("floor-table-8")); },
                  "the form closed and the floor read again");

    // An edit whose answer is lost: said, and the floor read again.
    server.loseAnswers("PATCH", "/api/verticals/restaurant/tables/3/", [floor](const httplib::Request& request) {
      const json body = json::parse(request.body, nullptr, false);
      std::lock_guard guard(floor->lock);
      for (json& table : floor->tables) {
        if (table["id"] == 3) table["capacity"] = body.value("capacity", 0);
      }
    });
    app.click(find::key("floor-table-3"));
    app.waitUntil([&] { return app.shows(find::key("table-action-Edit table")); }, "the table's actions");
    app.click(find::key("table-action-Edit table"));
    app.waitUntil([&] { return app.shows(find::key("table-form-seats")); }, "the edit form");
    replaceIn(app, "table-form-seats", "8");
    const std::size_t readsBefore = server.requestsTo("GET", "/api/verticals/restaurant/tables/").size();
    app.click(find::key("table-form-save"));
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the edit to say it may have been saved");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/verticals/restaurant/tables/").size() > readsBefore; },
                  "the floor read again after the edit's lost answer");
    EXPECT_EQ(keyedFieldText(app, "table-form-seats"), "8") << "the edit form lost what was typed";
    app.settle(server);
    app.screenshot("table_edit_answer_lost");

    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("table-form-save")); }, "Escape to close the edit form");

    // The table being cleaned marked available, whose answer is lost: said, not called a failure to update it.
    server.loseAnswers("POST", "/api/verticals/restaurant/tables/1/mark_available/", [floor](const httplib::Request&) {
      std::lock_guard guard(floor->lock);
      for (json& table : floor->tables) {
        if (table["id"] == 1) table["status"] = "available";
      }
    });
    app.waitUntil([&] { return !app.shows(find::textContaining("It may have been recorded")); }, "the edit's word to go");
    app.click(find::key("floor-table-1"));
    app.waitUntil([&] { return app.shows(find::key("table-action-Mark available")); }, "the cleaned table's actions");
    app.click(find::key("table-action-Mark available"));
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the mark to say it may have been made");
    EXPECT_FALSE(app.shows(find::textContaining("Could not update table"))) << "a mark that may have been made was called a failure";
    app.waitUntil([&] { return app.shows("Available 4"); }, "the floor read again to show the table free");

    std::map<std::string, int> numbers;
    for (const json& table : floor->listed()) ++numbers[table.value("number", std::string())];
    EXPECT_EQ(numbers, (std::map<std::string, int>{{"1", 1}, {"3", 1}, {"7", 1}, {"8", 1}}));
    for (const json& table : floor->listed()) {
      if (table["id"] == 3) {
        EXPECT_EQ(table.value("capacity", 0), 8) << table.dump();
      }
    }
  });
}

// A party seated at a free table whose opening the server takes but answers without the check, then a booking
// answered the same way: neither opens or is said to be made as a record the server never named; the seat
// dialog says the check may have been opened and the floor, read again, shows the table taken with its check,
// which opens from it; the booking form stays with what was typed. The server holds one check and one booking.
TEST_F(AppWindowTest, ASeatingAndABookingAnsweredWithoutTheirRecordOpenNothingAndAreMadeOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "view_diningtable", "view_tablereservation", "add_tablereservation"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Made {
      KeyedRecords checks;
      KeyedRecords bookings;
    };
    auto made = std::make_shared<Made>();
    serveTheRestaurant(server);
    server.route("GET", "/api/verticals/restaurant/tables/", [made](const httplib::Request&) {
      const bool seated = made->checks.count() > 0;
      return std::pair<int, json>{200, json::array({floorTable(1, "Window", seated ? "occupied" : "available", 2),
                                                    floorTable(3, "Garden", "available", 6)})};
    });
    server.route("GET", "/api/verticals/restaurant/checks/", [made](const httplib::Request&) {
      json open = json::array();
      if (made->checks.count() > 0) {
        open.push_back({{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 1}, {"table_name", "Window"},
                        {"status", "open"}, {"guests", 2}, {"label", "Ann"}, {"totals", {{"total", 0}}}});
      }
      return std::pair<int, json>{200, {{"results", open}}};
    });
    server.route("POST", "/api/verticals/restaurant/checks/", [made](const httplib::Request& request) {
      made->checks.take(request);
      return std::pair<int, json>{201, {{"detail", "Created."}}};
    });
    server.answer("/api/verticals/restaurant/checks/77/",
                  {{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 1}, {"table_name", "Window"},
                   {"status", "open"}, {"guests", 2}, {"label", "Ann"}, {"items", json::array()}, {"totals", {{"total", 0}}}});
    server.answer("/api/verticals/restaurant/reservations/", json::array());
    server.route("POST", "/api/verticals/restaurant/reservations/", [made](const httplib::Request& request) {
      made->bookings.take(request);
      return std::pair<int, json>{201, {{"detail", "Created."}}};
    });

    ASSERT_NO_FATAL_FAILURE(openTheRestaurantAt(app, "/verticals/restaurant/service"));
    ui::AppRouter* router = &appRouterOf(app);
    app.waitUntil([&] { return app.shows(find::key("service-table-3")); }, "the floor");

    app.click(find::key("service-table-1"));
    app.waitUntil([&] { return focusInside(app, "seat-name"); }, "the seat dialog with the keyboard in its name");
    app.type("Ann");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the seat dialog to say the check may be open");
    app.settle(server);
    app.screenshot("seat_answered_without_check");
    EXPECT_EQ(router->location(), "/verticals/restaurant/service") << "a check the server never named was opened";
    EXPECT_EQ(keyedFieldText(app, "seat-name"), "Ann") << "the seat dialog lost the name";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("seat-name")); }, "Escape to close the seat dialog");
    app.waitUntil([&] { return app.shows("Seated 1"); }, "the floor read again to show the table seated");
    app.click(find::key("service-table-1"));
    app.waitUntil([&] { return router->location() == "/verticals/restaurant/checks/77"; }, "the table's check to open from the floor");
    EXPECT_EQ(made->checks.count(), 1u);
    EXPECT_EQ(server.requestsTo("POST", "/api/verticals/restaurant/checks/").size(), 1u);

    router->go("/verticals/restaurant/reservations");
    app.waitUntil([&] { return app.shows("No bookings found"); }, "the bookings");
    app.click(find::key("bookings-new"));
    app.waitUntil([&] { return app.shows(find::key("booking-guest")); }, "the booking form");
    typeInto(app, "booking-guest", "Mary Phiri");
    app.click(find::text("Select a table"));
    app.waitUntil([&] { return app.shows("Garden"); }, "the table picker");
    app.click(find::text("Garden"));
    app.waitUntil([&] { return !app.shows("Search tables"); }, "the table picker to close");
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("booking-guest")));
    app.waitUntil([&] { return focusInside(app, "booking-guest"); }, "the guest's name to have the keyboard");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); },
                  "Enter in the booking form to send it and say it may be made");
    app.settle(server);
    EXPECT_FALSE(app.shows(find::textContaining("Booking created"))) << "a booking answered without it was said to be made";
    EXPECT_TRUE(app.shows(find::key("booking-save"))) << "the booking form closed over a booking answered without it";
    EXPECT_EQ(keyedFieldText(app, "booking-guest"), "Mary Phiri");
    EXPECT_EQ(made->bookings.count(), 1u);
  });
}

// A check worked while the server is out of reach: a starter added by its card and then once more (one line of
// two on the device, no second write), sent (the kitchen told by hand) and billed; once the server is back each
// write reaches it once under its key, the starter as one line of two, sent, and the check shows the bill the
// server holds.
TEST_F(AppWindowTest, ACheckWorkedOutOfReachReachesTheServerOnceEachWhenItIsBack) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "add_servicecheck", "change_servicecheck", "view_diningtable"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto order = std::make_shared<OrderRun>();
    serveTheRestaurant(server);
    server.answer("/api/verticals/restaurant/products/101/modifiers/", json::array());
    server.answer("/api/verticals/restaurant/modifier-groups/", json::array());
    server.route("GET", "/api/verticals/restaurant/checks/83/", [order](const httplib::Request&) {
      return std::pair<int, json>{200, order->check()};
    });
    const std::string addPath = "/api/verticals/restaurant/checks/83/add_items/";
    server.route("POST", addPath, [order](const httplib::Request& req) {
      const bool fresh = order->adds.take(req);
      const json body = json::parse(req.body, nullptr, false);
      {
        std::lock_guard guard(order->lock);
        for (const json& line : body.value("items", json::array())) {
          if (!fresh) break;
          const double quantity = line.value("quantity", 1.0);
          order->lines.push_back({{"id", 300 + order->lines.size()}, {"product", line.value("product", 0)}, {"name", "Bread loaf"},
                                  {"quantity", quantity}, {"line_total", 650 * quantity}, {"course", line.value("course", 1)},
                                  {"status", "pending"}});
        }
      }
      return std::pair<int, json>{200, order->check()};
    });
    const std::string sendPath = "/api/verticals/restaurant/checks/83/send/";
    server.route("POST", sendPath, [order](const httplib::Request& req) {
      order->sends.take(req);
      {
        std::lock_guard guard(order->lock);
        for (json& line : order->lines) line["status"] = "sent";
      }
      return std::pair<int, json>{200, order->check()};
    });
    server.route("POST", "/api/verticals/restaurant/checks/83/bill/", [order](const httplib::Request& req) {
      order->bills.take(req);
      {
        std::lock_guard guard(order->lock);
        order->status = "billed";
      }
      return std::pair<int, json>{200, order->check()};
    });

    ASSERT_NO_FATAL_FAILURE(openTheRestaurantAt(app, "/verticals/restaurant/checks/83"));
    app.waitUntil([&] { return app.shows(find::key("menu-product-101")) && app.shows(find::key("check-more")); }, "the check's menu");
    app.settle(server);

    server.setReachable(false);
    app.click(find::key("menu-product-101").first());
    app.waitUntil([&] { return app.shows(find::text("Bread loaf").inside(find::key("check-panel"))); }, "the starter on the check out of reach");
    app.settle();
    app.click(find::key("menu-product-101").first());
    app.settle();
    app.screenshot("starter_twice_out_of_reach");
    EXPECT_EQ(app.all(find::text("Bread loaf").inside(find::key("check-panel"))).size(), 1u) << "the starter added twice shows as two lines";
    app.waitUntil([&] { return app.takesTaps(find::key("check-send")); }, "the send to be pressable");
    app.click(find::key("check-send"));
    app.waitUntil([&] { return app.shows(find::key("handover-done")); }, "the send to tell the kitchen by hand");
    app.screenshot("sent_out_of_reach");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("handover-done")); }, "Escape to close the handover");
    app.waitUntil([&] { return app.takesTaps(find::key("check-bill")); }, "the bill to be pressable");
    app.click(find::key("check-bill"));
    app.waitUntil([&] { return app.shows(find::key("bill-done")); }, "the bill out of reach");
    app.screenshot("billed_out_of_reach");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("bill-done")); }, "Escape to close the bill");
    EXPECT_TRUE(server.requestsTo("POST", addPath).empty());

    server.setReachable(true);
    app.waitUntil([&] { return order->sends.count() == 1 && order->bills.count() == 1; }, "the writes to reach the server", 60s);
    app.settle(server);
    app.screenshot("check_synced");
    EXPECT_EQ(order->adds.count(), 1u) << "the starter was added more than once";
    EXPECT_EQ(server.requestsTo("POST", addPath).size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", sendPath).size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", "/api/verticals/restaurant/checks/83/bill/").size(), 1u);
    app.waitUntil([&] { return app.shows(find::textContaining("Bill again")); }, "the check to show the bill the server holds");
    {
      std::lock_guard guard(order->lock);
      ASSERT_EQ(order->lines.size(), 1u) << order->lines.dump();
      EXPECT_EQ(order->lines[0].value("quantity", 0.0), 2.0) << order->lines.dump();
      EXPECT_EQ(order->lines[0].value("status", ""), "sent");
    }
    const auto adds = server.requestsTo("POST", addPath);
    ASSERT_FALSE(adds.empty());
    EXPECT_EQ(json::parse(adds[0].body, nullptr, false)["items"], json::parse(R"([{"product":101,"quantity":2,"course":1}])")) << adds[0].body;
  });
}

}  // namespace
}  // namespace app_window

namespace app_window {

// The restaurant and bar dashboards of a business that writes "1 234,50", their figures read, while the
// bookings and the open tabs cannot be read (the server answers 500): each card says it could not load them
// and offers to try again, rather than say there are none; tried again once the server answers, the cards say
// there are none. Wide, dark and at a compact width.
TEST_F(AppWindowTest, TheDashboardsSayTheirBookingsAndTabsCouldNotBeReadRatherThanNone) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_servicecheck", "view_diningtable", "view_tablereservation", "view_reports", "manage_settings"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    auto failing = std::make_shared<std::atomic<bool>>(true);
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 2}, {"key", "bar"}, {"name", "Bar"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/tables/", json::array({floorTable(1, "Window", "occupied", 2)}));
    server.answer("/api/verticals/restaurant/kitchen-orders/", json::array());
    for (const char* path : {"/api/verticals/restaurant/reservations/", "/api/verticals/restaurant/checks/"}) {
      server.route("GET", path, [failing](const httplib::Request&) {
        if (*failing) return std::pair<int, json>{500, {{"detail", "Server error."}}};
        return std::pair<int, json>{200, {{"results", json::array()}, {"next", nullptr}}};
      });
    }
    server.answer("/api/verticals/restaurant/dashboard/",
                  {{"tables_available", 0}, {"tables_occupied", 1}, {"tables_reserved", 0}, {"active_kitchen_tickets", 2},
                   {"pending_reservations", 3}, {"today_dine_in_orders", 4}, {"today_dine_in_revenue", "1234.50"},
                   {"today_takeaway_orders", 1}, {"today_takeaway_revenue", "250.00"},
                   {"daily", json::array({{{"date", isoDay(1)}, {"dine_in", 900}, {"takeaway", 120}},
                                          {{"date", isoDay(0)}, {"dine_in", 1234.5}, {"takeaway", 250}}})},
                   {"hourly", json::array()}});
    server.answer("/api/verticals/restaurant/bar/summary/",
                  {{"open_tabs", 2}, {"open_tabs_value", 1234.5}, {"drinks_waiting", 1}, {"today_revenue", 1250.5},
                   {"tabs_closed_today", 3}, {"daily", json::array({{{"date", isoDay(0)}, {"revenue", 1250.5}}})},
                   {"top_drinks", json::array({{{"name", "Lager"}, {"quantity", 12}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    // On `route`, the card's read said as failed (`failed`), never as none (`none`).
    auto saidAsFailed = [&](const std::string& route, const std::string& failed, const std::string& none, const std::string& said) {
      router->go(route);
      app.waitUntil([&] { return app.shows(find::key(failed)) || app.shows(find::key(none)); }, "the card of " + failed);
      app.settle(server);
      app.screenshot(failed);
      EXPECT_FALSE(app.shows(find::key(none))) << route << ": a read that failed showed as none";
      EXPECT_TRUE(app.shows(said)) << route;
      darkAndCompact(app, failed);
    };
    saidAsFailed("/verticals/restaurant/dashboard", "dashboard-bookings-failed", "dashboard-no-bookings", "Could not load the bookings");
    app.resize(1280, 720);
    EXPECT_TRUE(app.shows(find::textContaining("1 234,50"))) << "the dine-in takings are not in the business's own form";
    saidAsFailed("/verticals/bar/dashboard", "bar-longest-failed", "bar-longest-none", "Could not load the open tabs");

    // The server answers again: "Try again" in the card reads the tabs, and there are none.
    *failing = false;
    app.resize(1280, 720);
    app.reveal(find::key("bar-longest-failed"));
    app.click(find::text("Try again").inside(find::key("bar-longest-failed")));
    app.waitUntil([&] { return app.shows(find::key("bar-longest-none")); }, "the open tabs read again");
    router->go("/verticals/restaurant/dashboard");
    app.waitUntil([&] { return app.shows(find::key("dashboard-bookings-failed")) || app.shows(find::key("dashboard-no-bookings")); },
                  "the bookings card");
    if (app.shows(find::key("dashboard-bookings-failed"))) {
      app.reveal(find::key("dashboard-bookings-failed"));
      app.click(find::text("Try again").inside(find::key("dashboard-bookings-failed")));
    }
    app.waitUntil([&] { return app.shows(find::key("dashboard-no-bookings")); }, "the bookings read again");
  });
}

}  // namespace app_window
