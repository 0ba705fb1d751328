#pragma once
// The SQLite libraries service: reports the SQLite engine the program is linked with.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/sqlite_libs".
void tavrin_sqlite_libs_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS
