// The console's follow-ups client and the merchant payments client on the wire: each call's method, path,
// query and body, the business headers only on the business's own calls, the idempotency key on the
// writes that send mail or move money, the paging markers, and a time-out told apart from a refusal.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/follow_ups_repository.hpp"
#include "data/repositories/modules/merchant_payments_repository.hpp"
#include "data/services/failure_text.hpp"
#include "support/local_zone.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// 14 March 2025, 10:00 UTC: noon on a device two hours ahead of UTC.
const sys_seconds kMarch14 = sys_days{2025y / March / 14d} + 10h;
// The end of the operator's day for kMarch14: 10:00 UTC is 12:00 on the device, the next local
// midnight is 00:00 on 15 March, and two hours back that is 22:00 UTC on the 14th.
constexpr const char* kDayEnd = "2025-03-14T22:00:00.000Z";

using contract::CallCase;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The headers a console call sends: no business headers, the idempotency key when it has one ("*": the key
// of the decision a write without a caller's key goes under).
Headers console(const std::string& key = "") {
  // An empty value is compared like any other, so console calls fail if they send a business
  // header, and calls made with the default key fail if they send an idempotency key.
  return {{"X-Tenant-Schema", ""}, {"X-Tenant-Slug", ""}, {"X-Idempotency-Key", key}};
}
// The headers of the business's own calls.
Headers business(const std::string& key = "") {
  // "acme" is the business the base fixture signs in as, so these values change together with that
  // sign-in.
  return {{"X-Tenant-Schema", "acme"}, {"X-Tenant-Slug", "acme"}, {"X-Idempotency-Key", key}};
}

// Gives the tests a fixed clock and time zone, both console clients and the loopback server of the
// base class. The fixed time is what lets a query that depends on the current day be written out
// as a literal.
class ConsoleContractTest : public contract::ContractTest {
 protected:
  // Without this the "today_until" sent by the follow-ups client would follow the real date and
  // stop matching kDayEnd.
  ConsoleContractTest() { loop.setWallTime(kMarch14); }

  // The "page" of each request to `path`, in order.
  std::vector<std::string> pagesAskedOf(const std::string& path) {
    std::vector<std::string> pages;
    // A request without the parameter is kept as "-", so a first page asked for without a number
    // can be told from one asked for as "1".
    for (const auto& request : server.requestsTo(path)) pages.push_back(request.param("page").value_or("-"));
    return pages;
  }

  // POSIX zone strings count hours west of Greenwich, so "-2" means two hours ahead of UTC.
  // Declared before the repositories, the zone is set before they are built and lasts until they
  // are gone.
  support::LocalZone zone{"CAT-2"};
  FollowUpsRepository followUps;
  MerchantPaymentsRepository payments;
};

TEST_F(ConsoleContractTest, OperatorDayEndsAtTheNextLocalMidnightInUtc) {
  EXPECT_EQ(FollowUpsRepository::_localDayEnd(kMarch14), "2025-03-14T22:00:00.000Z");
  // Late in the evening the day still ends at the same midnight; the month rolls over by the calendar.
  EXPECT_EQ(FollowUpsRepository::_localDayEnd(sys_days{2025y / March / 14d} + 21h + 59min), "2025-03-14T22:00:00.000Z");
  // 12:00 UTC is 14:00 local, and the day ends at 00:00 on 1 January local time, which in UTC is
  // still 22:00 on 31 December.
  EXPECT_EQ(FollowUpsRepository::_localDayEnd(sys_days{2025y / December / 31d} + 12h), "2025-12-31T22:00:00.000Z");
}

TEST_F(ConsoleContractTest, FollowUpRequests) {
  // The 125 microseconds are there to be dropped: the bodies below expect
  // "2025-03-20T07:30:00.250Z", cut to milliseconds and kept in UTC, not shifted to the device's
  // zone.
  const Timestamp at = sys_days{2025y / March / 20d} + 7h + 30min + 250ms + 125us;
  // The empty notes and message must still be sent as "", while the fields left unset here must be
  // missing from the body; the "log" row compares the whole body and so checks both.
  FollowUpContact call{.tenant = 7, .channel = "call", .outcome = "reached", .contact = "+265999", .notes = "",
                       .message = ""};
  // Starts from the same contact and fills in the optional fields, so the second "log" row shows
  // which names they add.
  FollowUpContact whatsapp = call;
  whatsapp.channel = "whatsapp";
  whatsapp.durationMinutes = 5;
  whatsapp.followUp = 31;
  whatsapp.nextFollowUpAt = at;
  whatsapp.nextChannel = "email";
  FollowUpEmail email{.tenant = 7, .to = "owner@acme.test", .subject = "Hello", .body = ""};
  // As with the contact above, the copy differs from the plain e-mail only in its follow-up
  // fields.
  FollowUpEmail emailWithNext = email;
  emailWithNext.followUp = 31;
  emailWithNext.nextFollowUpAt = at;
  emailWithNext.nextChannel = "call";
  const std::string today = std::string("today_until=") + kDayEnd;

  // The query lists must be written in sorted order, because expectCalls sorts the pairs it
  // received. A null body means that nothing was sent, and json::object() that {} was. Cancel and
  // recount take no key from the caller but must still send one, hence "*". Page sizes come from
  // the client: 200 for a page by default and 40 for the history.
  expectCalls({
      {"engagement", [&]() -> async::Task<void> { co_await followUps.engagement("attention"); },
       "GET", "/api/tenants/engagement/", {"state=attention", today}, nullptr, console()},
      {"engagement of one business, searched",
       [&]() -> async::Task<void> { co_await followUps.engagement("all", "Acme Ltd", 7); },
       "GET", "/api/tenants/engagement/", {"search=Acme Ltd", "state=all", "tenant=7", today}, nullptr, console()},
      {"a page", [&]() -> async::Task<void> { co_await followUps._followUpsPage("overdue", 2, 200, 7); },
       "GET", "/api/tenants/follow-ups/", {"due=overdue", "page=2", "page_size=200", "tenant=7", today}, nullptr, console()},
      {"a page of everything", [&]() -> async::Task<void> { co_await followUps._followUpsPage(std::nullopt, 1); },
       "GET", "/api/tenants/follow-ups/", {"page=1", "page_size=200", today}, nullptr, console()},
      {"history", [&]() -> async::Task<void> { co_await followUps.followUpHistoryPage(3); },
       "GET", "/api/tenants/follow-ups/", {"due=done", "page=3", "page_size=40", today}, nullptr, console()},
      {"schedule", [&]() -> async::Task<void> { co_await followUps.schedule(7, "call", at, "", "key-s"); },
       "POST", "/api/tenants/follow-ups/", {},
       {{"tenant", 7}, {"channel", "call"}, {"scheduled_for", "2025-03-20T07:30:00.250Z"}, {"notes", ""}}, console("key-s")},
      {"cancel", [&]() -> async::Task<void> { co_await followUps.cancel(31, ""); },
       "POST", "/api/tenants/follow-ups/31/cancel/", {}, {{"reason", ""}}, console("*")},
      {"log", [&]() -> async::Task<void> { co_await followUps.log(call, "key-l"); },
       "POST", "/api/tenants/follow-ups/log/", {},
       {{"tenant", 7}, {"channel", "call"}, {"outcome", "reached"}, {"contact", "+265999"}, {"notes", ""},
        {"message", ""}}, console("key-l")},
      {"log with the next follow-up", [&]() -> async::Task<void> { co_await followUps.log(whatsapp, "key-w"); },
       "POST", "/api/tenants/follow-ups/log/", {},
       {{"tenant", 7}, {"channel", "whatsapp"}, {"outcome", "reached"}, {"contact", "+265999"}, {"notes", ""},
        {"message", ""}, {"duration_minutes", 5}, {"follow_up", 31},
        {"next_follow_up_at", "2025-03-20T07:30:00.250Z"}, {"next_channel", "email"}}, console("key-w")},
      {"send e-mail", [&]() -> async::Task<void> { co_await followUps.sendEmail(email, "key-e"); },
       "POST", "/api/tenants/follow-ups/send-email/", {},
       {{"tenant", 7}, {"to", "owner@acme.test"}, {"subject", "Hello"}, {"body", ""}}, console("key-e")},
      {"send e-mail with the next follow-up",
       [&]() -> async::Task<void> { co_await followUps.sendEmail(emailWithNext, "key-f"); },
       "POST", "/api/tenants/follow-ups/send-email/", {},
       {{"tenant", 7}, {"to", "owner@acme.test"}, {"subject", "Hello"}, {"body", ""}, {"follow_up", 31},
        {"next_follow_up_at", "2025-03-20T07:30:00.250Z"}, {"next_channel", "call"}}, console("key-f")},
      {"templates", [&]() -> async::Task<void> { co_await followUps.templates(7); },
       "GET", "/api/tenants/follow-ups/templates/", {"tenant=7"}, nullptr, console()},
      {"recount", [&]() -> async::Task<void> { co_await followUps.refresh(); },
       "POST", "/api/tenants/engagement/refresh/", {}, json::object(), console("*")},
  });
}

TEST_F(ConsoleContractTest, FollowUpPagingMarkersAndAnswerShapes) {
  struct Paging {
    const char* name;
    // Gets the page number the client asked for, so an answer can change as the read goes on.
    std::function<json(int page)> answer;
    std::vector<std::string> pages;  // pages asked for
    // Rows expected back over all pages, after items that are not objects have been dropped.
    std::size_t rows;
  };
  const auto row = [](int id) { return json{{"id", id}, {"tenant", 7}}; };
  // In the second case pages 1 and 2 name a next page and page 3 does not, so three pages of one
  // row give 3 rows. Its rows carry the page number as id, so no page repeats another. The last
  // case lists four items, two of them objects, and expects 2 rows.
  const std::vector<Paging> cases{
      {"a null next is the last page",
       [&](int) { return json{{"results", {row(1), row(2)}}, {"next", nullptr}}; }, {"1"}, 2},
      {"links.next wins over a null next",
       [&](int page) {
         return json{{"results", {row(page)}}, {"next", nullptr},
                     {"links", {{"next", page < 3 ? json("?page=next") : json(nullptr)}}}};
       },
       {"1", "2", "3"}, 3},
      {"a null links.next ends even with next set",
       [&](int) { return json{{"results", {row(1)}}, {"next", "?page=2"}, {"links", {{"next", nullptr}}}}; }, {"1"}, 1},
      {"a bare list is one page, its object items kept",
       [&](int) { return json::array({row(1), "stray", 4, row(2)}); }, {"1"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the script of the case before. It refers to the current row, which stays valid
    // because the read is awaited within the same pass. A request without "page" would make stoi
    // throw, so the client has to send the number even for page 1.
    script([&](const httplib::Request& request) -> std::optional<contract::Answer> {
      return contract::Answer{.body = c.answer(std::stoi(request.get_param_value("page")))};
    });
    // The server keeps its requests for the whole test, so the count taken here is used below to
    // cut off the pages of earlier cases.
    const std::size_t before = server.requestsTo("/api/tenants/follow-ups/").size();
    auto read = followUps.followUps("today");
    const auto rows = loop.await(read);
    EXPECT_EQ(rows.size(), c.rows);
    auto pages = pagesAskedOf("/api/tenants/follow-ups/");
    pages.erase(pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(pages, c.pages);
  }

  // An answer that is neither a list nor an object is no page: the read fails rather than show no rows.
  script([&](const httplib::Request&) -> std::optional<contract::Answer> { return contract::Answer{.body = json("busy")}; });
  EXPECT_EQ(failureOf(followUps.followUps("today")), "The server returned an invalid response. Please try again.");

  // A server that repeats a page while naming a next one stops the read with a message, not a loop.
  script([&](const httplib::Request&) -> std::optional<contract::Answer> {
    // Ignores the page number: the same row and the same next marker come back however far the
    // client reads.
    return contract::Answer{.body = {{"results", {row(1)}}, {"next", "?page=again"}}};
  });
  auto repeating = followUps.followUps();
  EXPECT_EQ(failureOf(std::move(repeating)),
            "The server kept sending the same page, so the list could not be read to the end. Try again.");

  // A templates answer without its list is no templates; its non-object items are dropped.
  answer("GET", "/api/tenants/follow-ups/templates/", 200, {{"results", json::array()}});
  auto none = followUps.templates(7);
  EXPECT_TRUE(loop.await(none).empty());
  // A script is asked before the answers registered by path, so it has to be cleared for the
  // templates answer below to be served.
  script(nullptr);
  answer("GET", "/api/tenants/follow-ups/templates/", 200,
         {{"templates", {{{"key", "hello"}, {"channels", {"email"}}}, "x"}}});
  auto some = followUps.templates(7);
  // Of the two items listed, the text "x" is dropped and the object comes back unchanged.
  EXPECT_EQ(loop.await(some), (std::vector<json>{{{"key", "hello"}, {"channels", {"email"}}}}));
}

// A success that holds no list of rows is no list of none: the engagement, a follow-ups page and the business's
// payouts and collections fail their read instead of showing nothing.
TEST_F(ConsoleContractTest, AListAnsweredWithoutAListFailsTheRead) {
  // Pairs a path with the call that reads it. The lambdas are coroutines whose captures live in
  // the lambda objects, so this vector must outlive the tasks started from it.
  const std::vector<std::pair<const char*, std::function<async::Task<void>()>>> reads{
      {"/api/tenants/engagement/", [&]() -> async::Task<void> { co_await followUps.engagement("all"); }},
      {"/api/tenants/follow-ups/", [&]() -> async::Task<void> { co_await followUps.followUpHistoryPage(1); }},
      {"/api/payments/platform-airtel/payouts/", [&]() -> async::Task<void> { co_await payments.payouts(); }},
      {"/api/payments/platform-airtel/collections/", [&]() -> async::Task<void> { co_await payments.collections(); }},
  };
  for (const auto& [path, read] : reads) {
    // Six answers for four paths make 24 reads. They cover an object with no list, a null and a
    // number in place of the list, a count on its own, and a bare text and number. The status is
    // 200 throughout, so the failure must come from the shape of the body.
    for (const char* answered : {R"({"detail": "x"})", R"({"results": null})", R"({"count": 3})", R"({"results": 5})",
                                 R"("text")", "5"}) {
      // Overwrites the answer registered for this path on the pass before.
      answer("GET", path, 200, json::parse(answered));
      try {
        loop.await(read());
        // Reached when the read returned normally. ADD_FAILURE records and does not throw, so the
        // remaining combinations still run.
        ADD_FAILURE() << path << " read " << answered << " as a list";
      } catch (const std::exception& error) {
        EXPECT_EQ(failureText(error), "The server returned an invalid response. Please try again.") << path << " " << answered;
      }
    }
  }
}

TEST_F(ConsoleContractTest, MerchantPaymentRequests) {
  // The stray 3 is there to be dropped; the end of the test expects the one object alone.
  answer("GET", "/api/payments/platform-methods/", 200,
         {{"methods", {{{"key", "airtel"}, {"status", "active"}}, 3}}});
  const json approveAccount{{"fee_percent", "2.5"}};
  const json manualPayout{{"method", "manual"}, {"reference", ""}};
  // The zero has to arrive as it is: the row for account changes compares the whole body, so
  // leaving out hold_days because it is 0 would fail.
  const json accountChanges{{"fee_percent", "3"}, {"hold_days", 0}};
  const json requestAgain{{"request_again", true}};
  // Calls under /api/tenants/ must go without the business headers and those under /api/payments/
  // with them. The amount 1500 has to be sent as the text "1500.00", and a payout with no amount
  // as {}, as does an action given a null body. The three flags of setOffered are offered, at the
  // till and online, so false, true, false becomes "deactivate" with use_at_till true and
  // use_online false. Account changes and settings take no key from the caller but must still send
  // one.
  expectCalls({
      {"summary", [&]() -> async::Task<void> { co_await payments.summary(); },
       "GET", "/api/tenants/merchant-summary/", {}, nullptr, console()},
      {"accounts", [&]() -> async::Task<void> { co_await payments.adminList("accounts"); },
       "GET", "/api/tenants/merchant-accounts/", {"page_size=100"}, nullptr, console()},
      {"collections", [&]() -> async::Task<void> { co_await payments.adminList("collections"); },
       "GET", "/api/tenants/merchant-collections/", {"page_size=100"}, nullptr, console()},
      {"approve an account",
       [&]() -> async::Task<void> { co_await payments.adminAction("accounts", 4, "approve", approveAccount, "k1"); },
       "POST", "/api/tenants/merchant-accounts/4/approve/", {}, {{"fee_percent", "2.5"}}, console("k1")},
      {"check a collection",
       [&]() -> async::Task<void> { co_await payments.adminAction("collections", 9, "check", json(), "k2"); },
       "POST", "/api/tenants/merchant-collections/9/check/", {}, json::object(), console("k2")},
      {"approve a payout",
       [&]() -> async::Task<void> {
         co_await payments.adminAction("payouts", 12, "approve", manualPayout, "k3");
       },
       "POST", "/api/tenants/merchant-payouts/12/approve/", {}, {{"method", "manual"}, {"reference", ""}}, console("k3")},
      {"account changes",
       [&]() -> async::Task<void> { co_await payments.updateAccount(4, accountChanges); },
       "PATCH", "/api/tenants/merchant-accounts/4/", {}, {{"fee_percent", "3"}, {"hold_days", 0}}, console("*")},
      {"overview", [&]() -> async::Task<void> { co_await payments.overview(); },
       "GET", "/api/payments/platform-airtel/", {}, nullptr, business()},
      {"settings", [&]() -> async::Task<void> { co_await payments.saveSettings(requestAgain); },
       "POST", "/api/payments/platform-airtel/", {}, {{"request_again", true}}, business("*")},
      {"payout of an amount", [&]() -> async::Task<void> { co_await payments.requestPayout(1500, "k4"); },
       "POST", "/api/payments/platform-airtel/payouts/", {}, {{"amount", "1500.00"}}, business("k4")},
      {"payout of everything", [&]() -> async::Task<void> { co_await payments.requestPayout(std::nullopt, "k5"); },
       "POST", "/api/payments/platform-airtel/payouts/", {}, json::object(), business("k5")},
      {"payouts", [&]() -> async::Task<void> { co_await payments.payouts(); },
       "GET", "/api/payments/platform-airtel/payouts/", {"limit=200"}, nullptr, business()},
      {"collections", [&]() -> async::Task<void> { co_await payments.collections(); },
       "GET", "/api/payments/platform-airtel/collections/", {"limit=200"}, nullptr, business()},
      {"pending collections", [&]() -> async::Task<void> { co_await payments.collections("pending"); },
       "GET", "/api/payments/platform-airtel/collections/", {"limit=200", "status=pending"}, nullptr, business()},
      {"offered methods", [&]() -> async::Task<void> { co_await payments.offeredMethods(); },
       "GET", "/api/payments/platform-methods/", {}, nullptr, business()},
      {"stop offering", [&]() -> async::Task<void> { co_await payments.setOffered("airtel", false, true, false, "k7"); },
       "POST", "/api/payments/platform-methods/", {},
       {{"key", "airtel"}, {"action", "deactivate"}, {"use_at_till", true}, {"use_online", false}}, business("k7")},
      {"offer", [&]() -> async::Task<void> { co_await payments.setOffered("airtel", true, false, true, "k8"); },
       "POST", "/api/payments/platform-methods/", {},
       {{"key", "airtel"}, {"action", "activate"}, {"use_at_till", false}, {"use_online", true}}, business("k8")},
  });
  // Called once more outside the table, because expectCalls looks at the request and drops what
  // the call returns.
  auto methods = payments.offeredMethods();
  EXPECT_EQ(loop.await(methods), (std::vector<json>{{{"key", "airtel"}, {"status", "active"}}}));
}

TEST_F(ConsoleContractTest, PayoutsPastTheFirstPageComeBackWhole) {
  script([&](const httplib::Request& request) -> std::optional<contract::Answer> {
    // Any other path falls through to the registered or default answers.
    if (request.path != "/api/tenants/merchant-payouts/") return std::nullopt;
    const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
    json rows = json::array();
    // Page 1 holds ids 1 to 100 and page 2 ids 101 to 200. On page 3, i runs from 200 up to
    // min(300, 250), which gives the last 50 rows, ids 201 to 250.
    for (int i = (page - 1) * 100; i < std::min(page * 100, 250); ++i) rows.push_back({{"id", i + 1}});
    // The next marker is a plain word with no page number in it, so the client has to count the
    // pages itself.
    return contract::Answer{.body = {{"count", 250}, {"next", page < 3 ? json("more") : json(nullptr)}, {"results", rows}}};
  });
  auto read = payments.adminList("payouts");
  const auto rows = loop.await(read);
  // Ends the test on a wrong count, because front() and back() must not be called on an empty
  // vector.
  ASSERT_EQ(rows.size(), 250u);
  EXPECT_EQ(rows.front()["id"], 1);
  EXPECT_EQ(rows.back()["id"], 250);
  // The first request carries no page number, unlike the follow-ups client, which asks for page 1
  // by name.
  EXPECT_EQ(pagesAskedOf("/api/tenants/merchant-payouts/"), (std::vector<std::string>{"-", "2", "3"}));
  for (const auto& request : server.requestsTo("/api/tenants/merchant-payouts/")) {
    // Checked on all the requests, so the page size has to be repeated on the later pages too;
    // losing it there would shift the rows between pages.
    EXPECT_EQ(request.param("page_size"), "100");
    EXPECT_EQ(request.header("X-Tenant-Schema"), "");
  }
}

TEST_F(ConsoleContractTest, FailuresCarryTheServersMessageAndATimeOutIsItsOwnKind) {
  // A 400 is a definite answer: the server refused, so the error must carry its "detail" text and
  // not count as an unknown outcome.
  answer("POST", "/api/tenants/merchant-payouts/12/reject/", 400, {{"detail", "This payout was already paid."}});
  const json rejection{{"reason", "duplicate"}};
  auto refused = payments.adminAction("payouts", 12, "reject", rejection, "k6");
  // Handlers are tried from top to bottom, so ConsoleOutcomeUnknown has to stand before
  // ApiException to be noticed as the wrong kind.
  try {
    loop.await(refused);
    ADD_FAILURE() << "the refusal succeeded";
  } catch (const ConsoleOutcomeUnknown&) {
    ADD_FAILURE() << "a refusal was reported as an unknown outcome";
  } catch (const ApiException& error) {
    // what() returns a C string, so the texts are compared with STREQ; EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(error.what(), "This payout was already paid.");
  }

  // A time-out on the way, scripted on the transport (the loopback server cannot be made to time out
  // quickly): the approval may have been carried out, and says so by its kind.
  ApiService::reset(http);
  // The write here and the read on the next line fail in the same way, so the different exceptions
  // expected below come from the kind of call, not from the failure.
  http->on(net::Method::post, "/api/tenants/merchant-payouts/12/approve/").fail(net::FailureKind::receiveTimeout);
  http->on(net::Method::get, "/api/tenants/merchant-summary/").fail(net::FailureKind::receiveTimeout);
  const json airtelPayout{{"method", "airtel_money"}, {"reference", ""}};
  MerchantPaymentsRepository overScript;  // on the replaced service
  auto approval = overScript.adminAction("payouts", 12, "approve", airtelPayout, "k7");
  // An ordinary ApiException would not pass here: a caller must be able to tell that the payout
  // may already have gone through.
  EXPECT_THROW(loop.await(approval), ConsoleOutcomeUnknown);
  // A read that timed out is an ordinary failure: nothing was written.
  auto summary = overScript.summary();
  // The empty handler at the end is the expected way out. A normal return or an unknown outcome is
  // recorded as a failure, and an exception of another type leaves the test and fails it.
  try {
    loop.await(summary);
    ADD_FAILURE() << "the read succeeded";
  } catch (const ConsoleOutcomeUnknown&) {
    ADD_FAILURE() << "a read was reported as an unknown outcome";
  } catch (const ApiException&) {
  }
}

}  // namespace
