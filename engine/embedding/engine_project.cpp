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

// The folder of the running executable, from /proc/self/exe.
char* executable_dir() {
  char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return g_get_current_dir();
  char* dir = g_path_get_dirname(exe);
  g_free(exe);
  return dir;
}

// The module a project loads unless told otherwise: `<dir of executable>/lib/libtavrin_app.so`.
char* default_module_path(const char* executableDir) {
  return g_build_filename(executableDir, "lib", "libtavrin_app.so", nullptr);
}

// The assets a project uses unless told otherwise: `<dir of executable>/data`.
char* default_assets_path(const char* executableDir) { return g_build_filename(executableDir, "data", nullptr); }

// The bundled fonts of an assets folder.
std::string fonts_dir(const char* assetsPath) {
  char* fonts = g_build_filename(assetsPath, "fonts", nullptr);
  std::string dir = fonts;
  g_free(fonts);
  return dir;
}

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
  char* dir = executable_dir();
  self->module_path = default_module_path(dir);
  self->assets_path = default_assets_path(dir);
  self->entry_arguments = g_new0(char*, 1);
  g_free(dir);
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
  char* dir = executable_dir();
  char* assets = default_assets_path(dir);
  engine::gtk::beginLoadingFontConfiguration(fonts_dir(assets));
  g_free(assets);
  g_free(dir);
}

void tavrin_engine_project_begin_loading_module(void) {
  char* dir = executable_dir();
  char* path = default_module_path(dir);
  std::string module = path;
  g_free(path);
  g_free(dir);
  // With the flags the view opens it with; the handle stays open, as the view keeps the module for the
  // process's life. A failure, or a load never started, is left to the view's own open.
  moduleLoad().begin([module] { dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL); });
}

void tavrin_engine_project_wait_for_module(void) { moduleLoad().wait(); }
