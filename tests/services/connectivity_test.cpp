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

// A check that times out after the server answered a request meanwhile leaves the device online: the
// answer is the fresher word. With no answer meanwhile, the same time-out is offline.
TEST_F(ConnectivityTest, ACheckThatTimesOutAfterAnAnswerCameMeanwhileLeavesTheDeviceOnline) {
  http->on(Method::head, "/").fail(FailureKind::receiveTimeout).after(3s);
  connectivity().init();
  loop.advance(1s);
  connectivity().markReachable();
  loop.advance(2s);
  EXPECT_TRUE(connectivity().isConnected());
  EXPECT_EQ(changes, std::vector<bool>{true});

  auto check = connectivity().checkConnection();
  loop.advance(3s);
  EXPECT_FALSE(loop.await(check));
  EXPECT_TRUE(connectivity().knownOffline());
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(ConnectivityTest, TimerProbesOnlyWhenTheServerWasNotHeardFromLately) {
  connectivity().init();
  loop.runUntilIdle();
  const auto afterStart = http->requestsTo("/").size();
  loop.advance(90s);  // answered 90 seconds ago: fresh enough
  EXPECT_EQ(http->requestsTo("/").size(), afterStart);
  loop.advance(30s);
  EXPECT_EQ(http->requestsTo("/").size(), afterStart + 1);

}

TEST_F(ConnectivityTest, AnOutageIsProbedOftenSoThatItsEndIsNoticedWithinSeconds) {
  connectivity().init();
  loop.runUntilIdle();
  // A request found the server unreachable: it is probed again after 1 and 2 seconds, then every 4.
  http->on(Method::head, "/").fail(FailureKind::connectTimeout);
  connectivity().markOffline();
  const auto atOutage = http->requestsTo("/").size();
  for (const auto& [wait, probes] : std::vector<std::pair<async::Duration, std::size_t>>{{1s, 1}, {2s, 2}, {4s, 3}, {4s, 4}}) {
    loop.advance(wait);
    EXPECT_EQ(http->requestsTo("/").size(), atOutage + probes);
  }
  EXPECT_FALSE(connectivity().isConnected());

  // The server is back: the next probe notices it, and the probing stops.
  http->on(Method::head, "/").reply(200, nullptr);
  loop.advance(4s);
  EXPECT_TRUE(connectivity().isConnected());
  const auto back = http->requestsTo("/").size();
  loop.advance(20s);
  EXPECT_EQ(http->requestsTo("/").size(), back);

  // Without a network nothing is probed; its return probes once and starts over from 1 second.
  http->on(Method::head, "/").fail(FailureKind::connectTimeout);
  networkChanges(false);
  const auto down = http->requestsTo("/").size();
  loop.advance(10s);
  EXPECT_EQ(http->requestsTo("/").size(), down);
  networkChanges(true);
  loop.advance(1s);
  EXPECT_EQ(http->requestsTo("/").size(), down + 2);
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
