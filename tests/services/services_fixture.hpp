#pragma once
// A manual loop, a scripted transport, a fake keyring and a temporary application-support folder, with
// every service of the server access layer made anew on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/services/android_push_service.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/realtime_service.hpp"
#include "data/services/native/secure_storage_channel.hpp"
#include "core/config/api_config.hpp"
#include "core/services/app_lifecycle.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/services/storage_service.hpp"
#include "database/temp_folder.hpp"
#include "services/sync_teardown.hpp"
#include "embedding/channel_registry.hpp"
#include "net/fake_transport.hpp"

using namespace std::chrono_literals;

// The keyring as a map; `failing` makes every call fail as a locked keyring does, `refusingDeletes` every
// "delete" and "deleteAll" (a keyring that reads and writes but will not let go), and every call waits
// `delay` of loop time first, as a slow keyring does. Between `holdReads` and `releaseReads` every read
// waits for the release, so a test can act while a read is under way.
struct FakeKeyring {
  std::map<std::string, std::string> entries;
  bool failing = false;
  bool refusingDeletes = false;
  int calls = 0;
  std::vector<std::string> log;  // "read auth_token", "write user_data", "deleteAll", ...
  async::Duration delay{};
  std::optional<async::Completer<void>> heldReads;

  int count(const std::string& call) const { return static_cast<int>(std::count(log.begin(), log.end(), call)); }
  void holdReads() { heldReads.emplace(); }
  void releaseReads() { std::exchange(heldReads, std::nullopt)->complete(); }

  void install() {
    engine::ChannelRegistry::instance().registerHandler(
        SecureStorageChannel::kChannel,
        [this](const std::string& method, const nlohmann::json& arguments) -> async::Task<nlohmann::json> {
          ++calls;
          log.push_back(arguments.is_object() && arguments.contains("key")
                            ? method + " " + arguments.value("key", "")
                            : method);
          if (delay > async::Duration::zero()) co_await async::sleep(delay);
          if (method == "read" && heldReads) co_await heldReads->task();
          if (failing) throw engine::ChannelFailure("locked", "The keyring is locked");
          if (refusingDeletes && (method == "delete" || method == "deleteAll")) {
            throw engine::ChannelFailure("refused", "The keyring refused to delete");
          }
          const std::string key = arguments.is_object() ? arguments.value("key", "") : "";
          if (method == "read") {
            auto it = entries.find(key);
            co_return it == entries.end() ? nlohmann::json(nullptr) : nlohmann::json(it->second);
          }
          if (method == "write") entries[key] = arguments.value("value", "");
          if (method == "delete") entries.erase(key);
          if (method == "deleteAll") entries.clear();
          co_return nullptr;
        });
  }
};

class FakeNetworkMonitor : public NetworkMonitor {
 public:
  // Without a flag of the test's, the network is there.
  explicit FakeNetworkMonitor(bool* available = nullptr) : available_(available ? available : &own_) {}
  bool networkAvailable() override { return *available_; }
  async::Subscription listen(std::function<void(bool)> listener) override {
    listener_ = std::make_shared<std::function<void(bool)>>(std::move(listener));
    return async::Subscription([] {});
  }

 private:
  bool own_ = true;
  bool* available_;
  std::shared_ptr<std::function<void(bool)>> listener_;
  friend class ServicesTest;
};

// Makes every service of the server access layer anew on the fakes: the keyring's channel, a scripted
// server, a temporary application-support folder and a network monitor.
inline void resetServerAccess(FakeKeyring& keyring, const TempFolder& folder,
                              const std::shared_ptr<net::FakeTransport>& http, std::unique_ptr<NetworkMonitor> monitor) {
  engine::ChannelRegistry::instance().reset();
  keyring.install();
  StorageService::reset(folder.path());
  ApiService::reset(http);
  ApiReadCache::reset(folder / "saved_reads");
  ConnectivityService::reset(http, std::move(monitor));
  OfflineStoreService::reset();
  LocalDbService::reset(folder.path());
  RealtimeService::reset();
  AndroidPushService::reset();
}

// The services of a screen test on the headless tester: made anew on the fakes with a new scripted
// server, the application's lifecycle reset and the stores opened.
inline std::shared_ptr<net::FakeTransport> startScreenServices(async::ManualLoop& loop, FakeKeyring& keyring,
                                                               const TempFolder& folder, bool* networkAvailable) {
  auto http = std::make_shared<net::FakeTransport>();
  resetServerAccess(keyring, folder, http, std::make_unique<FakeNetworkMonitor>(networkAvailable));
  AppLifecycle::reset();
  SyncService::reset();
  loop.await(StorageService::init());
  return http;
}

