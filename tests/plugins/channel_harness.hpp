#pragma once
// Registers native services the way the host does (a registry, one registrar per service) and calls
// their channels on a real GLib loop.

#include <gtest/gtest.h>

#include <string>

#include "async/glib_loop.hpp"
#include "embedding/channel_registry.hpp"
#include "embedding/plugin_registrar.hpp"

using json = nlohmann::json;

class ChannelHarness {
 public:
  using RegisterFunction = void (*)(TavrinPluginRegistrar*);

  explicit ChannelHarness(GtkWidget* view = nullptr) : registry_(tavrin_plugin_registry_new(view)) {
    engine::ChannelRegistry::instance().reset();
  }
  ~ChannelHarness() {
    engine::ChannelRegistry::instance().reset();
    g_object_unref(registry_);
  }
  ChannelHarness(const ChannelHarness&) = delete;
  ChannelHarness& operator=(const ChannelHarness&) = delete;

  void add(const char* name, RegisterFunction registerService) {
    TavrinPluginRegistrar* registrar = tavrin_plugin_registry_get_registrar_for_plugin(registry_, name);
    registerService(registrar);
    g_object_unref(registrar);
  }

  // Starts a call; the loop runs while the test waits for it.
  async::Task<json> start(const std::string& channel, const std::string& method, json arguments = nullptr) {
    return engine::ChannelRegistry::instance().invoke(channel, method, std::move(arguments));
  }

  template <typename T>
  T wait(async::Task<T>& task) {
    if (!runUntil([&] { return task.ready(); }, 30000)) throw std::runtime_error("the call did not answer");
    return std::move(task).take();
  }

  json call(const std::string& channel, const std::string& method, json arguments = nullptr) {
    auto task = start(channel, method, std::move(arguments));
    return wait(task);
  }

  // Runs the loop until `done` holds or `limitMs` passes; false on time-out.
  template <typename F>
  bool runUntil(F done, int limitMs = 10000) {
    const gint64 deadline = g_get_monotonic_time() + gint64(limitMs) * 1000;
    bool timedOut = false;
    // A ticking source keeps the loop waking up while nothing else happens.
    const guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    loop_.runUntil([&] {
      if (done()) return true;
      timedOut = g_get_monotonic_time() > deadline;
      return timedOut;
    });
    g_source_remove(tick);
    return !timedOut;
  }

  // The failure code of a call that must fail with engine::ChannelFailure ("" when it did not fail so).
  std::string failureCode(const std::string& channel, const std::string& method, json arguments = nullptr) {
    try {
      call(channel, method, std::move(arguments));
    } catch (const engine::ChannelFailure& failure) {
      return failure.code();
    }
    return "";
  }

  async::GLibLoop& loop() { return loop_; }

 private:
  async::GLibLoop loop_;
  TavrinPluginRegistry* registry_;
};

// Encodes bytes as the channels carry them.
inline std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string result(text);
  g_free(text);
  return result;
}

inline std::string unbase64(const std::string& text) {
  gsize length = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &length);
  std::string result(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return result;
}
