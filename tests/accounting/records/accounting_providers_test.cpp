// The accounting providers: the journal list's pages, stale answers, failures, filters and the restart
// after a business switch (scripted server on virtual time); every provider loading again for a new
// business and the dashboard after change notices; report keys by calendar day against the loopback server.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_service.hpp"
#include "providers/accounting_providers.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using namespace std::chrono_literals;

constexpr const char* kJournal = "/api/accounting/journal-entries/";

// The rows get consecutive ids, so a test can tell which page a row came from: entries(21, 20)
// holds ids 21 to 40. The body carries no total and no link to a next page, which leaves the row
// count as the only sign of the list's end. A count of 0 gives an empty "results" list, not a
// missing one.
json entries(int firstId, int count) {
  json rows = json::array();
  for (int i = 0; i < count; ++i) rows.push_back({{"id", firstId + i}, {"status", "posted"}});
  return {{"results", rows}};
}

std::vector<std::int64_t> idsOf(const JournalEntriesState& state) {
  std::vector<std::int64_t> ids;
  for (const auto& entry : state.entries) ids.push_back(entry.id);
  return ids;
}

// Builds the ids that `entries` with the same arguments puts in its rows, so an expected list such
// as range(1, 40) covers pages 1 and 2 in order.
std::vector<std::int64_t> range(int first, int count) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < count; ++i) ids.push_back(first + i);
  return ids;
}

// The hours are added to local midnight, so the calendar day is that of the machine's own time
// zone, whatever that zone is.
Timestamp at(int year, unsigned month, unsigned day, int hour) {
  return localMidnight(Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}) +
         std::chrono::hours(hour);
}

// Only the change of the epoch matters, not its value: providers that depend on it drop what they
// hold and load again. The step goes through the notifier, so it can be repeated, as the two
// rounds of the provider test do.
void raiseTenantEpoch(state::Container& container) {
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
}

// Signs in and marks the server reachable before a test can read the list, because the first read
// already sends a request. The container belongs to this class, so it is destroyed before the
// members of the base fixture that its providers work with.
class JournalEntriesTest : public ServicesTest {
 protected:
  JournalEntriesTest() {
    signIn();
    connectivity().markReachable();
  }

  // Reading the state is not passive: the first read builds the provider and starts loading page
  // 1. Tests therefore script the server's answers before they call this, `notifier` or `settle`.
  const JournalEntriesState& journal() { return container.read(journalEntriesProvider); }
  JournalEntriesNotifier& notifier() { return container.read(journalEntriesProvider.notifier()); }
  // The query of each journal request, by key.
  std::vector<std::map<std::string, std::string>> journalQueries() const {
    // Each query becomes a sorted map, so comparisons don't depend on the order in which
    // parameters were sent, and an unexpected extra parameter makes them fail. A parameter without
    // a value reads as empty text.
    std::vector<std::map<std::string, std::string>> queries;
    for (const auto& request : http->requestsTo(kJournal)) {
      std::map<std::string, std::string> query;
      for (const auto& [key, value] : request.query) query[key] = value.value_or("");
      queries.push_back(std::move(query));
    }
    return queries;
  }
  // Brings the list to rest after its first read, an invalidation or a business switch. The ten
  // virtual seconds outlast every delay scripted in these tests (3 s at most), so late answers to
  // older requests arrive here too.
  void settle() {
    // This read must come before the clock moves: it starts the pending first page, which gives
    // the loop something to run.
    journal();
    loop.advance(10s);
    loop.runUntil([&] { return !journal().isLoading; });
  }

  state::Container container;
};

