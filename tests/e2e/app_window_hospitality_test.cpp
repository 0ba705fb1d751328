// The hotel in a real window against the loopback server: a new booking whose answer is lost, the hotel's
// configuration while the server fails its room types, and the front desk's check-in and check-out when an
// answer is lost or the server fails; a guest's charge, deposit and room move at a compact width, and a night
// audit whose answer is lost; a stay switched away from and signed out of; the home page and the chart opened
// out of reach and read again when the server returns; a room's housekeeping status changed offline.

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <memory>
#include <mutex>

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

// The business's one active module: the hotel.
void answerTheHotelModule(AccountServer& server) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 2}, {"key", "hospitality"}, {"name", "Hotel"}, {"is_enabled", true}, {"is_active", true}}}));
}

// The front desk at 1280 by 720, with one room type ("Double", 450.00 a night) free and no stays yet.
void openTheFrontDesk(AppWindow& app, AccountServer& server) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 2}, {"key", "hospitality"}, {"name", "Hotel"}, {"is_enabled", true}, {"is_active", true}}}));
  server.answer("/api/verticals/hospitality/stays/", json::array());
  server.answer("/api/verticals/hospitality/rate-plans/", json::array());
  server.answer("/api/verticals/hospitality/availability/",
                {{"room_types", json::array({{{"room_type", 1}, {"name", "Double"}, {"available", 3}, {"base_rate", "450.00"}}})}});
  server.answer("/api/verticals/hospitality/rooms/free/", json::array());
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/verticals/hospitality/front-desk");
  app.waitUntil([&] { return app.shows(find::key("front-desk-new-booking")); }, "the front desk");
}

// A new booking from the front desk, its create's answer lost (see `loseACreate`).
void loseANewBooking(AppWindow& app, AccountServer& server, bool edited) {
  ASSERT_NO_FATAL_FAILURE(openTheFrontDesk(app, server));
  app.click(find::key("front-desk-new-booking"));
  app.waitUntil([&] { return app.shows(find::key("booking-name")) && keyedFieldText(app, "booking-rate") == "450.00"; },
                "the booking form with the room type's rate");
  // The guest's name, below the fold, as the user scrolls to it and types.
  auto typeName = [&](const std::string& text) {
    app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("booking-name")));
    typeInto(app, "booking-name", text);
  };
  typeName("Mary Phiri");
  app.settle(server);
  app.screenshot("booking_form");
  loseACreate(app, server,
              {.stage = "booking",
               .path = "/api/verticals/hospitality/stays/",
               .answer = {201, {{"id", 61}, {"number", "BK-0061"}, {"status", "confirmed"}, {"guest_name", "Mary Phiri"}}},
               .reloaded = "/api/verticals/hospitality/stays/",
               .press = [&] { app.click(find::key("booking-save")); },
               .entries = [&] { return keyedFieldText(app, "booking-name") + " | " + keyedFieldText(app, "booking-rate"); },
               .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
               .edit = [&] { typeName(" Banda"); },
               .closed = [&] { return !app.shows(find::key("booking-save")); }},
              edited);
  if (!edited) {
    EXPECT_TRUE(app.spinUntil([&] { return appRouterOf(app).location() == "/verticals/hospitality/stays/61"; }))
        << "the new stay's page did not replace the form";
  }
}

std::vector<std::string> bookingRights() {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_stay", "add_stay", "change_stay"});
  return rights;
}

TEST_F(AppWindowTest, ANewBookingWhoseAnswerIsLostGoesAgainUnderItsKey) {
  run(testsupport::storedBusinessSession(bookingRights()), [](AppWindow& app, AccountServer& server) { loseANewBooking(app, server, false); });
}

TEST_F(AppWindowTest, ANewBookingChangedAfterALostAnswerIsHeldBack) {
  run(testsupport::storedBusinessSession(bookingRights()), [](AppWindow& app, AccountServer& server) { loseANewBooking(app, server, true); });
}

// The configuration, as a manager sets the hotel up while the server fails the room types: the tab says what
// could not be loaded and offers to read again, with no way to add a room type beside a list it does not know;
// read again, the room types show and can be added to. Looked at wide and compact, light and dark.
TEST_F(AppWindowTest, TheHotelSetupSaysItsRoomTypesFailedAndReadsThemAgain) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"change_hospitalitysettings", "view_room", "change_roomtype"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto failing = std::make_shared<std::atomic<bool>>(true);
    const std::string base = "/api/verticals/hospitality/";
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "hospitality"}, {"name", "Hotel"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer(base + "settings/", {{"check_in_time", "14:00"}, {"check_out_time", "10:00"}});
    server.answer(base + "floors/", json::array({{{"id", 1}, {"name", "Ground"}, {"rooms", 2}}}));
    server.answer(base + "rate-plans/", json::array());
    server.answer(base + "venues/", json::array());
    server.answer(base + "event-packages/", json::array());
    server.route("GET", base + "room-types/", [failing](const httplib::Request&) {
      if (failing->load()) return std::pair<int, json>{503, {{"detail", "The room types are unavailable."}}};
      return std::pair<int, json>{
          200, json::array({{{"id", 2}, {"name", "Deluxe"}, {"code", "DLX"}, {"base_rate", "100.00"}, {"gallery", json::array()}}})};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/hospitality/configuration");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("property-save")); }, 10s)) << "no property form";
    app.screenshot("property_1280");
    app.click(find::text("Room types & photos"));
    ASSERT_TRUE(app.waitFor("Could not load the room types")) << "the failed read is not said";
    app.settle(server);
    app.screenshot("room_types_failed");
    EXPECT_FALSE(app.shows(find::key("room-type-add"))) << "a room type can be added beside a list that was not read";
    darkAndCompact(app, "room_types_failed");

    *failing = false;
    app.click(find::text("Try again"));
    ASSERT_TRUE(app.waitFor("Deluxe")) << "reading again did not show the room types";
    app.waitUntil([&] { return app.shows(find::key("room-type-add")); }, "the add button to come back");
    app.settle(server);
    app.screenshot("room_types_read");
  });
}

// The booking form as a receptionist walks it: wide and compact, light and dark; a booking pressed while the
// server is out of reach says so and keeps the guest's name as the offline strip comes above the page; Escape
// leaves the form without sending anything.
TEST_F(AppWindowTest, ABookingPressedOutOfReachKeepsItsEntriesAndEscapeSendsNothing) {
  run(testsupport::storedBusinessSession(bookingRights()), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(openTheFrontDesk(app, server));
    app.settle(server);
    darkAndCompact(app, "front_desk");
    app.click(find::key("front-desk-new-booking"));
    app.waitUntil([&] { return app.shows(find::key("booking-name")) && keyedFieldText(app, "booking-rate") == "450.00"; },
                  "the booking form with the room type's rate");
    app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("booking-name")));
    typeInto(app, "booking-name", "Mary Phiri");
    app.settle(server);
    darkAndCompact(app, "booking_form");

    server.setReachable(false);
    app.reveal(find::key("booking-save"));
    app.click(find::key("booking-save"));
    // The strip above the page comes with the failed read; the page below keeps what was typed into it.
    app.waitUntil([&] { return app.shows(find::key("offline-data-banner")) && app.shows(find::text("It may have been recorded - check the list before trying again")); },
                  "the word that the booking's answer did not come");
    app.settle();
    app.screenshot("booking_out_of_reach");
    app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("booking-name")));
    EXPECT_EQ(keyedFieldText(app, "booking-name"), "Mary Phiri") << "the guest's name was lost";
    EXPECT_TRUE(app.shows(find::key("booking-save"))) << "the form closed over a booking that was not made";
    server.setReachable(true);

    const std::size_t posts = server.requestsTo("POST", "/api/verticals/hospitality/stays/").size();
    app.press(GDK_KEY_Escape);
    app.settle(server);
    app.screenshot("booking_escaped");
    EXPECT_EQ(appRouterOf(app).location(), "/verticals/hospitality/front-desk") << "Escape did not leave the form";
    EXPECT_EQ(server.requestsTo("POST", "/api/verticals/hospitality/stays/").size(), posts) << "Escape sent a booking";
  });
}

// The hotel's upcoming events of one business, switched away from and signed out of inside the page: the
// other business lists only its own events, and none of the first business's show again.
TEST_F(AppWindowTest, TheHotelEventsSwitchedAwayFromOrSignedOutOfShowNoEventOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_event", "add_event", "change_event"});
    answerTheHotelModule(server);
    server.route("GET", "/api/verticals/hospitality/events/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      json event{{"id", acme ? 7 : 8}, {"number", acme ? "EV-7" : "EV-8"}, {"title", acme ? "Acme strategy day" : "Shop launch party"},
                 {"status", "confirmed"}, {"status_display", "Confirmed"}, {"venue", 1}, {"venue_name", "Lake Hall"},
                 {"start_date", isoDay(-3)}, {"end_date", isoDay(-3)}, {"start_time", "09:00"}, {"end_time", "17:00"},
                 {"expected_attendees", 40}};
      return std::pair<int, json>{200, json::array({event})};
    });
    switchAwayAndSignOut(app, server, "/verticals/hospitality/events?view=upcoming", "events", "Acme strategy day", "Shop launch party");
  });
}

