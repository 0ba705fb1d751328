#pragma once
// A routed page on the headless tester over the real services, talking HTTP to the loopback server: the
// caller serves the server, then `start` signs in a user with the given rights and shows the routes at
// `initial`. The services end, in order, with the page.
//
//   struct OrderPage : bench::LoopbackPage {
//     OrderPage() { serve(server); start({"change_productionbatch"}, routes, "/verticals/..."); }
//   };

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "providers/auth_provider.hpp"
#include "support/loopback_server.hpp"
#include "support/till_screen_services.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace bench {

struct LoopbackPage {
  ui::testing::Tester t{{1280, 720}};
  TempFolder folder;
  FakeKeyring keyring;
  bool network = true;
  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
  std::unique_ptr<ui::AppRouter> router;

  LoopbackPage() = default;
  LoopbackPage(const LoopbackPage&) = delete;
  LoopbackPage& operator=(const LoopbackPage&) = delete;
  ~LoopbackPage() {
    if (transport) testsupport::endTillScreenServices(t, router, folder, &network, transport);
  }

  void start(const std::vector<std::string>& rights, std::vector<router::Route<ui::Node>> routes, const std::string& initial) {
    transport = testsupport::startTillScreenServices(t.loop(), keyring, folder, &network, server.url(), rights);
    router::RouterConfig<ui::Node> config{.routes = std::move(routes), .initialLocation = initial};
    router = std::make_unique<ui::AppRouter>(std::move(config));
    router->start(initial);
    t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::routerView(*router)}));
    t.loop().await(ui::containerOf(t.one(ui::testing::find::type<ui::RouterView>())).read(authProvider.notifier()).loadStoredAuth());
  }

  bool waitFor(const ui::testing::Finder& finder) {
    return t.pumpUntil([&] { return t.exists(finder); }, std::chrono::milliseconds(1), 100000);
  }
};

}  // namespace bench
