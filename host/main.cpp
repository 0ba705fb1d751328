// The desktop host: opens the main window with the engine view and hands the command line to the
// application module.
#include <malloc.h>

#include <cstdlib>
#include <exception>

#include "gtk/gtk_backend.hpp"
#include "my_application.hpp"

int main(int argc, char** argv) {
  // The threads (the UI's, the databases', the loaders') share two malloc arenas rather than one each: a
  // thread's own arena keeps its free memory to itself for the rest of the run. A setting of the
  // environment's own takes precedence.
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr && std::getenv("GLIBC_TUNABLES") == nullptr) mallopt(M_ARENA_MAX, 2);
  // The first frame draws no text: the font configuration is read beside the toolkit's start.
  engine::gtk::beginLoadingFontConfiguration();
  // Every entry from GTK runs guarded; what still escapes ends the program with a message and a failure
  // status instead of std::terminate.
  try {
    MyApplication* application = my_application_new();
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
  } catch (const std::exception& error) {
    g_critical("The program stopped after a failure: %s", error.what());
  } catch (...) {
    g_critical("The program stopped after an unknown failure");
  }
  return 1;
}
