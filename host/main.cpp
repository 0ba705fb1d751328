// The desktop host: opens the main window with the engine view and hands the command line to the
// application module.
#include "my_application.hpp"

int main(int argc, char** argv) {
  MyApplication* application = my_application_new();
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
