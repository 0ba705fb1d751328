// The employee's own HR page: the rules of its sections and dialogs, and on the headless tester against
// the loopback server the clock (one request per press, pressed twice or not), a leave request and its
// withdrawal (also one answered 502), a claim with a PNG receipt, a loan within the limit, a payslip opened
// in the viewer, the page opened on "Advances & loans", and a user without a staff record.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/staff/leave/leave_rules.hpp"
#include "screens/staff/self_service/my_hr_rules.hpp"
#include "screens/staff/self_service/my_hr_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

Date myDay(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// A balance with 21 days entitled and the type as its label too. An empty `remaining` stands for
// leave without a limit.
MyLeaveBalance balanceOf(const std::string& type, std::optional<double> remaining, bool paid = true) {
  return MyLeaveBalance{.leaveType = type, .label = type, .entitled = 21, .remaining = remaining, .isPaid = paid};
}

// Goes through the clock states as plain values, without a page: no record, on a break, clocked
// in. Each button is written as "label=action", so one comparison covers the words shown, the
// action sent and the order of the buttons.
TEST(MyHrRules, ClockSectionFollowsTheOpenRecord) {
  MySummary me;
  auto labels = [](const MyClockSection& section) {
    std::vector<std::string> shown;
    for (const auto& button : section.buttons) shown.push_back(button.label + "=" + button.action);
    return shown;
  };
  EXPECT_EQ(myClockSection(me).title, "Not clocked in");
  EXPECT_EQ(labels(myClockSection(me)), std::vector<std::string>{"Clock in=in"});
  me.attendance = StaffAttendance::fromJson({{"status", "on_break"}});
  EXPECT_EQ(labels(myClockSection(me)), std::vector<std::string>{"End break=break_end"});
  me.attendance = StaffAttendance::fromJson({{"status", "clocked_in"}});
  EXPECT_EQ(labels(myClockSection(me)), (std::vector<std::string>{"Clock out=out", "Start break=break_start"}));
  // The record was made from a status alone, so there is no clock-in time and the title ends in a
  // dash.
  EXPECT_EQ(myClockSection(me).title, "Clocked in since -");
}

TEST(MyHrRules, ProfileFiguresAndLines) {
  // The formatter is set up first because the expected texts below are built with it as well; that
  // way the test does not fix how money is written.
  PriceFormatter::configure();
  MySummary me{.employeeId = "E-7", .department = "Kitchen", .payType = "salary", .payFrequency = "Monthly", .bankName = "NBM",
               .mobileMoneyProvider = "Airtel", .mobileMoneyNumber = "0999"};
  EXPECT_EQ(myProfileSubtitle(me), "E-7 - Kitchen");
  // The facts are taken by position: 1 is the pay line, 3 is where the pay goes. Reordering the
  // facts in the rules means changing these numbers.
  auto paidInto = [](const MySummary& m) { return myProfileFacts(m)[3].second; };
  EXPECT_EQ(paidInto(me), "Airtel 0999") << "a bank name without an account number shows the mobile money";
  // The frequency comes as "Monthly" and is put in lower case after the comma.
  EXPECT_EQ(myProfileFacts(me)[1].second, "salary, monthly");
  me.bankAccountNumber = "123";
  EXPECT_EQ(paidInto(me), "NBM 123");
  EXPECT_EQ(paidInto(MySummary{}), "");
  EXPECT_EQ(myProfileFacts(MySummary{})[1].second, "") << "no pay details read \"-\", not a lone comma";

  // A half day keeps its decimal, a whole number drops it, and a balance without a limit has no
  // figure.
  for (const auto& [remaining, shown] : std::vector<std::pair<std::optional<double>, std::string>>{{2.5, "2.5"}, {3.0, "3"}, {std::nullopt, "-"}}) {
    EXPECT_EQ(myRemainingFigure(remaining), shown);
  }
  // Waiting days count as used in the share: 5 + 3 = 8 of 6 is about 1.33 and is cut to 1. The
  // line rounds what is left for display, so 1.5 reads as 2.
  MyLeaveBalance balance{.entitled = 6, .taken = 5, .pending = 3, .remaining = 1.5};
  EXPECT_EQ(myBalanceShare(balance), 1.0) << "kept within 1";
  EXPECT_EQ(myBalanceLine(balance), "2 left of 6 (3 waiting)");
  // With no entitlement there is nothing to take a share of, so the result is empty and the line
  // falls back to the days taken.
  EXPECT_FALSE(myBalanceShare(MyLeaveBalance{.taken = 5}));
  EXPECT_EQ(myBalanceLine(MyLeaveBalance{.taken = 5}), "5 day(s) taken");

  // The last day is deliberately no date: it must appear as it came, beside a first day that is
  // formatted.
  StaffLeaveRequest request = StaffLeaveRequest::fromJson(
      {{"leave_type_display", "Annual leave"}, {"start_date", "2025-03-03"}, {"end_date", "soon"}, {"days_requested", 1}});
  EXPECT_EQ(myLeaveTitle(request), "Annual leave - 1 day");
  EXPECT_EQ(myLeaveSubtitle(request), "3 Mar 2025 - soon");
  request.daysRequested = 3;
  // A reason for the refusal adds a second line to the subtitle; without one the subtitle stays a
  // single line, as above.
  request.rejectionReason = "Busy week";
  EXPECT_EQ(myLeaveTitle(request), "Annual leave - 3 days");
  EXPECT_EQ(myLeaveSubtitle(request), "3 Mar 2025 - soon\nDeclined: Busy week");

  // Claims have statuses of their own, which are mapped to the ones the chips already have a
  // colour for.
  for (const auto& [status, colour] : std::vector<std::pair<std::string, std::string>>{
           {"reimbursed", "paid"}, {"submitted", "pending"}, {"rejected", "rejected"}}) {
    EXPECT_EQ(myClaimChipStatus(status), colour);
  }
  // Without limits from the server both limit parts drop out, and the loan part falls back to 12
  // months and no interest.
  EXPECT_EQ(myLimitsLine(MoneyLimits{}), "Loans over up to 12 months - interest free");
  EXPECT_EQ(myLimitsLine(MoneyLimits{.advanceMax = 500, .loanInterestRate = 2.5}),
            "Your advance limit: " + PriceFormatter::format(500) + " - Loans over up to 12 months - 2.5% interest");
  {
    // Kept to a block of its own, since the hours checked further down are expected with a decimal
    // point again.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(myLimitsLine(MoneyLimits{.loanInterestRate = 2.5}), "Loans over up to 12 months - 2,5% interest")
        << "as the business writes decimals";
  }

  // Regular and overtime hours of both records are added, approved or not: 2 + 8 + 0.5 = 10.5.
  const std::vector<StaffAttendance> records{
      StaffAttendance::fromJson({{"status", "clocked_in"}, {"regular_hours", 2}}),
      StaffAttendance::fromJson({{"status", "clocked_out"}, {"regular_hours", 8}, {"overtime_hours", 0.5}, {"is_approved", true}})};
  EXPECT_EQ(myAttendanceSummary(records), "2 recent record(s) - 10.5 hours. Hours are paid once a manager approves them.");
  EXPECT_EQ(myAttendanceSummary({}), "0 recent record(s) - 0.0 hours. Hours are paid once a manager approves them.");
  EXPECT_EQ(myAttendanceState(records[0]), "In progress");
  EXPECT_EQ(myAttendanceState(records[1]), "Approved");

  // No payslip number yet, so the file is named after the id. Once there is a number it is used,
  // and its slash must not survive, or the name would point into another folder.
  StaffPayrollPeriod slip = StaffPayrollPeriod::fromJson({{"id", 41}, {"period_end", "2025-06-30"}});
  EXPECT_EQ(myPayslipFileName(slip), "payslip_41.pdf");
  EXPECT_EQ(myPayslipTitle(slip), "Payslip 30 Jun 2025");
  slip.payslipNumber = "PS/2025:06";
  EXPECT_EQ(myPayslipFileName(slip).find('/'), std::string::npos) << "the number goes through the safe file name";
}

// Fixed dates in March 2025 keep these checks independent of the clock. The table gives, for each
// period, the line shown, whether it exceeds the balance and whether it may be sent.
TEST(MyHrRules, LeaveDialogChecks) {
  struct Case {
    const char* name;
    std::string type;
    Date first, last;
    std::vector<MyLeaveBalance> balances;
    std::string line;
    // Two separate answers: a period without working days is not over any balance and still cannot
    // be sent.
    bool over, send;
  };
  const Date saturday = myDay(2025, 3, 1), sunday = myDay(2025, 3, 9), friday = myDay(2025, 3, 7), monday = myDay(2025, 3, 10);
  const Date tuesday = myDay(2025, 3, 4), thursday = myDay(2025, 3, 6);
  // From Saturday 1 to Sunday 9 March only the 3rd to the 7th count, which makes 5. With 1.5 days
  // left the line says 2, but the comparison uses the exact value: 2 days are more than 1.5 and
  // are stopped, 1 day passes. Unpaid leave shows its balance and is never held to it.
  const std::vector<Case> cases{
      {"weekend to weekend", "annual", saturday, sunday, {}, "5 working days", false, true},
      {"a weekend only", "annual", saturday, myDay(2025, 3, 2), {}, "0 working days", false, false},
      {"Friday to Monday", "annual", friday, monday, {}, "2 working days", false, true},
      {"over the balance", "annual", tuesday, thursday, {balanceOf("annual", 2)}, "3 working days - you have 2 left", true, false},
      {"unpaid is never over", "unpaid", tuesday, thursday, {balanceOf("annual", 2), balanceOf("unpaid", 0, false)},
       "3 working days - you have 0 left", false, true},
      {"no limit", "sick", tuesday, thursday, {balanceOf("sick", std::nullopt)}, "3 working days", false, true},
      {"1.5 left shows 2 but allows 1", "annual", tuesday, myDay(2025, 3, 5), {balanceOf("annual", 1.5)},
       "2 working days - you have 2 left", true, false},
      {"1.5 left allows one day", "annual", tuesday, tuesday, {balanceOf("annual", 1.5)}, "1 working day - you have 2 left", false, true},
  };
  // The picks build on one another, as `leaveDayPicked` changes both dates in place; its first
  // argument is true for the first day. Starting at 4 to 6 March, the last day goes to the 10th,
  // then the 1st is raised to the 4th, and finally a first day of the 7th pulls the last day with
  // it.
  Date first = tuesday, last = thursday;
  leaveDayPicked(false, monday, first, last);
  EXPECT_EQ(last, monday);
  leaveDayPicked(false, saturday, first, last);
  EXPECT_EQ(last, tuesday) << "a last day before the first becomes the first day";
  leaveDayPicked(true, friday, first, last);
  EXPECT_EQ(first, friday);
  EXPECT_EQ(last, friday) << "a first day after the last moves the last day";
  for (const auto& c : cases) {
    const MyLeaveCheck check = myLeaveCheck(c.type, c.first, c.last, c.balances);
    EXPECT_EQ(check.line, c.line) << c.name;
    EXPECT_EQ(check.overBalance, c.over) << c.name;
    EXPECT_EQ(check.canSend, c.send) << c.name;
  }
}

// In `myMoneyCheck` the first argument is false for an advance and true for a loan, and each is
// held to its own maximum. The months matter for the loan alone: the advance comes off the next
// payslip.
TEST(MyHrRules, MoneyDialogChecks) {
  PriceFormatter::configure();
  const MoneyLimits limits{.advanceMax = 500, .loanMax = 20000, .loanMaxMonths = 12, .loanInterestRate = 10};
  EXPECT_TRUE(myMoneyCheck(false, 500, 1, limits).canSend) << "an amount equal to the limit can be sent";
  const MyMoneyCheck over = myMoneyCheck(false, 500.01, 1, limits);
  EXPECT_FALSE(over.canSend);
  EXPECT_EQ(over.line, "That is more than your limit.");
  EXPECT_EQ(myMoneyCheck(false, 200, 1, limits).line, PriceFormatter::format(200) + " will come off your next payslip.");
  // Interest is charged once on the amount and not per month: 10% of 1000 is 100, so 1100 is paid
  // back in 4 parts of 275.
  EXPECT_EQ(myMoneyCheck(true, 1000, 4, limits).line, "You pay back " + PriceFormatter::format(1100) + " (incl. " +
                                                          PriceFormatter::format(100) + " interest): " + PriceFormatter::format(275) +
                                                          " a month for 4 months.");
  // With no interest rate the part in brackets is left out, and a single month is written in the
  // singular.
  EXPECT_EQ(myMoneyCheck(true, 600, 1, MoneyLimits{}).line,
            "You pay back " + PriceFormatter::format(600) + ": " + PriceFormatter::format(600) + " a month for 1 month.");
  // Zero cannot be sent, and it brings no message either, so an untouched dialog does not open
  // with a complaint.
  EXPECT_FALSE(myMoneyCheck(true, 0, 3, limits).canSend);
  EXPECT_EQ(myMoneyCheck(true, 0, 3, limits).line, "");
  // The comma is read as a thousands separator. Empty or unreadable text becomes 0, which the
  // check above already keeps from being sent.
  for (const auto& [typed, amount] : std::vector<std::pair<std::string, double>>{{"1,250.50", 1250.5}, {"abc", 0}, {"", 0}}) {
    EXPECT_DOUBLE_EQ(myAmountOf(typed), amount) << typed;
  }
  // The cap is the server's figure but at least 1, and the dialog starts at 3 months or at the cap
  // if that is lower. So 12 gives 3, 2 gives 2, and 0 or -3 give 1.
  for (const auto& [months, start, cap] : std::vector<std::tuple<int, int, int>>{{12, 3, 12}, {2, 2, 2}, {0, 1, 1}, {-3, 1, 1}}) {
    EXPECT_EQ(myLoanStartMonths(MoneyLimits{.loanMaxMonths = months}), start) << months;
    EXPECT_EQ(myLoanMonthsCap(MoneyLimits{.loanMaxMonths = months}), cap) << months;
  }
}

// ---- the page against the loopback server ----

class MyHrScreenTest : public LoopbackScreenTest {
 protected:
  // Sets the clock and the answers that the tests share. A test changes `clock_`, `notLinked_` or
  // `withdrawalStatus_` to get another case, and does so before open() if the first read should
  // see it.
  MyHrScreenTest() : LoopbackScreenTest({"view_staffprofile"}) {
    PriceFormatter::configure();
    // A Tuesday at noon: tomorrow is a working day.
    const Timestamp now = wallClockNow();
    // Steps back day by day from today to the latest Tuesday: six steps at most, none if today is
    // one.
    Date tuesday = localDateOf(now);
    while (std::chrono::weekday(std::chrono::sys_days(tuesday)) != std::chrono::Tuesday) {
      tuesday = Date{std::chrono::sys_days(tuesday) - std::chrono::days{1}};
    }
    // The page's own clock is set, so the dates it offers follow this Tuesday and not the day of
    // the run.
    tester.loop().setWallTime(localDateTime(tuesday, ui::TimeOfDay{12, 0}));
    tomorrow_ = formatIsoDate(Date{std::chrono::sys_days(tuesday) + std::chrono::days{1}});

    server.get("/api/staff/me/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // With 404 and an empty object the server says that the user has no staff record; the leave
      // list below answers the same way.
      if (notLinked_) return answer(res, 404, json::object());
      json me{{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"}, {"status_display", "Active"},
              {"leave_balances", {{{"leave_type", "annual"}, {"label", "Annual leave"}, {"entitled", 21}, {"taken", 5}, {"remaining", 16}}}},
              {"money_owed", "250.00"},
              {"upcoming_shifts", {{{"date", "2025-03-05"}, {"start", "08:00:00"}, {"end", "16:00:00"}}}}};
      // "none" is this fixture's own word for no open record. It is never sent here as a status:
      // the field is left out instead.
      if (clock_ != "none") me["attendance"] = {{"id", 30}, {"status", clock_}, {"clock_in", "2025-03-04T08:00:00Z"}};
      answer(res, 200, me);
    });
    server.post("/api/staff/me/clock/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      const std::string action = json::parse(req.body).value("action", "");
      // Keeps the state between requests, so the next read of the summary shows the result of the
      // press. Any action other than the three named ones, "out" among them, closes the record.
      clock_ = action == "in" || action == "break_end" ? "clocked_in" : action == "break_start" ? "on_break" : "none";
      answer(res, 200, {{"status", clock_}});
    });
    // One pending and one approved request, so that the withdraw button can be looked for on both.
    // The rows stay the same after a withdrawal.
    server.get("/api/staff/me/leave/", [this](const httplib::Request&, httplib::Response& res) {
      if (notLinked_) return answer(res, 404, json::object());
      answer(res, 200, {{"results", {{{"id", 5}, {"leave_type_display", "Annual leave"}, {"start_date", "2025-03-10"},
                                      {"end_date", "2025-03-11"}, {"days_requested", 2}, {"status", "pending"}, {"status_display", "Pending"}},
                                     {{"id", 6}, {"leave_type_display", "Sick leave"}, {"days_requested", 1}, {"status", "approved"}}}}});
    });
    server.post("/api/staff/me/leave/", [](const httplib::Request&, httplib::Response& res) { answer(res, 201, {{"id", 7}}); });
    server.post("/api/staff/me/leave/5/cancel/", [this](const httplib::Request&, httplib::Response& res) {
      answer(res, withdrawalStatus_.load(), json::object());
    });
    server.get("/api/staff/me/claims/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    server.post("/api/staff/me/claims/", [](const httplib::Request&, httplib::Response& res) { answer(res, 201, {{"id", 9}}); });
    // These limits decide the loan test: up to 20000, up to 6 months, 10% interest. The requested
    // advance gives the page something to withdraw.
    server.get("/api/staff/me/money/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"items", {{{"id", 3}, {"kind", "advance"}, {"kind_display", "Salary advance"}, {"reference", "SA-3"},
                                    {"amount", "300.00"}, {"status", "requested"}}}},
                        {"limits", {{"advance_max", "500.00"}, {"loan_max", "20000.00"}, {"loan_max_months", 6}, {"loan_interest_rate", "10"}}}});
    });
    server.post("/api/staff/me/money/", [](const httplib::Request&, httplib::Response& res) { answer(res, 201, {{"id", 10}}); });
    server.get("/api/staff/me/payslips/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 41}, {"period_start", "2025-06-01"}, {"period_end", "2025-06-30"}, {"net_pay", "900.00"},
                                     {"status", "paid"}}}));
    });
    // Not a readable document, just the right content type: the payslip test checks that the file
    // is asked for, not that it is drawn.
    server.get("/api/staff/me/payslips/41/pdf/", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content("%PDF-1.4 not really", "application/pdf");
    });
    server.get("/api/staff/me/attendance/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
  }
  // The channel registry is one object for the whole process and outlives the test. The claim
  // test's handler refers to a local variable of that test, so it must not stay registered for the
  // next one. Done here, it also happens when an assertion ends the test early.
  ~MyHrScreenTest() override {
    endScreen();
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  }

  // The page as the route "/me" builds it through the screen's registration.
  void open(int tab) {
    // `tab` is the position of the section to open on: 0 the overview, 1 leave, 2 payslips, 3
    // claims, 4 advances and loans.
    startRouter({{.path = "/me",
                  .builder = [tab](const router::RouteState&) -> ui::Node {
                    // The module, the screen name and the argument must match the registration,
                    // because the screen found is dereferenced and called at once.
                    ScreenRequest request{.module = ScreenModule::staff, .screen = "MyHrScreen",
                                          .args = {ScreenArg{"tab", ScreenValue(std::int64_t{tab})}}};
                    return (*findRegisteredScreen(request))(request);
                  }}},
                "/me");
  }

  // Method and path must both match exactly, since reading a list and adding to it share a path
  // here.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requests()) {
      if (request.method == method && request.path == path) found.push_back(request);
    }
    return found;
  }

  // A button counts as ready only if it is enabled and also has something to call.
  bool sendEnabled(const std::string& key) {
    const auto& button = tester.one(find::key(key)).node().as<ui::Button>();
    return button.enabled && button.onPressed;
  }

  // Guards `clock_`, which the summary and the clock handlers share. The two atomics are read
  // without it, and `tomorrow_` is not changed after the constructor.
  std::mutex mutex_;
  std::string clock_ = "none";
  std::atomic<bool> notLinked_{false};
  std::atomic<int> withdrawalStatus_{200};  // what a withdrawal is answered
  std::string tomorrow_;
};

TEST_F(MyHrScreenTest, ClocksInTakesABreakAndClocksOutOneRequestPerPress) {
  open(0);
  ASSERT_TRUE(waitFor(find::text("Not clocked in"))) << shownTexts();
  // Taken from the summary alone: "No payslip yet" shows because the summary names none, although
  // the payslip list has one. Shift times lose their seconds.
  for (const char* text : {"Ann Banda", "E-7 - Cook", "Annual leave left", "16", "of 21 days", "No payslip yet",
                                  "Advances & loans owed", "08:00 - 16:00", "Not set"}) {
    EXPECT_TRUE(tester.exists(find::text(text).first())) << text << ": " << shownTexts();
  }
  struct Step {
    std::string press, action, success, next;
  };
  // Each row starts in the state the row before it left behind, so the order cannot be changed.
  // `next` is a button that appears once the new state was read.
  const std::vector<Step> steps{{"Clock in", "in", "Clocked in", "Start break"},
                                {"Start break", "break_start", "Enjoy your break", "End break"},
                                {"End break", "break_end", "Welcome back", "Clock out"},
                                {"Clock out", "out", "Clocked out", "Clock in"}};
  std::vector<std::string> keys;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.press);
    const std::size_t before = sent("POST", "/api/staff/me/clock/").size();
    ASSERT_TRUE(waitFor(find::text(step.press))) << shownTexts();
    // Two presses before the page draws again: the second comes while the first runs.
    const auto press = tester.one(find::key("action-" + step.press)).node().as<ui::Button>().onPressed;
    // Calling an empty function would throw, so a button without an action is reported here
    // instead.
    ASSERT_TRUE(press);
    press();
    press();
    ASSERT_TRUE(waitFor(find::text(step.success))) << shownTexts();
    // The message alone is not enough: the following step needs the page to have loaded the new
    // state and drawn its buttons.
    ASSERT_TRUE(waitFor(find::text(step.next))) << "every value reloads: " << shownTexts();
    const auto posted = sent("POST", "/api/staff/me/clock/");
    // Counted against the number before this step, so the second press must have sent nothing.
    ASSERT_EQ(posted.size(), before + 1);
    EXPECT_EQ(json::parse(posted.back().body), json({{"action", step.action}}));
    keys.push_back(posted.back().header("X-Idempotency-Key"));
    EXPECT_FALSE(keys.back().empty());
  }
  EXPECT_TRUE(tester.exists(find::text("Not clocked in")));
  // `unique` drops equal neighbours only, hence the sort. If it then finds nothing to drop, the
  // four keys are all different.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end()) << "each press is a write of its own";
}

