/*
 * Answers "version" with three facts asked of the SQLite library itself; any other method name
 * fails as unknown.
 */
#include "sqlite_libs/sqlite_libs_plugin.hpp"

#include <sqlite3.h>

#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/sqlite_libs";

async::Task<plugins::json> handle(const std::string& method, const plugins::json&) {
  if (method == "version") {
    // These calls report the library in use at run time, which can differ from the header compiled
    // against.
    co_return plugins::json{{"version", sqlite3_libversion()},
                            {"versionNumber", sqlite3_libversion_number()},
                            {"sourceId", sqlite3_sourceid()}};
  }
  plugins::failUnknownMethod(kChannel, method);
}

}  // namespace

void tavrin_sqlite_libs_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  tavrin_plugin_registrar_get_channels(registrar)->registerHandler(kChannel, handle);
}
