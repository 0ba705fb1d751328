// The services providers over the real repository, a scripted server and a real local database file: the
// paged record lists (full pages, the end of the list, filters, a filter change while a page loads, a
// failed load), their independence, and which providers reload after a change notice or a business switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "data/local/services/local_business_services.hpp"
#include "data/services/sync_service.hpp"
#include "providers/modules/services_providers.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using namespace std::chrono_literals;

class ServicesProvidersTest : public ServicesTest {
 protected:
  ServicesProvidersTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    SyncService::reset();
    connectivity().markReachable();
  }
  ~ServicesProvidersTest() override {
    watching.clear();
    container.reset();
    loop.runUntilIdle();
    drainDatabases(loop);
    SyncService::reset();
  }

  // `count` records, the newest first by their completion day; every third one scheduled.
  void storeRecords(int count) {
    std::vector<json> rows;
    for (int i = 1; i <= count; ++i) {
      rows.push_back({{"id", i},
                      {"status", i % 3 == 0 ? "scheduled" : "completed"},
                      {"notes", i == 7 ? "hair wash" : ""},
                      {"completed_at", "2026-01-01T10:00:00Z"}});
    }
    loop.await(LocalDbService::instance().area<LocalBusinessServices>().insertServiceRecordModels(std::move(rows)));
  }
  template <typename P>
  void watch(const P& provider) {
    watching.push_back(container->listen(provider, [](const auto*, const auto&) {}));
  }
  void settle() {
    loop.runUntilIdle();
    drainDatabases(loop);
    loop.runUntilIdle();
  }
  // Runs the loop and the database's work until `done` holds (false after a few seconds), then what that
  // started.
  bool settleUntil(const std::function<bool()>& done) {
    const bool held = loop.runUntil(done, 5s);
    settle();
    return held;
  }
  bool listsLoaded() { return !records().isLoading && !scheduled().isLoading; }
  const ServiceRecordsState& records() { return container->read(serviceRecordsProvider); }
  const ServiceRecordsState& scheduled() { return container->read(scheduledServiceRecordsProvider); }
  ServiceRecordsNotifier& recordsNotifier() { return container->read(serviceRecordsProvider.notifier()); }
  std::size_t requests(const std::string& path) const { return http->requestsTo(path).size(); }

  std::optional<state::Container> container{std::in_place};
  std::vector<state::ProviderSubscription> watching;
};

TEST_F(ServicesProvidersTest, ARecordListPagesByTwentyUntilAShortPage) {
  storeRecords(40);
  watch(serviceRecordsProvider);
  settle();
  EXPECT_EQ(records().records.size(), 20u);
  EXPECT_TRUE(records().hasMore);
  EXPECT_EQ(records().currentPage, 2);

  loop.await(recordsNotifier().load());
  // A last page of exactly 20: more may follow.
  EXPECT_EQ(records().records.size(), 40u);
  EXPECT_TRUE(records().hasMore);
  loop.await(recordsNotifier().load());
  EXPECT_EQ(records().records.size(), 40u);
  EXPECT_FALSE(records().hasMore);
  EXPECT_EQ(records().currentPage, 4);
  const ServiceRecordsState ended = records();
  loop.await(recordsNotifier().load());
  EXPECT_EQ(records(), ended);
  // A refresh still reloads page 1.
  loop.await(recordsNotifier().load(true));
  EXPECT_EQ(records().records.size(), 20u);
  EXPECT_EQ(records().currentPage, 2);
}

TEST_F(ServicesProvidersTest, FiltersAreKeptPerListAndAChangeWhileLoadingReloadsForTheNewOnes) {
  storeRecords(9);
  // A list the local store finds nothing for is asked of the server.
  http->on(Method::get, "/api/service-records/").reply(200, {{"results", json::array()}});
  watch(serviceRecordsProvider);
  watch(scheduledServiceRecordsProvider);
  ASSERT_TRUE(settleUntil([&] { return listsLoaded(); }));

  recordsNotifier().setFilters(std::nullopt, std::string("scheduled"));
  // At once, while the load for the first change runs: its result is dropped for the second's.
  recordsNotifier().setFilters(std::string("  wash "));
  ASSERT_TRUE(settleUntil([&] { return listsLoaded(); }));
  EXPECT_EQ(records().status, "scheduled");
  EXPECT_EQ(records().search, "  wash ");
  EXPECT_TRUE(records().records.empty());  // record 7, the only washed one, is completed
  EXPECT_FALSE(records().isLoading);

  recordsNotifier().setFilters(std::string("   "), std::string("all"));
  ASSERT_TRUE(settleUntil([&] { return listsLoaded(); }));
  EXPECT_EQ(records().records.size(), 9u);
  recordsNotifier().setFilters(std::nullopt, std::string("completed"));
  ASSERT_TRUE(settleUntil([&] { return listsLoaded(); }));
  EXPECT_EQ(records().records.size(), 6u);
  EXPECT_EQ(records().search, "   ");
  // The schedule tab's list is its own, and holds the planned records only.
  EXPECT_EQ(scheduled().status, "all");
  EXPECT_EQ(scheduled().records.size(), 3u);
}

