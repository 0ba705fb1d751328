/*
 * Describes the monitors of the default display as JSON. handle picks the monitors and describe
 * turns each into an object. GDK is asked anew on every request and nothing is cached, so the
 * answers follow monitors as they are added, removed or rearranged.
 */
#include "screen_info/screen_info_plugin.hpp"

#include <memory>

#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/screen_info";

plugins::json rectangle(const GdkRectangle& area) {
  return {{"x", area.x}, {"y", area.y}, {"width", area.width}, {"height", area.height}};
}

// Rectangles are in GDK's application pixels, not device pixels: a frame 1920 wide with a
// scaleFactor of 2 covers 3840 device pixels. The work area leaves out panels and docks where the
// desktop reports them.
plugins::json describe(GdkMonitor* monitor) {
  GdkRectangle geometry;
  GdkRectangle workArea;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workArea);
  // Null when GDK does not know the model; the answer then carries an empty string.
  const char* model = gdk_monitor_get_model(monitor);
  return {{"frame", rectangle(geometry)},
          {"visibleFrame", rectangle(workArea)},
          {"scaleFactor", gdk_monitor_get_scale_factor(monitor)},
          {"primary", gdk_monitor_is_primary(monitor) != FALSE},
          {"model", model != nullptr ? model : ""}};
}

class ScreenInfo {
 public:
  explicit ScreenInfo(GtkWidget* view) : view_(view) {}

  static async::Task<plugins::json> handle(std::shared_ptr<ScreenInfo> self, std::string method, plugins::json) {
    GdkDisplay* display = gdk_display_get_default();
    if (method == "screens") {
      plugins::json screens = plugins::json::array();
      // No display gives an empty list rather than a failure.
      if (display == nullptr) co_return screens;
      const int count = gdk_display_get_n_monitors(display);
      for (int i = 0; i < count; ++i) screens.push_back(describe(gdk_display_get_monitor(display, i)));
      co_return screens;
    }
    if (method == "currentScreen") {
      // The monitor that shows most of the window; the primary one before the window exists.
      if (display == nullptr) co_return nullptr;
      GdkMonitor* monitor = nullptr;
      // A widget has a GDK window only once it is realized, so both are tested before the lookup.
      if (GtkWindow* window = self->view_.window(); window != nullptr && gtk_widget_get_window(GTK_WIDGET(window))) {
        monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(window)));
      }
      // A display may name no primary monitor; the first one is taken then, and the answer is null
      // only when there is none at all.
      if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
      if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
      co_return monitor != nullptr ? describe(monitor) : plugins::json(nullptr);
    }
    plugins::failUnknownMethod(kChannel, method);
  }

 private:
  plugins::ViewRef view_;
};

}  // namespace

void tavrin_screen_info_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  GtkWidget* view = tavrin_plugin_registrar_get_view(registrar);
  plugins::registerService(registrar, kChannel, std::make_shared<ScreenInfo>(view));
}
