#pragma once
// A contract case about writes that queue while the device is offline: the sync services and the local
// documents start fresh, and the case can go offline and back, run a push pass and read the outbox. The
// last read's save and the sync's last rounds end before the services go.

#include <chrono>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/sync_service.hpp"
#include "services/sync_teardown.hpp"

namespace contract {

class OfflineWritesTest : public ContractTest {
 protected:
  OfflineWritesTest() {
    SyncService::reset();
    OfflineDocs::reset();
    OfflineWrites::reset();
    TemporaryIds::reset();
    SharedDecision::reset();
  }
  ~OfflineWritesTest() override {
    loop.await(ApiReadCache::instance().whenSaved());
    endSyncing(loop);
  }

  void setOffline(bool offline) {
    loop.await(connectivity().setManualOfflineMode(offline));
    if (!offline) connectivity().markReachable();
    loop.runUntilIdle();
  }
  // A push pass, after the one a queued write may have started has ended.
  void push() {
    loop.await(SyncService::instance().syncPendingActions());
    loop.runUntil([] { return !SyncService::instance().pushRunning(); }, std::chrono::seconds(10));
    loop.runUntilIdle();
  }
  std::vector<OfflineMutation> waiting() { return loop.await(OfflineStoreService::instance().getPendingOutbox()); }
};

}  // namespace contract
