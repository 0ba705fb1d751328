// The till and checkout, the point-of-sale dashboard, the shop's set-up, the registers and the business
// switcher.

#include "screens/pos/checkout/checkout_screen.hpp"
#include "screens/pos/pos_dashboard.hpp"
#include "screens/pos/registers/mra_stock_screen.hpp"
#include "screens/pos/registers/register_detail_screen.hpp"
#include "screens/pos/registers/registers_screen.hpp"
#include "screens/pos/shop_setup_screen.hpp"
#include "screens/pos/terminal/terminal_screen.hpp"
#include "screens/pos/widgets/business_switcher_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// Fills the route table with the point-of-sale pages, each under a number, a path and a name, and
// joins the business shell through the registration object below. The old cart path only redirects
// to the till. The registers page is built once and used twice: for its own path, and for the
// details path when pathNumber finds no number in it, so such an address shows the list instead of
// an error. "/pos/setup?welcome=1" sets the screen's `welcome` flag; other values leave it off.
void addPointOfSaleRoutes(RouteTable& table) {
  table.page(1, "/business/switch", "business-switcher", screen<BusinessSwitcherScreen>(M::session));
  auto registers = screen<RegistersScreen>(M::registers);
  table.page(3, "/pos/dashboard", "pos-dashboard", screen<PosDashboard>(M::cashSessions));
  table.redirect(4, "/pos/cart", "pos-cart", "/pos/terminal");
  table.page(5, "/pos/checkout", "pos-checkout", screen<CheckoutScreen>(M::posTerminal));
  table.page(6, "/pos/terminal", "pos-terminal", screen<PosTerminalScreen>(M::posTerminal));
  table.page(64, "/settings/registers", "registers", registers);
  table.page(65, "/pos/setup", "shop-setup", [](const State& s) {
    return screen<ShopSetupScreen>(M::documents, {arg("welcome", route_params::queryIs(s, "welcome", "1"))});
  });
  table.page(66, "/settings/registers/:registerId", "register-details", [registers](const State& s) {
    const auto id = pathNumber(s, "registerId");
    return id ? screen<RegisterDetailScreen>(M::registers, {arg("registerId", *id)}) : registers;
  });
  table.page(78, "/warehouse/mra-eis-stock", "warehouse-mra-eis-stock", screen<MraStockScreen>(M::registers));
}

const RouteRegistration kPointOfSaleRoutes{RouteShell::business, addPointOfSaleRoutes};

}  // namespace

}  // namespace pos_routes