// The front desk's two guests of today: Mary Phiri, booked into a Double and arriving, and John Banda in room
// 102, leaving with his bill settled. What the server holds of each changes as `desk` records the check-in and
// the check-out.
struct DeskDay {
  std::mutex lock;
  bool checkedIn = false;
  bool checkedOut = false;
};

json deskStay(DeskDay& day, bool mary) {
  std::lock_guard guard(day.lock);
  const bool done = mary ? day.checkedIn : day.checkedOut;
  json stay{{"id", mary ? 41 : 42}, {"number", mary ? "BK-0041" : "BK-0042"}, {"guest_name", mary ? "Mary Phiri" : "John Banda"},
            {"room_type", 1}, {"room_type_name", "Double"}, {"nightly_rate", "450.00"},
            {"arrival_date", mary ? isoDay(0) : isoDay(2)}, {"departure_date", mary ? isoDay(-2) : isoDay(0)},
            {"folio", {{"charges", 900}, {"payments", 900}, {"balance", 0}, {"due_at_check_out", 0}}}};
  if (mary) {
    stay["status"] = done ? "checked_in" : "confirmed";
    stay["status_display"] = done ? "Checked in" : "Confirmed";
    if (done) stay.update({{"room", 12}, {"room_number", "101"}});
  } else {
    stay["status"] = done ? "checked_out" : "checked_in";
    stay["status_display"] = done ? "Checked out" : "Checked in";
    stay.update({{"room", 13}, {"room_number", "102"}});
  }
  return stay;
}

void serveTheDeskDay(AccountServer& server, std::shared_ptr<DeskDay> day) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 2}, {"key", "hospitality"}, {"name", "Hotel"}, {"is_enabled", true}, {"is_active", true}}}));
  server.route("GET", "/api/verticals/hospitality/stays/", [day](const httplib::Request& req) {
    const std::string view = req.get_param_value("view");
    json stays = json::array();
    for (const bool mary : {true, false}) {
      const json stay = deskStay(*day, mary);
      const std::string status = stay["status"];
      if ((view == "arrivals" && status == "confirmed") || (view == "in_house" && status == "checked_in") ||
          (view == "departures" && !mary && status == "checked_in")) {
        stays.push_back(stay);
      }
    }
    return std::pair<int, json>{200, stays};
  });
  server.route("GET", "/api/verticals/hospitality/stays/41/", [day](const httplib::Request&) { return std::pair<int, json>{200, deskStay(*day, true)}; });
  server.route("GET", "/api/verticals/hospitality/stays/42/", [day](const httplib::Request&) { return std::pair<int, json>{200, deskStay(*day, false)}; });
  server.answer("/api/verticals/hospitality/rooms/free/",
                json::array({{{"id", 12}, {"number", "101"}, {"room_type", 1}, {"room_type_name", "Double"}, {"status", "clean"}}}));
  server.answer("/api/verticals/hospitality/settings/", {{"require_guest_id", false}});
  server.answer("/api/verticals/hospitality/rate-plans/", json::array());
}

// Check-in and check-out at the front desk: Mary Phiri checked in by keyboard alone (Tab to her row's button,
// the room chosen and confirmed in the dialog), the answer lost: she is in house on the device, the desk says the
// check-in is saved there, and it reaches the server once, under its first key. John Banda's stay opened from his row and moved to another room,
// by keyboard. His check-out answered with a 500: the desk says so,
// and the check-out pressed again goes under the same key, so a server that made the first one makes no second.
TEST_F(AppWindowTest, ACheckInWhoseAnswerIsLostAndACheckOutAfterAServerErrorAreEachRecordedOnce) {
  run(testsupport::storedBusinessSession(bookingRights()), [](AppWindow& app, AccountServer& server) {
    auto day = std::make_shared<DeskDay>();
    serveTheDeskDay(server, day);
    const std::string checkIns = "/api/verticals/hospitality/stays/41/check-in/";
    const std::string checkOuts = "/api/verticals/hospitality/stays/42/check-out/";
    auto records = std::make_shared<KeyedRecords>();
    server.route("POST", checkIns, [day, records](const httplib::Request& req) {
      records->take(req);
      {
        std::lock_guard guard(day->lock);
        day->checkedIn = true;
      }
      return std::pair<int, json>{200, deskStay(*day, true)};
    });
    server.loseAnswers("POST", checkIns, [day, records](const httplib::Request& req) {
      records->take(req);
      std::lock_guard guard(day->lock);
      day->checkedIn = true;
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/hospitality/front-desk");
    app.waitUntil([&] { return app.shows("Mary Phiri") && app.shows(find::key("stay-row-action-41")); }, "Mary Phiri's arrival");
    app.settle(server);

    for (int i = 0; i < 40 && !focusInside(app, "stay-row-action-41"); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "stay-row-action-41")) << "Tab never reaches the check-in";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("check-in-chip-101")); }, "the check-in dialog with room 101");
    for (int i = 0; i < 10 && !focusInside(app, "check-in-chip-101"); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "check-in-chip-101")) << "Tab never reaches room 101";
    app.press(GDK_KEY_space);
    app.waitUntil([&] { return app.shows("Check in to 101"); }, "room 101 to be chosen");
    for (int i = 0; i < 10 && !focusInside(app, "check-in-confirm"); ++i) app.press(GDK_KEY_Tab);
    app.screenshot("check_in_by_keyboard");
    ASSERT_TRUE(focusInside(app, "check-in-confirm")) << "Tab never reaches the check-in's confirmation";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::key("check-in-confirm")) && records->count() == 1; }, "the check-in to reach the server");
    // Its answer lost, the check-in waits on the device to go again: said so, not as done.
    app.waitUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); },
                  "the desk to say the check-in waits on the device");
    EXPECT_FALSE(app.shows("Mary Phiri is in room 101")) << "a check-in waiting on the device is said as done";
    app.settle(server);
    app.screenshot("check_in_answer_lost");
    server.keepAnswers("POST", checkIns);
    app.waitUntil([&] { return server.requestsTo("POST", checkIns).size() >= 2 && app.shows("Synced"); }, "the check-in to be sent again", 60s);
    const auto checkInsSent = server.requestsTo("POST", checkIns);
    for (const auto& request : checkInsSent) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), checkInsSent.front().header("X-Idempotency-Key")) << "the check-in went again under a new key";
    }
    EXPECT_EQ(json::parse(checkInsSent.front().body, nullptr, false).value("room", 0), 12);
    EXPECT_EQ(records->count(), 1u);

    // John Banda moved from 102 to the free room 101 by keyboard, from his stay's menu.
    server.route("POST", "/api/verticals/hospitality/stays/42/move/", [day](const httplib::Request&) {
      return std::pair<int, json>{200, deskStay(*day, false)};
    });
    appRouterOf(app).go("/verticals/hospitality/front-desk?view=in_house");
    app.waitUntil([&] { return app.shows("John Banda"); }, "John Banda in house");
    for (int i = 0; i < 40 && !focusInside(app, "stay-row-42"); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "stay-row-42")) << "Tab never reaches John Banda's row";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::tooltip("More")) && appRouterOf(app).location() == "/verticals/hospitality/stays/42"; },
                  "Enter to open John Banda's stay");
    app.click(find::tooltip("More"));
    app.waitUntil([&] { return app.shows("Move room"); }, "the stay's menu");
    app.click(find::text("Move room"));
    app.waitUntil([&] { return app.shows(find::key("move-room-101")); }, "the rooms to move to");
    for (int i = 0; i < 10 && !focusInside(app, "move-room-101"); ++i) app.press(GDK_KEY_Tab);
    app.screenshot("move_room_by_keyboard");
    ASSERT_TRUE(focusInside(app, "move-room-101")) << "Tab never reaches room 101";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return server.requestsTo("POST", "/api/verticals/hospitality/stays/42/move/").size() == 1; }, "the move to be sent");
    EXPECT_EQ(json::parse(server.requestsTo("POST", "/api/verticals/hospitality/stays/42/move/").front().body, nullptr, false).value("room", 0), 12);

    auto fails = std::make_shared<std::atomic<int>>(1);
    server.route("POST", checkOuts, [day, fails](const httplib::Request&) {
      if ((*fails)-- > 0) return std::pair<int, json>{500, {{"detail", "Internal server error"}}};
      {
        std::lock_guard guard(day->lock);
        day->checkedOut = true;
      }
      return std::pair<int, json>{200, deskStay(*day, false)};
    });
    appRouterOf(app).go("/verticals/hospitality/front-desk?view=in_house");
    app.waitUntil([&] { return app.shows("John Banda") && app.shows(find::key("stay-row-action-42")); }, "John Banda in house");
    for (int press = 0; press < 2; ++press) {
      app.click(find::key("stay-row-action-42"));
      app.click(find::key("check-out-confirm"));
      app.waitUntil([&] { return server.requestsTo("POST", checkOuts).size() == std::size_t(press + 1); }, "the check-out to be sent");
      if (press == 0) {
        // The failure is said, and the day is read again (its list shows its placeholder rows meanwhile):
        // the guest is listed with the check-out on offer once more.
        app.waitUntil([&] { return app.shows(find::icon("error")); }, "the desk to say the check-out failed");
        app.waitUntil([&] { return app.shows("John Banda") && app.shows(find::key("stay-row-action-42")); },
                      "the desk to list the guest whose check-out failed again");
      }
      app.settle(server);
      app.screenshot(press == 0 ? "check_out_server_error" : "check_out_again");
    }
    app.waitUntil([&] { return !app.shows("John Banda"); }, "John Banda to leave the in-house list");
    const auto checkOutsSent = server.requestsTo("POST", checkOuts);
    ASSERT_EQ(checkOutsSent.size(), 2u);
    EXPECT_FALSE(checkOutsSent[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(checkOutsSent[1].header("X-Idempotency-Key"), checkOutsSent[0].header("X-Idempotency-Key"))
        << "the check-out pressed again after a 500 went under a new key";
  });
}

