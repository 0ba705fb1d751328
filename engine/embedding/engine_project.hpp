#pragma once
// The engine project: which application module to load, where its assets are, and the arguments its
// entry receives. The module is `<dir of executable>/lib/libtavrin_app.so`, the assets `<dir>/data`.

#include <glib-object.h>

G_BEGIN_DECLS

#define TAVRIN_TYPE_ENGINE_PROJECT (tavrin_engine_project_get_type())
G_DECLARE_FINAL_TYPE(TavrinEngineProject, tavrin_engine_project, TAVRIN, ENGINE_PROJECT, GObject)

TavrinEngineProject* tavrin_engine_project_new(void);

// `arguments` is null-terminated (null means none); the project keeps a copy.
void tavrin_engine_project_set_entry_arguments(TavrinEngineProject* project, char** arguments);
// The kept arguments (never null; owned by the project).
char** tavrin_engine_project_get_entry_arguments(TavrinEngineProject* project);

const char* tavrin_engine_project_get_module_path(TavrinEngineProject* project);
const char* tavrin_engine_project_get_assets_path(TavrinEngineProject* project);
// For tests and tools that load another module (or none, with null) or assets folder.
void tavrin_engine_project_set_module_path(TavrinEngineProject* project, const char* path);
void tavrin_engine_project_set_assets_path(TavrinEngineProject* project, const char* path);

// Starts reading the font configuration, with the bundled fonts of the default assets folder, on a thread
// of its own, for a host to call first thing: the project's first use of fonts waits for it.
void tavrin_engine_project_begin_loading_fonts(void);
// Starts loading the module at its default place on a thread of its own, for a host to call as it starts:
// its libraries are mapped and relocated and its load-time code has run, beside the rest of the host's
// start, by the time a view opens it. While it maps and relocates, loading a library or creating a thread
// on another thread waits for the loader's lock that it holds. A module that cannot be loaded there
// fails again, with its message, when the view opens it.
void tavrin_engine_project_begin_loading_module(void);
// Waits for that load, if one was started (a view does before it opens its module).
void tavrin_engine_project_wait_for_module(void);
// Gives back the pages of the tables the loader read to load the program's libraries and the C++ runtime's
// symbol tables, as the module's load does once it has loaded; a host calls it again after loading more of
// its own libraries, whose load read them anew. Safe from any thread.
void tavrin_engine_project_release_loader_tables(void);

G_END_DECLS
