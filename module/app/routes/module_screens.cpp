#include "app/routes/module_screens.hpp"

#include "screens/auth/session_screens.hpp"

#include "screens/shared/placeholder_page.hpp"

ModuleScreenBuilders::ModuleScreenBuilders() { builders_.fill(placeholderPage); }

ModuleScreenBuilders ModuleScreenBuilders::program() {
  // Modules without screens yet keep the placeholder; each module sets its builder here.
  ModuleScreenBuilders builders;
  builders.set(ScreenModule::session, buildSessionScreen);
  return builders;
}

ModuleScreenBuilders& ModuleScreenBuilders::set(ScreenModule module, ScreenBuilder builder) {
  builders_[static_cast<std::size_t>(module)] = builder ? std::move(builder) : ScreenBuilder(placeholderPage);
  return *this;
}

ui::Node ModuleScreenBuilders::build(const ScreenRequest& request) const {
  return builders_[static_cast<std::size_t>(request.module)](request);
}
