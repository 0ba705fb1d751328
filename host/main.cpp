// The desktop host: opens the main window with the engine view and hands the command line to the
// application module.
#include <malloc.h>

#include <cstdlib>
#include <exception>

#include "embedding/engine_project.hpp"
#include "my_application.hpp"

int main(int argc, char** argv) {
  // The threads (the UI's, the databases', the loaders') share two malloc arenas rather than one each: a
  // thread's own arena keeps its free memory to itself for the rest of the run. A setting of the
  // environment's own takes precedence.
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr && std::getenv("GLIBC_TUNABLES") == nullptr) mallopt(M_ARENA_MAX, 2);
  // The first frame draws no text: the font configuration is read, and the bundled fonts added to it,
  // beside the toolkit's start.
  tavrin_engine_project_begin_loading_fonts();
  // Every entry from GTK runs guarded; what still escapes ends the program with a message and a failure
  // status instead of std::terminate.
  int status = 1;
  try {
    MyApplication* application = my_application_new();
    status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
  } catch (const std::exception& error) {
    g_critical("The program stopped after a failure: %s", error.what());
  } catch (...) {
    g_critical("The program stopped after an unknown failure");
  }
  // A program that ends before its window opened lets the module's load (begun as the application starts)
  // finish before the exit handlers run (the load registers handlers of its own).
  tavrin_engine_project_wait_for_module();
  return status;
}
