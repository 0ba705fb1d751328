// The events side of the hotel repository against the loopback server: every call's path, query, body keys
// and key; the values the server reads; a lost answer to an event write; and what refreshEvents reloads.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "hospitality/sent_requests.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "providers/modules/event_providers.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;
using namespace std::chrono;

// Shared by the free-venue calls, the calendar call and the refresh test, whose expected query
// texts are these days in ISO form.
constexpr Date kEventStart = 2026y / March / 6;
constexpr Date kEventEnd = 2026y / March / 8;

// Puts a repository in front of the loopback server, with a transport in between that can lose an
// answer or drop a connection on request. The helpers read back what the server recorded.
class EventRepositoryTest : public contract::ContractTest {
 protected:
  // The body of this destructor runs before the members and the base are destroyed, so the loop
  // can still finish the read cache's pending save. Without the wait, that work could outlast the
  // test and reach into the next one.
  ~EventRepositoryTest() override { loop.await(ApiReadCache::instance().whenSaved()); }
  std::vector<testsupport::RecordedRequest> sentTo(const std::string& method, const std::string& path) {
    return requestsOf(server, method, path);
  }
  json bodyOf(const std::string& method, const std::string& path) {
    const auto sent = sentTo(method, path);
    // The last request wins when a path was used more than once. With none sent the result is
    // null, so a comparison fails with a message instead of calling back() on an empty list. A
    // request with an empty body would throw in the parser, so such a call is checked through
    // sentTo.
    return sent.empty() ? json() : json::parse(sent.back().body);
  }

  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  // Exists for its initialiser. Members are set up in the order they are declared, so this runs
  // after the transport is made and before the repository is, which means the repository finds the
  // service and the base address already in place. Moving it below hotel or above transport would
  // break that.
  bool transportInUse = [this] {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }();
  HospitalityRepository hotel;
};

