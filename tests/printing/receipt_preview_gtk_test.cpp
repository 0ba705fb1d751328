// The receipt preview drawn by the GTK renderer with a real receipt PDF, light and dark, as a dialog at a
// desktop width and as a bottom sheet at a compact one; the screenshots are saved next to the binary.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/utils/price_formatter.hpp"
#include "printing/receipt_fixtures.hpp"
#include "screens/shared/widgets/receipt_preview_sheet.hpp"
#include "support/engine_window.hpp"
#include "support/widget_drawing.hpp"
#include "ui/animated_theme.hpp"

namespace {

class Opener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    return ui::Box{.color = context.theme().colors.background,
                   .child = ui::Center{.child = ui::Button{.label = "Print", .onPressed = [this] {
                     async::spawn(PrintService::instance().printReceipt(PrintContext{lifetime(), &this->context()},
                                                                        testprinting::fiscalReceipt()));
                   }}}};
  }
};

TEST(ReceiptPreviewGtk, TheSheetDrawsAsDialogAndAsBottomSheet) {
  gtk_init(nullptr, nullptr);
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  PrintService::reset();
  support::EngineWindow w(1280, 720);
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 400}) {
      w.resize(width, 720);
      w.engine().runApp(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                          .child = ui::view<Opener>()});
      ASSERT_TRUE(support::waitUntil(w, [&] { return support::textShown(w, "Print"); })) << "the page never showed";
      const ui::Offset centre{width / 2.0, 360};
      w.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = centre});
      w.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = centre});
      ASSERT_TRUE(support::waitUntil(w, [&] { return support::textShown(w, "Receipt Preview"); })) << "the preview never opened";
      const std::string name = std::string("receipt_preview_") + (dark ? "dark_" : "light_") + std::to_string(width);
      cairo_surface_t* shot = w.screenshot(name);
      EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
      cairo_surface_destroy(shot);
      // Closed again, so that the print's wait ends before the page goes.
      ui::Rect close{};
      ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
        if (e.tooltip() == "Close") close = e.globalRect();
      });
      const ui::Offset at{close.x + close.width / 2, close.y + close.height / 2};
      w.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = at});
      w.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = at});
      ASSERT_TRUE(support::waitUntil(w, [&] { return !support::textShown(w, "Receipt Preview"); })) << "the preview never closed";
    }
  }
  PrintService::reset();
}

}  // namespace
