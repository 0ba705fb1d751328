#pragma once
// The file dialog service: open one or several files, choose where to save, save bytes.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/file_selector".
void tavrin_file_selector_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS
