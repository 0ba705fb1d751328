// The attendance and clock-in pages on the headless tester against the loopback server: a manager clocks
// a member in (recorded "pin", under one key) and out; a failed clock-out is a message and the list
// stays; the two timesheets a search leaves of three are approved and sent; an approval the server does
// not confirm reloads and never reads as done; the history's chips and "Load more".

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/staff/attendance/attendance_screen.hpp"
#include "screens/staff/attendance/clock_in_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

json staffMember(int id, const std::string& name, const std::string& employeeId) {
  return {{"id", id}, {"employee_id", employeeId}, {"full_name", name}, {"status", "active"}};
}

// Builds one attendance row as the server would send it. finished decides just the clock_out field
// and is not checked against status, so callers pass a matching pair. Each row is unapproved, and
// the total is the sum of both kinds of hours.
json record(int id, const std::string& name, const std::string& status, bool finished, double regular = 7.5,
            double overtime = 0) {
  json row{{"id", id},
           {"staff_full_name", name},
           {"clock_in", "2025-03-05T08:00:00Z"},
           {"status", status},
           {"total_worked_hours", regular + overtime},
           {"regular_hours", regular},
           {"overtime_hours", overtime},
           {"is_approved", false}};
  row["clock_out"] = finished ? json("2025-03-05T16:30:00Z") : json(nullptr);
  return row;
}

// Runs the two pages against a small fake of the attendance server. open_ holds the shifts in
// progress and changes with clock-ins and clock-outs, so a page that reads again sees the effect
// of what it sent. The handlers run on the server's threads while the test body runs on its own,
// which is why the shared state is behind a mutex or atomic.
class AttendancePageTest : public LoopbackScreenTest {
 protected:
  AttendancePageTest() : LoopbackScreenTest({"view_staffprofile", "manage_staff"}) {
    open_ = json::array({record(5, "Cy Open", "on_break", false)});
    // Member 2 has an empty full name, for the fallback to the employee identifier. The search is
    // a case-sensitive part of the full name, so "Ann" leaves member 1 alone.
    server.get("/api/staff/staff/", [](const httplib::Request& req, httplib::Response& res) {
      json rows = json::array({staffMember(1, "Ann Banda", "E-1"), staffMember(2, "", "E-2"), staffMember(3, "Dee Moyo", "E-3")});
      if (req.has_param("search")) {
        json kept = json::array();
        for (const auto& row : rows) {
          if (row["full_name"].get<std::string>().find(req.get_param_value("search")) != std::string::npos) kept.push_back(row);
        }
        rows = kept;
      }
      answer(res, 200, {{"results", rows}});
    });
    server.get("/api/staff/attendance/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The list of shifts to approve comes as a bare array, unlike the paged object of the
      // general list. It includes shift 14, which is still open and which the page has to leave
      // out.
      if (req.get_param_value("is_approved") == "false") {
        return answer(res, 200, json::array({record(11, "Ann Banda", "clocked_out", true, 8, 1.5),
                                             record(12, "Bob Phiri", "clocked_out", true),
                                             record(13, "Ann Zulu", "clocked_out", true),
                                             record(14, "Still Here", "clocked_in", false)}));
      }
      // A copy, so the finished rows added below go into this answer and not into the open shifts.
      json page = open_;
      if (req.get_param_value("page") == "1") {
        // Nineteen finished shifts, 100 to 118, follow the open ones: 20 rows while Cy Open is the
        // one member on shift. The next link tells the page that there is more to load.
        for (int id = 100; id < 119; ++id) page.push_back(record(id, "Done " + std::to_string(id), "clocked_out", true));
        return answer(res, 200, {{"results", page}, {"next", "http://server/?page=2"}});
      }
      // Any request that does not ask for page 1 gets this single row and no further link.
      answer(res, 200, {{"results", json::array({record(200, "Late Page", "clocked_in", false)})}, {"next", nullptr}});
    });
    server.post("/api/staff/attendance/clock_in/", [this](const httplib::Request&, httplib::Response& res) {
      while (holdClockIn_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Locked after the wait above, not before it: the attendance list takes the same mutex and
      // would get no answer while a clock-in is held.
      std::lock_guard lock(mutex_);
      // exchange reads the status and clears it in one step, so a failure set by a test hits one
      // request and the retry goes through.
      if (const int status = clockInFails_.exchange(0)) {
        if (status == 409) {  // clocked in on another device meanwhile
          // The shift is added even though the request is refused, because the conflict means it
          // exists already; a page that reads the list again will find it.
          open_.push_back(record(6, "Ann Banda", "clocked_in", false));
          return answer(res, 409, {{"detail", "Ann Banda is already clocked in."}});
        }
        // The two texts let a test tell the cases apart: the page shows the reason of a 400 and
        // must not show the text of a server error.
        return answer(res, status, {{"detail", status == 400 ? "Already clocked in." : "Attendance store unavailable."}});
      }
      // Added before the answer goes out, so the attendance page opened after a success already
      // lists the new shift.
      open_.push_back(record(6, "Ann Banda", "clocked_in", false));
      answer(res, 201, record(6, "Ann Banda", "clocked_in", false));
    });
    server.post("/api/staff/attendance/clock_out/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (const int status = clockOutFails_.exchange(0)) {
        return answer(res, status, {{"detail", status == 400 ? "Shift already closed." : "Attendance store unavailable."}});
      }
      // Clears the whole list whichever shift was named, so one successful clock-out is enough for
      // the page to show that nobody is clocked in.
      open_ = json::array();
      answer(res, 200, record(5, "Cy Open", "clocked_out", true));
    });
    server.post("/api/staff/attendance/approve/", [this](const httplib::Request&, httplib::Response& res) {
      if (conflict_) return answer(res, 409, {{"detail", "Some of these timesheets were already approved."}});
      // The body is the same for 200 and 202, so the status code is the one sign that the approval
      // is not yet confirmed.
      answer(res, unconfirmed_ ? 202 : 200, {{"approved", 2}});
    });
  }

  // A derived destructor runs before its members are destroyed and the base destructor after, so
  // ending the screen here happens while the state used by the handlers still exists.
  ~AttendancePageTest() override { endScreen(); }

  // Both pages are routed whichever one is opened first, because a successful clock-in moves on to
  // the attendance page.
  void open(const std::string& path) {
    startRouter({{.path = "/staff/attendance", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<AttendanceScreen>(); }},
                 {.path = "/staff/clock-in", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<ClockInScreen>(); }}},
                path);
  }

  // The requests the server has received so far for one path, reduced to one method. Tests use it
  // both to check what was sent and, by counting, to see that a list was read again.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    auto found = server.requestsTo(path);
    std::erase_if(found, [&](const testsupport::RecordedRequest& r) { return r.method != method; });
    return found;
  }

  // Guards open_, the one piece of shared state that is not atomic.
  std::mutex mutex_;
  json open_;
  std::atomic<int> clockInFails_{0};  // the status the next clock-in is answered with (0: it goes through)
  std::atomic<bool> holdClockIn_{false};  // the clock-in's answer waits until the test lets it go
  std::atomic<int> clockOutFails_{0};
  // Makes the approval answer 202 instead of 200.
  std::atomic<bool> unconfirmed_{false};
  std::atomic<bool> conflict_{false};  // the timesheets were approved elsewhere meanwhile
};

TEST_F(AttendancePageTest, AManagerClocksAMemberInByHandAndOut) {
  // Meant for the first clock-in that reaches the server; the attempt without a chosen member must
  // not use it up.
  clockInFails_ = 400;
  open("/staff/clock-in");
  ASSERT_TRUE(waitFor(find::key("clock-in-staff-1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("E-2"))) << "a member without a name is listed under the employee identifier";
  tester.tap(find::key("clock-in-submit"));
  // That no request was sent cannot be waited for, so the test allows a short time in which one
  // would have arrived.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(sent("POST", "/api/staff/attendance/clock_in/").empty()) << "nobody is chosen at first";

  // The picker searches the server's list, not only rows already loaded.
  tester.enterText(find::key("clock-in-staff-search"), "Ann");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("clock-in-staff-3")); })) << shownTexts();
  // The row could also have gone by filtering on the page, so the server's own record must show a
  // request with the search text. Typing may cause several requests; one with the full text is
  // enough.
  bool searched = false;
  for (const auto& request : sent("GET", "/api/staff/staff/")) searched = searched || request.param("search") == "Ann";
  EXPECT_TRUE(searched);
  tester.tap(find::key("clock-in-staff-1"));
  tester.pump();
  // Notes made of blanks must be posted as an empty string, which the body check further down
  // confirms.
  tester.enterText(find::key("clock-in-notes"), "   ");
  // Holds back the server's answer so that the second press falls while the first request is still
  // under way. Without it the first could be answered in between, and the second press would be a
  // proper retry.
  holdClockIn_ = true;
  tester.tap(find::key("clock-in-submit"));
  tester.pump();
  tester.tap(find::key("clock-in-submit"));
  tester.pump();
  holdClockIn_ = false;
  ASSERT_TRUE(waitFor(find::text("Already clocked in."))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/staff/attendance/clock_in/").size(), 1u) << "a double press sends one request";
  EXPECT_TRUE(tester.exists(find::text("Chosen: Ann Banda"))) << "the choice stays for a retry";

  // The failure was used up by the first request, so this one succeeds and the page moves to the
  // attendance list.
  tester.tap(find::key("clock-in-submit"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/staff/attendance"; })) << shownTexts();
  const auto posted = sent("POST", "/api/staff/attendance/clock_in/");
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(json::parse(posted[1].body), json({{"staff_id", 1}, {"clock_in_method", "pin"}, {"notes", ""}}));
  // Checked before the comparison, because two missing headers would also be equal.
  EXPECT_FALSE(posted[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(posted[0].header("X-Idempotency-Key"), posted[1].header("X-Idempotency-Key"))
      << "a retry of the same member and notes is the same clock-in";

  // On shift now: both open records, the one on a break with its label; then a clock-out.
  ASSERT_TRUE(waitFor(find::key("on-shift-6"))) << shownTexts();
  // Shift 5 was open from the start and shift 6 came from the clock-in, so both were read from the
  // server after the move.
  EXPECT_TRUE(tester.exists(find::key("clock-out-5")));
  tester.tap(find::key("clock-out-5"));
  ASSERT_TRUE(waitFor(find::text("Nobody is clocked in"))) << shownTexts();
  const auto closed = sent("POST", "/api/staff/attendance/clock_out/");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(json::parse(closed[0].body), json({{"attendance_id", 5}, {"clock_out_method", "pin"}, {"notes", ""}}));
  EXPECT_FALSE(closed[0].header("X-Idempotency-Key").empty());
}

TEST_F(AttendancePageTest, AFailedClockOutIsAMessageAndTheListStays) {
  // A 400 is a plain refusal: nothing was recorded, and the server's reason can be shown as it
  // stands.
  clockOutFails_ = 400;
  open("/staff/attendance");
  ASSERT_TRUE(waitFor(find::key("clock-out-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::icon("coffee"))) << "a member on a break shows the cup and can still clock out";
  tester.tap(find::key("clock-out-5"));
  ASSERT_TRUE(waitFor(find::text("Shift already closed."))) << shownTexts();
  // A failed action must not be treated as a failed load, which would put an error in place of the
  // list.
  EXPECT_FALSE(tester.exists(find::text("Could not load attendance")));
  EXPECT_TRUE(tester.exists(find::key("on-shift-5")));
}

// A clock-out or clock-in answered with a server error may have been recorded: the page says so in the house's
// words (never the server's text), keeps the row or the choice, and the retry goes under the same key.
TEST_F(AttendancePageTest, AClockOutOrInAnsweredWithAServerErrorMayHaveBeenRecorded) {
  const std::string mayHaveBeen = "It may have been recorded - check the list before trying again";
  clockOutFails_ = 503;
  open("/staff/attendance");
  ASSERT_TRUE(waitFor(find::key("clock-out-5"))) << shownTexts();
  tester.tap(find::key("clock-out-5"));
  ASSERT_TRUE(waitFor(find::text(mayHaveBeen))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Attendance store unavailable"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("on-shift-5")));
  // The 503 applied to one request, so the same press now succeeds.
  tester.tap(find::key("clock-out-5"));
  ASSERT_TRUE(waitFor(find::text("Nobody is clocked in"))) << shownTexts();
  const auto closed = sent("POST", "/api/staff/attendance/clock_out/");
  ASSERT_EQ(closed.size(), 2u);
  // The first request may have been carried out despite its error. Under the same key a server can
  // recognise the second as a repeat instead of a new clock-out.
  EXPECT_EQ(closed[0].header("X-Idempotency-Key"), closed[1].header("X-Idempotency-Key"));

  // The same rule on the other page, reached through the running router, so the screen is not
  // started anew.
  clockInFails_ = 500;
  appRouter->go("/staff/clock-in");
  ASSERT_TRUE(waitFor(find::key("clock-in-staff-1"))) << shownTexts();
  tester.tap(find::key("clock-in-staff-1"));
  tester.pump();
  tester.tap(find::key("clock-in-submit"));
  ASSERT_TRUE(waitFor(find::text(mayHaveBeen))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Attendance store unavailable"))) << shownTexts();
  // The chosen member is still there, so the retry needs one press and no new selection.
  EXPECT_TRUE(tester.exists(find::text("Chosen: Ann Banda")));
  tester.tap(find::key("clock-in-submit"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/staff/attendance"; })) << shownTexts();
  const auto opened = sent("POST", "/api/staff/attendance/clock_in/");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].header("X-Idempotency-Key"), opened[1].header("X-Idempotency-Key"));
}

// Clocked in on another device meanwhile: the refusal's own text, and the attendance list read again.
TEST_F(AttendancePageTest, AClockInRefusedAsAConflictReadsTheAttendanceAgain) {
  clockInFails_ = 409;
  open("/staff/clock-in");
  ASSERT_TRUE(waitFor(find::key("clock-in-staff-1"))) << shownTexts();
  tester.tap(find::key("clock-in-staff-1"));
  tester.pump();
  // Counts reads of the general list by leaving out requests that carry is_approved, since those
  // belong to the approval tab.
  auto reads = [&](const std::string& path) {
    int count = 0;
    for (const auto& request : sent("GET", path)) count += request.param("is_approved") ? 0 : 1;
    return count;
  };
  // A count taken before the press, because the list may have been read already; the test then
  // looks for an increase and not for a fixed number.
  const int listed = reads("/api/staff/attendance/");
  tester.tap(find::key("clock-in-submit"));
  ASSERT_TRUE(waitFor(find::text("Ann Banda is already clocked in."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return reads("/api/staff/attendance/") > listed; })) << "the attendance list is not read again";
  EXPECT_EQ(appRouter->location(), "/staff/clock-in") << "a refusal stays on the page";
}

TEST_F(AttendancePageTest, ApprovesTheTwoTimesheetsASearchLeaves) {
  open("/staff/attendance");
  ASSERT_TRUE(waitFor(find::text("To approve"))) << shownTexts();
  // The same words can appear on the chip of a finished shift, so the first match is taken, which
  // is the tab.
  tester.tap(find::text("To approve").first());
  // Three of the four rows count: 9.5 hours for shift 11 and 7.5 each for 12 and 13 make 24.5.
  // Shift 14 has no clock-out and adds nothing.
  ASSERT_TRUE(waitFor(find::text("3 timesheet(s) - 24.5 h"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Still Here"))) << "an open shift is not a timesheet";
  EXPECT_TRUE(tester.exists(find::text("Approve all")));

  tester.enterText(find::key("to-approve-search"), "ann");
  // One pump is enough, as the search works on the rows already loaded and waits for no answer.
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Bob Phiri")));
  EXPECT_TRUE(tester.exists(find::text("Approve 2 shown"))) << "says how many a search leaves";
  tester.tap(find::text("Approve 2 shown"));
  ASSERT_TRUE(waitFor(find::text("Approved 2 timesheet(s) - the hours will be paid in the next pay run"))) << shownTexts();
  const auto approved = sent("POST", "/api/staff/attendance/approve/");
  ASSERT_EQ(approved.size(), 1u);
  // Shifts 11 and 13 are the two whose names contain "ann" in any case. With nothing ticked they
  // go in list order.
  EXPECT_EQ(json::parse(approved[0].body), json({{"attendance_ids", {11, 13}}, {"manager_notes", ""}}));
}

TEST_F(AttendancePageTest, TickedRowsGoInTheirOrderAndAnUnconfirmedApprovalIsNotReportedAsDone) {
  unconfirmed_ = true;
  open("/staff/attendance");
  ASSERT_TRUE(waitFor(find::text("To approve")));
  tester.tap(find::text("To approve").first());
  ASSERT_TRUE(waitFor(find::key("timesheet-13"))) << shownTexts();
  // Ticked against the list order, 13 before 12, so the ids sent show whether the order of ticking
  // is kept.
  tester.tap(find::key("timesheet-13"));
  tester.tap(find::key("timesheet-12"));
  tester.pump();
  ASSERT_TRUE(tester.exists(find::text("Approve 2")));
  tester.tap(find::text("Approve 2"));
  ASSERT_TRUE(waitFor(find::text("The approval was not confirmed - the list was reloaded to show what the server holds")))
      << shownTexts();
  // The answer's body still says that 2 were approved, so a page that trusted the body would show
  // this message.
  EXPECT_FALSE(tester.exists(find::text("Approved 2 timesheet(s) - the hours will be paid in the next pay run")));
  const auto approved = sent("POST", "/api/staff/attendance/approve/");
  ASSERT_EQ(approved.size(), 1u);
  EXPECT_EQ(json::parse(approved[0].body)["attendance_ids"], json({13, 12}));
  // The first read came from opening the tab; a second one proves the reload after the unconfirmed
  // answer.
  ASSERT_TRUE(pumpUntil([&] {
    int reads = 0;
    for (const auto& request : sent("GET", "/api/staff/attendance/")) reads += request.param("is_approved") == "false" ? 1 : 0;
    return reads >= 2;
  })) << "the list is read again";
}

// Approved meanwhile on another device: the refusal's own text, and the list read again to show what the
// server holds.
TEST_F(AttendancePageTest, AnApprovalRefusedAsAConflictReadsTheListAgain) {
  conflict_ = true;
  open("/staff/attendance");
  ASSERT_TRUE(waitFor(find::text("To approve")));
  tester.tap(find::text("To approve").first());
  ASSERT_TRUE(waitFor(find::text("Approve all"))) << shownTexts();
  // Here the reads of the approval list are counted, the ones with is_approved set to false, since
  // that is the list the conflict makes out of date.
  auto reads = [&] {
    int count = 0;
    for (const auto& request : sent("GET", "/api/staff/attendance/")) count += request.param("is_approved") == "false" ? 1 : 0;
    return count;
  };
  const int before = reads();
  tester.tap(find::text("Approve all"));
  ASSERT_TRUE(waitFor(find::text("Some of these timesheets were already approved."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return reads() > before; })) << "the list is not read again after the conflict";
}

TEST_F(AttendancePageTest, HistoryChipsAndLoadMore) {
  open("/staff/attendance");
  ASSERT_TRUE(waitFor(find::text("History")));
  tester.tap(find::text("History").first());
  ASSERT_TRUE(waitFor(find::key("history-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("5 Mar 2025  ").first())) << "the date as the server wrote it";
  // Comes from the open shift 5, whose clock_out is null.
  EXPECT_TRUE(tester.exists(find::textContaining("- still in"))) << shownTexts();
  EXPECT_GE(tester.count(find::text("To approve")), 2u) << "the tab, and the chip of a finished unapproved shift";
  // Belongs to the second page, which must not be fetched before it is asked for.
  EXPECT_FALSE(tester.exists(find::text("Late Page")));
  // The button stands below the rows of the first page, so the list is scrolled far enough to
  // bring it into view before the tap.
  tester.scroll(find::key("history-list"), {0, 3000});
  tester.pump();
  tester.tap(find::key("history-load-more"));
  ASSERT_TRUE(waitFor(find::key("history-200"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("history-load-more"))) << "the last page came back short";
}

}  // namespace
