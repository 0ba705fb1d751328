// The accounting repository against the loopback server: the page walk over "links" / "next", the
// statuses each call accepts and the sentences it fails with, the export's guards, the refused
// reconciliation that names a difference, and the caller's key on every write.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

// Local midnight fixes a calendar day in the machine's own zone, so the expected query texts such
// as "start_date=2025-05-01" do not depend on where the tests run. Nothing here checks that the
// day exists, so callers must pass a real one.
Timestamp day(int year, unsigned month, unsigned dayOfMonth) {
  return localMidnight(Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{dayOfMonth}});
}

// GoogleTest builds a new fixture for each test, so no test sees a repository that another one has
// used. The server, the loop and the answer and failure helpers come from the base class.
class AccountingRepositoryTest : public contract::ContractTest {
 protected:
  // The query of each request sent to `path`, as "key=value" texts in the server's order.
  std::vector<std::vector<std::string>> queriesTo(const std::string& path) {
    // The outer list keeps the order in which the requests arrived, while the texts inside one
    // query are sorted so that an expectation can be written without knowing how the parameters
    // were sent. "page=1" comes before "page_size=100" because '=' sorts before '_'.
    std::vector<std::vector<std::string>> queries;
    for (const auto& request : server.requestsTo(path)) {
      std::vector<std::string> query;
      for (const auto& [name, value] : request.params) query.push_back(name + "=" + value);
      std::sort(query.begin(), query.end());
      queries.push_back(std::move(query));
    }
    return queries;
  }

  AccountingRepository repository;
};

