// The product browser and the cart panel side by side, and the payment modal over them, drawn by the
// GTK renderer, light and dark, at a desktop and at a compact width; the screenshots are saved next to
// the test binary as till_panels_<theme>_<width>[_payment].png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/utils/price_formatter.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/terminal/cart_panel.hpp"
#include "screens/pos/terminal/payment_modal.hpp"
#include "screens/pos/terminal/product_browser.hpp"
#include "support/engine_window.hpp"
#include "support/widget_drawing.hpp"
#include "till_panels/panel_fixtures.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using panels_test::method;
using panels_test::product;
using panels_test::TillProducts;

// Wraps the shared fixture of the same name, makes the colour mandatory and sets a product count.
Category category(std::int64_t id, std::string name, std::string color) {
  Category c = panels_test::category(id, std::move(name), std::move(color));
  c.productCount = 3;
  return c;
}

// One combination of these two switches is one state of the page; the test goes through the four
// of them.
struct PageProps {
  bool dark = false;
  bool payment = false;
};

// The page under the screenshots. It is stateful because the browser keeps a pointer to the search
// controller, which has to survive rebuilds.
class TillPage final : public ui::StatefulViewOf<PageProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const bool dark = props().dark;
    // The layout follows the width the page really gets. At 1280 the cart stands on the right, 360
    // wide, and the browser has the other 920. At 560 the cart goes below, 320 high, which leaves
    // 400 of the window's 720 to the browser.
    return LayoutBuilder{.builder = [this, dark](BuildContext& inner, const Constraints& c) -> Node {
      Node browser = ProductBrowser{.searchController = &search_, .isDark = dark, .onAddProduct = [](const Product&) {}};
      // "l2" is the id of the second line the test puts in the cart, so the panel is drawn with an
      // active line. The keyboard hints need a width of 1200.
      Node cart = CartPanel{.isDark = dark, .activeLineId = std::string("l2"), .keyboardHints = c.maxWidth >= 1200};
      Node layout = c.maxWidth >= 1000
                        ? Node(Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {Expanded{.child = std::move(browser)}, SizedBox{.width = 360, .child = std::move(cart)}}})
                        : Node(Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .children = {Expanded{.child = std::move(browser)}, SizedBox{.height = 320, .child = std::move(cart)}}});
      // Later layers are drawn over earlier ones, so the page goes in first and the payment modal
      // after it.
      Nodes layers{Box{.color = inner.theme().colors.background, .child = std::move(layout)}};
      if (props().payment) {
        // Zero on the four sides stretches the modal over the whole page. Its total is fixed here
        // and does not come from the cart.
        layers.push_back(Positioned{.left = 0, .top = 0, .right = 0, .bottom = 0,
                                    .child = PaymentModal{.total = 60, .tax = 8, .isDark = dark,
                                                          .onHold = []() -> async::Task<bool> { co_return false; }}});
      }
      return Stack{.fit = StackFit::expand, .children = std::move(layers)};
    }};
  }

 private:
  ui::TextController search_;
};

// Walks the whole tree and keeps the last element with the key. Without a match the rectangle
// stays empty, so the caller has to check its size before using it.
ui::Rect rectOfKey(support::EngineWindow& w, const std::string& key) {
  ui::Rect at{};
  ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
    if (e.node().key() == ui::Key(key)) at = e.globalRect();
  });
  return at;
}

// The opacity of the payment modal's backdrop as last built, to two places; 0 when none shows.
double backdropOpacity(support::EngineWindow& w) {
  double opacity = 0;
  ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
    // The rounding lets a caller compare with ==: 60 / 100 gives the same double as the literal
    // 0.6. The element with this key has to be a Box, since its colour is read as one.
    if (e.node().key() == ui::Key("payment-backdrop")) opacity = std::round(e.node().as<ui::Box>().color.opacity() * 100) / 100;
  });
  return opacity;
}

std::uint32_t pixel(cairo_surface_t* surface, int x, int y) {
  // Reads four bytes a pixel and steps down by the stride, since cairo may pad a row beyond its
  // width. The caller keeps x and y inside the surface.
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

// The summed difference of the red, green and blue channels.
int colourDistance(std::uint32_t a, std::uint32_t b) {
  // The shifts pick the three colour bytes and leave out the top one, the alpha. The sum runs from
  // 0 to 765; FFFFFF against F0F0F0 gives 3 * 15 = 45.
  int sum = 0;
  for (int shift : {0, 8, 16}) sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return sum;
}

class TillPanelsGtk : public ::testing::Test {
 protected:
  // GTK has to be initialised before the first window is made, and once is enough for the suite.
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }
};