TEST_F(EventRepositoryTest, EveryCallSendsItsPathQueryBodyAndKey) {
  const std::string base = "/api/verticals/hospitality";
  auto& h = hotel;
  // Query and body are sets of names, so a case fixes which fields travel and not their values;
  // the checks after the table look at selected values.
  const auto w = [&](const char* method, std::string path, std::set<std::string> query, std::set<std::string> body, Key key) {
    return Wire{.method = method, .path = base + path, .query = std::move(query), .body = std::move(body), .key = key};
  };
  const std::set<std::string> venueBody{"name", "description", "capacity_theatre", "capacity_classroom",
                                        "capacity_boardroom", "capacity_u_shape", "capacity_banquet", "capacity_cocktail",
                                        "half_day_rate", "full_day_rate", "hourly_rate", "features",
                                        "turnaround_minutes", "is_active"};
  // A change leaves the description out, so the server keeps its text.
  std::set<std::string> venueChange = venueBody;
  venueChange.erase("description");
  const std::set<std::string> packageBody{"name", "session", "price_per_person", "includes", "is_active"};
  const std::set<std::string> freeQuery{"start_date", "end_date", "start_time", "end_time", "layout", "attendees"};
  // Changing an event sends its id along, as one name more than the query for a new event.
  std::set<std::string> freeForEvent = freeQuery;
  freeForEvent.insert("event");
  // The calls are coroutine lambdas, and their captures live in the closure and not in the
  // coroutine. The table therefore has to stay alive until expectCases is done with them. Its
  // order matters too, since some later checks pick a request by its position.
  std::vector<contract::Case> cases{
      {"venues", [&]() -> async::Task<void> { co_await h.venues(); }, {w("GET", "/venues/", {}, {}, Key::none)}},
      {"free venues for a new event",
       [&]() -> async::Task<void> { co_await h.venuesFor(kEventStart, kEventEnd, "09:00", "17:00", "theatre", 120, std::nullopt); },
       {w("GET", "/venues/free/", freeQuery, {}, Key::none)}},
      {"free venues for an event being changed",
       [&]() -> async::Task<void> { co_await h.venuesFor(kEventStart, kEventEnd, "09:00", "17:00", "banquet", 80, 12); },
       {w("GET", "/venues/free/", freeForEvent, {}, Key::none)}},
      {"packages", [&]() -> async::Task<void> { co_await h.eventPackages(); }, {w("GET", "/event-packages/", {}, {}, Key::none)}},
      {"calendar", [&]() -> async::Task<void> { co_await h.eventCalendar(kEventStart); },
       {w("GET", "/event-calendar/", {"start", "days"}, {}, Key::none)}},
      {"events", [&]() -> async::Task<void> { co_await h.events("past"); }, {w("GET", "/events/", {"view"}, {}, Key::none)}},
      {"event", [&]() -> async::Task<void> { co_await h.event(12); }, {w("GET", "/events/12/", {}, {}, Key::none)}},
      {"new venue", [&]() -> async::Task<void> { VenueInfo venue{.name = "Hall"};
         // A venue without an id is created with POST; with the id 3, in the next case, it is
         // changed with PATCH. The call takes no key, yet one is required on the wire, so the
         // repository supplies it. Packages work in the same way.
         co_await h.saveVenue(std::move(venue)); },
       {w("POST", "/venues/", {}, venueBody, Key::required)}},
      {"venue", [&]() -> async::Task<void> { VenueInfo venue{.id = 3};
         co_await h.saveVenue(std::move(venue)); },
       {w("PATCH", "/venues/3/", {}, venueChange, Key::required)}},
      {"delete venue", [&]() -> async::Task<void> { co_await h.deleteVenue(3); }, {w("DELETE", "/venues/3/", {}, {}, Key::required)}},
      {"venue photo", [&]() -> async::Task<void> { co_await h.uploadVenuePhoto(3, "png", "hall.png"); },
       {w("PATCH", "/venues/3/", {}, {"photo"}, Key::required)}},
      {"new package", [&]() -> async::Task<void> { EventPackageInfo package{.name = "Day"};
         co_await h.saveEventPackage(std::move(package)); },
       {w("POST", "/event-packages/", {}, packageBody, Key::required)}},
      {"package", [&]() -> async::Task<void> { EventPackageInfo package{.id = 4};
         co_await h.saveEventPackage(std::move(package)); },
       {w("PATCH", "/event-packages/4/", {}, packageBody, Key::required)}},
      {"delete package", [&]() -> async::Task<void> { co_await h.deleteEventPackage(4); },
       {w("DELETE", "/event-packages/4/", {}, {}, Key::required)}},
      {"create", [&]() -> async::Task<void> { json event{{"title", "Launch"}};
         // Event writes take their key from the caller, who can then use the same one again for
         // the same action.
         co_await h.createEvent(std::move(event), "k-create"); },
       {w("POST", "/events/", {}, {"title"}, Key::required)}},
      {"update", [&]() -> async::Task<void> { json event{{"title", "Launch"}};
         co_await h.updateEvent(12, std::move(event), "k-update"); },
       {w("PATCH", "/events/12/", {}, {"title"}, Key::required)}},
      {"status", [&]() -> async::Task<void> { co_await h.setEventStatus(12, "confirmed", "k-status"); },
       {w("POST", "/events/12/status/", {}, {"status"}, Key::required)}},
      {"new item", [&]() -> async::Task<void> { json item{{"kind", "catering"}};
         // The optional item id chooses the request: without one, a POST to the list; with 5, in
         // the next case, a PATCH to that item.
         co_await h.saveEventItem(12, std::move(item), std::nullopt, "k-item"); },
       {w("POST", "/events/12/items/", {}, {"kind"}, Key::required)}},
      {"item", [&]() -> async::Task<void> { json item{{"quantity", "2"}};
         co_await h.saveEventItem(12, std::move(item), 5, "k-item2"); },
       {w("PATCH", "/events/12/items/5/", {}, {"quantity"}, Key::required)}},
      {"remove item", [&]() -> async::Task<void> { co_await h.removeEventItem(12, 5, "k-remove"); },
       {w("DELETE", "/events/12/items/5/", {}, {}, Key::required)}},
      {"payment", [&]() -> async::Task<void> { co_await h.eventPayment(12, 500, "bank", "Bank transfer", "T-1", "k-pay"); },
       {w("POST", "/events/12/payment/", {}, {"amount", "payment_method", "payment_method_name", "reference"}, Key::required)}},
      {"refund", [&]() -> async::Task<void> { co_await h.eventRefund(12, 20, "cash", "k-refund"); },
       {w("POST", "/events/12/refund/", {}, {"amount", "payment_method"}, Key::required)}},
      {"cancel", [&]() -> async::Task<void> { co_await h.cancelEvent(12, true, "Postponed", "k-cancel"); },
       {w("POST", "/events/12/cancel/", {}, {"reason", "keep_deposit"}, Key::required)}},
      {"complete", [&]() -> async::Task<void> { co_await h.completeEvent(12, 85, "k-complete"); },
       {w("POST", "/events/12/complete/", {}, {"actual_attendees"}, Key::required)}},
      {"to account", [&]() -> async::Task<void> { co_await h.eventToAccount(12, "k-account"); },
       {w("POST", "/events/12/to-account/", {}, {}, Key::required)}},
  };
  expectCases(cases);

  // Reads the recorded request; at() throws if there is none, so a missing call fails the test
  // here.
  const auto calendar = sentTo("GET", base + "/event-calendar/").at(0);
  EXPECT_EQ(calendar.param("start"), "2026-03-06");
  // The caller gives just the first day; the length of a week is added by the repository.
  EXPECT_EQ(calendar.param("days"), "7");
  const auto freeNew = sentTo("GET", base + "/venues/free/").at(0);
  EXPECT_EQ(freeNew.param("start_date"), "2026-03-06");
  EXPECT_EQ(freeNew.param("end_date"), "2026-03-08");
  EXPECT_EQ(freeNew.param("start_time"), "09:00");
  EXPECT_EQ(freeNew.param("attendees"), "120");
  // Index 1 is the second free-venue case, the one for event 12. A case put in front of it with
  // the same path would shift these positions.
  EXPECT_EQ(sentTo("GET", base + "/venues/free/").at(1).param("event"), "12");
  EXPECT_EQ(sentTo("GET", base + "/events/").at(0).param("view"), "past");
  EXPECT_EQ(bodyOf("POST", base + "/events/12/complete/"), (json{{"actual_attendees", 85}}));
  // Amounts go out as text with two decimals, so 20 becomes "20.00" and not a JSON number.
  EXPECT_EQ(bodyOf("POST", base + "/events/12/refund/"), (json{{"amount", "20.00"}, {"payment_method", "cash"}}));
  EXPECT_EQ(bodyOf("POST", base + "/events/12/cancel/"), (json{{"reason", "Postponed"}, {"keep_deposit", true}}));
  EXPECT_EQ(bodyOf("POST", base + "/events/12/payment/"),
            (json{{"amount", "500.00"}, {"payment_method", "bank"}, {"payment_method_name", "Bank transfer"}, {"reference", "T-1"}}));
  EXPECT_EQ(bodyOf("POST", base + "/events/12/status/"), (json{{"status", "confirmed"}}));
  // Without fields the request has no body at all, not even an empty object.
  EXPECT_TRUE(sentTo("POST", base + "/events/12/to-account/").at(0).body.empty());
  // The caller's key has to arrive unchanged; the table proves just that there is one.
  EXPECT_EQ(sentTo("POST", base + "/events/12/payment/").at(0).header("X-Idempotency-Key"), "k-pay");
  EXPECT_EQ(sentTo("DELETE", base + "/events/12/items/5/").at(0).header("X-Idempotency-Key"), "k-remove");
  // The venue change and the photo upload share method and path. The upload comes later in the
  // table, so the last request is the photo.
  const auto photo = sentTo("PATCH", base + "/venues/3/").back();
  ASSERT_EQ(photo.files.size(), 1u);
  EXPECT_EQ(photo.files[0].filename, "hall.png");
}

