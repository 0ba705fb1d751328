// The staff directory and the staff set-up page, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"
#include "support/held_answers.hpp"
#include "support/local_zone.hpp"

#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace {

using namespace app_window;

// Drives the staff pages in a real window against a scripted loopback server, and checks both what
// is on screen and what reached the server. A test registers canned answers or route handlers,
// signs in, sizes the window, goes to a page and works it by click and key. Handlers and test body
// share state through shared_ptr objects guarded by an atomic or a mutex, because a handler can be
// blocked in HeldAnswers while the body goes on pressing keys. The application reads and writes in
// its own time, so a test waits for a visible sign or a recorded request before it asserts, then
// counts requests to show that a write went out once.
json staffRow(int id, const std::string& name, const std::string& status) {
  return {{"id", id},           {"employee_id", "E-" + std::to_string(id)}, {"full_name", name},
          {"email", "m" + std::to_string(id) + "@shop.test"},            {"department_name", "Kitchen"},
          {"position", "Cook"}, {"employment_type", "full_time"},            {"status", status},
          {"hourly_rate", 4.5}, {"commission_rate", 2.5}};
}

// The staff list over the loopback server: counts, invitations and cards at 1280, one column at 500, dark;
// a removal sends DELETE with {"remove_user": true}; the set-up page creates a position without a
// department; Escape closes the dialogs, and the keyboard reaches the filters.
TEST_F(AppWindowTest, TheStaffDirectoryListsRemovesAndSetsUpPositions) {
  run({}, [](AppWindow& app, AccountServer& server) {
    // Grants and answers are set before signInTo, so they are in place for the first reads the
    // signed-in application makes.
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.add_staffprofile"});
    json rows = json::array();
    // Every third member is on leave: ids 3 and 6 give id % 3 == 0 and the other four are active,
    // so the list carries both statuses.
    for (int id = 1; id <= 6; ++id) rows.push_back(staffRow(id, "Member " + std::to_string(id), id % 3 ? "active" : "on_leave"));
    // rows[0] is the member with id 1, whose card, menu and DELETE route the test uses further
    // down.
    rows[0]["full_name"] = "Ann Banda";
    server.answer("/api/staff/staff/", {{"results", rows}});
    server.answer("/api/staff/staff/dashboard/", {{"total_active_staff", 12}, {"clocked_in_today", 5},
                                                   {"pending_leave_requests", 2}, {"pending_payroll_approvals", 1}});
    // json::array keeps this a list of one: the outer braces hold its elements, the next pair
    // makes the object and the innermost are its key and value pairs.
    server.answer("/api/staff/staff/invitations/",
                  json::array({{{"id", 41}, {"name", "New Cook"}, {"email", "cook@shop.test"}}}));
    server.answer("/api/staff/departments/", json::array({{{"id", 7}, {"name", "Kitchen"}, {"code", "KT"}, {"staff_count", 4}}}));
    server.answer("/api/staff/positions/", json::array({{{"id", 9}, {"name", "Cook"}, {"department", 7}, {"department_name", "Kitchen"}}}));
    // The route is for member 1 and 204 says the removal was done. The list answer above is fixed
    // and still holds Ann afterwards, so the test goes by the message and the recorded DELETE, not
    // by a vanished card.
    server.route("DELETE", "/api/staff/staff/1/", [](const httplib::Request&) { return std::pair{204, json::object()}; });
    // Echoes the posted position back with an id added, so the answer agrees with whatever the
    // dialog sent. A body that is not JSON gives a discarded value here instead of a throw from
    // parse.
    server.route("POST", "/api/staff/positions/", [](const httplib::Request& req) {
      json saved = json::parse(req.body, nullptr, false);
      saved["id"] = 10;
      return std::pair{201, saved};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/list");
    ASSERT_TRUE(app.waitFor("Ann Banda")) << "the staff list never showed";
    ASSERT_TRUE(app.waitFor("Active staff"));
    // The number in brackets is the length of the invitations answer, one in this test.
    ASSERT_TRUE(app.waitFor("Pending invitations (1)"));
    app.screenshot("staff_list_1280");
    app.click(find::text("Pending invitations (1)"));
    ASSERT_TRUE(app.waitFor("cook@shop.test"));
    app.screenshot("staff_invitations_open");
    darkAndCompact(app, "staff_list");
    app.click(find::text("Pending invitations (1)"));  // closed again
    app.resize(500, 800);
    app.reveal(find::key("staff-clear-filters").first());
    app.reveal(find::key("staff-card-1").last());
    app.screenshot("staff_list_500");
    app.resize(1280, 720);
    app.settle();
    // The window has just changed size, so the menu button is brought into view before it is
    // clicked.
    app.reveal(find::key("staff-card-menu-1"));

    // Removal: the card's menu, the question, Escape leaves it; then confirmed.
    app.click(find::key("staff-card-menu-1"));
    ASSERT_TRUE(app.waitFor("Remove from business"));
    app.click(find::text("Remove from business"));
    ASSERT_TRUE(app.waitFor("Remove staff member?"));
    app.screenshot("staff_remove_question");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Remove staff member?"); })) << "Escape did not close the question";
    // No method is given, so requests of every kind to member 1 count: leaving the question must
    // send nothing at all, and the later count of one starts from zero.
    EXPECT_TRUE(server.requestsTo("/api/staff/staff/1/").empty());
    app.click(find::key("staff-card-menu-1"));
    ASSERT_TRUE(app.waitFor("Remove from business"));
    app.click(find::text("Remove from business"));
    ASSERT_TRUE(app.waitFor("Remove staff member?"));
    app.click(find::key("staff-remove-confirm"));
    ASSERT_TRUE(app.waitFor("Staff member removed"));
    const auto removals = server.requestsTo("/api/staff/staff/1/");
    // The question was opened twice and confirmed once, so one request is right. The size is
    // asserted rather than expected because removals[0] is read next.
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].method, "DELETE");
    EXPECT_EQ(json::parse(removals[0].body, nullptr, false), json({{"remove_user", true}}));

    // The keyboard reaches the search field from the header.
    bool reached = false;
    // Stops at the first Tab that puts the focus inside the field and gives up after 30, so a
    // focus that goes round without reaching it fails the test instead of looping on.
    for (int i = 0; i < 30 && !reached; ++i) {
      app.press(GDK_KEY_Tab);
      reached = focusInside(app, "staff-search");
    }
    EXPECT_TRUE(reached) << "Tab never reached the search field";

    // The set-up page: a position without a department.
    appRouterOf(app).go("/staff/departments");
    // Made from the department's code and staff_count, KT and 4, so seeing it proves that the
    // departments answer was drawn.
    ASSERT_TRUE(app.waitFor("KT - 4 staff")) << "the set-up page never showed";
    app.screenshot("staff_setup_1280");
    app.click(find::text("Positions"));
    // The position has a department_name but no staff_count in its answer, and the missing count
    // is expected to read as 0.
    ASSERT_TRUE(app.waitFor("Kitchen - 0 staff"));
    app.click(find::key("setup-add"));
    ASSERT_TRUE(app.waitFor("Create Position"));
    app.screenshot("staff_position_dialog");
    // A tap outside does not close this dialog, nor does Escape: Cancel does.
    app.click(find::text("Cancel").last());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Create Position"); }, 3s)) << "Cancel did not close the dialog";
    app.click(find::key("setup-add"));
    ASSERT_TRUE(app.waitFor("Create Position"));
    app.click(find::hint("Name"));
    app.type("Waiter");
    app.click(find::text("Create").last());
    // The page reads and creates positions at one path, so requests other than POST are left out.
    // Each call asks the server's record afresh, which lets the same lambda serve the wait and the
    // count.
    auto posted = [&] {
      std::vector<testsupport::RecordedRequest> found;
      for (const auto& request : server.requestsTo("/api/staff/positions/")) {
        if (request.method == "POST") found.push_back(request);
      }
      return found;
    };
    ASSERT_TRUE(app.spinUntil([&] { return !posted().empty(); }));
    ASSERT_EQ(posted().size(), 1u);
    const auto created = posted().front();
    // The whole body is compared, so department has to be present and null, not left out. The
    // untouched description goes as an empty string and is_active as true.
    EXPECT_EQ(json::parse(created.body, nullptr, false),
              json({{"name", "Waiter"}, {"description", ""}, {"is_active", true}, {"department", nullptr}}));
    darkAndCompact(app, "staff_setup");
  });
}

// Opens the date field's calendar, moves its cursor by `days` and picks that day.
void pickLeaveDay(AppWindow& app, const std::string& field, int days) {
  // A failed ASSERT in a void helper leaves this helper alone, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  app.click(find::key(field));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Select date"); }, 5s)) << "no calendar for " << field;
  // Each Right moves the cursor on from the day the calendar opened at, so with days at 0 nothing
  // is pressed and Return picks that opening day.
  for (int i = 0; i < days; ++i) app.press(GDK_KEY_Right);
  app.press(GDK_KEY_Return);
  // Waits until the calendar has gone, since the caller's next click or key is meant for the
  // dialog beneath it.
  ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Select date"); }, 5s)) << "the calendar stayed";
}

// Opens the leave request dialog and fills it in for Ann Banda (staff 1) for `reason`: from the Monday `weeks`
// weeks ahead (a working day whatever today is); the end's calendar opens on that day and moves as far again.
void requestLeaveForAnn(AppWindow& app, int weeks, const std::string& reason) {
  app.click(find::key("leave-request-new"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-request-staff-1")); })) << "no staff to choose";
  app.click(find::key("leave-request-staff-1"));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a tm of this function's own, where localtime would hand out a buffer shared
  // with other threads of the process.
  localtime_r(&now, &local);
  // tm_wday counts from Sunday as 0, and the added 7 keeps the remainder from going negative. On a
  // Wednesday (3) with weeks at 1 this is (8 - 3) % 7 + 7 = 12 days; on a Sunday 1 + 7 = 8; on a
  // Monday 0 + 7 = 7, a Monday ahead and not today.
  const int toMonday = (1 + 7 - local.tm_wday) % 7 + 7 * weeks;
  ASSERT_NO_FATAL_FAILURE(pickLeaveDay(app, "leave-request-from", toMonday));
  // The distance is counted from the chosen start, not from today. On Wednesday 6 January with
  // weeks at 1 the start is 12 days on, the 18th, and the end 12 more, the 30th.
  ASSERT_NO_FATAL_FAILURE(pickLeaveDay(app, "leave-request-to", toMonday));
  typeInto(app, "leave-request-reason", reason);
}

// A leave request submitted while the server is out of reach: the dialog stays with what was typed and
// says why; once the server is back the same dialog sends it, once.
TEST_F(AppWindowTest, ALeaveRequestSubmittedWhileTheServerIsOutOfReachKeepsItsDialogAndSendsOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    // Counts the POSTs whose handler ran. It is shared by both handlers and the test body, hence
    // atomic, and the shared_ptr copies keep it alive as long as a handler holds one.
    auto made = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/api/staff/leave-requests/", [made](const httplib::Request&) {
      json rows = json::array();
      // The list stays empty until a POST has been handled, so a row on the page proves both that
      // the request arrived and that the list was read after it.
      if (made->load() > 0) {
        rows.push_back({{"id", 50}, {"staff_full_name", "Ann Banda"}, {"leave_type", "annual"}, {"leave_type_display", "Annual leave"},
                        {"start_date", isoDay(-7)}, {"end_date", isoDay(-7)}, {"days_requested", 1}, {"reason", "Family visit"},
                        {"status", "pending"}, {"status_display", "Pending"}});
      }
      return std::pair{200, rows};
    });
    server.route("POST", "/api/staff/leave-requests/", [made](const httplib::Request& req) {
      // Counted on entry, so a request that reaches the server twice would show as 2 at the end
      // even though the list has one fixed row.
      ++*made;
      json saved = json::parse(req.body, nullptr, false);
      saved["id"] = 50;
      saved["status"] = "pending";
      return std::pair{201, saved};
    });
    server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active")})}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/leave-requests");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-request-new")); })) << "the leave page never showed";

    ASSERT_NO_FATAL_FAILURE(requestLeaveForAnn(app, 1, "Family visit"));
    // Cut off after the dialog is filled in, because choosing the employee needs the staff answer;
    // from here the submit has nothing to reach.
    server.setReachable(false);
    app.click(find::key("leave-request-submit"));
    app.waitUntil([&] { return app.shows(find::key("leave-request-failure")); }, "the dialog to say why nothing was recorded");
    app.settle();
    app.screenshot("leave_out_of_reach");
    EXPECT_TRUE(app.shows(find::key("leave-request-submit"))) << "the dialog closed";
    EXPECT_EQ(fieldText(app, "Reason"), "Family visit") << "the typed reason was lost";
    EXPECT_TRUE(app.shows(find::textContaining("Chosen: Ann Banda"))) << "the chosen employee was lost";
    // The handler did not run, so the failure on screen is a request that did not arrive and not
    // one whose answer went missing.
    EXPECT_EQ(made->load(), 0);

    server.setReachable(true);
    app.click(find::key("leave-request-submit"));
    // Accepts the failure text as an end too, so a second refusal ends this wait early and is then
    // caught by the wait for the dialog to close.
    app.waitUntil([&] { return made->load() > 0 || app.shows(find::key("leave-request-failure")); }, "the request to be sent again");
    app.waitUntil([&] { return !app.shows(find::key("leave-request-submit")); }, "the dialog to close");
    // Looked for after the dialog has closed: while it was open, its own reason field held the
    // same words.
    ASSERT_TRUE(app.waitFor("Family visit")) << "the list does not show the request";
    app.settle(server);
    app.screenshot("leave_sent");
    // Read after the application has settled with the server, so a late repeat of the request
    // would be counted as well.
    EXPECT_EQ(made->load(), 1);
  });
}