// Each row scripts its pages, loads the first and then calls `load` a set number of times. In the
// last row, pages 1 and 2 are full, so page 3 is asked for and comes back empty. That ends the
// list, and the third `load` sends nothing: three requests in all.
TEST_F(JournalEntriesTest, PagesOfTwentyAndWhenAnotherPageMayExist) {
  struct Case {
    const char* name;
    std::vector<int> pageSizes;  // the server's answer to pages 1, 2, …
    int loads;                   // `load()` calls after the first page
    int requests;
    bool hasMore;
    // The page to ask for next, not the last one loaded. It moves on even after a short or empty
    // page: three answered pages leave it at 4.
    int currentPage;
  };
  const std::vector<Case> cases{
      {"a full first page", {20}, 0, 1, true, 2},
      {"a short first page ends the list", {19}, 2, 1, false, 2},
      {"a full last page costs one empty page", {20, 20, 0}, 3, 3, false, 4},
  };
  for (const auto& c : cases) {
    // The request log is shared by all rows of the table, while the container is new for each.
    // Without the clearing, the counts would include the requests of earlier rows.
    http->clearRequests();
    state::Container local;
    // Counts the rows scripted so far, so ids run on across pages: sizes 20, 20 and 0 give ids
    // from 1, from 21 and then none. At the end it is also the number of rows expected in the
    // state.
    int total = 0;
    for (std::size_t page = 0; page < c.pageSizes.size(); ++page) {
      http->on(Method::get, kJournal, {{"page", std::to_string(page + 1)}})
          .reply(200, entries(total + 1, c.pageSizes[page]));
      total += c.pageSizes[page];
    }
    // Fetching the notifier builds the provider, which starts page 1 by itself; no `load` call is
    // needed for it.
    auto& notifier = local.read(journalEntriesProvider.notifier());
    loop.runUntil([&] { return !local.read(journalEntriesProvider).isLoading; });
    for (int i = 0; i < c.loads; ++i) loop.await(notifier.load());
    const auto& state = local.read(journalEntriesProvider);
    EXPECT_EQ(idsOf(state), range(1, total)) << c.name;
    EXPECT_EQ(http->requestsTo(kJournal).size(), std::size_t(c.requests)) << c.name;
    EXPECT_EQ(state.hasMore, c.hasMore) << c.name;
    EXPECT_EQ(state.currentPage, c.currentPage) << c.name;
    EXPECT_FALSE(state.error) << c.name;
  }
  // The log holds only the last row's requests by now. The whole map is compared, so an unfiltered
  // list must send neither "status" nor "search".
  const auto first = journalQueries().front();
  EXPECT_EQ(first, (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}}));
}

// Two answers cross here. Page 3 is due after 3 s and the refreshed page 1 after 1 s, so the older
// request would answer last. Its rows 41 to 60 must not be added to the refreshed list.
TEST_F(JournalEntriesTest, ARefreshWhilePageThreeLoadsDropsThatPage) {
  http->on(Method::get, kJournal, {{"page", "1"}}).reply(200, entries(1, 20));
  http->on(Method::get, kJournal, {{"page", "2"}}).reply(200, entries(21, 20));
  settle();
  loop.await(notifier().load());
  http->on(Method::get, kJournal, {{"page", "3"}}).reply(200, entries(41, 20)).after(3s);
  // This replaces the answer scripted for page 1 above. Ids from 1001 make the refreshed rows
  // distinguishable from those of the first load.
  http->on(Method::get, kJournal, {{"page", "1"}}).reply(200, entries(1001, 20)).after(1s);

  auto pageThree = notifier().load();
  // Sends the page 3 request without moving the virtual clock, so it is still waiting for its
  // answer when the next calls are made.
  loop.runUntilIdle();
  // A next page is refused while a request runs.
  loop.await(notifier().load());
  EXPECT_EQ(http->requestsTo(kJournal).size(), 3u);
  // Unlike a plain `load`, a refresh is accepted while another request runs.
  auto refresh = notifier().load(true);
  loop.advance(5s);
  loop.await(refresh);
  // The overtaken task must still finish. Awaiting it before the checks makes sure that it can
  // change nothing afterwards.
  loop.await(pageThree);

  EXPECT_EQ(idsOf(journal()), range(1001, 20));
  // Page 1 was the last page that counted, so page 2 is next. Had the late page 3 been taken in as
  // well, this number and the rows would both be off.
  EXPECT_EQ(journal().currentPage, 2);
  EXPECT_TRUE(journal().hasMore);
  EXPECT_FALSE(journal().isLoading);
}

