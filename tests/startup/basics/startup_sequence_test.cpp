// The order in which the module starts its services, and which steps it waits for.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "async/manual_loop.hpp"

namespace {

// Every step records its call; the awaited ones finish only when the test lets them.
struct RecordingServices {
  std::vector<std::string> calls;
  // Filled when an awaited step is called, keyed by the step's name; a second call of the same
  // step would replace its entry.
  std::map<std::string, std::shared_ptr<async::Completer<void>>> pending;

  // The returned closure points back at this object, which must therefore outlive the steps and
  // the startup task. The name is recorded before the wait, so `calls` lists steps started, not
  // steps finished. After the wait the body uses nothing from the closure, and its own `done`
  // keeps the completer alive.
  std::function<async::Task<void>()> awaited(const std::string& name) {
    return [this, name]() -> async::Task<void> {
      calls.push_back(name);
      auto done = std::make_shared<async::Completer<void>>();
      pending[name] = done;
      co_await done->task();
    };
  }
  std::function<void()> immediate(const std::string& name) {
    return [this, name] { calls.push_back(name); };
  }
  // Finishing a step that has not been called throws from at(), so a step that starts too late
  // fails the test.
  void finish(const std::string& name) { pending.at(name)->complete(); }

  StartupSteps steps() {
    return StartupSteps{.initStorage = awaited("StorageService.init"),
                        .showFirstFrame = immediate("first frame"),
                        .initLocalDatabase = awaited("LocalDbService.init"),
                        .initConnectivity = immediate("ConnectivityService.init"),
                        .initOfflineStore = awaited("OfflineStoreService.init"),
                        .initSync = awaited("SyncService.init"),
                        .startSync = immediate("SyncService.startSync")};
  }
};

TEST(StartupSequence, StartsTheServicesInOrderWaitingForEachAwaitedStep) {
  async::ManualLoop loop;
  RecordingServices services;
  auto startup = runStartup(services.steps());
  // Lets one step end, runs whatever that sets free, and returns a copy of the calls so far.
  const auto afterFinishing = [&](const std::string& name) {
    services.finish(name);
    loop.runUntilIdle();
    return services.calls;
  };

  loop.runUntilIdle();
  EXPECT_EQ(services.calls, (std::vector<std::string>{"StorageService.init"}));
  // The window's first frame needs the preferences only: it is up while the other steps run.
  EXPECT_EQ(afterFinishing("StorageService.init"),
            (std::vector<std::string>{"StorageService.init", "first frame", "LocalDbService.init"}));
  // One finish brings two calls here: the connectivity step is not awaited, so the offline store
  // starts right behind it.
  EXPECT_EQ(afterFinishing("LocalDbService.init"),
            (std::vector<std::string>{"StorageService.init", "first frame", "LocalDbService.init",
                                      "ConnectivityService.init", "OfflineStoreService.init"}));
  EXPECT_EQ(afterFinishing("OfflineStoreService.init").back(), "SyncService.init");
  EXPECT_FALSE(startup.ready());
  EXPECT_EQ(afterFinishing("SyncService.init").back(), "SyncService.startSync");
  // The two checks before this look at the last call only; the total of four awaited and three
  // immediate steps shows that nothing extra ran.
  EXPECT_EQ(services.calls.size(), 7u);
  EXPECT_TRUE(startup.ready());
}

TEST(StartupSequence, AFailedStepEndsTheStart) {
  async::ManualLoop loop;
  RecordingServices services;
  auto steps = services.steps();
  // The co_return is never reached, but it makes the lambda a coroutine, so the error travels in
  // the task instead of being thrown at the call. This replacement records no name.
  steps.initOfflineStore = []() -> async::Task<void> {
    throw std::runtime_error("The offline store could not be read");
    co_return;
  };
  auto startup = runStartup(std::move(steps));
  // The loop has not run yet, so this works only because runStartup calls the first step before it
  // returns.
  services.finish("StorageService.init");
  loop.runUntilIdle();
  services.finish("LocalDbService.init");
  EXPECT_THROW(loop.await(startup), std::runtime_error);
  // Neither sync step was called after the failure.
  EXPECT_EQ(services.calls.back(), "ConnectivityService.init");
}

}  // namespace
