// GTK: time from creating the engine view to its "first-frame" for a simple page. Needs a display.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "embedding/engine_view.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

Node simplePage() {
  return Box{.padding = EdgeInsets::all(24),
             .color = Theme::light().scaffoldBackground,
             .child = Column{.gap = 12,
                             .children = {Text{.text = "Customers", .style = Theme::light().text.headlineSmall},
                                          Row{.gap = 8, .children = {Icon{.name = "search"}, Text{.text = "Search"}}},
                                          TextField{.hint = "Search by name, email, phone, or company..."},
                                          Button{.label = "New customer", .icon = "add", .onPressed = [] {}}}}};
}

void BM_FirstFrame(benchmark::State& state) {
  // Runs before the timed loop, so GTK's own start-up is not counted.
  gtk_init(nullptr, nullptr);
  const char* bin = std::getenv("TAVRIN_BIN_DIR");
  // With the variable unset this gives "bin/data", which is resolved against the working
  // directory.
  const std::string assets = std::string(bin ? bin : "bin") + "/data";
  for (auto _ : state) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    // The signal handler writes this local through a raw pointer, so the view must be gone before
    // the iteration ends; destroying the window below sees to that.
    bool done = false;
    TavrinEngineProject* project = tavrin_engine_project_new();
    tavrin_engine_project_set_assets_path(project, assets.c_str());
    tavrin_engine_project_set_module_path(project, nullptr);
    TavrinEngineView* view = tavrin_engine_view_new(project);
    g_object_unref(project);
    g_signal_connect(view, "first-frame", G_CALLBACK(+[](TavrinEngineView*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &done);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The window itself is never shown here, so the view is realized by hand. It must already be
    // in the window, because GTK realizes the parent first.
    gtk_widget_realize(GTK_WIDGET(view));
    // Comes after the handler is connected, so the signal cannot be missed. The wait that follows
    // sleeps between events and ends only once the handler has run.
    tavrin_engine_view_get_engine(view)->runApp(simplePage());
    while (!done) g_main_context_iteration(nullptr, TRUE);
    // Teardown stays off the clock, and draining the pending events keeps this window's leftovers
    // out of the next iteration's time.
    state.PauseTiming();
    gtk_widget_destroy(window);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