// Each case checks two things: the ids, which show that pages are joined in order, and the
// queries, which show how many pages were asked for and with what parameters.
TEST_F(AccountingRepositoryTest, FetchAllFollowsLinksNext) {
  struct Case {
    const char* name;
    std::function<std::optional<Answer>(int page)> pages;
    json query;
    std::vector<std::int64_t> ids;
    std::vector<std::vector<std::string>> queries;
  };
  // Pages 1 and 2 name a next page and page 3 gives null. The ids carry their page number (page 2
  // gives 20 and 21), so a page skipped, repeated or out of order shows up in the joined list.
  const auto linked = [](int page) -> std::optional<Answer> {
    // Both arms are wrapped in json because a conditional expression needs one common type, and a
    // std::string and nullptr have none that would do here.
    json next = page < 3 ? json("/api/accounting/accounts/?page=" + std::to_string(page + 1)) : json(nullptr);
    return Answer{200, {{"results", json::array({{{"id", page * 10}}, {{"id", page * 10 + 1}}})}, {"links", {{"next", next}}}}};
  };
  // A bare list is one complete page. A "links" that is a text counts as no next page, so the walk
  // stops without an error. The walk sets page and page_size itself: 7 and 5 in the caller's query
  // go out as 1 and 100, while is_active is kept on every page. A 204 on page 2 leaves the ids of
  // page 1 as the result.
  const std::vector<Case> cases{
      {"bare list", [](int) { return Answer{200, json::array({{{"id", 1}}, {{"id", 2}}})}; }, json::object(), {1, 2},
       {{"page=1", "page_size=100"}}},
      {"three linked pages", linked, json::object(), {10, 11, 20, 21, 30, 31},
       {{"page=1", "page_size=100"}, {"page=2", "page_size=100"}, {"page=3", "page_size=100"}}},
      {"a top-level next", [](int page) {
         // "/p2" only signals that more follows. The second request still goes to the accounts
         // path with page=2, so the walk counts pages itself and does not request the text it was
         // given.
         return Answer{200, {{"results", json::array({{{"id", page * 5}}})}, {"next", page < 2 ? json("/p2") : json(nullptr)}}};
       },
       json::object(), {5, 10}, {{"page=1", "page_size=100"}, {"page=2", "page_size=100"}}},
      {"links that are no object", [](int) { return Answer{200, {{"results", json::array({{{"id", 6}}})}, {"links", "next"}}}; },
       json::object(), {6}, {{"page=1", "page_size=100"}}},
      {"query already holding page", linked, json{{"page", 7}, {"page_size", 5}, {"is_active", true}}, {10, 11, 20, 21, 30, 31},
       {{"is_active=true", "page=1", "page_size=100"},
        {"is_active=true", "page=2", "page_size=100"},
        {"is_active=true", "page=3", "page_size=100"}}},
      {"a page answered 204 ends the walk",
       [&linked](int page) { return page == 2 ? std::optional(Answer{204, nullptr}) : linked(page); }, json::object(),
       {10, 11}, {{"page=1", "page_size=100"}, {"page=2", "page_size=100"}}},
  };
  for (const auto& c : cases) {
    // The server keeps the requests of earlier cases, so their number is taken first and that many
    // are dropped from the front before the comparison below.
    const std::size_t before = server.requestsTo("/api/accounting/accounts/").size();
    script([&c](const httplib::Request& request) -> std::optional<Answer> {
      // A request without a page reads as page 0, for which the linked answer gives ids 0 and 1. A
      // missing parameter thus fails the comparison instead of passing for page 1.
      return c.pages(request.has_param("page") ? std::stoi(request.get_param_value("page")) : 0);
    });
    const auto items = loop.await(repository._fetchAll("/api/accounting/accounts/", c.query));
    std::vector<std::int64_t> ids;
    // An item without an id becomes -1, which no case expects, so the mismatch is reported under
    // the case's name.
    for (const auto& item : items) ids.push_back(item.value("id", -1));
    EXPECT_EQ(ids, c.ids) << c.name;
    auto queries = queriesTo("/api/accounting/accounts/");
    queries.erase(queries.begin(), queries.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(queries, c.queries) << c.name;
  }
}

// One stray item fails the whole call; the good account beside it is not returned on its own. The
// monthly trend treats a stray item differently and skips it.
TEST_F(AccountingRepositoryTest, ListItemThatIsNoObjectFailsTheList) {
  answer("GET", "/api/accounting/bank-accounts/", 200, json::array({{{"id", 1}}, 5}));
  EXPECT_EQ(failureOf(repository.getBankAccounts()), "The server returned an invalid response. Please try again.");
}

TEST_F(AccountingRepositoryTest, StatusesEachCallAccepts) {
  // An id and a status are enough for an entry to be read, so the journal cases below turn on the
  // status code and not on missing fields.
  const json entry{{"id", 4}, {"status", "posted"}};
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    int status;
    json body;
    std::function<async::Task<void>()> call;
    std::string failure;  // empty: the call succeeds
  };
  // The lambdas below are coroutines, and a coroutine reaches its captures through the closure
  // object, not through a copy. The closures therefore live in the cases, which outlast each
  // awaited call; a temporary lambda could be destroyed while its coroutine still needs r.
  auto& r = repository;
  // An action may be answered 204, but creating a journal entry may not: without the entry in the
  // answer the caller cannot tell what was stored, so the failure asks for a look at the list
  // before a second try. A refusal shows the server's own words, taken from "detail" in one case
  // and from "error" in another.
  const std::vector<Case> cases{
      {"journal action 200", "POST", "/api/accounting/journal-entries/4/post/", 200, entry,
       [&r]() -> async::Task<void> { co_await r.journalAction(4, "post", "k"); }, ""},
      {"journal action 201", "POST", "/api/accounting/journal-entries/4/reverse/", 201, entry,
       [&r]() -> async::Task<void> { co_await r.journalAction(4, "reverse", "k"); }, ""},
      {"journal action 204", "POST", "/api/accounting/journal-entries/4/post/", 204, nullptr,
       [&r]() -> async::Task<void> { co_await r.journalAction(4, "post", "k"); }, ""},
      {"journal action refused", "POST", "/api/accounting/journal-entries/4/post/", 400,
       {{"detail", "The period is locked."}}, [&r]() -> async::Task<void> { co_await r.journalAction(4, "post", "k"); },
       "The period is locked."},
      {"create journal 200", "POST", "/api/accounting/journal-entries/", 200, entry,
       [&r]() -> async::Task<void> { json body{{"memo", "m"}}; co_await r.createJournalEntry(std::move(body), "k"); }, ""},
      {"create journal 204", "POST", "/api/accounting/journal-entries/", 204, nullptr,
       [&r]() -> async::Task<void> { json body{{"memo", "m"}}; co_await r.createJournalEntry(std::move(body), "k"); },
       "It may have been recorded - check the list before trying again"},
      {"create account 201", "POST", "/api/accounting/accounts/", 201, {{"id", 1}},
       [&r]() -> async::Task<void> { json body{{"name", "Cash"}}; co_await r.createAccount(std::move(body), "k"); }, ""},
      {"create account 200", "POST", "/api/accounting/accounts/", 200, {{"id", 1}},
       [&r]() -> async::Task<void> { json body{{"name", "Cash"}}; co_await r.createAccount(std::move(body), "k"); }, ""},
      {"account switch 201", "PATCH", "/api/accounting/accounts/3/", 201, {{"id", 3}},
       [&r]() -> async::Task<void> { co_await r.setAccountActive(3, false, "k"); }, ""},
      {"close period 204", "POST", "/api/accounting/periods/2/close/", 204, nullptr,
       [&r]() -> async::Task<void> { co_await r.periodAction(2, "close", "k"); }, ""},
      {"lock period 201", "POST", "/api/accounting/periods/2/lock/", 201, {{"id", 2}},
       [&r]() -> async::Task<void> { co_await r.periodAction(2, "lock", "k"); }, ""},
      {"reopen period 200", "POST", "/api/accounting/periods/2/reopen/", 200, {{"id", 2}},
       [&r]() -> async::Task<void> { co_await r.periodAction(2, "reopen", "k"); }, ""},
      {"create period 200", "POST", "/api/accounting/periods/", 200, {{"id", 2}},
       [&r]() -> async::Task<void> { json body{{"name", "2025"}}; co_await r.createPeriod(std::move(body), "k"); }, ""},
      {"create bank account 200", "POST", "/api/accounting/bank-accounts/", 200, {{"id", 2}},
       [&r]() -> async::Task<void> { json body{{"name", "Main"}}; co_await r.createBankAccount(std::move(body), "k"); }, ""},
      {"opening balance 204", "POST", "/api/accounting/opening-balances/", 204, nullptr,
       [&r]() -> async::Task<void> { co_await r.saveOpeningBalance(2, 3, 100, 0, "k"); }, ""},
      {"opening balance refused", "POST", "/api/accounting/opening-balances/", 400, {{"error", "Period closed"}},
       [&r]() -> async::Task<void> { co_await r.saveOpeningBalance(2, 3, 100, 0, "k"); }, "Period closed"},
      {"statement import 202", "POST", "/api/accounting/bank-statement-lines/import/", 202, {{"imported", 2}},
       [&r]() -> async::Task<void> { co_await r.importBankStatement(1, "a,b\n", "may.csv"); }, ""},
      {"retry posting failure", "POST", "/api/accounting/posting-failures/5/retry/", 200, json::object(),
       [&r]() -> async::Task<void> { co_await r.retryPostingFailure(5, "k"); }, ""},
  };
  for (const auto& c : cases) {
    // Several cases share a path, and each answer replaces the one before it, so a case has to
    // finish its call before the next one is set up.
    answer(c.method, c.path, c.status, c.body);
    // "(no failure)" is what failureOf gives for a call that ends without throwing, so success and
    // failure go through the same comparison.
    EXPECT_EQ(c.failure.empty() ? "(no failure)" : c.failure, failureOf(c.call())) << c.name;
  }
}

// A period action answered 204 carries no period: the period is read again from the list.
TEST_F(AccountingRepositoryTest, PeriodActionAnsweredWithoutABodyReadsThePeriodAgain) {
  answer("POST", "/api/accounting/periods/2/close/", 204, nullptr);
  // The wanted period is second in the list, so taking the first item instead of matching id 2
  // would fail the checks below.
  answer("GET", "/api/accounting/periods/", 200,
         {{"results", json::array({{{"id", 1}, {"status", "open"}}, {{"id", 2}, {"name", "2025"}, {"status", "closed"}}})}});
  const FinancialPeriod period = loop.await(repository.periodAction(2, "close", "k"));
  EXPECT_EQ(period.id, 2);
  EXPECT_EQ(period.name, "2025");
  EXPECT_EQ(period.status, "closed");
  // The action has a path of its own, so this counts only the list read: one page, as the answer
  // names no next.
  EXPECT_EQ(server.requestsTo("/api/accounting/periods/").size(), 1u);
}

// A read that is answered with a success status other than 200 gives its default and leaves the
// body unread, while an error status still throws.
TEST_F(AccountingRepositoryTest, ReadsGiveDefaultsForOddAnswers) {
  answer("GET", "/api/accounting/journal-entries/", 203, json::array({{{"id", 1}}}));
  EXPECT_TRUE(loop.await(repository.getJournalEntries(1, "", "all")).empty());
  answer("GET", "/api/accounting/journal-entries/dashboard/", 203, {{"total_entries", 9}});
  // The body says 9, and the 0 shows that it was not used.
  EXPECT_EQ(loop.await(repository.getDashboard()).totalEntries, 0);
  answer("GET", "/api/accounting/reports/balance-sheet/", 203, {{"summary", {{"is_balanced", false}}}});
  // The default of isBalanced is true, so the false in the body would show if a 203 were read.
  EXPECT_TRUE(loop.await(repository.getBalanceSheet(day(2025, 5, 31))).isBalanced);
  answer("GET", "/api/accounting/reports/monthly-trend/", 200, {{"months", "none"}});
  EXPECT_TRUE(loop.await(repository.getMonthlyTrend()).empty());
  // The number 3 is skipped and the object kept, which leaves one month. A "months" that is no
  // list at all, as in the step before, gives an empty trend.
  answer("GET", "/api/accounting/reports/monthly-trend/", 200, {{"months", json::array({{{"income", 5}}, 3})}});
  EXPECT_EQ(loop.await(repository.getMonthlyTrend()).size(), 1u);
  answer("GET", "/api/accounting/reports/trial-balance/", 500, {{"detail", "Server down"}});
  EXPECT_EQ(failureOf(repository.getTrialBalanceSummary()), "Server down");
}

