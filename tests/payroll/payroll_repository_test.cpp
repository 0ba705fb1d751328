// The payroll repository against the loopback server: each call's method, path, query and body as the
// server receives them; the failure text of an error answer; workbook answers; list shapes; the creation's
// idempotency key.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/payroll_repository.hpp"

namespace {

using json = nlohmann::json;
using Call = std::function<async::Task<void>()>;

// Adds the repository under test and a raw answer to the contract fixture, for bodies that are not
// JSON or are broken JSON.
class PayrollRepositoryTest : public contract::ContractTest {
 protected:
  // Every request answered with `status` and the raw `bytes`.
  void answerRaw(int status, std::string bytes, std::string type) {
    // The captures are copies because the script is called for requests that arrive after this
    // function has returned.
    script([status, bytes, type](const httplib::Request&) -> std::optional<contract::Answer> {
      return contract::Answer{.status = status, .raw = bytes, .contentType = type};
    });
  }

  PayrollRepository repository;
};

Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// Each row names a call and the method, path, query and JSON body it must put on the wire. Where
// two rows expect the same body, the two ways of calling must look alike to the server.
TEST_F(PayrollRepositoryTest, EachCallOnTheWire) {
  using Case = contract::CallCase;
  auto& r = repository;
  // The body of a run for everyone: it has no staff_ids key, and notes goes out as an empty text
  // although the call gives none.
  const json created{{"name", "June 2025 payroll"}, {"period_start", "2025-06-01"}, {"period_end", "2025-06-30"},
                     {"frequency", "monthly"}, {"pay_date", "2025-06-30"}, {"notes", ""}};
  json withStaff = created;
  withStaff["staff_ids"] = {4, 2};
  // Amounts travel as text with two decimals (12.5 is "12.50", 1500 is "1500.00") and leave days
  // with one (21 is "21.0"), while ids stay numbers. An optional left empty drops its key, so
  // adjusting nothing posts an empty object and a rename sends the name alone. The lambdas are
  // coroutines that reach r through their closure, so this vector has to outlive the tasks they
  // start.
  const std::vector<Case> cases{
      {"pay runs", [&r]() -> async::Task<void> { co_await r.getPayRuns(); }, "GET", "/api/staff/pay-runs/", {"page_size=100"}, nullptr},
      {"create for everyone",
       [&r]() -> async::Task<void> {
         // The end of the period comes before its start in the argument list, as it does for
         // eligibleStaff. Swapping them still compiles, since both are dates.
         co_await r.createPayRun("monthly", "June 2025 payroll", day(2025, 6, 30), day(2025, 6, 30), day(2025, 6, 1), std::nullopt);
       },
       "POST", "/api/staff/pay-runs/", {}, created},
      {"create with an empty list",
       [&r]() -> async::Task<void> {
         // An empty selection means the same as none: the body is the one for everyone, without
         // staff_ids. The vector is a local of the coroutine, so it lives in its frame until the
         // awaited call is done.
         std::vector<std::int64_t> none;
         co_await r.createPayRun("monthly", "June 2025 payroll", day(2025, 6, 30), day(2025, 6, 30), day(2025, 6, 1), none);
       },
       "POST", "/api/staff/pay-runs/", {}, created},
      {"create for some",
       [&r]() -> async::Task<void> {
         // The ids are expected in the order given, 4 before 2, not sorted.
         std::vector<std::int64_t> some{4, 2};
         co_await r.createPayRun("monthly", "June 2025 payroll", day(2025, 6, 30), day(2025, 6, 30), day(2025, 6, 1), some);
       },
       "POST", "/api/staff/pay-runs/", {}, withStaff},
      {"eligible", [&r]() -> async::Task<void> { co_await r.eligibleStaff("weekly", day(2025, 3, 9), day(2025, 3, 3)); }, "GET",
       "/api/staff/pay-runs/eligible/", {"frequency=weekly", "period_end=2025-03-09", "period_start=2025-03-03"}, nullptr},
      {"rename", [&r]() -> async::Task<void> { co_await r.updatePayRun(7, "May", std::nullopt); }, "PATCH", "/api/staff/pay-runs/7/",
       {}, {{"name", "May"}}},
      {"approve", [&r]() -> async::Task<void> { co_await r.approve(7); }, "POST", "/api/staff/pay-runs/7/approve/", {}, {{"notes", ""}}},
      {"back to draft", [&r]() -> async::Task<void> { co_await r.returnToDraft(7); }, "POST", "/api/staff/pay-runs/7/return_to_draft/",
       {}, json::object()},
      {"remove payslip", [&r]() -> async::Task<void> { co_await r.removePayslip(7, 30); }, "POST",
       "/api/staff/pay-runs/7/remove_payslip/", {}, {{"payslip_id", 30}}},
      {"mark paid", [&r]() -> async::Task<void> { co_await r.markPaid(7, "June", day(2025, 7, 1), "cash", "B-1"); }, "POST",
       "/api/staff/pay-runs/7/mark_paid/", {},
       {{"payment_date", "2025-07-01"}, {"payment_method", "cash"}, {"payment_reference", "B-1"}, {"notes", "June"}}},
      {"payslips of one member", [&r]() -> async::Task<void> { co_await r.getPayslips(12); }, "GET", "/api/staff/payroll/",
       {"page_size=200", "staff=12"}, nullptr},
      {"adjust with nothing", [&r]() -> async::Task<void> { co_await r.adjustPayslip(30, std::nullopt, std::nullopt); }, "POST",
       "/api/staff/payroll/30/adjust/", {}, json::object()},
      {"adjust a deduction", [&r]() -> async::Task<void> { co_await r.adjustPayslip(30, 12.5, std::nullopt); }, "POST",
       "/api/staff/payroll/30/adjust/", {}, {{"manual_deductions", "12.50"}}},
      {"recompute payslip", [&r]() -> async::Task<void> { co_await r.recomputePayslip(30); }, "POST", "/api/staff/payroll/30/compute/",
       {}, nullptr},
      {"leave policy", [&r]() -> async::Task<void> { co_await r.updateLeavePolicy(3, true, 21); }, "PATCH",
       "/api/staff/leave-policies/3/", {}, {{"days_per_year", "21.0"}, {"is_paid", true}}},
      {"pay out", [&r]() -> async::Task<void> { co_await r.payOutAdvance(5, day(2025, 7, 2), "mobile_money", "M-1"); }, "POST",
       "/api/staff/salary-advances/5/pay-out/", {},
       {{"paid_on", "2025-07-02"}, {"payment_method", "mobile_money"}, {"payment_reference", "M-1"}}},
      {"instalment", [&r]() -> async::Task<void> { co_await r.updateAdvanceInstallment(5, 1500); }, "PATCH",
       "/api/staff/salary-advances/5/", {}, {{"installment", "1500.00"}}},
  };
  expectCalls(cases);
}

// The key is the optional last argument of createPayRun and travels as a header, not in the body.
// The answer has no message, so the repository supplies its own, and the staff left out of the run
// come back in skipped.
TEST_F(PayrollRepositoryTest, TheCreationCarriesItsKeyAndReadsTheAnswer) {
  answer("POST", "/api/staff/pay-runs/", 201,
         {{"id", 9}, {"name", "June"}, {"status", "draft"}, {"skipped", json::array({{{"name", "Ann"}, {"reason", "paid"}}})}});
  const auto made = loop.await(
      repository.createPayRun("monthly", "June", day(2025, 6, 30), day(2025, 6, 30), day(2025, 6, 1), std::nullopt, "pay-run-1"));
  EXPECT_EQ(lastRequest().header("X-Idempotency-Key"), "pay-run-1");
  EXPECT_EQ(made.message, "Pay run created");
  // payRun can be empty, so this must stop the test before the next line reads through it.
  ASSERT_TRUE(made.payRun);
  EXPECT_EQ(made.payRun->id, 9);
  ASSERT_EQ(made.skipped.size(), 1u);
  EXPECT_EQ(made.skipped[0].name, "Ann");
}

// The text is taken from what the server wrote where there is any: error, detail, a field's error
// or a bare list, with several entries joined by a space. An empty error list is passed over in
// favour of detail. Without a text the status decides: 403 and 404 have their own sentences and
// 500 gives the general one with its number.
TEST_F(PayrollRepositoryTest, ErrorAnswersGiveTheirMessage) {
  struct Case {
    const char* name;
    int status;
    json body;
    std::string message;
  };
  const std::vector<Case> cases{
      {"detail text", 400, {{"detail", "Period overlaps."}}, "Period overlaps."},
      {"error list", 400, {{"error", {"One.", "Two."}}}, "One. Two."},
      {"empty error, then detail", 400, {{"error", json::array()}, {"detail", "Closed."}}, "Closed."},
      {"field error only", 400, {{"name", {"This field is required."}}}, "This field is required."},
      {"403 empty", 403, nullptr, "You do not have permission to do that."},
      {"404 empty object", 404, json::object(), "That record no longer exists."},
      {"bare list", 400, {"First.", "Second."}, "First. Second."},
      {"other status", 500, json::object(), "The server could not do that (error 500)."},
  };
  for (const auto& c : cases) {
    // Each round answers the same route anew, so the newest answer has to replace the one before
    // it.
    answer("POST", "/api/staff/pay-runs/7/submit/", c.status, c.body);
    EXPECT_EQ(failureOf(repository.submit(7)), c.message) << c.name;
  }
  // A gateway's 502 is the server out of reach, worded as the client words it, not as the server's refusal.
  answerRaw(502, "<html>Bad gateway</html>", "text/html");
  EXPECT_EQ(failureOf(repository.submit(7)), "Server error: 502");
}

// A 401 is no answer of the repository's: the client renews the sign-in once and repeats the request.
TEST_F(PayrollRepositoryTest, AnExpiredSignInIsRenewedAndTheReadRepeated) {
  // The script is stored as a std::function, which must be copyable, and an atomic is not. Through
  // the shared pointer each copy of the script sees the same flag.
  auto refused = std::make_shared<std::atomic<bool>>(false);
  script([refused](const httplib::Request& request) -> std::optional<contract::Answer> {
    if (request.path == "/api/auth/token/refresh/") {
      return contract::Answer{.body = {{"access", "access-2"}, {"refresh", "refresh-2"}}};
    }
    // exchange returns the value from before, so the first read finds false and is refused, and
    // the repeated one finds true and falls through to the list. The path is compared first, so
    // that a request for another path does not use up the one refusal.
    if (request.path == "/api/staff/pay-runs/" && !refused->exchange(true)) {
      return contract::Answer{.status = 401, .body = {{"detail", "Token expired."}}};
    }
    return contract::Answer{.body = {{"results", json::array({{{"id", 3}}})}}};
  });
  const PayRunList list = loop.await(repository.getPayRuns());
  ASSERT_EQ(list.runs.size(), 1u);
  std::size_t refreshes = 0, reads = 0;
  for (const auto& request : server.requests()) {
    // The comparison counts as 0 or 1.
    refreshes += request.path == "/api/auth/token/refresh/";
    reads += request.path == "/api/staff/pay-runs/";
  }
  EXPECT_EQ(refreshes, 1u);
  EXPECT_EQ(reads, 2u);
  // The last request is the repeated read, and it must carry the access token from the refresh
  // answer, not the one that was refused.
  EXPECT_EQ(lastRequest().header("Authorization"), "Bearer access-2");
}

// A workbook is accepted on two conditions together: status 200, and bytes that start with the zip
// signature and go on after it. Anything else becomes a failure, worded by the same rules as other
// error answers.
TEST_F(PayrollRepositoryTest, WorkbooksAreOnlyZipBytesAnsweredWith200) {
  // The length is given because the text is binary: 4 signature bytes and 16 characters make 20.
  // The last hex escape ends at the r, which is no hex digit.
  const std::string workbook("PK\x03\x04rest-of-the-book", 20);
  answerRaw(200, workbook, "application/octet-stream");
  EXPECT_EQ(loop.await(repository.registerWorkbook(7)), workbook);
  EXPECT_EQ(lastRequest().path, "/api/staff/pay-runs/7/register/");
  struct Case {
    const char* name;
    int status;
    std::string bytes;
    std::string message;
  };
  // The signature alone is too short, and "PKG" differs from it at the third byte. A JSON body
  // under status 200 still gives its detail as the reason. With 404 the status wins over good zip
  // bytes, and bytes that are not valid UTF-8 must end in the general sentence instead of breaking
  // the reading of the error.
  const std::vector<Case> cases{
      {"four bytes", 200, std::string("PK\x03\x04", 4), "The server could not do that (error 200)."},
      {"a text starting PK", 200, "PKG export not ready", "The server could not do that (error 200)."},
      {"a JSON error with 200", 200, R"({"detail":"No payslips yet."})", "No payslips yet."},
      {"a zip refused", 404, workbook, "That record no longer exists."},
      {"malformed text", 400, "\xff\xfe{", "The server could not do that (error 400)."},
  };
  for (const auto& c : cases) {
    // The refusals go through the payment schedule and the success above through the register, so
    // both downloads are exercised.
    answerRaw(c.status, c.bytes, "application/octet-stream");
    EXPECT_EQ(failureOf(repository.paymentScheduleWorkbook(7)), c.message) << c.name;
  }
  EXPECT_EQ(lastRequest().path, "/api/staff/pay-runs/7/payment_schedule/");
}

// Goes through answers whose shape differs from the usual one, and fixes which are tolerated, with
// a default or an empty list, and which must fail, so that a misread answer is not shown as real
// but empty data.
TEST_F(PayrollRepositoryTest, AnswersOfOtherShapes) {
  // The entry that is no object is skipped: three entries give two runs.
  answer("GET", "/api/staff/pay-runs/", 200, json::array({{{"id", 1}}, "junk", {{"id", 2}}}));
  EXPECT_EQ(loop.await(repository.getPayRuns()).runs.size(), 2u) << "a bare list is the list";
  answer("GET", "/api/staff/pay-runs/", 200, {{"count", 3}});
  // An object without results could not be read (a page says the invalid-answer sentence for it).
  EXPECT_EQ(failureOf(repository.getPayRuns()), "The server returned an invalid response. Please try again.");
  // A next link sets more, which tells the caller that the list is not complete.
  answer("GET", "/api/staff/pay-runs/", 200, {{"results", json::array({{{"id", 1}}})}, {"next", "http://x/?page=2"}});
  const PayRunList page = loop.await(repository.getPayRuns());
  EXPECT_TRUE(page.more);
  EXPECT_EQ(page.runs.size(), 1u);

  // Without a message in the answer the repository says its own; the server's message replaces it
  // below.
  answer("POST", "/api/staff/payroll/30/email/", 200, json::object());
  EXPECT_EQ(loop.await(repository.emailPayslip(30)), "Payslip emailed");
  answer("POST", "/api/staff/payroll/30/email/", 200, {{"message", "Sent to ann@shop.test"}});
  EXPECT_EQ(loop.await(repository.emailPayslip(30)), "Sent to ann@shop.test");

  // Eligibility is lenient: a staff value that is no list reads as nobody, with a count of 0. The
  // leave balances below refuse the very same body.
  answer("GET", "/api/staff/pay-runs/eligible/", 200, {{"staff", "none"}});
  const PayRunEligibility none = loop.await(repository.eligibleStaff("monthly", day(2025, 6, 30), day(2025, 6, 1)));
  EXPECT_EQ(none.otherFrequencyCount, 0);
  EXPECT_TRUE(none.staff.empty());

  answer("GET", "/api/staff/pay-runs/7/", 200, json::array());
  EXPECT_EQ(failureOf(repository.getPayRun(7)), "The server returned an invalid response. Please try again.")
      << "an answer that is no object is no pay run of zeros";
  answer("GET", "/api/staff/payroll/30/", 200, "ok");
  EXPECT_EQ(failureOf(repository.getPayslip(30)), "The server returned an invalid response. Please try again.");
  // An object without a list of results, whatever other keys it has, and a plain text are both
  // refused for a list.
  for (const json& body : {json{{"staff", "none"}}, json{{"count", 2}}, json("ok")}) {
    answer("GET", "/api/staff/leave-balances/", 200, body);
    EXPECT_EQ(failureOf(repository.getLeaveBalances()), "The server returned an invalid response. Please try again.") << body.dump();
  }
  // An empty bare list is a valid answer and has to be told apart from the unreadable ones above.
  answer("GET", "/api/staff/leave-balances/", 200, json::array());
  EXPECT_TRUE(loop.await(repository.getLeaveBalances()).empty()) << "a bare list is the list";
  answer("GET", "/api/staff/hr-overview/", 200, json::array());
  EXPECT_EQ(failureOf(repository.getOverview()), "The server returned an invalid response. Please try again.");
  // The payslips nested in a run are read with it, each with the id of its staff member.
  answer("GET", "/api/staff/pay-runs/7/", 200, {{"id", 7}, {"payslips", json::array({{{"id", 51}, {"staff", 3}}})}});
  const PayRun run = loop.await(repository.getPayRun(7));
  ASSERT_EQ(run.payslips.size(), 1u);
  EXPECT_EQ(run.payslips[0].staff, 3);
  // The server's own detail comes before the stock sentence that a 404 without text would give.
  answer("GET", "/api/staff/pay-runs/7/", 404, {{"detail", "Not found."}});
  EXPECT_EQ(failureOf(repository.getPayRun(7)), "Not found.");

  answer("GET", "/api/staff/payroll/", 200, {{"results", json::array({{{"id", 1}}})}, {"next", "http://x/?page=2"}});
  const PayslipList payslips = loop.await(repository.getPayslipList());
  EXPECT_TRUE(payslips.more);
  EXPECT_EQ(payslips.payslips.size(), 1u);

  answer("POST", "/api/staff/pay-runs/7/mark_paid/", 200, json::object());
  // The payment's key is the last argument, after the reference, and becomes the same header as
  // the creation's.
  loop.await(repository.markPaid(7, "", day(2025, 7, 1), "cash", "", "pay-run-payment-1"));
  EXPECT_EQ(lastRequest().header("X-Idempotency-Key"), "pay-run-payment-1");

  // The JSON breaks off in the middle of a list. It cannot be parsed at all, and that has a
  // different message from JSON of the wrong shape.
  answerRaw(200, "{\"id\": 7, \"payslips\": [", "application/json");
  EXPECT_EQ(failureOf(repository.getPayRun(7)), "An unknown error occurred") << "a broken answer";
}

}  // namespace
