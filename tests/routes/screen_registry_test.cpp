// Screens registered from their own files: the program's builders build them, a module's own builder
// takes precedence, and a screen whose registration is gone is the placeholder page again.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/routes/module_screens.hpp"
#include "ui/ui.hpp"

namespace {

// A class in a namespace is registered under its bare name.
struct ProbeScreen {};
namespace portal::detail {
struct NestedScreen {};
}  // namespace portal::detail
static_assert(screenName<ProbeScreen>() == "ProbeScreen");
static_assert(screenName<portal::detail::NestedScreen>() == "NestedScreen");

TEST(ScreenRegistryTest, RegisteredScreensAreBuiltUnlessTheirModuleHasItsOwnBuilder) {
  const ScreenRequest request{.module = ScreenModule::platform, .screen = "ProbeScreen", .route = "probe"};
  std::string built;
  {
    const ScreenRegistration<ProbeScreen> probe{ScreenModule::platform, [&built](const ScreenRequest& r) {
                                                  built = r.describe();
                                                  return ui::Node(ui::Text{.text = "probe"});
                                                }};
    ModuleScreenBuilders::program().build(request);
    EXPECT_EQ(built, "ProbeScreen()");

    built.clear();
    const ScreenRequest other{.module = ScreenModule::hotel, .screen = "ProbeScreen"};
    ModuleScreenBuilders::program().build(other);
    EXPECT_EQ(built, "") << "registered for another module";

    std::optional<std::string> own;
    auto builders = ModuleScreenBuilders::program();
    builders.set(ScreenModule::platform, [&own](const ScreenRequest& r) {
      own = r.describe();
      return ui::Node(ui::Text{.text = "own"});
    });
    builders.build(request);
    EXPECT_EQ(built, "");
    EXPECT_EQ(own, "ProbeScreen()");
  }
  ModuleScreenBuilders::program().build(request);
  EXPECT_EQ(built, "") << "the registration is gone";
  EXPECT_EQ(findRegisteredScreen(request), nullptr);
  const ScreenRequest login{.module = ScreenModule::session, .screen = "LoginScreen"};
  EXPECT_NE(findRegisteredScreen(login), nullptr) << "the program's own registrations";
}

}  // namespace
