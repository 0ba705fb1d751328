#pragma once
// For fixtures whose code starts syncing (the real session does): stops it and lets what it still waits
// for finish before the services and the loop go, then makes the sync service anew.

#include "async/manual_loop.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/sync_service.hpp"

// Each database's worker runs jobs in order: a round trip through the business database and the
// preferences database (which holds the outbox) lets every earlier job finish and hand its result back.
inline void drainDatabases(async::ManualLoop& loop) {
  loop.await(LocalDbService::instance().database().customSelect("SELECT 1"));
  loop.await(StorageService::whenSaved());
  loop.runUntilIdle();
}

inline void endSyncing(async::ManualLoop& loop, int rounds = 4) {
  auto& sync = SyncService::instance();
  sync.stopSync();
  // A few rounds, so that what a finished job started finishes too.
  for (int round = 0; round < rounds; ++round) {
    loop.runUntil([&sync] { return !sync.pushRunning() && !sync.pullRunning(); });
    drainDatabases(loop);
  }
  SyncService::reset();
  loop.runUntilIdle();
}