// Escape and the dialog's `cancel` pressed while its write is held on the server: the dialog (its `save`
// button) stays; once the answer is let go it closes.
void closeWhileOnItsWay(AppWindow& app, testsupport::HeldAnswers& answers, const std::string& cancel, const std::string& save,
                        const std::string& shot) {
  app.press(GDK_KEY_Escape);
  // Remembered instead of asserted on the spot: an ASSERT here would return with the answer still
  // held and leave the server's handler waiting.
  bool stayed = app.shows(find::key(save));
  // Cancel is pressed when Escape left the dialog standing; if it has gone there is no button to
  // click, and stayed is already false.
  if (stayed) {
    app.click(find::key(cancel));
    stayed = app.shows(find::key(save));
  }
  app.screenshot(shot + "_on_its_way");
  // Let go before the assertion below, so that the handler can finish whichever way the test goes.
  answers.hold(false);
  ASSERT_TRUE(stayed) << "the dialog closed while its write was on its way";
  // The other half of the rule: the presses were ignored while the write was out, yet the dialog
  // must close by itself once the answer comes.
  app.waitUntil([&] { return !app.shows(find::key(save)); }, "the dialog to close once answered");
}

// A manager's leave week: a request made for Ann while its answer is on its way keeps its dialog (Escape
// and Cancel do nothing until the server answered), one request approved, another declined with a reason,
// and a policy's days changed the same way; the server holds each write once, as the manager made it.
TEST_F(AppWindowTest, AManagersLeaveWeekKeepsEachDialogUntilItsWriteIsAnswered) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    // What the server holds for this test. It sits behind a shared_ptr because the handlers keep
    // copies that they use after being registered.
    struct Held {
      // Guards requests, policy and policyChanges, which the handlers change while the page's
      // reads and the test body look at them.
      std::mutex lock;
      std::vector<json> requests;
      json policy{{"id", 3}, {"leave_type", "annual"}, {"leave_type_display", "Annual leave"}, {"days_per_year", 18},
                  {"is_paid", true}, {"is_active", true}};
      int policyChanges = 0;
    };
    auto held = std::make_shared<Held>();
    auto answers = std::make_shared<testsupport::HeldAnswers>();
    // Requests 50 and 51 take places 0 and 1 in the vector, and a posted one is appended behind
    // them. The checks at the end rely on that order.
    for (int id : {50, 51}) {
      held->requests.push_back({{"id", id}, {"staff_full_name", id == 50 ? "Ann Banda" : "Bo Tembo"}, {"leave_type", "annual"},
                                {"leave_type_display", "Annual leave"}, {"start_date", isoDay(7)}, {"end_date", isoDay(8)},
                                {"days_requested", 2}, {"reason", id == 50 ? "Wedding" : "Trip"}, {"status", "pending"},
                                {"status_display", "Pending"}, {"rejection_reason", ""}});
    }
    server.route("GET", "/api/staff/leave-requests/", [held](const httplib::Request&) {
      std::lock_guard guard(held->lock);
      return std::pair{200, json(held->requests)};
    });
    server.route("POST", "/api/staff/leave-requests/", [held, answers](const httplib::Request& req) {
      // Waits before taking the lock. With the lock held during the wait, every read of the list
      // would be blocked until the answer was let go.
      answers->waitWhileHeld();
      // Starts from what the dialog sent and adds the fields a server would fill in, so staff and
      // reason in the stored row are the dialog's own and can be checked later.
      json saved = json::parse(req.body, nullptr, false);
      std::lock_guard guard(held->lock);
      saved["id"] = 52;
      saved["staff_full_name"] = "Ann Banda";
      saved["status"] = "pending";
      held->requests.push_back(saved);
      return std::pair{201, saved};
    });
    // Shared by approve and reject: finds the row by id, sets its status and reason under the
    // lock, and answers 200. An id that is not in the list changes nothing and still gets 200.
    auto decide = [held](int id, const std::string& status, const std::string& reason) {
      std::lock_guard guard(held->lock);
      for (json& row : held->requests) {
        if (row["id"] != id) continue;
        row["status"] = status;
        row["rejection_reason"] = reason;
      }
      return std::pair{200, json{{"message", "ok"}}};
    };
    server.route("POST", "/api/staff/leave-requests/50/approve/", [decide](const httplib::Request&) { return decide(50, "approved", ""); });
    // The reason is taken from the body, so what is stored shows what the dialog sent; a JSON
    // object without one is stored as an empty string.
    server.route("POST", "/api/staff/leave-requests/51/reject/", [decide](const httplib::Request& req) {
      return decide(51, "rejected", json::parse(req.body, nullptr, false).value("reason", ""));
    });
    server.route("GET", "/api/staff/leave-policies/", [held](const httplib::Request&) {
      std::lock_guard guard(held->lock);
      return std::pair{200, json::array({held->policy})};
    });
    // Held in the same way as the POST, and the wait again comes before the lock so that the
    // policies can still be read meanwhile.
    server.route("PATCH", "/api/staff/leave-policies/3/", [held, answers](const httplib::Request& req) {
      answers->waitWhileHeld();
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard guard(held->lock);
      ++held->policyChanges;
      // The default is text, so value reads the days as a string and throws if they come as a JSON
      // number. The dialog is therefore expected to send \"21.0\", which stod turns into 21.
      held->policy["days_per_year"] = std::stod(body.value("days_per_year", "0"));
      return std::pair{200, held->policy};
    });
    server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active")})}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/leave-requests");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Bo Tembo"); })) << "the requests never showed";

    // A request whose answer is on its way: the dialog stays, whatever the manager presses, until it came.
    ASSERT_NO_FATAL_FAILURE(requestLeaveForAnn(app, 2, "Clinic visit"));
    // Held after the form is filled in and just before the submit. Only the POST and PATCH
    // handlers wait on it, so reads still answer.
    answers->hold(true);
    app.click(find::key("leave-request-submit"));
    // The write must be on its way before Escape is pressed; earlier, the dialog would have had
    // nothing to wait for and could rightly close.
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/staff/leave-requests/").empty(); }, "the request to be sent");
    ASSERT_NO_FATAL_FAILURE(closeWhileOnItsWay(app, *answers, "leave-request-cancel", "leave-request-submit", "leave_week_request"));
    ASSERT_TRUE(app.waitFor("Clinic visit")) << "the list does not show the request";
    // Looked for straight after the list shows the row, as the message belongs to the write just
    // answered.
    EXPECT_TRUE(app.shows("Leave request sent for review")) << "the recorded request was not said";

    // One approved, one declined with the manager's reason.
    app.click(find::key("leave-approve-50"));
    // The button going is the sign used here, since a request that is no longer pending has
    // nothing left to approve.
    app.waitUntil([&] { return !app.shows(find::key("leave-approve-50")); }, "the approval to show");
    app.click(find::key("leave-decline-51"));
    // The question names the person, which shows that the button of row 51 opened it and not that
    // of another row.
    ASSERT_TRUE(app.waitFor("Decline Bo Tembo's leave?"));
    typeInto(app, "leave-reason", "Stocktake week");
    app.click(find::key("leave-reason-confirm"));
    app.waitUntil([&] { return !app.shows(find::key("leave-decline-51")); }, "the decline to leave the requests to review");
    EXPECT_TRUE(app.shows("Leave declined"));
    app.settle(server);
    app.screenshot("leave_week_decided");

    // A policy's days changed, held on its way the same way.
    app.click(find::text("Policies").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-policy-edit-3")); })) << "the policies never showed";
    app.click(find::key("leave-policy-edit-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-policy-days")); })) << "no policy dialog";
    replaceIn(app, "leave-policy-days", "21");
    // closeWhileOnItsWay let the earlier answer go, so the hold has to be set again for this
    // write.
    answers->hold(true);
    app.click(find::key("leave-policy-save"));
    app.waitUntil([&] { return !server.requestsTo("PATCH", "/api/staff/leave-policies/3/").empty(); }, "the change to be sent");
    ASSERT_NO_FATAL_FAILURE(closeWhileOnItsWay(app, *answers, "leave-policy-cancel", "leave-policy-save", "leave_week_policy"));
    // Lets outstanding requests finish, so the counts below take in any repeat that was still
    // under way.
    app.settle(server);

    EXPECT_EQ(server.requestsTo("POST", "/api/staff/leave-requests/").size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", "/api/staff/leave-requests/50/approve/").size(), 1u);
    const auto declines = server.requestsTo("POST", "/api/staff/leave-requests/51/reject/");
    ASSERT_EQ(declines.size(), 1u);
    EXPECT_EQ(json::parse(declines.front().body, nullptr, false), json({{"reason", "Stocktake week"}}));
    // Held to the end of the callback, since the server's state is now read directly and not
    // through a handler.
    std::lock_guard guard(held->lock);
    // Two seeded requests and one posted make three. Asserted, because the lines below index up to
    // 2.
    ASSERT_EQ(held->requests.size(), 3u) << "the server does not hold the one new request";
    EXPECT_EQ(held->requests[0]["status"], "approved");
    EXPECT_EQ(held->requests[1]["status"], "rejected");
    EXPECT_EQ(held->requests[1]["rejection_reason"], "Stocktake week");
    EXPECT_EQ(held->requests[2]["reason"], "Clinic visit");
    // Comes from the posted body alone, as the handler does not set staff: it shows that choosing
    // Ann in the dialog sent her id.
    EXPECT_EQ(held->requests[2]["staff"], 1);
    const auto changes = server.requestsTo("PATCH", "/api/staff/leave-policies/3/");
    ASSERT_EQ(changes.size(), 1u);
    // The typed 21 goes as the text \"21.0\", and is_paid goes along although it was not changed.
    EXPECT_EQ(json::parse(changes.front().body, nullptr, false), json({{"days_per_year", "21.0"}, {"is_paid", true}}));
    EXPECT_EQ(held->policyChanges, 1);
  });
}

