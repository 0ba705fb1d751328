// The module's entry, called by the engine view once the module library is loaded: starts the
// process-wide services in their order, each awaited where a later step depends on it, then shows the
// root view inside the provider scope.

#include <string>
#include <vector>

#include "app/startup.hpp"
#include "app/tavrin_app.hpp"
#include "async/log.hpp"
#include "async/task.hpp"
#include "core/services/app_lifecycle.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/http_client.hpp"
#include "data/services/image_downloads.hpp"
#include "providers/theme_provider.hpp"
#include "screens/splash/animated_splash_screen.hpp"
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

// The splash's first frame in the appearance that applies: the stored theme mode, and the desktop's
// preference as it is now, or as it changes to before the root view shows.
struct FirstFrame {
  ui::Key key = {};
  ThemeMode mode = ThemeMode::system;
  ui::Node build(ui::BuildContext& context) const {
    return splashBackdrop(usesDarkAppearance(mode, context.metrics().platformDark));
  }
};

// Of the command line only a link in the program's own scheme is used: it opens once the app is up.
async::Task<void> startApplication(std::vector<std::string> arguments, ui::Engine* engine) {
  try {
    installImageDownloads(defaultHttpTransport(), dataFilePath(applicationSupportPath(), "image_cache"));
    StartupSteps steps = StartupSteps::services();
    // The splash's first frame is its gradient alone, which takes only the appearance: it is up while the
    // database, the offline store and sync start, and the root view's splash starts from the same picture.
    steps.showFirstFrame = [engine] { engine->runApp(FirstFrame{.mode = storedThemeMode()}); };
    co_await runStartup(std::move(steps));
  } catch (...) {
    const std::string message = async::describe(std::current_exception());
    async::logWarning("Start-up failed: {}", message);
    engine->runApp(startFailure(message));
    co_return;
  }
  engine->runApp(ui::providerScope(ui::view<TavrinApp>({.launchLink = TavrinApp::launchLinkOf(arguments)})));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void tavrin_app_main(int argc, const char* const* argv,
                                                                      ui::Engine* engine) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  // Keyboard-wedge scanners are read from the window's keyboard.
  BarcodeService::instance().useKeyboard(&engine->focus());
  // The window back in the foreground, or the system awake again.
  engine->setResumeHandler([] { AppLifecycle::instance().notifyResumed(); });
  async::spawn(startApplication(std::move(arguments), engine), "start-up");
}
