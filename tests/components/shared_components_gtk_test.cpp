// A page of the shared form and till components drawn by the GTK renderer, light and dark, at a desktop
// and at a compact width; the screenshots are saved next to the test binary.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "screens/shared/correction_dialog.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "screens/shared/widgets/barcode_input_field.hpp"
#include "screens/shared/widgets/terminal_product_card.hpp"
#include "support/engine_window.hpp"
#include "support/widget_drawing.hpp"
#include "ui/animated_theme.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;

// Creates nothing and finishes with no value. It fills the dialog's create argument, while the
// test leaves the dialog by Cancel.
async::Task<std::optional<std::string>> noUnit(QuickCreateValues) { co_return std::nullopt; }

// The page that is drawn, with the dark flag as its props. It is stateful because build hands the
// addresses of the two text controllers to the fields, so the controllers have to live longer than
// one build.
class DemoPage final : public ui::StatefulViewOf<bool> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const bool dark = props();
    // One product for each stock level: cola is above its threshold (30 against 5), bread is below
    // it (4 against 10) and soap has none left, which makes a tile unavailable only because its
    // card sets checkStock.
    const json cola{{"name", "Cola 500 ml"}, {"selling_price", 1200}, {"stock_quantity", 30}, {"low_stock_threshold", 5}};
    const json bread{{"name", "Bread"}, {"selling_price", 900}, {"stock_quantity", 4}, {"low_stock_threshold", 10}};
    const json soap{{"name", "Soap"}, {"selling_price", 500}, {"stock_quantity", 0}};
    // The products and the dark flag are captured by value, since the builder may run after build
    // has returned and its locals are gone.
    return LayoutBuilder{.builder = [=, this](BuildContext& inner, const Constraints& c) -> Node {
      // The 32 is the scroll padding of 16 on both sides.
      const TerminalProductGrid grid = terminalProductGridDelegate(c.maxWidth - 32);
      // The gaps between the columns come off before the division, so a full row fits exactly.
      // With 2 columns one gap is taken off and each tile gets half of the rest.
      const double tileWidth = (c.maxWidth - 32 - (grid.columns - 1) * grid.spacing) / grid.columns;
      // References are enough here, since tile is called only before the builder returns.
      auto tile = [&](TerminalProductCard card) -> Node {
        return SizedBox{.width = tileWidth, .height = grid.tileHeight, .child = std::move(card)};
      };
      return Box{.color = inner.theme().colors.background,
                 .child = Scroll{.padding = EdgeInsets::all(16),
                                 .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = {
                                     QuickAddField{.field = CountryDropdownField{.value = "mw", .labelText = "Country"},
                                                   .tooltip = "Add unit", .onPressed = [this] { addUnit(); }},
                                     BarcodeInputField{.controller = &barcode_, .showHidHint = true},
                                     CustomerNameField{.controller = &name_, .label = "Guest name"},
                                     CorrectionBanner{.text = "Corrects receipt R-17, which was reversed.", .voided = false},
                                     Wrap{.spacing = grid.spacing, .runSpacing = grid.spacing, .children = {
                                         tile({.product = cola, .dark = dark, .onAdd = [] {}, .onOptions = [] {}, .cartQuantity = 2}),
                                         tile({.product = bread, .dark = dark, .onAdd = [] {}, .subtitle = "Baked today"}),
                                         tile({.product = soap, .dark = dark, .onAdd = [] {}, .checkStock = true}),
                                     }},
                                 }}}};
    }};
  }

 private:
  // Opens a dialog with text, dropdown and toggle fields, so one screenshot shows all three kinds.
  // The dialog runs as a task tied to this page: the press returns at once and the dialog stays up
  // until it is closed.
  void addUnit() {
    std::vector<QuickCreateField> fields{
        {.key = "name", .label = "Name", .required = true, .hint = "e.g. Carton"},
        {.key = "symbol", .label = "Symbol", .hint = "e.g. ctn"},
        {.key = "category", .label = "Category", .type = QuickCreateFieldType::dropdown,
         .options = {{"quantity", "Quantity"}, {"packaging", "Packaging"}}},
        {.key = "is_active", .label = "Active", .type = QuickCreateFieldType::toggle, .hint = "Offered in forms"},
    };
    std::function<async::Task<std::optional<std::string>>(QuickCreateValues)> create = noUnit;
    ui::spawnFor(*this, showQuickCreateOptionDialog<std::string>(context(), fields, "straighten", create, "Add Unit"));
  }

  ui::TextController barcode_;
  ui::TextController name_{"Ann"};
};

class SharedComponentsGtk : public ::testing::Test {
 protected:
  // GTK has to be initialised before a window is made, and once serves the whole suite.
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }
};

// All passes share one window, so each has to close its dialog before the next begins. The taps go
// through the engine's pointer events, the way a real press would arrive.
TEST_F(SharedComponentsGtk, TheDemoPageDrawsLightAndDarkAtBothWidths) {
  // Comes before the first draw, since the tiles show prices.
  PriceFormatter::configure();
  support::EngineWindow w(1280, 720);
  for (const bool dark : {false, true}) {
    w.engine().runApp(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                     .child = ui::view<DemoPage>(dark)});
    for (const int width : {1280, 400}) {
      w.resize(width, 720);
      // Theme and width go into the name, as in shared_components_dark_400, and the dialog's
      // picture adds a suffix, so no pass overwrites the picture of another.
      const std::string name = std::string("shared_components_") + (dark ? "dark_" : "light_") + std::to_string(width);
      cairo_surface_t* shot = w.screenshot(name);
      // Only a nearly empty picture fails here; the look of the page is not compared.
      EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
      // The surface from screenshot is the caller's to release.
      cairo_surface_destroy(shot);
      // The quick-create dialog over it (a sheet at the compact width), from the add button.
      const ui::Offset add{width - 37.0, 37.0};
      // Down and up at one point make a tap. The point lies 37 from the right and top edges, the
      // 16 of page padding and 21 more into the button, so it follows the width: x is 1243 at 1280
      // and 363 at 400.
      w.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = add});
      w.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = add});
      // The dialog opens while the loop runs, so its title is waited for. This is an ASSERT
      // because without the dialog there is no Cancel to tap.
      ASSERT_TRUE(support::waitUntil(w, [&] { return support::textShown(w, "Add Unit"); })) << name;
      // Shows that the engine took the new width; otherwise the compact pictures could be of the
      // wide layout.
      EXPECT_EQ(w.engine().metrics().size.width, width);
      cairo_surface_destroy(w.screenshot(name + "_quick_create"));
      // Closed again, so that its wait ends before the page goes.
      ui::Rect cancel{};
      // Walks the whole tree and keeps the place of the last text that reads Cancel. If there is
      // none, the rectangle stays zero and the tap lands at 0, 0.
      ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
        if (dynamic_cast<ui::TextElement*>(&e) && e.textContent() == "Cancel") cancel = e.globalRect();
      });
      const ui::Offset at{cancel.x + cancel.width / 2, cancel.y + cancel.height / 2};
      w.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = at});
      w.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = at});
      EXPECT_TRUE(support::waitUntil(w, [&] { return !support::textShown(w, "Add Unit"); })) << name;
      w.engine().runApp(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                       .child = ui::view<DemoPage>(dark)});
    }
  }
}

}  // namespace
