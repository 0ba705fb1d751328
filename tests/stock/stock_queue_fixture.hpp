#pragma once
// The fixture of the queued stock-write tests: the loopback server behind a transport that can lose an
// answer after the server handled the request (as a receive time-out does), a fresh sync service, and the
// steps the tests take: going offline and online, pushing the queue, reading what waits in it.

#include <memory>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/sync_service.hpp"
#include "services/sync_teardown.hpp"
#include "support/losing_transport.hpp"

using testsupport::LosingTransport;

class StockQueueTest : public contract::ContractTest {
 protected:
  StockQueueTest() { SyncService::reset(); }
  ~StockQueueTest() override { endSyncing(loop); }

  LocalDbService& local() { return LocalDbService::instance(); }
  LocalStock& stock() { return local().area<LocalStock>(); }
  std::vector<nlohmann::json> queued() { return loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()); }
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

  std::shared_ptr<LosingTransport> transport = std::make_shared<LosingTransport>();
  // Before the derived fixture's repository, which takes the service it is made with.
  bool transportInUse = useTransport();

 private:
  bool useTransport() {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());  // a new service starts on the configured address
    return true;
  }
};
