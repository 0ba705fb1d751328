// The shift schedule, commissions and HR overview pages: their labels, subtitles, attention rows, trend
// bars and department shares; and on the headless tester against the loopback server a shift booked from a
// template under one key, a commission approved once however often it is pressed and paid under a key, a
// refused approval, and the overview with its figures, rows, latest pay run and trend.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/staff/commissions_screen.hpp"
#include "screens/staff/hr_overview_screen.hpp"
#include "screens/staff/shift_schedule_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// These rules are checked as plain functions, with no server or screen. The flag passed to the
// label functions chooses the 24-hour clock when true and the AM/PM one when false, so 15:00 reads
// 3:00 PM.
TEST(HrPageRules, ShiftAndCommissionLines) {
  StaffShiftTemplate morning;
  morning.name = "Morning";
  morning.startTime = "07:00";
  morning.endTime = "15:00";
  EXPECT_EQ(shiftTemplateLabel(morning, true), "Morning (07:00 - 15:00)");
  EXPECT_EQ(shiftTemplateLabel(morning, false), "Morning (7:00 AM - 3:00 PM)");
  // Each missing time takes its separator with it: without an end there is no dash, and without a
  // start as well the brackets go too, leaving the bare name.
  morning.endTime = "";
  EXPECT_EQ(shiftTemplateLabel(morning, true), "Morning (07:00)");
  morning.startTime = "";
  EXPECT_EQ(shiftTemplateLabel(morning, true), "Morning");

  StaffScheduledShift shift;
  shift.shiftDate = "2026-03-05";
  // The server's seconds are dropped; a text that is no time is shown as it came.
  shift.startTime = "07:30:00";
  shift.endTime = "15:30:00";
  EXPECT_EQ(shiftTileDetail(shift, true), "2026-03-05 - 07:30 - 15:30");
  EXPECT_EQ(shiftTileDetail(shift, false), "2026-03-05 - 7:30 AM - 3:30 PM");
  shift.endTime = "late";
  // Template name and notes follow the times in that order, joined by the same dash. The earlier
  // expectations, made with both unset, show that an empty part leaves no stray separator.
  shift.templateName = "Day";
  shift.notes = "Till 2";
  EXPECT_EQ(shiftTileDetail(shift, true), "2026-03-05 - 07:30 - late - Day - Till 2");

  StaffCommission commission;
  commission.commissionAmount = 1250;
  // The rate is already a percentage, not a fraction: 2.5 is printed as 2.50%, with two decimals
  // like the amount.
  commission.commissionRate = 2.5;
  EXPECT_EQ(commissionSubtitle(commission), "Amount MK 1,250.00 - Rate 2.50%") << "the amount is money, with its symbol";
  // Method, reference and date are added after the rate once they hold something. The stored code
  // mobile_money is turned into the readable "Mobile Money", while the reference and the date are
  // printed unchanged.
  commission.paymentMethod = "mobile_money";
  commission.paymentReference = "MM-77";
  commission.createdAt = "2026-03-05";
  EXPECT_EQ(commissionSubtitle(commission), "Amount MK 1,250.00 - Rate 2.50% - Paid via Mobile Money - MM-77 - 2026-03-05");
  // Declared after the point-decimal expectations because it changes how every later line of this
  // test is formatted. Moved higher, it would break the exact strings above.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  EXPECT_NE(commissionSubtitle(commission).find("Rate 2,50%"), std::string::npos) << "as the business writes decimals";
  // The thousands are parted by a no-break space (U+00A0), so an ordinary space in the expected
  // text would not match. The escape takes exactly four hex digits, which leaves the following 250
  // as plain text.
  EXPECT_NE(commissionSubtitle(commission).find("Amount MK 1\u00a0250,00 - "), std::string::npos) << commissionSubtitle(commission);
}

