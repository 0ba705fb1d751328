// The hotel home page on the headless tester against the loopback server: the server's figures, arrivals,
// closed days and outlet panels; a failed read kept to its own panel; the night audit closing the proposed
// day with one request; no audit offered once today is closed; a user without hotel rights.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "data/services/sync_service.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/screens/hospitality_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Going through sys_days makes the sum roll over month and year ends: with 31 January as today, 1
// gives 1 February. Negative counts give past days.
Date dashboardShift(int days) { return Date(std::chrono::sys_days(hotelToday()) + std::chrono::days(days)); }
std::string dashboardIso(int days) { return formatIsoDate(dashboardShift(days)); }

// The default rights of the fixture. A test about missing rights passes its own shorter list
// through the constructor instead of changing this one.
const std::vector<std::string> kDashboardRights{"view_stay",         "view_room",         "add_stay",  "change_stay",
                                                "run_night_audit",   "view_servicecheck", "view_kitchenorder",
                                                "view_event"};

// Plays the hotel server for the page. Its handlers answer from the members below, so a test
// shapes the page by changing those members and then calling open(). The handlers run outside the
// test's own thread, so what changes while the screen is up is either guarded by `lock` or atomic.
class HotelDashboardTest : public LoopbackScreenTest {
 protected:
  explicit HotelDashboardTest(std::vector<std::string> rights = kDashboardRights) : LoopbackScreenTest(rights) {
    server.get("/api/tenant-config/business-modules/.*", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, modules);
    });
    const std::string hotel = "/api/verticals/hospitality/";
    // The read is counted before the status is looked at, so a refused read raises overviewReads
    // as well. The object is sent as it stands at that moment, which is how a closed day reaches
    // the page on its next read.
    server.get(hotel + "overview/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      ++overviewReads;
      if (overviewStatus != 200) return answer(res, overviewStatus, {{"detail", "The overview is resting."}});
      answer(res, 200, overview);
    });
    server.get(hotel + "stays/", [this](const httplib::Request& req, httplib::Response& res) {
      json rows = json::array();
      // Only the arrivals view has rows. Any other view gets an empty list with status 200, so it
      // counts as a good read with nothing in it.
      if (req.get_param_value("view") == "arrivals") {
        if (arrivalsFail) return answer(res, 500, {{"detail", "Server error."}});
        // Booking 7 is the one still to arrive. Its room, nights and adults make the line "Room
        // 101 · 2 nights · 2 adults" that the tests wait for.
        rows.push_back({{"id", 7}, {"guest_name", "Ann Lee"}, {"status", "confirmed"}, {"room_type_name", "Deluxe"}, {"room_number", "101"},
                        {"nights", 2}, {"adults", 2}, {"arrival_date", dashboardIso(0)}, {"departure_date", dashboardIso(2)}});
        // Booking 8 arrives today too but is already checked in. The server sends it on purpose,
        // so leaving it out is the page's work and not the server's.
        rows.push_back({{"id", 8}, {"guest_name", "Ben Phiri"}, {"status", "checked_in"}, {"room_type_name", "Suite"},
                        {"arrival_date", dashboardIso(0)}, {"departure_date", dashboardIso(1)}});
      }
      answer(res, 200, {{"results", rows}});
    });
    server.get(hotel + "rooms/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    server.get(hotel + "events/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, {{"results", json::array()}}); });
    server.post(hotel + "night-audits/run/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      // With exceptions turned off, a body that is not JSON gives a discarded value here instead
      // of throwing inside the handler.
      audits.push_back(json::parse(req.body, nullptr, false));
      auditKeys.push_back(req.get_header_value("X-Idempotency-Key"));
      // The request is recorded above this return, so a refused run still counts in `audits`,
      // while the overview below stays unchanged and the day remains open.
      if (auditRefusal) return answer(res, auditRefusal->first, auditRefusal->second);
      // Closing a day moves the overview on: a run for two days ago makes that the last closed
      // day, and the next overview read says so. This happens before the answer is sent, so it
      // holds even when the answer gets lost on the way.
      overview["last_audit_date"] = audits.back().value("date", "");
      overview["audit_due"] = false;
      answer(res, 200, {{"audit_date", audits.back().value("date", "")}, {"rooms_available", 8}, {"rooms_occupied", 6},
                        {"room_revenue", 720}, {"no_shows", 1}, {"occupancy", 75.0}, {"adr", 120}, {"revpar", 90}});
    });
    // Asked for tabs, it gives only C-31; asked for anything else, it gives C-31 and the table
    // check C-30. The bar's count of "1 record" and the restaurant's "T4" both rest on this
    // difference.
    server.get("/api/verticals/restaurant/checks/", [](const httplib::Request& req, httplib::Response& res) {
      json rows = json::array({{{"id", 31}, {"number", "C-31"}, {"check_type", "tab"}, {"label", "Joe"}, {"status", "open"},
                                {"status_display", "Open"}, {"counts", {{"items", 2}}}}});
      if (req.get_param_value("type") != "tab") {
        rows.push_back({{"id", 30}, {"number", "C-30"}, {"check_type", "table"}, {"table_name", "T4"}, {"status", "open"},
                        {"status_display", "Open"}, {"counts", {{"items", 3}}}});
      }
      answer(res, 200, {{"results", rows}});
    });
    server.get("/api/verticals/restaurant/kitchen-orders/", [this](const httplib::Request& req, httplib::Response& res) {
      // Only the request for the bar's area fails. The kitchen's request to the same address still
      // gets its ticket, which lets a test break one panel and watch the other.
      if (req.get_param_value("area") == "bar" && barTicketsFail) return answer(res, 500, {{"detail", "Down."}});
      answer(res, 200, json::array({{{"id", 5}, {"status", "new"}, {"status_display", "New"}, {"station", "Grill"}}}));
    });
    // The base fixture's transport is wrapped, and ApiService is given the wrapper before any
    // screen starts, so the page's calls pass through it. A test can then drop an answer after the
    // server has already acted on the request.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  // The screen ends in this destructor body, before the members below are destroyed. The handlers
  // capture `this` and use those members, so a screen still sending requests later would reach
  // objects that are gone.
  ~HotelDashboardTest() override { endScreen(); }

  // Starting the page is kept out of the constructor so that a test can first set the server's
  // answers. What is set before this call needs no lock, as the page has not asked for anything
  // yet.
  void open() {
    startRouter({{.path = "/verticals/hospitality/dashboard",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<HospitalityScreen>(HospitalityScreenProps{.section = 0});
                  }}},
                "/verticals/hospitality/dashboard");
  }
  // Waits until the target can be tapped, since it may depend on an answer still on its way. A
  // failed ASSERT here leaves only this helper, not the test that called it, so the test runs on
  // after it.
  void press(const ui::testing::Finder& finder) {
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(finder); })) << finder.description() << ": " << shownTexts();
    tester.tap(finder);
    tester.pump();
  }
  // Takes `lock` itself. std::mutex is not recursive, so don't call it while holding a guard on
  // the same lock; the tests close their guarded blocks first.
  int overviewCount() {
    std::lock_guard guard(lock);
    return overviewReads;
  }

  // Shared with ApiService, so a test can still set losesNext on the same object once the screen
  // is running.
  std::shared_ptr<testsupport::LosingTransport> losing;
  // Guards the JSON answers, the overview's status and count, and the audit records while the
  // server is answering. The two failure flags are atomic instead, because their handlers read
  // them without this lock.
  std::mutex lock;
  json modules = json::array({{{"id", 1}, {"key", "restaurant"}, {"is_active", true}}, {{"id", 2}, {"key", "bar"}, {"is_active", true}}});
  // The figures fit together: 6 of 8 rooms is 75%, and the forecast books 6 + 2 of 8 + 8 rooms,
  // which is 50%. The last closed day lies three days back, so the day proposed for closing is two
  // days ago. Change one figure and the texts expected by several tests change with it.
  json overview = {{"rooms_total", 8},
                   {"rooms_sellable", 8},
                   {"rooms_occupied", 6},
                   {"rooms_dirty", 2},
                   {"rooms_out_of_order", 1},
                   {"occupancy", 75.0},
                   {"arrivals_expected", 3},
                   {"arrivals_checked_in", 1},
                   {"breakfast_covers", 1},
                   {"last_audit_date", dashboardIso(-3)},
                   {"audit_due", true},
                   {"recent_audits", json::array({{{"audit_date", dashboardIso(-3)}, {"rooms_available", 8}, {"rooms_occupied", 4},
                                                   {"room_revenue", 480}, {"occupancy", 50.0}, {"adr", 120}}})},
                   {"forecast", json::array({{{"date", dashboardIso(0)}, {"booked", 6}, {"rooms", 8}},
                                             {{"date", dashboardIso(1)}, {"booked", 2}, {"rooms", 8}}})}};
  int overviewStatus = 200;
  int overviewReads = 0;
  std::atomic<bool> barTicketsFail{false};
  std::atomic<bool> arrivalsFail{false};
  // Holds one body per request received, refused ones included. auditKeys grows in step, so the
  // same index gives that request's key.
  std::vector<json> audits;
  std::vector<std::string> auditKeys;
  std::optional<std::pair<int, json>> auditRefusal;  // the audit's answer instead of the closed day
};