// A statement, ledger, report or budget report answered 200 with something other than its object is the read's
// error, never a page of zero balances that the user would take for the books.
TEST_F(AccountingRepositoryTest, FiguresAnsweredWithoutTheirObjectFailAsAnInvalidAnswer) {
  const Timestamp may = day(2025, 5, 1);
  const Timestamp mayEnd = day(2025, 5, 31);
  struct Case {
    const char* name;
    const char* path;
    std::function<async::Task<void>()> call;
  };
  const std::string kInvalid = "The server returned an invalid response. Please try again.";
  auto& r = repository;
  // The balance sheet and the monthly trend are here as well as in the test of defaults. What
  // counts is the status: at 200 the body must be an object, while a 203 falls back to defaults
  // without looking at it.
  const std::vector<Case> cases{
      {"party statement", "/api/accounting/reports/statement/",
       [&]() -> async::Task<void> { co_await r.getPartyStatement("customer", 4, may, mayEnd); }},
      {"account ledger", "/api/accounting/accounts/2/ledger/", [&]() -> async::Task<void> { co_await r.getAccountLedger(2, may, mayEnd); }},
      {"profit and loss", "/api/accounting/reports/profit-loss/", [&]() -> async::Task<void> { co_await r.getProfitLossReport(may, mayEnd); }},
      {"balance sheet", "/api/accounting/reports/balance-sheet/", [&]() -> async::Task<void> { co_await r.getBalanceSheet(mayEnd); }},
      {"receivables", "/api/accounting/reports/receivables-aging/", [&]() -> async::Task<void> { co_await r.getAging(mayEnd, true); }},
      {"cash flow", "/api/accounting/reports/cash-flow/", [&]() -> async::Task<void> { co_await r.getCashFlow(may, mayEnd); }},
      {"monthly trend", "/api/accounting/reports/monthly-trend/", [&r]() -> async::Task<void> { co_await r.getMonthlyTrend(); }},
      {"budget versus actual", "/api/accounting/budget-plans/7/report/",
       [&r]() -> async::Task<void> { co_await r.getBudgetVsActual(7); }},
  };
  // The three bodies fail at different points: a list and a null are valid JSON of the wrong kind,
  // while the page is no JSON at all. All of them must end in the same sentence, so that no parser
  // message reaches the user.
  for (const auto& c : cases) {
    answer("GET", c.path, 200, json::array({1}));
    EXPECT_EQ(failureOf(c.call()), kInvalid) << c.name << " answered a list";
    answer("GET", c.path, 200, nullptr);
    EXPECT_EQ(failureOf(c.call()), kInvalid) << c.name << " answered null";
    answerBytes("GET", c.path, "<html>down</html>", "text/html");
    EXPECT_EQ(failureOf(c.call()), kInvalid) << c.name << " answered a page";
  }
}

