// Overlays, canvases and charts drawn by the GTK renderer under a display, checked on screenshots; the
// desktop's dark preference as the view takes it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The view drawn on a surface of its window's kind (on X, a pixmap of the display server), read back into
// an image (the caller owns it).
cairo_surface_t* drawnOnTheDisplay(Window& w) {
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(w.view));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(w.view));
  cairo_surface_t* display = gdk_window_create_similar_surface(gtk_widget_get_window(GTK_WIDGET(w.view)),
                                                               CAIRO_CONTENT_COLOR_ALPHA, width, height);
  cairo_t* cr = cairo_create(display);
  gtk_widget_draw(GTK_WIDGET(w.view), cr);
  cairo_destroy(cr);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cr = cairo_create(image);
  cairo_set_source_surface(cr, display, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(display);
  cairo_surface_flush(image);
  return image;
}

// How many pixels of two images of one size differ by more than `tolerance` in a colour channel.
int pixelsApart(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
  int apart = 0;
  for (int y = 0; y < cairo_image_surface_get_height(a); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(a); ++x) {
      const Color p = pixel(a, x, y), q = pixel(b, x, y);
      const int difference = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
      apart += difference > tolerance ? 1 : 0;
    }
  }
  return apart;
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

// A sweep's colour follows the angle about its centre from its start angle, clockwise, through its stops,
// in a filled circle and along a stroked arc alike, however often it is drawn; a circle's shadow darkens
// the ring just outside it, out to half its blur.
TEST_F(GtkScreens, SweepGradientsTurnFromTheirStartAngleAndCircleShadowsFadeOutToHalfTheirBlur) {
  constexpr double pi = 3.14159265358979323846;
  const Color red = Color::rgb(0xFF0000), blue = Color::rgb(0x0000FF);
  Window w;
  w.engine().runApp(Box{
      .color = white,
      .child = Row{.crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Canvas{.width = 200, .height = 200,
                                       .paint = [=](CanvasContext& c, Size) {
                                         // Red to blue from straight down.
                                         c.drawCircle({100, 100}, 80, {.gradient = CanvasGradient{.kind = GradientKind::sweep,
                                                                                                  .colors = {red, blue},
                                                                                                  .from = {100, 100},
                                                                                                  .startAngle = pi / 2}});
                                       }},
                                Canvas{.width = 200, .height = 200,
                                       .paint = [=](CanvasContext& c, Size) {
                                         // A highlight on the first fifth of the turn from the right.
                                         c.drawArc({100, 100}, 80, -pi, pi,
                                                   {.gradient = CanvasGradient{.kind = GradientKind::sweep,
                                                                               .colors = {red.withOpacity(0), red, blue, blue.withOpacity(0)},
                                                                               .stops = {0, 0.05, 0.1, 0.2},
                                                                               .from = {100, 100}},
                                                    .stroke = true, .strokeWidth = 8});
                                       }},
                                Box{.margin = EdgeInsets::all(20), .width = 60, .height = 60, .color = white,
                                    .shadows = {{.color = Color::argb(0x80000000), .blur = 12}}, .circle = true}}}});
  // Drawn twice: the second paint is made from what the first kept.
  for (int paint = 0; paint < 2; ++paint) {
    SCOPED_TRACE(paint);
    cairo_surface_t* shot = w.screenshot("sweeps");
    const auto near = [](Color got, int r, int b) { return std::abs(got.r - r) <= 24 && std::abs(got.b - b) <= 24; };
    const auto at = [&](Offset centre, double radius, double turn) {
      const double angle = 2 * pi * turn;
      return pixel(shot, int(std::lround(centre.x + radius * std::cos(angle))), int(std::lround(centre.y + radius * std::sin(angle))));
    };
    // The filled circle: red just after straight down, blue just before it, half-way at the top.
    EXPECT_TRUE(near(at({100, 100}, 60, 0.25 + 0.02), 250, 5)) << "just past the start";
    EXPECT_TRUE(near(at({100, 100}, 60, 0.25 - 0.02), 5, 250)) << "just before the start";
    EXPECT_TRUE(near(at({100, 100}, 60, 0.75), 128, 128)) << "half a turn on";
    // The arc: red, then blue, then clear from a fifth of the turn.
    EXPECT_TRUE(near(at({300, 100}, 80, 0.05), 255, 0)) << "at the second stop";
    EXPECT_TRUE(near(at({300, 100}, 80, 0.1), 0, 255)) << "at the third stop";
    EXPECT_EQ(at({300, 100}, 80, 0.5), white) << "past the highlight";
    // The shadow of the circle (centre 450, 50; radius 30).
    EXPECT_LT(pixel(shot, 450 + 32, 50).r, 250) << "just outside the circle";
    EXPECT_LT(pixel(shot, 450 + 32, 50).r, pixel(shot, 450 + 35, 50).r) << "fading outwards";
    EXPECT_EQ(pixel(shot, 450 + 37, 50), white) << "past half the blur";
    EXPECT_EQ(pixel(shot, 450, 50), white) << "the circle itself";
    // Drawn on a surface of the display's, from pictures kept on the display, the sweeps look the same.
    cairo_surface_t* onDisplay = drawnOnTheDisplay(w);
    EXPECT_LT(pixelsApart(onDisplay, shot, 8), 100) << "of 640 × 480 (the display filters pictures on its own)";
    cairo_surface_destroy(onDisplay);
    cairo_surface_destroy(shot);
  }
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
