/*
 * Keeps the one AppLifecycle in a function-local slot that is filled on first use and can be
 * replaced by a reset.
 */
#include "core/services/app_lifecycle.hpp"

#include <memory>

namespace {
std::unique_ptr<AppLifecycle>& appLifecycleSlot() {
  static std::unique_ptr<AppLifecycle> lifecycle;
  return lifecycle;
}
}  // namespace

AppLifecycle& AppLifecycle::instance() {
  if (!appLifecycleSlot()) appLifecycleSlot() = std::make_unique<AppLifecycle>();
  return *appLifecycleSlot();
}

// Destroys the previous object, so a reference obtained from instance() before this call must not
// be used afterwards.
void AppLifecycle::reset() { appLifecycleSlot() = std::make_unique<AppLifecycle>(); }