// A list of the books answered 200 with a page of html, a text or nothing is the read's error: shown as no
// periods or no journals, it would invite a second period or entry the server already holds.
TEST_F(AccountingRepositoryTest, ListsAnsweredWithoutAListFailAsAnInvalidAnswer) {
  const std::string kInvalid = "The server returned an invalid response. Please try again.";
  struct Case {
    const char* name;
    const char* path;
    std::function<async::Task<void>()> call;
  };
  auto& r = repository;
  // The arguments matter little here, as the body decides the outcome. The journal is asked for
  // with a blank search and "all", which add no filter to the query.
  const std::vector<Case> cases{
      {"periods", "/api/accounting/periods/", [&r]() -> async::Task<void> { co_await r.getPeriods(); }},
      {"journal", "/api/accounting/journal-entries/", [&r]() -> async::Task<void> { co_await r.getJournalEntries(1, "", "all"); }},
      {"accounts", "/api/accounting/accounts/", [&r]() -> async::Task<void> { co_await r.getAccounts(); }},
      {"reconciliations", "/api/accounting/bank-reconciliations/", [&r]() -> async::Task<void> { co_await r.getBankReconciliations(); }},
      {"statement lines", "/api/accounting/bank-statement-lines/", [&r]() -> async::Task<void> { co_await r.getStatementLines(4); }},
  };
  for (const auto& c : cases) {
    answerBytes("GET", c.path, "<html>down</html>", "text/html");
    EXPECT_EQ(failureOf(c.call()), kInvalid) << c.name << " answered a page";
    // This goes out as a JSON text and parses without error, so only a check of its kind can
    // refuse it.
    answer("GET", c.path, 200, "ok");
    EXPECT_EQ(failureOf(c.call()), kInvalid) << c.name << " answered a text";
    answer("GET", c.path, 200, nullptr);
    EXPECT_EQ(failureOf(c.call()), kInvalid) << c.name << " answered null";
    // An empty list is a list.
    answer("GET", c.path, 200, json::array());
    EXPECT_EQ(failureOf(c.call()), "(no failure)") << c.name << " answered an empty list";
  }
}

