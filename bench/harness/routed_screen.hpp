#pragma once
// A routed screen on the headless tester over the real services, talking HTTP to the loopback server; the
// stored session is testsupport::storedBusinessSession's with the given rights (a benchmark may replace the
// keyring's entries before `start`).
//
//   bench::RoutedScreen page({1280, 720}, {"products.view_product"});
//   page.server.get(...);
//   page.start(routes, "/products");

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "data/services/local_db_service.hpp"
#include "providers/auth_provider.hpp"
#include "support/loopback_server.hpp"
#include "support/till_screen_services.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace bench {

struct RoutedScreen {
  ui::testing::Tester t;
  TempFolder folder;
  FakeKeyring keyring;
  bool network = true;
  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
  std::unique_ptr<ui::AppRouter> router;

  RoutedScreen(ui::Size window, const std::vector<std::string>& rights) : t(window) {
    transport = testsupport::startTillScreenServices(t.loop(), keyring, folder, &network, server.url(), rights);
  }
  ~RoutedScreen() { testsupport::endTillScreenServices(t, router, folder, &network, transport); }

  // Shows the routes under a snack bar host at `initial`, with the business's local database open and the
  // stored session restored.
  void start(std::vector<router::Route<ui::Node>> routes, const std::string& initial) {
    router::RouterConfig<ui::Node> config{.routes = std::move(routes), .initialLocation = initial};
    router = std::make_unique<ui::AppRouter>(std::move(config));
    router->start(initial);
    t.loop().await(LocalDbService::instance().configureForTenant("acme"));
    t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::routerView(*router)}));
    t.loop().await(providers().read(authProvider.notifier()).loadStoredAuth());
  }

  state::Container& providers() { return ui::containerOf(t.one(ui::testing::find::type<ui::RouterView>())); }

  bool waitFor(const ui::testing::Finder& finder) {
    return t.pumpUntil([&] { return t.exists(finder); }, std::chrono::milliseconds(1), 100000);
  }

  // Goes to `path` and pumps frames, letting the server's threads answer between them, until `shown()`;
  // false when it is not after `frames` frames.
  template <typename Shown>
  bool goUntil(const std::string& path, Shown shown, int frames) {
    router->go(path);
    for (int frame = 0; frame < frames; ++frame) {
      t.pump(std::chrono::milliseconds(1));
      if (shown()) return true;
      t.loop().waitForOtherThreads(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Goes to `path` and waits until `finder` shows.
  void leaveFor(const std::string& path, const ui::testing::Finder& finder) {
    router->go(path);
    waitFor(finder);
    t.pump();
  }
};

}  // namespace bench