// Lets work still owed to the loop (a worker's job, an HTTP answer, and what their results start in turn)
// come back while what it resumes into is alive. Every result owed counts, however long it has been owed
// (the loop's clock stops holding for one after a while; a teardown must not stop waiting), up to `cap` of
// real time for an answer a server holds on purpose until the end.
inline void settleOwedWork(async::ManualLoop& loop, std::chrono::milliseconds cap = std::chrono::seconds(10)) {
  loop.runUntil([&] { return !loop.anchor()->latestOwed(); }, cap);
}

// The one end of the services resetServerAccess makes, for every fixture. Work still owed ends first, and
// the saved reads and preference writes on their workers, while the services it holds are alive; then the
// services go, each before what it uses, while the loop is alive (their timers and the HTTP transport's
// thread post to it). The server access is left on an idle scripted transport, so that a transport of the
// test (libcurl to a loopback server, whose open connections would hold the server's stop for seconds) is
// let go of here and goes with the fixture's own member.
inline void endServerAccess(async::ManualLoop& loop, const std::filesystem::path& folder) {
  settleOwedWork(loop);
  loop.await(ApiReadCache::instance().whenSaved());
  loop.await(StorageService::whenSaved());
  settleOwedWork(loop);
  RealtimeService::reset();
  auto idle = std::make_shared<net::FakeTransport>();
  ApiService::reset(idle);
  ApiEndpoints::setBaseUrl(ApiConfig::getBaseUrl());
  ConnectivityService::reset(idle, std::make_unique<FakeNetworkMonitor>());
  loop.runUntilIdle();
  LocalDbService::reset(folder);
  ApiReadCache::reset(folder / "saved_reads");
  engine::ChannelRegistry::instance().reset();
  loop.runUntilIdle();
}

// Ends them once the screen is gone: the session started syncing; its passes and the reads of the local
// database still on its worker (a workspace page's low-stock lines take a few in a row) finish first.
inline void endScreenServices(async::ManualLoop& loop, const TempFolder& folder) {
  settleOwedWork(loop);
  endSyncing(loop, 6);
  endServerAccess(loop, folder.path());
}

class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    http = std::make_shared<net::FakeTransport>();
    auto monitor = std::make_unique<FakeNetworkMonitor>(&networkAvailable);
    monitor_ = monitor.get();
    resetServerAccess(keyring, folder, http, std::move(monitor));
    loop.await(StorageService::init());
  }
  ~ServicesTest() override { endServices(); }

  // Ends the services (endServerAccess), once: a fixture whose own members the services use (a loopback
  // server and the transport to it, a repository) calls it first in its destructor, while those are alive.
  void endServices() {
    if (std::exchange(ended_, true)) return;
    endServerAccess(loop, folder.path());
  }

  // Signs in with a token pair and a business.
  // Through the storage service, as a sign-in does: the session keeps its tokens in memory from then on.
  void signIn(const std::string& schema = "acme") {
    loop.await(StorageService::saveToken("access-1"));
    loop.await(StorageService::saveRefreshToken("refresh-1"));
    loop.await(StorageService::saveCurrentTenantSchema(schema));
  }
  void networkChanges(bool available) {
    networkAvailable = available;
    if (monitor_->listener_) (*monitor_->listener_)(available);
  }
  // The server is gone, as behind a network that is down: the monitor and the connection service say so,
  // and every request fails as a connection error, so that no answer of a read still on its way tells the
  // services it is back. serverBack ends it.
  void serverGone() {
    http->setReachable(false);
    networkChanges(false);
    connectivity().markOffline();
  }
  void serverBack() {
    http->setReachable(true);
    networkChanges(true);
    connectivity().markReachable();
  }
  ApiService& api() { return ApiService::instance(); }
  ConnectivityService& connectivity() { return ConnectivityService::instance(); }

  // The message a task failed with.
  template <typename T>
  std::string failureOf(async::Task<T> task) {
    try {
      loop.await(task);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "(no failure)";
  }

  async::ManualLoop loop;
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;

 private:
  FakeNetworkMonitor* monitor_ = nullptr;
  bool ended_ = false;
};
