#include "native_services.hpp"

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>

#include "async/coordination.hpp"
#include "async/log.hpp"
#include "async/worker.hpp"
#include "embedding/channel_registry.hpp"
#include "embedding/engine_project.hpp"

namespace {

// The order is fixed: the module relies on nothing else, but the order is part of the host's contract.
// Each service is the library libtavrin_<name>_plugin.so in the engine's library folder, registered by
// its tavrin_<name>_plugin_register_with_registrar on the channel "tavrin/<name>".
constexpr const char* kNativeServices[] = {"audio_player", "charset_converter", "file_selector", "secure_storage",
                                           "printing",     "audio_recorder",    "screen_info",   "sqlite_libs",
                                           "url_launcher", "window_manager"};

using RegisterFunction = void (*)(TavrinPluginRegistrar*);

// The folder of the engine's library, where the services' libraries are built and installed beside it.
std::string libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&tavrin_plugin_registry_new), &info) == 0 || info.dli_fname == nullptr) return ".";
  gchar* folder = g_path_get_dirname(info.dli_fname);
  std::string path = folder;
  g_free(folder);
  return path;
}

// A native service whose library is loaded the first time its channel is called, so that no service's
// libraries (GStreamer, the keyring's, …) load before the first frame. Until then its channel answers
// through this stand-in, which loads the library on a worker thread, lets the service register itself
// (its own handler takes the channel's place) and hands the call on. Calls that come while it loads
// wait for the same load. A library that cannot be loaded leaves the channel missing, as an
// unregistered service is.
class LazyService {
 public:
  LazyService(std::string name, TavrinPluginRegistrar* registrar) : name_(std::move(name)), registrar_(registrar) {}
  ~LazyService() { g_clear_object(&registrar_); }
  LazyService(const LazyService&) = delete;
  LazyService& operator=(const LazyService&) = delete;

  std::string channel() const { return "tavrin/" + name_; }

  static async::Task<nlohmann::json> call(std::shared_ptr<LazyService> self, std::string method, nlohmann::json arguments) {
    // Loaded, yet still called: the library did not take its channel.
    if (self->loaded_ || self->failed_) throw engine::MissingPlugin(self->channel(), method);
    std::function<async::Task<bool>()> load = [self] { return self->load(); };
    if (!co_await self->flight_.run(std::move(load))) throw engine::MissingPlugin(self->channel(), method);
    co_return co_await engine::ChannelRegistry::instance().invoke(self->channel(), method, std::move(arguments));
  }

 private:
  async::Task<bool> load() {
    const std::string library = libraryFolder() + "/libtavrin_" + name_ + "_plugin.so";
    const std::string symbol = "tavrin_" + name_ + "_plugin_register_with_registrar";
    std::string problem;
    async::Worker worker("load " + name_);
    auto open = [&]() -> void* {
      void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
      void* found = handle != nullptr ? dlsym(handle, symbol.c_str()) : nullptr;
      if (found == nullptr) problem = dlerror();
      else tavrin_engine_project_release_loader_tables();  // the load read them again
      return found;  // the library stays loaded: the service's handlers live in it
    };
    void* entry = co_await worker.run(open);
    if (entry == nullptr) {
      async::logWarning("The native service {} is not available: {}", name_, problem);
      failed_ = true;
      co_return false;
    }
    reinterpret_cast<RegisterFunction>(entry)(registrar_);
    g_clear_object(&registrar_);
    loaded_ = true;
    co_return true;
  }

  std::string name_;
  TavrinPluginRegistrar* registrar_;
  bool loaded_ = false;
  bool failed_ = false;
  async::SingleFlight<bool> flight_;
};

}  // namespace

void register_native_services(TavrinPluginRegistry* registry) {
  for (const char* name : kNativeServices) {
    auto service = std::make_shared<LazyService>(name, tavrin_plugin_registry_get_registrar_for_plugin(registry, name));
    engine::ChannelRegistry::instance().registerHandler(
        service->channel(), [service](const std::string& method, const nlohmann::json& arguments) {
          return LazyService::call(service, method, arguments);
        });
  }
}