// Mary Phiri's stay (51, room 101, two guests) as the server keeps its folio: each charge and payment is
// recorded once per key; `lose` loses the next answer of a charge or a payment after recording it, and
// `refuse` answers the next one of an action with its status and words instead.
struct GuestFolio {
  std::mutex lock;
  double charges = 900;
  double payments = 0;
  json lines = json::array({{{"id", 1}, {"kind", "room"}, {"description", "Room 101 - night"}, {"service_date", isoDay(1)},
                             {"quantity", 1}, {"unit_price", 900}, {"amount", 900}}});
  std::set<std::string> keys;
  std::map<std::string, std::pair<int, json>> refuse;
  bool moveTaken = false;  // a move was refused as its room was taken
  bool garbleNext = false; // the next write is recorded and answered with a list where the stay belongs

  json stay() {
    std::lock_guard guard(lock);
    const double balance = charges - payments;
    return {{"id", 51}, {"number", "BK-0051"}, {"status", "checked_in"}, {"status_display", "Checked in"},
            {"guest_name", "Mary Phiri"}, {"adults", 2}, {"children", 0}, {"room_type", 1}, {"room_type_name", "Double"},
            {"room", 12}, {"room_number", "101"}, {"arrival_date", isoDay(1)}, {"departure_date", isoDay(-1)}, {"nights", 2},
            {"nightly_rate", "900.00"}, {"meal_plan", "room_only"}, {"allow_charges", true},
            {"folio", {{"charges", charges}, {"payments", payments}, {"balance", balance}, {"due_at_check_out", balance}}},
            {"lines", lines}};
  }
  // Records the write once per key; the status and words of a refusal queued for `action` instead.
  std::optional<std::pair<int, json>> take(const std::string& action, const httplib::Request& req) {
    std::lock_guard guard(lock);
    if (const auto found = refuse.find(action); found != refuse.end()) {
      auto answer = found->second;
      refuse.erase(found);
      moveTaken = moveTaken || action == "move";
      return answer;
    }
    if (!keys.insert(req.get_header_value("X-Idempotency-Key")).second) return std::nullopt;
    const json body = json::parse(req.body, nullptr, false);
    const auto amount = [&](const char* key) { return std::stod(body.value(key, std::string("0"))); };
    const int id = static_cast<int>(lines.size()) + 1;
    if (action == "charge") {
      const double total = amount("unit_price") * std::stod(body.value("quantity", std::string("1")));
      charges += total;
      lines.push_back({{"id", id}, {"kind", "extra"}, {"description", body.value("description", "")}, {"service_date", isoDay(0)},
                       {"quantity", 1}, {"unit_price", total}, {"amount", total}});
    } else {
      payments += amount("amount");
      lines.push_back({{"id", id}, {"kind", "payment"}, {"description", "Cash"}, {"service_date", isoDay(0)},
                       {"quantity", 1}, {"unit_price", amount("amount")}, {"amount", amount("amount")}});
    }
    return std::nullopt;
  }
  std::size_t lineCount() {
    std::lock_guard guard(lock);
    return lines.size();
  }
};

// A guest's day on her stay's page, at 420 in the dark by keyboard alone, in a business that writes
// "1 234,50": a minibar charge of "1 234,50" whose answer is lost, the dialog left by Escape and the same
// charge made again, goes under its first key and is on the folio once; a deposit refused with a 422 says
// the server's words and keeps "1 000,00", and one answered with a list where the stay belongs says it may
// have been recorded and goes again under its key; a move to a room taken since says the 409's words and offers the
// rooms free now.
TEST_F(AppWindowTest, AGuestsChargeAndDepositAtACompactWidthAreEachRecordedOnce) {
  run(testsupport::storedBusinessSession(bookingRights()), [](AppWindow& app, AccountServer& server) {
    auto folio = std::make_shared<GuestFolio>();
    const std::string stay = "/api/verticals/hospitality/stays/51/";
    writeDecimalsWithAComma(server);
    answerTheHotelModule(server);
    server.answer("/api/verticals/hospitality/settings/", {{"require_guest_id", false}});
    // Room 102 is free until a move to it is refused as taken; then 103 is free instead.
    server.route("GET", "/api/verticals/hospitality/rooms/free/", [folio](const httplib::Request&) {
      std::lock_guard guard(folio->lock);
      const bool taken = folio->moveTaken;
      return std::pair<int, json>{200, json::array({{{"id", taken ? 14 : 13}, {"number", taken ? "103" : "102"}, {"room_type", 1},
                                                     {"room_type_name", "Double"}, {"status", "clean"}}})};
    });
    server.route("GET", stay, [folio](const httplib::Request&) { return std::pair<int, json>{200, folio->stay()}; });
    for (const std::string action : {"charge", "payment", "move"}) {
      server.route("POST", stay + action + "/", [folio, action](const httplib::Request& req) {
        if (auto refused = folio->take(action, req)) return *refused;
        bool garbled = false;
        {
          std::lock_guard guard(folio->lock);
          garbled = std::exchange(folio->garbleNext, false);
        }
        return std::pair<int, json>{200, garbled ? json::array({"ok"}) : folio->stay()};
      });
    }
    auto lost = std::make_shared<std::atomic<int>>(0);
    server.loseAnswers("POST", stay + "charge/", [folio, lost](const httplib::Request& req) {
      folio->take("charge", req);
      ++*lost;
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.appearance(true);
    app.resize(420, 820);
    appRouterOf(app).go("/verticals/hospitality/stays/51");
    app.waitUntil([&] { return app.shows("Mary Phiri") && app.shows(find::key("stay-add-charge")); }, "Mary Phiri's stay");
    app.settle(server);
    app.screenshot("stay_420_dark");

    // The minibar by keyboard: Tab to the charge, Enter; its entries typed; Tab to Add, Enter.
    const auto charge = [&] {
      tabUntil(app, "stay-add-charge", 60);
      ASSERT_TRUE(focusInside(app, "stay-add-charge")) << "Tab never reaches the charge";
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return app.shows(find::key("extra-price")); }, "the charge dialog");
      typeInto(app, "extra-description", "Minibar");
      typeInto(app, "extra-price", "1 234,50");
      app.settle();
      tabUntil(app, "extra-confirm", 20);
      ASSERT_TRUE(focusInside(app, "extra-confirm")) << "Tab never reaches the charge's Add";
      app.screenshot("charge_420_dark");
      app.press(GDK_KEY_Return);
    };
    // Its answer is lost after the server recorded it: the stay read again lists the minibar, so the dialog
    // says it was added and closes rather than offering it again.
    ASSERT_NO_FATAL_FAILURE(charge());
    app.waitUntil([&] { return app.shows("Added to the bill"); }, "the charge found on the stay read again");
    app.waitUntil([&] { return !app.shows(find::key("extra-price")); }, "the charge's dialog to close");
    EXPECT_EQ(lost->load(), 1);
    server.keepAnswers("POST", stay + "charge/");
    const auto charges = server.requestsTo("POST", stay + "charge/");
    ASSERT_EQ(charges.size(), 1u) << "the charge found on the stay was sent again";
    EXPECT_EQ(json::parse(charges[0].body, nullptr, false).value("unit_price", ""), "1234.50");
    EXPECT_EQ(folio->lineCount(), 2u) << "the minibar is on the folio more than once";
    app.waitUntil([&] { return app.shows("Minibar"); }, "the minibar on the folio");

    // A deposit refused with the server's own words keeps its amount.
    {
      std::lock_guard guard(folio->lock);
      folio->refuse["payment"] = {422, {{"detail", "The folio is closed for payments until the audit."}}};
    }
    tabUntil(app, "stay-payment", 60);
    ASSERT_TRUE(focusInside(app, "stay-payment")) << "Tab never reaches the payment";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("desk-pay-amount")); }, "the payment dialog");
    replaceIn(app, "desk-pay-amount", "1 000,00");
    app.settle();
    tabUntil(app, "desk-pay-confirm", 20);
    ASSERT_TRUE(focusInside(app, "desk-pay-confirm")) << "Tab never reaches the payment's confirmation";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("desk-pay-failure")); }, "the payment's refusal");
    EXPECT_TRUE(app.shows(find::text("The folio is closed for payments until the audit.").inside(find::key("desk-pay-failure"))));
    EXPECT_EQ(keyedFieldText(app, "desk-pay-amount"), "1 000,00");
    app.screenshot("deposit_refused_420_dark");
    // Pressed again, it is recorded and answered with a list where the stay belongs: its outcome is unknown,
    // and the stay read again lists the payment, so the dialog says it was received and closes.
    {
      std::lock_guard guard(folio->lock);
      folio->garbleNext = true;
    }
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::key("desk-pay-amount")); }, "the payment found on the stay read again");
    app.waitUntil([&] { return app.shows("-MK 1 000,00"); }, "the stay read again with the payment the server recorded");
    const auto payments = server.requestsTo("POST", stay + "payment/");
    ASSERT_EQ(payments.size(), 2u) << "the payment found on the stay was sent again";
    EXPECT_EQ(json::parse(payments[1].body, nullptr, false).value("amount", ""), "1000.00");
    EXPECT_NE(payments[1].header("X-Idempotency-Key"), payments[0].header("X-Idempotency-Key")) << "a refused payment's key was kept";
    app.settle(server);
    app.screenshot("folio_420_dark");
    {
      std::lock_guard guard(folio->lock);
      EXPECT_DOUBLE_EQ(folio->charges, 2134.5);
      EXPECT_DOUBLE_EQ(folio->payments, 1000);
    }

    // A move to a room taken since: the 409's words in the dialog.
    {
      std::lock_guard guard(folio->lock);
      folio->refuse["move"] = {409, {{"detail", "Room 102 is already taken for these nights."}}};
    }
    app.click(find::tooltip("More"));
    app.waitUntil([&] { return app.shows("Move room"); }, "the stay's menu");
    app.click(find::text("Move room"));
    app.waitUntil([&] { return app.shows(find::key("move-room-102")); }, "the rooms to move to");
    tabUntil(app, "move-room-102", 10);
    ASSERT_TRUE(focusInside(app, "move-room-102")) << "Tab never reaches room 102";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("move-failure")); }, "the move's refusal");
    EXPECT_TRUE(app.shows(find::text("Room 102 is already taken for these nights.").inside(find::key("move-failure"))));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("move-room-103")) && !app.shows(find::key("move-room-102")); }))
        << "the room taken is still offered";
    app.screenshot("move_taken_420_dark");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("move-room-102")); }, "Escape to close the move");
    EXPECT_EQ(server.requestsTo("POST", stay + "move/").size(), 1u) << "Escape sent a move";
  });
}

