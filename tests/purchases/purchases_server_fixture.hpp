#pragma once
// The purchasing store against the loopback server (through a transport that can lose writes) and a real
// database file, with the sync service to replay what was queued.

#include <memory>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/sync_service.hpp"
#include "services/sync_teardown.hpp"
#include "support/losing_transport.hpp"

class PurchasesServerTest : public contract::ContractTest {
 protected:
  PurchasesServerTest() { SyncService::reset(); }
  ~PurchasesServerTest() override { endSyncing(loop); }

  LocalDbService& local() { return LocalDbService::instance(); }
  LocalPurchases& cache() { return local().area<LocalPurchases>(); }
  std::vector<nlohmann::json> queued() { return loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()); }
  nlohmann::json cached(const std::string& type, std::int64_t id) {
    return loop.await(cache().getPurchaseCacheRecord(type, id)).value_or(nlohmann::json());
  }
  void goOffline() {
    connectivity().markOffline();
    loop.runUntilIdle();
  }
  void goOnline() {
    connectivity().markReachable();
    loop.runUntilIdle();
  }
  void push() {
    loop.await(SyncService::instance().syncPendingActions());
    drainDatabases(loop);
  }

  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  // Before the repository, which takes the service it is made with.
  bool transportInUse = useTransport();
  bool useTransport() {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }
  PurchasesRepository repository;
};
