// The expenses repository against the loopback server: the statuses each call accepts and the sentences it
// fails with, the bodies of the transitions, the category page walk over "links" / "next", the messages of
// merge and install, the farms, and the historical import that refuses offline without a request.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/expenses_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

// Runs an ExpensesRepository against a local HTTP server and checks both what it gives back and
// what it sent. A test sets the reply for a method and path with answer(), or for a whole walk
// with script(), then drives the coroutine with loop.await() or takes its error sentence with
// failureOf(). The requests the server recorded are read back through queriesTo() and
// lastBodyTo(). They pile up for the length of a test, so checks look at the last one or subtract
// a count taken before the call.
class ExpensesRepositoryTest : public contract::ContractTest {
 protected:
  // The sorted "key=value" query of each request sent to `path`.
  std::vector<std::vector<std::string>> queriesTo(const std::string& path) {
    // Holds one entry per request, in the order the server lists them, so back() is the latest
    // call.
    std::vector<std::vector<std::string>> queries;
    for (const auto& request : server.requestsTo(path)) {
      std::vector<std::string> query;
      for (const auto& [name, value] : request.params) query.push_back(name + "=" + value);
      // Sorting makes the comparison independent of parameter order, so expected lists must be
      // written sorted too: "page=1" comes before "page_size=20" because '=' sorts before '_'.
      std::sort(query.begin(), query.end());
      queries.push_back(std::move(query));
    }
    return queries;
  }
  // Gives a null value when nothing was sent to the path. Parsing runs with exceptions off, so a
  // body that is not JSON comes back as a discarded value. Neither equals an expected object, so
  // the caller's comparison fails instead of the test throwing.
  json lastBodyTo(const std::string& path) {
    const auto sent = server.requestsTo(path);
    return sent.empty() ? json() : json::parse(sent.back().body, nullptr, false);
  }

  // GoogleTest builds a new fixture object for each test, so whatever the repository keeps between
  // calls lasts for one test.
  ExpensesRepository repository;
};

// Both "all" and an empty status mean no filter and must leave the parameter out; "paid" is passed
// through as status=paid.
TEST_F(ExpensesRepositoryTest, ExpensePagesSendTheStatusOnlyWhenItFilters) {
  // One reply serves the three cases, whatever their query, which is why the row count stays 2
  // while the queries differ.
  answer("GET", "/api/expenses/expenses/", 200, {{"results", json::array({{{"id", 1}}, {{"id", 2}}})}});
  struct Case {
    int page;
    std::string status;
    std::vector<std::string> query;
  };
  const std::vector<Case> cases{
      {1, "all", {"page=1", "page_size=20"}},
      {1, "", {"page=1", "page_size=20"}},
      {2, "paid", {"page=2", "page_size=20", "status=paid"}},
  };
  for (const auto& c : cases) {
    const auto rows = loop.await(repository.getExpenses(c.page, 20, c.status));
    EXPECT_EQ(rows.size(), 2u) << c.status;
    EXPECT_EQ(queriesTo("/api/expenses/expenses/").back(), c.query) << c.status;
  }
  // The page size is not passed here, yet the request must still carry page_size=20. The claims
  // themselves are not looked at.
  loop.await(repository.getClaims(3));
  EXPECT_EQ(queriesTo("/api/expenses/claims/").back(), (std::vector<std::string>{"page=3", "page_size=20"}));
}

