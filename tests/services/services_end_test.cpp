// The end of a test's services: work still owed to the loop (a job on a worker, an answer on its way over
// libcurl) comes back while the services it resumes into are alive, never after they were made anew.
#include <chrono>
#include <thread>

#include "async/worker.hpp"
#include "services/loopback_api_fixture.hpp"

namespace {

using namespace std::chrono_literals;

// Holds the connectivity service across a slow job on `worker`, as a repository holds a service between
// two of its database jobs, and reads it after.
async::Task<bool> knownOfflineAfterAJob(async::Worker& worker) {
  auto& connectivity = ConnectivityService::instance();
  auto slowJob = [] { std::this_thread::sleep_for(100ms); };
  co_await worker.run(slowJob);
  co_return connectivity.knownOffline();
}

TEST_F(ServicesTest, TheEndWaitsForAWorkersJobStillOwedBeforeTheServicesGo) {
  async::Worker worker("slow");
  connectivity().markReachable();
  auto call = knownOfflineAfterAJob(worker);
  endServices();
  ASSERT_TRUE(call.ready());
  EXPECT_FALSE(call.get());
}

TEST_F(LoopbackApiTest, TheEndLetsAnAnswerOnItsWayLandBeforeTheServicesGo) {
  server.get("/api/accounting/accounts/", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(100ms);
    response.set_content(R"({"count": 2})", "application/json");
  });
  auto call = api().get("/api/accounting/accounts/");
  loop.runUntil([&] { return !server.requests().empty(); });
  endServices();
  ASSERT_TRUE(call.ready());
  EXPECT_EQ(call.get().data, (nlohmann::json{{"count", 2}}));
}

}  // namespace