TEST_F(MyHrScreenTest, AsksForLeaveAndWithdrawsAPendingRequest) {
  open(1);
  ASSERT_TRUE(waitFor(find::key("my-leave-5"))) << shownTexts();
  // the balances and the requests are read apart: either may show first
  EXPECT_TRUE(waitFor(find::text("16 left of 21").first())) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("my-leave-withdraw-5")));
  EXPECT_FALSE(tester.exists(find::key("my-leave-withdraw-6"))) << "only a pending request may be withdrawn";

  // The function is copied out of the button, so the second call does not depend on the button
  // still being there after the first.
  const auto withdraw = tester.one(find::key("my-leave-withdraw-5")).node().as<ui::IconButton>().onPressed;
  withdraw();
  withdraw();
  ASSERT_TRUE(waitFor(find::text("Request withdrawn"))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/staff/me/leave/5/cancel/").size(), 1u);

  ASSERT_TRUE(waitFor(find::key("my-hr-ask-leave")));
  tester.tap(find::key("my-hr-ask-leave"));
  ASSERT_TRUE(waitFor(find::text("Ask for leave").last())) << shownTexts();
  // The dialog starts with tomorrow as both first and last day. That is a Wednesday thanks to the
  // clock set in the constructor; before a weekend the line would count 0 days and sending would
  // be blocked.
  ASSERT_TRUE(waitFor(find::text("1 working day - you have 16 left"))) << shownTexts();
  tester.enterText(find::key("my-leave-reason"), "  Wedding ");
  ASSERT_TRUE(sendEnabled("my-leave-send"));
  tester.tap(find::key("my-leave-send"));
  ASSERT_TRUE(waitFor(find::text("Sent - you will be notified when it is decided"))) << shownTexts();
  const auto posted = sent("POST", "/api/staff/me/leave/");
  ASSERT_EQ(posted.size(), 1u);
  // The reason loses its outer spaces. The body carries no number of days, only the two dates.
  EXPECT_EQ(json::parse(posted[0].body),
            json({{"leave_type", "annual"}, {"start_date", tomorrow_}, {"end_date", tomorrow_}, {"reason", "Wedding"}}));
  EXPECT_FALSE(posted[0].header("X-Idempotency-Key").empty());
}

// A 502 may come after the server withdrew it: the page says so and reads the requests again.
TEST_F(MyHrScreenTest, AWithdrawalAnswered502SaysItMayHaveBeenRecordedAndReadsTheRequestsAgain) {
  // Set before the page opens, though only the withdrawal uses it: the reads still succeed, so the
  // button is there to press.
  withdrawalStatus_ = 502;
  open(1);
  ASSERT_TRUE(waitFor(find::key("my-leave-withdraw-5"))) << shownTexts();
  // Lets the opening reads finish before they are counted; one still under way would otherwise
  // pass for the new read expected below.
  ASSERT_TRUE(settle());
  const std::size_t reads = sent("GET", "/api/staff/me/leave/").size();
  tester.one(find::key("my-leave-withdraw-5")).node().as<ui::IconButton>().onPressed();
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(settle());
  EXPECT_GT(sent("GET", "/api/staff/me/leave/").size(), reads) << "the requests were not read again";
  EXPECT_FALSE(tester.exists(find::text("Request withdrawn")));
}

TEST_F(MyHrScreenTest, ClaimsWithAPngReceipt) {
  const std::string receipt = (folder / "slip.png").string();
  // The signature that PNG files begin with, followed by plain text. There is no picture in it, so
  // the test covers choosing and sending the file, not showing it.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  {
    // Binary mode keeps the line ends as they are; text mode on Windows would change the bytes and
    // the upload would no longer equal `png`. The block closes the file before the page reads it.
    std::ofstream file(receipt, std::ios::binary);
    file << png;
  }
  json asked;
  // Stands in for the system's file dialog: it notes what it was asked and answers with the path
  // at once. It must be registered before the receipt button is tapped. `receipt` is copied, while
  // `asked` is written through a reference so the test can look at it.
  engine::ChannelRegistry::instance().registerHandler("tavrin/file_selector",
                                                      [&asked, receipt](const std::string&, const json& arguments) -> async::Task<json> {
                                                        asked = arguments;
                                                        co_return json(receipt);
                                                      });
  open(3);
  ASSERT_TRUE(waitFor(find::text("No claims yet."))) << shownTexts();
  tester.tap(find::key("my-hr-new-claim"));
  ASSERT_TRUE(waitFor(find::text("Claim back an expense"))) << shownTexts();
  tester.enterText(find::key("my-claim-amount"), "1,250.50");
  tester.pump();
  // The amount is fine at this point, so it is the missing title that holds the button back.
  EXPECT_FALSE(sendEnabled("my-claim-send")) << "nothing said of what was paid for";
  tester.enterText(find::key("my-claim-title"), " Taxi to the supplier ");
  tester.pump();
  EXPECT_TRUE(sendEnabled("my-claim-send"));
  tester.enterText(find::key("my-claim-amount"), "twelve");
  tester.pump();
  EXPECT_FALSE(sendEnabled("my-claim-send")) << "letters are no amount";
  // A valid amount is put back after the letters, since the claim is really sent further down.
  tester.enterText(find::key("my-claim-amount"), "1,250.50");
  tester.tap(find::key("my-claim-receipt"));
  ASSERT_TRUE(waitFor(find::text("slip.png"))) << shownTexts();
  // The kinds of file offered must include PNG; the whole request is searched as text, so its
  // structure may change.
  EXPECT_NE(asked.dump().find("png"), std::string::npos) << asked.dump();
  tester.tap(find::key("my-claim-send"));
  ASSERT_TRUE(waitFor(find::text("Claim submitted"))) << shownTexts();
  const auto posted = sent("POST", "/api/staff/me/claims/");
  ASSERT_EQ(posted.size(), 1u);
  std::map<std::string, std::string> parts;
  // Plain fields are kept as their content and the upload as "name:content", so a single
  // comparison covers the form and the file.
  for (const auto& part : posted[0].files) parts[part.name] = part.filename.empty() ? part.content : part.filename + ":" + part.content;
  // The amount goes out without the thousands separator, the title without its outer spaces, and
  // the empty description is still sent as a field.
  EXPECT_EQ(parts, (std::map<std::string, std::string>{{"title", "Taxi to the supplier"},
                                                       {"amount", "1250.50"},
                                                       {"claim_date", formatIsoDate(localDateOf(wallClockNow()))},
                                                       {"description", ""},
                                                       {"receipt", "slip.png:" + png}}));
  EXPECT_FALSE(posted[0].header("X-Idempotency-Key").empty());
}

TEST_F(MyHrScreenTest, OpensOnAdvancesAndAsksForALoanWithinTheLimit) {
  open(4);
  ASSERT_TRUE(waitFor(find::key("my-money-limits"))) << shownTexts();
  // The line is put together from the server's limits; the rate arrives as "10" and is shown with
  // one decimal.
  EXPECT_EQ(tester.one(find::key("my-money-limits")).textContent(),
            "Your advance limit: " + PriceFormatter::format(500) + " - Loan limit: " + PriceFormatter::format(20000) +
                " - Loans over up to 6 months - 10.0% interest");
  EXPECT_TRUE(tester.exists(find::text("Withdraw request")));
  tester.tap(find::key("my-hr-ask-money"));
  ASSERT_TRUE(waitFor(find::text("Ask for an advance or a loan"))) << shownTexts();
  // Switches from the advance to the loan. The advance limit is 500, so the 20000 entered below
  // could not be sent if this tap had no effect.
  tester.tap(find::text("Staff loan"));
  tester.enterText(find::key("my-money-amount"), "20,000.01");
  tester.pump();
  ASSERT_TRUE(waitFor(find::text("That is more than your limit."))) << shownTexts();
  EXPECT_FALSE(sendEnabled("my-money-send"));
  tester.enterText(find::key("my-money-amount"), "20000");
  tester.pump();
  EXPECT_TRUE(sendEnabled("my-money-send")) << "the limit itself may be asked for";
  tester.enterText(find::key("my-money-amount"), "1000");
  tester.pump();
  // 1000 and 10% interest make 1100, divided over the 3 months the dialog starts with, as 3 is
  // below the limit of 6.
  ASSERT_TRUE(waitFor(find::text("You pay back " + PriceFormatter::format(1100) + " (incl. " + PriceFormatter::format(100) +
                                 " interest): " + PriceFormatter::format(1100.0 / 3) + " a month for 3 months.")))
      << shownTexts();
  tester.tap(find::key("my-money-send"));
  ASSERT_TRUE(waitFor(find::text("Request sent to HR"))) << shownTexts();
  const auto posted = sent("POST", "/api/staff/me/money/");
  ASSERT_EQ(posted.size(), 1u);
  // The amount is sent as text with two decimals and the months as a number. The empty reason is
  // sent too.
  EXPECT_EQ(json::parse(posted[0].body), json({{"kind", "loan"}, {"amount", "1000.00"}, {"repayment_months", 3}, {"reason", ""}}));
  EXPECT_FALSE(posted[0].header("X-Idempotency-Key").empty());
}

TEST_F(MyHrScreenTest, OpensAPayslipInTheViewer) {
  open(2);
  ASSERT_TRUE(waitFor(find::key("my-payslip-41"))) << shownTexts();
  tester.tap(find::key("my-payslip-41"));
  // This payslip has no number, so the viewer's title comes from the end of its period.
  ASSERT_TRUE(waitFor(find::text("Payslip 30 Jun 2025"))) << shownTexts();
  // Waited for separately, because the title may be on the screen before the document was asked
  // for.
  ASSERT_TRUE(pumpUntil([&] { return !sent("GET", "/api/staff/me/payslips/41/pdf/").empty(); }));
}

TEST_F(MyHrScreenTest, AUserWithoutAStaffRecordIsToldSoOnEveryTab) {
  // Set before opening, so that the very first read is already answered with 404.
  notLinked_ = true;
  open(0);
  ASSERT_TRUE(waitFor(find::text("No staff record yet"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Your account is not linked to a staff record. Ask HR to add you.")));
  tester.tap(find::text("Leave"));
  // The notice was on the first tab already and proves nothing alone. The request for the leave
  // list shows that the second tab was really opened.
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text("No staff record yet")) >= 1 && !sent("GET", "/api/staff/me/leave/").empty(); }));
}

}  // namespace
