// The device settings sheet drawn by the GTK renderer, light at a desktop width and dark at a compact one,
// on its printer and scanner sections; the screenshots are saved next to the test binary.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "data/services/api_service.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/printing/print_service.hpp"
#include "net/fake_transport.hpp"
#include "screens/pos/devices/printer_settings_sheet.hpp"
#include "support/engine_window.hpp"
#include "support/widget_drawing.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

class Opener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    return ui::SnackBarHost{.child = ui::Box{.color = context.theme().colors.background}};
  }

 protected:
  void initState() override {
    async::Loop::current().post([this, alive = lifetime()] {
      if (alive) ui::spawnFor(*this, showPrinterSettingsSheet(context(), lifetime()));
    });
  }
};

using support::tapText;
using support::textShown;

TEST(DeviceSheetGtk, DrawsItsSectionsLightAndDarkAtBothWidths) {
  gtk_init(nullptr, nullptr);
  // Nothing leaves the machine: the business configuration's request meets an unscripted server.
  ApiService::reset(std::make_shared<net::FakeTransport>());
  PrintService::reset();
  BarcodeService::reset();
  support::EngineWindow w(1280, 720);
  for (const auto& [dark, width] : {std::pair{false, 1280}, std::pair{true, 420}}) {
    w.resize(width, 720);
    w.engine().runApp(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                        .child = ui::providerScope(ui::view<Opener>())});
    ASSERT_TRUE(support::waitUntil(w, [&] { return textShown(w, "POS Device Settings") && textShown(w, "Network Thermal"); }));
    const std::string name = std::string("device_sheet_") + (dark ? "dark_" : "light_") + std::to_string(width);
    cairo_surface_t* shot = w.screenshot(name + "_printer");
    EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
    cairo_surface_destroy(shot);
    tapText(w, "Network Thermal");
    cairo_surface_destroy(w.screenshot(name + "_network"));
    tapText(w, "Scanner");
    cairo_surface_destroy(w.screenshot(name + "_scanner"));
    tapText(w, "Preview");
    cairo_surface_destroy(w.screenshot(name + "_preview"));
    // Escape closes the sheet before its page and provider scope go.
    w.engine().dispatchKey({.kind = ui::KeyEventKind::down, .key = ui::keys::escape});
    EXPECT_TRUE(support::waitUntil(w, [&] { return !textShown(w, "POS Device Settings"); }));
    w.engine().runApp(ui::Box{});
    support::waitForFrame(w);
  }
  PrintService::reset();
  BarcodeService::reset();
}

}  // namespace