// Each row pairs a server reply with a call and the sentence that call must fail with. Together
// they show that several success codes are accepted for writes, that a refusal's "detail" becomes
// the message, and that a success of the wrong shape is a failure as well.
TEST_F(ExpensesRepositoryTest, StatusesEachCallAcceptsAndTheSentencesItFailsWith) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    int status;
    json body;
    // Kept as a function so that the coroutine is created inside the loop, after the row's reply
    // has been set.
    std::function<async::Task<void>()> call;
    std::string failure;  // empty: the call succeeds
  };
  // The lambdas below are coroutines that capture this reference. A coroutine lambda reads its
  // captures from the closure, not from its own frame, so the closures must outlive the await;
  // they do, being held in `cases`.
  auto& r = repository;
  const json record{{"id", 4}};
  // Several rows reuse a method and path with another status, so each reply has to be set just
  // before its own call and not all at once up front.
  const std::vector<Case> cases{
      {"create expense 201", "POST", "/api/expenses/expenses/", 201, record,
       [&r]() -> async::Task<void> { json body{{"amount", 5}}; co_await r.createExpense(std::move(body), "k"); }, ""},
      {"create expense 200", "POST", "/api/expenses/expenses/", 200, record,
       [&r]() -> async::Task<void> { json body{{"amount", 5}}; co_await r.createExpense(std::move(body), "k"); }, ""},
      {"create expense refused", "POST", "/api/expenses/expenses/", 400, {{"detail", "The period is locked."}},
       [&r]() -> async::Task<void> { json body{{"amount", 5}}; co_await r.createExpense(std::move(body), "k"); }, "The period is locked."},
      {"update expense 202", "PATCH", "/api/expenses/expenses/4/", 202, record,
       [&r]() -> async::Task<void> { json body{{"notes", "x"}}; co_await r.updateExpense(4, std::move(body)); }, ""},
      {"transition 201", "POST", "/api/expenses/expenses/4/transition/", 201, record,
       [&r]() -> async::Task<void> { co_await r.expenseTransition(4, "approve", "", std::nullopt, std::nullopt, "k"); }, ""},
      {"create claim 200", "POST", "/api/expenses/claims/", 200, record,
       [&r]() -> async::Task<void> { json body{{"title", "Taxi"}}; co_await r.createClaim(std::move(body), "k"); }, ""},
      {"claim transition 204", "POST", "/api/expenses/claims/4/transition/", 204, nullptr,
       [&r]() -> async::Task<void> { co_await r.claimTransition(4, "pay", "", std::nullopt, "k"); }, ""},
      {"create category 200", "POST", "/api/expenses/categories/", 200, record,
       [&r]() -> async::Task<void> { json body{{"name", "Fuel"}}; co_await r.createCategory(std::move(body), "k"); }, ""},
      {"an expense answered as a list", "GET", "/api/expenses/expenses/4/", 200, json::array({record}),
       [&r]() -> async::Task<void> { co_await r.getExpense(4); }, "The server returned an invalid response. Please try again."},
      {"a page row that is no object", "GET", "/api/expenses/expenses/", 200, json::array({record, 7}),
       [&r]() -> async::Task<void> { co_await r.getExpenses(1, 20, "all"); }, "The server returned an invalid response. Please try again."},
      {"update category any success", "PATCH", "/api/expenses/categories/4/", 202, {{"id", 4}, {"name", "Fuel"}},
       [&r]() -> async::Task<void> {
         // The saved name proves that the 202 body was decoded and not merely tolerated. EXPECT is
         // used because ASSERT expands to a plain return, which a coroutine does not allow.
         json body{{"name", "Fuel"}};
         const auto saved = co_await r.updateCategory(4, std::move(body));
         EXPECT_EQ(saved.name, "Fuel");
       },
       ""},
  };
  for (const auto& c : cases) {
    answer(c.method, c.path, c.status, c.body);
    // failureOf() reports "(no failure)" for a call that completes, so an empty expectation is
    // translated to that text before comparing.
    EXPECT_EQ(failureOf(c.call()), c.failure.empty() ? "(no failure)" : c.failure) << c.name;
  }
}

// Reads are stricter than the writes above: a success other than 200 yields the empty value
// without an error. The replies carry real data on purpose, so an empty result shows that the body
// was ignored.
TEST_F(ExpensesRepositoryTest, OtherSuccessStatusesGiveEmptyListsAndTheZeroDashboard) {
  answer("GET", "/api/expenses/expenses/", 202, json::array({{{"id", 1}}}));
  answer("GET", "/api/expenses/claims/", 203, json::array({{{"id", 1}}}));
  answer("GET", "/api/expenses/expenses/dashboard/", 202, {{"total_amount", 9}});
  EXPECT_TRUE(loop.await(repository.getExpenses(1, 20, "all")).empty());
  EXPECT_TRUE(loop.await(repository.getClaims(1)).empty());
  EXPECT_EQ(loop.await(repository.getDashboard()), ExpenseDashboard{});
  // The same body under 200 now gives 9, so the zero dashboard before it came from the status and
  // not from the field name.
  answer("GET", "/api/expenses/expenses/dashboard/", 200, {{"total_amount", 9}});
  EXPECT_DOUBLE_EQ(loop.await(repository.getDashboard()).totalGrossAmount, 9);
}

