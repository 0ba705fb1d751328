#pragma once
// The builders that turn a route's screen request into a page: one per module.
//
// `program()` is the program's wiring. A module whose screens are not built yet answers with the shared
// placeholder page; the module's own work replaces its line there with its builder.

#include <array>
#include <functional>

#include "screens/shared/screen_request.hpp"
#include "ui/node.hpp"

using ScreenBuilder = std::function<ui::Node(const ScreenRequest&)>;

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
};
