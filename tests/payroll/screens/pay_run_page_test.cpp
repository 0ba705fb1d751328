// The pay-run page, the payslips tab and the payslip page on the headless tester against the loopback
// server: a draft taken through submit, approve and payment (one request each, the payment under a key and
// with the built-in method when the settings fail); a submit whose answer lists skipped staff; adding
// employees from every staff page; removing a payslip; the register refused with a JSON error and then
// saved under its proposed name; the payslips tab's search, chips and first-page note; the payslip page's
// PDF and its back arrow without history; a payment retried after an unknown outcome under its first key; a
// rename answered 503.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/native_bytes.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/staff/payroll/pay_run_detail_screen.hpp"
#include "screens/staff/payroll/payslip_detail_screen.hpp"
#include "screens/staff/payroll/payslips_tab.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Builds one payslip the way the server sends it, with money as text of two decimals. The amounts
// are fixed, 1000.00 less 150.00 giving 850.00, and other figures here lean on them: runJson's
// totals are two such slips (2000.00, 300.00, 1700.00) and the payslips tab expects 2550 for
// three. A new amount here must be carried into those places too.
json payslipJson(int id, int staff, const std::string& name, const std::string& number, const std::string& status = "draft") {
  return {{"id", id},
          {"staff", staff},
          {"staff_name", name},
          {"employee_id", number},
          {"department_name", "Kitchen"},
          {"pay_run", 7},
          {"pay_run_reference", "R7"},
          {"period_start", "2026-06-01"},
          {"period_end", "2026-06-30"},
          {"gross_pay", "1000.00"},
          {"deductions", "150.00"},
          {"net_pay", "850.00"},
          {"status", status},
          {"lines", json::array({{{"kind", "earning"}, {"code", "BASIC"}, {"label", "Basic pay"}, {"amount", "1000.00"}},
                                 {{"kind", "deduction"}, {"code", "LN-3"}, {"label", "Loan"}, {"amount", "150.00"}}})}};
}

