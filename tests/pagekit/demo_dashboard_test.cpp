/*
 * Builds the demo dashboard in light and dark at three widths, then taps a tab and a chip and
 * checks that the page still stands.
 */
#include "demo_dashboard.hpp"

#include <gtest/gtest.h>

#include "core/components/standard_page.hpp"
#include "core/theme/app_theme.hpp"
#include "testing/tester.hpp"

namespace find = ui::testing::find;

TEST(DemoDashboardTest, BuildsInBothThemesAtEveryWidthAndTheTabsAndChipsRespond) {
  for (const bool dark : {false, true}) {
    for (const double width : {1280.0, 900.0, 420.0}) {
      // A new tester for each pair, so taps made in one do not carry over.
      ui::testing::Tester t({width, 720});
      t.pumpView(ui::ThemeScope{.theme = dark ? AppTheme::darkTheme() : AppTheme::lightTheme(), .child = demoDashboard()});
      t.pumpAndSettle();
      EXPECT_FALSE(t.exists(find::key("build-error"))) << width;
      EXPECT_TRUE(t.exists(find::text("Restaurant dashboard")));
      t.tap(find::text("Orders"));
      // The chip's text includes its count, so changing that sample number breaks this lookup.
      t.tap(find::text("Open now (4)"));
      t.pumpAndSettle();
      EXPECT_TRUE(t.exists(find::text("Orders")));
    }
  }
}
