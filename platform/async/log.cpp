/*
 * Turns log levels and exception pointers into what GLib's structured logging takes. logMessage
 * and logEnabled both go through flagsOf, so the check and the write use the same level.
 */
#include "async/log.hpp"

#include <glib.h>

#include <string>

namespace async {

namespace {

constexpr const char* kDomain = "tavrin";

GLogLevelFlags flagsOf(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return G_LOG_LEVEL_DEBUG;
    case LogLevel::info: return G_LOG_LEVEL_INFO;
    case LogLevel::warning: return G_LOG_LEVEL_WARNING;
    // G_LOG_LEVEL_CRITICAL rather than ERROR: an error-level log aborts the process.
    case LogLevel::error: return G_LOG_LEVEL_CRITICAL;
  }
  return G_LOG_LEVEL_MESSAGE;
}

}  // namespace

void logMessage(LogLevel level, std::string_view message) {
  // "%s" needs a terminating null, which a string_view does not promise.
  const std::string text(message);
  g_log_structured(kDomain, flagsOf(level), "MESSAGE", "%s", text.c_str());
}

bool logEnabled(LogLevel level) { return !g_log_writer_default_would_drop(flagsOf(level), kDomain); }

std::string describe(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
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
