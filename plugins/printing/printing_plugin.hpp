#pragma once
// The printing service: PDF documents through the system print dialog, saved copies, page images.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/printing".
void tavrin_printing_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS
