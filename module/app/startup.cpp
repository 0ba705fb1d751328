/*
 * Binds each startup step to a process-wide service and runs the steps in one coroutine, so a step
 * begins only after the awaited ones before it have finished.
 */
#include "app/startup.hpp"

#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/sync_service.hpp"

StartupSteps StartupSteps::services() {
  return StartupSteps{
      .initStorage = [] { return StorageService::init(); },
      .showFirstFrame = {},  // the entry's: it knows the window
      .initLocalDatabase = [] { return LocalDbService::instance().init(); },
      .initConnectivity = [] { ConnectivityService::instance().init(); },
      .initOfflineStore = [] { return OfflineStoreService::instance().init(); },
      .initSync = [] { return SyncService::instance().init(); },
      .startSync = [] { SyncService::instance().startSync(); },
  };
}

async::Task<void> runStartup(StartupSteps steps) {
  co_await async::invokeKeepingAlive(steps.initStorage);  // preferences before anything reads them
  // Calling an empty std::function throws std::bad_function_call, so this step is tested first:
  // services() leaves it empty, and a run without a window skips it. The other steps must be set.
  if (steps.showFirstFrame) steps.showFirstFrame();
  co_await async::invokeKeepingAlive(steps.initLocalDatabase);
  steps.initConnectivity();
  co_await async::invokeKeepingAlive(steps.initOfflineStore);
  co_await async::invokeKeepingAlive(steps.initSync);  // purge and snapshot on the current business's file
  steps.startSync();
}