TEST_F(HotelDashboardTest, ShowsTheServersFiguresArrivalsClosedDaysAndPanels) {
  // Set before open() so that the drinks panel's very first read fails.
  barTicketsFail = true;
  open();
  // This wait covers the checks that follow, as their figures come from the same overview answer.
  // Arrivals and outlet panels come from other requests and get waits of their own.
  ASSERT_TRUE(waitFor(find::text("6 of 8 rooms"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("75%")));
  EXPECT_TRUE(tester.exists(find::text("1 checked in")));
  EXPECT_TRUE(tester.exists(find::text("1 guest included")));
  EXPECT_TRUE(tester.exists(find::text("2 to clean · 1 out of order")));
  EXPECT_TRUE(tester.exists(find::text("50% booked so far · 8 rooms a night")));
  EXPECT_TRUE(tester.exists(find::text("The last closed day is " + dayLabel(dashboardShift(-3)) +
                                       ". Run the night audit to charge the nights since.")));
  // Only the booking still to arrive, with its room, nights and guests.
  ASSERT_TRUE(waitFor(find::text("Room 101 · 2 nights · 2 adults"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("hotel-arrival-check-in-7")));
  EXPECT_FALSE(tester.exists(find::key("hotel-arrival-8")));
  // The overview replaces the desk panels; the outlets' panels are there.
  EXPECT_FALSE(tester.exists(find::key("hotel-panel-arrivals")));
  ASSERT_TRUE(waitFor(find::text("T4"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("3 items · Open")));
  ASSERT_TRUE(waitFor(find::key("hotel-panel-bar-count")));
  EXPECT_EQ(tester.one(find::key("hotel-panel-bar-count")).textContent(), "1 record");
  ASSERT_TRUE(waitFor(find::text("Grill · New"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Ticket")));
  // A failed read stays in its own panel.
  ASSERT_TRUE(waitFor(find::key("hotel-panel-drinks-failed"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Could not load this overview.")));
  ASSERT_TRUE(waitFor(find::text("No events scheduled today"))) << shownTexts();
  // The closed day in the table, and the work areas.
  EXPECT_TRUE(tester.exists(find::key("hotel-closed-day-" + dashboardIso(-3))));
  EXPECT_TRUE(tester.exists(find::text("Work areas")));
  EXPECT_TRUE(tester.exists(find::text("Bar orders")));
  EXPECT_FALSE(tester.exists(find::text("No hotel work areas are available for your account.")));

  // A kitchen ticket change reloads the ticket panels.
  auto kitchenReads = [&] { return server.requestsTo("/api/verticals/restaurant/kitchen-orders/").size(); };
  // Taken after the waits above have seen both ticket panels settle, so later reads come from the
  // notification. Two more are expected, one for the kitchen and one for the bar; the bar's counts
  // although it is answered with 500.
  const std::size_t before = kitchenReads();
  SyncService::instance().notifyDataChanged("kitchen_order");
  EXPECT_TRUE(pumpUntil([&] { return kitchenReads() >= before + 2; })) << "the kitchen and the bar read again";
}

TEST_F(HotelDashboardTest, AFailedOverviewShowsTheErrorAndTryAgainReadsItAgain) {
  overviewStatus = 500;
  open();
  ASSERT_TRUE(waitFor(find::key("hotel-overview-error"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Could not load the hotel overview"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("T4"))) << "the panels do not depend on the overview: " << shownTexts();
  {
    // The screen is running now, so the handler may be reading the status at this moment. The
    // block ends the guard before overviewCount() takes the same lock.
    std::lock_guard guard(lock);
    overviewStatus = 200;
  }
  const int before = overviewCount();
  press(find::text("Try again"));
  ASSERT_TRUE(waitFor(find::text("6 of 8 rooms"))) << shownTexts();
  EXPECT_GT(overviewCount(), before);
}

// Arrivals that could not be read (the server answers 500) are said as such with "Try again", never as every
// arrival checked in; tried again once the server answers, the booking still to arrive shows.
TEST_F(HotelDashboardTest, ArrivalsThatCouldNotBeReadAreSaidAsSuchNotAsAllCheckedIn) {
  arrivalsFail = true;
  open();
  ASSERT_TRUE(waitFor(find::key("hotel-arrivals-failed"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Could not load the arrivals"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("hotel-arrivals-done")));
  arrivalsFail = false;
  press(find::text("Try again"));
  ASSERT_TRUE(waitFor(find::text("Room 101 · 2 nights · 2 adults"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("hotel-arrivals-failed")));
}

TEST_F(HotelDashboardTest, TheNightAuditsOccupancyIsWrittenAsTheBusinessWritesDecimals) {
  // Stands before open() so that the page is built and the audit run under the comma convention.
  // It lasts to the end of the test, and the server's 75.0 must then read "75,0%".
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  open();
  press(find::key("hotel-night-audit"));
  ASSERT_TRUE(waitFor(find::key("night-audit-confirm"))) << shownTexts();
  press(find::key("night-audit-confirm"));
  ASSERT_TRUE(waitFor(find::key("night-audit-result"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("75,0% (6 of 8)"))) << shownTexts();
}

TEST_F(HotelDashboardTest, TheNightAuditClosesTheProposedDayWithOneRequest) {
  open();
  press(find::key("hotel-night-audit"));
  // The day after the last closed one is proposed, not today: three days ago is closed, so two
  // days ago comes next.
  ASSERT_TRUE(waitFor(find::text("Close " + dayLabel(dashboardShift(-2)) + "?"))) << shownTexts();
  // Counted before confirming, so that the read that follows the audit is sure to lie above it.
  const int before = overviewCount();
  press(find::key("night-audit-confirm"));
  ASSERT_TRUE(waitFor(find::key("night-audit-result"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(dayLabel(dashboardShift(-2)) + " closed")));
  EXPECT_TRUE(tester.exists(find::text("75.0% (6 of 8)")));
  {
    std::lock_guard guard(lock);
    // An ASSERT, because the next lines index the first entry. The body is compared whole, so a
    // further key beside the date would fail the test.
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0], (json{{"date", dashboardIso(-2)}}));
    EXPECT_FALSE(auditKeys[0].empty());
  }
  EXPECT_TRUE(pumpUntil([&] { return overviewCount() > before; })) << "the overview is read again";
  press(find::key("night-audit-done"));
  EXPECT_FALSE(tester.exists(find::key("night-audit-result")));
  // Cancelling a second run sends nothing.
  press(find::key("hotel-night-audit"));
  // Yesterday and today are still open after the first run, so the button is there again. This
  // time the dialog is left without confirming, and the count of requests must stay at one.
  press(find::key("night-audit-keep"));
  std::lock_guard guard(lock);
  EXPECT_EQ(audits.size(), 1u);
}

TEST_F(HotelDashboardTest, WithTodayClosedNoAuditIsOffered) {
  overview["last_audit_date"] = dashboardIso(0);
  // The flag still says an audit is due, while the date says today is closed. The page must go by
  // the date, or it would offer a day that has not come yet.
  overview["audit_due"] = true;
  open();
  // Without this wait the two absence checks would pass on a page that has not read its overview.
  ASSERT_TRUE(waitFor(find::text("6 of 8 rooms"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("hotel-notice")));
  EXPECT_FALSE(tester.exists(find::key("hotel-night-audit")));
}

TEST_F(HotelDashboardTest, AnAuditWhoseAnswerWasLostReadsTheOverviewAgainInsteadOfOfferingTheDayAgain) {
  // With yesterday closed, today is the only day left to offer. Once it is closed nothing remains,
  // so the button's disappearance shows that the overview was read again.
  overview["last_audit_date"] = dashboardIso(-1);
  open();
  losing->losesNext = 1;  // the server closes the day; its answer never arrives
  press(find::key("hotel-night-audit"));
  ASSERT_TRUE(waitFor(find::text("Close " + dayLabel(dashboardShift(0)) + "?"))) << shownTexts();
  press(find::key("night-audit-confirm"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Check the stay"))) << shownTexts();
  // The overview read again says today is closed: nothing is offered any more.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("hotel-night-audit")); })) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("hotel-notice")));
  EXPECT_FALSE(tester.exists(find::key("night-audit-result")));
  std::lock_guard guard(lock);
  // The lost answer must not make the client send the audit a second time; the server has seen
  // exactly one request.
  EXPECT_EQ(audits.size(), 1u);
}

// A refused audit says the server's words as they stand; a 500, which the server may have acted on, says the
// day may have been closed, and the overview is read again.
TEST_F(HotelDashboardTest, AFailedAuditSaysTheServersRefusalOrThatTheDayMayHaveBeenClosed) {
  // Neither answer changes the overview, since the handler returns before that step. The same day
  // therefore stays on offer, and the second case can press the same button again.
  const struct {
    int status;
    json body;
    std::string said;
  } cases[] = {
      {422, {{"detail", "Post the open folios before closing the day."}}, "Post the open folios before closing the day."},
      {500, {{"detail", "Internal error"}}, "It may have been recorded - check the list before trying again"},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    {
      std::lock_guard guard(lock);
      auditRefusal = std::pair<int, json>{c.status, c.body};
    }
    press(find::key("hotel-night-audit"));
    press(find::key("night-audit-confirm"));
    ASSERT_TRUE(waitFor(find::text(c.said))) << shownTexts();
    EXPECT_FALSE(tester.exists(find::key("night-audit-result")));
  }
}

// Keeps the whole server of the base fixture, so each address would still answer. What is missing
// from the page is missing because of the user's rights, not because a read failed.
class HotelDashboardWithoutRightsTest : public HotelDashboardTest {
 protected:
  HotelDashboardWithoutRightsTest() : HotelDashboardTest({"view_product"}) {}
};

TEST_F(HotelDashboardWithoutRightsTest, ShowsOnlyTheNoWorkAreasText) {
  open();
  ASSERT_TRUE(waitFor(find::text("No hotel work areas are available for your account."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("hotel-overview")));
  EXPECT_FALSE(tester.exists(find::key("hotel-closed-days")));
  EXPECT_FALSE(tester.exists(find::text("Work areas")));
  EXPECT_FALSE(tester.exists(find::key("hotel-panel-events")));
  EXPECT_FALSE(tester.exists(find::key("hotel-panel-kitchen")));
  // The handler counts a read before answering it, so zero means the page did not even ask, rather
  // than asking and hiding the result.
  EXPECT_EQ(overviewCount(), 0);
}

}  // namespace
