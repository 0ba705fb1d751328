/*
 * Defines two GObject types: a registry that makes a new registrar on each request and lists the
 * requested names, and the registrar, which carries one name and the view. A request appends the
 * name to the registry's vector, then gives the registrar its own copy and its own weak hold on
 * the view, so a registrar stays usable after the registry is gone. Both types end the weak hold
 * in dispose and free their strings in finalize.
 */
#include "embedding/plugin_registrar.hpp"

struct _TavrinPluginRegistry {
  GObject parent_instance;
  GtkWidget* view;   // weak
  GPtrArray* names;  // owned strings, null-terminated
};

G_DEFINE_TYPE(TavrinPluginRegistry, tavrin_plugin_registry, G_TYPE_OBJECT)

struct _TavrinPluginRegistrar {
  GObject parent_instance;
  GtkWidget* view;  // weak
  gchar* name;
};

G_DEFINE_TYPE(TavrinPluginRegistrar, tavrin_plugin_registrar, G_TYPE_OBJECT)

namespace {

// Must run before the memory holding the slot is freed, or GObject would write null into it when
// the view dies. Dispose can run more than once; the cleared slot turns a second call into a
// no-op.
void dropWeakView(GtkWidget** slot) {
  if (*slot != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot));
    *slot = nullptr;
  }
}

// GObject remembers the slot's address and nulls it when the view is disposed, so the slot must
// not move until dropWeakView. It expects a slot that holds no view yet.
void holdWeakView(GtkWidget** slot, GtkWidget* view) {
  *slot = view;
  if (view != nullptr) g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(slot));
}

}  // namespace

static void tavrin_plugin_registry_dispose(GObject* object) {
  auto* self = TAVRIN_PLUGIN_REGISTRY(object);
  dropWeakView(&self->view);
  G_OBJECT_CLASS(tavrin_plugin_registry_parent_class)->dispose(object);
}

static void tavrin_plugin_registry_finalize(GObject* object) {
  auto* self = TAVRIN_PLUGIN_REGISTRY(object);
  g_ptr_array_unref(self->names);
  G_OBJECT_CLASS(tavrin_plugin_registry_parent_class)->finalize(object);
}

static void tavrin_plugin_registry_class_init(TavrinPluginRegistryClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tavrin_plugin_registry_dispose;
  G_OBJECT_CLASS(klass)->finalize = tavrin_plugin_registry_finalize;
}

static void tavrin_plugin_registry_init(TavrinPluginRegistry* self) {
  self->view = nullptr;
  self->names = g_ptr_array_new_with_free_func(g_free);
  // The terminator is there from the start, so len is at least 1 and index len - 1 is valid for
  // the very first name.
  g_ptr_array_add(self->names, nullptr);
}

static void tavrin_plugin_registrar_dispose(GObject* object) {
  auto* self = TAVRIN_PLUGIN_REGISTRAR(object);
  dropWeakView(&self->view);
  G_OBJECT_CLASS(tavrin_plugin_registrar_parent_class)->dispose(object);
}

static void tavrin_plugin_registrar_finalize(GObject* object) {
  g_free(TAVRIN_PLUGIN_REGISTRAR(object)->name);
  G_OBJECT_CLASS(tavrin_plugin_registrar_parent_class)->finalize(object);
}

static void tavrin_plugin_registrar_class_init(TavrinPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tavrin_plugin_registrar_dispose;
  G_OBJECT_CLASS(klass)->finalize = tavrin_plugin_registrar_finalize;
}

static void tavrin_plugin_registrar_init(TavrinPluginRegistrar* self) {
  self->view = nullptr;
  self->name = nullptr;
}

TavrinPluginRegistry* tavrin_plugin_registry_new(GtkWidget* view) {
  auto* self = TAVRIN_PLUGIN_REGISTRY(g_object_new(TAVRIN_TYPE_PLUGIN_REGISTRY, nullptr));
  holdWeakView(&self->view, view);
  return self;
}

TavrinPluginRegistrar* tavrin_plugin_registry_get_registrar_for_plugin(TavrinPluginRegistry* registry,
                                                                       const char* name) {
  g_return_val_if_fail(TAVRIN_IS_PLUGIN_REGISTRY(registry), nullptr);
  g_return_val_if_fail(name != nullptr, nullptr);
  // Keep the vector null-terminated: the new name takes the terminator's place.
  g_ptr_array_index(registry->names, registry->names->len - 1) = g_strdup(name);
  // With {a, null}, adding b overwrites index 1 and appends null, giving {a, b, null}. A name
  // asked for twice is listed twice.
  g_ptr_array_add(registry->names, nullptr);

  auto* registrar = TAVRIN_PLUGIN_REGISTRAR(g_object_new(TAVRIN_TYPE_PLUGIN_REGISTRAR, nullptr));
  registrar->name = g_strdup(name);
  holdWeakView(&registrar->view, registry->view);
  return registrar;
}

const char* const* tavrin_plugin_registry_get_plugin_names(TavrinPluginRegistry* registry) {
  g_return_val_if_fail(TAVRIN_IS_PLUGIN_REGISTRY(registry), nullptr);
  // This is the live array, not a copy: a later request may reallocate it, so fetch the pointer
  // again after each one.
  return reinterpret_cast<const char* const*>(registry->names->pdata);
}

engine::ChannelRegistry* tavrin_plugin_registrar_get_channels(TavrinPluginRegistrar* registrar) {
  g_return_val_if_fail(TAVRIN_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return &engine::ChannelRegistry::instance();
}

GtkWidget* tavrin_plugin_registrar_get_view(TavrinPluginRegistrar* registrar) {
  g_return_val_if_fail(TAVRIN_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->view;
}

const char* tavrin_plugin_registrar_get_name(TavrinPluginRegistrar* registrar) {
  g_return_val_if_fail(TAVRIN_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->name;
}
