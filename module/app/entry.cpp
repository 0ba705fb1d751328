// The module's entry symbol, looked up by the engine view once the module library is loaded.
// Until the start-up sequence exists it shows an empty page, so the window opens.

#include "ui/engine.hpp"
#include "ui/layout.hpp"

extern "C" __attribute__((visibility("default"))) void tavrin_app_main(int argc, const char* const* argv,
                                                                      ui::Engine* engine) {
  (void)argc;
  (void)argv;
  engine->runApp(ui::Box{.color = ui::Theme::light().scaffoldBackground});
}
