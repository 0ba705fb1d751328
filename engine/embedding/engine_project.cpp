#include "embedding/engine_project.hpp"

#include <dlfcn.h>
#include <gio/gio.h>

#include <string>

#include "async/early_work.hpp"
#include "gtk/gtk_backend.hpp"

struct _TavrinEngineProject {
  GObject parent_instance;
  char* module_path;
  char* assets_path;
  char** entry_arguments;
};

G_DEFINE_TYPE(TavrinEngineProject, tavrin_engine_project, G_TYPE_OBJECT)

namespace {

// `parts` joined into one path.
template <typename... Parts>
std::string build_path(const Parts&... parts) {
  char* path = g_build_filename(parts..., nullptr);
  std::string joined = path;
  g_free(path);
  return joined;
}

// The folder of the running executable, from /proc/self/exe, read once.
const std::string& executable_dir() {
  static const std::string dir = [] {
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    char* folder = exe ? g_path_get_dirname(exe) : g_get_current_dir();
    g_free(exe);
    std::string result = folder;
    g_free(folder);
    return result;
  }();
  return dir;
}

// The module a project loads unless told otherwise: `<dir of executable>/lib/libtavrin_app.so`.
std::string default_module_path() { return build_path(executable_dir().c_str(), "lib", "libtavrin_app.so"); }

// The assets a project uses unless told otherwise: `<dir of executable>/data`.
std::string default_assets_path() { return build_path(executable_dir().c_str(), "data"); }

// The bundled fonts of an assets folder.
std::string fonts_dir(const char* assetsPath) { return build_path(assetsPath, "fonts"); }

// The load started by tavrin_engine_project_begin_loading_module.
async::EarlyWork& moduleLoad() {
  static async::EarlyWork load;
  return load;
}

}  // namespace

static void tavrin_engine_project_finalize(GObject* object) {
  auto* self = TAVRIN_ENGINE_PROJECT(object);
  g_clear_pointer(&self->module_path, g_free);
  g_clear_pointer(&self->assets_path, g_free);
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  G_OBJECT_CLASS(tavrin_engine_project_parent_class)->finalize(object);
}

static void tavrin_engine_project_class_init(TavrinEngineProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tavrin_engine_project_finalize;
}

static void tavrin_engine_project_init(TavrinEngineProject* self) {
  self->module_path = g_strdup(default_module_path().c_str());
  self->assets_path = g_strdup(default_assets_path().c_str());
  self->entry_arguments = g_new0(char*, 1);
}

TavrinEngineProject* tavrin_engine_project_new(void) {
  auto* project = TAVRIN_ENGINE_PROJECT(g_object_new(TAVRIN_TYPE_ENGINE_PROJECT, nullptr));
  // The bundled fonts go in before anything lays out text, so the program never depends on the system's.
  const std::string fonts = fonts_dir(project->assets_path);
  if (!engine::gtk::registerBundledFonts(fonts)) g_warning("Bundled fonts not found in %s", fonts.c_str());
  return project;
}

void tavrin_engine_project_set_entry_arguments(TavrinEngineProject* project, char** arguments) {
  g_return_if_fail(TAVRIN_IS_ENGINE_PROJECT(project));
  g_strfreev(project->entry_arguments);
  project->entry_arguments = arguments ? g_strdupv(arguments) : g_new0(char*, 1);
}

char** tavrin_engine_project_get_entry_arguments(TavrinEngineProject* project) {
  g_return_val_if_fail(TAVRIN_IS_ENGINE_PROJECT(project), nullptr);
  return project->entry_arguments;
}

const char* tavrin_engine_project_get_module_path(TavrinEngineProject* project) {
  g_return_val_if_fail(TAVRIN_IS_ENGINE_PROJECT(project), nullptr);
  return project->module_path;
}

const char* tavrin_engine_project_get_assets_path(TavrinEngineProject* project) {
  g_return_val_if_fail(TAVRIN_IS_ENGINE_PROJECT(project), nullptr);
  return project->assets_path;
}

void tavrin_engine_project_set_module_path(TavrinEngineProject* project, const char* path) {
  g_return_if_fail(TAVRIN_IS_ENGINE_PROJECT(project));
  g_free(project->module_path);
  project->module_path = g_strdup(path);
}

void tavrin_engine_project_set_assets_path(TavrinEngineProject* project, const char* path) {
  g_return_if_fail(TAVRIN_IS_ENGINE_PROJECT(project));
  g_free(project->assets_path);
  project->assets_path = g_strdup(path);
  engine::gtk::registerBundledFonts(fonts_dir(path));
}

void tavrin_engine_project_begin_loading_fonts(void) {
  engine::gtk::beginLoadingFontConfiguration(fonts_dir(default_assets_path().c_str()));
}

void tavrin_engine_project_begin_loading_module(void) {
  // With the flags the view opens it with; the handle stays open, as the view keeps the module for the
  // process's life. A failure, or a load never started, is left to the view's own open.
  moduleLoad().begin([module = default_module_path()] { dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL); });
}

void tavrin_engine_project_wait_for_module(void) { moduleLoad().wait(); }