// Fixture that plays a small stateful server for pay run 7. Each action posted to it moves
// status_, and the next read of the run is built from that, so a test can follow the page from
// draft to paid. The handlers run apart from the test body, hence mutex_ around the shared
// members. A test sets its starting state before open, when the page has not yet asked for
// anything.
class PayRunPageTest : public LoopbackScreenTest {
 protected:
  PayRunPageTest() : LoopbackScreenTest({"view_staffprofile", "manage_staff"}) {
    PriceFormatter::configure();
    server.get("/api/staff/pay-runs/7/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, runJson());
    });
    // The action is captured by value because the handler outlives the loop's iteration.
    for (const std::string action : {"submit", "approve", "mark_paid", "add_staff", "remove_payslip", "recompute"}) {
      server.post("/api/staff/pay-runs/7/" + action + "/", [this, action](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        // A condition variable wait needs a unique_lock: it gives mutex_ up while it sleeps, which
        // lets release take it. Since the wait comes before any state is read or changed, a held
        // action leaves status_ as it was until it is let go.
        released_.wait(lock, [this] { return !hold_; });
        // A submit with skipped staff returns before status_ moves and carries no pay_run, so the
        // run stays a draft.
        if (action == "submit" && !skipped_.empty()) {
          return answer(res, 200, {{"message", "1 payslip did not move"}, {"skipped", skipped_}});
        }
        // The exchange makes the failure happen once. The action is tested first, so a submit or
        // approve cannot use the flag up, and status_ is left alone, so the run read again after
        // the 503 is still approved.
        if (action == "mark_paid" && failPayment_.exchange(false)) return answer(res, 503, {{"detail", "Bank link down."}});
        // The status moves before the answer is built, so the pay_run inside it already shows the
        // new one. The other three actions leave it unchanged.
        if (action == "submit") status_ = "pending";
        if (action == "approve") status_ = "approved";
        if (action == "mark_paid") status_ = "paid";
        // The add_staff message is a fixed text, not a count of the ids posted: the test that
        // ticks two employees still waits for "1 employee added".
        answer(res, 200, {{"message", action == "add_staff" ? "1 employee added" : "Done"}, {"pay_run", runJson()}});
      });
    }
    server.get("/api/staff/pay-runs/7/register/", [this](const httplib::Request&, httplib::Response& res) {
      // Refuses one request and then serves the workbook. The flag is atomic, so this handler
      // works without mutex_.
      if (refuseRegister_.exchange(false)) return answer(res, 400, {{"detail", "The register is not ready."}});
      res.status = 200;
      // The length is given by hand: four signature bytes, a space and eight letters make 13. It
      // must change with the text, here and in the test that compares the saved bytes.
      res.set_content(std::string("PK\x03\x04 register", 13), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
    server.get("/api/staff/pay-runs/7/payment_schedule/", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content(std::string("PK\x03\x04 schedule", 13), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
    // The settings fail on each request, which is what makes the payment dialog fall back to its
    // built-in method in the tests that pay.
    server.get("/api/staff/payroll-settings/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 500, {{"detail", "Settings are down."}});
    });
    // 1,005 staff, 20 a page: more than the first 50 pages hold.
    server.get("/api/staff/staff/", [](const httplib::Request& req, httplib::Response& res) {
      // The page parameter is required, as std::stoi throws on text without a number.
      const int page = std::stoi(req.get_param_value("page"));
      constexpr int kStaff = 1005;
      // Page 51 starts after row 1000, which is below 1005, so it is served with rows 1001 to
      // 1005. Page 52 would start after row 1020 and gets the 404.
      if (page < 1 || (page - 1) * 20 >= kStaff) return answer(res, 404, {{"detail", "Invalid page."}});
      json rows = json::array();
      for (int i = (page - 1) * 20 + 1; i <= std::min(page * 20, kStaff); ++i) {
        json row{{"id", i}, {"full_name", "Member " + std::to_string(i)}, {"employee_id", "E-" + std::to_string(i)},
                 {"status", i == 3 ? "terminated" : "active"}};
        // The first row of the second page is replaced as a whole, so it has a pay frequency but
        // no status. The test expects it to be offered all the same, which covers staff sent
        // without a status.
        if (i == 21) row = {{"id", 21}, {"full_name", "Late Hire"}, {"employee_id", "E-21"}, {"pay_frequency", "bi_weekly"}};
        rows.push_back(std::move(row));
      }
      // Page 50 still has a next, since 1000 is below 1005, and page 51 ends the list with null.
      // The host in the link is not the loopback server's, so a reader that followed the link as
      // it stands would not reach these handlers.
      const json next = page * 20 < kStaff ? json("http://server/?page=" + std::to_string(page + 1)) : json(nullptr);
      answer(res, 200, {{"count", kStaff}, {"next", next}, {"results", rows}});
    });
    // A paid payslip with an earning and no deduction, so the page has an empty section to show.
    // The slash in its number is there for the PDF's file name, where it may not stay.
    server.get("/api/staff/payroll/5/", [](const httplib::Request&, httplib::Response& res) {
      json slip = payslipJson(5, 1, "Member 1", "E-1", "paid");
      slip["payslip_number"] = "PS/0005";
      slip["lines"] = json::array({{{"kind", "earning"}, {"label", "Basic pay"}, {"amount", "1000.00"}, {"note", "160 hours"}}});
      answer(res, 200, slip);
    });
    server.get("/api/tenant-config/documents/payslip/5/pdf/", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content("%PDF-1.4 payslip", "application/pdf");
    });
    for (const char* path : {"/api/staff/pay-runs/", "/api/staff/hr-overview/", "/api/staff/salary-advances/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    }
    // The non-null next is what makes the tab say that it shows the first page. The three slips
    // differ where the search and chips look: employee numbers in lower and upper case, one blank
    // name, two paid and one draft.
    server.get("/api/staff/payroll/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"next", "http://server/?page=2"},
                        {"results", json::array({payslipJson(11, 1, "Ann Banda", "emp-012", "paid"),
                                                 payslipJson(12, 2, "Bob Phiri", "EMP-034", "draft"),
                                                 payslipJson(13, 3, "", "X-9", "paid")})}});
    });
    // Takes the place of the native file dialogs: nothing is written to disk, the call is recorded
    // with its bytes decoded, and a path is returned as if the user had saved. The lock is held to
    // the end of the coroutine, which works because nothing is awaited in between.
    engine::ChannelRegistry::instance().registerHandler(
        FileDialogs::kChannel, [this](const std::string& method, const json& arguments) -> async::Task<json> {
          std::lock_guard lock(mutex_);
          dialogs_.push_back({method, arguments.value("suggestedName", ""), decodeNativeBytes(arguments.value("bytes", ""))});
          co_return "/home/ann/" + arguments.value("suggestedName", "");
        });
  }

  ~PayRunPageTest() override {
    // Goes first so that an action handler still waiting, after a test that stopped early with
    // hold_ set, can finish before the screen is ended. Both calls run while mutex_ and released_
    // still exist.
    release();
    endScreen();
  }

  // Lets the held action answers go.
  void release() {
    {
      // The flag changes under the mutex so that a handler between its check of hold_ and its
      // sleep cannot miss the wake-up. The block ends before the notify, so a woken handler finds
      // the mutex free.
      std::lock_guard lock(mutex_);
      hold_ = false;
    }
    released_.notify_all();
  }

  // Reads status_ without locking, so a handler calls it with mutex_ already held; locking again
  // here would deadlock, as std::mutex is not recursive. The two slips are fixed: adding staff or
  // removing a payslip does not change what the run lists.
  json runJson() const {
    json slips = json::array({payslipJson(51, 1, "Member 1", "E-1"), payslipJson(52, 2, "Member 2", "E-2")});
    return {{"id", 7},           {"reference", "R7"},         {"name", "June payroll"}, {"period_start", "2026-06-01"},
            {"period_end", "2026-06-30"}, {"pay_date", "2026-06-30"}, {"frequency", "monthly"}, {"status", status_},
            {"staff_count", 2},  {"gross_total", "2000.00"},  {"deductions_total", "300.00"}, {"net_total", "1700.00"},
            {"paye_total", "120.00"}, {"pension_employee_total", "40.00"}, {"pension_employer_total", "60.00"},
            {"payment_method", status_ == "paid" ? "bank_transfer" : ""}, {"payslips", slips}};
  }

  // Starts the router directly at the given path, so the first page has no history behind it. The
  // payroll page is a plain text, enough to see that a back arrow landed there.
  void open(const std::string& path) {
    startRouter({{.path = "/staff/payroll", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "payroll page"}; }},
                 {.path = "/payslips", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<PayslipsTab>(); }},
                 {.path = "/staff/payroll/runs/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<PayRunDetailScreen>(PayRunDetailProps{.id = std::stoll(s.param("id"))});
                  }},
                 {.path = "/staff/payroll/payslips/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<PayslipDetailScreen>(PayslipDetailProps{.id = std::stoll(s.param("id"))});
                  }}},
                path);
  }

  // Waits for the button first, since it may appear only after an answer has landed. A failed
  // ASSERT leaves this helper but not the calling test, which goes on to its next line.
  void press(const std::string& label) {
    ASSERT_TRUE(waitFor(find::key("action-" + label))) << label << ": " << shownTexts();
    tester.tap(find::key("action-" + label));
    tester.pump();
  }

  struct Dialog {
    std::string method, suggestedName, bytes;
  };
  std::mutex mutex_;
  std::string status_ = "draft";
  json skipped_ = json::array();
  std::atomic<bool> refuseRegister_{false};
  std::atomic<bool> failPayment_{false};
  bool hold_ = false;  // the actions' answers wait for `release`
  std::condition_variable released_;
  std::vector<Dialog> dialogs_;
};

