// The module's entry, called by the engine view once the module library is loaded: starts the
// process-wide services in their order, each awaited where a later step depends on it, then shows the
// root view inside the provider scope.

#include <string>
#include <vector>

#include "app/tavrin_app.hpp"
#include "async/log.hpp"
#include "async/task.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/sync_control.hpp"
#include "ui/consumer_view.hpp"
#include "ui/engine.hpp"
#include "ui/ui.hpp"

namespace {

// What the window shows when a start-up step failed, so that it does not stay hidden.
ui::Node startFailure(const std::string& message) {
  const ui::Theme theme = ui::Theme::light();
  return ui::Box{.color = theme.scaffoldBackground,
                 .child = ui::Center{.child = ui::Column{
                                         .gap = 12,
                                         .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                         .mainAxisSize = ui::MainAxisSize::min,
                                         .children = {ui::Icon{.name = "error_outline", .size = 48, .color = theme.colors.error},
                                                      ui::Text{.text = "Tavrin could not start", .style = theme.text.titleLarge},
                                                      ui::Text{.text = message, .align = ui::TextAlign::center}}}}};
}

// The command line is accepted and not used.
async::Task<void> startApplication(std::vector<std::string> /*arguments*/, ui::Engine* engine) {
  try {
    co_await StorageService::init();               // preferences before anything reads them
    co_await LocalDbService::instance().init();    // the current business's database
    ConnectivityService::instance().init();        // starts its checks and returns
    co_await OfflineStoreService::instance().init();
    SyncControl::instance().startSync();           // timers and a first run in the background
  } catch (...) {
    const std::string message = async::describe(std::current_exception());
    async::logWarning("Start-up failed: {}", message);
    engine->runApp(startFailure(message));
    co_return;
  }
  engine->runApp(ui::providerScope(ui::view<TavrinApp>()));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void tavrin_app_main(int argc, const char* const* argv,
                                                                      ui::Engine* engine) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  async::spawn(startApplication(std::move(arguments), engine), "start-up");
}