// The night audit from the hotel's home page at 420 in the dark by keyboard alone: Tab reaches it and the
// day's closing, Enter presses each; the server closes the day and the answer is lost: the page reads the
// overview again, offers the day no more, and the server holds one audit.
TEST_F(AppWindowTest, ANightAuditWhoseAnswerIsLostClosesTheDayOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_stay", "view_room", "run_night_audit", "view_nightaudit"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Night {
      std::mutex lock;
      std::optional<std::string> closed;
    };
    auto night = std::make_shared<Night>();
    auto records = std::make_shared<KeyedRecords>();
    const std::string audits = "/api/verticals/hospitality/night-audits/run/";
    answerTheHotelModule(server);
    server.answer("/api/verticals/hospitality/stays/", json::array());
    server.answer("/api/verticals/hospitality/rooms/", json::array());
    server.route("GET", "/api/verticals/hospitality/overview/", [night](const httplib::Request&) {
      std::lock_guard guard(night->lock);
      return std::pair<int, json>{200, {{"rooms_total", 8}, {"rooms_sellable", 8}, {"rooms_occupied", 6}, {"occupancy", 75.0},
                                        {"arrivals_expected", 1}, {"arrivals_checked_in", 1},
                                        {"last_audit_date", night->closed.value_or(isoDay(1))}, {"audit_due", !night->closed},
                                        {"recent_audits", json::array()}, {"forecast", json::array()}}};
    });
    server.loseAnswers("POST", audits, [night, records](const httplib::Request& req) {
      if (!records->take(req)) return;
      std::lock_guard guard(night->lock);
      night->closed = json::parse(req.body, nullptr, false).value("date", "");
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.appearance(true);
    app.resize(420, 820);
    appRouterOf(app).go("/verticals/hospitality/dashboard");
    app.waitUntil([&] { return app.shows(find::key("hotel-night-audit")); }, "the night audit on offer");
    app.settle(server);
    app.screenshot("hotel_home_420_dark");
    tabUntil(app, "hotel-night-audit", 60);
    ASSERT_TRUE(focusInside(app, "hotel-night-audit")) << "Tab never reaches the night audit";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("night-audit-confirm")); }, "the day's closing to be asked");
    tabUntil(app, "night-audit-confirm", 10);
    ASSERT_TRUE(focusInside(app, "night-audit-confirm")) << "Tab never reaches the day's closing";
    app.screenshot("night_audit_asked_420_dark");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::key("hotel-night-audit")) && records->count() == 1; },
                  "the overview read again to offer the day no more");
    app.settle(server);
    app.screenshot("night_audit_lost_420_dark");
    EXPECT_TRUE(app.shows("It may have been recorded - check the list before trying again")) << "the lost answer is not said in the house sentence";
    EXPECT_EQ(server.requestsTo("POST", audits).size(), 1u);
    EXPECT_EQ(json::parse(server.requestsTo("POST", audits).front().body, nullptr, false).value("date", ""), isoDay(0));
  });
}

// A guest's stay of one business, switched away from and signed out of on its page: the other business's
// stay of the same number shows only its own guest, and the first's never shows again there.
TEST_F(AppWindowTest, AStaySwitchedAwayFromOrSignedOutOfShowsNoGuestOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_stay", "change_stay"});
    answerTheHotelModule(server);
    server.route("GET", "/api/verticals/hospitality/stays/51/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return std::pair<int, json>{200, {{"id", 51}, {"number", "BK-0051"}, {"status", "checked_in"}, {"status_display", "Checked in"},
                                        {"guest_name", acme ? "Mary Phiri" : "Peter Zulu"}, {"room_type", 1},
                                        {"room_type_name", "Double"}, {"room", 12}, {"room_number", "101"},
                                        {"arrival_date", isoDay(1)}, {"departure_date", isoDay(-1)}, {"nights", 2},
                                        {"nightly_rate", "900.00"}, {"lines", json::array()},
                                        {"folio", {{"charges", 0}, {"payments", 0}, {"balance", 0}, {"due_at_check_out", 0}}}}};
    });
    switchAwayAndSignOut(app, server, "/verticals/hospitality/stays/51", "stay", "Mary Phiri", "Peter Zulu");
  });
}

// The hotel's events by keyboard: from the home page's work areas, then in the week's grid and in the upcoming
// list, Tab reaches the event itself and Enter opens its page.
// The strip keyed `strip` at the compact width: where its `last` chip lies beyond its right edge an arrow
// shows it, and presses of the arrow bring that chip into view.
void expectTheStripReachesItsEnd(AppWindow& app, const std::string& strip, const std::string& last) {
  const Finder row = find::key(strip);
  const auto inStrip = [&] { return shownInStrip(app, row, last); };
  ASSERT_TRUE(app.shows(row)) << strip;
  if (inStrip()) {
    EXPECT_FALSE(app.shows(find::icon("chevron_right").inside(row))) << strip << ": an arrow where nothing is hidden";
    return;
  }
  ASSERT_TRUE(app.shows(find::icon("chevron_right").inside(row))) << strip << ": nothing shows there is more";
  for (int press = 0; press < 6 && !inStrip() && app.shows(find::icon("chevron_right").inside(row)); ++press) {
    app.click(find::icon("chevron_right").inside(row));
    app.spinUntil(inStrip, 1s);
  }
  app.screenshot(strip + "_420_scrolled");
  const auto chip = app.all(find::text(last).inside(row));
  const auto where = [&] {
    if (chip.size() != 1) return std::to_string(chip.size()) + " of it";
    const ui::Rect at = chip.front()->globalRect(), edge = app.all(row).front()->globalRect();
    return std::to_string(at.x) + " to " + std::to_string(at.right()) + " in " + std::to_string(edge.x) + " to " + std::to_string(edge.right());
  };
  EXPECT_TRUE(inStrip()) << strip << ": the arrow never brought " << last << " into view (" << where() << ")";
  EXPECT_TRUE(app.shows(find::icon("chevron_left").inside(row))) << strip << ": nothing shows there is more before";
}

