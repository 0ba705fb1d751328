#pragma once
// The process's local time zone set for as long as the object lives (a zone name such as
// "America/New_York", or the POSIX form "CAT-2", which needs no zone database), then put back.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace support {

class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace support