// A refused shift and a refused advance are said inside their dialogs with the server's text, in sight and
// whole, wide and at 420, light and dark; what was typed stays.
TEST_F(AppWindowTest, ARefusedShiftAndAdvanceAreSaidInsideTheirDialogs) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active")})}});
    server.answer("/api/staff/scheduled-shifts/", json::array());
    server.answer("/api/staff/shift-templates/", json::array());
    server.answer("/api/staff/salary-advances/", json::array());
    // Each refusal is a 400 with its reason in detail. The handler stores nothing, so the page has
    // the server's text and no new row to show.
    server.route("POST", "/api/staff/scheduled-shifts/", [](const httplib::Request&) {
      return std::pair{400, json{{"detail", "Ann Banda already has a shift that day."}}};
    });
    server.route("POST", "/api/staff/salary-advances/", [](const httplib::Request&) {
      return std::pair{400, json{{"detail", "Ann Banda already has an advance being repaid."}}};
    });
    // Takes the open dialog down to 420 wide and back to 1280, with a picture on the way. Ending
    // at the wide size matters, as the steps after it expect the wide page.
    auto compactLight = [&](const std::string& page) {
      app.resize(420, 820);
      app.settle();
      app.screenshot(page + "_compact_light");
      app.resize(1280, 720);
      app.settle();
    };
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/shifts");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("shifts-schedule")); })) << "the shifts page never showed";
    app.click(find::key("shifts-schedule"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("shift-staff")); })) << "the dialog never opened";
    app.click(find::key("shift-staff").first());
    ASSERT_TRUE(app.waitFor("Ann Banda")) << "no staff to choose";
    // The last match is taken because the same name may stand in more than one place once the
    // choices are open.
    app.click(find::text("Ann Banda").last());
    app.settle();
    typeInto(app, "shift-start", "09:00");
    typeInto(app, "shift-end", "13:00");
    app.click(find::key("shift-create"));
    app.waitUntil([&] { return app.shows(find::key("shift-failure")); }, "the refusal said in the dialog");
    EXPECT_TRUE(app.shows(find::text("Ann Banda already has a shift that day."))) << "not the server's text";
    // Seeing the text is not enough, as shows could find it where nobody would see it; this checks
    // that the message is in view.
    expectSaidInView(app, "shift-failure", "shift_refused");
    compactLight("shift_refused");
    // Read after the window went narrow and wide again, so the typed time has to outlast the
    // refusal and both changes of size.
    EXPECT_EQ(keyedFieldText(app, "shift-start"), "09:00") << "the typed start was lost";
    app.click(find::key("shift-cancel"));
    app.waitUntil([&] { return !app.shows(find::key("shift-create")); }, "the dialog to close");

    appRouterOf(app).go("/staff/payroll?tab=advances");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payroll-new-advance")); })) << "the advances never showed";
    app.click(find::key("payroll-new-advance"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("advance-staff-1")); })) << "no staff to choose";
    app.click(find::key("advance-staff-1"));
    typeInto(app, "advance-amount", "900");
    app.click(find::key("advance-save"));
    app.waitUntil([&] { return app.shows(find::key("advance-failure")); }, "the refusal said in the dialog");
    EXPECT_TRUE(app.shows(find::text("Ann Banda already has an advance being repaid."))) << "not the server's text";
    expectSaidInView(app, "advance-failure", "advance_refused");
    compactLight("advance_refused");
    // The amount is compared as typed, \"900\", so a refusal may neither clear the field nor write
    // it differently.
    EXPECT_EQ(keyedFieldText(app, "advance-amount"), "900") << "the typed amount was lost";
  });
}

// Pending leave at "/staff/leave-requests", light and dark, wide and compact, where each request's name and
// buttons stay whole; the decline's question left with Escape sends nothing; an approval whose answer is lost
// says it may have been recorded and reads the list again, and the server holds one approval.
// The advances tab under its floating button, scrolled to its end: the last card ends just above the button,
// the scroll view keeping the button's room once (no hand room of the tab's own besides), at 1280x720 and
// 420 wide.
TEST_F(AppWindowTest, TheAdvancesTabEndsJustAboveItsFloatingButton) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active")})}});
    json advances = json::array();
    // Sixteen advances, enough to run past the window's height, with advance-16 as the last card
    // that is measured.
    for (int id = 1; id <= 16; ++id) {
      advances.push_back({{"id", id}, {"staff_name", "Ann Banda"}, {"kind", "advance"}, {"kind_display", "Salary advance"},
                          {"reference", "SA-" + std::to_string(id)}, {"amount", "200.00"}, {"status", "requested"}});
    }
    server.answer("/api/staff/salary-advances/", advances);
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll?tab=advances");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payroll-new-advance")) && app.shows(find::key("advance-1")); }, 10s))
        << "the advances never showed";
    // Looks the scroll views up again on each call, so no element pointer is kept while the window
    // changes size and the list is built anew.
    const auto toEnd = [&] {
      for (ui::Element* element : app.all(find::type<ui::Scroll>().inside(find::key("advances-list")))) {
        auto* scroll = dynamic_cast<ui::ScrollElement*>(element);
        // A view whose content fits has a maxOffset of 0 and is passed over; the others go to
        // their end.
        if (scroll && scroll->maxOffset().y > 0) scroll->scrollTo({0, scroll->maxOffset().y});
      }
    };
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{420, 800}}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      app.resize(width, height);
      // Scrolls on every poll and not just once, so the wait also holds when the end moves on as
      // the list is laid out.
      ASSERT_TRUE(app.spinUntil([&] {
        toEnd();
        return !app.all(find::key("advance-16")).empty();
      }, 10s)) << "the last advance never showed";
      app.settle();
      // Once the last card is there the end may lie further down than at the last scroll, so it is
      // sought again and left to settle before anything is measured.
      toEnd();
      app.settle();
      const ui::Rect card = app.all(find::key("advance-16")).front()->globalRect();
      const ui::Rect fab = app.all(find::key("payroll-new-advance")).front()->globalRect();
      // Touching is allowed: a card whose bottom equals the button's top passes, and one a pixel
      // lower would lie under it.
      EXPECT_LE(card.bottom(), fab.y) << "the last card ends under the button";
      // Together with the line above this keeps the gap from 0 to just under 48, so room kept
      // twice shows up as a gap that is too wide.
      EXPECT_LT(fab.y - card.bottom(), 48) << "room for the button is kept twice below the last card";
      app.screenshot("payroll_advances_end_" + std::to_string(width));
    }
    app.resize(1280, 720);
  });
}

// The approval reaches the server but its answer does not come back. The flag is set by the
// handler that loses the answer, so the page can learn of the approval just by reading the list
// again. Before that, the same page is checked at the narrow width and a question is left with
// Escape.
TEST_F(AppWindowTest, ALeaveApprovalWhoseAnswerIsLostIsReadBackAndRecordedOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    auto approved = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/staff/leave-requests/", [approved](const httplib::Request&) {
      json rows = json::array();
      for (int id : {50, 51}) {
        // Request 50 follows the flag, while 51 stays pending throughout and keeps its two buttons
        // for the layout checks.
        const bool done = id == 50 && approved->load();
        rows.push_back({{"id", id}, {"staff_full_name", id == 50 ? "Ann Banda" : "Chikondi Mwale-Phiri"}, {"leave_type", "annual"},
                        {"leave_type_display", "Annual leave"}, {"start_date", isoDay(-7)}, {"end_date", isoDay(-9)},
                        {"days_requested", 3}, {"reason", "Family visit to the lake for the long weekend"},
                        {"status", done ? "approved" : "pending"}, {"status_display", done ? "Approved" : "Pending"}});
      }
      return std::pair{200, rows};
    });
    server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active")})}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/leave-requests");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Chikondi Mwale-Phiri"); })) << "the requests never showed";
    app.settle(server);
    darkAndCompact(app, "leave_requests");
    app.resize(420, 820);
    app.settle(server);
    for (const char* key : {"leave-approve-51", "leave-decline-51"}) {
      app.reveal(find::key(key));
      // globalRect is in window coordinates, so a right edge past 420 would be cut off by a window
      // of that width.
      EXPECT_LE(app.all(find::key(key)).front()->globalRect().right(), 420) << key << " is cut off at the compact width";
    }
    // Compared with an empty list instead of tested for emptiness, so that a failure prints the
    // texts that were cut.
    EXPECT_EQ(cutShortTexts(app, "leave-request-51"), std::vector<std::string>{}) << "texts cut short at the compact width";
    app.screenshot("leave_requests_compact");
    app.resize(1280, 720);
    app.settle(server);

    app.click(find::key("leave-decline-51"));
    ASSERT_TRUE(app.waitFor("Decline Chikondi Mwale-Phiri's leave?"));
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Decline Chikondi Mwale-Phiri's leave?"); }, 5s)) << "Escape left the question";
    // The question has closed by now, so a decline sent by Escape would be in the server's record.
    EXPECT_TRUE(server.requestsTo("POST", "/api/staff/leave-requests/51/reject/").empty()) << "Escape sent a decline";

    const std::string path = "/api/staff/leave-requests/50/approve/";
    // What the server does although nobody hears of it: the approval is stored, and the next read
    // of the list shows it.
    auto take = [approved](const httplib::Request&) { approved->store(true); };
    server.loseAnswers("POST", path, take);
    app.click(find::key("leave-approve-50"));
    app.waitUntil([&] { return !server.requestsTo("POST", path).empty(); }, "the approval to be sent");
    app.settle(server);
    app.screenshot("leave_approval_lost");
    // The message is meant and not the row: the row's own status reads \"Approved\", so this text
    // would have to come from the page reporting success.
    EXPECT_FALSE(app.shows("Leave approved")) << "an approval without an answer was reported done";
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded"))) << "an approval the server may hold is called failed";
    // The server holds the approval: the list read again shows it, with no second press.
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("leave-approve-50")); }, 10s))
        << "the list was not read again after the lost answer";
    app.settle(server);
    app.screenshot("leave_approved");
    // Counted after the list has been read again, so a silent second sending would show as 2.
    EXPECT_EQ(server.requestsTo("POST", path).size(), 1u) << "the approval was sent again";
  });
}

// The leave requests, opened at 1280 by a manager of acme Ltd whose staff is Ann Banda, once request 50 shows
// its approval.
void openLeaveRequestsOfAnn(AppWindow& app, AccountServer& server) {
  // The caller has to register the leave requests beforehand: this helper answers just the staff
  // list, and its wait needs request 50 to be pending.
  server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active")})}});
  signInTo(app, "acme Ltd");
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/staff/leave-requests");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-approve-50")); })) << "the requests never showed";
  // Lets the opening reads finish, so that a read seen later belongs to the step under test.
  app.settle(server);
}

// A leave request another manager decided meanwhile: the approval is refused with a 409, its own text is
// said, and the list is read again, so the request shows as the server holds it with nothing left to press.
TEST_F(AppWindowTest, ALeaveApprovalRefusedAsAlreadyDecidedShowsTheRequestAsTheServerHoldsIt) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    // Starts false for the opening read and is set by the refused approval, so any read after the
    // refusal shows the other manager's decision.
    auto decided = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/staff/leave-requests/", [decided](const httplib::Request&) {
      const bool done = decided->load();
      return std::pair{200, json::array({{{"id", 50}, {"staff_full_name", "Ann Banda"}, {"leave_type", "annual"},
                                          {"leave_type_display", "Annual leave"}, {"start_date", isoDay(-7)},
                                          {"end_date", isoDay(-9)}, {"days_requested", 3}, {"reason", "Family visit"},
                                          {"status", done ? "rejected" : "pending"},
                                          {"status_display", done ? "Rejected" : "Pending"}}})};
    });
    server.route("POST", "/api/staff/leave-requests/50/approve/", [decided](const httplib::Request&) {
      decided->store(true);  // declined on another device just before
      return std::pair{409, json{{"detail", "This leave request was already decided."}}};
    });
    ASSERT_NO_FATAL_FAILURE(openLeaveRequestsOfAnn(app, server));
    app.click(find::key("leave-approve-50"));
    // The server's detail has to appear word for word, which a general message about a failed
    // approval would not satisfy.
    app.waitUntil([&] { return app.shows("This leave request was already decided."); }, "the refusal's own text");
    // Nothing is pressed in between, so the button can go only if the page read the list again by
    // itself.
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("leave-approve-50")); }, 10s))
        << "the list was not read again after the refusal";
    app.settle(server);
    app.screenshot("leave_approval_conflict");
    // A 409 is a final answer, so one request is right; a second would mean that the refusal was
    // tried again.
    EXPECT_EQ(server.requestsTo("POST", "/api/staff/leave-requests/50/approve/").size(), 1u);
  });
}

// A manager's decisions in a business that writes "1 234,50", answered with a success other than 200 (an
// approval answered 204 without a body, a decline 201): each is said as done, once, and nothing is sent again;
// a policy's days typed "1,5" go to the server as 1.5.
TEST_F(AppWindowTest, LeaveDecisionsAnsweredWithAnotherSuccessAreSaidAsDone) {
  run({}, [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    server.grantAlso({"view_staffprofile", "manage_staff"});
    // Decisions by request id. A request without an entry is pending, so the empty map gives two
    // requests to decide.
    auto decided = std::make_shared<std::map<int, std::string>>();
    // One lock for both the decisions and the policy below, taken by each handler that touches
    // either.
    auto lock = std::make_shared<std::mutex>();
    server.route("GET", "/api/staff/leave-requests/", [decided, lock](const httplib::Request&) {
      std::lock_guard guard(*lock);
      json rows = json::array();
      for (int id : {50, 51}) {
        const std::string status = decided->contains(id) ? decided->at(id) : "pending";
        rows.push_back({{"id", id}, {"staff_full_name", id == 50 ? "Ann Banda" : "Bo Tembo"}, {"leave_type", "annual"},
                        {"leave_type_display", "Annual leave"}, {"start_date", isoDay(8)}, {"end_date", isoDay(7)},
                        {"days_requested", 2}, {"reason", "Trip"}, {"status", status}, {"status_display", status}});
      }
      return std::pair{200, rows};
    });
    server.route("POST", "/api/staff/leave-requests/50/approve/", [decided, lock](const httplib::Request&) {
      std::lock_guard guard(*lock);
      (*decided)[50] = "approved";
      // A null json stands for the missing body, so the page cannot lean on reading anything from
      // this answer.
      return std::pair{204, json()};
    });
    server.route("POST", "/api/staff/leave-requests/51/reject/", [decided, lock](const httplib::Request&) {
      std::lock_guard guard(*lock);
      (*decided)[51] = "rejected";
      // Has a detail although it is a success, so a page that takes detail as the sign of a
      // refusal would get this wrong.
      return std::pair{201, json{{"detail", "Declined."}}};
    });
    auto policy = std::make_shared<json>(json{{"id", 3}, {"leave_type", "annual"}, {"leave_type_display", "Annual leave"},
                                              {"days_per_year", 18}, {"is_paid", true}, {"is_active", true}});
    server.route("GET", "/api/staff/leave-policies/", [policy, lock](const httplib::Request&) {
      std::lock_guard guard(*lock);
      return std::pair{200, json::array({*policy})};
    });
    server.route("PATCH", "/api/staff/leave-policies/3/", [policy, lock](const httplib::Request& req) {
      std::lock_guard guard(*lock);
      (*policy)["days_per_year"] = std::stod(json::parse(req.body, nullptr, false).value("days_per_year", "0"));
      return std::pair{200, *policy};
    });
    ASSERT_NO_FATAL_FAILURE(openLeaveRequestsOfAnn(app, server));

    app.click(find::key("leave-approve-50"));
    // Waits for either outcome, so a wrong one ends the wait at once and is named by the check
    // below the screenshot.
    app.waitUntil([&] { return app.shows("Leave approved") || app.shows("Approval failed"); }, "the approval's outcome");
    app.screenshot("leave_approved_204");
    EXPECT_TRUE(app.shows("Leave approved")) << "an approval answered 204 was said as failed";
    app.waitUntil([&] { return !app.shows(find::key("leave-approve-50")); }, "the approval to show");

    app.click(find::key("leave-decline-51"));
    ASSERT_TRUE(app.waitFor("Decline Bo Tembo's leave?"));
    typeInto(app, "leave-reason", "Stocktake week");
    app.click(find::key("leave-reason-confirm"));
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/staff/leave-requests/51/reject/").empty(); }, "the decline to be sent");
    // The request being sent does not mean that it was answered; after this the dialog should have
    // closed, and the checks below are for things that must be absent.
    app.settle(server);
    app.screenshot("leave_declined_201");
    EXPECT_FALSE(app.shows("Decline Bo Tembo's leave?")) << "a decline answered 201 kept its dialog as refused";
    EXPECT_FALSE(app.shows(find::textContaining("not confirmed"))) << "a decline answered 201 was said as unconfirmed";
    app.waitUntil([&] { return !app.shows(find::key("leave-decline-51")); }, "the decline to show");

    // The policy's days typed as the business writes them.
    app.click(find::text("Policies").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-policy-edit-3")); })) << "the policies never showed";
    app.click(find::key("leave-policy-edit-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-policy-days")); })) << "no policy dialog";
    // The comma is the decimal sign of this business: \"1,5\" has to go out as \"1.5\", neither
    // unchanged nor as 15.
    replaceIn(app, "leave-policy-days", "1,5");
    app.click(find::key("leave-policy-save"));
    app.waitUntil([&] { return !server.requestsTo("PATCH", "/api/staff/leave-policies/3/").empty(); }, "the change to be sent");
    app.settle(server);
    app.screenshot("leave_policy_comma");

    EXPECT_EQ(server.requestsTo("POST", "/api/staff/leave-requests/50/approve/").size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", "/api/staff/leave-requests/51/reject/").size(), 1u);
    const auto changes = server.requestsTo("PATCH", "/api/staff/leave-policies/3/");
    ASSERT_EQ(changes.size(), 1u);
    // Looks at days_per_year alone and expects text, in the same form in which the other policy
    // test sends \"21.0\".
    EXPECT_EQ(json::parse(changes.front().body, nullptr, false)["days_per_year"], "1.5");
  });
}

// ---- a switch of business and a sign-out from inside the HR pages ----

// Each business's own HR records, told apart by the schema each read is sent under: acme's Ann Banda and
// shop's Bo Tembo, with their leave and attendance, and each business's pay run.
void serveHrOfTwoBusinesses(AccountServer& server) {
  server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod"});
  // Any schema other than acme counts as shop, a missing header included, as get_header_value then
  // gives an empty string. The header is compared on every request, so the handlers keep no state
  // of their own.
  const auto acme = [](const httplib::Request& request) { return request.get_header_value("X-Tenant-Schema") == "acme"; };
  const auto person = [acme](const httplib::Request& request) { return std::string(acme(request) ? "Ann Banda" : "Bo Tembo"); };
  // The pair's types are written out because a braced json value gives the compiler nothing to
  // deduce them from.
  server.route("GET", "/api/staff/staff/", [person](const httplib::Request& request) {
    return std::pair<int, json>{200, {{"results", json::array({staffRow(1, person(request), "active")})}}};
  });
  // Both businesses have a member 1, so the same address stands for Ann or for Bo. A record kept
  // by its id alone across the switch would show the wrong name.
  server.route("GET", "/api/staff/staff/1/", [person](const httplib::Request& request) {
    return std::pair<int, json>{200, staffRow(1, person(request), "active")};
  });
  server.route("GET", "/api/staff/leave-requests/", [acme, person](const httplib::Request& request) {
    // The ids agree between the businesses and the texts differ, so the reason on screen tells
    // whose request was read.
    return std::pair<int, json>{
        200, json::array({{{"id", 50}, {"staff", 1}, {"staff_full_name", person(request)}, {"leave_type", "annual"},
                           {"leave_type_display", "Annual leave"}, {"start_date", isoDay(-7)}, {"end_date", isoDay(-7)},
                           {"days_requested", 1}, {"reason", acme(request) ? "Family visit" : "Wedding trip"},
                           {"status", "pending"}, {"status_display", "Pending"}}})};
  });
  server.route("GET", "/api/staff/attendance/", [person](const httplib::Request& request) {
    return std::pair<int, json>{
        200, {{"results", json::array({{{"id", 60}, {"staff", 1}, {"staff_name", person(request)},
                                        {"staff_full_name", person(request)}, {"clock_in", isoDay(0) + "T08:00:00Z"},
                                        {"status", "clocked_in"}, {"status_display", "Clocked in"}}})}}};
  });
  server.route("GET", "/api/staff/pay-runs/", [acme](const httplib::Request& request) {
    // Keeps year and month and sets the day: 2027-01-15 gives \"2027-01-\" and so 2027-01-28, and
    // the period starts on 2027-01-01. Every month has a 28th, so the date is valid whenever the
    // test runs.
    const std::string end = isoDay(0).substr(0, 8) + "28";
    return std::pair<int, json>{
        200, {{"results", json::array({{{"id", 1}, {"reference", acme(request) ? "PR-ACME-1" : "PR-SHOP-1"},
                                        {"name", acme(request) ? "Acme payroll" : "Shop payroll"},
                                        {"period_start", end.substr(0, 8) + "01"}, {"period_end", end}, {"pay_date", end},
                                        {"status", "draft"}, {"staff_count", 1}, {"gross_total", 100}, {"net_total", 80}}})}}};
  });
}

// From inside each page: a switch to shop shows shop's records only, and after signing out and in again
// acme's page shows none of shop's.
void walkHrPages(AppWindow& app, AccountServer& server,
                 const std::vector<std::tuple<std::string, std::string, std::string, std::string>>& pages) {
  for (const auto& [route, page, acmeText, shopText] : pages) {
    // Adds the route to each failure message, since all pages go through the same lines.
    SCOPED_TRACE(route);
    switchAwayAndSignOut(app, server, route, page, acmeText, shopText);
    // A failed ASSERT inside switchAwayAndSignOut returns from that helper alone, so it is checked
    // here before the walk goes on from a wrong page.
    if (::testing::Test::HasFatalFailure()) return;
    chooseFromAccountMenu(app, "Log out");
    // Ends each round at the sign-in page, which is where the next page's round starts from.
    ASSERT_TRUE(app.waitFor(kSignIn));
  }
}

// A member's pay typed as a comma business writes it ("1 250,5") goes as 1250.5; an edit answered 503 and an
// exit whose answer is lost each say in their dialog that they may have been recorded, keep what was typed
// and read the member again, so the page shows what the server holds. Dark and compact.
TEST_F(AppWindowTest, AMembersPayAndExitWhoseOutcomeIsUnknownSayItMayHaveBeenRecorded) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_staffprofile"});
    server.answer("/api/tenant-config/currencies/get-default/",
                  {{"id", 1}, {"iso_code", "MWK"}, {"name", "Kwacha"}, {"symbol", "MK"}, {"decimal_places", 2},
                   {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
    // The one record behind the member's page. The PATCH and the lost exit both write into it, so
    // a read after either shows what was stored.
    auto member = std::make_shared<json>(json{{"id", 1}, {"employee_id", "E-1"}, {"full_name", "Ann Banda"},
                                              {"status", "active"}, {"pay_type", "salary"}, {"pay_frequency", "monthly"},
                                              {"salary", "900.00"}});
    auto mutex = std::make_shared<std::mutex>();
    server.route("GET", "/api/staff/staff/1/", [member, mutex](const httplib::Request&) {
      std::lock_guard lock(*mutex);
      return std::pair{200, *member};
    });
    // Counts the edits, so the handler can fail the first and carry out the next.
    auto patches = std::make_shared<std::atomic<int>>(0);
    server.route("PATCH", "/api/staff/staff/1/", [member, mutex, patches](const httplib::Request& req) {
      // fetch_add gives the count before adding, so the first PATCH sees 0 and gets a 503 without
      // touching the member; the second sees 1 and is stored.
      if (patches->fetch_add(1) == 0) return std::pair{503, json{{"detail", "Service unavailable"}}};
      std::lock_guard lock(*mutex);
      // update merges the sent fields into the record and leaves the others, as an edit of some
      // fields should.
      member->update(json::parse(req.body, nullptr, false));
      return std::pair{200, *member};
    });
    server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active")})}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/1");
    ASSERT_TRUE(app.waitFor("Ann Banda")) << "the member never showed";
    app.settle(server);
    // Counts the member's reads so far. Taken before a press and compared after it, it shows that
    // the page read again because of that press.
    auto reads = [&] { return server.requestsTo("GET", "/api/staff/staff/1/").size(); };

    app.click(find::text("Edit details"));
    ASSERT_TRUE(app.waitFor("Edit staff profile"));
    // The server's \"900.00\" is shown with the business's comma, so the field opens in the form
    // it is expected to be typed in.
    EXPECT_EQ(keyedFieldText(app, "staff-edit-salary"), "900,00");
    replaceIn(app, "staff-edit-salary", "1 250,5");
    // Taken before the save, since the read that follows the failure could come before a later
    // line had counted.
    std::size_t before = reads();
    app.click(find::key("staff-edit-save"));
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the edit answered 503 to say it may have been recorded");
    // After a 503 nobody knows whether the edit was stored, so the server's text must not be shown
    // as a plain refusal.
    EXPECT_FALSE(app.shows("Service unavailable"));
    EXPECT_EQ(keyedFieldText(app, "staff-edit-salary"), "1 250,5") << "the typed pay was lost";
    app.waitUntil([&] { return reads() > before; }, "the member to be read again");
    expectSaidInView(app, "staff-edit-failure", "staff_edit_503");
    // The same entry is sent again without being retyped, and this time the handler stores it.
    app.click(find::key("staff-edit-save"));
    app.waitUntil([&] { return app.shows("Staff profile updated"); }, "the edit to be saved");
    const auto patched = server.requestsTo("PATCH", "/api/staff/staff/1/");
    ASSERT_EQ(patched.size(), 2u);
    // Only the pay goes, as the one field that was changed, and as a number: \"1 250,5\" loses its
    // space and its comma becomes a point.
    EXPECT_EQ(json::parse(patched[1].body, nullptr, false), json({{"salary", 1250.5}}));

    const std::string exit = "/api/staff/staff/1/update_status/";
    // Stores the exit as sent, so the member read again is the terminated one although the dialog
    // got no answer.
    server.loseAnswers("POST", exit, [member, mutex](const httplib::Request& req) {
      std::lock_guard lock(*mutex);
      member->update(json::parse(req.body, nullptr, false));
    });
    app.click(find::text("Change status"));
    ASSERT_TRUE(app.waitFor("Change staff status"));
    app.click(find::key("staff-status-choice").first());
    app.click(find::text("Terminated").last());
    // The reason field is waited for after Terminated is chosen, so nothing is typed before it is
    // there.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("staff-status-reason")); }));
    typeInto(app, "staff-status-reason", "Moved away");
    // Counted anew: the edit above has added reads, and an old number would let the wait pass at
    // once.
    before = reads();
    app.click(find::key("staff-status-update"));
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the lost exit to say it may have been recorded");
    EXPECT_EQ(keyedFieldText(app, "staff-status-reason"), "Moved away") << "the reason was lost";
    app.waitUntil([&] { return reads() > before; }, "the member to be read again");
    app.screenshot("staff_exit_lost");
    // One exit is expected although its answer was lost: the dialog says what may have happened
    // and does not send again by itself.
    const auto exits = server.requestsTo("POST", exit);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(json::parse(exits[0].body, nullptr, false), json({{"status", "terminated"}, {"termination_reason", "Moved away"}}));
  });
}

// A member removed from their page while the line drops on the answer's way back: the server removed them,
// so the member read again is not found. The removal is said as done and the page goes back to the list,
// which no longer shows them, rather than the page of a member who is gone; one DELETE reached the server.
TEST_F(AppWindowTest, AMemberRemovedWhoseAnswerWasLostIsSaidRemovedAndTheirPageLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.add_staffprofile"});
    // One flag behind the member, the list and the DELETE, so the three cannot disagree about
    // whether Ann is still there.
    auto removed = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/staff/staff/1/", [removed](const httplib::Request&) {
      // Both returns name the same pair type, which a lambda needs when it returns in two places.
      // The 404 is how the page can learn that the removal took effect.
      if (*removed) return std::pair<int, json>{404, {{"detail", "Not found."}}};
      return std::pair<int, json>{200, staffRow(1, "Ann Banda", "active")};
    });
    server.route("GET", "/api/staff/staff/", [removed](const httplib::Request&) {
      // Bo is in the list before and after, which gives the test a name to wait for before it
      // checks that Ann has gone.
      json rows = json::array({staffRow(2, "Bo Tembo", "active")});
      if (!*removed) rows.push_back(staffRow(1, "Ann Banda", "active"));
      return std::pair<int, json>{200, {{"results", rows}}};
    });
    server.loseAnswers("DELETE", "/api/staff/staff/1/", [removed](const httplib::Request&) { *removed = true; });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    auto& router = appRouterOf(app);
    router.go("/staff/1");
    ASSERT_TRUE(app.waitFor("Ann Banda")) << "the member never showed";
    app.settle(server);
    app.click(find::key("more-actions"));
    ASSERT_TRUE(app.waitFor("Remove"));
    // The last match is pressed, as the word may also stand elsewhere on the page once the menu is
    // open.
    app.click(find::text("Remove").last());
    ASSERT_TRUE(app.waitFor("Remove staff member?"));
    app.click(find::key("staff-remove-confirm"));
    app.waitUntil([&] { return app.shows("Staff member removed"); }, "the removal whose answer was lost to be said done");
    // The message alone would not do: a page that stayed would be showing a member the server no
    // longer knows.
    app.waitUntil([&] { return router.location() == "/staff/list"; }, "the removed member's page to be left");
    ASSERT_TRUE(app.waitFor("Bo Tembo"));
    app.settle(server);
    app.screenshot("staff_removed_answer_lost");
    // Checked after Bo has appeared and the reads are done, so an empty list still loading cannot
    // pass for one without Ann.
    EXPECT_FALSE(app.shows("Ann Banda")) << "the removed member is still listed";
    EXPECT_FALSE(app.shows(find::textContaining("may have been recorded")));
    EXPECT_EQ(server.requestsTo("DELETE", "/api/staff/staff/1/").size(), 1u);
  });
}

// Each entry gives a route, a name for the page and the text that marks it as acme's or shop's.
// The member page uses the same address for both businesses, and the leave page is told apart by
// the reasons, not by the names.
TEST_F(AppWindowTest, TheStaffPagesSwitchedAwayFromOrSignedOutOfShowNothingOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    serveHrOfTwoBusinesses(server);
    walkHrPages(app, server, {{"/staff/list", "staff_list", "Ann Banda", "Bo Tembo"},
                              {"/staff/1", "staff_detail", "Ann Banda", "Bo Tembo"},
                              {"/staff/leave-requests", "leave", "Family visit", "Wedding trip"}});
  });
}

// The attendance page is told apart by the member's name and the payroll page by the name of the
// pay run, both chosen by serveHrOfTwoBusinesses from the schema of each read.
TEST_F(AppWindowTest, TheAttendanceAndPayrollPagesSwitchedAwayFromOrSignedOutOfShowNothingOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    serveHrOfTwoBusinesses(server);
    walkHrPages(app, server, {{"/staff/attendance", "attendance", "Ann Banda", "Bo Tembo"},
                              {"/staff/payroll", "payroll", "Acme payroll", "Shop payroll"}});
  });
}

}  // namespace

namespace {

// The attendance a supervisor's week leaves on the server, in a business two hours east of UTC that writes
// decimals with a comma: Ann Banda clocked in at 00:30 on Monday 4 January (22:30 UTC the day before) and
// still in; Bo Tembo's night shift of 1 January, 22:00 to 07:30, with 1,5 hours of overtime, to approve.
struct AttendanceWeek {
  // Guards records. Handlers and test bodies take it whenever they read or change the list, since
  // a page may be reading while another request writes.
  std::mutex mutex;
  // Ann is at place 0 and Bo at 1, and handlers change Ann by that index. Other tests replace the
  // whole list with shifts or commissions and use the struct as a locked list.
  json records = json::array(
      {{{"id", 61}, {"staff", 1}, {"staff_full_name", "Ann Banda"}, {"clock_in", "2027-01-03T22:30:00Z"},
        {"status", "clocked_in"}, {"status_display", "Clocked in"}, {"total_worked_hours", 0}, {"regular_hours", 0},
        {"overtime_hours", 0}, {"is_approved", false}},
       {{"id", 62}, {"staff", 2}, {"staff_full_name", "Bo Tembo"}, {"clock_in", "2027-01-01T20:00:00Z"},
        {"clock_out", "2027-01-02T05:30:00Z"}, {"status", "clocked_out"}, {"status_display", "Clocked out"},
        {"total_worked_hours", "9.50"}, {"regular_hours", "8.00"}, {"overtime_hours", "1.50"}, {"is_approved", false}}});

  // Answers a read as the server would, leaving out rows that the query does not ask for. It needs
  // is_approved and staff in each row whenever the query names them, so it suits attendance
  // records and not the lists put in their place elsewhere.
  json listed(const httplib::Request& request) {
    std::lock_guard lock(mutex);
    json rows = json::array();
    for (const json& row : records) {
      // Only the value \"false\" narrows the list: approved rows are then dropped, and after both
      // shifts are approved the count is 0. Another value, or none, keeps them.
      if (request.has_param("is_approved") && request.get_param_value("is_approved") == "false" && row["is_approved"].get<bool>()) continue;
      // The number is turned into text to match the query: staff=1 keeps record 61 and drops 62.
      if (request.has_param("staff") && std::to_string(row["staff"].get<int>()) != request.get_param_value("staff")) continue;
      rows.push_back(row);
    }
    return {{"count", rows.size()}, {"results", rows}};
  }
};

}  // namespace

