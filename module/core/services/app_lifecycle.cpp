#include "core/services/app_lifecycle.hpp"

#include <memory>

namespace {
std::unique_ptr<AppLifecycle>& slot() {
  static std::unique_ptr<AppLifecycle> lifecycle;
  return lifecycle;
}
}  // namespace

AppLifecycle& AppLifecycle::instance() {
  if (!slot()) slot() = std::make_unique<AppLifecycle>();
  return *slot();
}

void AppLifecycle::reset() { slot() = std::make_unique<AppLifecycle>(); }
