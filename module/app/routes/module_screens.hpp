#pragma once
// The builders that turn a route's screen request into a page: a module's builder when one is set, else
// the screen registered for the request (screen_registry.hpp), else the placeholder page.
//
// `program()` is the program's wiring. A module whose screens are not built yet answers with the shared
// placeholder page.

#include <array>
#include <functional>

#include "screens/shared/screen_registry.hpp"
#include "screens/shared/screen_request.hpp"
#include "ui/node.hpp"

class ModuleScreenBuilders {
 public:
  // Every module on the placeholder page.
  ModuleScreenBuilders();
  // The builders of the program.
  static ModuleScreenBuilders program();

  ModuleScreenBuilders& set(ScreenModule module, ScreenBuilder builder);
  ui::Node build(const ScreenRequest& request) const;

 private:
  std::array<ScreenBuilder, kScreenModuleCount> builders_;
  std::array<bool, kScreenModuleCount> set_{};
};
