// The expense list state: pages of 20, when another page may exist, late answers dropped after a refresh
// or a business switch, failures that keep the rows, the status filter (scripted server on virtual time);
// the asynchronous providers for a new business and the dashboard after change notices; and the expense
// and claim lists against the loopback server.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/services/sync_service.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/expense_farms_provider.hpp"
#include "providers/expenses_providers.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using namespace std::chrono_literals;

// Used both to script the answers and to count the requests.
constexpr const char* kExpenses = "/api/expenses/expenses/";
constexpr const char* kClaims = "/api/expenses/claims/";

// A list answer with consecutive ids and no other fields. The ids alone tell which page, status or
// business a row came from: rows(21, 20) holds 21 to 40.
json rows(int firstId, int count) {
  json list = json::array();
  for (int i = 0; i < count; ++i) list.push_back({{"id", firstId + i}});
  return {{"results", list}};
}

// Works for expenses and claims alike and keeps the order, so a row that is doubled, lost or out
// of place shows up in a comparison with range().
template <typename Records>
std::vector<std::int64_t> idsOf(const Records& records) {
  std::vector<std::int64_t> ids;
  for (const auto& record : records) ids.push_back(record.id);
  return ids;
}

// The ids that rows() with the same arguments puts into an answer.
std::vector<std::int64_t> range(int first, int count) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < count; ++i) ids.push_back(first + i);
  return ids;
}

// Signals a business switch to the providers. It adds one instead of setting a value, so each call
// is a change, even when repeated in one test.
void raiseTenantEpoch(state::Container& container) {
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
}

class ExpenseListsTest : public ServicesTest {
 protected:
  // Done before the list is first read, because that read already requests page 1.
  ExpenseListsTest() {
    signIn();
    connectivity().markReachable();
  }

  // The first call creates the list and starts page 1. After an epoch change a call is also what
  // brings up the new business's state.
  const ExpensesListState& list() { return container.read(expensesListProvider); }
  ExpensesListNotifier& notifier() { return container.read(expensesListProvider.notifier()); }
  // Expects at least one request to the path, since it takes the last one. A parameter without a
  // value becomes an empty text.
  std::map<std::string, std::string> lastQuery(const char* path) const {
    const auto sent = http->requestsTo(path);
    std::map<std::string, std::string> query;
    for (const auto& [key, value] : sent.back().query) query[key] = value.value_or("");
    return query;
  }
  // Reads the list first so that its loading has begun, then moves the virtual clock by 10 s, more
  // than any delay scripted here, and waits for the loading flag to drop.
  void settle() {
    list();
    loop.advance(10s);
    loop.runUntil([&] { return !list().isLoading; });
  }

  state::Container container;
};

TEST_F(ExpenseListsTest, PagesOfTwentyAndWhenAnotherPageMayExist) {
  struct Case {
    const char* name;
    const char* path;
    std::vector<int> pageSizes;  // the server's answer to pages 1, 2, …
    // Includes calls that must send nothing: after a page of 19 the two loads leave the count at
    // one request.
    int loads;                   // `load()` calls after the first page
    int requests;
    bool hasMore;
    // The page to ask for next, not the one last received. It moves on after a short page too: 20
    // rows and then 3 give 3, with hasMore false.
    int currentPage;
  };
  const std::vector<Case> cases{
      {"expenses: a full first page", kExpenses, {20}, 0, 1, true, 2},
      {"expenses: a short page ends the list until a refresh", kExpenses, {19}, 2, 1, false, 2},
      {"claims: a full page then a short one", kClaims, {20, 3}, 2, 2, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripted server is shared by the cases, so requests of the case before would spoil the
    // count.
    http->clearRequests();
    // A container of its own gives each case a list that starts from nothing.
    state::Container local;
    int total = 0;
    for (std::size_t page = 0; page < c.pageSizes.size(); ++page) {
      // The ids run on from page to page, so page 2 after 20 rows starts at 21 and the joined list
      // must equal range(1, total).
      http->on(Method::get, c.path, {{"page", std::to_string(page + 1)}}).reply(200, rows(total + 1, c.pageSizes[page]));
      total += c.pageSizes[page];
    }
    std::vector<std::int64_t> ids;
    bool hasMore = false;
    int currentPage = 0;
    // The two lists have different state types, so each branch copies out the three values checked
    // below.
    if (std::string(c.path) == kExpenses) {
      auto& holder = local.read(expensesListProvider.notifier());
      loop.runUntil([&] { return !local.read(expensesListProvider).isLoading; });
      // Awaited one at a time, because a next page is refused while another is loading.
      for (int i = 0; i < c.loads; ++i) loop.await(holder.load());
      const auto& state = local.read(expensesListProvider);
      ids = idsOf(state.expenses);
      hasMore = state.hasMore;
      currentPage = state.currentPage;
    } else {
      auto& holder = local.read(expenseClaimsProvider.notifier());
      loop.runUntil([&] { return !local.read(expenseClaimsProvider).isLoading; });
      for (int i = 0; i < c.loads; ++i) loop.await(holder.load());
      const auto& state = local.read(expenseClaimsProvider);
      ids = idsOf(state.claims);
      hasMore = state.hasMore;
      currentPage = state.currentPage;
    }
    EXPECT_EQ(ids, range(1, total));
    EXPECT_EQ(http->requestsTo(c.path).size(), std::size_t(c.requests));
    EXPECT_EQ(hasMore, c.hasMore);
    EXPECT_EQ(currentPage, c.currentPage);
    EXPECT_EQ(lastQuery(c.path).at("page_size"), "20");
  }
}

// Page 3 takes 3 s and the refresh 1 s, so the older request is answered last. Its rows must not
// be added to the refreshed list.
TEST_F(ExpenseListsTest, ARefreshWhilePageThreeLoadsKeepsOnlyPageOne) {
  http->on(Method::get, kExpenses, {{"page", "1"}}).reply(200, rows(1, 20));
  http->on(Method::get, kExpenses, {{"page", "2"}}).reply(200, rows(21, 20));
  settle();
  loop.await(notifier().load());
  http->on(Method::get, kExpenses, {{"page", "3"}}).reply(200, rows(41, 20)).after(3s);
  // Replaces the first answer for page 1; the new ids from 1001 show that the rows come from the
  // refresh.
  http->on(Method::get, kExpenses, {{"page", "1"}}).reply(200, rows(1001, 20)).after(1s);

  auto pageThree = notifier().load();
  // Lets the request for page 3 go out before the next calls, so that they really meet a load in
  // progress.
  loop.runUntilIdle();
  loop.await(notifier().load());  // a next page is refused while one runs
  EXPECT_EQ(http->requestsTo(kExpenses).size(), 3u);
  // Unlike a next page, a refresh is accepted while another load runs.
  auto refresh = notifier().load(true);
  // Long enough for both answers, so the late page 3 has arrived by the time the list is checked.
  loop.advance(5s);
  loop.await(refresh);
  loop.await(pageThree);

  EXPECT_EQ(idsOf(list().expenses), range(1001, 20));
  // The next page is 2 again: the dropped answer did not advance the count.
  EXPECT_EQ(list().currentPage, 2);
  EXPECT_FALSE(list().isLoading);
}

TEST_F(ExpenseListsTest, AFailedPageKeepsTheRowsAndTheNextLoadClearsTheError) {
  http->on(Method::get, kExpenses, {{"page", "1"}}).reply(200, rows(1, 20));
  http->on(Method::get, kExpenses, {{"page", "2"}}).reply(200, rows(21, 20));
  // The detail text of the error answer is what the list must show as its error.
  http->on(Method::get, kExpenses, {{"page", "3"}}).reply(400, {{"detail", "Reports are being rebuilt."}});
  settle();
  loop.await(notifier().load());
  loop.await(notifier().load());
  EXPECT_EQ(idsOf(list().expenses), range(1, 40));
  EXPECT_EQ(list().error, "Reports are being rebuilt.");
  EXPECT_FALSE(list().isLoading);
  // A failed page does not advance the count, so the next load asks for page 3 again and no rows
  // are skipped.
  EXPECT_EQ(list().currentPage, 3);

  http->on(Method::get, kExpenses, {{"page", "3"}}).reply(200, rows(41, 2));
  loop.await(notifier().load());
  // The 40 rows kept through the failure plus the two of the retried page, with none doubled.
  EXPECT_EQ(idsOf(list().expenses), range(1, 42));
  EXPECT_FALSE(list().error);
}

TEST_F(ExpenseListsTest, TheStatusFilterLoadsItsFirstPageOnlyWhenItChanges) {
  http->on(Method::get, kExpenses).reply(200, rows(1, 20));
  settle();
  loop.await(notifier().load());
  http->on(Method::get, kExpenses, {{"status", "approved"}}).reply(200, rows(500, 3));
  // "all" is already the filter, so the count stays at the two requests made for pages 1 and 2.
  loop.await(notifier().setStatus("all"));
  EXPECT_EQ(http->requestsTo(kExpenses).size(), 2u);
  loop.await(notifier().setStatus("approved"));
  // Choosing the same status again sends nothing either, which leaves one request for the change
  // itself.
  loop.await(notifier().setStatus("approved"));
  EXPECT_EQ(http->requestsTo(kExpenses).size(), 3u);
  // The page is back at 1 although page 3 was due under the old filter.
  EXPECT_EQ(lastQuery(kExpenses), (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}, {"status", "approved"}}));
  EXPECT_EQ(idsOf(list().expenses), range(500, 3));
  EXPECT_EQ(list().status, "approved");
}

// Another status whose first page fails shows the failure with no rows: those held are another status's.
TEST_F(ExpenseListsTest, AnotherStatusWhoseFirstPageFailsShowsNoRowsOfTheStatusBefore) {
  http->on(Method::get, kExpenses).reply(200, rows(1, 20));
  settle();
  // Without rows here, the empty list expected below would prove nothing.
  ASSERT_EQ(list().expenses.size(), 20u);
  http->on(Method::get, kExpenses, {{"status", "approved"}}).reply(400, {{"detail", "Reports are being rebuilt."}});
  loop.await(notifier().setStatus("approved"));
  // A later page that fails keeps the rows, because they belong to the status shown; here they do
  // not.
  EXPECT_TRUE(list().expenses.empty()) << "the rows of every status stand under \"approved\"";
  EXPECT_EQ(list().error, "Reports are being rebuilt.");
}

TEST_F(ExpenseListsTest, ABusinessSwitchStartsEmptyAtPageOneAndDropsTheOldAnswer) {
  http->on(Method::get, kExpenses).reply(200, rows(1, 20));
  settle();
  // Gives the old business a filter, so the test can see that the switch resets it to "all".
  loop.await(notifier().setStatus("paid"));
  http->on(Method::get, kExpenses, {{"page", "2"}}).reply(200, rows(300, 20)).after(2s);
  auto stale = notifier().load();
  // Sends the old business's page 2 before the switch; its answer is still 2 s away.
  loop.runUntilIdle();

  raiseTenantEpoch(container);
  http->on(Method::get, kExpenses).reply(200, rows(900, 2)).after(1s);
  // The new state is built on this read, which also starts its first page.
  list();
  loop.runUntilIdle();
  EXPECT_TRUE(list().expenses.empty());
  // The new answer is 1 s away, so this is the state in between: already empty, without the old
  // business's rows.
  EXPECT_TRUE(list().isLoading);
  EXPECT_EQ(list().status, "all");
  // Moves the clock past the old answer as well as the new one, so rows 300 to 319 had their
  // chance to slip in.
  settle();
  // The old call still completes even though its answer is dropped, so a caller waiting for it is
  // not left hanging.
  loop.await(stale);
  EXPECT_EQ(idsOf(list().expenses), range(900, 2));
  // The whole query is compared: under "all" there is no status parameter.
  EXPECT_EQ(lastQuery(kExpenses), (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}}));
}

// ---- the asynchronous providers ----

class ExpenseProvidersTest : public ServicesTest {
 protected:
  // Empty lists are enough, since these tests look at the requests and not at the records.
  ExpenseProvidersTest() {
    signIn();
    connectivity().markReachable();
    for (const char* path : {"/api/expenses/categories/", "/api/expenses/categories/active/", kExpenses}) {
      http->on(Method::get, path).reply(200, json::array());
    }
    http->on(Method::get, "/api/expenses/expenses/dashboard/").reply(200, {{"total_amount", 5}});
  }
  template <typename P>
  void load(const P& provider) {
    auto done = container.read(provider.future());
    loop.runUntil([&] { return done.ready(); });
    loop.await(done);
  }
  state::Container container;
};