TEST_F(ServicesProvidersTest, TheScheduleAsksTheServerForScheduledRecordsAndKeepsThePlannedOnes) {
  // Answered only when the status filter is sent.
  http->on(Method::get, "/api/service-records/", {{"status", "scheduled"}})
      .reply(200, json::array({{{"id", 1}, {"status", "scheduled"}},
                               {{"id", 2}, {"status", "completed"}, {"scheduled_at", "2026-03-01T09:00:00Z"}},
                               {{"id", 3}, {"status", "Booked"}},
                               {{"id", 4}, {"status", "completed"}, {"completed_at", "2026-03-01T09:00:00Z"}}}));
  watch(scheduledServiceRecordsProvider);
  ASSERT_TRUE(settleUntil([&] { return !scheduled().isLoading && !scheduled().records.empty(); }));
  std::vector<std::int64_t> ids;
  for (const auto& record : scheduled().records) ids.push_back(record.id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_FALSE(scheduled().hasMore);
}

TEST_F(ServicesProvidersTest, AFailedLoadKeepsTheRowsAndTheNextLoadClearsTheError) {
  storeRecords(25);
  watch(serviceRecordsProvider);
  settle();
  ASSERT_EQ(records().records.size(), 20u);
  loop.await(LocalDbService::instance().database().customStatement("ALTER TABLE service_records RENAME TO records_gone"));
  loop.await(recordsNotifier().load());
  EXPECT_TRUE(records().error);
  EXPECT_EQ(records().records.size(), 20u);
  EXPECT_EQ(records().currentPage, 2);
  EXPECT_FALSE(records().isLoading);

  loop.await(LocalDbService::instance().database().customStatement("ALTER TABLE records_gone RENAME TO service_records"));
  loop.await(recordsNotifier().load());
  EXPECT_FALSE(records().error);
  EXPECT_EQ(records().records.size(), 25u);
}

TEST_F(ServicesProvidersTest, ChangeNoticesReloadTheCategoriesAndDashboardAndASwitchReloadsAll) {
  http->on(Method::get, "/api/services/").reply(200, {{"results", json::array()}});
  http->on(Method::get, "/api/services/categories/").reply(200, {{"results", json::array()}});
  http->on(Method::get, "/api/services/dashboard/").reply(200, {{"active_services", 2}});
  watch(allBusinessServicesProvider);
  watch(serviceCategoriesProvider);
  watch(servicesDashboardProvider);
  watch(serviceRecordsProvider);
  ASSERT_TRUE(settleUntil([&] {
    return requests("/api/services/") && requests("/api/services/categories/") && requests("/api/services/dashboard/") &&
           !records().isLoading;
  }));
  const auto repository = container->read(servicesRepositoryProvider);
  const std::size_t catalogue = requests("/api/services/");
  const std::size_t categories = requests("/api/services/categories/");
  const std::size_t dashboard = requests("/api/services/dashboard/");
  const auto* firstList = &recordsNotifier();

  SyncService::instance().notifyDataChanged("service_record");
  loop.advance(1s);
  ASSERT_TRUE(settleUntil([&] {
    return requests("/api/services/categories/") >= categories + 1 && requests("/api/services/dashboard/") >= dashboard + 1;
  }));
  EXPECT_EQ(requests("/api/services/categories/"), categories + 1);
  EXPECT_EQ(requests("/api/services/dashboard/"), dashboard + 1);
  EXPECT_EQ(requests("/api/services/"), catalogue);
  EXPECT_EQ(&recordsNotifier(), firstList);

  container->read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  ASSERT_TRUE(settleUntil([&] {
    return requests("/api/services/") >= catalogue + 1 && requests("/api/services/categories/") >= categories + 2;
  }));
  EXPECT_EQ(requests("/api/services/"), catalogue + 1);
  EXPECT_EQ(requests("/api/services/categories/"), categories + 2);
  EXPECT_NE(&recordsNotifier(), firstList);
  EXPECT_EQ(container->read(servicesRepositoryProvider), repository);
}

}  // namespace
