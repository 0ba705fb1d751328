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

// The native entry of the window whose placeholder is `hint`.
GtkEntry* entryWithHint(GtkWidget* root, const std::string& hint) {
  if (GTK_IS_ENTRY(root)) {
    const char* placeholder = gtk_entry_get_placeholder_text(GTK_ENTRY(root));
    return placeholder && hint == placeholder ? GTK_ENTRY(root) : nullptr;
  }
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkEntry* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* child = children; child && !found; child = child->next) found = entryWithHint(GTK_WIDGET(child->data), hint);
  g_list_free(children);
  return found;
}

void typeInto(support::EngineWindow& w, const std::string& hint, const std::string& text) {
  GtkEntry* entry = entryWithHint(w.window, hint);
  ASSERT_NE(entry, nullptr) << "no field with the hint " << hint;
  gtk_entry_set_text(entry, text.c_str());
  support::waitForFrame(w);
}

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
    // A number that does not read is marked on its own field.
    typeInto(w, "e.g. 192.168.1.100", "10.0.0.5");
    typeInto(w, "9100", "99999999999999999999");
    tapText(w, "Save Settings");
    EXPECT_TRUE(support::waitUntil(w, [&] { return textShown(w, "Printer port must be between 1 and 65535."); })) << name;
    cairo_surface_destroy(w.screenshot(name + "_network_error"));
    typeInto(w, "9100", "9101");
    EXPECT_FALSE(textShown(w, "Printer port must be between 1 and 65535.")) << name;  // the edit took it away
    tapText(w, "Scanner");
    cairo_surface_destroy(w.screenshot(name + "_scanner"));
    tapText(w, "Preview");
    cairo_surface_destroy(w.screenshot(name + "_preview"));
    tapText(w, "Scanner");
    typeInto(w, "80", "99999999999999999999");
    tapText(w, "Save Settings");
    EXPECT_TRUE(support::waitUntil(w, [&] { return textShown(w, "Enter a whole number"); })) << name;
    cairo_surface_destroy(w.screenshot(name + "_scanner_error"));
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
