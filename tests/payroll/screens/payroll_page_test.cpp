// The payroll page, the new pay run dialog and the shared payroll dialogs on the headless tester against
// the loopback server: figures, chips and cards; a creation for everyone (no "staff_ids") that opens the
// new run's page; a refused creation retried under the same key with one member unticked; no floating
// button and no first run without the right; the three small dialogs' answers.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/local_time.hpp"
#include "screens/staff/payroll/new_pay_run_dialog.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "screens/staff/payroll_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

std::string isoDay(Date day) { return formatIsoDate(day); }

// The period starts on the first of the end's month: the first eight characters of "2026-06-30"
// are "2026-06-", and "01" completes them. periodEnd must therefore be a full ISO date. The gross
// is the net times 1.2, so 900 net gives 1080.
json payRun(int id, const std::string& name, const std::string& status, double net, const std::string& periodEnd) {
  return {{"id", id},           {"reference", "PR-" + std::to_string(id)}, {"name", name},     {"period_start", periodEnd.substr(0, 8) + "01"},
          {"period_end", periodEnd}, {"pay_date", periodEnd},            {"status", status}, {"staff_count", 3},
          {"gross_total", net * 1.2}, {"net_total", net}};
}

// Serves canned payroll answers to the real page. The handlers capture the fixture and run on the
// server's side while the test drives the screen, so the state they share is either guarded by the
// mutex or atomic. Tests set that state before opening the page.
class PayrollPageTest : public LoopbackScreenTest {
 protected:
  // The default argument also gives the fixture the default constructor that TEST_F needs, while
  // the derived fixture passes fewer rights.
  explicit PayrollPageTest(std::vector<std::string> rights = {"view_staffprofile", "manage_staff"})
      : LoopbackScreenTest(rights) {
    const Date today = localDateOf(wallClockNow());
    const std::string thisYear = std::to_string(int(today.year()));
    // One run for each of the five statuses, so a filter shows its effect by which cards remain.
    // They are dated in the current year because the page has a "Paid in" figure for that year.
    runs_ = json::array({payRun(1, "June payroll", "pending", 900, thisYear + "-06-30"),
                         payRun(2, "May payroll", "paid", 800, thisYear + "-05-31"),
                         payRun(3, "Extra run", "draft", 50, thisYear + "-05-31"),
                         payRun(4, "April payroll", "approved", 700, thisYear + "-04-30"),
                         payRun(5, "Wrong run", "cancelled", 10, thisYear + "-04-30")});
    server.get("/api/staff/pay-runs/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // A non-null "next" says that more runs exist. Only five are sent, so the notice about the
      // first 100 has to come from this field and not from a count. An emptied list sends null.
      answer(res, 200, {{"results", runs_}, {"next", runs_.empty() ? json(nullptr) : json("http://server/?page=2")}});
    });
    server.get("/api/staff/pay-runs/eligible/", [this](const httplib::Request& req, httplib::Response& res) {
      // In slow mode the monthly request waits and then falls through to the usual three members,
      // while the weekly one returns at once with a single other member. The list on screen thus
      // tells which answer it came from.
      if (slowMonth_ && req.get_param_value("frequency") == "monthly") {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Set before the answer is written, so a test that sees the flag must still give the
        // answer time to arrive.
        monthAnswered_ = true;
      } else if (req.get_param_value("frequency") == "weekly" && slowMonth_) {
        return answer(res, 200, {{"staff", json::array({{{"id", 9}, {"name", "Week Worker"}}})}});
      }
      // Bob is already paid for the period, so the dialog lists three members but ticks two. The
      // count of 2 feeds the line about employees on a different schedule.
      answer(res, 200, {{"other_frequency_count", 2},
                        {"staff", json::array({{{"id", 1}, {"employee_id", "E-1"}, {"name", "Ann Banda"}, {"pay_type", "salary"}},
                                               {{"id", 2}, {"name", "Bob Phiri"}, {"already_paid", true}},
                                               {{"id", 3}, {"name", "Cy Zulu"}, {"department", "Bar"}}})}});
    });
    // The other requests get empty answers in the shape each one expects: an object for the
    // overview, arrays for the two lists.
    server.get("/api/staff/hr-overview/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::object()); });
    server.get("/api/staff/payroll/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    server.get("/api/staff/salary-advances/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    server.post("/api/staff/pay-runs/", [this](const httplib::Request&, httplib::Response& res) {
      // exchange() reads and clears the flag in one step, so exactly one creation is refused and
      // the retry goes through.
      if (refuse_.exchange(false)) return answer(res, 400, {{"detail", "Period closed."}});
      // The id 77 is what the tests look for in the path of the page opened after the creation.
      answer(res, 201, {{"id", 77}, {"name", "Made"}, {"status", "draft"}, {"skipped", json::array()}});
    });
  }

  // The members declared here are destroyed before the base class's destructor runs, so leaving
  // this to the base would be too late.
  ~PayrollPageTest() override {
    endScreen();  // the handlers use this fixture's members
  }

  // Only the payroll page is real. The run's page is a stub that prints its path, so a test can
  // check where a tap led without serving that page's data.
  void open(const std::string& path) {
    startRouter({{.path = "/staff/payroll",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::view<PayrollScreen>(); }},
                 {.path = "/staff/payroll/runs/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node { return ui::Text{.text = "run page " + s.path}; }}},
                path);
  }

  // Returns copies in the order of the server's record, so back() is the latest match. The path is
  // compared without its query, which tests read through param().
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requests()) {
      if (request.method == method && request.path == path) found.push_back(request);
    }
    return found;
  }

