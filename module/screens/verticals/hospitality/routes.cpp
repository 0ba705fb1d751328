// The hotel: front desk, reservations, rooms, events and stays.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/hospitality/screens/booking_form_screen.hpp"
#include "screens/verticals/hospitality/screens/event_form_screen.hpp"
#include "screens/verticals/hospitality/screens/event_screen.hpp"
#include "screens/verticals/hospitality/screens/events_screen.hpp"
#include "screens/verticals/hospitality/screens/hospitality_screen.hpp"
#include "screens/verticals/hospitality/screens/stay_screen.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_screen.hpp"

namespace pos_routes {

namespace {

// Fills the table with the hotel's paths. Four of them open the hub at a fixed section, the others
// a page of their own. Where a form serves both a new record and an edit, the argument for the
// record decides which it is.
void addHotel(RouteTable& table) {
  auto hotel = byArgument<int>(M::hotel, screenName<HospitalityScreen>(), "section");
  // Like `hotel`, with the `view` of the query added. A missing view is passed on as an empty
  // value, so the screen itself has to choose what to show.
  auto hotelWithView = [](int section) {
    return [section](const State& s) {
      return screen(M::hotel, screenName<HospitalityScreen>(), {arg("section", section), arg("view", queryText(s, "view"))});
    };
  };
  table.page(157, "/verticals/hospitality/dashboard", "vertical-hospitality", hotel(0));
  table.page(158, "/verticals/hospitality/front-desk", "vertical-hospitality-front-desk", hotelWithView(1));
  table.page(159, "/verticals/hospitality/reservations", "vertical-hospitality-reservations", hotel(2));
  table.page(160, "/verticals/hospitality/rooms", "vertical-hospitality-rooms", hotel(3));
  // The events page reads its view from the query itself ("week" when none is given).
  table.page(161, "/verticals/hospitality/events", "vertical-hospitality-events", [](const State& s) {
    return screen(M::hotel, screenName<EventsScreen>(), {arg("view", queryText(s, "view").value_or("week"))});
  });
  // The word "new" would also fit the `:id` pattern of the next route, which is why it has a path
  // of its own, listed ahead of it.
  table.page(162, "/verticals/hospitality/events/new", "vertical-hospitality-new-event",
             newRecordForm(M::hotel, screenName<EventFormScreen>(), "eventId"));
  table.page(163, "/verticals/hospitality/events/:id", "vertical-hospitality-event",
             recordOrZero(M::hotel, screenName<EventScreen>(), "eventId"));
  // An edit path whose identifier does not read opens the form for record 0, which is not found, rather
  // than a form that would create a new record.
  table.page(164, "/verticals/hospitality/events/:id/edit", "vertical-hospitality-event-edit",
             recordOrZero(M::hotel, screenName<EventFormScreen>(), "eventId"));
  table.page(165, "/verticals/hospitality/configuration", "vertical-hospitality-setup", screen(M::hotel, screenName<HotelSetupScreen>()));
  table.page(166, "/verticals/hospitality/stays/new", "vertical-hospitality-new-booking", [](const State& s) {
    const auto arrival = queryText(s, "arrival");
    // The empty `stayId` is what makes the form start a new booking. With `?room=12` the form
    // opens on that room and its type if the room exists; without an arrival it starts from today.
    return screen(M::hotel, screenName<BookingFormScreen>(),
                  {arg("stayId", std::optional<Id>()), arg("arrival", arrival ? parseIsoTimestamp(*arrival) : std::nullopt),
                   arg("room", queryNumber(s, "room"))});
  });
  table.page(167, "/verticals/hospitality/stays/:id", "vertical-hospitality-stay",
             recordOrZero(M::hotel, screenName<StayScreen>(), "stayId"));
  table.page(168, "/verticals/hospitality/stays/:id/edit", "vertical-hospitality-stay-edit", [](const State& s) {
    // An identifier that does not read becomes 0, which the form refuses as not found; left empty,
    // it would open a new booking instead. Arrival and room stay empty because the stored stay
    // supplies them.
    return screen(M::hotel, screenName<BookingFormScreen>(),
                  {arg("stayId", pathNumber(s, "id").value_or(0)), arg("arrival", std::optional<Timestamp>()),
                   arg("room", std::optional<Id>())});
  });
}

// `addHotel` is local to this file, so this constant is its one way out: without it the hotel
// paths would not reach the route table.
const RouteRegistration kHotelRoutes{RouteShell::business, addHotel};

}  // namespace

}  // namespace pos_routes