// The front desk's views, the rooms' filters and the events' views at 1280 by 720 and at 420, light and
// dark: at 420 each strip's hidden end is shown by an arrow that brings it into view.
TEST_F(AppWindowTest, TheHotelsChipStripsReachTheirEndsAtACompactWidth) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_stay", "add_stay", "change_stay", "view_room", "view_event"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/verticals/hospitality/rooms/",
                  json::array({{{"id", 11}, {"number", "101"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "clean"}},
                               {{"id", 12}, {"number", "102"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "dirty"}},
                               {{"id", 13}, {"number", "201"}, {"room_type", 3}, {"room_type_name", "Suite"}, {"status", "out_of_order"}}}));
    server.answer("/api/verticals/hospitality/room-types/", json::array({{{"id", 2}, {"name", "Deluxe"}}, {{"id", 3}, {"name", "Suite"}}}));
    server.answer("/api/verticals/hospitality/floors/", json::array());
    server.answer("/api/verticals/hospitality/venues/", json::array({{{"id", 1}, {"name", "Lake Hall"}, {"is_active", true}}}));
    server.answer("/api/verticals/hospitality/events/", json::array());
    server.answer("/api/verticals/hospitality/event-calendar/", {{"venues", json::array({{{"id", 1}, {"name", "Lake Hall"}}})}, {"events", json::array()}});
    ASSERT_NO_FATAL_FAILURE(openTheFrontDesk(app, server));
    const struct {
      const char* route;
      const char* strip;
      const char* last;
      const char* page;
      std::function<bool()> chosen;  // the page once the last chip is pressed
    } pages[] = {{"/verticals/hospitality/front-desk", "front-desk-views", "History", "front_desk", [&] { return app.shows("No past stays yet."); }},
                 {"/verticals/hospitality/rooms", "rooms-filters", "Out of order 1", "rooms", [&] { return app.shows("201") && !app.shows("102"); }},
                 {"/verticals/hospitality/events", "events-views", "Past", "events", [&] { return app.shows("No past events yet."); }}};
    for (const auto& page : pages) {
      SCOPED_TRACE(page.page);
      appRouterOf(app).go(page.route);
      app.waitUntil([&] { return app.shows(find::key(page.strip)); }, page.strip);
      app.settle(server);
      app.screenshot(std::string(page.page) + "_strip_1280_" + app.appearance(false));
      app.screenshot(std::string(page.page) + "_strip_1280_" + app.appearance(true));
      app.resize(420, 820);
      app.settle(server);
      app.screenshot(std::string(page.page) + "_strip_420_dark");
      expectTheStripReachesItsEnd(app, page.strip, page.last);
      app.click(find::text(page.last).inside(find::key(page.strip)));
      EXPECT_TRUE(app.spinUntil(page.chosen, 5s)) << "a press on " << page.last << " did not choose it";
      app.screenshot(std::string(page.page) + "_strip_420_scrolled_dark");
      app.appearance(false);
      app.screenshot(std::string(page.page) + "_strip_420_scrolled_light");
      app.resize(1280, 720);
      app.settle(server);
    }
  });
}

TEST_F(AppWindowTest, TheHotelEventsOpenByKeyboardFromTheWeekAndTheList) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_event", "add_event", "change_event"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    answerTheHotelModule(server);
    server.answer("/api/verticals/hospitality/venues/", json::array({{{"id", 1}, {"name", "Lake Hall"}, {"is_active", true}}}));
    const json event{{"id", 7}, {"number", "EV-7"}, {"title", "Strategy day"}, {"status", "confirmed"}, {"status_display", "Confirmed"},
                     {"venue", 1}, {"venue_name", "Lake Hall"}, {"start_date", isoDay(0)}, {"end_date", isoDay(0)},
                     {"start_time", "09:00"}, {"end_time", "17:00"}, {"expected_attendees", 40}};
    server.answer("/api/verticals/hospitality/events/", json::array({event}));
    server.answer("/api/verticals/hospitality/event-calendar/",
                  {{"venues", json::array({{{"id", 1}, {"name", "Lake Hall"}}})}, {"events", json::array({event})}});
    server.answer("/api/verticals/hospitality/events/7/", event);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    // From the hotel's home page: Tab reaches the events' work area, and Enter opens it.
    appRouterOf(app).go("/verticals/hospitality/dashboard");
    const std::string area = "hotel-area-/verticals/hospitality/events?view=upcoming";
    app.waitUntil([&] { return app.shows(find::key(area)); }, "the hotel's work areas");
    app.settle(server);
    for (int i = 0; i < 60 && !focusInside(app, area); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, area)) << "Tab never reaches the events' work area";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return appRouterOf(app).location().starts_with("/verticals/hospitality/events"); }, "Enter to open the events");
    for (const std::string view : {"week", "upcoming"}) {
      appRouterOf(app).go("/verticals/hospitality/events?view=" + view);
      app.waitUntil([&] { return app.shows(find::textContaining("Strategy day")); }, "the event in the " + view + " view");
      app.settle(server);
      const std::string tile = view == "week" ? "events-chip-7-" + isoDay(0) : "events-row-7";
      auto onTheEvent = [&] {
        const ui::FocusNode* node = app.engine().focus().primaryFocus();
        return focusInside(app, tile) && node && node->debugLabel() == "Strategy day";
      };
      for (int i = 0; i < 40 && !onTheEvent(); ++i) app.press(GDK_KEY_Tab);
      app.screenshot("event_focused_" + view);
      ASSERT_TRUE(onTheEvent()) << "Tab never reaches the event in the " << view << " view";
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return appRouterOf(app).location() == "/verticals/hospitality/events/7"; }, "Enter to open the event");
    }
  });
}

// The organiser's deposit (the half of the quote it suggests) taken by keyboard, its answer lost after the
// server recorded it, then the money held refunded and answered with a 503 once recorded: each time the event read again lists the money, so the
// dialog says so and closes; one POST each on the server, one line each on the event.
TEST_F(AppWindowTest, AnEventsDepositAndRefundWhoseAnswersWentAstrayAreEachRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_event", "add_event", "change_event"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Ledger {
      std::mutex lock;
      json lines = json::array();
      double paid = 0;
      json event() {
        std::lock_guard guard(lock);
        return {{"id", 7}, {"number", "EV-7"}, {"title", "Strategy day"}, {"status", "confirmed"}, {"status_display", "Confirmed"},
                {"venue", 1}, {"venue_name", "Lake Hall"}, {"start_date", isoDay(3)}, {"end_date", isoDay(3)},
                {"start_time", "09:00"}, {"end_time", "17:00"}, {"expected_attendees", 40},
                {"account", {{"quote", 10000}, {"charges", 0}, {"payments", paid}, {"balance", -paid}, {"due", 10000 - paid}}},
                {"items", json::array()}, {"lines", lines}};
      }
      void post(const httplib::Request& req, bool received) {
        const double amount = std::stod(json::parse(req.body).value("amount", std::string("0")));
        std::lock_guard guard(lock);
        paid += received ? amount : -amount;
        lines.push_back({{"id", lines.size() + 1}, {"description", received ? "Deposit" : "Refund"}, {"amount", amount},
                         {"signed_amount", received ? -amount : amount}, {"reference", ""}, {"posted_on", isoDay(0)}});
      }
      std::size_t count() {
        std::lock_guard guard(lock);
        return lines.size();
      }
    };
    auto ledger = std::make_shared<Ledger>();
    const std::string event = "/api/verticals/hospitality/events/7/";
    answerTheHotelModule(server);
    server.route("GET", event, [ledger](const httplib::Request&) { return std::pair<int, json>{200, ledger->event()}; });
    server.loseAnswers("POST", event + "payment/", [ledger](const httplib::Request& req) { ledger->post(req, true); });
    server.route("POST", event + "refund/", [ledger](const httplib::Request& req) {
      ledger->post(req, false);
      return std::pair<int, json>{503, {{"detail", "Service unavailable"}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/hospitality/events/7");
    app.waitUntil([&] { return app.shows(find::key("event-payment")); }, "the event's deposit");
    app.settle(server);

    tabUntil(app, "event-payment", 60);
    ASSERT_TRUE(focusInside(app, "event-payment")) << "Tab never reaches the deposit";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("desk-pay-amount")); }, "the deposit dialog");
    app.settle();
    tabUntil(app, "desk-pay-confirm", 20);
    ASSERT_TRUE(focusInside(app, "desk-pay-confirm")) << "Tab never reaches the deposit's confirm";
    app.screenshot("event_deposit");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining(" received")); }, "the deposit found on the event read again");
    app.waitUntil([&] { return !app.shows(find::key("desk-pay-amount")); }, "the deposit's dialog to close");
    const auto deposits = server.requestsTo("POST", event + "payment/");
    ASSERT_EQ(deposits.size(), 1u) << "the deposit found on the event was sent again";
    EXPECT_EQ(json::parse(deposits[0].body, nullptr, false).value("amount", ""), "5000.00");
    EXPECT_EQ(ledger->count(), 1u);
    server.keepAnswers("POST", event + "payment/");
    app.settle(server);

    // The money held goes back; the 503 came after the server recorded it.
    appRouterOf(app).go("/verticals/hospitality/events/7");
    app.waitUntil([&] { return app.shows(find::tooltip("More")); }, "the event's menu");
    app.click(find::tooltip("More"));
    app.waitUntil([&] { return app.shows("Refund"); }, "the refund in the menu");
    app.click(find::text("Refund"));
    app.waitUntil([&] { return app.shows(find::key("desk-pay-amount")); }, "the refund dialog");
    app.settle();
    tabUntil(app, "desk-pay-confirm", 20);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("Refunded"); }, "the refund found on the event read again");
    app.waitUntil([&] { return !app.shows(find::key("desk-pay-amount")); }, "the refund's dialog to close");
    app.screenshot("event_refunded");
    EXPECT_EQ(server.requestsTo("POST", event + "refund/").size(), 1u) << "the refund found on the event was sent again";
    EXPECT_EQ(ledger->count(), 2u);
    EXPECT_FALSE(app.shows("It may have been recorded - check the list before trying again"));
  });
}