TEST_F(ExpenseProvidersTest, EachLoadsOnceAndAgainForANewBusiness) {
  struct Case {
    std::string path;
    std::function<void()> load;
    // The complete query expected, so an extra parameter fails; the dashboard sends none.
    std::map<std::string, std::string> query;
  };
  const std::vector<Case> cases{
      {"/api/expenses/categories/active/", [&] { load(expenseCategoriesProvider); }, {{"page", "1"}, {"page_size", "100"}}},
      {"/api/expenses/categories/", [&] { load(allExpenseCategoriesProvider); }, {{"page", "1"}, {"page_size", "100"}}},
      {kExpenses, [&] { load(recentExpensesProvider); }, {{"page", "1"}, {"page_size", "5"}}},
      {"/api/expenses/expenses/dashboard/", [&] { load(expenseDashboardProvider); }, {}},
  };
  // Each provider is loaded twice per round, yet the count must equal the round: the second load
  // reuses the value, and the epoch raised at the end of round 1 causes exactly one more request.
  for (int round = 1; round <= 2; ++round) {
    for (const auto& c : cases) {
      c.load();
      c.load();
      // Also guards the back() call below, which needs at least one request.
      ASSERT_EQ(http->requestsTo(c.path).size(), std::size_t(round)) << c.path;
      const auto sent = http->requestsTo(c.path);
      std::map<std::string, std::string> query;
      for (const auto& [key, value] : sent.back().query) query[key] = value.value_or("");
      EXPECT_EQ(query, c.query) << c.path;
    }
    raiseTenantEpoch(container);
  }
}

TEST_F(ExpenseProvidersTest, TheDashboardLoadsAgainOnceAfterABurstOfExpenseNotices) {
  constexpr const char* kDashboard = "/api/expenses/expenses/dashboard/";
  load(expenseDashboardProvider);
  // Held to the end of the test, so the dashboard has a listener while the notices come in.
  auto keep = container.listen(expenseDashboardProvider, [](const auto&) {});
  for (int i = 0; i < 3; ++i) SyncService::instance().notifyDataChanged("expense");
  // Lets the time pass in which the three notices are gathered into one reload.
  loop.advance(1s);
  load(expenseDashboardProvider);
  // One request from the first load and one for the whole burst.
  EXPECT_EQ(http->requestsTo(kDashboard).size(), 2u);
  // A notice about another kind of record must not reload the dashboard, so the count stays at 2.
  SyncService::instance().notifyDataChanged("order");
  loop.advance(1s);
  load(expenseDashboardProvider);
  EXPECT_EQ(http->requestsTo(kDashboard).size(), 2u);
}

// ---- against the loopback server ----

class ExpenseListsLoopbackTest : public contract::ContractTest {
 protected:
  ExpenseListsLoopbackTest() {
    // Three full pages for every list; the page-3 answer of the expenses waits until it is let go.
    script([this](const httplib::Request& request) -> std::optional<contract::Answer> {
      const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
      // The schema header decides whose rows are sent, so the ids show whether a request carried
      // the right business.
      const bool beta = request.get_header_value("X-Tenant-Schema") == "beta";
      if (request.path == kExpenses && page == 3) {
        while (holdPageThree_.load()) std::this_thread::sleep_for(5ms);
      }
      // Each source gets its own range of ids. Page 1 of the claims for "beta" starts at 5000 +
      // 10000 + 1 = 15001, and page 1 of the expenses after the refresh at 100001.
      const int base = (beta ? 5000 : 0) + (request.path == kClaims ? 10000 : 0) + generation_.load() * 100000;
      return contract::Answer{200, rows(base + (page - 1) * 20 + 1, 20)};
    });
  }

  template <typename P>
  void settle(const P& provider) {
    container.read(provider);
    loop.runUntil([&] { return !container.read(provider).isLoading; });
  }

  state::Container container;
  // Atomic because the test changes it while the server's handler reads it; the same holds for the
  // counter below.
  std::atomic<bool> holdPageThree_{false};
  std::atomic<int> generation_{0};  // raised to tell a refreshed page 1 from the first one
};

TEST_F(ExpenseListsLoopbackTest, ListsPageByTwentyRefreshAndFollowTheBusiness) {
  settle(expensesListProvider);
  settle(expenseClaimsProvider);
  auto& expenses = container.read(expensesListProvider.notifier());
  loop.await(expenses.load());
  loop.await(container.read(expenseClaimsProvider.notifier()).load());
  EXPECT_EQ(idsOf(container.read(expensesListProvider).expenses), range(1, 40));
  // Both lists page independently: loading the expenses' page 2 did not touch the claims.
  EXPECT_EQ(idsOf(container.read(expenseClaimsProvider).claims), range(10001, 40));

  // A refresh while page 3 is on its way: page 3 arrives last and is dropped.
  holdPageThree_ = true;
  auto pageThree = expenses.load();
  while (server.requestsTo(kExpenses).size() < 3) loop.runUntil([] { return false; }, 5ms);
  // Set before the refresh is sent, so its page 1 comes back with ids from 100001.
  generation_ = 1;
  // Finishes while page 3 is still held at the server, which fixes the order of the two answers
  // without relying on timing.
  loop.await(expenses.load(true));
  // Must come before the wait for page 3, which could not end while the server holds the answer.
  holdPageThree_ = false;
  // Without this wait the check below could run before the late answer arrives and would pass
  // without testing anything.
  loop.await(pageThree);
  EXPECT_EQ(idsOf(container.read(expensesListProvider).expenses), range(100001, 20));
  EXPECT_EQ(container.read(expensesListProvider).currentPage, 2);

  // Another business: both lists start again at page 1 of that business.
  generation_ = 0;
  // The header is changed before the epoch is raised, so the reloads that the switch causes
  // already ask for the new business.
  api().setTenantSchema("beta");
  raiseTenantEpoch(container);
  settle(expensesListProvider);
  settle(expenseClaimsProvider);
  // Ids from 5001 and only 20 of them: nothing of the first business is left and just one page was
  // loaded.
  EXPECT_EQ(idsOf(container.read(expensesListProvider).expenses), range(5001, 20));
  EXPECT_EQ(idsOf(container.read(expenseClaimsProvider).claims), range(15001, 20));
  EXPECT_EQ(server.requestsTo(kExpenses).back().header("X-Tenant-Schema"), "beta");
  EXPECT_EQ(server.requestsTo(kExpenses).back().params.find("page")->second, "1");
}

// The expense form's farms are asked for only while an agribusiness module is switched on.
TEST_F(ExpenseListsTest, FarmsAreAskedForOnlyWithAnAgribusinessModule) {
  const char* farms = "/api/verticals/agribusiness/farms/";
  http->on(Method::get, farms, {{"page_size", "500"}})
      .reply(200, {{"results", json::array({{{"id", 3}, {"name", "North field"}}, {{"name", "No id"}}})}});
  // Sets the module keys directly, so each container below stands for a business with exactly
  // these modules.
  const auto withModules = [](std::set<std::string> keys) {
    return std::vector<state::Override>{
        activeBusinessModuleKeysProvider.overrideWithValue(std::optional<std::set<std::string>>(std::move(keys)))};
  };
  state::Container shop(withModules({"expenses", "pos"}));
  // The provider still completes, with an empty list, so the form is not left waiting.
  EXPECT_TRUE(loop.await(shop.read(_expenseFarmsProvider.future())).empty());
  // An empty result alone could also come from an empty answer; this shows that the server was not
  // asked.
  EXPECT_TRUE(http->requestsTo(farms).empty());

  // "agribusiness_crops" is enough to have the farms asked for.
  state::Container farm(withModules({"expenses", "agribusiness_crops"}));
  EXPECT_EQ(loop.await(farm.read(_expenseFarmsProvider.future())), (ExpenseFarms{{3, "North field"}}));
  EXPECT_EQ(http->requestsTo(farms).size(), 1u);
}

}  // namespace
