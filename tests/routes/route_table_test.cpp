/*
 * Navigates the program's route table in a real router and checks which screen each location asks
 * for, with which parameters, and how pages stack and close. In the fixture, screen modules are
 * replaced by builders that write down the request's description, so no real screen is needed.
 * Most tests go through shown(), which navigates, builds the top page and returns that
 * description; others read the router's layers and location, or pump a view and tap in it. The
 * last test uses a router with the default builders, because it looks at the placeholder page
 * itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/routes/pos_routes.hpp"
#include "testing/tester.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;
using Route = router::Route<ui::Node>;

// The table in a router whose modules answer with the description of the screen they were asked for.
class RouteTableTest : public ::testing::Test {
 protected:
  // The order matters: the builders are filled first, then moved into the table, and the table
  // goes into the router. The builders cannot be changed here after the move.
  RouteTableTest() {
    PosRouteBuilders builders;
    // Covers each value from 0 to kScreenModuleCount - 1, so a route may ask for a screen of
    // whichever module it likes and is still recorded.
    for (std::size_t i = 0; i < kScreenModuleCount; ++i) {
      // The lambda holds its own share of the text, so it writes to the same string that shown()
      // reads.
      builders.screens.set(static_cast<ScreenModule>(i), [shown = shown_](const ScreenRequest& request) {
        *shown = request.describe();
        // The description is also the page's content, which lets the tests that pump a view look
        // for it as text.
        return ui::Text{.text = request.describe()};
      });
    }
    // router_ is still null at this point, because the router needs the finished table first. The
    // lambda looks it up when it is called, so it must not be called before the constructor is
    // done.
    builders.router = [this]() -> ui::AppRouter& { return *router_; };
    router_ = std::make_unique<ui::AppRouter>(router::RouterConfig<ui::Node>{
        .routes = PosRoutes::routes(std::move(builders)),
        .errorBuilder = [](const router::RouteState& s) { return ui::Text{.text = s.error}; },
    });
  }

  // What `location` shows: the screen asked of its module.
  std::string shown(const std::string& location, std::any extra = {}) {
    // Navigation comes first and the record is cleared after it, so anything written while
    // navigating is dropped. What remains comes from building the top page alone.
    router_->go(location, std::move(extra));
    shown_->clear();
    // The top page is the last one of the last layer: each shell has a layer of its own, and each
    // layer a stack of pages.
    const auto& top = router_->layers().back().pages.back();
    router_->buildPage(top);
    // Empty when the page was built without asking a module.
    return *shown_;
  }

  ui::AppRouter& router() { return *router_; }

  std::shared_ptr<std::string> shown_ = std::make_shared<std::string>();
  std::unique_ptr<ui::AppRouter> router_;
};

// Goes through the table one location at a time and compares the described screen, including the
// values of its parameters. An identifier that does not read usually leads to the list the screen
// belongs to, while some routes pass 0 or none instead, so the expected text has to be worked out
// for each route and not from a general rule.
TEST_F(RouteTableTest, LocationsShowTheirScreensWithTheParametersTheyRead) {
  struct Case {
    // May carry a query, which is how optional values and tabs reach a screen.
    const char* location;
    const char* screen;
  };
  // Identifiers are read as whole numbers with an optional sign: "-7" gives -7 and "+7" gives 7,
  // but "7x" is refused as a whole and not read as 7. Negative ones must pass, as records made on
  // the device carry them. Where a value has two spellings of its key, the first one present
  // decides even if it does not read: supplier_id=abc together with supplierId=5 gives none, while
  // supplierId=5 alone gives 5.
  const std::vector<Case> cases = {
      // Literal routes come before the routes with a parameter that could match them.
      {"/products/list", "ProductListScreen()"},
      {"/products/variants", "ProductListScreen()"},
      {"/products/variants?product_id=4", "ProductDetailScreen(productId=4)"},
      {"/products/abc", "ProductListScreen()"},
      {"/products/-7", "ProductDetailScreen(productId=-7)"},
      {"/products/+7/edit", "ProductFormScreen(productId=7)"},
      {"/products/7x/stock-adjustment", "ProductListScreen()"},
      {"/products/create", "ProductFormScreen(productId=none)"},
      {"/products/variants/create?product_id=x", "ProductListScreen()"},
      {"/products/variants/create?product_id=-2", "ProductVariantFormScreen(productId=-2, variantId=none)"},
      {"/products/variants/3/edit", "ProductVariantFormScreen(productId=0, variantId=3)"},
      {"/products/bulk-import?warehouse=2&warehouse_name=Main%20store",
       "ProductImportScreen(warehouseId=2, warehouseName=\"Main store\")"},
      {"/products/bulk-import?warehouse=", "ProductImportScreen(warehouseId=none, warehouseName=none)"},
      // Point of sale: flags hold for one exact value only.
      {"/pos/setup?welcome=1", "ShopSetupScreen(welcome=true)"},
      {"/pos/setup?welcome=true", "ShopSetupScreen(welcome=false)"},
      {"/pos/session/held-orders?scope=all", "HeldOrdersScreen(allSessions=true)"},
      {"/pos/session/held-orders?scope=ALL", "HeldOrdersScreen(allSessions=false)"},
      {"/pos/session/open?registerId=3", "SessionOpenScreen(registerId=3)"},
      {"/pos/session/z-report?sessionId=-3", "ZReportScreen(sessionId=-3)"},
      {"/settings/registers/x", "RegistersScreen()"},
      {"/settings/registers/4", "RegisterDetailScreen(registerId=4)"},
      {"/pos/terminal", "PosTerminalScreen()"},
      // Customers and sales.
      {"/customers/list", "WithWebsiteRequests[general] CustomerListScreen()"},
      {"/customers/abc", "CustomerListScreen()"},
      {"/customers/5/edit", "CustomerFormScreen(customerId=5)"},
      {"/customers/report", "CustomerReportScreen()"},
      {"/sales/invoices?status=paid", "InvoicesList(status=\"paid\")"},
      {"/sales/invoices/x", "InvoicesList(status=none)"},
      {"/sales/customer-credit", "InvoicesList(status=\"unpaid\")"},
      {"/sales/quotations/q", "SalesOperationsScreen()"},
      {"/sales/online-orders", "SalesList(view=\"online\")"},
      {"/sales/orders/x", "SalesList(view=none)"},
      // Back office.
      {"/reports", "ReportsScreen(category=\"sales\")"},
      {"/reports/pos", "PosReportsScreen()"},
      {"/reports/sales-detail", "SalesReportScreen(backRoute=\"/reports\")"},
      {"/services/records", "ServicesScreen(tab=2)"},
      {"/system/groups", "AccessControlScreen(tab=2)"},
      {"/staff/create", "AccessControlScreen(tab=1)"},
      {"/settings/general?tab=4", "SettingsScreen(tab=4)"},
      {"/settings/general?tab=four", "SettingsScreen(tab=0)"},
      {"/me?tab=payslips", "MyHrScreen(tab=2)"},
      {"/me?tab=salary", "MyHrScreen(tab=0)"},
      {"/me", "MyHrScreen(tab=0)"},
      {"/staff/12", "StaffDetailScreen(staffId=12)"},
      {"/staff/payroll/payslips/x", "PayrollScreen(tab=\"payslips\")"},
      {"/staff/payroll/runs/x", "PayrollScreen(tab=none)"},
      {"/staff/payroll?tab=runs", "PayrollScreen(tab=\"runs\")"},
      {"/warehouse/stock-takes/variances", "StockVarianceScreen()"},
      {"/warehouse/stock-takes/9", "StockTakeReportScreen(stockTakeId=9)"},
      {"/warehouse/stock-takes/x", "StockTakeScreen()"},
      {"/warehouse/warehouses/create", "WarehouseFormScreen(warehouseId=none)"},
      {"/warehouse/warehouses/2/edit", "WarehouseFormScreen(warehouseId=2)"},
      {"/purchases/orders/create?supplier_id=abc&supplierId=5", "CreatePurchaseOrderScreen(orderId=none, supplierId=none)"},
      {"/purchases/orders/create?supplierId=5", "CreatePurchaseOrderScreen(orderId=none, supplierId=5)"},
      {"/purchases/receipts/create?purchaseOrderId=8", "GoodsReceiptFormScreen(receiptId=none, purchaseOrderId=8)"},
      {"/purchases/receipts/4/edit", "GoodsReceiptFormScreen(receiptId=4, purchaseOrderId=none)"},
      {"/purchases/payments/create?invoiceId=12", "RecordPaymentScreen(invoiceId=12, receiptId=none)"},
      {"/purchases/payments/create?invoice_id=3&invoiceId=12&receipt_id=6", "RecordPaymentScreen(invoiceId=3, receiptId=6)"},
      {"/purchases/invoices/create", "SupplierInvoiceFormScreen(purchaseOrderId=none, goodsReceiptId=none)"},
      {"/purchases/invoices/x", "SupplierInvoicesScreen()"},
      {"/purchases/rfqs/2/compare", "RfqQuoteComparisonScreen(rfqId=2)"},
      {"/discounts/promotions/x/edit", "PromotionsListScreen()"},
      {"/workflows/audit", "WorkflowAuditScreen()"},
      {"/workflows/abc", "WorkflowDetailScreen(workflowId=\"abc\")"},
      {"/notifications/all", "NotificationsListScreen()"},
      // Industry modules: a detail or edit route passes 0 for an identifier that does not read.
      {"/verticals/restaurant/checks/abc", "CheckScreen(checkId=0)"},
      {"/verticals/bar/tabs/5", "CheckScreen(checkId=5)"},
      {"/verticals/bar/dashboard", "WithWebsiteRequests[bar] BarScreen(section=0)"},
      {"/verticals/bar/configuration", "RestaurantSetupScreen(isBar=true)"},
      {"/verticals/hospitality/front-desk?view=arrivals", "HospitalityScreen(section=1, view=\"arrivals\")"},
      {"/verticals/hospitality/events", "EventsScreen(view=\"week\")"},
      {"/verticals/hospitality/events?view=past", "EventsScreen(view=\"past\")"},
      {"/verticals/hospitality/events/new", "EventFormScreen(eventId=none)"},
      {"/verticals/hospitality/events/x/edit", "EventFormScreen(eventId=0)"},
      {"/verticals/hospitality/stays/abc/edit", "BookingFormScreen(stayId=0, arrival=none, room=none)"},
      {"/verticals/hospitality/stays/new?arrival=2025-03-01T14:00:00Z&room=12",
       "BookingFormScreen(stayId=none, arrival=2025-03-01T14:00:00.000Z, room=12)"},
      {"/verticals/hospitality/stays/new?arrival=soon&room=12", "BookingFormScreen(stayId=none, arrival=none, room=12)"},
      {"/verticals/construction/projects/p", "ProjectScreen(projectId=0, tab=0)"},
      {"/verticals/manufacturing/dashboard", "WithWebsiteRequests[manufacturing] ManufacturingScreen(tab=0)"},
      {"/verticals/pharmacy/insurers/x", "InsurerDetailsScreen(insurerId=0)"},
      {"/verticals/pharmacy/patient-history", "PharmacyScreen(section=15)"},
      {"/verticals/agribusiness/dashboard?tab=x", "AgribusinessScreen(key=\"\", tab=none)"},
      {"/verticals/agribusiness/crops", "AgribusinessScreen(key=\"crops\", tab=none)"},
      {"/verticals/agribusiness/extension?tab=Visits", "AgribusinessScreen(key=\"extension\", tab=\"Visits\")"},
      {"/verticals/agribusiness/sales?tab=Orders", "WithWebsiteRequests[farm] AgribusinessScreen(key=\"sales\", tab=\"Orders\")"},
      {"/verticals/logistics/dashboard", "WithWebsiteRequests[logistics] LogisticsScreen()"},
      // Portals: the first key present decides.
      {"/customer-portal", "CustomerPortalScreen(customerId=none)"},
      {"/customer-portal/invoices?customer_id=5", "CustomerPortalScreen(customerId=5)"},
      {"/customer-portal/invoices?id=5", "CustomerPortalScreen(customerId=5)"},
      {"/customer-portal/invoices?customer_id=x&id=5", "CustomerPortalScreen(customerId=none)"},
      {"/supplier-portal/rfqs/abc?supplier_id=3", "SupplierPortalScreen(supplierId=3)"},
      {"/supplier-portal/rfqs/8", "SupplierRfqDetailScreen(rfqId=8)"},
      {"/supplier-portal/performance?id=2", "SupplierPortalScreen(supplierId=2)"},
      // Platform console.
      {"/system/platform", "PlatformManagementScreen(page=\"overview\")"},
      {"/system/platform/tenants/acme", "PlatformTenantDetailScreen(tenantId=\"acme\")"},
      {"/system/platform/payment-methods/abc", "PlatformPaymentMethodScreen(methodId=none)"},
      {"/system/platform/payment-methods/4", "PlatformPaymentMethodScreen(methodId=4)"},
      {"/system/platform/analytics", "PlatformActivityScreen(mode=\"insights\")"},
  };
  // One router serves the whole list, so each go has to replace what the location before it left
  // behind.
  for (const auto& c : cases) EXPECT_EQ(shown(c.location), c.screen) << c.location;
}

// Checks the location the router ends at, not the answer of the redirect function, so the target
// must itself be accepted by the table.
TEST_F(RouteTableTest, RedirectsAnswerTheirFixedTargetWithoutTheQuery) {
  struct Case {
    const char* from;
    const char* to;
  };
  // The query of the first location is lost, as "/orders?status=open" ends at "/sales/orders". A
  // target may bring a query of its own, which is how the old paths for seasons and harvests open
  // the right tab.
  const std::vector<Case> cases = {
      {"/orders?status=open", "/sales/orders"},
      {"/pos/cart", "/pos/terminal"},
      {"/sales/reports", "/reports/sales"},
      {"/verticals/pharmacy/services", "/services/catalog"},
      {"/verticals/construction", "/verticals/construction/dashboard"},
      {"/verticals/manufacturing", "/verticals/manufacturing/dashboard"},
      {"/verticals/agribusiness/getting-started?tab=x", "/verticals/agribusiness/dashboard"},
      {"/verticals/agribusiness/seasons", "/verticals/agribusiness/farms?tab=Seasons"},
      {"/verticals/agribusiness/harvests", "/verticals/agribusiness/crops?tab=Harvests"},
  };
  for (const auto& c : cases) {
    router().go(c.from);
    // Compares the full location, with the query, so a tab missing from the target would show.
    EXPECT_EQ(router().location(), c.to) << c.from;
  }
  // The tab name's blank travels encoded in the location and reaches the screen decoded.
  EXPECT_EQ(shown("/verticals/agribusiness/activities"), "AgribusinessScreen(key=\"crops\", tab=\"Field work\")");
}

// The extra object travels as std::any, which gives its content back for the exact type and no
// other. An object of another type is treated as if none had been handed over.
TEST_F(RouteTableTest, ExtraObjectsCountOnlyWithTheExpectedType) {
  EXPECT_EQ(shown("/sales/orders/12", Order{.id = 12}), "OrderDetailScreen(orderId=12, order=Order#12)");
  EXPECT_EQ(shown("/sales/orders/12", std::string("order 12")), "OrderDetailScreen(orderId=12, order=none)");
  // The session has the same id as the order, so equal numbers alone are not enough to be taken
  // for one.
  EXPECT_EQ(shown("/sales/orders/12", POSSession{.id = 12}), "OrderDetailScreen(orderId=12, order=none)");

  // The session is the path's, else the handed-over record's, else 0.
  EXPECT_EQ(shown("/pos/session/history/x/orders", POSSession{.id = 7}),
            "SessionOrdersScreen(sessionId=7, session=POSSession#7)");
  // With neither a readable number in the path nor a session, the identifier falls to 0.
  EXPECT_EQ(shown("/pos/session/history/x/orders"), "SessionOrdersScreen(sessionId=0, session=none)");
  // An order's id 7 must not be used as a session's.
  EXPECT_EQ(shown("/pos/session/history/x/orders", Order{.id = 7}), "SessionOrdersScreen(sessionId=0, session=none)");
  // The path's -5 reads, so it wins over the record's 7, yet the record is still handed to the
  // screen.
  EXPECT_EQ(shown(PosRoutes::sessionOrdersPath(-5), POSSession{.id = 7}),
            "SessionOrdersScreen(sessionId=-5, session=POSSession#7)");

  EXPECT_EQ(shown("/warehouse/processing/new", SavedProcess{.id = 2}), "ProcessingFormScreen(savedProcess=SavedProcess#2)");
  // A bare number is no SavedProcess, even though it equals the id used above.
  EXPECT_EQ(shown("/warehouse/processing/new", 2), "ProcessingFormScreen(savedProcess=none)");
}

// Fills every parameter of a pattern with a whole number.
std::string sampleLocation(const std::string& pattern) {
  std::string location;
  // Takes the pattern apart at its slashes and puts it together again: "/products/:id/edit"
  // becomes "/products/1/edit".
  for (auto segment : router::pathSegments(pattern)) {
    location += '/';
    // The 1 reads as a number, so routes that fall back to a list for an unreadable identifier
    // show their own screen. Both branches are made strings to give the expression one type.
    location += segment.starts_with(':') ? std::string("1") : std::string(segment);
  }
  return location;
}

// Gathers the full pattern of each route, a parent before its children. Relative paths are joined
// to the parent's, so "announcements" is kept as "/notifications/all/announcements".
void collect(const std::vector<Route>& routes, const std::string& parent, std::vector<std::string>& out) {
  for (const auto& route : routes) {
    const auto path = router::joinPatterns(parent, route.path);
    out.push_back(path);
    // Prefers the routes made on demand and takes the plain list otherwise. A route without either
    // ends the recursion.
    collect(route.lazyRoutes ? route.lazyRoutes() : route.routes, path, out);
  }
}

// Visits each pattern with sample values and expects the router to arrive at that same pattern. A
// route hidden behind an earlier, broader one would arrive at the other's pattern and fail here.
TEST_F(RouteTableTest, EveryRouteIsReachedAtItsOwnPathInItsShell) {
  // A second copy of the table, used to list the patterns. The router has its own, built by the
  // same function, so the patterns of both agree.
  const auto routes = PosRoutes::routes();
  // Must stop the test on failure, since both entries are read by index below.
  ASSERT_EQ(routes.size(), 2u);
  ASSERT_TRUE(routes[0].shell && routes[1].shell && routes[0].lazyRoutes && routes[1].lazyRoutes);
  std::vector<std::string> platform, business;
  collect(routes[0].lazyRoutes(), "", platform);
  collect(routes[1].lazyRoutes(), "", business);
  EXPECT_EQ(platform.size(), 14u);
  // Counts the routes directly in the business shell. The next figure is one higher because
  // collect also goes down to the nested route. Adding or removing a route means changing these
  // numbers.
  EXPECT_EQ(routes[1].lazyRoutes().size(), 255u);
  EXPECT_EQ(business.size(), 256u);  // with the nested announcements
  // The two loops keep the shells apart by path: the console's prefix must be on all its routes
  // and on none of the workspace's.
  for (const auto& path : platform) EXPECT_TRUE(path.starts_with("/system/platform")) << path;
  for (const auto& path : business) EXPECT_FALSE(path.starts_with("/system/platform")) << path;

  for (const auto& shellPaths : {platform, business}) {
    for (const auto& pattern : shellPaths) {
      // Made anew for each pattern, so no parameter of an earlier match is left in it.
      router::PathParameters params;
      const auto location = sampleLocation(pattern);
      // Looks the location up without navigating. The result tells whether the route redirects,
      // which the state after go no longer shows.
      const Route* matched = router().match(location, params);
      // Stops the test when nothing matches, because matched is used as a pointer below.
      ASSERT_NE(matched, nullptr) << location;
      router().go(location);
      const router::RouteState state = router().currentState();
      EXPECT_TRUE(state.error.empty()) << location << ": " << state.error;
      // A redirecting route ends at another pattern, so the checks that follow would not hold for
      // it. That its target opens without an error has been checked by now.
      if (matched->redirect) continue;
      // For "/products/create" this must be the literal pattern and not "/products/:id", which
      // would match the same location.
      EXPECT_EQ(state.fullPath, pattern) << location;
      // Pages of module screens ask their module; the two pages the table draws itself do not.
      const bool ownPage = state.name == "workspace-no-access";
      // The description has to be empty for the page drawn by the table and filled for the others.
      // Both sides are truth values, so "not equal" states the two cases at once.
      EXPECT_NE(shown(location).empty(), !ownPage) << location;
    }
  }
}

// Pushing a console page from the workspace opens a second layer, and a further console page goes
// on top within that layer.
TEST_F(RouteTableTest, ConsoleAndWorkspaceKeepSeparateStacks) {
  router().go("/products/list");
  auto console = router().push("/system/platform");
  auto users = router().push("/system/platform/users");
  // Stops the test if the layer is missing, since the next line reads it by index.
  ASSERT_EQ(router().layers().size(), 2u);
  EXPECT_EQ(router().layers()[1].pages.size(), 2u);
  router().pop();
  EXPECT_EQ(router().location(), "/system/platform");
  // Closes the console's last page, which also removes its layer, and the workspace is where it
  // was left.
  router().pop();
  EXPECT_EQ(router().location(), "/products/list");
}

// Going straight to the nested location also puts its parent below it. That gives two pages from a
// single go, so there is a list to return to.
TEST_F(RouteTableTest, AnnouncementsStackOnTheNotificationsList) {
  EXPECT_EQ(shown("/notifications/all/announcements"), "PlatformActivityScreen(mode=\"businessAnnouncements\")");
  ASSERT_EQ(router().layers().back().pages.size(), 2u);
  router().pop();
  EXPECT_EQ(router().location(), "/notifications/all");
}

TEST_F(RouteTableTest, NavigationHelpersPushAndGoToTheirPaths) {
  router().go("/products/5");
  // The product's number travels in the query, because the path for a new variant has no place for
  // it.
  PosRoutesExtension::pushToCreateVariant(router(), 5);
  EXPECT_EQ(router().location(), "/products/variants/create?product_id=5");
  // The variant comes first and the product second. The screen's description names them the other
  // way round, so swapped arguments would be seen here.
  PosRoutesExtension::pushToEditVariant(router(), 9, -5);
  EXPECT_EQ(shown(router().location()), "ProductVariantFormScreen(productId=-5, variantId=9)");
  router().go("/sales/dashboard");
  // The result becomes ready when the pushed page is closed, not when it is shown, hence the check
  // before and after pop.
  auto closed = PosRoutesExtension::pushToQuotationDetail(router(), 3);
  EXPECT_EQ(router().location(), "/sales/quotations/3");
  EXPECT_FALSE(closed.ready());
  router().pop();
  EXPECT_TRUE(closed.ready());
  // Pushed on top of the dashboard, as is the expenses page after it. Neither is closed by hand.
  auto imports = PosRoutesExtension::pushToHistoricalSalesImport(router());
  EXPECT_EQ(router().location(), "/sales/operations/import-history");
  auto expenses = PosRoutesExtension::pushToHistoricalExpensesImport(router());
  EXPECT_EQ(router().location(), "/expenses/import-history");
  PosRoutesExtension::goToCreateSupplier(router());
  EXPECT_EQ(router().location(), "/purchases/suppliers/create");
  // A go replaces the whole stack: the pages pushed before it are gone, and one layer with one
  // page is left.
  EXPECT_TRUE(router().layers().size() == 1 && router().layers()[0].pages.size() == 1);
}

TEST_F(RouteTableTest, CustomerInvoicesGoBackToTheCustomerWhenNothingIsBelow) {
  ui::testing::Tester t;
  // go leaves no page below this one, so Back has nothing to close and must navigate to the
  // customer.
  router().go("/customers/9/invoices?status=unpaid");
  t.pumpView(ui::routerView(router()));
  EXPECT_TRUE(t.exists(find::text("Customer invoices")));
  // The customer's number comes from the path and the status from the query; both reach the list
  // inside the page.
  EXPECT_TRUE(t.exists(find::text("InvoicesList(customerId=9, status=\"unpaid\")")));
  t.tap(find::tooltip("Back"));
  t.pumpAndSettle();
  // The query is gone: the customer's page is opened without the invoice filter.
  EXPECT_EQ(router().location(), "/customers/9");

  // The second way back: here the customer's page lies below, so Back has to close this one.
  auto invoices = router().push("/customers/9/invoices");
  t.pumpAndSettle();
  // The tree may hold the button of the page below as well; the last match belongs to the page on
  // top.
  t.tap(find::tooltip("Back").last());
  t.pumpAndSettle();
  // Shows that the pushed page was really closed, since the location alone would be the same after
  // navigating to the customer.
  EXPECT_TRUE(invoices.ready());
  EXPECT_EQ(router().location(), "/customers/9");
}

// Starts at the page shown to a user without access to a workspace and follows its one way on.
TEST_F(RouteTableTest, NoAccessPageLeadsToBusinessSelection) {
  ui::testing::Tester t;
  router().go("/workspace/no-access");
  t.pumpView(ui::routerView(router()));
  EXPECT_TRUE(t.exists(find::text("This workspace could not be opened.")));
  t.tap(find::text("Choose a business"));
  t.pumpAndSettle();
  // No route of this table: the router's own sign-in routes answer it.
  EXPECT_EQ(router().currentState().path, "/auth/tenant-selection");
}

// The routes that still show the placeholder, as the kept list has them (routes with parameters left out).
std::vector<std::string> placeholderRoutesOfTheKeptList() {
  std::vector<std::string> routes;
  const char* source = std::getenv("TAVRIN_SOURCE_DIR");
  // Without the variable the answer is an empty list, the same as when no route is left, so the
  // caller has to check the variable itself.
  if (!source) return routes;
  // A file that cannot be opened also gives an empty list, because the first getline fails at
  // once.
  std::ifstream in(std::string(source) + "/module/app/routes/unbuilt_routes.txt");
  for (std::string line; std::getline(in, line);) {
    // A pattern with a colon has a parameter and cannot be visited as it stands. Empty lines are
    // passed over as well.
    if (!line.empty() && line.find(':') == std::string::npos) routes.push_back(line);
  }
  return routes;
}

// The page is tried on routes that are not built yet, taken from the kept list, so building a screen never
// changes this test. A named route is titled by its name, one without a name by its path.
TEST(PlaceholderPage, SaysThePartIsNotAvailableYetAndLeadsBack) {
  // Comes before the list is read: a missing variable would otherwise look like "nothing left to
  // build" and skip the test instead of failing it.
  ASSERT_NE(std::getenv("TAVRIN_SOURCE_DIR"), nullptr) << "run through ctest, which names the source folder";
  const std::vector<std::string> unbuilt = placeholderRoutesOfTheKeptList();
  // Leaves the test at this point, so the code below can count on at least one route.
  if (unbuilt.empty()) GTEST_SKIP() << "every route has its screen";
  ui::testing::Tester t;
  // Built with the default builders, unlike the fixture's router, whose recording modules would
  // hide the placeholder.
  ui::AppRouter appRouter({.routes = PosRoutes::routes()});
  std::optional<std::string> named, unnamed;
  for (const auto& route : unbuilt) {
    appRouter.go(route);
    const auto& state = appRouter.currentState();
    if (state.path != route) continue;  // redirected
    // Keeps the first route of each kind, as one with a name and one without are titled
    // differently.
    if (!state.name.empty() && !named) named = route;
    if (state.name.empty() && !unnamed) unnamed = route;
  }
  // Fails if each listed route led somewhere else, in which case nothing would have been tried
  // below. One kind alone is enough.
  ASSERT_TRUE(named || unnamed);

  // Gives the pushed page something to return to.
  appRouter.go("/products/list");
  t.pumpView(ui::routerView(appRouter));
  if (named) {
    auto pushed = appRouter.push(*named);
    t.pumpAndSettle();
    // Copied before Go back is tapped, because the router's state then belongs to another page.
    const std::string name = appRouter.currentState().name;
    EXPECT_TRUE(t.exists(find::text("This part of the program is not available yet."))) << *named;
    EXPECT_TRUE(t.exists(find::text("Page: " + name))) << *named;
    // The name does stand in the title, behind "Page: ", but the finder compares the whole text,
    // so it must not turn up as a text of its own.
    EXPECT_FALSE(t.exists(find::text(name))) << "never the route name alone";
    t.tap(find::text("Go back").last());
    t.pumpAndSettle();
    // The push has ended and the list shows again, so the button closed the page instead of
    // opening another.
    EXPECT_TRUE(pushed.ready());
    EXPECT_EQ(appRouter.location(), "/products/list");
  }
  if (unnamed) {
    // Opened with go this time, so no page lies below it, and the Back button must be there all
    // the same.
    appRouter.go(*unnamed);
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("This part of the program is not available yet."))) << *unnamed;
    // Without a name the title falls back to the path.
    EXPECT_TRUE(t.exists(find::text("Page: " + *unnamed)));
    EXPECT_TRUE(t.exists(find::tooltip("Back")));
  }
}

}  // namespace
