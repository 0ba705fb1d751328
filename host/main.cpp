// The desktop host: opens the main window with the engine view and hands the command line to the
// application module.
#include <exception>

#include "my_application.hpp"

int main(int argc, char** argv) {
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