TEST_F(ExpensesRepositoryTest, TransitionBodies) {
  const json record{{"id", 4}};
  answer("POST", "/api/expenses/expenses/4/transition/", 200, record);
  answer("POST", "/api/expenses/claims/4/transition/", 200, record);
  // An empty comment and absent metadata and override reason are left out of the body altogether,
  // not sent as "" or null.
  loop.await(repository.expenseTransition(4, "submit", "", std::nullopt, std::nullopt, "k1"));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(lastBodyTo("/api/expenses/expenses/4/transition/"), (json{{"transition_name", "submit"}}));

  // Passing a reason is what turns the override on: the call has no separate flag, yet the body
  // holds both override_budget true and override_reason.
  loop.await(repository.expenseTransition(4, "approve", "Checked", json{{"farm", 2}}, std::string("Urgent repair"), "k2"));
  EXPECT_EQ(lastBodyTo("/api/expenses/expenses/4/transition/"),
            (json{{"transition_name", "approve"}, {"comment", "Checked"}, {"metadata", {{"farm", 2}}},
                  {"override_budget", true}, {"override_reason", "Urgent repair"}}));

  // An empty object differs from no metadata: it is given, so it is sent as {}.
  loop.await(repository.claimTransition(4, "reject", "No receipt", json::object(), "k3"));
  EXPECT_EQ(lastBodyTo("/api/expenses/claims/4/transition/"),
            (json{{"transition_name", "reject"}, {"comment", "No receipt"}, {"metadata", json::object()}}));
}

// The walk goes on while a reply names a next page, either in links.next or in a top-level next,
// and stops on null, on a bare list or on a success other than 200.
TEST_F(ExpensesRepositoryTest, CategoriesFollowLinksNextOnly) {
  struct Case {
    const char* name;
    bool activeOnly;
    // Maps the requested page number to the reply for it, so a case can describe a whole walk.
    std::function<std::optional<Answer>(int page)> pages;
    std::vector<std::int64_t> ids;
    std::size_t requests;
  };
  // Pages 1 and 2 link onward and page 3 ends with null. The ids tell the pages apart: page 2
  // gives 20 and 21.
  const auto linked = [](int page) -> std::optional<Answer> {
    const json next = page < 3 ? json("/api/expenses/categories/?page=" + std::to_string(page + 1)) : json(nullptr);
    return Answer{200, {{"results", json::array({{{"id", page * 10}}, {{"id", page * 10 + 1}}})}, {"links", {{"next", next}}}}};
  };
  const std::vector<Case> cases{
      {"a bare list is one page", false, [](int) { return Answer{200, json::array({{{"id", 1}}, {{"id", 2}}})}; }, {1, 2}, 1},
      {"links.next null ends", true,
       [](int) { return Answer{200, {{"results", json::array({{{"id", 3}}})}, {"links", {{"next", nullptr}}}}}; }, {3}, 1},
      {"a top-level next is read as well", false,
       [](int page) {
         // Page 1 gives id 5 and points to page 2, which gives id 10 and a null next: two
         // requests.
         const json next = page < 2 ? json("/api/expenses/categories/?page=2") : json(nullptr);
         return Answer{200, {{"results", json::array({{{"id", page * 5}}})}, {"next", next}}};
       },
       {5, 10}, 2},
      {"three linked pages", false, linked, {10, 11, 20, 21, 30, 31}, 3},
      {"another success status ends the walk with what came", false,
       [&linked](int page) { return page == 2 ? std::optional(Answer{202, json::array({{{"id", 99}}})}) : linked(page); },
       {10, 11}, 2},
  };
  for (const auto& c : cases) {
    const std::string path = c.activeOnly ? "/api/expenses/categories/active/" : "/api/expenses/categories/";
    // Cases share a path, so earlier walks are already on record; the count marks where this one
    // begins.
    const std::size_t before = server.requestsTo(path).size();
    // A request without a page parameter is treated as page 0, which is not a page any case
    // expects. The handler refers to `c`, so it is replaced on every turn of the loop.
    script([&c](const httplib::Request& request) -> std::optional<Answer> {
      return c.pages(request.has_param("page") ? std::stoi(request.get_param_value("page")) : 0);
    });
    const auto categories = loop.await(repository.getCategories(c.activeOnly));
    std::vector<std::int64_t> ids;
    for (const auto& category : categories) ids.push_back(category.id);
    EXPECT_EQ(ids, c.ids) << c.name;
    auto queries = queriesTo(path);
    // ASSERT, because the next check indexes at `before` and needs at least one new request there.
    // In the 202 case the count is 2: page 2 was asked for, but its id 99 was dropped.
    ASSERT_EQ(queries.size() - before, c.requests) << c.name;
    EXPECT_EQ(queries[before], (std::vector<std::string>{"page=1", "page_size=100"})) << c.name;
  }
}

