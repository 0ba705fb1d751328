// The product editing screens drawn by the GTK renderer over fixed catalogue lookups: the wizard's
// steps and review, the units and category lists and the variant form, light at 1280 wide, dark, at a
// compact width and with the keyboard focus ring; the screenshots are saved next to the test binary.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "net/fake_transport.hpp"
#include "providers/product_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/products/category_list_screen.hpp"
#include "screens/products/product_form_screen.hpp"
#include "screens/products/units_screen.hpp"
#include "screens/products/variant_form_screen.hpp"
#include "screens/shared/can.hpp"
#include "support/engine_window.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/text.hpp"

namespace {

UnitOfMeasurement unit(std::int64_t id, std::string name, std::string code, UnitCategory category, bool base) {
  UnitOfMeasurement u;
  u.id = id;
  u.name = std::move(name);
  u.code = code;
  u.symbol = code == "KG" ? "kg" : "";
  u.category = category;
  u.isBaseUnit = base;
  u.conversionFactor = base ? 1 : 12;
  u.tenantSpecific = !base;
  return u;
}

Category category(std::int64_t id, std::string name, std::int64_t products, std::string colour) {
  Category c;
  c.id = id;
  c.name = std::move(name);
  c.productCount = products;
  c.color = std::move(colour);
  return c;
}

std::vector<state::Override> lookups() {
  const std::vector<UnitOfMeasurement> units{unit(1, "Piece", "PC", UnitCategory::quantity, true),
                                             unit(2, "Kilogram", "KG", UnitCategory::weight, true),
                                             unit(3, "Carton", "CTN", UnitCategory::packaging, false)};
  const std::vector<std::pair<std::string, std::vector<UnitOfMeasurement>>> grouped{
      {"quantity", {units[0]}}, {"weight", {units[1]}}, {"packaging", {units[2]}}};
  Category drinks = category(10, "Drinks", 12, "#2563EB");
  Category juice = category(11, "Juice", 4, "#10B981");
  juice.parent = std::make_shared<const Category>(drinks);
  Category tree = drinks;
  tree.children = std::vector<Category>{juice};
  TaxConfiguration vat;
  vat.id = 1;
  vat.name = "VAT";
  vat.rate = 16.5;
  vat.isDefault = true;
  return {unitsProvider.overrideWithValue(units),
          unitsByCategoryProvider.overrideWithValue(grouped),
          categoriesProvider.overrideWithValue(std::vector<Category>{drinks, juice}),
          allCategoriesProvider.overrideWithValue(std::vector<Category>{drinks, juice}),
          allCategoryTreeProvider.overrideWithValue(std::vector<Category>{tree}),
          activeTaxRatesProvider.overrideWithValue(std::vector<TaxConfiguration>{vat}),
          canProvider.overrideWith([](state::Ref&, AppAction) { return true; })};
}

using support::tapText;
using support::textShown;

void show(support::EngineWindow& w, bool dark, ui::Node screen) {
  w.engine().runApp(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                      .child = ui::providerScope(ui::SnackBarHost{.child = std::move(screen)}, lookups())});
  support::spinFor(600);
}

TEST(ProductEditingGtk, DrawsTheScreensLightDarkCompactAndByKeyboard) {
  gtk_init(nullptr, nullptr);
  ApiService::reset(std::make_shared<net::FakeTransport>());  // nothing leaves the machine
  PriceFormatter::configure();
  support::EngineWindow w(1280, 720);
  for (const auto& [dark, width] : {std::pair{false, 1280}, std::pair{true, 1280}, std::pair{false, 420}}) {
    w.resize(width, 720);
    const std::string name = std::string("product_editing_") + (dark ? "dark_" : "light_") + std::to_string(width);
    show(w, dark, ui::view<ProductFormScreen>(ProductFormProps{}));
    ASSERT_TRUE(textShown(w, "Step 1 of 5: Details"));
    cairo_surface_destroy(w.screenshot(name + "_wizard_details"));
    tapText(w, "Next");  // refused: no name
    cairo_surface_destroy(w.screenshot(name + "_wizard_problem"));
    // The next step's marker is open too, but still checks the current one; a compact window names
    // only the current step.
    if (width >= 600) tapText(w, "Price");
    EXPECT_TRUE(textShown(w, "Enter the product name."));
    EXPECT_EQ(textShown(w, "Price"), width >= 600);
    show(w, dark, ui::view<UnitsScreen>());
    EXPECT_TRUE(textShown(w, "Units of Measurement"));
    cairo_surface_destroy(w.screenshot(name + "_units"));
    show(w, dark, ui::view<CategoryListScreen>());
    cairo_surface_destroy(w.screenshot(name + "_categories"));
    tapText(w, "Tree view");
    EXPECT_TRUE(textShown(w, "Juice") && textShown(w, "4"));  // the tree: the name, then the count
    cairo_surface_destroy(w.screenshot(name + "_category_tree"));
    show(w, dark, ui::view<ProductVariantFormScreen>(ProductVariantFormProps{.productId = 5}));
    EXPECT_TRUE(textShown(w, "Create Variant"));
    // Keyboard only: Tab moves the ring onto the first fields.
    for (int i = 0; i < 3; ++i) w.engine().dispatchKey({.kind = ui::KeyEventKind::down, .key = ui::keys::tab});
    support::spinFor(300);
    cairo_surface_destroy(w.screenshot(name + "_variant_keyboard"));
    w.engine().runApp(ui::Box{});
    support::spinFor(200);
  }
}

}  // namespace