TEST_F(TillPanelsGtk, BrowserCartAndPaymentDrawLightAndDarkAtBothWidths) {
  PriceFormatter::configure();
  support::EngineWindow w(1280, 720);  // its loop runs the notifiers below
  const Category food = category(1, "Food", "#16A34A");
  const Category drinks = category(2, "Drinks", "#2563EB");
  auto products = std::make_shared<TillProducts>();
  // Soap has a stock of 0, so the pictures include a sold-out card next to the ordinary ones.
  products->change({.products = ProductList(std::vector<Product>{
                        product(1, "Bread", food, 900, 12), product(2, "Cola 500 ml", drinks, 1200, 30),
                        product(3, "Soap", food, 500, 0), product(4, "Mango juice", drinks, 1500, 4),
                        product(5, "Rice 5 kg", food, 7800, 20), product(6, "Tea leaves", drinks, 2100, 9)})});
  // Products and cart are held by shared pointers that the overrides capture, so each of the four
  // pages below shows the same data.
  auto cart = std::make_shared<CartNotifier>();
  for (const auto& [id, name, quantity, price] : std::vector<std::tuple<std::string, std::string, int, double>>{
           {"l1", "Bread", 2, 900}, {"l2", "Cola 500 ml", 3, 1200}, {"l3", "Mango juice", 1, 1500}}) {
    CartItem line;
    line.id = id;
    line.product.id = std::stoi(id.substr(1));
    line.product.name = name;
    line.quantity = quantity;
    line.unitPrice = price;
    cart->addItem(line);
  }
  std::vector<state::Override> overrides{
      posProductsProvider.overrideWith([products](state::Ref&) { return products; }),
      cartProvider.overrideWith([cart](state::Ref&) { return cart; }),
      cartSummaryProvider.overrideWith([](state::Ref& ref) {
        // Watching the cart, rather than reading it once, makes the summary follow a change to it.
        // Without an applied discount it counts as 0.
        const CartState& state = ref.watch(cartProvider);
        return CartSummary::fromCart(state.items, {}, state.appliedDiscount.value_or(0));
      }),
      categoriesProvider.overrideWithValue(std::vector<Category>{food, drinks}),
      sellingCategoriesProvider.overrideWithValue(std::vector<Category>{food, drinks}),
      paymentMethodsListProvider.overrideWithValue(
          std::vector<PaymentMethodConfig>{method(1, "Cash", "cash", 1, true), method(2, "Card", "card", 2), method(3, "Airtel Money", "mobile_money", 3)}),
      isMraEisIntegrationEnabledProvider.overrideWithValue(false),
  };
  // Two themes, with and without payment, at two widths: eight pictures. The last one is named
  // till_panels_dark_560_payment.
  for (const bool dark : {false, true}) {
    for (const bool payment : {false, true}) {
      w.engine().runApp(ui::providerScope(
          ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                            .child = ui::SnackBarHost{.child = ui::view<TillPage>(PageProps{.dark = dark, .payment = payment})}},
          overrides));
      // The payment modal rises in on a timer, with no frame owed between its steps: its pixels are read
      // once it stands in its place, its backdrop at its full darkness.
      if (payment) {
        ASSERT_TRUE(support::waitUntil(w, [&] { return backdropOpacity(w) == 0.6; })) << "the payment modal never finished rising in";
      }
      for (const int width : {1280, 560}) {
        // The picture is taken only once the new width has been laid out; otherwise it would show
        // the old layout under the new name.
        ASSERT_TRUE(w.resize(width, 720)) << "not laid out at " << width;
        const std::string name = std::string("till_panels_") + (dark ? "dark_" : "light_") + std::to_string(width) +
                                 (payment ? "_payment" : "");
        cairo_surface_t* shot = w.screenshot(name);
        // More than a hundredth of the picture must be drawn on, which catches a page that came
        // out blank.
        EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
        if (payment && width == 1280) {
          // A pad key stands out from the panel between the keys, the more so on the dark panel.
          const ui::Rect key = rectOfKey(w, "pad-7");
          // This also catches a missing key, whose rectangle would be empty, and makes sure that 5
          // pixels in from the left edge is still on the key.
          ASSERT_GT(key.width, 10.0) << name;
          const int y = static_cast<int>(key.y + key.height / 2);
          // Compares a point 5 pixels inside the key's left edge with one 4 pixels outside it,
          // both at half its height.
          const int inside = colourDistance(pixel(shot, static_cast<int>(key.x) + 5, y), pixel(shot, static_cast<int>(key.x) - 4, y));
          EXPECT_GE(inside, dark ? 40 : 12) << name;
        }
        // The surface belongs to the test and is released after the last pixel has been read from
        // it.
        cairo_surface_destroy(shot);
      }
      // The next page is built and, with payment, waited for at the desktop width again, not at
      // 560.
      w.resize(1280, 720);
    }
  }
  // Puts an empty box in place of the page while the window still stands, then runs the loop a
  // little longer so that work left over from the page can finish first.
  w.engine().runApp(ui::Box{});
  support::spinFor(100);
}

}  // namespace
