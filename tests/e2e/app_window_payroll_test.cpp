// The payroll page and the new pay run dialog, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace {

using namespace app_window;

// Today on the device's calendar.
std::chrono::year_month_day payrollLocalToday() {
  // `localtime_r` fills the `tm` handed to it instead of a shared one, so the call holds no state
  // between threads; the result follows the time zone of the process.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // `tm_year` counts from 1900 and `tm_mon` from 0, so 125 and 5 become 2025 and June; the day of
  // the month already counts from 1.
  return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900), std::chrono::month(unsigned(local.tm_mon + 1)),
                                     std::chrono::day(unsigned(local.tm_mday))};
}

// Pads the year to four digits and the month and day to two, so 3 June 2025 gives "2025-06-03".
// The new run's `period_start` and `period_end` are compared with this text, character by
// character.
std::string payrollDayText(std::chrono::year_month_day day) {
  return fmt::format("{:04}-{:02}-{:02}", int(day.year()), unsigned(day.month()), unsigned(day.day()));
}

// One pay run as the list and the run's page read it. `end` has to be written yyyy-mm-dd: its
// first eight characters, "2025-06-", with "01" added make the start of the period, and the pay
// day is `end` itself. The other figures follow from the arguments: id 5 gives "PR-005" and 9
// staff, and a net of 100 gives a gross of 125.
json payrollRunRow(int id, const std::string& name, const std::string& status, double net, const std::string& end) {
  return {{"id", id},          {"reference", "PR-00" + std::to_string(id)}, {"name", name},
          {"period_start", end.substr(0, 8) + "01"}, {"period_end", end},   {"pay_date", end},
          {"status", status},  {"staff_count", 4 + id},                     {"gross_total", net * 1.25},
          {"net_total", net}};
}

// The pay runs with their figures (millions, whole in their tiles) and chips at 1280, at a compact width and dark; this month's run for
// everyone records its first and last day and no "staff_ids", then the new run's page is pushed.
TEST_F(AppWindowTest, ThePayrollPageListsRunsAndStartsThisMonthsRun) {
  run({}, [](AppWindow& app, AccountServer& server) {
    // The new run button pressed further down needs more than `view_staffprofile`: the next test
    // grants that right alone and expects no button.
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod"});
    // Read once, before the rows are made, so that their names and the dates expected of the new
    // run come from the same day.
    const std::chrono::year_month_day today = payrollLocalToday();
    const std::string year = std::to_string(int(today.year()));
    // Five runs, each in a different status, so the list has one chip of every kind used here. The
    // net of the first, 1518250.5, is both long and fractional, which is what puts the tiles under
    // strain.
    server.answer("/api/staff/pay-runs/",
                  {{"results", json::array({payrollRunRow(1, "June " + year + " payroll", "pending", 1518250.5, year + "-06-30"),
                                            payrollRunRow(2, "May " + year + " payroll", "paid", 1517900, year + "-05-31"),
                                            payrollRunRow(3, "April " + year + " payroll", "approved", 17420, year + "-04-30"),
                                            payrollRunRow(4, "Bonus run", "draft", 2500, year + "-04-30"),
                                            payrollRunRow(5, "March " + year + " payroll", "cancelled", 0, year + "-03-31")})}});
    // Three members, of whom Cy is already paid: that is why the dialog is expected to count 2 of
    // 3. Bob comes without a department and Cy without an employee number or pay type, so the rows
    // also have to do without those fields.
    server.answer("/api/staff/pay-runs/eligible/",
                  {{"other_frequency_count", 1},
                   {"staff", json::array({{{"id", 11}, {"employee_id", "E-11"}, {"name", "Ann Banda"}, {"pay_type", "salary"},
                                           {"department", "Kitchen"}},
                                          {{"id", 12}, {"employee_id", "E-12"}, {"name", "Bob Phiri"}, {"pay_type", "hourly"}},
                                          {{"id", 13}, {"name", "Cy Zulu"}, {"already_paid", true}}})}});
    // The list and the create share this path and differ by method. The id answered here, 88, is
    // the one the route pushed at the end has to carry.
    server.route("POST", "/api/staff/pay-runs/", [](const httplib::Request&) {
      return std::pair{201, json{{"id", 88}, {"name", "Made"}, {"status", "draft"}, {"skipped", json::array()}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll");
    // A failed ASSERT returns from this lambda, so the steps below, which need the list on screen,
    // are not run against an empty page.
    ASSERT_TRUE(app.waitFor("June " + year + " payroll")) << "the pay runs never showed";
    ASSERT_TRUE(app.waitFor("Latest net pay"));
    ASSERT_TRUE(app.waitFor("Ready to pay"));
    app.screenshot("payroll_runs_1280");
    darkAndCompact(app, "payroll_runs");
    // At the compact width a run's reference, period and pay day stay whole.
    app.resize(420, 820);
    app.settle();
    // The helper's list of texts is compared with an empty one, rather than its size with 0, so a
    // failure prints the very texts that were cut.
    EXPECT_EQ(cutShortTexts(app, "pay-run-figures"), std::vector<std::string>{}) << "a figure cut short in its tile";
    app.screenshot("payroll_figures_compact");
    app.reveal(find::key("pay-run-1"));
    EXPECT_EQ(cutShortTexts(app, "pay-run-1"), std::vector<std::string>{}) << "texts cut short at the compact width";
    app.screenshot("payroll_runs_compact");
    // Back to the wide window before the dialog opens, so its screenshot is not taken at the
    // compact size left by the checks above.
    app.resize(1280, 720);
    app.settle();

    app.click(find::key("payroll-new-pay-run"));
    ASSERT_TRUE(app.waitFor("Employees (2 of 3)")) << "the eligible staff never showed";
    app.screenshot("payroll_new_run_dialog");
    app.click(find::key("pay-run-create"));
    // The recorded requests to this path hold the list's GETs as well as the create, so the POSTs
    // are picked out. The list is built anew on each call, which lets the wait below call it until
    // a POST turns up.
    auto posted = [&] {
      std::vector<testsupport::RecordedRequest> found;
      for (const auto& request : server.requestsTo("/api/staff/pay-runs/")) {
        if (request.method == "POST") found.push_back(request);
      }
      return found;
    };
    // Waits for the POST to arrive; `front()` on the next line needs at least one.
    ASSERT_TRUE(app.spinUntil([&] { return !posted().empty(); }));
    // With its last argument false, `parse` gives a discarded value for a body that is no JSON
    // instead of throwing.
    const json body = json::parse(posted().front().body, nullptr, false);
    const std::chrono::year_month_day first = today.year() / today.month() / std::chrono::day(1);
    // `std::chrono::last` is settled by the calendar when it becomes a full date, so the month's
    // length needs no table: February 2024 gives the 29th, February 2025 the 28th.
    const std::chrono::year_month_day last{today.year() / today.month() / std::chrono::last};
    EXPECT_EQ(body["period_start"], payrollDayText(first));
    EXPECT_EQ(body["period_end"], payrollDayText(last));
    // Nobody was unticked in the dialog, and a run for everyone is told by leaving the field out,
    // not by sending 11 and 12.
    EXPECT_FALSE(body.contains("staff_ids")) << body.dump();
    ASSERT_TRUE(app.spinUntil([&] { return appRouterOf(app).location() == "/staff/payroll/runs/88"; }))
        << "the new run's page was not pushed";
    app.screenshot("payroll_new_run_opened");
  });
}

// A user who may see staff but not prepare payroll sees no floating button.
TEST_F(AppWindowTest, ThePayrollPageHasNoFloatingButtonWithoutTheRight) {
  run({}, [](AppWindow& app, AccountServer& server) {
    // `manage_staff` and `staff.change_payrollperiod`, which the test above grants, are left out
    // on purpose.
    server.grantAlso({"view_staffprofile"});
    server.answer("/api/staff/pay-runs/", {{"results", json::array({payrollRunRow(1, "June payroll", "pending", 100, "2025-06-30")})}});
    signInTo(app, "acme Ltd");
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll");
    // The button is looked for once the run is listed. On a page still loading, its absence would
    // prove nothing.
    ASSERT_TRUE(app.waitFor("June payroll"));
    EXPECT_FALSE(app.shows(find::key("payroll-new-pay-run")));
  });
}

// An approval whose answer is lost on its way back: the server approved the run, the page says the action
// failed and reads the run again, so it shows the run approved, with "Record payment" and no second
// "Approve" to press.
TEST_F(AppWindowTest, APayRunApprovalWhoseAnswerIsLostShowsTheRunAsTheServerHoldsIt) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.approve_payrollperiod"});
    // Shared by the two handlers, which hold it by value and so keep it alive as long as their
    // routes. An httplib server runs its handlers on worker threads, hence the atomic.
    auto status = std::make_shared<std::atomic<int>>(0);  // 0 pending, 1 approved
    // Reads the status at the moment of the request: the same route answers "pending" before the
    // approval and "approved" after it, with nothing to swap in between.
    server.route("GET", "/api/staff/pay-runs/5/", [status](const httplib::Request&) {
      json row = payrollRunRow(5, "June payroll", status->load() ? "approved" : "pending", 18250.5, "2025-06-30");
      // The run's page takes a single record with its payslips; an empty list says there are none,
      // which differs from a field that is missing.
      row["payslips"] = json::array();
      return std::pair{200, row};
    });
    // The handler still runs, so the approval takes hold on the server although the page gets no
    // answer to it. That gap between the two sides is what the test is about.
    server.loseAnswers("POST", "/api/staff/pay-runs/5/approve/", [status](const httplib::Request&) { *status = 1; });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll/runs/5");
    ASSERT_TRUE(app.waitFor("Awaiting approval")) << "the pay run never showed";
    app.click(find::text("Approve"));
    ASSERT_TRUE(app.waitFor("Approve June payroll?")) << "no question before approving";
    // The page's own button carries the same word as the one in the question, so the last match is
    // taken, the one in the question opened over the page.
    app.click(find::text("Approve").last());
    // Makes sure the approval reached the server before the page is judged; otherwise a click that
    // sent nothing would show up later as a page that failed to refresh.
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/staff/pay-runs/5/approve/").empty(); }));
    // "Record payment" belongs to an approved run, and the page can learn of the approval just
    // from a new GET, as the POST's answer never came.
    app.waitUntil([&] { return app.shows("Record payment"); }, "the page to show the run as approved");
    // Lets requests still under way finish, so that the two absences checked below are those of a
    // page at rest.
    app.settle(server);
    app.screenshot("payroll_lost_approval");
    EXPECT_FALSE(app.shows(find::text("Awaiting approval"))) << "the page still shows the run before its approval";
    EXPECT_FALSE(app.shows(find::text("Approve"))) << "the page still offers the approval the server holds";
  });
}

// A draft taken to paid by keyboard alone: Tab reaches each step's button and Enter presses it; the approval's
// question and the payment dialog left with Escape send nothing; the payment answered 503 says it may have
// been recorded and reads the run again, and pressed again goes under its first key. Dark and compact.
TEST_F(AppWindowTest, APayRunIsSubmittedApprovedAndPaidByKeyboard) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod", "staff.approve_payrollperiod"});
    // The number is also the index into `kStatus` below, so the two orders have to change
    // together.
    auto status = std::make_shared<std::atomic<int>>(0);  // 0 draft, 1 pending, 2 approved, 3 paid
    // Counts the payment requests that reach the handler, to refuse the first and take the next.
    auto payments = std::make_shared<std::atomic<int>>(0);
    static const char* const kStatus[] = {"draft", "pending", "approved", "paid"};
    // Builds the run from the status held at the time of the call, and gives its payslip the same
    // status. The payslip adds up by itself, 1000.00 less 150.00 being 850.00; the run's totals
    // come from `payrollRunRow` and are not the sum of it.
    auto runRow = [status] {
      json row = payrollRunRow(5, "June payroll", kStatus[status->load()], 18250.5, "2025-06-30");
      row["payslips"] = json::array({{{"id", 51}, {"staff", 1}, {"staff_name", "Ann Banda"}, {"employee_id", "E-1"},
                                      {"department_name", "Kitchen"}, {"gross_pay", "1000.00"}, {"deductions", "150.00"},
                                      {"net_pay", "850.00"}, {"status", kStatus[status->load()]}}});
      return row;
    };
    server.route("GET", "/api/staff/pay-runs/5/", [runRow](const httplib::Request&) { return std::pair{200, runRow()}; });
    // Each step's name in the path, with the status the run has after it: "submit" leaves it
    // pending (1), "approve" approved (2).
    const std::pair<const char*, int> steps[] = {{"submit", 1}, {"approve", 2}};
    for (const auto& [step, next] : steps) {
      // `next` is copied into the handler, since the loop is over by the time a request comes. The
      // status is set before `runRow()` is called, so the answer to "submit" already says
      // "pending".
      server.route("POST", fmt::format("/api/staff/pay-runs/5/{}/", step), [status, runRow, next](const httplib::Request&) {
        *status = next;
        return std::pair{200, json{{"message", "Done"}, {"pay_run", runRow()}}};
      });
    }
    server.route("POST", "/api/staff/pay-runs/5/mark_paid/", [status, payments, runRow](const httplib::Request&) {
      // `fetch_add` returns the count before it adds: the first payment sees 0 and is answered 503
      // with the run left approved, the second sees 1 and goes on to mark it paid.
      if (payments->fetch_add(1) == 0) return std::pair{503, json{{"detail", "Service unavailable"}}};
      *status = 3;
      return std::pair{200, json{{"message", "Done"}, {"pay_run", runRow()}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll/runs/5");
    // The member's name is part of the payslip, so its showing means the run's own record was read
    // and not just the page opened.
    ASSERT_TRUE(app.waitFor("Ann Banda")) << "the pay run never showed";
    app.settle(server);
    darkAndCompact(app, "pay_run_draft");
    // At the compact width the run's title and the deductions' caption wrap rather than being cut short.
    app.resize(420, 820);
    app.settle(server);
    EXPECT_EQ(cutShortTexts(app, "pay-run-page"), std::vector<std::string>{}) << "texts cut short at the compact width";
    app.resize(1280, 720);
    app.settle(server);
    // Moves the focus with Tab to the control under `key` and presses Enter there. It contains an
    // ASSERT, which leaves this lambda and not the test; the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    auto pressByKeyboard = [&](const std::string& key) {
      // The focus is tested before each Tab, so a control that already has it is not passed over.
      // Sixty tries bound the search when the key cannot be reached.
      for (int i = 0; i < 60 && !focusInside(app, key); ++i) app.press(GDK_KEY_Tab);
      // Enter acts on whatever has the focus, so without this check a failed search would press
      // some other control.
      ASSERT_TRUE(focusInside(app, key)) << "Tab never reaches " << key;
      app.press(GDK_KEY_Return);
    };
    // Counts the POSTs of one step, so "approve" looks at "/api/staff/pay-runs/5/approve/". Reads
    // of the run have another path and method and do not count.
    auto sent = [&](const std::string& step) { return server.requestsTo("POST", "/api/staff/pay-runs/5/" + step + "/").size(); };

    ASSERT_NO_FATAL_FAILURE(pressByKeyboard("action-Submit for approval"));
    // Two signs are awaited: the message says the step was taken, and the next step's button says
    // the page shows the run's new status.
    app.waitUntil([&] { return app.shows("Sent for approval") && app.shows(find::key("action-Approve")); }, "the run to wait for approval");

    ASSERT_NO_FATAL_FAILURE(pressByKeyboard("action-Approve"));
    app.waitUntil([&] { return app.shows("Approve June payroll?"); }, "the question before approving");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Approve June payroll?"); }, "Escape to close the question");
    // A request set off by Escape could still be on its way; the count of 0 is taken after the
    // traffic has died down.
    app.settle(server);
    EXPECT_EQ(sent("approve"), 0u) << "Escape approved the run";
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard("action-Approve"));
    // Waits for the confirming button itself, because the search by Tab that follows needs it in
    // place.
    app.waitUntil([&] { return app.shows(find::key("payroll-confirm-ok")); }, "the question again");
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard("payroll-confirm-ok"));
    app.waitUntil([&] { return app.shows("Pay run approved") && app.shows(find::key("action-Record payment")); }, "the run approved");
    // One approval in total, so the question opened and left before added none and Enter on the
    // button sent no second one.
    EXPECT_EQ(sent("approve"), 1u);

    ASSERT_NO_FATAL_FAILURE(pressByKeyboard("action-Record payment"));
    app.waitUntil([&] { return app.shows(find::key("payroll-payment-record")); }, "the payment dialog");
    app.screenshot("payment_dialog");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("payroll-payment-record")); }, "Escape to close the payment dialog");
    app.settle(server);
    // Nothing may be sent here for a second reason: a payment sent by Escape would use up the 503
    // that the handler keeps for the first one.
    EXPECT_EQ(sent("mark_paid"), 0u) << "Escape recorded the payment";

    // The number of reads so far, taken after the page has settled, so that a larger number later
    // on means a read made after the payment was pressed.
    const std::size_t reads = server.requestsTo("GET", "/api/staff/pay-runs/5/").size();
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard("action-Record payment"));
    app.waitUntil([&] { return app.shows(find::key("payroll-payment-record")); }, "the payment dialog again");
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard("payroll-payment-record"));
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the payment answered 503 to say it may have been recorded");
    app.screenshot("payment_503");
    // The text of the 503 is not repeated to the user: it says nothing of whether the money was
    // recorded, which the sentence awaited above does.
    EXPECT_FALSE(app.shows("Service unavailable"));
    // The page cannot tell from a 503 whether the payment took, so it has to ask. The handler left
    // the status at approved, and the payment is therefore still on offer below.
    app.waitUntil([&] { return server.requestsTo("GET", "/api/staff/pay-runs/5/").size() > reads; }, "the run to be read again");

    // The payment is started from the page's button again, not by a second press inside the
    // dialog, so the key compared at the end has to last across that.
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard("action-Record payment"));
    app.waitUntil([&] { return app.shows(find::key("payroll-payment-record")); }, "the payment dialog a third time");
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard("payroll-payment-record"));
    // The second payment is the one the handler accepts. "Email payslips" takes its place among
    // the actions once the run reads as paid.
    app.waitUntil([&] { return app.shows("Pay run paid") && app.shows(find::key("action-Email payslips")); }, "the run paid");
    app.settle(server);
    darkAndCompact(app, "pay_run_paid");
    const auto paid = server.requestsTo("POST", "/api/staff/pay-runs/5/mark_paid/");
    // Two payments were sent, the one answered 503 and the one taken. An ASSERT, as both are
    // indexed below.
    ASSERT_EQ(paid.size(), 2u);
    // Checked before the two keys are compared, since two empty keys would be equal as well.
    EXPECT_FALSE(paid[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(paid[0].header("X-Idempotency-Key"), paid[1].header("X-Idempotency-Key")) << "the payment went again under a new key";
  });
}