TEST_F(PayRunPageTest, ADraftIsSubmittedApprovedAndPaid) {
  open("/staff/payroll/runs/7");
  ASSERT_TRUE(waitFor(find::text("R7 - June payroll"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Monthly - Pay day 30 Jun 2026")));
  EXPECT_TRUE(tester.exists(find::text("PAYE MK 120.00 - pension MK 40.00"))) << "in the form of the figures beside it: " << shownTexts();
  tester.tap(find::text("Summary"));
  ASSERT_TRUE(waitFor(find::text("Advance & loan repayments"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Kitchen (2)")));
  EXPECT_TRUE(tester.exists(find::text("Pension (employee + employer)")));
  EXPECT_TRUE(tester.exists(find::text("Total " + PriceFormatter::format(300)))) << "the run's own deductions total";
  tester.tap(find::text("Payslips"));
  ASSERT_TRUE(waitFor(find::key("payslip-51")));

  press("Submit for approval");
  ASSERT_TRUE(waitFor(find::text("Sent for approval"))) << shownTexts();
  // Approving asks first, so the confirmation has to be tapped before its request is expected.
  press("Approve");
  ASSERT_TRUE(waitFor(find::key("payroll-confirm-ok")));
  EXPECT_TRUE(tester.exists(find::text("Approve June payroll?")));
  tester.tap(find::key("payroll-confirm-ok"));
  ASSERT_TRUE(waitFor(find::text("Pay run approved"))) << shownTexts();
  press("Record payment");
  ASSERT_TRUE(waitFor(find::key("payroll-payment-record"))) << shownTexts();
  tester.tap(find::key("payroll-payment-record"));
  ASSERT_TRUE(waitFor(find::text("Pay run paid"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Monthly - Pay day 30 Jun 2026 - Paid by Bank Transfer"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("action-Email payslips")));
  EXPECT_FALSE(tester.exists(find::key("action-Record payment")));

  EXPECT_EQ(server.requestsTo("/api/staff/pay-runs/7/submit/").size(), 1u);
  EXPECT_EQ(server.requestsTo("/api/staff/pay-runs/7/approve/").size(), 1u);
  const auto paid = server.requestsTo("/api/staff/pay-runs/7/mark_paid/");
  ASSERT_EQ(paid.size(), 1u);
  // Comparing parsed JSON ignores key order and spacing. The date is the pay_date from runJson.
  EXPECT_EQ(json::parse(paid[0].body),
            json({{"payment_date", "2026-06-30"}, {"payment_method", "bank_transfer"}, {"payment_reference", ""}, {"notes", ""}}))
      << "the pay day is proposed, and unreadable settings give the built-in method";
  EXPECT_FALSE(paid[0].header("X-Idempotency-Key").empty());

  press("Payment schedule");
  ASSERT_TRUE(waitFor(find::text("Saved payment_schedule_R7.xlsx"))) << shownTexts();
  // Locked after the wait and not before: the dialog handler takes mutex_ itself and would be
  // blocked while the test held it.
  std::lock_guard lock(mutex_);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].suggestedName, "payment_schedule_R7.xlsx");
}

// A payment answered 503 may have been recorded: the page says so rather than the server's words, reads the
// run again, and the payment pressed again goes under its first key.
TEST_F(PayRunPageTest, APaymentRetriedAfterAnUnknownOutcomeKeepsItsKey) {
  status_ = "approved";
  failPayment_ = true;
  open("/staff/payroll/runs/7");
  // The first round uses up failPayment_ and gets the 503, the second is recorded and moves the
  // run to paid.
  for (int round = 0; round < 2; ++round) {
    // What the last round started (its payment, the run read again) has landed before the next press.
    ASSERT_TRUE(settle()) << round;
    press("Record payment");
    ASSERT_TRUE(waitFor(find::key("payroll-payment-record"))) << shownTexts();
    // Counted before the tap, so that just a read caused by this payment can raise the number.
    const std::size_t reads = server.requestsTo("/api/staff/pay-runs/7/").size();
    tester.tap(find::key("payroll-payment-record"));
    ASSERT_TRUE(waitFor(find::text(round == 0 ? "It may have been recorded - check the list before trying again" : "Pay run paid")))
        << round << shownTexts();
    EXPECT_FALSE(tester.exists(find::text("Bank link down.")));
    EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/pay-runs/7/").size() > reads; })) << round << ": the run was not read again";
  }
  const auto paid = server.requestsTo("/api/staff/pay-runs/7/mark_paid/");
  ASSERT_EQ(paid.size(), 2u);
  EXPECT_FALSE(paid[0].header("X-Idempotency-Key").empty());
  // Under a second key the retry would look like a new payment, and a server that had recorded the
  // first could pay twice.
  EXPECT_EQ(paid[0].header("X-Idempotency-Key"), paid[1].header("X-Idempotency-Key"));
}

// A new name answered 503 may have been saved: the dialog stays with what was typed and says so, and the run
// is read again; saved again, the dialog closes.
TEST_F(PayRunPageTest, ARenameAnswered503KeepsTheDialogSaysItMayHaveBeenRecordedAndReadsTheRunAgain) {
  // Shared with the handler, which stays registered in the fixture's server after this test body
  // has ended.
  auto patches = std::make_shared<std::atomic<int>>(0);
  server.patch("/api/staff/pay-runs/7/", [this, patches](const httplib::Request&, httplib::Response& res) {
    // fetch_add returns the count before adding, so the first rename sees 0 and fails and later
    // ones succeed.
    if (patches->fetch_add(1) == 0) return answer(res, 503, {{"detail", "Service unavailable"}});
    std::lock_guard lock(mutex_);
    answer(res, 200, runJson());
  });
  open("/staff/payroll/runs/7");
  press("Rename / pay day");
  ASSERT_TRUE(waitFor(find::key("edit-pay-run-save"))) << shownTexts();
  tester.enterText(find::key("edit-pay-run-name").first(), "June payroll (final)");
  const std::size_t reads = server.requestsTo("/api/staff/pay-runs/7/").size();
  tester.tap(find::key("edit-pay-run-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("edit-pay-run-failure"))))
      << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Service unavailable")));
  EXPECT_TRUE(tester.exists(find::key("edit-pay-run-save"))) << "the dialog closed over the failure";
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("edit-pay-run-name"))).textContent(), "June payroll (final)");
  // The rename and the read share one path, so the PATCH alone raises the count by one. With one
  // request before the save, the PATCH makes two and the new read three, and three is what passes.
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/pay-runs/7/").size() > reads + 1; })) << "the run was not read again";

  tester.tap(find::key("edit-pay-run-save"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("edit-pay-run-save")); })) << shownTexts();
  std::vector<testsupport::RecordedRequest> sent;
  for (const auto& request : server.requestsTo("/api/staff/pay-runs/7/")) {
    if (request.method == "PATCH") sent.push_back(request);
  }
  ASSERT_EQ(sent.size(), 2u);
  // The server's answer always says "June payroll", so the retried name is checked in the request
  // and not on the page.
  EXPECT_EQ(json::parse(sent[1].body)["name"], "June payroll (final)");
}

TEST_F(PayRunPageTest, SkippedStaffShowInTheProblemsDialogInsteadOfTheSuccessText) {
  skipped_ = json::array({{{"name", "Member 2"}, {"reason", "No bank details"}}});
  open("/staff/payroll/runs/7");
  press("Submit for approval");
  ASSERT_TRUE(waitFor(find::text("These need attention:"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("1 payslip did not move")));
  EXPECT_TRUE(tester.exists(find::text("No bank details")));
  EXPECT_FALSE(tester.exists(find::text("Sent for approval")));
  tester.tap(find::key("pay-run-problems-ok"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("These need attention:")); }));
  // Checked again after the dialog has closed, in case the success text was merely waiting behind
  // it.
  EXPECT_FALSE(tester.exists(find::text("Sent for approval")));
}

TEST_F(PayRunPageTest, EmployeesAreAddedFromEveryStaffPageAndAPayslipIsRemoved) {
  open("/staff/payroll/runs/7");
  press("Add employees");
  ASSERT_TRUE(waitFor(find::key("add-employee-21"))) << "from the second staff page: " << shownTexts();
  // Every page was read, the 51st included: the list is not cut at 1,000.
  const auto staffPages = server.requestsTo("/api/staff/staff/");
  // 1005 staff at 20 a page fill 50 pages and part of a 51st. One request more would mean the
  // reader ran on past the null next.
  ASSERT_EQ(staffPages.size(), 51u);
  EXPECT_EQ(staffPages.back().param("page"), "51");
  EXPECT_TRUE(tester.exists(find::text("E-21 - paid bi weekly")));
  EXPECT_FALSE(tester.exists(find::key("add-employee-1"))) << "already in the run";
  EXPECT_FALSE(tester.exists(find::key("add-employee-3"))) << "terminated";
  // Ticked 5 before 4 so that the order sent can be told apart from a sorted one.
  tester.tap(find::key("add-employee-5"));
  tester.tap(find::key("add-employee-4"));
  tester.pump();
  tester.tap(find::key("add-employees-add"));
  ASSERT_TRUE(waitFor(find::text("1 employee added"))) << shownTexts();
  const auto added = server.requestsTo("/api/staff/pay-runs/7/add_staff/");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(json::parse(added[0].body), json({{"staff_ids", {5, 4}}})) << "in the order ticked";

  ASSERT_TRUE(waitFor(find::key("payslip-remove").inside(find::key("payslip-52"))));
  // The remove button has the same key on each payslip, so it is looked up inside the row of
  // payslip 52.
  tester.tap(find::key("payslip-remove").inside(find::key("payslip-52")));
  ASSERT_TRUE(waitFor(find::text("Member 2 removed from this pay run"))) << shownTexts();
  const auto removed = server.requestsTo("/api/staff/pay-runs/7/remove_payslip/");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(json::parse(removed[0].body), json({{"payslip_id", 52}}));
}

TEST_F(PayRunPageTest, WhileAnActionRunsTheGuardedActionsAndRemoveButtonsAreDisabled) {
  open("/staff/payroll/runs/7");
  ASSERT_TRUE(waitFor(find::key("payslip-remove").inside(find::key("payslip-51"))));
  // Enabled before the action starts, which shows that the later disabled state comes from the
  // action.
  EXPECT_TRUE(tester.one(find::key("payslip-remove").inside(find::key("payslip-51"))).node().as<ui::IconButton>().enabled);
  {
    // Set once the page has loaded, so handlers may be running and the lock is needed. Reading the
    // run does not wait on hold_, just the actions do.
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  press("Recalculate");
  ASSERT_TRUE(waitFor(find::key("pay-run-busy")));
  EXPECT_FALSE(tester.one(find::key("payslip-remove").inside(find::key("payslip-51"))).node().as<ui::IconButton>().enabled);
  // The button counts as disabled when it has no onPressed handler.
  EXPECT_FALSE(bool(tester.one(find::key("action-Submit for approval")).node().as<ui::Button>().onPressed));
  release();
  ASSERT_TRUE(waitFor(find::text("Payslips recalculated with the latest hours, wages and settings"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("pay-run-busy")); }));
  EXPECT_TRUE(tester.one(find::key("payslip-remove").inside(find::key("payslip-51"))).node().as<ui::IconButton>().enabled);
}

TEST_F(PayRunPageTest, TheRegisterShowsTheServersRefusalThenSavesUnderItsName) {
  refuseRegister_ = true;
  open("/staff/payroll/runs/7");
  ASSERT_TRUE(waitFor(find::text("R7 - June payroll")));
  tester.tap(find::tooltip("More actions"));
  ASSERT_TRUE(waitFor(find::text("Payroll register")));
  tester.tap(find::text("Payroll register").last());
  ASSERT_TRUE(waitFor(find::text("The register is not ready."))) << shownTexts();
  EXPECT_TRUE(dialogs_.empty()) << "no save dialog for a refused workbook";

  tester.tap(find::tooltip("More actions"));
  ASSERT_TRUE(waitFor(find::text("Payroll register")));
  tester.tap(find::text("Payroll register").last());
  ASSERT_TRUE(waitFor(find::text("Saved payroll_register_R7.xlsx"))) << shownTexts();
  std::lock_guard lock(mutex_);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].suggestedName, "payroll_register_R7.xlsx");
  // Comparing the full bytes shows that the control characters survived the encoding on the way to
  // the dialog.
  EXPECT_EQ(dialogs_[0].bytes, std::string("PK\x03\x04 register", 13));
}

TEST_F(PayRunPageTest, ThePayslipsTabSearchesFiltersAndSaysItShowsTheFirstPage) {
  open("/payslips");
  ASSERT_TRUE(waitFor(find::text("Showing the first 200 payslips"))) << shownTexts();
  // Three slips of 850 net make 2550.
  EXPECT_TRUE(tester.exists(find::text("3 payslip(s) - net " + PriceFormatter::format(2550))));
  // The spaces and capitals are deliberate: the search must trim and ignore case to find both
  // emp-012 and EMP-034, while X-9 drops out.
  tester.enterText(find::key("payslips-search"), " EMP-0 ");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("payslip-11")));
  EXPECT_TRUE(tester.exists(find::key("payslip-12")));
  EXPECT_FALSE(tester.exists(find::key("payslip-13")));
  tester.enterText(find::key("payslips-search"), "x-9");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("X-9").first())) << "a blank name shows and is found by the number";
  // The search is cleared before the chips are tried, or its filter would still narrow their
  // counts.
  tester.enterText(find::key("payslips-search"), "");
  tester.tap(find::text("Awaiting approval"));
  tester.pump();
  // No slip is pending, so the count and the sum are zero, and the search field must stay on the
  // empty list.
  EXPECT_TRUE(tester.exists(find::text("0 payslip(s) - net " + PriceFormatter::format(0))));
  EXPECT_TRUE(tester.exists(find::key("payslips-search")));
  tester.tap(find::text("Paid").first());
  tester.pump();
  // Slips 11 and 13 are paid, 850 each.
  EXPECT_TRUE(tester.exists(find::text("2 payslip(s) - net " + PriceFormatter::format(1700))));
  tester.tap(find::key("payslip-13"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/staff/payroll/payslips/13"; }));
}

// A one-off deduction the server refuses keeps its dialog with what was typed and says why inside it; saved
// again, the dialog closes and the payslip is read again.
TEST_F(PayRunPageTest, ARefusedOneOffDeductionKeepsItsDialogAndWhatWasTyped) {
  server.get("/api/staff/payroll/51/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, payslipJson(51, 1, "Member 1", "E-1"));
  });
  auto adjusts = std::make_shared<std::atomic<int>>(0);
  server.post("/api/staff/payroll/51/adjust/", [adjusts](const httplib::Request&, httplib::Response& res) {
    if (adjusts->fetch_add(1) == 0) return answer(res, 400, {{"detail", "Deductions cannot exceed the gross pay."}});
    answer(res, 200, payslipJson(51, 1, "Member 1", "E-1"));
  });
  open("/staff/payroll/payslips/51");
  press("One-off deduction");
  ASSERT_TRUE(waitFor(find::key("payroll-amount-save"))) << shownTexts();
  tester.enterText(find::key("payroll-amount").first(), "120");
  tester.enterText(find::key("payroll-amount-note").first(), "Broken till drawer");
  tester.tap(find::key("payroll-amount-save"));
  ASSERT_TRUE(waitFor(find::text("Deductions cannot exceed the gross pay.").inside(find::key("payroll-amount-failure")))) << shownTexts();
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("payroll-amount"))).textContent(), "120");
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("payroll-amount-note"))).textContent(), "Broken till drawer");

  // The adjustment is posted to a path of its own, so unlike the rename, one more request here is
  // already the new read.
  const std::size_t reads = server.requestsTo("/api/staff/payroll/51/").size();
  tester.tap(find::key("payroll-amount-save"));
  ASSERT_TRUE(waitFor(find::text("Payslip updated"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("payroll-amount-save")));
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/payroll/51/").size() > reads; })) << "the payslip was not read again";
  const auto sent = server.requestsTo("/api/staff/payroll/51/adjust/");
  ASSERT_EQ(sent.size(), 2u);
  // The field keeps "120" as typed, while the request carries it with two decimals.
  EXPECT_EQ(json::parse(sent[1].body), (json{{"manual_deductions", "120.00"}, {"notes", "Broken till drawer"}}));
}

