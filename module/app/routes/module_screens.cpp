/*
 * Chooses how a requested screen is built: a builder set for its module comes first, then a screen
 * registered for the request, then the placeholder page.
 */
#include "app/routes/module_screens.hpp"

#include "screens/shared/placeholder_page.hpp"
#include "screens/shared/screen_registry.hpp"

ModuleScreenBuilders::ModuleScreenBuilders() { builders_.fill(placeholderPage); }

ModuleScreenBuilders ModuleScreenBuilders::program() {
  // Screens register themselves (screen_registry.hpp); a module whose requests need more than that sets
  // its builder here.
  return ModuleScreenBuilders();
}

ModuleScreenBuilders& ModuleScreenBuilders::set(ScreenModule module, ScreenBuilder builder) {
  // Read before the builder is moved from. Setting an empty builder clears the flag, so registered
  // screens are tried again.
  set_[static_cast<std::size_t>(module)] = static_cast<bool>(builder);
  builders_[static_cast<std::size_t>(module)] = builder ? std::move(builder) : ScreenBuilder(placeholderPage);
  return *this;
}

ui::Node ModuleScreenBuilders::build(const ScreenRequest& request) const {
  const auto module = static_cast<std::size_t>(request.module);
  if (!set_[module]) {
    if (const auto* registered = findRegisteredScreen(request)) return (*registered)(request);
  }
  return builders_[module](request);
}
