// The desktop host: opens the main window with the engine view and hands the command line to the
// application module. The program's launcher loads it and calls its entry.
#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <exception>

#include "embedding/engine_project.hpp"
#include "my_application.hpp"

namespace {

// The launcher sets G_SLICE for GLib alone (it says so in a variable of its own): GLib has read it once its
// first small block is taken, and the programs the client starts (printing, opening a file or a link) get
// the environment the user started it with. No thread runs yet that could read the environment meanwhile.
void dropTheLaunchersSliceSetting() {
  const auto* setByLauncher = static_cast<const int*>(dlsym(RTLD_DEFAULT, "tavrin_launcher_set_g_slice"));
  if (setByLauncher == nullptr || *setByLauncher == 0) return;
  g_slice_free1(sizeof(void*), g_slice_alloc(sizeof(void*)));
  g_unsetenv("G_SLICE");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tavrin_host_main(int argc, char** argv) {
  dropTheLaunchersSliceSetting();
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
