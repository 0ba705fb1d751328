#pragma once
// A screen on the headless tester over the real services, signed in to the business "acme", with a
// scripted server; `settle` and `waitFor` let answers finish on the workers (real time) and the screen
// rebuild.

#include <functional>
#include <memory>

#include "services/services_fixture.hpp"
#include "testing/tester.hpp"
#include "ui/controls.hpp"

class ScreenServicesTest : public ::testing::Test {
 protected:
  explicit ScreenServicesTest(ui::Size window = {1280, 720}) : tester(window) {
    http = startScreenServices(tester.loop(), keyring, folder, &networkAvailable);
    tester.loop().await(StorageService::saveToken("access-1"));
    tester.loop().await(StorageService::saveRefreshToken("refresh-1"));
    keyring.entries["tenant_schema"] = "acme";
    ConnectivityService::instance().markReachable();
  }
  ~ScreenServicesTest() override {
    endScreenAndDrain();
    endScreenServices(tester.loop(), folder);
  }

  // Takes the screen down, and lets answers and worker jobs still on their way come back while what they
  // resume into is up: on a busy machine a read the screen started can outlast the case. A fixture whose
  // own members the screen uses (a provider container, the logs its callbacks write) calls it first in its
  // destructor, while they are alive; the call here then finds nothing left.
  void endScreenAndDrain() {
    tester.pumpView(ui::Box{});
    tester.loop().runUntil([&] { return !tester.loop().owesForeignWork(); }, std::chrono::seconds(10));
  }

  void settle() {
    for (int i = 0; i < 10; ++i) {
      tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(5));
      tester.pumpAndSettle();
    }
  }
  // Lets answers arrive until no spinner has shown for `quietFrames` frames in a row. A signed-in session
  // keeps a timer, so the loop is never idle: frames are pumped instead of settled.
  void settleUntilNoSpinner(int quietFrames, int maxFrames) {
    int quiet = 0;
    for (int i = 0; i < maxFrames && quiet < quietFrames; ++i) {
      tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(5));
      tester.pump(std::chrono::milliseconds(16));
      quiet = tester.exists(ui::testing::find::type<ui::CircularProgress>()) ? 0 : quiet + 1;
    }
  }
  // Pumps frames without settling (a snack bar stays up) until `done` holds, at most `frames` of them.
  bool waitUntil(const std::function<bool()>& done, int frames = 200) {
    return tester.pumpUntil(done, std::chrono::milliseconds(5), frames);
  }
  // The same until the finder matches.
  bool waitFor(const ui::testing::Finder& finder) { return waitUntil([&] { return tester.exists(finder); }); }
  // Offline as a device whose network is down. First every result owed to the loop comes back and what it
  // resumes has run: an answer that landed after this would count the server as reached again. Then the
  // monitor sees no network and every request fails as a connection error, so that no read made later (a
  // page read again, a sync pass) finds the server either. False when owed work did not come back.
  bool goOffline() {
    const bool settled = tester.loop().runUntil(
        [&] { return !tester.loop().anchor()->latestOwed() && tester.loop().pendingPosts() == 0; }, std::chrono::seconds(10));
    http->setReachable(false);
    networkAvailable = false;
    ConnectivityService::instance().markOffline();
    return settled;
  }
  // Ends goOffline: the network is back and the server answers again.
  void goOnline() {
    http->setReachable(true);
    networkAvailable = true;
    ConnectivityService::instance().markReachable();
  }

  ui::testing::Tester tester;
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
};
