#pragma once
// The engine view: a GTK widget that runs the engine. On realize it loads the project's application
// module, and calls the module's entry `tavrin_app_main(argc, argv, ui::Engine*)` from the main loop
// (so services registered right after realize are there when the module starts). It hosts the module's
// UI, emits "first-frame" once after the first frame with content, and owns the native-service registry.

#include <gtk/gtk.h>

#include "embedding/engine_project.hpp"
#include "embedding/plugin_registrar.hpp"

namespace ui {
class Engine;
}

G_BEGIN_DECLS

#define TAVRIN_TYPE_ENGINE_VIEW (tavrin_engine_view_get_type())
G_DECLARE_FINAL_TYPE(TavrinEngineView, tavrin_engine_view, TAVRIN, ENGINE_VIEW, GtkContainer)

TavrinEngineView* tavrin_engine_view_new(TavrinEngineProject* project);
void tavrin_engine_view_set_background_color(TavrinEngineView* view, const GdkRGBA* color);
TavrinPluginRegistry* tavrin_engine_view_get_registry(TavrinEngineView* view);
// The view's engine (for tests and tools that drive it without a module).
ui::Engine* tavrin_engine_view_get_engine(TavrinEngineView* view);

G_END_DECLS