TEST(HrPageRules, OverviewFiguresRowsBarsAndShares) {
  HrOverview o;
  // With nobody new this month the hint falls back to the number of departments. Once
  // joinedThisMonth is above 0 it takes over, even though departments is still 4.
  o.departments = 4;
  EXPECT_EQ(hrActiveStaffHint(o), "4 departments");
  o.joinedThisMonth = 2;
  EXPECT_EQ(hrActiveStaffHint(o), "2 joined this month");

  // One count is set, yet six rows are expected: a row with nothing waiting stays in the list. The
  // order matters too, since the overview page numbers its count keys by row, and wage entries are
  // row 2 there as well.
  o.pendingWageEntries = 1;
  // Titles and routes are gathered into pairs so that a single comparison covers the wording, the
  // targets, the order and the number of rows.
  std::vector<std::pair<std::string, std::string>> rows;
  for (const HrAttentionRow& row : hrAttentionRows(o)) rows.push_back({row.title, row.route});
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"Leave requests to review", "/staff/leave-requests"},
                                                                     {"Timesheets to approve", "/staff/attendance"},
                                                                     {"Wage entries to approve", "/staff/payroll?tab=wages"},
                                                                     {"Pay runs awaiting approval", "/staff/payroll"},
                                                                     {"Advance & loan requests", "/staff/payroll?tab=advances"},
                                                                     {"Expense claims to review", "/expenses"}}));
  EXPECT_EQ(hrAttentionRows(o)[2].count, 1);

  // An empty result means there is no chart to draw. It comes back both for no months and for
  // months whose gross is 0 throughout, whatever their net.
  EXPECT_TRUE(hrTrendBarHeights({}).empty());
  EXPECT_TRUE(hrTrendBarHeights({{"Jan 2026", 0, 500}, {"Feb 2026", 0, 20}}).empty()) << "net alone draws nothing";
  // Bars are scaled to the largest gross, which gets 110: 400 gives 110, 200 gives 200 / 400 * 110
  // = 55, and 0 gives 0. The empty month keeps its place in the result, so the positions still
  // match the months.
  EXPECT_EQ(hrTrendBarHeights({{"Jan", 200, 0}, {"Feb", 0, 0}, {"Mar", 400, 0}}), (std::vector<double>{55, 0, 110}));

  // With no staff the total of 0 is replaced by 1, which avoids a division by zero. 3 / 1 would be
  // 3, so the share is also capped at 1.
  EXPECT_DOUBLE_EQ(hrDepartmentShare(HrOverview{}, 3), 1) << "a total of 0 counts as 1, and the bar is full";
  HrOverview staffed;
  // The total is active staff plus those on leave: 6 + 2 = 8, and 2 / 8 = 0.25. Dividing by the
  // active staff alone would give a third.
  staffed.activeStaff = 6;
  staffed.staffOnLeave = 2;
  EXPECT_DOUBLE_EQ(hrDepartmentShare(staffed, 2), 0.25);
}

// Runs the three pages against canned answers. A test sets the fault flags, calls open(), drives
// the page through the tester, and then reads the recorded requests. Approvals are held at a gate,
// so a test that expects an answer to one must call release().
class HrPagesTest : public LoopbackScreenTest {
 protected:
  // The handlers capture this and look at the flags when a request arrives, not when they are
  // registered. The members are initialised before this body runs, so a test can still choose its
  // fault after construction.
  HrPagesTest() : LoopbackScreenTest({"view_staffprofile", "manage_staff"}) {
    PriceFormatter::configure();
    server.get("/api/staff/staff/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr},
                        {"results", json::array({{{"id", 7}, {"full_name", "Ann Banda"}, {"employee_id", "E-7"}}})}});
    });
    // The list is fixed and never gains a booked shift. Tests therefore recognise a reload by
    // counting requests to this path, not by waiting for a new row.
    server.get("/api/staff/scheduled-shifts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"staff_full_name", "Joe Phiri"}, {"shift_date", "2026-03-05"}, {"start_time", "08:00"},
                                     {"end_time", "17:00"}, {"status", "scheduled"}, {"status_display", "Scheduled"}}}));
    });
    // The single template supplies the 07:00 and 15:00 that the dialog fills in, and the
    // template_id 3 expected in the posted body.
    server.get("/api/staff/shift-templates/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 3}, {"name", "Morning"}, {"start_time", "07:00"}, {"end_time", "15:00"}}}));
    });
    // Each fault is taken with exchange(false), so it strikes one post and the next falls through
    // to the 201. That is what lets a test press twice and see first the failure and then the
    // success. The flags are atomic because the handler does not run on the test's thread.
    server.post("/api/staff/scheduled-shifts/", [this](const httplib::Request&, httplib::Response& res) {
      if (loseShiftAnswer_.exchange(false)) {
        testsupport::loseAnswer(res);  // recorded, and the answer lost
        return;
      }
      if (refuseShift_.exchange(false)) return answer(res, 400, {{"detail", "Ann Banda already has a shift that day."}});
      if (shiftConflict_.exchange(false)) return answer(res, 409, {{"detail", "The schedule changed meanwhile."}});
      answer(res, 201, {{"id", 2}, {"staff_full_name", "Ann Banda"}});
    });
    // The two rows cover both actions: 11 is pending and can be approved, 12 is already approved
    // and can be paid. Row 12 has a blank name to bring out the "Staff member" fallback, and the
    // money arrives as text, as decimals do in this API.
    server.get("/api/staff/commissions/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 11}, {"staff_full_name", "Ann Banda"}, {"commission_amount", "1250.00"},
                                     {"commission_rate", "2.50"}, {"status", "pending"}, {"status_display", "Pending"}},
                                    {{"id", 12}, {"staff_name", ""}, {"commission_amount", "80.00"}, {"commission_rate", "1.00"},
                                     {"status", "approved"}, {"status_display", "Approved"}, {"payment_reference", "INV-9"}}}));
    });
    server.post("/api/staff/commissions/approve/", [this](const httplib::Request&, httplib::Response& res) {
      // Blocks until release() is called, which keeps an approval in flight for as long as a test
      // needs. Once the gate is open it stays open, so later approvals pass straight through.
      gate_.wait();
      // The flag is read here but not cleared, unlike in the payment handler below. One setting
      // therefore loses the approval's answer and then the first payment's answer as well.
      if (loseCommissionAnswers_) return testsupport::loseAnswer(res);
      // The same body goes out with every status. Its detail matters when the status is a refusal,
      // as with 403, where the page shows it after "Approval failed: ".
      answer(res, approveStatus_, {{"detail", "Not allowed"}});
    });
    server.post("/api/staff/commissions/mark_paid/", [this](const httplib::Request&, httplib::Response& res) {
      if (loseCommissionAnswers_.exchange(false)) return testsupport::loseAnswer(res);
      answer(res, 200, {{"paid", 1}});
    });
    // The figures are picked to reach particular texts: no new staff gives the departments hint,
    // an empty on_leave_today gives "Everyone is in", and a blank name in upcoming_leave exercises
    // that row without one. Under pending, wage_entries alone is sent; the other counts are left
    // out. The trend's gross of 200, 0 and 400 repeats the proportions of the bar height rule.
    server.get("/api/staff/hr-overview/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"headcount", {{"active", 6}, {"on_leave", 2}, {"new_this_month", 0}, {"departments", 4}}},
                        {"clocked_in_now", 3},
                        {"by_department", {{{"name", "Sales"}, {"count", 2}}}},
                        {"by_employment_type", {{{"label", "Full time"}, {"count", 5}}}},
                        {"on_leave_today", json::array()},
                        {"upcoming_leave", {{{"id", 1}, {"name", ""}, {"leave_type_display", "Annual"}, {"start_date", "2026-03-09"}}}},
                        {"pending", {{"wage_entries", 1}}},
                        {"advances", {{"active", 1}, {"outstanding", "1500000"}}},
                        {"latest_pay_run", {{"id", 42}, {"reference", "PR-42"}, {"name", "March payroll"}, {"status", "approved"}}},
                        {"payroll_trend", {{{"month", "Jan 2026"}, {"gross", "200"}, {"net", "150"}},
                                           {{"month", "Feb 2026"}, {"gross", "0"}, {"net", "0"}},
                                           {{"month", "Mar 2026"}, {"gross", "400"}, {"net", "300"}}}}});
    });
  }

  // The gate is opened first, so that no approval handler is still blocked on it when the screen
  // ends. Both steps belong here and not in the base, because this class's flags and gate are
  // already destroyed by the time the base destructor runs.
  ~HrPagesTest() override {
    release();
    endScreen();
  }

  // Lets the held approvals answer.
  void release() {
    // A promise can be fulfilled once, and a second set_value() throws. The guard lets a test
    // release early and the destructor call this again.
    if (!released_) opened_.set_value();
    released_ = true;
  }

  // Starts the router at the given path with the three pages under test. The payroll routes are
  // plain texts, enough to prove where a tap led: the run page prints its id, so run 42 shows as
  // "run 42".
  void open(const std::string& path) {
    startRouter({{.path = "/staff/shifts", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<ShiftScheduleScreen>(); }},
                 {.path = "/staff/commissions", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<CommissionsScreen>(); }},
                 {.path = "/staff/overview", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<HrOverviewScreen>(); }},
                 {.path = "/staff/payroll/runs/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node { return ui::Text{.text = "run " + s.param("id")}; }},
                 {.path = "/staff/payroll", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "payroll page"}; }}},
                path);
  }

  // Reads and bookings share the path of the scheduled shifts, so the method has to be checked to
  // count what was sent. The order of the server's record is kept, which makes index 0 the first
  // attempt.
  std::vector<testsupport::RecordedRequest> posts(const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == "POST") found.push_back(request);
    }
    return found;
  }

  // Picks an option from one of the dialog's search lists. The last match is tapped because the
  // same text may also stand on the page behind. It then waits for the search box to go, so that
  // the next tap does not land on an open list. Any field other than shift-staff is taken to be
  // the template one. A failed ASSERT here leaves this helper, not the calling test.
  void choose(const std::string& field, const std::string& option) {
    tester.tap(find::key(field).first());
    ASSERT_TRUE(waitFor(find::text(option))) << shownTexts();
    tester.tap(find::text(option).last());
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::hint(field == "shift-staff" ? "Search staff" : "Search templates")); }));
  }

  // A plain int, unlike the flags below, so set it before the page is opened and an approval can
  // reach the handler.
  int approveStatus_ = 200;
  std::atomic<bool> loseCommissionAnswers_ = false;
  std::atomic<bool> loseShiftAnswer_ = false;
  std::atomic<bool> refuseShift_ = false;
  std::atomic<bool> shiftConflict_ = false;
  // Must stay declared before gate_, whose initialiser takes its future: members are initialised
  // in the order they are declared. The future is shared so that more than one handler call can
  // wait on it.
  std::promise<void> opened_;
  std::shared_future<void> gate_ = opened_.get_future().share();
  bool released_ = false;
};

