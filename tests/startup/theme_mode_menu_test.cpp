/*
 * Taps through the theme menu on a test tree that shares its container with the test, so a choice
 * can be checked twice: in the provider's state and in the icon shown.
 */
#include "screens/shared/theme_mode_menu_button.hpp"

#include <gtest/gtest.h>

#include "providers/theme_provider.hpp"
#include "testing/tester.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

TEST(ThemeModeMenuTest, ChoosingAnEntrySwitchesTheMode) {
  ui::testing::Tester t;
  state::Container container;
  t.pumpView(ui::view<ui::ProviderScope>({.container = &container,
                                          .child = ui::view<ThemeModeMenuButton>({.dark = false, .compact = false})}));
  EXPECT_EQ(container.read(themeModeProvider), ThemeMode::system);
  EXPECT_TRUE(t.exists(find::icon("brightness_auto")));
  t.tap(find::tooltip("Theme"));
  t.pumpAndSettle();
  t.tap(find::text("Dark"));
  t.pumpAndSettle();
  EXPECT_EQ(container.read(themeModeProvider), ThemeMode::dark);
  EXPECT_TRUE(t.exists(find::icon("dark_mode")));

  // An explicit mode wins over the flag (dark with false, light with true); only system takes the
  // flag's value as its answer.
  EXPECT_TRUE(usesDarkAppearance(ThemeMode::dark, false));
  EXPECT_TRUE(usesDarkAppearance(ThemeMode::system, true));
  EXPECT_FALSE(usesDarkAppearance(ThemeMode::light, true));
  EXPECT_FALSE(usesDarkAppearance(ThemeMode::system, false));
}

}  // namespace
