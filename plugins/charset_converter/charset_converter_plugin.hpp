#pragma once
// The character-set conversion service: text to and from the bytes of a named character set.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/charset_converter".
void tavrin_charset_converter_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS
