#pragma once
// For the benchmarks that paint with the GTK renderer (under a display): a mapped 1280x720 window with an
// engine view showing a node, and the view painted into an image surface.

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "embedding/engine_view.hpp"
#include "support/widget_drawing.hpp"
#include "ui/engine.hpp"

namespace bench {

inline void spin() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

struct PaintWindow {
  static constexpr int width = 1280;
  static constexpr int height = 720;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  TavrinEngineView* view = nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);

  explicit PaintWindow(ui::Node root) {
    const char* bin = std::getenv("TAVRIN_BIN_DIR");
    TavrinEngineProject* project = tavrin_engine_project_new();
    tavrin_engine_project_set_assets_path(project, (std::string(bin ? bin : "bin") + "/data").c_str());
    tavrin_engine_project_set_module_path(project, nullptr);
    view = tavrin_engine_view_new(project);
    g_object_unref(project);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    engine().runApp(std::move(root));
    while (!gtk_widget_get_mapped(GTK_WIDGET(view)) || engine().framePending() ||
           gtk_widget_get_allocated_height(GTK_WIDGET(view)) != height) {
      g_main_context_iteration(nullptr, TRUE);
    }
    spin();
  }
  ~PaintWindow() {
    cairo_surface_destroy(surface);
    gtk_widget_destroy(window);
    spin();
  }
  PaintWindow(const PaintWindow&) = delete;
  PaintWindow& operator=(const PaintWindow&) = delete;

  ui::Engine& engine() { return *tavrin_engine_view_get_engine(view); }
  GdkWindow* gdkWindow() { return gtk_widget_get_window(GTK_WIDGET(view)); }
  // Paints the view into the image surface, clipped to `region` (the whole view when null).
  void paint(const cairo_region_t* region) { support::drawWidget(GTK_WIDGET(view), surface, region); }
};

}  // namespace bench
