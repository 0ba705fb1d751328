#pragma once
// The till's screens on the headless tester against the loopback server: the screen services made anew
// with libcurl to `serverUrl`, the cart drafts in the test's folder, the server taken as reachable from
// the start, and a signed-in user of "acme" with `rights` in the keyring; and their orderly end.

#include <memory>
#include <string>
#include <vector>

#include "core/utils/price_formatter.hpp"
#include "data/services/cart_draft_store.hpp"
#include "data/services/offline_prefetch.hpp"
#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"
#include "support/session_fixtures.hpp"
#include "testing/tester.hpp"
#include "ui/router_view.hpp"

namespace testsupport {

inline std::shared_ptr<net::CurlTransport> startTillScreenServices(async::ManualLoop& loop, FakeKeyring& keyring,
                                                                   const TempFolder& folder, bool* network,
                                                                   const std::string& serverUrl,
                                                                   const std::vector<std::string>& rights) {
  startScreenServices(loop, keyring, folder, network);
  CartDraftStore::reset(folder.path());
  auto transport = std::make_shared<net::CurlTransport>();
  ApiService::reset(transport);
  ApiEndpoints::setBaseUrl(serverUrl);
  ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(network));
  // No probe of the production address: the loopback server is the server, reached from the start.
  ConnectivityService::instance().markReachable();
  for (const auto& [key, value] : storedBusinessSession(rights)) keyring.entries[key] = value;
  PriceFormatter::configure();
  return transport;
}

// Unmounts the screens, lets answers still on their way land while the services that asked for them are
// alive (until no transfer is in flight), then ends the services and leaves an idle transport behind.
inline void endTillScreenServices(ui::testing::Tester& tester, std::unique_ptr<ui::AppRouter>& appRouter,
                                  const TempFolder& folder, std::shared_ptr<net::CurlTransport>& transport) {
  tester.pumpView(ui::Box{});
  appRouter.reset();
  // An answer may send the next request (the till's start-up and background loads do), so a few rounds;
  // the loop's clock moves on too, so a reload pausing before it asks again (a configuration refresh
  // after a change notice waits a second while a load runs) ends instead of being left suspended. An
  // offline prefetch spaces its reads apart: its run is given the rounds it needs to end.
  for (int round = 0; round < 6 || (OfflinePrefetch::instance().running() && round < 60); ++round) {
    tester.loop().advance(std::chrono::seconds(2));
    tester.loop().runUntil([&] { return transport->transfersInFlight() == 0; }, std::chrono::seconds(10));
    // Jobs on the database's threads post their results back.
    settleOwedWork(tester.loop());
  }
  endScreenServices(tester.loop(), folder);
  CartDraftStore::reset(folder.path());
  transport.reset();
  tester.loop().runUntilIdle();
}

}  // namespace testsupport