// The guard against parallel requests also covers the load that the provider starts itself. A
// second request for page 1 would show in the count, and rows added twice would show in the ids.
TEST_F(JournalEntriesTest, ALoadWithoutRefreshDuringTheFirstPageDoesNothing) {
  http->on(Method::get, kJournal, {{"page", "1"}}).reply(200, entries(1, 20)).after(2s);
  notifier();
  loop.runUntilIdle();
  // Makes sure the first page is really in flight; otherwise the `load` below would be an ordinary
  // request for page 2.
  ASSERT_TRUE(journal().isLoading);
  loop.await(notifier().load());
  settle();
  EXPECT_EQ(http->requestsTo(kJournal).size(), 1u);
  EXPECT_EQ(idsOf(journal()), range(1, 20));
}

// A failed next page leaves the rows, the page number and `hasMore` as they were, so calling
// `load` again is the retry. Pages 1 and 2 give ids 1 to 40, page 3 fails, and the second attempt
// adds 41 to 45.
TEST_F(JournalEntriesTest, AFailedPageKeepsWhatWasLoadedAndIsAskedForAgain) {
  http->on(Method::get, kJournal, {{"page", "1"}}).reply(200, entries(1, 20));
  http->on(Method::get, kJournal, {{"page", "2"}}).reply(200, entries(21, 20));
  http->on(Method::get, kJournal, {{"page", "3"}}).reply(400, {{"detail", "The ledger is being rebuilt."}});
  settle();
  loop.await(notifier().load());
  loop.await(notifier().load());
  EXPECT_EQ(idsOf(journal()), range(1, 40));
  EXPECT_EQ(journal().currentPage, 3);
  EXPECT_TRUE(journal().hasMore);
  // The message shown is the "detail" text of the server's answer.
  EXPECT_EQ(journal().error, "The ledger is being rebuilt.");

  http->on(Method::get, kJournal, {{"page", "3"}}).reply(200, entries(41, 5)).after(1s);
  auto again = notifier().load();
  loop.runUntilIdle();
  // The one second delay leaves room to look at the state during the retry: the old error goes
  // when the request starts, not when it succeeds.
  EXPECT_TRUE(journal().isLoading);
  EXPECT_FALSE(journal().error);
  loop.advance(2s);
  loop.await(again);
  EXPECT_EQ(idsOf(journal()), range(1, 45));
  // Five rows are fewer than the page size of twenty, so the list ends here.
  EXPECT_FALSE(journal().hasMore);
  EXPECT_EQ(journalQueries().back().at("page"), "3");
}

// Three rows are a short page, so the list has already ended when the filters change. A new filter
// must load all the same, since the end belonged to the former list.
TEST_F(JournalEntriesTest, FilterAndSearchLoadTheirFirstPageOnlyWhenTheyChange) {
  http->on(Method::get, kJournal).reply(200, entries(1, 3));
  settle();
  // "all" is the status the list starts with, and a search of blanks trims to the empty search it
  // already has. Neither is a change, so the count stays at one.
  loop.await(notifier().setStatus("all"));
  loop.await(notifier().setSearch("   "));
  EXPECT_EQ(http->requestsTo(kJournal).size(), 1u);

  loop.await(notifier().setStatus("posted"));
  // The text is trimmed before it is compared and sent: "  rent " loads the list for "rent", and
  // the same word without blanks then sends nothing.
  loop.await(notifier().setSearch("  rent "));
  loop.await(notifier().setSearch("rent"));
  EXPECT_EQ(journal().search, "rent");
  const auto queries = journalQueries();
  // The checks below index into the list, so a wrong count has to stop the test here.
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[1], (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}, {"status", "posted"}}));
  // Setting a search keeps the status chosen before, and both go out with page 1.
  EXPECT_EQ(queries[2], (std::map<std::string, std::string>{
                            {"page", "1"}, {"page_size", "20"}, {"search", "rent"}, {"status", "posted"}}));
}

