// The host registers the ten native services in their fixed order, each answering its channel; a service's
// library loads only when its channel is first called.
#include "native_services.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "async/glib_loop.hpp"
#include "embedding/channel_registry.hpp"

namespace {

const std::vector<std::string> kOrder = {"audio_player", "charset_converter", "file_selector", "secure_storage",
                                         "printing",     "audio_recorder",    "screen_info",   "sqlite_libs",
                                         "url_launcher", "window_manager"};

TEST(NativeServices, AreRegisteredInTheirFixedOrderAndAnswer) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  async::GLibLoop loop;
  auto& channels = engine::ChannelRegistry::instance();
  channels.reset();
  TavrinPluginRegistry* registry = tavrin_plugin_registry_new(nullptr);
  register_native_services(registry);

  std::vector<std::string> names;
  for (const char* const* name = tavrin_plugin_registry_get_plugin_names(registry); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  EXPECT_EQ(names, kOrder);
  std::vector<std::string> expectedChannels;
  for (const auto& name : kOrder) expectedChannels.push_back("tavrin/" + name);
  EXPECT_EQ(channels.registrationOrder(), expectedChannels);
  auto loaded = [](const std::string& name) {
    const std::string path = std::string(std::getenv("TAVRIN_BIN_DIR")) + "/lib/libtavrin_" + name + "_plugin.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
  };
  for (const auto& name : kOrder) EXPECT_FALSE(loaded(name)) << name;

  // Every channel answers: with its own failure (here without a window), never as a missing service.
  for (const auto& channel : expectedChannels) {
    auto call = channels.invoke(channel, "noSuchMethod", nlohmann::json::object());
    loop.runUntil([&] { return call.ready(); });
    try {
      std::move(call).take();
      ADD_FAILURE() << channel << " answered an unknown method";
    } catch (const engine::ChannelFailure& failure) {
      const auto& code = failure.code();
      EXPECT_TRUE(code == "unknown-method" || code == "bad-arguments" || code == "no-window") << channel << code;
    }
  }
  for (const auto& name : kOrder) EXPECT_TRUE(loaded(name)) << name;
  // The services' own handlers answer from now on, in the same order.
  EXPECT_EQ(channels.registrationOrder(), expectedChannels);
  channels.reset();
  g_object_unref(registry);
}

}  // namespace
