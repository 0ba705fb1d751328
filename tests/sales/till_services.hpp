#pragma once
// The services of a till outside a test fixture (a process of its own, a benchmark): a manual loop, the
// fake keyring, libcurl to `server` and the business's local database in `folder`, signed in to "acme".

#include <string>

#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"

struct TillServices {
  TillServices(const std::string& folder, const std::string& server) : folder(folder) {
    auto transport = std::make_shared<net::CurlTransport>();
    engine::ChannelRegistry::instance().reset();
    keyring.install();
    StorageService::reset(folder);
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server);
    ApiReadCache::reset(std::filesystem::path(folder) / "saved_reads");
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&network));
    OfflineStoreService::reset();
    LocalDbService::reset(std::filesystem::path(folder));
    loop.await(StorageService::init());
    loop.await(StorageService::saveToken("access-1"));
    loop.await(StorageService::saveRefreshToken("refresh-1"));
    keyring.entries["tenant_schema"] = "acme";
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    ConnectivityService::instance().markReachable();
  }
  ~TillServices() {
    drainDatabases(loop);
    endServerAccess(loop, folder);
  }

  std::filesystem::path folder;
  async::ManualLoop loop;
  FakeKeyring keyring;
  bool network = true;
};

