#include "embedding/engine_project.hpp"

#include <dlfcn.h>
#include <gio/gio.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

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

// The libraries whose loader tables are given back: the program's own, in its library folder, and the C++
// runtime, which only the program brings into the process.
struct LoadedLibraries {
  std::string folder;
  std::string runtime;  // the C++ runtime's path as the loader names it
};

// The tables the loader relocated a library's data with (DT_RELA, DT_RELR) are read once, at its load: the
// pages wholly inside them are given back to the page cache once the program's own libraries are loaded.
// So are the symbol tables (DT_GNU_HASH, DT_SYMTAB, DT_STRTAB; the C++ runtime's are most of its first
// segment), which the loader searched to bind those libraries and reads afterwards only for the few
// functions first called later. All of them lie in a read-only segment that nothing writes, so a page read
// again is read anew from the file with the same bytes.
int releaseLoaderTables(dl_phdr_info* info, size_t, void* data) {
  const auto& libraries = *static_cast<const LoadedLibraries*>(data);
  if (info->dlpi_name == nullptr) return 0;
  const bool runtime = !libraries.runtime.empty() && info->dlpi_name == libraries.runtime;
  if (!runtime && !std::string_view(info->dlpi_name).starts_with(libraries.folder)) return 0;
  const ElfW(Dyn)* dynamic = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + segment.p_vaddr);
  }
  if (dynamic == nullptr) return 0;
  // The loader may have turned the tables' addresses in the dynamic section into absolute ones.
  const auto address = [base = info->dlpi_addr](ElfW(Addr) value) { return value < base ? base + value : value; };
  std::uintptr_t rela = 0, relaSize = 0, relr = 0, relrSize = 0, hash = 0, symbols = 0, names = 0, namesSize = 0,
                 initialisers = 0, initialisersSize = 0;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_RELA: rela = address(d->d_un.d_ptr); break;
      case DT_RELASZ: relaSize = d->d_un.d_val; break;
      case DT_RELR: relr = address(d->d_un.d_ptr); break;
      case DT_RELRSZ: relrSize = d->d_un.d_val; break;
      case DT_GNU_HASH: hash = address(d->d_un.d_ptr); break;
      case DT_SYMTAB: symbols = address(d->d_un.d_ptr); break;
      case DT_STRTAB: names = address(d->d_un.d_ptr); break;
      case DT_STRSZ: namesSize = d->d_un.d_val; break;
      case DT_INIT_ARRAY: initialisers = address(d->d_un.d_ptr); break;
      case DT_INIT_ARRAYSZ: initialisersSize = d->d_un.d_val; break;
      case DT_TEXTREL: return 0;  // a written read-only segment: its pages are not the file's
      case DT_FLAGS:
        if (d->d_un.d_val & DF_TEXTREL) return 0;
        break;
      default: break;
    }
  }
  const auto release = [info](std::uintptr_t from, std::uintptr_t size) {
    if (from == 0 || size == 0) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = (from + page - 1) & ~(page - 1);
    const std::uintptr_t end = (from + size) & ~(page - 1);
    if (end <= start) return;
    // Only inside a segment mapped read-only, and not one made read-only after relocation.
    bool readOnly = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
      const ElfW(Phdr)& segment = info->dlpi_phdr[i];
      const std::uintptr_t segmentStart = info->dlpi_addr + segment.p_vaddr;
      if (end <= segmentStart || start >= segmentStart + segment.p_memsz) continue;
      if (segment.p_type == PT_GNU_RELRO || (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) != 0)) return;
      if (segment.p_type == PT_LOAD) readOnly = start >= segmentStart && end <= segmentStart + segment.p_filesz;
    }
    if (!readOnly) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  };
  if (rela != 0 && relr != 0 && relr >= rela + relaSize && relr - (rela + relaSize) < 64) {
    release(rela, relr + relrSize - rela);  // one table after the other
  } else {
    release(rela, relaSize);
    release(relr, relrSize);
  }
  // The hash table, the symbols and their names lie side by side, in an order of the linker's choosing.
  if (hash != 0 && symbols != 0 && names != 0) {
    const std::uintptr_t from = std::min({hash, symbols, names});
    release(from, std::max({hash, symbols, names + namesSize}) - from);
  }
  // Our libraries' static initialisers ran once, at the load: the compiler gathers them, and what only they
  // call, in a code section of their own (.text.startup), so the pages wholly between the first and the
  // last of them hold nothing the program runs again. The list also holds the C runtime's own
  // initialiser, which lies among the library's other code: the initialisers taken are those that lie
  // side by side with the middle one, each within kInitialiserGap of the next.
  if (!runtime && initialisers != 0 && initialisersSize >= 2 * sizeof(ElfW(Addr))) {
    constexpr std::uintptr_t kInitialiserGap = 256 * 1024;
    const auto* entry = reinterpret_cast<const ElfW(Addr)*>(initialisers);
    std::vector<std::uintptr_t> code(entry, entry + initialisersSize / sizeof(ElfW(Addr)));
    std::sort(code.begin(), code.end());
    std::size_t first = code.size() / 2;
    std::size_t last = first;
    while (first > 0 && code[first] - code[first - 1] < kInitialiserGap) --first;
    while (last + 1 < code.size() && code[last + 1] - code[last] < kInitialiserGap) ++last;
    release(code[first], code[last] - code[first]);
  }
  return 0;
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
  moduleLoad().begin([module = default_module_path()] {
    if (dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL) == nullptr) return;
    tavrin_engine_project_release_loader_tables();
  });
}

void tavrin_engine_project_release_loader_tables(void) {
  static const LoadedLibraries libraries = [] {
    LoadedLibraries found{build_path(executable_dir().c_str(), "lib") + "/", {}};
    if (Dl_info runtime{}; dladdr(reinterpret_cast<void*>(&std::terminate), &runtime) != 0 && runtime.dli_fname != nullptr) {
      found.runtime = runtime.dli_fname;
    }
    return found;
  }();
  dl_iterate_phdr(releaseLoaderTables, const_cast<LoadedLibraries*>(&libraries));
}

void tavrin_engine_project_wait_for_module(void) { moduleLoad().wait(); }
