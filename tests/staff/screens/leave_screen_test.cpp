// The leave page on the headless tester against the loopback server: the figures and sets of the
// requests tab; approve, a decline with an empty reason and a cancel that needs one on the wire; chips
// only without the leave right; a Friday-to-Monday request sent as 2 days under one key, warned over the
// balance; a request whose answer was lost shown as may have been recorded, the list read again, and the
// same request entered again recorded once; the balances tab's search and tiles; a policy whose days do not
// read stays open with an error.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/local_time.hpp"
#include "screens/staff/leave/leave_requests_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Listed rows and expected bodies both spell their days through this, so a changed date format
// cannot make them differ from each other.
std::string isoDay(std::chrono::sys_days day) { return formatIsoDate(Date{day}); }

// One row as the list endpoint answers it. `days` is taken as given and not worked out from the
// two dates, and any status other than "pending" is displayed as "Approved".
json request(int id, const std::string& name, const std::string& status, std::chrono::sys_days start,
             std::chrono::sys_days end, int days) {
  return {{"id", id},           {"staff_full_name", name}, {"leave_type", "annual"}, {"leave_type_display", "Annual leave"},
          {"start_date", isoDay(start)}, {"end_date", isoDay(end)}, {"days_requested", days}, {"reason", "Family visit"},
          {"status", status},   {"status_display", status == "pending" ? "Pending" : "Approved"}, {"rejection_reason", ""}};
}