TEST_F(AccountingRepositoryTest, QueriesAndBodiesCarryTheirValues) {
  answer("GET", "/api/accounting/journal-entries/", 200, json::array());
  // A search of blanks is trimmed to nothing and then left out, as is the status "all"; neither
  // goes out as an empty filter. The journal asks for one page of 20, unlike the walk with its
  // pages of 100.
  loop.await(repository.getJournalEntries(2, "   ", "all"));
  loop.await(repository.getJournalEntries(1, "  rent ", "posted"));
  EXPECT_EQ(queriesTo("/api/accounting/journal-entries/"),
            (std::vector<std::vector<std::string>>{{"page=2", "page_size=20"},
                                                   {"page=1", "page_size=20", "search=rent", "status=posted"}}));

  loop.await(repository.getAccounts());
  // Without the flag the parameter is absent, not "is_active=false", which would ask for inactive
  // accounts only.
  loop.await(repository.getAccounts(true));
  EXPECT_EQ(queriesTo("/api/accounting/accounts/"),
            (std::vector<std::vector<std::string>>{{"page=1", "page_size=100"},
                                                   {"is_active=true", "page=1", "page_size=100"}}));

  loop.await(repository.getProfitLossReport(day(2025, 5, 1), day(2025, 5, 31)));
  EXPECT_EQ(queriesTo("/api/accounting/reports/profit-loss/"),
            (std::vector<std::vector<std::string>>{{"end_date=2025-05-31", "start_date=2025-05-01"}}));

  // Ids go out as numbers, but amounts go out as text with two decimals: 100 becomes "100.00", 0
  // becomes "0.00" and -1234.5 keeps its sign as "-1234.50".
  loop.await(repository.saveOpeningBalance(2, 3, 100, 0, "k"));
  loop.await(repository.createBankReconciliation(1, "2025-05-31", -1234.5, "k"));
  loop.await(repository.postOpeningBalances(2, true, "k"));
  // The bodies are compared as parsed JSON, so the order of keys and the spacing do not matter,
  // but an extra or missing key does.
  EXPECT_EQ(json::parse(server.requestsTo("/api/accounting/opening-balances/").back().body),
            (json{{"period", 2}, {"account", 3}, {"debit", "100.00"}, {"credit", "0.00"}}));
  EXPECT_EQ(json::parse(server.requestsTo("/api/accounting/bank-reconciliations/").back().body),
            (json{{"bank_account", 1}, {"statement_date", "2025-05-31"}, {"statement_balance", "-1234.50"}}));
  EXPECT_EQ(json::parse(server.requestsTo("/api/accounting/opening-balances/post/").back().body),
            (json{{"period", 2}, {"balance_to_equity", true}}));

  // "matched" arrives as the text "1" and must still be read as the number 1.
  answer("POST", "/api/accounting/bank-statement-lines/import/", 201,
         {{"imported", 2}, {"duplicates", 1}, {"matched", "1"}, {"problems", json::array({"Row 4: no amount"})}});
  const auto result = loop.await(repository.importBankStatement(6, "date,amount\n2025-05-01,10\n", "may.csv"));
  EXPECT_EQ(result.imported, 2);
  EXPECT_EQ(result.matched, 1);
  EXPECT_EQ(result.problems, std::vector<std::string>{"Row 4: no amount"});
  const auto upload = server.requestsTo("/api/accounting/bank-statement-lines/import/").back();
  // An ASSERT ends the test here, because the lines below index both parts and would read past the
  // end if one were missing.
  ASSERT_EQ(upload.files.size(), 2u);
  EXPECT_EQ(upload.files[0].name, "bank_account");
  // Form parts hold text, so the account id 6 arrives as "6".
  EXPECT_EQ(upload.files[0].content, "6");
  EXPECT_EQ(upload.files[1].name, "file");
  EXPECT_EQ(upload.files[1].filename, "may.csv");
  // The file must arrive unchanged, down to its last line break.
  EXPECT_EQ(upload.files[1].content, "date,amount\n2025-05-01,10\n");
}

