#pragma once
// GStreamer set-up shared by the playback and recording services (header-only: only they link GStreamer).

#include <gst/gst.h>

#include <cstdlib>
#include <string>

#include "async/log.hpp"
#include "embedding/channel_registry.hpp"

namespace plugins {

// Initialises GStreamer once; false (logged) when it cannot start.
inline bool startGStreamer() {
  GError* error = nullptr;
  if (gst_init_check(nullptr, nullptr, &error)) return true;
  async::logWarning("Sound is not available: {}", error != nullptr ? error->message : "GStreamer failed to start");
  g_clear_error(&error);
  return false;
}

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
