#pragma once
// For fixtures whose code starts syncing (the real session does): stops it and lets what it still waits
// for finish before the services and the loop go, then makes the sync service anew.

#include "async/manual_loop.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/sync_service.hpp"

inline void endSyncing(async::ManualLoop& loop, int rounds = 4) {
  auto& sync = SyncService::instance();
  sync.stopSync();
  // Each database's worker runs jobs in order: a few round trips through the business database and the
  // preferences database (which holds the outbox) let every earlier job, and what its result started,
  // finish.
  for (int round = 0; round < rounds; ++round) {
    loop.runUntil([&sync] { return !sync.pushRunning() && !sync.pullRunning(); });
    loop.await(LocalDbService::instance().database().customSelect("SELECT 1"));
    loop.await(StorageService::whenSaved());
    loop.runUntilIdle();
  }
  SyncService::reset();
  loop.runUntilIdle();
}
