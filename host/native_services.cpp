#include "native_services.hpp"

#include "audio_player/audio_player_plugin.hpp"
#include "audio_recorder/audio_recorder_plugin.hpp"
#include "charset_converter/charset_converter_plugin.hpp"
#include "file_selector/file_selector_plugin.hpp"
#include "printing/printing_plugin.hpp"
#include "screen_info/screen_info_plugin.hpp"
#include "secure_storage/secure_storage_plugin.hpp"
#include "sqlite_libs/sqlite_libs_plugin.hpp"
#include "url_launcher/url_launcher_plugin.hpp"
#include "window_manager/window_manager_plugin.hpp"

namespace {

struct NativeService {
  const char* name;
  void (*registerWithRegistrar)(TavrinPluginRegistrar*);
};

// The order is fixed: the module relies on nothing else, but the order is part of the host's contract.
constexpr NativeService kNativeServices[] = {
    {"audio_player", tavrin_audio_player_plugin_register_with_registrar},
    {"charset_converter", tavrin_charset_converter_plugin_register_with_registrar},
    {"file_selector", tavrin_file_selector_plugin_register_with_registrar},
    {"secure_storage", tavrin_secure_storage_plugin_register_with_registrar},
    {"printing", tavrin_printing_plugin_register_with_registrar},
    {"audio_recorder", tavrin_audio_recorder_plugin_register_with_registrar},
    {"screen_info", tavrin_screen_info_plugin_register_with_registrar},
    {"sqlite_libs", tavrin_sqlite_libs_plugin_register_with_registrar},
    {"url_launcher", tavrin_url_launcher_plugin_register_with_registrar},
    {"window_manager", tavrin_window_manager_plugin_register_with_registrar},
};

}  // namespace

void register_native_services(TavrinPluginRegistry* registry) {
  for (const NativeService& service : kNativeServices) {
    TavrinPluginRegistrar* registrar = tavrin_plugin_registry_get_registrar_for_plugin(registry, service.name);
    service.registerWithRegistrar(registrar);
    g_object_unref(registrar);
  }
}
