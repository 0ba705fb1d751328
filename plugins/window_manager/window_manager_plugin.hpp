#pragma once
// The window management service: title, size, minimising, maximising and focus of the main window.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/window_manager".
void tavrin_window_manager_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS
