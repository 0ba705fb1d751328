#pragma once
// A routed screen on the headless tester over the real services (session, providers, local database)
// talking HTTP to the loopback server; the user of testsupport::storedBusinessSession with the rights the
// test gives is stored in the keyring. `pumpUntil` and `waitFor` give the server and the workers real time.
//
//   class TillTest : public LoopbackScreenTest {};
//   TEST_F(TillTest, Opens) { server.get(...); startRouter(routes, "/home"); ... waitFor(find::text("Till")); }

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/services/cart_draft_store.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"
#include "net/curl_transport.hpp"
#include "providers/auth_provider.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"
#include "support/session_fixtures.hpp"
#include "support/till_screen_services.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace testsupport {
// A JSON answer of the loopback server.
inline void answer(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}
}  // namespace testsupport

class LoopbackScreenTest : public ::testing::Test {
 protected:
  explicit LoopbackScreenTest(const std::vector<std::string>& rights) {
    transport = testsupport::startTillScreenServices(tester.loop(), keyring, folder, &networkAvailable, server.url(),
                                                     rights);
  }
  ~LoopbackScreenTest() override { endScreen(); }

  // Takes the screen down and ends the services; a fixture whose server handlers use its own members calls
  // it from its destructor, while they are alive.
  void endScreen() {
    if (ended_) return;
    ended_ = true;
    testsupport::endTillScreenServices(tester, appRouter, folder, transport);
  }

  // Shows the routes under a snack bar host at `initial`, with the stored session restored and the
  // business's local database open.
  void startRouter(std::vector<router::Route<ui::Node>> routes, const std::string& initial) {
    router::RouterConfig<ui::Node> config{.routes = std::move(routes),
                                          .initialLocation = initial,
                                          .errorBuilder = [](const router::RouteState& state) {
                                            return ui::Text{.text = "page " + state.path};
                                          }};
    appRouter = std::make_unique<ui::AppRouter>(std::move(config));
    appRouter->start(initial);
    // The business's database opens before the first screen reads, so that no read of the screen lands on
    // a database closed under it ("The database has been closed").
    tester.loop().await(LocalDbService::instance().configureForTenant("acme"));
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::routerView(*appRouter)}));
    auto restore = providers().read(authProvider.notifier()).loadStoredAuth();
    pumpUntil([&] { return restore.ready(); });
    std::move(restore).take();
  }

  void pumpFor(async::Duration duration) {
    for (async::Duration passed{}; passed < duration; passed += std::chrono::milliseconds(16)) {
      tester.pump(std::chrono::milliseconds(16));
    }
  }
  // Pumps 16 ms frames until `done` holds, 800 at most; a frame is not spent while a request or a worker's
  // job is owed (see `Tester::pumpUntil`). A wait that runs out says in the log how long it ran and what was
  // still on its way: nothing owed means the state never came, not that an answer was late.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto startedAt = std::chrono::steady_clock::now();
    const async::TimePoint clockAt = tester.loop().now();
    const bool held = tester.pumpUntil(done, std::chrono::milliseconds(16), 800);
    if (!held) {
      using std::chrono::duration_cast;
      using std::chrono::milliseconds;
      std::fprintf(stderr, "gave up waiting after %lld ms of real time and %lld ms on the test clock, %zu requests on their way%s\n",
                   static_cast<long long>(duration_cast<milliseconds>(std::chrono::steady_clock::now() - startedAt).count()),
                   static_cast<long long>(duration_cast<milliseconds>(tester.loop().now() - clockAt).count()),
                   transport->transfersInFlight(), tester.loop().owesForeignWork() ? ", a result still owed" : "");
    }
    return held;
  }
  bool waitFor(const ui::testing::Finder& finder) { return pumpUntil([&] { return tester.exists(finder); }); }
  // Runs the loop, its clock held, until no request is on its way, no worker owes it a result and nothing
  // posted waits, then draws a frame: whatever a press or an answer started has landed, and no timer has
  // fired meanwhile (`inFlight` requests the server holds on purpose may stay open). A case that checks
  // that something did not happen settles first.
  bool settle(std::size_t inFlight = 0) {
    const bool settled = tester.loop().runUntil([&] {
      // A held request is owed to the loop too: with one, the count alone tells.
      return transport->transfersInFlight() <= inFlight && (inFlight > 0 || !tester.loop().owesForeignWork()) &&
             tester.loop().pendingPosts() == 0;
    });
    tester.pump();
    return settled;
  }
  // How many more of the requests `count` counts there are once `press` and all it started have landed, the
  // clock held from before the press (no timed reload comes meanwhile); none when the loop does not settle.
  std::optional<std::size_t> requestsAfter(const std::function<std::size_t()>& count, const std::function<void()>& press) {
    if (!settle()) return std::nullopt;
    const std::size_t before = count();
    press();
    if (!settle()) return std::nullopt;
    return count() - before;
  }
  // Opens the menu `opener` once what is under way has landed (a menu takes its entries as they stand when
  // it opens, and a list read again builds anew the rows a menu opens from), then taps its entry `entry`
  // once that takes a tap: the page may show the same text, and the menu's entry is the last. False, the
  // entry untapped, when either wait runs out.
  [[nodiscard]] bool chooseFromMenu(const ui::testing::Finder& opener, const std::string& entry) {
    if (!settle()) return false;
    tester.tap(opener);
    const ui::testing::Finder item = ui::testing::find::text(entry).last();
    if (!pumpUntil([&] { return tester.tappable(item); })) return false;
    tester.tap(item);
    return true;
  }
  // Offline as a device whose network is down: the network monitor sees none, and the server answers
  // nothing (an answer would count the server as reached again). First the reads under way and a sync pass
  // already sending finish, and whatever their answers resume has run: a connection check answered just
  // before would otherwise land after this and count the device online again, with the server still out of
  // reach.
  bool goOfflineOnceSettled() {
    const bool settled = pumpUntil([&] {
      return transport->transfersInFlight() == 0 && !SyncService::instance().pushRunning();
    }) && settle();
    server.setReachable(false);
    networkAvailable = false;
    ConnectivityService::instance().markOffline();
    return settled;
  }
  void goOnline() {
    server.setReachable(true);
    networkAvailable = true;
    ConnectivityService::instance().markReachable();
  }
  std::string shownTexts() {
    std::string texts;
    for (const ui::Element* element : tester.findAll(ui::testing::find::type<ui::Text>())) {
      texts += "[" + element->textContent() + "] ";
    }
    return texts;
  }
  // What the one text field inside the element keyed `key` holds.
  std::string typedIn(const std::string& key) {
    return tester.one(ui::testing::find::type<ui::EditableText>().inside(ui::testing::find::key(key))).textContent();
  }
  state::Container& providers() { return ui::containerOf(tester.one(ui::testing::find::type<ui::RouterView>())); }

  std::unique_ptr<ui::AppRouter> appRouter;
  ui::testing::Tester tester{{1280, 720}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;

 private:
  bool ended_ = false;
};