TEST_F(ExpensesRepositoryTest, MessagesOfMergeAndInstallAndTheStandardList) {
  struct Case {
    const char* name;
    json answer;
    std::string merged;
    std::string added;
  };
  // A server "message" is shown as it stands by both calls. Without one, or when the reply is not
  // an object, each call falls back to its own sentence.
  const std::vector<Case> cases{
      {"object with a message", {{"message", "3 expenses moved"}}, "3 expenses moved", "3 expenses moved"},
      {"object without one", {{"moved", 3}}, "Categories merged", "Categories added"},
      {"a list", json::array({1}), "Categories merged", "Categories added"},
  };
  for (const auto& c : cases) {
    answer("POST", "/api/expenses/categories/4/merge/", 200, c.answer);
    answer("POST", "/api/expenses/categories/install-standard/", 201, c.answer);
    EXPECT_EQ(loop.await(repository.mergeCategory(4, 9)), c.merged) << c.name;
    EXPECT_EQ(loop.await(repository.installStandardCategories({"Fuel", "Rent"})), c.added) << c.name;
  }
  // The first argument, 4, is the category in the path; the second, 9, is the one merged into and
  // travels in the body.
  EXPECT_EQ(lastBodyTo("/api/expenses/categories/4/merge/"), (json{{"into", 9}}));
  EXPECT_EQ(lastBodyTo("/api/expenses/categories/install-standard/"), (json{{"names", {"Fuel", "Rent"}}}));

  // The bare text "Rent" is dropped because entries that are not objects are skipped, without
  // failing the read.
  answer("GET", "/api/expenses/categories/standard/", 200, json::array({{{"name", "Fuel"}}, "Rent"}));
  EXPECT_EQ(loop.await(repository.getStandardCategories()), (std::vector<json>{{{"name", "Fuel"}}}));
  answer("GET", "/api/expenses/categories/standard/", 200, {{"results", json::array({{{"name", "Fuel"}}})}});
  EXPECT_EQ(loop.await(repository.getStandardCategories()), (std::vector<json>{{{"name", "Fuel"}}}));
}

// Farms are optional data for the caller: even a 500 gives an empty list instead of an error.
TEST_F(ExpensesRepositoryTest, FarmsNeverFail) {
  using Farms = std::vector<std::pair<std::int64_t, std::string>>;
  struct Case {
    const char* name;
    int status;
    json answer;
    Farms farms;
  };
  // The first row holds four entries and keeps two: 7.8 is cut to 7, the text id "8" is dropped, a
  // missing name becomes "", and the number 3 is skipped as no object.
  const std::vector<Case> cases{
      {"a list", 200, json::array({{{"id", 7.8}, {"name", "North"}}, {{"id", "8"}, {"name", "Text id"}}, {{"id", 9}}, 3}),
       {{7, "North"}, {9, ""}}},
      {"an object's results", 200, {{"results", json::array({{{"id", 1}, {"name", "Home"}}})}}, {{1, "Home"}}},
      {"a refusal", 500, {{"detail", "down"}}, {}},
  };
  for (const auto& c : cases) {
    answer("GET", "/api/verticals/agribusiness/farms/", c.status, c.answer);
    EXPECT_EQ(loop.await(repository.getFarms()), c.farms) << c.name;
  }
  EXPECT_EQ(queriesTo("/api/verticals/agribusiness/farms/").back(), (std::vector<std::string>{"page_size=500"}));
}