// Another status or search whose first page fails shows the failure with no rows: those held are another list's.
TEST_F(JournalEntriesTest, AnotherFilterWhoseFirstPageFailsShowsNoRowsOfTheListBefore) {
  // The changes are stored as functions because each may start only after the failing answer has
  // been scripted inside the loop.
  const std::vector<std::pair<const char*, std::function<async::Task<void>()>>> changes{
      {"a status", [&] { return notifier().setStatus("draft"); }},
      {"a search", [&] { return notifier().setSearch("rent"); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // The round before left this path answering 400, so the good answer has to be scripted again
    // before the list starts over.
    http->on(Method::get, kJournal).reply(200, entries(1, 20));
    container.invalidate(journalEntriesProvider);
    settle();
    // Without rows from the former list, the check for an empty list below would pass for the
    // wrong reason.
    ASSERT_EQ(journal().entries.size(), 20u);
    http->on(Method::get, kJournal).reply(400, {{"detail", "The ledger is being rebuilt."}});
    loop.await(change());
    EXPECT_TRUE(journal().entries.empty()) << "the rows of the list before stand under the new one";
    EXPECT_EQ(journal().error, "The ledger is being rebuilt.");
  }
}

// The switch happens while page 2 of a filtered list is still on its way. The three sets of ids
// (from 1, from 500 and from 900) tell apart the old list, its late page and the new business's
// list.
TEST_F(JournalEntriesTest, ABusinessSwitchStartsAgainAtPageOneWithoutFilters) {
  http->on(Method::get, kJournal).reply(200, entries(1, 20));
  settle();
  loop.await(notifier().setStatus("draft"));
  loop.await(notifier().setSearch("rent"));
  // A full first page came back for each filter, so `hasMore` is true and this `load` really asks
  // for page 2. The delay keeps it open across the switch.
  http->on(Method::get, kJournal, {{"page", "2"}}).reply(200, entries(500, 20)).after(2s);
  auto stale = notifier().load();
  loop.runUntilIdle();

  raiseTenantEpoch(container);
  http->on(Method::get, kJournal).reply(200, entries(900, 2));
  settle();
  // The answer to the old page was due within the time that `settle` runs through. Its task has to
  // end without adding rows 500 to 519 to the new list.
  loop.await(stale);
  EXPECT_EQ(idsOf(journal()), range(900, 2));
  EXPECT_EQ(journal().status, "all");
  EXPECT_EQ(journal().search, "");
  EXPECT_EQ(journalQueries().back(), (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}}));
}

// ---- every provider ----

class AccountingProvidersTest : public ServicesTest {
 protected:
  AccountingProvidersTest() {
    signIn();
    connectivity().markReachable();
    // An object with an empty list: no rows for the lists, a report of zeros for the figures.
    for (const char* path : kPaths) http->on(Method::get, path).reply(200, {{"results", json::array()}});
    // This path returns one plan rather than a list, so it gets a body of its own instead of the
    // empty "results" used for the others.
    http->on(Method::get, "/api/accounting/budget-plans/7/")
        .reply(200, {{"id", 7}, {"start_date", "2025-01-01"}, {"end_date", "2025-12-31"}});
  }

  // The ids 3 and 7 inside the paths match the arguments used in the test's table. A provider
  // added there needs its path scripted here or in the constructor.
  static constexpr const char* kPaths[] = {
      "/api/accounting/journal-entries/dashboard/", "/api/accounting/reports/profit-loss/",
      "/api/accounting/reports/balance-sheet/",     "/api/accounting/reports/trial-balance/",
      "/api/accounting/reports/cash-flow/",         "/api/accounting/reports/cash-position/",
      "/api/accounting/reports/monthly-trend/",     "/api/accounting/reports/receivables-aging/",
      "/api/accounting/accounts/3/ledger/",         "/api/accounting/accounts/",
      "/api/accounting/periods/",                   "/api/accounting/opening-balances/",
      "/api/accounting/bank-accounts/",             "/api/accounting/bank-reconciliations/",
      "/api/accounting/bank-statement-lines/",      "/api/accounting/posting-failures/",
      "/api/accounting/budget-plans/",              "/api/accounting/budget-plans/7/report/",
  };

