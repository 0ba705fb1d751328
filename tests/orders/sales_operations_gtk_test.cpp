// The sales operations desk drawn by the GTK renderer over a scripted server, light and dark, on each tab,
// at a desktop width and a compact one, and the forms it opens and the direct invoice dialog; the
// screenshots are saved next to the binary.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "net/fake_transport.hpp"
#include "screens/sales/create_invoice_dialog.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "services/services_fixture.hpp"
#include "support/engine_window.hpp"
#include "support/wait.hpp"
#include "support/widget_drawing.hpp"
#include "ui/element.hpp"
#include "ui/keys.hpp"
#include "ui/view.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

// The desk shown in the engine's tree.
SalesOperationsScreen* deskIn(ui::Element* element) {
  // No element means no desk, so callers can keep asking while the tree is not built yet.
  if (!element) return nullptr;
  // The desk is a view, not an element: it is reached through the stateful element that holds it.
  // Other elements and other views fail the casts, and the search goes on into their children.
  if (auto* stateful = dynamic_cast<ui::StatefulElement*>(element)) {
    if (auto* desk = dynamic_cast<SalesOperationsScreen*>(&stateful->view())) return desk;
  }
  // Depth first, ending at the first desk found. The pointer belongs to the tree, so the tests
  // look it up again after running the app anew rather than keeping it.
  for (const auto& child : element->children()) {
    if (auto* desk = deskIn(child.get())) return desk;
  }
  return nullptr;
}

// After the pause the screenshots give the desk's reads, the frame it asked for drawn: on a machine loaded
// to several times its cores the pause alone can end before the first frame.
void drawn(support::EngineWindow& w) {
  // Both checks are EXPECT, so a failure is reported without ending the test; callers that need
  // the desk check the pointer themselves.
  EXPECT_TRUE(testsupport::waitOnLoop([&] { return deskIn(w.engine().root()) != nullptr; })) << "the desk never showed";
  EXPECT_TRUE(support::waitForFrame(w)) << "the desk drew no frame";
}

// Wraps rows the way a list endpoint answers; the null next link says that no further page
// follows.
json page(json rows) { return {{"results", std::move(rows)}, {"links", {{"next", nullptr}}}}; }

TEST(SalesOperationsGtk, TheDeskDrawsEachTabLightAndDark) {
  gtk_init(nullptr, nullptr);
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  // The process id in the name keeps test processes running at the same time out of each other's
  // stored data.
  const auto folder = std::filesystem::temp_directory_path() / ("sales-ops-gtk-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  StorageService::reset(folder);
  LocalDbService::reset(folder);
  OfflineStoreService::reset();
  auto http = std::make_shared<net::FakeTransport>();
  // One ordinary sent quotation with its lines under items_data, and one draft website offer with
  // its lines under items. The long customer name puts the card's layout to the test, above all at
  // the 480 width.
  http->on(net::Method::get, "/api/orders/quotations/")
      .reply(200, page({{{"id", 1}, {"quotation_number", "QUO-1001"}, {"customer_name", "Ann Banda"}, {"status", "sent"}, {"total", 125000},
                         {"items_data", json::array({{{"product_name", "Cement 50kg"}}, {{"product_name", "Iron sheets"}}, {{"product_name", "Nails"}}})}},
                        {{"id", 2}, {"quotation_number", "QUO-1002"}, {"customer_name", "Website visitor with a rather long name for the card"},
                         {"status", "draft"}, {"requested_online", true}, {"is_product_offer", true}, {"items", json::array({{{"product_name", "Paint"}}})}}}));
  // The first deposit adds up, 50000 less 20000 used leaves 30000. The second, with a negative id
  // and pending_sync, has the look of a record made offline, so a waiting card is drawn too.
  http->on(net::Method::get, "/api/orders/customer-deposits/")
      .reply(200, page({{{"id", 5}, {"deposit_number", "DEP-55"}, {"customer_name", "Chisomo"}, {"status", "partially_allocated"},
                         {"amount", 50000}, {"amount_allocated", 20000}, {"balance", 30000}},
                        {{"id", -9}, {"deposit_number", "DEP-OFF-17"}, {"customer_name", "Offline customer"}, {"amount", 1000}, {"balance", 1000},
                         {"pending_sync", true}}}));
  // The amounts agree: a replacement of 6500 against 4000 returned leaves 2500 due.
  http->on(net::Method::get, "/api/orders/exchanges/")
      .reply(200, page({{{"id", 7}, {"exchange_number", "EXC-7"}, {"original_order_number", "ORD-88"}, {"status", "draft"},
                         {"returned_total", 4000}, {"replacement_total", 6500}, {"balance_due", 2500}}}));
  http->on(net::Method::get, "/api/orders/lost-sales/")
      .reply(200, page({{{"id", 3}, {"product_name", "Solar lamp"}, {"description", "Asked twice this week"}, {"requested_quantity", 4},
                         {"unit", "pcs"}, {"reason", "out_of_stock"}, {"customer_name", "Grace"}}}));
  http->on(net::Method::get, "/api/orders/lost-sales/summary/")
      .reply(200, {{"open_count", 6}, {"frequently_requested", json::array({{{"product_name", "Solar lamp"}, {"request_count", 9}}})}});
  http->on(net::Method::get, "/api/orders/invoices/").reply(200, page({{{"id", 40}, {"invoice_number", "INV-40"}, {"amount_due", 8000}}}));
  // The services take the scripted transport here, before any desk exists, since a desk starts
  // reading its lists once it is shown.
  ApiService::reset(http);
  ApiService::instance().setTenantSchema("acme");

  support::EngineWindow w(1280, 720);
  FakeKeyring keyring;
  keyring.entries["auth_token"] = "token";
  keyring.install();
  ConnectivityService::instance().markReachable();
  // Two themes by two widths, each through every tab. The shot's name carries all three, such as
  // sales_ops_dark_480_tab1, so no picture overwrites another.
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 480}) {
      w.resize(width, 1000);
      w.engine().runApp(ui::providerScope(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                                            .child = ui::SnackBarHost{.child = ui::view<SalesOperationsScreen>()}}));
      support::spinFor(800);
      drawn(w);
      for (int tab = 0; tab < SalesOperationsScreen::kTabs; ++tab) {
        const std::string name = std::string("sales_ops_") + (dark ? "dark_" : "light_") + std::to_string(width) + "_tab" + std::to_string(tab);
        cairo_surface_t* shot = w.screenshot(name);
        // A low bar that catches a blank or nearly blank picture, not a wrong layout; that is left
        // to whoever looks at the saved screenshots.
        EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
        // The surface belongs to the caller and is released only after its ink has been measured.
        cairo_surface_destroy(shot);
        // Each round draws the current tab and then moves to the next; the last round must not
        // move, as kTabs itself is past the last index.
        if (tab + 1 < SalesOperationsScreen::kTabs) {
          SalesOperationsScreen* desk = deskIn(w.engine().root());
          ASSERT_NE(desk, nullptr);
          // Switches the tab directly instead of clicking it, so the pictures do not depend on
          // where the tab strip lies at each width.
          desk->setTab(tab + 1);
          support::spinFor(400);
          drawn(w);
        }
      }
    }
  }
  // The forms over the desk, and the direct invoice dialog with the desk as its opener.
  using Open = std::function<void(SalesOperationsScreen&)>;
  // Each name becomes part of a screenshot's name, so it has to be unique in this list. With two
  // themes and two widths the six openers give 24 pictures.
  const std::vector<std::pair<std::string, Open>> forms{
      {"exchange", [](SalesOperationsScreen& desk) { SalesOperationsForms::instance().newExchange(desk); }},
      {"lost_sale", [](SalesOperationsScreen& desk) { SalesOperationsForms::instance().lostSale(desk); }},
      {"deposit", [](SalesOperationsScreen& desk) { SalesOperationsForms::instance().newDeposit(desk); }},
      {"refund", [](SalesOperationsScreen& desk) {
         // This form works on an existing record, so it is handed one; the id, number and balance
         // repeat the first scripted deposit.
         SalesOperationsForms::instance().refundDeposit(desk, {{"id", 5}, {"deposit_number", "DEP-55"}, {"balance", 30000}});
       }},
      {"offer", [](SalesOperationsScreen& desk) { SalesOperationsForms::instance().productOffer(desk); }},
      {"invoice", [](SalesOperationsScreen& desk) { async::spawn(showCreateInvoiceDialog(desk, {}), "invoice dialog"); }},
  };
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 480}) {
      for (const auto& [name, open] : forms) {
        w.resize(width, 900);
        // The app is run again for each form, so every opener is given a desk looked up in the
        // current tree.
        w.engine().runApp(ui::providerScope(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                                              .child = ui::SnackBarHost{.child = ui::view<SalesOperationsScreen>()}}));
        drawn(w);
        SalesOperationsScreen* desk = deskIn(w.engine().root());
        ASSERT_NE(desk, nullptr);
        open(*desk);
        // Opening does not wait for the form to be shown, the invoice dialog for one is only
        // spawned, so the loop has to run before the picture is taken.
        support::spinFor(700);
        cairo_surface_t* shot = w.screenshot("sales_form_" + name + (dark ? "_dark_" : "_light_") + std::to_string(width));
        EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
        cairo_surface_destroy(shot);
        // Escape closes the form (keyboard only), so that what awaits it ends.
        w.engine().dispatchKey({.kind = ui::KeyEventKind::down, .key = ui::keys::escape});
        w.engine().dispatchKey({.kind = ui::KeyEventKind::up, .key = ui::keys::escape});
        // Lets the closing finish while the desk is still there, before the next round runs the
        // app again.
        support::spinFor(300);
      }
    }
  }
  // Takes the desk off the screen first, so that it is no longer shown when the API service is
  // reset and the stored data deleted.
  w.engine().runApp(ui::Text{.text = ""});
  support::spinFor(200);
  ApiService::reset();
  // Removes only the services' data; the screenshots are kept elsewhere and survive.
  std::filesystem::remove_all(folder);
}

}  // namespace
