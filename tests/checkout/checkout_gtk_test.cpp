// The full-page checkout drawn by the GTK renderer over a fixed cart and payment methods, light and dark,
// at 1280×720 (the panels side by side) and at a compact width (one above the other); the screenshots are
// saved next to the test binary as checkout_<theme>_<width>.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "net/fake_transport.hpp"
#include "providers/cart_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/checkout/checkout_screen.hpp"
#include "support/engine_window.hpp"
#include "support/widget_drawing.hpp"
#include "till_panels/panel_fixtures.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

// Holds no state of its own; it exists so that GTK is initialised once for the suite, and each
// test builds its own window, cart and providers.
class CheckoutGtk : public ::testing::Test {
 protected:
  // GTK has to be initialised before the first window or widget is created, so this runs ahead of
  // every test in the suite; with no argument pointers given, no command line is parsed.
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }
};

TEST_F(CheckoutGtk, TheCheckoutDrawsLightAndDarkAtBothWidths) {
  PriceFormatter::configure();
  ApiService::reset(std::make_shared<net::FakeTransport>());  // nothing leaves the machine
  support::EngineWindow w(1280, 720);
  auto cart = std::make_shared<CartNotifier>();
  // The lines come to 2 × 900 + 3 × 1200 + 1 × 1500 = 6900, and each gets its own line id, "l1" to
  // "l3".
  for (const auto& [id, name, quantity, price] : std::vector<std::tuple<int, std::string, int, double>>{
           {1, "Bread", 2, 900}, {2, "Cola 500 ml", 3, 1200}, {3, "Mango juice", 1, 1500}}) {
    CartItem line;
    line.id = "l" + std::to_string(id);
    line.product.id = id;
    line.product.name = name;
    line.quantity = quantity;
    line.unitPrice = price;
    cart->addItem(line);
  }
  cart->setCustomer("5", "Ann Phiri");
  using panels_test::method;
  std::vector<PaymentMethodConfig> methods{method(1, "Cash", "cash", 1, true), method(2, "Card", "card", 2),
                                           method(3, "Airtel Money", "mobile_money", 3),
                                           method(4, "Bank transfer", "bank_transfer", 4)};
  // The cart provider hands out the notifier filled above, and the summary is computed from
  // whatever that cart holds, a missing discount counting as 0. The payment methods are a plain
  // value, so nothing has to be fetched for them.
  std::vector<state::Override> overrides{
      cartProvider.overrideWith([cart](state::Ref&) { return cart; }),
      cartSummaryProvider.overrideWith([](state::Ref& ref) {
        const CartState& state = ref.watch(cartProvider);
        return CartSummary::fromCart(state.items, {}, state.appliedDiscount.value_or(0));
      }),
      paymentMethodsListProvider.overrideWithValue(methods),
  };
  // Each pass replaces the running app with a fresh provider scope, but the overrides capture the
  // same cart, so both themes draw the same sale.
  for (const bool dark : {false, true}) {
    w.engine().runApp(ui::providerScope(
        ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                          .child = ui::SnackBarHost{.child = ui::view<CheckoutScreen>()}},
        overrides));
    // Lets the main loop run so that the new tree is laid out and drawn before the first
    // screenshot.
    support::spinFor(300);
    for (const int width : {1280, 560}) {
      w.resize(width, 720);
      const std::string name = std::string("checkout_") + (dark ? "dark_" : "light_") + std::to_string(width);
      cairo_surface_t* shot = w.screenshot(name);
      // One percent of ink is a low bar: it catches a page left blank, not a wrong layout, which
      // is what the saved image is for.
      EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
      cairo_surface_destroy(shot);
    }
    // Back to the wide size, so that the next theme is also built side by side first and then
    // narrowed.
    w.resize(1280, 720);
  }
  // Swaps the checkout for an empty box and lets the loop run while the window still exists, so
  // the screen is torn down before the window goes.
  w.engine().runApp(ui::Box{});
  support::spinFor(100);
}

}  // namespace