  // Guards runs_ against the handler that reads it while a test is running.
  std::mutex mutex_;
  json runs_;
  // Atomic because the test writes it and a handler reads and clears it.
  std::atomic<bool> refuse_{false};
  std::atomic<bool> slowMonth_{false};  // the monthly staff answer late; the weekly ones are one member
  std::atomic<bool> monthAnswered_{false};
};

// Keeps the right to view but drops "manage_staff", the one that preparing payroll depends on.
class PayrollPageWithoutRightTest : public PayrollPageTest {
 protected:
  PayrollPageWithoutRightTest() : PayrollPageTest({"view_staffprofile"}) {}
};

TEST_F(PayrollPageTest, ShowsFiguresChipsAndCardsAndFilters) {
  open("/staff/payroll");
  ASSERT_TRUE(waitFor(find::text("June payroll"))) << shownTexts();
  const std::string year = std::to_string(int(localDateOf(wallClockNow()).year()));
  // Some of these texts can appear more than once, as a figure, a chip or a card's status, so
  // first() accepts more than one match.
  for (const std::string& text : std::vector<std::string>{"Payroll", "Pay runs", "Latest net pay", "Paid in " + year, "Awaiting approval",
                                 "Approved, not paid", "All", "In progress", "Ready to pay", "Cancelled",
                                 "Showing the first 100 pay runs", "Employees", "Net pay"}) {
    EXPECT_TRUE(tester.exists(find::text(text).first())) << text << ": " << shownTexts();
  }
  EXPECT_TRUE(tester.exists(find::key("pay-run-5")));
  EXPECT_TRUE(tester.exists(find::key("payroll-new-pay-run"))) << "the floating button for a user who may prepare payroll";

  // Leads to the runs in progress: the pending run 1 and the draft run 3 stay, and the paid run 2
  // goes.
  tester.tap(find::text("Awaiting approval").first());
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("pay-run-1")));
  EXPECT_TRUE(tester.exists(find::key("pay-run-3"))) << "drafts are in progress too";
  EXPECT_FALSE(tester.exists(find::key("pay-run-2")));

  tester.tap(find::text("Paid").first());
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("pay-run-2")));
  EXPECT_FALSE(tester.exists(find::key("pay-run-1")));
  EXPECT_TRUE(tester.exists(find::text("Latest net pay"))) << "the figures stay";

  // Tapping a card must open that run's own page, so the id has to reach the path.
  tester.tap(find::key("pay-run-2"));
  ASSERT_TRUE(waitFor(find::text("run page /staff/payroll/runs/2")));
  EXPECT_EQ(appRouter->location(), "/staff/payroll/runs/2");
}

