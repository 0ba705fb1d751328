// A stand-in application module for the host tests. The host is started from a copy of the build output
// whose libtavrin_app.so is this library; it writes what it saw to the file named by TAVRIN_HOST_PROBE:
//   {"arguments": [...], "visibleAtEntry": bool, "channels": [the registered channels, in order],
//    "slices": {"fromMalloc": GLib's small blocks come from malloc, "setting": G_SLICE or null},
//    "shown": {"width", "height", "title", "headerBar", "headerTitle", "closeButton"}}
// and quits the application TAVRIN_HOST_PROBE_HOLD_MS after the window was shown (at once by default).
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

json report;

GtkWindow* mainWindow() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_APPLICATION_WINDOW(item->data)) found = GTK_WINDOW(item->data);
  }
  g_list_free(windows);
  return found;
}

void writeReport() {
  if (const char* path = std::getenv("TAVRIN_HOST_PROBE")) std::ofstream(path) << report.dump();
}

gboolean quit(gpointer) {
  g_application_quit(g_application_get_default());
  return G_SOURCE_REMOVE;
}

gboolean watchWindow(gpointer) {
  GtkWindow* window = mainWindow();
  if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return G_SOURCE_CONTINUE;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  GtkWidget* bar = gtk_window_get_titlebar(window);
  const bool headerBar = bar != nullptr && GTK_IS_HEADER_BAR(bar);
  const char* title = gtk_window_get_title(window);
  report["shown"] = {{"width", width},
                     {"height", height},
                     {"title", title != nullptr ? json(title) : json(nullptr)},
                     {"headerBar", headerBar},
                     {"headerTitle", headerBar ? json(gtk_header_bar_get_title(GTK_HEADER_BAR(bar))) : json(nullptr)},
                     {"closeButton", headerBar && gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(bar))}};
  writeReport();
  const char* hold = std::getenv("TAVRIN_HOST_PROBE_HOLD_MS");
  g_timeout_add(hold != nullptr ? static_cast<guint>(std::atoi(hold)) : 0, quit, nullptr);
  return G_SOURCE_REMOVE;
}

// Whether GLib's small blocks are blocks of malloc's own, as the address checker's allocator tells: GLib's
// own chunks hand out blocks from inside larger ones. Null where the build has no address checker.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_get_ownership(const volatile void* block);
#endif

json smallBlocksFromMalloc() {
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kBlocks = 4;
  void* blocks[kBlocks];
  bool fromMalloc = true;
  for (void*& block : blocks) {
    block = g_slice_alloc(16);
    fromMalloc = fromMalloc && __sanitizer_get_ownership(block) != 0;
  }
  for (void* block : blocks) g_slice_free1(16, block);
  return fromMalloc;
#else
  return nullptr;
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void tavrin_app_main(int argc, const char* const* argv, void*) {
  json arguments = json::array();
  for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
  report["arguments"] = arguments;
  GtkWindow* window = mainWindow();
  report["visibleAtEntry"] = window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window));
  // The services the host registered, as the module reaches them.
  report["channels"] = engine::ChannelRegistry::instance().registrationOrder();
  // What GLib took its small blocks by, and the environment a program the module starts inherits.
  const char* slices = std::getenv("G_SLICE");
  report["slices"] = {{"fromMalloc", smallBlocksFromMalloc()},
                      {"setting", slices != nullptr ? json(slices) : json(nullptr)}};
  writeReport();
  g_timeout_add(10, watchWindow, nullptr);
}
