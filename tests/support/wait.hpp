#pragma once
// Waiting for a state on the GLib main loop of a test with a real window, with a real-time cap.

#include <glib.h>

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the default main context until `done` holds; false when `limit` of real time passed first. A short
// timer keeps the loop waking while nothing else is due, so `done` is asked again at least every few ms.
inline bool waitOnLoop(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() <= until) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

}  // namespace testsupport
