// Connectivity: the network monitor, the probe, answers of real requests and the manual offline mode.
#include "services/services_fixture.hpp"

namespace {

using net::FailureKind;
using net::Method;

class ConnectivityTest : public ServicesTest {
 protected:
  ConnectivityTest() { http->on(Method::head, "/").reply(500, nullptr); }
  std::vector<bool> changes;
  async::Subscription listening = connectivity().onConnectionChange().listen([this](bool online) { changes.push_back(online); });
};

TEST_F(ConnectivityTest, UnknownUntilTheFirstCheckThenAnyProbeAnswerIsOnline) {
  http->on(Method::head, "/").reply(500, nullptr).after(1s);
  connectivity().init();
  EXPECT_FALSE(connectivity().isConnected());
  EXPECT_FALSE(connectivity().knownOffline());
  loop.advance(1s);
  EXPECT_TRUE(connectivity().isConnected());  // status 500 still means reachable
  const auto probe = http->requestsTo("/").front().request;
  EXPECT_EQ(probe.method, Method::head);
  EXPECT_EQ(probe.connectTimeout, std::chrono::milliseconds(3000));
  EXPECT_EQ(changes, std::vector<bool>{true});
}

TEST_F(ConnectivityTest, NetworkLossIsOfflineAtOnceAndItsReturnProbesOnce) {
  connectivity().init();
  loop.runUntilIdle();
  networkChanges(false);
  loop.runUntilIdle();
  EXPECT_TRUE(connectivity().knownOffline());
  const auto probes = http->requestsTo("/").size();
  networkChanges(true);
  loop.runUntilIdle();
  EXPECT_EQ(http->requestsTo("/").size(), probes + 1);
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));

  // A probe sent before the network went and answered after it says nothing: still offline.
  http->on(Method::head, "/").reply(200, nullptr).after(1s);
  networkChanges(false);
  networkChanges(true);
  networkChanges(false);
  loop.advance(1s);
  EXPECT_TRUE(connectivity().knownOffline());
}

TEST_F(ConnectivityTest, TimerProbesOnlyWhenTheServerWasNotHeardFromLately) {
  connectivity().init();
  loop.runUntilIdle();
  const auto afterStart = http->requestsTo("/").size();
  loop.advance(90s);  // answered 90 seconds ago: fresh enough
  EXPECT_EQ(http->requestsTo("/").size(), afterStart);
  loop.advance(30s);
  EXPECT_EQ(http->requestsTo("/").size(), afterStart + 1);

  // A request found the server unreachable: the next tick probes again.
  connectivity().markOffline();
  http->on(Method::head, "/").fail(FailureKind::connectTimeout);
  loop.advance(30s);
  EXPECT_EQ(http->requestsTo("/").size(), afterStart + 2);
  EXPECT_FALSE(connectivity().isConnected());
}

TEST_F(ConnectivityTest, ManualOfflineModeWinsAndTurningItOffProbes) {
  connectivity().init();
  loop.runUntilIdle();
  std::vector<bool> modes;
  auto modeListening = connectivity().onManualModeChange().listen([&modes](bool on) { modes.push_back(on); });
  loop.await(connectivity().setManualOfflineMode(true));
  connectivity().markReachable();
  EXPECT_FALSE(connectivity().isConnected());
  EXPECT_TRUE(connectivity().knownOffline());
  EXPECT_EQ(StorageService::getBool("manual_offline_mode"), true);

  const auto probes = http->requestsTo("/").size();
  loop.await(connectivity().setManualOfflineMode(false));
  EXPECT_EQ(http->requestsTo("/").size(), probes + 1);
  EXPECT_TRUE(connectivity().isConnected());
  loop.runUntilIdle();
  EXPECT_EQ(modes, (std::vector<bool>{true, false}));
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));

  // The mode survives a restart.
  loop.await(connectivity().setManualOfflineMode(true));
  ConnectivityService::reset(http, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
  connectivity().init();
  EXPECT_TRUE(connectivity().manualOfflineMode());
}

}  // namespace
