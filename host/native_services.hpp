#pragma once
// The ten native services the application module reaches over named channels.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the services with `registry` in their fixed order, each with its own registrar. A service's
// library is loaded when its channel is first called; its registrar is released once it has registered.
void register_native_services(TavrinPluginRegistry* registry);

G_END_DECLS