// The new pay run dialog over the payroll page, its create's answer lost (see `loseACreate`).
void loseANewPayRun(AppWindow& app, AccountServer& server, bool edited) {
  // Sets up a page with one older run and two eligible members, opens the dialog and hands over to
  // `loseACreate`. It returns void, as the ASSERT macros need.
  server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod"});
  server.answer("/api/staff/pay-runs/", {{"results", json::array({payrollRunRow(2, "May payroll", "paid", 17900, "2025-05-31")})}});
  server.answer("/api/staff/pay-runs/eligible/",
                {{"staff", json::array({{{"id", 11}, {"employee_id", "E-11"}, {"name", "Ann Banda"}, {"pay_type", "salary"}},
                                        {{"id", 12}, {"employee_id", "E-12"}, {"name", "Bob Phiri"}, {"pay_type", "hourly"}}})}});
  signInTo(app, "acme Ltd");
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/staff/payroll");
  ASSERT_TRUE(app.waitFor("May payroll")) << "the pay runs never showed";
  app.click(find::key("payroll-new-pay-run"));
  // Both members are ticked when the dialog opens. The same text is looked for again in `entries`
  // below, to see that the choice is still there.
  ASSERT_TRUE(app.waitFor("Employees (2 of 2)")) << "the eligible staff never showed";
  // Tells `loseACreate` how to work this dialog. `entries` joins the name with " | both" while the
  // two members are ticked, so a dialog that lost either its name or its choice of staff no longer
  // gives the same text. The callbacks hold `app` by reference, which holds good as they are used
  // during the call.
  loseACreate(app, server,
              {.stage = "pay_run",
               .path = "/api/staff/pay-runs/",
               .answer = {201, {{"id", 88}, {"name", "Made"}, {"status", "draft"}, {"skipped", json::array()}}},
               .reloaded = "/api/staff/pay-runs/",
               .press = [&] { app.click(find::key("pay-run-create")); },
               .entries = [&] { return keyedFieldText(app, "pay-run-name") + (app.shows("Employees (2 of 2)") ? " | both" : ""); },
               .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
               .edit = [&] { typeInto(app, "pay-run-name", " extra"); },
               .closed = [&] { return !app.shows(find::key("pay-run-create")); }},
              edited);
  // The new run's page is expected when the entries went again unchanged. With `edited` the name
  // differs from the one first sent, and no such page is looked for.
  if (!edited) {
    EXPECT_TRUE(app.spinUntil([&] { return appRouterOf(app).location() == "/staff/payroll/runs/88"; }))
        << "the new run's page was not pushed";
  }
}

// `edited` is false: the second press sends the dialog as it stood, and the test ends on the page
// of run 88.
TEST_F(AppWindowTest, ANewPayRunWhoseAnswerIsLostGoesAgainUnderItsKey) {
  run({}, [](AppWindow& app, AccountServer& server) { loseANewPayRun(app, server, false); });
}

// `edited` is true: " extra" is typed into the name once the answer is lost, so what would go next
// is no longer what the server may have recorded.
TEST_F(AppWindowTest, ANewPayRunChangedAfterALostAnswerIsHeldBack) {
  run({}, [](AppWindow& app, AccountServer& server) { loseANewPayRun(app, server, true); });
}

// The allowances and deductions of the payroll set-up: the new item dialog left with Escape sends nothing,
// the keyboard reaches its save, it lays out dark and at 420 wide, and a create whose answer is lost stays
// in the dialog and goes again under its key (see `loseACreate`).
TEST_F(AppWindowTest, AnAllowanceWhoseAnswerIsLostIsMadeOnceAndItsDialogIsLeftWithEscape) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    // One component is there from the start, and its name is what tells that the list has loaded.
    server.answer("/api/staff/pay-components/",
                  json::array({{{"id", 5}, {"name", "Transport"}, {"code", "TRN"}, {"kind", "earning"}, {"calculation", "fixed"},
                                {"amount", "15000.00"}, {"is_taxable", true}, {"is_active", true}, {"staff_count", 1}}}));
    server.answer("/api/staff/staff-pay-components/", json::array());
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll?tab=setup");
    ASSERT_TRUE(app.waitFor("Allowances & deductions")) << "the payroll set-up never showed";
    app.click(find::text("Allowances & deductions"));
    ASSERT_TRUE(app.waitFor("Transport")) << "the components never showed";
    darkAndCompact(app, "pay_components");

    app.click(find::key("component-new"));
    ASSERT_TRUE(app.waitFor("New allowance or deduction"));
    // A name is typed first, so that Escape leaves a dialog with something in it to send.
    typeInto(app, "component-name", "Housing");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("New allowance or deduction"); }, "Escape to close the dialog");
    // Gives a request set off by Escape the time to arrive before the list of POSTs is found
    // empty.
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", "/api/staff/pay-components/").empty()) << "Escape sent the component";

    // Opened afresh, as Escape closed the first one; the entries typed from here on are those that
    // `loseACreate` looks after.
    app.click(find::key("component-new"));
    ASSERT_TRUE(app.waitFor("New allowance or deduction"));
    typeInto(app, "component-name", "Housing");
    typeInto(app, "component-amount", "20000");
    darkAndCompact(app, "pay_component_dialog");
    EXPECT_EQ(cutShortTexts(app, "component-save"), std::vector<std::string>{});
    // The focus has to rest on Save from here: `press` below is a bare Enter, which goes to the
    // focused control. Twenty is the most Tabs allowed.
    tabUntil(app, "component-save", 20);
    EXPECT_TRUE(focusInside(app, "component-save")) << "Tab never reached Save";
    // `entries` joins the name and the amount, so that losing either shows. `saysItInView` is set
    // in this test and not for the pay run's dialog.
    loseACreate(app, server,
                {.stage = "pay_component",
                 .path = "/api/staff/pay-components/",
                 .answer = {201, {{"id", 6}, {"name", "Housing"}, {"kind", "earning"}, {"calculation", "fixed"},
                                  {"amount", "20000.00"}, {"is_active", true}}},
                 .reloaded = "/api/staff/pay-components/",
                 .press = [&] { app.press(GDK_KEY_Return); },
                 .entries = [&] { return keyedFieldText(app, "component-name") + " | " + keyedFieldText(app, "component-amount"); },
                 .mayHaveBeenRecorded = "It may have been recorded",
                 .edit = [&] { typeInto(app, "component-name", " extra"); },
                 .closed = [&] { return !app.shows("New allowance or deduction"); },
                 .saysItInView = true},
                false);
  });
}

}  // namespace

// A business that writes "1 250,5": the wage dialog offers the member's rate as "2,50", reads hours typed
// "1,25" and shows and records 3,13 (not the 3,125 the product leaves); approved, its payment refused in the
// server's words and then sent with its answer lost, the payment dialog stays and says each with the reference
// kept, and the entries read again show it paid and offer no second payment.
TEST_F(AppWindowTest, AWageTypedWithTheBusinessesCommaIsRecordedAtTheCentShownAndPaidOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod", "staff.approve_payrollperiod"});
    writeDecimalsWithAComma(server);
    // The member's rate is held with a point, "2.50"; the dialog is expected to offer it as "2,50"
    // once the pay type is chosen.
    server.answer("/api/staff/staff/", {{"count", 1}, {"next", nullptr},
                                        {"results", json::array({{{"id", 7}, {"full_name", "Ann Banda"}, {"employee_id", "E-7"},
                                                                  {"pay_type", "hourly"}, {"hourly_rate", "2.50"}}})}});
    // Moved on by the handlers for recording, approving and paying; the list below is built from
    // it, so each read shows the entry as far as it has come.
    auto stage = std::make_shared<std::atomic<int>>(0);  // 0 none, 1 submitted, 2 approved, 3 paid
    // Holds the payments the server took. The refused one is not put in, so its count tells
    // recorded payments from requests sent.
    auto payments = std::make_shared<KeyedRecords>();
    // Indexed by `stage`. The empty text at 0 is a filler, as no row is made before the entry
    // exists.
    static const char* const kStage[] = {"", "submitted", "approved", "paid"};
    server.route("GET", "/api/staff/wage-entries/", [stage](const httplib::Request&) {
      json rows = json::array();
      if (stage->load() > 0) {
        // The amount is that of 1.25 hours at 2.50: 3.125, held as "3.13". The id, 31, is part of
        // the keys the test ticks and looks for further down.
        rows.push_back({{"id", 31}, {"staff_name", "Ann Banda"}, {"work_date", isoDay(0)}, {"wage_type", "hourly"},
                        {"unit_label", "hour"}, {"quantity", "1.00"}, {"hours", "1.25"}, {"rate", "2.50"}, {"amount", "3.13"},
                        {"status", kStage[stage->load()]}, {"status_display", kStage[stage->load()]}});
      }
      return std::pair{200, rows};
    });
    // Recording the wage moves the stage to 1, so the next read of the list has a row where the
    // ones before had none.
    server.route("POST", "/api/staff/wage-entries/", [stage](const httplib::Request&) {
      *stage = 1;
      return std::pair<int, json>{201, {{"id", 31}, {"staff_name", "Ann Banda"}, {"amount", "3.13"}, {"status", "submitted"}}};
    });
    server.route("POST", "/api/staff/wage-entries/approve/", [stage](const httplib::Request&) {
      *stage = 2;
      return std::pair{200, json{{"approved", 1}}};
    });
    const std::string paid = "/api/staff/wage-entries/mark_paid/";
    // The first answer to a payment is a refusal. It touches neither `stage` nor `payments`, so
    // the entry stays approved and the payment can be tried again.
    server.route("POST", paid, [](const httplib::Request&) {
      return std::pair<int, json>{422, {{"detail", "A bank transfer needs its reference."}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll?tab=wages");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payroll-record-wage")); })) << "the wages tab never showed";
    app.click(find::key("payroll-record-wage"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("wage-staff")); })) << "the dialog never opened";
    app.click(find::key("wage-staff").first());
    ASSERT_TRUE(app.waitFor("Ann Banda")) << "no staff to choose";
    // The last match is taken because the name may stand elsewhere on the page; the choice opened
    // over it comes after.
    app.click(find::text("Ann Banda").last());
    app.settle();
    app.click(find::key("wage-type").first());
    ASSERT_TRUE(app.waitFor("Hourly"));
    app.click(find::text("Hourly").last());
    // The rate comes from the member chosen, not from typing, and the hours are entered after it
    // is there, so that the amount is worked out from both.
    app.waitUntil([&] { return keyedFieldText(app, "wage-rate") == "2,50"; }, "the member's rate as the business writes it");
    typeInto(app, "wage-hours", "1,25");
    // 1,25 hours at 2,50 make 3,125; the dialog has to show the rounded 3,13, since that is the
    // sum that will be paid.
    app.waitUntil([&] { return app.shows(find::text("MK 3,13")); }, "the amount to the cent");
    app.screenshot("wage_dialog_comma");
    app.click(find::key("wage-save"));
    app.waitUntil([&] { return app.shows("Wage entry recorded"); }, "the entry to be recorded");
    const auto made = server.requestsTo("POST", "/api/staff/wage-entries/");
    ASSERT_EQ(made.size(), 1u);
    const json body = json::parse(made[0].body, nullptr, false);
    // The three go as JSON numbers, 1.25, 2.5 and 3.13, free of the comma they were typed or shown
    // with. The default of 0.0 makes a field left out fail the comparison.
    EXPECT_EQ(body.value("hours", 0.0), 1.25);
    EXPECT_EQ(body.value("rate", 0.0), 2.5);
    EXPECT_EQ(body.value("amount", 0.0), 3.13) << made[0].body;

    // The list was read again after the recording, when `stage` was 1; the tick's key carries the
    // entry's id.
    app.waitUntil([&] { return app.shows(find::key("wage-tick-31")); }, "the entry to be listed");
    app.click(find::key("wage-tick-31"));
    // The number in the label is that of the entries ticked, here one, and it is part of the key.
    app.waitUntil([&] { return app.shows(find::key("action-Approve 1")); }, "the approval to be offered");
    app.click(find::key("action-Approve 1"));
    app.waitUntil([&] { return app.shows("Approved 1 - they will be on the next payslip"); }, "the approval");
    // Once approved, the entry is looked for under its new stage, and ticked anew there for the
    // payment.
    app.click(find::text("Approved, unpaid"));
    app.waitUntil([&] { return app.shows(find::key("wage-tick-31")); }, "the approved entry");
    app.click(find::key("wage-tick-31"));
    app.waitUntil([&] { return app.shows(find::key("action-Pay 1 now")); }, "the payment to be offered");
    app.click(find::key("action-Pay 1 now"));
    app.waitUntil([&] { return app.shows(find::key("wage-payment-confirm")); }, "the payment dialog");
    // Typed once and not again: the checks after the refusal and after the lost answer, and the
    // body last sent, all look for this same text.
    typeInto(app, "wage-payment-reference", "TRF 88");
    // Refused in the server's words: said in the dialog, which stays with what was typed.
    app.click(find::key("wage-payment-confirm"));
    app.waitUntil([&] { return app.shows(find::textContaining("A bank transfer needs its reference.")); }, "the refusal said");
    app.settle(server);
    app.screenshot("wage_payment_refused");
    EXPECT_TRUE(app.shows(find::key("wage-payment-confirm"))) << "the dialog closed on a refusal";
    EXPECT_EQ(keyedFieldText(app, "wage-payment-reference"), "TRF 88");
    // The refusal recorded nothing, which leaves the 1 expected at the end to the payment that
    // follows.
    EXPECT_EQ(payments->count(), 0u);
    // Lost: the server takes it, the answer never comes; the dialog stays and says it may have been recorded.
    server.loseAnswers("POST", paid, [stage, payments](const httplib::Request& req) {
      // The payment is booked and the entry becomes paid, so the next read of the list says so
      // even though the dialog is not told.
      payments->take(req);
      *stage = 3;
    });
    // The same button in the same dialog, with nothing typed in between: a refusal must leave it
    // ready to be pressed again.
    app.click(find::key("wage-payment-confirm"));
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, "the lost answer said");
    EXPECT_TRUE(app.shows(find::key("wage-payment-confirm"))) << "the dialog closed before its answer";
    EXPECT_EQ(keyedFieldText(app, "wage-payment-reference"), "TRF 88");
    // The entries read again show it paid: it leaves the unpaid stage, and no second payment is offered.
    app.waitUntil([&] { return !app.shows(find::key("wage-31")); }, "the paid entry to leave the unpaid ones");
    app.settle(server);
    app.screenshot("wages_paid");
    // The dialog stayed open over the page through the lost answer; it is left with Escape, which
    // must not send the payment again, as the count below shows.
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("wage-payment-confirm")); }, "Escape to close the dialog");
    EXPECT_FALSE(app.shows(find::key("action-Pay 1 now")));
    // Two requests, the refused one and the one whose answer was lost, against a single payment
    // recorded.
    EXPECT_EQ(server.requestsTo("POST", paid).size(), 2u);
    EXPECT_EQ(payments->count(), 1u) << "the wage was paid twice";
    EXPECT_EQ(json::parse(server.requestsTo("POST", paid).back().body, nullptr, false).value("payment_reference", ""), "TRF 88");
    // The entry has moved, not vanished: it is found again under the stage it now has.
    app.click(find::text("Paid"));
    app.waitUntil([&] { return app.shows(find::key("wage-31")); }, "the entry among the paid");
  });
}

// The payroll rules saved and answered 200 without them (words, an empty object): the form shows the rules as
// the server holds them after the save, never a form of blanks whose next save would write them.
TEST_F(AppWindowTest, PayrollRulesSavedAndAnsweredWithoutThemKeepTheForm) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod"});
    // A full set of rules, held as the one copy that the GET answers with and the PUT overwrites.
    // The footer and the employee's pension rate are not edited below, so they tell whether a save
    // carried the other fields along.
    auto stored = std::make_shared<json>(json{{"paye_enabled", true},
                                              {"paye_bands", json::array({{{"upto", 150000}, {"rate", 0}}, {{"upto", nullptr}, {"rate", 30}}})},
                                              {"pension_enabled", true}, {"pension_employee_rate", "5.00"},
                                              {"pension_employer_rate", "10.00"}, {"pension_base", "basic"},
                                              {"working_days_per_month", 22}, {"default_payment_method", "bank_transfer"},
                                              {"payslip_footer", "Paid by Acme Ltd"}, {"advance_max_percent", "50.00"},
                                              {"loan_max_months", 12}, {"loan_max_salary_multiple", "3.00"}, {"loan_interest_rate", "0.00"}});
    // A json value is no atomic, and the handlers and the test's own thread both use it, so each
    // access takes this lock.
    auto mutex = std::make_shared<std::mutex>();
    const std::string path = "/api/staff/payroll-settings/";
    server.route("GET", path, [stored, mutex](const httplib::Request&) {
      // The answer is copied from the stored rules while the lock is held, so a save at the same
      // moment cannot change them halfway.
      std::lock_guard lock(*mutex);
      return std::pair<int, json>{200, *stored};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll?tab=setup");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("setup-working-days")); }, 10s)) << "the payroll rules never showed";
    EXPECT_EQ(keyedFieldText(app, "setup-footer"), "Paid by Acme Ltd");
    int saves = 0;
    // Two answers that are good JSON with status 200, one with words and one empty, and neither
    // with a single rule in it. The second turn saves from the form the first one left, so a form
    // blanked by the first answer would send its blanks here.
    for (const json& answered : {json{{"detail", "Saved."}}, json::object()}) {
      SCOPED_TRACE(answered.dump());
      // Registered anew each turn to answer with that turn's body, which is copied in as the
      // handler outlives the turn. The body sent replaces the stored rules whole instead of being
      // merged, so a field the form dropped would be gone from the server too.
      server.route("PUT", path, [stored, mutex, answered](const httplib::Request& req) {
        std::lock_guard lock(*mutex);
        *stored = json::parse(req.body);
        return std::pair<int, json>{200, answered};
      });
      // 23 on the first turn and 24 on the second, against the 22 held at the start, so that each
      // save has a change to make.
      const std::string days = std::to_string(23 + saves);
      app.reveal(find::key("setup-working-days"));
      replaceIn(app, "setup-working-days", days);
      app.reveal(find::key("setup-save"));
      app.click(find::key("setup-save"));
      // Raised before the wait, so it is the number of PUTs expected by now, 1 and then 2; an
      // extra save would make the two differ. The screenshot is numbered by it as well.
      ++saves;
      ASSERT_TRUE(app.spinUntil([&] { return server.requestsTo("PUT", path).size() == std::size_t(saves); }, 10s));
      ASSERT_TRUE(app.waitFor("Saved - draft pay runs use these rules when recalculated")) << "the save was not said";
      app.settle(server);
      app.screenshot("payroll_rules_saved_" + std::to_string(saves));
      EXPECT_EQ(keyedFieldText(app, "setup-working-days"), days) << "an answer without the rules blanked the form";
      EXPECT_EQ(keyedFieldText(app, "setup-footer"), "Paid by Acme Ltd") << "an answer without the rules blanked the form";
      // The form shows the rate without its empty decimals, while the server holds "5.00", as
      // checked after the loop.
      EXPECT_EQ(keyedFieldText(app, "setup-pension-employee"), "5");
    }
    // Copies the rules under the lock and lets it go, so the checks below read a copy that no
    // handler can change.
    const json held = [&] {
      std::lock_guard lock(*mutex);
      return *stored;
    }();
    // The value of the second save: 23 plus the one save made before it.
    EXPECT_EQ(held.value("working_days_per_month", 0), 24);
    EXPECT_EQ(held.value("payslip_footer", ""), "Paid by Acme Ltd");
    // The rate has been through the form twice and is still the text "5.00", not the "5" the field
    // shows.
    EXPECT_EQ(held.value("pension_employee_rate", ""), "5.00");
  });
}

// The pay runs, a pay run and a payslip answered with no record (an object without its list, a list, a
// text): each page says the answer could not be read, in the house's sentence, and never shows a list of
// none or a record of zeros.
TEST_F(AppWindowTest, PayrollReadsAnsweredWithNoRecordSaySoRatherThanShowingNoneOrZeros) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod"});
    // Each of the three has status 200 and a body that parses, so nothing but its shape is wrong.
    // The count of 3 without any rows also makes "none" a false thing to say.
    server.route("GET", "/api/staff/pay-runs/", [](const httplib::Request&) { return std::pair{200, json{{"count", 3}}}; });
    server.route("GET", "/api/staff/pay-runs/5/", [](const httplib::Request&) { return std::pair{200, json::array()}; });
    server.route("GET", "/api/staff/payroll/51/", [](const httplib::Request&) { return std::pair{200, json("ok")}; });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    // Each route with the key of the notice its page has to show in place of its content.
    const std::pair<const char*, const char*> pages[] = {{"/staff/payroll", "pay-runs-failed"},
                                                         {"/staff/payroll/runs/5", "pay-run-failed"},
                                                         {"/staff/payroll/payslips/51", "payslip-failed"}};
    for (const auto& [route, failed] : pages) {
      appRouterOf(app).go(route);
      // The key tells which page failed, so the notice of the page before cannot pass for this
      // one's.
      app.waitUntil([&] { return app.shows(find::key(failed)); }, std::string(route) + " to say it could not be read");
      app.settle(server);
      app.screenshot(std::string(failed) + "_no_record");
      EXPECT_TRUE(app.shows("The server returned an invalid response. Please try again.")) << route;
      // Missing figures read as zero would show as "0.00" in one amount or another, so the text is
      // looked for inside longer ones.
      EXPECT_FALSE(app.shows(find::textContaining("0.00"))) << route;
      EXPECT_FALSE(app.shows("No pay runs yet")) << route;
    }
  });
}

// A one-off deduction on a draft payslip, by keyboard, in a business that writes "1 250,5": typed
// "1 250,50" it goes as "1250.50" and the server's refusal is said in its words inside the dialog, which
// keeps what was typed; "12,50" with its answer lost says it may have been recorded and reads the payslip
// again; saved again it closes, and the page's figures are the ones the server holds.
TEST_F(AppWindowTest, AOneOffDeductionTypedWithTheBusinessesCommaIsSetOnceAndThePayslipShowsWhatTheServerHolds) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod"});
    writeDecimalsWithAComma(server);
    // Counted in whole cents, so it fits an atomic int and can be compared exactly: 12.50 is held
    // as 1250.
    auto manualCents = std::make_shared<std::atomic<int>>(0);
    // The payslip as the deduction held at that moment makes it. With 1250 cents, `manual` is
    // 12.5, the deductions are 150 + 12.5 = "162.50" and the net pay 850 - 12.5 = "837.50"; these
    // are the sums the page is checked against.
    auto payslip = [manualCents] {
      const double manual = manualCents->load() / 100.0;
      return json{{"id", 51}, {"staff", 1}, {"staff_name", "Ann Banda"}, {"employee_id", "E-1"}, {"payslip_number", "PS-51"},
                  {"period_start", "2025-06-01"}, {"period_end", "2025-06-30"}, {"gross_pay", "1000.00"},
                  {"deductions", fmt::format("{:.2f}", 150 + manual)}, {"net_pay", fmt::format("{:.2f}", 850 - manual)},
                  {"manual_deductions", fmt::format("{:.2f}", manual)}, {"status", "draft"}, {"pay_run", 5},
                  {"pay_run_reference", "PR-005"}};
    };
    server.route("GET", "/api/staff/payroll/51/", [payslip](const httplib::Request&) { return std::pair{200, payslip()}; });
    const std::string adjust = "/api/staff/payroll/51/adjust/";
    server.route("POST", adjust, [manualCents, payslip](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      // The amount arrives as text with a point, and `std::stod` turns it into a number; a body
      // without it counts as "0".
      const double amount = std::stod(body.value("manual_deductions", "0"));
      // 1250.50 is over the 850 of net pay, so it is refused under the field's name, and the cents
      // held stay as they were.
      if (amount > 850) return std::pair{422, json{{"manual_deductions", json::array({"A deduction cannot be more than the net pay."})}}};
      *manualCents = int(std::lround(amount * 100));
      // Built after the cents are stored, so the answer already has the new deductions and net
      // pay.
      return std::pair{200, payslip()};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll/payslips/51");
    app.waitUntil([&] { return app.shows("MK 850,00"); }, "the payslip's net pay");
    // Opens the dialog by Tab and Enter, and is used twice. As it holds an ASSERT, the callers
    // check it for a fatal failure, or the test would go on with no dialog open.
    auto openByKeyboard = [&] {
      tabUntil(app, "action-One-off deduction", 40);
      ASSERT_TRUE(focusInside(app, "action-One-off deduction")) << "Tab never reaches One-off deduction";
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return app.shows(find::key("payroll-amount-save")); }, "the deduction dialog");
    };
    ASSERT_NO_FATAL_FAILURE(openByKeyboard());
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("payroll-amount-save")); }, "Escape to close the dialog");
    EXPECT_TRUE(server.requestsTo("POST", adjust).empty()) << "Escape set the deduction";

    ASSERT_NO_FATAL_FAILURE(openByKeyboard());
    // The typing that follows goes to whatever has the focus, so the amount must have it without a
    // click or a Tab.
    ASSERT_TRUE(focusInside(app, "payroll-amount")) << "the amount is not focused as the dialog opens";
    app.type("1 250,50", kPersonTyping);
    app.press(GDK_KEY_Tab);
    // One Tab leads from the amount to the note; the text typed next would otherwise land in
    // another control.
    ASSERT_TRUE(focusInside(app, "payroll-amount-note"));
    app.type("Till short", kPersonTyping);
    tabUntil(app, "payroll-amount-save", 10);
    ASSERT_TRUE(focusInside(app, "payroll-amount-save")) << "Tab never reaches Save";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("A deduction cannot be more than the net pay."); }, "the refusal in the server's words");
    darkAndCompact(app, "payslip_deduction_refused");
    // Kept just as typed, with its space and comma, not as the "1250.50" that was sent.
    EXPECT_EQ(keyedFieldText(app, "payroll-amount"), "1 250,50") << "the dialog lost what was typed";
    EXPECT_EQ(keyedFieldText(app, "payroll-amount-note"), "Till short");

    // From here the deduction is stored but its answer lost. It is set and not added to what was
    // there, so sending 12.50 a second time leaves 1250 cents.
    server.loseAnswers("POST", adjust, [manualCents](const httplib::Request& req) {
      *manualCents = int(std::lround(std::stod(json::parse(req.body, nullptr, false).value("manual_deductions", "0")) * 100));
    });
    // Only the amount is replaced; the note typed before the refusal stays, and is expected again
    // in the last request.
    replaceIn(app, "payroll-amount", "12,50");
    app.click(find::key("payroll-amount-save"));
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the dialog to say it may have been recorded");
    // 850 less 12.50. The save's answer was lost, so the page can have this figure just from
    // reading the payslip again.
    app.waitUntil([&] { return app.shows("MK 837,50"); }, "the payslip read again as the server holds it");
    app.screenshot("payslip_deduction_lost");

    // Answers come through again, so the next save is the one that can close the dialog.
    server.keepAnswers("POST", adjust);
    app.click(find::key("payroll-amount-save"));
    app.waitUntil([&] { return !app.shows(find::key("payroll-amount-save")); }, "the dialog to close once saved");
    app.waitUntil([&] { return app.shows("Payslip updated"); }, "the payslip updated");
    app.settle(server);
    EXPECT_TRUE(app.shows("MK 837,50"));
    // 150 and the 12.50 once; counted twice the deductions would be 175,00.
    EXPECT_TRUE(app.shows("MK 162,50")) << "the deductions are not the server's";
    const auto sent = server.requestsTo("POST", adjust);
    // Three saves: the one refused, the one whose answer was lost and the one that closed the
    // dialog.
    ASSERT_EQ(sent.size(), 3u);
    // The space that groups the thousands is dropped and the comma becomes a point. The extra
    // brackets around the expected json keep its commas from being taken for further arguments of
    // the macro.
    EXPECT_EQ(json::parse(sent[0].body, nullptr, false), (json{{"manual_deductions", "1250.50"}, {"notes", "Till short"}}));
    EXPECT_EQ(json::parse(sent[2].body, nullptr, false), (json{{"manual_deductions", "12.50"}, {"notes", "Till short"}}));
    // The cents are compared as a whole number, so no rounding of a decimal can hide a difference.
    EXPECT_EQ(manualCents->load(), 1250) << "the server does not hold the deduction shown";
  });
}

// The pay runs and the HR payslips of a business switched away from or signed out of never show in the other.
TEST_F(AppWindowTest, ThePayRunsOfABusinessLeftOrSignedOutOfNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod"});
    // One handler plays the server of both businesses and tells them apart by the header alone.
    // Name, id and net pay differ between the two, so a row left over from the other business can
    // be recognised.
    server.route("GET", "/api/staff/pay-runs/", [](const httplib::Request& request) {
      // httplib gives an empty text for a header that is not there, so a request without one gets
      // the shop's run.
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return std::pair{200, json{{"results", json::array({payrollRunRow(acme ? 1 : 2, acme ? "Acme June payroll" : "Shop June payroll",
                                                                        "paid", acme ? 18250.5 : 920, "2025-06-30")})}}};
    });
    // The two names are passed on as the text to look for in each business, which is why they must
    // not be alike.
    switchAwayAndSignOut(app, server, "/staff/payroll", "pay_runs", "Acme June payroll", "Shop June payroll");
  });
}

