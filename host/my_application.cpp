#include "my_application.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "async/loop.hpp"
#include "embedding/engine_project.hpp"
#include "embedding/engine_view.hpp"
#include "native_services.hpp"

struct _MyApplication {
  GtkApplication parent_instance;
  // The process arguments after the program's own path; null until the command line is handled.
  char** entry_arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

constexpr const char* kWindowTitle = "tavrin";
// The narrowest layout of the workspace (the compact top bar with its menu, the page strip and a page)
// still fits; the window cannot be made smaller.
constexpr int kMinimumWidth = 360;
constexpr int kMinimumHeight = 560;

// The desktop decides the title style: a header bar under GNOME Shell and off X11 (Wayland), a plain
// title under any other X11 window manager, or one that reports no name.
bool useHeaderBar(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    const gchar* windowManager = gdk_x11_screen_get_window_manager_name(screen);
    if (g_strcmp0(windowManager, "GNOME Shell") != 0) return false;
  }
#else
  (void)window;
#endif
  return true;
}

// Without a window manager nobody answers a frame's sync request, and GDK asks the display on every frame
// whether one has come (a round trip per frame of an animation): the window's frames go unsynchronised.
void syncFramesOnlyUnderAWindowManager(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (!GDK_IS_X11_SCREEN(screen) || !native || !GDK_IS_X11_WINDOW(native)) return;
  if (g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") == 0) {
    gdk_x11_window_set_frame_sync_enabled(native, FALSE);
  }
#else
  (void)window;
#endif
}

}  // namespace

// Shows the window once the engine has something to show.
static void first_frame_cb(MyApplication*, TavrinEngineView* view) {
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // The view comes before the window: it adds its style rules to the whole screen, and added once the
  // window is there they make GTK work out every style of the window again.
  TavrinEngineProject* project = tavrin_engine_project_new();
  tavrin_engine_project_set_entry_arguments(project, self->entry_arguments);
  TavrinEngineView* view = tavrin_engine_view_new(project);

  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  if (useHeaderBar(window)) {
    GtkHeaderBar* headerBar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(headerBar));
    gtk_header_bar_set_title(headerBar, kWindowTitle);
    gtk_header_bar_set_show_close_button(headerBar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(headerBar));
  } else {
    gtk_window_set_title(window, kWindowTitle);
  }
  gtk_window_set_default_size(window, 1280, 720);
  GdkGeometry limits{};
  limits.min_width = kMinimumWidth;
  limits.min_height = kMinimumHeight;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);

  GdkRGBA background;
  gdk_rgba_parse(&background, "#000000");
  tavrin_engine_view_set_background_color(view, &background);
  // The window stays hidden until the first frame.
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK((async::guardedEntry<&first_frame_cb>)), self);

  // The view's native resources exist before any service is registered.
  gtk_widget_realize(GTK_WIDGET(view));
  syncFramesOnlyUnderAWindowManager(window);
  register_native_services(tavrin_engine_view_get_registry(view));

  gtk_widget_grab_focus(GTK_WIDGET(view));
  g_object_unref(project);
}

// Keeps every argument for the module, unparsed (no option of ours or of the toolkit's), then registers
// and activates.
static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments, int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  self->entry_arguments = g_strdupv(*arguments + 1);

  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    g_error_free(error);
    *exit_status = 1;
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  // The application module is loaded on a thread of its own from here, beside the rest of the start (the
  // desktop session, the window), once the libraries the start loads itself are in: the toolkit's own
  // start loads its modules and the display's, and the first settings object those of GIO. Loading one
  // waits for the loader's lock, which the module's load holds throughout, and so would creating a thread
  // (the session bus's, made by the registration before this).
  gtk_init(nullptr, nullptr);
  g_object_unref(g_settings_backend_get_default());
  tavrin_engine_project_begin_loading_module();
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = async::guardedEntry<&my_application_activate>;
  G_APPLICATION_CLASS(klass)->local_command_line = async::guardedEntry<&my_application_local_command_line>;
  G_APPLICATION_CLASS(klass)->startup = async::guardedEntry<&my_application_startup>;
  G_APPLICATION_CLASS(klass)->shutdown = async::guardedEntry<&my_application_shutdown>;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new(void) {
  g_set_prgname(TAVRIN_APPLICATION_ID);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", TAVRIN_APPLICATION_ID, "flags",
                                     G_APPLICATION_NON_UNIQUE, nullptr));
}
