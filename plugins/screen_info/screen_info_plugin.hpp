#pragma once
// The screen information service: the monitors of the display and the one showing the window.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/screen_info".
void tavrin_screen_info_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS
