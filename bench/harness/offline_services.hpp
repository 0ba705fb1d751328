#pragma once
// The real services of a business "bench" whose device has no network: its store in the run folder `area`,
// writes queued and reads answered from the device's copy, nothing probing the server.
//
//   static bench::OfflineServices shared("stock_writes");
//   shared.sql("INSERT INTO warehouses ...");

#include <filesystem>
#include <memory>
#include <string>

#include "async/manual_loop.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/run_folder.hpp"

namespace bench {

struct OfflineServices {
  async::ManualLoop loop;
  std::filesystem::path folder;

  explicit OfflineServices(const std::string& area) : folder(runFolder(area)) {
    emptyFolder(folder);
    installKeyring({{"tenant_schema", "bench"}});
    StorageService::reset(folder);
    loop.await(StorageService::init());
    OfflineStoreService::reset();
    LocalDbService::reset(folder);
    ApiService::reset();
    loop.await(ApiService::instance().loadTenantSchema());
    ConnectivityService::reset(nullptr, std::make_unique<NoNetwork>());
    ConnectivityService::instance().markOffline();
    loop.await(LocalDbService::instance().configureForTenant(std::string("bench")));
  }
  ~OfflineServices() {
    loop.await(LocalDbService::instance().database().close());
    loop.await(StorageService::whenSaved());
  }
  void sql(std::string statement) { loop.await(LocalDbService::instance().database().customStatement(std::move(statement))); }
  std::filesystem::path databaseFile() const { return folder / "tavrin_bench.db"; }
};

}  // namespace bench
