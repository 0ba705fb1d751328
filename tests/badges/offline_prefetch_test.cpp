// The offline prefetch: when a run is due, the order and spacing of its jobs, and when it stops.
#include "data/services/offline_prefetch.hpp"

#include <gtest/gtest.h>

#include "data/services/local_time.hpp"
#include "services/services_fixture.hpp"

namespace {

// The jobs run on the loop's virtual clock: the constructor registers two of them, run() drives a
// call to its end, and the tests read from `started` how many jobs began and when. The time stored
// per business is the other outcome looked at.
class OfflinePrefetchTest : public ServicesTest {
 protected:
  OfflinePrefetchTest() {
    OfflinePrefetch::reset();
    signIn("acme");
    connectivity().markReachable();
    // Two jobs for "bar", the second of which fails.
    OfflinePrefetch::instance().registerJobs([this](const std::set<std::string>& keys, OfflinePrefetch::Jobs& jobs) {
      // Leaving the list empty here is what makes a call with just "retail" a run without jobs.
      if (!keys.contains("bar")) return;
      jobs.push_back([this]() -> async::Task<void> {
        started.push_back(loop.now());
        // The hook runs inside the first job, so what it changes is already in place when the run
        // decides whether to go on to the second.
        if (beforeSecondJob) beforeSecondJob();
        co_return;
      });
      jobs.push_back([this]() -> async::Task<void> {
        started.push_back(loop.now());
        // The start is recorded before the throw, so a failing job still counts as started.
        throw std::runtime_error("the server refused");
      });
    });
  }
  // The registered callback holds a pointer to this fixture, so it must not stay registered after
  // the fixture is gone.
  ~OfflinePrefetchTest() override { OfflinePrefetch::reset(); }

  // Runs the call to its end, moving virtual time through its pauses.
  void run(std::set<std::string> keys) {
    auto task = OfflinePrefetch::instance().runIfDue(std::move(keys));
    while (!task.ready()) {
      // Virtual time moves only when it is told to. With no timer left to jump to, the loop runs
      // until the task itself is ready.
      if (!loop.advanceToNextTimer()) loop.runUntil([&] { return task.ready(); });
    }
    task.get();
  }
  std::optional<std::string> lastRun(const std::string& schema = "acme") {
    return StorageService::getString(OfflinePrefetch::kLastRunKeyPrefix + schema);
  }

  std::vector<async::TimePoint> started;
  std::function<void()> beforeSecondJob;
};

TEST_F(OfflinePrefetchTest, RunsEveryJob120MillisecondsApartAndStoresItsEnd) {
  run({"bar", "retail"});
  ASSERT_EQ(started.size(), 2u);  // the failing job did not stop the run
  EXPECT_EQ(started[1] - started[0], std::chrono::milliseconds(120));
  ASSERT_TRUE(lastRun());
  // The end of the run: after the pause that follows the last job.
  EXPECT_EQ(parseIsoTimestamp(*lastRun()), std::optional<Timestamp>(wallClockNow()));
  EXPECT_FALSE(OfflinePrefetch::instance().running());
}

TEST_F(OfflinePrefetchTest, NothingRunsWhenARunIsNotDue) {
  struct Case {
    const char* name;
    std::set<std::string> keys;
    std::function<void()> arrange;
  };
  // A negative value puts the stored time ahead of the clock: minus 30 minutes is stored as now
  // plus 30.
  const auto hoursAgo = [this](std::chrono::minutes ago) {
    loop.await(StorageService::saveString("offline.prefetched.acme", formatLocalDateTime(wallClockNow() - ago)));
  };
  const Case cases[]{
      {"empty set", {}, [] {}},
      {"no prefetchable module", {"retail"}, [] {}},
      {"offline", {"bar"}, [this] { loop.await(connectivity().setManualOfflineMode(true)); }},
      {"no business", {"bar"}, [this] {
         loop.await(StorageService::clearCurrentTenantSelection());
         api().clearTenantSchema();
       }},
      {"5 h 59 min ago", {"bar"}, [&] { hoursAgo(std::chrono::minutes(359)); }},
      {"in the future", {"bar"}, [&] { hoursAgo(-std::chrono::minutes(30)); }},
  };
  for (const auto& c : cases) {
    // Undoes what the case before it arranged, such as the manual offline mode or the cleared
    // business, so that one cause at a time holds the run back.
    started.clear();
    loop.await(StorageService::remove("offline.prefetched.acme"));
    loop.await(connectivity().setManualOfflineMode(false));
    connectivity().markReachable();
    signIn("acme");
    c.arrange();
    // Read after arrange(), since some cases store a time of their own and the call must leave
    // exactly that.
    const auto arranged = lastRun();
    run(c.keys);
    EXPECT_TRUE(started.empty()) << c.name;
    EXPECT_EQ(lastRun(), arranged) << c.name;
    EXPECT_FALSE(OfflinePrefetch::instance().running()) << c.name;
  }
}

TEST_F(OfflinePrefetchTest, IsDueAgainAfterSixHoursOrWithAnUnreadableTime) {
  // Exactly six hours is already due, while 359 minutes in the test above is not.
  loop.await(StorageService::saveString("offline.prefetched.acme", formatLocalDateTime(wallClockNow() - std::chrono::hours(6))));
  run({"bar"});
  EXPECT_EQ(started.size(), 2u);
  started.clear();
  loop.await(StorageService::saveString("offline.prefetched.acme", "yesterday"));
  run({"bar"});
  EXPECT_EQ(started.size(), 2u);
}

TEST_F(OfflinePrefetchTest, ASecondCallDuringARunReturnsAtOnce) {
  auto first = OfflinePrefetch::instance().runIfDue({"bar"});
  EXPECT_TRUE(OfflinePrefetch::instance().running());
  // Returns while the first call is still in its pause. Had it run the jobs as well, four starts
  // would be counted below instead of two.
  run({"bar"});
  while (!first.ready()) {
    if (!loop.advanceToNextTimer()) loop.runUntil([&] { return first.ready(); });
  }
  EXPECT_EQ(started.size(), 2u);
}

TEST_F(OfflinePrefetchTest, StopsBeforeTheNextJobWhenTheBusinessChangesOrTheDeviceGoesOffline) {
  // Switched as the app does: the requests' business first, the stored one later.
  beforeSecondJob = [this] { api().setTenantSchema("other"); };
  run({"bar"});
  EXPECT_EQ(started.size(), 1u);
  EXPECT_FALSE(lastRun());
  EXPECT_FALSE(lastRun("other"));

  // The next call starts again from the first job.
  signIn("acme");
  api().setTenantSchema("acme");
  started.clear();
  beforeSecondJob = [this] { connectivity().markOffline(); };
  run({"bar"});
  EXPECT_EQ(started.size(), 1u);
  EXPECT_FALSE(lastRun());
  EXPECT_FALSE(OfflinePrefetch::instance().running());
}

}  // namespace
