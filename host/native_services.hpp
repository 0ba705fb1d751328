#pragma once
// The ten native services the application module reaches over named channels.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the services with `registry` in their fixed order, each with its own registrar released
// right after its registration.
void register_native_services(TavrinPluginRegistry* registry);

G_END_DECLS
