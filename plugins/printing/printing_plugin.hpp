#pragma once
// The printing service: PDF documents through the system print dialog, and saved copies ("share").

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/printing".
void tavrin_printing_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS
