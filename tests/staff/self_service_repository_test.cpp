// The employee self-service repository against the loopback server: each call's method, path, body and
// idempotency key; the failure text of refused answers by body and status (the bare 404 of a user without
// a staff record typed apart); list shapes; the payslip PDF check; the claim's multipart form with and
// without a receipt; and the tolerant readers of the summary, shifts, balances and limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/self_service_repository.hpp"

namespace {

using json = nlohmann::json;

// Builds a date from plain numbers and checks nothing: an impossible day is passed on as it is.
Date meDay(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

class SelfServiceRepositoryTest : public contract::ContractTest {
 protected:
  // Scripts an answer of exact bytes and content type, for replies that are not JSON. It ignores
  // the request, so whatever is called next gets it until another script replaces it. The values
  // are captured by copy because the answer is given after this call has returned.
  void answerRaw(int status, std::string bytes, std::string type) {
    script([status, bytes, type](const httplib::Request&) -> std::optional<contract::Answer> {
      return contract::Answer{.status = status, .raw = bytes, .contentType = type};
    });
  }

  SelfServiceRepository repository;
};

TEST_F(SelfServiceRepositoryTest, EachCallOnTheWire) {
  using Case = contract::CallCase;
  auto& r = repository;
  // Leave and money are also read with GET on these same paths below. Answers are set per method,
  // so these two bodies reach only the POSTs.
  answer("POST", "/api/staff/me/leave/", 201, {{"id", 3}});
  answer("POST", "/api/staff/me/money/", 201, {{"id", 4}});
  // Each case gives a name, the call, the method, the path, the query, the expected body
  // (`nullptr` for none) and, where the caller passes an idempotency key, the header it must
  // appear in. Amounts travel as text with two decimals, 2.5 as "2.50", and dates as
  // year-month-day.
  const std::vector<Case> cases{
      {"summary", [&r]() -> async::Task<void> { co_await r.summary(); }, "GET", "/api/staff/me/", {}, nullptr},
      {"emergency contact", [&r]() -> async::Task<void> { co_await r.updateEmergencyContact("", ""); }, "PATCH", "/api/staff/me/", {},
       {{"emergency_contact_name", ""}, {"emergency_contact_phone", ""}}},
      {"clock", [&r]() -> async::Task<void> { co_await r.clock("break_start", std::string("my-clock-1")); }, "POST",
       "/api/staff/me/clock/", {}, {{"action", "break_start"}}, {{"X-Idempotency-Key", "my-clock-1"}}},
      {"attendance", [&r]() -> async::Task<void> { co_await r.attendance(); }, "GET", "/api/staff/me/attendance/", {}, nullptr},
      {"leave", [&r]() -> async::Task<void> { co_await r.leave(); }, "GET", "/api/staff/me/leave/", {}, nullptr},
      {"ask for leave",
       [&r]() -> async::Task<void> { co_await r.requestLeave("sick", meDay(2025, 3, 3), meDay(2025, 3, 5), "Flu", std::string("my-leave-1")); },
       "POST", "/api/staff/me/leave/", {},
       {{"leave_type", "sick"}, {"start_date", "2025-03-03"}, {"end_date", "2025-03-05"}, {"reason", "Flu"}},
       {{"X-Idempotency-Key", "my-leave-1"}}},
      {"withdraw leave", [&r]() -> async::Task<void> { co_await r.cancelLeave(12); }, "POST", "/api/staff/me/leave/12/cancel/", {}, nullptr},
      {"claims", [&r]() -> async::Task<void> { co_await r.claims(); }, "GET", "/api/staff/me/claims/", {}, nullptr},
      {"withdraw claim", [&r]() -> async::Task<void> { co_await r.cancelClaim(8); }, "POST", "/api/staff/me/claims/8/cancel/", {}, nullptr},
      {"money", [&r]() -> async::Task<void> { co_await r.money(); }, "GET", "/api/staff/me/money/", {}, nullptr},
      {"ask for a loan", [&r]() -> async::Task<void> { co_await r.requestMoney("loan", 4, "Roof", 2.5, std::string("my-money-1")); },
       "POST", "/api/staff/me/money/", {}, {{"kind", "loan"}, {"amount", "2.50"}, {"repayment_months", 4}, {"reason", "Roof"}},
       {{"X-Idempotency-Key", "my-money-1"}}},
      {"withdraw money", [&r]() -> async::Task<void> { co_await r.withdrawMoney(5); }, "POST", "/api/staff/me/money/5/withdraw/", {},
       nullptr},
      {"payslips", [&r]() -> async::Task<void> { co_await r.payslips(); }, "GET", "/api/staff/me/payslips/", {}, nullptr},
  };
  expectCalls(cases);
}

TEST_F(SelfServiceRepositoryTest, RefusalsGiveTheirMessage) {
  // `notLinked` defaults to false, so only the 404s without a reason need to name it.
  struct Case {
    const char* name;
    int status;
    json body;
    std::string message;
    bool notLinked = false;
  };
  const std::string notLinked = "Your account is not linked to a staff record. Ask HR to add you.";
  // The cases fix the order in which a reason is looked for: `error`, `detail`, `message`, then
  // the other members in turn. A blank value is passed over, several values are joined with spaces
  // ("a b", "7 x"), and a number is written as text. Without a reason the status decides: a 404
  // means no staff record, other statuses give the general sentence with their number.
  const std::vector<Case> cases{
      {"bare 404", 404, nullptr, notLinked, true},
      {"404 of an empty object", 404, json::object(), notLinked, true},
      {"404 with a reason", 404, {{"detail", "No such request."}}, "No such request."},
      {"blank error, then a detail list", 400, {{"error", "  "}, {"detail", {"a", "b"}}}, "a b"},
      {"message last", 400, {{"message", "Closed."}}, "Closed."},
      {"other members in order", 400, {{"code", 7}, {"hint", "x"}}, "7 x"},
      {"a bare list is no reason", 400, {"First."}, "The server could not do that (error 400)."},
      {"403 without a reason", 403, nullptr, "The server could not do that (error 403)."},
  };
  for (const auto& c : cases) {
    answer("POST", "/api/staff/me/leave/1/cancel/", c.status, c.body);
    // The exception is kept as a pointer because two things are asked of it: its message and,
    // through `isNotLinkedToStaff`, its type.
    std::exception_ptr failure;
    try {
      loop.await(repository.cancelLeave(1));
    } catch (...) {
      failure = std::current_exception();
    }
    // Has to stop the test here: a call that did not fail leaves the pointer null, and rethrowing
    // a null `exception_ptr` is undefined.
    ASSERT_TRUE(failure) << c.name;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      // `what()` is a C string but the expected message is a `std::string`, so the text is
      // compared and not the addresses.
      EXPECT_EQ(error.what(), c.message) << c.name;
    }
    EXPECT_EQ(isNotLinkedToStaff(failure), c.notLinked) << c.name;
  }
  // A proxy-style HTML page must not reach the user as a message, so only the status is reported.
  answerRaw(500, "<html>Oops</html>", "text/html");
  EXPECT_EQ(failureOf(repository.summary()), "The server could not do that (error 500).");
}

TEST_F(SelfServiceRepositoryTest, ListsComeInEveryShape) {
  const json leave{{"id", 1}, {"leave_type", "annual"}, {"status", "pending"}};
  struct Case {
    const char* name;
    json body;
    std::size_t count;
  };
  // A null `results` does not end the search for the rows; `items` is tried next. In the mixed
  // list the 4 and the "x" are skipped, which leaves two rows out of four entries.
  const std::vector<Case> cases{
      {"results", {{"results", {leave, leave}}}, 2},
      {"items", {{"items", {leave}}}, 1},
      {"null results, then items", {{"results", nullptr}, {"items", {leave}}}, 1},
      {"bare list skipping other entries", {leave, 4, "x", leave}, 2},
  };
  for (const auto& c : cases) {
    answer("GET", "/api/staff/me/leave/", 200, c.body);
    EXPECT_EQ(loop.await(repository.leave()).size(), c.count) << c.name;
  }
  // An answer that holds no list is no list of none.
  for (const json& body : {json{{"count", 0}}, json{{"results", "none"}}, json("ok")}) {
    answer("GET", "/api/staff/me/payslips/", 200, body);
    // Failing matters here: read as an empty list, these answers would tell the employee that
    // there are no payslips.
    EXPECT_EQ(failureOf(repository.payslips()), "The server returned an invalid response. Please try again.") << body.dump();
  }
  answer("GET", "/api/staff/me/money/", 200, {{"items", {{{"id", 3}, {"status", "requested"}}}}});
  const MyMoney money = loop.await(repository.money());
  ASSERT_EQ(money.items.size(), 1u);
  EXPECT_EQ(money.limits, MoneyLimits{}) << "no limits: no maximums, 12 months, interest free";
  // The number is checked on its own because the comparison above would still pass if the default
  // itself changed.
  EXPECT_EQ(money.limits.loanMaxMonths, 12);
}

TEST_F(SelfServiceRepositoryTest, OnlyAPdfIsThePayslip) {
  const std::string pdf = "%PDF-1.4 body";
  answerRaw(200, pdf, "application/pdf");
  // The bytes must come back unaltered, header included, since they are the document itself.
  EXPECT_EQ(loop.await(repository.payslipPdf(41)), pdf);
  EXPECT_EQ(lastRequest().path, "/api/staff/me/payslips/41/pdf/");
  // Both bad answers have status 200, so success is judged by the content as well. The message
  // then names 200, the only status there is.
  answerRaw(200, "%PDF", "application/pdf");
  EXPECT_EQ(failureOf(repository.payslipPdf(41)), "The server could not do that (error 200).") << "four bytes are no PDF";
  answerRaw(200, "<html>sign in</html>", "text/html");
  EXPECT_EQ(failureOf(repository.payslipPdf(41)), "The server could not do that (error 200).");
  // An ordinary refusal still gives its reason, although this call expects bytes and not JSON.
  answerRaw(403, R"({"detail": "Not yours."})", "application/json");
  EXPECT_EQ(failureOf(repository.payslipPdf(41)), "Not yours.");
}

TEST_F(SelfServiceRepositoryTest, AClaimIsAFormWithItsReceiptOnlyWhenChosen) {
  answer("POST", "/api/staff/me/claims/", 201, {{"id", 9}, {"title", "Taxi"}, {"amount", "12.50"}, {"receipt", "/media/r.png"}});
  // Turns the latest request's form into a map from part name to content, with "filename:" in
  // front for parts that carry a filename. A map ignores the order of the parts, and comparing it
  // whole also catches a part that should not be there. It reads `lastRequest()` when called, so
  // it has to be called before the next request.
  auto parts = [this] {
    std::map<std::string, std::string> named;
    for (const auto& part : lastRequest().files) named[part.name] = part.filename.empty() ? part.content : part.filename + ":" + part.content;
    return named;
  };
  // The receipt starts with a byte outside ASCII, so a form that treated the bytes as text would
  // alter it. The hex escape ends at 89 because "P" is not a hex digit.
  const ExpenseClaim made = loop.await(repository.submitClaim("Taxi", 12.5, meDay(2025, 3, 4), "", ClaimReceipt{.bytes = "\x89PNG", .fileName = "slip.png"},
                                                              std::string("my-claim-1")));
  EXPECT_EQ(made.id, 9);
  EXPECT_EQ(lastRequest().header("X-Idempotency-Key"), "my-claim-1");
  EXPECT_EQ(parts(), (std::map<std::string, std::string>{{"title", "Taxi"}, {"amount", "12.50"}, {"claim_date", "2025-03-04"},
                                                         {"description", ""}, {"receipt", "slip.png:\x89PNG"}}));
  // Without a receipt the part is left out altogether, not sent empty, and the whole amount 3
  // still goes as "3.00".
  loop.await(repository.submitClaim("Lunch", 3, meDay(2025, 3, 5), "Client", std::nullopt));
  EXPECT_EQ(parts(), (std::map<std::string, std::string>{{"title", "Lunch"}, {"amount", "3.00"}, {"claim_date", "2025-03-05"},
                                                         {"description", "Client"}}));
  // A receipt without a filename is given "receipt.jpg"; the part needs some name to count as a
  // file.
  loop.await(repository.submitClaim("Fuel", 1, meDay(2025, 3, 5), "", ClaimReceipt{.bytes = "jpg", .fileName = ""}));
  EXPECT_EQ(parts()["receipt"], "receipt.jpg:jpg");
}

TEST(SelfServiceRecords, ReadTolerantly) {
  struct ShiftCase {
    json start;
    std::string read;
  };
  // The start is always five characters: "08:00:00" is cut to "08:00", "8:00" gets one trailing
  // space, and null becomes five spaces. Times of different lengths therefore line up in a column.
  for (const auto& c : std::vector<ShiftCase>{{"08:00:00", "08:00"}, {"8:00", "8:00 "}, {nullptr, "     "}, {"07:30", "07:30"}}) {
    EXPECT_EQ(MyShift::fromJson({{"start", c.start}, {"date", "nonsense"}}).start, c.read) << c.start.dump();
  }
  EXPECT_FALSE(MyShift::fromJson({{"date", "nonsense"}}).date);

  struct MonthsCase {
    json value;
    std::int64_t months;
  };
  // Only whole numbers are taken, as a number or as text. 6.0 and "6.0" are not read as 6 but fall
  // back to 12, like an empty or null value.
  for (const auto& c : std::vector<MonthsCase>{{"6", 6}, {6, 6}, {"6.0", 12}, {6.0, 12}, {"", 12}, {nullptr, 12}}) {
    EXPECT_EQ(MoneyLimits::fromJson({{"loan_max_months", c.value}}).loanMaxMonths, c.months) << c.value.dump();
  }
  const MoneyLimits limits = MoneyLimits::fromJson({{"advance_max", "5000"}, {"loan_max", "lots"}, {"loan_interest_rate", "2.5"}});
  EXPECT_EQ(limits.advanceMax, 5000);
  EXPECT_FALSE(limits.loanMax) << "an unreadable maximum is no limit";
  EXPECT_DOUBLE_EQ(limits.loanInterestRate, 2.5);

  // Only a JSON `false` makes leave unpaid. The text "false", a 0 and a null all read as paid, so
  // a change to a looser conversion would alter what employees see.
  for (const auto& [paid, read] : std::vector<std::pair<json, bool>>{{false, false}, {"false", true}, {0, true}, {nullptr, true}}) {
    EXPECT_EQ(MyLeaveBalance::fromJson({{"is_paid", paid}}).isPaid, read) << paid.dump();
  }
  // A missing balance stays absent instead of becoming 0, which would read as no days left.
  EXPECT_FALSE(MyLeaveBalance::fromJson({{"remaining", nullptr}}).remaining);
  EXPECT_EQ(MyLeaveBalance::fromJson({{"remaining", "2.5"}}).remaining, 2.5);

  // Mixes good and malformed members in one answer: a wrong one must cost only itself. The stray 3
  // among the balances is skipped, and text in place of the payslip or the shifts gives none,
  // while the attendance, the balance and the money owed are still read.
  const MySummary me = MySummary::fromJson({{"name", "Ann"},
                                            {"attendance", {{"id", 4}, {"status", "on_break"}}},
                                            {"leave_balances", {{{"leave_type", "annual"}}, 3}},
                                            {"latest_payslip", "none"},
                                            {"money_owed", "250.50"},
                                            {"upcoming_shifts", "none"}});
  EXPECT_TRUE(me.isOnBreak());
  EXPECT_EQ(me.leaveBalances.size(), 1u);
  EXPECT_FALSE(me.latestPayslip);
  EXPECT_DOUBLE_EQ(me.moneyOwed, 250.5);
  EXPECT_TRUE(me.upcomingShifts.empty());
  // Text where the attendance object belongs is read as no attendance, not as an error.
  EXPECT_FALSE(MySummary::fromJson({{"attendance", "none"}}).attendance);
}

}  // namespace
