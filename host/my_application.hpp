#pragma once
// The GTK application of the desktop host: keeps the command line for the application module, builds
// the main window around the engine view and shows it once the engine has drawn its first frame.

#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// A new application under the build's application id (also set as the program name), non-unique: every
// start is its own instance.
MyApplication* my_application_new(void);

G_END_DECLS
