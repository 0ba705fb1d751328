#pragma once
// Screenshots of one page drawn by the GTK renderer: one window per theme (light, then dark), drawn at
// 1280×720 and then shrunk to the compact width; saved next to the test binary as
// <name>_<light|dark>_<width>.png.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/provider.hpp"
#include "support/engine_window.hpp"
#include "support/wait.hpp"
#include "support/widget_drawing.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

inline void shootPage(const std::string& name, const std::function<ui::Node()>& page,
                      const std::vector<state::Override>& overrides, int compactWidth) {
  for (const bool dark : {false, true}) {
    support::EngineWindow w(1280, 720);
    w.engine().runApp(ui::AnimatedTheme{
        .theme = dark ? ui::Theme::dark() : ui::Theme::light(),
        .child = ui::providerScope(ui::SnackBarHost{.child = ui::Builder{.builder = [page](ui::BuildContext& c) -> ui::Node {
                                     return ui::Box{.color = c.theme().colors.background, .child = page()};
                                   }}},
                                   overrides)});
    EXPECT_TRUE(support::waitUntil(w, [&] { return w.settled(); })) << "the page drew no frame";
    for (const int width : {1280, compactWidth}) {
      if (width != 1280) {
        w.resize(width, 720);  // the layout swaps on resize
      }
      cairo_surface_t* shot = w.screenshot(name + (dark ? "_dark_" : "_light_") + std::to_string(width));
      EXPECT_EQ(cairo_image_surface_get_width(shot), width);
      EXPECT_GT(support::inkShare(shot), 0.002) << "nothing drawn at " << width;
      cairo_surface_destroy(shot);
    }
    w.engine().runApp(ui::Box{});
    support::waitForFrame(w);
  }
}
