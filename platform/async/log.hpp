#pragma once
// Logging through GLib's log writer (domain "tavrin"). Never log a token, password, key or personal data.

#include <exception>
#include <string_view>

#include <fmt/format.h>

namespace async {

enum class LogLevel { debug, info, warning, error };

void logMessage(LogLevel level, std::string_view message);
// Whether a message of that level would be shown (debug messages only where G_MESSAGES_DEBUG asks for them),
// so that a costly description is made only for a log that shows it.
bool logEnabled(LogLevel level);

template <typename... Args>
void logDebug(fmt::format_string<Args...> format, Args&&... args) {
  logMessage(LogLevel::debug, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void logInfo(fmt::format_string<Args...> format, Args&&... args) {
  logMessage(LogLevel::info, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void logWarning(fmt::format_string<Args...> format, Args&&... args) {
  logMessage(LogLevel::warning, fmt::format(format, std::forward<Args>(args)...));
}

// The message of an exception pointer ("unknown failure" for non-standard exceptions).
std::string describe(const std::exception_ptr& error);

}  // namespace async