// An allowance given to two members at 420 wide in a business that writes "1 250,5": the dialog's rows
// fit the width, "1 250,50" goes as "1250.50" and an empty amount as none; the second write's answer
// lost, the page says it may have been recorded and, opened again, the dialog shows what the server holds
// and sends nothing twice.
TEST_F(AppWindowTest, AnAllowanceGivenToStaffWithTheBusinessesCommaIsRecordedOnceEach) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    writeDecimalsWithAComma(server);
    server.answer("/api/staff/pay-components/",
                  json::array({{{"id", 5}, {"name", "Transport"}, {"code", "TRN"}, {"kind", "earning"}, {"calculation", "fixed"},
                                {"amount", "15000.00"}, {"is_taxable", true}, {"is_active", true}, {"staff_count", 0}}}));
    server.answer("/api/staff/staff/", {{"count", 2}, {"next", nullptr},
                                        {"results", json::array({{{"id", 7}, {"full_name", "Ann Banda"}, {"employee_id", "E-7"}, {"status", "active"}},
                                                                 {{"id", 8}, {"full_name", "Bob Phiri"}, {"employee_id", "E-8"}, {"status", "active"}}})}});
    // Guards the list below, which the handlers write to and the test reads on its own thread.
    auto held = std::make_shared<std::mutex>();
    auto assignments = std::make_shared<json>(json::array());
    // Keeps one assignment and returns it with its id, 90 for the first and 91 for the second, as
    // the id is taken before the row is added. It takes the lock itself, and a `std::mutex` cannot
    // be locked twice by one thread, so it must not be called with the lock held.
    auto record = [held, assignments](const httplib::Request& req) {
      std::lock_guard lock(*held);
      json row = json::parse(req.body, nullptr, false);
      row["id"] = 90 + int(assignments->size());
      assignments->push_back(row);
      return row;
    };
    // Answers with what was recorded so far, including rows whose answer was lost; this is how the
    // dialog opened again can know of both.
    server.route("GET", "/api/staff/staff-pay-components/", [held, assignments](const httplib::Request&) {
      std::lock_guard lock(*held);
      return std::pair{200, *assignments};
    });
    // The first write is answered; from the second on each is recorded and its answer lost.
    const std::string assign = "/api/staff/staff-pay-components/";
    // `record` and the path are copied into the handler, while the server is held by reference, as
    // the handler changes the server's own answers.
    server.route("POST", assign, [record, &server, assign](const httplib::Request& req) {
      json row = record(req);
      // Called from inside the first write's handler, so the switch is made before that write is
      // answered and the second cannot slip in ahead of it.
      server.loseAnswers("POST", assign, [record](const httplib::Request& next) { record(next); });
      return std::pair{201, row};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(420, 820);
    appRouterOf(app).go("/staff/payroll?tab=setup");
    ASSERT_TRUE(app.waitFor("Allowances & deductions")) << "the payroll set-up never showed";
    app.click(find::text("Allowances & deductions"));
    app.waitUntil([&] { return app.shows(find::key("component-assign-5")); }, "the component's Give to staff");
    app.click(find::key("component-assign-5"));
    // The second member's row is awaited, as both are ticked next.
    app.waitUntil([&] { return app.shows(find::key("assign-tick-8")); }, "the assignment dialog");
    app.click(find::key("assign-tick-7"));
    app.click(find::key("assign-tick-8"));
    // Just the second member gets an amount; the first is left empty to see what is sent for it.
    typeInto(app, "assign-amount-8", "1 250,50");
    app.screenshot("assign_compact");
    EXPECT_EQ(cutShortTexts(app, "assign-staff"), std::vector<std::string>{}) << "the staff rows are cut at 420 wide";

    app.click(find::key("assign-save"));
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the lost answer said");
    app.settle(server);
    app.screenshot("assign_lost");
    {
      // The lock is kept to this block. Held any longer it would stall the handler that answers
      // the page's reads, and the dialog opened next waits for such a read.
      std::lock_guard lock(*held);
      // An ASSERT, since the rows are picked by position below: 7 was written first and 8 second.
      ASSERT_EQ(assignments->size(), 2u) << assignments->dump();
      EXPECT_EQ((*assignments)[0].value("staff", 0), 7);
      // An amount left empty goes as null, or not at all, and not as 0 or as the component's own
      // 15000.00.
      EXPECT_TRUE((*assignments)[0]["amount"].is_null()) << "an empty amount is not the default";
      EXPECT_EQ((*assignments)[1].value("amount", ""), "1250.50");
    }
    app.click(find::key("component-assign-5"));
    app.waitUntil([&] { return app.shows(find::key("assign-tick-8")); }, "the assignment dialog again");
    // What the server holds, "1250.50", in the business's decimals but without the grouping space
    // that was typed: the field was filled from the read and not kept from before.
    EXPECT_EQ(keyedFieldText(app, "assign-amount-8"), "1250,50") << "the dialog does not show what the server holds";
    // Saved with nothing changed: both members are already held, so there is nothing left to send.
    app.click(find::key("assign-save"));
    app.settle(server);
    {
      std::lock_guard lock(*held);
      EXPECT_EQ(assignments->size(), 2u) << "an assignment the server holds was sent again";
    }
  });
}

// A member's salary set up in a business that writes "1,250.50": typed "1500,50" (a decimal comma where
// the comma groups thousands) the dialog says the field is no number and sends nothing, never a salary of
// 150050; typed "1,500.50" it goes as 1500.5 and the server holds that once.
TEST_F(AppWindowTest, ASalaryTypedWithACommaThatGroupsNoThousandsIsRefusedNotMultiplied) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_staffprofile"});
    // The salary is held as text, "900.00", until the save replaces it with the number sent.
    auto member = std::make_shared<json>(json{{"id", 1}, {"employee_id", "E-1"}, {"full_name", "Ann Banda"}, {"status", "active"},
                                              {"pay_type", "salary"}, {"pay_frequency", "monthly"}, {"salary", "900.00"}});
    auto mutex = std::make_shared<std::mutex>();
    server.route("GET", "/api/staff/staff/1/", [member, mutex](const httplib::Request&) {
      std::lock_guard lock(*mutex);
      return std::pair{200, *member};
    });
    server.route("PATCH", "/api/staff/staff/1/", [member, mutex](const httplib::Request& req) {
      std::lock_guard lock(*mutex);
      // `update` overwrites the fields sent and leaves the others, so the member keeps a name and
      // number though the request has neither.
      member->update(json::parse(req.body, nullptr, false));
      return std::pair{200, *member};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/1");
    ASSERT_TRUE(app.waitFor("Ann Banda")) << "the member never showed";
    app.click(find::text("Edit details"));
    ASSERT_TRUE(app.waitFor("Edit staff profile"));
    // The field's own text shows the point as this business's decimal mark, before anything is
    // typed.
    EXPECT_EQ(keyedFieldText(app, "staff-edit-salary"), "900.00");
    // Two digits follow the comma where a group of thousands has three, so it can be no grouping;
    // simply dropping the comma would turn 1500,50 into 150050.
    replaceIn(app, "staff-edit-salary", "1500,50");
    app.click(find::key("staff-edit-save"));
    // Looked for inside the salary's field, so the same words at some other field would not do.
    app.waitUntil([&] { return app.shows(find::text("Enter a number").inside(find::key("staff-edit-salary"))); },
                  "the salary to be refused as no number");
    app.settle(server);
    app.screenshot("salary_refused");
    // Checked after the page has settled, so a request sent despite the message would have been
    // recorded by now.
    EXPECT_TRUE(server.requestsTo("PATCH", "/api/staff/staff/1/").empty()) << "a salary that reads as no number was sent";

    // Here the comma does group three digits and the point marks the decimals, so the same sum is
    // read as meant.
    replaceIn(app, "staff-edit-salary", "1,500.50");
    app.click(find::key("staff-edit-save"));
    app.waitUntil([&] { return app.shows("Staff profile updated"); }, "the salary to be saved");
    const auto patched = server.requestsTo("PATCH", "/api/staff/staff/1/");
    ASSERT_EQ(patched.size(), 1u);
    // The whole body is compared: the salary goes as a number, and no field that was left alone
    // goes with it.
    EXPECT_EQ(json::parse(patched[0].body, nullptr, false), json({{"salary", 1500.5}}));
    // The handlers are done with the member once the save is answered; the lock still covers this
    // read and is let go as the lambda returns.
    std::lock_guard lock(*mutex);
    EXPECT_EQ(member->value("salary", json()), json(1500.5)) << "the server does not hold the salary typed";
  });
}