// The shift is sent with the dialog open. The first answer is lost: the dialog says so and keeps the shift,
// the list reloads, and the shift goes again under the same key. Closed and opened again before that, the
// dialog holds what was typed.
TEST_F(HrPagesTest, AShiftIsBookedFromATemplateUnderOneKey) {
  loseShiftAnswer_ = true;
  open("/staff/shifts");
  ASSERT_TRUE(waitFor(find::text("Joe Phiri"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("2026-03-05 - 08:00 - 17:00")));
  tester.tap(find::key("shifts-schedule"));
  ASSERT_TRUE(waitFor(find::key("shift-create"))) << shownTexts();
  // A button without an onPressed handler is disabled. It gains one once a staff member and both
  // times are there, and the template supplies the times.
  EXPECT_FALSE(tester.one(find::key("shift-create")).node().as<ui::Button>().onPressed) << "nobody is chosen";
  choose("shift-staff", "Ann Banda");
  choose("shift-template", "Morning (07:00 - 15:00)");
  ASSERT_TRUE(tester.one(find::key("shift-create")).node().as<ui::Button>().onPressed) << "the template filled both times";
  tester.enterText(find::key("shift-notes"), "Stock count");
  // Counts every request to the path so far. The booking about to be sent goes to the same path
  // and adds one itself, so more than reads + 1 is needed to show that the list was fetched again
  // too.
  const std::size_t reads = server.requestsTo("/api/staff/scheduled-shifts/").size();
  tester.tap(find::key("shift-create"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("shift-failure"))))
      << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/scheduled-shifts/").size() > reads + 1; }))
      << "the shifts were not read again";
  // The key sits on the whole field, so the editable part inside it is looked up to get the typed
  // text without labels or hints.
  const auto typedInto = [&](const char* key) {
    return std::string(tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent());
  };
  EXPECT_EQ(typedInto("shift-start"), "07:00");
  EXPECT_EQ(typedInto("shift-notes"), "Stock count");

  // Cancelling closes the dialog without dropping the draft. The notes are still there on
  // reopening, and the key check at the end shows that the pending key outlived the closing as
  // well.
  tester.tap(find::key("shift-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("shift-create")); }));
  tester.tap(find::key("shifts-schedule"));
  ASSERT_TRUE(waitFor(find::key("shift-create"))) << shownTexts();
  EXPECT_EQ(typedInto("shift-notes"), "Stock count");
  tester.tap(find::key("shift-create"));
  ASSERT_TRUE(waitFor(find::text("Shift scheduled"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("shift-create")));
  const auto sent = posts("/api/staff/scheduled-shifts/");
  ASSERT_EQ(sent.size(), 2u);
  // Both attempts must carry the same body. The date and the 30 minute break were never entered,
  // so they show the dialog's defaults: today by the local clock, and 30. Staff id 7 and template
  // id 3 come from the canned lists.
  for (const auto& post : sent) {
    EXPECT_EQ(json::parse(post.body), json({{"staff_id", 7}, {"shift_date", formatIsoDate(localDateOf(wallClockNow()))},
                                            {"start_time", "07:00"}, {"end_time", "15:00"}, {"break_minutes", 30},
                                            {"notes", "Stock count"}, {"template_id", 3}}));
  }
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  // The first attempt may have been recorded, so the repeat has to carry the same key for the
  // server to recognise it as the same booking and not a second one.
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the same shift went under another key";
}

// A refusal is said inside the dialog with the server's text and keeps what was typed; the corrected shift
// goes under a new key.
TEST_F(HrPagesTest, ARefusedShiftKeepsTheDialogAndACorrectedOneTakesANewKey) {
  refuseShift_ = true;
  open("/staff/shifts");
  ASSERT_TRUE(waitFor(find::text("Joe Phiri"))) << shownTexts();
  tester.tap(find::key("shifts-schedule"));
  ASSERT_TRUE(waitFor(find::key("shift-create"))) << shownTexts();
  choose("shift-staff", "Ann Banda");
  // The times are typed by hand with no template chosen, the other way to complete the form. The
  // pump afterwards lets the dialog take in the typed text before the button is pressed.
  tester.enterText(find::key("shift-start"), "09:00");
  tester.enterText(find::key("shift-end"), "13:00");
  tester.pump();
  tester.tap(find::key("shift-create"));
  ASSERT_TRUE(waitFor(find::text("Ann Banda already has a shift that day.").inside(find::key("shift-failure")))) << shownTexts();
  EXPECT_EQ(std::string(tester.one(find::type<ui::EditableText>().inside(find::key("shift-start"))).textContent()), "09:00");
  tester.enterText(find::key("shift-start"), "14:00");
  tester.enterText(find::key("shift-end"), "18:00");
  tester.pump();
  tester.tap(find::key("shift-create"));
  ASSERT_TRUE(waitFor(find::text("Shift scheduled"))) << shownTexts();
  const auto sent = posts("/api/staff/scheduled-shifts/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[1].body).value("start_time", ""), "14:00");
  // The times changed from 09:00 - 13:00 to 14:00 - 18:00, so this is a different booking. Under
  // the old key it could be mistaken for a repeat of the refused one.
  EXPECT_NE(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
}

// Refused as the schedule moved on meanwhile: the server's text inside the dialog, and the list read again
// to show what the server holds.
TEST_F(HrPagesTest, AShiftRefusedAsAConflictReadsTheListAgain) {
  shiftConflict_ = true;
  open("/staff/shifts");
  ASSERT_TRUE(waitFor(find::text("Joe Phiri"))) << shownTexts();
  tester.tap(find::key("shifts-schedule"));
  ASSERT_TRUE(waitFor(find::key("shift-create"))) << shownTexts();
  choose("shift-staff", "Ann Banda");
  choose("shift-template", "Morning (07:00 - 15:00)");
  // Marks where the record stands before the press. The check below skips this many requests and
  // looks for a GET among the rest, so the refused POST to the same path cannot pass for a reload.
  const std::size_t reads = server.requestsTo("/api/staff/scheduled-shifts/").size();
  tester.tap(find::key("shift-create"));
  ASSERT_TRUE(waitFor(find::text("The schedule changed meanwhile.").inside(find::key("shift-failure")))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] {
    const auto requests = server.requestsTo("/api/staff/scheduled-shifts/");
    return std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(reads), requests.end(),
                         [](const testsupport::RecordedRequest& r) { return r.method == "GET"; }) > 0;
  })) << "the shifts were not read again after the conflict";
}

TEST_F(HrPagesTest, ACommissionIsApprovedOnceAndPaidUnderAKey) {
  open("/staff/commissions");
  ASSERT_TRUE(waitFor(find::key("commission-approve-11"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Staff member"))) << "a commission without a name";
  EXPECT_TRUE(tester.exists(find::text("Amount MK 1,250.00 - Rate 2.50%")));
  tester.tap(find::key("commission-approve-11"));
  // Waits until the server has the first approval, which then hangs at the gate. This guarantees
  // that the second press comes while the first is still running.
  ASSERT_TRUE(pumpUntil([&] { return posts("/api/staff/commissions/approve/").size() == 1; }));
  tester.tap(find::key("commission-approve-11"));  // a second press while the first runs
  tester.pump();
  release();
  ASSERT_TRUE(waitFor(find::text("Commission approved"))) << shownTexts();
  const auto approved = posts("/api/staff/commissions/approve/");
  // Counted after the success message, when a second request from the extra press would have had
  // its chance to be sent.
  ASSERT_EQ(approved.size(), 1u);
  EXPECT_EQ(json::parse(approved[0].body), json({{"commission_ids", {11}}, {"notes", ""}}));

  // Commission 12 is approved in the canned list, so this half does not depend on the approval
  // above; the list goes on showing 11 as pending.
  tester.tap(find::key("commission-pay-12"));
  ASSERT_TRUE(waitFor(find::text("Mark commission paid"))) << shownTexts();
  tester.tap(find::key("commission-payment-method").first());
  ASSERT_TRUE(waitFor(find::text("Mobile Money")));
  tester.tap(find::text("Mobile Money").last());
  // While the options are open the text can appear more than once. Exactly one match means the
  // list has closed and the field holds the choice.
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text("Mobile Money")) == 1; }));
  // The blanks around the reference are deliberate: the posted body must hold "MM-1" with both
  // trimmed off.
  tester.enterText(find::key("commission-payment-reference"), " MM-1 ");
  tester.tap(find::key("commission-payment-confirm"));
  ASSERT_TRUE(waitFor(find::text("Commission paid"))) << shownTexts();
  const auto paid = posts("/api/staff/commissions/mark_paid/");
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(json::parse(paid[0].body), json({{"commission_ids", {12}}, {"payment_method", "mobile_money"},
                                             {"payment_reference", "MM-1"}, {"notes", ""}}));
  EXPECT_FALSE(paid[0].header("X-Idempotency-Key").empty());
}

TEST_F(HrPagesTest, ARefusedApprovalSaysSoAndReloads) {
  approveStatus_ = 403;
  // Opened before the page starts, since nothing here needs the approval held; the 403 then comes
  // back at once.
  release();
  open("/staff/commissions");
  ASSERT_TRUE(waitFor(find::key("commission-approve-11"))) << shownTexts();
  // The approval is posted to a path of its own, so one more request here is enough to show a
  // reload, without the allowance the shift tests make for their own POST.
  const std::size_t reads = server.requestsTo("/api/staff/commissions/").size();
  tester.tap(find::key("commission-approve-11"));
  ASSERT_TRUE(waitFor(find::text("Approval failed: Not allowed"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/commissions/").size() > reads; }));
}

// An approval and a payment whose answers are lost may have been recorded, and say so rather than that they
// failed; the payment pressed again goes under its first key.
TEST_F(HrPagesTest, ACommissionWhoseAnswerIsLostSaysItMayHaveBeenRecorded) {
  // Stays set through the approval and is cleared by the first payment, so the second payment is
  // answered normally.
  loseCommissionAnswers_ = true;
  release();
  open("/staff/commissions");
  ASSERT_TRUE(waitFor(find::key("commission-approve-11"))) << shownTexts();
  tester.tap(find::key("commission-approve-11"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Approval failed")));
  // The list read again after the approval has come back before the payment is pressed.
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/commissions/").size() >= 2; })) << "the list was not read again";

  // Lets the approval's reload finish. A late one could otherwise be counted as the reload that
  // the payment is expected to cause.
  ASSERT_TRUE(settle()) << "what the approval started did not land";
  ASSERT_TRUE(waitFor(find::key("commission-pay-12"))) << shownTexts();
  tester.tap(find::key("commission-pay-12"));
  ASSERT_TRUE(waitFor(find::key("commission-payment-confirm"))) << shownTexts();
  // The payment's answer is lost: its dialog stays, says so, and pressed again sends it under the same key.
  for (int press = 0; press < 2; ++press) {
    ASSERT_TRUE(settle()) << "what the last press started did not land";
    // Taken afresh for each press, after settling, so that the wait below is met by a reload from
    // this press and not from the one before.
    const std::size_t reads = server.requestsTo("/api/staff/commissions/").size();
    ASSERT_TRUE(waitFor(find::key("commission-payment-confirm"))) << "the dialog closed before its answer: " << shownTexts();
    tester.tap(find::key("commission-payment-confirm"));
    ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/commissions/").size() > reads; })) << "the list was not read again";
    // Press 0 loses its answer and must show the warning with the dialog still open. Press 1 is
    // answered with 200, and its outcome is checked after the loop.
    if (press == 0) {
      ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
    }
  }
  ASSERT_TRUE(waitFor(find::text("Commission paid"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("commission-payment-confirm"))) << "the dialog stayed once paid";
  EXPECT_FALSE(tester.exists(find::text("Payment failed")));
  const auto paid = posts("/api/staff/commissions/mark_paid/");
  ASSERT_EQ(paid.size(), 2u);
  EXPECT_EQ(paid[1].header("X-Idempotency-Key"), paid[0].header("X-Idempotency-Key")) << "the payment went again under a new key";
}

TEST_F(HrPagesTest, TheOverviewShowsItsFiguresAndOpensTheLatestPayRun) {
  open("/staff/overview");
  ASSERT_TRUE(waitFor(find::text("Needs your attention"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("4 departments")));
  // The outstanding sum is sent as the text "1500000". The expected label is built with the same
  // formatter, so this checks the figure without fixing its short form.
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::formatCompact(1500000))));
  EXPECT_TRUE(tester.exists(find::text("Everyone is in")));
  EXPECT_TRUE(tester.exists(find::text("Next two weeks")));
  // The entry has no name, yet its start date still shows, turned from 2026-03-09 into a readable
  // day.
  EXPECT_TRUE(tester.exists(find::text("from 9 Mar 2026")));
  EXPECT_FALSE(tester.exists(find::text("Nothing waiting"))) << "one wage entry waits";
  // Row 2 is wage entries, with a count of 1, and is picked out in amber. Row 0, leave requests,
  // has nothing waiting and must not take that colour.
  EXPECT_EQ(tester.one(find::key("overview-attention-count-2")).node().as<ui::Text>().style.color, ui::Color::rgb(0xF59E0B));
  EXPECT_NE(tester.one(find::key("overview-attention-count-0")).node().as<ui::Text>().style.color, ui::Color::rgb(0xF59E0B));
  // The same scaling as in the rule test, now measured on the laid out bars: March's 400 fills 110
  // and January's 200 half of it.
  EXPECT_EQ(tester.one(find::key("overview-trend-bar-2")).size().height, 110);
  EXPECT_EQ(tester.one(find::key("overview-trend-bar-0")).size().height, 55);
  EXPECT_FALSE(tester.exists(find::key("overview-trend-bar-1"))) << "a month of 0 draws no bar";
  // The month of 0 keeps its amount label in the tree, but with empty text, so its column is still
  // there without a bar or a figure.
  EXPECT_EQ(tester.one(find::key("overview-trend-amount-1")).textContent(), "");
  EXPECT_TRUE(tester.exists(find::text("Full time: 5")));
  EXPECT_TRUE(tester.exists(find::key("overview-wide"))) << "1280 wide: the pairs stand side by side";
  // The id 42 from latest_pay_run has to reach the route's :id parameter, which the plain run page
  // prints back.
  tester.tap(find::key("overview-latest-run"));
  ASSERT_TRUE(waitFor(find::text("run 42"))) << shownTexts();
}

}  // namespace
