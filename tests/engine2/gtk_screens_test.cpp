// Overlays, canvases and charts drawn by the GTK renderer under a display, checked on screenshots; the
// desktop's dark preference as the view takes it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/engine_window.hpp"
#include "ui/charts.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

using Window = support::EngineWindow;

Color pixel(cairo_surface_t* surface, int x, int y) {
  const auto* data = cairo_image_surface_get_data(surface);
  const std::uint32_t v = *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
  return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 24)};
}

class GtkScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }
};

TEST_F(GtkScreens, ChartBarsAreDrawnWhereTheirGeometrySaysAndADialogDimsThePage) {
  Window w;
  const Color red = Color::rgb(0xEF4444);
  BarChart chart{.categories = {"Mon", "Tue", "Wed"},
                 .series = {{.label = "Takings", .color = red, .values = {40, 100, 70}}},
                 .height = 300};
  w.engine().runApp(Box{.color = white, .child = Column{.children = {chart}}});
  cairo_surface_t* shot = w.screenshot("chart");
  const auto bars = barRects(chart, {640, 300});
  const Offset middle = bars[0][1].center();
  const Color drawn = pixel(shot, int(middle.x), int(middle.y));
  EXPECT_EQ(drawn, red) << "the tallest bar";
  EXPECT_EQ(pixel(shot, int(bars[0][0].center().x), int(bars[0][0].y - 20)).r, 255) << "white above the short bar";
  cairo_surface_destroy(shot);

  // Opened from inside the app, under the root overlay.
  Element* inside = w.engine().root();
  while (!inside->children().empty()) inside = inside->children().front().get();
  auto pending = showDialog<int>(*inside, {}, [](BuildContext&) {
    return Box{.padding = EdgeInsets::all(24), .child = Text{.text = "Delete this order?"}};
  });
  cairo_surface_t* dimmed = w.screenshot("dialog");
  const Color corner = pixel(dimmed, 5, 470);
  EXPECT_LT(corner.r, 200) << "the scrim darkens the page";
  EXPECT_EQ(pixel(dimmed, 320, 240), white) << "the dialog's surface";
  cairo_surface_destroy(dimmed);
  // A tap on the scrim closes it.
  w.engine().dispatchPointer({.kind = PointerKind::down, .position = {5, 470}});
  w.engine().dispatchPointer({.kind = PointerKind::up, .position = {5, 470}});
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return pending.ready(); }));
  EXPECT_EQ(pending.get(), std::nullopt);
}

TEST_F(GtkScreens, CanvasGradientsArcsAndQrCodesDraw) {
  Window w;
  w.engine().runApp(Box{.color = white,
                        .child = Column{.children = {Row{.children = {Canvas{.width = 200, .height = 200,
                                                         .paint = [](CanvasContext& c, Size) {
                                                           c.drawCircle({100, 100}, 80, {.gradient = CanvasGradient{
                                                                                             .kind = GradientKind::sweep,
                                                                                             .colors = {Color::rgb(0x2563EB), Color::rgb(0x10B981), Color::rgb(0x2563EB)},
                                                                                             .from = {100, 100}}});
                                                           c.drawArc({100, 100}, 90, 0, 3.14159, {.color = black, .strokeWidth = 8, .cap = StrokeCap::round});
                                                         }},
                                                  QrCode{.data = "https://example.com/t/12", .size = 200}}}}}});
  cairo_surface_t* shot = w.screenshot("canvas");
  const Color inside = pixel(shot, 100, 60);
  EXPECT_NE(inside, white) << "the sweep gradient fills the circle";
  EXPECT_LT(pixel(shot, 100, 190).r, 60) << "the round-capped arc under the circle";
  int dark = 0;
  for (int y = 0; y < 200; y += 4) {
    for (int x = 200; x < 400; x += 4) dark += pixel(shot, x, y).r < 60 ? 1 : 0;
  }
  EXPECT_GT(dark, 300) << "the QR code's modules";
  cairo_surface_destroy(shot);
}

TEST_F(GtkScreens, TheProgramsDarkThemeIsNotTakenForTheDesktopsPreference) {
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  Window w;
  ASSERT_FALSE(w.engine().metrics().platformDark);
  // The renderer sets GTK's preference so that GTK's own pieces follow the dark theme.
  w.engine().runApp(ThemeScope{.theme = Theme::dark(), .child = Box{.color = white}});
  const auto prefersDark = [settings] {
    gboolean written = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &written, nullptr);
    return written == TRUE;
  };
  EXPECT_TRUE(testsupport::waitOnLoop(prefersDark));
  EXPECT_TRUE(support::waitForFrame(w));
  EXPECT_FALSE(w.engine().metrics().platformDark) << "the desktop still prefers light";
  // A change from outside the program is the desktop's.
  w.engine().runApp(ThemeScope{.theme = Theme::light(), .child = Box{.color = white}});
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return !prefersDark(); })) << "the renderer's own write of the light theme";
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_TRUE(testsupport::waitOnLoop([&] { return w.engine().metrics().platformDark; }));
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

}  // namespace
