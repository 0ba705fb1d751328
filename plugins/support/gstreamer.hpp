#pragma once
// GStreamer set-up shared by the playback and recording services (header-only: only they link GStreamer).

#include <gst/gst.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/log.hpp"
#include "async/worker.hpp"
#include "embedding/channel_registry.hpp"

namespace plugins {

// Starts GStreamer the first time a service needs it, on a thread of its own: with a cold plugin registry
// the start scans every installed plugin, which must hold up neither the window's first frame nor the UI.
// Callers on the loop wait for the same start; its outcome (false, logged, when GStreamer cannot start)
// is kept.
class GStreamerStart {
 public:
  async::Task<bool> ready() {
    if (started_) co_return *started_;
    std::function<async::Task<bool>()> start = [] { return startOnWorker(); };
    const bool started = co_await flight_.run(std::move(start));
    started_ = started;
    co_return started;
  }

 private:
  static async::Task<bool> startOnWorker() {
    async::Worker worker("gstreamer start");
    std::string problem;
    auto start = [&problem] {
      GError* error = nullptr;
      if (gst_init_check(nullptr, nullptr, &error)) return true;
      problem = error != nullptr ? error->message : "GStreamer failed to start";
      g_clear_error(&error);
      return false;
    };
    const bool started = co_await worker.run(start);
    if (!started) async::logWarning("Sound is not available: {}", problem);
    co_return started;
  }

  std::optional<bool> started_;
  async::SingleFlight<bool> flight_;
};

// Makes an element of a named factory; the variable names another factory to use instead (the tests run
// without sound hardware and pick a test source or a silent sink). Only an element name is read from it.
inline GstElement* makeElement(const char* overrideVariable, const char* factory, const char* name = nullptr) {
  const char* chosen = overrideVariable != nullptr ? std::getenv(overrideVariable) : nullptr;
  GstElement* element = gst_element_factory_make(chosen != nullptr && *chosen ? chosen : factory, name);
  if (element == nullptr) {
    throw engine::ChannelFailure("sound-unavailable",
                                 std::string("The sound element ") + (chosen ? chosen : factory) + " is missing");
  }
  return element;
}

// Sets a boolean property on elements that have it.
inline void setIfPresent(GstElement* element, const char* property, gboolean value) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), property) != nullptr) {
    g_object_set(element, property, value, nullptr);
  }
}

inline std::string busErrorText(GstMessage* message) {
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  std::string text = error != nullptr ? error->message : "sound failure";
  g_clear_error(&error);
  return text;
}

}  // namespace plugins