TEST_F(EventRepositoryTest, AnswersAreReadIntoEventsAndALostAnswerIsAnUnknownOutcome) {
  answer("POST", "/api/verticals/hospitality/events/12/status/", 200,
         {{"id", 12}, {"title", "Launch"}, {"status", "confirmed"}, {"start_time", "10:30:00"}});
  // The delete is answered with no content, so the event has to come from somewhere else, which
  // the removal below checks.
  answer("DELETE", "/api/verticals/hospitality/events/12/items/5/", 204, nullptr);
  // A list field holding text, to make the read of the events fail further down.
  answer("GET", "/api/verticals/hospitality/events/", 200, {{"results", "none"}});
  const EventInfo confirmed = loop.await(hotel.setEventStatus(12, "confirmed", "k-1"));
  EXPECT_EQ(confirmed.title, "Launch");
  EXPECT_EQ(hhmm(confirmed.startTime), "10:30");
  // Answered without the event: the event as the server now holds it, never one of defaults.
  answer("GET", "/api/verticals/hospitality/events/12/", 200, {{"id", 12}, {"title", "Launch"}, {"items", json::array()}});
  // Two requests: the delete and, as its answer holds no event, a read of event 12. That read's
  // answer has to be set before this call, or the title could not be checked.
  const EventInfo removed = loop.await(hotel.removeEventItem(12, 5, "k-2"));
  EXPECT_EQ(removed.id, 12);
  EXPECT_EQ(removed.title, "Launch");
  try {
    loop.await(hotel.events("upcoming"));
    // Reached if the broken answer was accepted. The try block is used in place of EXPECT_THROW
    // because the message shown to the user is checked as well.
    ADD_FAILURE() << "a broken list was read";
  } catch (const ApiException& error) {
    EXPECT_STREQ(error.what(), "The server returned an invalid response. Please try again.");
  }
  transport->losesNext = 1;
  // The answer is lost after the request went out, so the caller cannot tell whether the money was
  // booked. That is a different exception from a refusal, and a screen must not treat it as a
  // plain failure.
  EXPECT_THROW(loop.await(hotel.eventPayment(12, 100, "cash", "Cash", "", "k-3")), HotelOutcomeUnknown);
  // The server did get the payment, and got it once: the repository does not send it again by
  // itself.
  EXPECT_EQ(sentTo("POST", "/api/verticals/hospitality/events/12/payment/").size(), 1u);
  // A connection that breaks may have carried the write before it broke.
  transport->dropsNext = 1;
  // Here it is the connection that breaks and not just the answer that goes missing, but the
  // caller gets the same unknown outcome.
  EXPECT_THROW(loop.await(hotel.completeEvent(12, 40, "k-4")), HotelOutcomeUnknown);
}

TEST_F(EventRepositoryTest, RefreshEventsReloadsTheListsCalendarsOverviewAndTheEvent) {
  state::Container container;
  // The calendar provider is looked up by its first day, so listening and reading have to pass the
  // same value to reach the same provider.
  const sys_days week{kEventStart};
  // Holds the subscriptions for the whole test. Declared after the container, so they are released
  // before it goes.
  std::vector<state::ProviderSubscription> kept;
  kept.push_back(container.listen(eventsProvider("upcoming"), [](const auto&...) {}));
  kept.push_back(container.listen(eventsProvider("past"), [](const auto&...) {}));
  kept.push_back(container.listen(eventCalendarProvider(week), [](const auto&...) {}));
  kept.push_back(container.listen(hospitalityOverviewProvider, [](const auto&...) {}));
  kept.push_back(container.listen(eventProvider(12), [](const auto&...) {}));
  // Event 13 and the venues below are the controls: they are loaded once and must not be loaded
  // again by the refresh of event 12.
  kept.push_back(container.listen(eventProvider(13), [](const auto&...) {}));
  kept.push_back(container.listen(venuesProvider, [](const auto&...) {}));
  // What was read does not matter here, just that the seven loads have ended; the test counts
  // requests.
  const auto loaded = [&] {
    return !container.read(eventsProvider("upcoming")).isLoading() && !container.read(eventsProvider("past")).isLoading() &&
           !container.read(eventCalendarProvider(week)).isLoading() && !container.read(hospitalityOverviewProvider).isLoading() &&
           !container.read(eventProvider(12)).isLoading() && !container.read(eventProvider(13)).isLoading() &&
           !container.read(venuesProvider).isLoading();
  };
  loop.runUntil(loaded, seconds(10));
  // Lets remaining work finish, so that no late first load is counted as part of the refresh.
  loop.runUntilIdle();
  // The two lists share one path, so the count is kept by path and view; by path alone, two loads
  // of one list would look like one of each.
  const auto counts = [&] { return getsByPathAndView(server); };
  const auto total = [&] { return getCount(server); };
  const std::size_t before = total();
  refreshEvents(container, std::optional<std::int64_t>(12));
  // Five reloads are due: both lists, the calendar, the overview and event 12. Waiting for the
  // total makes no assumption about their order.
  loop.runUntil([&] { return total() >= before + 5; }, seconds(10));
  // Running on until idle gives a sixth, unwanted request the time to arrive and spoil the count.
  loop.runUntilIdle();
  const std::string base = "/api/verticals/hospitality";
  // Two means the first load and one reload, one means the first load alone: 7 + 5 = 12 requests.
  // The whole map is compared, so a request to a path not listed here fails as well.
  std::map<std::string, std::size_t> expected{{base + "/events/?upcoming", 2}, {base + "/events/?past", 2},
                                              {base + "/event-calendar/", 2},   {base + "/overview/", 2},
                                              {base + "/events/12/", 2},        {base + "/events/13/", 1},
                                              {base + "/venues/", 1}};
  EXPECT_EQ(counts(), expected);
}

}  // namespace