// Follows the monthly proposal from the floating button to the new run's page without changing an
// entry, so the request shows the dialog's defaults.
TEST_F(PayrollPageTest, StartsThisMonthsRunForEveryoneAndOpensIt) {
  open("/staff/payroll");
  ASSERT_TRUE(waitFor(find::key("payroll-new-pay-run")));
  tester.tap(find::key("payroll-new-pay-run"));
  ASSERT_TRUE(waitFor(find::text("Employees (2 of 3)"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Already has a payslip for this period")));
  EXPECT_TRUE(tester.exists(find::text("E-1 - Salary")));
  EXPECT_TRUE(tester.exists(find::text("2 employee(s) are paid on a different schedule and are not listed.")));
  const auto eligible = sent("GET", "/api/staff/pay-runs/eligible/");
  // Stops the test before back() is called on an empty list.
  ASSERT_FALSE(eligible.empty());
  // The expected dates come from the same preset and clock as the page, so the test holds in
  // whichever month it runs.
  const PayRunPeriod month = payRunMonthPreset(localDateOf(wallClockNow()));
  EXPECT_EQ(eligible.back().param("frequency"), "monthly");
  EXPECT_EQ(eligible.back().param("period_start"), isoDay(month.start));
  EXPECT_EQ(eligible.back().param("period_end"), isoDay(month.end));

  tester.tap(find::key("pay-run-create"));
  ASSERT_TRUE(waitFor(find::text("run page /staff/payroll/runs/77"))) << shownTexts();
  const auto posted = sent("POST", "/api/staff/pay-runs/");
  ASSERT_EQ(posted.size(), 1u);
  const json body = json::parse(posted[0].body);
  // The whole body is compared, so an extra "staff_ids" key would fail too. Everyone means those
  // who can be paid: Bob is unticked, yet no list is sent. The proposed pay day is the last day of
  // the period.
  EXPECT_EQ(body, json({{"name", payRunProposedName("monthly", month.start, month.end)},
                        {"period_start", isoDay(month.start)},
                        {"period_end", isoDay(month.end)},
                        {"frequency", "monthly"},
                        {"pay_date", isoDay(month.end)},
                        {"notes", ""}}))
      << "everyone ticked sends no staff_ids";
  EXPECT_FALSE(posted[0].header("X-Idempotency-Key").empty());
  EXPECT_TRUE(tester.exists(find::text("Pay run ready for review")));
}

// Checks that a refusal loses neither the entries nor the key, and that a changed selection is
// sent as explicit ids.
TEST_F(PayrollPageTest, ARefusedCreationIsRetriedUnderTheSameKey) {
  refuse_ = true;
  open("/staff/payroll");
  ASSERT_TRUE(waitFor(find::key("payroll-new-pay-run")));
  tester.tap(find::key("payroll-new-pay-run"));
  ASSERT_TRUE(waitFor(find::text("Employees (2 of 3)")));
  // The blanks around the name are there to show that it is trimmed when sent.
  tester.enterText(find::key("pay-run-name"), "  Mid-year run ");
  tester.tap(find::text("Weekly"));
  // "Employees (2 of 3)" is already on screen from the monthly list, so waiting for the text alone
  // would pass too early. The second request shows that the change of frequency went out.
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/staff/pay-runs/eligible/").size() >= 2; }));
  ASSERT_TRUE(waitFor(find::text("Employees (2 of 3)")));
  EXPECT_EQ(sent("GET", "/api/staff/pay-runs/eligible/").back().param("frequency"), "weekly");
  // Unticks Cy, which leaves Ann as the only one ticked.
  tester.tap(find::key("pay-run-staff-3"));
  tester.pump();
  ASSERT_TRUE(tester.exists(find::text("Employees (1 of 3)")));
  tester.tap(find::key("pay-run-create"));
  ASSERT_TRUE(waitFor(find::text("Period closed."))) << sent("POST", "/api/staff/pay-runs/").size() << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("New pay run"))) << "the dialog stays open with its entries";
  tester.tap(find::key("pay-run-create"));
  ASSERT_TRUE(waitFor(find::text("run page /staff/payroll/runs/77"))) << shownTexts();
  const auto posted = sent("POST", "/api/staff/pay-runs/");
  ASSERT_EQ(posted.size(), 2u);
  // An equal key lets a server recognise the second request as a repeat of the same creation
  // rather than a new one.
  EXPECT_EQ(posted[0].header("X-Idempotency-Key"), posted[1].header("X-Idempotency-Key"));
  const json body = json::parse(posted[1].body);
  // Ann alone: Cy was unticked, and Bob already has a payslip for the period.
  EXPECT_EQ(body["staff_ids"], json({1}));
  EXPECT_EQ(body["name"], "Mid-year run") << "the typed name is kept through the frequency change, trimmed";
  EXPECT_EQ(body["frequency"], "weekly");
  // Changing the frequency replaces the proposed dates as well, although the typed name stays.
  const PayRunPeriod week = payRunWeekPreset(localDateOf(wallClockNow()), 1);
  EXPECT_EQ(body["period_start"], isoDay(week.start));
  EXPECT_EQ(body["period_end"], isoDay(week.end));
}

// The monthly request is held back for 600 ms while the weekly one is answered at once, so the
// answers arrive in the opposite order to the requests.
TEST_F(PayrollPageTest, AnAnswerForAPeriodNoLongerShownIsDropped) {
  slowMonth_ = true;
  open("/staff/payroll");
  ASSERT_TRUE(waitFor(find::key("payroll-new-pay-run")));
  tester.tap(find::key("payroll-new-pay-run"));
  // The monthly request must be on its way before the switch, or there would be no late answer to
  // drop.
  ASSERT_TRUE(pumpUntil([&] { return !sent("GET", "/api/staff/pay-runs/eligible/").empty(); }));
  tester.tap(find::text("Weekly"));
  ASSERT_TRUE(waitFor(find::text("Employees (1 of 1)"))) << shownTexts();
  // The month's answer arrives after the week's and must not replace it.
  ASSERT_TRUE(pumpUntil([&] { return monthAnswered_.load(); }));
  // The flag goes up just before the answer is sent. Without this wait the checks could pass
  // before the month's staff had reached the dialog.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::text("Employees (1 of 1)"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Ann Banda")));
}

TEST_F(PayrollPageWithoutRightTest, NoFloatingButtonAndNoFirstRun) {
  // Replaced before the page opens, so no handler is reading the list yet. The empty list also
  // turns "next" into null.
  runs_ = json::array();
  open("/staff/payroll");
  ASSERT_TRUE(waitFor(find::text("No pay runs yet"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Latest net pay")));
  EXPECT_FALSE(tester.exists(find::key("payroll-new-pay-run")));
  // The empty page still shows its button without the right, but tapping it must open nothing. The
  // wait after it gives a dialog time to appear if one were opened.
  tester.tap(find::key("pay-runs-start-first"));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(tester.exists(find::text("New pay run"))) << "the first run needs the right too";
}

// Opens the three dialogs and keeps their answers.
struct DialogAnswers {
  // Empty both before an answer and when a dialog gives none, so the separate closed flags say
  // whether the dialog has finished. The confirmation needs no flag, because it stores a bool for
  // Back too.
  std::optional<std::pair<double, std::string>> amount;
  std::optional<bool> confirmed;
  std::optional<PayrollPayment> payment;
  bool amountClosed = false;
  bool paymentClosed = false;
};
// The router's builder creates the opener without arguments, so the answers are reached through
// this pointer. It must point to a live object before a button is tapped and for as long as a
// dialog is open.
DialogAnswers* dialogAnswers = nullptr;

// Each button starts a coroutine that waits for its dialog and stores what it returned, so the
// test sees the same results as a page calling these dialogs.
class PayrollDialogOpener final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Column{.children = {
                          ui::Button{.label = "Amount", .onPressed = [this] { ui::spawnFor(*this, amount()); }},
                          ui::Button{.label = "Confirm", .onPressed = [this] { ui::spawnFor(*this, confirm()); }},
                          ui::Button{.label = "Payment", .onPressed = [this] { ui::spawnFor(*this, payment()); }},
                      }};
  }

 private:
  async::Task<void> amount() {
    // The blanks around the note are there to be trimmed: saving unchanged must return "short".
    AmountDialogOptions options{.helper = "Set 0 to remove.", .initialNote = " short ", .withNote = true};
    dialogAnswers->amount = co_await showAmountDialog(context(), "Amount", "One-off deduction", 12.5, std::move(options));
    // Set after the answer is stored, so a test that sees the flag can read the amount.
    dialogAnswers->amountClosed = true;
  }
  async::Task<void> confirm() {
    dialogAnswers->confirmed = co_await confirmPayrollAction(context(), "Cancel pay run", "It cannot be undone.", "Cancel?", true);
  }
  async::Task<void> payment() {
    const Timestamp paid = localMidnight(Date{std::chrono::year(2025), std::chrono::July, std::chrono::day(3)});
    // "card" is passed as a method that the dialog does not list, to show which one it then
    // preselects.
    dialogAnswers->payment = co_await showPayrollPaymentDialog(context(), "card", "How was it paid?", "Record payment", paid);
    dialogAnswers->paymentClosed = true;
  }
};

TEST_F(PayrollPageTest, TheSmallDialogsAnswers) {
  DialogAnswers answers;
  // Set before the router starts, since the opener's coroutines write through the pointer.
  dialogAnswers = &answers;
  startRouter({{.path = "/opener", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<PayrollDialogOpener>(); }}},
              "/opener");

  // Saved as it opened: the initial amount reads back from its two-decimal text, the note trimmed.
  tester.tap(find::text("Amount"));
  ASSERT_TRUE(waitFor(find::text("One-off deduction")));
  tester.tap(find::key("payroll-amount-save"));
  ASSERT_TRUE(pumpUntil([&] { return answers.amountClosed; }));
  ASSERT_TRUE(answers.amount);
  EXPECT_EQ(*answers.amount, (std::pair<double, std::string>{12.5, "short"}));
  // Cleared so that the wait after the second dialog cannot be satisfied by the first one's
  // closing.
  answers.amountClosed = false;

  tester.tap(find::text("Amount"));
  ASSERT_TRUE(waitFor(find::text("One-off deduction")));
  // Text that is no number, a negative amount and an empty field are each refused. The title still
  // on screen shows that the dialog did not close.
  for (const char* bad : {"abc", "-3", ""}) {
    tester.enterText(find::key("payroll-amount"), bad);
    tester.tap(find::key("payroll-amount-save"));
    tester.pump();
    EXPECT_TRUE(tester.exists(find::text("One-off deduction"))) << bad << " leaves the dialog open";
  }
  // The comma is read as a thousands separator, so "1,250.50" gives 1250.5. The note was not
  // touched and is returned as before.
  tester.enterText(find::key("payroll-amount"), "1,250.50");
  tester.tap(find::key("payroll-amount-save"));
  ASSERT_TRUE(pumpUntil([&] { return answers.amountClosed; }));
  ASSERT_TRUE(answers.amount);
  EXPECT_EQ(answers.amount->first, 1250.5);
  EXPECT_EQ(answers.amount->second, "short");

  tester.tap(find::text("Confirm"));
  ASSERT_TRUE(waitFor(find::text("It cannot be undone.")));
  // A point near the window's corner, outside the dialog.
  tester.tapAt({5, 5});
  ASSERT_TRUE(pumpUntil([&] { return answers.confirmed.has_value(); }));
  EXPECT_FALSE(*answers.confirmed) << "a tap outside answers like Back";
  // Emptied again so that the next wait needs a new answer and not the earlier false.
  answers.confirmed.reset();
  tester.tap(find::text("Confirm"));
  ASSERT_TRUE(waitFor(find::key("payroll-confirm-ok")));
  tester.tap(find::key("payroll-confirm-ok"));
  ASSERT_TRUE(pumpUntil([&] { return answers.confirmed.has_value(); }));
  EXPECT_TRUE(*answers.confirmed);

  tester.tap(find::text("Payment"));
  ASSERT_TRUE(waitFor(find::text("3 Jul 2025")));
  EXPECT_TRUE(tester.exists(find::text("Bank transfer"))) << "a method outside the list preselects Bank transfer";
  tester.tap(find::key("payroll-payment-record"));
  ASSERT_TRUE(pumpUntil([&] { return answers.paymentClosed; }));
  ASSERT_TRUE(answers.payment);
  // The date passed in comes back unchanged as local midnight, and the method is returned as the
  // code "bank_transfer" rather than as the label on screen.
  EXPECT_EQ(*answers.payment,
            (PayrollPayment{.date = localMidnight(Date{std::chrono::year(2025), std::chrono::July, std::chrono::day(3)}),
                            .method = "bank_transfer"}));
  // The answers are local to this test, so the pointer is cleared before they go out of scope.
  dialogAnswers = nullptr;
}

}  // namespace