TEST_F(PayRunPageTest, ThePayslipPageGoesBackToPayrollAndOpensItsPdf) {
  open("/staff/payroll/payslips/5");
  ASSERT_TRUE(waitFor(find::text("Member 1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("160 hours")));
  EXPECT_TRUE(tester.exists(find::text("None"))) << "no deduction lines";
  EXPECT_FALSE(tester.exists(find::key("action-Recalculate"))) << "a paid payslip";
  tester.tap(find::tooltip("Back"));
  ASSERT_TRUE(waitFor(find::text("payroll page"))) << "no history: the payroll page";

  appRouter->go("/staff/payroll/payslips/5");
  ASSERT_TRUE(waitFor(find::key("action-View PDF"))) << shownTexts();
  tester.tap(find::key("action-View PDF"));
  ASSERT_TRUE(waitFor(find::tooltip("Download"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Payslip - Member 1")));
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/tenant-config/documents/payslip/5/pdf/").size() == 1; }));
  tester.tap(find::tooltip("Download"));
  // The lock is taken afresh at each poll and dropped again, which leaves the dialog handler room
  // to record its call.
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard lock(mutex_);
    return !dialogs_.empty();
  }));
  std::lock_guard lock(mutex_);
  // The number PS/0005 becomes PS_0005, because a slash in a file name would read as a folder.
  EXPECT_EQ(dialogs_[0].suggestedName, "payslip_PS_0005.pdf");
}

}  // namespace