  // Runs the loop until the provider's future is ready, then awaits it so that a failed load
  // throws. The exception becomes a test failure that names the provider, and the remaining
  // providers are still tried.
  template <typename P>
  void load(const P& provider) {
    auto done = container.read(provider.future());
    loop.runUntil([&] { return done.ready(); });
    try {
      loop.await(done);
    } catch (const std::exception& error) {
      ADD_FAILURE() << provider.name() << ": " << error.what();
    }
  }

  state::Container container;
};

// The log is never cleared, so the expected count equals the round: one request after the first,
// two after the second. The arguments stay the same in both rounds, which leaves the raised epoch
// as the only cause of the second request.
TEST_F(AccountingProvidersTest, EveryProviderLoadsOnceAndAgainForANewBusiness) {
  const Timestamp start = at(2025, 3, 1, 0);
  const Timestamp end = at(2025, 3, 31, 0);
  const AccountingReportRequest period(start, end);
  struct Case {
    std::string path;
    std::function<void()> load;
  };
  const std::vector<Case> cases{
      {"/api/accounting/journal-entries/dashboard/", [&] { load(accountingDashboardProvider); }},
      {"/api/accounting/reports/profit-loss/", [&] { load(accountingProfitLossProvider(period)); }},
      {"/api/accounting/reports/balance-sheet/", [&] { load(accountingBalanceSheetProvider(end)); }},
      {"/api/accounting/reports/trial-balance/", [&] { load(accountingTrialBalanceProvider); }},
      {"/api/accounting/reports/cash-flow/", [&] { load(accountingCashFlowProvider(period)); }},
      {"/api/accounting/reports/cash-position/", [&] { load(accountingCashPositionProvider(period)); }},
      {"/api/accounting/reports/monthly-trend/", [&] { load(accountingMonthlyTrendProvider); }},
      {"/api/accounting/reports/receivables-aging/", [&] { load(accountingAgingProvider(AgingRequest{end, true})); }},
      {"/api/accounting/accounts/3/ledger/", [&] { load(accountingLedgerProvider(AccountLedgerRequest{3, end, start})); }},
      {"/api/accounting/periods/", [&] { load(financialPeriodsProvider); }},
      {"/api/accounting/opening-balances/", [&] { load(openingBalancesProvider(5)); }},
      {"/api/accounting/bank-accounts/", [&] { load(accountingBankAccountsProvider); }},
      {"/api/accounting/bank-reconciliations/", [&] { load(bankReconciliationsProvider); }},
      {"/api/accounting/bank-statement-lines/", [&] { load(bankStatementLinesProvider(4)); }},
      {"/api/accounting/posting-failures/", [&] { load(postingFailuresProvider); }},
      {"/api/accounting/budget-plans/", [&] { load(budgetPlansProvider); }},
      {"/api/accounting/budget-plans/7/", [&] { load(budgetPlanProvider(7)); }},
      {"/api/accounting/budget-plans/7/report/", [&] { load(budgetVsActualProvider(7)); }},
  };
  for (int round = 1; round <= 2; ++round) {
    for (const auto& c : cases) {
      c.load();
      c.load();  // kept: no second request
      // Paths are counted by exact match. The budget plan list must stand at 2 in round two,
      // although the longer paths for plan 7 were requested in round one.
      EXPECT_EQ(http->requestsTo(c.path).size(), std::size_t(round)) << c.path << " round " << round;
    }
    // The chart of accounts and the active accounts are two entries of one path.
    load(accountingChartProvider);
    load(accountingAccountsProvider);
    // Two requests a round, so 2 and then 4. The ledger's longer path under the same prefix is not
    // counted.
    EXPECT_EQ(http->requestsTo("/api/accounting/accounts/").size(), std::size_t(2 * round));
    raiseTenantEpoch(container);
  }
}

