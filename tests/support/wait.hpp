#pragma once
// Waiting for a state on the GLib main loop of a test with a real window, with a real-time cap.

#include <glib.h>

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the default main context until `done` holds; false when `limit` of real time passed first. A short
// timer keeps the loop waking while nothing else is due, so `done` is asked again at least every few ms.
// The cap only guards against a case that would hang: it never times the code. On a machine loaded to
// several times its cores a window can take a minute to reach its first page, so the cap is three times
// what the case names (a case that passes returns as soon as `done` holds, whatever the cap).
inline constexpr int kWaitCapScale = 3;

inline bool waitOnLoop(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit * kWaitCapScale;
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
