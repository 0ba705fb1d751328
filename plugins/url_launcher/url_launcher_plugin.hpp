#pragma once
// The URL launching service: hands web, mail, telephone and messaging links to the desktop's handlers.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/url_launcher".
void tavrin_url_launcher_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS
