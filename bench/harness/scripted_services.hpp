#pragma once
// The module's services of a business "bench" on a scripted transport: the keyring's business and token,
// storage in `folder` (emptied first), the API client with its saved reads there, and a network that is
// always up. The caller then says whether the server counts as reached or the device works offline by hand.
//
//   bench::startScriptedServices(loop, http, folder);
//   ConnectivityService::instance().markReachable();

#include <filesystem>
#include <memory>

#include "async/manual_loop.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/run_folder.hpp"
#include "net/fake_transport.hpp"

namespace bench {

inline void startScriptedServices(async::ManualLoop& loop, const std::shared_ptr<net::FakeTransport>& http,
                                  const std::filesystem::path& folder) {
  emptyFolder(folder);
  installKeyring({{"tenant_schema", "bench"}, {"auth_token", "token"}});
  StorageService::reset(folder);
  loop.await(StorageService::init());
  ApiService::reset(http);
  loop.await(ApiService::instance().loadTenantSchema());
  ApiReadCache::reset(folder / "saved_reads");
  ConnectivityService::reset(http, std::make_unique<AlwaysOnline>());
}

}  // namespace bench