// Seven notices in a row may cost one reload, not seven: one request for the first load and one
// after the burst make 2.
TEST_F(AccountingProvidersTest, TheDashboardLoadsAgainOnceAfterABurstOfNotices) {
  constexpr const char* kDashboard = "/api/accounting/journal-entries/dashboard/";
  load(accountingDashboardProvider);
  // The subscription is held in a variable so that the dashboard has a listener until the test
  // ends.
  auto keep = container.listen(accountingDashboardProvider, [](const auto&) {});
  for (const char* type : {"order", "invoice", "payment", "expense", "goods_receipt", "purchase_payment", "journal_entry"}) {
    SyncService::instance().notifyDataChanged(type);
  }
  // The reload does not have to start with the notice itself; this second of virtual time lets the
  // burst settle into one.
  loop.advance(1s);
  load(accountingDashboardProvider);
  EXPECT_EQ(http->requestsTo(kDashboard).size(), 2u);
  // Not every kind of change concerns the dashboard. After a "product" notice the same wait passes
  // and the count stays at 2.
  SyncService::instance().notifyDataChanged("product");
  loop.advance(1s);
  load(accountingDashboardProvider);
  EXPECT_EQ(http->requestsTo(kDashboard).size(), 2u);
}

// ---- report keys against the loopback server ----

class AccountingReportKeysTest : public contract::ContractTest {
 protected:
  // Here a failed load is left to throw and ends the test, since the counts of later reads build
  // on the earlier ones.
  template <typename P>
  void load(const P& provider) {
    auto done = container.read(provider.future());
    loop.runUntil([&] { return done.ready(); });
    loop.await(done);
  }
  state::Container container;
};

// The expected counts add up per path, so the order of the rows matters. Period reports are keyed
// by calendar day: other hours on the same days send nothing, another end day does. The balance
// sheet is keyed by the exact time: 09:00 and 17:00 on 31 March are two entries, and 09:00 again
// finds the first.
TEST_F(AccountingReportKeysTest, ReportsShareAnEntryPerCalendarDayAndDatesPerInstant) {
  struct Case {
    const char* name;
    std::function<void()> read;
    std::string path;
    std::size_t requests;  // after this read
  };
  // Keeps the days fixed at 1 and 31 March and varies only the hours; march(23, 1) is still the
  // same key as march(8, 8).
  const auto march = [](int startHour, int endHour) {
    return AccountingReportRequest(at(2025, 3, 1, startHour), at(2025, 3, 31, endHour));
  };
  const std::vector<Case> cases{
      {"profit and loss", [&] { load(accountingProfitLossProvider(march(0, 0))); }, "/api/accounting/reports/profit-loss/", 1},
      {"the same days at other times", [&] { load(accountingProfitLossProvider(march(9, 17))); },
       "/api/accounting/reports/profit-loss/", 1},
      {"another end day", [&] { load(accountingProfitLossProvider(AccountingReportRequest(at(2025, 3, 1, 0), at(2025, 3, 30, 0)))); },
       "/api/accounting/reports/profit-loss/", 2},
      {"cash flow of the same days", [&] { load(accountingCashFlowProvider(march(8, 8))); }, "/api/accounting/reports/cash-flow/", 1},
      {"cash flow again", [&] { load(accountingCashFlowProvider(march(23, 1))); }, "/api/accounting/reports/cash-flow/", 1},
      {"balance sheet", [&] { load(accountingBalanceSheetProvider(at(2025, 3, 31, 9))); },
       "/api/accounting/reports/balance-sheet/", 1},
      {"balance sheet the same day later", [&] { load(accountingBalanceSheetProvider(at(2025, 3, 31, 17))); },
       "/api/accounting/reports/balance-sheet/", 2},
      {"balance sheet the first time again", [&] { load(accountingBalanceSheetProvider(at(2025, 3, 31, 9))); },
       "/api/accounting/reports/balance-sheet/", 2},
  };
  for (const auto& c : cases) {
    c.read();
    EXPECT_EQ(server.requestsTo(c.path).size(), c.requests) << c.name;
  }
}

}  // namespace