// A booking made from the chart's free night in room 101, in a business that writes "1 250,50": the rate
// typed that way, the booking refused with a 409 as another desk took the room meanwhile. The form says the
// server's words over what was entered and offers only the rooms free now; booked again it goes to the server
// once, at the rate typed, and the new stay's page replaces the form.
TEST_F(AppWindowTest, ABookingRefusedAsItsRoomWasTakenOffersTheRoomsFreeNowAndIsMadeOnce) {
  run(testsupport::storedBusinessSession(bookingRights()), [](AppWindow& app, AccountServer& server) {
    struct Desk {
      std::mutex lock;
      bool taken = false;  // room 101 was booked by another desk
      json bookings = json::array();
    };
    auto desk = std::make_shared<Desk>();
    const std::string stays = "/api/verticals/hospitality/stays/";
    writeDecimalsWithAComma(server);
    answerTheHotelModule(server);
    server.answer(stays, json::array());
    server.answer("/api/verticals/hospitality/rate-plans/", json::array());
    server.answer("/api/verticals/hospitality/rooms/",
                  json::array({{{"id", 12}, {"number", "101"}, {"room_type", 1}, {"room_type_name", "Double"}, {"status", "clean"}},
                               {{"id", 13}, {"number", "102"}, {"room_type", 1}, {"room_type_name", "Double"}, {"status", "clean"}}}));
    server.route("GET", "/api/verticals/hospitality/availability/", [desk](const httplib::Request&) {
      std::lock_guard guard(desk->lock);
      return std::pair<int, json>{200, {{"room_types", json::array({{{"room_type", 1}, {"name", "Double"}, {"available", desk->taken ? 1 : 2},
                                                                      {"base_rate", "450.00"}}})}}};
    });
    server.route("GET", "/api/verticals/hospitality/rooms/free/", [desk](const httplib::Request&) {
      std::lock_guard guard(desk->lock);
      json rooms = json::array();
      if (!desk->taken) rooms.push_back({{"id", 12}, {"number", "101"}, {"room_type", 1}, {"room_type_name", "Double"}, {"status", "clean"}});
      rooms.push_back({{"id", 13}, {"number", "102"}, {"room_type", 1}, {"room_type_name", "Double"}, {"status", "clean"}});
      return std::pair<int, json>{200, rooms};
    });
    server.route("POST", stays, [desk](const httplib::Request& req) {
      std::lock_guard guard(desk->lock);
      const json body = json::parse(req.body, nullptr, false);
      if (!desk->taken) {
        desk->taken = true;
        return std::pair<int, json>{409, {{"detail", "Room 101 was booked for those nights a moment ago."}}};
      }
      desk->bookings.push_back(body);
      return std::pair<int, json>{201, {{"id", 61}, {"number", "BK-0061"}, {"status", "confirmed"}, {"guest_name", body.value("guest_name", "")}}};
    });
    server.answer("/api/verticals/hospitality/stays/61/",
                  {{"id", 61}, {"number", "BK-0061"}, {"status", "confirmed"}, {"status_display", "Confirmed"}, {"guest_name", "Mary Phiri"},
                   {"room_type", 1}, {"room_type_name", "Double"}, {"arrival_date", isoDay(0)}, {"departure_date", isoDay(-1)},
                   {"nights", 1}, {"nightly_rate", "1250.50"}, {"lines", json::array()},
                   {"folio", {{"charges", 0}, {"payments", 0}, {"balance", 0}, {"due_at_check_out", 0}}}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/hospitality/stays/new?arrival=" + isoDay(0) + "&room=12");
    const Finder room = find::key("booking-room");
    app.waitUntil([&] { return app.shows(find::textContaining("Room 101").inside(room)) && keyedFieldText(app, "booking-rate") == "450,00"; },
                  "the booking form with room 101 and the type's rate");
    replaceIn(app, "booking-rate", "1 250,50");
    app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("booking-name")));
    typeInto(app, "booking-name", "Mary Phiri");
    app.settle(server);
    const std::size_t checks = server.requestsTo("GET", "/api/verticals/hospitality/availability/").size();
    tabToAndEnter(app, "booking-save", 80);

    app.waitUntil([&] { return app.shows(find::textContaining("booked for those nights a moment ago")); }, "the server's words");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/verticals/hospitality/availability/").size() > checks; },
                  "the rooms to be read again");
    app.settle(server);
    app.screenshot("booking_room_taken");
    EXPECT_TRUE(app.shows(find::textContaining("booked for those nights a moment ago"))) << "the refusal went with the rooms read again";
    EXPECT_FALSE(app.shows(find::textContaining("Room 101").inside(room))) << "the room taken is still offered";
    app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("booking-name")));
    EXPECT_EQ(keyedFieldText(app, "booking-name") + " | " + keyedFieldText(app, "booking-rate"), "Mary Phiri | 1 250,50")
        << "the refused booking lost what was entered";
    darkAndCompact(app, "booking_room_taken");

    tabToAndEnter(app, "booking-save", 80);
    app.waitUntil([&] { return appRouterOf(app).location() == "/verticals/hospitality/stays/61"; }, "the new stay's page");
    const auto posts = server.requestsTo("POST", stays);
    ASSERT_EQ(posts.size(), 2u);
    const json booked = json::parse(posts[1].body, nullptr, false);
    EXPECT_EQ(booked.value("nightly_rate", ""), "1250.50");
    EXPECT_TRUE(booked["room"].is_null()) << "the booking went again with the room taken: " << booked.dump();
    std::lock_guard guard(desk->lock);
    EXPECT_EQ(desk->bookings.size(), 1u);
  });
}

// An item added to an event in a business that writes "1 234,50", as the organiser's coordinator walks it
// by keyboard: refused by the server with its words, then pressed while the server is out of reach, the
// dialog says why each time and keeps what was typed; pressed once more and its answer lost, it says the
// item may have been recorded, and pressed again it goes under the same key: the event holds one item, at
// the price typed.
TEST_F(AppWindowTest, AnEventsItemRefusedOutOfReachOrLostKeepsItsEntriesAndIsRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_event", "add_event", "change_event"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Quote {
      std::mutex lock;
      json items = json::array();
      std::set<std::string> keys;
      bool refuseNext = true;
      json event() {
        std::lock_guard guard(lock);
        return {{"id", 7}, {"number", "EV-7"}, {"title", "Strategy day"}, {"status", "confirmed"}, {"status_display", "Confirmed"},
                {"venue", 1}, {"venue_name", "Lake Hall"}, {"start_date", isoDay(-3)}, {"end_date", isoDay(-3)}, {"days", 1},
                {"start_time", "09:00"}, {"end_time", "17:00"}, {"expected_attendees", 40},
                {"account", {{"quote", 0}, {"charges", 0}, {"payments", 0}, {"balance", 0}, {"due", 0}}},
                {"items", items}, {"lines", json::array()}};
      }
      // Records the item once per key.
      void take(const httplib::Request& req) {
        std::lock_guard guard(lock);
        if (!keys.insert(req.get_header_value("X-Idempotency-Key")).second) return;
        const json body = json::parse(req.body, nullptr, false);
        const double quantity = std::stod(body.value("quantity", std::string("1")));
        const double price = std::stod(body.value("unit_price", std::string("0")));
        items.push_back({{"id", items.size() + 1}, {"kind", body.value("kind", "")}, {"description", body.value("description", "")},
                         {"quantity", quantity}, {"unit_price", price}, {"amount", quantity * price}});
      }
      std::size_t count() {
        std::lock_guard guard(lock);
        return items.size();
      }
    };
    auto quote = std::make_shared<Quote>();
    const std::string event = "/api/verticals/hospitality/events/7/";
    const std::string items = event + "items/";
    writeDecimalsWithAComma(server);
    answerTheHotelModule(server);
    server.route("GET", event, [quote](const httplib::Request&) { return std::pair<int, json>{200, quote->event()}; });
    server.route("POST", items, [quote](const httplib::Request& req) {
      {
        std::lock_guard guard(quote->lock);
        if (std::exchange(quote->refuseNext, false)) {
          return std::pair<int, json>{422, {{"detail", "Lake Hall serves no catering before 10:00."}}};
        }
      }
      quote->take(req);
      return std::pair<int, json>{201, quote->event()};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/hospitality/events/7");
    app.waitUntil([&] { return app.shows(find::key("event-add-item")); }, "the event's quote");
    app.settle(server);
    tabToAndEnter(app, "event-add-item", 60);
    app.waitUntil([&] { return app.shows("Add to the event"); }, "the item dialog");
    // At the compact width the dish's long button stays inside the window, its words whole.
    app.resize(420, 820);
    app.settle();
    app.screenshot("event_item_compact");
    const ui::Rect dish = app.all(find::key("event-item-dish")).front()->globalRect();
    const ui::Rect words = app.all(find::type<ui::Text>().inside(find::key("event-item-dish"))).front()->globalRect();
    EXPECT_LE(dish.right(), 420.5) << "the dish's button runs past the window's edge";
    EXPECT_LE(words.right(), dish.right()) << "the dish's words run past its button";
    EXPECT_TRUE(cutShortTexts(app, "event-item-dish").empty()) << "the dish's button is cut short";
    app.resize(1280, 720);
    app.settle();
    typeInto(app, "event-item-description", "Tea and biscuits");
    replaceIn(app, "event-item-price", "1 234,50");
    const auto entries = [&] {
      return keyedFieldText(app, "event-item-description") + " | " + keyedFieldText(app, "event-item-quantity") + " | " +
             keyedFieldText(app, "event-item-price");
    };
    const std::string typed = "Tea and biscuits | 40 | 1 234,50";
    ASSERT_EQ(entries(), typed);
    tabUntil(app, "event-item-save", 20);
    ASSERT_TRUE(focusInside(app, "event-item-save")) << "Tab never reaches the item's Save";
    app.press(GDK_KEY_Return);

    // Refused in the server's words: said inside the dialog, over what was typed.
    app.waitUntil([&] { return app.shows(find::textContaining("serves no catering before 10:00")); }, "the server's words");
    app.settle(server);
    EXPECT_TRUE(app.shows(find::textContaining("serves no catering before 10:00").inside(find::key("event-item-failure"))))
        << "the refusal is not said inside the dialog";
    EXPECT_EQ(entries(), typed) << "the refused item's entries were lost";
    expectSaidInView(app, "event-item-failure", "event_item_refused");

    // Out of reach: nothing reaches the server, and the dialog says why over the same entries.
    server.setReachable(false);
    app.click(find::key("event-item-save"));
    app.waitUntil([&] { return !app.shows(find::textContaining("serves no catering")) && app.shows(find::key("event-item-failure")); },
                  "the dialog to say the item was not sent");
    app.settle();
    app.screenshot("event_item_out_of_reach");
    EXPECT_EQ(entries(), typed) << "the item pressed out of reach lost its entries";
    EXPECT_EQ(quote->count(), 0u);
    server.setReachable(true);

    // Recorded and its answer lost: it may have been recorded, and pressed again it goes under the same key.
    server.loseAnswers("POST", items, [quote](const httplib::Request& req) { quote->take(req); });
    const std::size_t before = server.requestsTo("POST", items).size();
    app.click(find::key("event-item-save"));
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the dialog to say the item may have been recorded");
    app.settle(server);
    app.screenshot("event_item_answer_lost");
    EXPECT_EQ(entries(), typed);
    EXPECT_EQ(quote->count(), 1u);
    server.keepAnswers("POST", items);
    tabUntil(app, "event-item-save", 20);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows("Add to the event") && app.shows(find::textContaining("Tea and biscuits")); },
                  "the dialog to close over the item on the quote");
    app.settle(server);
    app.screenshot("event_item_recorded");

    const auto posts = server.requestsTo("POST", items);
    ASSERT_EQ(posts.size(), before + 2);
    EXPECT_EQ(posts[before + 1].header("X-Idempotency-Key"), posts[before].header("X-Idempotency-Key"))
        << "the item pressed again after a lost answer went under a new key";
    const json body = json::parse(posts.back().body, nullptr, false);
    EXPECT_EQ(body.value("unit_price", ""), "1234.50");
    EXPECT_EQ(body.value("quantity", ""), "40");
    EXPECT_EQ(body.value("description", ""), "Tea and biscuits");
    EXPECT_EQ(quote->count(), 1u) << "the event holds the item more than once";
  });
}

// The hotel set up by keyboard in a business that writes "1 500,50": the room type's rate and the rate plan's
// prices say how an amount is typed there. The first save of each is refused (a 422 in the server's words, a
// 500): the dialog says so and keeps what was typed; saved again, the amounts typed reach the server as the
// amounts meant, and the server holds one record of each.
TEST_F(AppWindowTest, ARoomTypeAndARatePlanRefusedKeepTheirEntriesAndTakeAmountsAsTheBusinessWritesThem) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"change_hospitalitysettings", "view_room", "add_roomtype", "change_roomtype", "add_rateplan",
                               "change_rateplan"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // What the server holds of each collection; a create is added to it.
    struct Setup {
      std::mutex lock;
      std::map<std::string, json> lists{
          {"room-types/", json::array({{{"id", 2}, {"name", "Deluxe"}, {"code", "DLX"}, {"base_rate", "900.00"}, {"max_adults", 2},
                                        {"max_children", 0}, {"rooms", 4}, {"gallery", json::array()}, {"is_active", true}}})},
          {"rate-plans/", json::array()}};
      std::map<std::string, std::pair<int, json>> refusals{
          {"room-types/", {422, {{"name", json::array({"A room type of this name is being retired; choose another name."})}}}},
          {"rate-plans/", {500, {{"detail", "Internal server error"}}}}};
    };
    auto setup = std::make_shared<Setup>();
    const std::string base = "/api/verticals/hospitality/";
    writeDecimalsWithAComma(server);
    answerTheHotelModule(server);
    server.answer(base + "settings/", {{"check_in_time", "14:00"}, {"check_out_time", "10:00"}});
    server.answer(base + "floors/", json::array());
    server.answer(base + "venues/", json::array());
    server.answer(base + "event-packages/", json::array());
    for (const std::string collection : {"room-types/", "rate-plans/"}) {
      server.route("GET", base + collection, [setup, collection](const httplib::Request&) {
        std::lock_guard guard(setup->lock);
        return std::pair<int, json>{200, setup->lists[collection]};
      });
      server.route("POST", base + collection, [setup, collection](const httplib::Request& req) {
        std::lock_guard guard(setup->lock);
        if (const auto refusal = setup->refusals.find(collection); refusal != setup->refusals.end()) {
          const auto answer = refusal->second;
          setup->refusals.erase(refusal);
          return answer;
        }
        json record = json::parse(req.body, nullptr, false);
        record["id"] = 10 + setup->lists[collection].size();
        setup->lists[collection].push_back(record);
        return std::pair<int, json>{201, record};
      });
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/hospitality/configuration");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("property-save")); }, 10s)) << "no property form";
    EXPECT_FALSE(app.shows(find::textContaining("separates thousands"))) << "the property's limit says a comma groups thousands";

    // Each tab's add button reached by Tab, its dialog filled in and saved by keyboard.
    const struct {
      const char* tab;
      const char* add;
      const char* nameField;
      const char* name;
      const char* amount;  // the field of the amount
      std::string typed;
      const char* save;
      const char* failure;  // where the dialog says its save failed
      const char* refused;  // what it says
      const char* collection;
      std::function<bool(const json&)> sent;  // the create's body holds the amount meant
    } tabs[] = {{"Room types & photos", "room-type-add", "room-type-name", "Family suite", "room-type-rate", "1 250,50", "room-type-save",
                 "room-type-failure", "being retired; choose another name", "room-types/",
                 [](const json& body) { return body.value("base_rate", "") == "1250.50"; }},
                {"Rates", "rate-plan-add", "rate-plan-name", "Bed and breakfast", "rate-plan-price-2", "1 100,00", "rate-plan-save",
                 "rate-plan-failure", "", "rate-plans/",
                 [](const json& body) {
                   const json prices = body.value("prices", json::array());
                   return std::any_of(prices.begin(), prices.end(), [](const json& price) {
                     return price.value("room_type", 0) == 2 && price.value("price", "") == "1100.00";
                   });
                 }}};
    for (const auto& tab : tabs) {
      SCOPED_TRACE(tab.tab);
      app.click(find::text(tab.tab));
      app.waitUntil([&] { return app.shows(find::key(tab.add)); }, "the tab's add button");
      app.settle(server);
      tabUntil(app, tab.add, 60);
      ASSERT_TRUE(focusInside(app, tab.add)) << "Tab never reaches the tab's add button";
      app.appearance(true);
      app.screenshot(std::string(tab.add) + "_focused_dark");
      app.appearance(false);
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return app.shows(find::key(tab.amount)); }, "the tab's dialog");
      typeInto(app, tab.nameField, tab.name);
      replaceIn(app, tab.amount, tab.typed);
      app.settle();
      app.screenshot(std::string(tab.nameField) + "_comma_business");
      EXPECT_TRUE(app.shows(find::textContaining("1500,50"))) << "the dialog does not say how the business types an amount";
      EXPECT_FALSE(app.shows(find::textContaining("separates thousands"))) << "the dialog says a comma groups thousands";
      tabToAndEnter(app, tab.save, 30);
      app.waitUntil([&] { return app.shows(find::textContaining(tab.refused).inside(find::key(tab.failure))); },
                    "the dialog to say the save was refused");
      app.settle(server);
      app.screenshot(std::string(tab.nameField) + "_refused");
      EXPECT_EQ(keyedFieldText(app, tab.nameField) + " | " + keyedFieldText(app, tab.amount), std::string(tab.name) + " | " + tab.typed)
          << "the refused dialog lost what was typed";
      tabToAndEnter(app, tab.save, 30);
      app.waitUntil([&] { return !app.shows(find::key(tab.amount)) && app.shows(tab.name); }, "the new record listed");
      const auto posts = server.requestsTo("POST", base + tab.collection);
      ASSERT_EQ(posts.size(), 2u);
      EXPECT_TRUE(tab.sent(json::parse(posts[1].body, nullptr, false))) << posts[1].body;
      std::lock_guard guard(setup->lock);
      EXPECT_EQ(setup->lists[tab.collection].size(), tab.collection == std::string("room-types/") ? 2u : 1u);
    }
  });
}

