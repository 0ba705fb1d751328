#pragma once
// GLib's log, debug lines included, collected as text while a capture is alive; the default writer's
// otherwise. One capture at a time; `stop` ends it early and gives the text.
//
//   testsupport::LogCapture log;
//   ... requests ...
//   EXPECT_EQ(log.stop().find("hunter2"), std::string::npos);

#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

namespace testsupport {

class LogCapture {
 public:
  LogCapture() {
    static const bool installed = [] {
      g_log_set_writer_func(write, nullptr, nullptr);
      return true;
    }();
    (void)installed;
    const char* debug = g_getenv("G_MESSAGES_DEBUG");
    debugBefore_ = debug ? std::optional<std::string>(debug) : std::nullopt;
    g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
    target() = &text_;
  }
  ~LogCapture() { stop(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::string& stop() {
    if (target() != &text_) return text_;
    target() = nullptr;
    if (debugBefore_) {
      g_setenv("G_MESSAGES_DEBUG", debugBefore_->c_str(), TRUE);
    } else {
      g_unsetenv("G_MESSAGES_DEBUG");
    }
    return text_;
  }

 private:
  static std::string*& target() {
    static std::string* current = nullptr;
    return current;
  }
  static GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    std::string* out = target();
    if (!out) return g_log_writer_default(level, fields, count, data);
    for (gsize i = 0; i < count; ++i) {
      if (std::string_view(fields[i].key) != "MESSAGE") continue;
      const auto* text = static_cast<const char*>(fields[i].value);
      out->append(fields[i].length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(fields[i].length)));
      out->push_back('\n');
    }
    return G_LOG_WRITER_HANDLED;
  }

  std::string text_;
  std::optional<std::string> debugBefore_;
};

}  // namespace testsupport