// A supervisor's morning at "/staff/attendance": Ann's late clock-in shows on the day and at the hour she
// came (4 Jan 2027, 00:30), the night shift across midnight keeps its hours as the server holds them,
// written with the business's comma; Ann's clock-out whose answer is lost says it may have been recorded
// and the page reads again, so no second clock-out is offered; both timesheets are approved with one press,
// reached by the keyboard; Ann's own attendance tab shows her shift on the day it began. At the end the
// server holds one clock-out and one approval of both.
TEST_F(AppWindowTest, ASupervisorsNightShiftsAreClockedOutOnceAndApprovedAsTheServerHoldsThem) {
  run({}, [](AppWindow& app, AccountServer& server) {
    // In a POSIX zone string the number is what must be added to local time to get UTC, so -2
    // means two hours ahead of it: 22:30 UTC is 00:30 the next day.
    const support::LocalZone cat("CAT-2");
    server.grantAlso({"view_staffprofile", "manage_staff"});
    writeDecimalsWithAComma(server);
    server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active"), staffRow(2, "Bo Tembo", "active")})}});
    // The member's own page is read from a separate address, which the list answer above does not
    // cover.
    server.answer("/api/staff/staff/1/", staffRow(1, "Ann Banda", "active"));
    auto week = std::make_shared<AttendanceWeek>();
    server.route("GET", "/api/staff/attendance/", [week](const httplib::Request& request) {
      return std::pair<int, json>{200, week->listed(request)};
    });
    // Ann's record is closed although the page gets no answer, so what it shows afterwards has to
    // come from reading the list again.
    server.loseAnswers("POST", "/api/staff/attendance/clock_out/", [week](const httplib::Request&) {
      std::lock_guard lock(week->mutex);
      week->records[0].update({{"clock_out", "2027-01-04T06:45:00Z"}, {"status", "clocked_out"}, {"status_display", "Clocked out"},
                               {"total_worked_hours", "8.30"}, {"regular_hours", "8.00"}, {"overtime_hours", "0.30"}});
    });
    server.route("POST", "/api/staff/attendance/approve/", [week](const httplib::Request& request) {
      const json body = json::parse(request.body, nullptr, false);
      std::lock_guard lock(week->mutex);
      for (json& row : week->records) {
        // value returns the list by copy, and the loop keeps that copy alive while it runs. Just
        // the ids that were sent are marked, so a shift left out of the press would stay
        // unapproved.
        for (const json& id : body.value("attendance_ids", json::array())) {
          if (id == row["id"]) row["is_approved"] = true;
        }
      }
      // Counts the ids that were sent, not the rows that were changed.
      return std::pair<int, json>{200, json{{"approved", body.value("attendance_ids", json::array()).size()}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/attendance");
    app.waitUntil([&] { return app.shows(find::key("clock-out-61")); }, "Ann on shift");
    // 22:30 UTC plus two hours is 00:30. Without the zone this would read 22:30.
    EXPECT_TRUE(app.shows("In since 00:30 - Clocked in")) << "the clock-in not at the local hour";
    app.screenshot("attendance_on_shift");

    app.click(find::text("History").last());
    app.waitUntil([&] { return app.shows(find::key("history-61")); }, "the history");
    // The date moves along with the hour: 3 January 22:30 UTC falls on 4 January here, and the
    // open shift has no end to show.
    EXPECT_TRUE(app.shows("4 Jan 2027  00:30 - still in")) << "Ann's late clock-in not on the day she came";
    // 20:00 and 05:30 UTC become 22:00 and 07:30. The end lies on 2 January, and the shift is
    // listed under the day it began.
    EXPECT_TRUE(app.shows("1 Jan 2027  22:00 - 07:30")) << "the night shift not as worked";
    EXPECT_TRUE(app.shows("9,50 h")) << "the night shift's hours not as the server holds them";
    darkAndCompact(app, "attendance_history");

    // The clock-out's answer is lost on its way: the page says so and shows what the server holds.
    app.click(find::text("On shift now"));
    // The button was seen before History was opened, so it is waited for again before the keyboard
    // goes looking for it.
    app.waitUntil([&] { return app.shows(find::key("clock-out-61")); }, "Ann on shift again");
    tabUntil(app, "clock-out-61", 40);
    // tabUntil gives up after its number of presses, so the focus is checked before Return could
    // press something else.
    ASSERT_TRUE(focusInside(app, "clock-out-61")) << "Tab never reached Clock out";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the lost clock-out to say it may have been recorded");
    app.screenshot("attendance_clock_out_lost");
    // Record 61 is closed on the server, so the page can say this only after reading again. It
    // also means that no button is left for a second clock-out.
    app.waitUntil([&] { return app.shows("Nobody is clocked in"); }, "the page to read again and show Ann clocked out");
    EXPECT_FALSE(app.shows(find::key("clock-out-61"))) << "a second clock-out is offered";
    server.keepAnswers("POST", "/api/staff/attendance/clock_out/");

    // Both finished shifts wait for approval, their hours summed as the server holds them.
    app.click(find::text("To approve"));
    app.waitUntil([&] { return app.shows(find::key("timesheet-61")) && app.shows(find::key("timesheet-62")); },
                  "both timesheets to approve");
    // 9.50 and 8.30 make 17.80, shown with one decimal and the comma as 17,8.
    EXPECT_TRUE(app.shows("2 timesheet(s) - 17,8 h")) << "the timesheets' hours not as the server holds them";
    // The end set by the lost clock-out, 06:45 UTC, shown two hours later.
    EXPECT_TRUE(app.shows("4 Jan 2027  00:30 - 08:45"));
    darkAndCompact(app, "attendance_to_approve");
    app.click(find::text("Approve all"));
    // The list to approve leaves out approved rows, so it empties once both shifts are marked and
    // it is read again.
    app.waitUntil([&] { return app.shows("All caught up"); }, "the approved timesheets to leave the list");

    // Ann's own page: her shift on the day it began, its hours summed as the server holds them.
    appRouterOf(app).go("/staff/1");
    app.waitUntil([&] { return app.shows(find::key("staff-detail-tabs")); }, "Ann's page");
    app.click(find::text("Attendance").last());
    app.waitUntil([&] { return app.shows(find::key("staff-attendance-61")); }, "Ann's attendance");
    EXPECT_TRUE(app.shows("4 Jan 2027")) << "her shift not on the day it began";
    EXPECT_TRUE(app.shows("00:30 - 08:45"));
    // The regular hours, 8.00, and the overtime, 0.30, each with one decimal. They are taken from
    // the record, not worked out from the two times.
    EXPECT_TRUE(app.shows("8,0 h + 0,3 OT"));
    // The attendance handler gives both shifts unless the query names a member, so seeing 62 would
    // mean that nothing had narrowed the list to Ann.
    EXPECT_FALSE(app.shows(find::key("staff-attendance-62"))) << "another member's shift on her page";
    darkAndCompact(app, "staff_attendance");

    const auto clockOuts = server.requestsTo("POST", "/api/staff/attendance/clock_out/");
    ASSERT_EQ(clockOuts.size(), 1u) << "Ann clocked out more than once";
    EXPECT_EQ(json::parse(clockOuts[0].body, nullptr, false),
              json({{"attendance_id", 61}, {"clock_out_method", "pin"}, {"notes", ""}}));
    // Only its presence is checked, since the key's value is chosen by the application at run
    // time.
    EXPECT_FALSE(clockOuts[0].header("X-Idempotency-Key").empty());
    const auto approvals = server.requestsTo("POST", "/api/staff/attendance/approve/");
    ASSERT_EQ(approvals.size(), 1u);
    const json approved = json::parse(approvals[0].body, nullptr, false);
    EXPECT_EQ(approved["manager_notes"], "");
    // Compared as sets, because the order in which the page lists the two ids does not matter.
    EXPECT_EQ(std::set<int>(approved["attendance_ids"].begin(), approved["attendance_ids"].end()), (std::set<int>{61, 62}));
    std::lock_guard lock(week->mutex);
    for (const json& row : week->records) EXPECT_TRUE(row["is_approved"].get<bool>()) << row["id"];
  });
}

// An HR officer's set-up of a night crew, at "/staff/departments" and "/staff/shifts": the department whose
// answer is lost stays in its dialog, says it may have been recorded and goes again under its key; the night
// shift from the template 22:00 - 06:00 runs across midnight and is scheduled once though its answer is lost;
// a second shift overlapping it is refused with a 409 in the server's words inside its dialog, which keeps
// the typed times while the list is read again. The server holds one department and one shift.
TEST_F(AppWindowTest, AnHrOfficersNightCrewIsSetUpAndScheduledOnceEach) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.add_staffprofile"});
    server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active")})}});
    server.answer("/api/staff/departments/", json::array());
    server.answer("/api/staff/positions/", json::array());
    server.answer("/api/staff/shift-templates/",
                  json::array({{{"id", 3}, {"name", "Night"}, {"start_time", "22:00:00"}, {"end_time", "06:00:00"}}}));
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/departments");
    // Waited for so that the dialog is opened on a page whose first read is done.
    app.waitUntil([&] { return app.shows("No departments"); }, "the empty set-up page");
    app.click(find::key("setup-add"));
    app.waitUntil([&] { return app.shows("Create Department"); }, "the department dialog");
    typeInto(app, "quick-create-name", "Night crew");
    // Goes up in the recorded callback below, which stands for the server storing a department.
    auto departments = std::make_shared<std::atomic<int>>(0);
    // Runs the lost create from the pieces given here: press sends the form, entries reads back
    // what must survive, and closed tells when the dialog has gone. The stage names this case.
    loseACreate(app, server,
                {.stage = "department",
                 .path = "/api/staff/departments/",
                 .answer = {201, {{"id", 7}, {"name", "Night crew"}, {"description", ""}, {"is_active", true}, {"staff_count", 0}}},
                 .recorded = [departments] { departments->fetch_add(1); },
                 .reloaded = "/api/staff/departments/",
                 .press = [&] { app.click(find::key("quick-create-submit")); },
                 .entries = [&] { return keyedFieldText(app, "quick-create-name"); },
                 .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
                 .edit = {},
                 .closed = [&] { return !app.shows("Create Department"); }},
                false);
    const auto made = server.requestsTo("POST", "/api/staff/departments/");
    // More than one request may be recorded, as the lost one is sent again. It is therefore not
    // counted, and the last body is the one compared.
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(json::parse(made.back().body, nullptr, false),
              json({{"name", "Night crew"}, {"description", ""}, {"is_active", true}}));
    // The measure that matters: however many requests were sent, the server stored one department.
    EXPECT_EQ(departments->load(), 1);

    // The week's night shift, from its template, across midnight.
    auto shifts = std::make_shared<AttendanceWeek>();
    // The struct starts with two attendance records, so they are cleared before it serves as the
    // schedule. Otherwise the page would not be empty.
    shifts->records = json::array();
    server.route("GET", "/api/staff/scheduled-shifts/", [shifts](const httplib::Request&) {
      std::lock_guard lock(shifts->mutex);
      return std::pair<int, json>{200, shifts->records};
    });
    appRouterOf(app).go("/staff/shifts");
    app.waitUntil([&] { return app.shows("No scheduled shifts"); }, "the empty schedule");
    app.click(find::key("shifts-schedule"));
    app.waitUntil([&] { return app.shows(find::key("shift-template")); }, "the shift dialog");
    app.click(find::key("shift-staff").first());
    app.waitUntil([&] { return app.shows("Ann Banda"); }, "the staff to choose");
    app.click(find::text("Ann Banda").last());
    app.settle();
    app.click(find::key("shift-template").first());
    app.waitUntil([&] { return app.shows("Night (22:00 - 06:00)"); }, "the night template offered");
    app.click(find::text("Night (22:00 - 06:00)").last());
    // The fields take the template's times with their seconds, while the menu offers them without.
    // Waiting for the end time also shows that the choice has been applied.
    app.waitUntil([&] { return keyedFieldText(app, "shift-end") == "06:00:00"; }, "the template's times filled in");
    typeInto(app, "shift-notes", "Stock count");
    // Read once, so that the answer, the stored shift and the expectations all name the same day.
    const std::string shiftDay = isoDay(0);
    loseACreate(app, server,
                {.stage = "night_shift",
                 .path = "/api/staff/scheduled-shifts/",
                 .answer = {201, {{"id", 31}, {"staff", 1}, {"staff_full_name", "Ann Banda"}, {"shift_date", shiftDay},
                                  {"start_time", "22:00:00"}, {"end_time", "06:00:00"}, {"status", "scheduled"}}},
                 .recorded = [shifts, shiftDay] {
                   // The stored shift has the template's name and the notes, which the answer to
                   // the create leaves out; the text awaited further down needs both.
                   std::lock_guard lock(shifts->mutex);
                   shifts->records.push_back({{"id", 31}, {"staff", 1}, {"staff_full_name", "Ann Banda"}, {"template_name", "Night"},
                                              {"shift_date", shiftDay}, {"start_time", "22:00:00"}, {"end_time", "06:00:00"},
                                              {"notes", "Stock count"}, {"status", "scheduled"}, {"status_display", "Scheduled"}});
                 },
                 .reloaded = "/api/staff/scheduled-shifts/",
                 .press = [&] { app.click(find::key("shift-create")); },
                 .entries = [&] { return keyedFieldText(app, "shift-start") + " - " + keyedFieldText(app, "shift-end") + " " +
                                         keyedFieldText(app, "shift-notes"); },
                 .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("shift-create")); }},
                false);
    // Night and Stock count are in the stored record and not in the create's answer, so this line
    // shows that the schedule was read from the server. The times lose their seconds here.
    app.waitUntil([&] { return app.shows(shiftDay + " - 22:00 - 06:00 - Night - Stock count"); }, "the night shift listed");
    const auto scheduled = server.requestsTo("POST", "/api/staff/scheduled-shifts/");
    ASSERT_FALSE(scheduled.empty());
    // Times go as the template gave them, seconds included, and with its id. The 30 minutes of
    // break were not typed and are what the dialog sends by itself.
    EXPECT_EQ(json::parse(scheduled.back().body, nullptr, false),
              json({{"staff_id", 1}, {"shift_date", shiftDay}, {"start_time", "22:00:00"}, {"end_time", "06:00:00"},
                    {"template_id", 3}, {"break_minutes", 30}, {"notes", "Stock count"}}));
    darkAndCompact(app, "night_shift_listed");

    // An overlapping shift: refused in the server's words, the dialog keeps its times, the list is read again.
    server.route("POST", "/api/staff/scheduled-shifts/", [](const httplib::Request&) {
      return std::pair{409, json{{"detail", "Ann Banda already works 22:00 - 06:00 that night."}}};
    });
    // Counted before the dialog opens, so that the read after the refusal can be told from the
    // earlier ones.
    const std::size_t reads = server.requestsTo("GET", "/api/staff/scheduled-shifts/").size();
    app.click(find::key("shifts-schedule"));
    app.waitUntil([&] { return app.shows(find::key("shift-start")); }, "the shift dialog again");
    app.click(find::key("shift-staff").first());
    app.waitUntil([&] { return app.shows(find::text("Ann Banda")); }, "the staff to choose");
    app.click(find::text("Ann Banda").last());
    app.settle();
    // 23:00 to 03:00 lies inside the shift already listed, 22:00 to 06:00, and crosses midnight as
    // well.
    typeInto(app, "shift-start", "23:00");
    typeInto(app, "shift-end", "03:00");
    tabUntil(app, "shift-create", 20);
    ASSERT_TRUE(focusInside(app, "shift-create")) << "Tab never reached Create";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("shift-failure")); }, "the refusal said in the dialog");
    EXPECT_TRUE(app.shows(find::textContaining("Ann Banda already works 22:00 - 06:00 that night."))) << "not the server's words";
    EXPECT_EQ(keyedFieldText(app, "shift-start"), "23:00") << "the typed start was lost";
    app.waitUntil([&] { return server.requestsTo("GET", "/api/staff/scheduled-shifts/").size() > reads; },
                  "the schedule to be read again");
    expectSaidInView(app, "shift-failure", "overlap_refused");
    // No write is under way any more, so Escape may close the dialog here.
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("shift-create")); }, "Escape to close the dialog");
    std::lock_guard lock(shifts->mutex);
    // The lost first shift counts once and the refused one not at all.
    EXPECT_EQ(shifts->records.size(), 1u) << "the server holds other than one shift";
  });
}

// The week's sales commissions at "/staff/commissions" in a business that writes decimals with a comma: the
// amounts read as the server holds them; an approval refused with a 409 says the server's words and the
// list read again shows the commission approved elsewhere, so only "Mark paid" is offered; a payment whose
// answer is lost says so in its dialog, which stays with what was typed, and the list read again offers no
// second payment. The server
// holds one payment, with the method and reference chosen, reached by the keyboard.
TEST_F(AppWindowTest, TheWeeksCommissionsAreApprovedAndPaidOnceAsTheServerHoldsThem) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    writeDecimalsWithAComma(server);
    // Used for its lock and list alone; the attendance records it starts with are replaced at
    // once.
    auto book = std::make_shared<AttendanceWeek>();
    book->records = json::array(
        {{{"id", 5}, {"staff_full_name", "Ann Banda"}, {"commission_rate", "2.50"}, {"commission_amount", "1250.50"},
          {"status", "pending"}, {"status_display", "Pending"}, {"created_at", "2027-01-02"}},
         {{"id", 6}, {"staff_full_name", "Bo Tembo"}, {"commission_rate", "3.00"}, {"commission_amount", "84.30"},
          {"status", "approved"}, {"status_display", "Approved"}, {"created_at", "2027-01-03"}}});
    server.route("GET", "/api/staff/commissions/", [book](const httplib::Request&) {
      std::lock_guard lock(book->mutex);
      return std::pair<int, json>{200, book->records};
    });
    // Marks the commission approved and refuses the request, as if another manager had been
    // quicker. The page can learn of the approval from the list alone.
    server.route("POST", "/api/staff/commissions/approve/", [book](const httplib::Request&) {
      std::lock_guard lock(book->mutex);
      book->records[0].update({{"status", "approved"}, {"status_display", "Approved"}});
      return std::pair{409, json{{"detail", "Commission 5 was approved by another manager."}}};
    });
    // Changes place 1, commission 6, whichever ids are sent, so the body is checked separately at
    // the end. Method and reference are stored as sent and come back in the list.
    server.loseAnswers("POST", "/api/staff/commissions/mark_paid/", [book](const httplib::Request& request) {
      const json body = json::parse(request.body, nullptr, false);
      std::lock_guard lock(book->mutex);
      book->records[1].update({{"status", "paid"}, {"status_display", "Paid"}, {"payment_method", body.value("payment_method", "")},
                               {"payment_reference", body.value("payment_reference", "")}});
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/commissions");
    app.waitUntil([&] { return app.shows(find::key("commission-approve-5")); }, "the pending commission");
    // \"1250.50\" is grouped with a space and takes the comma, and the rate \"2.50\" becomes 2,50.
    EXPECT_TRUE(app.shows(find::textContaining("1 250,50"))) << "the amount not as the server holds it";
    EXPECT_TRUE(app.shows(find::textContaining("Rate 2,50%")));
    app.screenshot("commissions_1280");

    app.click(find::key("commission-approve-5"));
    app.waitUntil([&] { return app.shows(find::textContaining("Commission 5 was approved by another manager.")); },
                  "the refusal in the server's words");
    // The payment button appears for commission 5 once the list has been read again, as its status
    // is then approved.
    app.waitUntil([&] { return app.shows(find::key("commission-pay-5")); }, "the list read again offering the payment");
    EXPECT_FALSE(app.shows(find::key("commission-approve-5"))) << "an approval offered twice";

    app.click(find::key("commission-pay-6"));
    app.waitUntil([&] { return app.shows("Mark commission paid"); }, "the payment dialog");
    app.click(find::key("commission-payment-method").first());
    app.waitUntil([&] { return app.shows("Mobile Money"); }, "the methods");
    app.click(find::text("Mobile Money").last());
    typeInto(app, "commission-payment-reference", "MM-2207");
    tabUntil(app, "commission-payment-confirm", 20);
    ASSERT_TRUE(focusInside(app, "commission-payment-confirm")) << "Tab never reached Mark paid";
    app.screenshot("commission_payment_dialog");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); },
                  "the lost payment to say it may have been recorded");
    // Made from the method and reference the server stored, so it shows a fresh read of the list
    // and not the dialog's own fields. The dialog is still open over it.
    app.waitUntil([&] { return app.shows(find::textContaining("Paid via Mobile Money - MM-2207")); },
                  "the list read again showing the payment");
    // The list already shows the payment, yet the dialog has to stay until the user leaves it,
    // with the reference still in it.
    EXPECT_TRUE(app.shows("Mark commission paid")) << "the dialog closed before its answer";
    EXPECT_EQ(keyedFieldText(app, "commission-payment-reference"), "MM-2207");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Mark commission paid"); }, "Escape to close the dialog");
    EXPECT_FALSE(app.shows(find::key("commission-pay-6"))) << "a second payment offered";
    darkAndCompact(app, "commissions_paid");

    const auto payments = server.requestsTo("POST", "/api/staff/commissions/mark_paid/");
    ASSERT_EQ(payments.size(), 1u);
    // Commission 6 goes alone in a list of one. The method is sent as mobile_money although the
    // choice reads \"Mobile Money\".
    EXPECT_EQ(json::parse(payments[0].body, nullptr, false),
              json({{"commission_ids", {6}}, {"payment_method", "mobile_money"}, {"payment_reference", "MM-2207"}, {"notes", ""}}));
    EXPECT_EQ(server.requestsTo("POST", "/api/staff/commissions/approve/").size(), 1u);
  });
}

// A supervisor presses "Clock out" for Ann, "Approve all" for the timesheets, "Approve" for a commission and
// removes Bo from the staff list, and each time leaves the page while the write is on its way. Back on the
// page, it shows what the server holds once the write was answered: nobody on shift, nothing left to
// approve, the commission approved, one active member fewer.
TEST_F(AppWindowTest, StaffWritesAnsweredAfterTheirPageWasLeftShowWhenItIsOpenedAgain) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.add_staffprofile"});
    // The active staff as the dashboard counts them. It is kept apart from the staff list, whose
    // answer is fixed, so the removal shows in the number and not in the cards.
    auto active = std::make_shared<std::atomic<int>>(37);
    server.route("GET", "/api/staff/staff/dashboard/", [active](const httplib::Request&) {
      return std::pair<int, json>{200, {{"total_active_staff", active->load()}, {"clocked_in_today", 0},
                                        {"pending_leave_requests", 0}, {"pending_payroll_approvals", 0}}};
    });
    server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active"), staffRow(2, "Bo Tembo", "active")})}});
    auto week = std::make_shared<AttendanceWeek>();
    auto held = std::make_shared<testsupport::HeldAnswers>();
    server.route("GET", "/api/staff/attendance/", [week](const httplib::Request& request) {
      return std::pair<int, json>{200, week->listed(request)};
    });
    // Counts the writes that are done on the server. Each handler raises it after changing its
    // data, so a body that sees it rise can rely on the change.
    auto answered = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/staff/attendance/clock_out/", [week, held, answered](const httplib::Request&) {
      // Waits outside the lock, so that the page can read attendance while this answer is held.
      held->waitWhileHeld();
      json ann;
      {
        std::lock_guard lock(week->mutex);
        week->records[0].update({{"clock_out", "2027-01-04T06:45:00Z"}, {"status", "clocked_out"}, {"status_display", "Clocked out"}});
        // Copied under the lock, so the answer is built without touching the shared list after it
        // is released.
        ann = week->records[0];
      }
      answered->fetch_add(1);
      return std::pair<int, json>{200, ann};
    });
    server.route("POST", "/api/staff/attendance/approve/", [week, held, answered](const httplib::Request&) {
      held->waitWhileHeld();
      {
        std::lock_guard lock(week->mutex);
        for (json& row : week->records) row["is_approved"] = true;
      }
      answered->fetch_add(1);
      return std::pair<int, json>{200, json{{"approved", 2}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    // Sends a write, leaves for the staff list while it is held, lets it go and comes back to
    // attendance. The path must not have been posted to before in this test, as an earlier POST
    // would satisfy the wait at once. A caller working on another page has to go back there
    // itself.
    auto leaveWhileSent = [&](const std::string& path, const std::function<void()>& press) {
      // Taken before the press. The counter runs across all the writes of the test, so a rise is
      // looked for and not a fixed number.
      const int before = answered->load();
      // Held before the press, so the answer cannot come back while the page is still open.
      held->hold(true);
      press();
      app.waitUntil([&] { return !server.requestsTo("POST", path).empty(); }, path + " to be sent");
      appRouterOf(app).go("/staff/list");
      // The staff list has to be on screen before the answer is let go; otherwise it might arrive
      // on the page that was being left.
      app.waitUntil([&] { return app.shows(find::key("staff-card-1")); }, "the staff list");
      held->hold(false);
      // Answered on the server is not yet received by the application, which is why it is also
      // given time to settle before the page is opened again.
      app.waitUntil([&] { return answered->load() > before; }, path + " to be answered");
      app.settle(server);
      appRouterOf(app).go("/staff/attendance");
    };

    appRouterOf(app).go("/staff/attendance");
    app.waitUntil([&] { return app.shows(find::key("clock-out-61")); }, "Ann on shift");
    leaveWhileSent("/api/staff/attendance/clock_out/", [&] { app.click(find::key("clock-out-61")); });
    app.waitUntil([&] { return app.shows("Nobody is clocked in"); }, "the page opened again to show Ann clocked out");
    EXPECT_FALSE(app.shows(find::key("clock-out-61"))) << "a second clock-out is offered";

    app.click(find::text("To approve"));
    app.waitUntil([&] { return app.shows(find::key("timesheet-61")); }, "the timesheets to approve");
    leaveWhileSent("/api/staff/attendance/approve/", [&] { app.click(find::text("Approve all")); });
    app.click(find::text("To approve"));
    app.waitUntil([&] { return app.shows("All caught up"); }, "the page opened again to show nothing left to approve");
    app.click(find::text("History").last());
    app.waitUntil([&] { return app.shows(find::key("history-62")); }, "the history");
    // Looked for inside the row, because the tab of the same name is on the page all the time.
    EXPECT_FALSE(app.shows(find::text("To approve").inside(find::key("history-61")))) << "an approved shift still waits in the history";
    EXPECT_EQ(server.requestsTo("POST", "/api/staff/attendance/clock_out/").size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", "/api/staff/attendance/approve/").size(), 1u);

    // The same with a commission's approval: back on the page it is approved and offers only its payment.
    auto book = std::make_shared<AttendanceWeek>();
    // One pending commission, whose approval also serves as the landmark on that page later, when
    // the list of staff is left for it.
    book->records = json::array({{{"id", 5}, {"staff_full_name", "Ann Banda"}, {"commission_rate", "2.50"},
                                  {"commission_amount", "1250.50"}, {"status", "pending"}, {"status_display", "Pending"}}});
    server.route("GET", "/api/staff/commissions/", [book](const httplib::Request&) {
      std::lock_guard lock(book->mutex);
      return std::pair<int, json>{200, book->records};
    });
    server.route("POST", "/api/staff/commissions/approve/", [book, held, answered](const httplib::Request&) {
      held->waitWhileHeld();
      {
        std::lock_guard lock(book->mutex);
        book->records[0].update({{"status", "approved"}, {"status_display", "Approved"}});
      }
      answered->fetch_add(1);
      return std::pair<int, json>{200, json{{"approved", 1}}};
    });
    appRouterOf(app).go("/staff/commissions");
    app.waitUntil([&] { return app.shows(find::key("commission-approve-5")); }, "the pending commission");
    leaveWhileSent("/api/staff/commissions/approve/", [&] { app.click(find::key("commission-approve-5")); });
    // leaveWhileSent ends on the attendance page, so the commissions have to be opened again.
    appRouterOf(app).go("/staff/commissions");
    app.waitUntil([&] { return app.shows(find::key("commission-pay-5")); }, "the page opened again to show it approved");
    EXPECT_FALSE(app.shows(find::key("commission-approve-5"))) << "a second approval is offered";
    EXPECT_EQ(server.requestsTo("POST", "/api/staff/commissions/approve/").size(), 1u);

    // A member removed while the list is left for the commissions: back on the list, the counts are the
    // server's.
    server.route("DELETE", "/api/staff/staff/2/", [held, active, answered](const httplib::Request&) {
      held->waitWhileHeld();
      active->store(36);
      answered->fetch_add(1);
      return std::pair{204, json::object()};
    });
    appRouterOf(app).go("/staff/list");
    // The old count has to be seen first; without it, the 36 at the end would not show a change.
    app.waitUntil([&] { return app.shows("37"); }, "the active staff counted");
    app.reveal(find::key("staff-card-menu-2"));
    app.click(find::key("staff-card-menu-2"));
    app.waitUntil([&] { return app.shows("Remove from business"); }, "the card's menu");
    app.click(find::text("Remove from business"));
    app.waitUntil([&] { return app.shows(find::key("staff-remove-confirm")); }, "the removal's question");
    // The steps of leaveWhileSent are written out here, since that helper looks for a POST and
    // leaves for the staff list, the very page that has to be left this time.
    const int before = answered->load();
    held->hold(true);
    app.click(find::key("staff-remove-confirm"));
    app.waitUntil([&] { return !server.requestsTo("DELETE", "/api/staff/staff/2/").empty(); }, "the removal to be sent");
    appRouterOf(app).go("/staff/commissions");
    // Commission 5 was approved above, so its payment button tells that the commissions page is
    // showing.
    app.waitUntil([&] { return app.shows(find::key("commission-pay-5")); }, "the commissions");
    held->hold(false);
    app.waitUntil([&] { return answered->load() > before; }, "the removal to be answered");
    app.settle(server);
    appRouterOf(app).go("/staff/list");
    // The page has been away and back, so the new number can be there only if the counts were not
    // kept from before.
    app.waitUntil([&] { return app.shows("36"); }, "the list opened again to count the active staff as the server does");
  });
}

namespace {

// Signed in to acme at 1280 by 720 with Ann on the staff, the shift dialog open on "/staff/shifts".
void openTheShiftDialog(AppWindow& app, AccountServer& server) {
  // The shift templates are left to the caller, who registers them before the call: one test wants
  // an empty list and another a failing read.
  server.grantAlso({"view_staffprofile", "manage_staff"});
  server.answer("/api/staff/staff/", {{"results", json::array({staffRow(1, "Ann Banda", "active")})}});
  server.answer("/api/staff/scheduled-shifts/", json::array());
  signInTo(app, "acme Ltd");
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/staff/shifts");
  // The empty schedule is waited for first, so that its read is done before the dialog opens over
  // it.
  app.waitUntil([&] { return app.shows("No scheduled shifts"); }, "the empty schedule");
  app.click(find::key("shifts-schedule"));
  app.waitUntil([&] { return app.shows(find::key("shift-start")); }, "the shift dialog");
}

}  // namespace

// The shift dialog by keyboard only: Enter in a time with nobody chosen sends nothing and leaves the dialog
// open; Ann picked from the search by keyboard and both times typed, Enter in the end time schedules ONE
// shift; its answer lost, the dialog keeps the entries, Enter again goes under the same key, and the server
// holds one shift.
TEST_F(AppWindowTest, AShiftScheduledWithEnterIsSentOnceAcrossALostAnswer) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.answer("/api/staff/shift-templates/", json::array());
    ASSERT_NO_FATAL_FAILURE(openTheShiftDialog(app, server));
    tabUntil(app, "shift-start", 20);
    ASSERT_TRUE(focusInside(app, "shift-start")) << "Tab never reached the start time";
    app.type("09:00");
    // A single Tab has to lead from the start to the end time, so this checks the order of the
    // fields and not just that they can be reached.
    app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "shift-end")) << "Tab from the start did not reach the end time";
    app.type("13:00");
    app.press(GDK_KEY_Return);
    // Gives a request the time to arrive. Without it, the check that nothing was sent could pass
    // merely by being early.
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", "/api/staff/scheduled-shifts/").empty()) << "Enter sent a shift for nobody";
    EXPECT_TRUE(app.shows(find::key("shift-create"))) << "Enter closed a dialog not ready";

    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "shift-staff", 20));
    app.waitUntil([&] { return app.shows(find::hint("Search staff")); }, "the staff search to open");
    app.type("Ann");
    app.press(GDK_KEY_Return);
    // The search closing is part of the wait, since Ann's name is also there while she is still
    // one of the results.
    app.waitUntil([&] { return !app.shows(find::hint("Search staff")) && app.shows(find::text("Ann Banda")); },
                  "Ann to be chosen by keyboard");
    const std::string shiftDay = isoDay(0);
    // Sends by Enter in the end time, and press looks for that field again each time because the
    // focus may have moved. No recorded callback is given, so what is compared afterwards is the
    // body that was sent.
    loseACreate(app, server,
                {.stage = "shift_by_enter",
                 .path = "/api/staff/scheduled-shifts/",
                 .answer = {201, {{"id", 32}, {"staff", 1}, {"staff_full_name", "Ann Banda"}, {"shift_date", shiftDay},
                                  {"start_time", "09:00"}, {"end_time", "13:00"}, {"status", "scheduled"}}},
                 .reloaded = "/api/staff/scheduled-shifts/",
                 .press = [&] { tabToAndEnter(app, "shift-end", 20); },
                 .entries = [&] { return keyedFieldText(app, "shift-start") + " - " + keyedFieldText(app, "shift-end"); },
                 .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("shift-create")); }},
                false);
    const auto sent = server.requestsTo("POST", "/api/staff/scheduled-shifts/");
    ASSERT_FALSE(sent.empty());
    // Typed times go as typed, without seconds, and there is no template_id because no template
    // was chosen. The break of 30 minutes is again the dialog's own.
    EXPECT_EQ(json::parse(sent.back().body, nullptr, false),
              json({{"staff_id", 1}, {"shift_date", shiftDay}, {"start_time", "09:00"}, {"end_time", "13:00"},
                    {"break_minutes", 30}, {"notes", ""}}));
  });
}

// The shift templates answered 503 when the schedule opens: the dialog says under "Template" that they could
// not be loaded, in the read's words, rather than offering "Custom time" alone as if there were none; "Read
// again" once the server answers offers them.
TEST_F(AppWindowTest, ShiftTemplatesThatCouldNotBeReadAreSaidInTheDialogAndReadAgain) {
  run({}, [](AppWindow& app, AccountServer& server) {
    // Starts true, so the read made when the schedule opens fails; the test turns it off when the
    // server is to answer.
    auto failing = std::make_shared<std::atomic<bool>>(true);
    server.route("GET", "/api/staff/shift-templates/", [failing](const httplib::Request&) {
      // The detail is what the dialog has to repeat behind its own words, so the text awaited
      // below is made of both.
      if (failing->load()) return std::pair<int, json>{500, {{"detail", "Templates are being moved."}}};
      return std::pair<int, json>{200, json::array({{{"id", 3}, {"name", "Night"}, {"start_time", "22:00:00"}, {"end_time", "06:00:00"}}})};
    });
    ASSERT_NO_FATAL_FAILURE(openTheShiftDialog(app, server));
    app.waitUntil([&] { return app.shows(find::key("shift-templates-failed")); }, "the dialog to say the templates could not be read");
    EXPECT_TRUE(app.shows(find::textContaining("Could not load shift templates: Templates are being moved.")))
        << "not said in the read's words";
    darkAndCompact(app, "shift_templates_failed");
    // Counted while the reads still fail, so that a later read can be told from those already
    // made.
    const std::size_t reads = server.requestsTo("GET", "/api/staff/shift-templates/").size();
    // Has to come before the click, as the retry would otherwise meet the same failure.
    failing->store(false);
    app.reveal(find::key("shift-templates-retry").first());
    app.click(find::key("shift-templates-retry"));
    app.waitUntil([&] { return !app.shows(find::key("shift-templates-failed")); }, "the templates to be read again");
    // The message could also vanish without a read; the higher count shows that the templates were
    // really asked for again.
    EXPECT_GT(server.requestsTo("GET", "/api/staff/shift-templates/").size(), reads);
    app.click(find::key("shift-template").first());
    // The times arrive as 22:00:00 and 06:00:00 and are offered without seconds. Seeing them shows
    // that the second answer was used and not merely received.
    app.waitUntil([&] { return app.shows("Night (22:00 - 06:00)"); }, "the template read again to be offered");
  });
}
