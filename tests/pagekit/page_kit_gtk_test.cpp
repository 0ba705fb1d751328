// The demo dashboard drawn by the GTK renderer under a display, light and dark, at 1280×720 and at a
// compact width; the screenshots are saved next to the test binary for a look by eye.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/theme/app_theme.hpp"
#include "demo_dashboard.hpp"
#include "embedding/engine_view.hpp"
#include "support/wait.hpp"
#include "support/widget_drawing.hpp"
#include "ui/ui.hpp"

namespace {

// Without the variable the working directory stands in, so the assets are looked for in "./data"
// and the module in "./../tests".
std::string binDir() { return std::getenv("TAVRIN_BIN_DIR") ? std::getenv("TAVRIN_BIN_DIR") : "."; }

// No gtk_main runs in this test, so the main context is turned by hand; GTK events and engine work
// on that context move only while something spins it. The FALSE makes each turn non-blocking, so
// the clock is checked again even when no event arrives.
void spinFor(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
}

ui::Color pixel(cairo_surface_t* surface, int x, int y) {
  const auto* data = cairo_image_surface_get_data(surface);
  // Rows lie a stride apart, which may be more than width * 4. An ARGB32 pixel is one
  // native-endian word with alpha in the top byte, so shifts read it correctly on any byte order:
  // 0xFF102030 gives red 16, green 32, blue 48, alpha 255.
  const std::uint32_t v = *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
  return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 24)};
}

}  // namespace

TEST(PageKitGtk, DemoDashboardLightDarkWideAndCompact) {
  gtk_init(nullptr, nullptr);
  struct Shot {
    const char* name;
    int width, height;
    bool dark;
  };
  for (const Shot& s : {Shot{"dashboard_light_1280", 1280, 720, false}, Shot{"dashboard_dark_1280", 1280, 720, true},
                        Shot{"dashboard_light_compact", 420, 800, false}, Shot{"dashboard_dark_compact", 420, 800, true}, Shot{"dashboard_light_full", 1280, 1560, false}}) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    TavrinEngineProject* project = tavrin_engine_project_new();
    tavrin_engine_project_set_assets_path(project, (binDir() + "/data").c_str());
    tavrin_engine_project_set_module_path(project, (binDir() + "/../tests/libengine_probe_app.so").c_str());
    TavrinEngineView* view = tavrin_engine_view_new(project);
    g_object_unref(project);
    gtk_window_set_default_size(GTK_WINDOW(window), s.width, s.height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    spinFor(300);
    const ui::Theme theme = s.dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
    ui::Engine* engine = tavrin_engine_view_get_engine(view);
    engine->runApp(ui::ThemeScope{.theme = theme, .child = demoDashboard()});
    // Drawn once the view has its window's size and the engine has no frame waiting.
    testsupport::waitOnLoop([&] {
      return gtk_widget_get_allocated_width(GTK_WIDGET(view)) == s.width &&
             gtk_widget_get_allocated_height(GTK_WIDGET(view)) == s.height && !engine->framePending();
    });
    spinFor(100);
    const int w = gtk_widget_get_allocated_width(GTK_WIDGET(view)), h = gtk_widget_get_allocated_height(GTK_WIDGET(view));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    support::drawWidget(GTK_WIDGET(view), surface);
    cairo_surface_write_to_png(surface, (std::string(s.name) + ".png").c_str());
    // The page margin shows the canvas tone of the theme.
    const ui::Color margin = pixel(surface, 4, h / 2);
    const ui::Color canvas = theme.scaffoldBackground;
    // A difference of 2 per channel is allowed. Red and blue are the two that would trade places
    // if the bytes were read in the wrong order.
    EXPECT_NEAR(margin.r, canvas.r, 2) << s.name;
    EXPECT_NEAR(margin.b, canvas.b, 2) << s.name;
    cairo_surface_destroy(surface);
    // Destroying the window also takes down the view inside it. The short spin afterwards lets
    // pending teardown run before the next shot opens its own window.
    gtk_widget_destroy(window);
    spinFor(50);
  }
}
