// Shared pages, point of sale with cash sessions and registers, catalogue, customers and sales.

#include "app/routes/pos_route_table.hpp"
#include "screens/auth/profile_screen.hpp"
#include "screens/customers/crm_segmentation_screen.hpp"
#include "screens/customers/customer_details_screen.hpp"
#include "screens/customers/customer_form_screen.hpp"
#include "screens/customers/customer_import_screen.hpp"
#include "screens/customers/customer_list_screen.hpp"
#include "screens/customers/customer_sheets.hpp"
#include "screens/customers/customer_orders_screen.hpp"
#include "screens/pos/checkout/checkout_screen.hpp"
#include "screens/pos/pos_dashboard.hpp"
#include "screens/pos/registers/register_detail_screen.hpp"
#include "screens/pos/registers/registers_screen.hpp"
#include "screens/pos/shop_setup_screen.hpp"
#include "screens/pos/terminal/terminal_screen.hpp"
#include "screens/pos/widgets/business_switcher_screen.hpp"
#include "screens/pos_session/cash_movements_screen.hpp"
#include "screens/pos_session/held_orders_screen.hpp"
#include "screens/pos_session/pos_reports_screen.hpp"
#include "screens/pos_session/session_close_screen.hpp"
#include "screens/pos_session/session_open_screen.hpp"
#include "screens/pos_session/session_orders_screen.hpp"
#include "screens/pos_session/sessions_history_screen.hpp"
#include "screens/pos_session/z_report_screen.hpp"
#include "screens/products/category_list_screen.hpp"
#include "screens/products/low_stock_screen.hpp"
#include "screens/products/product_detail_screen.hpp"
#include "screens/products/product_form_screen.hpp"
#include "screens/products/product_import_screen.hpp"
#include "screens/products/product_list_screen.hpp"
#include "screens/products/product_price_lists_screen.hpp"
#include "screens/products/stock_adjustment_screen.hpp"
#include "screens/products/units_screen.hpp"
#include "screens/products/variant_form_screen.hpp"
#include "screens/reports/customer_report_screen.hpp"
#include "screens/sales_operations/historical_sales_import_screen.hpp"
#include "screens/orders/invoice_detail_screen.hpp"
#include "screens/orders/invoices_list.hpp"
#include "screens/orders/order_detail_screen.hpp"
#include "screens/orders/quote_detail_screen.hpp"
#include "screens/orders/sales_dashboard.hpp"
#include "screens/orders/sales_list.hpp"
#include "screens/sales_operations/online_store_settings_screen.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "screens/sales_operations/website_requests_screen.hpp"
#include "screens/sync/sync_issues_screen.hpp"
#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"

