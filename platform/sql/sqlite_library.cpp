/*
 * Loads SQLite at run time and fills a table of function pointers for Statement to call through.
 * The first api() call runs open(), which gets a library handle, resolves each entry through
 * bind(), applies one setting and returns the table. A missing library or function leaves through
 * fail() as a SqliteError, so a caller that gets the table back can use every slot without a null
 * test.
 */
#include "sql/sqlite_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

#include "sql/errors.hpp"

namespace sql::sqlite {

namespace {

[[noreturn]] void fail(const std::string& detail) {
  throw SqliteError(SQLITE_CANTOPEN, fmt::format("The SQLite library could not be loaded: {}", detail));
}

// F is deduced from the slot, whose type comes from SQLite's own header, so the cast gives the
// pointer its declared signature. The compiler cannot match the name string to the slot: a wrong
// pairing would compile and call another function with these arguments.
template <typename F>
void bind(void* handle, F& slot, const char* name) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  if (slot == nullptr) fail(fmt::format("it has no {}", name));
}

Api open() {
  // The library stays loaded for the process.
  void* handle = dlopen(TAVRIN_SQLITE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  // dlerror() describes only the latest loader failure, so it is read before any other loader
  // call.
  if (handle == nullptr) fail(dlerror());
  Api lib;
  bind(handle, lib.open_v2, "sqlite3_open_v2");
  bind(handle, lib.close_v2, "sqlite3_close_v2");
  bind(handle, lib.extended_result_codes, "sqlite3_extended_result_codes");
  bind(handle, lib.extended_errcode, "sqlite3_extended_errcode");
  bind(handle, lib.errmsg, "sqlite3_errmsg");
  bind(handle, lib.errstr, "sqlite3_errstr");
  bind(handle, lib.exec, "sqlite3_exec");
  bind(handle, lib.free, "sqlite3_free");
  bind(handle, lib.changes64, "sqlite3_changes64");
  bind(handle, lib.total_changes64, "sqlite3_total_changes64");
  bind(handle, lib.last_insert_rowid, "sqlite3_last_insert_rowid");
  bind(handle, lib.get_autocommit, "sqlite3_get_autocommit");
  bind(handle, lib.prepare_v3, "sqlite3_prepare_v3");
  bind(handle, lib.finalize, "sqlite3_finalize");
  bind(handle, lib.sql, "sqlite3_sql");
  bind(handle, lib.step, "sqlite3_step");
  bind(handle, lib.reset, "sqlite3_reset");
  bind(handle, lib.clear_bindings, "sqlite3_clear_bindings");
  bind(handle, lib.bind_parameter_count, "sqlite3_bind_parameter_count");
  bind(handle, lib.bind_null, "sqlite3_bind_null");
  bind(handle, lib.bind_int64, "sqlite3_bind_int64");
  bind(handle, lib.bind_double, "sqlite3_bind_double");
  bind(handle, lib.bind_text64, "sqlite3_bind_text64");
  bind(handle, lib.column_count, "sqlite3_column_count");
  bind(handle, lib.column_name, "sqlite3_column_name");
  bind(handle, lib.column_type, "sqlite3_column_type");
  bind(handle, lib.column_int64, "sqlite3_column_int64");
  bind(handle, lib.column_double, "sqlite3_column_double");
  bind(handle, lib.column_text, "sqlite3_column_text");
  bind(handle, lib.column_bytes, "sqlite3_column_bytes");
  bind(handle, lib.update_hook, "sqlite3_update_hook");
  bind(handle, lib.wal_hook, "sqlite3_wal_hook");
  bind(handle, lib.wal_checkpoint_v2, "sqlite3_wal_checkpoint_v2");
  // Page caches grow a page at a time instead of taking 20 pages at once: a small file (the preferences)
  // then holds only the pages it reads. Set before SQLite first initialises; where something else in the
  // process has initialised it already, its settings stay.
  using Config = int (*)(int, ...);
  // Looked up directly rather than through bind(), because a library without this function is
  // still usable; it then keeps its own page cache setting.
  auto config = reinterpret_cast<Config>(dlsym(handle, "sqlite3_config"));
  if (config != nullptr) config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  return lib;
}

}  // namespace

// Initialisation of a local static is thread safe, so concurrent first callers wait for a single
// open(). When open() throws, the static stays uninitialised and the next call runs it again.
const Api& api() {
  static const Api lib = open();
  return lib;
}

}  // namespace sql::sqlite
