#pragma once
// The module's services made anew for a benchmark against the loopback server: the keyring's business and
// token, storage and the local database in a folder of the run, and the API client on the server's address
// through a real transport, always online.
//
//   bench::LoopbackServices services(benchFolder(), server().url());
//   services.loop.await(...);

#include <filesystem>
#include <memory>
#include <string>

#include "async/manual_loop.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/run_folder.hpp"
#include "net/curl_transport.hpp"

namespace bench {

struct LoopbackServices {
  async::ManualLoop loop;
  std::shared_ptr<net::CurlTransport> http;
  // The folder is emptied first unless `keep` (a file left by the last run is used again).
  LoopbackServices(const std::filesystem::path& folder, const std::string& baseUrl, bool keep = false) {
    if (!keep) emptyFolder(folder);
    installKeyring({{"tenant_schema", "bench"}, {"auth_token", "token"}});
    StorageService::reset(folder);
    loop.await(StorageService::init());
    http = std::make_shared<net::CurlTransport>(net::CurlTransportOptions{}, loop);
    ApiService::reset(http);
    ApiEndpoints::setBaseUrl(baseUrl);
    ConnectivityService::reset(http, std::make_unique<AlwaysOnline>());
    ConnectivityService::instance().markReachable();
    OfflineStoreService::reset();
    LocalDbService::reset(folder);
    loop.await(LocalDbService::instance().configureForTenant("bench"));
  }
  ~LoopbackServices() {
    loop.runUntilIdle();
    loop.await(LocalDbService::instance().database().close());
    loop.await(StorageService::whenSaved());
  }
};

}  // namespace bench
