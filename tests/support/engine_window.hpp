#pragma once
// A GTK window with an engine view running the renderer tests' probe module, whose content a test
// replaces with `engine().runApp(...)`, and screenshots of the view as drawn.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "embedding/engine_view.hpp"
#include "support/wait.hpp"
#include "ui/engine.hpp"
#include "ui/text.hpp"

namespace support {

inline std::string binDir() { return std::getenv("TAVRIN_BIN_DIR") ? std::getenv("TAVRIN_BIN_DIR") : "."; }

// Runs the GLib main context for a while (real time).
inline void spinFor(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
}

struct EngineWindow {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  TavrinEngineView* view = nullptr;
  int draws = 0;  // the view's paints on screen

  explicit EngineWindow(int width = 640, int height = 480) {
    TavrinEngineProject* project = tavrin_engine_project_new();
    tavrin_engine_project_set_assets_path(project, (binDir() + "/data").c_str());
    tavrin_engine_project_set_module_path(project, (binDir() + "/../tests/libengine_probe_app.so").c_str());
    view = tavrin_engine_view_new(project);
    g_object_unref(project);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
      ++static_cast<EngineWindow*>(self)->draws;
      return FALSE;
    }), this);
    gtk_widget_show(window);
    // Shown, laid out at its size and drawn.
    testsupport::waitOnLoop([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)) && settled(); });
  }
  ~EngineWindow() { gtk_widget_destroy(window); }
  EngineWindow(const EngineWindow&) = delete;
  EngineWindow& operator=(const EngineWindow&) = delete;

  ui::Engine& engine() { return *tavrin_engine_view_get_engine(view); }

  // Whether the engine has laid out the view at its allocated size and owes no frame.
  bool settled() {
    const ui::Size size = engine().metrics().size;
    return size.width == gtk_widget_get_allocated_width(GTK_WIDGET(view)) &&
           size.height == gtk_widget_get_allocated_height(GTK_WIDGET(view)) && engine().frameCount() > 0 &&
           !engine().framePending();
  }

  // Resizes the window and waits until the engine has laid it out at the new size; false when it did not.
  bool resize(int width, int height) {
    gtk_window_resize(GTK_WINDOW(window), width, height);
    return testsupport::waitOnLoop([&] {
      return gtk_widget_get_allocated_width(window) == width && gtk_widget_get_allocated_height(window) == height && settled();
    });
  }

  // Waits until the engine owes no frame and the view has been painted on screen since: the toolkit has
  // placed its widgets by then too.
  bool painted() {
    if (!testsupport::waitOnLoop([&] { return settled(); })) return false;
    const int before = draws;
    gtk_widget_queue_draw(GTK_WIDGET(view));
    return testsupport::waitOnLoop([&] { return draws > before; });
  }

  // The view drawn into an image (the caller owns it), also saved as `name`.png next to the test binary,
  // once the frame the last change asked for is painted.
  cairo_surface_t* screenshot(const std::string& name) {
    painted();
    const int w = gtk_widget_get_allocated_width(GTK_WIDGET(view)), h = gtk_widget_get_allocated_height(GTK_WIDGET(view));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(GTK_WIDGET(view), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_write_to_png(surface, (name + ".png").c_str());
    return surface;
  }
};

// Runs the main loop until `done` holds, then until the frame it asks for is laid out; false when `done`
// never held (see testsupport::waitOnLoop).
inline bool waitUntil(EngineWindow& w, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return testsupport::waitOnLoop(done, limit) && testsupport::waitOnLoop([&] { return w.settled(); }, limit);
}

// Waits until the frame the last change asked for has been drawn (a frame drawn since is enough while
// something animates); false when none came within `limit`. On a loaded machine a fixed pause can end first.
inline bool waitForFrame(EngineWindow& w, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const int before = w.engine().frameCount();
  return testsupport::waitOnLoop([&] { return !w.engine().framePending() || w.engine().frameCount() > before; }, limit);
}

// Taps the middle of the text `text` shown in the window, then lets the frame land.
inline void tapText(EngineWindow& w, const std::string& text) {
  ui::Rect at{};
  ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
    if (dynamic_cast<ui::TextElement*>(&e) && e.textContent() == text) at = e.globalRect();
  });
  const ui::Offset middle{at.x + at.width / 2, at.y + at.height / 2};
  w.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = middle});
  w.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = middle});
  waitForFrame(w);
}

// Whether a text of the window holds `part`.
inline bool textShownContaining(EngineWindow& w, const std::string& part) {
  bool found = false;
  ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
    found = found || (dynamic_cast<ui::TextElement*>(&e) && e.textContent().find(part) != std::string::npos);
  });
  return found;
}

inline bool textShown(EngineWindow& w, const std::string& text) {
  bool found = false;
  ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
    found = found || (dynamic_cast<ui::TextElement*>(&e) && e.textContent() == text);
  });
  return found;
}

}  // namespace support