TEST_F(AccountingRepositoryTest, ExportGivesOnlyASpreadsheet) {
  // The sheet is longer than its four leading bytes on purpose: the case "four bytes only" shows
  // that those bytes with nothing after them are refused.
  const std::string sheet = std::string("PK\x03\x04", 4) + "rest of the workbook";
  const std::string xlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  struct Case {
    const char* name;
    Answer answer;
    std::string failure;  // empty: the bytes come back
  };
  // Only a 200 whose bytes pass the signature check is returned; the same good bytes at 202 fail.
  // For a refusal, "error" is preferred to "detail", and when neither can be read, as with the
  // cut-off JSON at 502, the sentence falls back to the status number.
  const std::vector<Case> cases{
      {"spreadsheet", {200, nullptr, sheet, xlsx}, ""},
      {"JSON at 200", {200, {{"ok", true}}}, "Could not export the books (200)."},
      {"JSON error at 200", {200, {{"error", "Nothing to export"}, {"detail", "unused"}}}, "Nothing to export"},
      {"detail at 404", {404, {{"detail", "No books for this business"}}}, "No books for this business"},
      {"four bytes only", {200, nullptr, std::string("PK\x03\x04", 4), xlsx}, "Could not export the books (200)."},
      {"spreadsheet at 202", {202, nullptr, sheet, xlsx}, "Could not export the books (202)."},
      {"plain text at 500", {500, nullptr, "PK but broken", "text/plain"}, "Could not export the books (500)."},
      {"broken JSON at 502", {502, nullptr, "{\"detail\":", "application/json"}, "Could not export the books (502)."},
  };
  for (const auto& c : cases) {
    script([&c](const httplib::Request&) { return std::optional(c.answer); });
    if (c.failure.empty()) {
      EXPECT_EQ(loop.await(repository.exportBooks(day(2025, 1, 1), day(2025, 12, 31))), sheet) << c.name;
    } else {
      EXPECT_EQ(failureOf(repository.exportBooks(day(2025, 1, 1), day(2025, 12, 31))), c.failure) << c.name;
    }
  }
  EXPECT_EQ(queriesTo("/api/accounting/reports/books-export/").back(),
            (std::vector<std::string>{"end_date=2025-12-31", "start_date=2025-01-01"}));
}

// These checks catch the exception by type instead of using failureOf, because the difference is a
// value on the exception and not just part of its text.
TEST_F(AccountingRepositoryTest, RefusedReconciliationNamesTheDifference) {
  const std::string path = "/api/accounting/bank-reconciliations/7/complete/";
  // The difference comes as text and is read as 12.5. It also takes precedence over "detail",
  // whose sentence does not appear in the message.
  answer("POST", path, 400, {{"difference", "12.5"}, {"detail", "The balances differ."}});
  try {
    loop.await(repository.completeBankReconciliation(7, "complete-7"));
    // Reached only when the call returns normally; without it a completion that wrongly succeeds
    // would pass unnoticed.
    ADD_FAILURE() << "the completion did not fail";
  } catch (const ReconciliationDifferenceException& error) {
    EXPECT_DOUBLE_EQ(error.difference(), 12.5);
    EXPECT_STREQ(error.what(), "The statement and the ledger differ by 12.5.");
  }
  // A difference that is no number still gives the exception for differences, with 0 as its value,
  // so the caller can tell this refusal from others by the key alone.
  answer("POST", path, 400, {{"difference", "a lot"}});
  try {
    loop.await(repository.completeBankReconciliation(7, "complete-7"));
    ADD_FAILURE() << "the completion did not fail";
  } catch (const ReconciliationDifferenceException& error) {
    EXPECT_EQ(error.difference(), 0);
  }
  answer("POST", path, 400, {{"detail", "Already completed."}});
  try {
    loop.await(repository.completeBankReconciliation(7, "complete-7"));
    ADD_FAILURE() << "the completion did not fail";
  } catch (const ReconciliationDifferenceException&) {
    ADD_FAILURE() << "a refusal without a difference";
  } catch (const ApiException& error) {
    EXPECT_STREQ(error.what(), "Already completed.");
  }
  answer("POST", path, 200, json::object());
  loop.await(repository.completeBankReconciliation(7, "accept-7", true));
  EXPECT_EQ(json::parse(server.requestsTo(path).back().body), (json{{"accept_difference", true}}));
  // The first request of this test left out the last argument, and the body still carries an
  // explicit false. Accepting a difference thus takes a deliberate true, as in the last request.
  EXPECT_EQ(json::parse(server.requestsTo(path).front().body), (json{{"accept_difference", false}}));
}

}  // namespace
