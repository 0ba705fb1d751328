#pragma once
// The secure key storage service: text values under text keys in the desktop keyring.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/secure_storage".
void tavrin_secure_storage_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS
