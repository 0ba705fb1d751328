// The hotel in a real window against the loopback server: a new booking whose answer is lost, and the hotel's
// configuration while the server fails its room types.

#include <atomic>

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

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
               .mayHaveBeenRecorded = "may or may not have been recorded",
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
    app.waitUntil([&] { return app.shows(find::key("offline-data-banner")) && app.shows(find::textContaining("may or may not have been recorded")); },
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
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 2}, {"key", "hospitality"}, {"name", "Hotel"}, {"is_enabled", true}, {"is_active", true}}}));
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

}  // namespace
}  // namespace app_window