TEST_F(ExpensesRepositoryTest, HistoricalImportRefusesOfflineWithoutARequest) {
  answer("POST", "/api/expenses/expenses/import-historical/", 200, {{"created", 2}});
  const json rows = json::array({{{"date", "2024-01-02"}, {"amount", 5}}});
  // Sent while still online, to fix the body: the flag becomes dry_run and the third argument
  // import_batch.
  loop.await(repository.importHistoricalExpenses(rows, true, std::string("batch-1")));
  EXPECT_EQ(lastBodyTo("/api/expenses/expenses/import-historical/"),
            (json{{"rows", rows}, {"dry_run", true}, {"import_batch", "batch-1"}}));

  connectivity().markOffline();
  // Counts requests to every path, so a request of another kind sent while offline would be
  // noticed too.
  const std::size_t before = server.requests().size();
  EXPECT_EQ(failureOf(repository.importHistoricalExpenses(rows)),
            "Importing past expenses needs an internet connection. Connect and try again.");
  EXPECT_EQ(server.requests().size(), before);
}

// An import answered with a success that holds no verdicts (a list, a text) may have booked the rows: it
// fails as an unreadable answer, and the same rows sent again go under the first attempt's key.
TEST_F(ExpensesRepositoryTest, AnImportAnsweredWithoutVerdictsIsSentAgainUnderItsKey) {
  const std::string path = "/api/expenses/expenses/import-historical/";
  const json rows = json::array({{{"row", 2}, {"import_key", "k1"}, {"amount", "1500.0"}}});
  // Both texts are valid JSON, an array and a quoted string, so the failure comes from their shape
  // and not from parsing.
  for (const char* unread : {"[1, 2]", R"("Imported")"}) {
    answer("POST", path, 200, json::parse(unread));
    EXPECT_EQ(failureOf(repository.importHistoricalExpenses(rows, false, std::string("imp-1"), std::string("past.csv"))),
              "The server returned an invalid response. Please try again.")
        << unread;
    // Copied before the second send, since back() will then mean the newer request.
    const std::string first = server.requestsTo(path).back().header("X-Idempotency-Key");
    answer("POST", path, 200, {{"results", json::array({{{"row", 2}, {"status", "imported"}}})}});
    // The arguments repeat the failed call exactly; the test claims the same key for the same
    // rows, batch and file name.
    const json again = loop.await(repository.importHistoricalExpenses(rows, false, std::string("imp-1"), std::string("past.csv")));
    EXPECT_EQ(again["results"][0]["status"], "imported");
    // Without this check two missing headers would compare equal and the test would pass with no
    // key at all.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(server.requestsTo(path).back().header("X-Idempotency-Key"), first)
        << "the rows sent again after " << unread << " went under another key";
  }
}

TEST_F(ExpensesRepositoryTest, ImportBatchesAreTheObjectsOfResults) {
  // "junk" is skipped as no object, leaving one batch; "batch" fills batchId and "expenses" fills
  // count.
  answer("GET", "/api/expenses/expenses/import-batches/", 200,
         {{"results", json::array({{{"batch", "b-1"}, {"file_name", "old.xlsx"}, {"expenses", 4}}, "junk"})}});
  const auto batches = loop.await(repository.expenseImportBatches());
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].batchId, "b-1");
  EXPECT_EQ(batches[0].count, 4);
  // An empty array is a real answer of no imports and must not fail, unlike the replies without an
  // array in the next test.
  answer("GET", "/api/expenses/expenses/import-batches/", 200, {{"results", json::array()}});
  EXPECT_TRUE(loop.await(repository.expenseImportBatches()).empty());
}

// A success that holds no list is no list of none: the standard categories and the past imports say the read
// failed instead of offering nothing to add or undo.
TEST_F(ExpensesRepositoryTest, AListAnsweredWithoutAListFailsTheRead) {
  // Covers an object without "results", one whose "results" is null or a number, and a bare text
  // or number, all sent with status 200.
  for (const char* answered : {R"({})", R"({"detail": "x"})", R"({"results": null})", R"({"count": 3})", R"({"results": 5})",
                               R"("text")", "5"}) {
    answer("GET", "/api/expenses/categories/standard/", 200, json::parse(answered));
    answer("GET", "/api/expenses/expenses/import-batches/", 200, json::parse(answered));
    EXPECT_EQ(failureOf(repository.getStandardCategories()), "The server returned an invalid response. Please try again.") << answered;
    EXPECT_EQ(failureOf(repository.expenseImportBatches()), "The server returned an invalid response. Please try again.") << answered;
  }
}

}  // namespace
