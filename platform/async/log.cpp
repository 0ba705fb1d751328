#include "async/log.hpp"

#include <glib.h>

#include <string>

namespace async {

void logMessage(LogLevel level, std::string_view message) {
  GLogLevelFlags flags = G_LOG_LEVEL_MESSAGE;
  switch (level) {
    case LogLevel::debug: flags = G_LOG_LEVEL_DEBUG; break;
    case LogLevel::info: flags = G_LOG_LEVEL_INFO; break;
    case LogLevel::warning: flags = G_LOG_LEVEL_WARNING; break;
    // G_LOG_LEVEL_CRITICAL rather than ERROR: an error-level log aborts the process.
    case LogLevel::error: flags = G_LOG_LEVEL_CRITICAL; break;
  }
  const std::string text(message);
  g_log_structured("tavrin", flags, "MESSAGE", "%s", text.c_str());
}

std::string describe(const std::exception_ptr& error) {
  if (!error) return "no failure";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace async