// At 420 wide, where the business groups its thousands with a space, an allowance's line ("TRN - MK
// 15 000,00 - not taxed - 12 staff") wraps between its parts and never inside its amount, light and dark.
TEST_F(AppWindowTest, AnAllowancesAmountStaysOnOneLineAtTheCompactWidth) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff"});
    writeDecimalsWithAComma(server);
    // Two lines of different make-up: a short code before a long amount, and a long code with 140
    // staff around a shorter one. The place where the line has to wrap therefore differs between
    // them.
    server.answer("/api/staff/pay-components/",
                  json::array({{{"id", 5}, {"name", "Transport"}, {"code", "TRN"}, {"kind", "earning"}, {"calculation", "fixed"},
                                {"amount", "15000.00"}, {"is_taxable", false}, {"is_active", true}, {"staff_count", 12}},
                               {{"id", 6}, {"name", "Housing"}, {"code", "HOUSING"}, {"kind", "earning"}, {"calculation", "fixed"},
                                {"amount", "2500.50"}, {"is_taxable", false}, {"is_active", true}, {"staff_count", 140}}}));
    server.answer("/api/staff/staff-pay-components/", json::array());
    signInTo(app, "acme Ltd");
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/payroll?tab=setup");
    ASSERT_TRUE(app.waitFor("Allowances & deductions")) << "the payroll set-up never showed";
    app.click(find::text("Allowances & deductions"));
    ASSERT_TRUE(app.waitFor("Transport")) << "the components never showed";
    app.screenshot("pay_components_amounts_1280");
    // Narrowed after the list has loaded, so the lines already on the page have to be laid out
    // again.
    app.resize(420, 820);
    for (const bool dark : {false, true}) {
      app.appearance(dark);
      app.settle();
      // 15000.00 and 2500.50 as this business writes them. The space that groups the thousands is
      // the place where an amount could be split in two.
      for (const char* figure : {"MK 15 000,00", "MK 2 500,50"}) {
        // The amount is one part of a longer line, so it is looked for within the text. It must be
        // on the page first, or there would be nothing to examine for a break.
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(figure)); })) << figure;
        EXPECT_EQ(figureBrokenAcrossLines(app, figure), std::vector<std::string>{}) << figure << (dark ? " dark" : " light");
      }
      app.screenshot(std::string("pay_components_amounts_compact_") + (dark ? "dark" : "light"));
    }
    // The loop ends on the dark appearance; this puts the light one back.
    app.appearance(false);
  });
}

// Enter in a one-line field saves the new allowance and the new pay run, by keyboard only, a row each: the
// allowance's amount typed as no number, Enter sends nothing; typed whole, Enter sends ONE create; its
// answer lost, the dialog stays with the entries, Enter again goes under the same key and the server holds
// one record (see `loseACreate`).
TEST_F(AppWindowTest, AnAllowanceAndAPayRunMadeWithEnterAreMadeOnceAcrossALostAnswer) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.change_payrollperiod"});
    // No components at first, so the sentence for an empty list is what tells that the page has
    // loaded.
    server.answer("/api/staff/pay-components/", json::array());
    server.answer("/api/staff/staff-pay-components/", json::array());
    server.answer("/api/staff/pay-runs/", {{"results", json::array({payrollRunRow(2, "May payroll", "paid", 17900, "2025-05-31")})}});
    server.answer("/api/staff/pay-runs/eligible/",
                  {{"staff", json::array({{{"id", 11}, {"employee_id", "E-11"}, {"name", "Ann Banda"}, {"pay_type", "salary"}}})}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    // One dialog of the test: how to reach it, where Enter is pressed, and what `loseACreate`
    // needs to know of it.
    struct Dialog {
      std::function<void()> open;  // opens the dialog and types its entries
      std::string enterIn;         // the field Enter is pressed in
      LostCreate lost;             // its `press` is Enter in `enterIn`
    };
    const std::vector<Dialog> dialogs{
        {[&] {
           // Goes as far as an allowance ready to be saved, with the wrong amount tried on the
           // way. The ASSERTs leave just this function, so the loop below checks for a fatal
           // failure after calling it.
           appRouterOf(app).go("/staff/payroll?tab=setup");
           ASSERT_TRUE(app.waitFor("Allowances & deductions")) << "the payroll set-up never showed";
           app.click(find::text("Allowances & deductions"));
           ASSERT_TRUE(app.waitFor("No allowances or deductions yet.")) << "the components never showed";
           app.click(find::key("component-new"));
           ASSERT_TRUE(app.waitFor("New allowance or deduction"));
           tabUntil(app, "component-name", 20);
           ASSERT_TRUE(focusInside(app, "component-name")) << "Tab never reached the name";
           app.type("Housing");
           tabUntil(app, "component-amount", 20);
           ASSERT_TRUE(focusInside(app, "component-amount")) << "Tab never reached the amount";
           // The trailing x makes the amount no number, and Enter is pressed in the very field
           // that is wrong.
           app.type("20000x");
           app.press(GDK_KEY_Return);
           app.settle(server);
           EXPECT_TRUE(server.requestsTo("POST", "/api/staff/pay-components/").empty()) << "Enter sent an amount that is no number";
           EXPECT_TRUE(app.shows("New allowance or deduction")) << "Enter closed a dialog not ready";
           // Takes the x away and leaves "20000". It relies on the focus and the caret still being
           // at the end of the amount, as Enter was refused and moved neither.
           app.press(GDK_KEY_BackSpace);
         },
         "component-amount",
         {.stage = "allowance_by_enter",
          .path = "/api/staff/pay-components/",
          .answer = {201, {{"id", 6}, {"name", "Housing"}, {"kind", "earning"}, {"calculation", "fixed"}, {"amount", "20000.00"},
                           {"is_active", true}}},
          .reloaded = "/api/staff/pay-components/",
          .press = {},
          .entries = [&] { return keyedFieldText(app, "component-name") + " | " + keyedFieldText(app, "component-amount"); },
          .mayHaveBeenRecorded = "It may have been recorded",
          .edit = {},
          .closed = [&] { return !app.shows("New allowance or deduction"); }}},
        {[&] {
           // Leaves the set-up tab of the turn before. The run's name is not typed here: the
           // dialog is sent with the entries it opens with.
           appRouterOf(app).go("/staff/payroll");
           ASSERT_TRUE(app.waitFor("May payroll")) << "the pay runs never showed";
           app.click(find::key("payroll-new-pay-run"));
           ASSERT_TRUE(app.waitFor("Employees (1 of 1)")) << "the eligible staff never showed";
         },
         "pay-run-name",
         {.stage = "pay_run_by_enter",
          .path = "/api/staff/pay-runs/",
          .answer = {201, {{"id", 88}, {"name", "Made"}, {"status", "draft"}, {"skipped", json::array()}}},
          .reloaded = "/api/staff/pay-runs/",
          .press = {},
          .entries = [&] { return keyedFieldText(app, "pay-run-name"); },
          .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
          .edit = {},
          .closed = [&] { return !app.shows(find::key("pay-run-create")); }}},
    };
    for (const Dialog& dialog : dialogs) {
      // Names the dialog in a failure message, as both run through the same lines.
      SCOPED_TRACE(dialog.lost.stage);
      ASSERT_NO_FATAL_FAILURE(dialog.open());
      // A copy, because the dialogs are const and `press` is still to be filled in.
      LostCreate lost = dialog.lost;
      // The field's key is copied into the callback under a name of its own; `press` goes to that
      // field by Tab, twenty at most, and presses Enter there, the first time and after the lost
      // answer alike.
      lost.press = [&app, field = dialog.enterIn] { tabToAndEnter(app, field, 20); };
      // `edited` is false, which is why both dialogs can leave `edit` empty.
      loseACreate(app, server, lost, false);
    }
  });
}