// A new room type from the configuration and a new room from the rooms page, each created as the server
// records it and loses its answer: the entries changed and pressed again are held back (the first may be
// there), so the server holds one room type and one room.
TEST_F(AppWindowTest, ARoomTypeAndARoomChangedAfterALostAnswerAreHeldBack) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"change_hospitalitysettings", "view_room", "add_room", "change_room", "add_roomtype", "change_roomtype"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const std::string base = "/api/verticals/hospitality/";
    answerTheHotelModule(server);
    server.answer(base + "settings/", {{"check_in_time", "14:00"}, {"check_out_time", "10:00"}});
    server.answer(base + "floors/", json::array({{{"id", 1}, {"name", "Ground"}, {"rooms", 0}}}));
    server.answer(base + "rate-plans/", json::array());
    server.answer(base + "venues/", json::array());
    server.answer(base + "event-packages/", json::array());
    server.answer(base + "room-types/", json::array({{{"id", 2}, {"name", "Deluxe"}, {"code", "DLX"}, {"base_rate", "900.00"},
                                                      {"max_adults", 2}, {"max_children", 0}, {"gallery", json::array()}}}));
    server.answer(base + "rooms/", json::array());
    server.answer(base + "stays/", json::array());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);

    appRouterOf(app).go("/verticals/hospitality/configuration");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("property-save")); }, 10s)) << "no property form";
    app.click(find::text("Room types & photos"));
    app.waitUntil([&] { return app.shows(find::key("room-type-add")); }, "the room types");
    app.click(find::key("room-type-add"));
    app.waitUntil([&] { return app.shows(find::key("room-type-name")); }, "the room type dialog");
    typeInto(app, "room-type-name", "Family suite");
    replaceIn(app, "room-type-rate", "1250");
    app.settle(server);
    // The create's answer lost, then the entries changed and pressed again.
    const std::string mayHaveBeenRecorded = "It may have been recorded - check the list before trying again";
    auto loseThenChange = [&](const LostCreate& create) {
      SCOPED_TRACE(create.stage);
      loseACreate(app, server, create, true);
    };
    loseThenChange({.stage = "room_type",
                    .path = base + "room-types/",
                    .answer = {201, {{"id", 11}, {"name", "Family suite"}, {"code", "FAM"}, {"base_rate", "1250.00"}}},
                    .reloaded = base + "room-types/",
                    .press = [&] { app.click(find::key("room-type-save")); },
                    .entries = [&] { return keyedFieldText(app, "room-type-name") + " | " + keyedFieldText(app, "room-type-rate"); },
                    .mayHaveBeenRecorded = mayHaveBeenRecorded,
                    .edit = [&] { typeInto(app, "room-type-name", " plus"); },
                    .closed = [&] { return !app.shows(find::key("room-type-dialog")); }});
    app.click(find::key("room-type-cancel"));
    app.waitUntil([&] { return !app.shows(find::key("room-type-dialog")); }, "the room type dialog to close");

    appRouterOf(app).go("/verticals/hospitality/rooms");
    app.waitUntil([&] { return app.shows(find::key("rooms-add")); }, "the rooms page");
    app.click(find::key("rooms-add"));
    app.waitUntil([&] { return app.shows(find::key("room-form-number")); }, "the room form");
    typeInto(app, "room-form-number", "101");
    app.settle(server);
    loseThenChange({.stage = "room",
                    .path = base + "rooms/",
                    .answer = {201, {{"id", 31}, {"number", "101"}, {"room_type", 2}, {"status", "clean"}}},
                    .reloaded = base + "rooms/",
                    .press = [&] { app.click(find::key("room-form-save")); },
                    .entries = [&] { return keyedFieldText(app, "room-form-number"); },
                    .mayHaveBeenRecorded = mayHaveBeenRecorded,
                    .edit = [&] { typeInto(app, "room-form-number", "A"); },
                    .closed = [&] { return !app.shows(find::key("room-form-save")); }});
  });
}

// The hotel's home page and its reservations chart opened while the server is out of reach, with nothing
// read on this device before: each says what it could not load; once the server is reached again each reads
// again by itself and shows the hotel, without a press of "Try again", and the sidebar lists the hotel's pages.
TEST_F(AppWindowTest, TheHotelsHomeAndChartOpenedOutOfReachReadAgainWhenTheServerReturns) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_stay", "add_stay", "view_room", "view_nightaudit"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    answerTheHotelModule(server);
    server.answer("/api/verticals/hospitality/stays/", json::array());
    server.answer("/api/verticals/hospitality/rooms/",
                  json::array({{{"id", 11}, {"number", "101"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "dirty"}}}));
    server.answer("/api/verticals/hospitality/overview/",
                  {{"rooms_total", 8}, {"rooms_sellable", 8}, {"rooms_occupied", 6}, {"occupancy", 75.0}, {"arrivals_expected", 3},
                   {"last_audit_date", isoDay(1)}, {"recent_audits", json::array()}, {"forecast", json::array()}});
    server.answer("/api/verticals/hospitality/calendar/",
                  {{"start", isoDay(1)}, {"days", 14},
                   {"rooms", json::array({{{"id", 11}, {"number", "101"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "clean"}}})},
                   {"stays", json::array({{{"id", 51}, {"number", "BK-0051"}, {"guest_name", "Mary Phiri"}, {"status", "checked_in"},
                                           {"room", 11}, {"room_type", 2}, {"arrival_date", isoDay(1)}, {"departure_date", isoDay(-2)}}})}});
    // Out of reach from the start: the home page the hotel opens on has never been read either.
    server.setReachable(false);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    readsAgainOnceTheServerIsBack(app, server, "/verticals/hospitality/dashboard", find::key("hotel-overview-error"),
                                  find::textContaining("75%"), "hotel-overview-error");
    readsAgainOnceTheServerIsBack(app, server, "/verticals/hospitality/reservations", find::key("chart-error"),
                                  find::textContaining("Mary Phiri"), "chart-error");
    // The business's modules, not read at the start either, are read again too: the hotel's pages are listed.
    app.waitUntil([&] { return app.shows(find::text("Front Desk").inside(find::key("workspace-sidebar"))); },
                  "the sidebar to list the hotel's pages");
  });
}

// Housekeeping by keyboard on the rooms page at 420 in the dark, the device set to work offline: room 101 marked
// dirty waits on the device, and the page says it is saved there rather than done; its tile shows the change.
// Back online the change reaches the server once, under its key, and the tile shows what the server holds.
TEST_F(AppWindowTest, ARoomMarkedDirtyOfflineIsSaidToWaitOnTheDeviceAndReachesTheServerOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_stay", "view_room", "change_room"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Room {
      std::mutex lock;
      std::string status = "clean";
    };
    auto room = std::make_shared<Room>();
    auto records = std::make_shared<KeyedRecords>();
    const std::string statuses = "/api/verticals/hospitality/rooms/11/status/";
    answerTheHotelModule(server);
    const auto row = [room] {
      std::lock_guard guard(room->lock);
      return json{{"id", 11}, {"number", "101"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", room->status}};
    };
    server.route("GET", "/api/verticals/hospitality/rooms/", [row](const httplib::Request&) {
      return std::pair<int, json>{200, json::array({row()})};
    });
    server.route("POST", statuses, [room, records, row](const httplib::Request& req) {
      if (records->take(req)) {
        std::lock_guard guard(room->lock);
        room->status = json::parse(req.body, nullptr, false).value("status", "");
      }
      return std::pair<int, json>{200, row()};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/hospitality/rooms");
    app.waitUntil([&] { return app.shows("CLEAN"); }, "room 101, clean");
    app.settle(server);
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.appearance(true);
    app.resize(420, 820);

    tabUntil(app, "room-tile-101", 60);
    ASSERT_TRUE(focusInside(app, "room-tile-101")) << "Tab never reaches room 101";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("room-sheet-status-dirty")); }, "the room's sheet");
    tabUntil(app, "room-sheet-status-dirty", 10);
    ASSERT_TRUE(focusInside(app, "room-sheet-status-dirty")) << "Tab never reaches Dirty";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); },
                  "the page to say the change waits on the device");
    EXPECT_FALSE(app.shows("Room 101: Dirty")) << "a change waiting on the device is said as done";
    app.waitUntil([&] { return app.shows("DIRTY"); }, "the tile to show the change");
    app.settle();
    app.screenshot("room_dirty_offline_420_dark");
    EXPECT_TRUE(server.requestsTo("POST", statuses).empty()) << "the change reached the server while offline";

    // The status chip is in the wide title bar.
    app.resize(1280, 720);
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    syncNow(app, "1 pending", [&] { return records->count() == 1; });
    app.settle(server);
    const auto sent = server.requestsTo("POST", statuses);
    ASSERT_EQ(sent.size(), 1u) << "the change was sent more than once";
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
    EXPECT_EQ(json::parse(sent.front().body, nullptr, false), (json{{"status", "dirty"}}));
    app.waitUntil([&] { return app.shows("DIRTY"); }, "the tile to show the server's room");
    app.screenshot("room_dirty_synced_dark");
  });
}

}  // namespace
}  // namespace app_window
