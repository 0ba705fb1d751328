#pragma once
// The process-wide services the module starts before it shows the root view, in their fixed order:
// preferences (then the window's first frame, up while the rest run), the current business's database,
// connectivity tracking (not awaited), the offline store, the sync service, and then syncing in the
// background.
//
// Each step is a function so that a test can put recording fakes in place of the services.

#include <functional>

#include "async/task.hpp"

struct StartupSteps {
  std::function<async::Task<void>()> initStorage;
  // The window's first frame, which needs the preferences and nothing after them (none: no frame before
  // the root view's).
  std::function<void()> showFirstFrame;
  std::function<async::Task<void>()> initLocalDatabase;
  std::function<void()> initConnectivity;  // starts its checks and returns
  std::function<async::Task<void>()> initOfflineStore;
  std::function<async::Task<void>()> initSync;
  std::function<void()> startSync;  // timers and a first round in the background

  // The steps on the process's services.
  static StartupSteps services();
};

// Runs the steps in order, each awaited where a later one depends on it; a failure ends the run.
async::Task<void> runStartup(StartupSteps steps);