namespace pos_routes {

using route_params::pathNumber;
using route_params::queryNumber;
using route_params::queryText;
using M = ScreenModule;

namespace {

// "/workspace/no-access": the business offers no page this user can open.
ui::Node noAccessPage(const PosRouteBuilders& builders) {
  // The accessor is copied into the button's handler, which may run long after this function has
  // returned, so the handler does not depend on the builders reference. The router itself is
  // looked up only on a press and need not be reachable while the page is built.
  auto router = builders.router;
  return ui::Center{.child = ui::Column{
                        .gap = 16,
                        .crossAxisAlignment = ui::CrossAxisAlignment::center,
                        .mainAxisSize = ui::MainAxisSize::min,
                        .children = {ui::Text{.text = "This workspace could not be opened.", .align = ui::TextAlign::center},
                                     ui::Button{.label = "Choose a business",
                                                .onPressed = [router] {
                                                  // With no router accessor set, the press does
                                                  // nothing; calling an empty std::function would
                                                  // throw.
                                                  if (router) router().go("/auth/tenant-selection");
                                                }}},
                    }};
}

// "/customers/:id/invoices": the customer's invoices under a bar with a way back. The list is keyed by the
// customer, so another customer's invoices start afresh.
ui::Node customerInvoicesPage(const PosRouteBuilders& builders, Id customerId, ScreenRequest invoices) {
  auto router = builders.router;
  // The handler holds its own copies of the accessor and the customer id, because it outlives this
  // call.
  auto back = [router, customerId] {
    if (!router) return;
    auto& appRouter = router();
    // When there is a page to return to, going back keeps the user's trail. When the invoices were
    // opened directly, the stack has nothing to pop, so customer 42 is sent to the customer-detail
    // route with id "42", which is /customers/42.
    if (appRouter.canPop()) {
      appRouter.pop();
    } else {
      // The name and the "id" parameter must match the customer-detail route registered in
      // addCustomers.
      appRouter.goNamed("customer-detail", {{"id", std::to_string(customerId)}});
    }
  };
  return ui::Column{.children = {
                        ui::Row{.gap = 8,
                                .children = {ui::IconButton{.icon = "arrow_back", .onPressed = back, .tooltip = "Back"},
                                             ui::Text{.text = "Customer invoices", .style = {.size = 20}}}},
                        ui::Expanded{.child = ui::Box{.key = customerId, .child = buildScreen(builders, invoices)}},
                    }};
}

void addSharedPages(RouteTable& table) {
  table.page(1, "/business/switch", "business-switcher", screen<BusinessSwitcherScreen>(M::session));
  auto builders = table.builders();
  // This page is drawn by hand and has no ScreenRequest, so it goes in through add with its own
  // builder instead of through page. The builder captures the builders pointer by value and so
  // does not depend on this function's local.
  table.add(2, Route{.path = "/workspace/no-access",
                     .name = "workspace-no-access",
                     .builder = [builders](const State&) { return noAccessPage(*builders); }});
  table.page(101, "/sync-issues", "sync-issues", screen<SyncIssuesScreen>(M::sync));
  table.page(231, "/shared/profile", "profile", screen<ProfileScreen>(M::session));
}

void addPointOfSale(RouteTable& table) {
  // One request serves two routes: the registers page itself, and the fallback of register-details
  // when its identifier does not read.
  auto registers = screen<RegistersScreen>(M::registers);
  table.page(3, "/pos/dashboard", "pos-dashboard", screen<PosDashboard>(M::cashSessions));
  table.redirect(4, "/pos/cart", "pos-cart", "/pos/terminal");
  table.page(5, "/pos/checkout", "pos-checkout", screen<CheckoutScreen>(M::posTerminal));
  table.page(6, "/pos/terminal", "pos-terminal", screen<PosTerminalScreen>(M::posTerminal));
  table.page(64, "/settings/registers", "registers", registers);
  table.page(65, "/pos/setup", "shop-setup", [](const State& s) {
    // The welcome flag is decided from the query here, so /pos/setup?welcome=1 and plain
    // /pos/setup open the same screen with different arguments.
    return screen<ShopSetupScreen>(M::documents, {arg("welcome", route_params::queryIs(s, "welcome", "1"))});
  });
  table.page(66, "/settings/registers/:registerId", "register-details", [registers](const State& s) {
    const auto id = pathNumber(s, "registerId");
    return id ? screen<RegisterDetailScreen>(M::registers, {arg("registerId", *id)}) : registers;
  });
  table.page(130, "/pos/session/open", "session-open", [](const State& s) {
    // The register is optional. Without a readable registerId in the query the screen still opens
    // and receives an empty value, unlike register-details, which falls back to the list.
    return screen<SessionOpenScreen>(M::cashSessions, {arg("registerId", queryNumber(s, "registerId"))});
  });
  table.page(131, "/pos/session/close", "session-close", screen<SessionCloseScreen>(M::cashSessions));
  table.page(132, "/pos/session/z-report", "session-z-report", [](const State& s) {
    // The session number is optional here too, and an empty value is handed on for the screen to
    // handle.
    return screen<ZReportScreen>(M::cashSessions, {arg("sessionId", queryNumber(s, "sessionId"))});
  });
  table.page(133, "/pos/session/cash-movements", "session-cash-movements", screen<CashMovementsScreen>(M::cashSessions));
  table.page(134, "/pos/session/held-orders", "held-orders", [](const State& s) {
    return screen<HeldOrdersScreen>(M::cashSessions, {arg("allSessions", route_params::queryIs(s, "scope", "all"))});
  });
  // The session is the path's when it reads, else the handed-over record's, else 0.
  table.page(135, "/pos/session/history/:sessionId/orders", "session-orders", [](const State& s) {
    // The record handed over with the navigation may be absent, for instance when the address is
    // opened directly, and even a present record may have no id. Both are tested before the id is
    // read, because the argument of value_or is evaluated even when the path has a number.
    const auto session = extraRecord<POSSession>(s);
    // With 12 in the path and a record of id 7 the result is 12; with "abc" in the path it is 7;
    // with "abc" and no record it is 0.
    const Id sessionId = pathNumber(s, "sessionId").value_or(session && session->id ? *session->id : 0);
    // The record is passed on as it came, whichever source supplied the id.
    return screen<SessionOrdersScreen>(M::cashSessions, {arg("sessionId", sessionId), arg("session", session)});
  });
  table.page(136, "/pos/session/history", "sessions-history", screen<SessionsHistoryScreen>(M::cashSessions));
  table.page(137, "/pos/reports", "pos-reports", screen<PosReportsScreen>(M::cashSessions));
}

// Literal paths such as /products/list also fit the pattern /products/:id. They are added first
// and carry lower numbers than the three :id routes at the end, so a new literal page belongs with
// them, ahead of those routes.
void addCatalogue(RouteTable& table) {
  auto list = screen<ProductListScreen>(M::productLists);
  // A product route whose identifier does not read shows the product list.
  auto product = [list](std::string_view name, ScreenModule module) {
    // The stored function copies the fallback request, so it does not depend on this function's
    // locals. The name stays a string_view, however, so the text given to product must live as
    // long as the routes do.
    return [list, name, module](const State& s) {
      const auto id = pathNumber(s, "id");
      return id ? screen(module, name, {arg("productId", *id)}) : list;
    };
  };
  table.page(7, "/products/list", "pos-products", list);
  table.page(8, "/products/categories", "product-categories", screen<CategoryListScreen>(M::productEditing));
  table.page(9, "/products/price-lists", "product-price-lists", screen<ProductPriceListsScreen>(M::productLists));
  table.page(10, "/products/units", "product-units", screen<UnitsScreen>(M::productEditing));
  table.page(11, "/products/create", "product-create", [](const State&) {
    // The empty optional is typed, so the form gets the same productId argument as on the edit
    // route, only without a value: no value means a new product.
    return screen<ProductFormScreen>(M::productEditing, {arg("productId", std::optional<Id>())});
  });
  table.page(12, "/products/bulk-import", "product-bulk-import", [](const State& s) {
    // Both warehouse values come from the query and are passed on separately, so the name can be
    // present without the number, or the number without the name.
    return screen<ProductImportScreen>(M::productLists, {arg("warehouseId", queryNumber(s, "warehouse")),
                                                         arg("warehouseName", queryText(s, "warehouse_name"))});
  });
  table.page(13, "/products/low-stock", "product-low-stock", screen<LowStockScreen>(M::productLists));
  table.page(14, "/products/variants/create", "variant-create", [list](const State& s) {
    const auto productId = queryNumber(s, "product_id");
    // A new variant needs a product to belong to. Without a readable product_id the product list
    // is shown, where one can be chosen.
    if (!productId) return list;
    return screen<ProductVariantFormScreen>(M::productEditing,
                  {arg("productId", *productId), arg("variantId", std::optional<Id>())});
  });
  table.page(15, "/products/variants/:id/edit", "variant-edit", [list](const State& s) {
    const auto variantId = pathNumber(s, "id");
    if (!variantId) return list;
    // Only the variant is required here. /products/variants/9/edit?product_id=4 gives product 4
    // and variant 9; without the query the product is passed as 0, and the form still opens for
    // variant 9.
    return screen<ProductVariantFormScreen>(M::productEditing,
                  {arg("productId", queryNumber(s, "product_id").value_or(0)), arg("variantId", *variantId)});
  });
  table.page(16, "/products/variants", "variants", [list](const State& s) {
    const auto productId = queryNumber(s, "product_id");
    // Variants have no list screen of their own here: /products/variants?product_id=4 opens the
    // same detail screen with the same argument as /products/4.
    return productId ? screen(M::productLists, screenName<ProductDetailScreen>(), {arg("productId", *productId)}) : list;
  });
  // These three routes differ only in screen and module. /products/7/edit gives the form productId
  // 7, the argument that product-create leaves empty.
  table.page(242, "/products/:id/edit", "product-edit", product(screenName<ProductFormScreen>(), M::productEditing));
  table.page(243, "/products/:id", "product-detail", product(screenName<ProductDetailScreen>(), M::productLists));
  table.page(244, "/products/:id/stock-adjustment", "product-stock-adjustment",
             product(screenName<StockAdjustmentScreen>(), M::productLists));
}

// Every customer route with an :id falls back to the customer list when the identifier does not
// read. As with products, the literal paths come before /customers/:id, whose pattern they also
// fit.
void addCustomers(RouteTable& table) {
  auto list = screen<CustomerListScreen>(M::customers);
  auto customer = [list](std::string_view name) {
    // The name is held as a string_view in a function that outlives this call, so its text must
    // stay alive as long as the route table uses it.
    return [list, name](const State& s) {
      const auto id = pathNumber(s, "id");
      return id ? screen(M::customers, name, {arg("customerId", *id)}) : list;
    };
  };
  // Only this route wraps the list with website requests. The fallbacks below capture the plain
  // list, so a bad identifier shows it without the wrapper.
  table.page(17, "/customers/list", "customer-list", withWebsiteRequests("general", list));
  table.page(18, "/customers/import", "customer-import", screen(M::customers, screenName<CustomerImportScreen>()));
  table.page(19, "/customers/report", "customer-report", screen<CustomerReportScreen>(M::reports));
  table.page(21, "/customers/loyalty", "customer-loyalty", screen(M::customers, screenName<LoyaltyStatsSheet>()));
  table.page(22, "/customers/segmentation", "customer-segmentation", screen(M::customers, screenName<CrmSegmentationScreen>()));
  table.page(29, "/customers/create", "customer-create",
             newRecordForm(M::customers, screenName<CustomerFormScreen>(), "customerId"));
  table.page(233, "/customers/:id/orders", "customer-orders", customer(screenName<CustomerOrdersScreen>()));

  auto builders = table.builders();
  // The invoices route builds its own frame and so cannot return a ScreenRequest as page expects.
  // The fallback is therefore turned into a node builder in advance, under the same route name.
  auto listPage = table.builderFor("customer-invoices", [list](const State&) { return list; });
  table.add(234, Route{.path = "/customers/:id/invoices",
                       .name = "customer-invoices",
                       .builder = [builders, listPage](const State& s) {
                         const auto id = pathNumber(s, "id");
                         // The plain list is returned without the invoices bar, since there is no
                         // customer for its back button to return to.
                         if (!id) return listPage(s);
                         // The customer comes from the path and the status from the query, so
                         // /customers/5/invoices?status=unpaid asks for customer 5 with the status
                         // "unpaid".
                         auto invoices = screen<InvoicesList>(M::orders, {arg("customerId", *id), arg("status", queryText(s, "status"))});
                         // builderFor is told the route name, but this request goes straight to
                         // buildScreen, so the name has to be set by hand before it is moved away.
                         invoices.route = "customer-invoices";
                         return customerInvoicesPage(*builders, *id, std::move(invoices));
                       }});

  // Describing the screen and framing it are kept apart: this builder chooses between the
  // quotations and the list, and the route below only adds the keyed box around the result.
  auto quotations = table.builderFor("customer-quotations", [list](const State& s) {
    const auto id = pathNumber(s, "id");
    return id ? screen<SalesOperationsScreen>(M::salesOperations, {arg("customerId", *id)}) : list;
  });
  // The key is the raw text of the path, so it is available even when the identifier does not read
  // and the list is shown.
  table.add(235, Route{.path = "/customers/:id/quotations",
                       .name = "customer-quotations",
                       .builder = [quotations](const State& s) -> ui::Node {
                         // Keyed by the customer, so another customer's quotations start afresh.
                         return ui::Box{.key = s.param("id"), .child = quotations(s)};
                       }});
  table.page(236, "/customers/:id", "customer-detail", customer(screenName<CustomerDetailsScreen>()));
  // Uses the same form screen as customer-create, here with the customer's id filled in.
  table.page(237, "/customers/:id/edit", "customer-edit", customer(screenName<CustomerFormScreen>()));
}

void addSales(RouteTable& table) {
  // Makes a description for one fixed view. The view is captured by value, so each route keeps its
  // own: no view for all orders, "online" for the online ones.
  const auto salesList = [](std::optional<std::string> view) -> Describe {
    return [view](const State&) { return screen<SalesList>(M::orders, {arg("view", view)}); };
  };
  auto allOrders = salesList(std::nullopt);
  // Unlike salesList this returns a finished request, so callers run it inside their own function
  // when the status depends on the current query.
  auto invoices = [](std::optional<std::string> status) {
    return screen<InvoicesList>(M::orders, {arg("status", std::move(status))});
  };
  // Typed as Describe because it is used in two ways: registered as the sales-operations page, and
  // called with the state as the fallback for a quotation that does not read.
  const Describe operations = [](const State&) {
    return screen<SalesOperationsScreen>(M::salesOperations);
  };
  table.redirect(30, "/orders", "orders", "/sales/orders");
  table.page(31, "/sales/dashboard", "sales", screen<SalesScreen>(M::orders));
  table.page(32, "/sales/orders", "sales-orders", allOrders);
  table.page(33, "/sales/orders/:id", "sales-order-detail", [allOrders](const State& s) {
    const auto id = pathNumber(s, "id");
    if (!id) return allOrders(s);
    // The order record travels with the id when the previous page handed one over. Opened
    // directly, /sales/orders/15 has only the id 15, so the screen cannot count on the record.
    return screen<OrderDetailScreen>(M::orders, {arg("orderId", *id), arg("order", extraRecord<Order>(s))});
  });
  table.page(34, "/sales/invoices", "sales-invoices", [invoices](const State& s) { return invoices(queryText(s, "status")); });
  table.page(35, "/sales/invoices/:id", "sales-invoice-detail", [invoices](const State& s) {
    const auto id = pathNumber(s, "id");
    // The fallback passes no status, so a bad invoice id shows the list without a status filter,
    // even if the query names one.
    return id ? screen<InvoiceDetailScreen>(M::orders, {arg("invoiceId", *id)}) : invoices(std::nullopt);
  });
  table.page(36, "/sales/quotations/:id", "sales-quotation-detail", [operations](const State& s) {
    const auto id = pathNumber(s, "id");
    return id ? screen<QuoteDetailScreen>(M::orders, {arg("quotationId", *id)}) : operations(s);
  });
  table.page(37, "/sales/online-orders", "sales-online-orders", salesList("online"));
  table.page(38, "/sales/website-requests", "sales-website-requests", screen<WebsiteRequestsScreen>(M::salesOperations));
  table.page(39, "/sales/online-store", "sales-online-store", screen<OnlineStoreSettingsScreen>(M::salesOperations));
  // The status is fixed to "unpaid" and the query is not consulted, so this page is the invoice
  // list under another path and name.
  table.page(40, "/sales/customer-credit", "sales-customer-credit", [invoices](const State&) { return invoices("unpaid"); });
  table.page(41, "/sales/operations", "sales-operations", operations);
  table.page(42, "/sales/operations/import-history", "sales-historical-import",
             screen<HistoricalSalesImportScreen>(M::salesOperations));
  table.redirect(43, "/sales/reports", "sales-reports", "/reports/sales");
}

}  // namespace

// The groups are added in this order, but the route numbers do not follow it: the shared pages
// alone take 1, 2, 101 and 231, while the point of sale starts at 3. Choose a new number by
// looking through all the groups, not just the neighbouring lines.
void addWorkspaceRoutes(RouteTable& table) {
  addSharedPages(table);
  addPointOfSale(table);
  addCatalogue(table);
  addCustomers(table);
  addSales(table);
}

}  // namespace pos_routes
