#pragma once
// The native-service registry of an engine view.
//
// The host asks the view's registry for one registrar per native service, hands it to the service's
// register function and releases it right away:
//
//   TavrinPluginRegistrar* registrar = tavrin_plugin_registry_get_registrar_for_plugin(registry,
//   "tavrin_url_launcher"); tavrin_url_launcher_plugin_register_with_registrar(registrar); g_object_unref(registrar);
//
// A service registers its channel handlers on the registrar's channel registry (the process's
// `engine::ChannelRegistry::instance()`) and may reach the view (for a dialog's parent window). Only the
// engine, the services and the host include this header: it brings in GTK.

#include <gtk/gtk.h>

#include "embedding/channel_registry.hpp"

G_BEGIN_DECLS

#define TAVRIN_TYPE_PLUGIN_REGISTRY (tavrin_plugin_registry_get_type())
G_DECLARE_FINAL_TYPE(TavrinPluginRegistry, tavrin_plugin_registry, TAVRIN, PLUGIN_REGISTRY, GObject)

#define TAVRIN_TYPE_PLUGIN_REGISTRAR (tavrin_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(TavrinPluginRegistrar, tavrin_plugin_registrar, TAVRIN, PLUGIN_REGISTRAR, GObject)

// A registry for the services of `view` (held weakly: the view owns the registry). `view` may be null in
// tests that register services without a window.
TavrinPluginRegistry* tavrin_plugin_registry_new(GtkWidget* view);

// A new registrar for the service registered under `name`; the caller releases it after registering.
TavrinPluginRegistrar* tavrin_plugin_registry_get_registrar_for_plugin(TavrinPluginRegistry* registry,
                                                                       const char* name);

// The names registrars were asked for, in order (a null-terminated vector owned by the registry).
const char* const* tavrin_plugin_registry_get_plugin_names(TavrinPluginRegistry* registry);

engine::ChannelRegistry* tavrin_plugin_registrar_get_channels(TavrinPluginRegistrar* registrar);

// The engine view, or null once it is gone (or when the registry was made without one).
GtkWidget* tavrin_plugin_registrar_get_view(TavrinPluginRegistrar* registrar);

// The service name the registrar was made for.
const char* tavrin_plugin_registrar_get_name(TavrinPluginRegistrar* registrar);

G_END_DECLS