// Holds a small leave server in memory: the handlers read and change the members below, so what a
// test posts or patches shows in the page's next read. Tests set the failure members first, call
// open(), and then check both the page and the recorded requests.
class LeavePageTest : public LoopbackScreenTest {
 protected:
  // The rights are a parameter so that the derived fixture can open the same page, over the same
  // data, as a user with fewer of them.
  explicit LeavePageTest(std::vector<std::string> rights = {"view_staffprofile", "manage_staff"})
      : LoopbackScreenTest(rights) {
    // The rows are placed around today, so the sets they fall in stay the same whatever day the
    // tests run on.
    const auto today = std::chrono::sys_days{localDateOf(wallClockNow())};
    using std::chrono::days;
    // One row for each case: 1 waits for a decision, 2 runs from yesterday to tomorrow and so
    // covers today, 3 lies wholly in the future, and 4 ended yesterday and belongs neither to
    // today nor to what is coming.
    requests_ = json::array({request(1, "Ann Banda", "pending", today + days(3), today + days(4), 2),
                             request(2, "Bob Phiri", "approved", today - days(1), today + days(1), 3),
                             request(3, "Cy Zulu", "approved", today + days(1), today + days(1), 1),
                             request(4, "Dee Moyo", "approved", today - days(3), today - days(1), 0)});
    server.get("/api/staff/leave-requests/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, requests_);
    });
    // One pattern serves the three decisions. It leaves `requests_` untouched, so a request stays
    // listed with its old status after a decision; the first test relies on this to approve
    // request 1 after declining it.
    server.post(R"(/api/staff/leave-requests/(\d+)/(approve|reject|cancel)/)", [this](const httplib::Request&, httplib::Response& res) {
      // `exchange` reads and clears the flag in one step, so one decision is refused and the same
      // press made again goes through.
      if (refuseDecision_.exchange(false)) return answer(res, 400, {{"detail", "This leave has already started."}});
      answer(res, 200, {{"status", "ok"}});
    });
    // One request per key, as the server keeps them; `loseNext_` answers the next with a gateway time-out
    // after it was recorded, and the list shows it from then on.
    server.post("/api/staff/leave-requests/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      json made = json::parse(req.body);
      // The first request gets id 50, as no key is stored yet.
      made["id"] = 50 + static_cast<int>(madeByKey_.size());
      made["status"] = "pending";
      // `try_emplace` inserts only under a key it does not hold, and `second` tells whether it
      // did. A repeated key therefore adds no second row. The new row has a fixed name and dates,
      // not those of the body.
      if (madeByKey_.try_emplace(req.get_header_value("X-Idempotency-Key"), made["id"].get<int>()).second) {
        requests_.push_back(request(made["id"].get<int>(), "Ann Banda", "pending", std::chrono::sys_days{}, std::chrono::sys_days{}, 1));
      }
      // Checked after the row was stored: that order is what makes the time-out a lost answer and
      // not a failed request.
      if (loseNext_) {
        loseNext_ = false;
        return answer(res, 504, {{"detail", "Gateway Timeout"}});
      }
      answer(res, 201, made);
    });
    server.get("/api/staff/staff/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array({{{"id", 1}, {"employee_id", "E-1"}, {"full_name", "Ann Banda"}}})}});
    });
    // The annual balance has 3 days remaining of 21. The sick one has an entitlement of 0 and no
    // "remaining", which the page shows as days taken. With a `staff` parameter the answer shrinks
    // to Ann Banda, whichever id was asked for.
    server.get("/api/staff/leave-balances/", [](const httplib::Request& req, httplib::Response& res) {
      json annual{{"leave_type", "annual"}, {"label", "Annual"}, {"entitled", 21}, {"taken", 18}, {"pending", 1.5}, {"remaining", 3}};
      json sick{{"leave_type", "sick"}, {"label", "Sick"}, {"entitled", 0}, {"taken", 4}};
      json all = json::array({{{"employee_id", "E-1"}, {"name", "Ann Banda"}, {"department", "Kitchen"}, {"balances", {annual, sick}}},
                              {{"employee_id", "E-2"}, {"name", "Bob Phiri"}, {"department", "Bar"}, {"balances", {annual}}}});
      if (req.has_param("staff")) all = json::array({all[0]});
      answer(res, 200, {{"staff", all}});
    });
    policy_ = {{"id", 7}, {"leave_type_display", "Annual leave"}, {"days_per_year", 21}, {"is_paid", true}};
    server.get("/api/staff/leave-policies/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, json::array({policy_}));
    });
    server.patch("/api/staff/leave-policies/7/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Queued answers go first and return before the policy is touched, so a refused or failed
      // save leaves the old values for the next read.
      if (policyAnswers_.size() > 0) {
        // Copied out of the queue, not bound by reference, because the next line erases the
        // element it came from.
        const auto [status, body] = policyAnswers_.front();
        policyAnswers_.erase(policyAnswers_.begin());
        return answer(res, status, body);
      }
      const json saved = json::parse(req.body);
      // The page sends the days as text, such as "0.0", while the list answers a number.
      // `get<std::string>` throws if the body ever carries a number here.
      policy_["days_per_year"] = std::stod(saved["days_per_year"].get<std::string>());
      policy_["is_paid"] = saved["is_paid"];
      answer(res, 200, policy_);
    });
    server.get("/api/staff/hr-overview/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::object()); });
  }

  // Ended in this destructor's body, while the mutex and the data that the handlers reach through
  // `this` still exist.
  ~LeavePageTest() override { endScreen(); }

  // Called by the tests after they have set up their answers, since the page starts reading as
  // soon as the route is built.
  void open() {
    startRouter({{.path = "/staff/leave-requests",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::view<LeaveRequestsScreen>(); }}},
                "/staff/leave-requests");
  }

  // The list is read and a new request is sent on the same path, so the path alone would mix the
  // two; the method separates them.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    auto found = server.requestsTo(path);
    std::erase_if(found, [&](const testsupport::RecordedRequest& r) { return r.method != method; });
    return found;
  }

  // Opens the date field's calendar, moves its cursor by `days` and picks that day.
  void pickDay(const std::string& field, int days) {
    // `days` counts from the day the calendar opens on, which is the field's present value and not
    // today. The cursor moves right only, so an earlier day needs other keys. A failed ASSERT here
    // leaves this helper, while the calling test runs on.
    tester.tap(find::key(field));
    ASSERT_TRUE(waitFor(find::text("Select date"))) << shownTexts();
    for (int i = 0; i < days; ++i) tester.sendKey(ui::keys::arrowRight);
    tester.sendKey(ui::keys::enter);
    // Waits for the calendar to close, so that the caller's next tap reaches the form beneath it.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Select date")); }));
  }

  // Guards the lists, the policy, the keys, `loseNext_` and the queued answers, which the handlers
  // and the test bodies share. The refusal flag is atomic instead and needs no lock.
  std::mutex mutex_;
  json requests_;
  json policy_;
  // Idempotency key to the id first given under it; its size is the number of distinct requests
  // recorded.
  std::map<std::string, int> madeByKey_;
  bool loseNext_ = false;
  std::atomic<bool> refuseDecision_{false};  // the next decision is refused
  std::vector<std::pair<int, json>> policyAnswers_;  // the next policy saves' answers, before one is taken
};

// Leaves out "manage_staff" and keeps the right to view, so the page still opens and lists the
// requests.
class LeavePageWithoutRightTest : public LeavePageTest {
 protected:
  LeavePageWithoutRightTest() : LeavePageTest({"view_staffprofile"}) {}
};

TEST_F(LeavePageTest, FiguresSetsAndDecisionsOnTheWire) {
  open();
  ASSERT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();
  // Bob Phiri's leave is approved, so his absence shows that the first set holds pending requests
  // only.
  EXPECT_FALSE(tester.exists(find::text("Bob Phiri"))) << "the tab opens on the requests to review";
  EXPECT_TRUE(tester.exists(find::textContaining("Annual leave - ")));
  tester.tap(find::text("Away today").first());
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Bob Phiri")));
  EXPECT_FALSE(tester.exists(find::text("Dee Moyo"))) << "leave that ended yesterday is not away today";
  EXPECT_FALSE(tester.exists(find::text("Cy Zulu")));
  tester.tap(find::text("Coming up").first());
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Cy Zulu")));
  EXPECT_TRUE(tester.exists(find::textContaining(" - 1 day")));

  // Cancelling needs a reason: without one the dialog's button takes no press and nothing is sent. A refusal
  // is said inside the dialog, which keeps the reason; sent again, the leave is cancelled.
  tester.tap(find::key("leave-cancel-3"));
  ASSERT_TRUE(waitFor(find::text("Cancel Cy Zulu's approved leave?")));
  // Read from the button itself, because a tap on a disabled button would leave no trace to check.
  EXPECT_FALSE(tester.one(find::key("leave-reason-confirm")).node().as<ui::Button>().enabled);
  // The spaces around the reason serve two checks: the field must keep them after the refusal, and
  // the body must arrive without them.
  tester.enterText(find::key("leave-reason"), " Needed on site ");
  tester.pump();
  // Set just before the press, so that this cancel, and no other decision, uses up the refusal.
  refuseDecision_ = true;
  tester.tap(find::key("leave-reason-confirm"));
  ASSERT_TRUE(waitFor(find::key("leave-reason-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("This leave has already started.")));
  EXPECT_TRUE(tester.exists(find::text(" Needed on site ")));
  tester.tap(find::key("leave-reason-confirm"));
  ASSERT_TRUE(waitFor(find::text("Leave cancelled"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Cancel Cy Zulu's approved leave?")));
  const auto cancelled = sent("POST", "/api/staff/leave-requests/3/cancel/");
  // The refused press and the repeated one were both sent; the body is checked on the second.
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(json::parse(cancelled[1].body), json({{"reason", "Needed on site"}}));

  // Declining sends the reason even when empty.
  tester.tap(find::text("To review").at(1));
  tester.pump();
  ASSERT_TRUE(waitFor(find::key("leave-decline-1"))) << shownTexts();
  tester.tap(find::key("leave-decline-1"));
  ASSERT_TRUE(waitFor(find::text("Decline Ann Banda's leave?")));
  // Confirmed with nothing typed: unlike a cancel, a decline does not insist on a reason.
  tester.tap(find::key("leave-reason-confirm"));
  ASSERT_TRUE(waitFor(find::text("Leave declined"))) << shownTexts();
  const auto declined = sent("POST", "/api/staff/leave-requests/1/reject/");
  ASSERT_EQ(declined.size(), 1u);
  EXPECT_EQ(json::parse(declined[0].body), json({{"reason", ""}}));

  // The test server still lists request 1 as pending, so its approve button is there again.
  // Approving asks nothing: the press leads straight to the message.
  tester.tap(find::key("leave-approve-1"));
  ASSERT_TRUE(waitFor(find::text("Leave approved"))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/staff/leave-requests/1/approve/").size(), 1u);
}

TEST_F(LeavePageWithoutRightTest, ChipsOnlyWithoutTheLeaveRight) {
  open();
  ASSERT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("leave-approve-1")));
  EXPECT_TRUE(tester.exists(find::text("Pending")));
  // The approved requests are out of sight in the first set, so "All" is opened before looking for
  // a cancel button on request 2.
  tester.tap(find::text("All").first());
  tester.pump();
  EXPECT_FALSE(tester.exists(find::key("leave-cancel-2")));
}

TEST_F(LeavePageTest, AFridayToMondayRequestSendsTwoDaysAndWarnsOverTheBalance) {
  open();
  ASSERT_TRUE(waitFor(find::key("leave-request-new"))) << shownTexts();
  tester.tap(find::key("leave-request-new"));
  ASSERT_TRUE(waitFor(find::key("leave-request-staff-1"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Chosen:"))) << "nobody is chosen at first";
  tester.tap(find::key("leave-request-staff-1"));
  ASSERT_TRUE(waitFor(find::textContaining("left this year"))) << shownTexts();

  const auto today = std::chrono::sys_days{localDateOf(wallClockNow())};
  // `c_encoding` counts from Sunday as 0 to Saturday as 6, and the added 7 keeps the difference
  // from going below zero. On a Saturday this gives (5 + 7 - 6) % 7 = 6 days, on a Friday 0.
  const int toFriday = int((5 + 7 - std::chrono::weekday{today}.c_encoding()) % 7);
  pickDay("leave-request-from", toFriday);
  // Three days on from the Friday just picked is Monday: picking a first day has carried the last
  // day along. Saturday and Sunday are not counted, which leaves 2 days.
  pickDay("leave-request-to", 3);
  ASSERT_TRUE(waitFor(find::text("2 working days - 3 of 21 left this year"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("leave-request-over")));
  // Four days on from that Monday. Six working days exceed the 3 left, and the page warns without
  // blocking.
  pickDay("leave-request-to", 4);  // the Friday after: 6 working days
  ASSERT_TRUE(waitFor(find::key("leave-request-over"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("This is more than the balance left. It can still be approved.")));
  // Done by hand because `pickDay` cannot go back: four to the left returns from the Friday to the
  // Monday, and the warning's cause is gone before sending.
  tester.tap(find::key("leave-request-to"));
  ASSERT_TRUE(waitFor(find::text("Select date")));
  for (int i = 0; i < 4; ++i) tester.sendKey(ui::keys::arrowLeft);
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(waitFor(find::text("2 working days - 3 of 21 left this year"))) << shownTexts();

  tester.tap(find::key("leave-request-submit"));
  ASSERT_TRUE(waitFor(find::text("Leave request sent for review"))) << shownTexts();
  const auto posted = sent("POST", "/api/staff/leave-requests/");
  ASSERT_EQ(posted.size(), 1u);
  const auto friday = today + std::chrono::days(toFriday);
  // The whole body is compared, so an extra or missing field fails too. No reason was typed, yet
  // "Annual" is sent, the same text as the balance's label.
  EXPECT_EQ(json::parse(posted[0].body), json({{"staff", 1},
                                               {"leave_type", "annual"},
                                               {"start_date", isoDay(friday)},
                                               {"end_date", isoDay(friday + std::chrono::days(3))},
                                               {"days_requested", 2},
                                               {"reason", "Annual"}}));
  EXPECT_FALSE(posted[0].header("X-Idempotency-Key").empty());
}

TEST_F(LeavePageTest, ARequestWhoseAnswerWasLostIsShownAndEnteredAgainIsOneRequest) {
  {
    // The lock has a block of its own so that it is released before the page opens; held any
    // longer, it would stall the list's handler, which takes the same mutex.
    std::lock_guard lock(mutex_);
    loseNext_ = true;
  }
  open();
  ASSERT_TRUE(waitFor(find::key("leave-request-new"))) << shownTexts();
  const auto today = std::chrono::sys_days{localDateOf(wallClockNow())};
  // Monday of a later week, 7 to 13 days ahead: on a Monday 0 + 7 = 7, on a Tuesday 6 + 7 = 13.
  const int toMonday = int((1 + 7 - std::chrono::weekday{today}.c_encoding()) % 7) + 7;
  const auto enter = [&] {
    tester.tap(find::key("leave-request-new"));
    ASSERT_TRUE(waitFor(find::key("leave-request-staff-1"))) << shownTexts();
    tester.tap(find::key("leave-request-staff-1"));
    pickDay("leave-request-from", toMonday);
    pickDay("leave-request-to", toMonday);
    ASSERT_TRUE(waitFor(find::textContaining("working day"))) << shownTexts();
    tester.tap(find::key("leave-request-submit"));
  };
  // Counted before sending, so that a later, higher count shows a new read of the list.
  const std::size_t readsBefore = sent("GET", "/api/staff/leave-requests/").size();
  enter();
  // Not "failed": the request may be on the server, and the list behind is read again to show it; the
  // dialog keeps what was entered.
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")))
      << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("leave-request-failure")));
  EXPECT_TRUE(tester.exists(find::key("leave-request-staff-chosen"))) << "the chosen employee was lost";
  EXPECT_TRUE(pumpUntil([&] { return sent("GET", "/api/staff/leave-requests/").size() > readsBefore; }));
  // Sent again as it was: it goes under the first one's key, and the server holds one request.
  tester.tap(find::key("leave-request-submit"));
  ASSERT_TRUE(waitFor(find::text("Leave request sent for review"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("leave-request-submit"))) << "the dialog stayed after the request was recorded";
  const auto posted = sent("POST", "/api/staff/leave-requests/");
  ASSERT_EQ(posted.size(), 2u);
  // Checked first, because two missing keys would also compare equal on the next line.
  EXPECT_FALSE(posted[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(posted[1].header("X-Idempotency-Key"), posted[0].header("X-Idempotency-Key"));
  // The map is read here while the server is still up, so the lock is taken as in the handlers.
  std::lock_guard lock(mutex_);
  EXPECT_EQ(madeByKey_.size(), 1u);
}

TEST_F(LeavePageTest, BalancesSearchAndAPolicyEditKeptThroughARefusalAndA503) {
  open();
  ASSERT_TRUE(waitFor(find::text("Balances")));
  tester.tap(find::text("Balances").first());
  ASSERT_TRUE(waitFor(find::text("Bob Phiri"))) << shownTexts();
  // Both employees have the same annual balance, so the text is on the page twice and the first
  // match is taken.
  EXPECT_TRUE(tester.exists(find::text("3 left of 21 - 1.5 pending").first()));
  EXPECT_TRUE(tester.exists(find::text("4 day(s) taken")));
  EXPECT_TRUE(tester.exists(find::text("E-1 - Kitchen")));
  // Neither the case nor the outer spaces may matter, and the word is found in the department, not
  // in the name.
  tester.enterText(find::key("leave-balances-search"), " KITCHEN ");
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Bob Phiri")));
  EXPECT_TRUE(tester.exists(find::text("Ann Banda")));

  tester.tap(find::text("Policies").first());
  ASSERT_TRUE(waitFor(find::text("21 days a year - Paid"))) << shownTexts();
  tester.tap(find::key("leave-policy-edit-7"));
  ASSERT_TRUE(waitFor(find::key("leave-policy-days")));
  // Text that is no number must be stopped in the dialog: the check below finds no PATCH at all.
  tester.enterText(find::key("leave-policy-days"), "lots");
  tester.tap(find::key("leave-policy-save"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Enter a number of days (0 or more)")));
  EXPECT_TRUE(sent("PATCH", "/api/staff/leave-policies/7/").empty());
  tester.enterText(find::key("leave-policy-days"), "0");
  // The policy starts as paid, so one tap makes it unpaid.
  tester.tap(find::key("leave-policy-paid"));
  // A refusal is said inside the dialog, which keeps what was entered; an answer of 503 says the change may
  // have been made and reads the policies again.
  {
    std::lock_guard lock(mutex_);
    // Used up in this order: the first save is refused with a message under the field's name, the
    // second gets 503, and the third finds the queue empty and is stored.
    policyAnswers_ = {{400, {{"days_per_year", json::array({"Ensure this value is less than or equal to 366."})}}},
                      {503, {{"detail", "Service unavailable"}}}};
  }
  tester.tap(find::key("leave-policy-save"));
  ASSERT_TRUE(waitFor(find::key("leave-policy-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Ensure this value is less than or equal to 366.")));
  EXPECT_EQ(tester.one(find::key("leave-policy-days")).node().as<ui::TextField>().controller->text(), "0");
  // Counted after the refusal and before the second save, so the extra read can be put down to the
  // 503.
  const std::size_t readsBefore = sent("GET", "/api/staff/leave-policies/").size();
  tester.tap(find::key("leave-policy-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return sent("GET", "/api/staff/leave-policies/").size() > readsBefore; }));
  EXPECT_TRUE(tester.exists(find::key("leave-policy-days")));
  tester.tap(find::key("leave-policy-save"));
  ASSERT_TRUE(waitFor(find::text("No yearly limit - Unpaid - deducted from pay"))) << shownTexts();
  const auto patched = sent("PATCH", "/api/staff/leave-policies/7/");
  // Refused, unavailable and stored make three; the save with "lots" never reached the server.
  ASSERT_EQ(patched.size(), 3u);
  EXPECT_EQ(json::parse(patched[2].body), json({{"days_per_year", "0.0"}, {"is_paid", false}}));
}

}  // namespace
